#pragma once
// ZRWaveformStrip: the scrolling deck waveform's layers drawn once and moved along while the track plays.
// A playing deck's window moves on by a few columns a frame; stroking every column of every layer again
// each frame was most of the drawing's cost. The strip keeps the layers' picture (without the markers) and
// what each of its columns shows: a column that shows what a column of the previous picture showed (the
// same value in every layer, shift columns further on) takes that column's pixels, the others (the new end,
// values the analysis filled in since) are stroked as updateWaveformDisplay strokes them. The picture that
// comes out is the one drawing every layer in turn on a cleared context gives, pixel for pixel; a change of
// colour, mode, size or scale draws everything. Only a whole-numbered scale moves pixels; any other draws
// every column each time.
//
// Threads: the owner's (the render thread).

#include <cstdint>
#include <memory>
#include <vector>

#include "gui/zr_draw_context.h"
#include "gui/zr_waveform_drawing.h"

class ZRWaveformStrip {
 public:
  // Puts the layers' picture into target (cleared first): layers[i] as laid out by layoutWaveformColumns
  // into columns[i], for each i whose columns are given (null: the layer is not drawn), in order. shift:
  // how many columns the window moved on since the last call (the layers' drawnColumn then and now).
  void draw(ZRDrawContext& target, const ZRWaveformPrivateData layers[3],
            const std::vector<float>* columns[3], long long shift);
  // The next draw strokes every column.
  void forget() { valid_ = false; }
  // Columns the last draw stroked (all of them when nothing could be kept).
  int strokedColumns() const { return stroked_; }

 private:
  struct Key {
    int pixelWidth = 0, pixelHeight = 0, width = 0, height = 0;
    float scale = 0;
    bool vertical = false;
    int mode = 0;
    bool drawn[3] = {false, false, false};
    ZRWaveformColor colors[3];
    bool operator==(const Key& other) const;
  };

  std::unique_ptr<ZRDrawContext> picture_;
  Key key_;
  bool valid_ = false;
  std::vector<float> shown_[3];  // what each column of the picture shows, per layer
  std::vector<uint8_t> keep_;
  int stroked_ = 0;
};
