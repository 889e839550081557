/*
 * Turns a pattern into a flat list of instructions and matches text with it by backtracking. A
 * recursive-descent parser builds a tree of nodes, a second walk over that tree emits the code,
 * and Search runs the code from successive start positions through RunAt. Parse errors travel
 * upwards as a null node, generation errors as false, both with the text in one shared error
 * string. Searching only reads the compiled code; its working state sits in locals and in the
 * caller's capture vector.
 */
#include "regexp.h"

#include <cctype>
#include <memory>

// Pattern syntax tree, turned into code once parsed.
struct SQRegex::Node {
  enum Kind { ALT, SEQ, REPEAT, GROUP, ATOM };
  Kind kind;
  std::vector<std::unique_ptr<Node>> kids;
  Op atom = CHAR;        // for ATOM
  int arg = 0;           // char, class index, group number (-1: no capture)
  int min = 0, max = 0;  // for REPEAT; max -1 = unbounded
};

// Parsing moves p towards end and must finish before Gen runs. Class sets and group numbers go
// into re during parsing, not generation, so a failed parse leaves some behind until the next
// Compile clears them.
struct SQRegexCompiler {
  SQRegex& re;
  const char* p;
  const char* end;
  std::string& error;
  int depth = 0;

  typedef SQRegex::Node Node;
  typedef std::unique_ptr<Node> NodePtr;

  // Keeps the first message, so an outer caller cannot overwrite the more precise inner one. This
  // relies on Compile clearing the string beforehand.
  bool Fail(const char* msg) {
    if (error.empty()) error = msg;
    return false;
  }
  static NodePtr Make(Node::Kind k) {
    NodePtr n(new Node());
    n->kind = k;
    return n;
  }
  NodePtr Atom(SQRegex::Op op, int arg = 0) {
    NodePtr n = Make(Node::ATOM);
    n->atom = op;
    n->arg = arg;
    return n;
  }
  int AddClass(const std::bitset<256>& set) {
    re.classes_.push_back(set);
    return (int)re.classes_.size() - 1;
  }
  static int is_word_char(int c) { return isalnum(c) || c == '_'; }
  // The set of a predefined class letter (\d, \w, ...); false when c is not one.
  // An upper-case letter is the complement, except \u (upper-case letters).
  static bool Predefined(char c, std::bitset<256>& set) {
    int (*test)(int) = nullptr;
    bool neg = false;
    switch (c) {
      case 'l': test = islower; break;
      case 'u': test = isupper; break;
      case 'A': neg = true; [[fallthrough]];
      case 'a': test = isalpha; break;
      case 'W': neg = true; [[fallthrough]];
      case 'w': test = is_word_char; break;
      case 'S': neg = true; [[fallthrough]];
      case 's': test = isspace; break;
      case 'D': neg = true; [[fallthrough]];
      case 'd': test = isdigit; break;
      case 'X': neg = true; [[fallthrough]];
      case 'x': test = isxdigit; break;
      case 'C': neg = true; [[fallthrough]];
      case 'c': test = iscntrl; break;
      case 'P': neg = true; [[fallthrough]];
      case 'p': test = ispunct; break;
      default: return false;
    }
    // The ctype tests return any nonzero value for true, hence the comparison with 0 before the
    // complement. For \D, '5' gives true != true, so it is left out, while 'x' gives false != true
    // and is put in.
    for (int i = 0; i < 256; ++i) set[(size_t)i] = (test(i) != 0) != neg;
    return true;
  }
  // Unlisted characters stand for themselves, so \. yields 46. The result is within 0..255, which
  // ParseClass needs to index its bitset.
  static int EscapeChar(char c) {
    switch (c) {
      case 't': return '\t';
      case 'n': return '\n';
      case 'r': return '\r';
      case 'f': return '\f';
      case 'v': return '\v';
      default: return (unsigned char)c;
    }
  }

  // Stops at ')' or at the end without consuming it; the caller decides whether that is legal.
  // Empty branches are allowed: "a|" gives two sequences, the second without kids. The whole
  // pattern uses one depth level, so 99 nested groups pass and the 100th fails.
  NodePtr ParseAlt() {
    if (++depth > 100) {
      Fail("regexp: too many nested groups");
      return nullptr;
    }
    NodePtr alt = Make(Node::ALT);
    for (;;) {
      NodePtr seq = ParseSeq();
      if (!seq) return nullptr;
      alt->kids.push_back(std::move(seq));
      if (p < end && *p == '|') {
        ++p;
        continue;
      }
      break;
    }
    --depth;
    return alt;
  }
  NodePtr ParseSeq() {
    NodePtr seq = Make(Node::SEQ);
    while (p < end && *p != '|' && *p != ')') {
      NodePtr atom = ParseAtom();
      if (!atom) return nullptr;
      atom = ParseRepeat(std::move(atom));
      if (!atom) return nullptr;
      seq->kids.push_back(std::move(atom));
    }
    return seq;
  }
  // Each further suffix wraps the node built so far. "a+?" is therefore an optional "a+", not a
  // non-greedy repeat.
  NodePtr ParseRepeat(NodePtr atom) {
    while (p < end) {
      int min, max;
      if (*p == '*') {
        min = 0;
        max = -1;
        ++p;
      } else if (*p == '+') {
        min = 1;
        max = -1;
        ++p;
      } else if (*p == '?') {
        min = 0;
        max = 1;
        ++p;
      } else if (*p == '{') {
        ++p;
        if (p >= end || !isdigit((unsigned char)*p)) {
          Fail("regexp: number expected in {}");
          return nullptr;
        }
        // Reading digits stops once the value exceeds 1000, so it peaks at 10009 and cannot
        // overflow. The check below then rejects it.
        min = 0;
        while (p < end && isdigit((unsigned char)*p) && min <= 1000) min = min * 10 + (*p++ - '0');
        max = min;
        if (p < end && *p == ',') {
          ++p;
          // A comma without a second number leaves the repeat unbounded: "{2,}" gives 2 and -1,
          // "{2}" gives 2 and 2, "{2,5}" gives 2 and 5.
          max = -1;
          if (p < end && isdigit((unsigned char)*p)) {
            max = 0;
            while (p < end && isdigit((unsigned char)*p) && max <= 1000) max = max * 10 + (*p++ - '0');
          }
        }
        if (p >= end || *p != '}' || min > 1000 || max > 1000 || (max >= 0 && max < min)) {
          Fail("regexp: bad repetition count");
          return nullptr;
        }
        ++p;
      } else {
        break;
      }
      NodePtr r = Make(Node::REPEAT);
      r->min = min;
      r->max = max;
      r->kids.push_back(std::move(atom));
      atom = std::move(r);
    }
    return atom;
  }
  NodePtr ParseAtom() {
    // ParseSeq has checked that a character is left and that it is neither '|' nor ')'.
    char c = *p++;
    switch (c) {
      case '.': return Atom(SQRegex::ANY);
      case '^': return Atom(SQRegex::BOL);
      case '$': return Atom(SQRegex::EOL);
      case '*':
      case '+':
      case '?':
      case '{': Fail("regexp: nothing to repeat"); return nullptr;
      case '(': {
        int group = -1;
        if (p + 1 < end && p[0] == '?' && p[1] == ':') {
          p += 2;
        } else {
          // The number is taken before the inside is parsed, so groups count by their opening
          // parenthesis: in "((a)b)" the outer one is 1 and the inner one 2. Number 0 is left for
          // the whole match.
          group = ++re.ngroups_;
        }
        NodePtr inner = ParseAlt();
        if (!inner) return nullptr;
        if (p >= end || *p != ')') {
          Fail("regexp: expected ')'");
          return nullptr;
        }
        ++p;
        NodePtr g = Make(Node::GROUP);
        g->arg = group;
        g->kids.push_back(std::move(inner));
        return g;
      }
      case '[': return ParseClass();
      case '\\': {
        if (p >= end) {
          Fail("regexp: trailing backslash");
          return nullptr;
        }
        char e = *p++;
        if (e == 'b') return Atom(SQRegex::WORDB);
        if (e == 'B') return Atom(SQRegex::NWORDB);
        std::bitset<256> set;
        if (Predefined(e, set)) return Atom(SQRegex::CLASS, AddClass(set));
        return Atom(SQRegex::CHAR, EscapeChar(e));
      }
      default: return Atom(SQRegex::CHAR, (unsigned char)c);
    }
  }
  NodePtr ParseClass() {
    std::bitset<256> set;
    bool neg = false;
    if (p < end && *p == '^') {
      neg = true;
      ++p;
    }
    bool first = true;
    // A ']' directly after "[" or "[^" is an ordinary member, so "[]a]" holds ']' and 'a'.
    while (p < end && (*p != ']' || first)) {
      first = false;
      int lo;
      if (*p == '\\' && p + 1 < end) {
        char e = p[1];
        p += 2;
        std::bitset<256> pre;
        if (Predefined(e, pre)) {
          set |= pre;
          continue;
        }
        lo = EscapeChar(e);
      } else {
        lo = (unsigned char)*p++;
      }
      int hi = lo;
      // A '-' just before the closing bracket is no range but a member, as in "[a-]".
      if (p + 1 < end && *p == '-' && p[1] != ']') {
        ++p;
        if (*p == '\\' && p + 1 < end) {
          hi = EscapeChar(p[1]);
          p += 2;
        } else {
          hi = (unsigned char)*p++;
        }
        if (hi < lo) {
          Fail("regexp: invalid range");
          return nullptr;
        }
      }
      for (int ch = lo; ch <= hi; ++ch) set[(size_t)ch] = true;
    }
    if (p >= end) {
      Fail("regexp: expected ']'");
      return nullptr;
    }
    ++p;
    // Flipping comes last so that the negation also covers predefined sets merged in above.
    if (neg) set.flip();
    return Atom(SQRegex::CLASS, AddClass(set));
  }

  // Returns the index of the new instruction, so jump targets can be filled in later. Callers keep
  // the index, not a reference, because growing code_ may move its elements.
  int Emit(SQRegex::Op op, int x = 0, int y = 0) {
    re.code_.push_back({op, x, y});
    return (int)re.code_.size() - 1;
  }
  bool Gen(const Node* n) {
    // Nested counted repeats multiply: "(?:a{1000}){1000}" would need a million copies. Checking
    // at every node stops the expansion early.
    if (re.code_.size() > 100000) return Fail("regexp: pattern too large");
    switch (n->kind) {
      case Node::ATOM: Emit(n->atom, n->arg); return true;
      case Node::SEQ:
        for (const NodePtr& k : n->kids)
          if (!Gen(k.get())) return false;
        return true;
      case Node::GROUP:
        // Group g owns capture slots 2g and 2g+1. Slots 0 and 1 are written by MATCH.
        if (n->arg >= 0) Emit(SQRegex::SAVE, 2 * n->arg);
        if (!Gen(n->kids[0].get())) return false;
        if (n->arg >= 0) Emit(SQRegex::SAVE, 2 * n->arg + 1);
        return true;
      case Node::ALT: {
        std::vector<int> jumps;
        // For "a|b" this yields 0: SPLIT 1,3; 1: CHAR a; 2: JMP 4; 3: CHAR b. The last branch
        // needs no SPLIT or JMP, since it falls through to the end.
        for (size_t i = 0; i < n->kids.size(); ++i) {
          if (i + 1 < n->kids.size()) {
            int split = Emit(SQRegex::SPLIT);
            re.code_[(size_t)split].x = split + 1;
            if (!Gen(n->kids[i].get())) return false;
            jumps.push_back(Emit(SQRegex::JMP));
            re.code_[(size_t)split].y = (int)re.code_.size();
          } else if (!Gen(n->kids[i].get())) {
            return false;
          }
        }
        for (int j : jumps) re.code_[(size_t)j].x = (int)re.code_.size();
        return true;
      }
      case Node::REPEAT: {
        const Node* body = n->kids[0].get();
        // Required iterations are plain copies of the body. Copies of a group share its slots, so
        // the last iteration's capture is the one kept.
        for (int i = 0; i < n->min; ++i)
          if (!Gen(body)) return false;
        if (n->max < 0) {
          // loop: SPLIT body, out; body guarded against empty iterations
          int reg = re.nloops_++;
          // "a*" becomes 0: SPLIT 1,5; 1: MARK; 2: CHAR a; 3: PROGRESS; 4: JMP 0. Each generated
          // loop has its own register, so nested loops do not overwrite each other's mark.
          int loop = Emit(SQRegex::SPLIT);
          re.code_[(size_t)loop].x = loop + 1;
          Emit(SQRegex::MARK, reg);
          if (!Gen(body)) return false;
          Emit(SQRegex::PROGRESS, reg);
          Emit(SQRegex::JMP, loop);
          re.code_[(size_t)loop].y = (int)re.code_.size();
        } else {
          std::vector<int> splits;
          // Every SPLIT leaves to the same end, as skipping one optional copy skips the rest:
          // "a{0,2}" is 0: SPLIT 1,4; 1: CHAR a; 2: SPLIT 3,4; 3: CHAR a.
          for (int i = n->min; i < n->max; ++i) {
            int s = Emit(SQRegex::SPLIT);
            re.code_[(size_t)s].x = s + 1;
            splits.push_back(s);
            if (!Gen(body)) return false;
          }
          for (int s : splits) re.code_[(size_t)s].y = (int)re.code_.size();
        }
        return true;
      }
    }
    return false;
  }
};

bool SQRegex::Compile(const char* pattern, size_t len, std::string& error) {
  code_.clear();
  classes_.clear();
  ngroups_ = 0;
  nloops_ = 0;
  error.clear();
  SQRegexCompiler c{*this, pattern, pattern + len, error};
  std::unique_ptr<Node> root = c.ParseAlt();
  if (!root) return false;
  // The outermost ParseAlt stops early only at a ')', so leftover input means one without an
  // opening partner.
  if (c.p != c.end) return c.Fail("regexp: unexpected ')'");
  if (!c.Gen(root.get())) return false;
  c.Emit(MATCH);
  return true;
}

namespace {
bool is_word(int c) { return isalnum(c) || c == '_'; }

// Choice points and undo records share one stack. Popping down to a BRANCH thus restores exactly
// the captures and loop marks changed since that branch was pushed.
struct Backtrack {
  enum Kind { BRANCH, RESTORE_CAP, RESTORE_LOOP } kind;
  int a;  // pc, or the slot
  int b;  // pos, or the old value
};
}  // namespace

// Expects caps to hold two slots per group plus two for the whole match. The budget drops by one
// per instruction executed and carries over between calls.
SQRegex::Result SQRegex::RunAt(const char* s, int len, int start, std::vector<int>& caps, bool whole,
                               long long& budget) const {
  std::vector<int> loops((size_t)nloops_, -1);
  std::vector<Backtrack> stack;
  int pc = 0, pos = start;
  for (;;) {
    bool ok = true;
    if (--budget < 0) return TOO_COMPLEX;
    const Inst& in = code_[(size_t)pc];
    switch (in.op) {
      case CHAR:
        // pos and pc advance even on a mismatch, which does no harm because backtracking replaces
        // both.
        ok = pos < len && (unsigned char)s[pos] == in.x;
        ++pos;
        ++pc;
        break;
      case ANY:
        ok = pos < len;
        ++pos;
        ++pc;
        break;
      case CLASS:
        ok = pos < len && classes_[(size_t)in.x][(unsigned char)s[pos]];
        ++pos;
        ++pc;
        break;
      case BOL:
        // Anchors refer to the whole subject, not to the search start or to line breaks.
        ok = pos == 0;
        ++pc;
        break;
      case EOL:
        ok = pos == len;
        ++pc;
        break;
      case WORDB:
      case NWORDB: {
        bool before = pos > 0 && is_word((unsigned char)s[pos - 1]);
        bool after = pos < len && is_word((unsigned char)s[pos]);
        ok = (before != after) == (in.op == WORDB);
        ++pc;
        break;
      }
      case SPLIT:
        // The x branch runs first, making repeats greedy and earlier alternatives preferred:
        // "a|ab" on "ab" finds "a".
        stack.push_back({Backtrack::BRANCH, in.y, pos});
        pc = in.x;
        break;
      case JMP: pc = in.x; break;
      case SAVE:
        stack.push_back({Backtrack::RESTORE_CAP, in.x, caps[(size_t)in.x]});
        caps[(size_t)in.x] = pos;
        ++pc;
        break;
      case MARK:
        stack.push_back({Backtrack::RESTORE_LOOP, in.x, loops[(size_t)in.x]});
        loops[(size_t)in.x] = pos;
        ++pc;
        break;
      case PROGRESS:
        // An iteration that consumed nothing fails here; otherwise "(a*)*" could loop forever at
        // one position.
        ok = pos != loops[(size_t)in.x];
        ++pc;
        break;
      case MATCH:
        // With whole set, a match that ends early counts as a failure and other branches are
        // tried: "a|ab" on "ab" first stops at 1, then succeeds at 2.
        if (!whole || pos == len) {
          caps[0] = start;
          caps[1] = pos;
          return MATCHED;
        }
        ok = false;
        break;
    }
    if (ok) continue;
    // Backtrack to the latest untried branch, undoing captures on the way.
    for (;;) {
      if (stack.empty()) return NO_MATCH;
      Backtrack b = stack.back();
      stack.pop_back();
      if (b.kind == Backtrack::RESTORE_CAP) {
        caps[(size_t)b.a] = b.b;
      } else if (b.kind == Backtrack::RESTORE_LOOP) {
        loops[(size_t)b.a] = b.b;
      } else {
        pc = b.a;
        pos = b.b;
        break;
      }
    }
  }
}

SQRegex::Result SQRegex::Search(const char* s, int len, int start, std::vector<int>& caps, bool whole) const {
  caps.assign((size_t)(2 * (ngroups_ + 1)), -1);
  // One budget serves all start positions, so it bounds the entire search.
  long long budget = 50000000;
  // The position at len is tried too, so a pattern such as "x*" can match empty text at the end.
  int last = whole ? start : len;
  for (int i = start; i <= last; ++i) {
    caps.assign(caps.size(), -1);
    Result r = RunAt(s, len, i, caps, whole, budget);
    if (r != NO_MATCH) return r;
  }
  return NO_MATCH;
}
