// worldview <seed> <name> <output prefix> [data folder]
//
// Generates the world called name ("main_menu" or "game") from the given
// random seed with the world script gen/main.nut of the data folder (the
// program folder by default) and writes two images: <prefix>_surface.png
// with the ground, top-layer and water colours as seen from above, and
// <prefix>_height.png with the heights lit from the script's sun direction.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "foundation/errorMessage.h"
#include "foundation/platform.h"
#include "foundation/rnd.h"
#include "foundation/timer.h"
#include "tools/worldview/pngImage.h"
#include "world/heightmapData.h"
#include "world/worldScript.h"
#include "world/world_hooks.h"

using namespace HeightmapData;

// Where the script's set_sun_dir points; straight up until it is called.
static vec4f sun_dir(0.0f, 1.0f, 0.0f, 0.0f);

static void capture_sun_dir(bool, vec4f dir) { sun_dir = dir; }

static float height_at(int x, int z) { return hmap[hmap_index(x, z)]; }

static bool write_surface(const char* path) {
  RgbImage image(HMAP_SIZE, HMAP_SIZE);
  for (int z = 0; z < HMAP_SIZE; z++)
    for (int x = 0; x < HMAP_SIZE; x++) {
      const Surface& s = surface[hmap_index(x, z)];
      // A top layer (grass, ash, snow, road) covers the ground.
      vec4f c = D3dColor(((s.flags >> 4) & 15u) ? s.topColor : s.color).toVec4f();
      float depth = water[z][x].depth;
      if (depth > 0.0f) {
        float t = 0.35f + 0.6f * min(depth / 6.0f, 1.0f);
        c = v_lerp(c, vec4f(0.08f, 0.25f, 0.45f, 1.0f), t);
      }
      image.set(x, z, c.x, c.y, c.z);
    }
  if (image.writePng(path)) return true;
  fprintf(stderr, "can't write %s\n", path);
  return false;
}

static bool write_heights(const char* path) {
  float lo, hi;
  calcHtRange(lo, hi);
  const float range = hi > lo ? hi - lo : 1.0f;
  const float sunLen = f_sqrt(sun_dir.x * sun_dir.x + sun_dir.y * sun_dir.y + sun_dir.z * sun_dir.z);
  const vec4f sun = sunLen > 0.0f ? sun_dir * (1.0f / sunLen) : vec4f(0.0f, 1.0f, 0.0f, 0.0f);
  RgbImage image(HMAP_SIZE, HMAP_SIZE);
  for (int z = 0; z < HMAP_SIZE; z++)
    for (int x = 0; x < HMAP_SIZE; x++) {
      float nx = height_at(x - 1, z) - height_at(x + 1, z), nz = height_at(x, z - 1) - height_at(x, z + 1);
      float len = f_sqrt(nx * nx + 4.0f + nz * nz);
      float light = max((nx * sun.x + 2.0f * sun.y + nz * sun.z) / len, 0.0f);
      float level = 0.35f + 0.65f * (height_at(x, z) - lo) / range;
      float v = level * (0.25f + 0.75f * light);
      image.set(x, z, v, v, v);
    }
  if (image.writePng(path)) return true;
  fprintf(stderr, "can't write %s\n", path);
  return false;
}

int main(int argc, char** argv) {
  if (argc < 4 || argc > 5 || !argv[3][0] || (argc == 5 && !argv[4][0])) {
    fprintf(stderr, "usage: worldview <seed> <name> <output prefix> [data folder]\n");
    return 2;
  }
  init_timer();
  if (argc == 5)
    snprintf(app_path, sizeof(app_path), "%s%s", argv[4], argv[4][strlen(argv[4]) - 1] == '/' ? "" : "/");
  else if (!get_exe_path(app_path, sizeof(app_path)))
    app_path[0] = 0;
  // The images go where the prefix says from the working folder, not from the data folder.
  std::string prefix = argv[3];
  if (prefix[0] != '/') {
    char here[4096];
    if (!getcwd(here, sizeof(here))) {
      fprintf(stderr, "can't read the working folder\n");
      return 1;
    }
    prefix = std::string(here) + "/" + prefix;
  }

  world_hooks.set_sky_sun_dir = &capture_sun_dir;
  init_world_gen_script();
  game_rnd_seed = strtoull(argv[1], nullptr, 0);
  generate_world(argv[2]);
  if (has_error_message()) {
    close_world_script();
    return 1;
  }
  char path[1024];
  snprintf(path, sizeof(path), "%s_surface.png", prefix.c_str());
  bool ok = write_surface(path);
  snprintf(path, sizeof(path), "%s_height.png", prefix.c_str());
  ok = write_heights(path) && ok;
  close_world_script();
  return ok ? 0 : 1;
}
