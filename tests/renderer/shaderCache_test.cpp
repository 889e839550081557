/*
 * Drives the shader cache and the shader reloading through create_shader and
 * reload_changed_shaders, working on real files in a private folder. Each test writes sources,
 * creates shaders and then judges the outcome by the captured log, the file times and the device
 * shader pointers. File times are set by hand, since they decide whether a cache is stale or a
 * source has changed. The compiler switch, the shader table and the error message are global, so
 * use_compiler closes the shaders before it loads the compiler again.
 */
#include "shader_fixture.h"

#include <unistd.h>

#include "platform/d3dcompiler/shaderBlob.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// Copied with memcpy because the offset may be unaligned. Nothing checks the range, so at + 4 must
// lie within the string.
uint32_t u32_at(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  memcpy(&v, bytes.data() + at, 4);
  return v;
}

// Overwrites four bytes in place and never grows the string.
void put_u32(std::string& bytes, size_t at, uint32_t v) { memcpy(&bytes[at], &v, 4); }

// Creates the shader with the log captured and hands back the log.
std::string create_logged(const char* file, Shader** out, const char* defines = nullptr) {
  // Only one stdout capture can be open at a time, so neither this nor use_compiler may be called
  // while another capture is running.
  CaptureStdout();
  *out = create_shader(file, defines);
  return GetCapturedStdout();
}

// An empty result means that the pass reported nothing, which the tests take as nothing having
// been reloaded.
std::string reload_logged(bool force = false) {
  CaptureStdout();
  reload_changed_shaders(force);
  return GetCapturedStdout();
}

// The wording must match the loader's log message exactly. If that message changes, this returns
// false even when the cache was used.
bool from_cache(const std::string& log, const char* file) {
  return log.find(std::string("loaded shader '") + file + "' from cache") != std::string::npos;
}

// A define list is a run of NUL-terminated names and values, closed by an empty name; the
// literal's own terminator supplies that last NUL. The space before each digit belongs to the
// value and shows up as an underscore, and it also keeps \0 and the digit from being read as one
// octal escape. In " x.y-z" the space, dot and dash all turn into underscores, giving _x_y_z,
// while the empty value of "A\0\0" adds nothing.
TEST_F(ShaderTest, CacheNamesCarryTheDefineList) {
  struct Case {
    const char* file;
    const char* defines;
    std::string expected;  // relative to the program folder; empty when there is no cache name
  };
  // With this name the path would be 6 + 240 + 13 + 6 = 265 characters even before the folder, and
  // the expected result is an empty one.
  const std::string longFile(240, 'n');
  const Case cases[] = {
      {"land.sh", nullptr, "cache/land.sh.cache"},
      {"dr_shadow.sh", "NUMVEC\0 2\0", "cache/dr_shadow.sh@NUMVEC@_2.cache"},
      {"postBlend.sh", "SINGLE_RT\0 1\0", "cache/postBlend.sh@SINGLE_RT@_1.cache"},
      {"fx.sh", "A\0 x.y-z\0B\0 8\0", "cache/fx.sh@A@_x_y_z@B@_8.cache"},
      {"land.sh", "A\0\0", "cache/land.sh@A.cache"},
      {longFile.c_str(), "LONG_NAME\0 1\0", ""},
  };
  for (const Case& c : cases) {
    std::string got = shader_cache_path(c.defines, c.file).c_str();
    EXPECT_EQ(got, c.expected.empty() ? "" : path(c.expected)) << c.file;
  }
}

// The layout is a 16-byte header of four 32-bit words (magic, names length, vertex size, pixel
// size), then the names, the vertex code and the pixel code with no gaps.
TEST_F(ShaderTest, TheCacheFileHoldsNamesThenBothCodes) {
  write("common.sh", "#define SHADE uv.yxyx\n");
  write("main.sh", pair_source("#include \"common.sh\"\n", "SHADE"));
  Shader* s;
  create_logged("main.sh", &s, "Q\0 1\0");
  const std::string bytes = read("cache/main.sh@Q@_1.cache");
  // Stops here on a short file, because the header reads below don't check the length.
  ASSERT_GE(bytes.size(), 16u);
  EXPECT_EQ(u32_at(bytes, 0), SHADER_CACHE_MAGIC);
  // The length is passed because the literal contains NULs. The two names take 8 + 10 bytes with
  // their terminators, they are listed twice, and one more NUL closes the list: 2 x 18 + 1 = 37.
  const std::string names("main.sh\0common.sh\0main.sh\0common.sh\0\0", 37);
  const uint32_t namesLen = u32_at(bytes, 4), vsSize = u32_at(bytes, 8), psSize = u32_at(bytes, 12);
  EXPECT_EQ(namesLen, names.size());
  EXPECT_EQ(bytes.substr(16, namesLen), names);
  // Has to be fatal: the blob pointers below are computed from these sizes.
  ASSERT_EQ(bytes.size(), 16 + namesLen + vsSize + psSize);
  d3dc::ShaderBlob vs, ps;
  EXPECT_TRUE(d3dc::parse_shader_blob(bytes.data() + 16 + namesLen, vsSize, &vs));
  EXPECT_TRUE(d3dc::parse_shader_blob(bytes.data() + 16 + namesLen + vsSize, psSize, &ps));
  EXPECT_EQ(vs.stage, d3dc::SHADER_STAGE_VERTEX);
  EXPECT_EQ(ps.stage, d3dc::SHADER_STAGE_PIXEL);
}

// With the compiler, a cache is used unless one of its sources is newer.
TEST_F(ShaderTest, AStaleCacheIsRecompiledAndRewritten) {
  struct Case {
    const char* what;
    int64_t sourceMinusCache;  // seconds; the include, when kept
    bool deleteInclude;
    bool usesCache;
  };
  const Case cases[] = {
      {"older sources", -10, false, true},
      {"equal times", 0, false, true},
      {"a newer include", 10, false, false},
      {"deleted sources", 0, true, true},
  };
  for (const Case& c : cases) {
    // A time in January 1970, so a cache rewritten during the test gets a clearly different one
    // from the clock.
    const int64_t cacheTime = 1000000 * SECOND;
    write("inc.sh", "#define SHADE uv.yxyx\n", cacheTime - 100 * SECOND);
    write("main.sh", pair_source("#include \"inc.sh\"\n", "SHADE"), cacheTime - 100 * SECOND);
    Shader* s;
    create_logged("main.sh", &s);
    // Closes the shaders, so the second create has to choose between cache and source again.
    use_compiler(true);
    // Set after the first create, since that may have written the file with the present time.
    set_time("cache/main.sh.cache", cacheTime);
    set_time("inc.sh", cacheTime + c.sourceMinusCache * SECOND);
    // Both sources go, so only the cache can still supply the shader.
    if (c.deleteInclude) {
      unlink(path("inc.sh").c_str());
      unlink(path("main.sh").c_str());
    }
    std::string log = create_logged("main.sh", &s);
    EXPECT_EQ(from_cache(log, "main.sh"), c.usesCache) << c.what << "\n" << log;
    // An untouched time proves that the cache was not rewritten, a changed one that it was.
    EXPECT_EQ(time_of("cache/main.sh.cache") != cacheTime, !c.usesCache) << c.what;
    EXPECT_NE(s->vs, nullptr);
    use_compiler(true);
  }
}

// The cache is 4000 seconds older than its source, which would make it stale if the compiler were
// loaded.
TEST_F(ShaderTest, WithoutTheCompilerAnyCacheServesAndNothingReloads) {
  write("main.sh", pair_source(), 5000 * SECOND);
  Shader* s;
  create_logged("main.sh", &s);
  set_time("cache/main.sh.cache", 1000 * SECOND);  // older than its source
  use_compiler(false);
  std::string log = create_logged("main.sh", &s);
  EXPECT_TRUE(from_cache(log, "main.sh")) << log;
  // With zero for every dependency time there is nothing to compare, so shader_changed reports
  // false although the source is on disk.
  for (const ShaderDependency& d : s->deps) EXPECT_EQ(d.fileTime, 0);
  IDirect3DVertexShader9* vs = s->vs;
  EXPECT_FALSE(shader_changed(s));
  // Even a forced pass must leave the shader alone, because nothing could compile it again.
  EXPECT_EQ(reload_logged(true), "");
  EXPECT_EQ(s->vs, vs);
}

TEST_F(ShaderTest, ADamagedCacheIsRefusedSilentlyAndRewritten) {
  write("main.sh", pair_source());
  Shader* s;
  create_logged("main.sh", &s);
  const std::string good = read("cache/main.sh.cache");
  const uint32_t namesLen = u32_at(good, 4), vsSize = u32_at(good, 8);
  const size_t vsAt = 16 + namesLen, psAt = vsAt + vsSize;
  struct Case {
    const char* what;
    std::string bytes;
  };
  // Each call patches a fresh copy, so damage from one case doesn't carry over to another.
  auto patched = [&](size_t at, uint32_t v) {
    std::string b = good;
    put_u32(b, at, v);
    return b;
  };
  // Replaces the NUL that closes the names block, so its last byte no longer ends a string.
  std::string unterminated = good;
  unterminated[16 + namesLen - 1] = 'x';
  // The length 301 covers the 300 inserted letters and their NUL.
  std::string longName = patched(4, 301);
  longName.insert(16, std::string(300, 'a') + '\0');
  // The large sizes probe the range checks: 0xFFFFFFF0 + 16 wraps to 0 in 32 bits, and 0x80000000
  // is negative when read as a signed int. A check that adds before comparing, or that compares
  // signed values, could let them through.
  const Case cases[] = {
      {"wrong magic", patched(0, 0x20100716)},
      {"cut inside the pixel code", good.substr(0, psAt + 10)},
      {"cut inside the header", good.substr(0, 10)},
      {"empty", ""},
      {"names beyond the file", patched(4, 0x7FFFFFF0)},
      {"vertex code beyond the file", patched(8, 0xFFFFFFF0)},
      {"pixel code beyond the file", patched(12, 0x80000000)},
      {"names not terminated", unterminated},
      {"a name too long for a dependency", longName},
      {"a blob of another layer version", patched(vsAt + 4, d3dc::SHADER_BLOB_VERSION + 1)},
      {"vertex size that is not the blob's", patched(8, vsSize - 4)},
  };
  for (const Case& c : cases) {
    use_compiler(true);
    write("cache/main.sh.cache", c.bytes);
    // A record on the stack lets load_shader_cache be tested without create_shader's fallback to
    // compiling. It has to be released by hand below.
    Shader probe;
    probe.file = "main.sh";
    CaptureStdout();
    EXPECT_FALSE(load_shader_cache(&probe)) << c.what;
    EXPECT_EQ(GetCapturedStdout(), "") << c.what;
    EXPECT_EQ(probe.vs, nullptr);
    free_shader_record(&probe);

    std::string log = create_logged("main.sh", &s);
    EXPECT_FALSE(from_cache(log, "main.sh")) << c.what;
    EXPECT_EQ(read("cache/main.sh.cache").size(), good.size()) << c.what;  // rewritten whole
  }
}

TEST_F(ShaderTest, AFailedCacheWriteLeavesNoFile) {
  write("main.sh", pair_source());
  // The file the cache is written into before it takes its place is a link
  // to a full device: opening works, writing fails.
  std::string part = "cache/main.sh.cache.part" + std::to_string(getpid());
  // The link's name must equal the one the program builds from its process id, or the write would
  // succeed elsewhere and the test would fail.
  ASSERT_EQ(symlink("/dev/full", path(part).c_str()), 0);
  Shader* s;
  std::string log = create_logged("main.sh", &s);
  EXPECT_NE(s->vs, nullptr);  // the compile still counts
  EXPECT_FALSE(exists("cache/main.sh.cache"));
  // exists uses lstat, so this looks at the link itself and not at the device behind it.
  EXPECT_FALSE(exists(part));
  // rmdir removes only an empty folder, so a leftover file would make the last check fail.
  rmdir(path("cache").c_str());
  use_compiler(true);
  create_logged("main.sh", &s);
  EXPECT_NE(s->vs, nullptr);
  EXPECT_FALSE(exists("cache"));  // never created by the program
}

// Three shaders with sources of one age: a.sh and b.sh include shared.sh, other.sh stands alone.
// They are created in that order, which is the table order the tests rely on.
class ShaderReload : public ShaderTest {
 protected:
  const int64_t t0 = 2000000 * SECOND;
  Shader* a = nullptr;
  Shader* b = nullptr;
  Shader* other = nullptr;

  void SetUp() override {
    ShaderTest::SetUp();
    write("shared.sh", "#define SHADE uv.yxyx\n", t0);
    write("a.sh", pair_source("#include \"shared.sh\"\n", "SHADE"), t0);
    write("b.sh", pair_source("#include \"shared.sh\"\n", "SHADE * 2"), t0);
    write("other.sh", pair_source(), t0);
    CaptureStdout();
    a = create_shader("a.sh", nullptr);
    b = create_shader("b.sh", nullptr);
    other = create_shader("other.sh", nullptr);
    GetCapturedStdout();
  }
};

TEST_F(ShaderReload, AnEditedIncludeRecompilesEveryShaderUsingItInTableOrder) {
  IDirect3DVertexShader9 *oldA = a->vs, *oldB = b->vs, *oldOther = other->vs;
  // Serves as a marker: a pass without changes must keep the message, and a successful reload must
  // clear it.
  set_error_message("an older failure");
  EXPECT_EQ(reload_logged(), "");  // nothing changed, so nothing happens
  EXPECT_TRUE(has_error_message());

  // Only the time moves. The text stays the same, so the time alone triggers the reload.
  set_time("shared.sh", t0 + SECOND);
  std::string log = reload_logged();
  size_t atA = log.find("reloaded shader 'a.sh'"), atB = log.find("reloaded shader 'b.sh'");
  ASSERT_NE(atA, std::string::npos) << log;
  ASSERT_NE(atB, std::string::npos) << log;
  EXPECT_LT(atA, atB);
  EXPECT_EQ(log.find("reloaded shader 'other.sh'"), std::string::npos);
  EXPECT_FALSE(has_error_message());
  EXPECT_FALSE(shader_reloading);
  EXPECT_NE(a->vs, oldA);  // new device shaders in the same records
  EXPECT_NE(b->vs, oldB);
  EXPECT_EQ(other->vs, oldOther);
  EXPECT_EQ(reload_logged(), "");
}

// Reloading looks for a different time, not a newer one, unlike the check of a cache against its
// sources.
TEST_F(ShaderReload, AnOlderCopyOfASourceAlsoCounts) {
  set_time("a.sh", t0 - 100 * SECOND);
  std::string log = reload_logged();
  EXPECT_NE(log.find("reloaded shader 'a.sh'"), std::string::npos) << log;
  EXPECT_EQ(log.find("reloaded shader 'b.sh'"), std::string::npos) << log;
}

TEST_F(ShaderReload, AFailingEditKeepsTheOldPairAndShowsTheCompilerText) {
  IDirect3DVertexShader9* vs = a->vs;
  IDirect3DPixelShader9* ps = a->ps;
  // The extra declaration is on the second line of the prelude, hence a.sh(2) in the expected
  // text. The compiler calls it a warning, yet the reload counts as failed.
  write("a.sh", pair_source("#include \"shared.sh\"\nfloat4 stray;\n", "SHADE"), t0 + SECOND);
  std::string log = reload_logged();
  EXPECT_NE(log.find("FAILED to compile HLSL shader 'a.sh', func 'vsh'"), std::string::npos) << log;
  EXPECT_EQ(a->vs, vs);
  EXPECT_EQ(a->ps, ps);
  ASSERT_TRUE(has_error_message());
  const std::string shown = error_message_text.data;
  EXPECT_EQ(shown.find("HLSL 'a.sh', func 'vsh':"), 0u) << shown;
  EXPECT_NE(shown.find("a.sh(2): warning: constant 'stray' has no register(cN)"), std::string::npos) << shown;
  EXPECT_NE(shown.find("FAILED to reload shader 'a.sh'"), std::string::npos) << shown;

  EXPECT_EQ(reload_logged(), "");  // not retried until a file changes again
  EXPECT_TRUE(has_error_message());

  // Needs a time of its own: t0 + SECOND was already noted by the failed attempt, so reusing it
  // would look like no change.
  write("a.sh", pair_source("#include \"shared.sh\"\n", "SHADE"), t0 + 2 * SECOND);
  log = reload_logged();
  EXPECT_NE(log.find("reloaded shader 'a.sh'"), std::string::npos) << log;
  EXPECT_FALSE(has_error_message());
  EXPECT_NE(a->vs, vs);
}

// A missing file counts as a change once, and its absence is then remembered. Writing it back with
// the original t0 therefore counts as another change.
TEST_F(ShaderReload, ADeletedMainFileFailsOnceAndIsNotRetriedEverySecond) {
  IDirect3DVertexShader9* vs = other->vs;
  unlink(path("other.sh").c_str());
  std::string log = reload_logged();
  EXPECT_NE(log.find("FAILED to compile HLSL shader 'other.sh'"), std::string::npos) << log;
  EXPECT_EQ(other->vs, vs);
  EXPECT_EQ(reload_logged(), "");
  write("other.sh", pair_source(), t0);
  EXPECT_NE(reload_logged().find("reloaded shader 'other.sh'"), std::string::npos);
}

// No file is touched here, so the flag alone causes the three reloads.
TEST_F(ShaderReload, ForceRecompilesEveryUsedShader) {
  std::string log = reload_logged(true);
  for (const char* name : {"'a.sh'", "'b.sh'", "'other.sh'"})
    EXPECT_NE(log.find(std::string("reloaded shader ") + name), std::string::npos) << log;
}

}  // namespace
