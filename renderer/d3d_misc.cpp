/*
 * Owns the Direct3D 9 device from creation through resets and frames to shutdown. init_d3d
 * installs the loop and window hooks, then makes the device, its depth surface and its queries;
 * close_d3d releases them. check_device recovers a lost device through resize_d3d, which releases
 * what Reset does not allow to exist and makes it again afterwards. render_frame draws through a
 * hook between BeginScene and EndScene, and present_frame shows the result. Vertex declarations
 * are cached here until the device is closed.
 */
#include "renderer/d3d_misc.h"
#include <cstring>
#include "foundation/config.h"
#include "foundation/debug.h"
#include "foundation/hooks.h"
#include "foundation/window.h"
#include "platform/window/sdl_source.h"
#include "renderer/d3d_render.h"
#include "renderer/d3d_vbuf.h"
#include "renderer/d3d_shaders.h"
#include "renderer/splash.h"
#include "renderer/renderer_hooks.h"
#include "renderer/texture.h"

IDirect3DDevice9* d3d = nullptr;
IDirect3D9* d3d_object = nullptr;
D3DFORMAT back_buffer_format = D3DFMT_UNKNOWN;
IDirect3DSurface9* scene_depth = nullptr;
// Used in turn, one per drawn frame, so the query render_frame tests was issued two frames
// earlier.
IDirect3DQuery9* frame_queries[2] = {};
int frame_query_slot = 0;
IDirect3DQuery9* flush_query = nullptr;
bool d3d_limit_buffered_frames = true;
RendererHooks renderer_hooks;

// Set when the depth surface could not be made after a successful Reset:
// the device is then treated as not reset and check_device tries again,
// rather than drawing without depth, queries and sampler defaults.
static bool scene_targets_missing = false;

// Clears the pointer as well, so a second release does nothing.
template <class T>
static void release(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

// In fullscreen, width and height are overwritten with the display mode's size. In windowed mode
// they are left alone and the back buffer size stays zero, which makes Direct3D take the size from
// the window.
static void fill_present_params(D3DPRESENT_PARAMETERS& pp, int& width, int& height) {
  memset(&pp, 0, sizeof(pp));
  D3DDISPLAYMODE mode{};
  bool haveMode = SUCCEEDED(d3d_object->GetAdapterDisplayMode(0, &mode));
  if (isFullscreen) {
    pp.BackBufferWidth = mode.Width;
    pp.BackBufferHeight = mode.Height;
    width = (int)mode.Width;
    height = (int)mode.Height;
  }
  pp.BackBufferFormat = haveMode ? mode.Format : D3DFMT_UNKNOWN;
  pp.BackBufferCount = 0;
  pp.MultiSampleType = D3DMULTISAMPLE_NONE;
  pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
  pp.hDeviceWindow = nullptr;
  pp.Windowed = !isFullscreen;
  // The depth surface is made separately by create_scene_targets.
  pp.EnableAutoDepthStencil = FALSE;
  pp.PresentationInterval = app_use_vsync ? D3DPRESENT_INTERVAL_ONE : D3DPRESENT_INTERVAL_IMMEDIATE;
}

// Sized from d3d_wd and d3d_ht, so callers must set those first.
static bool create_scene_targets() {
  HRESULT hr = d3d->CreateDepthStencilSurface(d3d_wd, d3d_ht, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, FALSE, &scene_depth,
                                              nullptr);
  if (FAILED(hr)) {
    debug("FAILED to create scene z-buffer surface (code 0x%08X)", (unsigned)hr);
    scene_depth = nullptr;
    return false;
  }
  return true;
}

static void create_query(IDirect3DQuery9*& q, bool issue) {
  if (FAILED(d3d->CreateQuery(D3DQUERYTYPE_EVENT, &q))) {
    // A missing query is not fatal: render_frame then goes without the frame limit for that slot.
    q = nullptr;
    return;
  }
  if (issue) q->Issue(D3DISSUE_END);
}

static void create_queries() {
  // Issued at once, so the first frames find a query already issued.
  create_query(frame_queries[0], true);
  create_query(frame_queries[1], true);
  // Not issued here, because flush_gpu issues it itself before waiting.
  create_query(flush_query, false);
}

static void release_queries() {
  release(flush_query);
  release(frame_queries[0]);
  release(frame_queries[1]);
}

[[noreturn]] static void no_device() {
  close_d3d();
  fatal("could not create the Direct3D device");
}

// Returns true or not at all: a failure to make the device or its depth surface ends in no_device.
bool init_d3d(plat::WindowHandle window, int width, int height) {
  loop_hooks.render_frame = render_frame;
  loop_hooks.present_frame = present_frame;
  loop_hooks.check_device = check_device;
  window_hooks.resize_d3d = resize_d3d;

  // Releases an earlier device, so this can be called again. On the first call there is none yet,
  // so what close_d3d calls has to cope with a null d3d.
  close_d3d();
  d3d_object = Direct3DCreate9(D3D_SDK_VERSION);
  if (!d3d_object) no_device();
  D3DPRESENT_PARAMETERS pp;
  fill_present_params(pp, width, height);
  HWND focus = window ? plat::sdl_window(window) : nullptr;
  HRESULT hr = d3d_object->CreateDevice(0, D3DDEVTYPE_HAL, focus, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &d3d);
  if (FAILED(hr)) {
    debug("failed HARDWARE_VERTEXPROCESSING, trying software one");
    // Software vertex processing is the fallback for adapters that cannot process vertices in
    // hardware.
    hr = d3d_object->CreateDevice(0, D3DDEVTYPE_HAL, focus, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &d3d);
    if (FAILED(hr)) no_device();
  }
  d3d_wd = width;
  d3d_ht = height;
  back_buffer_format = pp.BackBufferFormat;
  if (!create_scene_targets()) no_device();
  create_queries();
  set_default_samplers();
  load_shader_compiler();
  debug("init d3d ok (%dx%d)", d3d_wd, d3d_ht);
  return true;
}

// Resources go before the device that made them, and the device before the Direct3D object.
void close_d3d() {
  debug("close d3d");
  release_queries();
  release_screen_capture();
  release_all_textures();
  release_all_buffers();
  release_vertex_decls();
  close_shaders();
  release(scene_depth);
  release(d3d);
  release(d3d_object);
  scene_targets_missing = false;
}

bool resize_d3d(int width, int height, bool fullscreen, bool force) {
  if (!d3d) return false;
  if (width == 0) width = d3d_wd;
  if (height == 0) height = d3d_ht;
  // check_device passes force because after a device loss the size is unchanged and a Reset is
  // needed all the same.
  if (!force && width == d3d_wd && height == d3d_ht && fullscreen == isFullscreen) return true;
  const char* mode = fullscreen ? "fullscreen" : "windowed";
  debug("=== resizing d3d to %dx%d %s", width, height, mode);

  // Reset fails while default-pool resources such as the depth surface still exist, so they are
  // released before it.
  release_dynamic_buffers();
  release_default_textures();
  release_queries();
  release(scene_depth);
  // Set before fill_present_params, which reads it to choose the mode.
  isFullscreen = fullscreen;

  D3DPRESENT_PARAMETERS pp;
  fill_present_params(pp, width, height);
  // Needed in windowed mode, where the size was left at zero. In fullscreen, width and height
  // already hold the display's size: asking for 800x600 on a 1920x1080 desktop gives 1920x1080.
  pp.BackBufferWidth = width;
  pp.BackBufferHeight = height;
  HRESULT hr = d3d->Reset(&pp);
  if (hr != D3D_OK) {
    debug("Reset failed (code 0x%08X)", (unsigned)hr);
    return false;
  }
  d3d_wd = width;
  d3d_ht = height;
  back_buffer_format = pp.BackBufferFormat;

  recreate_default_textures();
  recreate_dynamic_buffers();
  scene_targets_missing = !create_scene_targets();
  if (scene_targets_missing) {
    debug("failed to recreate scene RT");
    return false;
  }
  create_queries();
  // Reset puts sampler states back to Direct3D's defaults, so they are set again.
  set_default_samplers();
  debug("resized d3d to %dx%d %s", width, height, mode);
  // Called last, when the textures, buffers, depth surface and samplers are in place again.
  if (renderer_hooks.on_d3d_resized) renderer_hooks.on_d3d_resized();
  return true;
}

// True means the device can be drawn with. While it is still lost, Reset cannot succeed, so this
// returns false without trying; Direct3D reports D3DERR_DEVICENOTRESET once a Reset is possible.
bool check_device() {
  if (!d3d) return false;
  HRESULT hr = d3d->TestCooperativeLevel();
  if (hr == D3D_OK && !scene_targets_missing) return true;
  if (hr == D3D_OK || hr == D3DERR_DEVICENOTRESET) return resize_d3d(d3d_wd, d3d_ht, isFullscreen, true);
  return false;
}

// False means nothing was drawn. The slot then stays where it is, so the next call tests the same
// query again.
bool render_frame(float t) {
  if (!d3d) return false;
  IDirect3DQuery9* q = frame_queries[frame_query_slot];
  if (q && d3d_limit_buffered_frames) {
    // The frame that issued this query two frames ago is still on the GPU: skip, never wait.
    HRESULT hr = q->GetData(nullptr, 0, D3DGETDATA_FLUSH);
    if (hr == S_FALSE || hr == D3DERR_DEVICELOST) return false;
  }
  if (FAILED(d3d->BeginScene())) return false;
  d3d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
  d3d->SetRenderState(D3DRS_LIGHTING, FALSE);
  d3d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  d3d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  d3d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  d3d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
  d3d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  d3d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
  if (renderer_hooks.draw_game_frame) renderer_hooks.draw_game_frame(t);
  d3d->EndScene();
  // Issued after the scene, so it completes only when the GPU has worked through this frame's
  // commands.
  if (q) q->Issue(D3DISSUE_END);
  frame_query_slot = frame_query_slot + 1 == 2 ? 0 : frame_query_slot + 1;
  return true;
}

void present_frame() {
  if (d3d) d3d->Present(nullptr, nullptr, nullptr, nullptr);
}

// Takes no part in the frame queries, and presents even when the scene could not be begun.
void render_splash_frame() {
  if (!d3d) return;
  if (SUCCEEDED(d3d->BeginScene())) {
    d3d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    draw_splash();
    d3d->EndScene();
  }
  d3d->Present(nullptr, nullptr, nullptr, nullptr);
}

// ---- vertex declarations ----

static const int MAX_VDECLS = 64;
// Counts the end marker, so a layout can have at most 31 elements.
static const int MAX_VDECL_LEN = 32;
static IDirect3DVertexDeclaration9* vdecls[MAX_VDECLS];

// A code past the table becomes D3DDECLTYPE_UNUSED.
static BYTE decl_type(BYTE t) {
  // Codes 1-5 are FLOAT1..D3DCOLOR; 6 and 7 keep their numbers as SHORT2/SHORT4.
  static const BYTE types[] = {D3DDECLTYPE_UNUSED, D3DDECLTYPE_FLOAT1,   D3DDECLTYPE_FLOAT2, D3DDECLTYPE_FLOAT3,
                               D3DDECLTYPE_FLOAT4, D3DDECLTYPE_D3DCOLOR, D3DDECLTYPE_SHORT2, D3DDECLTYPE_SHORT4};
  return t < sizeof(types) ? types[t] : (BYTE)D3DDECLTYPE_UNUSED;
}

static BYTE decl_usage(BYTE u) {
  static const BYTE usages[] = {D3DDECLUSAGE_POSITION, D3DDECLUSAGE_NORMAL, D3DDECLUSAGE_COLOR, D3DDECLUSAGE_TEXCOORD};
  // Codes 0 to 3 come from the table; 4 and above become tangents.
  return u < sizeof(usages) ? usages[u] : (BYTE)D3DDECLUSAGE_TANGENT;
}

// Translates the layout and returns a cached declaration with the same elements, or creates one in
// the first free slot. The cache keeps the reference and adds none for the caller, so callers must
// not release the result.
IDirect3DVertexDeclaration9* get_vertex_decl(const VsdElement* layout) {
  D3DVERTEXELEMENT9 elems[MAX_VDECL_LEN];
  int count = 0;
  for (int i = 0;; i++) {
    ASSERT(i<MAX_VDECL_LEN);
    const VsdElement& e = layout[i];
    if (e.stream == 0xFF) {
      elems[i] = D3DDECL_END();
      // The end marker is included: three elements give a count of 4. The cached size n is
      // compared on the same basis.
      count = i + 1;
      break;
    }
    elems[i] = {e.stream, e.offset, decl_type(e.type), D3DDECLMETHOD_DEFAULT, decl_usage(e.usage), e.usageIndex};
  }

  D3DVERTEXELEMENT9 cached[MAXD3DDECLLENGTH + 1];
  for (IDirect3DVertexDeclaration9* d : vdecls) {
    if (!d) continue;
    UINT n = 0;
    d->GetDeclaration(nullptr, &n);
    if ((int)n != count || n > MAXD3DDECLLENGTH + 1) continue;
    d->GetDeclaration(cached, &n);
    if (memcmp(cached, elems, count * sizeof(D3DVERTEXELEMENT9)) == 0) return d;
  }
  int slot = 0;
  while (slot < MAX_VDECLS && vdecls[slot]) slot++;
  if (slot == MAX_VDECLS) fatal("reached maximum vertex declaration count");
  HRESULT hr = d3d->CreateVertexDeclaration(elems, &vdecls[slot]);
  if (FAILED(hr)) {
    // Keeps the slot empty, since a filled slot is taken for a live declaration.
    vdecls[slot] = nullptr;
    debug("VSD:");
    for (int k = 0; layout[k].stream != 0xFF; k++) {
      const VsdElement& e = layout[k];
      debug("  %4u %2u %2u %2u %2u", e.offset, e.stream, e.type, e.usage, e.usageIndex);
    }
    fatal("failed to create vertex declaration (code 0x%08X)", (unsigned)hr);
  }
  return vdecls[slot];
}

// Declarations survive a Reset, so close_d3d calls this and resize_d3d does not.
void release_vertex_decls() {
  for (IDirect3DVertexDeclaration9*& d : vdecls) release(d);
}

// ---- GPU flush and memory ----

void flush_gpu() {
  ASSERT(flush_query);
  flush_query->Issue(D3DISSUE_END);
  // Spins until the GPU reaches the query just issued. The flush flag submits pending commands,
  // without which the wait might not end; an error such as a lost device is not S_FALSE and ends
  // the loop.
  while (flush_query->GetData(nullptr, 0, D3DGETDATA_FLUSH) == S_FALSE) {
  }
}

unsigned get_free_texmem() {
  ASSERT(d3d);
  // Direct3D 9 gives an estimate in bytes, rounded to the megabyte, so it does not suit exact
  // accounting.
  return d3d->GetAvailableTextureMem();
}
