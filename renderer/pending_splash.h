#pragma once

// Draws the splash screen's contents (inside a scene; presented by the caller).
void draw_splash();
