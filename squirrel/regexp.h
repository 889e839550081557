// The regular expressions of the string library: the pattern is compiled to a
// small backtracking program whose backtrack stack lives on the heap, so long
// subjects never recurse on the C stack.
#pragma once

#include <bitset>
#include <string>
#include <vector>

class SQRegex {
 public:
  // Returns false with `error` set when the pattern is malformed.
  bool Compile(const char* pattern, size_t len, std::string& error);
  enum Result { NO_MATCH, MATCHED, TOO_COMPLEX };
  // Finds the first match at or after `start`; caps receives begin/end pairs,
  // the whole match first, -1 for groups that did not take part. A search that
  // backtracks too long gives up with TOO_COMPLEX instead of hanging the host.
  Result Search(const char* s, int len, int start, std::vector<int>& caps, bool whole) const;
  int CaptureCount() const { return ngroups_ + 1; }

 private:
  enum Op { CHAR, ANY, CLASS, BOL, EOL, WORDB, NWORDB, SPLIT, JMP, SAVE, MARK, PROGRESS, MATCH };
  struct Inst {
    Op op;
    int x;
    int y;
  };
  struct Node;
  Result RunAt(const char* s, int len, int start, std::vector<int>& caps, bool whole, long long& budget) const;
  std::vector<Inst> code_;
  std::vector<std::bitset<256>> classes_;
  int ngroups_ = 0;
  int nloops_ = 0;

  friend struct SQRegexCompiler;
};
