#pragma once

// Shader compiler library and shader table, called by the device lifecycle.
void load_shader_compiler();  // once the device exists
void close_shaders();         // at device close: every shader freed, the compiler unloaded
