/*
 * Defines the shared hook table, zero-initialised so that each hook starts unset.
 */
#include "world_render/sceneHooks.h"

SceneHooks scene_hooks = {};
