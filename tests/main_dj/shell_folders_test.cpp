// Start-up's folders: the data folder and its subfolders made with their parents, the default content copied
// into empty content folders at every start, the one message when the data folder cannot be made, and the
// application folder chosen by where the language files are.

#include "main_dj/shell_folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "common/shell_hooks.h"
#include "common/zr_files.h"
#include "main_dj/shell_state.h"
#include "main_dj/zr_shell.h"
#include "main_window_rig.h"
#include "shell_test_support.h"
#include "support/display_required.h"
#include "support/log_capture.h"

namespace fs = std::filesystem;
using orvel_test::LogCapture;
using orvel_test::ShellSandbox;

namespace {

const char* kSubfolders[] = {"Database", "Settings", "Controllers", "Skins",     "Samples",
                             "Shaders",  "Stripes",  "Overlays",    "DemoSongs", "Recordings"};

// Default content in every resource folder the shell copies from.
void writeDefaultContent(const ShellSandbox& box) {
  // One file at the top and one in a subfolder. snare.wav landing in Samples/bank/ shows that the
  // samples copy descends into subfolders.
  box.writeResource("samples/kick.wav", "kick");
  box.writeResource("samples/bank/snare.wav", "snare");
  box.writeResource("demo_songs/demo.mp3", "demo");
  box.writeResource("overlays/default.xml", "<overlays version=\"1\"/>");
  box.writeResource("shaders/glsl/plasma.frag", "void main() {}");
  // The shortcuts file has no content folder of its own. It is expected in Settings, and only
  // while the user has none there (see the test at 242).
  box.writeResource("shortcuts/shortcuts_kb.xml", "default keys");
}

// A member sandbox means each test starts from its own empty home, data and resource folders. The
// default content is written before the test body runs.
class ShellFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!orvel_test::ensureToolkitForRenderThread()) ORVEL_SKIP_WITHOUT_DISPLAY() << "no display";
    writeDefaultContent(box);
  }
  ShellSandbox box;
};

}  // namespace

TEST_F(ShellFolders, FirstStartWithAnEmptyHomeMakesEveryFolderAndCopiesTheContent) {
  // The capture starts before the call, so every line the first start logs is counted. Each copy
  // is logged once per folder, not once per file: samples holds two files yet yields one "copying
  // samples".
  LogCapture log;
  // No Documents folder either: it is made with the data folder.
  ASSERT_FALSE(fs::exists(box.home() + "/Documents"));
  // No languages folder sits beside "/nowhere/orvel", so the application folder falls back to the
  // resources (compare the test at 296).
  EXPECT_TRUE(InitializeApplicationFolders("/nowhere/orvel"));

  // This counts as a first run because the data folder did not exist before the call.
  EXPECT_TRUE(theShell().isFirstRun.load());
  EXPECT_EQ(theShell().theAppDataDir.utf8(), box.data());
  for (const char* sub : kSubfolders) EXPECT_TRUE(fs::is_directory(box.data() + sub)) << sub;
  EXPECT_EQ(theShell().theSettingsDir.utf8(), box.data() + "Settings/");
  EXPECT_EQ(GetSamplesDir().utf8(), box.data() + "Samples/");
  EXPECT_EQ(theShell().UsrHomeDir.utf8(), box.home() + "/");

  EXPECT_EQ(orvel_test::readFile(box.data() + "Samples/kick.wav"), "kick");
  EXPECT_EQ(orvel_test::readFile(box.data() + "Samples/bank/snare.wav"), "snare");
  EXPECT_EQ(orvel_test::readFile(box.data() + "DemoSongs/demo.mp3"), "demo");
  EXPECT_TRUE(fs::exists(box.data() + "Overlays/default.xml"));
  EXPECT_TRUE(fs::exists(box.data() + "Shaders/plasma.frag"));
  for (const char* line : {"copying samples", "copying demo_songs", "copying overlays", "copying shaders"}) {
    EXPECT_EQ(log.count(line), 1) << line;
  }
  EXPECT_FALSE(log.contains("Cannot create"));
}

// A ".gitkeep" is skipped both at the top of the shaders source and inside a samples subfolder.
// The real files next to each one are still copied.
TEST_F(ShellFolders, TheRepositoryPlaceholderIsNotCopiedAsContent) {
  // An otherwise empty resource folder keeps a ".gitkeep" in the repository, at any depth.
  box.writeResource("shaders/glsl/.gitkeep", "");
  box.writeResource("samples/bank/.gitkeep", "");
  ASSERT_TRUE(InitializeApplicationFolders("/nowhere/orvel"));
  EXPECT_FALSE(fs::exists(box.data() + "Shaders/.gitkeep"));
  EXPECT_FALSE(fs::exists(box.data() + "Samples/bank/.gitkeep"));
  EXPECT_TRUE(fs::exists(box.data() + "Shaders/plasma.frag"));
  EXPECT_EQ(orvel_test::readFile(box.data() + "Samples/bank/snare.wav"), "snare");
}

// The first call fills the folders. The second finds files already in them, so it copies nothing
// and overwrites neither the user's sample nor the database.
TEST_F(ShellFolders, SecondStartReusesTheFoldersAndKeepsTheUsersFiles) {
  ASSERT_TRUE(InitializeApplicationFolders("/nowhere/orvel"));
  orvel_test::writeFile(box.data() + "Samples/kick.wav", "my own kick");
  orvel_test::writeFile(box.data() + "Database/database.xml", "<database/>");

  LogCapture log;
  EXPECT_TRUE(InitializeApplicationFolders("/nowhere/orvel"));
  EXPECT_FALSE(theShell().isFirstRun.load());
  EXPECT_FALSE(log.contains("copying"));
  EXPECT_EQ(orvel_test::readFile(box.data() + "Samples/kick.wav"), "my own kick");
  EXPECT_EQ(orvel_test::readFile(box.data() + "Database/database.xml"), "<database/>");
}

// Samples still holds bank/snare.wav, yet it is filled again. So emptiness is judged only by files
// directly in the folder. Overlays kept default.xml, so it logs no copy.
TEST_F(ShellFolders, AnEmptiedContentFolderIsFilledAgain) {
  ASSERT_TRUE(InitializeApplicationFolders("/nowhere/orvel"));
  // Samples holds only a subfolder now (which does not count as content); DemoSongs is gone entirely.
  fs::remove(box.data() + "Samples/kick.wav");
  fs::remove_all(box.data() + "DemoSongs");

  LogCapture log;
  EXPECT_TRUE(InitializeApplicationFolders("/nowhere/orvel"));
  EXPECT_FALSE(theShell().isFirstRun.load());
  EXPECT_EQ(orvel_test::readFile(box.data() + "Samples/kick.wav"), "kick");
  EXPECT_EQ(orvel_test::readFile(box.data() + "DemoSongs/demo.mp3"), "demo");
  EXPECT_EQ(log.count("copying samples"), 1);
  EXPECT_EQ(log.count("copying demo_songs"), 1);
  EXPECT_EQ(log.count("copying overlays"), 0);
}

// The shortcuts file is copied only while Settings/shortcuts_kb.xml is missing. Its contents are
// never inspected, so a file that binds nothing also blocks the copy.
TEST_F(ShellFolders, TheDefaultKeysAreCopiedOnlyWhileTheUserHasNoKeyboardShortcuts) {
  ASSERT_TRUE(InitializeApplicationFolders("/nowhere/orvel"));
  EXPECT_EQ(orvel_test::readFile(box.data() + "Settings/shortcuts_kb.xml"), "default keys");
  // The user's own file, even one that binds nothing, stays.
  orvel_test::writeFile(box.data() + "Settings/shortcuts_kb.xml", "<settings version=\"2\">\n</settings>\n");
  LogCapture log;
  ASSERT_TRUE(InitializeApplicationFolders("/nowhere/orvel"));
  EXPECT_FALSE(log.contains("copying shortcuts"));
  EXPECT_EQ(orvel_test::readFile(box.data() + "Settings/shortcuts_kb.xml"),
            "<settings version=\"2\">\n</settings>\n");
  // Removing the file is enough for the next start to copy the defaults again.
  fs::remove(box.data() + "Settings/shortcuts_kb.xml");
  ASSERT_TRUE(InitializeApplicationFolders("/nowhere/orvel"));
  EXPECT_EQ(orvel_test::readFile(box.data() + "Settings/shortcuts_kb.xml"), "default keys");
}

// The call returns false but logs instead of stopping. It emits exactly one message, and no
// copying is attempted into folders that could not be made.
TEST_F(ShellFolders, ADataFolderThatCannotBeMadeIsReportedOnceAndTheStartGoesOn) {
  // A file stands where the Documents folder would be.
  orvel_test::writeFile(box.home() + "/Documents", "not a folder");
  LogCapture log;
  EXPECT_FALSE(InitializeApplicationFolders("/nowhere/orvel"));
  EXPECT_EQ(
      log.count("Cannot create the application data folder. Please make sure you have write permissions."),
      1);
  EXPECT_TRUE(log.contains("Halden-Orvel"));
  // Nothing is copied into folders that do not exist.
  EXPECT_FALSE(log.contains("copying"));
}

// A blocked subfolder reuses the data folder's message, once, and adds the subfolder's name.
TEST_F(ShellFolders, ASubfolderThatCannotBeMadeIsReportedOnce) {
  ASSERT_TRUE(InitializeApplicationFolders("/nowhere/orvel"));
  fs::remove_all(box.data() + "Stripes");
  orvel_test::writeFile(box.data() + "Stripes", "in the way");
  LogCapture log;
  EXPECT_FALSE(InitializeApplicationFolders("/nowhere/orvel"));
  EXPECT_EQ(log.count("Cannot create the application data folder"), 1);
  EXPECT_TRUE(log.contains("Stripes"));
}

// isFirstRun follows the data folder alone, so remaking a deleted subfolder does not count as a
// first start.
TEST_F(ShellFolders, ADeletedSubfolderIsMadeAgainWithoutAFirstRun) {
  ASSERT_TRUE(InitializeApplicationFolders("/nowhere/orvel"));
  fs::remove_all(box.data() + "Recordings");
  EXPECT_TRUE(InitializeApplicationFolders("/nowhere/orvel"));
  EXPECT_FALSE(theShell().isFirstRun.load());
  EXPECT_TRUE(fs::is_directory(box.data() + "Recordings"));
}

// The documents folder is read from the user-dirs file, with $HOME replaced by the sandbox home.
// The data folder is that folder plus "Halden-Orvel/".
TEST_F(ShellFolders, TheDocumentsFolderOfTheUserFoldersFileIsUsed) {
  fs::create_directories(box.home() + "/.config");
  orvel_test::writeFile(box.home() + "/.config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Papers/Mine\"\n");
  EXPECT_TRUE(InitializeApplicationFolders("/nowhere/orvel"));
  EXPECT_EQ(theShell().theAppDataDir.utf8(), box.home() + "/Papers/Mine/Halden-Orvel/");
  EXPECT_TRUE(fs::is_directory(box.home() + "/Papers/Mine/Halden-Orvel/Settings"));
}

TEST_F(ShellFolders, TheApplicationFolderIsWhereTheLanguageFilesAre) {
  const std::string executable = box.scratch("bin");
  fs::create_directories(executable);
  // Only the resources have languages: they are the application folder.
  ASSERT_TRUE(InitializeApplicationFolders((executable + "/orvel").c_str()));
  // GetAppDir() carries no trailing separator while box.resources() does, hence the added "/".
  EXPECT_EQ(GetAppDir().utf8() + "/", box.resources());

  // The executable's folder wins over the resources.
  fs::create_directories(executable + "/languages");
  // A languages folder beside the executable now outranks the resources.
  ASSERT_TRUE(InitializeApplicationFolders((executable + "/orvel").c_str()));
  EXPECT_EQ(GetAppDir().utf8(), executable);

  // The working folder wins over both.
  fs::create_directories(box.work() + "/languages");
  ASSERT_TRUE(InitializeApplicationFolders((executable + "/orvel").c_str()));
  // Precedence, highest first: the working folder, then the executable's folder, then the
  // resources.
  EXPECT_EQ(GetAppDir().utf8(), fs::current_path().string());
}

TEST(ShellResourceFolders, SubPathsAreJoinedWithOneSeparator) {
  ShellSandbox box;
  const std::string base = box.resources();
  EXPECT_EQ(getResourcesDir("").utf8(), base);
  EXPECT_EQ(getResourcesDir("languages").utf8(), base + "languages/");
  // A leading separator is dropped and a trailing one added: "/shaders/glsl" becomes base +
  // "shaders/glsl/".
  EXPECT_EQ(getResourcesDir("/shaders/glsl").utf8(), base + "shaders/glsl/");
  EXPECT_EQ(getResourcesDir("images/").utf8(), base + "images/");
  // A one-character piece (only a separator once trimmed) adds nothing.
  EXPECT_EQ(getResourcesDir("/").utf8(), base);
}

TEST(ShellCommandLine, RunFromIDEIsNotedAndLogged) {
  LogCapture log;
  // Setting the flag to true logs once. The false call resets the shared shell state, so later
  // tests do not see runFromIDE set.
  setRunFromIDE(true);
  EXPECT_TRUE(theShell().runFromIDE.load());
  EXPECT_EQ(log.count("runFromIDE"), 1);
  setRunFromIDE(false);
  EXPECT_FALSE(theShell().runFromIDE.load());
}
