// Painting the ground after erosion (erosion clears the top layers).

const SAND = 0xFFD8C890;
const SOIL = 0xFF6B4E32;
const CLIFF = 0xFF7A7068;
const SNOW = 0xFFF4F8FF;
const GRASS = 0xFF4E8A2E;
const DRY_GRASS = 0xFF8A8A3E;

// Sand along and under the shore, bare rock on steep slopes and high
// ground (snow on top), grassy soil elsewhere.
function paint_land(sea) {
  ::paint_sea <- sea;
  ::paint_heights <- HmapMask.fromHeight();
  ::paint_slopes <- HmapMask.fromSlope();
  repaint_land(paint_cell);
  ::paint_heights <- null;
  ::paint_slopes <- null;
}

function paint_cell(x, z, col, top) {
  local h = ::paint_heights.getraw(x, z) - ::paint_sea;
  local s = ::paint_slopes.getraw(x, z);
  if (h < 0.8)
    return [lerpcolor(col, SAND, 0.75), GT_SAND];
  if (s < 0.8)
    return [lerpcolor(col, CLIFF, 0.3), GT_ROCK];
  if (h > 14)
    return [col, GT_ROCK, SNOW, ST_SNOW];
  local dryness = h / 14.0;
  return [lerpcolor(col, SOIL, 0.55), GT_SOIL, lerpcolor(GRASS, DRY_GRASS, dryness), ST_GRASS];
}
