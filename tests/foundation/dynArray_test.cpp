/*
 * Checks the growable array: how its capacity grows, how elements move on insert and remove, and
 * which calls keep or release memory. Two tests swap in an allocator that moves and overwrites the
 * old block on each growth, which exposes reads of freed memory. The last part runs a table of
 * invalid calls as death tests, each of which has to stop at its own assertion.
 */
#include "foundation/dynArray.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "foundation/utils.h"

using testing::ExitedWithCode;

TEST(DynArray, EmptyArrayHoldsNothing) {
  DynArray<int> a;
  EXPECT_EQ(a.data, nullptr);
  EXPECT_EQ(a.count, 0);
  EXPECT_EQ(a.capacity, 0);
}

TEST(DynArray, GrowsToNineThenDoubles) {
  // capacity after each push: 0 doubled is less than 1, so 1 + 8; then 2x.
  DynArray<int> a;
  struct Step {
    int pushes;
    int capacity;
  };
  const Step steps[] = {{1, 9}, {9, 9}, {10, 18}, {18, 18}, {19, 36}};
  int pushed = 0;
  for (const Step& s : steps) {
    while (pushed < s.pushes) a.push(pushed++);
    EXPECT_EQ(a.capacity, s.capacity) << "after " << s.pushes << " pushes";
  }
  for (int i = 0; i < a.count; i++) EXPECT_EQ(a[i], i);
}

TEST(DynArray, BulkInsertTakesCountPlusEightWhenDoublingIsTooLittle) {
  DynArray<int> a;
  a.append(3, nullptr);
  // 0 doubled is less than 3, so the capacity is 3 + 8.
  EXPECT_EQ(a.capacity, 11);
  a.append(20, nullptr);  // 22 < 23, so 23 + 8
  EXPECT_EQ(a.capacity, 31);
}

// Unlike growth through push or append, reserve adds no 8 spare elements.
TEST(DynArray, ReserveIsExactAndNeverShrinks) {
  DynArray<int> a;
  a.reserve(5);
  EXPECT_EQ(a.capacity, 5);
  a.reserve(3);
  EXPECT_EQ(a.capacity, 5);
  EXPECT_EQ(a.count, 0);
}

// The append leaves a capacity of 4 + 8 = 12, so the two new elements fit and the tail moves
// within the same block. A null source means zeroed elements.
TEST(DynArray, InsertMovesTheTailUpAndDefaultsToZero) {
  DynArray<int> a;
  const int src[] = {1, 2, 3, 4};
  a.append(4, src);
  int* p = a.insert(1, 2, nullptr);
  EXPECT_EQ(p, &a[1]);
  const int want[] = {1, 0, 0, 2, 3, 4};
  ASSERT_EQ(a.count, 6);
  for (int i = 0; i < 6; i++) EXPECT_EQ(a[i], want[i]) << i;
}

TEST(DynArray, DefaultElementsOfStringsAreEmpty) {
  DynArray<TempString<32>> a;
  a.resize(3);
  for (const auto& s : a) EXPECT_STREQ(s.c_str(), "");
}

TEST(DynArray, RemoveClosesTheGapAndKeepsMemory) {
  DynArray<int> a;
  for (int i = 0; i < 6; i++) a.push(i);
  int* mem = a.data;
  a.remove(1, 2);
  const int want[] = {0, 3, 4, 5};
  ASSERT_EQ(a.count, 4);
  for (int i = 0; i < 4; i++) EXPECT_EQ(a[i], want[i]);
  // A start equal to count is valid as long as nothing is to be removed.
  a.remove(a.count, 0);
  EXPECT_EQ(a.count, 4);
  a.clear();
  EXPECT_EQ(a.count, 0);
  EXPECT_EQ(a.data, mem);
  EXPECT_EQ(a.capacity, 9);
}

TEST(DynArray, ResizeGrowsWithZerosAndShrinksTheTail) {
  DynArray<int> a;
  a.push(7);
  a.resize(4);
  EXPECT_EQ(a.count, 4);
  EXPECT_EQ(a[0], 7);
  EXPECT_EQ(a[3], 0);
  a.resize(1);
  EXPECT_EQ(a.count, 1);
  EXPECT_EQ(a.capacity, 9);
}

// free returns the array to its state at construction, whereas clear keeps block and capacity.
TEST(DynArray, FreeReleasesTheMemory) {
  DynArray<int> a;
  a.push(1);
  a.free();
  EXPECT_EQ(a.data, nullptr);
  EXPECT_EQ(a.count, 0);
  EXPECT_EQ(a.capacity, 0);
}

// Every growth moves the block and scribbles over the old one, so an element
// read from freed memory shows up as a wrong value.
struct ScribblingAllocator {
  // Each block starts with a size_t holding its byte count, and callers get the address just
  // behind it. Growing from 9 to 18 four-byte ints copies the old 36 bytes into a block with room
  // for 72. The copy has to come before the scribbling, and the scribbling before the release.
  static void* realloc(void* p, size_t bytes) {
    void* np = malloc(bytes + sizeof(size_t));
    *(size_t*)np = bytes;
    // Null means a first allocation, with nothing to copy or release.
    if (p) {
      size_t* old = (size_t*)p - 1;
      memcpy((size_t*)np + 1, p, *old < bytes ? *old : bytes);
      memset(old, 0xCD, *old + sizeof(size_t));
      ::free(old);
    }
    return (size_t*)np + 1;
  }
  // Steps back over the size field to the address malloc returned; null is accepted, as with the
  // standard free.
  static void free(void* p) {
    if (p) ::free((size_t*)p - 1);
  }
};

// With 9 elements in a capacity of 9 the first push has to move the block while its argument still
// refers into the old one. A late read would give the 0xCD pattern instead of 100. The second
// push, 10 elements in 18, covers the case without a move.
TEST(DynArray, PushOfOwnElementAcrossGrowthCopiesTheValue) {
  DynArray<int, ScribblingAllocator> a;
  for (int i = 0; i < 9; i++) a.push(100 + i);
  ASSERT_EQ(a.count, a.capacity);
  a.push(a[0]);
  EXPECT_EQ(a.back(), 100);
  a.push(a[a.count - 1]);
  EXPECT_EQ(a.back(), 100);
}

// 12 elements don't fit in 9, so the block moves. Opening the gap also splits the source: element
// 1 stays at index 1 while 2 and 3 move up to indices 5 and 6, so one copy from the old position
// would be wrong.
TEST(DynArray, InsertOfOwnRangeThatStraddlesThePoint) {
  DynArray<int, ScribblingAllocator> a;
  for (int i = 0; i < 9; i++) a.push(i);
  a.insert(2, 3, &a[1]);  // elements 1, 2, 3 inserted before element 2, with growth
  const int want[] = {0, 1, 1, 2, 3, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_EQ(a.count, 12);
  for (int i = 0; i < 12; i++) EXPECT_EQ(a[i], want[i]) << i;
}

// The name becomes part of the test's name, so it may hold only letters, digits and underscores
// and must be unique. The message is a pattern that includes the line number the assertion
// reports.
struct BadCall {
  const char* name;
  void (*call)();
  const char* message;
};

// Each call breaks one condition and satisfies those tested before it. RemoveBadStart removes 0
// elements so that only the start is wrong, while RemovePastEnd starts at 1, still valid for one
// element, and fails because 1 + 1 is more than 1.
const BadCall bad_calls[] = {
    {"ReserveNegative",
     [] {
       DynArray<int> a;
       a.reserve(-1);
     },
     "dynArray\\(52\\): failed ASSERT\\(n>=0\\)"},
    {"ResizeNegative",
     [] {
       DynArray<int> a;
       a.resize(-1);
     },
     "dynArray\\(77\\): failed ASSERT\\(n>=0\\)"},
    {"RemoveNegative",
     [] {
       DynArray<int> a;
       a.remove(0, -1);
     },
     "dynArray\\(118\\): failed ASSERT\\(n>=0\\)"},
    {"RemoveBadStart",
     [] {
       DynArray<int> a;
       a.remove(1, 0);
     },
     "dynArray\\(119\\): failed ASSERT\\(at>=0 && at<=num\\)"},
    {"RemovePastEnd",
     [] {
       DynArray<int> a;
       a.push(1);
       a.remove(1, 1);
     },
     "dynArray\\(120\\): failed ASSERT\\(at\\+n<=num\\)"},
    {"InsertNegative",
     [] {
       DynArray<int> a;
       a.insert(0, -1, nullptr);
     },
     "dynArray\\(152\\): failed ASSERT\\(n>=0\\)"},
    {"InsertPastEnd",
     [] {
       DynArray<int> a;
       a.insert(1, 1, nullptr);
     },
     "dynArray\\(153\\): failed ASSERT\\(at>=0 && at<=num\\)"},
    {"BackOfEmpty",
     [] {
       DynArray<int> a;
       a.back();
     },
     "dynArray\\(176\\): failed ASSERT\\(num>0\\)"},
};

// GoogleTest finds this by argument type, so it has to stay in the namespace of BadCall; otherwise
// parameters would be printed as raw bytes.
void PrintTo(const BadCall& c, std::ostream* os) { *os << c.name; }

class DynArrayBadCall : public testing::TestWithParam<BadCall> {};

TEST_P(DynArrayBadCall, IsFatalWithItsAssertion) {
  EXPECT_EXIT(GetParam().call(), ExitedWithCode(100), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(All, DynArrayBadCall, testing::ValuesIn(bad_calls),
                         [](const auto& info) { return std::string(info.param.name); });
