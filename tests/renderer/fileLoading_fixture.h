// A private program folder and a device on the null executor, for the tests
// of the loaders of texture and mesh files.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "renderer/d3d_vbuf.h"
#include "renderer/texture.h"
#include "tests/renderer/programFolder_fixture.h"
#include "tools/fixtures/byteWriter.h"

class FileLoadingTest : public ProgramFolderTest {
 protected:
  void TearDown() override {
    release_all_textures();
    release_all_buffers();
    dx9::reset_faults();
    ProgramFolderTest::TearDown();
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
    for (const Texture& t : textures) n += t.used;
    return n;
  }
  static int live_buffers() {
    int n = 0;
    for (int i = 0; i < MAX_BUFFERS; i++) n += vertex_buffers[i].used + index_buffers[i].used;
    return n;
  }
};
