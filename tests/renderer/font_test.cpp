/*
 * Checks the bitmap font from loading to drawing, using a small picture whose letter widths are
 * known. Glyph measuring feeds text size, which feeds alignment and the quads, so the expected
 * numbers build on each other. Immediate drawing needs start_draw_text before it and end_draw_text
 * after it, and the quads are then read from the recorded draws. Batched drawing collects the same
 * quads in a RenderBatch and is compared with the immediate path. The font state, a global with
 * line spacing, character spacing and scale, affects both measuring and placement.
 */
#include "renderer/font.h"

#include "platform/d3dcompiler/d3dcompiler.h"
#include "renderer/d3d_render.h"
#include "renderer/d3d_shaders.h"
#include "renderer/texture.h"
#include "tests/renderer/drawStates.h"
#include "tests/renderer/font_fixture.h"

using ::testing::ExitedWithCode;

namespace {

TEST_F(FontTest, GlyphExtentsComeFromTheCellsAlpha) {
  FontPicture p(128, 256);  // cells 8 x 16
  p.ink(65, 3, 5);
  p.ink(67, 0, 7, 0x00FFFFFF);  // colour without alpha is no ink
  p.ink(0, 0, 0);
  p.ink(200, 7, 7);
  p.ink(68, 1, 1);
  p.ink(68, 6, 6);
  measure_font_glyphs(p.pixels.data(), p.width, p.height);
  struct Case {
    int code;
    FontGlyph glyph;
  };
  // Left is the first inked column and right is one past the last, both counted from the picture's
  // edge. Rows run from the bottom of the picture: code 200 is column 8 of grid row 12, so x
  // starts at 64 and y0 is (15 - 12) * 16 = 48.
  const Case cases[] = {
      {65, {8 + 3, 176, 8 + 6, 192}},                                     // column 1, row 4 from the top
      {66, {16, 176, 16 + 5, 192}},                                       // empty: half a cell and one
      {67, {24, 176, 24 + 5, 192}},    {68, {32 + 1, 176, 32 + 7, 192}},  // a gap inside the glyph counts
      {0, {0, 240, 1, 256}},            // row 0 of the grid: the last rows of the file
      {200, {64 + 7, 48, 64 + 8, 64}},  // a byte above 127
      {255, {120, 0, 125, 16}},
  };
  for (const Case& c : cases) {
    const FontGlyph& g = font_glyphs[c.code];
    EXPECT_EQ(std::vector<int>({g.left, g.y0, g.right, g.y1}),
              std::vector<int>({c.glyph.left, c.glyph.y0, c.glyph.right, c.glyph.y1}))
        << c.code;
  }
}

TEST_F(FontTest, InitFontMakesTheTextureShaderAndState) {
  FontPicture p = test_font();
  // Two opposite corners get different colours, so a texture uploaded upside down would show in
  // the comparison below.
  p.at(0, 0) = 0xFF112233;      // first file row
  p.at(127, 255) = 0x80445566;  // last file row
  std::string log = open_font(p);
  EXPECT_NE(log.find("font scale: 1"), std::string::npos) << log;
  EXPECT_EQ(font_cell_w, 8);
  EXPECT_EQ(font_cell_h, 16);
  EXPECT_EQ(font_texel_w, 1.0f / 128.0f);
  EXPECT_EQ(font_texel_h, 1.0f / 256.0f);
  ASSERT_NE(font_texture, nullptr);
  EXPECT_EQ(font_texture->width, 128);
  EXPECT_EQ(font_texture->height, 256);
  StdRenderBatchState* s = get_font_batch_state();
  EXPECT_EQ(s->shader, font_shader);
  EXPECT_EQ(s->decl, font_decl);
  EXPECT_EQ(s->texture, font_texture);
  EXPECT_EQ(s->stride, 12);
  ASSERT_NE(font_shader, nullptr);
  EXPECT_STREQ(font_shader->file.c_str(), "font.sh");

  // Texture row r holds file row r.
  std::vector<BYTE> texels;
  dx9::read_surface(font_texture->tex->surfaces[0], texels);
  uint32_t first, last;
  memcpy(&first, texels.data(), 4);
  memcpy(&last, texels.data() + texels.size() - 4, 4);
  EXPECT_EQ(first, 0xFF112233u);
  EXPECT_EQ(last, 0x80445566u);

  close_font();
  // Keeps TearDown from closing the font a second time.
  fontOpen = false;
  EXPECT_EQ(font_texture, nullptr);
  EXPECT_EQ(font_shader, nullptr);
  // s still points to the batch state fetched before closing. The object outlives the font, but
  // its shader, texture and declaration are cleared.
  EXPECT_EQ(s->shader, nullptr);
  EXPECT_EQ(s->texture, nullptr);
  EXPECT_EQ(s->decl, nullptr);
}

TEST_F(FontTest, BadFontFilesAreFatal) {
  // The fixture has written font.sh but no font.tga yet, so this first case is the absent file.
  EXPECT_EXIT(init_font(), ExitedWithCode(100), "can't load font.tga");
  // 40 does not divide into 16 columns, though 32 does divide into 16 rows.
  write_font(FontPicture(40, 32));
  EXPECT_EXIT(init_font(), ExitedWithCode(100), "expected 16x16 font grid in font.tga, got 40x32 image");
  ASSERT_TRUE(save_bytes(folder + "font.tga", tga_file_bytes(16, 16, std::vector<uint32_t>(256), 10)));
  EXPECT_EXIT(init_font(), ExitedWithCode(100), "can't load font.tga");
  write_font(test_font());
  // The picture is good this time, so the only failure left is the first texture creation.
  dx9::fail_nth(dx9::Op::CreateTexture, 1);
  EXPECT_EXIT(init_font(), ExitedWithCode(100), "can't create font texture");
}

TEST_F(FontTest, ScaleFollowsTheScreenHeight) {
  open_font();
  const int savedHeight = d3d_ht;
  // The expected values agree with height / 480 rounded down and never below 1: 1080 gives 2, 2160
  // gives 4, while 479 and 0 give 1.
  const std::pair<int, int> cases[] = {{479, 1}, {720, 1}, {1080, 2}, {1440, 3}, {2160, 4}, {0, 1}};
  for (auto [height, scale] : cases) {
    // The height is set directly, without resizing the device, and must be put back at the end
    // because it is a global.
    d3d_ht = height;
    ::testing::internal::CaptureStdout();
    update_font_scale();
    std::string log = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(font_state.scale, scale) << height;
    EXPECT_EQ(log, "font scale: " + std::to_string(scale) + "\n");
  }
  d3d_ht = savedHeight;
}

TEST_F(FontTest, TextSizeCountsGlyphWidthsAndLines) {
  open_font();
  // A length of -1 means the text runs to its terminator; otherwise exactly len characters count,
  // including zero bytes.
  struct Case {
    const char* text;
    int len, scale, lineSpacing, charSpacing;
    int width, height;
  };
  // 'A' advances 4, 'B' 8, an empty cell 6 at scale 1; lines are 16 high.
  const Case cases[] = {
      {"", -1, 1, 0, 0, 0, 0},    {nullptr, 5, 1, 0, 0, 0, 0},    {"A", -1, 1, 3, 0, 4, 16},
      {"A", -1, 2, 0, 1, 9, 32},  {"A\n", -1, 1, 3, 0, 4, 19},    {"\n\nA", -1, 1, 3, 0, 4, 54},
      {"\n", -1, 1, 3, 0, 0, 19}, {"AB\nA", -1, 1, 0, 0, 12, 32}, {"A\0A", 3, 1, 0, 0, 14, 16},
      {"AB", 1, 1, 0, 0, 4, 16},  {" ", -1, 2, 0, 1, 13, 32},
  };
  // The advance is the glyph width plus one, times the scale, plus the character spacing, which is
  // not scaled: 'A' at scale 2 with spacing 1 gives 4 * 2 + 1 = 9. A newline adds a line height
  // and the line spacing, so "\n\nA" is 19 + 19 + 16 = 54, and a trailing newline does not add
  // another empty line.
  for (const Case& c : cases) {
    font_state = FontState{c.lineSpacing, c.charSpacing, c.scale};
    // Both start at -1, so a result that was never written cannot pass for the expected 0 of empty
    // or null text.
    int w = -1, h = -1;
    calc_text_size(c.text, c.len, w, h);
    EXPECT_EQ(w, c.width) << (c.text ? c.text : "null") << " scale " << c.scale;
    EXPECT_EQ(h, c.height) << (c.text ? c.text : "null") << " scale " << c.scale;
  }
}

TEST_F(FontTest, EachGlyphIsAShadowAndAGlyphQuad) {
  open_font();
  record();
  start_draw_text();
  draw_text("A", -1, 10, 20, -1, -1, 0x80ff0000);
  end_draw_text();
  ASSERT_EQ(dx9::null_draws().size(), 1u);
  const dx9::DrawRecord& r = dx9::null_draws()[0];
  EXPECT_EQ(r.type, D3DPT_TRIANGLELIST);
  // Two quads of two triangles each, the shadow first so that the glyph is drawn over it.
  EXPECT_EQ(r.primCount, 4u);
  // 'A': texels 10..13 across, rows 176..192.
  std::vector<FontVertex> v = vertices_of(r.vertices);
  ASSERT_EQ(v.size(), 12u);
  struct Corner {
    int x, y, s, t;
  };
  // Two triangles share the diagonal from corner 0 to corner 2, which is why drawn_quads can
  // rebuild a quad from those two vertices. The ink starts in column 2 of the cell, yet the quad
  // starts at x 10: the empty columns on the left are not kept.
  const Corner glyph[6] = {{10, 20, 10, 176}, {13, 20, 13, 176}, {13, 36, 13, 192},
                           {10, 20, 10, 176}, {13, 36, 13, 192}, {10, 36, 10, 192}};
  for (int i = 0; i < 6; i++) {
    EXPECT_EQ(v[i].x, glyph[i].x + 1) << i;  // the shadow, one pixel right and down
    EXPECT_EQ(v[i].y, glyph[i].y - 1) << i;
    EXPECT_EQ(v[i].color.u, 0x40000000u) << i;
    EXPECT_EQ(v[6 + i].x, glyph[i].x) << i;
    EXPECT_EQ(v[6 + i].y, glyph[i].y) << i;
    EXPECT_EQ(v[6 + i].s, glyph[i].s) << i;
    EXPECT_EQ(v[6 + i].t, glyph[i].t) << i;
    EXPECT_EQ(v[6 + i].color.u, 0x80ff0000u) << i;
  }
}

TEST_F(FontTest, ShadowsAreBlackWithHalfTheAlpha) {
  open_font();
  // Halving rounds down, so 0xFF becomes 0x7F and 0x01 becomes 0. A fully transparent shadow is
  // still written as a quad.
  const std::pair<unsigned, unsigned> cases[] = {
      {0x80ff0000, 0x40000000}, {0xFFFFFFFF, 0x7F000000}, {0x01FFFFFF, 0}, {0x00123456, 0}};
  for (auto [color, shadow] : cases) {
    record();
    start_draw_text();
    draw_text("A", 1, 0, 0, -1, -1, color);
    end_draw_text();
    std::vector<Quad> q = drawn_quads();
    ASSERT_EQ(q.size(), 2u);
    EXPECT_EQ(q[0].color, shadow) << std::hex << color;
    EXPECT_EQ(q[1].color, color);
  }
}

// "AB" is 12 x 16: where its first glyph lands for each alignment.
TEST_F(FontTest, AlignmentPlacesTheTextAroundThePoint) {
  open_font();
  struct Case {
    int alignX, alignY, lineSpacing;
    int left, bottom;
  };
  // -1 keeps the point at the left or bottom edge, 0 centres and 1 puts it at the right or top.
  // For x that is 100, 100 - 6 and 100 - 12; for y it is 50, 50 - 8 and 50 - 16.
  const Case cases[] = {
      {-1, -1, 0, 100, 50},
      {0, -1, 0, 94, 50},
      {1, -1, 0, 88, 50},
      {-1, 0, 0, 100, 42},
      {0, 0, 0, 94, 42},
      {1, 0, 0, 88, 42},
      {-1, 1, 0, 100, 34},
      {0, 1, 0, 94, 34},
      {1, 1, 0, 88, 34},
      // The top of the first line lands at y + lineSpacing.
      {1, 1, 2, 88, 36},
  };
  for (const Case& c : cases) {
    font_state.lineSpacing = c.lineSpacing;
    record();
    start_draw_text();
    draw_text("AB", -1, 100, 50, c.alignX, c.alignY, 0xffffffff);
    end_draw_text();
    std::vector<Quad> q = drawn_quads();
    // Quads 1 and 3 are the glyphs 'A' and 'B'; 0 and 2 are their shadows.
    ASSERT_EQ(q.size(), 4u);
    EXPECT_EQ(q[1].x0, c.left) << c.alignX << "," << c.alignY;
    EXPECT_EQ(q[1].y0, c.bottom) << c.alignX << "," << c.alignY;
    EXPECT_EQ(q[3].x1, c.left + 4 + 7) << c.alignX << "," << c.alignY;  // B's ink ends one short of the advance
    EXPECT_EQ(q[1].y1, c.bottom + 16);
  }
}

TEST_F(FontTest, SpacesZerosAndNewlinesOnlyMoveThePen) {
  open_font();
  font_state = FontState{3, 1, 2};
  struct Case {
    const char* text;
    int len;
    std::vector<std::pair<int, int>> glyphAt;  // lower-left corners of the glyph quads
  };
  // Scale 2, char spacing 1: 'A' advances 9, an empty cell 13; lines 32 + 3.
  const Case cases[] = {
      {"A A", -1, {{0, 3}, {22, 3}}},
      {"A\0A", 3, {{0, 3}, {22, 3}}},
      {"A\nA", -1, {{0, 38}, {0, 3}}},
      {"  ", -1, {}},
  };
  // The second 'A' lands at 9 + 13 = 22 after a space or a counted zero byte. Line spacing lifts
  // even a single line by 3, and the first of two lines sits another 35 higher, at 38.
  for (const Case& c : cases) {
    record();
    start_draw_text();
    draw_text(c.text, c.len, 0, 0, -1, -1, 0xffffffff);
    end_draw_text();
    std::vector<std::pair<int, int>> at;
    std::vector<Quad> q = drawn_quads();
    // Starts at 1 and steps by 2 to skip the shadows.
    for (size_t i = 1; i < q.size(); i += 2) at.push_back({q[i].x0, q[i].y0});
    EXPECT_EQ(at, c.glyphAt) << c.len;
  }
}

TEST_F(FontTest, RectanglesAndBoxesAreSolidQuads) {
  open_font();
  record();
  start_draw_text();
  draw_rect(1, 2, 30, 40, 0xff00ff00);
  // The outline becomes four one-pixel strips in the order left, right, bottom, top. The right
  // strip starts at x 50 and the top one at y 60, so they lie just outside the given rectangle.
  draw_box(10, 20, 50, 60, 0xff0000ff);
  end_draw_text();
  const unsigned c = 0xff0000ff;
  EXPECT_EQ(drawn_quads(),
            (std::vector<Quad>{solid(1, 2, 30, 40, 0xff00ff00), solid(10, 20, 11, 60, c), solid(50, 20, 51, 60, c),
                               solid(10, 20, 51, 21, c), solid(11, 60, 50, 61, c)}));
}

TEST_F(FontTest, AFullWriterIsFlushedBetweenQuads) {
  open_font();
  record();
  start_draw_text();
  // A quad takes 6 vertices of 12 bytes, 72 in total. After 910 of them only 16 bytes remain, so
  // the last one forces a flush and ends up in a draw of its own.
  for (int i = 0; i < 911; i++) draw_rect(0, 0, 1, 1, 0xffffffff);  // 910 quads fill 65,520 bytes
  end_draw_text();
  ASSERT_EQ(dx9::null_draws().size(), 2u);
  EXPECT_EQ(dx9::null_draws()[0].primCount, 1820u);
  EXPECT_EQ(dx9::null_draws()[1].primCount, 2u);
}

TEST_F(FontTest, TextRunsSetAndRestoreTheirStates) {
  open_font();
  // Linear filtering is chosen first so that the restore can be seen: the run switches to point
  // filtering and must bring linear back.
  set_texture_filter(0, true);
  record();
  start_draw_text();
  EXPECT_EQ(d3d->st.samp[0][D3DSAMP_MAGFILTER], (DWORD)D3DTEXF_POINT);
  draw_rect(0, 0, 1, 1, 0xffffffff);
  end_draw_text();
  ASSERT_EQ(dx9::null_draws().size(), 1u);
  const dx9::DrawRecord& r = dx9::null_draws()[0];
  expect_2d_draw_states(r, D3DBLEND_SRCALPHA, true);
  EXPECT_EQ(r.streams[0].stride, 12u);
  EXPECT_EQ(r.decl, font_decl);
  EXPECT_EQ(r.textures[0], font_texture->tex);
  EXPECT_EQ(r.vs, font_shader->vs);
  // 64 x 32 back buffer, y up; the font texture is 128 x 256.
  EXPECT_EQ(std::vector<float>(r.vsConst[16], r.vsConst[16] + 4),
            std::vector<float>({2.0f / 64, 2.0f / 32, -1.0f - 0.5f / 64, 0.5f / 32 - 1.0f}));
  EXPECT_EQ(std::vector<float>(r.vsConst[17], r.vsConst[17] + 4), std::vector<float>({1.0f / 128, 1.0f / 256, 0, 0}));

  // The live device state after the run, unlike r, which holds the states at the moment of the
  // draw.
  const DWORD* rs = d3d->st.rs;
  EXPECT_EQ(rs[D3DRS_CULLMODE], (DWORD)D3DCULL_CCW);
  EXPECT_EQ(rs[D3DRS_ZENABLE], 1u);
  EXPECT_EQ(rs[D3DRS_ZWRITEENABLE], 1u);
  EXPECT_EQ(rs[D3DRS_ALPHABLENDENABLE], 0u);
  EXPECT_EQ(rs[D3DRS_ALPHATESTENABLE], 0u);
  EXPECT_EQ(d3d->st.samp[0][D3DSAMP_MAGFILTER], (DWORD)D3DTEXF_LINEAR);
  EXPECT_EQ(common_vb_writer.startPtr, nullptr);
}

TEST_F(FontTest, BatchedTextAddsOneItemPerQuadWithTheTextRectangle) {
  open_font();
  RenderBatch b;
  // The text is 4 + 6 + 4 = 14 wide, so its rectangle runs from 86 to 100 across and from 34 to 50
  // upwards.
  batch_text(b, "A A", -1, 100, 50, 1, 1, 0xffffffff);  // 14 x 16, right and top at the point
  batch_text(b, "   ", -1, 0, 0, -1, -1, 0xffffffff);   // nothing to draw
  ASSERT_EQ(b.groups.count, 1);
  EXPECT_EQ(b.groups[0].state, get_font_batch_state());
  int nodes = 0;
  for (RenderBatchNode* n = b.groups[0].head; n; n = n->next, nodes++) {
    // The items carry the rectangle of the whole text, not the one of their own quad.
    EXPECT_EQ(std::vector<float>({n->rect.x, n->rect.y, n->rect.z, n->rect.w}), std::vector<float>({86, 34, 100, 50}));
    EXPECT_EQ(n->bytes, 72);
    EXPECT_EQ(n->primCount, 2);
  }
  // Two letters with a shadow and a glyph each; the space adds no item, nor does the second call.
  EXPECT_EQ(nodes, 4);
  batch_rect(b, 5, 6, 7, 8, 0xff123456);
  // The tail is the item added last, here the rectangle.
  vec4f r = b.groups[0].tail->rect;
  EXPECT_EQ(std::vector<float>({r.x, r.y, r.z, r.w}), std::vector<float>({5, 6, 7, 8}));

  // The batch draws the same quads as the immediate run would.
  record();
  b.render();
  std::vector<Quad> batched = drawn_quads();
  record();
  start_draw_text();
  draw_text("A A", -1, 100, 50, 1, 1, 0xffffffff);
  draw_rect(5, 6, 7, 8, 0xff123456);
  end_draw_text();
  EXPECT_EQ(batched, drawn_quads());
}

// Font groups and standard groups in one batch each draw with their own states.
TEST_F(FontTest, MixedBatchesDrawEachGroupWithItsOwnStates) {
  open_font();
  // Shares the font's shader and vertex layout but has no texture, so the differences checked
  // below come from the kind of batch state.
  StdRenderBatchState boxes(font_shader, font_decl, 12, nullptr);
  RenderBatch b;
  batch_rect(b, 0, 0, 10, 10, 0xffffffff);
  FontVertex* v = (FontVertex*)b.add(&boxes, vec4f(0, 0, 10, 10), 72, 2);
  // The vertices stay zeroed, since only the states of this draw are examined.
  for (int i = 0; i < 6; i++) v[i] = FontVertex{};
  batch_rect(b, 0, 0, 10, 10, 0xffffffff);
  record();
  b.render();
  // The three items overlap and alternate between two states. The third is not merged into the
  // first one's group, which would draw it before the middle item.
  ASSERT_EQ(dx9::null_draws().size(), 3u);
  for (int i : {0, 2}) {
    const dx9::DrawRecord& r = dx9::null_draws()[i];
    expect_2d_draw_states(r, D3DBLEND_SRCALPHA, true);
    EXPECT_EQ(r.vsConst[16][1], 2.0f / 32) << i;
    EXPECT_EQ(r.textures[0], font_texture->tex) << i;
  }
  const dx9::DrawRecord& box = dx9::null_draws()[1];
  expect_2d_draw_states(box, D3DBLEND_ONE, false);
  // Standard groups have y pointing down, hence the negative scale, while font groups have it
  // pointing up. A group must therefore set its own constants instead of keeping those of the
  // group before.
  EXPECT_EQ(box.vsConst[16][1], -2.0f / 32);
  EXPECT_EQ(box.textures[0], nullptr);
}

TEST_F(FontTest, FontStatesNestAndAnEmptyStackIsFatal) {
  font_state = FontState{1, 2, 3};
  push_font_state();
  font_state.scale = 2;
  push_font_state();
  // This change is made after the push, so the pop discards it and brings back the scale of 2.
  font_state = FontState{0, 0, 9};
  pop_font_state();
  EXPECT_EQ(font_state.scale, 2);
  pop_font_state();
  EXPECT_EQ(std::vector<int>({font_state.lineSpacing, font_state.charSpacing, font_state.scale}),
            std::vector<int>({1, 2, 3}));
  EXPECT_EQ(font_state_stack.count, 0);
  // The two pushes above are matched by two pops, so this third one meets an empty stack and stops
  // in the array's own assertion.
  EXPECT_EXIT(pop_font_state(), ExitedWithCode(100), "dynArray\\(176\\): failed ASSERT\\(num>0\\)");
}

TEST_F(FontTest, ImmediateDrawingOutsideARunIsFatal) {
  open_font();
  // No run was started, so the writer has no locked memory to write into.
  EXPECT_EXIT(draw_rect(0, 0, 1, 1, 0xffffffff), ExitedWithCode(100), "failed ASSERT\\(w.startPtr\\)");
}

TEST_F(FontTest, WithoutALoadedFontBatchesGetNoItems) {
  // Covers a font that was never opened and one that was closed again. The batch must not even
  // gain an empty group in either case.
  for (bool opened : {false, true}) {
    if (opened) {
      open_font();
      close_font();
      fontOpen = false;
    }
    RenderBatch b;
    batch_text(b, "AB", -1, 0, 0, -1, -1, 0xffffffff);
    batch_rect(b, 0, 0, 10, 10, 0xffffffff);
    EXPECT_EQ(b.groups.count, 0) << opened;
  }
}

// Needs no device or fixture, as the shader source goes straight to the compiler.
TEST(FontShader, CompilesCleanlyInBothStages) {
  const std::string source = source_file("data/font.sh");
  ASSERT_FALSE(source.empty());
  // One source file holds both stages. The macro selects the stage, and the first letter of the
  // profile selects the entry point, vsh or psh.
  const std::pair<const char*, const char*> stages[] = {{"vs_3_0", "VSH"}, {"ps_3_0", "PSH"}};
  for (auto [profile, define] : stages) {
    const D3D_SHADER_MACRO macros[] = {{define, "1"}, {nullptr, nullptr}};
    ID3DBlob* code = nullptr;
    ID3DBlob* errors = nullptr;
    HRESULT hr = D3DCompile(source.data(), source.size(), "font.sh", macros, nullptr, profile[0] == 'v' ? "vsh" : "psh",
                            profile, D3DCOMPILE_WARNINGS_ARE_ERRORS, 0, &code, &errors);
    // The text is built from the blob's pointer and size, and stays empty when there is no blob.
    std::string messages = errors ? std::string((const char*)errors->GetBufferPointer(), errors->GetBufferSize()) : "";
    EXPECT_EQ(hr, S_OK) << profile << ": " << messages;
    // Warnings count as errors, and this also rejects a successful compile that still left
    // messages.
    EXPECT_EQ(errors, nullptr) << profile << ": " << messages;
    if (code) code->Release();
    if (errors) errors->Release();
  }
}

}  // namespace
