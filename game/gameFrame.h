#pragma once
// The whole of a drawn frame, between the renderer's start and end of the
// frame: the current mode's scene and interface, then the host's texts on
// top (error message, help and statistics or the hint, the sun's angle).

void draw_game_frame(float t);

// The help shown with F1: the developer's keys, and everyone else's.
extern const char dev_help_text[];
extern const char play_help_text[];
