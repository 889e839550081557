#pragma once
// A program folder of a test's own: the build's program folder with the files
// a test edits copied (the sky shader and script, the world scripts) and the
// rest linked, and the plug-in's sources copied beside it as ../compiler/, so
// that edits, rebuilds and swaps touch nothing other tests use.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

// The folder, with its trailing '/'; empty when it could not be made.
inline std::string make_private_program_folder() {
  namespace fs = std::filesystem;
  std::string here = fs::canonical("/proc/self/exe").parent_path().string() + "/";
  char name[] = "/tmp/quill_prog_XXXXXX";
  if (!mkdtemp(name)) return "";
  std::string root = std::string(name) + "/";
  std::string folder = root + "bin/";
  fs::create_directory(folder);
  fs::create_directory(folder + "shots");
  for (const fs::directory_entry& e : fs::directory_iterator(here)) {
    std::string n = e.path().filename().string();
    if (n == "shots" || n.find("_tests") != std::string::npos || n.find("_bench") != std::string::npos) continue;
    // The shader cache too: shaders compiled from edited sources stay here.
    if (n == "sky.nut" || n == "sky.sh" || n == "gen" || n == "cache")
      fs::copy(e.path(), folder + n, fs::copy_options::recursive);
    else
      fs::create_symlink(e.path(), folder + n);
  }
  fs::copy(fs::canonical(here + "../compiler"), root + "compiler", fs::copy_options::recursive);
  return folder;
}

// Appends a line and moves the file's time well ahead, as the watchers
// compare whole seconds.
inline void append_line(const std::string& path, const std::string& line) {
  std::ofstream(path, std::ios::app) << line << "\n";
  struct stat st;
  stat(path.c_str(), &st);
  struct timespec times[2] = {{st.st_mtime + 10, 0}, {st.st_mtime + 10, 0}};
  utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// Removes the folder and the plug-in sources beside it.
inline void remove_private_program_folder(const std::string& folder) {
  if (!folder.empty()) std::filesystem::remove_all(folder + "..");
}
