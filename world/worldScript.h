#pragma once
// The world script VM: it runs gen/main.nut (and every file that includes),
// builds worlds through the script's generate_world(name), forwards the
// plug-in's events and per-step updates to process_event and update_script,
// and reloads the scripts when they change.
#include "scripting/sqbind.h"

// Game start-up, before the main menu: opens the VM (failure is fatal),
// registers the world-generation API and runs gen/main.nut. A script that
// fails shows its error and leaves the script functions unbound.
void init_world_gen_script();
// Empties the world and lets the script build the one called name; the world
// is finished (targets, water snapshot, renderer, effects, player) whether
// the script succeeded or not.
void generate_world(const char* name);

// For the plug-in. Script errors become the on-screen error message.
void update_world_script(float dt);  // nothing without update_script
void world_script_event(const sqbind::SqObject& event);
void world_script_str_event(const char* event);
bool call_bool_func(sqbind::SqFunc<bool>& f, bool defaultValue);  // defaultValue when f is null or fails
HSQUIRRELVM get_world_script_vm();

// The plug-in's script bindings in vm; a failure becomes the on-screen error message.
void bind_gameobj_api(HSQUIRRELVM vm);
// After a plug-in swap: the new plug-in's bindings in the world VM.
void rebind_gameobj_classes();
// Once a second: when a script file changed, re-runs them all and builds the
// world called worldName anew (the one on screen). A reload that fails keeps
// the functions of the last good run.
void reload_world_script(const char* worldName);
// Game shut-down.
void close_world_script();
