#pragma once
// The engine objects of the application, held by their one owner, theEngine() (actions_dj/zr_engine.h),
// and the settings store.

#include "actions_dj/zr_engine.h"

class ZRPreferences;

// The settings store (null: settings read as absent).
extern ZRPreferences* preferences;
