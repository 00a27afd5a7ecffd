// The karaoke catalogue's card-details dialog and subscription actions on the toolkit, with the client
// talking to a framed service on 127.0.0.1: layout and pixels, real clicks, the reopen-on-incomplete rule,
// the reports on the "main" queue, and the states choice.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/listbox.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/lirra_wdr.h"
#include "app/zr_browser_plugin_lirra_karaoke.h"
#include "app/zr_lirra_dialog.h"
#include "common/zr_curl.h"
#include "common/zr_global_task_dispatch.h"
#include "gui/zr_message_dialogs.h"
#include "lirra_client_setup.h"
#include "support/display_required.h"
#include "support/test_support.h"
#include "support/tiny_http_server.h"
#include "wx_test_app.h"

namespace {

using Clock = std::chrono::steady_clock;

// Looks the id up among all of window's descendants and casts the match, so it yields null both
// when no child has the id and when the child is of another type; callers ASSERT_NE before using
// it.
template <typename T>
T* find(wxWindow& window, int id) {
  return dynamic_cast<T*>(window.FindWindow(id));
}

// Runs the toolkit's events until done() or the bound passes.
bool pumpUntil(const std::function<bool()>& done,
               std::chrono::milliseconds bound = std::chrono::seconds(20)) {
  const auto end = Clock::now() + bound;
  // Each pass handles pending events and yields, so timers, CallAfter calls and paints can run,
  // then sleeps 5 ms so the loop does not spin.
  while (!done() && Clock::now() < end) {
    wxTheApp->ProcessPendingEvents();
    wxYield();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // The condition is checked once more after the loop, so a condition met during the last pass
  // still counts even if the bound has just run out.
  return done();
}

// What the scripted modal runner does with each box; it records every message box it is shown.
struct Script {
  // Called for every dialog that is not a message box; when left empty, the runner answers
  // wxID_CANCEL.
  std::function<int(wxDialog&)> cardDialog;
  // The answer given to every box with wxYES_NO; each such box is counted in confirmations, not
  // recorded in messages.
  int confirmation = wxID_YES;
  std::vector<std::string> messages;
  int cardRuns = 0;
  int confirmations = 0;
};
// Global because runScripted is a plain function handed to setModalRunner; SetUp points it at the
// fixture's scriptState and TearDown clears it.
Script* script = nullptr;

int runScripted(wxDialog& dialog) {
  if (auto* box = dynamic_cast<wxMessageDialogBase*>(&dialog)) {
    if (box->GetMessageDialogStyle() & wxYES_NO) {
      ++script->confirmations;
      return script->confirmation;
    }
    script->messages.push_back(std::string(box->GetMessage().utf8_str()));
    return wxID_OK;
  }
  // cardRuns is raised before cardDialog is called, so during the first opening the callback
  // already sees 1. The reopen test uses this to tell its first run from its second.
  ++script->cardRuns;
  return script->cardDialog ? script->cardDialog(dialog) : wxID_CANCEL;
}

class LirraWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without a display the fixture stops here, before HOME is changed or curl is initialised.
    if (!orvel_test::ensureWxApp()) ORVEL_SKIP_WITHOUT_DISPLAY() << "no display";
    savedHome = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
    setenv("HOME", home.path().c_str(), 1);
    ZRCurlGlobalInit();
    ZRLirraKaraoke::Setup setup = lirra_test::clientSetup(service, server.url("/api"));
    setup.forgotPasswordUrl = "https://catalogue.example/forgot";
    client = std::make_unique<ZRLirraKaraoke>(setup);
    client->setLoginState(3);
    // The products request goes to the local server, whose answer gives two items with ids 12 and
    // 13, so setup fails if that round trip does not work.
    ASSERT_TRUE(client->internal_getProducts());
    lirra1 = client.get();
    script = &scriptState;
  }
  void TearDown() override {
    // The runner and the global pointers are cleared before the client is destroyed, and the main
    // queue is synced only after that.
    setModalRunner(nullptr);
    lirra1 = nullptr;
    script = nullptr;
    client.reset();
    ZRGlobalTaskDispatch::getInstance()->syncQueueMainThread();
    // Deinit only when an app exists, which mirrors SetUp: curl was initialised only after the
    // display check passed.
    if (wxTheApp != nullptr) ZRCurlGlobalDeinit();
    if (!savedHome.empty()) setenv("HOME", savedHome.c_str(), 1);
  }

  // Every request is decoded and kept in seen under the mutex, because the test thread reads seen
  // through requests(). products_get and account_get get fixed bodies, any other method gets "{}",
  // and every reply is 200 with JSON.
  orvel_test::HttpResponse answer(const std::string& path) {
    lirra_test::Request r = service.open(path);
    std::lock_guard<std::mutex> lock(mutex);
    seen.push_back(r);
    std::string data = "{}";
    if (r.method == "products_get")
      data =
          R"({"items":[{"id":12,"name":"Monthly","price":"9.99"},{"id":13,"name":"Yearly","price":"99"}]})";
    if (r.method == "account_get")
      data = R"({"account":{"account_id":77,"subscription":{}},"time_info":{"time_diff":0}})";
    return orvel_test::HttpResponse{"200 OK", "Content-Type: application/json\r\n", service.reply(r, data)};
  }
  // Returns a copy taken under the lock, so callers can iterate over it while the server keeps
  // appending.
  std::vector<lirra_test::Request> requests() {
    std::lock_guard<std::mutex> lock(mutex);
    return seen;
  }
  bool sawMethod(const std::string& method) {
    for (const auto& r : requests())
      if (r.method == method) return true;
    return false;
  }

  // A subscriptions window as its creator would build it: the products and subscriptions lists.
  std::unique_ptr<ZRLirraDialog> subscriptionsWindow(int productRow, int subscriptionRow) {
    // The list rows chosen here drive the tests: product row 1 is "Yearly", which the create
    // request sends as product id 13, and -1 leaves a list with no selection. The children are
    // owned by the window through their parent.
    auto window =
        std::make_unique<ZRLirraDialog>(&plugin, nullptr, wxID_ANY, "Subscriptions", wxDefaultPosition,
                                        wxSize(400, 300), wxDEFAULT_DIALOG_STYLE, "subscriptions");
    wxArrayString products, subscriptions;
    products.Add("Monthly");
    products.Add("Yearly");
    subscriptions.Add("Monthly (active)");
    subscriptions.Add("Older");
    auto* p = new wxListBox(window.get(), ID_LIRRA_PRODUCTS, wxPoint(0, 0), wxSize(150, 80), products);
    auto* s =
        new wxListBox(window.get(), ID_LIRRA_SUBSCRIPTIONS, wxPoint(0, 100), wxSize(150, 80), subscriptions);
    if (productRow >= 0) p->SetSelection(productRow);
    if (subscriptionRow >= 0) s->SetSelection(subscriptionRow);
    // The states choice starts empty and is filled only by internal_updateStatesChoice.
    new wxChoice(window.get(), ID_LIRRA_STATE, wxPoint(200, 0), wxSize(150, -1));
    return window;
  }

  orvel_test::TempDir home;
  std::string savedHome;
  lirra_test::Service service;
  std::mutex mutex;
  std::vector<lirra_test::Request> seen;
  // Declared after service, mutex and seen because its handler uses them. Members are built in
  // declaration order and destroyed in reverse, so the server goes before they do.
  orvel_test::TinyHttpServer server{[this](const std::string& path) { return answer(path); }};
  std::unique_ptr<ZRLirraKaraoke> client;
  ZRBrowserPluginLirraKaraoke plugin;
  Script scriptState;
};

// Repeats SetUp's display check at the top of each test body.
#define NEED_DISPLAY() \
  if (!orvel_test::ensureWxApp()) ORVEL_SKIP_WITHOUT_DISPLAY() << "no display"

TEST_F(LirraWindows, CardDialogLayoutShowsItsFieldsOnScreen) {
  NEED_DISPLAY();
  ZRLirraDialog dialog(nullptr, nullptr, wxID_ANY, "Credit card details", wxDefaultPosition, wxDefaultSize,
                       wxDEFAULT_DIALOG_STYLE, "-");
  // The builder installs its sizer on the dialog and returns the same sizer, with both flags true.
  wxSizer* top = LirraCCDialogFunc(&dialog, true, true);
  EXPECT_EQ(dialog.GetSizer(), top);
  for (int id : {ID_LIRRA_CARD_NAME, ID_LIRRA_CARD_NUMBER, ID_LIRRA_CARD_CVC}) {
    auto* field = find<wxTextCtrl>(dialog, id);
    ASSERT_NE(field, nullptr) << id;
    EXPECT_TRUE(field->GetValue().empty());
    EXPECT_GE(field->GetSize().GetWidth(), 200);
  }
  auto* month = find<wxChoice>(dialog, ID_LIRRA_CARD_MONTH);
  ASSERT_NE(month, nullptr);
  ASSERT_EQ(month->GetCount(), 12u);
  EXPECT_EQ(month->GetString(0), "01");
  EXPECT_EQ(month->GetString(11), "12");
  ASSERT_NE(find<wxChoice>(dialog, ID_LIRRA_CARD_YEAR), nullptr);
  // The year choice comes out of the builder empty; the add-subscription flow fills it, offering
  // eleven years in the next test.
  EXPECT_EQ(find<wxChoice>(dialog, ID_LIRRA_CARD_YEAR)->GetCount(), 0u);
  auto* save = find<wxButton>(dialog, wxID_OK);
  ASSERT_NE(save, nullptr);
  EXPECT_EQ(save->GetLabel(), "Save");
  // Save passes if it is either exact-fit or the dialog's default item.
  EXPECT_TRUE(save->HasFlag(wxBU_EXACTFIT) || dialog.GetDefaultItem() == save);
  EXPECT_EQ(find<wxButton>(dialog, wxID_CANCEL)->GetLabel(), "Cancel");
  std::set<std::string> labels;
  for (wxWindow* child : dialog.GetChildren())
    if (child->GetId() == ID_LIRRA_LABEL) labels.insert(std::string(child->GetLabel().utf8_str()));
  EXPECT_EQ(labels, (std::set<std::string>{"Name", "Number", "Exp Month", "Year", "CVC/CVV"}));
  // The fields sit below one another in the second column, the buttons at the bottom right.
  EXPECT_LT(find<wxTextCtrl>(dialog, ID_LIRRA_CARD_NAME)->GetPosition().y,
            find<wxTextCtrl>(dialog, ID_LIRRA_CARD_CVC)->GetPosition().y);
  EXPECT_LT(find<wxButton>(dialog, wxID_CANCEL)->GetPosition().x, save->GetPosition().x);

  // Shown, its pixels read back: the name field's face differs from the dialog's background.
  dialog.Show();
  wxTextCtrl* name = find<wxTextCtrl>(dialog, ID_LIRRA_CARD_NAME);
  const wxSize size = dialog.GetClientSize();
  // Copies the dialog's client area from the screen into a bitmap. Deselecting the bitmap from the
  // memory DC before ConvertToImage lets the image see the finished copy.
  auto sample = [&](wxImage& image) {
    wxBitmap bitmap(size.GetWidth(), size.GetHeight());
    wxMemoryDC memory(bitmap);
    wxClientDC screen(&dialog);
    memory.Blit(0, 0, size.GetWidth(), size.GetHeight(), &screen, 0, 0);
    memory.SelectObject(wxNullBitmap);
    image = bitmap.ConvertToImage();
  };
  wxImage image;
  // The centre of the name field, in the dialog's client coordinates. For example, a field at
  // (100, 10) of size 200x24 gives (200, 22). Pixel (1, 1) is taken as background.
  const wxPoint inField =
      name->GetPosition() + wxPoint(name->GetSize().GetWidth() / 2, name->GetSize().GetHeight() / 2);
  // Sampling is retried for up to 10 s because the first pumps may come before the dialog is
  // painted.
  const bool drawn = pumpUntil(
      [&] {
        sample(image);
        return image.IsOk() && (image.GetRed(inField.x, inField.y) != image.GetRed(1, 1) ||
                                image.GetGreen(inField.x, inField.y) != image.GetGreen(1, 1) ||
                                image.GetBlue(inField.x, inField.y) != image.GetBlue(1, 1));
      },
      std::chrono::seconds(10));
  EXPECT_TRUE(drawn) << "the text field is not drawn apart from the background";
  dialog.Hide();
}

TEST_F(LirraWindows, IncompleteSaveReopensThenSubscribesAndReportsOnMain) {
  NEED_DISPLAY();
  auto window = subscriptionsWindow(1, -1);
  // The expected year list starts at this value and runs ten years beyond it.
  const std::string thisYear = std::to_string(lirraFirstCardYear());
  std::vector<std::string> yearsOffered;
  scriptState.cardDialog = [&](wxDialog& d) {
    auto* year = find<wxChoice>(d, ID_LIRRA_CARD_YEAR);
    if (scriptState.cardRuns == 1) {
      for (unsigned i = 0; i < year->GetCount(); ++i)
        yearsOffered.push_back(std::string(year->GetString(i).utf8_str()));
      EXPECT_EQ(year->GetSelection(), wxNOT_FOUND);  // the stored year is outside the offered ones
      find<wxTextCtrl>(d, ID_LIRRA_CARD_NAME)->SetValue("Ann Lee");
      find<wxTextCtrl>(d, ID_LIRRA_CARD_NUMBER)->SetValue("4111111111111111");
      // Index 3 of the months "01".."12" is "04", and year index 2 is the first year plus 2; the
      // second run checks both survived.
      find<wxChoice>(d, ID_LIRRA_CARD_MONTH)->SetSelection(3);
      year->SetSelection(2);
      // The CVC is left empty, so this save is incomplete and the flow must reopen the dialog.
      return wxID_OK;  // no CVC yet
    }
    // Reopened with what was typed.
    EXPECT_EQ(find<wxTextCtrl>(d, ID_LIRRA_CARD_NAME)->GetValue(), "Ann Lee");
    EXPECT_EQ(find<wxTextCtrl>(d, ID_LIRRA_CARD_NUMBER)->GetValue(), "4111111111111111");
    EXPECT_EQ(find<wxChoice>(d, ID_LIRRA_CARD_MONTH)->GetStringSelection(), "04");
    EXPECT_EQ(year->GetStringSelection(), std::to_string(lirraFirstCardYear() + 2));
    find<wxTextCtrl>(d, ID_LIRRA_CARD_CVC)->SetValue("123");
    return wxID_OK;
  };
  setModalRunner(&runScripted);
  plugin.ccDetails.year = "2017";
  plugin.internal_showSubscriptionsWindow_addSub(window.get());
  // Exactly two runs: the incomplete save reopens once, and the complete one ends the loop.
  EXPECT_EQ(scriptState.cardRuns, 2);
  ASSERT_EQ(yearsOffered.size(), 11u);
  EXPECT_EQ(yearsOffered.front(), thisYear);
  EXPECT_EQ(yearsOffered.back(), std::to_string(lirraFirstCardYear() + 10));
  // Once the request has its copy, the number and the code are gone from the window's keeping.
  EXPECT_TRUE(plugin.ccDetails.number.empty());
  EXPECT_TRUE(plugin.ccDetails.cvc.empty());
  EXPECT_EQ(plugin.ccDetails.name, ZRString("Ann Lee"));

  // The report comes through the "main" queue, which the open dialog's timer drains.
  window->Show();
  // Waits until the runner has recorded a message box, up to pumpUntil's default 20 s.
  ASSERT_TRUE(pumpUntil([&] { return !scriptState.messages.empty(); })) << "no report";
  window->Hide();
  EXPECT_EQ(scriptState.messages, std::vector<std::string>{"You are now subscribed!"});
  // By the time of the report the remaining card fields are emptied too.
  EXPECT_TRUE(plugin.ccDetails.name.empty());
  EXPECT_TRUE(plugin.ccDetails.month.empty());
  bool created = false;
  for (const auto& r : requests()) {
    if (r.method != "subscription_create") continue;
    created = true;
    // The product id goes out as the string "13", and the card carries the month and year as
    // chosen.
    EXPECT_EQ(
        r.json,
        R"({"product_id":"13","card":{"name":"Ann Lee","number":"4111111111111111","month":"04","year":")" +
            std::to_string(lirraFirstCardYear() + 2) + R"(","cvc":"123"}})");
  }
  EXPECT_TRUE(created);
}

TEST_F(LirraWindows, CancelAndCloseBoxEmptyTheCardDetails) {
  NEED_DISPLAY();
  auto window = subscriptionsWindow(0, -1);
  // Cancel, clicked for real on the dialog's button.
  plugin.ccDetails = ZRLirraKaraoke::CCDetails{"Ann", "4111", "01", "2030", "999"};
  std::thread clicker;
  // The call runs once events are processed inside the card dialog's modal loop, when the dialog
  // is among the top-level windows.
  wxTheApp->CallAfter([&] {
    for (wxWindow* top : wxTopLevelWindows) {
      auto* d = dynamic_cast<ZRLirraDialog*>(top);
      if (d == nullptr || d->GetTitle() != "Credit card details") continue;
      // Real pointer input on the Cancel button, sent from another thread while the modal loop runs.
      d->Raise();
      wxButton* cancel = find<wxButton>(*d, wxID_CANCEL);
      // The centre of Cancel in screen coordinates, since the pointer command works in screen
      // space.
      const wxPoint at = cancel->GetScreenPosition() +
                         wxPoint(cancel->GetSize().GetWidth() / 2, cancel->GetSize().GetHeight() / 2);
      clicker = std::thread([at] {
        // Not --sync: that waits for the pointer to change place, which never comes when it is there
        // already (as a run of this test before on the same display leaves it). The server takes the move
        // before the click all the same.
        const std::string command = "xdotool mousemove " + std::to_string(at.x) + " " + std::to_string(at.y) +
                                    " click 1 >/dev/null 2>&1";
        // The command is retried up to three times while it exits non-zero; its output is
        // discarded.
        for (int attempt = 0; attempt < 3 && std::system(command.c_str()) != 0; ++attempt) {
        }
      });
    }
  });
  // A bounded fallback: if the click never lands the dialog is closed after 15 s and the test fails.
  bool fallback = false;
  // Fires once after 15 s, ends any modal ZRLirraDialog with wxID_ABORT and marks fallback, so the
  // test cannot hang.
  wxTimer guard;
  guard.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    fallback = true;
    for (wxWindow* top : wxTopLevelWindows)
      if (auto* d = dynamic_cast<ZRLirraDialog*>(top); d != nullptr && d->IsModal()) d->EndModal(wxID_ABORT);
  });
  guard.StartOnce(15000);
  plugin.internal_showSubscriptionsWindow_addSub(window.get());
  // Stopped right away so the guard cannot fire during the close-box part.
  guard.Stop();
  // The thread must be joined before it is destroyed, since destroying a joinable std::thread
  // terminates the program.
  if (clicker.joinable()) clicker.join();
  EXPECT_FALSE(fallback) << "the click on Cancel did not end the dialog";
  EXPECT_TRUE(plugin.ccDetails.name.empty());
  EXPECT_TRUE(plugin.ccDetails.year.empty());

  // The close box ends the modal run as Cancel does.
  plugin.ccDetails = ZRLirraKaraoke::CCDetails{"Ann", "4111", "01", "2030", "999"};
  // Close() sends the dialog a close event; the checks below expect the same emptying as Cancel.
  wxTheApp->CallAfter([] {
    for (wxWindow* top : wxTopLevelWindows)
      if (auto* d = dynamic_cast<ZRLirraDialog*>(top); d != nullptr && d->IsModal()) d->Close();
  });
  plugin.internal_showSubscriptionsWindow_addSub(window.get());
  EXPECT_TRUE(plugin.ccDetails.number.empty());
  EXPECT_TRUE(plugin.ccDetails.cvc.empty());
  // Neither ending may send a create request.
  EXPECT_FALSE(sawMethod("subscription_create"));
}

TEST_F(LirraWindows, CloseButtonsEndTheSubscriptionsWindowWith5118) {
  NEED_DISPLAY();
  for (int id : {ID_LIRRA_CLOSE, ID_LIRRA_DONE}) {
    auto window = subscriptionsWindow(-1, -1);
    auto* button = new wxButton(window.get(), id, "Close", wxPoint(200, 100));
    (void)button;
    // Queued before ShowModal, this runs inside the modal loop and sends a button event through
    // the button's own handler. The loop must end with kLirraSubscriptionsClosed for both ids.
    wxTheApp->CallAfter([&window, id] {
      wxCommandEvent click(wxEVT_BUTTON, id);
      click.SetEventObject(window->FindWindow(id));
      window->FindWindow(id)->GetEventHandler()->ProcessEvent(click);
    });
    EXPECT_EQ(window->ShowModal(), kLirraSubscriptionsClosed) << id;
  }
}

TEST_F(LirraWindows, CancelAndRenewNeedTheFirstRowAndAKnownOrder) {
  NEED_DISPLAY();
  setModalRunner(&runScripted);
  struct Case {
    int row;
    int order;
    int answer;
    bool renew;
    int confirmations;
    const char* request;  // expected request JSON, or null for none
    const char* message;
  } cases[] = {
      {1, 901, wxID_YES, false, 0, nullptr, nullptr},  // second row: nothing
      {-1, 901, wxID_YES, true, 0, nullptr, nullptr},  // no row
      {0, -1, wxID_YES, false, 0, nullptr, nullptr},   // no known order: nothing is sent
      {0, 901, wxID_NO, false, 1, nullptr, nullptr},   // the user says no
      {0, 901, wxID_YES, false, 1, R"({"order_id":"901"})", "Subscription has been canceled!"},
      {0, 902, wxID_YES, true, 1, R"({"order_id":"902"})",
       "Subscription has been activated! You may need to restart the app."},
  };
  for (const Case& c : cases) {
    // Reset per case, so counts and messages do not carry over from the case before.
    scriptState = Script{};
    scriptState.confirmation = c.answer;
    plugin.orderId = c.order;
    auto window = subscriptionsWindow(-1, c.row);
    const size_t before = requests().size();
    if (c.renew) {
      plugin.internal_showSubscriptionsWindow_renewSub(window.get());
    } else {
      plugin.internal_showSubscriptionsWindow_cancelSub(window.get());
    }
    EXPECT_EQ(scriptState.confirmations, c.confirmations) << c.row << " " << c.order;
    if (c.message == nullptr) {
      // Any request would be sent asynchronously, so the test waits 100 ms before checking that
      // none arrived.
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      EXPECT_EQ(requests().size(), before);
      continue;
    }
    // Shown so the window's timer drains the main queue and the report box appears.
    window->Show();
    ASSERT_TRUE(pumpUntil([&] { return !scriptState.messages.empty(); }));
    window->Hide();
    EXPECT_EQ(scriptState.messages.front(), c.message);
    ASSERT_GT(requests().size(), before);
    // The first request after before is the one this case caused.
    EXPECT_EQ(requests()[before].json, c.request);
  }
}

TEST_F(LirraWindows, StatesChoiceFollowsTheCountry) {
  NEED_DISPLAY();
  auto window = subscriptionsWindow(-1, -1);
  auto* states = find<wxChoice>(*window, ID_LIRRA_STATE);
  const ZRString california = "CA", yukon = "Yukon", nowhere = "ZZ";
  struct Case {
    int country;
    const ZRString* state;
    unsigned count;
    const char* first;
    int selection;
  } cases[] = {
      {231, nullptr, 62, "Alabama (AL)", wxNOT_FOUND},
      {231, &california, 62, "Alabama (AL)", 5},
      {231, &nowhere, 62, "Alabama (AL)", wxNOT_FOUND},
      {39, &yukon, 13, "Alberta (AB)", 12},
      {84, nullptr, 1, "state", 0},
      {-1, nullptr, 1, "state", 0},
      {9999, &california, 1, "state", 0},
  };
  for (const Case& c : cases) {
    plugin.internal_updateStatesChoice(window.get(), c.country, c.state);
    EXPECT_EQ(states->GetCount(), c.count) << c.country;
    EXPECT_EQ(states->GetString(0), c.first) << c.country;
    EXPECT_EQ(states->GetSelection(), c.selection) << c.country;
  }
  // Through the dialog's own handler: choosing a country refills the states.
  plugin.internal_updateStatesChoice(window.get(), -1, nullptr);
  auto* countries = new wxChoice(window.get(), ID_LIRRA_COUNTRY);
  countries->Append("Canada");
  wxCommandEvent chosen(wxEVT_CHOICE, ID_LIRRA_COUNTRY);
  // The event's int carries 39, the country value that gave 13 entries when called directly.
  chosen.SetInt(39);
  chosen.SetEventObject(countries);
  window->GetEventHandler()->ProcessEvent(chosen);
  EXPECT_EQ(states->GetCount(), 13u);
}

TEST_F(LirraWindows, ForgottenPasswordOpensOnlyAnHttpsPage) {
  NEED_DISPLAY();
  std::vector<std::string> opened;
  // The recorder replaces the URL opener, so a click only appends to opened.
  ZRBrowserPluginLirraKaraoke::setUrlOpener([&](const ZRString& url) {
    opened.push_back(url.utf8());
    return true;
  });
  auto window = subscriptionsWindow(-1, -1);
  new wxButton(window.get(), ID_LIRRA_FORGOT_PASSWORD, "Forgot?", wxPoint(200, 150));
  wxCommandEvent click(wxEVT_BUTTON, ID_LIRRA_FORGOT_PASSWORD);
  window->GetEventHandler()->ProcessEvent(click);
  EXPECT_EQ(opened, std::vector<std::string>{"https://catalogue.example/forgot"});

  ZRLirraKaraoke::Setup setup;
  setup.endpoint = "https://catalogue.example/api";
  setup.clientVersion = "v";
  setup.clientHash = "h";
  // A non-https address, which the click must not open.
  setup.forgotPasswordUrl = "javascript:alert(1)";
  ZRLirraKaraoke other(setup);
  // The handler reads the page address through lirra1, so switching it to this client changes what
  // a click would open.
  lirra1 = &other;
  window->GetEventHandler()->ProcessEvent(click);
  EXPECT_EQ(opened.size(), 1u);
  // Without a client nothing opens.
  lirra1 = nullptr;
  window->GetEventHandler()->ProcessEvent(click);
  EXPECT_EQ(opened.size(), 1u);
  // Reset because the recorder refers to opened, a local that dies with this test.
  ZRBrowserPluginLirraKaraoke::setUrlOpener(nullptr);
}

TEST_F(LirraWindows, TimerDrainDoesNotRunIntoItself) {
  NEED_DISPLAY();
  ZRLirraDialog dialog(nullptr, nullptr, wxID_ANY, "t", wxDefaultPosition, wxDefaultSize,
                       wxDEFAULT_DIALOG_STYLE, "t");
  auto* queue = &ZRGlobalTaskDispatch::getInstance()->mainQueue;
  wxTimer timer;
  std::vector<std::string> order;
  // The first task calls OnTimer again from inside itself, as a nested message-box loop would.
  ZRGlobalTaskDispatch::getInstance()->async(
      [&] {
        order.push_back("first starts");
        // A message box's nested loop lets the timer fire again meanwhile.
        wxTimerEvent tick(timer);
        dialog.OnTimer(tick);
        order.push_back("first ends");
        return true;
      },
      queue);
  ZRGlobalTaskDispatch::getInstance()->async(
      [&] {
        order.push_back("second");
        return true;
      },
      queue);
  wxTimerEvent tick(timer);
  dialog.OnTimer(tick);
  // Had the inner drain run the queue again, "second" would come between the first task's start
  // and end.
  EXPECT_EQ(order, (std::vector<std::string>{"first starts", "first ends", "second"}));
}

}  // namespace
