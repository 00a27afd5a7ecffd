#pragma once
// ZRScrollingTexture: a node's picture that moves along one axis from frame to frame (a playing deck's
// waveform), kept in its texture as a ring. The picture's first column (row, for a picture moving
// vertically) sits at a ring position that moves on with the picture, so a picture that moved on by a few
// columns needs only those columns (and whatever else changed in it) uploaded; the texture is drawn from
// that position on, repeating past its edge. The texture holds what the ring says it does, pixel for pixel:
// each update compares the picture with a copy of the texture's pixels and uploads what differs. Where the
// texture cannot repeat or take parts (ZRTexture::repeatPastEdges, refreshPart), or most of the picture
// changed, the picture is uploaded whole from position 0 as before.
//
// Threads: the owner's (the render thread, with a GL context current).

#include <cstdint>
#include <utility>
#include <vector>

class ZRTexture;

class ZRScrollingTexture {
 public:
  // Brings the texture up to the picture (width x height pixels, four bytes each, rows packed), which
  // moved shift pixels along its axis since the last update (positive: towards its start).
  void update(ZRTexture& texture, const uint8_t* pixels, int width, int height, bool vertical,
              long long shift);
  // The next update uploads the picture whole (the texture was made again).
  void forget() { valid_ = false; }
  // Draws the picture, w x h points at (x, y) (points; the texture's scale turns them into pixels).
  void draw(ZRTexture& texture, float x, float y, float w, float h) const;
  // The ring position of the picture's first pixel column or row, and the pixels the last update uploaded.
  int offset() const { return offset_; }
  long long uploadedPixels() const { return uploaded_; }
  // Whether the last update moved the ring on (the texture was not uploaded whole): the picture drawn
  // now is the one drawn before moved by movedPixels() towards its start (-shift), except in its lines
  // (columns, or rows for a vertical picture) [first, end) listed by freshLines().
  bool moved() const { return moved_; }
  long long movedPixels() const { return movedPixels_; }
  const std::vector<std::pair<int, int>>& freshLines() const { return fresh_; }

 private:
  void uploadWhole(ZRTexture& texture, const uint8_t* pixels);

  std::vector<uint8_t> ring_;  // the texture's pixels
  std::vector<uint8_t> dirty_;
  int width_ = 0, height_ = 0;
  bool vertical_ = false;
  bool valid_ = false;
  bool repeats_ = false;
  const ZRTexture* texture_ = nullptr;
  int offset_ = 0;
  long long uploaded_ = 0;
  bool moved_ = false;
  long long movedPixels_ = 0;
  std::vector<std::pair<int, int>> fresh_;
};
