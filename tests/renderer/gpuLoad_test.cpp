/*
 * Runs the GPU load query against a fake display library, copied into a scratch folder that
 * app_path points at for the length of a test. Environment variables set what the fake answers,
 * and the record it exports as fake_adl_record shows how it was called. The query keeps one state
 * for the whole process, so a test opens it with init_gpu_load_query, reads with get_gpu_load, and
 * must close it before another library can be picked up. The last test installs the query as a
 * main loop hook and drives the loop with a clock of its own.
 */
#include "renderer/gpuLoad.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "foundation/heap.h"
#include "foundation/hooks.h"
#include "foundation/mainLoop.h"
#include "foundation/platform.h"
#include "foundation/timer.h"
#include "platform/os/plat.h"
#include "tests/renderer/fake_adl/fakeAdlRecord.h"

namespace {

// The build of the fake to install: none at all, the complete one, or one that lacks the activity
// entry point.
enum class Fake { none, whole, withoutActivity };

// A scratch program folder as app_path, into which a test installs the fake
// display library under the names the query looks for.
class GpuLoadTest : public ::testing::Test {
 protected:
  std::string folder;  // with its trailing '/'
  char savedAppPath[sizeof(app_path)];

  void SetUp() override {
    char pattern[] = "/tmp/quill_gpuload_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = std::string(pattern) + "/";
    // The whole array is kept, not just the string, so TearDown puts back app_path byte for byte.
    memcpy(savedAppPath, app_path, sizeof(app_path));
    strcpy(app_path, folder.c_str());
  }

  void TearDown() override {
    // Closing comes first: it lets go of the library before its file is deleted, and leaves no
    // open query for the next test to inherit.
    close_gpu_load_query();
    unsetenv("FAKE_ADL_CREATE_RESULT");
    unsetenv("FAKE_ADL_ACTIVITY_RESULT");
    unsetenv("FAKE_ADL_PERCENT");
    memcpy(app_path, savedAppPath, sizeof(app_path));
    std::filesystem::remove_all(folder);
  }

  void install(Fake fake, const char* name) {
    if (fake == Fake::none) return;
    std::filesystem::copy_file(fake == Fake::whole ? FAKE_ADL_PATH : FAKE_ADL_NO_ACTIVITY_PATH, folder + name);
  }

  bool loaded(const char* name) { return plat::dl_is_loaded((folder + name).c_str()); }

  // Reads the loaded fake's record; the library must be loaded.
  FakeAdlRecord record(const char* name) {
    // RTLD_NOLOAD yields a handle only if the library is already loaded, but still adds a
    // reference. The dlclose below gives that back; otherwise later checks that the library is
    // gone would fail.
    void* module = dlopen((folder + name).c_str(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(module, nullptr);
    if (!module) return FakeAdlRecord{};
    // Copied by value, so the result stays usable after the library is unloaded.
    FakeAdlRecord r = *(FakeAdlRecord*)dlsym(module, "fake_adl_record");
    dlclose(module);
    return r;
  }
};

TEST_F(GpuLoadTest, LoadsTheFirstNameThatLoadsAndNeedsAllFourEntryPoints) {
  struct Case {
    Fake xx, xy;
    bool result;
  };
  const Case cases[] = {
      {Fake::none, Fake::none, false},
      {Fake::whole, Fake::none, true},
      {Fake::none, Fake::whole, true},
      {Fake::whole, Fake::withoutActivity, true},
      {Fake::withoutActivity, Fake::none, false},
      {Fake::withoutActivity, Fake::whole, false},  // it loaded, so the other name is not tried
  };
  setenv("FAKE_ADL_PERCENT", "37", 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(&c - cases);
    // Starts each row with an empty folder, so a library installed for an earlier row can't be
    // found.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directory(folder);
    install(c.xx, "atiadlxx.dll");
    install(c.xy, "atiadlxy.dll");
    ASSERT_EQ(init_gpu_load_query(), c.result);
    // A marker no successful query here returns: a failed query must leave the caller's variable
    // as it was.
    int percent = -5;
    EXPECT_EQ(get_gpu_load(&percent), c.result);
    if (!c.result) {
      EXPECT_EQ(percent, -5);
      EXPECT_FALSE(loaded("atiadlxx.dll"));
      EXPECT_FALSE(loaded("atiadlxy.dll"));
      continue;
    }
    EXPECT_EQ(percent, 37);
    const char* name = c.xx == Fake::whole ? "atiadlxx.dll" : "atiadlxy.dll";
    FakeAdlRecord r = record(name);
    EXPECT_EQ(r.createCalls, 1);
    EXPECT_EQ(r.enumConnected, 1);
    EXPECT_EQ(r.adapter, 0);
    EXPECT_EQ(r.recordSize, 40);
    EXPECT_TRUE(r.recordZeroed);
    ASSERT_NE(r.allocated, nullptr);
    EXPECT_EQ((uintptr_t)r.allocated % 16, 0u);  // the shared heap's alignment
    // The recorded block comes from the shared heap and is the test's to release.
    dlfree(r.allocated);
    // Without this the next row's init would find the query already open and succeed without
    // looking at the folder.
    close_gpu_load_query();
    EXPECT_FALSE(loaded(name));
  }
}

TEST_F(GpuLoadTest, AFailedContextFreesTheLibrary) {
  install(Fake::whole, "atiadlxx.dll");
  setenv("FAKE_ADL_CREATE_RESULT", "-1", 1);
  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(init_gpu_load_query());
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "ADL_Main_Control_Create failed!\n");
  EXPECT_FALSE(loaded("atiadlxx.dll"));
  EXPECT_FALSE(get_gpu_load(nullptr));
}

TEST_F(GpuLoadTest, AFailedActivityQueryGivesNoFigure) {
  install(Fake::whole, "atiadlxx.dll");
  ASSERT_TRUE(init_gpu_load_query());
  dlfree(record("atiadlxx.dll").allocated);
  setenv("FAKE_ADL_PERCENT", "80", 1);
  // Set after init, so the context is good and only the reading fails. Clearing it makes the same
  // context work again: one failed reading doesn't close the query.
  setenv("FAKE_ADL_ACTIVITY_RESULT", "-8", 1);
  int percent = -5;
  EXPECT_FALSE(get_gpu_load(&percent));
  EXPECT_EQ(percent, -5);
  unsetenv("FAKE_ADL_ACTIVITY_RESULT");
  EXPECT_TRUE(get_gpu_load(&percent));
  EXPECT_EQ(percent, 80);
  EXPECT_TRUE(get_gpu_load(nullptr));
}

TEST_F(GpuLoadTest, InitOnceThenCloseDestroysTheContextAndFreesTheLibrary) {
  install(Fake::whole, "atiadlxx.dll");
  ASSERT_TRUE(init_gpu_load_query());
  ASSERT_TRUE(init_gpu_load_query());
  // The test's own reference keeps the library mapped through the close, so r can still be read
  // for destroyCalls. Only the dlclose below drops the last reference.
  void* module = dlopen((folder + "atiadlxx.dll").c_str(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(module, nullptr);
  FakeAdlRecord* r = (FakeAdlRecord*)dlsym(module, "fake_adl_record");
  EXPECT_EQ(r->createCalls, 1);
  dlfree(r->allocated);
  close_gpu_load_query();
  EXPECT_EQ(r->destroyCalls, 1);
  dlclose(module);
  EXPECT_FALSE(loaded("atiadlxx.dll"));
  EXPECT_FALSE(get_gpu_load(nullptr));
  close_gpu_load_query();  // nothing left to close
}

// The main loop samples the query after each presented frame.
int64_t loop_clock;
int64_t loop_end;
// Each reading moves the clock on by one tick, so a loop that waits for time to pass can't hang.
int64_t loop_now() { return ++loop_clock; }
// A million ticks a second makes a tick one microsecond, hence the factor 1000 in loop_sleep.
int64_t loop_freq() { return 1000000; }
void loop_sleep(int ms) { loop_clock += (int64_t)ms * 1000; }
void loop_messages() {
  if (loop_clock >= loop_end) quit_requested = true;
}
bool loop_render(float) {
  // A frame costs 10 ms of clock time.
  loop_clock += 10000;
  return true;
}

TEST_F(GpuLoadTest, TheMainLoopRingHoldsTheQueriedLoadOrMinusOne) {
  install(Fake::whole, "atiadlxx.dll");
  setenv("FAKE_ADL_PERCENT", "55", 1);
  TimeSource savedTime = time_source;
  LoopHooks savedHooks = loop_hooks;
  // init_timer follows each change of time_source, here and at the end, so the timer works from
  // the clock then installed.
  time_source = {loop_now, loop_freq, loop_sleep};
  init_timer();
  set_update_rate(20, 5);
  loop_hooks = LoopHooks{};
  loop_hooks.process_window_messages = loop_messages;
  loop_hooks.render_frame = loop_render;
  loop_hooks.get_gpu_load = get_gpu_load;

  // The first pass samples an open query, the second a closed one, whose failure the loop records
  // as -1.
  for (int expected : {55, -1}) {
    if (expected >= 0) {
      ASSERT_TRUE(init_gpu_load_query());
      dlfree(record("atiadlxx.dll").allocated);
    } else {
      close_gpu_load_query();
    }
    // The previous run ended by setting this flag. The new end lies 500000 ticks, half a second,
    // after the current clock.
    quit_requested = false;
    loop_end = loop_clock + 500000;
    run_main_loop();
    // Makes sure the check below looks at a fair number of samples and can't pass on an empty
    // ring.
    ASSERT_GT(frame_ring_pos, 10);
    for (int i = 0; i < frame_ring_pos; i++) EXPECT_EQ(gpu_load_ring[i], expected) << i;
  }

  time_source = savedTime;
  loop_hooks = savedHooks;
  init_timer();
  set_update_rate(20, 5);
  quit_requested = false;
}

}  // namespace
