#pragma once
// Start-up and shut-down as named steps run in order, so that tests can log
// the order and inject a fault at any step (app_step_probe, winMain.h).

struct AppStep {
  const char* name;
  void (*run)();
};

void run_steps(const AppStep* steps, int count);

template <int N>
void run_steps(const AppStep (&steps)[N]) {
  run_steps(steps, N);
}
