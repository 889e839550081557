#pragma once
#include "foundation/utils.h"

namespace HeightmapData {

// Digs a round bowl of the given radius (cells) and depth factor into heights
// (256 x 256, the layout of hmap) around the local mean level, and pulls the
// land within twice the radius down toward it; no cell is ever raised. A
// radius of 0 or below changes nothing; radii above 128 act as 128, where
// the bowl already spans the whole map. Draws no random numbers.
void genCrater(Point2 centre, float radius, float depth, float* heights);

}  // namespace HeightmapData
