// Shader figures: compiling a 100-line pair and loading it from the cache,
// against reading the cache file's bytes.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "foundation/debug.h"
#include "foundation/platform.h"
#include "platform/dx9/dx9_layer.h"
#include "renderer/d3d_misc.h"
#include "renderer/d3d_shaders.h"
#include "renderer/shaderCache.h"

namespace {

// About 100 lines: a vertex stage and a pixel stage of some arithmetic each.
std::string hundred_line_pair() {
  // One text holds both stages: the registers and VsOut are shared, and VSH or PSH selects the
  // function to compile.
  std::string s =
      "float4x4 wvp : register(c0);\nfloat4 k[8] : register(c4);\nsampler2D tex : register(s0);\n"
      "struct VsOut { float4 pos : SV_Position; float4 a : TEXCOORD0; float4 b : TEXCOORD1; };\n"
      "#ifdef VSH\nVsOut vsh(float3 p : POSITION, float2 uv : TEXCOORD0)\n{\n    VsOut o;\n"
      "    float4 v = float4(p, 1);\n";
  // Each line uses the v of the line before and the result is output, so the compiler cannot
  // discard the chain. The indexes wrap at the eight registers of k: i = 6 uses k[6] and k[1].
  for (int i = 0; i < 40; i++)
    s += "    v = v * k[" + std::to_string(i % 8) + "] + k[" + std::to_string((i + 3) % 8) + "].wzyx;\n";
  s += "    o.pos = mul(v, wvp);\n    o.a = v;\n    o.b = uv.xyxy;\n    return o;\n}\n#endif\n"
       "#ifdef PSH\nfloat4 psh(float4 a : TEXCOORD0, float4 b : TEXCOORD1) : SV_Target0\n{\n"
       "    float4 c = tex2D(tex, b.xy);\n";
  for (int i = 0; i < 40; i++) s += "    c = c * a + k[" + std::to_string(i % 8) + "] * c.yzwx;\n";
  s += "    return c;\n}\n#endif\n";
  return s;
}

struct ShaderSession {
  std::string folder;
  char savedAppPath[sizeof(app_path)];
  // Borrows the first entry of the global shader table, so each benchmark frees the record after
  // use.
  Shader* shader = &shaders[0];
  int savedLog = -1;

  ShaderSession() {
    // mkdtemp writes the final name over the X characters, so it needs a writable array, not a
    // string literal.
    char pattern[] = "/tmp/quill_shader_bench_XXXXXX";
    folder = std::string(mkdtemp(pattern)) + "/";
    mkdir((folder + "cache").c_str(), 0755);
    // app_path is global. The whole array is saved so the destructor can put it back, and until
    // then the program looks for its files in the temporary folder.
    memcpy(savedAppPath, app_path, sizeof(app_path));
    strcpy(app_path, folder.c_str());
    FILE* f = fopen((folder + "bench.sh").c_str(), "wb");
    const std::string text = hundred_line_pair();
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
    dx9::select_backend(dx9::Backend::Null);
    dx9::reset_faults();
    init_d3d(nullptr, 1280, 720);
    shader->file = "bench.sh";
    // The compile log would swamp the figures; the reporter prints after the session.
    fflush(log_file());
    // Keeps a copy of the log's real target, then points the log's descriptor at /dev/null. The
    // flush before this sends earlier text to its proper place.
    savedLog = dup(fileno(log_file()));
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, fileno(log_file()));
    close(null);
  }

  ~ShaderSession() {
    // The device closes while the log is still silenced. The flush then empties the buffer into
    // /dev/null; after dup2 that text would appear in the real log.
    close_d3d();
    fflush(log_file());
    dup2(savedLog, fileno(log_file()));
    close(savedLog);
    memcpy(app_path, savedAppPath, sizeof(app_path));
    system(("rm -rf '" + folder + "'").c_str());
  }
};

void BM_ShaderCompileHundredLinePair(benchmark::State& state) {
  ShaderSession s;
  for (auto _ : state) {
    if (!compile_shader(s.shader)) state.SkipWithError("compile failed");
    // Freeing the record makes the next iteration start from the same state. It is timed here and
    // in the cache benchmark alike.
    free_shader_record(s.shader);
  }
}
BENCHMARK(BM_ShaderCompileHundredLinePair)->Unit(benchmark::kMillisecond);

void BM_ShaderCacheHitLoad(benchmark::State& state) {
  ShaderSession s;
  // The compile leaves a cache file for the timed loads to find; the record is then freed so each
  // load fills an empty one.
  compile_shader(s.shader);
  free_shader_record(s.shader);
  for (auto _ : state) {
    if (!load_shader_cache(s.shader)) state.SkipWithError("cache miss");
    free_shader_record(s.shader);
  }
}
BENCHMARK(BM_ShaderCacheHitLoad)->Unit(benchmark::kMicrosecond);

// Baseline: the bytes of the same cache file, read whole.
void BM_BaselineReadCacheFile(benchmark::State& state) {
  ShaderSession s;
  compile_shader(s.shader);
  free_shader_record(s.shader);
  // The path is worked out before the loop, so the baseline times just opening, reading and
  // closing.
  const TempString<260> path = shader_cache_path(s.shader->defines, s.shader->file);
  // 65,536 bytes, the most that the single fread below can take in.
  char buffer[1 << 16];
  for (auto _ : state) {
    FILE* f = fopen(path, "rb");
    size_t n = fread(buffer, 1, sizeof(buffer), f);
    fclose(f);
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_BaselineReadCacheFile)->Unit(benchmark::kMicrosecond);

}  // namespace
