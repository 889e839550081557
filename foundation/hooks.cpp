/*
 * Defines the app_hooks table; static storage starts its hook null.
 */
#include "foundation/hooks.h"

AppHooks app_hooks;
