// The interface icons: simple shapes given by inside tests, drawn into masks
// eight times larger than the atlas and turned into distances like the font.
// Every icon's anchor is its centre.
#include <cmath>
#include <cstdio>
#include <functional>

#include "tools/dfgen/atlas.h"
#include "tools/dfgen/dfgen.h"
#include "tools/dfgen/distanceField.h"

namespace {

const int SPREAD = 4;
const int R = 8;
const int ATLAS = 256;

// x, y in texels from the icon's centre, y down.
using Inside = std::function<bool(float x, float y)>;

struct IconShape {
  const char* name;
  int size;  // the shape's square in texels, before the spread's padding
  Inside inside;
};

bool disc(float x, float y, float r) { return x * x + y * y <= r * r; }

// Left of the directed edge from (ax, ay) to (bx, by), in y-down coordinates.
bool right_side(float x, float y, float ax, float ay, float bx, float by) {
  return (bx - ax) * (y - ay) - (by - ay) * (x - ax) >= 0.0f;
}

bool triangle(float x, float y, float ax, float ay, float bx, float by, float cx, float cy) {
  return right_side(x, y, ax, ay, bx, by) && right_side(x, y, bx, by, cx, cy) && right_side(x, y, cx, cy, ax, ay);
}

bool bar(float x, float y, float halfLength, float halfWidth, float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  const float u = x * c + y * s, v = -x * s + y * c;
  return std::fabs(u) <= halfLength && std::fabs(v) <= halfWidth;
}

const IconShape shapes[] = {
    {"dot", 16, [](float x, float y) { return disc(x, y, 7.0f); }},
    {"dot_arrow", 24,
     [](float x, float y) {
       return disc(x, y + 3.0f, 7.0f) || triangle(x, y, 0.0f, -11.5f, 6.0f, -5.0f, -6.0f, -5.0f);
     }},
    {"portal", 24, [](float x, float y) { return disc(x, y, 11.0f) && !disc(x, y, 7.0f); }},
    {"arrow", 24,
     [](float x, float y) {
       return triangle(x, y, 0.0f, -11.0f, 9.0f, 0.0f, -9.0f, 0.0f) ||
              (std::fabs(x) <= 3.5f && y >= -1.0f && y <= 11.0f);
     }},
    {"cross", 24,
     [](float x, float y) { return bar(x, y, 11.0f, 2.5f, 0.785398f) || bar(x, y, 11.0f, 2.5f, -0.785398f); }},
    {"square", 20, [](float x, float y) { return std::fabs(x) <= 9.0f && std::fabs(y) <= 9.0f; }},
};

}  // namespace

bool make_icon_atlas(const std::string& folder) {
  Atlas atlas(ATLAS, ATLAS);
  std::string lines;
  int count = 0;
  for (const IconShape& s : shapes) {
    const int w = s.size + 2 * SPREAD;
    Mask mask(w * R, w * R);
    for (int my = 0; my < mask.height; my++)
      for (int mx = 0; mx < mask.width; mx++) {
        const float x = ((float)mx + 0.5f) / (float)R - (float)w / 2.0f;
        const float y = ((float)my + 0.5f) / (float)R - (float)w / 2.0f;
        mask.inside[(size_t)my * mask.width + mx] = s.inside(x, y);
      }
    int x = 0, y = 0;
    if (!atlas.place(w, w, distance_texels(mask, R, SPREAD), x, y)) {
      fprintf(stderr, "dfgen: the icon atlas is full at %s\n", s.name);
      return false;
    }
    char line[128];
    snprintf(line, sizeof(line), "icon \"%s\" %d %d %d %d %g %g\n", s.name, x, y, w, w, -(float)w / 2.0f,
             (float)w / 2.0f);
    lines += line;
    count++;
  }
  char head[160];
  snprintf(head, sizeof(head), "info file=\"ui/icons_sdf\" scaleW=%d scaleH=%d spread=%d\nicons count=%d\n", ATLAS,
           ATLAS, SPREAD, count);
  if (!atlas.save_dds(folder + "/ui/icons_sdf.dds") || !save_text(folder + "/ui/icons_sdf.txt", head + lines)) {
    fprintf(stderr, "dfgen: can't write the icon atlas into %s/ui\n", folder.c_str());
    return false;
  }
  return true;
}
