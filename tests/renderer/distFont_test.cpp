/*
 * Tests distance-field text from the description file to the recorded draw, together with the
 * scanner that reads such files and the 2-D shaders. Most tests write a small font description and
 * an atlas into the fixture's folder, load them, and compare the font's fields, the vertices in a
 * batch's items or the draws the batch makes. A font gets its render state while loading, and only
 * if init_dist_fonts has run before, so the layout tests initialise first. Expected numbers follow
 * from the glyphs of the one sample font.
 */
#include "renderer/distFont.h"

#include <string>
#include <vector>

#include "platform/d3dcompiler/d3dcompiler.h"
#include "renderer/d3d_shaders.h"
#include "renderer/distDesc.h"
#include "renderer/texture.h"
#include "renderer/textureCache.h"
#include "tests/renderer/distFont_fixture.h"
#include "tests/renderer/drawStates.h"

namespace {

// Size 32, spread 4, a 64 x 32 atlas; a space, 'A' and 'B' with kerning A-B.
const std::vector<std::string> good_font = {
    "info face=\"ui-sans\" size=32 spread=4",
    "common lineHeight=40 base=0 scaleW=64 scaleH=32",
    "page id=0 file=\"atlas\"",
    "chars count=3",
    "char id=32 x=0 y=0 width=0 height=0 xoffset=0 yoffset=0 xadvance=10",
    "char id=65 x=8 y=4 width=20 height=24 xoffset=-3 yoffset=22 xadvance=16",
    "char id=66 x=32 y=8 width=18 height=24 xoffset=-2 yoffset=22 xadvance=14",
    "kernings count=2",
    "kerning first=65 second=66 amount=-2",
    "kerning first=66 second=65 amount=-1",
};

// Ends every entry with a newline, so entry i is line i + 1 of the file, the number that the load
// messages use.
std::string lines_text(const std::vector<std::string>& lines) {
  std::string t;
  for (const std::string& l : lines) t += l + "\n";
  return t;
}

// The sample font names its atlas without an extension; the loader adds .dds, so the file is
// written as atlas.dds.
class DistFontLoad : public DistFontTest {
 protected:
  void SetUp() override {
    DistFontTest::SetUp();
    write_atlas("atlas.dds", 64, 32);
  }

  // Each call overwrites font.txt, which stays in the folder: a later load of that name reads the
  // lines written last.
  bool load_lines(DistFont& f, const std::vector<std::string>& lines, std::string* log = nullptr) {
    write("font.txt", lines_text(lines));
    return load(f, "font.txt", log);
  }
};

// Glyph positions are stored as fractions of the atlas (x = 8 of 64 gives 0.125) while widths stay
// in pixels. In a range endId is one past the last code and firstIndex is the place of its first
// glyph in chars, so 65..66 has endId 67 and firstIndex 1.
TEST_F(DistFontLoad, AGoodFileGivesMetricsGlyphsRangesAndTheAtlas) {
  DistFont f;
  ASSERT_TRUE(load_lines(f, good_font));
  EXPECT_EQ(f.size, 32);
  EXPECT_EQ(f.spread, 4);
  EXPECT_EQ(f.lineHeight, 40);
  EXPECT_EQ(f.invScaleW, 1.0f / 64);
  EXPECT_EQ(f.invScaleH, 1.0f / 32);
  ASSERT_EQ(f.chars.count, 3);
  EXPECT_EQ(f.chars[1].x, 8.0f / 64);
  EXPECT_EQ(f.chars[2].y, 8.0f / 32);
  EXPECT_EQ(f.chars[2].width, 18.0f);
  // 32 alone, then 65 and 66 together.
  ASSERT_EQ(f.charRanges.count, 2);
  EXPECT_EQ(f.charRanges[1].firstId, 65);
  EXPECT_EQ(f.charRanges[1].endId, 67);
  EXPECT_EQ(f.charRanges[1].firstIndex, 1);
  ASSERT_NE(f.texture, nullptr);
  EXPECT_EQ(f.texture->width, 64);
  EXPECT_EQ(f.state, nullptr);  // init_dist_fonts has not run
}

TEST_F(DistFontLoad, ConsecutiveIdsShareARangeAndABackStepStartsOne) {
  std::vector<std::string> lines(good_font.begin(), good_font.begin() + 3);
  lines.push_back("chars count=95");
  // Codes 32 to 126 make 95 glyphs, so 126 sits at index 94, and 127 is the end of the range and
  // has no glyph.
  for (int id = 32; id < 127; id++)
    lines.push_back("char id=" + std::to_string(id) + " x=0 y=0 width=1 height=1 xoffset=0 yoffset=0 xadvance=1");
  lines.push_back("kernings count=0");
  DistFont f;
  ASSERT_TRUE(load_lines(f, lines));
  EXPECT_EQ(f.charRanges.count, 1);
  EXPECT_EQ(f.findChar(126), &f.chars[94]);
  EXPECT_EQ(f.findChar(127), nullptr);

  std::vector<std::string> swapped = good_font;
  // Column 8 is where the digits after "char id=" begin. The ids become 32, 65, 64: each fails to
  // follow the one before, so there are three ranges, while chars keeps the order of the file.
  swapped[5].replace(8, 2, "65");
  swapped[6].replace(8, 2, "64");
  // Loads into a font that is already filled; three ranges, not four, show that the old one was
  // replaced.
  ASSERT_TRUE(load_lines(f, swapped));
  EXPECT_EQ(f.charRanges.count, 3);
  EXPECT_EQ(f.findChar(64), &f.chars[2]);
  EXPECT_EQ(f.findChar(65), &f.chars[1]);
}

TEST_F(DistFontLoad, KerningRunsSplitByAnotherFirstAreBothSearched) {
  std::vector<std::string> lines(good_font.begin(), good_font.begin() + 7);
  lines.push_back("kernings count=3");
  lines.push_back("kerning first=65 second=66 amount=-2");
  lines.push_back("kerning first=66 second=65 amount=-1");
  lines.push_back("kerning first=65 second=65 amount=-3");
  DistFont f;
  ASSERT_TRUE(load_lines(f, lines));
  // The firsts run 65, 66, 65, and a range covers only neighbouring entries, so 65 has two. The
  // pair A-A is in the second, which a search stopping at the first range for 65 would miss.
  ASSERT_EQ(f.kerningRanges.count, 3);
  EXPECT_EQ(f.kerningRanges[2].first, 65);
  EXPECT_EQ(f.kerningRanges[2].startIndex, 2);
  EXPECT_EQ(f.kerning('A', 'B'), -2.0f);
  EXPECT_EQ(f.kerning('A', 'A'), -3.0f);
  EXPECT_EQ(f.kerning('B', 'A'), -1.0f);
  EXPECT_EQ(f.kerning('B', 'B'), 0.0f);
  // A first code of -1 matches no pair, so it gives no kerning.
  EXPECT_EQ(f.kerning(-1, 'A'), 0.0f);
}

// A bad line fails the load with a message naming the file and line, keeps
// what came before it and never overruns or allocates what a count claims.
TEST_F(DistFontLoad, BadFilesFailWithAClearMessage) {
  struct Case {
    const char* what;
    int line;  // replaced (or, with a null text, the file ends before it)
    const char* text;
    const char* message;  // in the log
    int charsKept;
  };
  // The table holds bare pointers into these strings, so they are named variables that outlive it.
  const std::string longFace = "info face=\"" + std::string(300, 'x') + "\" size=32 spread=4";
  const std::string longLine =
      "char id=65 x=8 y=4 width=20 height=24 xoffset=-3 yoffset=22 xadvance=16" + std::string(200, ' ');
  // 16 + 234 + 1 = 251 characters, which passes the limit of 255 for a line, so the length of the
  // path is what fails.
  const std::string longPath = "page id=0 file=\"" + std::string(234, 'p') + "\"";
  const Case cases[] = {
      {"base other than 0", 1, "common lineHeight=40 base=2 scaleW=64 scaleH=32", "line 2: does not match", 0},
      {"no face name", 0, "info face=\"\" size=32 spread=4", "line 1: does not match", 0},
      {"face name too long", 0, longFace.c_str(), "line 1: ", 0},
      {"size overflows an int", 0, "info face=\"a\" size=99999999999 spread=4", "line 1: does not match", 0},
      {"zero size", 0, "info face=\"a\" size=0 spread=4", "line 1: size and spread must be positive", 0},
      {"zero spread", 0, "info face=\"a\" size=32 spread=0", "line 1: size and spread must be positive", 0},
      {"zero atlas width", 1, "common lineHeight=40 base=0 scaleW=0 scaleH=32", "line 2: atlas size must be positive",
       0},
      {"atlas path too long", 2, longPath.c_str(), "line 3: atlas path too long", 0},
      {"negative count", 3, "chars count=-1", "line 4: count out of range", 0},
      {"huge count", 3, "chars count=2000000000", "line 4: count out of range", 0},
      {"negative id", 5, "char id=-5 x=8 y=4 width=20 height=24 xoffset=-3 yoffset=22 xadvance=16",
       "line 6: character id out of range", 3},
      {"id past the code range", 5, "char id=70000 x=8 y=4 width=20 height=24 xoffset=-3 yoffset=22 xadvance=16",
       "line 6: character id out of range", 3},
      {"missing field", 5, "char id=65 x=8 y=4 width=20 height=24 xoffset=-3 yoffset=22", "line 6: does not match", 3},
      {"not a number", 5, "char id=65 x=nan y=4 width=20 height=24 xoffset=-3 yoffset=22 xadvance=16",
       "line 6: does not match", 3},
      {"line too long", 5, longLine.c_str(), "line 6: longer than 255 characters", 3},
      {"truncated in the glyphs", 6, nullptr, "line 7: missing", 3},
      {"no kernings line", 7, nullptr, "line 8: missing", 3},
      {"huge kerning count", 7, "kernings count=99999999", "line 8: count out of range", 3},
      {"truncated in the kernings", 9, nullptr, "line 10: missing", 3},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines = good_font;
    if (c.text)
      lines[c.line] = c.text;
    else
      lines.resize(c.line);
    DistFont f;
    std::string log;
    EXPECT_FALSE(load_lines(f, lines, &log)) << c.what;
    EXPECT_NE(log.find("font.txt " + std::string(c.message)), std::string::npos) << c.what << ": " << log;
    EXPECT_EQ(f.chars.count, c.charsKept) << c.what;
    // No atlas is held after a bad line, even one that comes well after a good page line.
    EXPECT_EQ(f.texture, nullptr) << c.what;
    EXPECT_EQ(f.state, nullptr) << c.what;
  }
}

TEST_F(DistFontLoad, AMissingAtlasKeepsTheMetricsWithoutTextureOrState) {
  // Run first so that the null state at the end comes from the missing atlas and not from a
  // missing init.
  quiet(init_dist_fonts);
  std::vector<std::string> lines = good_font;
  lines[2] = "page id=0 file=\"missing\"";
  DistFont f;
  std::string log;
  EXPECT_FALSE(load_lines(f, lines, &log));
  EXPECT_NE(log.find("can't load the atlas " + folder + "missing.dds"), std::string::npos) << log;
  EXPECT_EQ(f.chars.count, 3);
  EXPECT_EQ(f.kernings.count, 2);
  EXPECT_EQ(f.texture, nullptr);
  EXPECT_EQ(f.state, nullptr);
}

// Unlike a bad line, which leaves a partly filled font, a failed open changes nothing: the earlier
// atlas and glyphs stay.
TEST_F(DistFontLoad, AFileThatCannotBeOpenedLeavesTheFontAsItWas) {
  DistFont f;
  ASSERT_TRUE(load_lines(f, good_font));
  Texture* t = f.texture;
  EXPECT_FALSE(load(f, "nowhere.txt"));
  EXPECT_EQ(f.texture, t);
  EXPECT_EQ(f.chars.count, 3);
}

TEST_F(DistFontLoad, ClearDropsTheAtlasReferenceAndTheState) {
  quiet(init_dist_fonts);
  // Both fonts name the same atlas, so the cache holds one entry with two references, and clearing
  // one font must leave the other's reference in place.
  DistFont f, g;
  ASSERT_TRUE(load_lines(f, good_font));
  ASSERT_TRUE(load(g, "font.txt"));
  ASSERT_NE(f.state, nullptr);
  EXPECT_EQ(f.state->shader, dist_font_shader);
  EXPECT_EQ(f.state->decl, dist_font_decl);
  // Position, atlas coordinates, two colours and the packed parameters: seven values of 4 bytes.
  EXPECT_EQ(f.state->stride, 28);
  EXPECT_EQ(f.state->texture, f.texture);
  EXPECT_EQ(f.texture, g.texture);  // one cached atlas
  ASSERT_EQ(texture_cache.count, 1);
  EXPECT_EQ(texture_cache[0].refcount, 2);
  f.clear();
  EXPECT_EQ(f.state, nullptr);
  EXPECT_EQ(f.texture, nullptr);
  EXPECT_EQ(f.chars.count, 0);
  EXPECT_EQ(f.size, 32);  // other fields keep their values
  EXPECT_EQ(texture_cache[0].refcount, 1);
}

// The result is the number of fields filled. A blank in the format matches a run of blanks or
// none, and text left over after the format is allowed.
TEST(DistDesc, FormatsMatchBlanksLiteralsAndBoundedNames) {
  char name[DIST_DESC_NAME];
  int a = 0, b = 0;
  float x = 0.0f;
  EXPECT_EQ(scan_dist_desc("icon   \"a b\"1.5", "icon \"%[^\"]\" %f", name, &x), 2);
  EXPECT_STREQ(name, "a b");
  EXPECT_EQ(x, 1.5f);
  EXPECT_EQ(scan_dist_desc("size=3spread=4 and more", "size=%d spread=%d", &a, &b), 2);  // a blank may match none
  EXPECT_EQ(b, 4);
  EXPECT_EQ(scan_dist_desc("size = 3", "size=%d", &a), 0);  // literals match exactly
  // sscanf would take inf as a float; this scanner refuses it, which keeps infinite values out of
  // a description.
  EXPECT_EQ(scan_dist_desc("x=inf", "x=%f", &x), 0);
  // One past the largest int is refused rather than wrapped, while the smallest int just fits.
  EXPECT_EQ(scan_dist_desc("n=2147483648", "n=%d", &a), 0);
  EXPECT_EQ(scan_dist_desc("n=-2147483648", "n=%d", &a), 1);
  EXPECT_EQ(a, INT32_MIN);
  // 255 characters still fit the name buffer with their terminator; one more fails the match
  // instead of being cut short.
  EXPECT_EQ(scan_dist_desc(("\"" + std::string(255, 'n') + "\"").c_str(), "\"%[^\"]\"", name), 1);
  EXPECT_EQ(scan_dist_desc(("\"" + std::string(256, 'n') + "\"").c_str(), "\"%[^\"]\"", name), 0);
}

// ---- layout ----

class DistFontLayout : public DistFontLoad {
 protected:
  DistFont f;

  // init_dist_fonts has to come before the load: a font loaded earlier has no state, and
  // renderText then adds nothing unless the caller passes one.
  void SetUp() override {
    DistFontLoad::SetUp();
    quiet(init_dist_fonts);
    ASSERT_TRUE(load_lines(f, good_font));
  }
};

// x and y are the top left, z and w the bottom right, with y growing downwards from the baseline
// of the first line.
void expect_box(vec4f b, float x0, float y0, float x1, float y1) {
  EXPECT_EQ(b.x, x0);
  EXPECT_EQ(b.y, y0);
  EXPECT_EQ(b.z, x1);
  EXPECT_EQ(b.w, y1);
}

TEST_F(DistFontLayout, TextBoxesFollowOffsetsAdvancesKerningAndLines) {
  // A len of -1 reads up to the terminator, while 2 stops before the last A of "ABA". The box
  // joins all glyphs with ink: in "A\nB" the right edge 17 is A's and the bottom 42 is B's, each
  // then less 4. The string with \xE9 is in two parts because B would otherwise be read as a hex
  // digit of the escape.
  struct Case {
    const char* text;
    int len;
    float box[4];
    int glyphs;
  } const cases[] = {
      {"", -1, {0, 0, 0, 0}, 0},
      {"   ", -1, {0, 0, 0, 0}, 0},  // the pen moved, nothing has ink
      // A at -3..17, -22..2; B kerned by -2 after A at 12..30; shrunk by the spread.
      {"A", -1, {-3 + 4, -22 + 4, 17 - 4, 2 - 4}, 1},
      {"AB", -1, {-3 + 4, -22 + 4, 30 - 4, 2 - 4}, 2},
      {"ABA", 2, {-3 + 4, -22 + 4, 30 - 4, 2 - 4}, 2},
      // A line starts without kerning: B at -2..16 on the second line.
      {"A\nB", -1, {-3 + 4, -22 + 4, 17 - 4, 40 + 2 - 4}, 2},
      // Bytes without a glyph are skipped but break the kerning pair.
      {"A\xE9"
       "B",
       -1,
       {-3 + 4, -22 + 4, 16 - 2 + 18 - 4, 2 - 4},
       2},
  };
  for (const Case& c : cases) {
    // Not 0, so that a count of 0 has to come from the call.
    int n = -1;
    vec4f b = f.calcTextBox(c.text, c.len, &n);
    SCOPED_TRACE(c.text);
    expect_box(b, c.box[0], c.box[1], c.box[2], c.box[3]);
    EXPECT_EQ(n, c.glyphs);
  }
  expect_box(f.calcTextBox("A", -1, nullptr), 1, -18, 13, -2);
}

TEST_F(DistFontLayout, AlignedTextPutsTheShrunkenBoxAtTheRectangle) {
  struct Case {
    // 1 is left, 2 right, 4 top and 8 bottom; neither or both of a pair centres. The rectangle's
    // centre is (200, 100), so the 50 x 32 box starts at (175, 84).
    int align;
    float minX, minY;  // where the shrunken box's top-left lands
  } const cases[] = {
      {1 | 4, 100, 50},
      {2 | 8, 300 - 50, 150 - 32},
      {0, 200 - 25, 100 - 16},
      {3 | 12, 200 - 25, 100 - 16},
  };
  for (const Case& c : cases) {
    RenderBatch b;
    // Twice the font's size: the box (1, -18)-(26, -2) becomes 50 x 32.
    f.renderText(b, vec4f(100, 50, 300, 150), c.align, 0xffffffff, 64.0f, "AB", -1, -1.0f, 0.0f, 0.0f, 7.0f, 0xff000000,
                 nullptr);
    ASSERT_EQ(b.groups.count, 1);
    const RenderBatchNode* n = b.groups[0].head;
    // A glyph is two triangles of separate vertices: 6 * 28 = 168 bytes.
    ASSERT_EQ(n->bytes, 2 * 168);
    EXPECT_EQ(n->primCount, 4);
    // The item rectangle is the box grown by the spread, scaled.
    expect_box(n->rect, c.minX - 8, c.minY - 8, c.minX + 50 + 8, c.minY + 32 + 8);
    const DistFontVertex* v = item_vertices<DistFontVertex>(n);
    // A's quad: pen + 2 * (xoffset, -yoffset) = box corner - 2 * (1 + 3, -18 + 22).
    EXPECT_EQ(v[0].x, c.minX - 8);
    EXPECT_EQ(v[0].y, c.minY - 8);
    // Vertex 2 is the corner opposite vertex 0, so it lies A's 20 x 24 pixels away, doubled.
    EXPECT_EQ(v[2].x, c.minX - 8 + 40);
    EXPECT_EQ(v[2].y, c.minY - 8 + 48);
    // B's after A's advance of 16 and the kerning of -2, both scaled.
    EXPECT_EQ(v[6].x, c.minX - 8 + 2 * (16 - 2 - 2 + 3));
  }
}

TEST_F(DistFontLayout, GlyphQuadsCarryAtlasCornersColoursAndPackedParameters) {
  RenderBatch b;
  // Left and top in an empty rectangle at the origin: the rectangle only gives the anchor and
  // doesn't clip the text.
  f.renderText(b, vec4f(0, 0, 0, 0), 5, 0xff102030, 64.0f, "B", -1, -1.0f, 0.0f, 0.0f, 7.0f, 0x80ffffff, nullptr);
  const DistFontVertex* v = item_vertices<DistFontVertex>(b.groups[0].head);
  const float u0 = 32.0f / 64, v0 = 8.0f / 32, u1 = u0 + 18.0f / 64, v1 = v0 + 24.0f / 32;
  // Top left, top right, bottom right, then top left, bottom right, bottom left.
  const float uv[6][2] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v0}, {u1, v1}, {u0, v1}};
  for (int i = 0; i < 6; i++) {
    EXPECT_EQ(v[i].u, uv[i][0]) << i;
    EXPECT_EQ(v[i].v, uv[i][1]) << i;
    EXPECT_EQ(v[i].color.u, 0xff102030u);
    EXPECT_EQ(v[i].color2.u, 0x80ffffffu);
    // E(-1) = 0.5 in alpha, no offset in red and green, E(7) at twice the size = 0.25 in blue.
    EXPECT_EQ(v[i].params.u, 0x80808040u);
  }
  EXPECT_EQ(v[1].x - v[0].x, 36.0f);
  EXPECT_EQ(v[5].y - v[0].y, 48.0f);
}

// The expected bytes fit 0.5 - (edge + 1) / (4 * spread * scale) for an edge and 0.5 * (1 - 64 *
// offset) for an offset, both clamped to 0..1. Edge 3 at spread 4 and scale 1 gives 0.5 - 4 / 16 =
// 0.25, which is 0x40. From the top byte down come edge1, ou, ov and edge2.
TEST(DistParams, PackEdgesAndOffsetsAroundAHalf) {
  struct Case {
    float edge1, ou, ov, edge2, scale;
    int spread;
    unsigned packed;
  } const cases[] = {
      {-1.0f, 0.0f, 0.0f, -1.0f, 1.0f, 4, 0x80808080u},
      {3.0f, 1.0f / 128, -1.0f / 128, -9.0f, 1.0f, 4, 0x4040BFFFu},  // 0.25, 0.25, 0.75, 1
      {-1.0f, 1.0f, -1.0f, 100.0f, 2.0f, 4, 0x8000FF00u},            // offsets and edges clamped
  };
  for (const Case& c : cases)
    EXPECT_EQ(pack_dist_params(c.edge1, c.ou, c.ov, c.edge2, c.scale, c.spread).u, c.packed) << c.edge1;
}

TEST_F(DistFontLayout, TextOffsetsAreHundredthsOfTheFontSize) {
  RenderBatch b;
  // ou = 0.01 * 25 * 32 / 64 = 1/8 -> 0.5 (1 - 8) clamps to 0; ov = 0.01 * -1 * 32 / 32 -> 0.5 (1 + 0.64) = 0.82.
  f.renderText(b, vec4f(0, 0, 0, 0), 5, 0xffffffff, 32.0f, "A", -1, -1.0f, 25.0f, -1.0f, -1.0f, 0, nullptr);
  // ou is in the red byte, bits 16 to 23, and ov in green, bits 8 to 15; 0.82 * 255 rounds to 209.
  const unsigned p = item_vertices<DistFontVertex>(b.groups[0].head)[0].params.u;
  EXPECT_EQ((p >> 16) & 255, 0u);
  EXPECT_EQ((p >> 8) & 255, 209u);
}

TEST_F(DistFontLayout, WithoutAStateOrAGlyphNothingIsAdded) {
  RenderBatch b;
  DistFont unloaded, noState;
  DistFontBatchState own;
  noState.load("font.txt");
  // Taken away by hand to get a font with glyphs but no state, and put back at the end, as the
  // font would otherwise go out of scope without its pointer.
  BaseRenderBatchState* keep = noState.state;
  noState.state = nullptr;
  unloaded.renderText(b, vec4f(0, 0, 9, 9), 0, 0xffffffff, 16.0f, "AB", -1, 0, 0, 0, 0, 0, nullptr);
  unloaded.renderText(b, vec4f(0, 0, 9, 9), 0, 0xffffffff, 16.0f, "AB", -1, 0, 0, 0, 0, 0, &own);  // size 0
  noState.renderText(b, vec4f(0, 0, 9, 9), 0, 0xffffffff, 16.0f, "AB", -1, 0, 0, 0, 0, 0, nullptr);
  f.renderText(b, vec4f(0, 0, 9, 9), 0, 0xffffffff, 16.0f, " \n ", -1, 0, 0, 0, 0, 0, nullptr);
  f.renderText(b, vec4f(0, 0, 9, 9), 0, 0xffffffff, 0.0f, "AB", -1, 0, 0, 0, 0, 0, nullptr);
  EXPECT_EQ(b.groups.count, 0);
  // A state passed by the caller stands in for the missing one, and the new group refers to that
  // very object.
  noState.renderText(b, vec4f(0, 0, 9, 9), 0, 0xffffffff, 16.0f, "AB", -1, 0, 0, 0, 0, 0, &own);
  EXPECT_EQ(b.groups.count, 1);
  EXPECT_EQ(b.groups[0].state, &own);
  noState.state = keep;
}

// At 168 bytes a glyph, 65,536 bytes hold 390, so 1,000 glyphs need at least three items. 84 bytes
// per primitive means that no item ends within a triangle.
TEST_F(DistFontLayout, ALongTextIsSplitIntoItemsTheWriterCanHold) {
  RenderBatch b;
  const std::string text(1000, 'A');
  f.renderText(b, vec4f(0, 0, 0, 0), 5, 0xffffffff, 8.0f, text.c_str(), -1, -1, 0, 0, -1, 0, nullptr);
  ASSERT_EQ(b.groups.count, 1);
  int items = 0, bytes = 0;
  for (const RenderBatchNode* n = b.groups[0].head; n; n = n->next) {
    items++;
    bytes += n->bytes;
    EXPECT_LE(n->bytes, 65536);
    EXPECT_EQ(n->bytes, 84 * n->primCount);
  }
  EXPECT_EQ(items, 3);
  EXPECT_EQ(bytes, 1000 * 168);
  // The last glyph's quad sits 999 advances (16 at size 32, so 4 here) to the right of the first.
  const RenderBatchNode* last = b.groups[0].head->next->next;
  const DistFontVertex* v = item_vertices<DistFontVertex>(last);
  // bytes / 28 is the number of vertices in the item, so 6 less is the first vertex of its last
  // quad. The sample font has no A-A kerning to shorten the advances.
  EXPECT_EQ(v[last->bytes / 28 - 6].x - item_vertices<DistFontVertex>(b.groups[0].head)[0].x, 999 * 4.0f);
  record();
  b.render();
  // Adds up the bytes of all draws, so the check holds however the items are spread over them.
  size_t drawn = 0;
  for (const dx9::DrawRecord& r : dx9::null_draws()) drawn += r.vertices.size();
  EXPECT_EQ(drawn, 1000u * 168);
}

// A bitmap-font group, then text, icons and boxes: each group draws with its
// own complete state, whatever the group before it left.
TEST_F(DistFontLayout, AMixedBatchDrawsEachGroupWithItsOwnStates) {
  open_font();
  quiet(init_rounded_box_render);
  quiet(init_dist_icons);
  write("icons.txt", "info file=\"atlas\" scaleW=64 scaleH=32 spread=4\nicons count=1\nicon \"dot\" 0 0 8 8 -4 4\n");
  DistIcons icons;
  ASSERT_TRUE(load(icons, "icons.txt"));
  RenderBatch b;
  batch_rect(b, 0, 0, 10, 10, 0xffffffff);
  f.renderText(b, vec4f(0, 0, 20, 20), 0, 0xffffffff, 32.0f, "AB", -1, -1, 0, 0, -1, 0, nullptr);
  icons.renderIcon(b, vec4f(10, 10, 1, 0), 1.0f, 0, -1, 0, 0, -1, ~0u, 0, 0, ~0u, 0, nullptr);
  render_rounded_box(b, vec4f(0, 0, 20, 20), vec4f(4, 4, 4, 4), 0xff00ff00, 1.0f, 0, 0, 0, 0, -1.0f);
  // Neighbouring pieces differ in state, so none of them can share a group.
  ASSERT_EQ(b.groups.count, 4);
  record();
  b.render();
  ASSERT_EQ(dx9::null_draws().size(), 4u);
  const dx9::DrawRecord& bitmap = dx9::null_draws()[0];
  expect_2d_draw_states(bitmap, D3DBLEND_SRCALPHA, true);
  struct Expected {
    Shader* shader;
    IDirect3DVertexDeclaration9* decl;
    Texture* texture;
    size_t bytes;
  } const expected[] = {
      {dist_font_shader, dist_font_decl, f.texture, 2 * 168},
      {dist_icon_shader, dist_icon_decl, icons.texture, 240},
      {round_box_state.shader, round_box_state.decl, nullptr, 192},
  };
  // Draw 0 is the bitmap group checked above, hence the i + 1.
  for (int i = 0; i < 3; i++) {
    const dx9::DrawRecord& r = dx9::null_draws()[i + 1];
    SCOPED_TRACE(i);
    expect_2d_draw_states(r, D3DBLEND_ONE, false);
    // Clip space is two units wide and high, so a pixel is 2 / 64 across and 2 / 32 down.
    EXPECT_EQ(r.vsConst[16][0], 2.0f / 64);
    EXPECT_EQ(r.vsConst[16][1], -2.0f / 32);  // y down from the top
    EXPECT_EQ(r.vs, expected[i].shader->vs);
    EXPECT_EQ(r.ps, expected[i].shader->ps);
    EXPECT_EQ(r.decl, expected[i].decl);
    // Boxes use no texture, but the icon group just before them binds one, so null here shows that
    // it doesn't carry over.
    EXPECT_EQ(r.textures[0], expected[i].texture ? expected[i].texture->tex : nullptr);
    EXPECT_EQ(r.vertices.size(), expected[i].bytes);
    EXPECT_EQ(r.type, D3DPT_TRIANGLELIST);
  }
  b.clear();
}

TEST_F(DistFontTest, StartAndEndSetAndRestoreTheRenderStates) {
  auto rs = [](D3DRENDERSTATETYPE s) {
    // Starts from a value that none of the checks expect, so a query that wrote nothing can't pass
    // as 0.
    DWORD v = 0xDEAD;
    d3d->GetRenderState(s, &v);
    return v;
  };
  start_dist_font_render();
  EXPECT_EQ(rs(D3DRS_CULLMODE), (DWORD)D3DCULL_NONE);
  EXPECT_EQ(rs(D3DRS_ZENABLE), 0u);
  // ONE with INVSRCALPHA blends colours that are already multiplied by their alpha.
  EXPECT_EQ(rs(D3DRS_SRCBLEND), (DWORD)D3DBLEND_ONE);
  EXPECT_EQ(rs(D3DRS_DESTBLEND), (DWORD)D3DBLEND_INVSRCALPHA);
  end_dist_font_render();
  EXPECT_EQ(rs(D3DRS_CULLMODE), (DWORD)D3DCULL_CCW);
  EXPECT_EQ(rs(D3DRS_ZENABLE), 1u);
  EXPECT_EQ(rs(D3DRS_ZWRITEENABLE), 1u);
  EXPECT_EQ(rs(D3DRS_ALPHABLENDENABLE), 0u);
}

TEST(TwoDShaders, CompileCleanlyInBothStages) {
  for (const char* name : two_d_shaders) {
    const std::string source = source_file(std::string("data/") + name);
    ASSERT_FALSE(source.empty()) << name;
    // One source holds both stages: the macro picks the part to compile, and the entry point and
    // profile have to go with it.
    for (const char* stage : {"VSH", "PSH"}) {
      const bool vs = stage[0] == 'V';
      const D3D_SHADER_MACRO macros[] = {{stage, "1"}, {nullptr, nullptr}};
      ID3DBlob* code = nullptr;
      ID3DBlob* errors = nullptr;
      // Warnings count as errors here, and the null check on the error blob further down also
      // catches messages that don't fail the compile.
      HRESULT hr = D3DCompile(source.data(), source.size(), name, macros, nullptr, vs ? "vsh" : "psh",
                              vs ? "vs_3_0" : "ps_3_0", D3DCOMPILE_WARNINGS_ARE_ERRORS, 0, &code, &errors);
      std::string messages =
          errors ? std::string((const char*)errors->GetBufferPointer(), errors->GetBufferSize()) : "";
      EXPECT_EQ(hr, S_OK) << name << " " << stage << ": " << messages;
      EXPECT_EQ(errors, nullptr) << name << " " << stage << ": " << messages;
      // The checks above don't leave the loop when they fail, so both blobs are released either
      // way.
      if (code) code->Release();
      if (errors) errors->Release();
    }
  }
}

}  // namespace
