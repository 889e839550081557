#include "platform/window/sdl_source.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include "platform/window/window_layer.h"
#include "platform/window/window_source.h"

namespace {

using namespace plat;

int64_t quiet_proc(WindowHandle w, uint32_t message, uint64_t wParam, int64_t lParam)
{
    if (message == WM_DESTROY)
        post_quit_message(0);
    return def_window_proc(w, message, wParam, lParam);
}

// Runs on SDL's offscreen driver (the test environment sets it).
TEST(SdlSource, OffscreenWindowAndAQuitRequestThatClosesIt)
{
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

TEST(SdlSourceDeathTest, AVideoDriverThatCannotStartIsReported)
{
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

} // namespace
