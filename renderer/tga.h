#pragma once
#include <cstdint>

#include "foundation/dynArray.h"
#include "foundation/stream.h"

// The one TGA subset we read and write: uncompressed true colour, 32 bits per
// pixel, no image ID and no colour map. Pixels are 0xAARRGGBB values, rows in
// file order (for the usual bottom-left origin the first row is the bottom one).

// Reads a whole image; throws InputStream::Exception with "unsupported TGA
// format", "zero-sized TGA image" or the stream's own error.
void read_tga(InputStream& stream, int& width, int& height, DynArray<uint32_t>& pixels);

// The file named relative to the program folder; false on any failure (the
// caller reports it).
bool load_tga(const char* name, int& width, int& height, DynArray<uint32_t>& pixels);

// Writes a top-down image of width x height 32-bit pixels whose rows are
// `pitch` bytes apart as a bottom-up TGA file; throws OutputStream::Exception.
void write_tga(OutputStream& stream, const void* pixels, int width, int height, int pitch);

// The file named relative to the program folder; false when it could not be
// written completely.
bool save_tga(const char* name, const void* pixels, int width, int height, int pitch);
