#pragma once
#include "foundation/utils.h"

// The splash screen shown while the program starts and during long
// operations, outside the main loop.
extern TempString<256> splash_text;  // "Please wait..." until the first show_splash
extern float splash_progress;        // below 0: no progress bar

// Exported: sets the text (cut to 255 characters) and progress and shows one
// splash frame at once; nothing is drawn before the device exists.
void show_splash(const char* text, float progress);
// The splash picture, inside a scene that the caller presents.
void draw_splash();
