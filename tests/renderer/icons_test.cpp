/*
 * Loads distance-field icon lists from text files and checks the vertices that renderIcon queues,
 * without drawing anything. A load turns the list into named icons, an atlas texture and a render
 * state; getIconId maps a name to an index, and renderIcon turns that index into two triangles in
 * a RenderBatch. The fixture writes the atlas and runs init_dist_icons before each test, because a
 * load takes the shader for its state from there.
 */
#include "renderer/icons.h"

#include <string>

#include "tests/renderer/distFont_fixture.h"

namespace {

// An icon line holds the name, then x, y, width and height in the atlas, then the x and y offsets
// from the anchor. The names differ only by a suffix or by case, to catch loose matching.
const char* const good_icons =
    "info file=\"atlas\" scaleW=64 scaleH=32 spread=4\n"
    "icons count=3\n"
    "icon \"dot\" 0 0 16 16 -8 8\n"
    "icon \"dot arrow\" 16 8 20 16 -10 8\n"
    "icon \"Dot\" 40 0 8 8 -4 4\n";

class DistIconsTest : public DistFontTest {
 protected:
  DistIcons icons;

  void SetUp() override {
    DistFontTest::SetUp();
    // The list names the atlas without its extension; the size is the one its info line gives.
    write_atlas("atlas.dds", 64, 32);
    quiet(init_dist_icons);
  }

  // Rewrites the same file and loads into the same object, so a second call also tests that a load
  // replaces what the one before left.
  bool load_text(const std::string& text, std::string* log = nullptr) {
    write("icons.txt", text);
    return load(icons, "icons.txt", log);
  }
};

TEST_F(DistIconsTest, AGoodFileGivesNamedIconsTheAtlasAndAState) {
  ASSERT_TRUE(load_text(good_icons));
  EXPECT_EQ(icons.spread, 4);
  ASSERT_EQ(icons.icons.count, 3);
  const DistIcon& i = icons.icons[1];
  EXPECT_STREQ(i.name, "dot arrow");
  // The position is stored as a fraction of the atlas, 16 / 64 = 0.25 and 8 / 32 = 0.25, while the
  // size and offsets stay in pixels.
  EXPECT_EQ(i.x, 16.0f / 64);
  EXPECT_EQ(i.y, 8.0f / 32);
  EXPECT_EQ(i.width, 20.0f);
  EXPECT_EQ(i.xoffset, -10.0f);
  EXPECT_EQ(i.yoffset, 8.0f);
  ASSERT_NE(icons.texture, nullptr);
  ASSERT_NE(icons.state, nullptr);
  EXPECT_EQ(icons.state->shader, dist_icon_shader);
  EXPECT_EQ(icons.state->decl, dist_icon_decl);
  // Four floats for position and texture coordinates, five colours and the packed parameters: 16 +
  // 20 + 4 bytes.
  EXPECT_EQ(icons.state->stride, 40);
  EXPECT_EQ(icons.state->texture, icons.texture);
}

TEST_F(DistIconsTest, IconsAreFoundByTheirExactName) {
  ASSERT_TRUE(load_text(good_icons));
  EXPECT_EQ(icons.getIconId("dot"), 0);
  EXPECT_EQ(icons.getIconId("dot arrow"), 1);
  EXPECT_EQ(icons.getIconId("Dot"), 2);
  EXPECT_EQ(icons.getIconId("DOT"), -1);
  EXPECT_EQ(icons.getIconId("do"), -1);
}

TEST_F(DistIconsTest, BadFilesFailWithAClearMessage) {
  struct Case {
    const char* what;
    std::string text;
    const char* message;  // after the file's name
    int named;            // icons that kept a name
  } const cases[] = {
      {"empty", "", " line 1: missing", 0},
      {"no atlas name", "info file=\"\" scaleW=64 scaleH=32 spread=4\n", " line 1: does not match", 0},
      {"zero spread", "info file=\"atlas\" scaleW=64 scaleH=32 spread=0\n", " line 1: atlas size and spread", 0},
      {"negative height", "info file=\"atlas\" scaleW=64 scaleH=-32 spread=4\n", " line 1: atlas size and spread", 0},
      {"huge count", "info file=\"atlas\" scaleW=64 scaleH=32 spread=4\nicons count=1000000000\n",
       " line 2: count out of range", 0},
      {"truncated", "info file=\"atlas\" scaleW=64 scaleH=32 spread=4\nicons count=3\nicon \"dot\" 0 0 16 16 -8 8\n",
       " line 4: missing", 1},
      {"unquoted name", "info file=\"atlas\" scaleW=64 scaleH=32 spread=4\nicons count=1\nicon dot 0 0 16 16 -8 8\n",
       " line 3: does not match", 0},
      {"missing atlas", "info file=\"gone\" scaleW=64 scaleH=32 spread=4\nicons count=1\nicon \"dot\" 0 0 1 1 0 0\n",
       ": can't load the atlas", 1},
  };
  // The rows share one icons object, so their order matters: the truncated row leaves one name
  // behind, and the unquoted row after it must end with none. The missing atlas row keeps its name
  // because the icon lines are read before the atlas.
  for (const Case& c : cases) {
    std::string log;
    EXPECT_FALSE(load_text(c.text, &log)) << c.what;
    EXPECT_NE(log.find("icons.txt" + std::string(c.message)), std::string::npos) << c.what << ": " << log;
    EXPECT_EQ(icons.texture, nullptr) << c.what;
    EXPECT_EQ(icons.state, nullptr) << c.what;
    int named = 0;
    for (const DistIcon& i : icons.icons) named += i.name != nullptr;
    EXPECT_EQ(named, c.named) << c.what;
  }
  // Entries a failed load did not reach have no name and are never found.
  ASSERT_FALSE(load_text(cases[5].text));
  // cases[5] is the truncated row: its count line makes room for three entries, but only the first
  // is read. Inserting a row before it means changing the index.
  EXPECT_EQ(icons.icons.count, 3);
  EXPECT_EQ(icons.getIconId("dot"), 0);
  EXPECT_EQ(icons.getIconId(""), -1);
}

TEST_F(DistIconsTest, IconsTurnAndScaleAroundTheirAnchor) {
  ASSERT_TRUE(load_text(good_icons));
  // In pos, x and y are the anchor and (z, w) is a vector that turns and scales. A corner (x, y)
  // relative to the anchor lands at (x * z - y * w, x * w + y * z) times size. For the quarter
  // turn (0, 1), the top-left corner (-10, -8) becomes (8, -10), so (108, 90). The expected rect
  // is the box around the corners, 4 units wider on each side whatever the scale.
  struct Case {
    const char* what;
    vec4f pos;
    float size;
    float a[2], b[2], c[2], d[2];  // top-left, top-right, bottom-right, bottom-left of the icon
    float rect[4];
  } const cases[] = {
      // 20 x 16 with the anchor at its centre: the left edge 10 left of it, the top 8 above.
      {"upright", vec4f(100, 100, 1, 0), 1.0f, {90, 92}, {110, 92}, {110, 108}, {90, 108}, {86, 88, 114, 112}},
      {"turned by 90 degrees",
       vec4f(100, 100, 0, 1),
       1.0f,
       {108, 90},
       {108, 110},
       {92, 110},
       {92, 90},
       {88, 86, 112, 114}},
      {"twice the size", vec4f(100, 100, 1, 0), 2.0f, {80, 84}, {120, 84}, {120, 116}, {80, 116}, {76, 80, 124, 120}},
      {"scaled by the vector",
       vec4f(0, 0, 0, -2),
       1.0f,
       {-16, 20},
       {-16, -20},
       {16, -20},
       {16, 20},
       {-20, -24, 20, 24}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RenderBatch b;
    // The colours 1 to 5 are all different, so a swapped pair would show up in the vertices.
    icons.renderIcon(b, c.pos, c.size, 1, -1.0f, 0, 0, -1.0f, 1, 2, 3, 4, 5, nullptr);
    ASSERT_EQ(b.groups.count, 1);
    const RenderBatchNode* n = b.groups[0].head;
    // Six vertices of 40 bytes.
    EXPECT_EQ(n->bytes, 240);
    EXPECT_EQ(n->primCount, 2);
    EXPECT_EQ(b.groups[0].state, icons.state);
    EXPECT_EQ(n->rect.x, c.rect[0]);
    EXPECT_EQ(n->rect.y, c.rect[1]);
    EXPECT_EQ(n->rect.z, c.rect[2]);
    EXPECT_EQ(n->rect.w, c.rect[3]);
    const DistIconVertex* v = item_vertices<DistIconVertex>(n);
    // Two triangles, a b c and a c d, share the diagonal from a to c. The texture coordinates
    // below follow the same order and stay with their corners however the icon is turned.
    const float* corners[6] = {c.a, c.b, c.c, c.a, c.c, c.d};
    // The far edges are (16 + 20) / 64 and (8 + 16) / 32.
    const float u0 = 16.0f / 64, v0 = 8.0f / 32, u1 = 36.0f / 64, v1 = 24.0f / 32;
    const float uv[6][2] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v0}, {u1, v1}, {u0, v1}};
    for (int i = 0; i < 6; i++) {
      EXPECT_EQ(v[i].x, corners[i][0]) << i;
      EXPECT_EQ(v[i].y, corners[i][1]) << i;
      EXPECT_EQ(v[i].u, uv[i][0]) << i;
      EXPECT_EQ(v[i].v, uv[i][1]) << i;
      EXPECT_EQ(v[i].color.u, 1u);
      EXPECT_EQ(v[i].color2.u, 2u);
      EXPECT_EQ(v[i].color3.u, 3u);
      EXPECT_EQ(v[i].color4.u, 4u);
      EXPECT_EQ(v[i].color5.u, 5u);
    }
  }
}

TEST_F(DistIconsTest, IconParametersUseTheIconScaleAndAtlasPixelOffsets) {
  ASSERT_TRUE(load_text(good_icons));
  RenderBatch b;
  // k = 2: E(7) = 0.25; ou = 0.5 / 64 -> 0.25; ov = -0.25 / 32 -> 0.75.
  icons.renderIcon(b, vec4f(0, 0, 1, 0), 2.0f, 0, -1.0f, 0.5f, -0.25f, 7.0f, 0, 0, 0, 0, 0, nullptr);
  // Each fraction is scaled to a byte: 0.25 * 255 rounds to 64, which is 0x40, and 0.75 * 255 to
  // 191, which is 0xBF.
  EXPECT_EQ(item_vertices<DistIconVertex>(b.groups[0].head)[0].params.u, 0x8040BF40u);
}

TEST_F(DistIconsTest, OutOfRangeIdsAndMissingStatesAddNothing) {
  RenderBatch b;
  icons.renderIcon(b, vec4f(0, 0, 1, 0), 1.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr);  // not loaded
  ASSERT_TRUE(load_text(good_icons));
  // The valid ids are 0 to 2, so 3 is the first one past the end.
  for (int id : {-1, 3, 1 << 30}) icons.renderIcon(b, vec4f(0, 0, 1, 0), 1.0f, id, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
  EXPECT_EQ(b.groups.count, 0);

  DistIcons stateless;  // loaded before init_dist_icons
  // With no shader the load still succeeds, but it can't make a state.
  dist_icon_shader = nullptr;
  write("icons.txt", good_icons);
  ASSERT_TRUE(load(stateless, "icons.txt"));
  EXPECT_EQ(stateless.state, nullptr);
  stateless.renderIcon(b, vec4f(0, 0, 1, 0), 1.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
  EXPECT_EQ(b.groups.count, 0);
  // A state passed by the caller is used when the icons have none of their own, so this call does
  // add a group.
  stateless.renderIcon(b, vec4f(0, 0, 1, 0), 1.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, icons.state);
  EXPECT_EQ(b.groups.count, 1);
}

TEST(DistIconIds, StartAtMinusOne) {
  // -1 is also what getIconId returns for an unknown name, and renderIcon adds nothing for it, so
  // an id that was never looked up draws nothing.
  EXPECT_EQ(dot_icon, -1);
  EXPECT_EQ(dot_arrow_icon, -1);
  EXPECT_EQ(portal_icon, -1);
}

}  // namespace
