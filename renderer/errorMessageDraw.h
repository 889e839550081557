#pragma once

// The drawing halves of the on-screen error message and the visual log
// (foundation/errorMessage.h keeps their texts). Both draw with the bitmap
// font at scale 2 and belong inside a start_draw_text / end_draw_text run.

// Exported: a translucent band across the top with the message centred on it.
void draw_error_message();
// Exported: every line from the bottom-left corner upwards, the newest lowest.
void draw_visual_log();
