// Standard string library: format, strip, split, escape, startswith/endswith and regexp,
// registered into the table on the stack top.
#pragma once
#include <squirrel.h>

SQUIRREL_API SQRESULT sqstd_register_stringlib(HSQUIRRELVM v);
SQUIRREL_API SQRESULT sqstd_format(HSQUIRRELVM v, SQInteger nformatstringidx, SQInteger* outlen, SQChar** output);

// Regular expressions for the host: a compiled pattern remembers the groups of
// its last successful match, as pointers into the text that was searched.
typedef struct SQRex SQRex;
typedef struct {
  const SQChar* begin;  // nullptr for a group that took no part in the match
  SQInteger len;
} SQRexMatch;

// On failure returns nullptr and points *error at a message valid until the next compile on this thread.
SQUIRREL_API SQRex* sqstd_rex_compile(const SQChar* pattern, const SQChar** error);
SQUIRREL_API void sqstd_rex_free(SQRex* exp);
SQUIRREL_API SQBool sqstd_rex_match(SQRex* exp, const SQChar* text);
SQUIRREL_API SQBool sqstd_rex_search(SQRex* exp, const SQChar* text, const SQChar** out_begin, const SQChar** out_end);
SQUIRREL_API SQBool sqstd_rex_searchrange(SQRex* exp, const SQChar* text_begin, const SQChar* text_end,
                                          const SQChar** out_begin, const SQChar** out_end);
// The number of groups including the whole match (group 0).
SQUIRREL_API SQInteger sqstd_rex_getsubexpcount(SQRex* exp);
SQUIRREL_API SQBool sqstd_rex_getsubexp(SQRex* exp, SQInteger n, SQRexMatch* subexp);
