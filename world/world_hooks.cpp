/*
 * Defines the one hook table, zero-initialised so every hook starts unset.
 */
#include "world/world_hooks.h"

WorldHooks world_hooks = {};
