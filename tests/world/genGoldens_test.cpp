// One pinned scenario per generator: a reset world from seed 12345 with the
// noise tables drawn from it, one call, then a hash of hmap, surface, water
// and the generator's state. A change here changes every world made from a
// seed; regenerate only on purpose and say why in the commit.
#include <gtest/gtest.h>

#include <cinttypes>
#include <functional>

#include "scripting/ramps.h"
#include "tests/world/genFixture.h"
#include "world/craters.h"
#include "world/erosion.h"
#include "world/faults.h"
#include "world/houses.h"
#include "world/noiseGen.h"
#include "world/voronoi.h"

using namespace HeightmapData;

namespace {

ColorRamp& rock_ramp() {
  static ColorRamp ramp(D3dColor(0xFF5A5550u), D3dColor(0xFF9A948Cu), D3dColor(0x80E0D0C0u), 0.3f, 0.3f);
  return ramp;
}

// Hills, detail and colour for the erosion to work on.
void eroding_terrain() {
  addSimplexNoise(0.0f, 20.0f, 2, 6, 0.5f);
  addFastNoise(0.0f, 3.0f, &rock_ramp(), GT_ROCK, 255, 0.5f);
}

struct Scenario {
  const char* name;
  std::function<void()> run;
  uint64_t hash;
};

}  // namespace

TEST(GeneratorGoldens, EachScenarioReproducesItsHash) {
  const Scenario scenarios[] = {
      {"addFastNoise", [] { addFastNoise(1.0f, 10.0f, &rock_ramp(), GT_SOIL, 200, 0.55f); }, 0xb634fb654921a069ull},
      {"addSimplexNoise", [] { addSimplexNoise(0.0f, 20.0f, 4, 6, 0.5f); }, 0xae7fee2a07a6ec77ull},
      {"genCrater", [] { genCrater(Point2(100.3f, 50.7f), 12.5f, 0.6f, hmap); }, 0xcb82f7fdfd738ddcull},
      {"genFault",
       [] {
         genFault(Point2(128.0f, 128.0f), Point2(1.0f, 0.5f), 8.0f, 0.75f, 24.0f, &rock_ramp(), GT_ROCK, 255, hmap);
       },
       0x778daf07c7166f24ull},
      {"addVoronoiHills", [] { addVoronoiHills(8, 1.0f, 6.0f, 0.8f); }, 0x5429166521eec641ull},
      {"genVoronoiFaults", [] { genVoronoiFaults(8, 0.0f, 10.0f, 0.5f, 2, 3, 1.5f); }, 0xe7b4f8f746e65e69ull},
      {"placeHouse",
       [] {
         placeHouse(40, 24, -1, hmap, false);
         placeHouse(200, 100, 7, hmap, false);
       },
       0x43276a531619a9d9ull},
      {"genDropletErosion",
       [] {
         eroding_terrain();
         ErosionParams p;
         p.reactions.push(ErosionReaction(vec4f(1.0f, 0.0f, 0.0f, 0.0f), vec4f(0.55f, 0.35f, 0.15f, 0.0f), 0.02f));
         testing::internal::CaptureStdout();
         genDropletErosion(20000, p);
         testing::internal::GetCapturedStdout();
       },
       0xd3d4be4c238c325full},
  };
  for (const Scenario& s : scenarios) {
    seeded_world(12345);
    s.run();
    uint64_t h = world_hash();
    EXPECT_EQ(h, s.hash) << s.name << ": 0x" << std::hex << h;
  }
}
