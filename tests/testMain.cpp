// The entry of every test program. It sets the environment the tests expect
// before anything runs (and before death tests fork), so a test program run by
// hand behaves as it does under ctest: no message boxes, a private settings
// file, SDL's offscreen video driver. Variables already set are kept.
#include <gtest/gtest.h>

#include <cstdlib>

#ifdef QUILL_TEST_NO_LEAK_CHECK
// The video drivers are unloaded before the leak check runs, so it can neither
// name nor suppress what they keep; programs that open them go without it.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }
#endif

// A death test's child ends through fatal() without the test's tear-down, so
// what the test itself set up is still allocated when it exits; only the
// parent's exit is checked for leaks.
extern "C" int __lsan_is_turned_off() { return testing::internal::InDeathTestChild() ? 1 : 0; }

int main(int argc, char** argv) {
  setenv("QUILLMERE_NO_MESSAGE_BOX", "1", 0);
  setenv("QUILLMERE_SETTINGS", QUILL_TEST_SETTINGS, 0);
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
#ifdef QUILL_TEST_NO_LEAK_CHECK
  setenv("ASAN_OPTIONS", "detect_leaks=0", 0);  // for the programs the tests start
#endif
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
