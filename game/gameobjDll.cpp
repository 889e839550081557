#include "game/gameobjDll.h"

#include <cstdio>
#include <cstring>

#include "foundation/debug.h"
#include "foundation/platform.h"
#include "game/guiBehaviors.h"
#include "game/guiStyles.h"
#include "platform/os/plat.h"
#include "world/worldScript.h"

void* gameobj_dll = nullptr;
GameobjHooks gameobj_hooks;
void* saved_gameobj_vtables[GAMEOBJ_CLASS_COUNT];

// A plug-in that cannot be bound keeps no hooks, so the shut-down that
// follows the fatal error runs none of its code on objects it did not take over.
static void forget_gameobj_hooks() { gameobj_hooks = GameobjHooks{}; }

static GameobjFunc require_gameobj_func(GetGameobjFuncByName lookup, const char* name) {
  GameobjFunc f = lookup(name);
  if (!f) {
    forget_gameobj_hooks();
    fatal("no \"%s\" function in gameobj.dll", name);
  }
  return f;
}

// Every listed object begins with the BaseObject header, whatever its class.
static BaseObject* object_header(void* object) { return static_cast<BaseObject*>(object); }

// Each object of the 36 lists, in list order, then each destroyed one: those
// may already be out of every list and are still deleted through their class
// table later.
template <class Visit>
static void for_each_kept_object(Visit visit) {
#define GAMEOBJ_VISIT_LIST(Class) \
  for (Class * object : Class##_list) visit(object_header(object));
  GAMEOBJ_LISTED_CLASSES(GAMEOBJ_VISIT_LIST)
#undef GAMEOBJ_VISIT_LIST
  for (BaseObject* object : deleted_gameobjs) visit(object);
}

// Moves an object from the previous build's class table to the same entry of
// the new build's. The mark keeps an object that stands in several lists from
// being moved twice.
static void repoint_object(BaseObject* object, void* const* tables) {
  if (object->flags & OBJ_BIND_MARK) return;
  object->flags |= OBJ_BIND_MARK;
  void* table;
  memcpy(&table, static_cast<void*>(object), sizeof(table));
  for (int k = 1; k < GAMEOBJ_CLASS_COUNT; k++) {
    if (saved_gameobj_vtables[k] == table) {
      memcpy(static_cast<void*>(object), &tables[k], sizeof(table));
      return;
    }
  }
  forget_gameobj_hooks();
  fatal("cannot find object vtable");
}

void bind_gameobj_dll(void* library) {
  auto lookup = (GetGameobjFuncByName)get_dll_func(library, "get_gameobj_func_by_name");
  auto get_tables = (GetGameobjVtables)get_dll_func(library, "get_gameobj_vtables");
  if (!lookup || !get_tables) fatal("invalid gameobj.dll");

#define GAMEOBJ_BIND_HOOK(name, result, params) \
  gameobj_hooks.name = (result(*) params)require_gameobj_func(lookup, #name);
  GAMEOBJ_HOOKS(GAMEOBJ_BIND_HOOK)
#undef GAMEOBJ_BIND_HOOK

  int count = 0;
  void** tables = get_tables(&count);
  if (count != GAMEOBJ_CLASS_COUNT) {
    forget_gameobj_hooks();
    fatal("gameobj classes changed, need restart");
  }

  for_each_kept_object([tables](BaseObject* object) { repoint_object(object, tables); });
  for_each_kept_object([](BaseObject* object) { object->flags &= ~OBJ_BIND_MARK; });
  memcpy(saved_gameobj_vtables, tables, sizeof(saved_gameobj_vtables));

  require_gameobj_func(lookup, "link_gui")();
}

void unbind_gameobj_dll() {
  gameobj_hooks = GameobjHooks{};
  // The screens' code and the sheets' destructors are the plug-in's, so they
  // go while it is still loaded.
#define GAMEOBJ_UNLOAD_SCREEN(name) \
  if (name) name->unload();         \
  name##_Class::createScreen = nullptr;
  GAMEOBJ_SCREENS(GAMEOBJ_UNLOAD_SCREEN)
#undef GAMEOBJ_UNLOAD_SCREEN
  spells_style.clear();
  common_style.clear();
  drop_plugin_behaviors();
}

void unload_gameobj_dll() {
  if (!gameobj_dll) return;
  unbind_gameobj_dll();
  if (!free_dll(gameobj_dll)) debug("!!! gameobj.dll not freed: %s", plat::dl_error());
  gameobj_dll = nullptr;
  // A library that stays mapped would be handed back by the next load, and a
  // swap would keep running the old code.
  if (plat::dl_is_loaded(make_full_path("gameobj.dll"))) debug("!!! gameobj.dll is still loaded after its unload");
}

static void load_gameobj_dll() {
  gameobj_dll = load_dll(make_full_path("gameobj.dll"));
  if (!gameobj_dll) {
    debug("%s", plat::dl_error());
    fatal("can't load gameobj.dll");
  }
  bind_gameobj_dll(gameobj_dll);
}

void init_gameobj_dll(const char* sourceDir, const char* mainFile) {
  unload_gameobj_dll();
  gameobj_sources.free();

  gameobj_source_dir = sourceDir;
  TempString<2 * 260> mainSource;
  mainSource.printf("%s%s", sourceDir, mainFile);
  gameobj_main_source = mainSource;  // too long for the buffer: an assertion failure

  // Swapped in at the first tick, though it may be older than gameobj.dll or
  // come from a failed build.
  if (get_file_time(make_full_path("gameobj_new.dll")))
    debug("gameobj_new.dll left from an earlier build will be swapped in");

  load_gameobj_dll();
  scan_gameobj_sources(gameobj_main_source);
}

void close_gameobj_dll() {
  unload_gameobj_dll();
  stop_gameobj_rebuild();
  gameobj_sources.free();
}

bool reload_gameobj_dll() {
  if (poll_gameobj_rebuild()) return false;
  TempString<260> fresh = make_full_path("gameobj_new.dll");
  if (get_file_time(fresh) == 0) return false;

  unload_gameobj_dll();
  // rename replaces the old file in one step, so there is never a moment
  // without a gameobj.dll to load.
  bool ok = rename(fresh, make_full_path("gameobj.dll")) == 0;
  load_gameobj_dll();
  // The same file came back, perhaps at another address: the world VM's
  // bindings into the freed copy must be renewed here, as the caller renews
  // them only after a successful swap.
  if (!ok && get_world_script_vm()) rebind_gameobj_classes();
  debug("gameobj reload %s", ok ? "ok" : "failed");
  return ok;
}
