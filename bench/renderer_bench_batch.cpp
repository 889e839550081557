// 2-D batches on the GL executor: many small groups per frame, each drawn
// through the dynamic writer, against the same draws from a static buffer.
#include <benchmark/benchmark.h>
#include <cstring>
#include "platform/dx9/dx9_layer.h"
#include "renderer/d3d_misc.h"
#include "renderer/d3d_render.h"
#include "renderer/d3d_shaders.h"
#include "renderer/d3d_vbuf.h"
#include "renderer/dynVBWriter.h"
#include "renderer/renderBatch.h"
#include "renderer/texture.h"

namespace {

// Draws a thousand small quads per frame on the GL executor, once through RenderBatch and once
// with direct calls from a static buffer, so the difference is the cost of batching. Both
// benchmarks build a BatchSession, whose constructor puts the same vertices into the batch and
// into the buffer and sets ok when the objects it tests exist. A benchmark must check ok before it
// draws. Each timed iteration ends with finish, so it covers the rendering as well as the calls.
constexpr int GROUPS = 1000;  // one quad each, alternating between two states

// 16 bytes, with the colour at byte 12, as the layout in BatchSession says; the two must change
// together.
struct Vertex2d {
  float x, y, z;
  uint32_t color;
};

struct BatchSession {
  Shader shader;
  Texture* tex = nullptr;
  IDirect3DVertexDeclaration9* decl = nullptr;
  StdRenderBatchState states[2];
  RenderBatch batch;
  VertexBuffer* staticVb = nullptr;
  IDirect3DQuery9* query = nullptr;
  bool ok = false;

  BatchSession() {
    dx9::select_backend(dx9::Backend::Gl);
    dx9::reset_faults();
    // A failed start leaves ok false and the pointers null, which is why the destructor tests each
    // before it uses it.
    if (!init_d3d(nullptr, 1280, 720)) return;
    common_vb_writer.create(65536);
    dx9::ShaderSource vsrc, psrc;
    vsrc.glsl =
        "#version 450\n"
        "layout(std140, binding = 0) uniform dx9_vs_file { vec4 dx9_vs_c[256]; };\n"
        "layout(location = 0) in vec3 pos;\n"
        "layout(location = 1) in vec4 color;\n"
        "layout(location = 0) out vec4 c;\n"
        "void main() { gl_Position = vec4(pos.xy * dx9_vs_c[16].xy + dx9_vs_c[16].zw, 0.0, 1.0); c = color; }\n";
    vsrc.inputs = {{D3DDECLUSAGE_POSITION, 0, 0}, {D3DDECLUSAGE_COLOR, 0, 1}};
    psrc.pixel = true;
    psrc.glsl =
        "#version 450\n"
        "layout(binding = 0) uniform sampler2D s0;\n"
        "layout(location = 0) in vec4 c;\n"
        "layout(location = 0) out vec4 o;\n"
        "void main() { o = c * texture(s0, c.xy); }\n";
    dx9_create_vertex_shader_from_source(d3d, vsrc, &shader.vs);
    dx9_create_pixel_shader_from_source(d3d, psrc, &shader.ps);
    static const VsdElement layout[] = {{0, 0, 3, 0, 0}, {12, 0, 5, 2, 0}, {0, 0xFF, 0, 0, 0}};
    decl = get_vertex_decl(layout);
    // Two states that bind the same things: what a group costs in itself.
    tex = create_managed_texture(64, 64);
    for (StdRenderBatchState& st : states) st = StdRenderBatchState(&shader, decl, sizeof(Vertex2d), tex);
    // Every quad covers the same pixels, so no two groups can merge.
    std::vector<Vertex2d> all;
    for (int g = 0; g < GROUPS; g++) {
      const float x = 100, y = 100, s = 8;
      // Opaque alpha with the group number in the low bits. The highest, 999, needs ten bits, so
      // it never reaches the alpha byte.
      const uint32_t c = 0xFF000000u | (uint32_t)g;
      Vertex2d q[6] = {{x, y, 0, c},     {x + s, y, 0, c}, {x, y + s, 0, c},
                       {x, y + s, 0, c}, {x + s, y, 0, c}, {x + s, y + s, 0, c}};
      // Six vertices of 16 bytes are 96 bytes for two triangles, copied into the space that add
      // returns. g & 1 gives neighbouring groups different state objects, though their contents
      // are equal.
      memcpy(batch.add(&states[g & 1], vec4f(x, y, x + s, y + s), sizeof(q), 2), q, sizeof(q));
      all.insert(all.end(), q, q + 6);
    }
    // Holds 6000 vertices, 96,000 bytes, with group g starting at vertex 6 * g.
    staticVb = create_vb((int)(all.size() * sizeof(Vertex2d)), 1);
    memcpy(lock_vb(staticVb, 0, 0), all.data(), all.size() * sizeof(Vertex2d));
    unlock_vb(staticVb);
    d3d->CreateQuery(D3DQUERYTYPE_EVENT, &query);
    ok = shader.vs && shader.ps && decl && tex && staticVb && query;
  }

  ~BatchSession() {
    // The batch is emptied while the states it was given and the device still exist.
    batch.clear();
    if (query) query->Release();
    if (shader.vs) shader.vs->Release();
    if (shader.ps) shader.ps->Release();
    if (d3d) {
      // After a failed init_d3d there may be no device to unbind from. The writer is destroyed
      // before close_d3d, as it was created after the device.
      set_shader(nullptr);
      common_vb_writer.destroy();
    }
    close_d3d();
    dx9::select_backend(dx9::Backend::Null);
  }

  void finish() {
    // Waits on an event query until the commands before it are done; the flush flag keeps the wait
    // from hanging on unsent work.
    query->Issue(D3DISSUE_END);
    while (query->GetData(nullptr, 0, D3DGETDATA_FLUSH) == S_FALSE) {
    }
  }
};

void BM_GlBatchManySmallGroups(benchmark::State& state) {
  BatchSession s;
  if (!s.ok) {
    state.SkipWithError("no OpenGL 4.5 device");
    return;
  }
  for (auto _ : state) {
    // The groups were added in the constructor, so the figure covers rendering them and not adding
    // them.
    s.batch.render();
    s.finish();
  }
  state.SetItemsProcessed(state.iterations() * GROUPS);
}
BENCHMARK(BM_GlBatchManySmallGroups)->Unit(benchmark::kMillisecond);

// Baseline: the same quads with the same shader, states and texture, each
// drawn from one static buffer.
void BM_GlStaticBufferSameDraws(benchmark::State& state) {
  BatchSession s;
  if (!s.ok) {
    state.SkipWithError("no OpenGL 4.5 device");
    return;
  }
  // The bindings are the same for the whole run, so they are set once, outside the timed loop.
  set_shader(&s.shader);
  set_vertex_decl(s.decl);
  set_vb(0, s.staticVb, 0, sizeof(Vertex2d));
  set_texture(0, s.tex);
  set_top_down_2d_states();
  for (auto _ : state) {
    // The last group starts at vertex 5994 and reads up to 5999, the end of the buffer.
    for (int g = 0; g < GROUPS; g++) draw_prim(D3DPT_TRIANGLELIST, 6 * g, 2);
    s.finish();
  }
  state.SetItemsProcessed(state.iterations() * GROUPS);
}
BENCHMARK(BM_GlStaticBufferSameDraws)->Unit(benchmark::kMillisecond);

}  // namespace
