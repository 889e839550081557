#pragma once

// The performance overlay drawn at the end of a frame while the help is
// shown: bar graphs of the last frame and update durations along the bottom
// edge and a panel of figures in the top right corner. Both draw immediately
// and so belong between start_draw_text and end_draw_text.

void draw_stats();
// One graph of a ring of microsecond samples (`position` is the oldest slot),
// full height at 2 x reference, red from `limit` up; on the right half of the
// bottom edge when `right`, else on the left.
void draw_stats_graph(const int* ring, int position, int reference, int limit, bool right);
