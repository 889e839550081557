#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/gameobjContract.h"

// The built program, run headless on SDL's offscreen driver.
namespace {

struct ProgramRun {
  pid_t pid = -1;
  int out = -1;  // stdout, and stderr unless it was sent elsewhere
  std::string text;
};

ProgramRun start(const std::vector<std::string>& env, bool stderrToo = true) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  ProgramRun r;
  r.pid = fork();
  if (r.pid == 0) {
    dup2(fds[1], 1);
    if (stderrToo) dup2(fds[1], 2);
    signal(SIGPIPE, SIG_DFL);  // as a shell starts it, whatever this test runner ignores
    close(fds[0]);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
    for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
    execl(QUILLMERE_EXE, QUILLMERE_EXE, "-360", (char*)nullptr);
    _exit(127);
  }
  close(fds[1]);
  r.out = fds[0];
  return r;
}

// Reads until the text appears or the program ends; false after 60 s.
bool read_until(ProgramRun& r, const std::string& wanted) {
  for (int waited = 0; waited < 60000 && r.text.find(wanted) == std::string::npos; waited += 100) {
    pollfd p = {r.out, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buf[4096];
    ssize_t n = read(r.out, buf, sizeof(buf));
    if (n <= 0) break;
    r.text.append(buf, size_t(n));
  }
  return r.text.find(wanted) != std::string::npos;
}

int finish(ProgramRun& r) {
  read_until(r, "\x01never");  // drain to the end
  close(r.out);
  int status = 0;
  waitpid(r.pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(Program, SignalsCloseTheWindowAndShutDownInOrder) {
  for (int sig : {SIGTERM, SIGINT}) {
    ProgramRun r = start({});
    ASSERT_TRUE(read_until(r, "total start-up time: ")) << r.text;
    kill(r.pid, sig);
    EXPECT_EQ(finish(r), 0) << r.text;
    size_t closing = r.text.find("closing...");
    size_t closed = r.text.find("closed all systems");
    EXPECT_NE(closing, std::string::npos) << r.text;
    EXPECT_NE(closed, std::string::npos) << r.text;
    EXPECT_LT(closing, closed);
  }
}

// As in "quillmere | head": the log's reader goes away while the program runs.
TEST(Program, ClosedLogReaderCostsOnlyTheLogLines) {
  ProgramRun r = start({}, false);
  ASSERT_TRUE(read_until(r, "total start-up time: ")) << r.text;
  close(r.out);
  usleep(500 * 1000);  // running on with no reader: the next log line meets the closed pipe
  kill(r.pid, SIGTERM);
  int status = 0;
  waitpid(r.pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
}

TEST(Program, NoVideoDriverIsAClearFailureWithCode100) {
  ProgramRun r = start({"SDL_VIDEODRIVER=no-such-driver", "QUILLMERE_NO_MESSAGE_BOX=1"});
  EXPECT_EQ(finish(r), 100);
  EXPECT_NE(r.text.find("can't start SDL video"), std::string::npos) << r.text;
}

std::string dynamic_symbols(const std::string& options, const std::string& file) {
  std::string symbols;
  FILE* nm = popen(("nm -D " + options + " '" + file + "'").c_str(), "r");
  if (!nm) return symbols;
  char line[4096];
  while (fgets(line, sizeof(line), nm)) symbols += line;
  pclose(nm);
  return symbols;
}

// The plug-in binds to these by name, so they must be in the program's
// dynamic symbol table even where the program itself never calls them.
TEST(Program, ExportsWhatThePlugInBindsTo) {
  if (system("command -v nm >/dev/null 2>&1") != 0) GTEST_SKIP() << "nm is not installed";
  const std::string symbols = dynamic_symbols("--defined-only -C", QUILLMERE_EXE);
  ASSERT_FALSE(symbols.empty());
  std::vector<std::string> names = {
      " dlmalloc\n", " dlfree\n", " dlrealloc\n", " sq_open\n", " walk_map_grid(", " update_proximity(",
      " add_trail_fx(",
      // game objects, screens and the state kept for the plug-in
      " local_player\n", " should_close_game_menu\n", " deleted_gameobjs\n", " BaseObject::destroy()\n",
      " BaseObject::onDestroy()\n", " cur_game_screen\n", " spells_ui_active\n", " need_game_restart\n",
      " crosshair_type\n", " spell_grid\n", " spell_grid_nx\n", " spell_grid_ny\n",
      // the land renderer's textures
      " HeightmapRenderer::hmapTex\n", " HeightmapRenderer::normTex\n", " HeightmapRenderer::aperTex\n",
      " HeightmapRenderer::colrTex\n", " HeightmapRenderer::topcTex\n", " HeightmapRenderer::mapTex\n",
      " HeightmapRenderer::detailTex\n", " HeightmapRenderer::foamTex\n",
      // 2-D drawing, GUI and effects
      " gui_batch\n", " crosshair_state\n", " render_rounded_box(", " batch_text(", " batch_rect(", " common_style\n",
      " spells_style\n", " GuiStyle::addSheet(", " BaseGuiScreen::processInput()\n", " BaseGuiScreen::restyle()\n",
      " register_std_behaviors()\n", " get_behavior(", " hit_test(", " send_event(", " button_behavior\n",
      " gui_hittest_box_handler\n", " add_blend_particle(", " add_glow_particle(", " init_common_fx()\n",
      " call_fx_script(", " HeightmapData::hmap\n"};
#define LISTED_CLASS_NAMES(Class)        \
  names.push_back(" " #Class "_list\n"); \
  names.push_back(" sqbind::ClassTag<" #Class ">::uniqueTag\n");
  GAMEOBJ_LISTED_CLASSES(LISTED_CLASS_NAMES)
#undef LISTED_CLASS_NAMES
#define SCREEN_NAMES(name)         \
  names.push_back(" " #name "\n"); \
  names.push_back(" " #name "_Class::createScreen\n");
  GAMEOBJ_SCREENS(SCREEN_NAMES)
#undef SCREEN_NAMES
  for (const std::string& name : names) EXPECT_NE(symbols.find(name), std::string::npos) << name;
}

// Every symbol the demo plug-in leaves to the host is there: gameobj.dll loads.
TEST(Program, DefinesEverySymbolTheDemoPlugInNeeds) {
  if (system("command -v nm >/dev/null 2>&1") != 0) GTEST_SKIP() << "nm is not installed";
  std::string plugin = QUILLMERE_EXE;
  plugin = plugin.substr(0, plugin.rfind('/') + 1) + "gameobj.dll";
  const std::string defined = dynamic_symbols("--defined-only", QUILLMERE_EXE);
  const std::string needed = dynamic_symbols("--undefined-only", plugin);
  ASSERT_FALSE(needed.empty());
  int checked = 0;
  size_t at = 0;
  while (at < needed.size()) {
    size_t end = needed.find('\n', at);
    std::string line = needed.substr(at, end - at);
    at = end + 1;
    // "U name"; versioned names come from the system's libraries, "w" ones are optional
    if (line.find(" U ") == std::string::npos || line.find('@') != std::string::npos) continue;
    const std::string name = line.substr(line.find(" U ") + 3);
    EXPECT_NE(defined.find(" " + name + "\n"), std::string::npos) << name;
    checked++;
  }
  EXPECT_GT(checked, 20);
}

}  // namespace
