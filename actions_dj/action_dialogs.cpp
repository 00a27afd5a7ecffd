/*
 * Passes the actions' boxes to the functions the window side installed, each kept in a hook of its
 * own. When a hook is empty, the call is logged instead. Only the save-file box then still calls
 * back, with an empty path and type 0. `installActionDialogs` fills the question, message and
 * save-file hooks from one struct, while the file-open box and the tempo editor have their own
 * installers.
 */
#include "actions_dj/action_dialogs.h"

#include "common/zr_hook.h"
#include "common/zr_logging.h"

namespace {
ZRHook<decltype(ZRActionDialogs::askYesNo)> askHook;
ZRHook<decltype(ZRActionDialogs::showMessage)> messageHook;
ZRHook<ZRChooseFileDialog> chooseFileHook;
ZRHook<ZRBpmEditorDialog> editBpmHook;
ZRHook<decltype(ZRActionDialogs::chooseSaveFile)> saveFileHook;
}  // namespace

void installActionDialogs(ZRActionDialogs dialogs) {
  askHook.install(std::move(dialogs.askYesNo));
  messageHook.install(std::move(dialogs.showMessage));
  // Only these three hooks are written. The file-open and tempo-editor hooks keep whatever their
  // own installers put there.
  saveFileHook.install(std::move(dialogs.chooseSaveFile));
}

void askYesNo(const ZRString& text, const ZRString& caption, std::function<void()> onYes) {
  if (auto ask = askHook.get()) {
    ask(text, caption, std::move(onYes));
    return;
  }
  // With no hook, `onYes` is dropped without being called, which is the same as a "no" answer.
  ZRLOG("question not asked (no dialogs): %s", text);
}

void showActionMessage(const ZRString& text, const ZRString& caption) {
  if (auto show = messageHook.get()) {
    show(text, caption);
    return;
  }
  ZRLOG("message: %s", text);
}

void installChooseFileDialog(ZRChooseFileDialog dialog) {
  chooseFileHook.install(std::move(dialog));
}

void installBpmEditorDialog(ZRBpmEditorDialog dialog) {
  editBpmHook.install(std::move(dialog));
}

void chooseFileToOpen(const ZRString& title, const ZRString& wildcard,
                      std::function<void(const ZRString&)> onChosen) {
  if (auto choose = chooseFileHook.get()) {
    choose(title, wildcard, std::move(onChosen));
    return;
  }
  ZRLOG("file box not shown (no dialogs): %s", title);
}

void openBpmEditor(int deck) {
  if (auto edit = editBpmHook.get()) {
    edit(deck);
    return;
  }
  ZRLOG("tempo editor not shown (no dialogs), deck %d", deck);
}

void chooseSaveFile(const ZRString& title, const ZRString& wildcard, const ZRString& folder,
                    const ZRString& name, std::function<void(const ZRString& path, int type)> onDone) {
  if (auto choose = saveFileHook.get()) {
    choose(title, wildcard, folder, name, std::move(onDone));
    return;
  }
  ZRLOG("file not chosen (no dialogs): %s", title);
  // The caller gets the cancel answer so that a flow waiting on it can go on. The check matters
  // because calling an empty `std::function` would throw `bad_function_call`.
  if (onDone) onDone(ZRString(), 0);
}
