#pragma once
// The building pieces a house cell can hold, in house-tile index order (the
// index in bits 11-31 of a cell's Surface flags). The plug-in's
// render_building picks a cell's piece here; the host never reads it.
#include "game/renderInst.h"

namespace HeightmapRenderer {

struct HouseTileInfo {
  BuildingInstRender* inst;
};

extern HouseTileInfo house_tile_info[];
extern int num_house_tiles;

}  // namespace HeightmapRenderer
