// The demo game-object plug-in: its two exported entry points, the table of
// its hooks by name, and its script API. Built as one unit from this file.
#if 0
import common
import objects.player
import gui.menu
#endif
#include "common.ls"
#include "objects/player.ls"
#include "gui/menu.ls"

// ---- Script API ------------------------------------------------------------------

static SQInteger script_gameobj_build(HSQUIRRELVM vm) {
  sq_pushstring(vm, GAMEOBJ_BUILD, -1);
  return 1;
}

// One plain function, nothing that keeps a pointer into this library once it
// is swapped out but the closure, which every bind replaces.
static void bind_gameobj(HSQUIRRELVM vm) {
  sq_pushroottable(vm);
  sq_pushstring(vm, "gameobj_build", -1);
  sq_newclosure(vm, script_gameobj_build, 0);
  sq_newslot(vm, -3, SQFalse);
  sq_pop(vm, 1);
}

// ---- Hooks the host does not call ------------------------------------------------

#define GAMEOBJ_UNEXPECTED_HOOK(name) \
  static void name() { debug("unexpected hook %s", #name); }
GAMEOBJ_UNEXPECTED_HOOK(add_source_water)
GAMEOBJ_UNEXPECTED_HOOK(add_water_source)
GAMEOBJ_UNEXPECTED_HOOK(simulate_water)
GAMEOBJ_UNEXPECTED_HOOK(apply_fireball)
GAMEOBJ_UNEXPECTED_HOOK(add_water_globe)
GAMEOBJ_UNEXPECTED_HOOK(create_hill)
GAMEOBJ_UNEXPECTED_HOOK(init_spell_grid)
GAMEOBJ_UNEXPECTED_HOOK(spawn_monster)
GAMEOBJ_UNEXPECTED_HOOK(remove_all_monsters)
GAMEOBJ_UNEXPECTED_HOOK(spawn_monsters)
GAMEOBJ_UNEXPECTED_HOOK(do_inst_render)
GAMEOBJ_UNEXPECTED_HOOK(calc_land_norm)
GAMEOBJ_UNEXPECTED_HOOK(generate_objects)
GAMEOBJ_UNEXPECTED_HOOK(spawn_fireball_fx)
GAMEOBJ_UNEXPECTED_HOOK(fireball_explode_fx)
GAMEOBJ_UNEXPECTED_HOOK(spawn_waterball_missile_fx)
GAMEOBJ_UNEXPECTED_HOOK(spawn_magic_missile_fx)
GAMEOBJ_UNEXPECTED_HOOK(spawn_water_source_fx)
GAMEOBJ_UNEXPECTED_HOOK(spawn_water_sink_fx)
GAMEOBJ_UNEXPECTED_HOOK(spawn_meteor_fx)
GAMEOBJ_UNEXPECTED_HOOK(meteor_explode_fx)
GAMEOBJ_UNEXPECTED_HOOK(wyvern_death_fx)
GAMEOBJ_UNEXPECTED_HOOK(init_fx_data)
GAMEOBJ_UNEXPECTED_HOOK(set_radio)
GAMEOBJ_UNEXPECTED_HOOK(get_radio)
GAMEOBJ_UNEXPECTED_HOOK(init_map_ui)
GAMEOBJ_UNEXPECTED_HOOK(get_local_player)
GAMEOBJ_UNEXPECTED_HOOK(are_any_monsters_alive)
GAMEOBJ_UNEXPECTED_HOOK(delete_gameobj)
#undef GAMEOBJ_UNEXPECTED_HOOK

// ---- Hooks with nothing to do yet ------------------------------------------------

static void toggle_mana_cheat() { debug("mana cheat: this build has no mana"); }
static void toggle_monster_spawn() { debug("monster spawn: this build has no monsters"); }
static void init_inst_render() {}
static void render_gameobj_shadow(float t) {}
static void render_building(HeightmapData::Surface* cell, int x, int z) {}
static void render_gameobj(float t) {}
static void render_debug_vis_gameobj(float t) {}

// ---- Entry points ----------------------------------------------------------------

struct NamedFunc {
  const char* name;
  GameobjFunc func;
};

#define GAMEOBJ_CHECK_HOOK(name, result, params) \
  static_assert(std::is_same_v<decltype(&name), result(*) params>, #name " has the host's type");
GAMEOBJ_HOOKS(GAMEOBJ_CHECK_HOOK)
#undef GAMEOBJ_CHECK_HOOK

#define GAMEOBJ_NAMED_HOOK(name, result, params) {#name, reinterpret_cast<GameobjFunc>(&name)},
static const NamedFunc gameobj_funcs[] = {GAMEOBJ_HOOKS(GAMEOBJ_NAMED_HOOK){"link_gui", &link_gui}};
#undef GAMEOBJ_NAMED_HOOK

extern "C" __attribute__((visibility("default"))) GameobjFunc get_gameobj_func_by_name(const char* name) {
  for (const NamedFunc& f : gameobj_funcs)
    if (strcmp(f.name, name) == 0) return f.func;
  return nullptr;
}

extern "C" __attribute__((visibility("default"))) void** get_gameobj_vtables(int* count) {
  *count = GAMEOBJ_CLASS_COUNT;
  return gameobj_class_tables();
}
