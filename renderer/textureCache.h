#pragma once
#include "foundation/dynArray.h"

struct Texture;

// A texture loaded by name, shared by everyone who asks for the same file.
struct TextureCacheEntry {
  Texture* tex;
  int refcount;
  char path[260];  // the full path, compared ignoring case
};

// No fixed order: a removed entry's place takes the last entry.
extern DynArray<TextureCacheEntry> texture_cache;

// The shared texture of a DDS file named relative to the program folder; one
// more reference. A file that cannot be loaded is fatal when mustLoad, else null.
Texture* get_texture(const char* name, bool mustLoad);
// One reference less; the last one destroys the texture. A texture not from
// the cache, or null, is left alone.
void free_texture(Texture* t);
// Destroys every cached texture whatever its count and empties the cache.
void free_all_textures();
