/*
 * Records each frame's draws, textured quads and line batches, under the draw owner current at the
 * time, then compares two recorded frames to find what must be redrawn. startRecording makes a
 * journal the calling thread's target; addQuad, addLines and noteMove append entries, pixel bounds
 * and scroll moves, and pauseRecording suspends recording. compare first checks for an identical
 * frame, then groups entries by owner with OwnerIndex. Each changed owner's old and new bounds
 * become damage rectangles merged by addDamage, and one-draw scrolls are kept as moves when
 * nothing overlaps them; the whole frame is flagged when unchanged owners change order. replay
 * redraws single entries.
 */
#include "opengl_directx/zr_frame_journal.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <utility>

#include "gui/zr_draw_owner.h"
#include "opengl_directx/zr_gl_bulk_line_renderer.h"

namespace {

// Per thread: each thread records into at most one journal, and pauseDepth nests so that paired
// pause and resume calls can stack.
thread_local ZRFrameJournal* recordingJournal = nullptr;
thread_local int pauseDepth = 0;

// Where a quad lands: draw2D translates to the destination's centre, rotates, scales and draws the
// stretched source around it.
ZRFrameRect quadBounds(const ZRTextureOpenGL::Quad& q, float k) {
  // A masked quad, or one with a negative destination size, is drawn at its source size.
  const bool masked = q.mask1 != nullptr;
  const float w = (masked || q.dw < 0 ? q.sw : q.dw) * k, h = (masked || q.dh < 0 ? q.sh : q.dh) * k;
  const float halfW = q.sw * k / 2, halfH = q.sh * k / 2;
  // Corners are taken relative to the source-size centre, scaled, then rotated about (cx, cy) in
  // pixels (k is the texture scale): for sw=sh=10, k=2, 90 degrees, scale 1 and dx=dy=0, the
  // centre is (10,10) and the box spans 0..20 on both axes.
  const float radians = q.rotation * static_cast<float>(M_PI) / 180.0f;
  const float c = std::cos(radians), s = std::sin(radians);
  const float cx = q.dx * k + halfW, cy = q.dy * k + halfH;
  ZRFrameRect r{INFINITY, INFINITY, -INFINITY, -INFINITY};
  const float xs[4] = {0, w, w, 0}, ys[4] = {0, 0, h, h};
  for (int i = 0; i < 4; ++i) {
    const float px = (xs[i] - halfW) * q.scaleX, py = (ys[i] - halfH) * q.scaleY;
    const float x = cx + px * c - py * s, y = cy + px * s + py * c;
    r.x0 = std::min(r.x0, x);
    r.y0 = std::min(r.y0, y);
    r.x1 = std::max(r.x1, x);
    r.y1 = std::max(r.y1, y);
  }
  // NaN coordinates leave the starting infinities in place, which this test catches.
  if (!std::isfinite(r.x0) || !std::isfinite(r.y0) || !std::isfinite(r.x1) || !std::isfinite(r.y1)) {
    // A broken geometry could land anywhere.
    return {-1e9f, -1e9f, 1e9f, 1e9f};
  }
  return r;
}

bool sameQuad(const ZRTextureOpenGL::Quad& a, const ZRTextureOpenGL::Quad& b) {
  // Compares every geometry and mask field but not the quad's blend or alpha; entries compare
  // their own recorded blend.
  return a.sx == b.sx && a.sy == b.sy && a.sw == b.sw && a.sh == b.sh && a.dx == b.dx && a.dy == b.dy &&
         a.dw == b.dw && a.dh == b.dh && a.mask1 == b.mask1 && a.m1x == b.m1x && a.m1y == b.m1y &&
         a.mask2 == b.mask2 && a.m2x == b.m2x && a.m2y == b.m2y && a.scaleX == b.scaleX &&
         a.scaleY == b.scaleY && a.rotation == b.rotation && a.flipV == b.flipV;
}

// Every field but the source part's start: a ring moved on draws the same quad from another column.
bool sameQuadElsewhere(const ZRTextureOpenGL::Quad& a, const ZRTextureOpenGL::Quad& b) {
  // Copies b with a's source start, so that only sx and sy may differ.
  ZRTextureOpenGL::Quad moved = b;
  moved.sx = a.sx;
  moved.sy = a.sy;
  return sameQuad(a, moved);
}

}  // namespace

// Past kMaxDamage, the pair whose union grows the least is merged.
void ZRFrameJournal::addDamage(std::vector<ZRFrameRect>& list, ZRFrameRect r) {
  // An empty rectangle adds no damage.
  if (r.empty()) return;
  bool merged = true;
  // Absorbs every rectangle in the list that touches r, starting over after each merge because the
  // grown r may now reach one it missed; the list thus never holds two intersecting rectangles.
  while (merged) {
    merged = false;
    for (size_t i = 0; i < list.size(); ++i) {
      if (list[i].intersects(r)) {
        r.unite(list[i]);
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
        merged = true;
        break;
      }
    }
  }
  list.push_back(r);
  // Each pass tries every pair, a quadratic search, and merges the pair whose union adds the least
  // uncovered area. The union goes back through addDamage because it may now touch others, which
  // can shrink the list further.
  while (list.size() > ZRFrameJournal::kMaxDamage) {
    size_t bestA = 0, bestB = 1;
    float bestGrowth = INFINITY;
    for (size_t a = 0; a < list.size(); ++a) {
      for (size_t b = a + 1; b < list.size(); ++b) {
        ZRFrameRect u = list[a];
        u.unite(list[b]);
        const float growth = u.area() - list[a].area() - list[b].area();
        if (growth < bestGrowth) {
          bestGrowth = growth;
          bestA = a;
          bestB = b;
        }
      }
    }
    ZRFrameRect u = list[bestA];
    u.unite(list[bestB]);
    // bestB is always greater than bestA, so erasing bestB first keeps bestA's index valid.
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(bestB));
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(bestA));
    addDamage(list, u);
  }
}

namespace {

// Each owner's entries, in the order the owners first drew. A frame has hundreds of owners: one sorted
// list of (owner, entry) pairs instead of a list per owner in a hash table spares a frame that changed
// hundreds of allocations, which were most of the cost of comparing it.
struct OwnerIndex {
  using Item = std::pair<const void*, size_t>;
  // One owner's entries, in drawing order.
  struct Range {
    const Item* first = nullptr;
    const Item* last = nullptr;
    bool found() const { return first != last; }
    size_t size() const { return static_cast<size_t>(last - first); }
    size_t operator[](size_t i) const { return first[i].second; }
  };

  // Owners ordered by the index of their first entry.
  std::vector<const void*> order;
  std::vector<Item> byOwner;  // sorted by owner, then entry

  // Builds both lists in O(n log n): sorts the (owner, index) pairs, takes each owner's first
  // pair, then sorts those pairs by entry index.
  explicit OwnerIndex(const std::vector<ZRFrameJournal::Entry>& list) {
    byOwner.reserve(list.size());
    for (size_t i = 0; i < list.size(); ++i) byOwner.emplace_back(list[i].owner, i);
    std::sort(byOwner.begin(), byOwner.end(), [](const Item& a, const Item& b) {
      // std::less gives a total order on pointers, which plain < does not promise for unrelated
      // objects.
      return a.first != b.first ? std::less<const void*>()(a.first, b.first) : a.second < b.second;
    });
    std::vector<Item> firsts;  // each owner with its first entry
    for (size_t i = 0; i < byOwner.size(); ++i) {
      // Within an owner the pairs are sorted by index, so the first pair of each run is that
      // owner's first entry.
      if (i == 0 || byOwner[i].first != byOwner[i - 1].first) firsts.emplace_back(byOwner[i]);
    }
    std::sort(firsts.begin(), firsts.end(), [](const Item& a, const Item& b) { return a.second < b.second; });
    order.reserve(firsts.size());
    for (const Item& item : firsts) order.push_back(item.first);
  }

  // Binary search for the owner's run of pairs; an absent owner gives an empty range (first ==
  // last).
  Range find(const void* owner) const {
    const auto less = [](const Item& item, const void* key) {
      return std::less<const void*>()(item.first, key);
    };
    const auto greater = [](const void* key, const Item& item) {
      return std::less<const void*>()(key, item.first);
    };
    const auto begin = std::lower_bound(byOwner.begin(), byOwner.end(), owner, less);
    const auto end = std::upper_bound(begin, byOwner.end(), owner, greater);
    // Turns the iterators into pointers into byOwner, so a Range is valid only while this index
    // lives and byOwner is not changed.
    return {byOwner.data() + (begin - byOwner.begin()), byOwner.data() + (end - byOwner.begin())};
  }
};

}  // namespace

void ZRFrameRect::unite(const ZRFrameRect& other) {
  // Uniting with an empty rectangle changes nothing; an empty this takes other as it is instead of
  // growing from its own corners.
  if (other.empty()) return;
  if (empty()) {
    *this = other;
    return;
  }
  x0 = std::min(x0, other.x0);
  y0 = std::min(y0, other.y0);
  x1 = std::max(x1, other.x1);
  y1 = std::max(y1, other.y1);
}

ZRFrameJournal* ZRFrameJournal::recording() {
  // A paused thread reports no journal, so draws made during a pause are not recorded.
  return pauseDepth == 0 ? recordingJournal : nullptr;
}

void ZRFrameJournal::pauseRecording(bool pause) {
  // A resume with nothing paused is ignored, so the depth cannot go negative.
  if (pause) {
    ++pauseDepth;
  } else if (pauseDepth > 0) {
    --pauseDepth;
  }
}

void ZRFrameJournal::startRecording() {
  // Drops the previous content and resets the carried blend to 0 with alpha 1 before this journal
  // becomes the thread's target.
  entries_.clear();
  pool_.clear();
  moves_.clear();
  blend_ = 0;
  blendAlpha_ = 1;
  recordingJournal = this;
}

void ZRFrameJournal::stopRecording() {
  // Clears the target only if it is still this journal, so stopping a journal another has replaced
  // leaves that one recording.
  if (recordingJournal == this) recordingJournal = nullptr;
}

void ZRFrameJournal::addQuad(ZRTextureOpenGL* texture, const ZRTextureOpenGL::Quad& quad) {
  // Only blend modes 1 and 2 change the carried state; a quad with any other value is recorded
  // with whatever an earlier quad left.
  if (quad.blend == 1 || quad.blend == 2) {
    blend_ = quad.blend;
    blendAlpha_ = quad.alpha;
  }
  Entry e;
  e.owner = currentDrawOwner();
  e.texture = texture;
  e.quad = quad;
  // The content generations let compare notice a texture redrawn in place under an unchanged quad.
  e.generation[0] = texture->contentGeneration();
  e.generation[1] = quad.mask1 != nullptr ? quad.mask1->contentGeneration() : 0;
  e.generation[2] = quad.mask2 != nullptr ? quad.mask2->contentGeneration() : 0;
  e.textureScale = texture->getScale();
  e.nearest = texture->scalesNearest();
  e.blend = blend_;
  e.blendAlpha = blendAlpha_;
  e.bounds = quadBounds(quad, e.textureScale);
  // A turned picture covers its turned square's bounding box, though a round one (a platter) shows nothing
  // in the corners: it reaches only as far from the centre as its farthest texel that shows. Not for a
  // stretched part (its centre of turning is not the picture's) nor without blending (zeros would show).
  if (quad.rotation != 0 && quad.mask1 == nullptr && (e.blend == 1 || e.blend == 2) && quad.dw < 0 &&
      quad.dh < 0) {
    // A negative radius means none is known, and the bounds from quadBounds stand.
    const float radius = texture->paintedRadius(quad.sx, quad.sy, quad.sw, quad.sh);
    if (radius >= 0) {
      const float k = e.textureScale;
      // Example: radius 40, k 2 and scale 1 give a reach of 80 pixels, so a 100-texel square (200
      // pixels, about 283 across when turned 45 degrees) is clipped to 160 pixels around its
      // centre.
      const float reach = radius * k * std::max(std::fabs(quad.scaleX), std::fabs(quad.scaleY));
      const float cx = quad.dx * k + quad.sw * k / 2, cy = quad.dy * k + quad.sh * k / 2;
      e.bounds.x0 = std::max(e.bounds.x0, cx - reach);
      e.bounds.y0 = std::max(e.bounds.y0, cy - reach);
      e.bounds.x1 = std::min(e.bounds.x1, cx + reach);
      e.bounds.y1 = std::min(e.bounds.y1, cy + reach);
    }
  }
  entries_.push_back(e);
}

void ZRFrameJournal::noteMove(float dx, float dy, const std::vector<ZRFrameRect>& fresh) {
  // A move is noted only right after a quad drawn by the same owner; after a line entry or another
  // owner's draw it is ignored.
  if (entries_.empty() || entries_.back().texture == nullptr || entries_.back().owner != currentDrawOwner())
    return;
  const float k = entries_.back().textureScale;
  Move move;
  // The move points at the last entry by index, and its offsets and fresh rectangles are converted
  // to pixels with that entry's texture scale.
  move.entry = entries_.size() - 1;
  move.dx = dx * k;
  move.dy = dy * k;
  for (const ZRFrameRect& r : fresh) move.fresh.push_back({r.x0 * k, r.y0 * k, r.x1 * k, r.y1 * k});
  moves_.push_back(std::move(move));
}

// Recomputes every entry's opaque rectangle; it stays empty for line entries and for masked,
// rotated or translucent draws, and for a blend other than 1 or 2.
void ZRFrameJournal::findOpaqueParts(const std::vector<ZRFrameRect>* within) {
  for (Entry& e : entries_) {
    const ZRTextureOpenGL::Quad& quad = e.quad;
    e.opaque = {};
    if (e.texture == nullptr || quad.mask1 != nullptr || quad.rotation != 0 ||
        (e.blend != 1 && e.blend != 2) || e.blendAlpha != 1) {
      continue;
    }
    // When a list is given, only entries touching one of its rectangles are examined; the others
    // keep an empty opaque area.
    if (within != nullptr && std::none_of(within->begin(), within->end(),
                                          [&](const ZRFrameRect& r) { return r.intersects(e.bounds); }))
      continue;
    const float inset = e.texture->opaqueInset(quad.sx, quad.sy, quad.sw, quad.sh);
    // A negative inset means the part has no opaque core.
    if (inset < 0) continue;
    // The inset is in the part's points; the quad may stretch the part.
    const float dx = inset / quad.sw * (e.bounds.x1 - e.bounds.x0);
    const float dy = inset / quad.sh * (e.bounds.y1 - e.bounds.y0);
    e.opaque = {e.bounds.x0 + dx, e.bounds.y0 + dy, e.bounds.x1 - dx, e.bounds.y1 - dy};
  }
}

void ZRFrameJournal::addLines(ZRGLBulkLineRenderer* renderer, const float* xy, int vertexCount, float width,
                              const float rgba[4]) {
  Entry e;
  e.owner = currentDrawOwner();
  e.lines = renderer;
  // The vertices are copied into pool_, so the caller's buffer need not outlive the call; the
  // entry keeps an offset, which stays valid as pool_ grows.
  e.firstFloat = pool_.size();
  e.floatCount = static_cast<size_t>(vertexCount) * 2;
  e.lineWidth = width;
  std::memcpy(e.rgba, rgba, sizeof(e.rgba));
  pool_.insert(pool_.end(), xy, xy + e.floatCount);
  ZRFrameRect r{INFINITY, INFINITY, -INFINITY, -INFINITY};
  for (size_t i = 0; i + 1 < e.floatCount; i += 2) {
    r.x0 = std::min(r.x0, xy[i]);
    r.x1 = std::max(r.x1, xy[i]);
    r.y0 = std::min(r.y0, xy[i + 1]);
    r.y1 = std::max(r.y1, xy[i + 1]);
  }
  // A line covers half its width on either side (and a pixel of smoothing).
  const float pad = width / 2 + 1;
  // For width 4, each side of the vertex box grows by 3.
  e.bounds = {r.x0 - pad, r.y0 - pad, r.x1 + pad, r.y1 + pad};
  entries_.push_back(e);
}

void ZRFrameJournal::replay(size_t i, bool texelsOnPixels) const {
  const Entry& e = entries_[i];
  if (e.texture != nullptr) {
    ZRTextureOpenGL::Quad q = e.quad;
    // The blending in force when it was recorded, which an earlier draw left behind then.
    q.blend = e.blend;
    q.alpha = e.blendAlpha;
    e.texture->drawQuadNow(q, texelsOnPixels);
  } else if (e.lines != nullptr) {
    e.lines->drawLinesNow(pool_.data() + e.firstFloat, static_cast<int>(e.floatCount / 2), e.lineWidth,
                          e.rgba);
  }
}

bool ZRFrameJournal::sameDrawing(const Entry& a, const ZRFrameJournal& otherJournal, const Entry& b) const {
  // Quads compare texture identity, content generations, scale, sampling, blend and geometry; line
  // entries compare counts, width, colour and their vertices across both journals' pools.
  if (a.texture != b.texture || a.lines != b.lines) return false;
  if (a.texture != nullptr) {
    return a.generation[0] == b.generation[0] && a.generation[1] == b.generation[1] &&
           a.generation[2] == b.generation[2] && a.textureScale == b.textureScale && a.nearest == b.nearest &&
           a.blend == b.blend && a.blendAlpha == b.blendAlpha && sameQuad(a.quad, b.quad);
  }
  // The floatCount test comes first, so std::equal reads the same number of floats from
  // otherJournal's pool.
  return a.floatCount == b.floatCount && a.lineWidth == b.lineWidth &&
         std::memcmp(a.rgba, b.rgba, sizeof(a.rgba)) == 0 &&
         std::equal(pool_.begin() + static_cast<std::ptrdiff_t>(a.firstFloat),
                    pool_.begin() + static_cast<std::ptrdiff_t>(a.firstFloat + a.floatCount),
                    otherJournal.pool_.begin() + static_cast<std::ptrdiff_t>(b.firstFloat));
}

ZRFrameJournal::Difference ZRFrameJournal::compare(const ZRFrameJournal& previous,
                                                   const ZRFrameJournal& newer, bool allowMoves) {
  Difference d;
  // The frame at rest draws what it drew before, in the same order: said without indexing the owners.
  if (previous.entries_.size() == newer.entries_.size()) {
    bool same = true;
    for (size_t i = 0; same && i < newer.entries_.size(); ++i) {
      const Entry& now = newer.entries_[i];
      const Entry& old = previous.entries_[i];
      same = now.owner == old.owner && newer.sameDrawing(now, previous, old);
    }
    // An identical frame returns the Difference as it was default-constructed.
    if (same) return d;
  }
  const OwnerIndex before(previous.entries_), after(newer.entries_);
  std::vector<const void*> changed;  // sorted once every owner is in
  auto damageOf = [&](const ZRFrameJournal& journal, const OwnerIndex::Range& list, ZRFrameRect& area) {
    for (size_t i = 0; i < list.size(); ++i) area.unite(journal.entries_[list[i]].bounds);
  };
  // What each changed owner covers, old and new: its damage, unless its one draw only moved.
  std::vector<ZRFrameRect> covered;
  std::vector<Difference::Moved> moving;
  std::vector<const Move*> movingHow;
  auto movedDraw = [&](const OwnerIndex::Range& now, const OwnerIndex::Range& old) -> const Move* {
    // A move applies only to an owner that drew exactly one entry in both frames.
    if (!allowMoves || !old.found() || now.size() != 1 || old.size() != 1) return nullptr;
    const Entry& a = newer.entries_[now[0]];
    const Entry& b = previous.entries_[old[0]];
    for (const Move& move : newer.moves_) {
      // Only moves recorded against this owner's entry count, and the first one found decides.
      if (move.entry != now[0]) continue;
      // Everything must match except the source start and the main texture's generation; the
      // bounds must be identical, so the draw keeps its place while its content shifts.
      const bool same = a.texture != nullptr && a.texture == b.texture &&
                        a.generation[1] == b.generation[1] && a.generation[2] == b.generation[2] &&
                        a.textureScale == b.textureScale && a.nearest == b.nearest && a.blend == b.blend &&
                        a.blendAlpha == b.blendAlpha && sameQuadElsewhere(a.quad, b.quad) &&
                        a.bounds.x0 == b.bounds.x0 && a.bounds.y0 == b.bounds.y0 &&
                        a.bounds.x1 == b.bounds.x1 && a.bounds.y1 == b.bounds.y1;
      // The shift must be smaller than the draw on both axes, or none of the old picture would
      // remain on screen.
      const bool within =
          std::fabs(move.dx) < a.bounds.x1 - a.bounds.x0 && std::fabs(move.dy) < a.bounds.y1 - a.bounds.y0;
      return same && within ? &move : nullptr;
    }
    return nullptr;
  };
  // An owner in the new frame is unchanged if it drew equal entries in the same order; otherwise
  // its old and new bounds together become damage, or a move candidate.
  for (const void* owner : after.order) {
    const OwnerIndex::Range now = after.find(owner);
    const OwnerIndex::Range old = before.find(owner);
    bool same = old.found() && old.size() == now.size();
    for (size_t i = 0; same && i < now.size(); ++i) {
      same = newer.sameDrawing(newer.entries_[now[i]], previous, previous.entries_[old[i]]);
    }
    if (same) continue;
    changed.push_back(owner);
    d.changedOwners.push_back(owner);
    ZRFrameRect area;
    damageOf(newer, now, area);
    damageOf(previous, old, area);
    if (const Move* move = movedDraw(now, old)) {
      const ZRFrameRect bounds = newer.entries_[now[0]].bounds;
      // area is the draw's current bounds; fallback is its combined old and new coverage, used as
      // damage if the move is dropped.
      moving.push_back({now[0], move->dx, move->dy, bounds, area});
      movingHow.push_back(move);
    } else {
      covered.push_back(area);
    }
  }
  // Owners that no longer draw damage everything they covered before.
  for (const void* owner : before.order) {
    if (after.find(owner).found()) continue;
    changed.push_back(owner);
    d.changedOwners.push_back(owner);
    ZRFrameRect area;
    damageOf(previous, before.find(owner), area);
    covered.push_back(area);
  }
  // Sorted for the binary searches in unchangedSequence.
  std::sort(changed.begin(), changed.end(), std::less<const void*>());
  // A move holds only where nothing else changed: another owner's old picture would move along with it.
  for (size_t m = 0; m < moving.size(); ++m) {
    // Overlap with another change or another move drops the move back to its fallback damage.
    bool alone = std::none_of(covered.begin(), covered.end(),
                              [&](const ZRFrameRect& r) { return r.intersects(moving[m].area); });
    for (size_t other = 0; alone && other < moving.size(); ++other)
      alone = other == m || !moving[other].area.intersects(moving[m].area);
    if (!alone) {
      covered.push_back(moving[m].fallback);
      continue;
    }
    d.moved.push_back(moving[m]);
    // The strip the move uncovers shows what was not in the draw's bounds before.
    const ZRFrameRect& a = moving[m].area;
    const float dx = moving[m].dx, dy = moving[m].dy;
    // Example: for a draw spanning 0..100 across with dx -10, the strip 90..100 at the right edge
    // is damaged.
    if (dx < 0) addDamage(d.damage, {a.x1 + dx, a.y0, a.x1, a.y1});
    if (dx > 0) addDamage(d.damage, {a.x0, a.y0, a.x0 + dx, a.y1});
    if (dy < 0) addDamage(d.damage, {a.x0, a.y1 + dy, a.x1, a.y1});
    if (dy > 0) addDamage(d.damage, {a.x0, a.y0, a.x1, a.y0 + dy});
    // Fresh rectangles from noteMove, clipped to the draw's bounds, are damaged too.
    for (const ZRFrameRect& r : movingHow[m]->fresh) {
      ZRFrameRect inside{std::max(r.x0, moving[m].area.x0), std::max(r.y0, moving[m].area.y0),
                         std::min(r.x1, moving[m].area.x1), std::min(r.y1, moving[m].area.y1)};
      addDamage(d.damage, inside);
    }
  }
  for (const ZRFrameRect& r : covered) addDamage(d.damage, r);
  // Owners that kept their drawing must keep their place among the others, or what covers what changed.
  auto unchangedSequence = [&](const ZRFrameJournal& journal) {
    std::vector<const void*> sequence;
    for (const Entry& e : journal.entries_) {
      if (!std::binary_search(changed.begin(), changed.end(), e.owner, std::less<const void*>()))
        sequence.push_back(e.owner);
    }
    return sequence;
  };
  // Compares owners entry by entry: A,B,A before and A,A,B after differ though each owner drew the
  // same, and whole then asks for a full redraw.
  d.whole = unchangedSequence(previous) != unchangedSequence(newer);
  return d;
}

std::vector<const void*> ZRFrameJournal::owners() const {
  // The owners in the order of their first draw in this frame.
  return OwnerIndex(entries_).order;
}

void ZRFrameJournal::swap(ZRFrameJournal& other) noexcept {
  // Swaps all recorded state; the thread's recording target is not swapped.
  entries_.swap(other.entries_);
  pool_.swap(other.pool_);
  moves_.swap(other.moves_);
  std::swap(blend_, other.blend_);
  std::swap(blendAlpha_, other.blendAlpha_);
}
