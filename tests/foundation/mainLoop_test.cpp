#include "foundation/mainLoop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/hooks.h"
#include "foundation/timer.h"

namespace {

// A scripted world around the loop: a clock in microsecond ticks that moves
// only when the fakes below say so (plus 1 tick per reading, as a real clock
// does), a renderer whose frames take a scripted time, and a record of calls.
struct Fake {
  int64_t now = 0;
  int64_t end = 0;                   // quit once the clock passes this
  int64_t update_cost = 1000;        // 1 ms per step
  int64_t vsync = 0;                 // present waits for the next multiple of this
  std::vector<int64_t> frame_costs;  // per frame, the last repeats
  int frames = 0;
  int steps = 0;
  int steps_since_frame = 0;
  int max_steps_between_frames = 0;
  float min_t = 1e9f, max_t = -1.0f;
  std::vector<float> ts;
  std::string events;  // U update, R render, P present, S sleep, H hot reload, C clear input
  bool device_ok = true;
  int gpu_load = -1;  // -1: no figure
  std::vector<int> sleeps;
  std::vector<bool> reload_forces;
};
Fake* fake;

int64_t fake_now() { return ++fake->now; }
int64_t fake_freq() { return 1000000; }
void fake_sleep(int ms) {
  fake->sleeps.push_back(ms);
  fake->events += 'S';
  fake->now += (int64_t)ms * 1000;
}
void fake_messages() {
  if (fake->now >= fake->end && !quit_requested) {
    quit_requested = true;
    fake->events += 'Q';
  }
}
void fake_clear_input() { fake->events += 'C'; }
void fake_update(float dt) {
  EXPECT_EQ(dt, get_time_sec(update_step_ticks));
  fake->events += 'U';
  fake->steps++;
  fake->steps_since_frame++;
  fake->now += fake->update_cost;
}
bool fake_render(float t) {
  if (!fake->device_ok) return false;
  fake->events += 'R';
  fake->ts.push_back(t);
  fake->min_t = t < fake->min_t ? t : fake->min_t;
  fake->max_t = t > fake->max_t ? t : fake->max_t;
  if (fake->steps_since_frame > fake->max_steps_between_frames)
    fake->max_steps_between_frames = fake->steps_since_frame;
  fake->steps_since_frame = 0;
  int i = fake->frames < (int)fake->frame_costs.size() ? fake->frames : (int)fake->frame_costs.size() - 1;
  fake->now += fake->frame_costs[i];
  fake->frames++;
  return true;
}
void fake_present() {
  fake->events += 'P';
  if (fake->vsync) fake->now = (fake->now / fake->vsync + 1) * fake->vsync;
}
bool fake_check_device() { return fake->device_ok; }
void fake_reload_shaders(bool force) { fake->reload_forces.push_back(force); }
void fake_hot_reload() { fake->events += 'H'; }
bool fake_gpu_load(int* percent) {
  if (fake->gpu_load < 0) return false;
  *percent = fake->gpu_load;
  return true;
}

struct MainLoopTest : ::testing::Test {
  Fake f;
  TimeSource saved_time = time_source;
  LoopHooks saved_hooks = loop_hooks;

  void SetUp() override {
    fake = &f;
    time_source = {fake_now, fake_freq, fake_sleep};
    init_timer();
    set_update_rate(20, 5);
    loop_hooks = {fake_messages,     fake_clear_input,    fake_update,     fake_render,  fake_present,
                  fake_check_device, fake_reload_shaders, fake_hot_reload, fake_gpu_load};
    quit_requested = false;
    frame_time_sum = 0;
    for (int64_t& h : frame_time_history) h = 0;
  }
  void TearDown() override {
    time_source = saved_time;
    loop_hooks = saved_hooks;
    init_timer();
    set_update_rate(20, 5);
    quit_requested = false;
  }
  void run_for(double seconds) {
    f.end = f.now + (int64_t)(seconds * 1e6);
    run_main_loop();
  }
};

TEST_F(MainLoopTest, GameTimeFollowsRealTime) {
  struct Case {
    int frame_ms;
    int vsync_us;
  } cases[] = {{5, 0}, {20, 0}, {25, 0}, {30, 0}, {60, 0}, {100, 0}, {200, 0}, {1, 16667}, {1, 33333}, {1, 6944}};
  for (const Case& c : cases) {
    Fake run;
    run.frame_costs = {(int64_t)c.frame_ms * 1000};
    run.vsync = c.vsync_us;
    f = run;
    frame_time_sum = 0;
    for (int64_t& h : frame_time_history) h = 0;
    quit_requested = false;
    int64_t start = f.now;
    run_for(60.0);
    double real = (double)(f.now - start) / 1e6;
    double game = f.steps * 0.05;
    SCOPED_TRACE(testing::Message() << "frame " << c.frame_ms << " ms, vsync " << c.vsync_us << " us");
    EXPECT_NEAR(game / real, 1.0, 0.01);
    EXPECT_LE(f.max_steps_between_frames, 6);
    EXPECT_GE(f.min_t, 0.0f);
    EXPECT_LE(f.max_t, 0.05f);
  }
}

TEST_F(MainLoopTest, FastRenderingInterpolatesBetweenSteps) {
  f.frame_costs = {5000};
  run_for(1.0);
  EXPECT_LE(f.max_steps_between_frames, 1);
  // Within one step t grows from near 0 towards one step.
  EXPECT_LT(f.min_t, 0.01f);
  EXPECT_GT(f.max_t, 0.04f);
}

TEST_F(MainLoopTest, LongFrameDropsTheBacklogAndRunsOneStepAtOnce) {
  f.frame_costs = {10000, 10000, 10000, 10000, 10000, 3000000, 10000};
  run_for(4.0);
  // The 3 s frame is presented, six steps catch up, then a frame is forced
  // (t clamped to one step) and one step follows before its present.
  std::string events;
  for (char e : f.events)
    if (e != 'H') events += e;
  size_t at = events.find("RP");
  for (int i = 0; i < 5; i++) at = events.find("RP", at + 1);
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(events.substr(at, 20), "RPUCUCUCUCUCUCRUCPRP") << events.substr(at, 40);
  EXPECT_EQ(f.ts[6], 0.05f);
  // Afterwards the pace is normal again: no second forced frame.
  EXPECT_EQ(events.find("UCUCUCUCUCUCR", at + 20), std::string::npos);
}

TEST_F(MainLoopTest, SlowRenderingRunsAtMostSixStepsBetweenFrames) {
  f.frame_costs = {700000};
  run_for(10.0);
  EXPECT_EQ(f.max_steps_between_frames, 6);
  EXPECT_LT(f.steps * 0.05, 10.0);  // game time falls behind rather than spiralling
}

TEST_F(MainLoopTest, OnceASecondReloadsOnlyOnPresentingPasses) {
  f.frame_costs = {10000};
  run_for(3.5);
  EXPECT_EQ(f.reload_forces, std::vector<bool>({false, false, false}));
  EXPECT_EQ(std::count(f.events.begin(), f.events.end(), 'H'), 3);
  EXPECT_GE(fps, 60);
}

TEST_F(MainLoopTest, LostDeviceSleepsHalfTheLagAndReloadsNothing) {
  f.frame_costs = {10000};
  f.device_ok = false;
  run_for(3.0);
  EXPECT_EQ(f.frames, 0);
  EXPECT_TRUE(f.reload_forces.empty());
  ASSERT_FALSE(f.sleeps.empty());
  for (int ms : f.sleeps) EXPECT_LE(ms, 25);  // half of a lag that never reaches a whole step
  EXPECT_NEAR(f.steps * 0.05, 3.0, 0.06);
}

TEST_F(MainLoopTest, RingsRecordDurationsAndWrap) {
  f.frame_costs = {10000};
  f.gpu_load = 42;
  f.end = f.now + 2000000;
  run_main_loop();
  // The quit is seen in a decision, after every drawn frame was presented
  // with its bookkeeping; none is drawn after it.
  EXPECT_EQ(frame_ring_pos, f.frames % TIMING_RING_SIZE);
  EXPECT_EQ(update_ring_pos, f.steps % TIMING_RING_SIZE);
  int last = (frame_ring_pos + TIMING_RING_SIZE - 1) % TIMING_RING_SIZE;
  EXPECT_GE(frame_time_ring[last], 10000);
  EXPECT_LT(frame_time_ring[last], 12000);
  EXPECT_EQ(gpu_load_ring[last], 42);
  int last_update = (update_ring_pos + TIMING_RING_SIZE - 1) % TIMING_RING_SIZE;
  EXPECT_GE(update_time_ring[last_update], 1000);
  EXPECT_LT(update_time_ring[last_update], 1100);

  f.gpu_load = -1;
  f.end = f.now + 100000;
  quit_requested = false;
  run_main_loop();
  EXPECT_EQ(gpu_load_ring[0], -1);
}

void long_update(float) {
  fake->steps++;
  fake->now += 500000;
  reset_update_time();
  fake->now += 2000;
}

TEST_F(MainLoopTest, ResetUpdateTimeLeavesTheLongPartOut) {
  f.frame_costs = {10000};
  loop_hooks.update_game_mode = long_update;
  f.end = f.now + 1;
  run_main_loop();
  EXPECT_GE(get_time_usec(last_update_duration), 2000);
  EXPECT_LT(get_time_usec(last_update_duration), 2100);
}

TEST_F(MainLoopTest, QuitPresentsTheWaitingFrameAndClearsInput) {
  f.frame_costs = {10000};
  f.end = f.now + 60000;
  run_main_loop();
  EXPECT_EQ(f.events.back(), 'C');
  EXPECT_EQ(std::count(f.events.begin(), f.events.end(), 'R'), std::count(f.events.begin(), f.events.end(), 'P'));

  f.events.clear();
  quit_requested = true;
  run_main_loop();
  EXPECT_EQ(f.events, "C");
}

TEST_F(MainLoopTest, NoFrameIsDrawnOnceTheQuitIsSeen) {
  f.frame_costs = {10000};
  for (int64_t end : {100, 30000, 60001, 75000}) {
    f.events.clear();
    quit_requested = false;
    f.end = f.now + end;
    run_main_loop();
    size_t quit = f.events.find('Q');
    ASSERT_NE(quit, std::string::npos);
    EXPECT_EQ(f.events.find('R', quit), std::string::npos) << f.events;
  }
}

TEST_F(MainLoopTest, UnsetHooksDoNothing) {
  loop_hooks = {};
  loop_hooks.process_window_messages = fake_messages;
  f.end = f.now + 1000;
  run_main_loop();
  EXPECT_TRUE(quit_requested);
}

TEST(UpdateRate, ClampsAndTruncates) {
  struct Case {
    int64_t freq;
    int rate, catchup;
    int64_t step;
    int max_catchup;
  } cases[] = {
      {1000000000, 20, 5, 50000000, 5},
      {1000003, 20, 5, 50000, 5},
      {1000000, 0, -1, 1000000, 0},
      {10, 20, 2, 1, 2},
  };
  static int64_t freq;
  TimeSource saved = time_source;
  for (const Case& c : cases) {
    freq = c.freq;
    time_source.freq = [] { return freq; };
    init_timer();
    set_update_rate(c.rate, c.catchup);
    EXPECT_EQ(update_step_ticks, c.step);
    EXPECT_EQ(max_catchup_steps, c.max_catchup);
  }
  time_source = saved;
  init_timer();
  set_update_rate(20, 5);
  EXPECT_EQ(get_update_step_usec(), 50000);
}

}  // namespace
