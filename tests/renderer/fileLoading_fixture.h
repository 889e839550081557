// A private program folder and a device on the null executor, for the tests
// of the loaders of texture and mesh files.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/platform.h"
#include "platform/dx9/dx9_layer.h"
#include "renderer/d3d_misc.h"
#include "renderer/d3d_vbuf.h"
#include "renderer/texture.h"
#include "tools/fixtures/byteWriter.h"

class FileLoadingTest : public ::testing::Test {
 protected:
  std::string folder;  // with its trailing '/'
  char savedAppPath[sizeof(app_path)];
  IDirect3D9* object = nullptr;

  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    char pattern[] = "/tmp/quill_files_XXXXXX";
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
    ASSERT_EQ(object->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &d3d),
              D3D_OK);
  }

  void TearDown() override {
    release_all_textures();
    release_all_buffers();
    dx9::reset_faults();
    if (d3d)
      d3d->Release();
    d3d = nullptr;
    if (object)
      object->Release();
    memcpy(app_path, savedAppPath, sizeof(app_path));
    system(("rm -rf '" + folder + "'").c_str());
  }

  // Writes a file below the program folder (its folders made as needed);
  // returns the full path.
  std::string write(const std::string& name, const std::vector<uint8_t>& bytes) {
    for (size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1))
      system(("mkdir -p '" + folder + name.substr(0, slash) + "'").c_str());
    std::string path = folder + name;
    EXPECT_TRUE(save_bytes(path, bytes));
    return path;
  }

  static int live_textures() {
    int n = 0;
    for (const Texture& t : textures)
      n += t.used;
    return n;
  }
  static int live_buffers() {
    int n = 0;
    for (int i = 0; i < MAX_BUFFERS; i++)
      n += vertex_buffers[i].used + index_buffers[i].used;
    return n;
  }
};
