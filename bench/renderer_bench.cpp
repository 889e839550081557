// Renderer figures, each section against a baseline measured in the same run.
#include <benchmark/benchmark.h>
#include <cstring>
#include "foundation/config.h"
#include "foundation/window.h"
#include "platform/dx9/dx9_layer.h"
#include "renderer/d3d_misc.h"
#include "renderer/d3d_render.h"
#include "renderer/d3d_vbuf.h"
#include "renderer/texture.h"

// The GL sessions load the video drivers, which are unloaded before a
// sanitizer's leak check runs, so it can neither name nor suppress what they
// keep: this program goes without it, as the GL test programs do.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace {

// ---- device: host cost per draw on the null executor ----

constexpr int DRAWS = 10000;

// Owns the null device and what the draw loop binds. The constructor leaves the declaration and
// both shaders bound, so the timed loop changes just blend, texture, stream and constant.
struct NullSession {
  Texture* tex[2];
  VertexBuffer* vb;
  IDirect3DVertexShader9* vs = nullptr;
  IDirect3DPixelShader9* ps = nullptr;

  NullSession() {
    dx9::select_backend(dx9::Backend::Null);
    dx9::reset_faults();
    init_d3d(nullptr, 1280, 720);
    tex[0] = create_managed_texture(64, 64);
    tex[1] = create_managed_texture(64, 64);
    // Six vertices of 16 bytes, 96 in all: the two triangles each draw_prim call reads. The 16
    // must agree with the stride given to set_vb.
    vb = create_vb(6 * 16, 1);
    static const VsdElement layout[] = {{0, 0, 3, 0, 0}, {12, 0, 5, 2, 0}, {0, 0xFF, 0, 0, 0}};
    set_vertex_decl(get_vertex_decl(layout));
    dx9::ShaderSource vsrc, psrc;
    // Only the inputs and the stage are filled in, without the GLSL text that GlSession supplies
    // for its shaders.
    vsrc.inputs = {{D3DDECLUSAGE_POSITION, 0, 0}, {D3DDECLUSAGE_COLOR, 0, 1}};
    psrc.pixel = true;
    dx9_create_vertex_shader_from_source(d3d, vsrc, &vs);
    dx9_create_pixel_shader_from_source(d3d, psrc, &ps);
    d3d->SetVertexShader(vs);
    d3d->SetPixelShader(ps);
  }

  ~NullSession() {
    // The shaders are unbound before they are released, so the device is not left with one of them
    // current. close_d3d comes last because these calls still need d3d.
    d3d->SetVertexShader(nullptr);
    d3d->SetPixelShader(nullptr);
    vs->Release();
    ps->Release();
    close_d3d();
  }
};

// A draw with the state changes a 2-D batch makes: blend, texture, stream, constant, draw.
void BM_NullDeviceStateChangesAndDraws(benchmark::State& state) {
  NullSession s;
  float c[4] = {1.0f, 2.0f, 3.0f, 4.0f};
  for (auto _ : state) {
    for (int i = 0; i < DRAWS; i++) {
      // Blend and texture alternate, so each draw differs from the one before it and a layer that
      // drops repeated states cannot skip the change. DRAWS is even, so this also holds from the
      // last draw of one iteration (odd) to the first of the next (even).
      if (i & 1)
        set_blend_alpha();
      else
        set_blend_none();
      set_texture(0, s.tex[i & 1]);
      set_vb(0, s.vb, 0, 16);
      d3d->SetVertexShaderConstantF(16, c, 1);
      draw_prim(D3DPT_TRIANGLELIST, 0, 2);
    }
  }
  state.SetItemsProcessed(state.iterations() * DRAWS);
}
BENCHMARK(BM_NullDeviceStateChangesAndDraws)->Unit(benchmark::kMicrosecond);

// Baseline: the same values stored into plain arrays through calls the
// compiler cannot inline, i.e. the least a state-tracking layer could cost.
__attribute__((noinline)) void store_state(DWORD* table, int slot, DWORD value) { table[slot] = value; }
// 16 bytes are the four floats of one constant register.
__attribute__((noinline)) void store_const(float (*regs)[4], int reg, const float* v) { memcpy(regs[reg], v, 16); }

void BM_BaselinePlainStateStores(benchmark::State& state) {
  static DWORD table[256];
  static float regs[256][4];
  float c[4] = {1.0f, 2.0f, 3.0f, 4.0f};
  for (auto _ : state) {
    for (int i = 0; i < DRAWS; i++) {
      // Slots 27, 19 and 20 are Direct3D's numbers for blend enable, source blend and destination
      // blend. The seven calls in this loop are the stores of one draw, so an item here compares
      // with an item of the benchmark above.
      store_state(table, 27, i & 1);
      store_state(table, 19, 5);
      store_state(table, 20, 6);
      store_state(table, 100, (DWORD)i);
      store_state(table, 101, 16);
      store_const(regs, 16, c);
      store_state(table, 102, 2);
    }
    // The tables are never read, so without these two lines the compiler would be freer to drop
    // the stores.
    benchmark::DoNotOptimize(table);
    benchmark::DoNotOptimize(regs);
  }
  state.SetItemsProcessed(state.iterations() * DRAWS);
}
BENCHMARK(BM_BaselinePlainStateStores)->Unit(benchmark::kMicrosecond);

// ---- GL executor: one 1280 x 720 frame on llvmpipe ----

struct GlSession {
  // The pointers start null because the constructor can return early, and the destructor then
  // releases just what was made.
  IDirect3D9* d3dObject = nullptr;
  IDirect3DDevice9* dev = nullptr;
  IDirect3DVertexShader9* vs = nullptr;
  IDirect3DPixelShader9* ps = nullptr;
  IDirect3DVertexBuffer9* quad = nullptr;
  IDirect3DVertexBuffer9* inst = nullptr;
  IDirect3DIndexBuffer9* ib = nullptr;
  IDirect3DVertexDeclaration9* decl = nullptr;
  IDirect3DTexture9* rt = nullptr;
  IDirect3DQuery9* query = nullptr;
  // Turns true at the constructor's end if the objects tested there exist. Callers must check it
  // before calling frame.
  bool ok = false;

  template <class T>
  static T* filled(T* b, const void* data, UINT bytes) {
    // Works for vertex and index buffers alike, as both have the same Lock and Unlock. A size of 0
    // locks the whole buffer, so bytes must not exceed the size it was created with.
    void* p;
    b->Lock(0, 0, &p, 0);
    memcpy(p, data, bytes);
    b->Unlock();
    return b;
  }

  GlSession() {
    dx9::select_backend(dx9::Backend::Gl);
    d3dObject = Direct3DCreate9(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = 1280;
    pp.BackBufferHeight = 720;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.Windowed = TRUE;
    pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    // On failure ok stays false, and the destructor still releases d3dObject if it was made.
    if (!d3dObject ||
        FAILED(d3dObject->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &dev)))
      return;
    dx9::ShaderSource vsrc, psrc;
    // A unit corner is scaled by the instance's size and moved to its place in pixels, then mapped
    // to clip space by c[0], which frame sets. For x = 1280, 1280 * 2/1280 - 1 = 1, the right
    // edge; for y = 720, 720 * -2/720 + 1 = -1, the bottom.
    vsrc.glsl =
        "#version 450\n"
        "layout(std140, binding = 0) uniform dx9_vs_file { vec4 dx9_vs_c[256]; };\n"
        "layout(location = 0) in vec2 corner;\n"
        "layout(location = 1) in vec4 place;\n"
        "layout(location = 0) out vec2 uv;\n"
        "void main() { vec2 p = place.xy + corner * place.zw; uv = corner;\n"
        "  gl_Position = vec4(p * dx9_vs_c[0].xy + vec2(-1.0, 1.0), 0.0, 1.0); }\n";
    vsrc.inputs = {{D3DDECLUSAGE_POSITION, 0, 0}, {D3DDECLUSAGE_TEXCOORD, 0, 1}};
    psrc.pixel = true;
    // The alpha of 0.5 makes the blend mix each pixel with what the target already holds.
    psrc.glsl =
        "#version 450\n"
        "layout(location = 0) in vec2 uv;\n"
        "layout(location = 0) out vec4 o;\n"
        "void main() { o = vec4(uv, 0.5, 0.5); }\n";
    dx9_create_vertex_shader_from_source(dev, vsrc, &vs);
    dx9_create_pixel_shader_from_source(dev, psrc, &ps);
    const float corners[8] = {0, 0, 1, 0, 0, 1, 1, 1};
    // Two triangles that share the edge between corners 1 and 2.
    const uint16_t idx[6] = {0, 1, 2, 2, 1, 3};
    float places[4096 * 4];
    for (int i = 0; i < 4096; i++) {
      // A grid of 64 columns, 20 pixels apart, and 64 rows, 11 apart: quad 65 is at (20, 11) and
      // the last at (1260, 693). At 24 by 16 pixels each quad reaches over its right and lower
      // neighbours.
      places[4 * i] = (float)(i % 64) * 20.0f;
      places[4 * i + 1] = (float)(i / 64) * 11.0f;
      places[4 * i + 2] = 24.0f;  // quads overlap a little, as particles do
      places[4 * i + 3] = 16.0f;
    }
    dev->CreateVertexBuffer(sizeof(corners), D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &quad, nullptr);
    dev->CreateVertexBuffer(sizeof(places), D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &inst, nullptr);
    dev->CreateIndexBuffer(sizeof(idx), D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr);
    filled(quad, corners, sizeof(corners));
    filled(inst, places, sizeof(places));
    filled(ib, idx, sizeof(idx));
    // Stream 0 holds two floats per corner and stream 1 four per instance, hence the strides 8 and
    // 16 in frame.
    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_POSITION, 0},
                                          {1, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_TEXCOORD, 0},
                                          D3DDECL_END()};
    dev->CreateVertexDeclaration(elements, &decl);
    dev->CreateTexture(1280, 720, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &rt, nullptr);
    dev->CreateQuery(D3DQUERYTYPE_EVENT, &query);
    IDirect3DSurface9* s;
    // GetSurfaceLevel adds a reference for the caller. It is given back once the device has the
    // surface as its target, or the surface would outlive the session.
    rt->GetSurfaceLevel(0, &s);
    dev->SetRenderTarget(0, s);
    s->Release();
    ok = vs && ps && decl && rt && query;
  }

  ~GlSession() {
    if (dev) dev->Release();
    // The list converts the different interface pointers to their common base, so one loop can
    // release them and skip the null ones.
    for (Dx9Object* o : std::initializer_list<Dx9Object*>{vs, ps, quad, inst, ib, decl, rt, query})
      if (o) o->Release();
    if (d3dObject) d3dObject->Release();
    dx9::select_backend(dx9::Backend::Null);
  }

  void finish() {
    // The event query is reached after the commands issued before it. GetData returns S_FALSE
    // until then, and its flush flag sends pending commands on, without which the wait might not
    // end. Any other result, an error included, ends the loop.
    query->Issue(D3DISSUE_END);
    while (query->GetData(nullptr, 0, D3DGETDATA_FLUSH) == S_FALSE) {
    }
  }

  void frame(bool quads) {
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF203040, 1.0f, 0);
    if (quads) {
      // The y scale is negative because pixel rows count downwards and clip space upwards.
      float scale[4] = {2.0f / 1280.0f, -2.0f / 720.0f, 0.0f, 0.0f};
      dev->SetVertexShaderConstantF(0, scale, 1);
      dev->SetVertexShader(vs);
      dev->SetPixelShader(ps);
      dev->SetVertexDeclaration(decl);
      dev->SetStreamSource(0, quad, 0, 8);
      dev->SetStreamSource(1, inst, 0, 16);
      dev->SetIndices(ib);
      dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
      dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
      dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
      // Draws the indexed quad 4096 times and moves stream 1 on by one element per instance: 8192
      // triangles from a single call.
      dev->SetStreamSourceFreq(0, D3DSTREAMSOURCE_INDEXEDDATA | 4096);
      dev->SetStreamSourceFreq(1, D3DSTREAMSOURCE_INSTANCEDATA | 1);
      dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2);
      // A frequency of 1 turns instancing off again; the setting would otherwise stay on the
      // device for later draws.
      dev->SetStreamSourceFreq(0, 1);
      dev->SetStreamSourceFreq(1, 1);
    }
    // Waiting here puts the rendering itself into the measured time, not just the submission. The
    // clear-only frame waits in the same way, so the two can be compared.
    finish();
  }
};

void BM_GlFrame4096InstancedQuads(benchmark::State& state) {
  GlSession s;
  if (!s.ok) {
    state.SkipWithError("no OpenGL 4.5 device");
    return;
  }
  for (auto _ : state) s.frame(true);
}
BENCHMARK(BM_GlFrame4096InstancedQuads)->Unit(benchmark::kMillisecond);

// Baseline: the same frame with only its clear.
void BM_GlFrameClearOnly(benchmark::State& state) {
  GlSession s;
  if (!s.ok) {
    state.SkipWithError("no OpenGL 4.5 device");
    return;
  }
  for (auto _ : state) s.frame(false);
}
BENCHMARK(BM_GlFrameClearOnly)->Unit(benchmark::kMillisecond);

}  // namespace

// Defines main, so just one source file of a program may contain it.
BENCHMARK_MAIN();
