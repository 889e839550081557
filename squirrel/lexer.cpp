#include "lexer.h"

#include <cstdlib>
#include <cstring>

namespace {
struct Keyword {
  const char* name;
  int tok;
};
const Keyword kKeywords[] = {
    {"base", TK_BASE},
    {"break", TK_BREAK},
    {"case", TK_CASE},
    {"catch", TK_CATCH},
    {"class", TK_CLASS},
    {"clone", TK_CLONE},
    {"continue", TK_CONTINUE},
    {"const", TK_CONST},
    {"default", TK_DEFAULT},
    {"delete", TK_DELETE},
    {"else", TK_ELSE},
    {"enum", TK_ENUM},
    {"extends", TK_EXTENDS},
    {"for", TK_FOR},
    {"foreach", TK_FOREACH},
    {"function", TK_FUNCTION},
    {"if", TK_IF},
    {"in", TK_IN},
    {"local", TK_LOCAL},
    {"null", TK_NULL},
    {"resume", TK_RESUME},
    {"return", TK_RETURN},
    {"switch", TK_SWITCH},
    {"this", TK_THIS},
    {"throw", TK_THROW},
    {"try", TK_TRY},
    {"typeof", TK_TYPEOF},
    {"while", TK_WHILE},
    {"yield", TK_YIELD},
    {"constructor", TK_CONSTRUCTOR},
    {"instanceof", TK_INSTANCEOF},
    {"true", TK_TRUE},
    {"false", TK_FALSE},
    {"static", TK_STATIC},
    {"__LINE__", TK___LINE__},
    {"__FILE__", TK___FILE__},
    {"rawcall", TK_RAWCALL},
};

bool is_ident_start(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_hex(int c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
int hex_value(int c) { return is_digit(c) ? c - '0' : (c | 0x20) - 'a' + 10; }
}  // namespace

const char* SQLexer::TokenName(int tok) {
  for (const Keyword& k : kKeywords)
    if (k.tok == tok) return k.name;
  switch (tok) {
    case TK_EOF: return "end of file";
    case TK_IDENTIFIER: return "identifier";
    case TK_STRING_LITERAL: return "string literal";
    case TK_INTEGER: return "integer";
    case TK_FLOAT: return "float";
    case TK_EQ: return "==";
    case TK_NE: return "!=";
    case TK_LE: return "<=";
    case TK_GE: return ">=";
    case TK_CMP3: return "<=>";
    case TK_AND: return "&&";
    case TK_OR: return "||";
    case TK_PLUSPLUS: return "++";
    case TK_MINUSMINUS: return "--";
    case TK_PLUSEQ: return "+=";
    case TK_MINUSEQ: return "-=";
    case TK_MULEQ: return "*=";
    case TK_DIVEQ: return "/=";
    case TK_MODEQ: return "%=";
    case TK_SHL: return "<<";
    case TK_SHR: return ">>";
    case TK_USHR: return ">>>";
    case TK_NEWSLOT: return "<-";
    case TK_DOUBLE_COLON: return "::";
    case TK_VARPARAMS: return "...";
    case TK_ATTR_OPEN: return "</";
    case TK_ATTR_CLOSE: return "/>";
  }
  static char buf[2][4];
  static int which = 0;
  which ^= 1;
  buf[which][0] = (char)tok;
  buf[which][1] = 0;
  return buf[which];
}

void SQLexer::Advance() {
  if (_pos >= _len) return;
  if (_src[_pos] == '\n') {
    ++_line;
    _col = 1;
  } else {
    ++_col;
  }
  ++_pos;
}

bool SQLexer::Next() {
  newlineBefore = false;
  for (;;) {
    int c = Cur();
    if (c == '\n') {
      newlineBefore = true;
      Advance();
    } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
      Advance();
    } else if (c == '#' || (c == '/' && Peek() == '/')) {
      while (Cur() != -1 && Cur() != '\n') Advance();
    } else if (c == '/' && Peek() == '*') {
      SQInteger line = _line, col = _col;
      Advance();
      Advance();
      while (!(Cur() == '*' && Peek() == '/')) {
        if (Cur() == -1) {
          tokLine = line;
          tokCol = col;
          return Fail("missing \"*/\" in comment");
        }
        if (Cur() == '\n') newlineBefore = true;
        Advance();
      }
      Advance();
      Advance();
    } else {
      break;
    }
  }
  tokLine = _line;
  tokCol = _col;
  int c = Cur();
  if (c == -1) {
    tok = TK_EOF;
    return true;
  }
  if (is_ident_start(c)) {
    SQInteger start = _pos;
    while (is_ident_start(Cur()) || is_digit(Cur())) Advance();
    str.assign(_src + start, (size_t)(_pos - start));
    tok = TK_IDENTIFIER;
    for (const Keyword& k : kKeywords)
      if (str == k.name) tok = k.tok;
    return true;
  }
  if (is_digit(c)) return ReadNumber();
  if (c == '"') return ReadString('"', false);
  if (c == '@' && Peek() == '"') {
    Advance();
    return ReadString('"', true);
  }
  if (c == '\'') {
    Advance();
    int ch = Cur();
    if (ch == -1 || ch == '\n') return Fail("invalid character constant");
    if (ch == '\\') {
      bool unicode;
      if (!ReadEscape(ch, unicode)) return false;
      if (unicode) {
        // A character constant holds the whole code point.
        if (Cur() != '\'') return Fail("invalid character constant");
        Advance();
        tok = TK_INTEGER;
        ival = (SQInteger)ch;
        return true;
      }
    } else {
      Advance();
    }
    if (Cur() != '\'') return Fail("invalid character constant");
    Advance();
    tok = TK_INTEGER;
    ival = (SQInteger)(signed char)ch;
    return true;
  }
  Advance();
  int n = Cur();
  switch (c) {
    case '=':
      if (n == '=') {
        Advance();
        tok = TK_EQ;
      } else
        tok = '=';
      return true;
    case '!':
      if (n == '=') {
        Advance();
        tok = TK_NE;
      } else
        tok = '!';
      return true;
    case '<':
      if (n == '=') {
        Advance();
        if (Cur() == '>') {
          Advance();
          tok = TK_CMP3;
        } else
          tok = TK_LE;
      } else if (n == '-') {
        Advance();
        tok = TK_NEWSLOT;
      } else if (n == '<') {
        Advance();
        tok = TK_SHL;
      } else if (n == '/') {
        Advance();
        tok = TK_ATTR_OPEN;
      } else
        tok = '<';
      return true;
    case '>':
      if (n == '=') {
        Advance();
        tok = TK_GE;
      } else if (n == '>') {
        Advance();
        if (Cur() == '>') {
          Advance();
          tok = TK_USHR;
        } else
          tok = TK_SHR;
      } else
        tok = '>';
      return true;
    case '&':
      if (n == '&') {
        Advance();
        tok = TK_AND;
      } else
        tok = '&';
      return true;
    case '|':
      if (n == '|') {
        Advance();
        tok = TK_OR;
      } else
        tok = '|';
      return true;
    case '+':
      if (n == '+') {
        Advance();
        tok = TK_PLUSPLUS;
      } else if (n == '=') {
        Advance();
        tok = TK_PLUSEQ;
      } else
        tok = '+';
      return true;
    case '-':
      if (n == '-') {
        Advance();
        tok = TK_MINUSMINUS;
      } else if (n == '=') {
        Advance();
        tok = TK_MINUSEQ;
      } else
        tok = '-';
      return true;
    case '*':
      if (n == '=') {
        Advance();
        tok = TK_MULEQ;
      } else
        tok = '*';
      return true;
    case '/':
      if (n == '=') {
        Advance();
        tok = TK_DIVEQ;
      } else if (n == '>') {
        Advance();
        tok = TK_ATTR_CLOSE;
      } else
        tok = '/';
      return true;
    case '%':
      if (n == '=') {
        Advance();
        tok = TK_MODEQ;
      } else
        tok = '%';
      return true;
    case ':':
      if (n == ':') {
        Advance();
        tok = TK_DOUBLE_COLON;
      } else
        tok = ':';
      return true;
    case '.':
      if (n == '.' && Peek() == '.') {
        Advance();
        Advance();
        tok = TK_VARPARAMS;
      } else
        tok = '.';
      return true;
    case '{':
    case '}':
    case '(':
    case ')':
    case '[':
    case ']':
    case ';':
    case ',':
    case '?':
    case '^':
    case '~':
    case '@': tok = c; return true;
  }
  return Fail("unexpected character");
}

bool SQLexer::ReadString(int delim, bool verbatim) {
  Advance();  // opening quote
  str.clear();
  for (;;) {
    int c = Cur();
    if (c == -1) return Fail("unfinished string");
    if (c == '\n' && !verbatim) return Fail("newline in a constant");
    if (c == delim) {
      Advance();
      if (verbatim && Cur() == delim) {
        str += (char)delim;
        Advance();
        continue;
      }
      break;
    }
    if (c == '\\' && !verbatim) {
      int ch;
      bool unicode;
      if (!ReadEscape(ch, unicode)) return false;
      if (unicode)
        AppendUtf8(ch);
      else
        str += (char)ch;
      continue;
    }
    str += (char)c;
    Advance();
  }
  tok = TK_STRING_LITERAL;
  return true;
}

// Strings are bytes; a \u or \U escape puts its code point in as UTF-8.
void SQLexer::AppendUtf8(int cp) {
  if (cp < 0x80) {
    str += (char)cp;
  } else if (cp < 0x800) {
    str += (char)(0xC0 | (cp >> 6));
    str += (char)(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    str += (char)(0xE0 | (cp >> 12));
    str += (char)(0x80 | ((cp >> 6) & 0x3F));
    str += (char)(0x80 | (cp & 0x3F));
  } else {
    str += (char)(0xF0 | (cp >> 18));
    str += (char)(0x80 | ((cp >> 12) & 0x3F));
    str += (char)(0x80 | ((cp >> 6) & 0x3F));
    str += (char)(0x80 | (cp & 0x3F));
  }
}

// At a backslash: decodes one escape sequence and moves past it; `unicode` tells
// a code point from \u or \U apart from a single byte.
bool SQLexer::ReadEscape(int& out, bool& unicode) {
  unicode = false;
  Advance();
  int e = Cur();
  Advance();
  switch (e) {
    case 't': out = '\t'; return true;
    case 'a': out = '\a'; return true;
    case 'b': out = '\b'; return true;
    case 'n': out = '\n'; return true;
    case 'r': out = '\r'; return true;
    case 'v': out = '\v'; return true;
    case 'f': out = '\f'; return true;
    case '0': out = 0; return true;
    case '\\': out = '\\'; return true;
    case '"': out = '"'; return true;
    case '\'': out = '\''; return true;
    case 'x': {
      if (!is_hex(Cur())) return Fail("hexadecimal number expected");
      int v = 0;
      for (int i = 0; i < 2 && is_hex(Cur()); ++i) {
        v = v * 16 + hex_value(Cur());
        Advance();
      }
      out = v;
      return true;
    }
    case 'u':
    case 'U': {
      if (!is_hex(Cur())) return Fail("hexadecimal number expected");
      int maxDigits = e == 'u' ? 4 : 8;
      uint32_t v = 0;
      for (int i = 0; i < maxDigits && is_hex(Cur()); ++i) {
        v = v * 16 + (uint32_t)hex_value(Cur());
        Advance();
      }
      if (v > 0x10FFFF) return Fail("invalid unicode code point");
      out = (int)v;
      unicode = true;
      return true;
    }
    default: return Fail("unrecognised escaper char");
  }
}

bool SQLexer::ReadNumber() {
  SQInteger start = _pos;
  if (Cur() == '0' && (Peek() == 'x' || Peek() == 'X')) {
    Advance();
    Advance();
    if (!is_hex(Cur())) return Fail("expected hex digits");
    uint32_t v = 0;
    int digits = 0;
    while (is_hex(Cur())) {
      v = v * 16 + (uint32_t)hex_value(Cur());
      ++digits;
      Advance();
    }
    if (digits > 8) return Fail("too many digits for an Hex number");
    tok = TK_INTEGER;
    ival = (SQInteger)v;
    return true;
  }
  bool isFloat = false;
  while (is_digit(Cur())) Advance();
  if (Cur() == '.' && Peek() != '.') {
    isFloat = true;
    Advance();
    while (is_digit(Cur())) Advance();
  }
  if (Cur() == 'e' || Cur() == 'E') {
    isFloat = true;
    Advance();
    if (Cur() == '+' || Cur() == '-') Advance();
    if (!is_digit(Cur())) return Fail("exponent expected");
    while (is_digit(Cur())) Advance();
  }
  if (is_ident_start(Cur())) return Fail("invalid number");
  std::string text(_src + start, (size_t)(_pos - start));
  if (isFloat) {
    tok = TK_FLOAT;
    fval = strtof(text.c_str(), nullptr);
    return true;
  }
  uint32_t v = 0;
  if (text.size() > 1 && text[0] == '0') {
    for (size_t i = 1; i < text.size(); ++i) {
      if (text[i] > '7') return Fail("invalid octal number");
      v = v * 8 + (uint32_t)(text[i] - '0');
    }
  } else {
    for (char ch : text) v = v * 10 + (uint32_t)(ch - '0');
  }
  tok = TK_INTEGER;
  ival = (SQInteger)v;
  return true;
}
