// Our world script, data/gen/main.nut, run as the game runs it.
#include <cinttypes>
#include <cmath>
#include <cstring>
#include <memory>

#include "foundation/rnd.h"
#include "tests/world/genFixture.h"
#include "tests/world/worldVmTest.h"

using namespace HeightmapData;

namespace {

// The golden hashes below hold only for this seed.
constexpr uint64_t SEED = 0x243F6A8885A308D3ull;

class GenMainScriptTest : public WorldVmTest {
 protected:
  // The folder must be chosen before the script is initialised from it. A message left by loading
  // is a fatal failure here, and gtest then skips the test body.
  void SetUp() override {
    WorldVmTest::SetUp();
    useFolder(repository_data_folder());
    testing::internal::CaptureStdout();
    init_world_gen_script();
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(message(), "");
  }

  // Sets the generator right before generating, since loading or an earlier world may have left it
  // in another state.
  std::string generateFrom(uint64_t seed, const char* name) {
    game_rnd_seed = seed;
    return generate(name);
  }
};

// Only the low four bits are the ground type; the bits above them hold other surface data and must
// be masked off.
int ground_type(int i) { return (int)(surface[i].flags & 15u); }

// Houses as 4-connected groups of house cells on the wrapping map.
int count_houses() {
  // A flood fill that marks cells when they are pushed, not when they are popped, so none enters
  // the stack twice. Houses that share an edge count as one, which makes the result a lower bound
  // on the houses placed.
  std::vector<bool> seen(HMAP_CELLS);
  std::vector<int> stack;
  int houses = 0;
  for (int start = 0; start < HMAP_CELLS; start++) {
    if (seen[start] || ground_type(start) != GT_HOUSE) continue;
    houses++;
    seen[start] = true;
    stack.push_back(start);
    while (!stack.empty()) {
      int i = stack.back();
      stack.pop_back();
      // With 256 cells a side, index 513 is x = 1, z = 2. The neighbours go through hmap_index(),
      // which wraps them, so a house across the map's edge is not counted twice.
      int x = i & HMAP_MASK, z = i >> HMAP_SIZE_SHIFT;
      for (int n : {hmap_index(x + 1, z), hmap_index(x - 1, z), hmap_index(x, z + 1), hmap_index(x, z - 1)})
        if (!seen[n] && ground_type(n) == GT_HOUSE) {
          seen[n] = true;
          stack.push_back(n);
        }
    }
  }
  return houses;
}

// The name both selects the kind of world to generate and names the test.
struct WorldCase {
  const char* name;
  int minHouses;
  bool erosion;
  // world_hash() after the generation: changes with the script or any
  // generator, and is then regenerated deliberately.
  uint64_t golden;
};

// Uses WithParamInterface because TestWithParam would bring in a second testing::Test base beside
// the fixture's own.
class GenMainScriptWorlds : public GenMainScriptTest, public testing::WithParamInterface<WorldCase> {};

TEST_P(GenMainScriptWorlds, HaveTheTraitsOfTheirKind) {
  const WorldCase& c = GetParam();
  std::string out = generateFrom(SEED, c.name);
  ASSERT_EQ(message(), "");

  float lo, hi;
  calcHtRange(lo, hi);
  EXPECT_GE(lo, -30.0f);
  EXPECT_LE(hi, 30.0f);

  int wet = 0;
  for (auto& row : water)
    for (Water& w : row) wet += w.depth > 0.0f;
  // Between 10 and 40 percent of the map must be under water: 6553 to 26214 of 65536 cells.
  EXPECT_GE(wet, HMAP_CELLS / 10);
  EXPECT_LE(wet, HMAP_CELLS * 4 / 10);

  // Sixteen slots cover every value that the four-bit ground type can take.
  int kinds[16] = {};
  for (int i = 0; i < HMAP_CELLS; i++) kinds[ground_type(i)]++;
  for (int gt : {GT_HOUSE, GT_ROCK, GT_SAND, GT_SOIL}) EXPECT_GT(kinds[gt], 0) << "ground type " << gt;

  EXPECT_GE(count_houses(), c.minHouses);
  EXPECT_EQ(out.find("erosion droplets") != std::string::npos, c.erosion);
  // Comes after the trait checks, so when the golden changes, their results tell whether the world
  // still has its expected character.
  EXPECT_EQ(world_hash(), c.golden) << std::hex << "0x" << world_hash();
}

INSTANTIATE_TEST_SUITE_P(Names, GenMainScriptWorlds,
                         testing::Values(WorldCase{"main_menu", 1, true, 0x2d92b25c597cc445ull},
                                         WorldCase{"game", 6, true, 0x443d11cad1c56f37ull}),
                         [](const testing::TestParamInfo<WorldCase>& info) { return std::string(info.param.name); });

// The world in between has another seed and another kind, so heights, colours, water or noise
// tables that survive into the next generation would show as a difference.
TEST_F(GenMainScriptTest, SameSeedGivesTheSameWorldWhateverCameBefore) {
  generateFrom(SEED, "game");
  // Kept on the heap because a copy holds three whole maps.
  auto first = std::make_unique<WorldCopy>();
  generateFrom(SEED + 1, "main_menu");
  generateFrom(SEED, "game");
  EXPECT_EQ(memcmp(first->hmap, hmap, sizeof(hmap)), 0);
  EXPECT_EQ(memcmp(first->surface, surface, sizeof(surface)), 0);
  EXPECT_EQ(memcmp(first->water, water, sizeof(water)), 0);
}

// A reload runs every file again in the same VM, constants and all.
TEST_F(GenMainScriptTest, ReloadsWithoutErrors) {
  // Drops what SetUp loaded and starts again from a copy in the test's folder, so that file times
  // can be changed without touching the repository.
  close_world_script();
  world_script_vm.files.clear();
  std::filesystem::copy(repository_data_folder() + "gen", folder + "gen", std::filesystem::copy_options::recursive);
  useFolder(folder);
  testing::internal::CaptureStdout();
  init_world_gen_script();
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(message(), "");
  for (const char* name : {"gen/main.nut", "gen/terrain.nut", "gen/paint.nut", "gen/town.nut"}) {
    std::string p = folder + name;
    // Gives each copy a modification time other than the one it was loaded with.
    struct timespec times[2] = {{5000, 0}, {5000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), times, 0), 0) << name;
  }
  // Forgets the hooks of the first load, so the last call checked below must come from the reload.
  hook_calls.clear();
  testing::internal::CaptureStdout();
  reload_world_script("game");
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(message(), "");
  EXPECT_EQ(hook_calls.back(), "after_world_gen");
}

TEST_F(GenMainScriptTest, EventsAndUpdatesAreAccepted) {
  world_script_str_event("hello");
  update_world_script(0.05f);
  EXPECT_EQ(message(), "");
}

}  // namespace
