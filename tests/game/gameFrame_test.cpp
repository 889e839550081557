/*
 * Draws whole frames with draw_game_frame on the null device and checks what reached it. The order
 * of the steps is read from the device's call log, into which RecordingMode notes its position,
 * while texts are recognised by the colour and number of their recorded quads. frame() yields
 * those quads and glyphs() the number a given text should add. The current mode, dev_mode and
 * show_fps are globals: the fixture puts back the first and clears the last, but a test that
 * replaces dev_mode must restore it itself.
 */
#include "game/gameFrame.h"

#include "foundation/errorMessage.h"
#include "foundation/input.h"
#include "foundation/window.h"
#include "platform/window/fake_source.h"
#include "game/gameKeys.h"
#include "game/gameModes.h"
#include "platform/window/vk.h"
#include "renderer/dynVBWriter.h"
#include "renderer/font.h"
#include "tests/renderer/font_fixture.h"
#include "world_render/sky.h"

namespace {

// Notes where in the device's call log each of its drawing steps came.
class RecordingMode : public GameMode {
 public:
  std::vector<std::string> steps;
  void activate(GameMode*) override {}
  void deactivate(GameMode*) override {}
  void update(float) override {}
  void render(float t) override { note("render", t); }
  void renderGui(float t) override { note("renderGui", t); }

 private:
  // The log size at this moment is the index of the next device call, so entries below it came
  // before the step and entries from it on came later. A note reads like "render 0.020000 @0".
  void note(const char* what, float t) {
    steps.push_back(std::string(what) + " " + std::to_string(t) + " @" + std::to_string(dx9::call_log().size()));
  }
};

// The real font of the program folder on the null device.
class GameFrame : public NullRenderer {
 protected:
  // What init_font prints is captured and dropped. show_fps starts false, so a frame shows the
  // hint unless a test asks for the help.
  void SetUp() override {
    NullRenderer::SetUp();
    common_vb_writer.create(65536);
    testing::internal::CaptureStdout();
    init_font();
    testing::internal::GetCapturedStdout();
    show_fps = false;
    saved_mode = cur_game_mode;
  }
  void TearDown() override {
    // The tests' modes are locals that are gone by now, so the global must not keep pointing at
    // one.
    cur_game_mode = saved_mode;
    show_fps = false;
    set_error_message(nullptr);
    close_font();
    common_vb_writer.destroy();
    NullRenderer::TearDown();
  }

  // The quads drawn by one frame.
  std::vector<Quad> frame(float t = 0.01f) {
    // Recording is on only for this one frame and starts from an empty list, so two calls in one
    // test don't add up.
    dx9::set_draw_recording(true);
    dx9::null_draws().clear();
    draw_game_frame(t);
    dx9::set_draw_recording(false);
    return drawn_quads();
  }

  static int count_colour(const std::vector<Quad>& quads, unsigned colour) {
    int n = 0;
    for (const Quad& q : quads) n += q.color == colour;
    return n;
  }

  GameMode* saved_mode = nullptr;
};

// Quads one text draws: blanks and line breaks draw none.
int glyphs(const char* text) {
  // "F1: help/stats" has 14 characters, one of them a blank, and so counts as 13 quads.
  int n = 0;
  for (const char* c = text; *c; c++) n += *c != '\n' && *c != ' ';
  return n;
}

TEST_F(GameFrame, SceneThenBackBufferThenInterfaceThenTexts) {
  RecordingMode mode;
  cur_game_mode = &mode;
  logCalls();
  frame(0.02f);
  ASSERT_EQ(mode.steps.size(), 2u);
  // The @0 means that the frame made no device call before it asked the mode for the scene.
  EXPECT_EQ(mode.steps[0], "render 0.020000 @0");
  size_t gui_at = std::stoul(mode.steps[1].substr(mode.steps[1].find('@') + 1));
  EXPECT_EQ(mode.steps[1].substr(0, 19), "renderGui 0.020000 ");
  std::vector<std::string> log = dx9::call_log();
  bool back_buffer = false;
  // rfind with position 0 is a prefix test. RecordingMode makes no device calls itself, so
  // everything found in the log comes from the frame's own code.
  for (size_t i = 0; i < gui_at; i++) back_buffer |= log[i].rfind("SetRenderTarget(0,", 0) == 0;
  EXPECT_TRUE(back_buffer) << "the interface is drawn into the back buffer";
  bool drawn_after_gui = false;
  for (size_t i = gui_at; i < log.size(); i++) drawn_after_gui |= log[i].rfind("Draw", 0) == 0;
  EXPECT_TRUE(drawn_after_gui) << "the texts come last";
}

TEST_F(GameFrame, WithoutAModeOnlyTheTextsAreDrawn) {
  cur_game_mode = nullptr;
  std::vector<Quad> quads = frame();
  EXPECT_GT(count_colour(quads, 0x66ffffffu), 0);
}

TEST_F(GameFrame, TheHintUnlessHelpIsShown) {
  RecordingMode mode;
  cur_game_mode = &mode;
  std::vector<Quad> hint = frame();
  EXPECT_EQ(count_colour(hint, 0x66ffffffu), glyphs("F1: help/stats"));
  EXPECT_EQ(count_colour(hint, 0xffffffffu), 0);
  show_fps = true;
  std::vector<Quad> help = frame();
  EXPECT_EQ(count_colour(help, 0x66ffffffu), 0);
  EXPECT_GT(count_colour(help, 0xffffffffu), 200) << "the help text";
}

// The mode pointers are variables: a recording mode stands in for the
// developer mode, whose scene needs a world.
TEST_F(GameFrame, HelpTextFollowsTheMode) {
  RecordingMode dev, other;
  GameMode* saved_dev = dev_mode;
  // Only the pointer is swapped, and it must be put back before dev goes out of scope.
  dev_mode = &dev;
  show_fps = true;
  cur_game_mode = &dev;
  int dev_quads = count_colour(frame(), 0xffffffffu);
  cur_game_mode = &other;
  int other_quads = count_colour(frame(), 0xffffffffu);
  dev_mode = saved_dev;
  // Other white quads that both frames draw in equal number cancel out in the difference, leaving
  // just the two help texts.
  EXPECT_EQ(dev_quads - other_quads, glyphs(dev_help_text) - glyphs(play_help_text));
}

TEST_F(GameFrame, SunAngleInDeveloperModeWhileTheRightButtonIsHeld) {
  RecordingMode dev;
  GameMode* saved_dev = dev_mode;
  dev_mode = cur_game_mode = &dev;
  // A y of 0.5 is the cosine of 60 degrees, so this direction lies 60 degrees from the vertical,
  // the number expected below.
  interp_sun_dir = vec4f(0.0f, 0.5f, 0.8660254f, 0.0f);
  EXPECT_EQ(count_colour(frame(), 0xffffffffu), 0);
  plat::FakeWindowSource source;
  plat::set_window_source(&source);
  register_window_class();
  plat::WindowHandle w = plat::create_window(0, "QuillmereWindow", "t", 0, 0, 0, 100, 100);
  // The press only counts once process_window_messages has taken it from the fake source.
  source.push(w, plat::WM_RBUTTONDOWN, 0, 0);
  process_window_messages();
  // The leading blank draws nothing, so two quads are expected.
  EXPECT_EQ(count_colour(frame(), 0xffffffffu), glyphs(" 60"));
  source.push(w, plat::WM_RBUTTONUP, 0, 0);
  process_window_messages();
  // The source is a local, so it is taken out before the test returns; the button was released
  // first so that it doesn't stay held for later tests.
  plat::set_window_source(nullptr);
  dev_mode = saved_dev;
}

}  // namespace
