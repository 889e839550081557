// What the files of the demo game-object plug-in share. The plug-in is C++
// in .ls files; main.ls includes the others, so it is built as one unit.
#pragma once
#include <cstring>

#include "foundation/debug.h"
#include "foundation/heap.h"
#include "foundation/input.h"
#include "foundation/window.h"
#include "game/gameobjContract.h"
#include "renderer/font.h"
#include "renderer/renderBatch.h"
#include "renderer/roundBox.h"
#include "world/heightmapData.h"

// This build's name: in the class names it reports and in its script API, so
// a swap shows which code runs.
#define GAMEOBJ_BUILD "v1"
// The menu panel's colour, another mark of the build.
constexpr unsigned MENU_PANEL_COLOR = 0xd0203a5a;
