/*
 * Owns the skin's node tree: a fixed table of control nodes, one per action and deck, extra nodes
 * named by the skin, the root and hint nodes, and the skin image split into parts with one texture
 * each. render holds the tree lock while it draws the root's tree, then outlines when highlighting
 * or learning, and finally the hint node on top. Pixel lookups map skin points to an image part
 * and a row inside it through uiScale. Window requests made off the main thread are posted to the
 * toolkit's queue, and they are dropped if the manager is gone by the time they run; the alive_
 * token tracks this.
 */
#include "gui/zr_node_manager.h"

#include <wx/app.h>
#include <wx/thread.h>
#include <wx/toplevel.h>

#include <cmath>
#include <functional>

#include "common/action_vocabulary.h"
#include "common/zr_logging.h"
#include "common/zr_saturate.h"
#include "common/zr_texture.h"
#include "gui/skin_engine_hooks.h"
#include "gui/zr_bulk_lines.h"
#include "gui/zr_draw_context.h"
#include "gui/zr_draw_owner.h"

// classes_ falls back to the manager's own factory when none is given; alive_ exists only so that
// posted tasks can hold weak references to it.
ZRNodeManager::ZRNodeManager(ZRNodeManagerWindow* window, ZRNodeClassFactory* classes)
    : window_(window),
      classes_(classes != nullptr ? classes : &ownClasses_),
      alive_(std::make_shared<int>(0)) {
  // The graphics system is set up before any node is created, and the destructor shuts it down
  // only after every node has been deleted.
  initZRGraphicsSystem();
  initializeAllNodes();
}

ZRNodeManager::~ZRNodeManager() {
  if (rootNode != nullptr) rootNode->removeAllChildren(true);
  // Controls under the mouse get their leave events while the list is still filled, before
  // resetInputState clears it.
  sendMouseLeaveEventsToAllOverControls(false, false, -1, -1, 0, ZRButtonNone, -1, 0);
  resetInputState();
  deleteAllNodes();
  deinitZRGraphicsSystem();
}

void ZRNodeManager::initializeAllNodes() {
  // Slots that no action fills stay null, so getNodeAt can return null for an index that is in
  // range.
  nodes.assign(kNodeCount, nullptr);
  nodesUnderMouse.clear();
  rootNode = classes_->createRootNode(this, uiScale, onDoubleClickRootNode);
  hintNode = classes_->createHintNode(this, uiScale);
  int made = 0;
  // Indexes 0 and CACTION_COUNT - 1 get no node.
  for (int index = 1; index < CACTION_COUNT - 1; ++index) {
    const int type = GetActionType(index);
    const bool global = GetActionGlobal(index) != 0;
    // A global action gets one node at deck -1; any other action gets one node for deck 0 and one
    // for deck 1.
    for (int deck = global ? -1 : 0; deck <= (global ? -1 : 1); ++deck) {
      // The slot is index + stride * (deck + 1): an action at index 5 sits at slot 5 when global,
      // and otherwise at 5 + stride for deck 0 and 5 + 2 * stride for deck 1.
      const int slot = index + CACTION_NODE_STRIDE * (deck + 1);
      nodes[slot] = createNodeType(type, index, deck, nullptr, false);
      if (nodes[slot] != nullptr) {
        ++made;
      } else if (global) {
        ZRLOG("global control NOT created - id %d '%s'", index, GetActionName(index));
      } else {
        ZRLOG("deck control NOT created - id %d '%s' (idx %d)", index, GetActionName(index), slot);
      }
    }
  }
  // The total counts every slot, including those no action fills, so made is normally smaller.
  ZRLOG("%d/%d nodes were created", made, kNodeCount);
}

void ZRNodeManager::deleteAllNodes() {
  // The first call deletes nodes retired earlier and retires the current extra nodes. The second
  // call deletes the nodes just retired.
  destroyAllExtraNodes();
  destroyAllExtraNodes();
  for (ZRDrawNode*& node : nodes) {
    delete node;
    node = nullptr;
  }
  delete hintNode;
  hintNode = nullptr;
  delete rootNode;
  rootNode = nullptr;
}

void ZRNodeManager::resetInputState() {
  // Only the pointers are dropped here; the nodes themselves are owned elsewhere.
  nodesUnderMouse.clear();
  capturedNode = nullptr;
  dropTargetNode = nullptr;
  kbFocusNode.store(nullptr);
  learnFocusedNode.store(nullptr);
}

ZRDrawNode* ZRNodeManager::createNodeType(int type, int id, int deck, ZRDrawNode* parent, bool isExtra) {
  ZRDrawNode* node = classes_->createNode(type, this, uiScale, id, deck);
  // An unknown type gives null, and callers treat null as a node that was not created.
  if (node == nullptr) return nullptr;
  node->isExtraNode = isExtra;
  node->elementType = type;
  // The control nodes built by initializeAllNodes pass no parent and stay outside the tree here.
  if (parent != nullptr) node->reparent(parent);
  return node;
}

ZRDrawNode* ZRNodeManager::getNode(const char* action, int deck) const {
  if (action == nullptr) return nullptr;
  // A deck below -1 makes the text an extra node's name, looked up by name.
  if (deck < -1) return getExtraNode(ZRString(action), -1);
  if (deck > 1) return nullptr;
  const int index = GetActionIndex(action);
  // An index of 0 or below means the action is not known.
  if (index <= 0) return nullptr;
  return getNodeAt(index + CACTION_NODE_STRIDE * (deck + 1));
}

ZRDrawNode* ZRNodeManager::getNodeAt(int slot) const {
  return slot >= 0 && slot < static_cast<int>(nodes.size()) ? nodes[slot] : nullptr;
}

ZRDrawNode* ZRNodeManager::getExtraNode(const ZRString& extraName, int id) const {
  for (ZRDrawNode* node : extraNodes) {
    // A negative id matches by name, any other id matches by id; the first match in creation order
    // wins.
    if (id < 0 ? node->extraName == extraName : node->id == id) return node;
  }
  return nullptr;
}

void ZRNodeManager::destroyAllExtraNodes() {
  // Nodes retired by the previous call are deleted only now, so a handler that began the last load
  // has already returned.
  for (ZRDrawNode* node : retiredExtraNodes) delete node;
  retiredExtraNodes.clear();
  for (ZRDrawNode* node : extraNodes) {
    node->reparent(nullptr);
    node->removeAllChildren(true);
    node->show(false, false);
  }
  // A skin load started from a handler of one of these nodes returns into that handler: the nodes stay
  // alive, out of the tree, until the next load.
  retiredExtraNodes.swap(extraNodes);
  // Resets the counter for the next set of extra nodes.
  lastExtraId = -1;
}

float ZRNodeManager::readScale() {
  // Readers share the lock, so a scale read only waits for a writer.
  lock.enterShared();
  const float scale = uiScale;
  lock.leaveShared();
  return scale;
}

// Scales the root, every control slot and the hint node; extra nodes are not in this loop.
void ZRNodeManager::setScale(float scale) {
  uiScale = scale;
  if (rootNode != nullptr) rootNode->setScale(scale, false);
  for (ZRDrawNode* node : nodes) {
    if (node != nullptr) node->setScale(scale, false);
  }
  if (hintNode != nullptr) hintNode->setScale(scale, false);
}

// ---- drawing
// ------------------------------------------------------------------------------------------------

void ZRNodeManager::render(double dt, const std::function<void()>& whileLocked,
                           const std::function<void()>& beforeDrawing) {
  // The lock is held for the whole call: beforeDrawing runs under it before drawing and
  // whileLocked after it.
  TreeLock guard(*this);
  if (beforeDrawing) beforeDrawing();
  drawTree(dt);
  if (whileLocked) whileLocked();
}

void ZRNodeManager::drawTree(double dt) {
  // A change drops every texture and marks them pending, so they are rebuilt later in this same
  // call.
  if (texturesChanged) {
    for (int i = 0; i < kMaxImageParts; ++i) imageTextures[i].reset();
    texturesChanged = false;
    texturesPending = true;
  }
  // Rebuilding happens only while the first part has no texture, and nothing is drawn until it has
  // one.
  if (!imageTextures[0]) {
    if (texturesPending && imageCount >= 1) {
      for (int i = 0; i < imageCount; ++i) {
        // Textures that already exist are reused and only missing ones are created.
        if (!imageTextures[i])
          imageTextures[i].reset(ZRTexture::createTextureWithDefaultDevice(false, uiScale));
        // A part whose texture cannot be created is skipped; if part 0 fails, the early return
        // below skips the whole frame.
        if (!imageTextures[i]) continue;
        ZRLOG("creating main texture %d/%d (actual image size=%dx%d) alpha=%d", i + 1, imageCount,
              imageWidth[i], imageHeight[i], imageHasAlpha[i] ? 1 : 0);
        imageTextures[i]->initWithOrRefreshData(imagePixels[i].get(), imageWidth[i], imageHeight[i],
                                                imageHasAlpha[i] ? ZRPixelFormatBGRA : ZRPixelFormatBGR);
      }
      // Cleared even when a part failed: there is no retry until texturesChanged or
      // destroyMainTextures marks the textures pending again.
      texturesPending = false;
    }
    if (!imageTextures[0]) return;
  }
  updateWaveformScaleFactor(uiScale);
  if (rootNode == nullptr) return;
  {
    ZRDrawOwnerScope owner(rootNode);
    rootNode->render(dt, rootNode->x, rootNode->y);
  }

  // The learn flag is read once, so the outline and focus steps below use the same value.
  const bool learning = learnMode.load();
  if (highlightAllControls || learning) {
    ZRDrawOwnerScope owner(this);
    startDrawingBulkLines(uiScale, 0.33f, 0.33f, 1, 1);
    drawOutlines(rootNode, rootNode->x, rootNode->y, highlightAllControls);
    finishDrawingBulkLines(nullptr, nullptr);
    // A second batch draws a box around the node that has the learn focus, over the outlines.
    if (ZRDrawNode* target = learnFocusedNode.load()) {
      float ax, ay;
      target->getAbsolutePosition(ax, ay);
      startDrawingBulkLines(uiScale, 1, 0.33f, 0.33f, 1);
      addBulkLine(ax, ay, ax + target->width, ay);
      addBulkLine(ax + target->width, ay, ax + target->width, ay + target->height);
      addBulkLine(ax + target->width, ay + target->height, ax, ay + target->height);
      addBulkLine(ax, ay + target->height, ax, ay);
      finishDrawingBulkLines(nullptr, nullptr);
    }
  }
  // The hint node is drawn last, at its absolute position, so it appears above the whole tree.
  float hx, hy;
  hintNode->getAbsolutePosition(hx, hy);
  ZRDrawOwnerScope owner(hintNode);
  hintNode->render(dt, hx, hy);
}

void ZRNodeManager::drawOutlines(ZRDrawNode* node, float atX, float atY, bool all) {
  // A hidden node hides its whole subtree, even in highlight mode.
  if (!node->shown) return;
  const bool learnable = node->getCanUseLearn();
  // In learn-only mode, a node that is not learnable, not a group and not the root is pruned along
  // with its children. Groups and the root are walked through but get no outline.
  if (!all && !learnable && node->elementType != ELEMENT_group && node != rootNode) return;
  if (all || learnable) {
    addBulkLine(atX, atY, atX + node->width, atY);
    addBulkLine(atX + node->width, atY, atX + node->width, atY + node->height);
    addBulkLine(atX + node->width, atY + node->height, atX, atY + node->height);
    addBulkLine(atX, atY + node->height, atX, atY);
  }
  for (ZRDrawNode* child : node->children) {
    float cx = child->x, cy = child->y;
    // Relative children are offset by their parent's drawn position; absolute children keep their
    // own.
    if (child->isRelative) {
      cx += atX;
      cy += atY;
    }
    drawOutlines(child, cx, cy, all);
  }
}

ZRTexture* ZRNodeManager::getMainTexture(int row, int& yInPart, bool unscaled) {
  const int part = getTextureIndexForCoordinate(row, yInPart, unscaled);
  return part < 0 ? nullptr : imageTextures[part].get();
}

void ZRNodeManager::destroyMainTextures() {
  for (int i = 0; i < kMaxImageParts; ++i) imageTextures[i].reset();
  // Marked pending only when an image exists, so the next drawTree rebuilds the textures.
  texturesPending = imageCount >= 1;
}

void ZRNodeManager::destroyAllGraphicsResources() {
  // Taken so that no render runs while textures are being destroyed.
  TreeLock guard(*this);
  // Nodes out of the tree (left by an earlier skin, or never placed) may still hold textures.
  if (rootNode != nullptr) rootNode->destroyAllGraphicsResources();
  // All three lists are covered, because nodes outside the tree are not reached through the root;
  // null control slots are skipped.
  for (const std::vector<ZRDrawNode*>* owned : {&nodes, &extraNodes, &retiredExtraNodes}) {
    for (ZRDrawNode* node : *owned) {
      if (node != nullptr) node->destroyTexture();
    }
  }
  if (hintNode != nullptr) hintNode->destroyTexture();
  destroyMainTextures();
}

// ---- skin image ------------------------------------------------------------------------------------------

int ZRNodeManager::getTextureIndexForCoordinate(int row, int& yInPart, bool unscaled) const {
  // Zero on every failure path, and the result is then -1.
  yInPart = 0;
  if (imageCount < 1) return -1;
  // An unscaled row is already in image pixels; otherwise a row in points is multiplied by
  // uiScale: row 100 at scale 2 is pixel row 200.
  const long long pixelRow = unscaled ? row : std::llround(static_cast<double>(row) * uiScale);
  if (pixelRow < 0 || pixelRow >= imageTotalHeight) return -1;
  int part = 0;
  // Takes the highest-numbered part whose top is at or above the row; with parts stacked in order,
  // that is the part containing the row.
  for (int i = 0; i < imageCount; ++i) {
    if (imageTop[i] <= pixelRow) part = i;
  }
  // With parts starting at pixel rows 0 and 1000 and a scale of 2, row 600 maps to pixel row 1200,
  // so part 1, and yInPart is 600 - 500 = 100 in points; unscaled rows subtract the top directly.
  yInPart = unscaled ? row - imageTop[part] : row - static_cast<int>(imageTop[part] / uiScale);
  return part;
}

const unsigned char* ZRNodeManager::getImagePartPixels(int part, int& w, int& h, int& bytesPerPixel) const {
  // On failure, w, h and bytesPerPixel are left untouched.
  if (part < 0 || part >= imageCount || !imagePixels[part]) return nullptr;
  w = imageWidth[part];
  h = imageHeight[part];
  bytesPerPixel = imageHasAlpha[part] ? 4 : 3;
  return imagePixels[part].get();
}

int ZRNodeManager::getPixelMask(int px, int py) const {
  if (px < 0 || py < 0) return 0;
  // Both coordinates are turned into pixels here, and the lookup below is called as unscaled, so
  // yInPart comes back in pixel rows.
  const long long column = std::llround(static_cast<double>(px) * uiScale);
  int yInPart = 0;
  const int part = getTextureIndexForCoordinate(saturatedInt(std::round(static_cast<double>(py) * uiScale)),
                                                yInPart, true);
  // Columns past the part's width give 0, as do negative coordinates above.
  if (part < 0 || !imagePixels[part] || column >= imageWidth[part]) return 0;
  const int bytes = imageHasAlpha[part] ? 4 : 3;
  const unsigned char* p =
      imagePixels[part].get() + (static_cast<size_t>(yInPart) * imageWidth[part] + column) * bytes;
  // A pixel that is not fully opaque returns its alpha, for example 128. An opaque pixel returns
  // its channel average: 30, 60 and 90 give 60.
  if (bytes == 4 && p[3] != 255) return p[3];
  return (p[0] + p[1] + p[2]) / 3;
}

// ---- window
// ------------------------------------------------------------------------------------------------

void ZRNodeManager::setNewWindowSize(int width, int height) {
  // Constraint layouts store the new size, resize the root and lay it out under the lock; relayout
  // reuses the stored size later.
  if (useConstraints) {
    if (rootNode == nullptr) return;
    {
      TreeLock guard(*this);
      layoutWidth_ = static_cast<float>(width);
      layoutHeight_ = static_cast<float>(height);
      rootNode->changeSize(layoutWidth_, layoutHeight_);
      layout.layout(rootNode, false, false);
    }
    ZRLOG("re-layout done - rootNode w=%.1f, h=%.1f", static_cast<double>(rootNode->width),
          static_cast<double>(rootNode->height));
    return;
  }
  // Fixed-size skins only keep the ratio between the skin and the window; a zero or negative size
  // leaves the previous ratio in place.
  if (width <= 0 || height <= 0) return;
  // A skin 800 wide in a window 1600 wide gives 0.5.
  mouseScaleX = static_cast<float>(skinWidth) / static_cast<float>(width);
  mouseScaleY = static_cast<float>(skinHeight) / static_cast<float>(height);
  ZRLOG("new w=%d, h=%d, currentRatioWidth/Height=%f/%f", width, height, static_cast<double>(mouseScaleX),
        static_cast<double>(mouseScaleY));
}

void ZRNodeManager::relayout() {
  if (!useConstraints || rootNode == nullptr) return;
  TreeLock guard(*this);
  rootNode->changeSize(layoutWidth_, layoutHeight_);
  layout.layout(rootNode, false, false);
}

void ZRNodeManager::getOptimalWindowSize(int& width, int& height) const {
  // Rounds up, so a root 100.2 wide asks for 101.
  width = rootNode != nullptr ? saturatedInt(std::ceil(rootNode->width)) : 0;
  height = rootNode != nullptr ? saturatedInt(std::ceil(rootNode->height)) : 0;
}

void ZRNodeManager::onMainThread(void (*fn)(ZRNodeManager&, int), int argument) {
  // Without an application, or already on the main thread, the function runs at once.
  if (wxTheApp == nullptr || wxIsMainThread()) {
    fn(*this, argument);
    return;
  }
  std::weak_ptr<int> alive = alive_;
  wxTheApp->CallAfter([this, alive, fn, argument] {
    // The lock fails once the manager and its alive_ token are gone, and the task then does
    // nothing.
    if (alive.lock()) fn(*this, argument);
  });
}

void ZRNodeManager::toggleFullScreenMode() {
  onMainThread(
      [](ZRNodeManager& m, int) {
        ZRNodeManagerWindow* w = m.window_;
        if (w == nullptr) return;
        if (w->isMaximized()) ZRLOG("IsMaximized");
        if (w->isFullScreen()) {
          ZRLOG("IsFullScreen");
          // The window is told before the full-screen state changes.
          w->noteLeavingFullScreen();
          w->showFullScreen(false, wxFULLSCREEN_ALL);
        } else {
          ZRLOG("NOT IsFullScreen");
          w->showFullScreen(true, wxFULLSCREEN_ALL);
        }
      },
      0);
}

void ZRNodeManager::changeCursor(int kind) {
  // A repeated kind returns early; the new kind is stored even when there is no window.
  if (cursor.exchange(kind) == kind) return;
  if (window_ == nullptr) return;
  onMainThread(
      [](ZRNodeManager& m, int k) {
        if (m.window_ != nullptr) m.window_->setSkinCursor(k);
      },
      kind);
}

// ---- skin-script slots ------------------------------------------------------------------------------------

void onDoubleClickRootNode(int, int, int y, int, int, int, ZRDrawNode* node) {
  // Only double clicks with y below 50 toggle full screen.
  if (node == nullptr || node->manager == nullptr || y >= 50) return;
  node->manager->toggleFullScreenMode();
}

void FScriptOnMouseDown(int, int, int, ZRDrawNode* node) {
  // The slot name is the node's extra name plus a suffix: an extra node "play" calls
  // "play_onmousedown".
  if (node != nullptr) callSkinCallbackFunction(node->extraName.utf8() + "_onmousedown", -1, -1, -1);
}

void FScriptOnMouseUp(int, int, int, ZRDrawNode* node) {
  if (node != nullptr) callSkinCallbackFunction(node->extraName.utf8() + "_onmouseup", -1, -1, -1);
}

void FScriptOnCellClick(int value, int, int deck, ZRDrawNode* node) {
  // Passes the deck and the clicked cell's value to the skin's "_oncellclick" function.
  if (node != nullptr) callSkinCallbackFunction(node->extraName.utf8() + "_oncellclick", deck, value, -1);
}
