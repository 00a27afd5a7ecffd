// The engine start and shut-down inside the main window, with the shipped resources (the "Orvel" skin),
// HOME in a temporary folder and no sound card: the start reaches the end, the render thread draws the
// skin, the GUI tick runs; the close saves preferences, library, lists, columns and shortcuts; library
// changes reach the disk within seconds while the engine runs.

#include "main_dj/engine_lifecycle.h"

#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/stattext.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <ostream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "actions_dj/deck_loading.h"
#include "actions_dj/zr_engine.h"
#include "common/action_vocabulary.h"
#include "common/zr_preferences.h"
#include "database/zr_database.h"
#include "database/zr_list.h"
#include "dsp/engine/zr_mixer.h"
#include "gui/zr_message_dialogs.h"
#include "gui/zr_node_manager.h"
#include "gui/zr_preferences_dialog.h"
#include "gui_nodes/zr_node_playlist.h"
#include "gui_nodes/zr_node_slider_knob.h"
#include "gui_nodes/zr_node_text.h"
#include "main_dj/audio_device_choice.h"
#include "main_dj/engine_objects.h"
#include "main_dj/language_file.h"
#include "main_dj/settings_keys.h"
#include "main_dj/shell_folders.h"
#include "main_dj/shell_state.h"
#include "main_dj/skin_choice.h"
#include "main_dj/zr_file_drop_target.h"
#include "main_dj/zr_keyboard_shortcuts.h"
#include "main_dj/zr_main_frame.h"
#include "main_dj/zr_shell.h"
#include "main_dj/zr_shortcut_tables.h"
#include "main_window_rig.h"
#include "opengl_directx/zr_gl_canvases.h"
#include "opengl_directx/zr_video_preview_frame.h"
#include "shell_test_support.h"
#include "soundio/audio_device_table.h"
#include "soundio/zr_audio_io.h"
#include "soundio/zr_audio_multi_output.h"
#include "support/display_required.h"
#include "support/log_capture.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using orvel_test::LogCapture;
using orvel_test::pumpUntil;

namespace {

std::string readAll(const std::string& path) {
  return fs::exists(path) ? orvel_test::readFile(path) : std::string();
}

class EngineStart : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!orvel_test::ensureToolkitForRenderThread()) ORVEL_SKIP_WITHOUT_DISPLAY() << "no display";
    box = std::make_unique<orvel_test::ShellSandbox>(false);
    // No sound card: the system is not asked, only our own devices exist.
    ZRBuiltInAudioDevices devices;
    devices.systemDevices = false;
    setBuiltInAudioDevices(devices);
    ASSERT_TRUE(InitializeApplicationFolders("/nowhere/orvel"));
    ASSERT_TRUE(LoadLanguageFileOrShowLanguageSelector());
  }
  void TearDown() override {
    close();
    setBuiltInAudioDevices(ZRBuiltInAudioDevices{});
    box.reset();
  }

  void start() {
    frame = new ZRMainFrame("Orvel", wxPoint(50, 50), wxSize(100, 100), true, initApp, deinitApp);
    alive = frame;
  }
  // The close the user confirmed: the whole shut-down, then the window goes.
  void close() {
    if (!alive) return;
    alive->Close(true);
    pumpUntil([this] { return !alive && MainFrame1 == nullptr; }, 10000);
  }
  uint64_t skinFrames() const {
    ZRVideoPreviewFrame* window = alive ? alive->getRenderWindow() : nullptr;
    return window != nullptr ? window->getSkinCanvas()->getFrameCount() : 0;
  }
  unsigned long skinWindow() const {
    ZRVideoPreviewFrame* window = alive ? alive->getRenderWindow() : nullptr;
    return window != nullptr ? window->getSkinCanvas()->GetXWindow() : 0;
  }
  std::string data(const std::string& relative) const { return box->data() + relative; }

  std::unique_ptr<orvel_test::ShellSandbox> box;
  ZRMainFrame* frame = nullptr;
  wxWeakRef<ZRMainFrame> alive;
};

TEST_F(EngineStart, TheDefaultSkinDrawsTheGuiTickRunsAndNullOutputPlays) {
  LogCapture log;
  start();
  EXPECT_EQ(theShell().MainFrame, frame);
  EXPECT_TRUE(theShell().appCompletelyLoaded.load());
  EXPECT_TRUE(log.contains("dbg13 (init finished ok)"));
  EXPECT_EQ(frame->getNodeManager()->getSkinPath().getNameAndExt().utf8(), "orvel.xml");
  // The engine exists: two decks, the mixer with its 12 indexed channels, the sound output.
  ASSERT_NE(theEngine().decks[0], nullptr);
  ASSERT_NE(theEngine().decks[1], nullptr);
  ASSERT_NE(theEngine().mixer, nullptr);
  EXPECT_EQ(theEngine().mixer->GetChannelCount(), 12);
  EXPECT_EQ(theEngine().previewPlayerChIndex, 2);
  EXPECT_EQ(theEngine().fillerPlayerChIndex, 3);
  ASSERT_NE(theEngine().audioOutput, nullptr);
  ASSERT_NE(theEngine().audioOutput->getDevice(), nullptr);
  EXPECT_EQ(theEngine().audioOutput->getDevice()->getDeviceIndex(),
            getAudioDeviceIndexFromName("Null output"));
  EXPECT_EQ(log.count("'Null output'"), 1);

  // The render thread draws the skin and ticks the GUI before its frames.
  ASSERT_TRUE(pumpUntil([&] { return skinFrames() >= 5 && theShell().engineGuiTicks.load() >= 5; }, 20000))
      << "frames " << skinFrames() << ", ticks " << theShell().engineGuiTicks.load();
  bool drawn = false;
  for (int y = 20; y < 700 && !drawn; y += 40) {
    for (int x = 20; x < 1260 && !drawn; x += 40) {
      const unsigned long pixel = orvel_test::windowPixel(skinWindow(), x, y);
      drawn = pixel != 0 && pixel != ~0ul;
    }
  }
  EXPECT_TRUE(drawn) << "the skin canvas is black";

  close();
  EXPECT_EQ(theShell().MainFrame, nullptr);
  EXPECT_EQ(theEngine().mixer, nullptr);
  EXPECT_EQ(theEngine().decks[0], nullptr);
  EXPECT_TRUE(log.contains("UninitializeApplication finished ok"));
  EXPECT_NE(readAll(data("Settings/preferences.xml")).find("\"UserInterface\" value=\"Orvel\""),
            std::string::npos);
  const std::string library = readAll(data("Database/database.xml"));
  EXPECT_NE(library.find("<list name=\"History\""), std::string::npos) << library;
  for (const char* file :
       {"Database/favorites.xml", "Database/columns_currentlist.xml", "Database/columns_sidelist.xml",
        "Settings/shortcuts_kb.xml", "Settings/shortcuts_midi.xml"}) {
    EXPECT_TRUE(fs::is_regular_file(data(file))) << file;
  }
}

// A first start gives the DJ the shipped keyboard shortcuts: every key of the file is held by the skin's
// control it names (shown in its hint, and saved again at the close), a key typed while the track table
// has the keyboard reaches its control, and Space still goes to the search field.
TEST_F(EngineStart, AFirstStartBindsTheShippedKeysToTheSkinsControls) {
  const std::string file = readAll(data("Settings/shortcuts_kb.xml"));
  ASSERT_FALSE(file.empty()) << "no default shortcuts in Settings";
  start();
  ZRNodeManager& manager = *frame->getNodeManager();
  const std::regex element(
      R"re(<shortcut_kb action="([a-z0-9_]+)"(?: deck="([01])")?[^>]*>([^]*?)</shortcut_kb>)re");
  const std::regex keyLine(R"re(<key code="([0-9]+)" shift="([0-9]+)")re");
  int keys = 0;
  for (std::sregex_iterator e(file.begin(), file.end(), element), end; e != end; ++e) {
    const std::string action = (*e)[1];
    const int deck = (*e)[2].matched ? std::stoi((*e)[2]) : -1;
    const int id = GetActionIndex(action.c_str());
    ASSERT_GT(id, 0) << action;
    ZRDrawNode* node = shortcutNode(manager, id, deck);
    ASSERT_NE(node, nullptr) << action << " " << deck;
    EXPECT_TRUE(node->getCanUseLearn()) << action << " " << deck;
    const std::string body = (*e)[3];
    int slot = 0;
    for (std::sregex_iterator k(body.begin(), body.end(), keyLine); k != end; ++k, ++slot, ++keys) {
      int code = -1, modifiers = -1;
      node->getKBShortcut(slot, code, modifiers);
      EXPECT_EQ(code, std::stoi((*k)[1])) << action << " " << deck << " slot " << slot;
      EXPECT_EQ(modifiers, std::stoi((*k)[2])) << action;
      EXPECT_NE(code, ' ') << "Space always goes to the search field";
    }
  }
  EXPECT_GE(keys, 25);
  EXPECT_NE(shortcutNode(manager, ACT_deck_play_pause, 0)->getShortcutsText().utf8().find("Shortcuts: d"),
            std::string::npos);

  // The track table has the keyboard after the start; it passes the key on to the shortcuts.
  auto* crossfader = dynamic_cast<ZRNodeSliderKnob*>(shortcutNode(manager, ACT_crossfader, -1));
  ASSERT_NE(crossfader, nullptr);
  const int centre = crossfader->GetPos();
  manager.actionRouteKeyboard('h', 0);
  EXPECT_GT(crossfader->GetPos(), centre);
  manager.actionRouteKeyboard('g', 0);
  EXPECT_EQ(crossfader->GetPos(), centre);
  manager.actionRouteKeyboard(' ', 0);
  EXPECT_EQ(manager.getKBFocusNode(), shortcutNode(manager, ACT_et_search, -1));

  close();
  EXPECT_NE(readAll(data("Settings/shortcuts_kb.xml")).find("<shortcut_kb action=\"crossfader\" keys=\"2\">"),
            std::string::npos);
}

// A learned MIDI message or a key presses the skin's preferences and close buttons on the render thread;
// their actions work with the toolkit, which must only be called on the main thread.
std::atomic<int> closeQuestions{0};
std::atomic<int> questionsOffTheMainThread{0};
int answerNoAndNoteTheThread(wxDialog&) {
  if (!wxIsMainThread()) ++questionsOffTheMainThread;
  ++closeQuestions;
  return wxID_NO;
}

TEST_F(EngineStart, WindowActionsPressedOnAnotherThreadRunOnTheMainThread) {
  start();
  ASSERT_NE(theShell().preferencesDialog, nullptr);
  setModalRunner(&answerNoAndNoteTheThread);
  std::thread([] {
    FCfgApp(1, 0, -1, nullptr);
    FCloseApp(1, 0, -1, nullptr);
  }).join();
  EXPECT_FALSE(theShell().preferencesDialog->IsShown()) << "shown by the thread that pressed the button";
  EXPECT_EQ(closeQuestions.load(), 0) << "asked on the thread that pressed the button";
  EXPECT_TRUE(pumpUntil([] { return theShell().preferencesDialog->IsShown(); }, 5000));
  EXPECT_TRUE(pumpUntil([] { return closeQuestions.load() == 1; }, 5000));
  EXPECT_EQ(questionsOffTheMainThread.load(), 0);
  setModalRunner(nullptr);
  theShell().preferencesDialog->Hide();
  EXPECT_TRUE(alive) << "the answer was no";
}

// A double click in the track table that opens a dialog (the singer's name) comes while the skin holds
// the mouse for the click: the dialog opens with the capture released and the main window told, and a
// capture the toolkit takes from the skin is answered (unanswered, the toolkit shows an assertion box).
std::atomic<int> dialogsWithTheMouseHeld{0};
int noteTheCaptureAndCancel(wxDialog&) {
  if (wxWindow::GetCapture() != nullptr ||
      (theShell().MainFrame != nullptr && theShell().MainFrame->isMouseCaptured()))
    ++dialogsWithTheMouseHeld;
  return wxID_CANCEL;
}

TEST_F(EngineStart, ADialogOpensWithTheMouseReleasedAndALostCaptureIsAnswered) {
  start();
  ZRVideoPreviewFrame* render = frame->getRenderWindow();
  ASSERT_NE(render, nullptr);
  wxWindow* canvas = render->getSkinCanvas();
  frame->captureMouse();
  ASSERT_TRUE(frame->isMouseCaptured());
  setModalRunner(&noteTheCaptureAndCancel);
  wxDialog dialog(frame, wxID_ANY, "Singer");
  runDialogModal(dialog);
  setModalRunner(nullptr);
  EXPECT_EQ(dialogsWithTheMouseHeld.load(), 0) << "the dialog opened with the mouse held";
  EXPECT_FALSE(frame->isMouseCaptured());

  frame->captureMouse();
  wxMouseCaptureLostEvent lost(canvas->GetId());
  lost.SetEventObject(canvas);
  EXPECT_TRUE(canvas->GetEventHandler()->ProcessEvent(lost)) << "the skin does not answer a lost capture";
  EXPECT_FALSE(frame->isMouseCaptured());
}

TEST_F(EngineStart, ASecondStartFindsWhatTheFirstSaved) {
  start();
  const ZRString song(data("DemoSongs/Night Drive.mp3"));
  ASSERT_GE(ZRDatabase::getInstance()->addFileNow(song, nullptr), 0);
  theEngine().preferences->setValue("RemainingTime", 1, 0, ZRPreferences::NotificationProgram);
  close();
  ASSERT_NE(readAll(data("Database/database.xml")).find("Night Drive.mp3"), std::string::npos);

  // What the next start reads: the same files, loaded into a fresh library and store.
  ZRDatabase library;
  ASSERT_TRUE(library.load(ZRString(data("Database/database.xml")), nullptr, nullptr));
  TZRDatabaseTrack record;
  EXPECT_TRUE(library.getTrackIdOnlyIfFound(-1, song, &record));
  ZRPreferences settings(nullptr, {});
  ASSERT_TRUE(settings.loadAll(data("Settings/preferences.xml").c_str()));
  int remaining = 0;
  EXPECT_TRUE(settings.getValue("RemainingTime", remaining));
  EXPECT_EQ(remaining, 1);
}

TEST_F(EngineStart, LibraryChangesReachTheDiskWithinSecondsWhileTheEngineRuns) {
  start();
  ASSERT_TRUE(theShell().startLoads.library.load());
  const ZRString song(data("DemoSongs/Morning Run.mp3"));
  const auto changed = std::chrono::steady_clock::now();
  ASSERT_GE(ZRDatabase::getInstance()->addFileNow(song, nullptr), 0);
  // A process killed from now on finds the track in database.xml at its next start.
  const bool onDisk = pumpUntil(
      [&] { return readAll(data("Database/database.xml")).find("Morning Run.mp3") != std::string::npos; },
      kLibraryLatestSaveMs + 3000);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - changed).count();
  EXPECT_TRUE(onDisk) << "not saved after " << seconds << " s";
  EXPECT_LE(seconds, kLibraryLatestSaveMs / 1000.0 + 3.0);
}

TEST_F(EngineStart, TheLastSaveHoldsEveryTrackTheLibraryHasAfterTheClose) {
  // Many files queued for the adder just before the close: whatever the adder managed before it was
  // stopped is in the saved file, and nothing is added after the save.
  const std::string folder = box->scratch("incoming");
  fs::create_directories(folder);
  const std::vector<int16_t> second(2 * 44100, 1000);
  for (int i = 0; i < 60; i++) {
    ASSERT_TRUE(orvel_test::writeWav16(folder + "/track" + std::to_string(i) + ".wav", second, 2, 44100));
  }
  start();
  ZRDatabase* library = ZRDatabase::getInstance();
  library->addFolder(ZRString(folder), nullptr, false);
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  close();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ZRDatabase saved;
  ASSERT_TRUE(saved.load(ZRString(data("Database/database.xml")), nullptr, nullptr));
  EXPECT_EQ(saved.getTrackCount(), library->getTrackCount());
  // A later addition is refused.
  library->addFile(ZRString(folder + "/track59.wav"), nullptr);
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_EQ(library->getTrackCount(), saved.getTrackCount());
}

// The texts of the message boxes on screen now.
std::vector<std::string> messagesShown() {
  std::vector<std::string> texts;
  for (wxWindow* window : wxTopLevelWindows) {
    auto* box = dynamic_cast<wxDialog*>(window);
    if (box == nullptr || !box->IsShown()) continue;
    for (wxWindow* child : box->GetChildren()) {
      if (auto* text = dynamic_cast<wxStaticText*>(child)) texts.push_back(text->GetLabel().utf8_string());
    }
  }
  return texts;
}

// A machine without a sound card: the start tells the DJ once, in a box over the main window, that nothing
// can be heard and where the device is chosen. A device of ours chosen on purpose
// ("File output") is no reason to tell anything.
struct NoSoundCard {
  const char* name;
  bool fileOutputChosen;
  size_t boxes;
};

void PrintTo(const NoSoundCard& c, std::ostream* out) {
  *out << c.name;
}

class NoSoundCardStart : public EngineStart, public ::testing::WithParamInterface<NoSoundCard> {};

TEST_P(NoSoundCardStart, TheUserIsToldOnceWhenNothingCanBeHeard) {
  const NoSoundCard& c = GetParam();
  if (c.fileOutputChosen) {
    ZRBuiltInAudioDevices devices;
    devices.systemDevices = false;
    devices.fileOutputPath = box->scratch("File output.wav");
    setBuiltInAudioDevices(devices);
    fs::create_directories(data("Settings"));
    orvel_test::writeFile(data("Settings/preferences.xml"),
                          "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n"
                          "<preferences version=\"100\">\n"
                          "\t<pref name=\"AudioDevice\" value=\"File output\" type=\"3\" />\n"
                          "</preferences>\n");
  }
  start();
  const auto told = [] {
    size_t boxes = 0;
    for (const std::string& text : messagesShown()) boxes += text == kNoSoundDeviceMessage ? 1 : 0;
    return boxes;
  };
  if (c.boxes > 0) {
    EXPECT_TRUE(pumpUntil([&] { return told() > 0; }, 20000)) << ::testing::PrintToString(messagesShown());
  }
  // Nothing more comes once the start is over.
  pumpUntil([] { return false; }, 500);
  EXPECT_EQ(told(), c.boxes) << ::testing::PrintToString(messagesShown());
}

INSTANTIATE_TEST_SUITE_P(Devices, NoSoundCardStart,
                         ::testing::Values(NoSoundCard{"NullOutputForWantOfAny", false, 1},
                                           NoSoundCard{"FileOutputChosen", true, 0}),
                         [](const ::testing::TestParamInfo<NoSoundCard>& info) { return info.param.name; });

// A library file that cannot be read whole: the start reads what it can, tells the user once in a box over
// the main window what was lost and where the original is, and the close saves the session where the
// next start finds it.
struct DamagedLibrary {
  const char* name;
  bool folderInItsPlace;  // else one byte of one path is not UTF-8
  int tracks;             // what the start reads
  const char* told;
};

void PrintTo(const DamagedLibrary& c, std::ostream* out) {
  *out << c.name;
}

class DamagedLibraryStart : public EngineStart, public ::testing::WithParamInterface<DamagedLibrary> {};

TEST_P(DamagedLibraryStart, TheUserIsToldOnceAndWhatCanBeReadIsLoaded) {
  const DamagedLibrary& c = GetParam();
  const std::string file = data("Database/database.xml");
  {
    ZRDatabase library;
    for (const char* name : {"One", "Two", "Three"}) {
      TZRDatabaseTrack track;
      track.tags[kTagFileName] = ZRString(std::string("/music/Caf_/") + name + ".mp3");
      track.tags[kTagTitle] = ZRString(name);
      library.addOrUpdate(&track);
    }
    ASSERT_TRUE(library.save(ZRString(c.folderInItsPlace ? file + ".bak" : file), true));
  }
  std::string original;
  if (c.folderInItsPlace) {
    fs::create_directory(file);
  } else {
    original = readAll(file);
    const size_t at = original.find("Caf_/Two");
    ASSERT_NE(at, std::string::npos);
    original[at + 3] = '\xE9';  // Latin-1
    orvel_test::writeFile(file, original);
  }

  start();
  ASSERT_TRUE(pumpUntil([] { return theShell().startLoads.library.load(); }, 20000));
  EXPECT_EQ(ZRDatabase::getInstance()->getTrackCount(), c.tracks);
  const auto told = [&] {
    std::vector<std::string> texts;
    for (const std::string& text : messagesShown()) {
      if (text.find(c.told) != std::string::npos) texts.push_back(text);
    }
    return texts;
  };
  EXPECT_TRUE(pumpUntil([&] { return !told().empty(); }, 20000)) << ::testing::PrintToString(messagesShown());
  // Nothing more comes once the start is over.
  pumpUntil([] { return false; }, 500);
  ASSERT_EQ(told().size(), 1u) << ::testing::PrintToString(messagesShown());
  std::string keptAs;
  for (const auto& entry : fs::directory_iterator(data("Database"))) {
    if (entry.path().filename().string().rfind("database.xml.unreadable-", 0) == 0) keptAs = entry.path();
  }
  if (c.folderInItsPlace) {
    // Nothing is moved; the session goes to the backup's place, and the box says where.
    EXPECT_TRUE(keptAs.empty()) << keptAs;
    EXPECT_NE(told()[0].find(file + ".bak"), std::string::npos) << told()[0];
  } else {
    ASSERT_FALSE(keptAs.empty());
    EXPECT_EQ(readAll(keptAs), original);
    EXPECT_NE(told()[0].find(keptAs), std::string::npos) << told()[0];
  }

  // The close saves the session where the next start reads it; the original stays as it was.
  close();
  ZRDatabase next;
  ASSERT_TRUE(next.load(ZRString(file), nullptr, nullptr));
  EXPECT_EQ(next.getTrackCount(), c.tracks);
  if (!keptAs.empty()) {
    EXPECT_EQ(readAll(keptAs), original);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, DamagedLibraryStart,
    ::testing::Values(DamagedLibrary{"OneByteNotUtf8", false, 2, "1 track could not be read"},
                      DamagedLibrary{"AFolderInItsPlace", true, 3, "is not a file"}),
    [](const ::testing::TestParamInfo<DamagedLibrary>& info) { return info.param.name; });

TEST_F(EngineStart, ATrackLoadedThroughTheEngineShowsItsTitleAndTimeOnTheSkin) {
  start();
  ZRNodeManager* manager = frame->getNodeManager();
  auto caption = [&](const char* action, int deck) {
    auto* text = dynamic_cast<ZRNodeText*>(manager->getNode(action, deck));
    return text != nullptr ? text->getCaption().utf8() : std::string("<no node>");
  };
  FDeck_LoadFile(ZRString(data("DemoSongs/Night Drive.mp3")), ZRString(), nullptr, 0, 0.0f);
  // The render thread's tick brings the deck's state to its captions.
  EXPECT_TRUE(pumpUntil(
      [&] {
        return caption("deck_titlename", 0).find("Night Drive") != std::string::npos &&
               !caption("deck_remained", 0).empty() && caption("deck_remained", 0) != "00:00.0";
      },
      20000))
      << "title '" << caption("deck_titlename", 0) << "', remaining '" << caption("deck_remained", 0) << "'";
  EXPECT_EQ(caption("deck_titlename", 1).find("Night Drive"), std::string::npos);
}

}  // namespace

TEST_F(EngineStart, AFolderDroppedOnTheWindowIsAddedToTheTrackTable) {
  const std::string folder = box->scratch("dropped/inner");
  fs::create_directories(folder);
  const std::vector<int16_t> second(2 * 44100, 1000);
  for (const char* name : {"/a.wav", "/b.wav"})
    ASSERT_TRUE(orvel_test::writeWav16(folder + name, second, 2, 44100));
  ASSERT_TRUE(orvel_test::writeWav16(box->scratch("dropped") + "/c.wav", second, 2, 44100));
  start();
  auto* playlist = dynamic_cast<ZRNodePlaylist*>(frame->getNodeManager()->getNode("playlist", -1));
  ASSERT_NE(playlist, nullptr);
  const auto droppedRows = [&] {
    ZRList* list = playlist->getList();
    int found = 0;
    TZRListTrack row;
    TZRDatabaseTrack track;
    for (int i = 0; list != nullptr && i < list->getCount(); ++i) {
      if (list->getRowDataFull(i, &row, &track) &&
          track.tags[kTagFileName].utf8().find("/dropped/") != std::string::npos)
        ++found;
    }
    return found;
  };
  ASSERT_TRUE(pumpUntil([&] { return playlist->getList() != nullptr; }, 20000));
  // The toolkit's drop target of the window, as a drop from the desktop reaches it.
  ZRFileDropTarget target(&frame->getFileDropCallbacks());
  wxArrayString files;
  files.Add(wxString::FromUTF8(box->scratch("dropped").c_str()));
  EXPECT_TRUE(target.OnDropFiles(2, 2, files));
  EXPECT_TRUE(pumpUntil([&] { return droppedRows() == 3; }, 20000)) << droppedRows();
}
