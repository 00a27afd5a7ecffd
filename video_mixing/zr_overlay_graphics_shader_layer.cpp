/*
 * Implements the shader layer: a list of shader files with a current index under listLock_, and a
 * hand-over slot under slotLock_ through which file text read on worker threads reaches the render
 * thread. Choosing a shader bumps generation_ and reads the file on the low pool. If no newer
 * choice came meanwhile, the text goes into the slot and the audio analysis starts. The next
 * render update compiles the text into the audio texture, and the layer draws once both a compiled
 * shader and an audio picture exist. List changes post the list-changed callback outside the
 * locks, and background tasks reach the layer only through a weak pointer.
 */
#include "video_mixing/zr_overlay_graphics_shader_layer.h"

#include <wx/listbox.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>

#include "common/zr_dispatch_queue_base.h"
#include "common/zr_engine_rate.h"
#include "common/zr_files.h"
#include "common/zr_global_task_dispatch.h"
#include "common/zr_keep_aside.h"
#include "common/zr_logging.h"
#include "common/zr_texture.h"
#include "gui/zr_wx_strings.h"
#include "video_mixing/zr_web_shader_fetch.h"

namespace {

constexpr const char* kListFile = "shaders.xml";
// A shader source larger than this is not a shader.
constexpr std::streamoff kMaxShaderBytes = 4 << 20;

// Posts task to queue with no delay; with a null queue the task is dropped, so a callback given no
// queue is never called.
void post(ZRDispatchQueueBase* queue, ZRTask task) {
  if (queue == nullptr) return;
  queue->addTask(task, std::chrono::microseconds(0), ZRSystemTimePoint(), false, false, nullptr);
}

// Seeks to the end to learn the size, then reads the whole file in binary. Files over
// kMaxShaderBytes (4 MiB) or of unknown size fail, and so does a short read. An empty file
// succeeds with empty text, which the callers treat as a failure.
bool readWholeFile(const ZRString& path, std::string& text) {
  std::ifstream in(path.utf8(), std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size < 0 || size > kMaxShaderBytes) return false;
  in.seekg(0, std::ios::beg);
  text.assign(static_cast<size_t>(size), '\0');
  in.read(text.data(), size);
  return static_cast<bool>(in);
}

}  // namespace

ZROverlayGraphicsShaderLayer::ZROverlayGraphicsShaderLayer(const ZRString& shadersFolder,
                                                           ListChangedCallback listChanged,
                                                           ZRDispatchQueueBase* callbackQueue)
    : ZROverlayGraphicsLayer(overlayItemRenderCallback(), nullptr),
      folder_(shadersFolder),
      listChanged_(std::move(listChanged)),
      callbackQueue_(callbackQueue) {
  loadShaders(folder_ + ZRString(kListFile));
}

ZROverlayGraphicsShaderLayer::~ZROverlayGraphicsShaderLayer() {
  analysis_.stop();
  saveShaders(folder_ + ZRString(kListFile));
  delete texture_;
}

void ZROverlayGraphicsShaderLayer::postListChanged(int what) {
  if (!listChanged_) return;
  // The posted task captures a copy of the callback rather than this, so it may run after the
  // layer is destroyed.
  ListChangedCallback callback = listChanged_;
  post(callbackQueue_, [callback, what] { return callback(what); });
}

// Caller holds listLock_. An index the list no longer covers maps to -1, e.g. current_ 4 after the
// list shrank to 3 entries.
int ZROverlayGraphicsShaderLayer::currentLocked() const {
  return current_ >= 0 && current_ < static_cast<int>(shaders_.size()) ? current_ : -1;
}

bool ZROverlayGraphicsShaderLayer::loadShaders(const ZRString& path) {
  // The file is read before listLock_ is taken, so no reader waits on disk I/O, and the list is
  // replaced only after a full successful parse.
  std::string bytes;
  {
    std::ifstream in(path.utf8(), std::ios::binary);
    if (!in) {
      ZRLOG("st: error: load shaders: xml file not found");
      return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::vector<Shader> entries;
  int current = -1;
  if (!parseShaderList(bytes.data(), bytes.size(), entries, current)) {
    ZRLOG("st: error: load shaders: xml file not loaded");
    // The list saved later must not take the place of a file the user may still recover.
    std::string keptAs;
    if (keepFileAside(path.utf8(), &keptAs))
      ZRLOG("st: the unreadable shader list is kept as '%s'", keptAs.c_str());
    return false;
  }
  {
    std::unique_lock guard(listLock_);
    shaders_ = std::move(entries);
    // An index the list does not hold names no shader (and would be read past the list's end at save).
    current_ = current >= 0 && current < static_cast<int>(shaders_.size()) ? current : -1;
  }
  postListChanged(1);
  return true;
}

bool ZROverlayGraphicsShaderLayer::saveShaders(const ZRString& path) {
  std::vector<Shader> sorted;
  int current = -1;
  {
    std::unique_lock guard(listLock_);
    // The current shader is remembered by shaderID and found again after sorting. Example: list
    // [b, A, c] with current 0 (b) sorts to [A, b, c], and current becomes 1. The live list itself
    // is reordered, so indices obtained before a save may name other shaders afterwards.
    const int at = currentLocked();
    const ZRString currentID = at >= 0 ? shaders_[at].shaderID : ZRString();
    std::stable_sort(shaders_.begin(), shaders_.end(),
                     [](const Shader& a, const Shader& b) { return a.name.icmp(b.name) < 0; });
    current_ = -1;
    if (at >= 0) {
      for (size_t i = 0; i < shaders_.size(); ++i) {
        if (shaders_[i].shaderID == currentID) {
          current_ = static_cast<int>(i);
          break;
        }
      }
    }
    // A copy is written outside the lock, so other threads can use the list during the file write.
    sorted = shaders_;
    current = current_;
  }
  if (!writeShaderList(path, sorted, current)) {
    ZRLOG("st: cannot write shaders list");
    return false;
  }
  return true;
}

int ZROverlayGraphicsShaderLayer::getTotalShaders() const {
  std::shared_lock guard(listLock_);
  return static_cast<int>(shaders_.size());
}

int ZROverlayGraphicsShaderLayer::getCurrentShader() const {
  std::shared_lock guard(listLock_);
  return currentLocked();
}

ZRString ZROverlayGraphicsShaderLayer::getShaderName(int index) const {
  std::shared_lock guard(listLock_);
  return index >= 0 && index < static_cast<int>(shaders_.size()) ? shaders_[index].name : ZRString();
}

std::vector<ZROverlayGraphicsShaderLayer::Shader> ZROverlayGraphicsShaderLayer::getShaders() const {
  std::shared_lock guard(listLock_);
  return shaders_;
}

void ZROverlayGraphicsShaderLayer::populateListBox_Shaders(wxListBox* box) const {
  if (box == nullptr) return;
  box->Clear();
  // getShaders returns a copy, so listLock_ is not held during the wx calls.
  for (const Shader& shader : getShaders()) box->Append(CharTowxString(shader.name.utf8().c_str()));
}

void ZROverlayGraphicsShaderLayer::setCurrentShader(int index) {
  if (index < 0) {
    {
      std::unique_lock guard(listLock_);
      current_ = -1;
    }
    {
      // The analysis is stopped under the slot's lock, so that a read finishing meanwhile cannot start
      // it again after this choice.
      std::lock_guard slot(slotLock_);
      // Bumping generation_ makes any read still in flight drop its text. Clearing currentSource_
      // keeps a texture rebuilt after a reset from getting the old shader back, and shaderReady_
      // false stops the next draw.
      ++generation_;
      sourcePending_ = false;
      pendingSource_.clear();
      currentSource_.clear();
      shaderReady_.store(false);
      analysis_.stop();
    }
    postListChanged(0);
    return;
  }
  ZRString path;
  {
    std::unique_lock guard(listLock_);
    if (index >= static_cast<int>(shaders_.size())) return;
    current_ = index;
    path = folder_ + shaders_[index].filename;
  }
  if (!FileExists(path)) return;
  // The previous shader stays ready and keeps drawing until the new text is compiled at a later
  // render update.
  loadConvertedShader(path, nullptr, nullptr);
  postListChanged(0);
}

int ZROverlayGraphicsShaderLayer::addShaderToList(const Shader& shader) {
  if (shader.name.empty() || shader.shaderID.empty() || shader.filename.empty()) return -1;
  int index = -1;
  {
    std::unique_lock guard(listLock_);
    for (size_t i = 0; i < shaders_.size(); ++i) {
      // A match on shaderID, ignoring case, updates the entry in place, so its index and a current
      // choice pointing at it stay valid. For example, re-importing an id already at index 2
      // returns 2 and leaves the list size unchanged.
      if (shaders_[i].shaderID.icmp(shader.shaderID) == 0) {
        shaders_[i].name = shader.name;
        shaders_[i].filename = shader.filename;
        index = static_cast<int>(i);
        break;
      }
    }
    if (index < 0) {
      shaders_.push_back(shader);
      index = static_cast<int>(shaders_.size()) - 1;
    }
  }
  postListChanged(1);
  return index;
}

bool ZROverlayGraphicsShaderLayer::removeShaderFromList(int index) {
  if (index < 0) return false;
  bool removed = false;
  int current = -1;
  {
    std::unique_lock guard(listLock_);
    if (index < static_cast<int>(shaders_.size())) {
      shaders_.erase(shaders_.begin() + index);
      removed = true;
    }
    current = current_;
  }
  postListChanged(1);
  // The current index steps back one line whichever entry went: removing an entry above it keeps the same
  // shader, removing the current one chooses the one above it, and from the first line there is none.
  setCurrentShader(current - 1);
  return removed;
}

bool ZROverlayGraphicsShaderLayer::renameShader(int index, const ZRString& name) {
  if (index < 0) return false;
  bool renamed = false;
  {
    std::unique_lock guard(listLock_);
    if (index < static_cast<int>(shaders_.size())) {
      shaders_[index].name = name;
      renamed = true;
    }
  }
  postListChanged(1);
  return renamed;
}

void ZROverlayGraphicsShaderLayer::loadConvertedShader(const ZRString& path, ResultCallback callback,
                                                       ZRDispatchQueueBase* queue) {
  uint64_t generation = 0;
  {
    std::lock_guard slot(slotLock_);
    // The generation is taken at the call, so a later choice, which bumps it again, wins over this
    // read however the two reads finish.
    generation = ++generation_;
  }
  // Tasks hold only a weak pointer, so a layer destroyed before the read ends is never touched.
  // report captures the callback and queue, not the layer.
  std::weak_ptr<ZROverlayGraphicsShaderLayer> weak = weak_from_this();
  auto report = [callback, queue](bool ok, const char* message) {
    if (!callback) return;
    ZRString text(message);
    post(queue, [callback, ok, text] { return callback(0, 0.0, ok, text); });
  };
  auto task = [weak, path, generation, report] {
    // The file is read before the layer is locked, so the read does not keep the layer alive.
    std::string text;
    if (!readWholeFile(path, text) || text.empty()) {
      ZRLOG("st: cannot read shader file '%s'", path.utf8().c_str());
      report(false, "error: cannot read shader file");
      return true;
    }
    std::shared_ptr<ZROverlayGraphicsShaderLayer> layer = weak.lock();
    if (!layer) return true;
    {
      std::lock_guard slot(layer->slotLock_);
      // A later choice (another shader, or none) has been made meanwhile: this text is stale.
      if (generation != layer->generation_) {
        report(false, "error: another shader was chosen meanwhile");
        return true;
      }
      layer->pendingSource_ = std::move(text);
      layer->sourcePending_ = true;
      layer->analysis_.start();
    }
    report(true, "success");
    return true;
  };
  ZRGlobalTaskDispatch* dispatch = ZRGlobalTaskDispatch::getInstance();
  ZRDispatchQueueThreadPool* pool = dispatch->lowPool.load();
  // Without the pools (shut-down, or a layer not made through make_shared) the file is read here.
  if (pool == nullptr || weak.expired() || !dispatch->async(task, pool)) {
    // An expired weak pointer (the layer not held by a shared_ptr) means the task could never
    // reach the layer, so the same steps run here on this directly. Otherwise, with no pool or a
    // refused dispatch, the task runs on the calling thread.
    if (weak.expired()) {
      std::string text;
      if (!readWholeFile(path, text) || text.empty()) {
        report(false, "error: cannot read shader file");
        return;
      }
      {
        std::lock_guard slot(slotLock_);
        if (generation != generation_) return;
        pendingSource_ = std::move(text);
        sourcePending_ = true;
        analysis_.start();
      }
      report(true, "success");
    } else {
      task();
    }
  }
}

void ZROverlayGraphicsShaderLayer::getAndConvertWebGLShader(const ZRString& address, bool makeCurrent,
                                                            ResultCallback callback,
                                                            ZRDispatchQueueBase* queue) {
  std::weak_ptr<ZROverlayGraphicsShaderLayer> weak = weak_from_this();
  const ZRString folder = folder_;
  auto task = [weak, folder, address, makeCurrent, callback, queue] {
    // The fetch runs first, without a reference to the layer. Only a layer still alive afterwards
    // gets the entry added and, with makeCurrent, chosen, which starts its own file read.
    ZRWebShaderResult result = fetchAndConvertWebShader(address.utf8(), folder, webShaderService());
    std::shared_ptr<ZROverlayGraphicsShaderLayer> layer = weak.lock();
    if (result.ok && layer) {
      const int index = layer->addShaderToList(result.entry);
      if (index < 0) {
        ZRLOG("st: cannot add shader to list");
        result = {false, "error: cannot add shader to list", {}};
      } else if (makeCurrent) {
        layer->setCurrentShader(index);
      }
    }
    if (callback) {
      const bool ok = result.ok;
      const ZRString message(result.message);
      post(queue, [callback, ok, message] { return callback(0, 0.0, ok, message); });
    }
    return true;
  };
  ZRGlobalTaskDispatch* dispatch = ZRGlobalTaskDispatch::getInstance();
  ZRDispatchQueueThreadPool* pool = dispatch->lowPool.load();
  // When the import cannot be dispatched, the callback still gets one failure report.
  if (pool == nullptr || !dispatch->async(task, pool)) {
    ZRLOG("st: the shader import cannot start: no worker pool");
    if (callback)
      post(queue, [callback] { return callback(0, 0.0, false, ZRString("error: cannot start the import")); });
  }
}

void ZROverlayGraphicsShaderLayer::updateFromRenderThread(double dt, bool, void*, void*, float width,
                                                          float height, bool, bool alternate) {
  // time_ and frame_ advance on every update, including those that draw nothing, so the shader's
  // clock keeps running through silence or no choice.
  time_ += dt;
  frame_ += 1;
  drew_ = false;
  // The texture is made lazily on the render thread: the first time, and again after
  // resetAllGraphicsResourcesInUse. Until a picture is uploaded into it, hasAudioData_ keeps the
  // layer from drawing.
  if (texture_ == nullptr) {
    texture_ = ZRTexture::createTextureWithDefaultDevice(true, 1.0f);
    if (texture_ == nullptr) return;
    texture_->setShaderToySupport(true);
    hasTexture_.store(true);
    hasAudioData_ = false;
    // A texture made anew (after a reset) gets the current shader again before it may draw.
    std::lock_guard slot(slotLock_);
    // A newer pending text takes precedence over re-queuing the last one.
    if (!sourcePending_ && !currentSource_.empty()) {
      pendingSource_ = currentSource_;
      sourcePending_ = true;
    }
  }
  // Uploads only the newest audio picture as a 512 x 2 one-channel texture; takeLatestImage has
  // already dropped the older pictures.
  if (analysis_.takeLatestImage(image_) &&
      texture_->initWithOrRefreshData(image_, ZRShaderAudioAnalysis::kImageWidth, 2, ZRPixelFormatRed)) {
    hasAudioData_ = true;
  }
  // Only the first update applies the current index loaded from the list file, which starts that
  // shader's read; with index -1 it clears the choice instead.
  if (!started_.exchange(true)) setCurrentShader(getCurrentShader());
  {
    std::lock_guard slot(slotLock_);
    // The pending text is compiled here on the render thread, under slotLock_. Only a successful
    // compile sets shaderReady_, and the text stays in currentSource_ for a rebuilt texture.
    if (sourcePending_) {
      sourcePending_ = false;
      currentSource_ = std::move(pendingSource_);
      pendingSource_.clear();
      if (texture_->applyPixelShader(currentSource_.c_str(), "main")) shaderReady_.store(true);
    }
  }
  // Nothing is drawn before the first audio picture, without a compiled shader, or for the
  // alternate set.
  if (!hasAudioData_ || !shaderReady_.load() || alternate) return;
  texture_->setPixelFloatConstant_Mix(0.5f);
  texture_->setPixelFloatConstant_Time(static_cast<float>(dt), static_cast<float>(time_));
  TShaderToy toy;
  toy.resolution[0] = width;
  toy.resolution[1] = height;
  toy.resolution[2] = 0;
  toy.time = static_cast<float>(time_);
  toy.timeDelta = static_cast<float>(dt);
  toy.frameRate = 60.0f;
  toy.sampleRate = static_cast<float>(kEngineFrameRate);
  toy.frame = frame_;
  texture_->setPixelShaderToy(toy);
  texture_->drawFull(0, 0, 1, 1, 0, 1, false, true);
  drew_ = true;
}

void ZROverlayGraphicsShaderLayer::resetAllGraphicsResourcesInUse() {
  delete texture_;
  texture_ = nullptr;
  hasTexture_.store(false);
  // hasAudioData_ is cleared too, so the new texture waits for a fresh audio picture before it
  // draws.
  hasAudioData_ = false;
  // Nothing is drawn through a texture without its program: the next update gives the new one the
  // shader again before it may draw.
  shaderReady_.store(false);
}
