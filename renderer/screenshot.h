#pragma once
#include "foundation/utils.h"
#include "platform/os/plat.h"

// Saves the back buffer as "shots/shot<date>_<time>.png" beside the program.
// The folder must exist; it is never created.
void take_screenshot();

// Encodes the pixels as PNG and writes them to make_full_path(path); true
// only when every byte reached the file (a full disk is a failure).
bool write_png_file(const char* path, int width, int height, int components, const void* pixels, int rowPitch);

// The file name of a screenshot taken at `time`, or "shots/shot.png" without one.
TempString<260> screenshot_file_name(const plat::LocalTime* time);
// `name` when no such file exists yet, else the first free "<name>_N.png"
// (N from 2), so a second screenshot within the same second keeps the first.
TempString<260> unused_screenshot_name(const char* name);
