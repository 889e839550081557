#pragma once
#include <squirrel.h>

// The vec4f class and the root-table random, wrap, colour and direction
// functions. The random functions draw from game_rnd_seed, once per call and
// only after their arguments have been read.
void register_math_api(HSQUIRRELVM vm);
