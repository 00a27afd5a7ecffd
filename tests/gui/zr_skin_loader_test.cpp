// Skin file loading: a skin written by the test placed at its design size and scaled, the element filters,
// skin-script elements and the assembled script, double-resolution images, and bad skins that leave the
// previous skin loaded.

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <mutex>

#include "common/zr_files.h"
#include "common/zr_texture.h"
#include "gui/skin_engine_hooks.h"
#include "skin_test_support.h"
#include "support/log_capture.h"

using namespace orvel_test;

namespace {

// A position and size in skin points, kept as plain values so a node's frame can be snapshotted
// and compared after the node has been changed by a later load.
struct Rect {
  float x, y, w, h;
};

// Copies the four fields out of the node without a null check. Callers pass a node they have
// already found, and the copy keeps the old numbers even if a failed load were to change the node.
Rect rectOf(const ZRDrawNode* node) {
  return {node->x, node->y, node->width, node->height};
}

// The null check comes first because ASSERT_NE only returns from this helper, so the caller goes
// on. Each float mismatch is tagged with the node's name so a failing row shows which element was
// misplaced.
void expectRect(const ZRDrawNode* node, Rect r) {
  ASSERT_NE(node, nullptr);
  EXPECT_FLOAT_EQ(node->x, r.x) << node->name;
  EXPECT_FLOAT_EQ(node->y, r.y) << node->name;
  EXPECT_FLOAT_EQ(node->width, r.w) << node->name;
  EXPECT_FLOAT_EQ(node->height, r.h) << node->name;
}

// What the skin-script hooks were asked.
struct ScriptCalls {
  // Each recording hook takes this lock before touching the vectors or the counter below.
  std::mutex lock;
  // One entry per call of the init-script hook, holding the whole assembled script text in call
  // order.
  std::vector<std::string> scripts;
  // Each callback call is stored as "name(a,b,c)", so a test can compare the whole sequence
  // against literal strings.
  std::vector<std::string> callbacks;
  // Counts the calls to the skin-init hook.
  int inits = 0;
};

class SkinLoader : public ::testing::Test {
 protected:
  // The render device is chosen before any skin is loaded. The script and callback hooks answer
  // true, so the loader sees the script as accepted, and the video-button hook is a no-op so loads
  // do not depend on a real player.
  void SetUp() override {
    ZRTexture::setDefaultRenderDevice(ZRRenderEngineOpenGL);
    installInitSkinScriptHook([this](const std::string& text) {
      std::lock_guard g(calls.lock);
      calls.scripts.push_back(text);
      return true;
    });
    installCallSkinInitHook([this] {
      std::lock_guard g(calls.lock);
      ++calls.inits;
    });
    installCallSkinCallbackHook([this](const std::string& function, int a, int b, int c) {
      std::lock_guard g(calls.lock);
      calls.callbacks.push_back(function + "(" + std::to_string(a) + "," + std::to_string(b) + "," +
                                std::to_string(c) + ")");
      return true;
    });
    installTestEnableVideoButtonHook([] {});
  }
  // All four hooks are reset to nullptr because three of them capture this. A later test would
  // otherwise call into a fixture that has been destroyed.
  void TearDown() override {
    installInitSkinScriptHook(nullptr);
    installCallSkinInitHook(nullptr);
    installCallSkinCallbackHook(nullptr);
    installTestEnableVideoButtonHook(nullptr);
  }
  // Passes the XML path and the first image path. A size of 0 x 0 asks for the design size, as
  // DesignSizeDefaults shows, and parts is the number of image files the skin is split into.
  bool load(ZRNodeManager& manager, const SkinFiles& skin, int w, int h, int parts = 1) {
    return manager.loadSkin(ZRString(skin.xml()), ZRString(skin.image()), w, h, parts);
  }

  // Handed to every ZRNodeManager the tests build. The recording wrapper is what lets
  // ReloadResetsTheTreeAndInputState set focusable on a node.
  RecordingClasses classes;
  ScriptCalls calls;
};

// A small skin: a global button, a deck button, a group with a relative child.
const char* kSmallSkin =
    "<button action=\"minimize\" posx=\"10\" posy=\"20\" width=\"30\" height=\"40\" upx=\"-1\" zorder=\"3\" "
    "hint=\"Min\"/>\n"
    "<button action=\"deck_sync\" deck=\"1\" posx=\"100\" posy=\"50\" size=\"20\"/>\n"
    "<group action=\"tb_config\" posx=\"200\" posy=\"100\" width=\"150\" height=\"100\">\n"
    "  <button action=\"maximize\" isrelative=\"yes\" posx=\"5\" posy=\"6\" width=\"10\" height=\"12\"/>\n"
    "</group>";

// The design size is 400 x 300, so each row's factor is w / 400, which equals h / 300. For
// example, 600 x 450 gives 1.5, posx 10 becomes 15 and posy 20 becomes 30. The same manager is
// reloaded for every row.
TEST_F(SkinLoader, PlacesAndScalesToTheWindowSize) {
  SkinFiles skin;
  skin.writeParts(64, {64});
  skin.writeXml(skinXml("screenwidth=\"400\" screenheight=\"300\" hintfontsize=\"12\"", kSmallSkin));
  ZRNodeManager manager(nullptr, &classes);
  struct Row {
    int w, h;
    double factor;
  };
  for (const Row& row : {Row{400, 300, 1.0}, Row{800, 600, 2.0}, Row{600, 450, 1.5}}) {
    SCOPED_TRACE(row.w);
    ASSERT_TRUE(load(manager, skin, row.w, row.h));
    // The skin keeps its factor as a double; the float copy is what the position expectations
    // compare against.
    const float f = static_cast<float>(row.factor);
    // Scaled texts are read back as integers, halves to the even neighbour.
    auto s = [f](float v) { return std::nearbyint(v * f); };
    // Resize mode is on only for the rows whose factor is not 1.0.
    EXPECT_EQ(manager.resizeMode, row.factor != 1.0);
    EXPECT_DOUBLE_EQ(manager.resizeFactor, row.factor);
    EXPECT_EQ(manager.skinWidth, row.w);
    EXPECT_EQ(manager.skinHeight, row.h);
    expectRect(manager.getRootNode(), {0, 0, static_cast<float>(row.w), static_cast<float>(row.h)});
    ZRDrawNode* minimize = manager.getNode("minimize", -1);
    // At factor 1.5 the width 30 becomes 45 and the height 40 becomes 60.
    expectRect(minimize, {s(10), s(20), s(30), s(40)});
    EXPECT_EQ(minimize->zOrder, 3);   // not a size: not scaled
    EXPECT_EQ(minimize->upx, s(10));  // -1 stays -1 and falls back to the position
    EXPECT_EQ(minimize->getHintText(), ZRString("Min"));
    // size="20" sets both width and height, so at factor 2.0 the deck button is 40 x 40 at (200,
    // 100).
    expectRect(manager.getNode("deck_sync", 1), {s(100), s(50), s(20), s(20)});
    // Deck 0's sync button is not named in the skin, so it stays hidden.
    EXPECT_EQ(manager.getNode("deck_sync", 0)->shown, 0);
    ZRDrawNode* group = manager.getNode("tb_config", -1);
    ZRDrawNode* child = manager.getNode("maximize", -1);
    ASSERT_EQ(child->parent, group);
    EXPECT_EQ(group->parent, manager.getRootNode());
    float ax, ay;
    // The group and the child are rounded separately before they are added. At 1.5 the y is 150 +
    // nearbyint(9) = 159, and the x is 300 + nearbyint(7.5) = 308, since 7.5 rounds to the even 8.
    child->getAbsolutePosition(ax, ay);
    EXPECT_FLOAT_EQ(ax, s(200) + s(5));
    EXPECT_FLOAT_EQ(ay, s(100) + s(6));
    // The hint font size is scaled without rounding, so 12 becomes 18 at factor 1.5.
    EXPECT_FLOAT_EQ(manager.getHintNode()->getFontSize(), 12 * f);
    // The root's children come in z-order: the button with zorder 3 is last.
    EXPECT_EQ(manager.getRootNode()->children.back(), minimize);
  }
}

// Scaling 1280 x 720 to 1920 x 1080 is a factor of 1.5. posx 10 becomes 15, and posy 7.5 becomes
// 11.25, which is read back as 11. A comma locale must not change how these numbers are parsed or
// printed.
TEST_F(SkinLoader, ResizedNumbersIgnoreTheUserLocale) {
  SkinFiles skin;
  skin.writeParts(8, {8});
  skin.writeXml(skinXml("screenwidth=\"1280\" screenheight=\"720\"",
                        "<button action=\"minimize\" posx=\"10\" posy=\"7.5\" width=\"3\" height=\"3\"/>"));
  // setlocale's returned string may be overwritten by the next call, so the old locale name is
  // copied before switching.
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  // German is tried first, then French. If neither is installed, comma is false and the test still
  // runs in the current locale.
  const bool comma =
      std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr || std::setlocale(LC_ALL, "fr_FR.UTF-8") != nullptr;
  ZRNodeManager manager(nullptr, &classes);
  const bool loaded = load(manager, skin, 1920, 1080);
  // The locale is restored before any assertion, so a failed ASSERT cannot leave later tests
  // running in a comma locale.
  std::setlocale(LC_ALL, saved.c_str());
  ASSERT_TRUE(loaded);
  EXPECT_FLOAT_EQ(manager.getNode("minimize", -1)->x, 15);
  EXPECT_FLOAT_EQ(manager.getNode("minimize", -1)->y, 11);  // 11.25 read as an integer
  if (!comma) GTEST_LOG_(INFO) << "no decimal-comma locale installed; checked in the C locale only";
}

// The skin names only screenwidth="5" and the load asks for 0 x 0. The result is 800 x 600, no
// resize mode and a hint font of 10.
TEST_F(SkinLoader, DesignSizeDefaults) {
  SkinFiles skin;
  skin.writeParts(8, {8});
  skin.writeXml(skinXml("screenwidth=\"5\"", "<button action=\"minimize\" posx=\"10\"/>"));
  ZRNodeManager manager(nullptr, &classes);
  ASSERT_TRUE(load(manager, skin, 0, 0));  // no requested size: the design size
  EXPECT_EQ(manager.skinWidth, 800);
  EXPECT_EQ(manager.skinHeight, 600);
  EXPECT_FALSE(manager.resizeMode);
  EXPECT_FLOAT_EQ(manager.getHintNode()->getFontSize(), 10);
}

// Each row loads a skin whose single button carries one filter attribute, at 1920 x 1080. In this
// table, os 1, 8 and 9 hide the button, and aspectratio 1.6 and 1.83 hide it while 1.77, 1.8 and 0
// keep it.
TEST_F(SkinLoader, ElementFilters) {
  struct Row {
    const char* attribute;
    bool kept;
  };
  const Row rows[] = {{"", true},
                      {"os=\"-1\"", true},
                      {"os=\"0\"", true},
                      {"os=\"1\"", false},
                      {"os=\"2\"", true},
                      {"os=\"3\"", true},
                      {"os=\"5\"", true},
                      {"os=\"8\"", false},
                      {"os=\"9\"", false},
                      {"os=\"4\"", true},
                      {"os=\"6\"", true},
                      {"os=\"7\"", true},
                      {"aspectratio=\"1.77\"", true},
                      {"aspectratio=\"1.6\"", false},
                      {"aspectratio=\"0\"", true},
                      {"aspectratio=\"1.8\"", true},
                      {"aspectratio=\"1.83\"", false}};
  SkinFiles skin;
  skin.writeParts(8, {8});
  ZRNodeManager manager(nullptr, &classes);
  // The same manager is reloaded for every row, so shown reflects only the current row's skin.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.attribute);
    skin.writeXml(skinXml("screenwidth=\"1920\" screenheight=\"1080\"",
                          std::string("<button action=\"minimize\" posx=\"1\" ") + row.attribute + "/>"));
    ASSERT_TRUE(load(manager, skin, 1920, 1080));
    EXPECT_EQ(manager.getNode("minimize", -1)->shown, row.kept ? 1 : 0);
  }
}

// The second minimize element, inside the group, overrides the first. It moves the node to x 2,
// hides it because an empty hidden attribute still counts, and reparents it under the group.
TEST_F(SkinLoader, LaterElementForTheSameNodeWins) {
  SkinFiles skin;
  skin.writeParts(8, {8});
  skin.writeXml(
      skinXml("",
              "<button action=\"minimize\" posx=\"1\"/>\n"
              "<group action=\"tb_config\"><button action=\"minimize\" posx=\"2\" hidden=\"\"/></group>"));
  ZRNodeManager manager(nullptr, &classes);
  ASSERT_TRUE(load(manager, skin, 0, 0));
  ZRDrawNode* node = manager.getNode("minimize", -1);
  EXPECT_EQ(node->x, 2);
  EXPECT_EQ(node->shown, 0);
  EXPECT_EQ(node->parent, manager.getNode("tb_config", -1));
  // The root holds only the group, because the single minimize node now lives inside it.
  EXPECT_EQ(manager.getRootNode()->children.size(), 1u);
}

// The script is jscode followed by one wrapped function per handler in document order. oninit
// becomes skinInit and ontimertick becomes timerTick, even with an empty body. Element handlers
// become <action>_<event> with the parameters xx, yy, button and value. The action without a
// leading underscore adds no script node.
TEST_F(SkinLoader, SkinScriptElementsAndScriptText) {
  SkinFiles skin;
  skin.writeParts(8, {8});
  skin.writeXml(skinXml("jscode=\"var a = 1;\" oninit=\"start();\" ontimertick=\"\"",
                        "<button action=\"_play\" posx=\"3\" onmouseup=\"up();\"/>\n"
                        "<grid action=\"_cells\" oncellclick=\"cell(xx);\"/>\n"
                        "<group action=\"_panel\" posx=\"50\"><textarea action=\"_label\"/></group>\n"
                        "<button action=\"play_without_underscore\"/>"));
  ZRNodeManager manager(nullptr, &classes);
  ASSERT_TRUE(load(manager, skin, 0, 0));
  const std::string expected =
      "var a = 1;"
      "\nfunction skinInit(uniqueId)\n{\n  start();\n}\n"
      "\nfunction timerTick(uniqueId)\n{\n  \n}\n"
      "\nfunction _play_onmouseup(xx,yy,button,value)\n{\n  up();\n}\n"
      "\nfunction _cells_oncellclick(xx,yy,button,value)\n{\n  cell(xx);\n}\n";
  EXPECT_EQ(manager.getSkinScript(), expected);
  // The loader hands exactly the text that getSkinScript returns to the engine once, then runs the
  // init hook once.
  ASSERT_EQ(calls.scripts.size(), 1u);
  EXPECT_EQ(calls.scripts[0], expected);
  EXPECT_EQ(calls.inits, 1);

  // Actions starting with an underscore become extra nodes in deck -2. The first one gets id 0,
  // action code 0 and the name "d-2__0".
  ZRDrawNode* play = manager.getNode("_play", -2);
  ASSERT_NE(play, nullptr);
  EXPECT_TRUE(play->isExtraNode);
  EXPECT_EQ(play->id, 0);
  EXPECT_EQ(play->deck, -2);
  EXPECT_EQ(play->actionCode, 0);
  EXPECT_EQ(play->name, "d-2__0");
  EXPECT_EQ(play->x, 3);
  EXPECT_EQ(play->elementType, ELEMENT_button);
  // Extra-node ids follow document order, so index 1 is the grid, the second underscore element.
  EXPECT_EQ(manager.getExtraNode(ZRString(), 1), manager.getNode("_cells", -2));
  ZRDrawNode* label = manager.getNode("_label", -2);
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->parent, manager.getNode("_panel", -2));

  // A press and release of the script button call both script functions; only the second exists.
  play->callActionSlot(0, 1);
  // Both the press and the release reach the callback hook with -1 for each argument, even though
  // the skin defines only onmouseup.
  play->callActionSlot(1, 0);
  // Calling the grid's slot with (4, 0, 2, node) is recorded as (2, 4, -1): the third value goes
  // first and the first value second.
  manager.getNode("_cells", -2)->getActionSlot(0)(4, 0, 2, manager.getNode("_cells", -2));
  EXPECT_EQ(calls.callbacks,
            (std::vector<std::string>{"_play_onmousedown(-1,-1,-1)", "_play_onmouseup(-1,-1,-1)",
                                      "_cells_oncellclick(2,4,-1)"}));
  // A label takes the mouse slots too; a group gets no callbacks.
  EXPECT_NE(label->getActionSlot(0), nullptr);
  // The group gets no slot, while the textarea inside it does.
  EXPECT_EQ(manager.getNode("_panel", -2)->getActionSlot(0), nullptr);

  // The next load replaces the script nodes.
  skin.writeXml(skinXml("", "<button action=\"_other\"/>"));
  // After reloading with a skin that has no jscode, the script is empty, _play is gone, and _other
  // takes id 0 because ids start again on each load.
  ASSERT_TRUE(load(manager, skin, 0, 0));
  EXPECT_EQ(manager.getNode("_play", -2), nullptr);
  EXPECT_EQ(manager.getNode("_other", -2)->id, 0);
  EXPECT_EQ(manager.getSkinScript(), "");
}

// Keyboard focus and learn focus on a node of the old skin are cleared by the reload. Nodes the
// new skin does not name are hidden and detached from the root, but maximize keeps its link to its
// group.
TEST_F(SkinLoader, ReloadResetsTheTreeAndInputState) {
  SkinFiles skin;
  skin.writeParts(8, {8});
  skin.writeXml(skinXml("", kSmallSkin));
  ZRNodeManager manager(nullptr, &classes);
  ASSERT_TRUE(load(manager, skin, 0, 0));
  ZRDrawNode* minimize = manager.getNode("minimize", -1);
  recording(minimize)->focusable = true;
  manager.changeKBFocusToNode(minimize);
  manager.setLearnFocusedNode(minimize);
  skin.writeXml(skinXml("", "<button action=\"deck_sync\" deck=\"0\" posx=\"1\"/>"));
  ASSERT_TRUE(load(manager, skin, 0, 0));
  EXPECT_EQ(manager.getKBFocusNode(), nullptr);
  EXPECT_EQ(manager.getLearnFocusedNode(), nullptr);
  EXPECT_TRUE(manager.skinReloaded);
  EXPECT_EQ(minimize->shown, 0);
  EXPECT_EQ(minimize->parent, nullptr);
  EXPECT_EQ(manager.getNode("maximize", -1)->parent,
            manager.getNode("tb_config", -1));  // kept inside its group
  // Only the element of the new skin hangs from the root.
  EXPECT_EQ(manager.getRootNode()->children, std::vector<ZRDrawNode*>{manager.getNode("deck_sync", 0)});
}

// The constraint names minimize with a constant of 100, yet the button keeps posx 4 because this
// skin is not a constraint skin.
TEST_F(SkinLoader, ConstraintElementsOutsideConstraintSkinsAreIgnored) {
  SkinFiles skin;
  skin.writeParts(8, {8});
  skin.writeXml(skinXml("",
                        "<button action=\"minimize\" posx=\"4\" width=\"5\"/>\n"
                        "<constraint action1=\"minimize\" attr1=\"Leading\" constant=\"100\"/>"));
  ZRNodeManager manager(nullptr, &classes);
  ASSERT_TRUE(load(manager, skin, 0, 0));
  EXPECT_EQ(manager.getNode("minimize", -1)->x, 4);
}

// Decks 2 and -7 are each refused with one log line, and deck_sync is not placed for either. Deck
// 1 is accepted, so only deck_match reaches the root.
TEST_F(SkinLoader, DecksOutsideTheTableAreRefusedWithALogLine) {
  SkinFiles skin;
  skin.writeParts(8, {8});
  skin.writeXml(skinXml("",
                        "<button action=\"deck_sync\" deck=\"2\" posx=\"4\"/>\n"
                        "<button action=\"deck_sync\" deck=\"-7\" posx=\"4\"/>\n"
                        "<button action=\"deck_match\" deck=\"1\" posx=\"4\"/>"));
  ZRNodeManager manager(nullptr, &classes);
  LogCapture log(true);
  ASSERT_TRUE(load(manager, skin, 0, 0));
  EXPECT_EQ(log.count("deck 2 does not exist"), 1);
  EXPECT_EQ(log.count("deck -7 does not exist"), 1);
  EXPECT_EQ(manager.getRootNode()->children.size(), 1u);
}

// The innermost tb_config would make the outer group its own descendant. It is not moved, the tree
// stays root → tb_config → tb_tab_in_tab, and a log line says why.
TEST_F(SkinLoader, GroupThatWouldContainItselfDoesNotLoop) {
  SkinFiles skin;
  skin.writeParts(8, {8});
  skin.writeXml(skinXml("",
                        "<group action=\"tb_config\"><group action=\"tb_tab_in_tab\">"
                        "<group action=\"tb_config\"/></group></group>"));
  ZRNodeManager manager(nullptr, &classes);
  LogCapture log(true);
  ASSERT_TRUE(load(manager, skin, 0, 0));
  ZRDrawNode* outer = manager.getNode("tb_config", -1);
  ZRDrawNode* inner = manager.getNode("tb_tab_in_tab", -1);
  EXPECT_EQ(outer->parent, manager.getRootNode());
  EXPECT_EQ(inner->parent, outer);
  EXPECT_TRUE(inner->children.empty());
  EXPECT_TRUE(log.contains("would contain itself"));
}

// Retina needs a skin-x2.png beside the image. Without it the scale stays 1; with it, the image
// height is read in points, so the 20-pixel file covers the same 10 points. The scale applies even
// to deck_sync 0, which the skin never names.
TEST_F(SkinLoader, DoubleResolutionImageWhenTheDisplayWantsIt) {
  SkinFiles skin;
  skin.writeParts(10, {10});
  skin.writeXml(skinXml("", "<button action=\"minimize\" posx=\"1\"/>"));
  ZRNodeManager manager(nullptr, &classes);
  manager.retina = true;
  ASSERT_TRUE(load(manager, skin, 0, 0));  // no -x2 file: the normal image at scale 1
  EXPECT_EQ(manager.uiScale, 1);
  // This picture is twice the size of the 10 x 10 part.
  writeFile(skin.dir.file("skin-x2.png"), encodePng(solidPicture(20, 20, 1, 1, 1), false));
  ASSERT_TRUE(load(manager, skin, 0, 0));
  EXPECT_EQ(manager.uiScale, 2);
  EXPECT_EQ(manager.getNode("minimize", -1)->scale, 2);
  EXPECT_EQ(manager.getNode("deck_sync", 0)->scale, 2);
  int inPart = 0;
  EXPECT_EQ(manager.getTextureIndexForCoordinate(9, inPart, false), 0);
  EXPECT_EQ(manager.getTextureIndexForCoordinate(10, inPart, false), -1);  // 20 pixels = 10 points
  // The retina flag is read again at each load, so clearing it returns the scale to 1 even though
  // the -x2 file is still there.
  manager.retina = false;
  ASSERT_TRUE(load(manager, skin, 0, 0));
  EXPECT_EQ(manager.uiScale, 1);
}

// Three parts of heights 10, 20 and 30 stack to 60. Once the third part, skin_3.png, is deleted,
// the same three-part load fails and names the missing file in the log.
TEST_F(SkinLoader, ImagePartsFollowTheNamingRule) {
  SkinFiles skin;
  skin.writeParts(10, {10, 20, 30});
  skin.writeXml(skinXml("", ""));
  ZRNodeManager manager(nullptr, &classes);
  ASSERT_TRUE(load(manager, skin, 0, 0, 3));
  EXPECT_EQ(manager.getImageTotalHeight(), 60);
  FileDelete(ZRString(skin.dir.file("skin_3.png")));
  LogCapture log(true);
  EXPECT_FALSE(load(manager, skin, 0, 0, 3));
  EXPECT_TRUE(log.contains("skin_3.png"));
}

// Bad skins: each fails with a log line and the previous skin stays loaded, tree and image alike.
TEST_F(SkinLoader, BadSkinsLeaveThePreviousSkinLoaded) {
  // Each row damages an otherwise valid skin and gives the part count to load with.
  struct Row {
    const char* what;
    std::function<void(const SkinFiles&)> damage;
    int parts;
  };
  // Two rows need no damage. "missing image part" asks for 2 parts where only one exists, and
  // "part count 0" asks for none.
  const std::vector<Row> rows = {
      {"not XML", [](const SkinFiles& s) { writeFile(s.xml(), "this is not <xml"); }, 1},
      {"empty file", [](const SkinFiles& s) { writeFile(s.xml(), ""); }, 1},
      {"wrong root", [](const SkinFiles& s) { writeFile(s.xml(), "<?xml version=\"1.0\"?><skins/>"); }, 1},
      {"missing XML", [](const SkinFiles& s) { FileDelete(ZRString(s.xml())); }, 1},
      {"missing image part", [](const SkinFiles&) {}, 2},
      {"undecodable image", [](const SkinFiles& s) { writeFile(s.image(), "PNG? no"); }, 1},
      {"parts of different widths",
       [](const SkinFiles& s) {
         // A 9-wide second part beside the 16-wide first part.
         writeFile(s.dir.file("skin_2.png"), encodePng(solidPicture(9, 4, 1, 1, 1), false));
       },
       2},
      {"part count 0", [](const SkinFiles&) {}, 0},
  };
  // A fresh good skin and manager per row make every failure start from the same state.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    SkinFiles good;
    good.writeParts(16, {16});
    good.writeXml(skinXml("screenwidth=\"300\" screenheight=\"200\"", kSmallSkin));
    ZRNodeManager manager(nullptr, &classes);
    ASSERT_TRUE(load(manager, good, 0, 0));
    // Copied by value, so the comparison after the failed load uses the numbers from before it.
    const Rect before = rectOf(manager.getNode("minimize", -1));

    SkinFiles bad;
    // The bad skin differs from the good one in image height, design width and position, so any
    // partly applied load would show.
    bad.writeParts(16, {8});
    bad.writeXml(skinXml("screenwidth=\"900\"", "<button action=\"minimize\" posx=\"77\"/>"));
    row.damage(bad);
    LogCapture log(true);
    // loadSkin is called directly so that row.parts, including 0, reaches the loader.
    EXPECT_FALSE(manager.loadSkin(ZRString(bad.xml()), ZRString(bad.image()), 0, 0, row.parts));
    EXPECT_FALSE(log.lines().empty());
    EXPECT_EQ(manager.getSkinPath(), ZRString(good.xml()));
    EXPECT_EQ(manager.skinWidth, 300);
    EXPECT_EQ(manager.getImageTotalHeight(), 16);
    expectRect(manager.getNode("minimize", -1), before);
    EXPECT_EQ(manager.getNode("minimize", -1)->shown, 1);
  }
}

// Odd but well-formed skins load without harm.
TEST_F(SkinLoader, OddSkinsLoad) {
  SkinFiles skin;
  skin.writeParts(16, {16});
  ZRNodeManager manager(nullptr, &classes);

  skin.writeXml(
      skinXml("screenwidth=\"99999999999\" screenheight=\"-4\"",
              "<button action=\"minimize\" posx=\"1e30\" posy=\"-1e30\" width=\"-5\" height=\"nan\"/>\n"
              "<unknowntag action=\"maximize\" posx=\"3\"/>\n"
              "<button action=\"no_such_action\" posx=\"3\"/>\n"
              "<button posx=\"3\"/>\n<button action=\"_\"/>\n<widget action=\"_x\"/>"));
  ASSERT_TRUE(load(manager, skin, 0, 0));
  // A screenwidth beyond int range is held at 2147483647, while the negative screenheight falls
  // back to 600.
  EXPECT_EQ(manager.skinWidth, 2147483647);
  EXPECT_EQ(manager.skinHeight, 600);
  ZRDrawNode* minimize = manager.getNode("minimize", -1);
  // posx 1e30 is stored as INT_MAX in float, and the negative width is kept as it is.
  EXPECT_EQ(minimize->x, 2147483647.0f);
  EXPECT_EQ(minimize->width, -5);
  // An unknown tag still places an action's node (its class comes from the action); unknown actions and
  // script names of unknown tags make nothing.
  EXPECT_EQ(manager.getNode("maximize", -1)->shown, 1);
  EXPECT_NE(manager.getNode("_", -2), nullptr);
  EXPECT_EQ(manager.getNode("_x", -2), nullptr);
  EXPECT_EQ(manager.getRootNode()->children.size(), 3u);
  // A press and release are routed over this odd tree. Nothing is asserted about their effect,
  // only that they finish.
  manager.actionRouteMouse(0, 5, 5, 0, 1, 0, 0);
  manager.actionRouteMouse(1, 5, 5, 0, 0, 0, 0);

  // A one-megabyte script attribute reaches the script engine whole.
  const std::string big(1 << 20, 'x');
  // The same megabyte goes into the global jscode and into one handler body.
  skin.writeXml(skinXml("jscode=\"" + big + "\"", "<button action=\"_b\" onmousedown=\"" + big + "\"/>"));
  ASSERT_TRUE(load(manager, skin, 0, 0));
  // The first load of this test also reached the hook, so this load's script is the second entry.
  ASSERT_EQ(calls.scripts.size(), 2u);
  // The jscode text, the handler body and the fixed wrapper text add up exactly, which shows
  // neither copy of the megabyte was cut short.
  EXPECT_EQ(calls.scripts[1].size(),
            2 * big.size() + std::string("\nfunction _b_onmousedown(xx,yy,button,value)\n{\n  \n}\n").size());
}

// The program loads its first skin before its script engine is up, and starts the skin's script with the
// engine: that first load is told once as a plain line, never as an error.
TEST_F(SkinLoader, WithoutAScriptEngineTheSkinStillLoads) {
  // The log is captured before the hooks are cleared, so every line from the load is counted.
  LogCapture log(true);
  // With all hooks removed there is no script engine for the load or for the calls below.
  installInitSkinScriptHook(nullptr);
  installCallSkinInitHook(nullptr);
  installCallSkinCallbackHook(nullptr);
  installTestEnableVideoButtonHook(nullptr);
  SkinFiles skin;
  skin.writeParts(8, {8});
  skin.writeXml(skinXml("jscode=\"x();\"", "<button action=\"_b\" onmousedown=\"y();\"/>"));
  ZRNodeManager manager(nullptr, &classes);
  ASSERT_TRUE(load(manager, skin, 0, 0));
  // Without an engine a non-empty script is refused, while an empty one counts as success.
  EXPECT_FALSE(initSkinScript("x();"));
  EXPECT_TRUE(initSkinScript(""));
  manager.getNode("_b", -2)->callActionSlot(0, 1);  // no script: nothing happens
  // The missing engine is reported once, across the load and the two direct calls, and no line
  // contains "error".
  EXPECT_EQ(log.count("skin script: no script engine yet"), 1) << log.joined();
  EXPECT_EQ(log.count("error"), 0) << log.joined();
}

}  // namespace
