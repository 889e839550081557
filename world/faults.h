#pragma once
#include "foundation/utils.h"

struct ColorRamp;

namespace HeightmapData {

// Raises one side of a wiggly fault line through pos (running across dir) and
// lowers the other, inside an ellipse 128 cells along dir and 256 across it,
// with a cliff between the two caps. Cliff cells are recoloured from the ramp
// (when given) and take groundType & 15 (unless GT_NONE) in the world's
// surface, whatever heights array is passed. Draws one random number.
void genFault(Point2 pos, Point2 dir, float height, float shift, float noiseAmp, ColorRamp* ramp, int groundType,
              int alpha, float* heights);

}  // namespace HeightmapData
