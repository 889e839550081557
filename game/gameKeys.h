#pragma once
// The host's own keys, handled in every game mode's update step: help and
// statistics, the post-effect and shadow switches, the mode switches, the
// screenshot, and the developer's world commands. The plug-in handles the
// game's keys. Nothing here is written back to the settings.

extern bool show_fps;  // exported: the help text and the statistics overlay are drawn

// Called by every mode's update after its camera work; nothing while the
// window is inactive. Ends with handle_dev_keys.
void handle_common_keys();
// G, H, R, Ctrl+M, Ctrl+N: only in developer mode or while Ctrl is held.
void handle_dev_keys();
