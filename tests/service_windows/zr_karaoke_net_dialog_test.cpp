/*
 * Tests ZRKaraokeNetDialog's handlers through real clicks on a shown window. SetUp installs a
 * recording opener in the plugin, so a forgot-password address lands in `opened` and no browser
 * starts. Each case picks the shop client through karnet1, and TearDown clears both the opener and
 * karnet1. ShopWindow builds a dialog with one button per id and clicks a button's screen centre
 * through the rig. It tracks through a weak reference whether wx has destroyed the dialog. The
 * other tests drive the close buttons in modeless and modal use, the country choice, and the timer
 * that runs main-queue tasks.
 */
#include "database/karaoke_net/zr_karaoke_net_dialog.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/weakref.h>

#include <string>
#include <vector>

#include "common/zr_global_task_dispatch.h"
#include "database/karaoke_net/zr_browser_plugin_karaoke_net.h"
#include "karaoke_net/zr_karaoke_net.h"
#include "service_window_rig.h"
#include "support/display_required.h"
#include "support/log_capture.h"

namespace {

using service_windows::pumpUntil;

// Filled by recordingOpener; cleared in SetUp and before each case so each case sees only its own
// opens.
std::vector<std::string> opened;
bool recordingOpener(const ZRString& url) {
  opened.push_back(url.utf8());
  // Reports the open as done so the dialog goes no further.
  return true;
}

// A subscriptions window with the buttons the tests click, in a row at known places.
struct ShopWindow {
  // Five ids, laid out 76 apart from x = 10: 10, 86, 162, 238, 314. The last button ends at 384,
  // inside the 400-wide dialog. The done button is not among them.
  static constexpr int kIds[] = {ZRKaraokeNetDialog::kAddSubscriptionId,
                                 ZRKaraokeNetDialog::kCancelSubscriptionId,
                                 ZRKaraokeNetDialog::kRenewSubscriptionId,
                                 ZRKaraokeNetDialog::kForgotPasswordId, ZRKaraokeNetDialog::kCloseButtonId};
  explicit ShopWindow(ZRBrowserPluginKaraokeNet* plugin) {
    // No parent window; plugin may be null to test the handlers without one.
    dialog = new ZRKaraokeNetDialog(nullptr, plugin, "Shop test", wxSize(400, 120));
    int x = 10;
    for (const int id : kIds) {
      // Each button's label is its id number; the buttons are children of the dialog and go with
      // it.
      new wxButton(dialog, id, std::to_string(id), wxPoint(x, 20), wxSize(70, 40));
      x += 76;
    }
    dialog->Move(80, 80);
    dialog->Show();
    // Becomes null once wx destroys the dialog, as after the close button in a modeless window.
    alive = dialog;
  }
  ~ShopWindow() {
    // Destroy is deferred by wx, so the short pump lets it finish before the next case builds a
    // window.
    if (alive) alive->Destroy();
    pumpUntil([] { return false; }, 50);
  }
  // A real click on the button with id, once the window is on the screen.
  bool click(int id) {
    wxWindow* button = dialog->FindWindow(id);
    // Returns false if no child has the id or the button is not on screen within 10 s.
    if (button == nullptr || !pumpUntil([&] { return button->IsShownOnScreen(); }, 10000)) return false;
    pumpUntil([] { return false; }, 100);
    const wxRect r = button->GetScreenRect();
    // The centre in screen coordinates; for the first button that is 45 across from the dialog's
    // left, plus its frame.
    service_windows::clickAt(r.x + r.width / 2, r.y + r.height / 2);
    return true;
  }
  ZRKaraokeNetDialog* dialog;
  wxWeakRef<ZRKaraokeNetDialog> alive;
};

class ShopDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!service_windows::ensureToolkit()) ORVEL_SKIP_WITHOUT_DISPLAY() << "no display";
    opened.clear();
    ZRBrowserPluginKaraokeNet::setBrowserOpener(&recordingOpener);
  }
  void TearDown() override {
    ZRBrowserPluginKaraokeNet::setBrowserOpener(nullptr);
    karnet1 = nullptr;
  }
};

// Nine cases. Without a plugin or a shop client, no button logs or opens anything. With both, the
// subscription buttons log one line each. The forgot-password button opens an https address and
// only logs a plain http one.
TEST_F(ShopDialog, ClickedButtonsActOnlyWithAPluginAndAShopClient) {
  ZRBrowserPluginKaraokeNet plugin;
  ZRKaraokeNet httpsShop("https://shop.example/password");
  ZRKaraokeNet plainShop("http://shop.example/password");
  struct Case {
    bool withPlugin;
    ZRKaraokeNet* client;
    int button;
    const char* logged;  // nullptr: no line
    const char* opened;  // nullptr: nothing opened
  } cases[] = {
      {false, &httpsShop, ZRKaraokeNetDialog::kAddSubscriptionId, nullptr, nullptr},
      {true, nullptr, ZRKaraokeNetDialog::kAddSubscriptionId, nullptr, nullptr},
      {true, &httpsShop, ZRKaraokeNetDialog::kAddSubscriptionId, "internal_showSubscriptionsWindow_addSub",
       nullptr},
      {true, &httpsShop, ZRKaraokeNetDialog::kCancelSubscriptionId,
       "internal_showSubscriptionsWindow_cancelSub", nullptr},
      {true, &httpsShop, ZRKaraokeNetDialog::kRenewSubscriptionId,
       "internal_showSubscriptionsWindow_renewSub", nullptr},
      {true, nullptr, ZRKaraokeNetDialog::kForgotPasswordId, nullptr, nullptr},
      {false, &httpsShop, ZRKaraokeNetDialog::kForgotPasswordId, nullptr, nullptr},
      {true, &httpsShop, ZRKaraokeNetDialog::kForgotPasswordId, nullptr, "https://shop.example/password"},
      {true, &plainShop, ZRKaraokeNetDialog::kForgotPasswordId, "not an https address", nullptr},
  };
  for (const Case& c : cases) {
    karnet1 = c.client;
    opened.clear();
    ShopWindow window(c.withPlugin ? &plugin : nullptr);
    orvel_test::LogCapture log(true);
    ASSERT_TRUE(window.click(c.button));
    // Waits up to 10 s when a line or an open is expected. Otherwise it waits 300 ms, so an
    // unwanted line or open has time to show up.
    pumpUntil([&] { return !log.lines().empty() || !opened.empty(); }, c.logged || c.opened ? 10000 : 300);
    SCOPED_TRACE(std::to_string(c.button) + (c.withPlugin ? " plugin" : " no plugin"));
    if (c.logged) {
      EXPECT_EQ(log.count(c.logged), 1) << log.joined();
      // Exactly one line in all, not just one matching line.
      EXPECT_EQ(log.lines().size(), 1u) << log.joined();
    } else {
      EXPECT_TRUE(log.lines().empty()) << log.joined();
    }
    EXPECT_EQ(opened, c.opened ? std::vector<std::string>{c.opened} : std::vector<std::string>{});
    EXPECT_TRUE(window.alive) << "only the close buttons end the window";
  }
}

TEST_F(ShopDialog, CloseButtonsEndAModalRunAndCloseAModelessWindow) {
  // Modeless: there is no modal loop to end; the window closes and destroys itself.
  {
    ShopWindow window(nullptr);
    ASSERT_TRUE(window.click(ZRKaraokeNetDialog::kCloseButtonId));
    EXPECT_TRUE(pumpUntil([&] { return !window.alive; }, 10000));
  }
  // Modal: both close buttons end the run with 5118; the window stays for its opener.
  for (const int id : {ZRKaraokeNetDialog::kCloseButtonId, ZRKaraokeNetDialog::kDoneButtonId}) {
    auto* dialog = new ZRKaraokeNetDialog(nullptr, nullptr, "Shop modal test", wxSize(200, 100));
    // Queued so the press runs inside ShowModal's loop; sent before it, there would be no modal
    // run to end.
    dialog->CallAfter([dialog, id] {
      wxCommandEvent press(wxEVT_BUTTON, id);
      press.SetEventObject(dialog);
      dialog->GetEventHandler()->ProcessEvent(press);
    });
    EXPECT_EQ(dialog->ShowModal(), ZRKaraokeNetDialog::kModalResult) << id;
    // The modal run only ended, so the window still exists and is destroyed here.
    dialog->Destroy();
  }
  // The country choice only says that the state list update is not implemented.
  ZRBrowserPluginKaraokeNet plugin;
  ShopWindow window(&plugin);
  orvel_test::LogCapture log(true);
  // Sent straight to the handler; no click is needed for the choice.
  wxCommandEvent choice(wxEVT_CHOICE, ZRKaraokeNetDialog::kCountryChoiceId);
  window.dialog->GetEventHandler()->ProcessEvent(choice);
  EXPECT_EQ(log.count("song shop: state list update is not implemented"), 1) << log.joined();
}

TEST_F(ShopDialog, TimerRunsMainQueueTasksWithoutNesting) {
  ShopWindow window(nullptr);
  std::vector<std::string> order;
  // Never started; it only gives the timer events a source so they reach the dialog's handler.
  wxTimer timer(window.dialog);
  ZRGlobalTaskDispatch* dispatch = ZRGlobalTaskDispatch::getInstance();
  dispatch->async(
      [&] {
        order.push_back("first begins");
        dispatch->async(
            [&] {
              order.push_back("second");
              return true;
            },
            &dispatch->mainQueue);
        // A tick while the first task runs (as from a nested modal loop) must not run the second inside it.
        wxTimerEvent nested(timer);
        window.dialog->GetEventHandler()->ProcessEvent(nested);
        order.push_back("first ends");
        return true;
      },
      &dispatch->mainQueue);
  wxTimerEvent tick(timer);
  // This outer tick runs both tasks. The expected order shows the second ran only after the first
  // returned, not during the nested tick.
  window.dialog->GetEventHandler()->ProcessEvent(tick);
  EXPECT_EQ(order, (std::vector<std::string>{"first begins", "first ends", "second"}));
}

}  // namespace
