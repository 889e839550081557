/*
 * Stamps fixed building shapes, written as rows of text, into a height field and the world's
 * surface. placeHouse first averages the ground under the footprint's corners, then sets each
 * corner to that base plus its template height, and last marks the covered cells with their piece
 * and orientation. Heights go to the array the caller passes, while the cell marks go straight to
 * the shared surface. Text rows run from large z to small z, so each lookup flips the row.
 */
#include "world/houses.h"

#include "world/heightmapData.h"

namespace HeightmapData {

namespace {

// Every text is laid out in rows of equal length, its first row being the
// footprint's row of largest z.
struct HouseTemplate {
  // Counted in cells; the corner text has one more character per row and one more row, 5 x 5 for a
  // 4 x 4 house.
  int width, depth;
  float scale;               // height of the digit 9
  const char* corners;       // (width + 1) x (depth + 1): digit = height above the base, else unchanged
  const char* tiles;         // width x depth: 'a'.. = piece index, else no piece
  const char* orientations;  // width x depth: low three bits = the piece's orientation
};

// Entry 0 is the castle and entries 1 to 3 are the small houses; placeHouse has that split and the
// count of three written into its index.
const HouseTemplate house_templates[4] = {
    // 18 x 18
    {
        18,
        18,
        6.75f,
        "0000000000000000000"
        "0888000000000008880"
        "0898664466644668980"
        "0888664466644668880"
        "0066444444444446600"
        "0066444444444446600"
        "0044440000000444400"
        "0044440000000444400"
        "0066440088800446600"
        "0066440089800446600"
        "0066440088800446600"
        "0044440000000444400"
        "0044440000000444400"
        "0066444444444446600"
        "0066444444444446600"
        "0888664466644668880"
        "0898664466644668980"
        "0888000000000008880"
        "0000000000000000000",
        "bdcb..........bdcb"
        "caarkomnkjqlpjraad"
        "daaifheiffheifhaac"
        "brhsigeghigeghsirb"
        ".jfheeeeeeeeeeifk."
        ".pigebcdcdcdbegho."
        ".leeed......ceeem."
        ".qhgec.bdcb.degin."
        ".jfied.caad.cehfk."
        ".kfhec.daac.deifj."
        ".niged.bcdb.ceghq."
        ".meeec......deeel."
        ".ohgebdcdcdcbegip."
        ".kfieeeeeeeeeehfj."
        "brishgegihgegishrb"
        "caahfiehffiehfiaad"
        "daarjplqjknmokraac"
        "bcdb..........bcdb",
        "566600000000005666"
        "556766666666665563"
        "503363056630565033"
        "000303000030000043"
        "055300000000005330"
        "050305000000600030"
        "050003000000500030"
        "056603056660505630"
        "055303055630505330"
        "055303050330505330"
        "050303000030500030"
        "050003000000500030"
        "056600666666305630"
        "055300000000005330"
        "526666056660565666"
        "556303050030505563"
        "503300000000001033"
        "000300000000000003",
    },
    // 4 x 4
    {
        4,
        4,
        6.75f,
        "00000"
        "08880"
        "08980"
        "08880"
        "00000",
        "bdcb"
        "caad"
        "daac"
        "bcdb",
        "5666"
        "5563"
        "5033"
        "0003",
    },
    // 4 x 10
    {
        4,
        10,
        6.75f,
        "00000"
        "05550"
        "05650"
        "05550"
        "05550"
        "05750"
        "05550"
        "05550"
        "05650"
        "05550"
        "00000",
        "bdcb"
        "caad"
        "daac"
        "ceed"
        "daac"
        "caad"
        "deec"
        "caad"
        "daac"
        "bcdb",
        "5666"
        "5563"
        "5033"
        "5003"
        "5563"
        "5033"
        "5003"
        "5563"
        "5033"
        "0003",
    },
    // 10 x 4
    {
        10,
        4,
        6.75f,
        "00000000000"
        "05555555550"
        "05655755650"
        "05555555550"
        "00000000000",
        "bdcdcdcdcb"
        "caaeaaeaad"
        "daaeaaeaac"
        "bcdcdcdcdb",
        "5666666666"
        "5560560563"
        "5030030033"
        "0000000003",
    },
};

// A corner character's height above the base, or false to keep the corner.
bool corner_height(const HouseTemplate& t, char c, float& height) {
  // On false, height is left unset, so callers may read it only after true. With scale 6.75 the
  // digit '4' gives 3.0 and '8' gives 6.0.
  if (c < '0' || c > '9') return false;
  height = (float)(c - '0') * t.scale / 9.0f;
  return true;
}

}  // namespace

void placeHouse(int x, int z, int variant, float* heights, bool subtract) {
  // The unsigned remainder keeps the index within 1 to 3 for negative variants too: 4 picks entry
  // 2, and -2 picks entry 3.
  const HouseTemplate& t = house_templates[variant == -1 ? 0 : 1 + (unsigned)variant % 3u];
  // The mask wraps a footprint that starts off the map: the castle at x = 5 starts at 5 - 9 = -4,
  // which becomes 252.
  const int x0 = (x - t.width / 2) & HMAP_MASK, z0 = (z - t.depth / 2) & HMAP_MASK;
  const int row = t.width + 1;

  double sum = 0.0;
  for (int i = 0; i <= t.depth; i++)
    for (int j = 0; j <= t.width; j++) {
      sum += heights[hmap_index(x0 + j, z0 + i)];
      // Ground that already carries this building is base + h, so taking h out gives back the old
      // base. The 4 x 4 house averages 54.75 / 25 = 2.19 above its base, and a second stamp
      // without subtract would rise by that much.
      if (subtract) {
        float h;
        sum -= corner_height(t, t.corners[(t.depth - i) * row + j], h) ? h : -1000.0f;
      }
    }
  const double base = sum / (double)(row * (t.depth + 1));

  // A second pass is needed because the base is known only after all corners have been read.
  for (int i = 0; i <= t.depth; i++)
    for (int j = 0; j <= t.width; j++) {
      float h;
      if (corner_height(t, t.corners[(t.depth - i) * row + j], h))
        heights[hmap_index(x0 + j, z0 + i)] = (float)(base + h);
    }

  for (int i = 0; i < t.depth; i++)
    for (int j = 0; j < t.width; j++) {
      // Flips rows as for the corners, but over cells: in the 4 x 4 house i = 0 starts at k = 12,
      // the last text row.
      const int k = (t.depth - i - 1) * t.width + j;
      const char tile = t.tiles[k];
      // Cells marked '.' keep their surface, such as the open ground in the castle, though their
      // corners were still levelled above.
      if (tile < 'a' || tile > 'z') continue;
      // Ground type GT_HOUSE (0) and surface type ST_NONE (0) in the low byte.
      Surface& s = surface[hmap_index(x0 + j, z0 + i)];
      // The whole word is replaced, so the cell's former kinds are lost. Piece 'c' with
      // orientation '6' gives (2 << 11) | (6 << 8) = 5632; a digit's low three bits are its value
      // up to 7.
      s.flags = ((unsigned)(tile - 'a') << 11) | (((unsigned)t.orientations[k] & 7u) << 8);
      s.topColor = 0;
    }
}

}  // namespace HeightmapData
