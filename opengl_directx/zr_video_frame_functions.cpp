/*
 * Decides what each canvas frame contains and whether it needs presenting. RenderMain checks the
 * client and the engine, then takes either the skin path (hooks, GUI tick, node tree in a 2D
 * projection, the redraw memory finishing the frame) or the video output path (the installed
 * composition, or black). The hooks are one atomic pointer, loaded with acquire on each call, so a
 * swap from another thread is seen whole. Only the output path writes outputShowsContent and the
 * last output size, which VideoOutputAtRest reads back.
 */
#include "opengl_directx/zr_video_frame_functions.h"

#include <GL/glew.h>

#include <atomic>

#include "common/zr_logging.h"
#include "common/zr_texture.h"
#include "gui/zr_node_manager.h"
#include "opengl_directx/zr_gl_2d.h"
#include "opengl_directx/zr_render_client.h"
#include "opengl_directx/zr_skin_redraw.h"

namespace {

std::atomic<const ZRVideoOutputHooks*> g_hooks{nullptr};
bool outputShowsContent = false;  // render thread: the last output frame showed pictures
int outputWidth = 0, outputHeight = 0;  // render thread: the size of the last output frame asked for

bool drawSkin(double dt, ZRRenderClient& client, const ZRFrameRequest& request) {
  const ZRVideoOutputHooks* hooks = g_hooks.load(std::memory_order_acquire);
  if (hooks != nullptr && hooks->beforeSkinFrame != nullptr)
    hooks->beforeSkinFrame(client.getRenderNodeManager());
  client.runGuiTick(static_cast<float>(dt));
  ZRNodeManager* manager = client.getRenderNodeManager();
  // Without a node tree, a frame with a redraw memory is begun and finished empty so the memory
  // still decides presenting; without one, the clear is presented.
  if (request.skin == nullptr) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (manager == nullptr) return true;
  } else if (manager == nullptr) {
    request.skin->beginFrame();
    return request.skin->finishFrame(request.windowDamaged, request.presentsParts, request.movesParts);
  }
  // The skin's size and scale are read under the tree lock (a layout or a scale change may be writing them).
  const auto setUp = [&] {
    int width = 0, height = 0;
    manager->getOptimalWindowSize(width, height);
    enable2D(1, width, height, manager->uiScale, nullptr, nullptr);
    if (request.skin != nullptr) request.skin->beginFrame();
  };
  bool present = true;
  if (request.skin == nullptr) {
    manager->render(dt, {}, setUp);
  } else {
    // finishFrame runs as render's first callback, so present takes its answer from within the
    // locked render.
    manager->render(
        dt,
        [&] {
          present =
              request.skin->finishFrame(request.windowDamaged, request.presentsParts, request.movesParts);
        },
        setUp);
  }
  disable2D(nullptr, nullptr);
  return present;
}

bool outputHasContent(const ZRVideoOutputHooks* hooks) {
  const bool composed = hooks != nullptr && hooks->drawOutputFrame != nullptr;
  return composed && (hooks->hasContent == nullptr || hooks->hasContent());
}

bool drawVideoOutput(double dt, int width, int height, int opengl, const ZRFrameRequest& request) {
  const ZRVideoOutputHooks* hooks = g_hooks.load(std::memory_order_acquire);
  const bool composed = hooks != nullptr && hooks->drawOutputFrame != nullptr;
  const bool content = outputHasContent(hooks);
  // Nothing to show: black, drawn once when the pictures went and when the window lost its picture;
  // otherwise the window keeps it.
  const bool hadContent = outputShowsContent;
  // Updated before the early returns, so the next frame compares against this one even when
  // nothing is drawn.
  outputShowsContent = content;
  outputWidth = width;
  outputHeight = height;
  // Example: pictures go (hadContent true, content false): black is drawn once and true returned;
  // on the next frame both are false, so false unless the window was damaged.
  if (!content && !hadContent && !request.windowDamaged) return false;
  // The same picture again: the window keeps the one it has.
  if (content && hadContent && !request.windowDamaged && hooks->showsLastFrame != nullptr &&
      hooks->showsLastFrame(width, height))
    return false;
  if (composed) {
    hooks->drawOutputFrame(dt, width, height, opengl);
  } else {
    // Without a composition only the colour buffer is cleared: the output shows black.
    glClear(GL_COLOR_BUFFER_BIT);
  }
  return true;
}

}  // namespace

void installVideoOutputHooks(const ZRVideoOutputHooks* hooks) {
  g_hooks.store(hooks, std::memory_order_release);
}

const ZRVideoOutputHooks* getVideoOutputHooks() {
  return g_hooks.load(std::memory_order_acquire);
}

void RenderInitial(double dt, int enabled) {
  if (enabled == 0) return;
  const ZRVideoOutputHooks* hooks = g_hooks.load(std::memory_order_acquire);
  if (hooks != nullptr && hooks->beforeOutputFrame != nullptr) hooks->beforeOutputFrame(dt);
}

bool VideoOutputAtRest() {
  const ZRVideoOutputHooks* hooks = g_hooks.load(std::memory_order_acquire);
  const bool content = outputHasContent(hooks);
  // Nothing shown last frame and nothing to show now: a frame would draw nothing.
  if (!outputShowsContent && !content) return true;
  // A picture that stands still and is on screen.
  return outputShowsContent && content && hooks->moving != nullptr && hooks->showsLastFrame != nullptr &&
         !hooks->moving() && hooks->showsLastFrame(outputWidth, outputHeight);
}

void ReleaseVideoOutput() {
  const ZRVideoOutputHooks* hooks = g_hooks.load(std::memory_order_acquire);
  if (hooks != nullptr && hooks->release != nullptr) hooks->release();
}

bool RenderMain(double dt, int mode, int width, int height, int opengl, ZRRenderClient* client,
                const ZRFrameRequest& request) {
  if (client == nullptr || client->testIfRenderingSystemNeedsToExit(nullptr, nullptr)) return false;
  if (opengl != ZRRenderEngineOpenGL) {
    // Static, so the error is logged once for the whole process, however many frames ask.
    static std::atomic<bool> said{false};
    if (!said.exchange(true)) {
      ZRLOG(opengl == ZRRenderEngineNone ? "error: unknown render engine"
                                         : "error: not implemented render engine");
    }
    return false;
  }
  if (mode == ZRRenderModeSkin) return drawSkin(dt, *client, request);
  return drawVideoOutput(dt, width, height, opengl, request);
}
