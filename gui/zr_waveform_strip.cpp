/*
 * Keeps an offscreen picture of the waveform layers between frames and strokes again only the
 * columns whose values changed. draw builds a Key from the target's size and scale, the
 * orientation, the mode and the drawn layers' colours, and makes a new picture whenever the Key
 * differs from the last one. A column that shows, bit for bit, what column i + shift showed keeps
 * its pixels, moved along by the shift. The remaining columns are cleared and stroked in clipped
 * runs, shown_ records the values for the next call, and the whole picture is copied into target.
 */
#include "gui/zr_waveform_strip.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Compares bit patterns: the -infinity of an empty column matches itself, an identical NaN
// matches, and 0 differs from -0.
bool sameBits(float a, float b) {
  return std::memcmp(&a, &b, sizeof(a)) == 0;
}

}  // namespace

// A layer's colour counts only when that layer is drawn.
bool ZRWaveformStrip::Key::operator==(const Key& o) const {
  if (pixelWidth != o.pixelWidth || pixelHeight != o.pixelHeight || width != o.width || height != o.height ||
      !sameBits(scale, o.scale) || vertical != o.vertical || mode != o.mode)
    return false;
  for (int i = 0; i < 3; ++i) {
    if (drawn[i] != o.drawn[i]) return false;
    if (drawn[i] && std::memcmp(&colors[i], &o.colors[i], sizeof(ZRWaveformColor)) != 0) return false;
  }
  return true;
}

void ZRWaveformStrip::draw(ZRDrawContext& target, const ZRWaveformPrivateData layers[3],
                           const std::vector<float>* columns[3], long long shift) {
  const ZRWaveformPrivateData& shape = layers[0];
  const int n = columns[0] != nullptr ? static_cast<int>(columns[0]->size()) : 0;
  Key key;
  key.pixelWidth = target.getPixelWidth();
  key.pixelHeight = target.getPixelHeight();
  key.width = target.getWidth();
  key.height = target.getHeight();
  key.scale = target.getScale();
  key.vertical = shape.vertical;
  key.mode = shape.mode;
  for (int i = 0; i < 3; ++i) {
    // A layer is drawn only when its columns are given and have as many entries as layer 0's;
    // without layer 0 columns, n is 0.
    key.drawn[i] = columns[i] != nullptr && static_cast<int>(columns[i]->size()) == n;
    key.colors[i] = layers[i].dataColor;
  }
  if (!picture_ || !(key == key_)) {
    valid_ = false;
    picture_ = std::make_unique<ZRDrawContext>(key.width, key.height, key.scale);
  }
  key_ = key;
  uint8_t* pixels = picture_->pixelsForWriting();
  uint8_t* out = target.pixelsForWriting();
  // Without writable pixels, or when the bitmap sizes differ, the layers are drawn straight into
  // target, the picture is left invalid and every column counts as stroked.
  if (pixels == nullptr || out == nullptr || picture_->getBitmapSize() != target.getBitmapSize()) {
    target.clear();
    for (int i = 0; i < 3; ++i) {
      if (key.drawn[i]) drawWaveformColumns(&target, &layers[i], columns[i]->data(), 0, n);
    }
    valid_ = false;
    stroked_ = n;
    return;
  }

  // Pixels along the time axis: a column covers s whole pixels from ceil(s (i - 1/2)) on.
  const float s = key.scale;
  const bool movable = s >= 1 && s <= 16 && std::round(s) == s;
  const int step = static_cast<int>(s);
  const int along = shape.vertical ? key.pixelHeight : key.pixelWidth;
  const int across = shape.vertical ? key.pixelWidth : key.pixelHeight;
  // With step 2, column 3 starts at pixel 5 and column 0 at -1, which is off the picture, so
  // column 0 is always stroked again.
  auto firstPixel = [step](long long column) {
    return static_cast<long long>(std::ceil(static_cast<double>(step) * (static_cast<double>(column) - 0.5)));
  };
  auto onPicture = [&](long long column) {
    return firstPixel(column) >= 0 && firstPixel(column) + step <= along;
  };

  keep_.assign(static_cast<size_t>(n), 0);
  int kept = 0;
  if (valid_ && movable) {
    for (int i = 0; i < n; ++i) {
      // Column i now shows what column i + shift showed. It keeps its pixels only when both
      // positions lie wholly on the picture and every drawn layer's value matches.
      const long long from = i + shift;
      if (from < 0 || from >= static_cast<long long>(shown_[0].size()) || !onPicture(i) || !onPicture(from))
        continue;
      bool same = true;
      for (int l = 0; l < 3 && same; ++l) {
        if (key.drawn[l]) same = sameBits(shown_[l][static_cast<size_t>(from)], (*columns[l])[i]);
      }
      if (same) {
        keep_[static_cast<size_t>(i)] = 1;
        ++kept;
      }
    }
  }

  const size_t rowBytes = static_cast<size_t>(key.pixelWidth) * 4;
  // Moves the kept columns' pixels: all of them shift by the same amount, so the span from the first kept
  // column to the last moves at once (what lies between is stroked again below).
  if (kept > 0 && shift != 0) {
    int first = 0, last = n - 1;
    while (keep_[static_cast<size_t>(first)] == 0) ++first;
    while (keep_[static_cast<size_t>(last)] == 0) --last;
    // Example with step 2, shift 3 and kept columns 1 .. 97: pixels 7 .. 200 move to 1 .. 194.
    // memmove is used because the spans overlap. Rows are taken as pixelWidth x 4 bytes, so a
    // vertical picture moves as one block.
    const long long to0 = firstPixel(first), to1 = firstPixel(last) + step;
    const long long from0 = firstPixel(first + shift);
    const auto count = static_cast<size_t>(to1 - to0);
    if (shape.vertical) {
      std::memmove(pixels + static_cast<size_t>(to0) * rowBytes,
                   pixels + static_cast<size_t>(from0) * rowBytes, count * rowBytes);
    } else {
      for (int y = 0; y < across; ++y) {
        uint8_t* row = pixels + static_cast<size_t>(y) * rowBytes;
        std::memmove(row + static_cast<size_t>(to0) * 4, row + static_cast<size_t>(from0) * 4, count * 4);
      }
    }
  }

  // The columns to stroke, in runs: their pixels cleared, then stroked with their neighbours (whose
  // strokes stop at the run's edge) within the run's pixels.
  struct Run {
    int from, to;
    long long pixel0, pixel1;
  };
  std::vector<Run> runs;
  for (int i = 0; i < n;) {
    if (keep_[static_cast<size_t>(i)] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < n && keep_[static_cast<size_t>(j)] == 0) ++j;
    // A run's pixels span from its first column's first pixel to the first pixel of the column
    // after it. The first and last runs reach the picture's edges, and a scale that cannot move
    // pixels covers the whole axis.
    long long p0 = movable ? std::max(0LL, firstPixel(i)) : 0;
    long long p1 = movable ? std::min<long long>(along, firstPixel(j)) : along;
    if (j == n) p1 = along;
    if (i == 0) p0 = 0;
    runs.push_back({i, j, p0, p1});
    i = j;
  }
  for (const Run& run : runs) {
    if (run.pixel1 <= run.pixel0) continue;
    const auto count = static_cast<size_t>(run.pixel1 - run.pixel0);
    if (shape.vertical) {
      std::memset(pixels + static_cast<size_t>(run.pixel0) * rowBytes, 0, count * rowBytes);
    } else {
      for (int y = 0; y < across; ++y)
        std::memset(pixels + static_cast<size_t>(y) * rowBytes + static_cast<size_t>(run.pixel0) * 4, 0,
                    count * 4);
    }
  }
  picture_->markPixelsChanged();
  stroked_ = 0;
  for (const Run& run : runs) {
    if (run.pixel1 <= run.pixel0) continue;
    const int p0 = static_cast<int>(run.pixel0), p1 = static_cast<int>(run.pixel1);
    if (shape.vertical) {
      picture_->clipToPixels(0, p0, key.pixelWidth, p1 - p0);
    } else {
      picture_->clipToPixels(p0, 0, p1 - p0, key.pixelHeight);
    }
    // One neighbour on each side is stroked too, because its line can reach into the run; the clip
    // keeps it out of kept pixels.
    const int from = std::max(0, run.from - 1), to = std::min(n, run.to + 1);
    for (int l = 0; l < 3; ++l) {
      if (key.drawn[l]) drawWaveformColumns(picture_.get(), &layers[l], columns[l]->data(), from, to);
    }
    picture_->unclip();
    stroked_ += run.to - run.from;
  }
  for (int l = 0; l < 3; ++l) {
    if (key.drawn[l]) {
      // shown_[0]'s size bounds the shifted index on the next call.
      shown_[l] = *columns[l];
    } else {
      shown_[l].clear();
    }
  }
  valid_ = true;

  const uint8_t* done = picture_->pixelsForWriting();
  std::memcpy(out, done, target.getBitmapSize());
  target.markPixelsChanged();
}
