/*
 * Tests the settings store, a text file with one name=type:value line per setting. The fixture
 * points QUILLMERE_SETTINGS at a path in its own temporary folder, so settings_read and
 * settings_write work on that file, and the tests also write and read it directly to check the
 * exact text. Covered are the choice of path, the escaping of text, rewriting among foreign lines,
 * refused input and a reader working beside a writer.
 */
#include "platform/os/plat.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tests/platform_os/tempFolder.h"

namespace {

// The order of the members matters: path is built from folder, so folder has to be declared first.
// The "sub" folder does not exist at the start, which lets a test see that a write creates it.
struct SettingsTest : ::testing::Test {
  TempFolder folder;
  std::string path = folder.file("sub/settings");
  void SetUp() override { setenv("QUILLMERE_SETTINGS", path.c_str(), 1); }

  void write_file(const std::string& text) {
    (void)system(("mkdir -p '" + folder.path + "/sub'").c_str());
    std::ofstream(path, std::ios::binary) << text;
  }
  std::string file_text() {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // True only for a value of the dword type that fills exactly 4 bytes.
  bool read_dword(const char* name, uint32_t* value) {
    unsigned type = 0, size = 4;
    return plat::settings_read(name, &type, value, &size) && type == plat::SETTING_DWORD && size == 4;
  }
  std::string read_text(const char* name) {
    char buf[256];
    unsigned type = 0, size = sizeof(buf);
    if (!plat::settings_read(name, &type, buf, &size) || type != plat::SETTING_SZ) return "<none>";
    return std::string(buf, size);
  }
};

TEST(SettingsFile, FollowsOverrideThenXdgThenHome) {
  // Null means the variable is unset. A relative XDG_CONFIG_HOME is passed over in favour of HOME,
  // and an empty expected path means the call must fail.
  struct Case {
    const char *over, *xdg, *home, *expected;
  } cases[] = {
      {"/x/s", "/cfg", "/home/u", "/x/s"},
      {nullptr, "/cfg", "/home/u", "/cfg/Tolvane Games/Quillmere/settings"},
      {nullptr, "relative", "/home/u", "/home/u/.config/Tolvane Games/Quillmere/settings"},
      {nullptr, nullptr, "/home/u", "/home/u/.config/Tolvane Games/Quillmere/settings"},
      {nullptr, nullptr, nullptr, ""},
  };
  auto set = [](const char* name, const char* value) {
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  };
  const char* keep[] = {getenv("QUILLMERE_SETTINGS"), getenv("XDG_CONFIG_HOME"), getenv("HOME")};
  // The texts are copied because the pointers in keep may go stale once the variables change;
  // after this, keep only tells whether a variable was set.
  std::string saved[3];
  for (int i = 0; i < 3; i++) saved[i] = keep[i] ? keep[i] : "";
  for (const Case& c : cases) {
    set("QUILLMERE_SETTINGS", c.over);
    set("XDG_CONFIG_HOME", c.xdg);
    set("HOME", c.home);
    char buf[256];
    bool ok = plat::settings_file(buf, sizeof(buf));
    EXPECT_EQ(ok, c.expected[0] != 0);
    EXPECT_STREQ(buf, c.expected);
  }
  set("QUILLMERE_SETTINGS", keep[0] ? saved[0].c_str() : nullptr);
  set("XDG_CONFIG_HOME", keep[1] ? saved[1].c_str() : nullptr);
  set("HOME", keep[2] ? saved[2].c_str() : nullptr);
}

TEST_F(SettingsTest, MissingFileHasNoValues) {
  // An odd start value, to show that a failed read leaves the caller's variable alone.
  uint32_t v = 7;
  EXPECT_FALSE(read_dword("flags", &v));
  EXPECT_EQ(v, 7u);
}

TEST_F(SettingsTest, WriteCreatesFoldersAndReadsBackIgnoringCase) {
  uint32_t flags = 0xb;
  ASSERT_TRUE(plat::settings_write("flags", plat::SETTING_DWORD, &flags, 4));
  // The size counts the four letters and no terminator.
  ASSERT_TRUE(plat::settings_write("gfx_quality", plat::SETTING_SZ, "high", 4));
  EXPECT_EQ(file_text(), "flags=dword:0x0000000b\ngfx_quality=sz:high\n");
  uint32_t v = 0;
  EXPECT_TRUE(read_dword("FLAGS", &v));
  EXPECT_EQ(v, 0xbu);
  EXPECT_EQ(read_text("Gfx_Quality"), "high");
}

TEST_F(SettingsTest, RewriteReplacesTheValueAndKeepsOtherLines) {
  // Names match without regard to case, so both flags lines are the same setting: the first is
  // replaced in place, under the name as now written, and the second is dropped. The comment, the
  // odd line and the unknown type stay untouched.
  write_file("# mine\nFlags=dword:1\nflags=dword:2\nweird line\nother=blob:00\n");
  uint32_t flags = 5;
  ASSERT_TRUE(plat::settings_write("flags", plat::SETTING_DWORD, &flags, 4));
  EXPECT_EQ(file_text(), "# mine\nflags=dword:0x00000005\nweird line\nother=blob:00\n");
}

TEST_F(SettingsTest, RewriteKeepsASymbolicLinkAndThePermissions) {
  const std::string target = folder.file("elsewhere");
  std::ofstream(target, std::ios::binary) << "other=sz:kept\n";
  ASSERT_EQ(chmod(target.c_str(), 0600), 0);
  (void)system(("mkdir -p '" + folder.path + "/sub'").c_str());
  ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
  uint32_t flags = 3;
  ASSERT_TRUE(plat::settings_write("flags", plat::SETTING_DWORD, &flags, 4));
  struct stat st;
  // lstat looks at the link itself, while the stat below follows it to the target.
  ASSERT_EQ(lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced by a file";
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  // Reading through the link shows the target was updated, with the new name added after the old
  // line.
  EXPECT_EQ(file_text(), "other=sz:kept\nflags=dword:0x00000003\n");
  // A plain file keeps its permissions too.
  ASSERT_EQ(unlink(path.c_str()), 0);
  write_file("flags=dword:1\n");
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  ASSERT_TRUE(plat::settings_write("flags", plat::SETTING_DWORD, &flags, 4));
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(SettingsTest, TextKeepsEveryByte) {
  const char text[] = "a\\b\nc\r\0d=e\x7f\xc3\xa9";
  // Leaves out just the literal's final terminator: 13 bytes remain, among them the zero in the
  // middle.
  const unsigned n = sizeof(text) - 1;
  ASSERT_TRUE(plat::settings_write("t", plat::SETTING_SZ, text, n));
  // The sole newline is the one that ends the line, so the newline in the text must have been
  // escaped.
  EXPECT_EQ(file_text().find('\n'), file_text().size() - 1);  // one line
  EXPECT_EQ(read_text("t"), std::string(text, n));
}

TEST_F(SettingsTest, ValuesThatCannotBeReadAreMissing) {
  // In order: not a number, 2^32 and so one too large for 32 bits, negative, an unknown escape, an
  // escape cut short, an unknown type, and a line without a value.
  write_file(
      "a=dword:zz\nb=dword:0x100000000\nc=dword:-1\nd=sz:bad\\q\ne=sz:cut\\x4\nf=blob:00\ng\n"
      "h=dword:012\r\n");
  uint32_t v = 0;
  for (const char* name : {"a", "b", "c", "d", "e", "f", "g"}) {
    EXPECT_FALSE(read_dword(name, &v)) << name;
    EXPECT_EQ(read_text(name), "<none>") << name;
  }
  EXPECT_TRUE(read_dword("h", &v));  // hand-written decimal, Windows line end
  // The leading zero does not mean octal, which would have given 10.
  EXPECT_EQ(v, 12u);
}

TEST_F(SettingsTest, ReadIntoTooSmallBufferFailsAndGivesTheSize) {
  ASSERT_TRUE(plat::settings_write("name", plat::SETTING_SZ, "quillmere", 9));
  char buf[4];
  unsigned type = 0, size = sizeof(buf);
  EXPECT_FALSE(plat::settings_read("name", &type, buf, &size));
  // The needed size comes back even on failure, so a caller can try again with a buffer that fits.
  EXPECT_EQ(size, 9u);
}

TEST_F(SettingsTest, BadWritesChangeNothing) {
  write_file("x=dword:0x00000001\n");
  uint32_t v = 2;
  // Refused in turn: an empty name, a name with '=', a name with a line break, a dword of 2 bytes
  // and an unsupported type. The two bad characters would break the line format.
  EXPECT_FALSE(plat::settings_write("", plat::SETTING_DWORD, &v, 4));
  EXPECT_FALSE(plat::settings_write("a=b", plat::SETTING_DWORD, &v, 4));
  EXPECT_FALSE(plat::settings_write("a\nb", plat::SETTING_SZ, "x", 1));
  EXPECT_FALSE(plat::settings_write("x", plat::SETTING_DWORD, &v, 2));
  EXPECT_FALSE(plat::settings_write("x", 3, &v, 4));
  EXPECT_EQ(file_text(), "x=dword:0x00000001\n");
}

TEST_F(SettingsTest, WriteIntoUnusableFolderFails) {
  // Creates path as an ordinary file, so it can't also serve as the folder for the next path.
  write_file("");
  std::string blocked = path + "/below";  // a folder where a file stands
  setenv("QUILLMERE_SETTINGS", blocked.c_str(), 1);
  uint32_t v = 1;
  EXPECT_FALSE(plat::settings_write("x", plat::SETTING_DWORD, &v, 4));
}

// A reader running while another process rewrites the file must always see
// one whole version, never a mix or a cut.
TEST_F(SettingsTest, ReaderNeverSeesHalfWrittenFile) {
  // Each version is one repeated letter, so a mix or a cut shows up in a plain comparison. The
  // first is stored before the fork, which gives the reader a value from its first turn.
  const std::string a(20000, 'a'), b(20000, 'b');
  ASSERT_TRUE(plat::settings_write("big", plat::SETTING_SZ, a.data(), (unsigned)a.size()));
  pid_t writer = fork();
  if (writer == 0) {
    for (int i = 0; i < 100; i++) {
      const std::string& v = i % 2 ? a : b;
      plat::settings_write("big", plat::SETTING_SZ, v.data(), (unsigned)v.size());
    }
    // Leaves at once, so the forked copy does not go on through the rest of the test program or
    // run its clean-up.
    _exit(0);
  }
  // Larger than the 20000 bytes stored, so a failed read can't be blamed on lack of room.
  static char buf[30000];
  int bad = 0;
  for (int i = 0; i < 300; i++) {
    unsigned type = 0, size = sizeof(buf);
    if (!plat::settings_read("big", &type, buf, &size)) {
      bad++;
      continue;
    }
    std::string got(buf, size);
    if (got != a && got != b) bad++;
  }
  int status = 0;
  // The writer must be done before the folder is searched, or a temporary file still in use could
  // be taken for a leftover.
  waitpid(writer, &status, 0);
  EXPECT_EQ(bad, 0);
  // grep succeeds when a name contains "tmp", so the check wants it to fail.
  EXPECT_EQ(system(("ls '" + folder.path + "/sub' | grep -q tmp").c_str()) == 0, false) << "temp file left";
}

}  // namespace
