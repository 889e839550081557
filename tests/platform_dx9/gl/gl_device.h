// A device on the GL executor (offscreen) with helpers to build programs in
// GLSL and read pixels back.
#pragma once
#include <gtest/gtest.h>
#include <cstring>
#include "platform/dx9/dx9_layer.h"
#include "platform/dx9/gl_formats.h"

namespace gltest {

// GLSL pieces following the device's program conventions.
constexpr const char* VS_FILE = "layout(std140, binding = 0) uniform dx9_vs_file { vec4 dx9_vs_c[256]; };\n";
// Binding 1 keeps the pixel constants apart from the vertex block at binding 0, so both programs
// can use their own c[0] to c[255] in one draw.
constexpr const char* PS_FILE = "layout(std140, binding = 1) uniform dx9_ps_file { vec4 dx9_ps_c[256]; };\n";

}  // namespace gltest

// Fixture that gives a test a 64x64 windowed device with no window handle. Objects made through
// its helpers go into owned and live until TearDown, so a test must not release them itself.
class GlDevice : public ::testing::Test {
 protected:
  IDirect3D9* d3d = nullptr;
  IDirect3DDevice9* dev = nullptr;
  // Holds one reference per object; TearDown gives them back after the device is gone.
  std::vector<Dx9Object*> owned;

  void SetUp() override {
    // The backend has to be chosen before Direct3DCreate9, and faults left by an earlier test are
    // cleared before the first call that could meet one.
    dx9::select_backend(dx9::Backend::Gl);
    dx9::reset_faults();
    d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = 64;
    pp.BackBufferHeight = 64;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.Windowed = TRUE;
    pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &dev), D3D_OK);
  }

  void TearDown() override {
    // Whatever a test did, the executor never makes a call GL rejects.
    if (dev) {
      // Has to run before the device is released, while there is still a GL context to ask.
      EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
      dev->Release();  // unbinds everything first
      for (Dx9Object* o : owned) o->Release();
    }
    if (d3d) d3d->Release();
    dx9::select_backend(dx9::Backend::Null);
  }

  template <class T>
  T* keep(T* o) {
    owned.push_back(o);
    return o;
  }

  // GLSL wants #version first, so the body must not bring its own; it comes after the version line
  // and the constant block and can read dx9_vs_c directly. The inputs describe the attributes the
  // body declares.
  IDirect3DVertexShader9* vs(const std::string& body, std::vector<dx9::ShaderInput> inputs) {
    dx9::ShaderSource src;
    src.glsl = std::string("#version 450\n") + gltest::VS_FILE + body;
    src.inputs = std::move(inputs);
    IDirect3DVertexShader9* s = nullptr;
    EXPECT_EQ(dx9_create_vertex_shader_from_source(dev, src, &s), D3D_OK);
    return keep(s);
  }

  IDirect3DPixelShader9* ps(const std::string& body) {
    dx9::ShaderSource src;
    // Marks the source as a pixel program; vs() leaves this flag at its default.
    src.pixel = true;
    src.glsl = std::string("#version 450\n") + gltest::PS_FILE + body;
    IDirect3DPixelShader9* s = nullptr;
    EXPECT_EQ(dx9_create_pixel_shader_from_source(dev, src, &s), D3D_OK);
    return keep(s);
  }

  // Makes a single level and hands the reference to owned, so the result stays valid until
  // TearDown.
  IDirect3DTexture9* texture(UINT w, UINT h, DWORD usage, D3DFORMAT f, D3DPOOL pool) {
    IDirect3DTexture9* t = nullptr;
    EXPECT_EQ(dev->CreateTexture(w, h, 1, usage, f, pool, &t, nullptr), D3D_OK);
    return keep(t);
  }

  IDirect3DTexture9* target(UINT w, UINT h, D3DFORMAT f = D3DFMT_A8R8G8B8) {
    return texture(w, h, D3DUSAGE_RENDERTARGET, f, D3DPOOL_DEFAULT);
  }

  // Returns the texture's own surface without taking a reference, so callers must neither release
  // it nor pass it to keep().
  static IDirect3DSurface9* level0(IDirect3DTexture9* t) { return t->surfaces[0]; }

  // Copies in one run and does not look at lr.Pitch, so data must already have its rows spaced as
  // the locked level has them, and bytes must not exceed that level.
  void fill(IDirect3DTexture9* t, const void* data, size_t bytes) {
    D3DLOCKED_RECT lr;
    ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
    memcpy(lr.pBits, data, bytes);
    t->UnlockRect(0);
  }

  std::vector<BYTE> read(IDirect3DSurface9* s) {
    std::vector<BYTE> out;
    dx9::read_surface(s, out);
    return out;
  }

  // Treats px as rows of width pixels with no padding, and T must have the size of one pixel. With
  // width 64 and a 4-byte T, pixel (3, 2) starts at byte (2 * 64 + 3) * 4 = 524. Nothing checks x
  // and y against the size of px.
  template <class T>
  static T at(const std::vector<BYTE>& px, UINT width, UINT x, UINT y) {
    T v;
    memcpy(&v, px.data() + ((size_t)y * width + x) * sizeof(T), sizeof(T));
    return v;
  }

  // Only the pointer is passed on, without a count, so elements must finish with D3DDECL_END().
  IDirect3DVertexDeclaration9* decl(const std::vector<D3DVERTEXELEMENT9>& elements) {
    IDirect3DVertexDeclaration9* d = nullptr;
    EXPECT_EQ(dev->CreateVertexDeclaration(elements.data(), &d), D3D_OK);
    return keep(d);
  }

  IDirect3DVertexBuffer9* vbuffer(const void* data, UINT bytes) {
    IDirect3DVertexBuffer9* vb = nullptr;
    EXPECT_EQ(dev->CreateVertexBuffer(bytes, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &vb, nullptr), D3D_OK);
    void* p;
    // Offset 0 with size 0 locks the whole buffer.
    vb->Lock(0, 0, &p, 0);
    memcpy(p, data, bytes);
    vb->Unlock();
    return keep(vb);
  }

  IDirect3DIndexBuffer9* ibuffer(const std::vector<uint16_t>& idx) {
    IDirect3DIndexBuffer9* ib = nullptr;
    // Two bytes per 16-bit index: six indices make a 12-byte buffer.
    UINT bytes = (UINT)idx.size() * 2;
    EXPECT_EQ(dev->CreateIndexBuffer(bytes, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr), D3D_OK);
    void* p;
    ib->Lock(0, 0, &p, 0);
    memcpy(p, idx.data(), bytes);
    ib->Unlock();
    return keep(ib);
  }

  // Sets one four-float register, the one a ps() body reads as dx9_ps_c[reg].
  void psConst(UINT reg, float x, float y, float z, float w) {
    float c[4] = {x, y, z, w};
    dev->SetPixelShaderConstantF(reg, c, 1);
  }

  void vsConst(UINT reg, float x, float y, float z, float w) {
    float c[4] = {x, y, z, w};
    dev->SetVertexShaderConstantF(reg, c, 1);
  }

  // Two triangles covering the viewport, clip-space positions through FVF XYZ.
  void fullScreen() {
    // Four corners of three floats each, hence the stride of 12. The strip's first triangle runs
    // clockwise on screen, which is the front side under Direct3D's default culling.
    static const float quad[12] = {-1, -1, 0, -1, 1, 0, 1, -1, 0, 1, 1, 0};
    dev->SetFVF(D3DFVF_XYZ);
    ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, 12), D3D_OK);
  }
};
