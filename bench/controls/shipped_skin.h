#pragma once
// The shipped skin (its 1280 x 720 image set) loaded with the real control classes, for the benchmarks
// that draw it. The skin script, the skin's init call and the video button's test answer at once, as in
// the control tests. Every node is listed (the root first) for the benchmark to pick its controls from.
//
// Threads: the benchmark's thread (with its GL context current while frames are drawn).

#include <memory>
#include <string>
#include <vector>

#include "gui/skin_engine_hooks.h"
#include "gui/zr_node_manager.h"
#include "gui/zr_skin_manager.h"
#include "gui_nodes/zr_control_classes.h"

struct BenchShippedSkin {
  ZRControlClassFactory classes;
  std::unique_ptr<ZRNodeManager> manager;
  std::vector<ZRDrawNode*> nodes;
  int width = 0, height = 0;

  bool load() {
    installInitSkinScriptHook([](const std::string&) { return true; });
    installCallSkinInitHook([] {});
    installTestEnableVideoButtonHook([] {});
    registerControlClasses();
    ZRSkinManager catalogue;
    catalogue.addSkinsFromFolder(ZRString(ORVEL_SOURCE_DIR "/resources/skins"), nullptr);
    ZRString xml, image;
    int parts = 0;
    if (!catalogue.getBestSkinDetailsForResolution("Orvel", 1280, 720, xml, image, width, height, parts))
      return false;
    manager = std::make_unique<ZRNodeManager>(nullptr, &classes);
    if (!manager->loadSkin(xml, image, width, height, parts)) return false;
    collect(manager->getRootNode());
    return true;
  }

  // The nodes of one control class, in the tree's order.
  template <typename Control>
  std::vector<Control*> all() const {
    std::vector<Control*> found;
    for (ZRDrawNode* node : nodes) {
      if (auto* control = dynamic_cast<Control*>(node)) found.push_back(control);
    }
    return found;
  }

  ~BenchShippedSkin() {
    if (manager) manager->getRootNode()->destroyAllGraphicsResources();
    installInitSkinScriptHook(nullptr);
    installCallSkinInitHook(nullptr);
    installTestEnableVideoButtonHook(nullptr);
  }

 private:
  void collect(ZRDrawNode* node) {
    nodes.push_back(node);
    for (ZRDrawNode* child : node->children) collect(child);
  }
};
