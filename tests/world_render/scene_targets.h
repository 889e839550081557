// What game start-up makes for the scene passes, for the scene tests: the
// scene image, the four screen-size work targets and, at high quality, the
// two full-screen shaders of the deferred pass.
#pragma once
#include "renderer/d3d_shaders.h"
#include "renderer/texture.h"
#include "world_render/postfx.h"
#include "world_render/scene.h"

inline void make_scene_targets(int quality) {
  scene_image = create_screen_rt_texture();
  screen_rt_a = create_screen_rt_texture();
  screen_rt_b = create_screen_rt_texture();
  screen_rt_c = create_screen_rt_texture();
  screen_rt_d = create_screen_rt_texture();
  if (quality == 1) {
    dr_calc_light_shader = create_shader("dr_calc_light.sh", nullptr);
    dr_final_shader = create_shader("dr_final.sh", nullptr);
  }
}

inline void free_scene_targets() {
  destroy_shader(dr_calc_light_shader);
  destroy_shader(dr_final_shader);
  for (Texture* t : {scene_image, screen_rt_a, screen_rt_b, screen_rt_c, screen_rt_d}) destroy_texture(t);
  dr_calc_light_shader = dr_final_shader = nullptr;
  scene_image = screen_rt_a = screen_rt_b = screen_rt_c = screen_rt_d = nullptr;
}
