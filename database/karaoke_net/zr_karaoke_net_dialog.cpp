/*
 * Handles the song shop window's control events by control id. Close and done buttons end the
 * window, subscription and password buttons forward to the plug-in when there is one, and all
 * other control events go on to the toolkit. Closing depends on whether the window runs modally.
 * The timer drains the dispatcher's main-thread queue so queued work keeps running during a modal
 * run, guarded against nested drains.
 */
#include "database/karaoke_net/zr_karaoke_net_dialog.h"

#include <wx/checklst.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/radiobox.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include "common/zr_global_task_dispatch.h"
#include "common/zr_logging.h"
#include "database/karaoke_net/zr_browser_plugin_karaoke_net.h"

// Every control event, whatever its id, is routed to these handlers; each handler picks its own
// ids.
wxBEGIN_EVENT_TABLE(ZRKaraokeNetDialog, wxDialog) EVT_SCROLL(ZRKaraokeNetDialog::OnSlider)
    EVT_BUTTON(wxID_ANY, ZRKaraokeNetDialog::OnButton) EVT_TEXT(wxID_ANY, ZRKaraokeNetDialog::OnSkip)
        EVT_RADIOBUTTON(wxID_ANY, ZRKaraokeNetDialog::OnSkip)
            EVT_RADIOBOX(wxID_ANY, ZRKaraokeNetDialog::OnSkip) EVT_CHECKBOX(wxID_ANY,
                                                                            ZRKaraokeNetDialog::OnSkip)
                EVT_CHECKLISTBOX(wxID_ANY, ZRKaraokeNetDialog::OnSkip) EVT_LISTBOX(wxID_ANY,
                                                                                   ZRKaraokeNetDialog::OnSkip)
                    EVT_LISTBOX_DCLICK(wxID_ANY, ZRKaraokeNetDialog::OnSkip)
                        EVT_CHOICE(wxID_ANY, ZRKaraokeNetDialog::OnChoice)
                            EVT_CLOSE(ZRKaraokeNetDialog::OnClose)
                                EVT_TIMER(wxID_ANY, ZRKaraokeNetDialog::OnTimer) wxEND_EVENT_TABLE()

                                    ZRKaraokeNetDialog::ZRKaraokeNetDialog(wxWindow* parent,
                                                                           ZRBrowserPluginKaraokeNet* plugin,
                                                                           const wxString& title,
                                                                           const wxSize& size)
    : wxDialog(parent, wxID_ANY, title, wxDefaultPosition, size), plugin_(plugin) {}

void ZRKaraokeNetDialog::finish(int result) {
  // EndModal is only valid inside a modal run, so a modeless window sets its return code and
  // closes instead.
  if (IsModal()) {
    EndModal(result);
  } else {
    // A modeless window has no modal loop to end (the toolkit would refuse): it closes instead.
    SetReturnCode(result);
    Close(true);
  }
}

void ZRKaraokeNetDialog::OnButton(wxCommandEvent& event) {
  const int id = event.GetId();
  if (id == kCloseButtonId || id == kDoneButtonId) {
    finish(kModalResult);
  } else if (id == kAddSubscriptionId || id == kCancelSubscriptionId || id == kRenewSubscriptionId) {
    // Without a plug-in these buttons are just passed on.
    if (plugin_ == nullptr) {
      event.Skip();
      return;
    }
    if (id == kAddSubscriptionId) plugin_->internal_showSubscriptionsWindow_addSub(this);
    if (id == kCancelSubscriptionId) plugin_->internal_showSubscriptionsWindow_cancelSub(this);
    if (id == kRenewSubscriptionId) plugin_->internal_showSubscriptionsWindow_renewSub(this);
  } else if (id == kForgotPasswordId && plugin_ != nullptr) {
    plugin_->internal_openPasswordChangeForgetLink(this);
  }
  // Handled buttons are passed on to the toolkit as well, after the dialog's own handling.
  event.Skip();
}

void ZRKaraokeNetDialog::OnChoice(wxCommandEvent& event) {
  if (event.GetId() == kCountryChoiceId && plugin_ != nullptr) {
    ZRLOGLOC("song shop: %s is not implemented", "state list update");
  }
  event.Skip();
}

void ZRKaraokeNetDialog::OnClose(wxCloseEvent& event) {
  // A modal window leaves closing to the toolkit's default handling; a modeless one destroys
  // itself.
  if (IsModal()) {
    event.Skip();
  } else {
    Destroy();
  }
}

void ZRKaraokeNetDialog::OnTimer(wxTimerEvent&) {
  // A task that opens its own modal loop lets this timer fire again inside the drain; the flag
  // makes that inner event return at once.
  if (draining_) return;
  draining_ = true;
  ZRGlobalTaskDispatch::getInstance()->syncQueueMainThread();
  // Cleared only after the queue is drained, so the next timer event can drain again.
  draining_ = false;
}
