#pragma once
// The dialogs the library actions open: file and folder choosers (import, export, add files, add a
// folder), the day picker of the history filter, the tag editor's form and the add dialog.
// As with the yes/no boxes (action_dialogs.h) the actions never call the toolkit themselves: the window
// side installs dialogs that run modally on the main thread, and tests install their own answers. Each
// returns false (or kAddNothing) when the user cancelled or closed it.
//
// Without an installed dialog every choice is cancelled (logged once per kind).
//
// Threads: called on the main thread only (the actions that open them post themselves there first);
// install before the actions run.

#include <cstdint>
#include <functional>
#include <vector>

#include "common/tag_editor_keys.h"
#include "common/zr_string.h"

// What the tag editor shows and the user edits. keyIndex: the selected entry of kTagEditorKeys, -1 none.
struct ZRTagEditFields {
  ZRString path;  // shown only
  ZRString title, artist, album, track, year, genre, comment;
  int keyIndex = -1;
};

// The add dialog's buttons.
enum ZRAddChoice : int { kAddNothing = 0, kAddFiles = 1, kAddFolder = 2, kAddITunes = 3, kAddList = 4 };

struct ZRLibraryDialogs {
  // Existing files (several when multiple is set); wildcard as "Name (*.a)|*.a|...".
  std::function<bool(const ZRString& title, const ZRString& wildcard, bool multiple,
                     std::vector<ZRString>& paths)>
      chooseFilesToOpen;
  // A file to write, asking before an existing one is replaced.
  std::function<bool(const ZRString& title, const ZRString& wildcard, ZRString& path)> chooseFileToSave;
  std::function<bool(const ZRString& title, ZRString& path)> chooseFolder;
  // The calendar's instant in seconds since the epoch (the chosen day at the time the calendar gives it;
  // it opens at the current date and time); false for None or a closed window.
  std::function<bool(int64_t& instant)> chooseDay;
  // The tag form filled from fields; true (fields edited) for Update.
  std::function<bool(ZRTagEditFields& fields)> editTags;
  // The add dialog with message, shown until one of its buttons ran its way (runAddDialogChoice, with
  // the dialog still open under that way's own dialogs) or it was closed.
  std::function<void(const ZRString& message)> showAddDialog;
  // One entry of choices (the first preselected); false when the window was closed.
  std::function<bool(const ZRString& title, const std::vector<ZRString>& choices, int& selection)> chooseOne;
};

void installLibraryDialogs(ZRLibraryDialogs dialogs);

bool chooseFilesToOpen(const ZRString& title, const ZRString& wildcard, bool multiple,
                       std::vector<ZRString>& paths);
bool chooseFileToSave(const ZRString& title, const ZRString& wildcard, ZRString& path);
bool chooseFolder(const ZRString& title, ZRString& path);
bool chooseDay(int64_t& instant);
bool editTagFields(ZRTagEditFields& fields);
void showAddDialog(const ZRString& message);
bool chooseOne(const ZRString& title, const std::vector<ZRString>& choices, int& selection);
