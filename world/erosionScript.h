#pragma once
#include "scripting/sqbind.h"

// The script function gen_droplet_erosion(count, params): the defaults of
// ErosionParams, overridden by the keys the table (or null) holds, then count
// droplets. Every parameter is read before any droplet runs, so a bad one
// leaves the land as it was.
void gen_droplet_erosion(HSQUIRRELVM vm, int count, sqbind::SqObject params);
