#pragma once

// The user's settings (the settings file, written by the plug-in's options
// screen for the next start) and the command-line switches that override
// them for one run.

extern bool config_fullscreen;
extern int window_width, window_height;  // 0: a maximised window
extern bool use_ppaa;
extern bool app_use_vsync;
extern bool use_obj_shadows;
extern int land_shadow_quality;               // 0..2
extern int gfx_quality;                       // 0 low, 1 high
extern const char* const gfx_quality_name[];  // "low", "high", null

// The renderer's scene-target choices, fixed for the run by read_config.
extern bool scene_multisampled;
extern bool scene_direct_render;

// The command line, stored by main.
extern int app_argc;
extern char** app_argv;

void read_config();

// Value kinds of the settings store.
enum : unsigned { REG_SZ = 1, REG_DWORD = 4 };

// On entry *size is the buffer's size, on success the value's.
bool read_registry(const char* name, unsigned* type, void* buffer, unsigned* size);
bool write_registry(const char* name, unsigned type, const void* data, unsigned size);
bool get_config_int(const char* name, int& out);
bool get_config_str(const char* name, char* buffer, int size);
bool set_config_int(const char* name, int value);
bool set_config_str(const char* name, const char* text, int length = -1);
