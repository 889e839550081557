/*
 * Checks what ends up in the memory of textures, surfaces and buffers: lock rules and pitches,
 * level sizes, initial contents, clears, copies and the front buffer image. Many tests compare
 * against the shadow bytes directly or through pixel(), so they depend on the layout as well as on
 * return codes. The last tests cover format support, shaders made from blobs and automatic mip
 * chains. Settings changed through faults() must be in place before the call that reads them.
 */
#include "tests/platform_dx9/null_device.h"

namespace {

struct LockCase {
  const char* name;
  UINT w, h;
  DWORD usage;
  D3DFORMAT format;
  D3DPOOL pool;
  HRESULT result;
  // Bytes from one row to the next, or from one row of 4x4 blocks to the next for DXT formats.
  // Unused when the lock is refused.
  INT pitch;
};

// Pitches are packed: 6 L8 pixels give 6, not 8. A 16-pixel DXT row has 4 blocks, so DXT1 gives 4
// * 8 = 32 and DXT5 gives 4 * 16 = 64. In the default pool only the dynamic texture can be locked.
const LockCase lock_cases[] = {
    {"managed ARGB", 8, 4, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3D_OK, 32},
    {"managed L8", 6, 4, 0, D3DFMT_L8, D3DPOOL_MANAGED, D3D_OK, 6},
    {"DXT1 row of blocks", 16, 8, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, D3D_OK, 32},
    {"DXT5 row of blocks", 16, 8, 0, D3DFMT_DXT5, D3DPOOL_MANAGED, D3D_OK, 64},
    {"float RGBA", 4, 4, 0, D3DFMT_A32B32G32R32F, D3DPOOL_MANAGED, D3D_OK, 64},
    {"dynamic default", 8, 8, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, D3D_OK, 32},
    {"render target", 8, 8, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, D3DERR_INVALIDCALL, 0},
    {"static default", 8, 8, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, D3DERR_INVALIDCALL, 0},
};

TEST_F(NullDevice, TextureLocksFollowPoolAndUsage) {
  for (const LockCase& c : lock_cases) {
    IDirect3DTexture9* t = texture(c.w, c.h, c.usage, c.format, c.pool);
    D3DLOCKED_RECT lr{};
    EXPECT_EQ(t->LockRect(0, &lr, nullptr, D3DLOCK_NOSYSLOCK), c.result) << c.name;
    if (c.result == D3D_OK) {
      EXPECT_EQ(lr.Pitch, c.pitch) << c.name;
      EXPECT_EQ(t->LockRect(0, &lr, nullptr, 0), D3DERR_INVALIDCALL) << c.name << ": locked twice";
      EXPECT_EQ(t->UnlockRect(0), D3D_OK);
    }
    // Nothing is locked at this point on either path: the lock was refused, or it was already
    // undone above. One unlock too many is an error, not a no-op.
    EXPECT_EQ(t->UnlockRect(0), D3DERR_INVALIDCALL) << c.name;
    t->Release();
  }
}

TEST_F(NullDevice, LevelsHalveDownToOnePixel) {
  // The final 0 asks for the full chain: 16x4, 8x2, 4x1, 2x1 and 1x1, five levels.
  IDirect3DTexture9* t = texture(16, 4, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, 0);
  ASSERT_EQ(t->GetLevelCount(), 5u);
  // A block is 8 bytes and partial blocks count as whole. 16x4 has 4 blocks and 8x2 has 2; the
  // three smaller levels still need one each, so the size stops falling at 8.
  const UINT bytes[] = {32, 16, 8, 8, 8};
  for (UINT i = 0; i < 5; i++) EXPECT_EQ(t->surfaces[i]->shadow.size(), bytes[i]) << "level " << i;
  t->Release();
}

TEST_F(NullDevice, SubRectangleLockPointsIntoTheLevel) {
  IDirect3DTexture9* t = texture(8, 8, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
  D3DLOCKED_RECT lr;
  RECT r{2, 3, 4, 5};
  ASSERT_EQ(t->LockRect(0, &lr, &r, 0), D3D_OK);
  // Row 3 at a pitch of 32 plus 2 pixels of 4 bytes gives 104. The pitch remains that of the full
  // level, not of the locked rectangle.
  EXPECT_EQ((BYTE*)lr.pBits - t->surfaces[0]->shadow.data(), 3 * 32 + 2 * 4);
  t->UnlockRect(0);
  // The right edge 9 is one past the 8-pixel width; the other three edges are valid.
  RECT outside{4, 4, 9, 5};
  EXPECT_EQ(t->LockRect(0, &lr, &outside, 0), D3DERR_INVALIDCALL);
  t->Release();
}

TEST_F(NullDevice, BufferLocksCoverTheRequestedRange) {
  IDirect3DVertexBuffer9* vb = nullptr;
  ASSERT_EQ(dev->CreateVertexBuffer(100, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &vb, nullptr), D3D_OK);
  void* p = nullptr;
  // A size of 0 means up to the end of the buffer, both here and for the nested lock at 40.
  ASSERT_EQ(vb->Lock(0, 0, &p, 0), D3D_OK);
  EXPECT_EQ(p, vb->shadow.data());
  ASSERT_EQ(vb->Lock(40, 0, &p, 0), D3D_OK);  // nested locks are allowed
  EXPECT_EQ((BYTE*)p - vb->shadow.data(), 40);
  EXPECT_EQ(vb->Unlock(), D3D_OK);
  EXPECT_EQ(vb->Unlock(), D3D_OK);
  // Two locks allow two unlocks, so the third fails.
  EXPECT_EQ(vb->Unlock(), D3DERR_INVALIDCALL);
  // The start is inside but 90 + 20 = 110 passes the end at 100.
  EXPECT_EQ(vb->Lock(90, 20, &p, 0), D3DERR_INVALIDCALL);
  vb->Release();
}

// Default-pool memory starts undefined in Direct3D 9. Filling it with a known non-zero byte makes
// code that reads before writing visible, while the managed buffer starts at zero.
TEST_F(NullDevice, NewDefaultPoolContentsArePoisoned) {
  IDirect3DVertexBuffer9* dyn = nullptr;
  IDirect3DVertexBuffer9* stat = nullptr;
  dev->CreateVertexBuffer(8, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &dyn, nullptr);
  dev->CreateVertexBuffer(8, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &stat, nullptr);
  EXPECT_EQ(dyn->shadow[0], dx9::POISON);
  EXPECT_EQ(stat->shadow[0], 0);
  dyn->Release();
  stat->Release();
}

TEST_F(NullDevice, ClearFillsTheViewportOfEveryTarget) {
  IDirect3DTexture9* a = texture(8, 8, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT);
  IDirect3DTexture9* b = texture(8, 8, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT);
  dev->SetRenderTarget(0, level0(a));
  dev->SetRenderTarget(1, level0(b));
  // The viewport still covers the whole 8x8 target here, so this lays down the background for the
  // smaller clear.
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0x11223344, 1.0f, 0);
  D3DVIEWPORT9 vp{2, 2, 3, 3, 0, 1};
  dev->SetViewport(&vp);
  // Clear ignores the colour write mask, so the green must still arrive with all channels
  // disabled.
  dev->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0);
  // The viewport covers pixels 2 to 4, since 2 + 3 = 5 is excluded. The four samples sit just
  // inside and just outside two opposite corners, in both targets.
  for (IDirect3DSurface9* s : {level0(a), level0(b)}) {
    EXPECT_EQ(pixel(s, 1, 1), 0x11223344u);
    EXPECT_EQ(pixel(s, 2, 2), 0xFF00FF00u);
    EXPECT_EQ(pixel(s, 4, 4), 0xFF00FF00u);
    EXPECT_EQ(pixel(s, 5, 4), 0x11223344u);
  }
  dev->SetRenderTarget(0, dev->backBuffer);
  dev->SetRenderTarget(1, nullptr);
  a->Release();
  b->Release();
}

TEST_F(NullDevice, StretchRectCopiesAndScalesNearest) {
  IDirect3DTexture9* src = texture(2, 2, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT);
  IDirect3DTexture9* dst = texture(4, 4, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT);
  uint32_t px[4] = {1, 2, 3, 4};
  // Two rows of two 4-byte pixels make 16 bytes, with no padding between the rows.
  memcpy(level0(src)->shadow.data(), px, 16);
  ASSERT_EQ(dev->StretchRect(level0(src), nullptr, level0(dst), nullptr, D3DTEXF_POINT), D3D_OK);
  // Doubling the size maps a target pixel to half its coordinates, rounded down: (3, 0) reads (1,
  // 0), which is 2, and (1, 3) reads (0, 1), which is 3.
  EXPECT_EQ(pixel(level0(dst), 0, 0), 1u);
  EXPECT_EQ(pixel(level0(dst), 3, 0), 2u);
  EXPECT_EQ(pixel(level0(dst), 1, 3), 3u);
  EXPECT_EQ(pixel(level0(dst), 2, 2), 4u);
  IDirect3DTexture9* managed = texture(4, 4, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
  // Both surfaces must be in the default pool, so the managed one is refused first as the
  // destination and then as the source.
  EXPECT_EQ(dev->StretchRect(level0(src), nullptr, level0(managed), nullptr, D3DTEXF_POINT), D3DERR_INVALIDCALL);
  EXPECT_EQ(dev->StretchRect(level0(managed), nullptr, level0(dst), nullptr, D3DTEXF_POINT), D3DERR_INVALIDCALL);
  src->Release();
  dst->Release();
  managed->Release();
}

struct FrontCase {
  int x, y;
  uint32_t atOrigin;  // display pixel (0, 0)
  uint32_t atCorner;  // display pixel (dispW - 1, dispH - 1)
};

TEST_F(NullDevice, FrontBufferShowsThePresentedImageAtTheWindowPosition) {
  dx9::FaultScript& f = dx9::faults();
  // The display, 80x40, is larger than the 64x32 back buffer, so black shows around the window.
  f.display = {80, 40, 60, D3DFMT_X8R8G8B8};
  f.overrideWindowPos = true;
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0x000000FF, 1.0f, 0);  // alpha comes back as 255
  dev->Present(nullptr, nullptr, nullptr, nullptr);
  const uint32_t black = 0xFF000000u;
  // At (-60, -30) the image still covers the origin, as it reaches x = 3 and y = 1. At (20, 10) it
  // runs past the far corner (79, 39). At (100, 0) it is wholly off the display.
  const FrontCase cases[] = {
      {0, 0, 0xFF0000FF, black}, {-60, -30, 0xFF0000FF, black}, {20, 10, black, 0xFF0000FF}, {100, 0, black, black}};
  IDirect3DSurface9* s = nullptr;
  ASSERT_EQ(dev->CreateOffscreenPlainSurface(80, 40, D3DFMT_A8R8G8B8, D3DPOOL_SCRATCH, &s, nullptr), D3D_OK);
  for (const FrontCase& c : cases) {
    f.windowX = c.x;
    f.windowY = c.y;
    ASSERT_EQ(dev->GetFrontBufferData(0, s), D3D_OK);
    EXPECT_EQ(pixel(s, 0, 0), c.atOrigin) << c.x << "," << c.y;
    EXPECT_EQ(pixel(s, 79, 39), c.atCorner) << c.x << "," << c.y;
  }
  s->Release();
  // The destination must match the display, not the window: 40 pixels is half the display width.
  IDirect3DSurface9* small = nullptr;
  dev->CreateOffscreenPlainSurface(40, 40, D3DFMT_A8R8G8B8, D3DPOOL_SCRATCH, &small, nullptr);
  EXPECT_EQ(dev->GetFrontBufferData(0, small), D3DERR_INVALIDCALL);
  small->Release();
}

TEST_F(NullDevice, DeclarationsReadBackWithTheEndMarker) {
  D3DVERTEXELEMENT9 e[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                           {0, 12, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
                           D3DDECL_END()};
  IDirect3DVertexDeclaration9* decl = nullptr;
  ASSERT_EQ(dev->CreateVertexDeclaration(e, &decl), D3D_OK);
  UINT n = 0;
  // A null array only asks for the count. It includes the end marker, so two elements give 3 and
  // the caller's array must have room for it.
  decl->GetDeclaration(nullptr, &n);
  ASSERT_EQ(n, 3u);
  D3DVERTEXELEMENT9 back[3];
  decl->GetDeclaration(back, &n);
  EXPECT_EQ(memcmp(back, e, sizeof(e)), 0);
  decl->Release();
}

TEST_F(NullDevice, RenderTargetBlendingFollowsTheFormat) {
  const D3DFORMAT yes[] = {D3DFMT_A8R8G8B8, D3DFMT_G16R16, D3DFMT_R16F, D3DFMT_A32B32G32R32F};
  const D3DFORMAT no[] = {D3DFMT_UNKNOWN, D3DFMT_DXT1, D3DFMT_L8};
  DWORD usage = D3DUSAGE_RENDERTARGET | D3DUSAGE_QUERY_POSTPIXELSHADER_BLENDING;
  for (D3DFORMAT f : yes)
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, usage, D3DRTYPE_TEXTURE, f), D3D_OK) << f;
  for (D3DFORMAT f : no)
    EXPECT_NE(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, usage, D3DRTYPE_TEXTURE, f), D3D_OK) << f;
  // An unknown display format is a bad argument and gets a specific error, while an unsupported
  // combination above only has to differ from D3D_OK.
  EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_UNKNOWN, usage, D3DRTYPE_TEXTURE, D3DFMT_R16F),
            D3DERR_INVALIDCALL);
  // With this switch off, the R16F query that passed in the loop must fail, so callers can be
  // tested on their path without blending.
  dx9::faults().rtBlending = false;
  EXPECT_NE(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, usage, D3DRTYPE_TEXTURE, D3DFMT_R16F), D3D_OK);
}

}  // namespace

#include "platform/d3dcompiler/shaderBlob.h"

namespace {

// The stage stored in the blob decides which create call accepts it, so the same bytes succeed as
// a vertex shader and fail as a pixel shader.
TEST_F(NullDevice, ShadersAreMadeFromBlobsOfTheirOwnStage) {
  d3dc::ShaderBlob blob;
  blob.stage = d3dc::SHADER_STAGE_VERTEX;
  blob.inputs = {{D3DDECLUSAGE_POSITION, 0, 0}, {D3DDECLUSAGE_TEXCOORD, 3, 1}};
  blob.glsl = "#version 450\nvoid main() {}\n";
  std::vector<uint8_t> bytes = d3dc::build_shader_blob(blob);
  IDirect3DVertexShader9* vs = nullptr;
  IDirect3DPixelShader9* ps = nullptr;
  ASSERT_EQ(dev->CreateVertexShader((const DWORD*)bytes.data(), &vs), D3D_OK);
  ASSERT_EQ(vs->source.inputs.size(), 2u);
  EXPECT_EQ(vs->source.inputs[1].usageIndex, 3);
  EXPECT_EQ(vs->source.inputs[1].location, 1);
  EXPECT_EQ(dev->CreatePixelShader((const DWORD*)bytes.data(), &ps), D3DERR_INVALIDCALL);
  bytes[4] = 99;  // another container version
  IDirect3DVertexShader9* old = nullptr;
  EXPECT_EQ(dev->CreateVertexShader((const DWORD*)bytes.data(), &old), D3DERR_INVALIDCALL);
  vs->Release();
}

}  // namespace

namespace {

// With automatic generation the chain is hidden: 64x32 would have 7 levels, but the texture
// reports 1 and refuses level 1. Level counts 0 and 1 are accepted and 3 is not.
TEST_F(NullDevice, AutomaticMipChainsShowOneLevel) {
  IDirect3DTexture9* t = nullptr;
  ASSERT_EQ(dev->CreateTexture(64, 32, 0, D3DUSAGE_AUTOGENMIPMAP, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr),
            D3D_OK);
  EXPECT_EQ(t->GetLevelCount(), 1u);
  IDirect3DSurface9* s = nullptr;
  EXPECT_EQ(t->GetSurfaceLevel(1, &s), D3DERR_INVALIDCALL);
  t->Release();
  ASSERT_EQ(dev->CreateTexture(64, 32, 1, D3DUSAGE_AUTOGENMIPMAP, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr),
            D3D_OK);
  t->Release();
  EXPECT_EQ(dev->CreateTexture(64, 32, 3, D3DUSAGE_AUTOGENMIPMAP, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr),
            D3DERR_INVALIDCALL);
  // Level count 0 was accepted above and the size is a multiple of 4, so the compressed format is
  // what causes the refusal.
  EXPECT_EQ(dev->CreateTexture(64, 32, 0, D3DUSAGE_AUTOGENMIPMAP, D3DFMT_DXT1, D3DPOOL_MANAGED, &t, nullptr),
            D3DERR_INVALIDCALL);
}

}  // namespace
