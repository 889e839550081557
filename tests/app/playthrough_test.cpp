// The whole game played once, headless on the GL device and SDL's offscreen
// driver, from a program folder of its own (so that editing its shaders,
// scripts and plug-in sources touches nothing shared), with a fixed seed and
// keys pushed into SDL's event queue as a player would press them.
#include <SDL.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/winMain.h"
#include "tests/app/programFolder.h"
#include "foundation/hooks.h"
#include "foundation/mainLoop.h"
#include "foundation/platform.h"
#include "foundation/rnd.h"
#include "foundation/timer.h"
#include "foundation/window.h"
#include "game/camera.h"
#include "game/gameModes.h"
#include "platform/dx9/dx9_layer.h"
#include "world/heightmapData.h"
#include "world_render/sky.h"

namespace {

namespace fs = std::filesystem;

std::string folder;  // the private program folder, with its trailing '/'
std::string log_path;
std::vector<std::string> failures;
// The program's own message handler, kept by probe so that driven_messages can pass control on to
// it.
void (*real_process_messages)() = nullptr;

// The folder ends in "bin/", so the log lands one level up, beside the program's files, and goes
// away with them when the folder is removed.
void make_program_folder() {
  folder = make_private_program_folder();
  log_path = folder + "../log.txt";
}

// Reads the file afresh on each call and sees only what has been flushed from stdout by then.
std::string read_log() {
  std::ifstream in(log_path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

int count_in_log(const std::string& text) {
  std::string log = read_log();
  int n = 0;
  for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) n++;
  return n;
}

void edit(const std::string& name, const std::string& line) { append_line(folder + name, line); }

std::vector<std::string> shots() {
  std::vector<std::string> out;
  for (const fs::directory_entry& e : fs::directory_iterator(folder + "shots")) out.push_back(e.path().string());
  // A directory is listed in no particular order; new_shot takes the last name as the newest, so
  // the names must sort by time.
  std::sort(out.begin(), out.end());
  return out;
}

void push_key(SDL_Scancode code, bool down) {
  SDL_Event e = {};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.scancode = code;
  e.key.keysym.sym = SDL_GetKeyFromScancode(code);
  // Gives the event the id of a real window, the first found among 1 to 15; with no window it
  // stays 0.
  for (Uint32 id = 1; id < 16 && !e.key.windowID; id++)
    if (SDL_GetWindowFromID(id)) e.key.windowID = id;
  SDL_PushEvent(&e);
}

// Both events are queued in one turn; a key that has to stay down over several frames, as W does,
// needs push_key instead.
void tap(SDL_Scancode code) {
  push_key(code, true);
  push_key(code, false);
}

// An FNV-1a hash of one byte in every 64 (bytes 0, 64, 128 and so on), cheap enough to take each
// frame. A change that misses those bytes goes unseen, which does not matter when the whole world
// is replaced.
uint32_t world_hash() {
  uint32_t h = 2166136261u;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(HeightmapData::hmap);
  for (size_t i = 0; i < sizeof(HeightmapData::hmap); i += 64) h = (h ^ p[i]) * 16777619u;
  return h;
}

// ---- the play -------------------------------------------------------------

// One scene of the play: what it does on entry, and when it is over.
struct Scene {
  const char* name;
  // Called once, when the scene's turn comes; done is asked from the next turn on, until it is
  // true or the time is up.
  std::function<void()> start;
  std::function<bool()> done;
  double seconds;  // the longest it may take
};

// The sanitizers make everything several times slower.
#ifdef __SANITIZE_ADDRESS__
const double SLOWER = 5.0;
#else
// Multiplies each scene's limit: 5 seconds stay 5 here and become 25 under the address sanitizer.
const double SLOWER = 1.0;
#endif

std::vector<Scene> play;
size_t scene = 0;
int64_t scene_start = 0;
bool scene_started = false;

// Values a scene's start notes down for its done to compare with.
vec4f play_start_pos;
uint32_t hash_before = 0;
int worlds_before = 0;
std::string main_menu_shot, play_shot;

bool new_shot(std::string* into) {
  std::vector<std::string> s = shots();
  if (s.empty()) return false;
  std::string last = s.back();
  // Until the new file appears, the newest one is still the earlier scene's shot, which must not
  // be taken for this one.
  if (last == main_menu_shot || last == play_shot) return false;
  *into = last;
  return true;
}

// The order matters, as each scene starts from the mode the one before left: the second Enter, for
// example, needs the game menu that Esc opened.
void build_play() {
  play = {
      {"main menu shown", [] {}, [] { return cur_game_mode == main_menu_mode && frame_count > 5; }, 20},
      {"main-menu screenshot", [] { tap(SDL_SCANCODE_PRINTSCREEN); }, [] { return new_shot(&main_menu_shot); }, 5},
      {"Enter plays", [] { tap(SDL_SCANCODE_RETURN); }, [] { return cur_game_mode == play_mode; }, 10},
      {"W moves the player",
       [] {
         play_start_pos = camera_pos;
         push_key(SDL_SCANCODE_W, true);
       },
       [] {
         // Height is left out, and the squared distance must pass 4, so the player has to move
         // more than 2 units: 1.5 along both axes gives 4.5 and is enough.
         float dx = camera_pos.x - play_start_pos.x, dz = camera_pos.z - play_start_pos.z;
         return dx * dx + dz * dz > 4.0f;
       },
       5},
      {"play screenshot",
       [] {
         // Lets go of the W pressed by the scene before, which would otherwise stay down for the
         // rest of the play.
         push_key(SDL_SCANCODE_W, false);
         tap(SDL_SCANCODE_PRINTSCREEN);
       },
       [] { return new_shot(&play_shot); }, 5},
      {"Esc opens the game menu", [] { tap(SDL_SCANCODE_ESCAPE); },
       [] { return cur_game_mode == game_menu_mode && !shouldHideMouse; }, 5},
      {"Enter plays again", [] { tap(SDL_SCANCODE_RETURN); }, [] { return cur_game_mode == play_mode; }, 5},
      {"F9 flies", [] { tap(SDL_SCANCODE_F9); }, [] { return cur_game_mode == dev_mode; }, 5},
      {"G builds a new world",
       [] {
         // Taken before the key is queued, so that it describes the old world.
         hash_before = world_hash();
         tap(SDL_SCANCODE_G);
       },
       [] { return world_hash() != hash_before; }, 10},
      {"a shader edit reloads", [] { edit("sky.sh", "// edited"); },
       [] { return count_in_log("reloaded shader 'sky.sh'") > 0; }, 2.5},
      {"a sky script edit reloads",
       [] {
         edit("sky.nut",
              "function get_sky_colors(angle) { return [[0.25, 0.5, 0.75], [0.1, 0.1, 0.1], [0.5, 0.2, 0.1], "
              "[0, 0, 0], [1, 0, 0], [0.3, 0, 0], [0.8, 0, 0], [3, 6, 14], [2, 0, 0], [2, 0, 0]]; }");
       },
       [] { return sky_colors[0].x == 0.25f && sky_colors[0].y == 0.5f; }, 2.5},
      {"a world script edit rebuilds the world",
       [] {
         // Start-up has already logged this line, so only a count above the present one shows a
         // rebuild.
         worlds_before = count_in_log("generated world in");
         edit("gen/main.nut", "// edited");
       },
       [] { return count_in_log("generated world in") > worlds_before; }, 2.5},
      {"a plug-in edit rebuilds and swaps", [] { edit("../compiler/main.ls", "// edited"); },
       [] { return count_in_log("gameobj reload ok") > 0; }, 40},
  };
}

// Runs one turn of the play per call and never waits, so the game's loop goes on between the start
// of a scene and its checks.
void run_play() {
  if (scene >= play.size()) {
    // Reached after the last scene and also after a time-out, so either way the program closes by
    // its normal path.
    quit_requested = true;
    return;
  }
  Scene& s = play[scene];
  if (!scene_started) {
    scene_started = true;
    scene_start = get_ref_time();
    s.start();
    return;
  }
  double seconds = double(get_ref_time() - scene_start) / double(get_ref_freq());
  // Asked before the clock is looked at, so a scene that finishes during one long frame still
  // counts even if that frame went over the limit.
  if (s.done()) {
    scene++;
    scene_started = false;
  } else if (seconds > s.seconds * SLOWER) {
    failures.push_back(std::string("timed out: ") + s.name);
    // Later scenes build on this one, so the rest are skipped rather than timing out one by one.
    scene = play.size();
  }
}

void driven_messages() {
  // Comes first, so that keys pushed by a scene are already queued when the real handler runs in
  // this same turn.
  run_play();
  real_process_messages();
}

void probe(const char* step) {
  std::string s = step;
  if (s == "init_timer") snprintf(app_path, sizeof(app_path), "%s", folder.c_str());
  if (s == "set update rate") game_rnd_seed = 12345;
  // The handler is swapped only now, when the hook has been filled, so no scene's time runs during
  // start-up.
  if (s == "run_main_loop") {
    real_process_messages = loop_hooks.process_window_messages;
    loop_hooks.process_window_messages = driven_messages;
  }
}

// The log lines of start-up, play, reloads and shut-down, in this order.
void check_log_order() {
  std::string log = read_log();
  size_t at = 0;
  for (const char* line :
       {"Graphics quality: high", "game_rnd_seed=12345;", "generated world in",
        "total start-up time: ", "screenshot captured to", "reloaded shader 'sky.sh'", "=== rebuilding gameobj DLL",
        "=== DLL rebuild done", "gameobj reload ok", "closing...", "closed all systems"}) {
    // Searches on from the last line found, so a line that appears only before it counts as
    // missing.
    size_t found = log.find(line, at);
    if (found == std::string::npos) {
      // Stops at the first gap, since the place to search on from is no longer known.
      failures.push_back(std::string("log line missing or out of order: ") + line);
      return;
    }
    at = found;
  }
}

struct Picture {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
  // Rows lie one after another, three bytes to a pixel: at(10, 2) in a picture 640 wide is byte (2
  // * 640 + 10) * 3 = 3870. Nothing checks the range, so callers must stay inside the picture.
  const unsigned char* at(int x, int y) const { return &rgb[(size_t(y) * width + x) * 3]; }
};

Picture load_picture(const std::string& path) {
  Picture p;
  int n = 0;
  // The 3 asks for RGB whatever the file holds; n receives the file's own channel count and is not
  // needed.
  unsigned char* data = stbi_load(path.c_str(), &p.width, &p.height, &n, 3);
  if (!data) return p;
  p.rgb.assign(data, data + size_t(p.width) * p.height * 3);
  stbi_image_free(data);
  return p;
}

// Mean colour of rows y0 .. y1 - 1.
void mean_rows(const Picture& p, int y0, int y1, double out[3]) {
  out[0] = out[1] = out[2] = 0.0;
  for (int y = y0; y < y1; y++)
    for (int x = 0; x < p.width; x++)
      for (int k = 0; k < 3; k++) out[k] += p.at(x, y)[k];
  // Divides by the number of pixels summed, 640 * 20 = 12800 for the strips used here; y1 must be
  // greater than y0.
  for (int k = 0; k < 3; k++) out[k] /= double(p.width) * (y1 - y0);
}

// The world is on screen under the interface: a blue sky along the top and,
// along the bottom, land unlike the sky (green in the main menu, which starts
// its flight over the grass; in play the player may face rock).
void check_pictures() {
  for (const std::string* shot : {&main_menu_shot, &play_shot}) {
    // An empty path means that scene never finished, so there is no picture to look at.
    if (shot->empty()) continue;
    Picture p = load_picture(*shot);
    // The size has to be right before the strips are read, as the rows up to 359 are taken without
    // a range check.
    if (p.width != 640 || p.height != 360) {
      failures.push_back("screenshot size of " + *shot);
      continue;
    }
    double top[3], bottom[3];
    mean_rows(p, 0, 20, top);
    mean_rows(p, 340, 360, bottom);
    if (!(top[2] > top[0] + 20.0)) failures.push_back("no blue sky along the top of " + *shot);
    // Adds up the differences of the three channels: a top of (100, 150, 200) and a bottom of (90,
    // 130, 60) give 10 + 20 + 140 = 170, well over 60.
    double unlike = fabs(bottom[0] - top[0]) + fabs(bottom[1] - top[1]) + fabs(bottom[2] - top[2]);
    if (!(unlike > 60.0)) failures.push_back("no land along the bottom of " + *shot);
    // Compares addresses, so only the main menu's picture must be green.
    if (shot == &main_menu_shot && !(bottom[1] > bottom[2] && bottom[1] > bottom[0]))
      failures.push_back("no grass along the bottom of " + *shot);
  }
}

// In a child process: the whole program, then what the play found.
[[noreturn]] void run_playthrough() {
  make_program_folder();
  int log = open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Only stdout goes to the file; stderr stays with the death test, which shows it when the child
  // fails.
  dup2(log, 1);
  dx9::select_backend(dx9::Backend::Gl);
  build_play();
  app_step_probe = probe;
  const char* args[] = {"quillmere", "-360", nullptr};
  int code = app_main(2, const_cast<char**>(args));
  // Output to a file is buffered, so without this the last shut-down lines could be missing when
  // the log is read below.
  fflush(stdout);
  if (code != 0) failures.push_back("exit code " + std::to_string(code));
  check_log_order();
  check_pictures();
  // The shots lie in the private folder, so they must be copied out before it is removed.
  if (const char* keep = getenv("QUILLMERE_PLAY_SHOTS")) {
    if (!main_menu_shot.empty()) fs::copy_file(main_menu_shot, std::string(keep) + "/main_menu.png");
    if (!play_shot.empty()) fs::copy_file(play_shot, std::string(keep) + "/play.png");
  }
  for (const std::string& f : failures) fprintf(stderr, "FAILED: %s\n", f.c_str());
  // The log is deleted with the folder on the next line, so it is printed now if anything failed.
  if (!failures.empty()) fprintf(stderr, "%s", read_log().c_str());
  remove_private_program_folder(folder);
  exit(failures.empty() ? 0 : 1);
}

TEST(Playthrough, StartPlayFlyReloadAndClose) {
  // Makes the child a newly started process, so SDL, the GL device and the globals above begin
  // untouched by other tests.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(run_playthrough(), testing::ExitedWithCode(0), "");
}

}  // namespace
