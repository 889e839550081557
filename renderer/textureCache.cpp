/*
 * Shares textures loaded from DDS files, keyed by full path. A request walks the array from the
 * start; a hit adds a reference, a miss loads the file and appends an entry with a count of 1.
 * Failed loads are not stored, so the next request tries the file again.
 */
#include "renderer/textureCache.h"

#include <cstring>
#include <strings.h>

#include "foundation/platform.h"
#include "renderer/texture.h"
#include "renderer/textureFile.h"

DynArray<TextureCacheEntry> texture_cache;

Texture* get_texture(const char* name, bool mustLoad) {
  TempString<260> path = make_full_path(name);
  for (TextureCacheEntry& e : texture_cache) {
    if (strcasecmp(e.path, path) == 0) {
      e.refcount++;
      return e.tex;
    }
  }
  Texture* t = load_dds_file(path, mustLoad);
  if (!t) return nullptr;
  TextureCacheEntry entry;
  entry.tex = t;
  entry.refcount = 1;
  memcpy(entry.path, path.buf, sizeof(entry.path));
  texture_cache.push(entry);
  return t;
}

void free_texture(Texture* t) {
  if (!t) return;
  for (int i = 0; i < texture_cache.count; i++) {
    TextureCacheEntry& e = texture_cache[i];
    if (e.tex != t) continue;
    if (--e.refcount == 0) {
      destroy_texture(t);
      // Overwriting the freed slot avoids shifting the entries behind it; if it is already the
      // last, it is assigned to itself.
      e = texture_cache.back();
      texture_cache.remove(texture_cache.count - 1, 1);
    }
    return;
  }
}

void free_all_textures() {
  for (TextureCacheEntry& e : texture_cache) destroy_texture(e.tex);
  texture_cache.free();
}
