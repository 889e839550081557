#pragma once
// A scratch file name of this test process. ctest runs every test in a process
// of its own and many at once, so fixed names under the temporary folder would
// be written by several tests at the same time.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

inline std::string temp_path(const std::string& name) {
  return testing::TempDir() + "quill_" + std::to_string(getpid()) + "_" + name;
}
