#pragma once
#include "foundation/dynArray.h"

struct Texture;

// The whole file into out; false when it cannot be opened or read completely.
bool read_whole_file(const char* path, DynArray<char>& out);

// Loads a DDS file (named relative to the program folder) into a new managed
// texture, not cached. Every failure is fatal, with a message naming the file.
Texture* load_dds(const char* name);

// load_dds of a full path; with mustLoad false a failure is logged and gives
// null instead of ending the program.
Texture* load_dds_file(const char* path, bool mustLoad);
