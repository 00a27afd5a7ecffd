/*
 * Keeps an ordered stack of overlay layers that is itself a layer, so the output draws the whole
 * stack through one updateFromRenderThread call. Every member that reads or changes layers_ takes
 * lock_: exclusive for edits and for emptying the stack at destruction, shared for drawing,
 * resetting and the queries. Main-thread edits therefore never interleave with a frame being
 * drawn. The draw pass clears each layer's shownOrHidden_ just before drawing it, and isChanging
 * reads that flag, so a show or hide counts as a change until the next frame draws it.
 */
#include "video_mixing/zr_overlay_graphics_layers.h"

#include <algorithm>

ZROverlayGraphicsLayers::ZROverlayGraphicsLayers(overlayItemRenderCallback callback, void* userData,
                                                 bool ownsLayers)
    : ZROverlayGraphicsLayer(std::move(callback), userData), ownsLayers_(ownsLayers) {}

ZROverlayGraphicsLayers::~ZROverlayGraphicsLayers() {
  lock_.enterExclusive();
  std::vector<ZROverlayGraphicsLayer*> layers;
  // The list is swapped out under the lock and the layers are deleted after it is released, so no
  // layer destructor runs while the lock is held, and any later reader sees an empty stack.
  layers.swap(layers_);
  lock_.leaveExclusive();
  if (ownsLayers_) {
    for (ZROverlayGraphicsLayer* layer : layers) delete layer;
  }
  deleteRetiredOverlayTextures();
}

void ZROverlayGraphicsLayers::addLayer(ZROverlayGraphicsLayer* layer, ZROverlayGraphicsLayer* after) {
  if (layer == nullptr || layer == this) return;
  lock_.enterExclusive();
  // Held twice, an owning stack would delete the layer twice.
  layers_.erase(std::remove(layers_.begin(), layers_.end(), layer), layers_.end());
  // Example: with stack [A, B, C], addLayer(C, A) first erases C, leaving [A, B]. A is found at 0
  // and the step past it gives 1, so the result is [A, C, B]. When after is missing, or is layer
  // itself (already erased), the insert goes to the end.
  auto at = after != nullptr ? std::find(layers_.begin(), layers_.end(), after) : layers_.end();
  if (at != layers_.end()) ++at;
  layers_.insert(at, layer);
  lock_.leaveExclusive();
}

void ZROverlayGraphicsLayers::removeLayer(ZROverlayGraphicsLayer* layer) {
  lock_.enterExclusive();
  layers_.erase(std::remove(layers_.begin(), layers_.end(), layer), layers_.end());
  lock_.leaveExclusive();
}

bool ZROverlayGraphicsLayers::containsLayer(ZROverlayGraphicsLayer* layer) {
  lock_.enterShared();
  const bool found = std::find(layers_.begin(), layers_.end(), layer) != layers_.end();
  lock_.leaveShared();
  return found;
}

int ZROverlayGraphicsLayers::layerCount() {
  lock_.enterShared();
  const int count = static_cast<int>(layers_.size());
  lock_.leaveShared();
  return count;
}

void ZROverlayGraphicsLayers::updateFromRenderThread(double time, bool opengl, void* device, void* context,
                                                     float width, float height, bool hold, bool alternate) {
  markOverlayRenderThread();
  deleteRetiredOverlayTextures();
  lock_.enterShared();
  for (ZROverlayGraphicsLayer* layer : layers_) {
    if (layer == nullptr) continue;
    // Cleared just before the layer draws, so a setVisible that lands during this draw keeps its
    // flag for the next isChanging.
    layer->shownOrHidden_.store(false);
    layer->updateFromRenderThread(time, opengl, device, context, width, height, hold, alternate);
  }
  lock_.leaveShared();
}

void ZROverlayGraphicsLayers::resetAllGraphicsResourcesInUse() {
  lock_.enterShared();
  for (ZROverlayGraphicsLayer* layer : layers_) {
    if (layer != nullptr) layer->resetAllGraphicsResourcesInUse();
  }
  lock_.leaveShared();
}

bool ZROverlayGraphicsLayers::drawsSomething() const {
  lock_.enterShared();
  const bool some = std::any_of(layers_.begin(), layers_.end(), [](const ZROverlayGraphicsLayer* layer) {
    return layer != nullptr && layer->drawsSomething();
  });
  lock_.leaveShared();
  return some;
}

bool ZROverlayGraphicsLayers::isChanging() const {
  lock_.enterShared();
  const bool changing = std::any_of(layers_.begin(), layers_.end(), [](const ZROverlayGraphicsLayer* layer) {
    return layer != nullptr && (layer->isChanging() || layer->shownOrHidden());
  });
  lock_.leaveShared();
  return changing;
}
