#include "foundation/rnd.h"

// Start-up overwrites it from the high-resolution timer.
uint64_t game_rnd_seed = 12345;
