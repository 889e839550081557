/*
 * Runs gen_droplet_erosion() from a script and genDropletErosion() from C++ on the same hills and
 * requires equal world hashes, so the script's table must yield the same parameters as the C++
 * struct. The hash includes the generator's state, so a differing number of draws shows as well.
 * Tables that cannot be read must give an error and leave that hash unchanged.
 */
#include "world/erosionScript.h"

#include "tests/world/genFixture.h"
#include "tests/world/worldVmTest.h"
#include "world/erosion.h"
#include "world/noiseGen.h"

using namespace HeightmapData;

namespace {

class ErosionScriptTest : public WorldVmTest {
 protected:
  void SetUp() override {
    WorldVmTest::SetUp();
    start("");
  }

  // Hilly land with a red tint, the generator at a fixed seed.
  static void hills() {
    // Seeding comes first because it resets the world and draws the noise tables that the hills
    // are made from.
    seeded_world(2024);
    addSimplexNoise(0.0f, 12.0f, 4, 3, 0.5f);
    // The red part is 0xA0, which gives the reactions that consume red something to work on.
    for (Surface& s : surface) s.color = 0xFFA05040u;
  }

  // The world's hash after the script's call, and after the host's.
  template <class Host>
  void expectSameAsHost(const std::string& call, Host host) {
    // The host's run changes both the land and the generator, so the hills are built again before
    // the script's run; otherwise the script would erode land that is already eroded.
    hills();
    testing::internal::CaptureStdout();
    host();
    testing::internal::GetCapturedStdout();
    uint64_t expected = world_hash();
    hills();
    EXPECT_EQ(run(call), "") << call;
    EXPECT_EQ(world_hash(), expected) << call;
  }
};

TEST_F(ErosionScriptTest, DefaultsWithoutATable) {
  expectSameAsHost("gen_droplet_erosion(300, null)", [] {
    ErosionParams p;
    genDropletErosion(300, p);
  });
}

TEST_F(ErosionScriptTest, TableOverridesTheKeysItHoldsAndAppendsReactionsInOrder) {
  expectSameAsHost(
      "gen_droplet_erosion(300, { Kq = 5, Kr = 0.5, Kd = 0.1, Kw = 0.01, Ki = 0.3, minSlope = 0.1, g = 10,\n"
      "  depositBlend = 3, reactionTime = 50, unknown = \"ignored\",\n"
      "  reactions = [[[1, 0, 0, 0], 0xFF00FF00, 0.5], [vec4f(0, 1, 0, 0), [0, 0, 1, 0], 2]] })",
      [] {
        ErosionParams p;
        p.Kq = 5.0f;
        p.Kr = 0.5f;
        p.Kd = 0.1f;
        p.Kw = 0.01f;
        p.Ki = 0.3f;
        p.minSlope = 0.1f;
        p.g = 10.0f;
        p.depositBlend = 3.0f;
        p.reactionTime = 50.0f;
        // The script passes this colour as a packed integer, so the expected value goes through
        // D3dColor instead of being written out as a vector.
        p.reactions.push(ErosionReaction(vec4f(1, 0, 0, 0), D3dColor(0xFF00FF00u).toVec4f(), 0.5f));
        p.reactions.push(ErosionReaction(vec4f(0, 1, 0, 0), vec4f(0, 0, 1, 0), 2.0f));
        genDropletErosion(300, p);
      });
}

// [1, 0] stands for (1, 0, 0, 0) and [] for four zeros, so the second reaction consumes nothing.
TEST_F(ErosionScriptTest, ShortColourArraysInReactionsReadMissingValuesAsZero) {
  expectSameAsHost("gen_droplet_erosion(300, { reactions = [[[1, 0], [0, 1], 0.5], [[], [0, 0, 1], 0.25]] })", [] {
    ErosionParams p;
    p.reactions.push(ErosionReaction(vec4f(1, 0, 0, 0), vec4f(0, 1, 0, 0), 0.5f));
    p.reactions.push(ErosionReaction(vec4f(0, 0, 0, 0), vec4f(0, 0, 1, 0), 0.25f));
    genDropletErosion(300, p);
  });
}

TEST_F(ErosionScriptTest, BadParametersLeaveTheLandAsItWas) {
  // The second row has a valid key beside the bad one, and a table read halfway must still change
  // nothing. The last row's reaction lacks its third element, the rate, hence the index 2 in its
  // message.
  const struct {
    const char* params;
    const char* result;
  } cases[] = {
      {"{ Kq = \"strong\" }", "host: sq_get*() failed (type error)"},
      {"{ Kd = 0.5, g = null }", "host: sq_get*() failed (type error)"},
      {"5", "host: sq_get*() failed (type error)"},
      {"{ reactions = 3 }", "host: sq_get*() failed (type error)"},
      {"{ reactions = [5] }", "host: sq_get*() failed (type error)"},
      {"{ reactions = [[[1, \"x\"], [0, 1], 0.5]] }", "host: sq_get*() failed (type error)"},
      {"{ reactions = [[[1, 0, 0, 0], \"green\", 0.5]] }", "host: getInst: invalid argument type"},
      {"{ reactions = [[[1, 0, 0, 0], [0, 1, 0, 0]]] }", "host: the index '2' does not exist"},
  };
  for (const auto& c : cases) {
    // Each row starts from new hills, so a row that did change the land cannot affect the ones
    // after it.
    hills();
    uint64_t before = world_hash();
    EXPECT_EQ(run(std::string("gen_droplet_erosion(300, ") + c.params + ")"), c.result) << c.params;
    EXPECT_EQ(world_hash(), before) << c.params;
  }
}

}  // namespace
