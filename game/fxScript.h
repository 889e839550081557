#pragma once
// The effect script VM: it runs test/fx.nut, whose functions emit particles
// through add_blend_particle / add_glow_particle (pos, vel, params), calls its
// optional update_fx(dt) once per step and re-runs it when its files change.
// Every failure of a script or of its arguments becomes the on-screen error
// message "Error in fx script:\n..." and the game goes on.
#include "foundation/utils.h"

// Opens the VM (failure is fatal), registers the ramp classes, the math
// library and the two particle functions, and runs test/fx.nut.
void init_fx_script();
// update_fx(dt), when the script defines it.
void update_fx_script(float dt);
// When a script file changed: clears the error message, drops every particle
// and trail, and re-runs the files. A failed run keeps the old update_fx.
void reload_fx_script();
// Drops every particle and trail (particles may point at the script's ramps),
// then closes the VM.
void close_fx_script();

// For the plug-in: the script's root function name (a, b, c, f), with three
// new vec4f instances. Does nothing while the VM is not open.
void call_fx_script(const char* name, vec4f a, vec4f b, vec4f c, float f);
