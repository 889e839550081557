// Stand-ins until the shader table lands in this folder (then this file goes).
#include "renderer/pending_shaders.h"

void load_shader_compiler() {}
void close_shaders() {}
