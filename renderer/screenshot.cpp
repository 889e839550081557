/*
 * Captures the back buffer, makes its pixels opaque RGBA and saves them as a PNG under a name that
 * avoids existing files. The picture is encoded completely in memory before its file is opened, so
 * an encoding failure leaves the disk alone. The captured pixels are converted in place and stay
 * in use until the file is written.
 */
#include "renderer/screenshot.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "foundation/debug.h"
#include "foundation/platform.h"
#include "foundation/timer.h"
#include "renderer/d3d_render.h"

// Static, so no other user of the library in the same program clashes with ours.
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

bool write_png_file(const char* path, int width, int height, int components, const void* pixels, int rowPitch) {
  int length = 0;
  unsigned char* png =
      stbi_write_png_to_mem((const unsigned char*)pixels, rowPitch, width, height, components, &length);
  if (!png) return false;
  const TempString<260> full = make_full_path(path);
  FILE* f = fopen(full, "wb");
  if (!f) {
    STBIW_FREE(png);
    return false;
  }
  // Buffered writes report their failure only when flushed or closed.
  bool written = fwrite(png, 1, (size_t)length, f) == (size_t)length;
  // The call stands before "&& written" so that it runs even after a failed write; for fclose this
  // also keeps the handle from leaking.
  written = fflush(f) == 0 && written;
  written = fclose(f) == 0 && written;
  STBIW_FREE(png);
  // A truncated picture is worse than none (a device such as /dev/full stays).
  std::error_code error;
  if (!written && std::filesystem::is_regular_file(full.c_str(), error)) std::filesystem::remove(full.c_str(), error);
  return written;
}

TempString<260> screenshot_file_name(const plat::LocalTime* time) {
  TempString<260> name;
  if (!time) return name = "shots/shot.png";
  name.printf("shots/shot%4u_%02u_%02u_%02u_%02u_%02u.png", (unsigned)time->year, (unsigned)time->month,
              (unsigned)time->day, (unsigned)time->hour, (unsigned)time->minute, (unsigned)time->second);
  return name;
}

// A file time of 0 counts as no file.
static bool file_exists(const char* name) { return get_file_time(make_full_path(name)) != 0; }

TempString<260> unused_screenshot_name(const char* name) {
  TempString<260> candidate(name);
  // "shots/shot.png" has 14 characters, so the stem is the first 10 and the next candidate is
  // "shots/shot_2.png".
  size_t stem = strlen(name) > 4 ? strlen(name) - 4 : 0;  // before ".png"
  // The search is bounded; the last name it can form ends in _999.
  for (int n = 2; file_exists(candidate) && n < 1000; n++) candidate.printf("%.*s_%d.png", (int)stem, name, n);
  return candidate;
}

// The back buffer's B,G,R,A becomes R,G,B and an opaque alpha, in place.
static void bgra_to_opaque_rgba(uint8_t* pixels, int width, int height, int rowPitch) {
  for (int y = 0; y < height; y++) {
    // Rows are found by pitch, which may be larger than width * 4.
    uint8_t* p = pixels + (size_t)y * (size_t)rowPitch;
    for (int x = 0; x < width; x++, p += 4) {
      uint8_t blue = p[0];
      p[0] = p[2];
      p[2] = blue;
      p[3] = 255;
    }
  }
}

void take_screenshot() {
  int64_t start = get_ref_time();
  debug("screenshot...");
  int width = 0, height = 0, pitch = 0;
  uint8_t* pixels = (uint8_t*)capture_screen(&width, &height, &pitch);
  if (!pixels) return;

  plat::LocalTime now;
  // Without a local time the undated name is used, and it is numbered in the same way.
  TempString<260> name = unused_screenshot_name(screenshot_file_name(plat::local_time(now) ? &now : nullptr));
  bgra_to_opaque_rgba(pixels, width, height, pitch);
  bool saved = write_png_file(name, width, height, 4, pixels, pitch);
  // Released only now because the PNG encoder reads straight from the captured pixels.
  release_screen_capture();
  if (saved)
    debug("screenshot captured to '%s' in %d ms", name.c_str(), get_time_msec(get_ref_time() - start));
  else
    debug("failed to save screenshot to '%s'", name.c_str());
}
