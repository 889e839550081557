/*
 * Expands the header's class and screen lists into one definition per entry, so a name added there
 * gets its storage here.
 */
#include "game/gameobjContract.h"

// The state successive plug-in builds share lives here, in the host.

#define GAMEOBJ_DEFINE_LIST(Class) \
  DynArray<Class*> Class##_list;   \
  template <>                      \
  int sqbind::ClassTag<Class>::uniqueTag = 0;
GAMEOBJ_LISTED_CLASSES(GAMEOBJ_DEFINE_LIST)
#undef GAMEOBJ_DEFINE_LIST

Player* local_player = nullptr;
bool should_close_game_menu = false;

BaseGuiScreen* cur_game_screen = nullptr;
bool spells_ui_active = false;
bool need_game_restart = false;
int crosshair_type = 0;
int* spell_grid = nullptr;
int spell_grid_nx = 0;
int spell_grid_ny = 0;

#define GAMEOBJ_DEFINE_SCREEN(name) \
  BaseGuiScreen* name = nullptr;    \
  BaseGuiScreen* (*name##_Class::createScreen)() = nullptr;
// Each factory stays null until link_gui sets it; unbinding nulls it again, before the library
// holding its code is freed.
GAMEOBJ_SCREENS(GAMEOBJ_DEFINE_SCREEN)
#undef GAMEOBJ_DEFINE_SCREEN
