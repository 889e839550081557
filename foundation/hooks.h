#pragma once

// Calls from foundation up into the layers above it. Each table is filled by
// the layer that owns the functions (or by app/) when it starts; a hook left
// unset does nothing.

// The program's own life cycle.
struct AppHooks {
  void (*shut_down_app)();  // fatal(): the orderly shut-down, run once before the exit with code 100
};
extern AppHooks app_hooks;
