// A device on the null executor with a clean fault script, for the core's tests.
#pragma once
#include <gtest/gtest.h>
#include "platform/dx9/dx9_layer.h"

// Fixture with a 64x32 device on the null backend. Unlike the GL fixture it keeps no list of
// objects, so a test releases what it creates.
class NullDevice : public ::testing::Test {
 protected:
  IDirect3D9* d3d = nullptr;
  IDirect3DDevice9* dev = nullptr;
  D3DPRESENT_PARAMETERS pp{};

  void SetUp() override {
    dx9::select_backend(dx9::Backend::Null);
    dx9::reset_faults();
    // The call log and the draw list are shared by the whole process, so entries from an earlier
    // test would otherwise show up in this one.
    dx9::set_call_log(false);
    dx9::call_log().clear();
    dx9::null_draws().clear();
    d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    pp = windowed(64, 32);
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &dev), D3D_OK);
  }

  void TearDown() override {
    dx9::set_call_log(false);
    dx9::set_draw_recording(false);
    if (dev) {
      // A count above 0 means the test left a reference to the device behind.
      EXPECT_EQ(dev->Release(), 0u);
    }
    if (d3d) d3d->Release();
  }

  static D3DPRESENT_PARAMETERS windowed(UINT w, UINT h) {
    D3DPRESENT_PARAMETERS p{};
    p.BackBufferWidth = w;
    p.BackBufferHeight = h;
    p.SwapEffect = D3DSWAPEFFECT_DISCARD;
    p.Windowed = TRUE;
    return p;
  }

  IDirect3DTexture9* texture(UINT w, UINT h, DWORD usage, D3DFORMAT f, D3DPOOL pool, UINT levels = 1) {
    IDirect3DTexture9* t = nullptr;
    EXPECT_EQ(dev->CreateTexture(w, h, levels, usage, f, pool, &t, nullptr), D3D_OK);
    return t;
  }

  // The result is borrowed: do not release it, nor use it after the texture is gone.
  IDirect3DSurface9* level0(IDirect3DTexture9* t) {
    IDirect3DSurface9* s = nullptr;
    EXPECT_EQ(t->GetSurfaceLevel(0, &s), D3D_OK);
    s->Release();  // the texture keeps it alive
    return s;
  }

  static uint32_t pixel(IDirect3DSurface9* s, UINT x, UINT y) {
    uint32_t v;
    // Rows are pitch bytes apart and pixels 4 bytes wide, so this fits 32-bit formats alone. With
    // a pitch of 256, pixel (3, 2) is at byte 2 * 256 + 12 = 524.
    memcpy(&v, s->shadow.data() + (size_t)y * s->pitch + x * 4, 4);
    return v;
  }
};
