#pragma once
// The game above the platform layers: its start-up in a fixed order ending in
// the main menu, the mirror-image shut-down, what follows every device
// resize, and the once-a-second hot reload of the plug-in and the scripts.

// Once, after the device, the vertex writer, the GPU-load query, the font
// and the splash exist.
void init_game();
// The second step of the shut-down. Safe at any point of a failed start-up:
// the plug-in's hooks are called only while it is bound.
void close_game();
// After every successful device resize.
void on_d3d_resized();
// Once a second from the main loop, right after the shader reload.
void hot_reload_tick();

// Points the calls of the lower layers (main loop, renderer, world, scene
// pass) at the game's functions; before start-up.
void install_game_hooks();
