// The user's overlays in the shell: the overlay-file drop-down switches files only when one loads, a file
// that did not load is never written over at shut-down, and the overlay switch is kept.

#include "main_dj/overlay_actions.h"

#include <gtest/gtest.h>

#include "actions_dj/zr_engine.h"
#include "common/zr_preferences.h"
#include "main_dj/action_functions.h"
#include "main_dj/zr_shell.h"
#include "shell_engine_rig.h"
#include "support/log_capture.h"
#include "support/test_support.h"
#include "video_mixing/zr_simple_overlays.h"

namespace {

using orvel_test::readFile;
using orvel_test::writeFile;

// A complete overlays document with one enabled text overlay named Good; the tests expect it to
// load as exactly one item.
constexpr const char* kGood =
    "<overlays version=\"1\">\n<overlay index=\"1\" enabled=\"1\" type=\"text\" nametext=\"Good\" />\n"
    "</overlays>\n";
// The text stops inside an attribute value, so the file cannot be parsed and serves as a file that
// does not load.
constexpr const char* kBroken = "<overlays version=\"1\">\n<overlay index=\"1\" nametext=\"cut";

using OverlayActions = orvel_test::ShellRigTest;

// Reads a preference as UTF-8 and returns an empty string when the engine has no preferences or
// the key is unset, so a missing value never equals a path.
std::string setting(const char* key) {
  ZRString value;
  return theEngine().preferences != nullptr && theEngine().preferences->getValue(key, &value) ? value.utf8()
                                                                                              : std::string();
}

// Gives the path's position in the shell's overlay file list, which is the index the drop-down
// passes to its callback, or -1 when the path is not listed.
int indexOf(const std::string& path) {
  for (size_t i = 0; i < theShell().overlaysFiles.size(); ++i)
    if (theShell().overlaysFiles[i].utf8() == path) return static_cast<int>(i);
  return -1;
}

TEST_F(OverlayActions, TheDropDownSwitchesOnlyToAFileThatLoads) {
  ASSERT_EQ(rig->start(), 1);
  ZRActionCallback onChange = actionFunction("FVideoOverlaysOnChange");
  ASSERT_NE(onChange, nullptr);
  // The name lookup must return the very function under test, not another handler registered under
  // that name.
  ASSERT_EQ(onChange, &FVideoOverlaysOnChange);
  const std::string folder = theShell().theOverlaysDir.utf8();
  const std::string good = folder + "good.xml", broken = folder + "broken.xml";
  ASSERT_TRUE(writeFile(good, kGood));
  ASSERT_TRUE(writeFile(broken, kBroken));
  // Rescans the overlays folder so both new files are in the list before their indices are taken.
  refreshVideoOverlaysFiles(theShell().theOverlaysDir, true);
  ASSERT_GE(indexOf(good), 0);
  ASSERT_GE(indexOf(broken), 0);

  orvel_test::LogCapture log;
  onChange(indexOf(good), 0, -1, nullptr);
  EXPECT_EQ(setting("CurrentOverlaysFilename"), good);
  ASSERT_EQ(simpleOverlays.getTotalItems(), 1);
  EXPECT_EQ(simpleOverlays.getItem(0)->nametext, ZRString("Good"));

  // Choosing the broken file still logs the call, but the setting and the loaded item stay those
  // of the good file.
  onChange(indexOf(broken), 0, -1, nullptr);
  EXPECT_TRUE(log.contains("FVideoOverlaysOnChange param="));
  EXPECT_EQ(setting("CurrentOverlaysFilename"), good) << "a file that did not load is not the file in use";
  ASSERT_EQ(simpleOverlays.getTotalItems(), 1);
  EXPECT_EQ(simpleOverlays.getItem(0)->nametext, ZRString("Good"));
  // An index equal to the list's size is one past the end and must change nothing.
  onChange(static_cast<int>(theShell().overlaysFiles.size()), 0, -1, nullptr);  // past the list: nothing
  EXPECT_EQ(setting("CurrentOverlaysFilename"), good);
}

TEST_F(OverlayActions, AFileThatDidNotLoadIsNeverWrittenOver) {
  ASSERT_EQ(rig->start(), 1);
  const std::string broken = theShell().theOverlaysDir.utf8() + "mine.xml";
  ASSERT_TRUE(writeFile(broken, kBroken));
  theEngine().preferences->setValue("CurrentOverlaysFilename", broken.c_str(), 0,
                                    ZRPreferences::NotificationProgram);
  simpleOverlays.clear();
  // One item is put in memory so the test can see that a failed load leaves it in place.
  simpleOverlays.add(true, -1);
  loadOverlaysAtStart();
  EXPECT_EQ(simpleOverlays.getTotalItems(), 1);
  // The file named in the setting did not load, so saving at shut-down must leave it exactly as
  // written.
  saveOverlaysAtShutDown();
  EXPECT_EQ(readFile(broken), kBroken);

  // Mended by hand, it loads and is saved again.
  ASSERT_TRUE(writeFile(broken, kGood));
  // A successful explicit load makes the file a save target again.
  ASSERT_TRUE(loadOverlaysFile(ZRString(broken), ZRString()));
  simpleOverlays.getItem(0)->nametext = "Changed";
  saveOverlaysAtShutDown();
  EXPECT_NE(readFile(broken).find("nametext=\"Changed\""), std::string::npos);
}

TEST_F(OverlayActions, TheFirstStartLoadsTheShippedListAndTheSwitchIsKept) {
  ASSERT_EQ(rig->start(), 1);
  const std::string shipped = theShell().theOverlaysDir.utf8() + "default.xml";
  // Copies the shipped list from the source tree into the overlays folder, where the first start
  // looks for it.
  ASSERT_TRUE(writeFile(shipped, readFile(orvel_test::sourceFile("resources/overlays/default.xml"))));
  simpleOverlays.clear();
  loadOverlaysAtStart();
  EXPECT_EQ(currentOverlaysFile().utf8(), shipped);
  ASSERT_EQ(simpleOverlays.getTotalItems(), 2);
  EXPECT_EQ(simpleOverlays.getItem(0)->nametext, ZRString("Orvel"));
  EXPECT_GE(indexOf(shipped), 0);

  ZRActionCallback visible = actionFunction("setVisibleVideoOverlays");
  ASSERT_EQ(visible, &setVisibleVideoOverlays);
  // The first argument is the switch state, stored as CurrentOverlaysVisible; checking both 0 and
  // 1 shows the value really follows the call.
  visible(0, 0, -1, nullptr);
  int stored = -1;
  ASSERT_TRUE(theEngine().preferences->getValue("CurrentOverlaysVisible", stored));
  EXPECT_EQ(stored, 0);
  visible(1, 0, -1, nullptr);
  ASSERT_TRUE(theEngine().preferences->getValue("CurrentOverlaysVisible", stored));
  EXPECT_EQ(stored, 1);
}

}  // namespace
