#pragma once
// The scripted sky and sun: "sky.nut" answers get_sky_colors(zenith angle in
// degrees) with ten colour entries; the host keeps the answers of the current
// and the previous fixed step, blends them per frame, derives two more and
// hands the twelve entries and the sun to every world shader. The sky itself
// is one screen-filling quad drawn where nothing else was.
#include "foundation/utils.h"
#include "renderer/d3d_shaders.h"
#include "renderer/d3d_vbuf.h"
#include "renderer/world_regs.h"
#include "scripting/sqbind.h"

const int SKY_COLORS = 10;  // entries the script gives; the last two of SKY_ENTRIES are derived

extern vec4f sun_dir;                                     // the current step's sun, normalised over xyz
extern vec4f prev_sun_dir;                                // sun_dir of the previous step
extern vec4f interp_sun_dir;                              // this frame's sun: what the shaders and shadows use
extern float sun_disc_cos;                                // cos 20 degrees
extern vec4f sky_colors[SKY_COLORS];                      // the script's answer for sun_dir
extern vec4f prev_sky_state[SKY_COLORS];                  // sky_colors of the previous step
extern vec4f sky_params[SKY_ENTRIES];                     // this frame's entries (world shaders' sky registers)
extern sqbind::SqFunc<sqbind::SqObject> sky_colors_func;  // get_sky_colors, null without one

// The sky quad.
extern IDirect3DVertexDeclaration9* sky_decl;
extern VertexBuffer* sky_vb;
extern IndexBuffer* sky_ib;
extern Shader* sky_shader;

// Game start-up, before the land renderer. A VM that cannot be made or a
// "sky.nut" that does not run is fatal. Fills the world's set_sky_sun_dir hook.
void init_sky();
void close_sky();
// Once a second: when a script file changed, re-runs the changed files and
// switches to the new colours at once. A reload that fails keeps the last
// good function and the sky as it was.
void reload_sky_script();
// Each fixed step before the sun can change (dt unused).
void save_sky_state(float dt);
// smooth: the frames of this step blend into the new sky; else it shows at once.
void set_sky_sun_dir(bool smooth, vec4f dir);
// Each frame, alpha = the frame's fraction of the step.
void interp_sky(float alpha);
// Where the stencil is 0; viewItm is the frame's camera (rows right, up,
// forward, position). The caller sets depth and stencil states.
void draw_sky(const Matrix44& viewItm);

// The one call into the script. Script errors are shown on screen once per
// script version and give the built-in entries.
void fetch_sky_colors(vec4f out[SKY_COLORS], vec4f dir);
// sky_params entries 10 and 11 from entries 0-2.
void calc_sky_derived();
