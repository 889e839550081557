#include "renderer/texture.h"
#include "tests/renderer/null_renderer.h"

using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

namespace {

TEST_F(NullRenderer, ScreenSizeTextureFollowsTheBackBuffer) {
  Texture* t = create_screen_rt_texture();
  ASSERT_NE(t, nullptr);
  // Width 0 stays in the record before and after the resize; the real size has to be read from
  // tex, which goes from 64 to 100 texels wide.
  EXPECT_EQ(t->width, 0);
  EXPECT_EQ(t->tex->width, 64u);
  ASSERT_TRUE(resize_d3d(100, 50, false, false));
  EXPECT_EQ(t->width, 0);
  ASSERT_NE(t->tex, nullptr);
  EXPECT_EQ(t->tex->width, 100u);
  EXPECT_EQ(t->tex->height, 50u);
  destroy_texture(t);
}

TEST_F(NullRenderer, ManagedTexturesSurviveAResetUntouched) {
  Texture* managed = create_managed_texture(4, 4);
  IDirect3DTexture9* before = managed->tex;
  ASSERT_TRUE(resize_d3d(0, 0, false, true));
  EXPECT_EQ(managed->tex, before);
  destroy_texture(managed);
}

// Slots are searched from the start of the table, so the order in which records were freed does
// not matter.
TEST_F(NullRenderer, TheTableHasRoomFor1000AndReusesTheLowestFree) {
  std::vector<Texture*> all;
  for (int i = 0; i < MAX_TEXTURES; i++) all.push_back(create_managed_texture(1, 1));
  ASSERT_NE(all.back(), nullptr);
  CaptureStdout();
  EXPECT_EQ(create_managed_texture(1, 1), nullptr);
  EXPECT_EQ(GetCapturedStdout(), "reached MAX_TEXTURES\n");
  destroy_texture(all[500]);
  destroy_texture(all[7]);
  // Record 500 was freed before 7, yet 7 comes back first and 500 second.
  EXPECT_EQ(create_managed_texture(1, 1), all[7]);
  EXPECT_EQ(create_managed_texture(1, 1), all[500]);
  // Both freed records are in use again by now, so this loop destroys every record exactly once.
  for (Texture* t : all) destroy_texture(t);
}

TEST_F(NullRenderer, AFailedCreationUsesNoRecord) {
  Texture* a = create_managed_texture(2, 2);
  destroy_texture(a);
  // The count is 1, so the very next CreateTexture call fails.
  dx9::fail_nth(dx9::Op::CreateTexture, 1, D3DERR_OUTOFVIDEOMEMORY);
  CaptureStdout();
  EXPECT_EQ(create_managed_texture(2, 2), nullptr);
  EXPECT_EQ(GetCapturedStdout(), "error creating texture (code 0x8876017C)\n");
  // Getting the same record as before shows that the failed call left it free.
  EXPECT_EQ(create_managed_texture(2, 2), a);
  destroy_texture(a);
}

TEST_F(NullRenderer, AFailedRecreationKeepsTheRecord) {
  // Format code 6 is D3DFMT_R32F, which the recreated texture must still have at the end.
  Texture* rt = create_rt_texture(8, 8, 6);
  dx9::fail_nth(dx9::Op::CreateTexture, 1, D3DERR_OUTOFVIDEOMEMORY);
  CaptureStdout();
  ASSERT_TRUE(resize_d3d(0, 0, false, true));
  EXPECT_NE(GetCapturedStdout().find("error recreating texture (code 0x8876017C)\n"), std::string::npos);
  // The record must stay in use with a null tex: that is how the next reset still finds it and can
  // try again.
  EXPECT_TRUE(rt->used);
  EXPECT_EQ(rt->tex, nullptr);
  ASSERT_TRUE(resize_d3d(0, 0, false, true));  // retried at the next reset
  EXPECT_NE(rt->tex, nullptr);
  EXPECT_EQ(rt->tex->format, D3DFMT_R32F);
  destroy_texture(rt);
}

TEST_F(NullRenderer, AddressCodesInheritFromTheCoordinateBefore) {
  // The codes given for u, v and w, then the D3D address modes expected for them.
  struct Case {
    int u, v, w;
    DWORD au, av, aw;
  };
  const DWORD W = D3DTADDRESS_WRAP, C = D3DTADDRESS_CLAMP, B = D3DTADDRESS_BORDER;
  // A negative code repeats the mode of the coordinate before it: {3, 2, -7} gives clamp for 3,
  // border for 2, and border again for -7. Codes 1, 3 and 5 all clamp.
  const Case cases[] = {
      {0, -1, -1, W, W, W}, {1, 0, -1, C, W, W}, {5, -1, -1, C, C, C}, {2, -1, 0, B, B, W}, {3, 2, -7, C, B, B}};
  for (const Case& c : cases) {
    set_texture_address(4, c.u, c.v, c.w);
    DWORD u, v, w;
    d3d->GetSamplerState(4, D3DSAMP_ADDRESSU, &u);
    d3d->GetSamplerState(4, D3DSAMP_ADDRESSV, &v);
    d3d->GetSamplerState(4, D3DSAMP_ADDRESSW, &w);
    EXPECT_EQ(u, c.au) << c.u << "," << c.v << "," << c.w;
    EXPECT_EQ(v, c.av) << c.u << "," << c.v << "," << c.w;
    EXPECT_EQ(w, c.aw) << c.u << "," << c.v << "," << c.w;
  }
}

TEST_F(NullRenderer, DefaultSamplersAreLinearAndClamped) {
  // Sampler 15 gets wrap addressing first, so clamp after the reset proves that the defaults are
  // set again and not merely left over.
  set_texture_filter(15, false);
  set_texture_address(15, 0, -1, -1);
  ASSERT_TRUE(resize_d3d(0, 0, false, true));
  for (DWORD s : {0u, 15u}) {
    for (D3DSAMPLERSTATETYPE t : {D3DSAMP_MAGFILTER, D3DSAMP_MINFILTER, D3DSAMP_MIPFILTER}) {
      DWORD v;
      d3d->GetSamplerState(s, t, &v);
      EXPECT_EQ(v, (DWORD)D3DTEXF_LINEAR);
    }
    DWORD a;
    d3d->GetSamplerState(s, D3DSAMP_ADDRESSW, &a);
    EXPECT_EQ(a, (DWORD)D3DTADDRESS_CLAMP);
  }
}

TEST_F(NullRenderer, RenderTargetFormatCodesAndBlending) {
  // Indexed by format code; the codes at both ends, 0 and 9, have no format.
  const D3DFORMAT expect[] = {D3DFMT_UNKNOWN,       D3DFMT_A8R8G8B8,      D3DFMT_G16R16, D3DFMT_R16F,
                              D3DFMT_G16R16F,       D3DFMT_A16B16G16R16F, D3DFMT_R32F,   D3DFMT_G32R32F,
                              D3DFMT_A32B32G32R32F, D3DFMT_UNKNOWN};
  for (int code = 0; code <= 9; code++) EXPECT_EQ(rt_format_code_to_d3d(code), expect[code]) << code;
  EXPECT_TRUE(supports_rt_blending(5));
  EXPECT_FALSE(supports_rt_blending(9));
  dx9::faults().rtBlending = false;
  EXPECT_FALSE(supports_rt_blending(5));
}

TEST_F(NullRenderer, LocksGiveLevel0WithItsPitch) {
  Texture* t = create_managed_texture(16, 4);
  int pitch = 0;
  void* bits = lock_texture(t, &pitch, true);
  ASSERT_NE(bits, nullptr);
  // 16 texels of 4 bytes each make a pitch of 64.
  EXPECT_EQ(pitch, 64);
  unlock_texture(t);
  Texture* rt = create_rt_texture(4, 4, 1);
  CaptureStdout();
  // A failed lock returns null and prints the HRESULT, here D3DERR_INVALIDCALL, and needs no
  // unlock.
  EXPECT_EQ(lock_texture(rt, &pitch, false), nullptr);
  EXPECT_EQ(GetCapturedStdout(), "error locking texture (code 0x8876086C)\n");
  EXPECT_EQ(lock_texture(nullptr, &pitch, false), nullptr);
  destroy_texture(t);
  destroy_texture(rt);
}

}  // namespace
