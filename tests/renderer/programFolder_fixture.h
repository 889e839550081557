// A private program folder as `app_path` and a bare device on the null
// executor as `d3d`, for the tests of what the renderer loads from files.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <string>

#include "foundation/platform.h"
#include "platform/dx9/dx9_layer.h"
#include "renderer/d3d_misc.h"

class ProgramFolderTest : public ::testing::Test {
 protected:
  std::string folder;  // with its trailing '/'
  char savedAppPath[sizeof(app_path)];
  IDirect3D9* object = nullptr;

  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    char pattern[] = "/tmp/quill_program_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = std::string(pattern) + "/";
    memcpy(savedAppPath, app_path, sizeof(app_path));
    strcpy(app_path, folder.c_str());
    dx9::select_backend(dx9::Backend::Null);
    dx9::reset_faults();
    object = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(object, nullptr);
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = 64;
    pp.BackBufferHeight = 32;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.Windowed = TRUE;
    ASSERT_EQ(object->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &d3d), D3D_OK);
  }

  void TearDown() override {
    if (d3d) d3d->Release();
    d3d = nullptr;
    if (object) object->Release();
    memcpy(app_path, savedAppPath, sizeof(app_path));
    system(("rm -rf '" + folder + "'").c_str());
  }
};
