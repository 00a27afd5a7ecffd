#pragma once
// The library actions that run a dialog: the tag editor, the add dialog (files, a folder, the iTunes
// library or a list file), the history's date filter and the singer name of a side-list row. The dialogs
// themselves are installed by the window side (actions_dj/library_dialogs.h).
//
// The history filter keeps the rows added in the 86400 seconds [t, t + 86399] from the calendar's
// instant t (the day chosen, at the time of day the calendar gives it: at first the current time). An
// instant before the epoch or past 2147483646 seconds is t = -1. The filter is sticky; None ends it.
//
// Threads: main thread (each action posts itself there when called from elsewhere).

#include <cstdint>

#include "actions_dj/library_dialogs.h"

class ZRDrawNode;

// The history filter's range [from, to] for the calendar's instant (seconds since the epoch).
void historyDateRange(int64_t instant, int64_t* from, int64_t* to);

void FHistoryFilterDate(int value, int param, int deck, ZRDrawNode* node);
void FEditFileInfo(int value, int param, int deck, ZRDrawNode* node);
// The add dialog's param for the start-up message (the library is empty); any other param gives the
// message of the "add" button and the menus.
inline constexpr int kAddDialogAtStartUp = 100;
// Shows the add dialog, whose buttons run their ways while it is open; closing it (Escape, the close
// box) runs none. value and deck are only logged.
void FAddDialog(int value, int param, int deck, ZRDrawNode* node);
// One button of the add dialog: add files, add a folder, import the iTunes library into the main
// playlist's list, or import a list file (appended to the focused list). False when the way could not
// run at all: the iTunes import without a main playlist table; the dialog then stays open.
bool runAddDialogChoice(ZRAddChoice choice);
// Runs the iTunes library import into list: the library, or one of its playlists, as the user picks.
void iTunesImportDialog(class ZRList* list);
// Asks the singer of the side list's row; a non-empty answer replaces it (key adjustment back to 0).
void OnAddEditSingerNameSidelist(int row);
