// What every 2-D draw of ours runs with, read from a null-executor draw record.
#pragma once
#include <gtest/gtest.h>
#include "platform/dx9/dx9_layer.h"

// No culling, depth test or depth writes; blending (srcBlend, INVSRCALPHA);
// the alpha test on with reference 1 or off.
inline void expect_2d_draw_states(const dx9::DrawRecord& r, DWORD srcBlend, bool alphaTest) {
  EXPECT_EQ(r.rs[D3DRS_CULLMODE], (DWORD)D3DCULL_NONE);
  EXPECT_EQ(r.rs[D3DRS_ZENABLE], 0u);
  EXPECT_EQ(r.rs[D3DRS_ZWRITEENABLE], 0u);
  EXPECT_EQ(r.rs[D3DRS_ALPHABLENDENABLE], 1u);
  EXPECT_EQ(r.rs[D3DRS_SRCBLEND], srcBlend);
  EXPECT_EQ(r.rs[D3DRS_DESTBLEND], (DWORD)D3DBLEND_INVSRCALPHA);
  EXPECT_EQ(r.rs[D3DRS_ALPHATESTENABLE], alphaTest ? 1u : 0u);
  if (alphaTest) {
    EXPECT_EQ(r.rs[D3DRS_ALPHAREF], 1u);
    EXPECT_EQ(r.rs[D3DRS_ALPHAFUNC], (DWORD)D3DCMP_GREATEREQUAL);
  }
}
