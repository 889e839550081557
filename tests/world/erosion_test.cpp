#include "world/erosion.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <string>
#include <vector>

#include "foundation/timer.h"
#include "tests/world/genFixture.h"
#include "world/genChecks.h"
#include "world/noiseGen.h"
#include "world/world_hooks.h"

using namespace HeightmapData;

namespace {

struct RunLog {
  std::string text;
  uint64_t cut = 0, randomDirections = 0;
  double averagePath = -1.0;
};

// Runs the erosion and reads its two summary lines back.
RunLog run_logged(unsigned count, ErosionParams& params) {
  testing::internal::CaptureStdout();
  genDropletErosion(count, params);
  RunLog log;
  log.text = testing::internal::GetCapturedStdout();
  size_t at = log.text.find("\n  ");
  EXPECT_EQ(sscanf(log.text.c_str() + (at == std::string::npos ? 0 : at + 3),
                   "%lf average path length, %" SCNu64 " long paths cut, %" SCNu64 " random", &log.averagePath,
                   &log.cut, &log.randomDirections),
            3)
      << log.text;
  return log;
}

// Rolling hills from the generators, grey rock.
void hilly_world(uint64_t seed = 12345) {
  seeded_world(seed);
  addSimplexNoise(0.0f, 20.0f, 2, 5, 0.5f);
  addFastNoise(0.0f, 2.0f, nullptr, GT_NONE, 255, 0.5f);
}

void set_surface_type(int type, unsigned topColor) {
  for (Surface& s : surface) {
    s.flags = (s.flags & ~0xF0u) | ((unsigned)type << 4);
    s.topColor = topColor;
  }
}

struct SplashCalls {
  static std::vector<float> progress;
  static void record(const char* text, float p) {
    EXPECT_STREQ(text, "Calculating erosion");
    progress.push_back(p);
  }
};
std::vector<float> SplashCalls::progress;

}  // namespace

TEST(DropletErosion, ParametersStartAtTheirDefaults) {
  ErosionParams p;
  const float values[] = {p.Kq, p.Kw, p.Kr, p.Kd, p.Ki, p.minSlope, p.g, p.depositBlend, p.reactionTime};
  const float expected[] = {10.0f, 0.001f, 0.9f, 0.02f, 0.1f, 0.05f, 20.0f, 2.0f, 100.0f};
  for (int i = 0; i < 9; i++) EXPECT_EQ(values[i], expected[i]) << i;
  EXPECT_EQ(p.reactions.count, 0);
  ErosionReaction r(vec4f(1.0f, 0.4f, 2.6f, -3.0f), vec4f(0.0f, 1.0f, 0.0f, 0.0f), 2.0f);
  EXPECT_EQ(r.orders[0], 1);
  EXPECT_EQ(r.orders[1], 0);
  EXPECT_EQ(r.orders[2], 3);
  EXPECT_EQ(r.orders[3], -3);
  EXPECT_EQ(r.rate.x, -2.0f);
  EXPECT_EQ(r.rate.y, 1.2f);
}

TEST(DropletErosion, NoDropletsChangeNothingAndStillLogWithoutNaN) {
  init_timer();
  hilly_world();
  uint64_t before = world_hash();
  ErosionParams p;
  RunLog log = run_logged(0, p);
  EXPECT_EQ(world_hash(), before);
  EXPECT_NE(log.text.find("computed       0 erosion droplets in "), std::string::npos) << log.text;
  EXPECT_NE(log.text.find(" ms, 0 droplets/s\n"), std::string::npos) << log.text;
  EXPECT_EQ(log.averagePath, 0.0);
  EXPECT_EQ(log.text.find("nan"), std::string::npos);
  EXPECT_EQ(log.text.find("inf"), std::string::npos);
}

TEST(DropletErosion, NegativeScriptCountIsRefusedBeforeAnyWork) {
  hilly_world();
  uint64_t before = world_hash();
  ErosionParams p;
  try {
    genDropletErosion((unsigned)-5, p);
    FAIL() << "no error";
  } catch (const WorldGenError& e) {
    EXPECT_STREQ(e.message, "negative droplet count in gen_droplet_erosion()");
  }
  EXPECT_EQ(world_hash(), before);
}

TEST(DropletErosion, FlatGroundPicksARandomDirectionPerDropletAndChangesNothing) {
  seeded_world();
  // Top layers must survive droplets that carry nothing.
  set_surface_type(ST_SNOW, 0xFFEEEEEEu);
  uint64_t seed = game_rnd_seed;
  WorldCopy before;
  ErosionParams p;
  RunLog log = run_logged(500, p);
  EXPECT_EQ(log.randomDirections, 500u);
  EXPECT_EQ(draws_between(seed, game_rnd_seed, 10000), 1500);
  EXPECT_EQ(memcmp(before.hmap, hmap, sizeof(hmap)), 0);
  EXPECT_EQ(memcmp(before.surface, surface, sizeof(surface)), 0);
}

TEST(DropletErosion, DrawsTwoNumbersPerDropletAndOnePerRandomDirection) {
  hilly_world();
  uint64_t seed = game_rnd_seed;
  ErosionParams p;
  RunLog log = run_logged(3000, p);
  EXPECT_GT(log.averagePath, 1.0);
  EXPECT_EQ(draws_between(seed, game_rnd_seed, 100000), (long)(2 * 3000 + log.randomDirections));
}

TEST(DropletErosion, ErosionMovesMaterialDownhillWithoutNaN) {
  hilly_world();
  WorldCopy before;
  ErosionParams p;
  run_logged(5000, p);
  int lowered = 0, raised = 0;
  for (int i = 0; i < HMAP_CELLS; i++) {
    ASSERT_TRUE(std::isfinite(hmap[i]));
    lowered += hmap[i] < before.hmap[i];
    raised += hmap[i] > before.hmap[i];
  }
  EXPECT_GT(lowered, 1000);
  EXPECT_GT(raised, 1000);
}

TEST(DropletErosion, GrassKeepsItsTopLayerUnderDepositsButNotWhereEroded) {
  // The surface types do not steer the droplets, so both runs move the same material.
  hilly_world();
  set_surface_type(ST_GRASS, 0xFF00AA00u);
  ErosionParams p;
  run_logged(4000, p);
  WorldCopy grass;
  hilly_world();
  set_surface_type(ST_SNOW, 0xFFFFFFFFu);
  run_logged(4000, p);
  EXPECT_EQ(memcmp(grass.hmap, hmap, sizeof(hmap)), 0);
  int erodedOnly = 0, depositOnly = 0;
  for (int i = 0; i < HMAP_CELLS; i++) {
    bool grassLost = grass.surface[i].topColor == 0;
    bool snowLost = surface[i].topColor == 0;
    ASSERT_TRUE(!grassLost || snowLost) << i;  // eroded cells lose both
    ASSERT_EQ(grassLost, ((grass.surface[i].flags >> 4) & 15u) == (unsigned)ST_NONE);
    erodedOnly += grassLost;
    depositOnly += snowLost && !grassLost;
  }
  EXPECT_GT(erodedOnly, 100);
  EXPECT_GT(depositOnly, 20);
}

TEST(DropletErosion, WithoutReactionsOrBlendDepositsKeepTheirColours) {
  hilly_world();
  for (int i = 0; i < HMAP_CELLS; i++) surface[i].color = 0xFF000000u | (unsigned)i * 2654435761u >> 8;
  WorldCopy before;
  ErosionParams p;
  p.depositBlend = 0.0f;
  run_logged(3000, p);
  for (int i = 0; i < HMAP_CELLS; i++) ASSERT_EQ(surface[i].color, before.surface[i].color) << i;
}

TEST(DropletErosion, ZeroErosionRateLeavesTheWorldAsItWas) {
  // Nothing is ever picked up, so nothing is deposited: no 0/0 colour mix.
  hilly_world();
  WorldCopy before;
  ErosionParams p;
  p.Kr = 0.0f;
  run_logged(2000, p);
  EXPECT_EQ(memcmp(before.hmap, hmap, sizeof(hmap)), 0);
  EXPECT_EQ(memcmp(before.surface, surface, sizeof(surface)), 0);
}

TEST(DropletErosion, RedToGreenReactionTurnsDepositsGreenAndStopsAtZeroRed) {
  hilly_world();
  for (Surface& s : surface) s.color = 0xFFFF0000u;
  ErosionParams p;
  p.reactions.push(ErosionReaction(vec4f(1.0f, 0.0f, 0.0f, 0.0f), vec4f(0.0f, 1.0f, 0.0f, 0.0f), 1.0f));
  run_logged(3000, p);
  int green = 0;
  for (int i = 0; i < HMAP_CELLS; i++) {
    unsigned c = surface[i].color;
    if (c != 0xFFFF0000u) {
      ASSERT_EQ(c, 0xFF00FF00u) << i;
      green++;
    }
  }
  EXPECT_GT(green, 1000);
}

// One droplet on a staircase falling in +x (every row alike), worked through
// by hand: step 1 from the top stair (10) to 9 has no speed and so no
// capacity; step 2 to 8 erodes r = capacity x Kr around the middle stair;
// step 3 turns back from the wall (20), climbs more than it carries and drops
// everything on the cell it stands on. With nothing carried before the
// erosion, each eroded cell's share a/(0 + a) is 1, so the sediment takes the
// colour of the last cell eroded: (x + 1, z + 1) of the middle stair's cell.
TEST(DropletErosion, OneDropletByHandCapacityErosionAndSedimentColour) {
  seeded_world();
  const uint64_t seed = game_rnd_seed;
  const int sx = (int)(rnd_u32() & 255u), sz = (int)(rnd_u32() & 255u);
  game_rnd_seed = seed;
  const float stairs[4] = {10.0f, 9.0f, 8.0f, 20.0f};
  for (int z = 0; z < 256; z++)
    for (int x = 0; x < 256; x++) {
      const int dx = (x - sx) & 255;
      hmap[hmap_index(x, z)] = dx < 4 ? stairs[dx] : 10.0f;
      surface[hmap_index(x, z)].color = 0xFF808080u;
    }
  const unsigned lastEroded = 0xFF2060C0u;
  surface[hmap_index(sx + 2, sz + 1)].color = lastEroded;
  ErosionParams p;
  p.Kr = 0.001f;
  p.depositBlend = 1000.0f;  // a deposit takes the sediment's colour outright
  run_logged(1, p);

  const double v = sqrt(1.0 * 2.0 * 20.0);         // after step 1's drop of 1
  const double capacity = 1.0 * v * 0.999 * 10.0;  // drop x speed x water x Kq
  const double r = capacity * 0.001;
  const double a = r / (2.0 * M_PI);  // weight 1 at the centre, 0.75 beside it, 0.5 diagonally
  const struct {
    int dx, dz;
    double height;
  } cells[] = {
      {1, 0, 9.0 - a},
      {0, 0, 10.0 - 0.75 * a},
      {1, -1, 9.0 - 0.75 * a},
      {1, 1, 9.0 - 0.75 * a},
      {0, -1, 10.0 - 0.5 * a},
      {2, 1, 8.0 - 0.5 * a},
      {2, 0, 8.0 - 0.75 * a + r},  // and what it carried
      {3, 0, 20.0},
      {1, 2, 9.0},
      {-1, 0, 10.0},
  };
  for (const auto& c : cells) {
    SCOPED_TRACE(testing::Message() << "cell +" << c.dx << ", +" << c.dz);
    EXPECT_NEAR(hmap[hmap_index(sx + c.dx, sz + c.dz)], c.height, 2e-6);
  }
  EXPECT_EQ(surface[hmap_index(sx + 2, sz)].color, lastEroded);
  EXPECT_EQ(surface[hmap_index(sx + 1, sz)].color, 0xFF808080u) << "erosion leaves the cells' colours";
}

TEST(DropletErosion, ALongPathIsCutAtTheStepLimitAndCounted) {
  // A cone under the droplet's start and a flat plain around it: the droplet
  // picks up nearly ten units going down and, without inertia or
  // deposition, spends only 0.001 per step on the plain.
  seeded_world();
  const uint64_t seed = game_rnd_seed;
  int sx = (int)(rnd_u32() & 255u), sz = (int)(rnd_u32() & 255u);
  game_rnd_seed = seed;
  for (int z = 0; z < 256; z++)
    for (int x = 0; x < 256; x++) {
      float dx = (float)(((x - sx + 128) & 255) - 128), dz = (float)(((z - sz + 128) & 255) - 128);
      hmap[hmap_index(x, z)] = max(0.0f, 10.0f - f_sqrt(dx * dx + dz * dz));
    }
  ErosionParams p;
  p.Kq = 100.0f;
  p.Kd = 0.0f;
  p.Ki = 0.0f;
  p.Kw = 0.0f;
  RunLog log = run_logged(1, p);
  EXPECT_NE(log.text.find("droplet #0 path is too long!\n"), std::string::npos) << log.text;
  EXPECT_EQ(log.cut, 1u);
  EXPECT_EQ(log.averagePath, 1024.0);
}

TEST(DropletErosion, SplashShowsProgressEvery16384Droplets) {
  seeded_world();
  world_hooks.show_splash = SplashCalls::record;
  SplashCalls::progress.clear();
  ErosionParams p;
  run_logged(40000, p);
  world_hooks.show_splash = nullptr;
  ASSERT_EQ(SplashCalls::progress.size(), 2u);
  EXPECT_EQ(SplashCalls::progress[0], (16384.0f + 0.5f) / 40000.0f);
  EXPECT_EQ(SplashCalls::progress[1], (32768.0f + 0.5f) / 40000.0f);
}
