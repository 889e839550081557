// The host's view of the string library's regular expressions: thin wrappers
// that keep the last match so its groups can be read afterwards.
#include <sqstdstring.h>

#include "regexp.h"

#include <string.h>

#include <string>
#include <vector>

struct SQRex {
  SQRegex re;
  const SQChar* subject = nullptr;  // the text the captures index into
  std::vector<int> caps;
};

namespace {

// A failed or too complex run forgets the previous match, so no stale groups are read.
SQBool run(SQRex* exp, const SQChar* begin, const SQChar* end, bool whole) {
  if (!exp) return SQFalse;
  exp->subject = nullptr;
  exp->caps.clear();
  if (!begin || !end || end < begin) return SQFalse;
  std::vector<int> caps;
  if (exp->re.Search(begin, (int)(end - begin), 0, caps, whole) != SQRegex::MATCHED) return SQFalse;
  exp->caps = std::move(caps);
  exp->subject = begin;
  return SQTrue;
}

}  // namespace

SQRex* sqstd_rex_compile(const SQChar* pattern, const SQChar** error) {
  static thread_local std::string message;
  if (!pattern) {
    message = "null pattern";
    if (error) *error = message.c_str();
    return nullptr;
  }
  SQRex* exp = new SQRex();
  if (!exp->re.Compile(pattern, strlen(pattern), message)) {
    delete exp;
    if (error) *error = message.c_str();
    return nullptr;
  }
  return exp;
}

void sqstd_rex_free(SQRex* exp) { delete exp; }

SQBool sqstd_rex_match(SQRex* exp, const SQChar* text) {
  return text ? run(exp, text, text + strlen(text), true) : SQFalse;
}

SQBool sqstd_rex_search(SQRex* exp, const SQChar* text, const SQChar** out_begin, const SQChar** out_end) {
  return text ? sqstd_rex_searchrange(exp, text, text + strlen(text), out_begin, out_end) : SQFalse;
}

SQBool sqstd_rex_searchrange(SQRex* exp, const SQChar* text_begin, const SQChar* text_end, const SQChar** out_begin,
                             const SQChar** out_end) {
  if (!run(exp, text_begin, text_end, false)) return SQFalse;
  if (out_begin) *out_begin = text_begin + exp->caps[0];
  if (out_end) *out_end = text_begin + exp->caps[1];
  return SQTrue;
}

SQInteger sqstd_rex_getsubexpcount(SQRex* exp) { return exp ? exp->re.CaptureCount() : 0; }

SQBool sqstd_rex_getsubexp(SQRex* exp, SQInteger n, SQRexMatch* subexp) {
  if (!exp || !subexp || n < 0 || n >= sqstd_rex_getsubexpcount(exp)) return SQFalse;
  size_t i = (size_t)n * 2;
  if (!exp->subject || i + 1 >= exp->caps.size() || exp->caps[i] < 0) {
    subexp->begin = nullptr;
    subexp->len = 0;
    return SQTrue;
  }
  subexp->begin = exp->subject + exp->caps[i];
  subexp->len = exp->caps[i + 1] - exp->caps[i];
  return SQTrue;
}
