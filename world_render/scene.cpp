#include "world_render/scene.h"

Matrix44 cur_view_itm = matrix_identity();
Matrix44 cur_view_tm = matrix_identity();
Matrix44 cur_glob_tm = matrix_identity();
vec4f cur_glob_rk = vec4f(0.0f, 0.0f, 0.0f, 0.0f);
vec4f frame_color = vec4f(0.0f, 0.0f, 0.0f, 0.0f);

bool use_fog = true;
bool use_wireframe = false;

Texture* scene_image = nullptr;
Shader* dr_calc_light_shader = nullptr;
Shader* dr_final_shader = nullptr;

void render_scene(float) {}
void render_scene_forward(float, float) {}
void render_scene_deferred(const Matrix44&, float, float, float) {}
