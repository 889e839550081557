// Pixel conformance of the GL executor with D3D9's rules.
#include "tests/platform_dx9/gl/gl_device.h"
#include <random>

namespace {

// Draws small scenes through the Direct3D 9 interface with GLSL shaders and compares the pixels
// read back with the values D3D9's rules give. A typical test binds a target, sets shaders,
// constants and states, draws, then copies the surface out with read and picks pixels with at,
// which takes the row width, x and y. Device state carries over from one call to the next within a
// test, so order matters: setting render target 0 also resets the viewport and the scissor
// rectangle. Vertex shader inputs are listed as usage, usage index and GLSL location, and
// constants reach the shaders through the dx9_vs_c and dx9_ps_c arrays.
const std::vector<dx9::ShaderInput> POS_ONLY = {{D3DDECLUSAGE_POSITION, 0, 0}};
// Positions are already in clip space with w = 1, so the corners a test gives are the ones
// rasterized.
const char* VS_PASS =
    "layout(location = 0) in vec3 pos;\n"
    "void main() { gl_Position = vec4(pos, 1.0); }\n";
const char* PS_C0 =
    "layout(location = 0) out vec4 o;\n"
    "void main() { o = dx9_ps_c[0]; }\n";
// Binding 0 is the texture and sampler state set for stage 0. The vertex shader paired with this
// one must write uv at location 0.
const char* PS_SAMPLE_UV =
    "layout(binding = 0) uniform sampler2D s0;\n"
    "layout(location = 0) in vec2 uv;\n"
    "layout(location = 0) out vec4 o;\n"
    "void main() { o = texture(s0, uv); }\n";

// Draws one point per pixel, each carrying its own index y * n + x. A point that lands in a
// neighbouring pixel leaves a wrong number there, so a shift in either direction shows up in the
// count. The largest index, 65535, is exact in a float, which allows comparison with !=.
TEST_F(GlDevice, PointsAtPixelCentresFillEveryTexelExactly) {
  const UINT n = 256;
  IDirect3DTexture9* rt = target(n, n, D3DFMT_R32F);
  struct Point {
    float x, y, value;
  };
  std::vector<Point> points;
  for (UINT y = 0; y < n; y++)
    for (UINT x = 0; x < n; x++) points.push_back({(float)x, (float)y, (float)(y * n + x)});
  IDirect3DVertexBuffer9* vb = vbuffer(points.data(), (UINT)(points.size() * sizeof(Point)));
  dev->SetVertexDeclaration(decl({{0, 0, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_POSITION, 0},
                                  {0, 8, D3DDECLTYPE_FLOAT1, 0, D3DDECLUSAGE_TEXCOORD, 0},
                                  D3DDECL_END()}));
  // D3D9 pixel (x, y) has its centre at screen position (x, y).
  dev->SetVertexShader(
      vs("layout(location = 0) in vec2 pix;\n"
         "layout(location = 1) in float val;\n"
         "layout(location = 0) out float v;\n"
         "void main() { gl_Position = vec4(pix.x * dx9_vs_c[0].x - 1.0, 1.0 - pix.y * dx9_vs_c[0].y, 0.0, 1.0); v = "
         "val; }\n",
         {{D3DDECLUSAGE_POSITION, 0, 0}, {D3DDECLUSAGE_TEXCOORD, 0, 1}}));
  dev->SetPixelShader(
      ps("layout(location = 0) in float v;\n"
         "layout(location = 0) out vec4 o;\n"
         "void main() { o = vec4(v, 0.0, 0.0, 1.0); }\n"));
  // A factor of 2 / n turns a pixel position into clip space: with n = 256, pixel 0 gives -1 and
  // pixel 128 gives 0. No half pixel is added, since D3D9 places the centre of pixel 0 at clip -1.
  vsConst(0, 2.0f / n, 2.0f / n, 0, 0);
  dev->SetRenderTarget(0, level0(rt));
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
  dev->SetStreamSource(0, vb, 0, sizeof(Point));
  ASSERT_EQ(dev->DrawPrimitive(D3DPT_POINTLIST, 0, n * n), D3D_OK);
  std::vector<BYTE> px = read(level0(rt));
  int wrong = 0;
  for (UINT y = 0; y < n; y++)
    for (UINT x = 0; x < n; x++) wrong += at<float>(px, n, x, y) != (float)(y * n + x);
  EXPECT_EQ(wrong, 0);
}

// Copies random texels one to one with point sampling. Neighbouring random values practically
// always differ, so a copy that is off by a row or column, or flipped, is counted as wrong almost
// everywhere. The fixed seed gives the same texels on each run.
TEST_F(GlDevice, FullScreenPointCopyReproducesTheTexture) {
  const UINT n = 48;
  std::vector<uint32_t> src(n * n);
  std::mt19937 rng(7);
  for (uint32_t& p : src) p = rng();
  IDirect3DTexture9* tex = texture(n, n, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
  fill(tex, src.data(), src.size() * 4);
  IDirect3DTexture9* rt = target(n, n);
  dev->SetRenderTarget(0, level0(rt));
  // The usual D3D9 half-texel offset maps texel centres onto pixel centres.
  dev->SetVertexShader(
      vs("layout(location = 0) in vec3 pos;\n"
         "layout(location = 0) out vec2 uv;\n"
         "void main() { gl_Position = vec4(pos, 1.0); uv = pos.xy * vec2(0.5, -0.5) + 0.5 + dx9_vs_c[0].xy; }\n",
         POS_ONLY));
  dev->SetPixelShader(ps(PS_SAMPLE_UV));
  // Pixel i has its centre at clip 2i / n - 1, which the shader turns into uv i / n, the edge
  // between two texels. Adding 0.5 / n moves it to the middle of texel i, where point sampling has
  // no tie to break.
  vsConst(0, 0.5f / n, 0.5f / n, 0, 0);
  dev->SetTexture(0, tex);
  fullScreen();
  std::vector<BYTE> px = read(level0(rt));
  int wrong = 0;
  for (UINT i = 0; i < n * n; i++) wrong += at<uint32_t>(px, n, i % n, i / n) != src[i];
  EXPECT_EQ(wrong, 0);
  // These three repeat part of the count so that a failure prints real values, from which a shift
  // in x or in y can be told apart.
  EXPECT_EQ(at<uint32_t>(px, n, 0, 0), src[0]);
  EXPECT_EQ(at<uint32_t>(px, n, 1, 0), src[1]);
  EXPECT_EQ(at<uint32_t>(px, n, 0, 1), src[n]);
}

// Draws one triangle with the given clip-space corners in colour c0.
void triangle(GlDevice* t, IDirect3DDevice9* dev, const float (&xy)[6]) {
  // DrawPrimitiveUP reads 12 bytes per vertex, so each xy pair gets a z of 0 to match the
  // three-float position of D3DFVF_XYZ.
  float v[9] = {xy[0], xy[1], 0, xy[2], xy[3], 0, xy[4], xy[5], 0};
  dev->SetFVF(D3DFVF_XYZ);
  // A failed ASSERT leaves this helper only; the calling test carries on and checks its pixels.
  ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, 12), D3D_OK);
}

// The triangle touches the top edge and reaches down only to the middle, so a picture stored
// upside down would put red in the bottom row. The second pass uses the same corners in the
// opposite order and must draw nothing under the default cull mode, D3DCULL_CCW.
TEST_F(GlDevice, RowZeroIsTopAndCounterClockwiseTrianglesAreCulled) {
  IDirect3DTexture9* rt = target(16, 16);
  dev->SetVertexShader(vs(VS_PASS, POS_ONLY));
  dev->SetPixelShader(ps(PS_C0));
  psConst(0, 1, 0, 0, 1);
  // Clockwise on screen (y down): top-left, top-right, middle-left.
  const float cw[6] = {-1, 1, 1, 1, -1, 0};
  const float ccw[6] = {-1, 1, -1, 0, 1, 1};
  // Runs on a texture target and on the back buffer, because both must agree on which row is the
  // top and on which winding is culled. The sizes come from the surface, as the back buffer need
  // not be 16 x 16.
  for (IDirect3DSurface9* s : {level0(rt), dev->backBuffer}) {
    for (int pass = 0; pass < 2; pass++) {
      dev->SetRenderTarget(0, s);
      dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
      triangle(this, dev, pass == 0 ? cw : ccw);
      std::vector<BYTE> px = read(s);
      UINT w = s->width, h = s->height;
      uint32_t top = at<uint32_t>(px, w, 1, 0), bottom = at<uint32_t>(px, w, 1, h - 1);
      // The bottom stays black in both passes; only the top tells a drawn triangle from a culled
      // one.
      EXPECT_EQ(bottom & 0xFFFFFF, 0u) << (pass ? "ccw" : "cw");
      EXPECT_EQ(top & 0xFFFFFF, pass == 0 ? 0xFF0000u : 0u) << (pass ? "ccw" : "cw");
    }
  }
}

// Paints the top 8 rows green through a viewport-limited clear, presents, and looks at the front
// buffer. A presentation that flips the image would not show green in row 0.
TEST_F(GlDevice, PresentShowsRowZeroAtTheTop) {
  D3DVIEWPORT9 vp{0, 0, 64, 8, 0, 1};
  // This clear has to come before SetViewport, while the viewport still spans the whole back
  // buffer; afterwards a clear reaches just the 64 x 8 strip.
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
  dev->SetViewport(&vp);
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0);
  ASSERT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  // GetFrontBufferData wants a destination as large as the display mode in A8R8G8B8, whatever the
  // size of the window.
  D3DDISPLAYMODE mode;
  ASSERT_EQ(d3d->GetAdapterDisplayMode(0, &mode), D3D_OK);
  IDirect3DSurface9* s = nullptr;
  ASSERT_EQ(dev->CreateOffscreenPlainSurface(mode.Width, mode.Height, D3DFMT_A8R8G8B8, D3DPOOL_SCRATCH, &s, nullptr),
            D3D_OK);
  keep(s);
  ASSERT_EQ(dev->GetFrontBufferData(0, s), D3D_OK);
  D3DLOCKED_RECT lr;
  RECT r{0, 0, 64, 64};
  ASSERT_EQ(s->LockRect(&lr, &r, D3DLOCK_READONLY), D3D_OK);
  uint32_t top, bottom;
  memcpy(&top, lr.pBits, 4);
  // Row 63 is the last one of the locked rectangle and lies well below the 8 green rows. Pitch
  // counts bytes and may exceed the visible row, so it is used for the step.
  memcpy(&bottom, (BYTE*)lr.pBits + 63 * lr.Pitch, 4);
  s->UnlockRect();
  EXPECT_EQ(top, 0xFF00FF00u);
  EXPECT_EQ(bottom, 0xFF000000u);
}

// Turns the colour and depth write masks off and clears again inside a smaller viewport. The
// colour is checked directly; depth cannot be read that way, so a later draw at z = 0.5 reveals
// which pixels got the new depth.
TEST_F(GlDevice, ClearsIgnoreWriteMasksAndStopAtTheViewport) {
  IDirect3DTexture9* rt = target(16, 16);
  IDirect3DSurface9* ds = nullptr;
  ASSERT_EQ(dev->CreateDepthStencilSurface(16, 16, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, FALSE, &ds, nullptr), D3D_OK);
  keep(ds);
  dev->SetRenderTarget(0, level0(rt));
  dev->SetDepthStencilSurface(ds);
  // Depth starts at 0 over the whole surface, so that 0.5 <= 0 fails wherever the second clear
  // does not reach.
  dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF000000, 0.0f, 0);
  dev->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
  dev->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
  dev->SetRenderState(D3DRS_STENCILWRITEMASK, 0);
  // Covers columns and rows 4 to 11. The checks below take the two inner corners (4, 4) and (11,
  // 11) and pixels one step outside, at columns 3 and 12.
  D3DVIEWPORT9 vp{4, 4, 8, 8, 0, 1};
  dev->SetViewport(&vp);
  dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FF, 1.0f, 0);
  std::vector<BYTE> px = read(level0(rt));
  EXPECT_EQ(at<uint32_t>(px, 16, 4, 4), 0xFF0000FFu);
  EXPECT_EQ(at<uint32_t>(px, 16, 11, 11), 0xFF0000FFu);
  EXPECT_EQ(at<uint32_t>(px, 16, 3, 4), 0xFF000000u);
  EXPECT_EQ(at<uint32_t>(px, 16, 12, 11), 0xFF000000u);
  // The cleared depth (1.0) lets a z = 0.5 triangle pass LESSEQUAL inside the
  // viewport only; outside, depth stayed 0.
  dev->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
  dev->SetRenderState(D3DRS_ZENABLE, TRUE);
  dev->SetRenderTarget(0, level0(rt));  // full viewport again
  dev->SetVertexShader(
      vs("layout(location = 0) in vec3 pos;\nvoid main() { gl_Position = vec4(pos.xy, 0.5, 1.0); }\n", POS_ONLY));
  dev->SetPixelShader(ps(PS_C0));
  psConst(0, 0, 1, 0, 1);
  fullScreen();
  px = read(level0(rt));
  // At (8, 8) the stored depth is 1, so 0.5 passes and green is written; at (1, 1) it is still 0
  // and the black of the first clear remains.
  EXPECT_EQ(at<uint32_t>(px, 16, 8, 8), 0xFF00FF00u);
  EXPECT_EQ(at<uint32_t>(px, 16, 1, 1), 0xFF000000u);
}

// Sets a 4 x 4 viewport first and the 32 x 32 target after it. Binding target 0 must widen the
// viewport to the new target, so the draw has to reach the far corner (31, 31). With the two calls
// swapped the small viewport would stand.
TEST_F(GlDevice, ViewportFollowsRenderTarget0) {
  IDirect3DTexture9* rt = target(32, 32);
  D3DVIEWPORT9 vp{0, 0, 4, 4, 0, 1};
  dev->SetViewport(&vp);
  dev->SetRenderTarget(0, level0(rt));
  dev->SetVertexShader(vs(VS_PASS, POS_ONLY));
  dev->SetPixelShader(ps(PS_C0));
  psConst(0, 1, 1, 1, 1);
  fullScreen();
  std::vector<BYTE> px = read(level0(rt));
  EXPECT_EQ(at<uint32_t>(px, 32, 31, 31), 0xFFFFFFFFu);
  EXPECT_EQ(at<uint32_t>(px, 32, 0, 0), 0xFFFFFFFFu);
}

// Constant registers belong to the device, not to a shader. The value is set once, before a pixel
// shader is bound, and two shaders in turn must read it from c5.
TEST_F(GlDevice, ConstantsPersistAcrossShaderChanges) {
  IDirect3DTexture9* rt = target(8, 8);
  dev->SetRenderTarget(0, level0(rt));
  IDirect3DVertexShader9* v = vs(VS_PASS, POS_ONLY);
  IDirect3DPixelShader9* a = ps("layout(location = 0) out vec4 o;\nvoid main() { o = dx9_ps_c[5]; }\n");
  IDirect3DPixelShader9* b = ps("layout(location = 0) out vec4 o;\nvoid main() { o = dx9_ps_c[5].bgra; }\n");
  dev->SetVertexShader(v);
  psConst(5, 1, 0, 0, 1);
  dev->SetPixelShader(a);
  fullScreen();
  EXPECT_EQ(at<uint32_t>(read(level0(rt)), 8, 3, 3), 0xFFFF0000u);
  // Reading (1, 0, 0, 1) as bgra gives (0, 0, 1, 1), so the same register now yields blue. The
  // different result also proves that the second shader really replaced the first.
  dev->SetPixelShader(b);
  fullScreen();
  EXPECT_EQ(at<uint32_t>(read(level0(rt)), 8, 3, 3), 0xFF0000FFu);
}

// Output location i must go to render target i. Each output has its own colour, so swapped or
// duplicated targets are told apart.
TEST_F(GlDevice, ThreeTargetsReceiveTheirOwnOutputs) {
  IDirect3DTexture9* t[3] = {target(8, 8), target(8, 8), target(8, 8)};
  for (int i = 0; i < 3; i++) dev->SetRenderTarget(i, level0(t[i]));
  dev->SetVertexShader(vs(VS_PASS, POS_ONLY));
  dev->SetPixelShader(
      ps("layout(location = 0) out vec4 o0;\n"
         "layout(location = 1) out vec4 o1;\n"
         "layout(location = 2) out vec4 o2;\n"
         "void main() { o0 = vec4(1, 0, 0, 1); o1 = vec4(0, 1, 0, 1); o2 = vec4(0, 0, 1, 1); }\n"));
  fullScreen();
  const uint32_t expect[3] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu};
  for (int i = 0; i < 3; i++) EXPECT_EQ(at<uint32_t>(read(level0(t[i])), 8, 5, 2), expect[i]) << "target " << i;
}

// Checks a whole-surface copy byte for byte, then a copy of one small rectangle to another place.
TEST_F(GlDevice, StretchRectCopiesExactly) {
  IDirect3DTexture9* a = target(32, 32);
  IDirect3DTexture9* b = target(32, 32);
  dev->SetRenderTarget(0, level0(a));
  std::vector<D3DRECT> rects;
  for (LONG y = 0; y < 32; y += 4)
    for (LONG x = 0; x < 32; x += 4) rects.push_back({x, y, x + 4, y + 4});
  // Gives each of the 64 tiles its own colour. The largest product, 63 * 0x010305, stays below
  // 2^24, so it never spills into the alpha byte.
  for (size_t i = 0; i < rects.size(); i++)
    dev->Clear(1, &rects[i], D3DCLEAR_TARGET, 0xFF000000 | (DWORD)(i * 0x010305), 1.0f, 0);
  ASSERT_EQ(dev->StretchRect(level0(a), nullptr, level0(b), nullptr, D3DTEXF_POINT), D3D_OK);
  EXPECT_EQ(read(level0(a)), read(level0(b)));
  // Right and bottom are exclusive, so both rectangles are 4 x 4 and the copy does not scale.
  // Destination pixel (1, 2) comes from source (8 + 1, 4 + 2) = (9, 6), in tile 10 with colour
  // 0xFF0A1E32. Before this copy it held the black of tile 0, so a copy that did nothing would
  // fail.
  RECT src{8, 4, 12, 8}, dst{0, 0, 4, 4};
  ASSERT_EQ(dev->StretchRect(level0(a), &src, level0(b), &dst, D3DTEXF_POINT), D3D_OK);
  std::vector<BYTE> pa = read(level0(a)), pb = read(level0(b));
  EXPECT_EQ(at<uint32_t>(pb, 32, 1, 2), at<uint32_t>(pa, 32, 9, 6));
}

// White is drawn over 0x00112233 with only blue and alpha enabled: alpha and blue become FF while
// red 11 and green 22 survive, giving 0xFF1122FF. A mask with red and blue exchanged would give
// 0xFFFF2233.
TEST_F(GlDevice, ColorWriteMaskBlueAlphaKeepsRedGreen) {
  IDirect3DTexture9* rt = target(8, 8);
  dev->SetRenderTarget(0, level0(rt));
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00112233, 1.0f, 0);
  dev->SetRenderState(D3DRS_COLORWRITEENABLE, D3DCOLORWRITEENABLE_BLUE | D3DCOLORWRITEENABLE_ALPHA);
  dev->SetVertexShader(vs(VS_PASS, POS_ONLY));
  dev->SetPixelShader(ps(PS_C0));
  psConst(0, 1, 1, 1, 1);
  fullScreen();
  EXPECT_EQ(at<uint32_t>(read(level0(rt)), 8, 4, 4), 0xFF1122FFu);
}

// Checks how two packed vertex types reach the shader. D3DCOLOR must arrive as RGBA scaled to
// 0..1, although its bytes lie in memory as B, G, R, A. SHORT2 must arrive as plain numbers, not
// divided by 32767.
TEST_F(GlDevice, ColorAndShortAttributesConvertAsD3D9) {
  // A float target keeps -3 and 300 as they are; an 8-bit one would clamp them to 0..1.
  IDirect3DTexture9* rt = target(4, 4, D3DFMT_A32B32G32R32F);
  dev->SetRenderTarget(0, level0(rt));
  struct Vertex {
    float x, y;
    uint32_t color;
    int16_t s[2];
  };
  // The three corners carry equal attributes, so interpolation cannot change them and any pixel
  // will do. The corners at 3 and -3 make one triangle cover the whole target.
  Vertex v[3] = {{-1, 1, 0x80FF4000u, {-3, 300}}, {3, 1, 0x80FF4000u, {-3, 300}}, {-1, -3, 0x80FF4000u, {-3, 300}}};
  IDirect3DVertexBuffer9* vb = vbuffer(v, sizeof(v));
  dev->SetVertexDeclaration(decl({{0, 0, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_POSITION, 0},
                                  {0, 8, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
                                  {0, 12, D3DDECLTYPE_SHORT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
                                  D3DDECL_END()}));
  dev->SetStreamSource(0, vb, 0, sizeof(Vertex));
  // Location 1 is the SHORT2 and location 2 the colour, the reverse of the declaration's order, so
  // matching must go by usage.
  dev->SetVertexShader(
      vs("layout(location = 0) in vec2 pos;\n"
         "layout(location = 1) in vec2 s;\n"
         "layout(location = 2) in vec4 c;\n"
         "layout(location = 0) out vec4 color;\n"
         "layout(location = 1) out vec2 shorts;\n"
         "void main() { gl_Position = vec4(pos, 0.0, 1.0); color = c; shorts = s; }\n",
         {{D3DDECLUSAGE_POSITION, 0, 0}, {D3DDECLUSAGE_TEXCOORD, 0, 1}, {D3DDECLUSAGE_COLOR, 0, 2}}));
  IDirect3DPixelShader9* colorPs =
      ps("layout(location = 0) in vec4 color;\n"
         "layout(location = 0) out vec4 o;\n"
         "void main() { o = color; }\n");
  // Reads only location 1 of what the vertex shader writes; the unused colour output must not
  // prevent the link.
  IDirect3DPixelShader9* shortPs =
      ps("layout(location = 1) in vec2 shorts;\n"
         "layout(location = 0) out vec4 o;\n"
         "void main() { o = vec4(shorts, 0.0, 1.0); }\n");
  dev->SetPixelShader(colorPs);
  ASSERT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3D_OK);
  std::vector<BYTE> px = read(level0(rt));
  const float* c = (const float*)px.data();
  EXPECT_FLOAT_EQ(c[0], 1.0f);
  EXPECT_FLOAT_EQ(c[1], 0x40 / 255.0f);
  EXPECT_FLOAT_EQ(c[2], 0.0f);
  EXPECT_FLOAT_EQ(c[3], 0x80 / 255.0f);
  dev->SetPixelShader(shortPs);
  dev->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1);
  px = read(level0(rt));
  // Taken again because the assignment to px may have replaced the memory that c pointed into.
  c = (const float*)px.data();
  EXPECT_EQ(c[0], -3.0f);
  EXPECT_EQ(c[1], 300.0f);
}

// Covers the highest usage index, 15, with elements in an order that differs from both the
// shader's inputs and the memory layout. Each value names its own index (t15 holds 15, t3 holds
// 3), so a mismatch can be read straight from the output.
TEST_F(GlDevice, InputsMatchElementsByUsageIndexUpTo15) {
  IDirect3DTexture9* rt = target(4, 4, D3DFMT_A32B32G32R32F);
  dev->SetRenderTarget(0, level0(rt));
  struct Vertex {
    float t15, x, y, t3;
  };
  Vertex v[3] = {{15, -1, 1, 3}, {15, 3, 1, 3}, {15, -1, -3, 3}};
  dev->SetStreamSource(0, vbuffer(v, sizeof(v)), 0, sizeof(Vertex));
  // The declaration lists the elements in another order than the shader.
  dev->SetVertexDeclaration(decl({{0, 0, D3DDECLTYPE_FLOAT1, 0, D3DDECLUSAGE_TEXCOORD, 15},
                                  {0, 12, D3DDECLTYPE_FLOAT1, 0, D3DDECLUSAGE_TEXCOORD, 3},
                                  {0, 4, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_POSITION, 0},
                                  D3DDECL_END()}));
  // Input a is TEXCOORD3 and b is TEXCOORD15. The NORMAL input at location 3 has no element in the
  // declaration; its x and w are passed on to show the default it gets.
  dev->SetVertexShader(
      vs("layout(location = 0) in vec2 pos;\n"
         "layout(location = 1) in float a;\n"
         "layout(location = 2) in float b;\n"
         "layout(location = 3) in vec4 missing;\n"
         "layout(location = 0) out vec4 r;\n"
         "void main() { gl_Position = vec4(pos, 0.0, 1.0); r = vec4(a, b, missing.x, missing.w); }\n",
         {{D3DDECLUSAGE_POSITION, 0, 0},
          {D3DDECLUSAGE_TEXCOORD, 3, 1},
          {D3DDECLUSAGE_TEXCOORD, 15, 2},
          {D3DDECLUSAGE_NORMAL, 0, 3}}));
  dev->SetPixelShader(
      ps("layout(location = 0) in vec4 r;\nlayout(location = 0) out vec4 o;\nvoid main() { o = r; }\n"));
  ASSERT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3D_OK);
  std::vector<BYTE> px = read(level0(rt));
  const float* c = (const float*)px.data();
  EXPECT_EQ(c[0], 3.0f);
  EXPECT_EQ(c[1], 15.0f);
  EXPECT_EQ(c[2], 0.0f);  // an input without an element reads (0, 0, 0, 1)
  EXPECT_EQ(c[3], 1.0f);
}

// Draws the 64 x 64 target as 4096 instances of a one-pixel quad in a single call. If an instance
// is dropped, or its stream does not advance, some pixels keep the cleared 0 and the count falls
// short.
TEST_F(GlDevice, InstancedDrawCovers4096Instances) {
  IDirect3DTexture9* rt = target(64, 64, D3DFMT_R32F);
  dev->SetRenderTarget(0, level0(rt));
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
  // A one-pixel quad per instance, placed by the instance's pixel position.
  float quad[8] = {0, 0, 1, 0, 0, 1, 1, 1};
  std::vector<float> inst;
  // Instance i fills column i % 64 of row i / 64; instance 65, for example, goes to (1, 1).
  for (int i = 0; i < 4096; i++) {
    inst.push_back((float)(i % 64));
    inst.push_back((float)(i / 64));
  }
  dev->SetStreamSource(0, vbuffer(quad, sizeof(quad)), 0, 8);
  dev->SetStreamSource(1, vbuffer(inst.data(), (UINT)inst.size() * 4), 0, 8);
  // Both triangles run clockwise on screen once the shader has negated y, so neither is culled.
  dev->SetIndices(ibuffer({0, 1, 2, 2, 1, 3}));
  dev->SetVertexDeclaration(decl({{0, 0, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_POSITION, 0},
                                  {1, 0, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
                                  D3DDECL_END()}));
  // Dividing by 32 makes one cell 2 / 64 of clip space, exactly one pixel. Quad edges therefore
  // pass through pixel centres, and the top-left rule assigns each centre to a single quad.
  dev->SetVertexShader(
      vs("layout(location = 0) in vec2 corner;\n"
         "layout(location = 1) in vec2 cell;\n"
         "void main() { vec2 p = (cell + corner) / 32.0 - 1.0; gl_Position = vec4(p.x, -p.y, 0.0, 1.0); }\n",
         {{D3DDECLUSAGE_POSITION, 0, 0}, {D3DDECLUSAGE_TEXCOORD, 0, 1}}));
  dev->SetPixelShader(ps("layout(location = 0) out vec4 o;\nvoid main() { o = vec4(1.0); }\n"));
  // The low bits of stream 0 hold the instance count, and stream 1 advances by one element per
  // instance. The draw call itself describes just one instance: 4 vertices and 2 triangles.
  dev->SetStreamSourceFreq(0, D3DSTREAMSOURCE_INDEXEDDATA | 4096);
  dev->SetStreamSourceFreq(1, D3DSTREAMSOURCE_INSTANCEDATA | 1);
  ASSERT_EQ(dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3D_OK);
  std::vector<BYTE> px = read(level0(rt));
  int covered = 0;
  for (UINT i = 0; i < 4096; i++) covered += ((const float*)px.data())[i] == 1.0f;
  EXPECT_EQ(covered, 4096);
}

// Base vertex 4 is added to indices 0, 1, 2, which selects vertices 4, 5, 6. Without it the draw
// would use vertices 0 to 2, which lie off screen, and the target would stay black.
TEST_F(GlDevice, BaseVertexOffsetsTheIndices) {
  IDirect3DTexture9* rt = target(8, 8);
  dev->SetRenderTarget(0, level0(rt));
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
  // Vertices 0-3 are off screen; 4-6 cover the target.
  float v[] = {5, 5, 0, 5, 6, 0, 6, 5, 0, 7, 7, 0, -1, 1, 0, 3, 1, 0, -1, -3, 0};
  dev->SetStreamSource(0, vbuffer(v, sizeof(v)), 0, 12);
  dev->SetIndices(ibuffer({0, 1, 2}));
  dev->SetFVF(D3DFVF_XYZ);
  dev->SetVertexShader(vs(VS_PASS, POS_ONLY));
  dev->SetPixelShader(ps(PS_C0));
  psConst(0, 1, 1, 1, 1);
  // The minimum index 0 and the count 3 are relative to the base vertex, so they describe the
  // index values and not positions in the buffer.
  ASSERT_EQ(dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 4, 0, 3, 0, 1), D3D_OK);
  EXPECT_EQ(at<uint32_t>(read(level0(rt)), 8, 4, 4), 0xFFFFFFFFu);
}

// Both tests are set to NEVER, so if either one ran nothing would be drawn. With no depth-stencil
// surface bound they must have no effect, and the blue has to appear.
TEST_F(GlDevice, DepthTestWithoutADepthSurfacePasses) {
  IDirect3DTexture9* rt = target(8, 8);
  dev->SetRenderTarget(0, level0(rt));
  dev->SetDepthStencilSurface(nullptr);
  dev->SetRenderState(D3DRS_ZENABLE, TRUE);
  dev->SetRenderState(D3DRS_ZFUNC, D3DCMP_NEVER);
  dev->SetRenderState(D3DRS_STENCILENABLE, TRUE);
  dev->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_NEVER);
  dev->SetVertexShader(vs(VS_PASS, POS_ONLY));
  dev->SetPixelShader(ps(PS_C0));
  psConst(0, 0, 0, 1, 1);
  fullScreen();
  EXPECT_EQ(at<uint32_t>(read(level0(rt)), 8, 4, 4), 0xFF0000FFu);
}

// Samples the middle of a 4x4 texture into an A32B32G32R32F pixel.
struct SampleCase {
  // Shown in the failure message, since the cases share one loop.
  const char* name;
  D3DFORMAT format;
  // Bytes in memory order: for the 8-bit colour formats that is B, G, R, then A or X.
  std::vector<BYTE> texel;  // one texel, repeated over the texture
  // What the shader should read, as R, G, B, A.
  float expect[4];
};

// Gives the floats' raw bytes in order, so the first value becomes the first channel in memory.
std::vector<BYTE> bytes_of(std::initializer_list<float> f) {
  std::vector<BYTE> b(f.size() * 4);
  memcpy(b.data(), std::data(f), b.size());
  return b;
}

// Channels that a format lacks must read 1, not 0: R32F gives (r, 1, 1, 1). L8 repeats its value
// in red, green and blue with alpha 1. X8R8G8B8 stores 0 in its unused byte here and must still
// read alpha 1.
TEST_F(GlDevice, FormatsReadMissingChannelsAsD3D9) {
  const SampleCase cases[] = {
      {"R32F", D3DFMT_R32F, bytes_of({0.25f}), {0.25f, 1, 1, 1}},
      {"G32R32F", D3DFMT_G32R32F, bytes_of({0.25f, 0.5f}), {0.25f, 0.5f, 1, 1}},
      {"A32B32G32R32F", D3DFMT_A32B32G32R32F, bytes_of({0.25f, 0.5f, 0.75f, 0.125f}), {0.25f, 0.5f, 0.75f, 0.125f}},
      {"L8", D3DFMT_L8, {0x80}, {0x80 / 255.0f, 0x80 / 255.0f, 0x80 / 255.0f, 1}},
      {"X8R8G8B8", D3DFMT_X8R8G8B8, {0x00, 0x00, 0xFF, 0x00}, {1, 0, 0, 1}},
      {"A8R8G8B8", D3DFMT_A8R8G8B8, {0x00, 0xFF, 0x00, 0x80}, {0, 1, 0, 0x80 / 255.0f}},
  };
  // One float pixel is enough, because the texels of a case are identical, and it avoids rounding
  // to 8 bits before the comparison.
  IDirect3DTexture9* rt = target(1, 1, D3DFMT_A32B32G32R32F);
  dev->SetRenderTarget(0, level0(rt));
  dev->SetVertexShader(vs(VS_PASS, POS_ONLY));
  dev->SetPixelShader(
      ps("layout(binding = 0) uniform sampler2D s0;\n"
         "layout(location = 0) out vec4 o;\n"
         "void main() { o = texture(s0, vec2(0.5)); }\n"));
  // Target and shaders stay bound through the loop; each pass changes only the texture in stage 0.
  for (const SampleCase& c : cases) {
    IDirect3DTexture9* t = texture(4, 4, 0, c.format, D3DPOOL_MANAGED);
    std::vector<BYTE> data;
    for (int i = 0; i < 16; i++) data.insert(data.end(), c.texel.begin(), c.texel.end());
    fill(t, data.data(), data.size());
    dev->SetTexture(0, t);
    fullScreen();
    std::vector<BYTE> px = read(level0(rt));
    for (int i = 0; i < 4; i++)
      EXPECT_NEAR(((const float*)px.data())[i], c.expect[i], 1e-6f) << c.name << " channel " << i;
  }
}

// In GL a texture whose mip chain is incomplete reads as black once its minification filter uses
// mipmaps. D3D9 simply uses the levels there are, so the white texture must stay white with the
// mip filter on.
TEST_F(GlDevice, OneLevelTextureUnderAMipFilterIsNotBlack) {
  IDirect3DTexture9* t = texture(4, 4, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
  std::vector<uint32_t> white(16, 0xFFFFFFFFu);
  fill(t, white.data(), 64);
  IDirect3DTexture9* rt = target(8, 8);
  dev->SetRenderTarget(0, level0(rt));
  dev->SetTexture(0, t);
  for (D3DSAMPLERSTATETYPE s : {D3DSAMP_MINFILTER, D3DSAMP_MAGFILTER, D3DSAMP_MIPFILTER})
    dev->SetSamplerState(0, s, D3DTEXF_LINEAR);
  dev->SetVertexShader(vs(VS_PASS, POS_ONLY));
  // One pixel step moves 1 / 64 in uv, or 1 / 16 of a texel, so the draw magnifies. GL's
  // completeness rule depends on the filter that is set and not on the scale, so this draw is
  // affected too.
  dev->SetPixelShader(
      ps("layout(binding = 0) uniform sampler2D s0;\n"
         "layout(location = 0) out vec4 o;\n"
         "void main() { o = texture(s0, gl_FragCoord.xy / 64.0); }\n"));
  fullScreen();
  EXPECT_EQ(at<uint32_t>(read(level0(rt)), 8, 3, 3), 0xFFFFFFFFu);
}

// The reference is an 8-bit value, so alpha 1 / 255 is equal to reference 1 and must pass
// GREATEREQUAL. A float comparison that rounds the wrong way would lose these pixels.
TEST_F(GlDevice, AlphaTestAtRef1KeepsAlphaOf1Over255) {
  IDirect3DTexture9* rt = target(8, 8);
  dev->SetRenderTarget(0, level0(rt));
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
  dev->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
  dev->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
  dev->SetRenderState(D3DRS_ALPHAREF, 1);
  dev->SetVertexShader(vs(VS_PASS, POS_ONLY));
  // Columns 0 to 3 output alpha 0 and are rejected, keeping the clear colour; columns 4 to 7
  // output 1 / 255 and are stored as 0x01FFFFFF.
  dev->SetPixelShader(
      ps("layout(location = 0) out vec4 o;\n"
         "void main() { o = vec4(1.0, 1.0, 1.0, gl_FragCoord.x < 4.0 ? 0.0 : 1.0 / 255.0); }\n"));
  fullScreen();
  std::vector<BYTE> px = read(level0(rt));
  EXPECT_EQ(at<uint32_t>(px, 8, 1, 1), 0xFF000000u);
  EXPECT_EQ(at<uint32_t>(px, 8, 6, 1), 0x01FFFFFFu);
}

}  // namespace

namespace {

// Uses the stencil as a mask over two passes: the first writes 1 into the left four columns, the
// second draws everywhere but passes only where that 1 is found. The clear to 0 makes the right
// half fail the second pass.
TEST_F(GlDevice, StencilMarksThenRestrictsALaterPass) {
  IDirect3DTexture9* rt = target(8, 8);
  IDirect3DSurface9* ds = nullptr;
  ASSERT_EQ(dev->CreateDepthStencilSurface(8, 8, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, FALSE, &ds, nullptr), D3D_OK);
  keep(ds);
  dev->SetRenderTarget(0, level0(rt));
  dev->SetDepthStencilSurface(ds);
  dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF000000, 1.0f, 0);
  dev->SetVertexShader(vs(VS_PASS, POS_ONLY));
  dev->SetPixelShader(ps(PS_C0));
  // Mark the left half with stencil 1, drawing nothing visible.
  dev->SetRenderState(D3DRS_STENCILENABLE, TRUE);
  dev->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
  dev->SetRenderState(D3DRS_STENCILREF, 1);
  // REPLACE stores the reference value, 1, where the stencil and depth tests pass. The colour mask
  // of 0 does not hold back stencil writes.
  dev->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE);
  dev->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
  D3DVIEWPORT9 left{0, 0, 4, 8, 0, 1};
  dev->SetViewport(&left);
  fullScreen();
  // Then draw the whole target where the stencil equals 1.
  dev->SetRenderTarget(0, level0(rt));
  dev->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
  // KEEP leaves the marks untouched while they are tested. The reference is still 1 from the first
  // pass.
  dev->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
  dev->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
  psConst(0, 1, 1, 0, 1);
  fullScreen();
  std::vector<BYTE> px = read(level0(rt));
  EXPECT_EQ(at<uint32_t>(px, 8, 1, 5), 0xFFFFFF00u);
  EXPECT_EQ(at<uint32_t>(px, 8, 6, 5), 0xFF000000u);
}

// With ONE and ONE the source is added to the target: red 0x20 + 0 and green 0 + 0x40 give
// 0xFF204000. Source alpha is 0, so the target's alpha stays FF.
TEST_F(GlDevice, AdditiveBlendingAddsToTheTarget) {
  IDirect3DTexture9* rt = target(4, 4);
  dev->SetRenderTarget(0, level0(rt));
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF200000, 1.0f, 0);
  dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
  dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
  dev->SetVertexShader(vs(VS_PASS, POS_ONLY));
  dev->SetPixelShader(ps(PS_C0));
  psConst(0, 0, 0x40 / 255.0f, 0, 0);
  fullScreen();
  EXPECT_EQ(at<uint32_t>(read(level0(rt)), 4, 2, 2), 0xFF204000u);
}

}  // namespace

namespace {

// An 8 x 4 DXT1 level is a single row of two 8-byte blocks. Pitch therefore counts a row of
// blocks, 2 * 8 = 16 bytes, and not a row of pixels. An upload that mixes up the two would lose or
// misplace the second block.
TEST_F(GlDevice, CompressedLevelsUploadBlockRows) {
  // One DXT1 block per 4 x 4: colour 0 pure red (RGB565), every index 0.
  IDirect3DTexture9* t = texture(8, 4, 0, D3DFMT_DXT1, D3DPOOL_MANAGED);
  // The 16-bit colours are stored low byte first.
  const uint8_t red[8] = {0x00, 0xF8, 0x00, 0x00, 0, 0, 0, 0};
  const uint8_t blue[8] = {0x1F, 0x00, 0x00, 0x00, 0, 0, 0, 0};
  D3DLOCKED_RECT lr;
  ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
  ASSERT_EQ(lr.Pitch, 16);
  memcpy(lr.pBits, red, 8);
  memcpy((uint8_t*)lr.pBits + 8, blue, 8);
  t->UnlockRect(0);
  IDirect3DTexture9* rt = target(2, 1);
  dev->SetRenderTarget(0, level0(rt));
  dev->SetTexture(0, t);
  // On the 2 x 1 target the added offset puts the pixels at u = 0.25 and u = 0.75, which is inside
  // the left and the right block.
  dev->SetVertexShader(
      vs("layout(location = 0) in vec3 pos;\n"
         "layout(location = 0) out vec2 uv;\n"
         "void main() { gl_Position = vec4(pos, 1.0); uv = pos.xy * vec2(0.5, -0.5) + 0.5 + vec2(0.25, 0.5); }\n",
         POS_ONLY));
  dev->SetPixelShader(ps(PS_SAMPLE_UV));
  fullScreen();
  std::vector<BYTE> px = read(level0(rt));
  EXPECT_EQ(at<uint32_t>(px, 2, 0, 0), 0xFFFF0000u);
  EXPECT_EQ(at<uint32_t>(px, 2, 1, 0), 0xFF0000FFu);
}

}  // namespace

namespace {

// Guards against layout state remembered by a declaration's address alone. Two layouts alternate,
// reading the float at offset 8 (0.25) in even cycles and at offset 12 (0.75) in odd ones, so a
// stale layout shows the other value.
TEST_F(GlDevice, ADeclarationMadeWhereAReleasedOneWasDrawsWithItsOwnLayout) {
  IDirect3DTexture9* rt = target(4, 4, D3DFMT_R32F);
  dev->SetRenderTarget(0, level0(rt));
  struct Vertex {
    float x, y, a, b;
  };
  Vertex v[3] = {{-1, 1, 0.25f, 0.75f}, {3, 1, 0.25f, 0.75f}, {-1, -3, 0.25f, 0.75f}};
  dev->SetStreamSource(0, vbuffer(v, sizeof(v)), 0, sizeof(Vertex));
  dev->SetVertexShader(
      vs("layout(location = 0) in vec2 pos;\n"
         "layout(location = 1) in float t;\n"
         "layout(location = 0) out float r;\n"
         "void main() { gl_Position = vec4(pos, 0.0, 1.0); r = t; }\n",
         {{D3DDECLUSAGE_POSITION, 0, 0}, {D3DDECLUSAGE_TEXCOORD, 0, 1}}));
  dev->SetPixelShader(
      ps("layout(location = 0) in float r;\nlayout(location = 0) out vec4 o;\nvoid main() { o = vec4(r); }\n"));
  // Each cycle's declaration is released before the next is made, so the
  // allocator tends to hand out the same address again.
  for (int cycle = 0; cycle < 6; cycle++) {
    WORD offset = cycle % 2 ? 12 : 8;
    D3DVERTEXELEMENT9 e[] = {{0, 0, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_POSITION, 0},
                             {0, offset, D3DDECLTYPE_FLOAT1, 0, D3DDECLUSAGE_TEXCOORD, 0},
                             D3DDECL_END()};
    IDirect3DVertexDeclaration9* d = nullptr;
    ASSERT_EQ(dev->CreateVertexDeclaration(e, &d), D3D_OK);
    dev->SetVertexDeclaration(d);
    ASSERT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3D_OK);
    EXPECT_EQ(at<float>(read(level0(rt)), 4, 1, 1), cycle % 2 ? 0.75f : 0.25f) << "cycle " << cycle;
    // Unbound before the release, so the device is not left using a declaration the test is giving
    // up.
    dev->SetVertexDeclaration(nullptr);
    d->Release();
  }
}

}  // namespace

namespace {

// Dynamic write-only buffers are written where GL keeps them: a discarding
// lock starts afresh, a no-overwrite lock keeps what earlier locks wrote.
TEST_F(GlDevice, DynamicBufferLocksDiscardOrAppend) {
  IDirect3DTexture9* rt = target(8, 8);
  dev->SetRenderTarget(0, level0(rt));
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
  IDirect3DVertexBuffer9* vb = nullptr;
  // The 1024 bytes leave room for both halves, which take 72 bytes each.
  ASSERT_EQ(dev->CreateVertexBuffer(1024, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &vb, nullptr),
            D3D_OK);
  keep(vb);
  // Left and right halves as two triangles each.
  const float left[18] = {-1, 1, 0, 0, 1, 0, -1, -1, 0, -1, -1, 0, 0, 1, 0, 0, -1, 0};
  const float right[18] = {0, 1, 0, 1, 1, 0, 0, -1, 0, 0, -1, 0, 1, 1, 0, 1, -1, 0};
  void* p = nullptr;
  ASSERT_EQ(vb->Lock(0, sizeof(left), &p, D3DLOCK_DISCARD), D3D_OK);
  memcpy(p, left, sizeof(left));
  vb->Unlock();
  // Starts at byte 72, right behind the left half. NOOVERWRITE promises not to touch earlier data,
  // so the first 72 bytes must still be there when both halves are drawn together.
  ASSERT_EQ(vb->Lock(sizeof(left), sizeof(right), &p, D3DLOCK_NOOVERWRITE), D3D_OK);
  memcpy(p, right, sizeof(right));
  vb->Unlock();
  dev->SetStreamSource(0, vb, 0, 12);
  dev->SetFVF(D3DFVF_XYZ);
  dev->SetVertexShader(vs(VS_PASS, POS_ONLY));
  dev->SetPixelShader(ps(PS_C0));
  psConst(0, 1, 1, 1, 1);
  // Four triangles are 12 vertices of 12 bytes, the full 144 bytes written by the two locks.
  ASSERT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 4), D3D_OK);
  std::vector<BYTE> px = read(level0(rt));
  EXPECT_EQ(at<uint32_t>(px, 8, 1, 4), 0xFFFFFFFFu);
  EXPECT_EQ(at<uint32_t>(px, 8, 6, 4), 0xFFFFFFFFu);
  // A discarding lock that writes only the right half leaves the left undefined;
  // drawing just what it wrote shows only that.
  ASSERT_EQ(vb->Lock(0, 0, &p, D3DLOCK_DISCARD), D3D_OK);
  memcpy(p, right, sizeof(right));
  vb->Unlock();
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
  ASSERT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);
  px = read(level0(rt));
  // The left half must stay black: the new contents start with the right half's vertices, and the
  // draw reads only those six.
  EXPECT_EQ(at<uint32_t>(px, 8, 1, 4), 0xFF000000u);
  EXPECT_EQ(at<uint32_t>(px, 8, 6, 4), 0xFFFFFFFFu);
  dev->SetStreamSource(0, nullptr, 0, 0);
}

}  // namespace

namespace {

// With right and bottom exclusive, the rectangle {2, 1, 6, 5} leaves columns 2 to 5 and rows 1 to
// 4. It must limit draws as well as clears, until binding target 0 resets it.
TEST_F(GlDevice, ScissorRectangleLimitsDrawsAndClearsUntilTarget0IsSet) {
  IDirect3DTexture9* rt = target(8, 8);
  dev->SetRenderTarget(0, level0(rt));
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
  RECT r{2, 1, 6, 5};
  ASSERT_EQ(dev->SetScissorRect(&r), D3D_OK);
  dev->SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE);
  dev->SetVertexShader(vs(VS_PASS, POS_ONLY));
  dev->SetPixelShader(ps(PS_C0));
  psConst(0, 1, 1, 1, 1);
  fullScreen();
  std::vector<BYTE> px = read(level0(rt));
  // Checks the first and last pixel inside, then one pixel beyond the left, right and bottom
  // edges.
  EXPECT_EQ(at<uint32_t>(px, 8, 2, 1), 0xFFFFFFFFu);
  EXPECT_EQ(at<uint32_t>(px, 8, 5, 4), 0xFFFFFFFFu);
  EXPECT_EQ(at<uint32_t>(px, 8, 1, 1), 0xFF000000u);
  EXPECT_EQ(at<uint32_t>(px, 8, 6, 4), 0xFF000000u);
  EXPECT_EQ(at<uint32_t>(px, 8, 3, 5), 0xFF000000u);
  // The scissor test is still on, so the blue stays inside the rectangle and (0, 0) keeps its
  // black.
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
  px = read(level0(rt));
  EXPECT_EQ(at<uint32_t>(px, 8, 3, 3), 0xFF0000FFu);
  EXPECT_EQ(at<uint32_t>(px, 8, 0, 0), 0xFF000000u);
  // Setting target 0 makes the rectangle the whole target again.
  dev->SetRenderTarget(0, level0(rt));
  RECT full;
  dev->GetScissorRect(&full);
  EXPECT_EQ(full.right, 8);
  EXPECT_EQ(full.bottom, 8);
  fullScreen();
  EXPECT_EQ(at<uint32_t>(read(level0(rt)), 8, 0, 0), 0xFFFFFFFFu);
  // One column wider than the 8-pixel target, so the call must be refused.
  RECT tooBig{0, 0, 9, 8};
  EXPECT_EQ(dev->SetScissorRect(&tooBig), D3DERR_INVALIDCALL);
}

// SetRenderState takes a DWORD, and float states are passed as their bit pattern, not as a
// converted number. memcpy copies the bits without breaking aliasing rules.
DWORD float_bits(float f) {
  DWORD d;
  memcpy(&d, &f, 4);
  return d;
}

// Draws the same plane at depth 0.5 three times in different colours and uses LESS to show whether
// a bias was applied. Red lays down the depth, green must fail without a bias and pass with one,
// and blue must fail once the bias is gone.
TEST_F(GlDevice, DepthBiasMovesACoplanarPassInFront) {
  IDirect3DTexture9* rt = target(8, 8);
  IDirect3DSurface9* ds = nullptr;
  ASSERT_EQ(dev->CreateDepthStencilSurface(8, 8, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, FALSE, &ds, nullptr), D3D_OK);
  keep(ds);
  dev->SetRenderTarget(0, level0(rt));
  dev->SetDepthStencilSurface(ds);
  dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  dev->SetRenderState(D3DRS_ZENABLE, TRUE);
  dev->SetVertexShader(
      vs("layout(location = 0) in vec3 pos;\nvoid main() { gl_Position = vec4(pos.xy, 0.5, 1.0); }\n", POS_ONLY));
  dev->SetPixelShader(ps(PS_C0));
  psConst(0, 1, 0, 0, 1);
  fullScreen();
  dev->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
  psConst(0, 0, 1, 0, 1);
  fullScreen();  // the same depth does not pass LESS
  EXPECT_EQ(at<uint32_t>(read(level0(rt)), 8, 4, 4), 0xFFFF0000u);
  // A bias of -0.001 moves the pass to about 0.499, which is less than the stored 0.5. Depth
  // writes are on, so 0.499 is also what the blue pass meets later.
  dev->SetRenderState(D3DRS_DEPTHBIAS, float_bits(-0.001f));
  fullScreen();
  EXPECT_EQ(at<uint32_t>(read(level0(rt)), 8, 4, 4), 0xFF00FF00u);
  dev->SetRenderState(D3DRS_DEPTHBIAS, 0);
  dev->SetRenderState(D3DRS_SLOPESCALEDEPTHBIAS, float_bits(0.0f));
  // Blue comes in at 0.5 against the stored 0.499 and fails LESS; if the old bias still applied,
  // the outcome would hang on a tie.
  psConst(0, 0, 0, 1, 1);
  fullScreen();
  EXPECT_EQ(at<uint32_t>(read(level0(rt)), 8, 4, 4), 0xFF00FF00u);  // no bias any more
}

}  // namespace

namespace {

// Sampling at D3D9's pixel centres with no half-texel offset lands exactly
// between two rows of texels, so a LINEAR copy averages each pair with
// weights of one half: rows of 0 and 254 give 127 everywhere. Any other
// vertical pixel centre shows as 126 or 128.
TEST_F(GlDevice, LinearCopyAtTexelEdgesAveragesNeighboursExactly) {
  const UINT n = 32;
  std::vector<uint32_t> src(n * n);
  // Texels within a row are equal, so the horizontal half-and-half blend changes nothing and only
  // the vertical one is measured.
  for (UINT y = 0; y < n; y++)
    for (UINT x = 0; x < n; x++) src[y * n + x] = y % 2 ? 0xFEFEFEFEu : 0xFF000000u;
  IDirect3DTexture9* tex = texture(n, n, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
  fill(tex, src.data(), src.size() * 4);
  IDirect3DTexture9* rt = target(n, n);
  dev->SetRenderTarget(0, level0(rt));
  // Without an offset, pixel row y samples at v = y / n, the border between texel rows y - 1 and
  // y.
  dev->SetVertexShader(
      vs("layout(location = 0) in vec3 pos;\n"
         "layout(location = 0) out vec2 uv;\n"
         "void main() { gl_Position = vec4(pos, 1.0); uv = pos.xy * vec2(0.5, -0.5) + 0.5; }\n",
         POS_ONLY));
  dev->SetPixelShader(ps(PS_SAMPLE_UV));
  dev->SetTexture(0, tex);
  for (D3DSAMPLERSTATETYPE s : {D3DSAMP_MINFILTER, D3DSAMP_MAGFILTER}) dev->SetSamplerState(0, s, D3DTEXF_LINEAR);
  // Clamping keeps the first row from blending with the opposite edge of the texture.
  for (D3DSAMPLERSTATETYPE s : {D3DSAMP_ADDRESSU, D3DSAMP_ADDRESSV}) dev->SetSamplerState(0, s, D3DTADDRESS_CLAMP);
  fullScreen();
  std::vector<BYTE> px = read(level0(rt));
  int wrong = 0;
  // The mask picks the blue byte, which is 0 or 254 in the source; alpha is FF or FE there and
  // would not average to 127.
  for (UINT y = 1; y < n; y++)  // row 0 samples the clamped edge
    for (UINT x = 0; x < n; x++) wrong += (at<uint32_t>(px, n, x, y) & 0xFF) != 127;
  EXPECT_EQ(wrong, 0) << "row 1 reads " << (at<uint32_t>(px, n, 0, 1) & 0xFF);
}

// Edges through pixel centres follow D3D9's top-left rule: a quad from
// (2, 2) to (6, 6) in D3D9 pixel positions covers pixels 2-5 both ways.
TEST_F(GlDevice, EdgesThroughPixelCentresFollowTheTopLeftRule) {
  IDirect3DTexture9* rt = target(8, 8);
  dev->SetRenderTarget(0, level0(rt));
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
  // Maps D3D9 pixel positions on the 8 x 8 target to clip space: 2 becomes -0.5 and 6 becomes 0.5.
  // The quad's edges then run exactly through pixel centres.
  dev->SetVertexShader(
      vs("layout(location = 0) in vec3 pos;\n"
         "void main() { gl_Position = vec4(pos.x / 4.0 - 1.0, 1.0 - pos.y / 4.0, 0.0, 1.0); }\n",
         POS_ONLY));
  dev->SetPixelShader(ps(PS_C0));
  psConst(0, 1, 1, 1, 1);
  const float quad[12] = {2, 2, 0, 6, 2, 0, 2, 6, 0, 6, 6, 0};
  dev->SetFVF(D3DFVF_XYZ);
  ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, 12), D3D_OK);
  std::vector<BYTE> px = read(level0(rt));
  // Builds a picture of the coverage, so that a failure prints the shape actually drawn. The left
  // and top edges include their pixels while the right and bottom edges leave out column 6 and row
  // 6. A gap along the shared diagonal would show as a dot.
  std::string rows;
  for (UINT y = 0; y < 8; y++) {
    for (UINT x = 0; x < 8; x++) rows += at<uint32_t>(px, 8, x, y) == 0xFFFFFFFFu ? '#' : '.';
    rows += '\n';
  }
  EXPECT_EQ(rows,
            "........\n"
            "........\n"
            "..####..\n"
            "..####..\n"
            "..####..\n"
            "..####..\n"
            "........\n"
            "........\n");
}

}  // namespace

namespace {

// D3D9 links stages by semantic; a pixel input the vertex shader does not
// write reads zero.
TEST_F(GlDevice, PixelInputsTheVertexShaderDoesNotWriteReadZero) {
  IDirect3DTexture9* rt = target(4, 4, D3DFMT_A32B32G32R32F);
  dev->SetRenderTarget(0, level0(rt));
  // White is 1 in all four channels, so the zeros expected below must come from the draw.
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0);
  dev->SetVertexShader(
      vs("layout(location = 0) in vec3 pos;\n"
         "layout(location = 2) out vec2 written;\n"
         "void main() { gl_Position = vec4(pos, 1.0); written = vec2(0.25, 0.5); }\n",
         POS_ONLY));
  // Locations 5 and 7 have no matching output, one of them being flat. The sum in the third
  // channel covers both, and missing.w must be 0 as well, unlike a vertex input without an
  // element, whose w reads 1.
  dev->SetPixelShader(
      ps("layout(location = 2) in vec2 written;\n"
         "layout(location = 5) in vec4 missing;\n"
         "layout(location = 7) flat in float flatMissing;\n"
         "layout(location = 0) out vec4 o;\n"
         "void main() { o = vec4(written, missing.y + flatMissing, missing.w); }\n"));
  fullScreen();
  std::vector<BYTE> px = read(level0(rt));
  const float* c = (const float*)px.data();
  EXPECT_EQ(c[0], 0.25f);
  EXPECT_EQ(c[1], 0.5f);
  EXPECT_EQ(c[2], 0.0f);
  EXPECT_EQ(c[3], 0.0f);
}

// A pair GL cannot link is an error of the draw, never a silent no-op.
TEST_F(GlDevice, APairThatCannotLinkFailsItsDraws) {
  IDirect3DTexture9* rt = target(4, 4);
  dev->SetRenderTarget(0, level0(rt));
  dev->SetVertexShader(
      vs("layout(location = 0) in vec3 pos;\n"
         "layout(location = 1) out vec2 v;\n"
         "void main() { gl_Position = vec4(pos, 1.0); v = pos.xy; }\n",
         POS_ONLY));
  // An integer input is paired with the float output at location 1, a difference in base type that
  // GL will not link.
  dev->SetPixelShader(
      ps("layout(location = 1) flat in ivec2 v;\n"
         "layout(location = 0) out vec4 o;\n"
         "void main() { o = vec4(v, 0.0, 1.0); }\n"));
  // The strip's winding is clockwise on screen, so the last draw in this test is not lost to
  // culling.
  static const float quad[12] = {-1, -1, 0, -1, 1, 0, 1, -1, 0, 1, 1, 0};
  dev->SetFVF(D3DFVF_XYZ);
  EXPECT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, 12), D3DERR_INVALIDCALL);
  EXPECT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, 12), D3DERR_INVALIDCALL);  // and stays one
  // The same vertex shader with a matching pixel shader must draw again: the error belongs to the
  // pair and leaves the device usable.
  dev->SetPixelShader(ps(PS_C0));
  psConst(0, 1, 1, 1, 1);
  EXPECT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, 12), D3D_OK);
  EXPECT_EQ(at<uint32_t>(read(level0(rt)), 4, 2, 2), 0xFFFFFFFFu);
}

}  // namespace

namespace {

// Fills a plain surface through a lock and stretches it to twice its size with point filtering, so
// each texel becomes a 2 x 2 block of the target.
TEST_F(GlDevice, ADefaultPoolPlainSurfaceIsAStretchRectSource) {
  IDirect3DSurface9* plain = nullptr;
  ASSERT_EQ(dev->CreateOffscreenPlainSurface(4, 4, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &plain, nullptr), D3D_OK);
  keep(plain);
  std::vector<uint32_t> texels(16);
  // The factor keeps the 16 colours distinct, and even at i = 15 the bytes are 225, 165 and 105,
  // so none carries into the next.
  for (UINT i = 0; i < 16; i++) texels[i] = 0xFF000000u | (i * 0x0F0B07u);
  D3DLOCKED_RECT lr;
  ASSERT_EQ(plain->LockRect(&lr, nullptr, 0), D3D_OK);
  // Copies row by row because Pitch may be larger than the 16 bytes of a row.
  for (UINT y = 0; y < 4; y++) memcpy((BYTE*)lr.pBits + y * lr.Pitch, &texels[y * 4], 16);
  plain->UnlockRect();
  IDirect3DTexture9* rt = target(8, 8);
  ASSERT_EQ(dev->StretchRect(plain, nullptr, level0(rt), nullptr, D3DTEXF_POINT), D3D_OK);
  std::vector<BYTE> px = read(level0(rt));
  EXPECT_EQ(at<uint32_t>(px, 8, 0, 0), texels[0]);
  // Halving the target position gives the source texel: (7, 1) reads (3, 0), index 3, and (2, 6)
  // reads (1, 3), index 13.
  EXPECT_EQ(at<uint32_t>(px, 8, 7, 1), texels[3]);
  EXPECT_EQ(at<uint32_t>(px, 8, 2, 6), texels[13]);
}

}  // namespace

namespace {

// An automatic chain shows as one level, and sampling its smaller levels
// reads what level 0 holds, whether it was locked or rendered to.
TEST_F(GlDevice, AutomaticMipChainsFollowLevel0) {
  IDirect3DTexture9* managed = nullptr;
  ASSERT_EQ(dev->CreateTexture(4, 4, 0, D3DUSAGE_AUTOGENMIPMAP, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &managed, nullptr),
            D3D_OK);
  keep(managed);
  EXPECT_EQ(managed->GetLevelCount(), 1u);
  std::vector<uint32_t> checker(16);
  // Half of the texels are 0 and half are 254 in each channel, alpha included, so a correctly
  // averaged level holds about 127. Level 0 itself contains no such value.
  for (UINT i = 0; i < 16; i++) checker[i] = ((i + i / 4) % 2) ? 0xFEFEFEFEu : 0x00000000u;
  fill(managed, checker.data(), 64);
  IDirect3DTexture9* drawn = nullptr;
  ASSERT_EQ(dev->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET | D3DUSAGE_AUTOGENMIPMAP, D3DFMT_A8R8G8B8,
                               D3DPOOL_DEFAULT, &drawn, nullptr),
            D3D_OK);
  keep(drawn);
  // Here level 0 is filled by the device through a clear and not by a lock, so its smaller levels
  // have to follow rendering too.
  dev->SetRenderTarget(0, level0(drawn));
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0);

  IDirect3DTexture9* rt = target(1, 1);
  dev->SetRenderTarget(0, level0(rt));
  dev->SetVertexShader(vs(VS_PASS, POS_ONLY));
  // A level of detail of 10 is beyond both chains, so it is clamped to the smallest level, which
  // is 1 x 1.
  dev->SetPixelShader(
      ps("layout(binding = 0) uniform sampler2D s0;\n"
         "layout(location = 0) out vec4 o;\n"
         "void main() { o = textureLod(s0, vec2(0.5), 10.0); }\n"));
  // The default mip filter, NONE, would keep sampling on level 0 and the smaller levels would go
  // untested.
  dev->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_POINT);
  dev->SetTexture(0, managed);
  fullScreen();
  uint32_t smallest = at<uint32_t>(read(level0(rt)), 1, 0, 0);
  EXPECT_NEAR((int)(smallest & 0xFF), 127, 1);
  EXPECT_NEAR((int)(smallest >> 24), 127, 1);
  dev->SetTexture(0, drawn);
  fullScreen();
  EXPECT_EQ(at<uint32_t>(read(level0(rt)), 1, 0, 0), 0xFF00FF00u);
}

}  // namespace

namespace {

// The first half draws the same constant with sRGB encoding on and then off. The second half
// samples one texture with decoding on and then off. Alpha must stay linear throughout.
TEST_F(GlDevice, SrgbWritesEncodeAndSrgbSamplersDecode) {
  IDirect3DTexture9* rt = target(4, 4);
  dev->SetRenderTarget(0, level0(rt));
  dev->SetVertexShader(vs(VS_PASS, POS_ONLY));
  dev->SetPixelShader(ps(PS_C0));
  psConst(0, 0.5f, 0.5f, 0.5f, 0.5f);
  dev->SetRenderState(D3DRS_SRGBWRITEENABLE, TRUE);
  fullScreen();
  uint32_t encoded = at<uint32_t>(read(level0(rt)), 4, 1, 1);
  EXPECT_NEAR((int)(encoded & 0xFF), 188, 1);  // 0.5 in sRGB
  EXPECT_EQ(encoded >> 24, 128u);              // alpha stays linear
  dev->SetRenderState(D3DRS_SRGBWRITEENABLE, FALSE);
  fullScreen();
  EXPECT_EQ(at<uint32_t>(read(level0(rt)), 4, 1, 1), 0x80808080u);

  IDirect3DTexture9* tex = texture(4, 4, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
  // 0xBC is 188, the encoded form of about 0.5, and alpha 0x80 is 128.
  std::vector<uint32_t> texels(16, 0x80BCBCBCu);
  fill(tex, texels.data(), 64);
  // A float target shows the decoded value without rounding it to 8 bits again.
  IDirect3DTexture9* linear = target(1, 1, D3DFMT_A32B32G32R32F);
  dev->SetRenderTarget(0, level0(linear));
  dev->SetPixelShader(
      ps("layout(binding = 0) uniform sampler2D s0;\n"
         "layout(location = 0) out vec4 o;\n"
         "void main() { o = texture(s0, vec2(0.5)); }\n"));
  dev->SetTexture(0, tex);
  // Decoding is a sampler state, so the same texture must give 0.503 with it and 188 / 255, about
  // 0.737, without it.
  for (DWORD srgb : {TRUE, FALSE}) {
    dev->SetSamplerState(0, D3DSAMP_SRGBTEXTURE, srgb);
    fullScreen();
    std::vector<BYTE> px = read(level0(linear));
    const float* c = (const float*)px.data();
    EXPECT_NEAR(c[0], srgb ? 0.5029f : 188 / 255.0f, 0.002f) << "sRGB read " << srgb;
    EXPECT_NEAR(c[3], 128 / 255.0f, 0.002f);
  }
}

// Vertical stripes squeezed 16 times vertically: plain trilinear filtering
// takes a small level (grey here), anisotropic filtering of degree 16 keeps
// level 0 and its stripes.
TEST_F(GlDevice, AnisotropyAppliesUnderAnisotropicFiltering) {
  const UINT n = 64;
  IDirect3DTexture9* tex = nullptr;
  ASSERT_EQ(dev->CreateTexture(n, n, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr), D3D_OK);
  keep(tex);
  // Writes each level by hand down to 1 x 1: stripes 8 texels wide in level 0 and flat grey in the
  // others. The contrast read back thus tells which level was sampled.
  for (UINT level = 0, size = n; level < tex->GetLevelCount(); level++, size /= 2) {
    D3DLOCKED_RECT lr;
    ASSERT_EQ(tex->LockRect(level, &lr, nullptr, 0), D3D_OK);
    for (UINT y = 0; y < size; y++)
      for (UINT x = 0; x < size; x++)
        ((uint32_t*)((BYTE*)lr.pBits + y * lr.Pitch))[x] =
            level ? 0xFF808080u : (x / 8 % 2 ? 0xFFFFFFFFu : 0xFF000000u);
    tex->UnlockRect(level);
  }
  IDirect3DTexture9* rt = target(32, 32);
  dev->SetRenderTarget(0, level0(rt));
  // Over 32 pixels u covers half of 64 texels, one texel per pixel, while v covers 8 * 64 = 512
  // texels, 16 per pixel. Trilinear filtering goes by the larger step and picks level log2(16) =
  // 4; degree 16 can follow the smaller one to level 0.
  dev->SetVertexShader(
      vs("layout(location = 0) in vec3 pos;\n"
         "layout(location = 0) out vec2 uv;\n"
         "void main() { gl_Position = vec4(pos, 1.0); uv = (pos.xy * 0.5 + 0.5) * vec2(0.5, 8.0); }\n",
         POS_ONLY));
  dev->SetPixelShader(ps(PS_SAMPLE_UV));
  dev->SetTexture(0, tex);
  dev->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
  dev->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
  dev->SetSamplerState(0, D3DSAMP_MAXANISOTROPY, 16);
  // Draws with the given minification filter and returns the spread between the darkest and
  // brightest pixel of row 16. Stripes give a large spread, grey one near 0.
  auto contrast = [&](DWORD minFilter) {
    dev->SetSamplerState(0, D3DSAMP_MINFILTER, minFilter);
    fullScreen();
    std::vector<BYTE> px = read(level0(rt));
    int lo = 255, hi = 0;
    for (UINT x = 0; x < 32; x++) {
      int v = (int)(at<uint32_t>(px, 32, x, 16) & 0xFF);
      lo = v < lo ? v : lo;
      hi = v > hi ? v : hi;
    }
    return hi - lo;
  };
  int linear = contrast(D3DTEXF_LINEAR);  // the limit is ignored under LINEAR
  int anisotropic = contrast(D3DTEXF_ANISOTROPIC);
  EXPECT_GT(anisotropic, linear + 32) << "linear " << linear << ", anisotropic " << anisotropic;
}

}  // namespace

namespace {

// HLSL pixel shaders often read fewer components of a semantic than the
// vertex shader writes; D3D9 links them all the same.
TEST_F(GlDevice, PixelInputsMayReadFewerComponentsThanWritten) {
  IDirect3DTexture9* rt = target(4, 4, D3DFMT_A32B32G32R32F);
  dev->SetRenderTarget(0, level0(rt));
  // Only the width differs from the reader's side, vec4 against vec2, while the base type is the
  // same. The pair must link and pass on the first two components.
  dev->SetVertexShader(
      vs("layout(location = 0) in vec3 pos;\n"
         "layout(location = 3) out vec4 wide;\n"
         "void main() { gl_Position = vec4(pos, 1.0); wide = vec4(0.25, 0.5, 0.75, 1.0); }\n",
         POS_ONLY));
  dev->SetPixelShader(
      ps("layout(location = 3) in vec2 wide;\n"
         "layout(location = 0) out vec4 o;\n"
         "void main() { o = vec4(wide, 0.0, 1.0); }\n"));
  fullScreen();
  std::vector<BYTE> px = read(level0(rt));
  const float* c = (const float*)px.data();
  EXPECT_EQ(c[0], 0.25f);
  EXPECT_EQ(c[1], 0.5f);
}

}  // namespace
