// The null executor: no GPU. Draws are recorded; clears, copies and Present
// work on the CPU shadows of the surfaces, so host code that reads pixels back
// can be tested without a display.
#include "platform/dx9/core.h"
#include <cstring>

namespace dx9 {

namespace {

// One pixel of a cleared colour target in the surface's own format.
void encode_color(D3DFORMAT format, D3DCOLOR c, BYTE* out, UINT bytes) {
  // D3DCOLOR packs alpha in the top byte, then red, green and blue; the array is reordered to red
  // first because the float and 16-bit formats store red at the lowest address.
  float rgba[4] = {((c >> 16) & 255) / 255.0f, ((c >> 8) & 255) / 255.0f, (c & 255) / 255.0f, (c >> 24) / 255.0f};
  switch (format) {
    case D3DFMT_R32F:
    case D3DFMT_G32R32F:
    // The pixel size picks the channels: 4 bytes copy red alone, 8 red and green, 16 all four.
    case D3DFMT_A32B32G32R32F: memcpy(out, rgba, bytes); return;
    case D3DFMT_G16R16:
    case D3DFMT_A16B16G16R16: {
      for (UINT i = 0; i < bytes / 2; i++) {
        // Scales to the full 16-bit range and rounds to nearest: a channel of 128 gives 128 / 255
        // * 65535 = 32896.
        uint16_t v = (uint16_t)(rgba[i] * 65535.0f + 0.5f);
        memcpy(out + 2 * i, &v, 2);
      }
      return;
    }
    case D3DFMT_R16F:
    case D3DFMT_G16R16F:
    case D3DFMT_A16B16G16R16F: {
      // Half floats of values in [0, 1] (exact for 0 and 1, close elsewhere).
      for (UINT i = 0; i < bytes / 2; i++) {
        float f = rgba[i];
        uint32_t u;
        memcpy(&u, &f, 4);
        // Moves the exponent from bias 127 to bias 15 (a difference of 112) and cuts the mantissa
        // to 10 bits: 1.0 has exponent 127, so it becomes 15 << 10 = 0x3C00. Zero is split off
        // because its exponent field of 0 would go negative. The smallest other input, 1/255, has
        // exponent 119 and still gives 7, so no denormals arise.
        uint16_t h = f == 0.0f ? 0 : (uint16_t)((((u >> 23) & 0xFF) - 112) << 10 | ((u >> 13) & 0x3FF));
        memcpy(out + 2 * i, &h, 2);
      }
      return;
    }
    // A little-endian D3DCOLOR already lies in memory as B,G,R,A, the layout of the
    // 8-bit-per-channel targets.
    default: memcpy(out, &c, bytes < 4 ? bytes : 4);
  }
}

// Clamps only the right and bottom edges to the surface, so r.x1 and r.y1 must not be negative. A
// rectangle wholly past those edges writes nothing.
void fill_rect(IDirect3DSurface9* s, const D3DRECT& r, const BYTE* pixel, UINT bytes) {
  if (s->shadow.empty()) return;
  LONG x2 = r.x2 < (LONG)s->width ? r.x2 : (LONG)s->width;
  LONG y2 = r.y2 < (LONG)s->height ? r.y2 : (LONG)s->height;
  for (LONG y = r.y1; y < y2; y++)
    for (LONG x = r.x1; x < x2; x++) memcpy(s->shadow.data() + (size_t)y * s->pitch + (size_t)x * bytes, pixel, bytes);
}

// Creation and upload calls succeed without doing anything, since the shadows already hold the
// data; the only state kept here is the last presented image.
class NullExecutor : public Executor {
 public:
  HRESULT init(IDirect3DDevice9*) override { return D3D_OK; }
  HRESULT resetBackBuffer(IDirect3DDevice9*) override { return D3D_OK; }
  // Clears, copies and Present below read and write these shadows, so render targets need them
  // too.
  bool keepsTargetShadows() const override { return true; }
  // The window is ignored; tests choose the size through the fault script.
  void clientSize(HWND, UINT& w, UINT& h) override {
    w = faults().clientWidth;
    h = faults().clientHeight;
  }
  HRESULT createTexture(IDirect3DTexture9*) override { return D3D_OK; }
  HRESULT createSurface(IDirect3DSurface9*) override { return D3D_OK; }
  void uploadLevel(IDirect3DSurface9*) override {}
  HRESULT createBuffer(Dx9Buffer*, bool) override { return D3D_OK; }
  void uploadBuffer(Dx9Buffer*, UINT, UINT, bool) override {}
  BYTE* mapBuffer(Dx9Buffer*, bool, bool) override { return nullptr; }  // draw records read the CPU copy
  void unmapBuffer(Dx9Buffer*) override {}
  HRESULT createShader(Dx9Shader*) override { return D3D_OK; }
  void destroy(Dx9Object*) override {}

  void clear(const DeviceState& st, DWORD flags, const D3DRECT& rect, D3DCOLOR color, float z, DWORD stencil) override {
    if (draw_recording_on()) {
      // The current draw count is stored with the clear, so a test can tell which draws came
      // before it: a value of 3 means it followed draws 0 to 2.
      ClearRecord c{flags, color, z, stencil, {}, st.ds, null_draws().size()};
      for (int i = 0; i < 4; i++) c.rt[i] = st.rt[i];
      null_clears().push_back(c);
    }
    if (flags & D3DCLEAR_TARGET) {
      for (IDirect3DSurface9* rt : st.rt) {
        if (!rt) continue;
        // Sixteen bytes hold the largest target pixel, A32B32G32R32F.
        BYTE pixel[16];
        UINT bytes = format_info(rt->format)->bytes;
        encode_color(rt->format, color, pixel, bytes);
        fill_rect(rt, rect, pixel, bytes);
      }
    }
    if (flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) {
      // D24S8 as stored here: depth in the high 24 bits, stencil low.
      IDirect3DSurface9* ds = st.ds;
      // The loop below treats each texel as 32 bits, which D16 texels are not. A depth or stencil
      // flag requires a bound st.ds.
      if (ds->shadow.empty() || ds->format == D3DFMT_D16) return;
      LONG x2 = rect.x2 < (LONG)ds->width ? rect.x2 : (LONG)ds->width;
      LONG y2 = rect.y2 < (LONG)ds->height ? rect.y2 : (LONG)ds->height;
      uint32_t depth = (uint32_t)(z * 16777215.0f + 0.5f) << 8;
      for (LONG y = rect.y1; y < y2; y++)
        for (LONG x = rect.x1; x < x2; x++) {
          uint32_t* p = (uint32_t*)(ds->shadow.data() + (size_t)y * ds->pitch) + x;
          // Each flag replaces only its own bits, so clearing depth alone keeps the stencil byte
          // and the reverse.
          if (flags & D3DCLEAR_ZBUFFER) *p = (*p & 0xFF) | depth;
          if (flags & D3DCLEAR_STENCIL) *p = (*p & ~0xFFu) | (stencil & 0xFF);
        }
    }
  }

  HRESULT draw(const DeviceState& st, const DrawCall& call) override {
    // With recording off a draw still reports success but leaves no trace.
    if (!draw_recording_on()) return D3D_OK;
    DrawRecord r;
    r.kind = call.indexed ? DrawRecord::Indexed : DrawRecord::Prim;
    r.type = call.type;
    r.baseVertex = call.baseVertex;
    r.minIndex = call.minIndex;
    r.numVertices = call.numVertices;
    r.start = call.start;
    r.primCount = call.primCount;
    r.instances = call.instances;
    r.decl = st.decl;
    r.vs = st.vs;
    r.ps = st.ps;
    r.streams[0] = st.streams[0];
    r.streams[1] = st.streams[1];
    for (int i = 0; i < 12; i++) r.textures[i] = st.tex[i];
    for (int i = 0; i < 4; i++) {
      r.rt[i] = st.rt[i];
      memcpy(r.samplers[i], st.samp[i], sizeof(r.samplers[i]));
    }
    r.ds = st.ds;
    const Stream& s0 = st.streams[0];
    if (s0.vb) {
      // Indexed draws address vertices relative to baseVertex: with baseVertex 100 and minIndex 4
      // the range starts at vertex 104. With offset 64, stride 32 and 10 vertices, bytes 3392 to
      // 3712 are copied.
      size_t first = call.indexed ? (size_t)(call.baseVertex + (int64_t)call.minIndex) : call.start;
      size_t begin = s0.offset + first * s0.stride;
      size_t end = begin + (size_t)call.numVertices * s0.stride;
      // A range that runs past the buffer is cut at its end, and one that starts past it leaves
      // the record's vertices empty.
      if (end > s0.vb->size) end = s0.vb->size;
      if (begin < end) r.vertices.assign(s0.vb->shadow.begin() + begin, s0.vb->shadow.begin() + end);
    }
    const Stream& s1 = st.streams[1];
    // Stream 1 counts as per-instance data only when stream 0 carries the indexed-data flag of
    // D3D9 instancing; one stride is taken for each instance.
    if ((s0.freq & D3DSTREAMSOURCE_INDEXEDDATA) && s1.vb) {
      size_t end = s1.offset + (size_t)call.instances * s1.stride;
      if (end > s1.vb->size) end = s1.vb->size;
      if (s1.offset < end) r.instanceData.assign(s1.vb->shadow.begin() + s1.offset, s1.vb->shadow.begin() + end);
    }
    // State and constants are copied by value, so later changes on the device do not alter a
    // recorded draw.
    memcpy(r.rs, st.rs, sizeof(r.rs));
    memcpy(r.vsConst, st.vsConst, sizeof(r.vsConst));
    memcpy(r.psConst, st.psConst, sizeof(r.psConst));
    null_draws().push_back(std::move(r));
    return D3D_OK;
  }

  // Nearest-neighbour copy between surfaces of one format (D3D9 converts
  // between formats on the GPU; the null device leaves the target as it was).
  void stretchRect(IDirect3DSurface9* src, const RECT& s, IDirect3DSurface9* dst, const RECT& d,
                   D3DTEXTUREFILTERTYPE) override {
    if (src->format != dst->format || src->shadow.empty() || dst->shadow.empty()) return;
    UINT bytes = format_info(src->format)->bytes;
    // Neither rectangle is clipped here, so both must lie inside their surfaces. A target of zero
    // width or height skips the loops and with them the division.
    LONG dw = d.right - d.left, dh = d.bottom - d.top, sw = s.right - s.left, sh = s.bottom - s.top;
    for (LONG y = 0; y < dh; y++) {
      // Rounds down to a source row; the 64-bit product cannot overflow. Stretching 2 rows to 4
      // reads rows 0, 0, 1, 1, and shrinking 4 to 2 reads rows 0 and 2.
      LONG sy = s.top + (LONG)(((int64_t)y * sh) / dh);
      for (LONG x = 0; x < dw; x++) {
        LONG sx = s.left + (LONG)(((int64_t)x * sw) / dw);
        memcpy(dst->shadow.data() + (size_t)(d.top + y) * dst->pitch + (size_t)(d.left + x) * bytes,
               src->shadow.data() + (size_t)sy * src->pitch + (size_t)sx * bytes, bytes);
      }
    }
  }

  void present(IDirect3DDevice9* d) override {
    // A copy, so drawing after Present does not change what readFront returns. Before the first
    // Present that is an empty image of size 0 by 0.
    front = d->backBuffer->shadow;
    frontW = d->backBuffer->width;
    frontH = d->backBuffer->height;
  }

  void readFront(IDirect3DDevice9*, std::vector<BYTE>& out, UINT& w, UINT& h) override {
    out = front;
    w = frontW;
    h = frontH;
  }

  void readSurface(IDirect3DSurface9* s, std::vector<BYTE>& out) override { out = s->shadow; }
  void windowPosition(IDirect3DDevice9*, int& x, int& y) override { x = y = 0; }
  void issue(IDirect3DQuery9*) override {}
  // S_OK rather than S_FALSE: no query is ever pending here.
  HRESULT poll(IDirect3DQuery9*) override { return S_OK; }

 private:
  std::vector<BYTE> front;
  UINT frontW = 0, frontH = 0;
};

}  // namespace

// The caller owns the returned object.
Executor* make_null_executor() { return new NullExecutor; }

}  // namespace dx9
