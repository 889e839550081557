/*
 * Runs each call into the world VM inside script_scope, which contains script errors so that the
 * host code after it still runs. init_world_gen_script comes first: it opens the VM, registers the
 * API, runs the main script and binds three handles to script functions. World building, updates
 * and events then go through those handles. A reload binds them again, because the rerun script
 * defines new functions, and close_world_script releases them before the VM.
 */
#include "world/worldScript.h"

#include <cinttypes>
#include <cstring>

#include "foundation/debug.h"
#include "foundation/errorMessage.h"
#include "foundation/mainLoop.h"
#include "foundation/rnd.h"
#include "foundation/timer.h"
#include "scripting/scriptErrorScope.h"
#include "scripting/sqVMReload.h"
#include "world/heightmapData.h"
#include "world/worldGenScript.h"
#include "world/world_hooks.h"

using sqbind::SqFunc;
using sqbind::SquirrelError;

// The three handles are null while no script defines their function. A missing update_script is
// skipped quietly; the other two raise a script error when called.
static SqFunc<void> world_generate_func;  // generate_world(name)
static SqFunc<void> world_event_func;     // process_event(event)
static SqFunc<void> world_update_func;    // update_script(dt)

static const char WORLD_GEN_ERROR[] = "Error in world gen script:\n%s";
static const char WORLD_ERROR[] = "Error in world script:\n%s";

template <class Body>
static void script_scope(const char* heading, Body&& body) {
  script_error_scope(world_script_vm, heading, body);
}

// Each handle takes its root-table slot, or becomes null without one.
static void bind_world_script_funcs() {
  HSQUIRRELVM vm = world_script_vm.vm;
  world_generate_func.set(vm, "generate_world");
  world_event_func.set(vm, "process_event");
  world_update_func.set(vm, "update_script");
}

void init_world_gen_script() {
  if (!world_script_vm.init(1024)) fatal("error creating world gen script VM");
  HSQUIRRELVM vm = world_script_vm.vm;
  // Stands outside script_scope: an error in the plug-in's bindings is caught in bind_gameobj_api,
  // so the registrations after it still run.
  register_world_gen_api(vm);
  script_scope(WORLD_GEN_ERROR, [vm] {
    // A file that cannot be read leaves no error of its own behind.
    sq_reseterror(vm);
    if (!world_script_vm.include("gen/main.nut")) throw SquirrelError(vm);
    // Only possible now, since running the file is what puts the functions into the root table.
    bind_world_script_funcs();
  });
}

void generate_world(const char* name) {
  if (world_hooks.show_splash) world_hooks.show_splash("Generating new world...", -1.0f);
  const int64_t start = get_ref_time();
  if (world_hooks.remove_all_gameobj) world_hooks.remove_all_gameobj();
  if (world_hooks.before_world_gen) world_hooks.before_world_gen();
  HeightmapData::reset();

  script_scope(WORLD_GEN_ERROR, [name] {
    debug("game_rnd_seed=%" PRIu64 ";", game_rnd_seed);
    if (world_generate_func.isNull()) throw SquirrelError("No 'generate_world' function in script");
    world_generate_func(name);
    // Frees the reference cycles the generator left behind; skipped when the generator throws.
    sq_collectgarbage(world_script_vm.vm);
  });

  // Runs after a failed script too. With the target heights and the water snapshot equal to the
  // new state, blending between the two water states shows nothing of the world before.
  memcpy(HeightmapData::target_hmap, HeightmapData::hmap, sizeof(HeightmapData::hmap));
  memcpy(HeightmapData::tmpw, HeightmapData::water, sizeof(HeightmapData::water));
  if (world_hooks.reset_common_fx) world_hooks.reset_common_fx();
  if (world_hooks.mark_land_dirty) world_hooks.mark_land_dirty();
  reset_update_time();
  if (world_hooks.after_world_gen) world_hooks.after_world_gen();
  debug("generated world in %d ms", get_time_msec(get_ref_time() - start));
}

// ---- entry points for the plug-in ------------------------------------------

void update_world_script(float dt) {
  if (world_update_func.isNull()) return;
  script_scope(WORLD_ERROR, [dt] { world_update_func(dt); });
}

template <class Event>
static void send_event(const Event& event) {
  script_scope(WORLD_ERROR, [&event] {
    if (world_event_func.isNull()) throw SquirrelError("No 'process_event' function in script");
    world_event_func(event);
  });
}

void world_script_event(const sqbind::SqObject& event) { send_event(event); }
void world_script_str_event(const char* event) { send_event(event); }

bool call_bool_func(SqFunc<bool>& f, bool defaultValue) {
  if (f.isNull()) return defaultValue;
  bool result = defaultValue;
  // A throw inside f() leaves result unassigned, so it still holds defaultValue.
  script_scope(WORLD_ERROR, [&] { result = f(); });
  return result;
}

HSQUIRRELVM get_world_script_vm() { return world_script_vm.vm; }

// ---- plug-in swap, reload, shut-down ---------------------------------------

void bind_gameobj_api(HSQUIRRELVM vm) {
  if (world_hooks.bind_gameobj) script_scope(WORLD_GEN_ERROR, [vm] { world_hooks.bind_gameobj(vm); });
}

void rebind_gameobj_classes() { bind_gameobj_api(world_script_vm.vm); }

void reload_world_script(const char* worldName) {
  if (!world_script_vm.vm || !world_script_vm.isModified()) return;
  set_error_message(nullptr);
  script_scope(WORLD_GEN_ERROR, [] {
    HSQUIRRELVM vm = world_script_vm.vm;
    if (!world_script_vm.reload(true)) throw SquirrelError(vm);
    bind_world_script_funcs();
  });
  // Reached after a failed reload as well, with the handles as they were.
  generate_world(worldName);
}

void close_world_script() {
  // The handles refer to objects of the VM, so they go while it is still open.
  world_generate_func.release();
  world_event_func.release();
  world_update_func.release();
  world_script_vm.close();
}
