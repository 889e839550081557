/*
 * Turns a sun direction into sky colours by asking a script, blends them between fixed steps and
 * draws the sky quad. Two snapshots of colours and sun are kept: save_sky_state copies the current
 * one to the previous, set_sky_sun_dir then replaces the current, and interp_sky mixes both into
 * sky_params and interp_sun_dir, which draw_sky uploads. Saving has to come before the sun changes
 * in a step, or the blend would start from the new sky. Script failures end in a built-in colour
 * set, so there are colours to draw even without a working function.
 */
#include "world_render/sky.h"

#include <math.h>
#include <string.h>

#include "foundation/debug.h"
#include "foundation/errorMessage.h"
#include "foundation/window.h"
#include "renderer/d3d_misc.h"
#include "scripting/sqVMReload.h"
#include "world/world_hooks.h"

using sqbind::SqObject;
using sqbind::SquirrelError;

vec4f sun_dir;
vec4f prev_sun_dir;
vec4f interp_sun_dir;
float sun_disc_cos;
vec4f sky_colors[SKY_COLORS];
vec4f prev_sky_state[SKY_COLORS];
vec4f sky_params[SKY_ENTRIES];
sqbind::SqFunc<SqObject> sky_colors_func;

IDirect3DVertexDeclaration9* sky_decl = nullptr;
VertexBuffer* sky_vb = nullptr;
IndexBuffer* sky_ib = nullptr;
Shader* sky_shader = nullptr;

namespace {

const char SKY_ERROR[] = "Error in sky script:\n%s";
const char SKY_ERROR_HEADING[] = "Error in sky script:";

const VsdElement sky_vsd[] = {
    {0, 0, 3, 0, 0},  // FLOAT3 POSITION0: corner in world space
    {0, 0xFF, 0, 0, 0},
};

// The sky the script's failures fall back to.
const float BUILTIN_SKY[SKY_COLORS][3] = {
    {1.0f, 1.0f, 1.0f},      {0.0f, 0.0f, 0.0f}, {0.45f, 0.15f, 0.06f}, {0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f},
    {0.346021f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {3.0f, 6.0f, 15.0f},   {2.0f, 0.0f, 0.0f}, {2.0f, 0.0f, 0.0f},
};

// Counts the script's loads; an error is put on screen once per load, so a
// broken function asked every step does not bury the screen in repeats.
int sky_script_version = 0;
// Starts unequal to sky_script_version, so the first error of the first load is shown.
int sky_error_version = -1;

void report_sky_error(const char* desc) {
  if (sky_error_version == sky_script_version) {
    debug("!!! sky script error (already shown): %s", desc);
    return;
  }
  sky_error_version = sky_script_version;
  TempString<1024> text;
  text.printf(SKY_ERROR, desc);
  set_error_message(text);
}

// A fixed script takes its own message away, and only its own.
void clear_sky_error() {
  // Only the heading is compared, because the text after it varies with the script's error.
  if (has_error_message() && strncmp(error_message_text.data, SKY_ERROR_HEADING, strlen(SKY_ERROR_HEADING)) == 0)
    set_error_message(nullptr);
}

void set_builtin_sky(vec4f out[SKY_COLORS]) {
  for (int i = 0; i < SKY_COLORS; i++) out[i] = vec4f(BUILTIN_SKY[i][0], BUILTIN_SKY[i][1], BUILTIN_SKY[i][2], 0.0f);
}

// v over the length of its xyz (all four lanes), or zero for length 0.
vec4f normalize3(vec4f v) {
  const float length = f_sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  if (length == 0.0f) return v_zero();
  return v / v_splat(length);
}

float f_exp(float v) { return (float)exp((double)v); }

vec4f v_exp(vec4f v) { return vec4f(f_exp(v.x), f_exp(v.y), f_exp(v.z), f_exp(v.w)); }

// Normalising in float can leave |y| a little above 1, where acos is NaN.
float sun_zenith_angle(vec4f dir) {
  const float y = max(-1.0f, min(dir.y, 1.0f));
  // Radians to degrees: y = 1 (sun overhead) gives 0, y = 0 (horizon) 90, y = -1 gives 180.
  return (float)(acos((double)y) * 57.29577951308232);
}

// The colours switch at once, without blending.
void refresh_sky() {
  fetch_sky_colors(sky_colors, interp_sun_dir);
  for (int i = 0; i < SKY_COLORS; i++) {
    sky_params[i] = sky_colors[i];
    // With previous and current equal, interp_sky yields the same colours at whatever alpha, so
    // the old sky cannot fade back in.
    prev_sky_state[i] = sky_colors[i];
  }
  calc_sky_derived();
}

void bind_sky_colors_func() { sky_colors_func.set(sky_script_vm.vm, "get_sky_colors"); }

void create_sky_quad() {
  sky_decl = get_vertex_decl(sky_vsd);
  // Room for four corners of three floats, 48 bytes; draw_sky rewrites them on each call.
  sky_vb = create_vb(4 * 3 * (int)sizeof(float), 0);
  sky_ib = create_ib(6, 1);
  uint16_t* ip = (uint16_t*)lock_ib(sky_ib, 0, 0);
  ASSERT(ip);
  const uint16_t indices[6] = {0, 2, 1, 1, 2, 3};
  memcpy(ip, indices, sizeof(indices));
  unlock_ib(sky_ib);
  sky_shader = create_shader("sky.sh", nullptr);
}

}  // namespace

void fetch_sky_colors(vec4f out[SKY_COLORS], vec4f dir) {
  const float angle = sun_zenith_angle(dir);
  if (sky_colors_func.isNull()) {
    set_builtin_sky(out);
    return;
  }
  HSQUIRRELVM vm = sky_colors_func.vm;
  sqbind::StackRestore keep(vm);
  // Entries gather here and reach out only once all ten are read; a throw part-way selects the
  // built-in set instead, so out never mixes the two.
  vec4f answer[SKY_COLORS];
  try {
    const SqObject result = sky_colors_func(angle);
    for (int i = 0; i < SKY_COLORS; i++) {
      const SqObject entry = sqbind::getElem<SqObject>(vm, result, i);
      answer[i] = vec4f(sqbind::getElem<float>(vm, entry, 0), sqbind::getElem<float>(vm, entry, 1),
                        sqbind::getElem<float>(vm, entry, 2), 0.0f);
    }
  } catch (const SquirrelError& e) {
    report_sky_error(e.desc);
    set_builtin_sky(out);
    return;
  }
  memcpy(out, answer, sizeof(answer));
}

void calc_sky_derived() {
  const vec4f c0 = sky_params[0], c1 = sky_params[1], c2 = sky_params[2];
  // Dividing by 0.2 makes the exponent five times that of entry 11: for c2 = 0.45 the factors on
  // c1 are exp(-2.25) = 0.105 here and exp(-0.45) = 0.638 there.
  sky_params[10] = c0 + c1 * v_exp(-c2 / v_splat(0.2f));
  sky_params[11] = c0 + c1 * v_exp(-c2);
}

void init_sky() {
  // Normalises to about (0, 0.316, 0.949), a zenith angle near 71.6 degrees. refresh_sky below
  // reads this direction, so it must be set first.
  interp_sun_dir = normalize3(vec4f(0.0f, 1.0f, 3.0f, 0.0f));
  sun_disc_cos = f_cos(0.3490658402442932f);
  sun_dir = prev_sun_dir = interp_sun_dir;

  create_sky_quad();

  if (!sky_script_vm.init(1024)) fatal("error creating sky script VM");
  sky_script_version = 0;
  sky_error_version = -1;
  try {
    if (!sky_script_vm.include("sky.nut")) fatal("error in sky script");
    bind_sky_colors_func();
  } catch (const SquirrelError& e) {
    report_sky_error(e.desc);
  }
  refresh_sky();
  world_hooks.set_sky_sun_dir = &set_sky_sun_dir;
}

void close_sky() {
  // Unhooks only its own function, leaving a hook that something else has installed since.
  if (world_hooks.set_sky_sun_dir == &set_sky_sun_dir) world_hooks.set_sky_sun_dir = nullptr;
  // The function refers to the VM, so it is released before the VM closes.
  sky_colors_func.release();
  sky_script_vm.close();
  destroy_vb(sky_vb);
  destroy_ib(sky_ib);
  destroy_shader(sky_shader);
  sky_vb = nullptr;
  sky_ib = nullptr;
  sky_shader = nullptr;
  sky_decl = nullptr;
}

void reload_sky_script() {
  if (!sky_script_vm.vm || !sky_script_vm.isModified()) return;
  // Raised before the reload, so that an error in the new load counts as unseen even if the
  // previous load failed too.
  sky_script_version++;
  try {
    // A false return becomes an exception, so both kinds of failure share the handler below.
    if (!sky_script_vm.reload(false)) throw SquirrelError(sky_script_vm.vm);
    bind_sky_colors_func();
  } catch (const SquirrelError& e) {
    // The function of the last good run stays bound and gives the refreshed sky.
    report_sky_error(e.desc);
  }
  refresh_sky();
  // Equal versions mean that the reload or the refresh reported an error, and its message must
  // stay; unequal means both went through.
  if (sky_error_version != sky_script_version) clear_sky_error();
}

void save_sky_state(float) {
  for (int i = 0; i < SKY_COLORS; i++) prev_sky_state[i] = sky_colors[i];
  prev_sun_dir = sun_dir;
}

void set_sky_sun_dir(bool smooth, vec4f dir) {
  sun_dir = normalize3(dir);
  // When smooth, only the current snapshot changes here; sky_params follows at the next
  // interp_sky.
  fetch_sky_colors(sky_colors, sun_dir);
  if (smooth) return;
  for (int i = 0; i < SKY_COLORS; i++) {
    sky_params[i] = sky_colors[i];
    prev_sky_state[i] = sky_colors[i];
  }
  // Both ends of the sun's blend are set too, otherwise the next interp_sky would swing back
  // towards the old direction.
  interp_sun_dir = prev_sun_dir = sun_dir;
  calc_sky_derived();
}

void interp_sky(float alpha) {
  // A straight blend shortens the vector, to 0.707 halfway between directions 90 degrees apart,
  // hence the renormalising. Exactly opposite directions give a zero vector at alpha 0.5.
  interp_sun_dir = normalize3(prev_sun_dir + (sun_dir - prev_sun_dir) * alpha);
  for (int i = 0; i < SKY_COLORS; i++) sky_params[i] = prev_sky_state[i] + (sky_colors[i] - prev_sky_state[i]) * alpha;
  // Recomputed from the blended entries, since the exponential of a blend is not the blend of the
  // exponentials.
  calc_sky_derived();
}

void draw_sky(const Matrix44& viewItm) {
  const vec4f right = viewItm.row[0], up = viewItm.row[1], forward = viewItm.row[2], pos = viewItm.row[3];
  const float aspect = (float)d3d_wd / (float)d3d_ht;
  float* vp = (float*)lock_vb(sky_vb, 0, 0);
  ASSERT(vp);
  for (int i = 0; i < 4; i++) {
    // Bit 0 of i picks left or right and i < 2 the bottom, the corner order the index buffer
    // expects. Half height 10 at distance 10 spans 90 degrees vertically, which covers the
    // 74-degree view at scale 1; a field-of-view scale below about 0.82 would show past the edges.
    const float x = (i & 1 ? 10.0f : -10.0f) * aspect;
    const float y = i < 2 ? -10.0f : 10.0f;
    const vec4f p = right * x + up * y + forward * 10.0f + pos;
    vp[i * 3 + 0] = p.x;
    vp[i * 3 + 1] = p.y;
    vp[i * 3 + 2] = p.z;
  }
  unlock_vb(sky_vb);

  set_vertex_decl(sky_decl);
  set_ib(sky_ib);
  set_vb(0, sky_vb, 0, 3 * (int)sizeof(float));
  set_shader(sky_shader);
  // The w lane carries the disc's cosine, not part of the direction.
  const vec4f sun = vec4f(interp_sun_dir.x, interp_sun_dir.y, interp_sun_dir.z, sun_disc_cos);
  set_ps_const(PS_REG_SUN, &sun.x, 1);
  set_ps_const(PS_REG_SKY, &sky_params[0].x, SKY_ENTRIES);
  draw_indexed(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2);
}
