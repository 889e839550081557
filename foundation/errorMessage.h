#pragma once

#include "foundation/dynArray.h"
#include "foundation/utils.h"

// The on-screen error message: recoverable errors (script errors, shaders
// that fail to recompile, plug-in build errors) stay visible over every frame
// until replaced or cleared. A NUL-terminated text; count 0 means none.
extern DynArray<char> error_message_text;

// Short lines for the plug-in to print and draw, oldest first.
const int VISUAL_LOG_MAX_LINES = 100;
extern DynArray<TempString<128>> visual_log_lines;

// A null or empty text clears the message.
void set_error_message(const char* text);
// Adds the text on a line of its own; a negative length means the whole text.
void append_error_message(const char* text, int length);
bool has_error_message();

// Longer lines are cut to 127 characters.
void visual_log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void clear_visual_log();
