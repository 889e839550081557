// A device on an application's SDL window: its client area sizes the back
// buffer, Present swaps the window and Reset resizes the back buffer.
#include <SDL.h>
#include <gtest/gtest.h>
#include "platform/dx9/dx9_layer.h"

namespace {

TEST(WindowDevice, TakesTheClientAreaAndPresentsThere) {
  // SDL counts these calls per subsystem, so this one is paired with SDL_QuitSubSystem at the end.
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0);
  SDL_Window* window = SDL_CreateWindow("dx9 test", 0, 0, 40, 24, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  ASSERT_NE(window, nullptr);
  dx9::select_backend(dx9::Backend::Gl);
  dx9::reset_faults();
  IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
  // Width and height stay 0, which asks for the window's client size; CreateDevice writes the
  // 40x24 it chose back into pp, as checked below.
  D3DPRESENT_PARAMETERS pp{};
  pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
  pp.Windowed = TRUE;
  pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
  IDirect3DDevice9* dev = nullptr;
  ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &dev), D3D_OK);
  EXPECT_EQ(pp.BackBufferWidth, 40u);
  EXPECT_EQ(pp.BackBufferHeight, 24u);
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF336699, 1.0f, 0);
  EXPECT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  // Starts from the filled-in pp and changes just the size; the window itself stays at 40x24.
  D3DPRESENT_PARAMETERS bigger = pp;
  bigger.BackBufferWidth = 80;
  bigger.BackBufferHeight = 48;
  EXPECT_EQ(dev->Reset(&bigger), D3D_OK);
  EXPECT_EQ(dev->backBuffer->width, 80u);
  // The device goes before the window it presents to, and the window before SDL's video subsystem.
  dev->Release();
  d3d->Release();
  SDL_DestroyWindow(window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  dx9::select_backend(dx9::Backend::Null);
}

}  // namespace
