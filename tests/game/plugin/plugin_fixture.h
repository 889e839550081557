#pragma once
// A program folder of the test's own, <root>/bin/ as app_path, with the
// plug-in's source folder "../compiler/" beside it, and the plug-in state
// taken down after each test; Base is the test's own fixture.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "foundation/errorMessage.h"
#include "foundation/platform.h"
#include "game/gameobjDll.h"
#include "platform/os/plat.h"

template <class Base = testing::Test>
class PluginFolderTest : public Base {
 protected:
  std::string root;      // with its trailing '/'
  std::string bin;       // the program folder
  std::string compiler;  // the plug-in's source folder
  char savedAppPath[sizeof(app_path)];

  void SetUp() override {
    Base::SetUp();
    char name[] = "/tmp/quill_plugin_XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    root = std::string(name) + "/";
    useSourceFolder("compiler");
    bin = root + "bin/";
    std::filesystem::create_directory(bin);
    memcpy(savedAppPath, app_path, sizeof(app_path));
    snprintf(app_path, sizeof(app_path), "%s", bin.c_str());
    set_error_message(nullptr);
  }

  void TearDown() override {
    if (gameobj_hooks.close_gameobj) gameobj_hooks.close_gameobj();
    close_gameobj_dll();
#define CLEAR_LIST(Class) Class##_list.free();
    GAMEOBJ_LISTED_CLASSES(CLEAR_LIST)
#undef CLEAR_LIST
    deleted_gameobjs.free();
    local_player = nullptr;
    set_error_message(nullptr);
    memcpy(app_path, savedAppPath, sizeof(app_path));
    std::filesystem::remove_all(root);
    Base::TearDown();
  }

  // The source folder under the root; every file name below is relative to it.
  void useSourceFolder(const std::string& name) {
    compiler = root + name + "/";
    std::filesystem::create_directories(compiler);
  }

  // Copies a fixture plug-in built with the tests into the program folder.
  void install(const char* fixture, const char* as = "gameobj.dll") {
    std::filesystem::copy_file(std::string(QUILL_FIXTURE_PLUGINS) + fixture + ".dll", bin + as,
                               std::filesystem::copy_options::overwrite_existing);
  }

  // A source file with a modification time of its own (whole seconds), so a
  // change is seen without waiting for the clock.
  void write(const std::string& name, const std::string& text, int64_t seconds = 1000) {
    std::string path = compiler + name;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
    touch(path, seconds);
  }

  static void touch(const std::string& path, int64_t seconds) {
    ASSERT_TRUE(plat::set_file_mtime(path.c_str(), seconds * 1000000000LL)) << path;
  }

  static std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  static bool exists(const std::string& path) { return std::filesystem::exists(path); }

  std::string message() const { return error_message_text.count ? error_message_text.data : ""; }
};
