#include "opengl_directx/zr_skin_redraw.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <unordered_set>

#include "common/zr_logging.h"
#include "opengl_directx/zr_gl_extensions.h"

namespace {

// Filtering reaches a pixel past a quad's edge, and rounding to whole pixels another.
constexpr int kPixelMargin = 2;

// How far a damage rectangle is split by the opaque draws that cover parts of it.
constexpr int kSplitDepth = 3;
constexpr long kSmallestSplitArea = 32 * 32;

template <typename Rect>
bool intersects(const Rect& a, const Rect& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

template <typename Rect>
bool contains(const Rect& outer, const Rect& inner) {
  return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
         inner.y + inner.h <= outer.y + outer.h;
}

template <typename Rect>
Rect intersection(const Rect& a, const Rect& b) {
  const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  const int x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
  return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

}  // namespace

void ZRSkinRedraw::beginFrame() {
  current_.startRecording();
}

void ZRSkinRedraw::toWindow(const ZRFrameRect& r, double& left, double& bottom, double& right,
                            double& top) const {
  const double* p = projection_;
  auto window = [&](double x, double y, double& wx, double& wy) {
    const double cx = p[0] * x + p[4] * y + p[12], cy = p[1] * x + p[5] * y + p[13];
    const double cw = p[3] * x + p[7] * y + p[15];
    const double nx = cw != 0 ? cx / cw : cx, ny = cw != 0 ? cy / cw : cy;
    wx = viewport_[0] + (nx + 1) * viewport_[2] / 2;
    wy = viewport_[1] + (ny + 1) * viewport_[3] / 2;
  };
  double ax = 0, ay = 0, bx = 0, by = 0;
  window(r.x0, r.y0, ax, ay);
  window(r.x1, r.y1, bx, by);
  left = std::min(ax, bx);
  right = std::max(ax, bx);
  bottom = std::min(ay, by);
  top = std::max(ay, by);
}

ZRSkinRedraw::PixelRect ZRSkinRedraw::toPixels(const ZRFrameRect& r) const {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  toWindow(r, x0, y0, x1, y1);
  const double left = std::clamp(std::floor(x0) - kPixelMargin, 0.0, double(viewport_[2]));
  const double right = std::clamp(std::ceil(x1) + kPixelMargin, 0.0, double(viewport_[2]));
  const double bottom = std::clamp(std::floor(y0) - kPixelMargin, 0.0, double(viewport_[3]));
  const double top = std::clamp(std::ceil(y1) + kPixelMargin, 0.0, double(viewport_[3]));
  return {static_cast<int>(left), static_cast<int>(bottom), static_cast<int>(right - left),
          static_cast<int>(top - bottom)};
}

ZRSkinRedraw::PixelRect ZRSkinRedraw::toCentredPixels(const ZRFrameRect& r, bool surely) const {
  // A quad paints the pixels whose centres it holds; a centre right on an edge may go either way, so it
  // counts for what a draw may paint and not for what it surely paints.
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  toWindow(r, x0, y0, x1, y1);
  auto first = [&](double edge) { return surely ? std::floor(edge - 0.5) + 1 : std::ceil(edge - 0.5); };
  auto end = [&](double edge) { return surely ? std::ceil(edge - 0.5) : std::floor(edge - 0.5) + 1; };
  const double left = std::clamp(first(x0), 0.0, double(viewport_[2]));
  const double right = std::clamp(end(x1), 0.0, double(viewport_[2]));
  const double bottom = std::clamp(first(y0), 0.0, double(viewport_[3]));
  const double top = std::clamp(end(y1), 0.0, double(viewport_[3]));
  return {static_cast<int>(left), static_cast<int>(bottom), static_cast<int>(std::max(0.0, right - left)),
          static_cast<int>(std::max(0.0, top - bottom))};
}

bool ZRSkinRedraw::texelsOnPixels(const ZRFrameJournal::Entry& e) const {
  const ZRTextureOpenGL::Quad& q = e.quad;
  if (e.texture == nullptr || q.mask1 != nullptr || q.rotation != 0 || q.scaleX != 1 || q.scaleY != 1)
    return false;
  // Equal, and whole, within what float rounding leaves.
  auto same = [](double a, double b) { return std::fabs(a - b) < 1e-3; };
  auto whole = [&same](double v) { return same(v, std::round(v)); };
  const double k = e.textureScale;
  double left = 0, bottom = 0, right = 0, top = 0;
  toWindow(e.bounds, left, bottom, right, top);
  return whole(left) && whole(bottom) && same(right - left, q.sw * k) && same(top - bottom, q.sh * k) &&
         whole(q.sx * k) && whole(q.sy * k) && whole(q.sw * k) && whole(q.sh * k);
}

bool ZRSkinRedraw::ensureTarget(int width, int height, bool& remade) {
  remade = false;
  if (targetFailed_) return false;
  if (framebuffer_ != 0 && width == pictureWidth_ && height == pictureHeight_) return true;
  const ZRGLCapabilities* caps = getOpenGLCapabilities();
  if (caps == nullptr || !caps->framebuffers || width <= 0 || height <= 0) return false;
  release();
  GLint previousTexture = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previousTexture);
  glGenTextures(1, &picture_);
  glBindTexture(GL_TEXTURE_2D, picture_);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previousTexture));
  // The drawing's own target stays bound: the frame goes there once drawn.
  GLint previousFramebuffer = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previousFramebuffer);
  glGenFramebuffers(1, &framebuffer_);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, picture_, 0);
  const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previousFramebuffer));
  if (!complete) {
    ZRLOG("error: the skin canvas cannot keep its picture; every changed frame is drawn whole");
    release();
    targetFailed_ = true;
    return false;
  }
  pictureWidth_ = width;
  pictureHeight_ = height;
  remade = true;
  return true;
}

bool ZRSkinRedraw::finishFrame(bool windowDamaged, bool presentsParts, bool movesParts) {
  current_.stopRecording();
  ++passes_;
  GLint viewport[4] = {0, 0, 0, 0};
  GLdouble projection[16] = {};
  glGetIntegerv(GL_VIEWPORT, viewport);
  glGetDoublev(GL_PROJECTION_MATRIX, projection);
  bool whole = windowDamaged || !haveShown_ || std::memcmp(viewport, viewport_, sizeof(viewport_)) != 0 ||
               std::memcmp(projection, projection_, sizeof(projection_)) != 0;
  std::memcpy(viewport_, viewport, sizeof(viewport_));
  std::memcpy(projection_, projection, sizeof(projection_));
  bool remade = false, kept = false;
  if (presentsParts) {
    freePicture();
  } else {
    kept = ensureTarget(viewport[2], viewport[3], remade);
    // Without a kept picture the back buffer is all there is, and it is undefined after a swap.
    whole = whole || remade || !kept;
  }

  ZRSkinFrameReport report;
  report.pass = passes_;
  ZRFrameJournal::Difference difference =
      ZRFrameJournal::compare(shown_, current_, presentsParts && movesParts && !whole);
  whole = whole || difference.whole;
  movedParts_.clear();
  if (!whole && !difference.any()) {
    shown_.swap(current_);
    publish(std::move(report));
    return false;
  }

  std::vector<PixelRect> rects;
  if (whole) {
    rects.push_back({viewport[0], viewport[1], viewport[2], viewport[3]});
    report.changed = current_.owners();
    current_.findOpaqueParts(nullptr);
  } else {
    std::vector<ZRFrameRect> within = difference.damage;
    for (const auto& moved : difference.moved) within.push_back(moved.fallback);
    current_.findOpaqueParts(&within);
    for (const auto& moved : difference.moved) {
      if (!takeMove(moved)) ZRFrameJournal::addDamage(difference.damage, moved.fallback);
    }
    for (const ZRFrameRect& r : difference.damage) {
      const PixelRect p = toPixels(r);
      if (p.w > 0 && p.h > 0) rects.push_back(p);
    }
    report.changed = difference.changedOwners;
    report.moves = static_cast<int>(movedParts_.size());
    for (const MovedPart& m : movedParts_) report.movedPixels += static_cast<long long>(m.to.w) * m.to.h;
  }
  report.whole = whole;
  report.rectangles = static_cast<int>(rects.size());
  for (const PixelRect& r : rects) report.damagedPixels += static_cast<long long>(r.w) * r.h;

  const std::vector<ZRFrameJournal::Entry>& entries = current_.entries();
  std::vector<PixelRect> entryPixels, paintedPixels;
  entryPixels.reserve(entries.size());
  paintedPixels.reserve(entries.size());
  // The draws that hide what lies under them, with the pixels they paint opaque.
  std::vector<std::pair<size_t, PixelRect>> opaque;
  std::vector<bool> onPixels(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    entryPixels.push_back(toPixels(entries[i].bounds));
    paintedPixels.push_back(toCentredPixels(entries[i].bounds, false));
    onPixels[i] = texelsOnPixels(entries[i]);
    if (entries[i].opaque.empty()) continue;
    const PixelRect inner = toCentredPixels(entries[i].opaque, true);
    if (inner.w > 0 && inner.h > 0) opaque.emplace_back(i, inner);
  }
  std::vector<std::pair<size_t, PixelRect>> opaqueHere;
  std::unordered_set<const void*> drawnOwners;
  // Draws the entries from first on that reach into area, clipped to it. A draw that a later opaque draw
  // covers there is not drawn, nor the clear under one that covers all of it: the software renderer pays
  // for every pixel of every layer.
  auto drawIn = [&](const PixelRect& area, size_t first, bool clear) {
    if (area.w <= 0 || area.h <= 0) return;
    glScissor(area.x, area.y, area.w, area.h);
    opaqueHere.clear();
    bool covered = false;
    for (const auto& [index, inner] : opaque) {
      if (index < first || !intersects(inner, area)) continue;
      opaqueHere.emplace_back(index, intersection(inner, area));
      covered = covered || contains(inner, area);
    }
    if (clear && !covered) glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    for (size_t i = first; i < entries.size(); ++i) {
      if (!intersects(entryPixels[i], area)) continue;
      const PixelRect here = intersection(paintedPixels[i], area);
      bool hidden = false;
      for (const auto& [index, inner] : opaqueHere) {
        if (index > i && contains(inner, here)) {
          hidden = true;
          break;
        }
      }
      if (hidden) continue;
      current_.replay(i, onPixels[i]);
      report.drawnPixels += static_cast<long long>(here.w) * here.h;
      if (drawnOwners.insert(entries[i].owner).second) report.drawn.push_back(entries[i].owner);
    }
  };
  // The frame goes where drawing went before (the window's back buffer, or a caller's own target).
  GLint destination = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &destination);
  if (kept) glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  glEnable(GL_SCISSOR_TEST);
  // Draws area from the entry first on (those before are hidden there). The opaque draw (from minCover on)
  // that covers the most of it, the later of equals, hides what comes before it where it covers: there it
  // and what follows are drawn, split again by later opaque draws, and the strips around it (often a
  // picture's soft edge) are split the same way. Splitting stops at small areas and at a depth, so that a
  // frame makes few draw calls; without a cover at all the area is cleared first.
  std::function<void(const PixelRect&, size_t, size_t, bool, int)> drawArea = [&](const PixelRect& area,
                                                                                  size_t first,
                                                                                  size_t minCover, bool clear,
                                                                                  int depth) {
    if (area.w <= 0 || area.h <= 0) return;
    const long whole = static_cast<long>(area.w) * area.h;
    size_t cover = entries.size();
    PixelRect covered{};
    long coveredArea = 0;
    if (depth > 0 && whole >= kSmallestSplitArea) {
      for (const auto& [index, inner] : opaque) {
        if (index < minCover || !intersects(inner, area)) continue;
        const PixelRect part = intersection(inner, area);
        const long size = static_cast<long>(part.w) * part.h;
        if (size >= coveredArea) {
          cover = index;
          covered = part;
          coveredArea = size;
        }
      }
    }
    if (cover == entries.size() || 2 * coveredArea < whole) {
      drawIn(area, first, clear);
      return;
    }
    drawArea(covered, cover, cover + 1, false, depth - 1);
    const int coveredTop = covered.y + covered.h, top = area.y + area.h;
    const int coveredRight = covered.x + covered.w, right = area.x + area.w;
    drawArea({area.x, area.y, area.w, covered.y - area.y}, first, minCover, clear, depth - 1);
    drawArea({area.x, coveredTop, area.w, top - coveredTop}, first, minCover, clear, depth - 1);
    drawArea({area.x, covered.y, covered.x - area.x, covered.h}, first, minCover, clear, depth - 1);
    drawArea({coveredRight, covered.y, right - coveredRight, covered.h}, first, minCover, clear, depth - 1);
  };
  for (const PixelRect& r : rects) drawArea(r, 0, 0, true, kSplitDepth);
  glDisable(GL_SCISSOR_TEST);
  if (kept) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(destination));
    glBlitFramebuffer(0, 0, pictureWidth_, pictureHeight_, viewport[0], viewport[1],
                      viewport[0] + pictureWidth_, viewport[1] + pictureHeight_, GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(destination));
  }
  shown_.swap(current_);
  haveShown_ = true;
  drawnParts_ = std::move(rects);
  drewWhole_ = whole;
  if (whole) movedParts_.clear();
  report.presented = true;
  publish(std::move(report));
  return true;
}

bool ZRSkinRedraw::takeMove(const ZRFrameJournal::Difference::Moved& moved) {
  const std::vector<ZRFrameJournal::Entry>& entries = current_.entries();
  if (moved.entry >= entries.size() || !texelsOnPixels(entries[moved.entry])) return false;
  const PixelRect area = toCentredPixels(moved.area, true);
  // The move in window pixels (the projection may turn the frame's axes): whole pixels, along one axis.
  double l0 = 0, b0 = 0, r0 = 0, t0 = 0, l1 = 0, b1 = 0, r1 = 0, t1 = 0;
  ZRFrameRect to = moved.area;
  to.x0 += moved.dx;
  to.x1 += moved.dx;
  to.y0 += moved.dy;
  to.y1 += moved.dy;
  toWindow(moved.area, l0, b0, r0, t0);
  toWindow(to, l1, b1, r1, t1);
  const double mx = l1 - l0, my = b1 - b0;
  if (std::fabs(mx - std::round(mx)) > 1e-3 || std::fabs(my - std::round(my)) > 1e-3) return false;
  const int dx = static_cast<int>(std::round(mx)), dy = static_cast<int>(std::round(my));
  if ((dx != 0) == (dy != 0) || area.w <= std::abs(dx) || area.h <= std::abs(dy)) return false;
  // Nothing over the draw there, and what lies under it looks the same moved: a picture whose rows (or
  // columns) hold one colour each, covering all of it, down to the first one that hides the rest.
  for (size_t i = moved.entry + 1; i < entries.size(); ++i) {
    if (intersects(toCentredPixels(entries[i].bounds, false), area)) return false;
  }
  for (size_t i = moved.entry; i-- > 0;) {
    const ZRFrameJournal::Entry& e = entries[i];
    if (!intersects(toCentredPixels(e.bounds, false), area)) continue;
    if (e.texture == nullptr || e.quad.mask1 != nullptr || e.quad.rotation != 0 || e.quad.flipV ||
        e.quad.scaleX != 1 || e.quad.scaleY != 1 || !contains(toCentredPixels(e.bounds, true), area))
      return false;
    // The part of its picture that lands in the area (a panel's round corners lie outside).
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    toWindow({e.bounds.x0, e.bounds.y0, e.bounds.x0, e.bounds.y0}, x0, y0, x0, y0);
    toWindow({e.bounds.x1, e.bounds.y1, e.bounds.x1, e.bounds.y1}, x1, y1, x1, y1);
    if (x1 == x0 || y1 == y0) return false;
    const double fx0 = (area.x - x0) / (x1 - x0), fx1 = (area.x + area.w - x0) / (x1 - x0);
    const double fy0 = (area.y - y0) / (y1 - y0), fy1 = (area.y + area.h - y0) / (y1 - y0);
    const double sx = e.quad.sx + std::min(fx0, fx1) * e.quad.sw, sw = std::fabs(fx1 - fx0) * e.quad.sw;
    const double sy = e.quad.sy + std::min(fy0, fy1) * e.quad.sh, sh = std::fabs(fy1 - fy0) * e.quad.sh;
    if (!e.texture->uniformAlong(dx != 0, static_cast<float>(sx), static_cast<float>(sy),
                                 static_cast<float>(sw), static_cast<float>(sh), !texelsOnPixels(e)))
      return false;
    if (!e.opaque.empty() && contains(toCentredPixels(e.opaque, true), area)) break;
  }
  const PixelRect kept = intersection(area, PixelRect{area.x + dx, area.y + dy, area.w, area.h});
  movedParts_.push_back({kept, dx, dy});
  return true;
}

void ZRSkinRedraw::freePicture() {
  if (framebuffer_ == 0 && picture_ == 0) return;
  if (hasCurrentOpenGLContext() && getOpenGLCapabilities() != nullptr) {
    if (framebuffer_ != 0) glDeleteFramebuffers(1, &framebuffer_);
    if (picture_ != 0) glDeleteTextures(1, &picture_);
  }
  framebuffer_ = 0;
  picture_ = 0;
  pictureWidth_ = pictureHeight_ = 0;
}

void ZRSkinRedraw::release() {
  freePicture();
  haveShown_ = false;
  drawnParts_.clear();
}

void ZRSkinRedraw::publish(ZRSkinFrameReport report) {
  std::lock_guard<std::mutex> guard(reportLock_);
  if (report.presented) lastPresented_ = report;
  lastPass_ = std::move(report);
}

ZRSkinFrameReport ZRSkinRedraw::lastPass() const {
  std::lock_guard<std::mutex> guard(reportLock_);
  return lastPass_;
}

ZRSkinFrameReport ZRSkinRedraw::lastPresented() const {
  std::lock_guard<std::mutex> guard(reportLock_);
  return lastPresented_;
}
