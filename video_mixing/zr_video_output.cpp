#include "video_mixing/zr_video_output.h"

#include <GL/glew.h>

#include <algorithm>
#include <mutex>
#include <new>

#include "codecs/zr_video_recorder.h"
#include "common/zr_logging.h"
#include "common/zr_texture.h"
#include "gui/zr_node_manager.h"
#include "gui_nodes/zr_node_video.h"
#include "opengl_directx/zr_gl_2d.h"
#include "opengl_directx/zr_glsl.h"
#include "opengl_directx/zr_video_frame_functions.h"
#include "opengl_directx/zr_video_preview_frame.h"
#include "video_mixing/zr_live_video_capture.h"
#include "video_mixing/zr_overlay_graphics_layers.h"
#include "video_mixing/zr_overlay_graphics_shader_layer.h"
#include "video_mixing/zr_video_effects.h"
#include "video_mixing/zr_video_source_renderer.h"

namespace {

constexpr int kChoices = 11;
// A source narrower than this shows no picture (no video open).
constexpr int kMinVideoWidth = 11;
constexpr double kVideoAspect = 16.0 / 9.0;
// The effect whose picture moves by itself (it reads the time): its frames are composed every time.
constexpr int kAnimatedEffect = 1;

std::atomic<const ZRVideoOutputEngine*> g_engine{nullptr};
std::atomic<int> g_effect[2] = {0, 0};
std::atomic<int> g_transition{0};
std::atomic<bool> g_deckHasPicture[2] = {false, false};
// Whether each deck's video source plays a video (its own flag lives on the render thread).
std::atomic<bool> g_deckVideoPlaying[2] = {false, false};
std::atomic<bool> g_livePicture{false};
// Made by the render thread, read by the threads that add layers.
std::atomic<ZROverlayGraphicsLayers*> g_layers{nullptr};
std::atomic<int> g_layersGeneration{0};

std::mutex g_shaderLayerLock;
std::shared_ptr<ZROverlayGraphicsShaderLayer> g_shaderLayer;
std::atomic<bool> g_shaderOnTop{false};
// The layer the shader's picture follows in the stack when on top (the karaoke layer; null: none).
std::atomic<ZROverlayGraphicsLayer*> g_shaderAfter{nullptr};

std::shared_ptr<ZROverlayGraphicsShaderLayer> shaderLayer() {
  std::lock_guard guard(g_shaderLayerLock);
  return g_shaderLayer;
}

// A shader is chosen: the output has something to show even without a deck's picture.
bool shaderWanted(const std::shared_ptr<ZROverlayGraphicsShaderLayer>& layer) {
  return layer && layer->getCurrentShader() >= 0;
}

// ---- render thread only ----

// The shader's picture as a layer of the stack while the shader is on top: layers after it cover it. The
// output keeps it (the stack holds it only while on top) and takes it out before the stack is deleted.
class ShaderPictureLayer : public ZROverlayGraphicsLayer {
 public:
  ShaderPictureLayer() : ZROverlayGraphicsLayer(nullptr, nullptr) {}
  // The picture the shader drew into its target this frame (null: nothing to draw).
  void setPicture(ZRTexture* picture) { picture_ = picture; }
  void updateFromRenderThread(double, bool, void*, void*, float, float, bool, bool) override {
    if (picture_ != nullptr && getVisible()) picture_->drawFull(0, 0, 1, 1, 0, 1, true, false);
  }
  void resetAllGraphicsResourcesInUse() override {}
  // It shows (and moves) exactly while a shader is chosen: an idle output stays still.
  bool drawsSomething() const override { return getVisible() && shaderWanted(shaderLayer()); }
  bool isChanging() const override { return drawsSomething(); }

 private:
  ZRTexture* picture_ = nullptr;
};

struct DeckPicture {
  ZRTexture* programTexture = nullptr;  // the texture the effect program was given to
  int programEffect = 0;
};

struct OutputState {
  std::unique_ptr<ZRVideoSourceRenderer> sources[2];
  std::unique_ptr<ZRLiveVideoCapture> live;
  std::shared_ptr<ZRTexture> main;
  std::unique_ptr<ZRTexture> deckTargets[2];
  // The shader layer's picture, standing in for a deck without video.
  std::unique_ptr<ZRTexture> shaderTarget;
  DeckPicture pictures[2];
  ShaderPictureLayer shaderPicture;
  // The layer shaderPicture was last placed after.
  ZROverlayGraphicsLayer* shaderPictureAfter = nullptr;
  int transitionProgram = 0;  // transition whose program deckTargets[1] holds
  unsigned oddFrame = 0;
  double totalTime = 0;
  // What the last composed frame showed: a frame equal in all of these is not composed again.
  bool composed = false;
  double lastMix = -1;
  int lastEffect[2] = {-1, -1};
  int lastTransition = -1;
  int lastWidth = 0, lastHeight = 0;
  bool lastOverlays = false;  // the frame showed overlays: one without them is composed again
  ZRTexture* lastTexture[2] = {nullptr, nullptr};
  // The last output frame drawn showed the composed frame alone (no captured picture over it).
  bool shownComposed = false;
  // Each deck's position (seconds) at the last output frame, and whether it moved since the one before.
  double lastPosition[2] = {-1, -1};
  bool positionMoved[2] = {false, false};
};

OutputState& state() {
  static OutputState s;
  return s;
}

int clampChoice(int value) {
  return value >= 0 && value < kChoices ? value : 0;
}

void SignalTextureJustCreated(ZRVideoSourceRenderer*) {}

ZRRenderEngineType engineOf(int opengl) {
  return opengl != 0 ? ZRRenderEngineOpenGL : ZRRenderEngineRGBA;
}

// The skin's UI scale as the last skin frame read it: the render targets are made at it.
std::atomic<float> g_uiScale{1.0f};

// Whether target is a render target of width x height at the skin's UI scale.
bool fits(const ZRTexture& target, int width, int height) {
  return target.getWidth() == width && target.getHeight() == height && target.getScale() == g_uiScale.load();
}

// A render target of exactly width x height at the skin's UI scale (made again when either differs); null
// when it cannot be.
bool ensureTarget(std::unique_ptr<ZRTexture>& target, int width, int height, int opengl, const char* name) {
  if (target && !fits(*target, width, height)) target.reset();
  if (target) return true;
  target.reset(ZRTexture::createTexture(true, g_uiScale.load(), engineOf(opengl), nullptr, nullptr));
  if (target && target->initDrawToTexture(width, height, ZRPixelFormatBGRA)) return true;
  ZRLOG("error: %s: can not init %s special texture", name, name);
  target.reset();
  return false;
}

// The output's view: a 45-degree perspective of the 16:9 full-frame quad at depth 2.
void beginScene() {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glPerspective(45.0, kVideoAspect, 0.1, 100.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslatef(0, 0, -2);
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glDepthMask(GL_TRUE);
}

void clearFrame() {
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// Gives the deck's picture the program of its effect; true when it is to be drawn through it.
bool prepareEffect(DeckPicture& picture, ZRTexture* texture, int effect) {
  if (picture.programTexture != texture || picture.programEffect != effect) {
    const char* source = videoEffectShaderSource(effect);
    if (source != nullptr) texture->applyPixelShader(source, "main");
    picture.programTexture = texture;
    picture.programEffect = effect;
  }
  return videoEffectShaderSource(effect) != nullptr;
}

void drawInto(ZRTexture& target, ZRTexture& picture, bool throughEffect) {
  target.drawToTexture(true);
  clearFrame();
  picture.drawFull(0, 0, 1, 1, 0, 1, false, throughEffect);
  target.drawToTexture(false);
}

// Reads the composed frame back for the recorder (every second frame while it records). A failed
// read-back is not handed on: the recorder would write a black frame as if it were the mix.
void feedRecorder(OutputState& s, int width, int height) {
  const ZRVideoOutputEngine* engine = g_engine.load(std::memory_order_acquire);
  ZRVideoRecorder* recorder = engine != nullptr && engine->recorder != nullptr ? engine->recorder() : nullptr;
  if (recorder == nullptr || !recorder->isRecording()) {
    s.oddFrame = 0;
    return;
  }
  if ((++s.oddFrame & 1u) == 0) return;
  auto* buffer = new (std::nothrow) unsigned char[static_cast<size_t>(width) * height * 4];
  if (buffer == nullptr) return;
  if (!s.main->getContentToBuffer(buffer, width, height)) {
    delete[] buffer;
    return;
  }
  recorder->putVideoFrame(buffer, width, height, true);
}

bool recording() {
  const ZRVideoOutputEngine* engine = g_engine.load(std::memory_order_acquire);
  ZRVideoRecorder* recorder = engine != nullptr && engine->recorder != nullptr ? engine->recorder() : nullptr;
  return recorder != nullptr && recorder->isRecording();
}

bool overlaysShow() {
  ZROverlayGraphicsLayers* layers = g_layers.load(std::memory_order_acquire);
  return layers != nullptr && layers->drawsSomething();
}

// What the last output frame showed of the overlays: a change (a layer shown or hidden) is drawn once.
std::atomic<bool> g_overlaysShown{false};

// Whether the next frame's overlays differ from the last frame's.
bool overlaysChange() {
  ZROverlayGraphicsLayers* layers = g_layers.load(std::memory_order_acquire);
  const bool show = layers != nullptr && layers->drawsSomething();
  return show != g_overlaysShown.load() || (show && layers->isChanging());
}

void drawOverlays(double dt, int width, int height, int opengl) {
  ZROverlayGraphicsLayers* layers = g_layers.load(std::memory_order_acquire);
  if (layers != nullptr)
    layers->updateFromRenderThread(dt, opengl != 0, nullptr, nullptr, static_cast<float>(width),
                                   static_cast<float>(height), false, false);
}

// Draws the shader layer into its target; the target when the layer drew a picture, else null.
ZRTexture* drawShader(OutputState& s, double dt, int width, int height, int opengl) {
  std::shared_ptr<ZROverlayGraphicsShaderLayer> layer = shaderLayer();
  if (!layer || (layer->hasStarted() && layer->getCurrentShader() < 0)) return nullptr;
  if (!ensureTarget(s.shaderTarget, width, height, opengl, "shaderRenderTexture")) return nullptr;
  s.shaderTarget->drawToTexture(true);
  clearFrame();
  layer->updateFromRenderThread(dt, opengl != 0, nullptr, nullptr, static_cast<float>(width),
                                static_cast<float>(height), false, false);
  s.shaderTarget->drawToTexture(false);
  return layer->drewLastUpdate() ? s.shaderTarget.get() : nullptr;
}

// Puts the shader's picture into the stack right after its anchor while the shader is on top (again when
// the anchor changed or the layer left the stack), and takes it out otherwise.
void placeShaderPicture(OutputState& s) {
  ZROverlayGraphicsLayers* layers = g_layers.load(std::memory_order_acquire);
  if (layers == nullptr) return;
  ZROverlayGraphicsLayer* after = g_shaderAfter.load(std::memory_order_acquire);
  if (!g_shaderOnTop.load()) {
    if (layers->containsLayer(&s.shaderPicture)) layers->removeLayer(&s.shaderPicture);
    return;
  }
  if (layers->containsLayer(&s.shaderPicture) && after == s.shaderPictureAfter) return;
  layers->addLayer(&s.shaderPicture, after);
  s.shaderPictureAfter = after;
}

// Deletes the stack and the layers it owns, the shader's picture (the output's own) taken out first.
void deleteStack(OutputState& s) {
  ZROverlayGraphicsLayers* layers = g_layers.exchange(nullptr, std::memory_order_acq_rel);
  if (layers != nullptr) layers->removeLayer(&s.shaderPicture);
  delete layers;
  s.shaderPictureAfter = nullptr;
}

// What the composed frame shows of the decks: the mix, the transition, each deck's picture (null: none) and
// effect, as chosen now.
struct DeckChoices {
  double mix = 0;
  int transition = 0;
  ZRTexture* pictures[2] = {nullptr, nullptr};
  int effects[2] = {0, 0};
  // A deck's picture goes through the effect that moves by itself.
  bool animated() const {
    return (pictures[0] != nullptr && effects[0] == kAnimatedEffect) ||
           (pictures[1] != nullptr && effects[1] == kAnimatedEffect);
  }
};

DeckChoices currentChoices(const OutputState& s) {
  DeckChoices c;
  c.mix = std::clamp(alpha_video_crossfader.load(), 0.0, 1.0);
  c.transition = g_transition.load();
  for (int d = 0; d < 2; ++d) {
    c.effects[d] = g_effect[d].load();
    const ZRVideoSourceRenderer* source = s.sources[d].get();
    if (source->GetVideoWidth() >= kMinVideoWidth && source->getTexture())
      c.pictures[d] = source->getTexture().get();
  }
  return c;
}

// Whether the composed frame of width x height must be drawn again to show what is chosen and handed in now
// (shaderDrawn: the shader layer draws a picture this frame).
bool composeDue(const OutputState& s, const DeckChoices& c, int width, int height, bool overlays,
                bool shaderDrawn) {
  return !s.composed || c.mix != s.lastMix || c.transition != s.lastTransition || width != s.lastWidth ||
         height != s.lastHeight || recording() || overlaysChange() || overlays != s.lastOverlays ||
         s.sources[0]->textureChanged() || s.sources[1]->textureChanged() || c.pictures[0] != s.lastTexture[0] ||
         c.pictures[1] != s.lastTexture[1] || c.effects[0] != s.lastEffect[0] ||
         c.effects[1] != s.lastEffect[1] || shaderDrawn || c.animated();
}

// Whether the shader layer would draw a picture in a frame drawn now (drawShader).
bool shaderWouldDraw() {
  const std::shared_ptr<ZROverlayGraphicsShaderLayer> layer = shaderLayer();
  return layer && !(layer->hasStarted() && layer->getCurrentShader() < 0);
}

bool livePictureShown(const OutputState& s) {
  return s.live && s.live->getTexture() != nullptr;
}

// An output frame of width x height drawn now would show what the last one drawn showed: the composed
// frame alone, not composed again.
bool showsLastFrame(int width, int height) {
  const OutputState& s = state();
  if (!s.shownComposed || !s.sources[0] || !s.sources[1] || !s.main || !fits(*s.main, width, height) ||
      g_layers.load(std::memory_order_acquire) == nullptr || livePictureShown(s))
    return false;
  if (!g_deckHasPicture[0].load() && !g_deckHasPicture[1].load()) return false;
  return !composeDue(s, currentChoices(s), width, height, overlaysShow(), shaderWouldDraw());
}

// The output's picture moves by itself: a deck with a picture moved or got a new one, or something that
// moves is shown (an animated effect, the shader, a captured picture, overlays) or recorded.
bool outputMoving() {
  const OutputState& s = state();
  if (!s.sources[0] || !s.sources[1]) return true;
  if (recording() || shaderWanted(shaderLayer()) || g_livePicture.load() || overlaysChange()) return true;
  for (int d = 0; d < 2; ++d) {
    if (g_deckHasPicture[d].load() && (s.positionMoved[d] || s.sources[d]->textureChanged())) return true;
  }
  return currentChoices(s).animated();
}

void compose(OutputState& s, double dt, int width, int height, int opengl, bool overlays, ZRTexture* shader) {
  const DeckChoices choices = currentChoices(s);
  const double x = choices.mix;
  const float opacity[2] = {static_cast<float>(1.0 - x), static_cast<float>(x)};
  ZRTexture* const* pictures = choices.pictures;
  const int* effects = choices.effects;
  bool throughEffect[2] = {false, false};
  const bool shaderOnTop = g_shaderOnTop.load();
  s.totalTime += dt;
  for (int d = 0; d < 2; ++d) {
    if (pictures[d] != nullptr) {
      throughEffect[d] = prepareEffect(s.pictures[d], pictures[d], effects[d]);
      pictures[d]->setPixelFloatConstant_Time(static_cast<float>(dt), static_cast<float>(s.totalTime));
    }
  }
  const int transition = choices.transition;
  if (!composeDue(s, choices, width, height, overlays, shader != nullptr)) return;

  s.composed = true;
  s.lastOverlays = overlays;
  s.lastMix = x;
  s.lastTransition = transition;
  s.lastWidth = width;
  s.lastHeight = height;
  for (int d = 0; d < 2; ++d) {
    s.lastTexture[d] = pictures[d];
    s.lastEffect[d] = effects[d];
  }

  // Both pictures through a transition's program: each first into a target of the output's size, so
  // that the program reads the two at the same coordinates.
  const char* transitionSource = videoTransitionShaderSource(transition);
  const bool blend = transitionSource != nullptr && pictures[0] != nullptr && pictures[1] != nullptr &&
                     ensureTarget(s.deckTargets[0], width, height, opengl, "deckTexture") &&
                     ensureTarget(s.deckTargets[1], width, height, opengl, "deckTexture");
  if (blend) {
    for (int d = 0; d < 2; ++d) drawInto(*s.deckTargets[d], *pictures[d], throughEffect[d]);
    if (s.transitionProgram != transition) {
      s.deckTargets[1]->applyPixelShader(transitionSource, "main");
      s.transitionProgram = transition;
    }
    s.deckTargets[1]->setOtherTexture(s.deckTargets[0].get(), false);
    s.deckTargets[1]->setPixelFloatConstant_Mix(static_cast<float>(x));
  }

  s.main->drawToTexture(true);
  clearFrame();
  // The frame stays opaque: the decks' opacities mix their colours, and presenting the frame (blended by
  // its alpha) must not darken the mix again.
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
  if (blend) {
    s.deckTargets[1]->drawFull(0, 0, 1, 1, 0, 1, true, true);
  } else {
    for (int d = 0; d < 2; ++d) {
      if (pictures[d] != nullptr && opacity[d] > 0) {
        pictures[d]->drawFull(0, 0, 1, 1, 0, opacity[d], false, throughEffect[d]);
      } else if (pictures[d] == nullptr && shader != nullptr && !shaderOnTop && opacity[d] > 0) {
        shader->drawFull(0, 0, 1, 1, 0, opacity[d], true, false);
      }
    }
  }
  s.shaderPicture.setPicture(shaderOnTop ? shader : nullptr);
  if (overlays) drawOverlays(dt, width, height, opengl);
  s.shaderPicture.setPicture(nullptr);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  feedRecorder(s, width, height);
  s.main->drawToTexture(false);
}

const ZRVideoOutputHooks kHooks{
    [](double dt) { RenderInitialVideo(dt); },
    [](double dt, int width, int height, int opengl) { RenderVideoOutputFrame(dt, width, height, opengl); },
    [](ZRNodeManager* manager) { HandVideoTexturesToSkin(manager); },
    [] { DeinitVideoSourceRenderers(1); },
    [] { return videoOutputHasContent() || recording() || overlaysChange() || shaderWanted(shaderLayer()); },
    [](int width, int height) { return showsLastFrame(width, height); },
    [] { return outputMoving(); },
};

}  // namespace

void installVideoOutputEngine(const ZRVideoOutputEngine* engine) {
  g_engine.store(engine, std::memory_order_release);
}

void installVideoOutput() {
  installVideoOutputHooks(&kHooks);
}

void InitVideoSourceRenderers(int opengl) {
  OutputState& s = state();
  if (s.sources[0] && s.sources[1]) return;
  const ZRVideoOutputEngine* engine = g_engine.load(std::memory_order_acquire);
  if (engine == nullptr || engine->deck == nullptr) return;
  ZRAudioSignalSource* decks[2] = {engine->deck(0), engine->deck(1)};
  if (decks[0] == nullptr || decks[1] == nullptr) return;
  for (int d = 0; d < 2; ++d) {
    if (!s.sources[d])
      s.sources[d] = std::make_unique<ZRVideoSourceRenderer>(d, opengl, decks[d], &SignalTextureJustCreated);
  }
  if (!s.live && engine->makeCapture != nullptr) s.live.reset(engine->makeCapture(opengl != 0));
}

void DeinitVideoSourceRenderers(int) {
  OutputState& s = state();
  for (int d = 0; d < 2; ++d) {
    s.sources[d].reset();
    s.deckTargets[d].reset();
    s.pictures[d] = DeckPicture{};
    s.lastTexture[d] = nullptr;
    s.lastPosition[d] = -1;
    s.positionMoved[d] = false;
    g_deckHasPicture[d].store(false);
    g_deckVideoPlaying[d].store(false);
  }
  s.live.reset();
  g_livePicture.store(false);
  deleteStack(s);
  s.shaderTarget.reset();
  if (std::shared_ptr<ZROverlayGraphicsShaderLayer> layer = shaderLayer())
    layer->resetAllGraphicsResourcesInUse();
  s.main.reset();
  s.transitionProgram = 0;
  s.composed = false;
  s.shownComposed = false;
}

void RenderInitialVideo(double) {
  OutputState& s = state();
  if (!s.sources[0] || !s.sources[1]) return;
  for (int d = 0; d < 2; ++d) {
    s.sources[d]->RenderToTexture(nullptr, nullptr);
    double position = 0, length = -1;
    s.sources[d]->GetVideoSourcePosAndLen(position, length, 1);
    s.positionMoved[d] = position != s.lastPosition[d];
    s.lastPosition[d] = position;
    g_deckHasPicture[d].store(s.sources[d]->GetVideoWidth() >= kMinVideoWidth && s.sources[d]->getTexture());
    g_deckVideoPlaying[d].store(s.sources[d]->GetPlaying() != 0);
  }
  if (s.live) {
    s.live->renderToTexture(nullptr, nullptr);
    g_livePicture.store(s.live->getTexture() != nullptr);
  }
}

void RenderVideoOutputFrame(double dt, int width, int height, int opengl) {
  OutputState& s = state();
  InitVideoSourceRenderers(opengl);
  if (g_layers.load(std::memory_order_acquire) == nullptr) {
    // The anchor belonged to an earlier stack, deleted with it.
    g_shaderAfter.store(nullptr, std::memory_order_release);
    s.shaderPictureAfter = nullptr;
    g_layers.store(new ZROverlayGraphicsLayers(&displayOverlayItem, nullptr, true),
                   std::memory_order_release);
    g_layersGeneration.fetch_add(1);
  }
  placeShaderPicture(s);
  const bool overlays = overlaysShow();
  g_overlaysShown.store(overlays);
  ZRTexture* shader = s.sources[0] && s.sources[1] && width > 0 && height > 0
                          ? drawShader(s, dt, width, height, opengl)
                          : nullptr;
  const bool decks =
      s.sources[0] && s.sources[1] &&
      (g_deckHasPicture[0].load() || g_deckHasPicture[1].load() || recording() || shader != nullptr);
  ZRTexture* live = s.live ? s.live->getTexture() : nullptr;
  s.shownComposed = false;
  // A window without area has nothing to show; neither has an output without pictures.
  if ((!decks && live == nullptr && !overlays) || width <= 0 || height <= 0) {
    beginScene();
    clearFrame();
    return;
  }
  if (!decks) {
    beginScene();
    clearFrame();
    if (overlays) drawOverlays(dt, width, height, opengl);
    if (live != nullptr) live->drawFull(0, 0, 1, 1, 0, 1, false, false);
    return;
  }
  if (s.main && !fits(*s.main, width, height)) {
    s.main.reset();
    s.composed = false;
  }
  if (!s.main) {
    std::unique_ptr<ZRTexture> made;
    if (ensureTarget(made, width, height, opengl, "mainVideoRenderTexture")) s.main.reset(made.release());
    s.composed = false;
  }
  if (s.main) compose(s, dt, width, height, opengl, overlays, shader);
  beginScene();
  clearFrame();
  if (s.main) s.main->drawFull(0, 0, 1, 1, 0, 1, true, false);
  if (live != nullptr) live->drawFull(0, 0, 1, 1, 0, 1, false, false);
  s.shownComposed = s.main != nullptr && live == nullptr;
}

void HandVideoTexturesToSkin(ZRNodeManager* manager) {
  if (manager == nullptr) return;
  // The scale changes with the skin's image (under the tree lock); the next output frame follows it.
  const float scale = manager->readScale();
  g_uiScale.store(scale > 0 ? scale : 1.0f);
  OutputState& s = state();
  if (auto* preview = dynamic_cast<ZRNodeVideo*>(manager->getNode("video_preview", -1)))
    preview->setTexture(s.main, true);
  for (int d = 0; d < 2; ++d) {
    if (!s.sources[d]) continue;
    if (auto* node = dynamic_cast<ZRNodeVideo*>(manager->getNode("deck_video", d)))
      node->setTexture(s.sources[d]->getTexture(), false);
  }
}

bool videoOutputHasContent() {
  return g_deckHasPicture[0].load() || g_deckHasPicture[1].load() || g_livePicture.load();
}

ZRLiveVideoCapture* getLiveVideo() {
  return state().live.get();
}

ZRVideoSourceRenderer* getVideoSourceRenderer(int deck) {
  return deck == 0 || deck == 1 ? state().sources[deck].get() : nullptr;
}

ZROverlayGraphicsLayers* getOverlayGraphicsLayers() {
  return g_layers.load(std::memory_order_acquire);
}

int getOverlayGraphicsLayersGeneration() {
  return g_layersGeneration.load();
}

std::shared_ptr<ZRTexture> getMainVideoRenderTexture() {
  return state().main;
}

void setVideoOutputShaderLayer(std::shared_ptr<ZROverlayGraphicsShaderLayer> layer) {
  std::lock_guard guard(g_shaderLayerLock);
  g_shaderLayer = std::move(layer);
}

std::shared_ptr<ZROverlayGraphicsShaderLayer> getVideoOutputShaderLayer() {
  return shaderLayer();
}

void setVideoOutputShaderOnTop(bool onTop) {
  g_shaderOnTop.store(onTop);
}

bool getVideoOutputShaderOnTop() {
  return g_shaderOnTop.load();
}

void setVideoOutputShaderLayerAfter(ZROverlayGraphicsLayer* after) {
  g_shaderAfter.store(after, std::memory_order_release);
}

// ---- choices ----------------------------------------------------------------------------------------

int getVideoEffectsTotal(int) {
  return ZRTexture::defaultRenderEngine.load() == ZRRenderEngineOpenGL ? getVideoEffectsGLSLTotal() : 0;
}

int getVideoTransitionsTotal(int) {
  return ZRTexture::defaultRenderEngine.load() == ZRRenderEngineOpenGL ? getVideoTransitionsGLSLTotal() : 0;
}

void getVideoEffectName(int, int index, char* dst) {
  if (dst == nullptr) return;
  dst[0] = '\0';
  if (ZRTexture::defaultRenderEngine.load() == ZRRenderEngineOpenGL) getVideoEffectGLSLName(index, dst);
}

void getVideoTransitionName(int, int index, char* dst) {
  if (dst == nullptr) return;
  dst[0] = '\0';
  if (ZRTexture::defaultRenderEngine.load() == ZRRenderEngineOpenGL) getVideoTransitionGLSLName(index, dst);
}

void setVideoEffect(int, int deck, int effect, int) {
  if (deck == 0 || deck == 1) g_effect[deck].store(clampChoice(effect));
}

void setVideoTransition(int, int transition) {
  g_transition.store(clampChoice(transition));
}

int getVideoEffect(int deck) {
  return deck == 0 || deck == 1 ? g_effect[deck].load() : 0;
}

int getVideoTransition() {
  return g_transition.load();
}

bool isVideoContentPlayingInMaster() {
  const int master = alpha_video_crossfader.load() < 0.5 ? 0 : 1;
  const ZRVideoOutputEngine* engine = g_engine.load(std::memory_order_acquire);
  ZRAudioSignalSource* deck = engine != nullptr && engine->deck != nullptr ? engine->deck(master) : nullptr;
  if (deck == nullptr || deck->GetLength() <= 0) return false;
  if (engine->deckPlaying == nullptr || !engine->deckPlaying(master)) return false;
  if (g_deckVideoPlaying[master].load()) return true;
  const std::shared_ptr<ZROverlayGraphicsShaderLayer> layer = shaderLayer();
  return layer != nullptr && layer->getCurrentShader() != -1;
}
