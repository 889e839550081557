/*
 * Checks how stored settings and command-line switches become the global options, and how single
 * values are written and read back. The fixture points QUILLMERE_SETTINGS at a file in a fresh
 * temporary folder and fills app_argc and app_argv; read_config then takes both sources. Stored
 * values carry a kind, dword or sz, and a read of the other kind has to fail.
 */
#include "foundation/config.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

// Each test gets its own settings file and command line.
struct ConfigTest : ::testing::Test {
  std::string path;
  // Owns the characters that argv points into, so it must not change once argv is filled.
  std::vector<std::string> args;
  std::vector<char*> argv;

  // mkdtemp writes the real name over the X's, so it needs a writable array and not a literal. The
  // settings file itself is not made here, so a test starts without one.
  void SetUp() override {
    char name[] = "/tmp/quill_config_XXXXXX";
    path = std::string(mkdtemp(name)) + "/settings";
    setenv("QUILLMERE_SETTINGS", path.c_str(), 1);
  }
  // The file goes first because rmdir removes only an empty folder. app_argv is cleared because
  // the array it points to dies with the fixture.
  void TearDown() override {
    unlink(path.c_str());
    rmdir(path.substr(0, path.rfind('/')).c_str());
    app_argc = 0;
    app_argv = nullptr;
  }
  void settings(const char* text) { std::ofstream(path) << text; }
  // The program name takes index 0, as in a real command line. For {"-aa"} app_argc is 2 while
  // argv holds three pointers, the last one null and not counted.
  void command_line(std::vector<std::string> a) {
    args = a;
    args.insert(args.begin(), "quillmere");
    argv.clear();
    for (std::string& s : args) argv.push_back(s.data());
    argv.push_back(nullptr);
    app_argc = (int)args.size();
    app_argv = argv.data();
  }
  // Restores the globals that keep their value when a setting is absent or invalid; without it a
  // row would inherit them from the row before. The others read_config has to set itself on each
  // call: the row with "flags=sz:15" expects ppaa off and vsync on straight after a row with the
  // opposite.
  void reset_globals() {
    use_obj_shadows = true;
    land_shadow_quality = 2;
    gfx_quality = 1;
  }
};

struct Expect {
  bool fullscreen;
  int width, height;
  bool ppaa, vsync, obj_shadows;
  int land_shadows, quality;
};

void expect_globals(const Expect& e) {
  EXPECT_EQ(config_fullscreen, e.fullscreen);
  EXPECT_EQ(window_width, e.width);
  EXPECT_EQ(window_height, e.height);
  EXPECT_EQ(use_ppaa, e.ppaa);
  EXPECT_EQ(app_use_vsync, e.vsync);
  EXPECT_EQ(use_obj_shadows, e.obj_shadows);
  EXPECT_EQ(land_shadow_quality, e.land_shadows);
  EXPECT_EQ(gfx_quality, e.quality);
  // The same for all rows: no setting or switch in the table changes these two.
  EXPECT_FALSE(scene_multisampled);
  EXPECT_TRUE(scene_direct_render);
}

// The rows fix the bits of flags: 1 is fullscreen, 2 ppaa, 4 vsync and 8 object shadows. So
// 0xfffffff2 turns on ppaa alone and ignores the high bits, and 5 means fullscreen and vsync, of
// which "-win" then takes fullscreen away. Switches beat the file, and of two opposed switches the
// last one counts.
TEST_F(ConfigTest, SettingsAndSwitchesGiveTheGlobals) {
  struct Case {
    const char* file;  // null: no settings file
    std::vector<std::string> args;
    Expect expect;
  } cases[] = {
      {nullptr, {}, {false, 0, 0, false, true, true, 2, 1}},
      {"flags=dword:0x00000000\n", {}, {false, 0, 0, false, false, false, 2, 1}},
      {"flags=dword:0x0000000f\n", {}, {true, 0, 0, true, true, true, 2, 1}},
      {"flags=dword:0xfffffff2\n", {}, {false, 0, 0, true, false, false, 2, 1}},
      {"flags=sz:15\n", {}, {false, 0, 0, false, true, true, 2, 1}},  // wrong kind: ignored
      {"land_shadows=dword:0x00000000\n", {}, {false, 0, 0, false, true, true, 0, 1}},
      {"land_shadows=dword:0x00000007\n", {}, {false, 0, 0, false, true, true, 2, 1}},  // out of range
      {"land_shadows=dword:0xffffffff\n", {}, {false, 0, 0, false, true, true, 2, 1}},
      {"gfx_quality=sz:LOW\n", {}, {false, 0, 0, false, true, true, 2, 0}},
      {"gfx_quality=sz:High\n", {"-gfx-low"}, {false, 0, 0, false, true, true, 2, 0}},
      {"gfx_quality=sz:ultra\n", {}, {false, 0, 0, false, true, true, 2, 1}},
      {"gfx_quality=dword:0x00000000\n", {}, {false, 0, 0, false, true, true, 2, 1}},
      {"GFX_QUALITY=sz:low\nFlags=dword:1\n", {}, {true, 0, 0, false, false, false, 2, 0}},
      {nullptr, {"-aa", "-noaa"}, {false, 0, 0, false, true, true, 2, 1}},
      {nullptr, {"-noaa", "-aa"}, {false, 0, 0, true, true, true, 2, 1}},
      {nullptr, {"-720", "-360"}, {false, 640, 360, false, true, true, 2, 1}},
      {nullptr, {"-360", "-720"}, {false, 1280, 720, false, true, true, 2, 1}},
      {nullptr, {"-novs", "-fullscr"}, {true, 0, 0, false, false, true, 2, 1}},
      {"flags=dword:0x00000005\n", {"-win", "-vs"}, {false, 0, 0, false, true, false, 2, 1}},
      {nullptr, {"-gfx-low", "-gfx-high"}, {false, 0, 0, false, true, true, 2, 1}},
      {nullptr, {"-AA", "aa", "-aa=1", " -aa", "-fullscreen", ""}, {false, 0, 0, false, true, true, 2, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.file ? c.file : "(no file)") << " args " << c.args.size());
    // Without this a row with no file would read the settings of the row before.
    unlink(path.c_str());
    if (c.file) settings(c.file);
    command_line(c.args);
    reset_globals();
    read_config();
    expect_globals(c.expect);
  }
}

// The value 99 has to survive both failed integer reads, so a caller can preset a default. Names
// match in any case, and -1 comes back as -1 although it is stored as an unsigned dword.
TEST_F(ConfigTest, KindsAreKeptApart) {
  int v = 99;
  char buf[32] = "unchanged";
  EXPECT_FALSE(get_config_int("flags", v));
  EXPECT_FALSE(get_config_str("gfx_quality", buf, sizeof(buf)));
  ASSERT_TRUE(set_config_int("flags", 11));
  ASSERT_TRUE(set_config_str("gfx_quality", "high"));
  EXPECT_FALSE(get_config_str("flags", buf, sizeof(buf)));
  EXPECT_FALSE(get_config_int("gfx_quality", v));
  EXPECT_EQ(v, 99);
  EXPECT_TRUE(get_config_int("FLAGS", v));
  EXPECT_EQ(v, 11);
  ASSERT_TRUE(set_config_int("land_shadows", -1));
  EXPECT_TRUE(get_config_int("land_shadows", v));
  EXPECT_EQ(v, -1);
}

// The length 4 stores just "high". The buffer is filled with x beforehand, so the comparison
// succeeds only if the read adds the terminator itself.
TEST_F(ConfigTest, StringRoundTripWithoutStoredTerminator) {
  ASSERT_TRUE(set_config_str("gfx_quality", "high-and-more", 4));
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "gfx_quality=sz:high");
  char buf[32];
  memset(buf, 'x', sizeof(buf));
  ASSERT_TRUE(get_config_str("gfx_quality", buf, sizeof(buf)));
  EXPECT_STREQ(buf, "high");
}

// "abcd" needs 5 bytes with its terminator, so size 4 fails and leaves an empty string rather than
// a cut one. With size 0 or below there is no room even for a terminator, and the buffer has to
// stay untouched.
TEST_F(ConfigTest, StringBufferBounds) {
  ASSERT_TRUE(set_config_str("name", "abcd"));
  ASSERT_TRUE(set_config_str("cut", "ab", 100));  // never read past the text
  struct Case {
    const char* name;
    int size;
    bool ok;
    const char* text;
  } cases[] = {
      {"name", 5, true, "abcd"},  // exactly size - 1 bytes
      {"name", 4, false, ""},
      {"name", 1, false, ""},
      {"cut", 8, true, "ab"},
  };
  for (const Case& c : cases) {
    char buf[16];
    memset(buf, 'x', sizeof(buf));
    EXPECT_EQ(get_config_str(c.name, buf, c.size), c.ok) << c.name << " " << c.size;
    EXPECT_STREQ(buf, c.text);
    EXPECT_EQ(buf[c.size], 'x');  // nothing written past the size given
  }
  char buf[4] = "abc";
  EXPECT_FALSE(get_config_str("name", buf, 0));
  EXPECT_FALSE(get_config_str("name", buf, -5));
  EXPECT_STREQ(buf, "abc");
  EXPECT_FALSE(set_config_str("name", nullptr));
}

TEST_F(ConfigTest, FailedWriteReturnsFalse) {
  std::string blocked = path + "/inside";  // below a file, so no folder can be made
  // Creates the plain file that stands in the way. TearDown still finds it, since path keeps its
  // value and only the environment variable changes.
  settings("");
  setenv("QUILLMERE_SETTINGS", blocked.c_str(), 1);
  EXPECT_FALSE(set_config_int("flags", 1));
  EXPECT_FALSE(write_registry("flags", REG_DWORD, "\1\0\0\0", 4));
}

}  // namespace
