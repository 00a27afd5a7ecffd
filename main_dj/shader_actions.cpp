/*
 * Connects the shader layer with the skin's shader drop-down and the video output.
 * startShaderLayer makes the layer, registers it, feeds it the master audio through a tap and
 * fills the drop-down. stopShaderLayer undoes this, removing the tap before the layer. The layer's
 * events come back through FVideoShaderCallback to rebuild or reselect the list.
 * FVideoShaderOnChange turns a chosen item into the layer's current shader or a dialog. Each entry
 * point fetches the layer again, so calls before start or after stop do nothing.
 */
#include "main_dj/shader_actions.h"

#include <wx/app.h>

#include <functional>
#include <utility>
#include <vector>

#include "actions_dj/action_controls.h"
#include "actions_dj/player_actions.h"
#include "actions_dj/settings_mirrors.h"
#include "common/action_ids.h"
#include "common/zr_global_task_dispatch.h"
#include "common/zr_logging.h"
#include "main_dj/shader_dialogs.h"
#include "main_dj/shell_folders.h"
#include "video_mixing/zr_overlay_graphics_shader_layer.h"
#include "video_mixing/zr_video_output.h"

namespace {

// Runs fn at once on the main thread or with no wxApp; otherwise fn is posted with CallAfter.
void onMainThread(std::function<void()> fn) {
  if (wxTheApp != nullptr && !wxIsMainThread()) {
    wxTheApp->CallAfter(std::move(fn));
  } else {
    fn();
  }
}

void selectCurrent(const ZROverlayGraphicsShaderLayer& layer) {
  // Item data is the shader index + 1, so the layer's -1 (no shader) selects item 0.
  actionControls().selectByParam(ACT_dropdown_video_shader, -1, layer.getCurrentShader() + 1);
}

}  // namespace

std::shared_ptr<ZROverlayGraphicsShaderLayer> overlayGraphicsLayerShader() {
  return getVideoOutputShaderLayer();
}

bool FVideoShaderCallback(int event) {
  std::shared_ptr<ZROverlayGraphicsShaderLayer> layer = overlayGraphicsLayerShader();
  if (!layer) return false;
  if (event == 1) {
    std::vector<std::pair<ZRString, int>> items;
    // "No shader" and the empty line both carry data 0, shaders 1..n, and the commands 1000 and
    // 1001.
    items.emplace_back(ZRString("No shader"), 0);
    const std::vector<ZROverlayGraphicsShaderLayer::Shader> shaders = layer->getShaders();
    for (size_t i = 0; i < shaders.size(); ++i) items.emplace_back(shaders[i].name, static_cast<int>(i) + 1);
    items.emplace_back(ZRString(""), 0);
    items.emplace_back(ZRString("Edit shaders ..."), kShaderItemEdit);
    items.emplace_back(ZRString("Add a new shader ..."), kShaderItemAdd);
    actionControls().setItems(ACT_dropdown_video_shader, -1, items);
    selectCurrent(*layer);
  } else if (event == 0) {
    selectCurrent(*layer);
  } else {
    ZRLOG("FVideoShaderCallback: unknown event");
  }
  return true;
}

void FVideoShaderOnChange(int value, int, int, ZRDrawNode*) {
  std::shared_ptr<ZROverlayGraphicsShaderLayer> layer = overlayGraphicsLayerShader();
  if (!layer) return;
  if (value == 0) {
    layer->setCurrentShader(-1);
    return;
  }
  // Item 3 chooses shader index 2.
  if (value >= 1 && value <= layer->getTotalShaders()) {
    layer->setCurrentShader(value - 1);
    return;
  }
  ZRString text;
  int command = 0;
  // Values past the shader count are read back from the selected item's data; if nothing is
  // selected, command stays 0 and is logged.
  if (!actionControls().getSelected(ACT_dropdown_video_shader, -1, &text, &command)) command = 0;
  // A command is not a choice: the list shows the shader that plays.
  selectCurrent(*layer);
  if (command == kShaderItemEdit) {
    onMainThread([] { ShowEditShadersDialog(); });
  } else if (command == kShaderItemAdd) {
    onMainThread([] { ShowAddShaderDialog(); });
  } else {
    ZRLOG("FVideoShaderOnChange: unknown value");
  }
}

void UpdateShadersOnTopState() {
  setVideoOutputShaderOnTop(cfg_show_shaders_on_top.load() != 0);
}

void startShaderLayer() {
  // A second start keeps the existing layer.
  if (overlayGraphicsLayerShader()) return;
  ZRDispatchQueueBase* mainQueue = &ZRGlobalTaskDispatch::getInstance()->mainQueue;
  auto layer =
      std::make_shared<ZROverlayGraphicsShaderLayer>(GetShadersDir(), &FVideoShaderCallback, mainQueue);
  // The layer is registered before the tap starts feeding it.
  setVideoOutputShaderLayer(layer);
  // The tap holds the layer alive until it is removed (installing waits for the audio thread).
  installMasterAudioTap([layer](const float* master, int frames) { layer->putSamples(master, frames); });
  FVideoShaderCallback(1);
}

void stopShaderLayer() {
  // The tap goes first, so the audio thread stops feeding the layer before it is unregistered.
  installMasterAudioTap(nullptr);
  std::shared_ptr<ZROverlayGraphicsShaderLayer> layer = overlayGraphicsLayerShader();
  setVideoOutputShaderLayer(nullptr);
  if (!layer) return;
  layer->stopProcessing();
  // The render thread has ended and freed the layer's texture; the last reference goes here (unless an
  // import still runs on the pool, which then writes the list when it ends).
  layer.reset();
}
