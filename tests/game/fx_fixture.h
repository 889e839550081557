// The null device with the common writer made, and the effect pools emptied
// around each test. Flushed writer buffers can be read back with read_writer.
#pragma once
#include <vector>

#include "game/particles.h"
#include "game/trailFx.h"
#include "renderer/dynVBWriter.h"
#include "renderer/textureCache.h"
#include "tests/renderer/null_renderer.h"

class FxDevice : public NullRenderer {
 protected:
  void SetUp() override {
    NullRenderer::SetUp();
    common_vb_writer.create(65536);
    reset_common_fx();
  }
  void TearDown() override {
    reset_common_fx();
    free_all_textures();  // the cache would outlive the device otherwise
    common_vb_writer.destroy();
    NullRenderer::TearDown();
  }

  // The first n records of type T in the writer's buffer, once it is unlocked.
  template <class T>
  static std::vector<T> read_writer(int n) {
    void* p = nullptr;
    EXPECT_EQ(common_vb_writer.vb->vb->Lock(0, 0, &p, D3DLOCK_READONLY), D3D_OK);
    const T* v = (const T*)p;
    std::vector<T> out(v, v + n);
    common_vb_writer.vb->vb->Unlock();
    return out;
  }
};
