// Turns source text into tokens, tracking the line and column of each token.
#pragma once

#include <squirrel.h>

#include <string>

enum SQTokenType {
  TK_EOF = 256,
  TK_IDENTIFIER,
  TK_STRING_LITERAL,
  TK_INTEGER,
  TK_FLOAT,
  TK_BASE,
  TK_BREAK,
  TK_CASE,
  TK_CATCH,
  TK_CLASS,
  TK_CLONE,
  TK_CONTINUE,
  TK_CONST,
  TK_DEFAULT,
  TK_DELETE,
  TK_ELSE,
  TK_ENUM,
  TK_EXTENDS,
  TK_FOR,
  TK_FOREACH,
  TK_FUNCTION,
  TK_IF,
  TK_IN,
  TK_LOCAL,
  TK_NULL,
  TK_RESUME,
  TK_RETURN,
  TK_SWITCH,
  TK_THIS,
  TK_THROW,
  TK_TRY,
  TK_TYPEOF,
  TK_WHILE,
  TK_YIELD,
  TK_CONSTRUCTOR,
  TK_INSTANCEOF,
  TK_TRUE,
  TK_FALSE,
  TK_STATIC,
  TK___LINE__,
  TK___FILE__,
  TK_RAWCALL,
  TK_EQ,
  TK_NE,
  TK_LE,
  TK_GE,
  TK_CMP3,
  TK_AND,
  TK_OR,
  TK_PLUSPLUS,
  TK_MINUSMINUS,
  TK_PLUSEQ,
  TK_MINUSEQ,
  TK_MULEQ,
  TK_DIVEQ,
  TK_MODEQ,
  TK_SHL,
  TK_SHR,
  TK_USHR,
  TK_NEWSLOT,
  TK_DOUBLE_COLON,
  TK_VARPARAMS,
  TK_ATTR_OPEN,
  TK_ATTR_CLOSE
};

struct SQLexer {
  const SQChar* _src = nullptr;
  SQInteger _len = 0;
  SQInteger _pos = 0;
  SQInteger _line = 1;
  SQInteger _col = 1;

  // The current token.
  int tok = 0;
  std::string str;
  SQInteger ival = 0;
  SQFloat fval = 0;
  SQInteger tokLine = 1;
  SQInteger tokCol = 1;
  bool newlineBefore = false;  // a line break separates this token from the previous one
  std::string error;           // set when the lexer hits malformed input

  void Init(const SQChar* src, SQInteger len) {
    _src = src;
    _len = len;
  }
  // Reads the next token; returns false with `error` set on malformed input.
  bool Next();
  static const char* TokenName(int tok);

 private:
  int Cur() const { return _pos < _len ? (unsigned char)_src[_pos] : -1; }
  int Peek(SQInteger n = 1) const { return _pos + n < _len ? (unsigned char)_src[_pos + n] : -1; }
  void Advance();
  bool ReadString(int delim, bool verbatim);
  bool ReadNumber();
  bool ReadEscape(int& out, bool& unicode);
  void AppendUtf8(int cp);
  bool Fail(const char* msg) {
    error = msg;
    return false;
  }
};
