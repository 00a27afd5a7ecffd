/*
 * Defines the settings store pointer, which starts as null.
 */
#include "actions_dj/engine_globals.h"

ZRPreferences* preferences = nullptr;
