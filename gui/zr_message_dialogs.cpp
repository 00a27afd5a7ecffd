#include "gui/zr_message_dialogs.h"

#include <wx/app.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/textdlg.h>
#include <wx/thread.h>
#include <wx/toplevel.h>
// After wx/msgdlg.h, whose base class it needs.
#include <wx/generic/msgdlgg.h>
#include <wx/utils.h>

#include <atomic>
#include <vector>

#include "common/zr_logging.h"
#include "gui/zr_mouse_capture.h"
#include "gui/zr_wx_strings.h"

namespace {

std::atomic<ZRModalRunner> g_runner{nullptr};
// The dialogs runDialogModal is running, innermost last (main thread only).
std::vector<wxDialog*> g_running;
std::atomic<bool> g_refusing{false};

wxWindow* parentOrTop(wxWindow* parent) {
  if (parent != nullptr) return parent;
  return wxTheApp != nullptr ? wxTheApp->GetTopWindow() : nullptr;
}

wxString titleOf(const ZRString& caption) {
  return CharTowxString(caption.empty() ? kZRDialogDefaultCaption : caption.utf8().c_str());
}

// A message box at least as wide as its title needs in the window manager's title bar: a short message
// ("Orvel - v3.11") made a box so narrow that the title bar cut "About Orvel" down to a few letters. The
// title bar's font is the window manager's, unknown here: the toolkit's bold font, a fifth larger, stands
// for it, and the room for the bar's icon and buttons is added.
class ZRMessageBox : public wxGenericMessageDialog {
 public:
  using wxGenericMessageDialog::wxGenericMessageDialog;

 protected:
  // Called while the box builds its layout: a spacer as wide as the title bar needs.
  void AddMessageDialogDetails(wxSizer* sizer) override {
    wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT).Bold();
    font.SetFractionalPointSize(font.GetFractionalPointSize() * 1.2);
    int width = 0, height = 0;
    GetTextExtent(GetTitle(), &width, &height, nullptr, nullptr, &font);
    sizer->Add(width + FromDIP(kTitleBarRoom), 0);
  }

 private:
  // The title bar's icon, its buttons and the label's margins.
  static constexpr int kTitleBarRoom = 130;
};

bool onMainThread(const char* what) {
  if (wxIsMainThread()) return true;
  ZRLOG("error: %s called off the main thread; not shown", what);
  return false;
}

}  // namespace

void setModalRunner(ZRModalRunner runner) {
  g_runner.store(runner);
}

bool hasModalRunner() {
  return g_runner.load() != nullptr;
}

int runDialogModal(wxDialog& dialog) {
  if (g_refusing.load()) {
    ZRLOG("the program is ending: the dialog \"%s\" is not shown", dialog.GetTitle().utf8_string().c_str());
    return wxID_CANCEL;
  }
  // A dialog opened from mouse handling (a double click that asks for a singer) must not find the skin
  // holding the mouse: the toolkit would take the capture without anyone answering.
  releaseMouseCaptureForModal();
  g_running.push_back(&dialog);
  struct Running {
    ~Running() { g_running.pop_back(); }
  } running;
  if (ZRModalRunner runner = g_runner.load()) return runner(dialog);
  // Once shown, the dialog asks to be brought to the front: a window manager leaves a new dialog behind a
  // main window shown full screen that holds the focus, where it would hold its caller unseen.
  dialog.CallAfter([&dialog] {
    if (dialog.IsShown()) dialog.Raise();
  });
  return dialog.ShowModal();
}

void refuseModalDialogs() {
  g_refusing.store(true);
}

bool endInnermostModalDialog() {
  if (!onMainThread("endInnermostModalDialog") || g_running.empty()) return false;
  // Only the innermost: ending an outer one would end the innermost loop in its place.
  wxDialog* dialog = g_running.back();
  if (dialog->IsModal()) {
    ZRLOG("ending the dialog \"%s\"", dialog->GetTitle().utf8_string().c_str());
    dialog->EndModal(wxID_CANCEL);
  }
  return true;
}

bool showConfirmationDialog(const ZRString& message, const ZRString& caption, wxWindow* parent) {
  if (!onMainThread("showConfirmationDialog")) return false;
  // The toolkit's own boxes: the native one runs a loop of its own that no EndModal ends.
  ZRMessageBox dialog(parentOrTop(parent), CharTowxString(message.utf8().c_str()), titleOf(caption),
                      wxYES_NO | wxICON_QUESTION | wxCENTRE);
  const int answer = runDialogModal(dialog);
  return answer == wxID_YES || answer == wxID_OK;
}

void showMessageDialog(const ZRString& message, const ZRString& caption, wxWindow* parent) {
  if (!onMainThread("showMessageDialog")) return;
  ZRMessageBox dialog(parentOrTop(parent), CharTowxString(message.utf8().c_str()), titleOf(caption),
                      wxOK | wxCENTRE);
  runDialogModal(dialog);
}

void endModalDialogs() {
  if (!onMainThread("endModalDialogs")) return;
  for (wxWindow* window : wxTopLevelWindows) {
    auto* dialog = dynamic_cast<wxDialog*>(window);
    if (dialog != nullptr && dialog->IsModal()) dialog->EndModal(wxID_CANCEL);
  }
}

ZRString showGetTextFromUserDialog(const ZRString& message, const ZRString& caption,
                                   const ZRString& defaultText, wxWindow* parent) {
  if (!onMainThread("showGetTextFromUserDialog")) return ZRString();
  wxTextEntryDialog dialog(parentOrTop(parent), CharTowxString(message.utf8().c_str()), titleOf(caption),
                           CharTowxString(defaultText.utf8().c_str()), wxOK | wxCANCEL | wxCENTRE);
  if (runDialogModal(dialog) != wxID_OK) return ZRString();
  return ZRString(dialog.GetValue().utf8_str().data());
}

bool onMainThreadNowOrLater(const char* what, std::function<void()> task) {
  if (wxIsMainThread()) {
    task();
    return true;
  }
  if (wxTheApp == nullptr) {
    ZRLOG("error: %s: no application to show it; not shown", what);
    return false;
  }
  wxTheApp->CallAfter(std::move(task));
  return true;
}

void askConfirmationOnMainThread(const ZRString& message, const ZRString& caption,
                                 std::function<void()> onYes) {
  onMainThreadNowOrLater("askConfirmationOnMainThread", [message, caption, onYes = std::move(onYes)] {
    if (showConfirmationDialog(message, caption, nullptr) && onYes) onYes();
  });
}

void showMessageOnMainThread(const ZRString& message, const ZRString& caption) {
  onMainThreadNowOrLater("showMessageOnMainThread",
                         [message, caption] { showMessageDialog(message, caption, nullptr); });
}

void chooseFileOnMainThread(const ZRString& title, const ZRString& wildcard,
                            std::function<void(const ZRString&)> onChosen) {
  onMainThreadNowOrLater("chooseFileOnMainThread", [title, wildcard, onChosen = std::move(onChosen)] {
    wxFileDialog chooser(parentOrTop(nullptr), CharTowxString(title.utf8().c_str()), wxEmptyString,
                         wxEmptyString, CharTowxString(wildcard.utf8().c_str()),
                         wxFD_OPEN | wxFD_FILE_MUST_EXIST | wxFD_CHANGE_DIR);
    if (runDialogModal(chooser) != wxID_OK) return;
    if (onChosen) onChosen(ZRString(chooser.GetPath().utf8_string()));
  });
}

void chooseSaveFileOnMainThread(const ZRString& title, const ZRString& wildcard, const ZRString& folder,
                                const ZRString& name,
                                std::function<void(const ZRString& path, int type)> onDone) {
  const bool posted =
      onMainThreadNowOrLater("chooseSaveFileOnMainThread", [title, wildcard, folder, name, onDone] {
        wxFileDialog chooser(parentOrTop(nullptr), titleOf(title), wxEmptyString,
                             CharTowxString(name.utf8().c_str()), CharTowxString(wildcard.utf8().c_str()),
                             wxFD_SAVE | wxFD_OVERWRITE_PROMPT | wxFD_CHANGE_DIR);
        chooser.SetDirectory(folder.empty() ? wxGetHomeDir() : CharTowxString(folder.utf8().c_str()));
        const bool chosen = runDialogModal(chooser) == wxID_OK;
        if (!onDone) return;
        if (chosen) {
          onDone(ZRString(std::string(chooser.GetPath().utf8_str())), chooser.GetFilterIndex());
        } else {
          onDone(ZRString(), 0);
        }
      });
  if (!posted && onDone) onDone(ZRString(), 0);
}
