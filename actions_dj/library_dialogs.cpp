/*
 * Forwards each library dialog request to the set of dialogs installed last, which lives behind
 * one mutex. Each forwarder copies that set under the lock and runs the dialog after releasing it,
 * so a modal dialog never holds the lock. A kind with no installed dialog answers as cancelled and
 * is logged once. An answer with an empty path or list, or an out-of-range selection, also counts
 * as cancelled.
 */
#include "actions_dj/library_dialogs.h"

#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "common/zr_logging.h"

namespace {

// Guards both installed and said.
std::mutex lock;
ZRLibraryDialogs installed;
// Kinds already logged; insert reports a repeat as not inserted, so each kind logs only once.
std::set<std::string> said;

// Returns a copy, so a dialog that calls installLibraryDialogs does not wait on the lock held
// here.
ZRLibraryDialogs current() {
  std::lock_guard<std::mutex> guard(lock);
  return installed;
}

void sayMissing(const char* kind) {
  std::lock_guard<std::mutex> guard(lock);
  if (said.insert(kind).second) ZRLOG("no %s dialog installed: the choice is cancelled", kind);
}

}  // namespace

void installLibraryDialogs(ZRLibraryDialogs dialogs) {
  std::lock_guard<std::mutex> guard(lock);
  installed = std::move(dialogs);
}

bool chooseFilesToOpen(const ZRString& title, const ZRString& wildcard, bool multiple,
                       std::vector<ZRString>& paths) {
  // Cleared first, so a missing or cancelled dialog leaves no paths from an earlier call.
  paths.clear();
  const ZRLibraryDialogs d = current();
  if (!d.chooseFilesToOpen) {
    sayMissing("open file");
    return false;
  }
  return d.chooseFilesToOpen(title, wildcard, multiple, paths) && !paths.empty();
}

bool chooseFileToSave(const ZRString& title, const ZRString& wildcard, ZRString& path) {
  const ZRLibraryDialogs d = current();
  if (!d.chooseFileToSave) {
    sayMissing("save file");
    return false;
  }
  return d.chooseFileToSave(title, wildcard, path) && !path.empty();
}

bool chooseFolder(const ZRString& title, ZRString& path) {
  const ZRLibraryDialogs d = current();
  if (!d.chooseFolder) {
    sayMissing("folder");
    return false;
  }
  return d.chooseFolder(title, path) && !path.empty();
}

bool chooseDay(int64_t& instant) {
  const ZRLibraryDialogs d = current();
  if (!d.chooseDay) {
    sayMissing("date");
    return false;
  }
  return d.chooseDay(instant);
}

bool editTagFields(ZRTagEditFields& fields) {
  const ZRLibraryDialogs d = current();
  if (!d.editTags) {
    sayMissing("tag editor");
    return false;
  }
  return d.editTags(fields);
}

void showAddDialog(const ZRString& message) {
  const ZRLibraryDialogs d = current();
  if (!d.showAddDialog) {
    sayMissing("add");
    return;
  }
  d.showAddDialog(message);
}

bool chooseOne(const ZRString& title, const std::vector<ZRString>& choices, int& selection) {
  const ZRLibraryDialogs d = current();
  if (!d.chooseOne) {
    sayMissing("choice");
    return false;
  }
  // With 3 choices, a selection of 3 or -1 returns false even when the dialog answered true.
  return d.chooseOne(title, choices, selection) && selection >= 0 &&
         selection < static_cast<int>(choices.size());
}
