#pragma once
// ZRFrameJournal: one skin frame's drawing written down instead of drawn. While a journal records, every
// 2D texture draw (ZRTextureOpenGL) and every line batch (ZRGLBulkLineRenderer) of the recording thread
// becomes an entry: what is drawn (the texture, the content generation of it and its masks, the quad, the
// blending in force), which draw owner made it (gui/zr_draw_owner.h) and the rectangle it covers in the
// frame's 2D units. Comparing a frame's journal with the previous one's tells which owners drew
// something different, and where: the render loop redraws only there, and not at all when nothing moved.
//
// Uploads, texture allocation and drawing into textures are made at once while recording: they make the
// pictures the frame draws, and their content generation tells the comparison that a picture changed.
//
// Threads: a journal records on one thread (the render thread) at a time; nothing is locked. Entries hold
// texture pointers that are dereferenced only by the search for opaque parts and by replay, which must both
// run before any of them can go (the node manager's tree lock is held from recording to replay).

#include <cstddef>
#include <vector>

#include "opengl_directx/zr_texture_opengl.h"

class ZRGLBulkLineRenderer;

// A rectangle in the frame's 2D units (x0 <= x1, y0 <= y1); empty when it has no area.
struct ZRFrameRect {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool empty() const { return !(x1 > x0) || !(y1 > y0); }
  bool intersects(const ZRFrameRect& other) const {
    return x0 < other.x1 && other.x0 < x1 && y0 < other.y1 && other.y0 < y1;
  }
  void unite(const ZRFrameRect& other);
  float area() const { return empty() ? 0 : (x1 - x0) * (y1 - y0); }
};

class ZRFrameJournal {
 public:
  struct Entry {
    const void* owner = nullptr;
    ZRTextureOpenGL* texture = nullptr;  // null: a line batch
    ZRTextureOpenGL::Quad quad{};
    unsigned long long generation[3] = {0, 0, 0};  // the texture's and its two masks'
    float textureScale = 1;
    bool nearest = false;
    int blend = 0;  // the blending in force: 1 or 2 as a draw asked it, 0 when none was asked yet
    float blendAlpha = 1;
    ZRGLBulkLineRenderer* lines = nullptr;
    size_t firstFloat = 0, floatCount = 0;  // the batch's vertices in the journal's pool
    float lineWidth = 1;
    float rgba[4] = {0, 0, 0, 0};
    ZRFrameRect bounds;
    // Where the draw paints every pixel fully opaque, hiding what was drawn there before (empty when it
    // does not, or when that is not known): a picture known to be opaque, drawn unturned and unmasked at
    // full strength. Found by findOpaqueParts, only for a frame that is drawn.
    ZRFrameRect opaque;
  };

  // A draw that shows the previous frame's draw of its owner moved by whole pixels (a scrolling strip):
  // within its bounds the new picture is the old one moved by (dx, dy), except in the fresh rectangles
  // (what the owner drew anew there). Frame units.
  struct Move {
    size_t entry = 0;
    float dx = 0, dy = 0;
    std::vector<ZRFrameRect> fresh;
  };

  // What changed from one frame to the next.
  struct Difference {
    std::vector<const void*> changedOwners;  // drew something new, different, or no longer drew
    std::vector<ZRFrameRect> damage;  // where the frame must be drawn again (merged, at most kMaxDamage)
    bool whole = false;               // the order of the owners changed: everything is drawn again
    // Owners whose one draw only moved (and nothing else changed where it lies): their bounds are not in
    // damage, only their fresh rectangles and the strip the move uncovers; the caller moves the window's
    // pixels within area by (dx, dy) first. A caller that cannot adds fallback to the damage instead.
    struct Moved {
      size_t entry = 0;  // in the newer frame
      float dx = 0, dy = 0;
      ZRFrameRect area;      // the draw's bounds (the same in both frames)
      ZRFrameRect fallback;  // what the owner would have damaged
    };
    std::vector<Moved> moved;
    bool any() const { return whole || !damage.empty() || !moved.empty(); }
  };
  // Enough for a rectangle per label when a tick gives every caption of a skin a new text: merging labels
  // far apart draws every layer between them again (on a software renderer, most of the frame's cost).
  static constexpr size_t kMaxDamage = 64;

  // The journal recording on this thread, or null (none, or recording paused).
  static ZRFrameJournal* recording();
  // Pauses (true) and resumes (false) this thread's recording; nests.
  static void pauseRecording(bool pause);

  // Empties the journal and records this thread's drawing into it until stopRecording.
  void startRecording();
  void stopRecording();

  void addQuad(ZRTextureOpenGL* texture, const ZRTextureOpenGL::Quad& quad);
  void addLines(ZRGLBulkLineRenderer* renderer, const float* xy, int vertexCount, float width,
                const float rgba[4]);
  // The last draw (a quad of the current owner) shows the owner's draw of the previous frame moved by
  // (dx, dy) points, except in fresh (points): a ring of columns drawn on from where it stood.
  void noteMove(float dx, float dy, const std::vector<ZRFrameRect>& fresh);
  const std::vector<Move>& moves() const { return moves_; }

  const std::vector<Entry>& entries() const { return entries_; }
  // Finds where the draws reaching into one of the rectangles of `within` (every draw when null) paint
  // opaque (Entry::opaque). Left until a frame is to be drawn: an unchanged frame never needs it, and the
  // pictures' opacity tables it reads are large (a lookup a cache miss), which made it most of the cost
  // of recording an idle window's frame.
  void findOpaqueParts(const std::vector<ZRFrameRect>* within);
  // Draws entry i now (GL context current, in the projection it was recorded in). texelsOnPixels: the
  // caller found that the draw puts each texel on one whole pixel (ZRTextureOpenGL::drawQuadNow).
  void replay(size_t i, bool texelsOnPixels = false) const;
  // What this frame (newer) changed against previous (the frame shown before).
  // allowMoves: an owner whose draw only moved is reported in Difference::moved instead of damaged whole.
  static Difference compare(const ZRFrameJournal& previous, const ZRFrameJournal& newer,
                            bool allowMoves = false);
  // Adds r to a damage list, merging overlapping rectangles (at most kMaxDamage).
  static void addDamage(std::vector<ZRFrameRect>& list, ZRFrameRect r);
  // The owners in the order they first drew.
  std::vector<const void*> owners() const;
  void swap(ZRFrameJournal& other) noexcept;

 private:
  bool sameDrawing(const Entry& a, const ZRFrameJournal& otherJournal, const Entry& b) const;

  std::vector<Entry> entries_;
  std::vector<float> pool_;  // line vertices
  std::vector<Move> moves_;
  int blend_ = 0;
  float blendAlpha_ = 1;
};
