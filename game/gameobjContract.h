#pragma once
// What the host and the game-object plug-in (gameobj.dll) agree on: compiled by
// both, so every layout and every order of virtual operations here is frozen
// between plug-in builds. Only code may differ from one build to the next.
#include <cstddef>
#include <type_traits>

#include <squirrel.h>

#include "foundation/dynArray.h"
#include "foundation/utils.h"
#include "game/baseObject.h"
#include "game/guiRuntime.h"
#include "scripting/sqbind.h"
#include "world/heightmapData.h"

// ---- Game objects ------------------------------------------------------------

// The local player. The host calls these five, in this slot order, on
// local_player and relies on nothing else of it.
class Player : public GameObj {
 public:
  virtual void onBeforeWorldGen() = 0;
  // move: the step's movement (direction times speed); camera: the view
  // matrix at the step's end; dash: -1, 0 or 1.
  virtual void applyControls(float dt, float speed, const vec4f* move, const Matrix44* camera, int dash) = 0;
  // The eye position, written to *out, which is returned.
  virtual vec4f* getCameraPos(vec4f* out) = 0;
  virtual void setCameraPos(vec4f position) = 0;
  virtual void onAfterWorldGen() = 0;
};

// The classes whose objects the host keeps listed across plug-in builds, in
// the order a bind re-points them. Each has an exported list
// DynArray<Class*> Class_list and an exported script type tag
// sqbind::ClassTag<Class>::uniqueTag. Only GameObj and Player are known to the
// host; every listed object begins with the BaseObject header.
#define GAMEOBJ_LISTED_CLASSES(X) \
  X(GameObj)                      \
  X(Player)                       \
  X(WaterSource)                  \
  X(Fireball)                     \
  X(Waterball)                    \
  X(FaultMissile)                 \
  X(HouseMissile)                 \
  X(MeteorMissile)                \
  X(HillMissile)                  \
  X(PitMissile)                   \
  X(WaterSourceMissile)           \
  X(WaterSinkMissile)             \
  X(Spell)                        \
  X(FireballSpell)                \
  X(WaterballSpell)               \
  X(FaultSpell)                   \
  X(HouseSpell)                   \
  X(MeteorSpell)                  \
  X(HillSpell)                    \
  X(PitSpell)                     \
  X(WaterSourceSpell)             \
  X(WaterSinkSpell)               \
  X(WyvernMonster)                \
  X(Stone1StaticObject)           \
  X(Menhir1StaticObject)          \
  X(Menhir2StaticObject)          \
  X(ManaGatherer)                 \
  X(CastleObject)                 \
  X(CastleMissile)                \
  X(CastleSpell)                  \
  X(ManaBall)                     \
  X(WorldPortal)                  \
  X(UsePortalSpell)               \
  X(BirdMonster)                  \
  X(TimeTrigger)                  \
  X(Sensor)

#define GAMEOBJ_DECLARE_CLASS(Class) class Class;
GAMEOBJ_LISTED_CLASSES(GAMEOBJ_DECLARE_CLASS)
#undef GAMEOBJ_DECLARE_CLASS

#define GAMEOBJ_DECLARE_LIST(Class)     \
  extern DynArray<Class*> Class##_list; \
  template <>                           \
  int sqbind::ClassTag<Class>::uniqueTag;
GAMEOBJ_LISTED_CLASSES(GAMEOBJ_DECLARE_LIST)
#undef GAMEOBJ_DECLARE_LIST

// The plug-in's class tables: the same number in the same order in every build.
// Entry 0 is never matched when objects are re-pointed, so no listed object may
// be of the class in entry 0.
constexpr int GAMEOBJ_CLASS_COUNT = 57;

extern Player* local_player;         // null when there is none; set by the plug-in
extern bool should_close_game_menu;  // set by the plug-in, read by the host after update_game_menu

// Kept for the plug-in across builds; the host never reads them.
extern BaseGuiScreen* cur_game_screen;
extern bool spells_ui_active;
extern bool need_game_restart;
extern int crosshair_type;
extern int* spell_grid;
extern int spell_grid_nx;
extern int spell_grid_ny;

// ---- Screens -------------------------------------------------------------------

// The screens, in the order they are unloaded. Each has an exported pointer and
// an exported factory variable name##_Class::createScreen that link_gui sets.
#define GAMEOBJ_SCREENS(X) \
  X(spells_gui_screen)     \
  X(main_menu_screen)      \
  X(game_menu_screen)      \
  X(game_options_screen)

#define GAMEOBJ_DECLARE_SCREEN(name)         \
  extern BaseGuiScreen* name;                \
  struct name##_Class {                      \
    static BaseGuiScreen* (*createScreen)(); \
  };
GAMEOBJ_SCREENS(GAMEOBJ_DECLARE_SCREEN)
#undef GAMEOBJ_DECLARE_SCREEN

// ---- Hooks ---------------------------------------------------------------------

// The plug-in's functions in lookup order: X(name, result, parameters). A bound
// plug-in has every one. The host's calls:
//   toggle_mana_cheat, toggle_monster_spawn   developer keys (Ctrl+N, Ctrl+M)
//   init_inst_render                          start-up, before the effects and shadows
//   render_gameobj_shadow (t)                 the object-shadow pass
//   render_building (cell, x, z)              per house cell of the drawn land, every frame
//   init_new_gui, init_spells_ui              start-up, after init_gameobj
//   close_spells_ui                           shut-down
//   spells_ui_after_resize                    after each device resize
//   draw_spells_ui (t), update_spells_ui (dt) the play mode's GUI and the end of its update
//   update_spells_ui_mouse (t)                each play frame; true: the GUI has the mouse, no mouse look
//   open_main_menu, open_game_menu            entering a menu mode
//   close_game_menu                           leaving either menu mode
//   update_game_menu (dt), draw_game_menu (t) the menu modes; should_close_game_menu is read after the update
//   get_land_height (x, z)                    script height queries
//   update_gameobj (dt)                       last in the world update (not in the game menu)
//   render_gameobj (t)                        after the land, in both scene passes
//   render_debug_vis_gameobj (t)              inside the debug-drawing bracket
//   remove_all_gameobj                        before every world generation and at shut-down
//   init_gameobj, close_gameobj               start-up (first) and shut-down (last)
//   bind_gameobj (vm)                         world VM set-up and after each swap: the plug-in's script API
// The others are required but never called; they take and return nothing here.
#define GAMEOBJ_HOOKS(X)                                                  \
  X(toggle_mana_cheat, void, ())                                          \
  X(add_source_water, void, ())                                           \
  X(add_water_source, void, ())                                           \
  X(simulate_water, void, ())                                             \
  X(apply_fireball, void, ())                                             \
  X(add_water_globe, void, ())                                            \
  X(create_hill, void, ())                                                \
  X(init_spell_grid, void, ())                                            \
  X(spawn_monster, void, ())                                              \
  X(remove_all_monsters, void, ())                                        \
  X(toggle_monster_spawn, void, ())                                       \
  X(spawn_monsters, void, ())                                             \
  X(init_inst_render, void, ())                                           \
  X(do_inst_render, void, ())                                             \
  X(render_gameobj_shadow, void, (float t))                               \
  X(calc_land_norm, void, ())                                             \
  X(generate_objects, void, ())                                           \
  X(render_building, void, (HeightmapData::Surface * cell, int x, int z)) \
  X(spawn_fireball_fx, void, ())                                          \
  X(fireball_explode_fx, void, ())                                        \
  X(spawn_waterball_missile_fx, void, ())                                 \
  X(spawn_magic_missile_fx, void, ())                                     \
  X(spawn_water_source_fx, void, ())                                      \
  X(spawn_water_sink_fx, void, ())                                        \
  X(spawn_meteor_fx, void, ())                                            \
  X(meteor_explode_fx, void, ())                                          \
  X(wyvern_death_fx, void, ())                                            \
  X(init_fx_data, void, ())                                               \
  X(set_radio, void, ())                                                  \
  X(get_radio, void, ())                                                  \
  X(init_new_gui, void, ())                                               \
  X(init_map_ui, void, ())                                                \
  X(init_spells_ui, void, ())                                             \
  X(close_spells_ui, void, ())                                            \
  X(spells_ui_after_resize, void, ())                                     \
  X(draw_spells_ui, void, (float t))                                      \
  X(update_spells_ui, void, (float dt))                                   \
  X(update_spells_ui_mouse, bool, (float t))                              \
  X(open_game_menu, void, ())                                             \
  X(open_main_menu, void, ())                                             \
  X(close_game_menu, void, ())                                            \
  X(update_game_menu, void, (float dt))                                   \
  X(draw_game_menu, void, (float t))                                      \
  X(get_local_player, void, ())                                           \
  X(get_land_height, float, (float x, float z))                           \
  X(are_any_monsters_alive, void, ())                                     \
  X(update_gameobj, void, (float dt))                                     \
  X(render_gameobj, void, (float t))                                      \
  X(render_debug_vis_gameobj, void, (float t))                            \
  X(remove_all_gameobj, void, ())                                         \
  X(init_gameobj, void, ())                                               \
  X(close_gameobj, void, ())                                              \
  X(delete_gameobj, void, ())                                             \
  X(bind_gameobj, void, (HSQUIRRELVM vm))

constexpr int GAMEOBJ_HOOK_COUNT = 0
#define GAMEOBJ_COUNT_HOOK(name, result, params) +1
    GAMEOBJ_HOOKS(GAMEOBJ_COUNT_HOOK)
#undef GAMEOBJ_COUNT_HOOK
    ;

// ---- Entry points --------------------------------------------------------------

// What get_gameobj_func_by_name returns: any hook (or link_gui, which fills
// the four createScreen variables once per bind), cast to its own type by the host.
using GameobjFunc = void (*)();
// The library's only two exported names.
extern "C" {
using GetGameobjFuncByName = GameobjFunc (*)(const char* name);  // null for an unknown name
using GetGameobjVtables = void** (*)(int* count);                // GAMEOBJ_CLASS_COUNT class tables
}

// ---- Layouts both sides rely on ------------------------------------------------

// Pointer-size words throughout; objects are re-pointed through their first
// word only, so every shared class has a single chain of bases and the
// BaseObject header at its start.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(sizeof(WeakRef) == 3 * sizeof(void*));
static_assert(sizeof(WeakRefTarget) == sizeof(void*));
static_assert(offsetof(BaseObject, weakRefs) == sizeof(void*));
static_assert(offsetof(BaseObject, flags) == 2 * sizeof(void*));
static_assert(sizeof(BaseObject) == 3 * sizeof(void*));
static_assert(offsetof(GameObj, proximityBin) == 2 * sizeof(void*) + sizeof(int));
static_assert(sizeof(Player) == sizeof(GameObj), "the player adds no host-visible data");
static_assert(std::is_base_of_v<BaseObject, Player> && std::is_polymorphic_v<BaseObject>);
static_assert(sizeof(DynArray<void*>) == sizeof(void*) + 2 * sizeof(int));
static_assert(offsetof(BaseGuiScreen, root) == sizeof(void*));
static_assert(offsetof(BaseGuiScreen, style) == 4 * sizeof(void*));
static_assert(offsetof(BaseGuiElement, parent) == sizeof(void*));
static_assert(sizeof(GuiStyle::Sheet) == 3 * sizeof(void*));
#pragma GCC diagnostic pop
static_assert(GAMEOBJ_HOOK_COUNT == 54);
