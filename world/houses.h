#pragma once

namespace HeightmapData {

// Stamps a building template centred on cell (x, z) onto heights (256 x 256,
// the layout of hmap): the footprint is levelled to the mean of the ground
// under its corners, walls, towers and roofs are raised above that, and the
// covered cells of the world's surface become house cells carrying the
// piece's tile index and orientation. Variant -1 is the castle; any other
// picks one of three small houses. With subtract, the template's own corner
// heights are taken out of the mean first, so placing it twice on the same
// spot keeps the level. Draws no random numbers.
void placeHouse(int x, int z, int variant, float* heights, bool subtract);

}  // namespace HeightmapData
