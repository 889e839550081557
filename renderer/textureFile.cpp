/*
 * Turns a DDS file into a managed texture: the whole file is read into memory, parsed into an
 * image description, and copied level by level into a newly created texture. Each failure on that
 * path goes through one helper, which either ends the program or logs and gives null.
 */
#include "renderer/textureFile.h"

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "foundation/debug.h"
#include "foundation/platform.h"
#include "renderer/dds.h"
#include "renderer/texture.h"

namespace {

// Fatal when the texture is needed, else logged: the caller gets null.
Texture* failed_load(bool mustLoad, const char* format, ...) __attribute__((format(printf, 2, 3)));
Texture* failed_load(bool mustLoad, const char* format, ...) {
  char message[512];
  va_list args;
  va_start(args, format);
  vsnprintf(message, sizeof(message), format, args);
  va_end(args);
  // The finished text goes through "%s", so a percent sign in a path is not taken as a format
  // directive.
  if (mustLoad) fatal("%s", message);
  debug("%s", message);
  return nullptr;
}

// Copies one level into the locked rows; a level whose rows lie packed on
// both sides goes as one block.
void copy_level(const DdsLevel& level, const D3DLOCKED_RECT& locked) {
  uint8_t* dst = (uint8_t*)locked.pBits;
  // Both pitches must equal the row size: padding on either side would shift every row after the
  // first.
  if (locked.Pitch == level.rowBytes && level.pitch == level.rowBytes) {
    memcpy(dst, level.data, (size_t)(level.rowBytes * level.rows));
    return;
  }
  for (int y = 0; y < level.rows; y++)
    memcpy(dst + (ptrdiff_t)y * locked.Pitch, level.data + y * level.pitch, (size_t)level.rowBytes);
}

}  // namespace

bool read_whole_file(const char* path, DynArray<char>& out) {
  FILE* f = fopen(path, "rb");
  if (!f) return false;
  bool ok = false;
  if (fseeko(f, 0, SEEK_END) == 0) {
    off_t size = ftello(f);
    // The limit keeps the size within the int that resize takes. An empty file passes and counts
    // as read; the parser then decides about it.
    if (size >= 0 && size <= INT_MAX && fseeko(f, 0, SEEK_SET) == 0) {
      out.resize((int)size);
      // A short read leaves out at full size with only part of it filled, so callers must not use
      // it after false.
      ok = fread(out.data, 1, (size_t)size, f) == (size_t)size;
    }
  }
  fclose(f);
  return ok;
}

Texture* load_dds_file(const char* path, bool mustLoad) {
  DynArray<char> file;
  if (!read_whole_file(path, file)) return failed_load(mustLoad, "Error loading file '%s'", path);
  DdsImage image;
  if (!parse_dds(file.data, file.count, image)) return failed_load(mustLoad, "Texture '%s' is not a DDS", path);
  Texture* t = create_texture(image.width, image.height, image.levels, 0, image.format, D3DPOOL_MANAGED);
  if (!t) return failed_load(mustLoad, "Error creating texture from '%s'", path);
  for (int i = 0; i < image.levels; i++) {
    D3DLOCKED_RECT locked;
    HRESULT hr = t->tex->LockRect(i, &locked, nullptr, 0);
    if (FAILED(hr)) {
      // The half-filled texture has no other owner yet, so it must go before the failure is
      // reported.
      destroy_texture(t);
      return failed_load(mustLoad, "error loading texture '%s' (code 0x%08X)", path, (unsigned)hr);
    }
    copy_level(dds_level(image, i), locked);
    t->tex->UnlockRect(i);
  }
  debug("loaded DDS texture '%s'", path);
  return t;
}

Texture* load_dds(const char* name) { return load_dds_file(make_full_path(name), true); }
