#pragma once
// A program folder of the test's own as app_path, for the tests of the script
// VMs: files written with modification times of their own, so reloads see a
// change without waiting for the clock, and the repository's data folder for
// the scripts the program ships.
#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/platform.h"

// The repository's data folder, found from this file's own path.
inline std::string repository_data_folder() {
  std::string here = __FILE__;
  return here.substr(0, here.rfind("/tests/")) + "/data/";
}

class ScriptFolderTest : public testing::Test {
 protected:
  std::string folder;  // the program folder, with its trailing '/'
  char savedAppPath[sizeof(app_path)];

  // A fresh program folder holding an empty scriptFolder.
  void makeFolder(const char* scriptFolder) {
    char name[] = "/tmp/quill_scripts_XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    folder = std::string(name) + "/";
    std::filesystem::create_directory(folder + scriptFolder);
    memcpy(savedAppPath, app_path, sizeof(app_path));
    useFolder(folder);
  }

  void TearDown() override {
    memcpy(app_path, savedAppPath, sizeof(app_path));
    std::filesystem::remove_all(folder);
  }

  static void useFolder(const std::string& path) { snprintf(app_path, sizeof(app_path), "%s", path.c_str()); }

  void write(const char* name, const std::string& text, time_t seconds) {
    std::string p = folder + name;
    std::ofstream(p, std::ios::binary) << text;
    struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
  }
};
