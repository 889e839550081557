#pragma once
// The host's side of the game-object plug-in: loading and binding gameobj.dll,
// re-pointing live objects when a rebuilt plug-in is swapped in, and the
// rebuild from the plug-in's sources while the game runs.
#include <cstdint>
#include <cstdio>

#include "foundation/dynArray.h"
#include "foundation/utils.h"
#include "game/gameobjContract.h"

// The loaded plug-in library; null when none is loaded.
extern void* gameobj_dll;

// The bound plug-in's functions, named after them; all null while none is
// bound. See GAMEOBJ_HOOKS for when the host calls each.
struct GameobjHooks {
#define GAMEOBJ_HOOK_POINTER(name, result, params) result(*name) params;
  GAMEOBJ_HOOKS(GAMEOBJ_HOOK_POINTER)
#undef GAMEOBJ_HOOK_POINTER
};
extern GameobjHooks gameobj_hooks;

// The class tables the last bind received; all null before the first bind.
extern void* saved_gameobj_vtables[GAMEOBJ_CLASS_COUNT];

// ---- Rebuild state -------------------------------------------------------------

// A plug-in source and its modification time when scanned (0: missing).
struct WatchedSource {
  char path[260];
  int64_t fileTime;
};

extern TempString<260> gameobj_source_dir;   // the plug-in's source folder, "../compiler/" in the game
extern TempString<260> gameobj_main_source;  // the source folder and the main file's name
extern DynArray<WatchedSource> gameobj_sources;
extern FILE* gameobj_rebuild_pipe;     // output of the running build; null when none runs
extern int64_t gameobj_rebuild_start;  // reference time at which the build started

// ---- Life cycle ------------------------------------------------------------------

// Game start-up: loads and binds gameobj.dll from the program folder (any
// failure is fatal) and starts watching the sources, beginning at
// sourceDir + mainFile.
void init_gameobj_dll(const char* sourceDir, const char* mainFile);
// Binds a freshly loaded library: every hook by name, the class tables, the
// re-pointing of every listed (and every destroyed) object, then link_gui.
void bind_gameobj_dll(void* library);
// Forgets everything of the bound plug-in while its code is still loaded:
// hooks, screens (unloaded), styles and behaviours.
void unbind_gameobj_dll();
// Unbinds and frees the library, if one is loaded.
void unload_gameobj_dll();
// Game shut-down: unloads the plug-in, ends a running build, forgets the sources.
void close_gameobj_dll();

// Once a second: starts or follows a rebuild and swaps in a finished one.
// True when a rebuilt plug-in was swapped in; the world VM's plug-in bindings
// must then be renewed (rebind_gameobj_classes).
bool reload_gameobj_dll();

// ---- Rebuild -----------------------------------------------------------------------

// True while a rebuild runs or has just been started; never blocks.
bool poll_gameobj_rebuild();
// Lists a source and, recursively, the files it imports, each once.
void scan_gameobj_sources(const char* path);
// Index in gameobj_sources (full paths compared ignoring case), or -1.
int find_gameobj_source(const char* fullPath);
// True when a listed file's modification time is not the one scanned.
bool gameobj_sources_changed();
// Shut-down: ends a running build at once, so it publishes nothing later.
void stop_gameobj_rebuild();
// True when the text holds "error" or "errors" as a whole word, in any case.
bool contains_error_word(const char* text);
