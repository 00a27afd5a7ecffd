// The skin as a setting: the catalogue of the skin folders, the default skin for the display, a skin change
// that keeps each skin's panel sizes, an unknown skin falling back to the default, the scripts' partial names
// and node ids.

#include <gtest/gtest.h>

#include "actions_dj/skin/zr_library_layout.h"
#include "common/action_ids.h"
#include "common/zr_preferences.h"
#include "gui/zr_draw_node.h"
#include "main_dj/zr_shell.h"
#include "main_window_rig.h"
#include "shell_engine_rig.h"
#include "support/image_fixtures.h"
#include "support/log_capture.h"

using orvel_test::LogCapture;
using orvel_test::ShellRig;
using orvel_test::ShellSandbox;
using orvel_test::writeFile;

namespace {

// A skin of the catalogue with the library's panels: the browser, its splitter, the track table, the
// list splitter and the side list, side by side; and a script element "_play".
std::string panelSkin(const std::string& name, int width, int height, const std::string& image,
                      int browserWidth) {
  const std::string size =
      " screenwidth=\"" + std::to_string(width) + "\" screenheight=\"" + std::to_string(height);
  auto element = [](const char* tag, const char* action, int x, int w) {
    return std::string("<") + tag + " action=\"" + action + "\" posx=\"" + std::to_string(x) +
           "\" posy=\"10\" width=\"" + std::to_string(w) + "\" height=\"100\"/>\n";
  };
  return "<?xml version=\"1.0\"?>\n<skin targetversion=\"3\" skinname=\"" + name + "\"" + size +
         "\">\n<aspectratios_supported>\n<aspectratio_supported name=\"wide\" aspectratio=\"1.6\">\n"
         "<image name=\"" +
         image + "\" resolutionx=\"" + std::to_string(width) + "\" resolutiony=\"" + std::to_string(height) +
         "\" images=\"1\"/>\n</aspectratio_supported>\n</aspectratios_supported>\n"
         "<window action=\"main\">\n" +
         element("browser", "browser", 0, browserWidth) + element("image", "img_splitter_browser", 200, 4) +
         element("list", "playlist", 204, 200) + element("image", "img_splitter_list", 404, 4) +
         element("list", "sidelist", 408, 100) + element("button", "_play", 1, 5) + "</window>\n</skin>\n";
}

// The same panels in a skin laid out by constraints: the browser and the side list keep their own widths
// (browserWidth and 320), the track table between them takes what the window leaves.
std::string constraintPanelSkin(const std::string& name, int width, int height, const std::string& image) {
  const std::string size =
      " screenwidth=\"" + std::to_string(width) + "\" screenheight=\"" + std::to_string(height);
  auto element = [](const char* tag, const char* action, int w, int hug) {
    const std::string h = std::to_string(hug);
    return std::string("<") + tag + " action=\"" + action + "\" width=\"" + std::to_string(w) +
           "\" height=\"100\" pCHh=\"" + h + "\" pCRh=\"" + h + "\" pCHv=\"1\" pCRv=\"1\"" +
           (std::string(tag) == "image" ? " issplitter=\"yes\"" : "") + "/>\n";
  };
  return "<?xml version=\"1.0\"?>\n<skin targetversion=\"3\" skinname=\"" + name + "\"" + size +
         "\" useconstraints=\"yes\">\n<aspectratios_supported>\n<aspectratio_supported name=\"wide\" "
         "aspectratio=\"1.6\">\n<image name=\"" +
         image + "\" resolutionx=\"" + std::to_string(width) + "\" resolutiony=\"" + std::to_string(height) +
         "\" images=\"1\"/>\n</aspectratio_supported>\n</aspectratios_supported>\n"
         "<window action=\"main\" stack_axis=\"Horizontal\" stack_distribution=\"Fill\" "
         "stack_alignment=\"Fill\" stack_spacing=\"0\" pCHh=\"1\" pCRh=\"1\" pCHv=\"1\" pCRv=\"1\">\n" +
         element("browser", "browser", 200, 750) + element("image", "img_splitter_browser", 6, 750) +
         element("list", "playlist", 300, 1) + element("image", "img_splitter_list", 6, 750) +
         element("list", "sidelist", 320, 750) + "</window>\n</skin>\n";
}

// The library as a constraint skin draws it: the browser inside a panel (a background tied to the panel's
// edges, the browser inset by 4), the browser's splitter, a column of the track table under a row with a
// tool button toolWidth wide, the list splitter and the side list. At 960 points: panel 0..208, track table
// 214..634, side list 640..960.
std::string panelledLibrarySkin(const std::string& image, int toolWidth) {
  auto priorities = [](int h) {
    return " pCHh=\"" + std::to_string(h) + "\" pCRh=\"" + std::to_string(h) + "\" pCHv=\"1\" pCRv=\"1\"";
  };
  auto stack = [&](const char* axis, int h) {
    return std::string(" stack_axis=\"") + axis +
           "\" stack_distribution=\"Fill\" stack_alignment=\"Fill\" stack_spacing=\"0\"" + priorities(h);
  };
  auto tie = [](const char* a, const char* b, const char* attribute, int constant) {
    return std::string("<constraint action1=\"") + a + "\" deck1=\"-2\" attr1=\"" + attribute +
           "\" relation=\"eq\" action2=\"" + b + "\" deck2=\"-2\" attr2=\"" + attribute +
           "\" multiplier=\"1\" constant=\"" + std::to_string(constant) + "\"/>\n";
  };
  return "<?xml version=\"1.0\"?>\n<skin targetversion=\"3\" skinname=\"Panels\" screenwidth=\"960\" "
         "screenheight=\"600\" useconstraints=\"yes\">\n<aspectratios_supported>\n<aspectratio_supported "
         "name=\"wide\" aspectratio=\"1.6\">\n<image name=\"" +
         image +
         "\" resolutionx=\"960\" resolutiony=\"600\" images=\"1\"/>\n</aspectratio_supported>\n"
         "</aspectratios_supported>\n<window action=\"main\"" +
         stack("Horizontal", 1) + ">\n<group action=\"_pane\"" + priorities(1) +
         ">\n<backsolid action=\"_pane_bg\" width=\"8\" height=\"8\" color=\"#204060\"" + priorities(1) +
         "/>\n<group action=\"_pane_in\"" + stack("Vertical", 700) + ">\n<browser action=\"browser\" "
         "width=\"200\" height=\"100\"" + priorities(1) + "/>\n</group>\n</group>\n"
         "<image action=\"img_splitter_browser\" width=\"6\" height=\"100\" issplitter=\"yes\"" +
         priorities(750) + "/>\n<group action=\"_table\"" + stack("Vertical", 1) + ">\n<group action=\"_tools\"" +
         stack("Horizontal", 1) + ">\n<button action=\"add\" width=\"" + std::to_string(toolWidth) +
         "\" height=\"20\"" + priorities(750) + "/>\n<group action=\"_tools_end\" width=\"2\" height=\"2\"" +
         priorities(1) + "/>\n</group>\n<list action=\"playlist\" width=\"300\" height=\"80\"" + priorities(1) +
         "/>\n</group>\n<image action=\"img_splitter_list\" width=\"6\" height=\"100\" issplitter=\"yes\"" +
         priorities(750) + "/>\n<list action=\"sidelist\" width=\"320\" height=\"100\"" + priorities(700) +
         "/>\n" + tie("_pane_bg", "_pane", "Leading", 0) + tie("_pane_bg", "_pane", "Top", 0) +
         tie("_pane_bg", "_pane", "Width", 0) + tie("_pane_bg", "_pane", "Height", 0) +
         tie("_pane_in", "_pane", "Leading", 4) + tie("_pane_in", "_pane", "Top", 4) +
         tie("_pane_in", "_pane", "Trailing", -4) + tie("_pane_in", "_pane", "Bottom", -4) + "</window>\n</skin>\n";
}

class SkinChoice : public orvel_test::ShellRigTest {
 protected:
  void SetUp() override {
    ShellRigTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    setSkinWindowLoader([this](const ZRString& xml, const ZRString& image, int w, int h, int parts) {
      return rig->manager().loadSkin(xml, image, w, h, parts);
    });
  }
  // A skin in the user's Skins folder: <file>.xml and <file>.png.
  void addSkin(const std::string& file, const std::string& name, int width, int height,
               int browserWidth = 150) {
    const std::string folder = theShell().theSkinsDir.utf8();
    writeFile(folder + file + ".xml", panelSkin(name, width, height, file + ".png", browserWidth));
    addPicture(file, width, height);
  }
  void addPicture(const std::string& file, int width, int height) {
    const std::string folder = theShell().theSkinsDir.utf8();
    // Skins larger than the display are never loaded: a token picture spares encoding a huge one.
    const bool loadable = width <= 2000;
    writeFile(folder + file + ".png",
              orvel_test::encodePng(
                  orvel_test::solidPicture(loadable ? width : 1, loadable ? height : 1, 30, 30, 30), false));
  }
  ZRDrawNode* node(int action) { return shellNode(action, -1); }
  std::string loadedSkin() { return rig->manager().getSkinPath().getName().utf8(); }
  static void setFloat(const std::string& key, float value) {
    theEngine().preferences->setValue(key.c_str(), value, 0, ZRPreferences::NotificationProgram);
  }
};

}  // namespace

TEST_F(SkinChoice, TheOrvelSkinIsTheDefaultElseTheLargestThatFits) {
  addSkin("club", "Club", 800, 500);
  addSkin("small", "Small", 640, 400);
  addSkin("huge", "Huge", 8000, 5000);
  scanAllSkins(nullptr);
  char name[128] = "";
  getDefaultSkin(name);
  EXPECT_STREQ(name, "Club [u]");

  delete theShell().skinManager;
  theShell().skinManager = nullptr;
  addSkin("orvel", "ORVEL", 640, 400);
  scanAllSkins(nullptr);
  getDefaultSkin(name);
  EXPECT_STREQ(name, "ORVEL [u]");
}

TEST_F(SkinChoice, AFirstRunLoadsTheDefaultSkin) {
  addSkin("orvel", "Orvel", 640, 400);
  addSkin("club", "Club", 800, 500);
  ASSERT_EQ(rig->start(), 1);
  EXPECT_EQ(ShellRig::textSetting("UserInterface"), "Orvel [u]");
  EXPECT_EQ(loadedSkin(), "orvel");
  EXPECT_EQ(rig->manager().skinWidth, 640);
}

TEST_F(SkinChoice, ASkinChangeKeepsThePanelSizesOfEachSkin) {
  addSkin("skin_a", "A", 640, 400);
  addSkin("skin_b", "B", 640, 400);
  ASSERT_EQ(rig->start(), 1);
  setFloat("__skin_skin_a__browser_w", 180);
  setFloat("__skin_skin_a__splitt_b_x", 180);
  setFloat("__skin_skin_a__playlist_x", 184);
  setFloat("__skin_skin_a__playlist_w", 0);  // zero or less: the skin's own width stays
  setFloat("__skin_skin_b__browser_w", 120);
  setFloat("__skin_skin_b__sidelist_w", 60);
  setFloat("__skin_skin_b__sidelist_x", 300);
  EXPECT_EQ(skinPanelSettingKey(ZRString("/x/skin_a.xml"), "browser_w"), "__skin_skin_a__browser_w");

  theEngine().preferences->setValue("UserInterface", "A [u]", 0, ZRPreferences::NotificationDialog);
  ASSERT_EQ(loadedSkin(), "skin_a");
  EXPECT_EQ(node(ACT_browser)->width, 180);
  EXPECT_EQ(node(ACT_img_splitter_browser)->getAbsolutePositionX(), 180);
  EXPECT_EQ(node(ACT_playlist)->getAbsolutePositionX(), 184);
  EXPECT_EQ(node(ACT_playlist)->width, 200);
  EXPECT_EQ(node(ACT_sidelist)->width, 100);

  theEngine().preferences->setValue("UserInterface", "B [u]", 0, ZRPreferences::NotificationDialog);
  ASSERT_EQ(loadedSkin(), "skin_b");
  EXPECT_EQ(node(ACT_browser)->width, 120);
  EXPECT_EQ(node(ACT_img_splitter_browser)->getAbsolutePositionX(), 200);
  EXPECT_EQ(node(ACT_sidelist)->width, 60);
  EXPECT_EQ(node(ACT_sidelist)->getAbsolutePositionX(), 300);

  // Back to A: its own sizes again, not B's.
  theEngine().preferences->setValue("UserInterface", "A [u]", 0, ZRPreferences::NotificationDialog);
  EXPECT_EQ(node(ACT_browser)->width, 180);
  EXPECT_EQ(node(ACT_sidelist)->width, 100);
  EXPECT_EQ(node(ACT_sidelist)->getAbsolutePositionX(), 408);

  // The reload action loads the setting's skin again, with its sizes.
  node(ACT_browser)->changeSize(50, -1);
  reloadSkin(0, 0, -1, nullptr);
  EXPECT_EQ(node(ACT_browser)->width, 180);
}

// A skin laid out by constraints places its panes anew for every window size: the stored sizes come back
// as the widths of the browser and the side list, the track table between them taking the rest, at a
// window size other than the one they were dragged at too.
TEST_F(SkinChoice, AConstraintSkinKeepsThePanelWidthsAtEveryWindowSize) {
  writeFile(theShell().theSkinsDir.utf8() + "flow.xml", constraintPanelSkin("Flow", 960, 600, "flow.png"));
  addPicture("flow", 960, 600);
  ASSERT_EQ(rig->start(), 1);
  ASSERT_EQ(loadedSkin(), "flow");
  ASSERT_TRUE(rig->manager().useConstraints);
  // As the splitters store them after the browser was dragged 40 points wider and the side list 40 points
  // wider at 960 points: browser 0..240, track table 246..594, side list 600..960.
  const std::pair<const char*, float> stored[] = {
      {"browser_w", 240},  {"splitt_b_x", 240}, {"playlist_w", 348}, {"playlist_x", 246},
      {"splitt_l_x", 594}, {"sidelist_w", 360}, {"sidelist_x", 600}};
  for (const auto& [field, value] : stored) setFloat("__skin_flow__" + std::string(field), value);
  for (int width : {960, 1100}) {
    SCOPED_TRACE("window " + std::to_string(width));
    // As the main window does after each new size.
    rig->manager().setNewWindowSize(width, 600);
    applySkinSettings(rig->manager().getSkinPath());
    ZRDrawNode* browser = node(ACT_browser);
    ZRDrawNode* playlist = node(ACT_playlist);
    ZRDrawNode* sidelist = node(ACT_sidelist);
    EXPECT_EQ(browser->width, 240);
    EXPECT_EQ(sidelist->width, 360);
    EXPECT_LE(browser->getAbsolutePositionX() + browser->width,
              node(ACT_img_splitter_browser)->getAbsolutePositionX());
    EXPECT_GE(playlist->getAbsolutePositionX(), node(ACT_img_splitter_browser)->getAbsolutePositionX() + 6);
    EXPECT_LE(playlist->getAbsolutePositionX() + playlist->width,
              node(ACT_img_splitter_list)->getAbsolutePositionX());
    EXPECT_GE(sidelist->getAbsolutePositionX(), node(ACT_img_splitter_list)->getAbsolutePositionX() + 6);
    EXPECT_EQ(sidelist->getAbsolutePositionX() + sidelist->width, width)
        << "the side list ends at the window's edge";
  }
}

TEST_F(SkinChoice, AnUnknownSkinLoadsTheDefaultAndTheSettingKeepsItsName) {
  addSkin("orvel", "Orvel", 640, 400);
  ASSERT_EQ(rig->start(), 1);
  addSkin("club", "Club", 800, 500);  // after the catalogue was made: not known until a restart
  theEngine().preferences->setValue("UserInterface", "Club [u]", 0, ZRPreferences::NotificationProgram);
  EXPECT_EQ(loadedSkin(), "orvel");
  EXPECT_EQ(ShellRig::textSetting("UserInterface"), "Club [u]");
}

TEST_F(SkinChoice, ASkinWithoutAFittingImageLeavesTheOldSkin) {
  addSkin("orvel", "Orvel", 640, 400);
  addSkin("wall", "Wall", 8000, 5000);
  ASSERT_EQ(rig->start(), 1);
  LogCapture log;
  theEngine().preferences->setValue("UserInterface", "Wall [u]", 0, ZRPreferences::NotificationDialog);
  EXPECT_EQ(loadedSkin(), "orvel");
  EXPECT_EQ(log.count("error - cannot get a suitable skin image for the current resolution/aspect ratio"), 1);
}

TEST_F(SkinChoice, ScriptsChangeTheSkinByPartOfItsFileName) {
  addSkin("orvel", "Orvel", 640, 400);
  addSkin("club_night", "Club", 800, 500);
  ASSERT_EQ(rig->start(), 1);
  LogCapture log;
  changeSkin("ub_nig");  // a part of the path
  EXPECT_EQ(ShellRig::textSetting("UserInterface"), "Club [u]");
  EXPECT_EQ(loadedSkin(), "club_night");
  EXPECT_TRUE(log.contains("yes, skin 'ub_nig' [Club [u]] was found"));
  changeSkin("orvel");  // the file name
  EXPECT_EQ(ShellRig::textSetting("UserInterface"), "Orvel [u]");
  EXPECT_EQ(loadedSkin(), "orvel");
  changeSkin("disco");
  EXPECT_TRUE(log.contains("ERROR - skin 'disco' was NOT found"));
  EXPECT_EQ(loadedSkin(), "orvel");
}

TEST_F(SkinChoice, NodeIdsOfActionsAndScriptElements) {
  addSkin("orvel", "Orvel", 640, 400);
  ASSERT_EQ(rig->start(), 1);
  theShell().windowlessManager = nullptr;
  EXPECT_EQ(GetEngineNodeId("deck_play_pause", 1), -1);  // no main window
  theShell().windowlessManager = &rig->manager();
  EXPECT_EQ(GetEngineNodeId("deck_play_pause", 1), 1545);
  EXPECT_EQ(GetEngineNodeId("minimize", -1), 1);
  EXPECT_EQ(GetEngineNodeId("deck_play_pause", 2), -1);
  EXPECT_EQ(GetEngineNodeId("no_such_action", 0), -1);
  EXPECT_EQ(GetEngineNodeId("", 0), -1);
  EXPECT_EQ(GetEngineNodeId(nullptr, 0), -1);
  ZRDrawNode* play = rig->manager().getExtraNode(ZRString("_play"), -1);
  ASSERT_NE(play, nullptr);
  EXPECT_EQ(GetEngineNodeId("_play", 1), play->id);
  EXPECT_EQ(GetEngineNodeId("minimize", -2), -1);  // a deck below -1 asks for a script element
  EXPECT_EQ(GetEngineNodeId("_stop", 0), -1);
}

TEST_F(SkinChoice, TheFocusedTrackListIsRemembered) {
  ZRDrawNode* playlist = shellNode(ACT_playlist, -1);
  ZRDrawNode* sidelist = shellNode(ACT_sidelist, -1);
  theShell().lastFocusedPlaylist = playlist;
  OnKBFocusPlaylistOrSideList(1, 0, -1, sidelist);
  EXPECT_EQ(theShell().lastFocusedPlaylist, sidelist);
  OnKBFocusPlaylistOrSideList(0, 0, -1, playlist);
  EXPECT_EQ(theShell().lastFocusedPlaylist, sidelist);
  theShell().lastFocusedPlaylist = nullptr;
}

// In a constraint skin a pane takes its panel and its neighbours along when its splitter is dragged: the
// panel's background ends 4 points right of the browser, the track table's tool row starts where the
// table does, at every step. A drag goes as far as the tool row leaves the table room (331 points here,
// more than the drags' own least of 300), without taking it from the pane beyond the other splitter. The
// splitters moved the panes alone: the background and the tool row stayed where the skin's load put them,
// under the widened browser.
TEST_F(SkinChoice, AConstraintSkinsPanesTakeTheirPanelsAlongWhenDragged) {
  writeFile(theShell().theSkinsDir.utf8() + "panels.xml", panelledLibrarySkin("panels.png", 330));
  addPicture("panels", 960, 600);
  ASSERT_EQ(rig->start(), 1);
  ASSERT_EQ(loadedSkin(), "panels");
  ZRDrawNode* browser = node(ACT_browser);
  ZRDrawNode* playlist = node(ACT_playlist);
  ZRDrawNode* sidelist = node(ACT_sidelist);
  ZRDrawNode* background = rig->manager().getNode("_pane_bg", -2);
  ZRDrawNode* tool = node(ACT_add);
  ASSERT_NE(background, nullptr);
  ASSERT_EQ(browser->width, 200);
  ASSERT_EQ(sidelist->width, 320);
  const struct {
    bool list;  // the list splitter, else the browser's
    int dx;
    float browserWidth, sidelistWidth;
  } drags[] = {
      {false, 40, 240, 320}, {false, 20, 260, 320}, {false, 40, 289, 320},  // the tool row stops it
      {false, -50, 239, 320}, {true, -40, 239, 360}, {true, -30, 239, 370},  // the tool row stops it
      {true, 50, 239, 320},
  };
  for (const auto& drag : drags) {
    SCOPED_TRACE(std::string(drag.list ? "list" : "browser") + " splitter dragged by " + std::to_string(drag.dx));
    if (drag.list) {
      moveSplitterBoundary(node(ACT_img_splitter_list), playlist, sidelist, kPlaylistMinWidth, drag.dx);
    } else {
      moveSplitterBoundary(node(ACT_img_splitter_browser), browser, playlist, kBrowserMinWidth, drag.dx);
    }
    EXPECT_NEAR(browser->width, drag.browserWidth, 0.01);
    EXPECT_NEAR(sidelist->width, drag.sidelistWidth, 0.01);
    EXPECT_NEAR(sidelist->getAbsolutePositionX() + sidelist->width, 960, 0.01);
    EXPECT_NEAR(background->getAbsolutePositionX() + background->width,
                browser->getAbsolutePositionX() + browser->width + 4, 0.01)
        << "the panel's background did not follow the browser";
    EXPECT_NEAR(node(ACT_img_splitter_browser)->getAbsolutePositionX(), background->width, 0.01);
    EXPECT_NEAR(playlist->getAbsolutePositionX(), background->width + 6, 0.01);
    EXPECT_NEAR(tool->getAbsolutePositionX(), playlist->getAbsolutePositionX(), 0.01) << "the tool row stayed";
    EXPECT_NEAR(node(ACT_img_splitter_list)->getAbsolutePositionX() + 6, sidelist->getAbsolutePositionX(), 0.01);
  }
}
