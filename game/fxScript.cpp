#include "game/fxScript.h"

#include "foundation/debug.h"
#include "foundation/errorMessage.h"
#include "game/particles.h"
#include "scripting/mathApi.h"
#include "scripting/rampClasses.h"
#include "scripting/scriptErrorScope.h"
#include "scripting/sqVMReload.h"
#include "scripting/vec4fClass.h"

using sqbind::getSlot;
using sqbind::SqFunc;
using sqbind::SqObject;
using sqbind::SquirrelError;

static const char FX_SCRIPT_FILE[] = "test/fx.nut";
static const char FX_ERROR[] = "Error in fx script:\n%s";

static SqFunc<void> update_fx_func;  // update_fx(dt)

// Runs body inside the effect VM's error boundary.
template <class Body>
static void fx_scope(Body&& body) {
  script_error_scope(fx_script_vm, FX_ERROR, body);
}

// ---- the script's particle functions ----------------------------------------

using AddParticle = void (*)(vec4f, vec4f, vec4f, float, float, float, D3dColor, float, float, float, float, float,
                             ColorRamp*, FloatRamp*, FloatRamp*);

// Every key of params is required; they are read in this order, so a script
// with several bad keys is told about the first. The particle keeps the ramp
// pointers: the script keeps the ramps alive as long as its particles live.
template <AddParticle add>
static void script_add_particle(HSQUIRRELVM vm, vec4f pos, vec4f vel, SqObject params) {
  const vec4f accel = getSlot<vec4f>(vm, params, "accel");
  const float life = getSlot<float>(vm, params, "life");
  const float delay = getSlot<float>(vm, params, "delay");
  const float size = getSlot<float>(vm, params, "size");
  const float mapU = getSlot<float>(vm, params, "mapU");
  const float mapV = getSlot<float>(vm, params, "mapV");
  const float mapSize = getSlot<float>(vm, params, "mapSize");
  const float startRoll = getSlot<float>(vm, params, "startRoll");
  const float rollScale = getSlot<float>(vm, params, "rollScale");
  ColorRamp* colorAnim = getSlot<ColorRamp*>(vm, params, "colorAnim");
  FloatRamp* sizeAnim = getSlot<FloatRamp*>(vm, params, "sizeAnim");
  FloatRamp* rollAnim = getSlot<FloatRamp*>(vm, params, "rollAnim");
  const D3dColor color = to_d3dcolor(vm, getSlot<SqObject>(vm, params, "color"));
  add(pos, vel, accel, life, delay, size, color, mapU, mapV, mapSize, startRoll, rollScale, colorAnim, sizeAnim,
      rollAnim);
}

// ---- host entry points ----------------------------------------------------------

void init_fx_script() {
  // A VM still open goes first, with everything that points into it.
  close_fx_script();
  if (!fx_script_vm.init(1024)) fatal("error creating fx script VM");
  // The fresh VM has run none of the files an earlier one listed.
  fx_script_vm.files.clear();
  HSQUIRRELVM vm = fx_script_vm.vm;
  fx_scope([vm] {
    register_color_ramp_api(vm);
    register_float_ramp_api(vm);
    register_math_api(vm);
    sqbind::bind_function(vm, &script_add_particle<&add_blend_particle>, "add_blend_particle");
    sqbind::bind_function(vm, &script_add_particle<&add_glow_particle>, "add_glow_particle");
    sq_reseterror(vm);
    if (fx_script_vm.include(FX_SCRIPT_FILE)) {
      update_fx_func.set(vm, "update_fx");
      return;
    }
    // A script that failed is shown; a file that cannot be read leaves no
    // error behind and just leaves the VM without functions.
    sq_getlasterror(vm);
    const bool scriptError = sq_gettype(vm, -1) != OT_NULL;
    sq_poptop(vm);
    if (scriptError) throw SquirrelError(vm);
  });
}

void update_fx_script(float dt) {
  if (update_fx_func.isNull()) return;
  fx_scope([dt] { update_fx_func(dt); });
}

void reload_fx_script() {
  if (!fx_script_vm.vm || !fx_script_vm.isModified()) return;
  set_error_message(nullptr);
  fx_scope([] {
    HSQUIRRELVM vm = fx_script_vm.vm;
    reset_common_fx();
    // So that a file that cannot be read is not reported with an older error.
    sq_reseterror(vm);
    if (!fx_script_vm.reload(true)) throw SquirrelError(vm);
    update_fx_func.set(vm, "update_fx");
  });
}

void close_fx_script() {
  update_fx_func.release();
  if (fx_script_vm.vm) reset_common_fx();  // closing frees the script's ramps
  fx_script_vm.close();
}

void call_fx_script(const char* name, vec4f a, vec4f b, vec4f c, float f) {
  HSQUIRRELVM vm = fx_script_vm.vm;
  if (!vm) {
    static bool told = false;
    if (!told) debug("call_fx_script('%s'): no fx script VM", name ? name : "");
    told = true;
    return;
  }
  if (!name) name = "";
  SqFunc<void> func;
  TempString<512> missing;  // outlives the throw: the error keeps a pointer to it
  fx_scope([&] {
    func.set(vm, name);
    if (func.isNull()) throw SquirrelError(missing.printf("No '%s' function in script", name));
    func(a, b, c, f);
  });
  func.release();
}
