/*
 * Walks the shared surface once, handing each cell's unpacked colours to f and writing the answer
 * back.
 */
#include "world/repaint.h"

#include "world/genChecks.h"

using namespace HeightmapData;

void repaint_land(const RepaintFunc& f) {
  if (!f) throw WorldGenError{"null function in repaint_land()"};
  for (int z = 0; z < HMAP_SIZE; z++)
    for (int x = 0; x < HMAP_SIZE; x++) {
      Surface& s = surface[hmap_index(x, z)];
      RepaintResult r = f(x, z, D3dColor(s.color).toVec4f(), D3dColor(s.topColor).toVec4f());
      s.color = r.color;
      s.topColor = r.topColor;
      // Only the low byte is replaced: ground 3 with surface 2 gives 0x23.
      s.flags = (s.flags & ~0xFFu) | ((unsigned)r.groundType & 15u) | (((unsigned)r.surfaceType & 15u) << 4);
    }
}
