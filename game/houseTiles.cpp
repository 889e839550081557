/*
 * Lists the addresses of the global building renderers in a fixed order, so that an index selects
 * the piece to draw.
 */
#include "game/houseTiles.h"

namespace HeightmapRenderer {

// Inserting an entry shifts the piece of every later index.
HouseTileInfo house_tile_info[] = {
    {&roof_corner_inst},   {&tower_corner_inst},  {&tower_wall1_inst},    {&tower_wall2_inst},    {&castle_walk_inst},
    {&merlon_top_inst},    {&merlon_corner_inst}, {&merlon_wall1_inst},   {&merlon_wall2_inst},   {&castle_wall1_inst},
    {&castle_wall2_inst},  {&castle_wall3_inst},  {&castle_wall4_inst},   {&castle_slant1_inst},  {&castle_slant2_inst},
    {&castle_slant3_inst}, {&castle_slant4_inst}, {&castle_corner1_inst}, {&castle_corner2_inst},
};
int num_house_tiles = sizeof(house_tile_info) / sizeof(house_tile_info[0]);

}  // namespace HeightmapRenderer
