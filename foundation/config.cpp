/*
 * Keeps the settings as plain globals and fills them in layers: read_config sets starting values,
 * lays the stored settings over them and applies the command-line switches last, so a switch beats
 * a stored value. Stored values pass through small typed getters and setters that check kind and
 * size around the platform's store. app_argc and app_argv must be set before read_config runs,
 * because it walks them.
 */
#include "foundation/config.h"

#include <string.h>
#include <strings.h>

#include "platform/os/plat.h"

// Kinds go to and from the platform store as bare numbers, so both numberings must agree.
static_assert((unsigned)REG_SZ == (unsigned)plat::SETTING_SZ && (unsigned)REG_DWORD == (unsigned)plat::SETTING_DWORD);

bool config_fullscreen = false;
int window_width = 0, window_height = 0;
bool use_ppaa = true;
bool app_use_vsync = true;
bool use_obj_shadows = true;
int land_shadow_quality = 2;
int gfx_quality = 1;
// The position is the value of gfx_quality, and the null ends the search in read_config.
const char* const gfx_quality_name[] = {"low", "high", nullptr};

bool scene_multisampled = false;
bool scene_direct_render = true;

int app_argc;
char** app_argv;

bool read_registry(const char* name, unsigned* type, void* buffer, unsigned* size) {
  return plat::settings_read(name, type, buffer, size);
}

bool write_registry(const char* name, unsigned type, const void* data, unsigned size) {
  return plat::settings_write(name, type, data, size);
}

bool get_config_int(const char* name, int& out) {
  unsigned type = 0, size = 4;
  int value = 0;
  // out is untouched on failure, so the caller's default survives.
  if (!read_registry(name, &type, &value, &size) || type != REG_DWORD || size != 4) return false;
  out = value;
  return true;
}

bool get_config_str(const char* name, char* buffer, int size) {
  if (!buffer || size < 1) return false;
  // One byte is held back for the terminator: a 32-byte buffer asks for at most 31.
  unsigned type = 0, got = (unsigned)(size - 1);
  if (!read_registry(name, &type, buffer, &got) || type != REG_SZ) {
    buffer[0] = 0;
    return false;
  }
  buffer[got] = 0;
  return true;
}

bool set_config_int(const char* name, int value) { return write_registry(name, REG_DWORD, &value, 4); }

bool set_config_str(const char* name, const char* text, int length) {
  if (!text) return false;
  // Never past the text's own end.
  size_t n = length < 0 ? strlen(text) : strnlen(text, (size_t)length);
  // The terminator is not stored; get_config_str adds its own.
  return write_registry(name, REG_SZ, text, (unsigned)n);
}

struct Switch {
  const char* text;
  void (*apply)();
};

// Matched exactly and applied in command-line order, so "-aa -noaa" ends with use_ppaa false.
static const Switch switches[] = {
    {"-720", [] { window_width = 1280, window_height = 720; }},
    {"-360", [] { window_width = 640, window_height = 360; }},
    {"-aa", [] { use_ppaa = true; }},
    {"-noaa", [] { use_ppaa = false; }},
    {"-vs", [] { app_use_vsync = true; }},
    {"-novs", [] { app_use_vsync = false; }},
    {"-fullscr", [] { config_fullscreen = true; }},
    {"-win", [] { config_fullscreen = false; }},
    {"-gfx-high", [] { gfx_quality = 1; }},
    {"-gfx-low", [] { gfx_quality = 0; }},
};

void read_config() {
  config_fullscreen = false;
  window_width = window_height = 0;
  use_ppaa = false;
  app_use_vsync = true;
  scene_multisampled = false;
  scene_direct_render = true;

  int flags = 0;
  // One stored number sets all four: 6 turns on use_ppaa and app_use_vsync and turns the other two
  // off.
  if (get_config_int("flags", flags)) {
    config_fullscreen = (flags & 1) != 0;
    use_ppaa = (flags & 2) != 0;
    app_use_vsync = (flags & 4) != 0;
    use_obj_shadows = (flags & 8) != 0;
  }

  // The quality indexes the land-shadow variants: anything else keeps the default.
  int shadows = 0;
  if (get_config_int("land_shadows", shadows) && shadows >= 0 && shadows <= 2) land_shadow_quality = shadows;

  char quality[32];
  if (get_config_str("gfx_quality", quality, sizeof(quality)))
    for (int i = 0; gfx_quality_name[i]; i++)
      if (strcasecmp(quality, gfx_quality_name[i]) == 0) {
        gfx_quality = i;
        break;
      }

  for (int a = 1; a < app_argc; a++)
    for (const Switch& s : switches)
      if (app_argv[a] && strcmp(app_argv[a], s.text) == 0) s.apply();
}
