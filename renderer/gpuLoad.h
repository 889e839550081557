#pragma once

// The GPU-load figure from the graphics driver's optional display library.
// Without the library every query fails and the overlay leaves the GPU
// figures out.

bool init_gpu_load_query();       // true when the library is (already) loaded and its context made
bool get_gpu_load(int* percent);  // adapter 0's activity in percent; false without the library
void close_gpu_load_query();
