#include "platform/window/sdl_source.h"
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include "platform/window/window_layer.h"
#include "platform/window/window_source.h"

namespace {

using namespace plat;

int64_t quiet_proc(WindowHandle w, uint32_t message, uint64_t wParam, int64_t lParam) {
  if (message == WM_DESTROY) post_quit_message(0);
  return def_window_proc(w, message, wParam, lParam);
}

// Runs on SDL's offscreen driver (the test environment sets it).
TEST(SdlSource, OffscreenWindowAndAQuitRequestThatClosesIt) {
  set_window_source(nullptr);
  ASSERT_TRUE(register_class("SdlTest", quiet_proc)) << window_error();
  WindowHandle w = create_window(WS_EX_APPWINDOW, "SdlTest", "sdl test", WS_OVERLAPPEDWINDOW, 0, 0, 320, 200);
  ASSERT_NE(w, nullptr);
  show_window(w, SW_SHOWNORMAL);
  ASSERT_NE(sdl_window(w), nullptr);
  EXPECT_TRUE(SDL_GetWindowFlags(sdl_window(w)) & SDL_WINDOW_OPENGL);
  Rect client;
  ASSERT_TRUE(get_client_rect(w, client));
  EXPECT_EQ(client.right, 320);
  EXPECT_EQ(client.bottom, 200);

  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  WindowMsg m;
  bool quit_seen = false;
  while (peek_message(m)) {
    if (m.message == WM_QUIT) {
      quit_seen = true;
      break;
    }
    dispatch_message(m);
  }
  EXPECT_TRUE(quit_seen);
  EXPECT_FALSE(is_window(w));
}

TEST(SdlSourceDeathTest, AVideoDriverThatCannotStartIsReported) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
        set_window_source(nullptr);
        bool ok = register_class("SdlTest", quiet_proc);
        fprintf(stderr, "%s\n", window_error());
        exit(ok ? 1 : 0);
      },
      testing::ExitedWithCode(0), "can't start SDL video");
}

bool have_xvfb() { return access("/usr/bin/Xvfb", X_OK) == 0; }

// Whether the X server on `display` completes a connection setup on its
// socket file, within two seconds.
bool display_answers(int display) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  snprintf(addr.sun_path, sizeof(addr.sun_path), "/tmp/.X11-unix/X%d", display);
  // Little-endian, protocol 11.0, no authorization.
  const unsigned char setup[12] = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  for (int attempt = 0; attempt < 100; attempt++, usleep(20000)) {
    int s = socket(AF_UNIX, SOCK_STREAM, 0);
    unsigned char status = 0;
    bool ok = connect(s, (sockaddr*)&addr, sizeof(addr)) == 0 && write(s, setup, sizeof(setup)) == sizeof(setup) &&
              read(s, &status, 1) == 1 && status == 1;
    close(s);
    if (ok) return true;
  }
  return false;
}

void stop_xvfb(pid_t pid) {
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

// Starts Xvfb on a free display and returns its number once it takes
// connections (-1 on failure). It keeps none of our descriptors, so nothing
// waits on it for an end of file. -noreset keeps it from resetting when SDL
// closes its probe connection just before it opens the real one. A server
// that is still shutting down can leave a new one on its display number
// unreachable, so a server that does not answer is replaced.
int start_xvfb(pid_t& pid) {
  for (int attempt = 0; attempt < 3; attempt++) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    pid = fork();
    if (pid == 0) {
      for (int fd = 0; fd < 1024; fd++)
        if (fd != fds[1]) close(fd);
      std::string fd = std::to_string(fds[1]);
      execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
            "-noreset", (char*)nullptr);
      _exit(127);
    }
    close(fds[1]);
    char buf[16] = {};
    ssize_t n = read(fds[0], buf, sizeof(buf) - 1);
    close(fds[0]);
    const int display = n > 0 ? atoi(buf) : -1;
    if (display >= 0 && display_answers(display)) return display;
    stop_xvfb(pid);
  }
  pid = -1;
  return -1;
}

TEST(SdlSourceDeathTest, WithADisplayTheWindowIsARealX11Window) {
  if (!have_xvfb()) GTEST_SKIP() << "Xvfb is not installed";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        pid_t xvfb = -1;
        int display = start_xvfb(xvfb);
        std::string name = ":" + std::to_string(display);
        setenv("DISPLAY", name.c_str(), 1);
        unsetenv("SDL_VIDEODRIVER");
        set_window_source(nullptr);
        bool ok = display >= 0 && register_class("SdlTest", quiet_proc);
        WindowHandle w = ok ? create_window(0, "SdlTest", "x11", WS_OVERLAPPEDWINDOW, 10, 10, 320, 200) : nullptr;
        if (w) show_window(w, SW_SHOWNORMAL);
        fprintf(stderr, "driver %s\n", ok ? SDL_GetCurrentVideoDriver() : window_error());
        bool real = w && sdl_window(w);
        if (xvfb > 0) stop_xvfb(xvfb);
        exit(real ? 0 : 1);
      },
      testing::ExitedWithCode(0), "driver x11");
}

}  // namespace
