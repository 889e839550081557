// The standard string library: format/printf, strip, split, escape and prefix tests.
#include <sqstdstring.h>

#include "baselib.h"
#include "regexp.h"

#include <cctype>
#include <cstdio>
#include <string>

namespace {

bool is_flag(char c) { return c == '-' || c == '+' || c == ' ' || c == '#' || c == '0'; }

}  // namespace

SQRESULT sqstd_format(HSQUIRRELVM v, SQInteger nformatstringidx, SQInteger* outlen, SQChar** output) {
  const SQChar* fmt;
  SQInteger fmtlen;
  if (SQ_FAILED(sq_getstringandsize(v, nformatstringidx, &fmt, &fmtlen)))
    return sq_throwerror(v, "format must be a string");
  std::string out;
  SQInteger argi = nformatstringidx + 1;
  SQInteger top = sq_gettop(v);
  for (SQInteger i = 0; i < fmtlen;) {
    if (fmt[i] != '%') {
      out += fmt[i++];
      continue;
    }
    if (i + 1 < fmtlen && fmt[i + 1] == '%') {
      out += '%';
      i += 2;
      continue;
    }
    std::string spec = "%";
    ++i;
    while (i < fmtlen && is_flag(fmt[i])) spec += fmt[i++];
    SQInteger w = 0;
    while (i < fmtlen && isdigit((unsigned char)fmt[i])) {
      spec += fmt[i];
      if (w <= 256) w = w * 10 + (fmt[i] - '0');
      ++i;
    }
    if (w > 256) return sq_throwerror(v, "width too long");
    if (i < fmtlen && fmt[i] == '.') {
      spec += fmt[i++];
      SQInteger p = 0;
      while (i < fmtlen && isdigit((unsigned char)fmt[i])) {
        spec += fmt[i];
        if (p <= 256) p = p * 10 + (fmt[i] - '0');
        ++i;
      }
      if (p > 256) return sq_throwerror(v, "precision too long");
    }
    if (i >= fmtlen) return sq_throwerror(v, "invalid format");
    char conv = fmt[i++];
    if (argi > top) return sq_throwerror(v, "not enough parameters for the given format string");
    char buf[1024];
    switch (conv) {
      case 'd':
      case 'i':
      case 'x':
      case 'X':
      case 'o':
      case 'u':
      case 'c': {
        SQInteger n;
        if (SQ_FAILED(sq_getinteger(v, argi, &n))) return sq_throwerror(v, "integer expected for the specified format");
        spec += conv;
        snprintf(buf, sizeof buf, spec.c_str(), n);
        out += buf;
        break;
      }
      case 'f':
      case 'F':
      case 'g':
      case 'G':
      case 'e':
      case 'E': {
        SQFloat f;
        if (SQ_FAILED(sq_getfloat(v, argi, &f))) return sq_throwerror(v, "float expected for the specified format");
        spec += conv;
        snprintf(buf, sizeof buf, spec.c_str(), (double)f);
        out += buf;
        break;
      }
      case 's': {
        const SQChar* s;
        SQInteger slen;
        if (SQ_FAILED(sq_getstringandsize(v, argi, &s, &slen)))
          return sq_throwerror(v, "string expected for the specified format");
        spec += 's';
        if (spec == "%s") {
          out.append(s, (size_t)slen);
        } else {
          int need = snprintf(nullptr, 0, spec.c_str(), s);
          std::string tmp((size_t)need + 1, '\0');
          snprintf(&tmp[0], tmp.size(), spec.c_str(), s);
          out.append(tmp.data(), (size_t)need);
        }
        break;
      }
      default: return sq_throwerror(v, "invalid format");
    }
    ++argi;
    if ((int64_t)out.size() > kSQMaxStringLength) return sq_throwerror(v, "string too long");
  }
  if ((int64_t)out.size() > kSQMaxStringLength) return sq_throwerror(v, "string too long");
  *outlen = (SQInteger)out.size();
  *output = sq_getscratchpad(v, (SQInteger)out.size() + 1);
  memcpy(*output, out.data(), out.size());
  (*output)[out.size()] = 0;
  return SQ_OK;
}

namespace {

SQInteger str_format(HSQUIRRELVM v) {
  SQChar* s;
  SQInteger len;
  if (SQ_FAILED(sqstd_format(v, 2, &len, &s))) return SQ_ERROR;
  sq_pushstring(v, s, len);
  return 1;
}

SQInteger str_printf(HSQUIRRELVM v) {
  SQChar* s;
  SQInteger len;
  if (SQ_FAILED(sqstd_format(v, 2, &len, &s))) return SQ_ERROR;
  SQPRINTFUNCTION f = sq_getprintfunc(v);
  if (f) f(v, "%s", s);
  return 0;
}

SQInteger strip_impl(HSQUIRRELVM v, bool left, bool right) {
  const SQChar* s;
  SQInteger len;
  sq_getstringandsize(v, 2, &s, &len);
  SQInteger b = 0, e = len;
  if (left)
    while (b < e && isspace((unsigned char)s[b])) ++b;
  if (right)
    while (e > b && isspace((unsigned char)s[e - 1])) --e;
  sq_pushstring(v, s + b, e - b);
  return 1;
}
SQInteger str_strip(HSQUIRRELVM v) { return strip_impl(v, true, true); }
SQInteger str_lstrip(HSQUIRRELVM v) { return strip_impl(v, true, false); }
SQInteger str_rstrip(HSQUIRRELVM v) { return strip_impl(v, false, true); }

SQInteger str_split(HSQUIRRELVM v) {
  const SQChar *s, *seps;
  SQInteger len, nseps;
  sq_getstringandsize(v, 2, &s, &len);
  sq_getstringandsize(v, 3, &seps, &nseps);
  SQBool skipempty = SQFalse;
  if (sq_gettop(v) > 3) sq_getbool(v, 4, &skipempty);
  sq_newarray(v, 0);
  SQInteger start = 0;
  for (SQInteger i = 0; i <= len; ++i) {
    bool sep = i == len || memchr(seps, s[i], (size_t)nseps) != nullptr;
    if (!sep) continue;
    if (!(skipempty && i == start)) {
      sq_pushstring(v, s + start, i - start);
      sq_arrayappend(v, -2);
    }
    start = i + 1;
  }
  return 1;
}

SQInteger str_escape(HSQUIRRELVM v) {
  const SQChar* s;
  SQInteger len;
  sq_getstringandsize(v, 2, &s, &len);
  std::string out;
  for (SQInteger i = 0; i < len; ++i) {
    unsigned char c = (unsigned char)s[i];
    switch (c) {
      case '\t': out += "\\t"; break;
      case '\a': out += "\\a"; break;
      case '\b': out += "\\b"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\v': out += "\\v"; break;
      case '\f': out += "\\f"; break;
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\'': out += "\\'"; break;
      case 0: out += "\\0"; break;
      default:
        if (c < 32 || c >= 127) {
          char buf[8];
          snprintf(buf, sizeof buf, "\\x%02x", c);
          out += buf;
        } else {
          out += (char)c;
        }
    }
  }
  if ((int64_t)out.size() > kSQMaxStringLength) return sq_throwerror(v, "string too long");
  sq_pushstring(v, out.data(), (SQInteger)out.size());
  return 1;
}

SQInteger affix_impl(HSQUIRRELVM v, bool start) {
  const SQChar *s, *cmp;
  SQInteger len, clen;
  sq_getstringandsize(v, 2, &s, &len);
  sq_getstringandsize(v, 3, &cmp, &clen);
  bool r = clen <= len && memcmp(start ? s : s + len - clen, cmp, (size_t)clen) == 0;
  sq_pushbool(v, r);
  return 1;
}
SQInteger str_startswith(HSQUIRRELVM v) { return affix_impl(v, true); }
SQInteger str_endswith(HSQUIRRELVM v) { return affix_impl(v, false); }

// ---- the regexp class ----

int g_regexp_tag;

SQInteger regexp_release(SQUserPointer p, SQInteger) {
  delete static_cast<SQRegex*>(p);
  return 0;
}

SQRegex* regexp_of(HSQUIRRELVM v) {
  SQUserPointer p = nullptr;
  if (SQ_FAILED(sq_getinstanceup(v, 1, &p, &g_regexp_tag)) || !p) return nullptr;
  return static_cast<SQRegex*>(p);
}

SQInteger regexp_constructor(HSQUIRRELVM v) {
  const SQChar* pattern;
  SQInteger len;
  sq_getstringandsize(v, 2, &pattern, &len);
  SQRegex* re = new SQRegex();
  std::string error;
  if (!re->Compile(pattern, (size_t)len, error)) {
    delete re;
    return sq_throwerror(v, error.c_str());
  }
  SQUserPointer old = nullptr;
  if (SQ_SUCCEEDED(sq_getinstanceup(v, 1, &old, &g_regexp_tag)) && old) {
    delete re;
    return sq_throwerror(v, "regexp: already constructed");
  }
  if (SQ_FAILED(sq_setinstanceup(v, 1, re))) {
    delete re;
    return sq_throwerror(v, "regexp: constructor called without an instance");
  }
  sq_setreleasehook(v, 1, regexp_release);
  return 0;
}

void push_range(HSQUIRRELVM v, int begin, int end) {
  sq_newtable(v);
  sq_pushstring(v, "begin", -1);
  sq_pushinteger(v, begin);
  sq_newslot(v, -3, SQFalse);
  sq_pushstring(v, "end", -1);
  sq_pushinteger(v, end);
  sq_newslot(v, -3, SQFalse);
}

// Runs the search of search() and capture(); false for a bad receiver or start.
bool regexp_run(HSQUIRRELVM v, std::vector<int>& caps, SQRegex::Result& found) {
  SQRegex* re = regexp_of(v);
  if (!re) return false;
  const SQChar* s;
  SQInteger len;
  sq_getstringandsize(v, 2, &s, &len);
  SQInteger start = 0;
  if (sq_gettop(v) > 2) sq_getinteger(v, 3, &start);
  if (start < 0 || start > len) return false;
  found = re->Search(s, (int)len, (int)start, caps, false);
  return true;
}

SQInteger too_complex(HSQUIRRELVM v) { return sq_throwerror(v, "regexp: the match backtracks too much"); }

SQInteger regexp_match(HSQUIRRELVM v) {
  SQRegex* re = regexp_of(v);
  if (!re) return sq_throwerror(v, "regexp expected");
  const SQChar* s;
  SQInteger len;
  sq_getstringandsize(v, 2, &s, &len);
  std::vector<int> caps;
  SQRegex::Result r = re->Search(s, (int)len, 0, caps, true);
  if (r == SQRegex::TOO_COMPLEX) return too_complex(v);
  sq_pushbool(v, r == SQRegex::MATCHED);
  return 1;
}

// search() pushes the whole match's range; capture() an array of every group's range.
SQInteger regexp_find(HSQUIRRELVM v, bool allGroups) {
  std::vector<int> caps;
  SQRegex::Result found = SQRegex::NO_MATCH;
  if (!regexp_run(v, caps, found)) return sq_throwerror(v, "regexp: invalid arguments");
  if (found == SQRegex::TOO_COMPLEX) return too_complex(v);
  if (found == SQRegex::NO_MATCH) {
    sq_pushnull(v);
    return 1;
  }
  if (!allGroups) {
    push_range(v, caps[0], caps[1]);
    return 1;
  }
  sq_newarray(v, 0);
  for (size_t i = 0; i + 1 < caps.size(); i += 2) {
    push_range(v, caps[i], caps[i + 1]);
    sq_arrayappend(v, -2);
  }
  return 1;
}
SQInteger regexp_search(HSQUIRRELVM v) { return regexp_find(v, false); }
SQInteger regexp_capture(HSQUIRRELVM v) { return regexp_find(v, true); }

SQInteger regexp_subexpcount(HSQUIRRELVM v) {
  SQRegex* re = regexp_of(v);
  if (!re) return sq_throwerror(v, "regexp expected");
  sq_pushinteger(v, re->CaptureCount());
  return 1;
}

const SQRegFunction kRegexp[] = {{"constructor", regexp_constructor, 2, ".s"}, {"match", regexp_match, 2, "xs"},
                                 {"search", regexp_search, -2, "xsn"},         {"capture", regexp_capture, -2, "xsn"},
                                 {"subexpcount", regexp_subexpcount, 1, "x"},  {nullptr, nullptr, 0, nullptr}};

const SQRegFunction kString[] = {{"format", str_format, -2, ".s"},     {"printf", str_printf, -2, ".s"},
                                 {"strip", str_strip, 2, ".s"},        {"lstrip", str_lstrip, 2, ".s"},
                                 {"rstrip", str_rstrip, 2, ".s"},      {"split", str_split, -3, ".ssb"},
                                 {"escape", str_escape, 2, ".s"},      {"startswith", str_startswith, 3, ".ss"},
                                 {"endswith", str_endswith, 3, ".ss"}, {nullptr, nullptr, 0, nullptr}};

}  // namespace

SQRESULT sqstd_register_stringlib(HSQUIRRELVM v) {
  sq_register_natives(v, kString);
  sq_pushstring(v, "regexp", -1);
  sq_newclass(v, SQFalse);
  sq_settypetag(v, -1, &g_regexp_tag);
  sq_register_natives(v, kRegexp);
  sq_newslot(v, -3, SQFalse);
  return SQ_OK;
}
