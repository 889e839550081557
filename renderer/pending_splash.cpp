// Stand-in until the splash screen lands in this folder (then this file goes).
#include "renderer/pending_splash.h"

void draw_splash() {}
