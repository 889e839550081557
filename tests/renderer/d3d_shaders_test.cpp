/*
 * Compiles small HLSL sources that the tests write themselves, and checks how shader records are
 * shared, watched for file changes, bound and freed. create_shader() works on the shared table and
 * ends the process if it can't deliver a shader, so those failures run as death tests in a child
 * process. To look at a failed compile from inside, compile_logged() fills a local record instead,
 * which the test then releases with free_shader_record(). Compiling logs to stdout, so many tests
 * capture it around such calls.
 */
#include "shader_fixture.h"

#include <regex>
#include <vector>

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// compile_shader on a record outside the table, with the log captured.
bool compile_logged(Shader* s, const char* file, std::string* log = nullptr) {
  s->file = file;
  CaptureStdout();
  bool ok = compile_shader(s);
  // Ends the capture whether or not the compile succeeded, because googletest allows only one
  // stdout capture at a time.
  std::string text = GetCapturedStdout();
  if (log) *log = text;
  return ok;
}

std::vector<std::string> dependency_names(const Shader* s) {
  std::vector<std::string> names;
  for (const ShaderDependency& d : s->deps) names.push_back(d.file.c_str());
  return names;
}

TEST_F(ShaderTest, SharesRecordsByExactFileAndDefineList) {
  write("dr_shadow.sh", pair_source());
  write("land.sh", pair_source());
  write("Land.sh", pair_source());
  CaptureStdout();
  struct Case {
    const char* fileA;
    const char* definesA;
    const char* fileB;
    const char* definesB;
    bool shared;
  };
  // A define list is a run of zero-terminated names and values closed by an empty string, for
  // which the literal's own final zero serves. The space after \0 matters: "\02" would be a single
  // octal escape, not a zero followed by a 2. A null list and an empty one count as equal.
  const Case cases[] = {
      {"dr_shadow.sh", "NUMVEC\0 2\0", "dr_shadow.sh", "NUMVEC\0 2\0", true},
      {"dr_shadow.sh", "NUMVEC\0 2\0", "dr_shadow.sh", "NUMVEC\0 4\0", false},
      {"land.sh", nullptr, "land.sh", "\0", true},
      {"land.sh", nullptr, "Land.sh", nullptr, false},
  };
  for (const Case& c : cases) {
    Shader* a = create_shader(c.fileA, c.definesA);
    Shader* b = create_shader(c.fileB, c.definesB);
    EXPECT_EQ(a == b, c.shared) << c.fileA << " / " << c.fileB;
    EXPECT_EQ(a->refcount, c.shared ? 2 : 1);
    destroy_shader(a);
    destroy_shader(b);
    // The record can still be read here because it is a slot in the table, not freed memory. For a
    // shared pair it takes both destroy calls to clear it.
    EXPECT_EQ(a->vs, nullptr);  // the last reference freed the record
  }
  GetCapturedStdout();
  destroy_shader(nullptr);
}

TEST_F(ShaderTest, TheSixtyFifthShaderIsFatal) {
  write("a.sh", pair_source());
  EXPECT_EXIT(
      {
        for (int i = 0; i <= MAX_SHADERS; i++) {
          char defines[32];
          // The %c arguments write the zeros inside the list, and n counts them: for i = 7 the
          // text is N, 0, space, 7, 0, so n is 5 and defines[5] closes the list. A different value
          // each time keeps the records from being shared.
          int n = snprintf(defines, sizeof(defines), "N%c %d%c", 0, i, 0);
          defines[n] = 0;
          create_shader("a.sh", defines);
        }
      },
      testing::ExitedWithCode(100), "reached maximum shader count!");
}

TEST_F(ShaderTest, ANameThatFitsNoCacheNorCompileIsFatal) {
  write("bad.sh", "this is not HLSL");
  EXPECT_EXIT(create_shader("bad.sh", nullptr), testing::ExitedWithCode(100), "can't create shader from 'bad.sh'");
  // With no compiler, create_shader() has only the cache to look in, and the message says so.
  use_compiler(false);
  EXPECT_EXIT(create_shader("land.sh", nullptr), testing::ExitedWithCode(100),
              "can't create shader from cache for 'land.sh'");
}

TEST_F(ShaderTest, NamesCannotLeaveTheProgramFolder) {
  mkdir(path("sub").c_str(), 0755);
  write("sub/ok.sh", pair_source());
  CaptureStdout();
  EXPECT_NE(create_shader("sub/ok.sh", nullptr)->vs, nullptr);
  GetCapturedStdout();
  // The second name goes down one folder and up two, so checking only the start of a name wouldn't
  // catch it. The expected text stops at the quote because the name differs each round.
  for (const char* name : {"../outside.sh", "sub/../../outside.sh", "/tmp/outside.sh", "..\\outside.sh"})
    EXPECT_EXIT(create_shader(name, nullptr), testing::ExitedWithCode(100), "can't create shader from '") << name;
  // Names and define lists must fit their records.
  EXPECT_EXIT(create_shader(std::string(300, 'a').c_str(), nullptr), testing::ExitedWithCode(100), "failed ASSERT");
  const std::string defines = std::string(300, 'N') + '\0' + std::string(300, 'V') + '\0';
  EXPECT_EXIT(create_shader("sub/ok.sh", defines.c_str()), testing::ExitedWithCode(100), "failed ASSERT");
}

TEST_F(ShaderTest, DependenciesAreMainThenIncludesOncePerStage) {
  // Include names are taken from the program folder, not from the including file's folder.
  mkdir(path("sub").c_str(), 0755);
  write("common.sh", "#define SHADE uv.yxyx\n");
  write("sub/main.sh", pair_source("#include \"common.sh\"\n", "SHADE"));
  CaptureStdout();
  Shader* s = create_shader("sub/main.sh", nullptr);
  std::string log = GetCapturedStdout();
  // Each stage is compiled separately and opens the main file and its include again, so the pair
  // of names appears twice.
  EXPECT_EQ(dependency_names(s), (std::vector<std::string>{"sub/main.sh", "common.sh", "sub/main.sh", "common.sh"}));
  for (const ShaderDependency& d : s->deps) EXPECT_EQ(d.fileTime, time_of(d.file.c_str()));
  // The instruction-slot line of each stage, without its "//".
  std::regex slots(R"(sub/main.sh \((vsh|psh)\):  approximately \d+ instruction slots used)");
  EXPECT_EQ(std::distance(std::sregex_iterator(log.begin(), log.end(), slots), std::sregex_iterator()), 2) << log;
}

TEST_F(ShaderTest, AWarningFailsTheCompileAndIsLoggedUnderItsHeading) {
  write("warn.sh", pair_source("float4 unregistered;\n"));
  Shader s;
  std::string log;
  EXPECT_FALSE(compile_logged(&s, "warn.sh", &log));
  EXPECT_NE(log.find("HLSL 'warn.sh', func 'vsh':\nwarn.sh(1): warning: constant 'unregistered' has no register(cN)"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("FAILED to compile HLSL shader 'warn.sh', func 'vsh'"), std::string::npos);
  EXPECT_FALSE(has_error_message());  // only a reload shows compile errors on screen
  free_shader_record(&s);
}

TEST_F(ShaderTest, APixelStageFailureLeavesTheVertexShaderForTheCaller) {
  write("half.sh", pair_source("#ifdef PSH\nsyntax error here\n#endif\n"));
  Shader s;
  EXPECT_FALSE(compile_logged(&s, "half.sh"));
  // The vertex stage is compiled first and compile_shader() doesn't undo it when the pixel stage
  // fails, so the caller has to free the record even after a false result.
  EXPECT_NE(s.vs, nullptr);
  EXPECT_EQ(s.ps, nullptr);
  free_shader_record(&s);
}

TEST_F(ShaderTest, UnreadableSourcesStayDependenciesWithTimeZero) {
  write("main.sh", pair_source("#include \"later.sh\"\n"));
  Shader s;
  EXPECT_FALSE(compile_logged(&s, "main.sh"));
  ASSERT_EQ(dependency_names(&s), (std::vector<std::string>{"main.sh", "later.sh"}));
  // Time 0 stands for a file that couldn't be read. While it stays absent the times still match
  // and nothing is recompiled; once the file exists its time differs and shader_changed() reports
  // it.
  EXPECT_EQ(s.deps[1].fileTime, 0);
  EXPECT_FALSE(shader_changed(&s));  // nothing is retried until a file changes
  write("later.sh", "\n");
  EXPECT_TRUE(shader_changed(&s));

  Shader missing;
  EXPECT_FALSE(compile_logged(&missing, "missing.sh"));
  ASSERT_EQ(dependency_names(&missing), (std::vector<std::string>{"missing.sh"}));
  EXPECT_FALSE(shader_changed(&missing));
  free_shader_record(&s);
  free_shader_record(&missing);
}

TEST_F(ShaderTest, TheIncludeHandlerHandsOutWholeFiles) {
  write("data.sh", std::string("a\0b", 3));
  MyShaderInclude include(nullptr);
  const void* data = (const void*)1;
  UINT size = 7;
  EXPECT_EQ(include.Open(D3D_INCLUDE_LOCAL, "data.sh", nullptr, &data, &size), S_OK);
  ASSERT_EQ(size, 3u);
  EXPECT_EQ(memcmp(data, "a\0b", 3), 0);
  EXPECT_EQ(include.Close(data), S_OK);
  // data and size still hold the values from the first Open, so the null and 0 below show that a
  // failed Open overwrites both outputs.
  EXPECT_EQ(include.Open(D3D_INCLUDE_SYSTEM, "nothing.sh", nullptr, &data, &size), D3DERR_INVALIDCALL);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(include.Close(nullptr), S_OK);
}

TEST_F(ShaderTest, SetShaderBindsThePairOrNothing) {
  write("a.sh", pair_source());
  CaptureStdout();
  Shader* s = create_shader("a.sh", nullptr);
  GetCapturedStdout();
  // Logging starts after the shader has been created, which keeps the creation calls out of the
  // comparison.
  dx9::set_call_log(true);
  dx9::call_log().clear();
  set_shader(s);
  set_shader(nullptr);
  dx9::set_call_log(false);
  EXPECT_EQ(dx9::call_log(), (std::vector<std::string>{"SetVertexShader(obj)", "SetPixelShader(obj)",
                                                       "SetVertexShader(null)", "SetPixelShader(null)"}));
}

TEST_F(ShaderTest, TheCompilerIsOptional) {
  for (bool available : {false, true}) {
    // Unloads the library first, so that load_shader_compiler() decides afresh. Because the true
    // round comes last, the test ends with the variable unset and the compiler loaded.
    close_shaders();
    if (available)
      unsetenv("QUILLMERE_NO_SHADER_COMPILER");
    else
      setenv("QUILLMERE_NO_SHADER_COMPILER", "1", 1);
    CaptureStdout();
    load_shader_compiler();
    std::string log = GetCapturedStdout();
    EXPECT_EQ(shader_compiler_lib != nullptr, available);
    EXPECT_EQ(shader_compile != nullptr, available);
    EXPECT_EQ(shader_disassemble != nullptr, available);
    EXPECT_NE(log.find(available ? "shader compiler available" : "no shader compiler"), std::string::npos);
  }
}

}  // namespace
