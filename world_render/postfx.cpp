#include "world_render/postfx.h"

Texture* screen_rt_a = nullptr;
Texture* screen_rt_b = nullptr;
Texture* screen_rt_c = nullptr;
Texture* screen_rt_d = nullptr;
Texture* screen_rt_fp16 = nullptr;

bool use_postfx = true;

Shader* postfx_main_shader = nullptr;
Shader* postfx_none_shader = nullptr;
Shader* mlaa_edge_shader = nullptr;
Shader* mlaa_rows_first_shader = nullptr;
Shader* mlaa_rows_shader = nullptr;
Shader* mlaa_cols_first_shader = nullptr;
Shader* mlaa_cols_shader = nullptr;
Shader* mlaa_cols_final_shader = nullptr;
Shader* mlaa_combine_shader = nullptr;

void init_postfx() {}
void close_postfx() {}
void render_postfx() {}
void render_mlaa() {}
