#include "gui/zr_scrolling_texture.h"

#include <algorithm>
#include <cstring>

#include "common/zr_texture.h"

void ZRScrollingTexture::uploadWhole(ZRTexture& texture, const uint8_t* pixels) {
  moved_ = false;
  fresh_.clear();
  texture.initWithOrRefreshData(pixels, width_, height_, ZRPixelFormatBGRA);
  repeats_ = texture.repeatPastEdges();
  offset_ = 0;
  uploaded_ = static_cast<long long>(width_) * height_;
  valid_ = texture.getWidth() == width_ && texture.getHeight() == height_;
  if (repeats_ && valid_) {
    ring_.assign(pixels, pixels + static_cast<size_t>(width_) * static_cast<size_t>(height_) * 4);
  } else {
    ring_.clear();
  }
}

void ZRScrollingTexture::update(ZRTexture& texture, const uint8_t* pixels, int width, int height,
                                bool vertical, long long shift) {
  moved_ = false;
  if (pixels == nullptr || width <= 0 || height <= 0) return;
  const bool same = valid_ && &texture == texture_ && width == width_ && height == height_ &&
                    vertical == vertical_ && texture.getWidth() == width && texture.getHeight() == height;
  texture_ = &texture;
  width_ = width;
  height_ = height;
  vertical_ = vertical;
  if (!same || !repeats_ || ring_.empty()) {
    uploadWhole(texture, pixels);
    return;
  }
  const int along = vertical ? height : width;
  const long long moved = ((offset_ + shift) % along + along) % along;
  const int offset = static_cast<int>(moved);
  // Which ring columns (rows) differ from the picture's at the new position.
  dirty_.assign(static_cast<size_t>(along), 0);
  int changed = 0;
  const size_t rowBytes = static_cast<size_t>(width) * 4;
  if (vertical) {
    for (int y = 0; y < height; ++y) {
      const int at = (offset + y) % along;
      if (std::memcmp(pixels + static_cast<size_t>(y) * rowBytes,
                      ring_.data() + static_cast<size_t>(at) * rowBytes, rowBytes) != 0) {
        dirty_[static_cast<size_t>(at)] = 1;
        ++changed;
      }
    }
  } else {
    // A row's picture columns [0, along - offset) sit at ring columns [offset, along), the rest from 0 on.
    // Most of a moved picture is what the ring holds: runs of columns are compared whole and only a run
    // that differs is looked into column by column.
    const auto compareRun = [&](const uint32_t* picture, const uint32_t* ring, int count, int ringStart) {
      constexpr int kRun = 16;
      for (int x = 0; x < count; x += kRun) {
        const int n = std::min(kRun, count - x);
        if (std::memcmp(picture + x, ring + x, static_cast<size_t>(n) * 4) == 0) continue;
        for (int i = x; i < x + n; ++i) {
          uint8_t& dirty = dirty_[static_cast<size_t>(ringStart + i)];
          if (picture[i] != ring[i] && dirty == 0) {
            dirty = 1;
            ++changed;
          }
        }
      }
    };
    const int head = along - offset;
    for (int y = 0; y < height; ++y) {
      const auto* picture = reinterpret_cast<const uint32_t*>(pixels + static_cast<size_t>(y) * rowBytes);
      const auto* ring = reinterpret_cast<const uint32_t*>(ring_.data() + static_cast<size_t>(y) * rowBytes);
      compareRun(picture, ring + offset, head, offset);
      compareRun(picture + head, ring, width - head, 0);
    }
  }
  // Most of it changed: one upload from position 0 draws the picture in one piece.
  if (2 * changed > along) {
    uploadWhole(texture, pixels);
    return;
  }
  offset_ = offset;
  uploaded_ = 0;
  moved_ = true;
  movedPixels_ = shift;
  // The picture's lines whose ring lines were uploaded: what the move does not bring.
  fresh_.clear();
  for (int line = 0; line < along;) {
    int at = offset + line;
    if (at >= along) at -= along;
    if (dirty_[static_cast<size_t>(at)] == 0) {
      ++line;
      continue;
    }
    const int first = line;
    while (line < along && dirty_[static_cast<size_t>((offset + line) % along)] != 0) ++line;
    fresh_.emplace_back(first, line);
  }
  for (int at = 0; at < along;) {
    if (dirty_[static_cast<size_t>(at)] == 0) {
      ++at;
      continue;
    }
    int end = at;
    while (end < along && dirty_[static_cast<size_t>(end)] != 0) ++end;
    // The picture's lines for ring lines [at, end), into the ring copy, then to the texture.
    for (int line = at; line < end; ++line) {
      const int source = (line - offset + along) % along;
      if (vertical) {
        std::memcpy(ring_.data() + static_cast<size_t>(line) * rowBytes,
                    pixels + static_cast<size_t>(source) * rowBytes, rowBytes);
      } else {
        for (int y = 0; y < height; ++y) {
          std::memcpy(ring_.data() + static_cast<size_t>(y) * rowBytes + static_cast<size_t>(line) * 4,
                      pixels + static_cast<size_t>(y) * rowBytes + static_cast<size_t>(source) * 4, 4);
        }
      }
    }
    const bool sent = vertical ? texture.refreshPart(ring_.data() + static_cast<size_t>(at) * rowBytes, width,
                                                     0, at, width, end - at)
                               : texture.refreshPart(ring_.data() + static_cast<size_t>(at) * 4, width, at, 0,
                                                     end - at, height);
    if (!sent) {
      uploadWhole(texture, pixels);
      return;
    }
    uploaded_ += static_cast<long long>(end - at) * (vertical ? width : height);
    at = end;
  }
}

void ZRScrollingTexture::draw(ZRTexture& texture, float x, float y, float w, float h) const {
  const float k = texture.getScale() > 0 ? texture.getScale() : 1;
  const float along = static_cast<float>(offset_) / k;
  texture.drawRectInRect(vertical_ ? 0 : along, vertical_ ? along : 0, w, h, x, y, -1, -1, 1, false, false);
}
