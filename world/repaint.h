#pragma once
#include <functional>

#include "foundation/utils.h"
#include "world/heightmapData.h"

// What a repaint callback decides for one cell. The short form {color,
// groundType} leaves no top layer: topColor 0 and ST_NONE.
struct RepaintResult {
  unsigned color;
  int groundType;
  unsigned topColor = 0;
  int surfaceType = ST_NONE;
};

// f(x, z, colour, top colour) with the cell's colours unpacked to (r, g, b, a) / 255.
using RepaintFunc = std::function<RepaintResult(int x, int z, vec4f color, vec4f topColor)>;

// Lets f decide every cell's colours and kinds, rows z outer, columns x inner;
// kinds are taken & 15 and the house bits 8-31 of the flags stay. An empty f
// throws WorldGenError; an exception from f leaves the cells before it repainted.
void repaint_land(const RepaintFunc& f);
