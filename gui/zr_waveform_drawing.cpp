/*
 * Lays out and strokes one layer of a deck's scrolling waveform, draws its cue, loop and cursor
 * markers, and draws the whole-track overview. layoutWaveformColumns reduces the layer's values to
 * one height per column and leaves the window's aligned start, speed and first column in the
 * state. drawWaveformColumns strokes any range of those heights. updateWaveformDisplayExtras
 * places its markers with the start and speed of the last layout, so it must run after it.
 * ZRAdaptiveDrawingContext lets drawing be written with the time axis horizontal and swaps x and y
 * for vertical displays.
 */
#include "gui/zr_waveform_drawing.h"

#include <algorithm>
#include <cmath>

namespace {

// Speeds that would stall or reverse the window (a stopped deck, bad input) are drawn at normal speed.
double usableSpeed(double speed) {
  return speed > 0 && std::isfinite(speed) ? speed : 1.0;
}

}  // namespace

void ZRAdaptiveDrawingContext::setColor(float r, float g, float b, float a) {
  color_ = {r, g, b, a};
  if (dc_ != nullptr) dc_->setPenColor(r, g, b, a);
}

void ZRAdaptiveDrawingContext::setPenWidth(float width) {
  penWidth_ = width;
  if (dc_ != nullptr) dc_->setPenWidth(width);
}

void ZRAdaptiveDrawingContext::addBulkLine(float x1, float y1, float x2, float y2) {
  if (dc_ == nullptr) return;
  if (vertical_) {
    dc_->drawLine(y1, x1, y2, x2);
  } else {
    dc_->drawLine(x1, y1, x2, y2);
  }
}

void resetWaveformPrivateData(ZRWaveformPrivateData* d) {
  if (d != nullptr) *d = ZRWaveformPrivateData();
}

void layoutWaveformColumns(ZRWaveformPrivateData* d, std::vector<float>& columns) {
  if (d == nullptr) return;
  const int N = std::max(0, d->vertical ? d->height : d->width);
  // Without data the window sits at the track start with length 0, so the loop below leaves every
  // column empty and never reads data.
  if (d->data == nullptr) {
    d->position = 0;
    d->length = 0;
    d->speed = 1.0;
  }
  const int z = d->zoom < 2 ? 1 : d->zoom;
  const double speed = usableSpeed(d->speed);
  // raw is the window's start in points per zoom unit: the play position divided by the zoom, less
  // cursorColumn columns, so the play position falls at cursorColumn. Example: position 3000, zoom
  // 3, cursorColumn 100 and speed 1.5 give raw 850, startColumn 566, start 849, a stored position
  // of 849 and a remainder of 1.
  const double raw = static_cast<double>(d->position) / z - d->cursorColumn * speed;
  // Snapping the start to a whole number of columns makes each column cover the same values from
  // frame to frame while the window scrolls, so equal columns recur shift columns further on.
  const double startColumn = std::floor(raw / speed);
  const double start = startColumn * speed;
  // position is read above, so the owner must set the play position again before the next layout.
  d->position = static_cast<int>(std::lrint(start));
  d->drawnRemainder = raw - start;
  // previousValue survives between calls, so the first column is compared with the last value of
  // the previous layout; only a change of length clears it.
  if (d->length != d->previousLength) d->previousValue = -1.0f;
  d->previousLength = d->length;
  d->drawnSpeed = speed;
  columns.assign(static_cast<size_t>(N), kWaveformEmptyColumn);
  for (int i = 0; i < N; ++i) {
    // Column i covers data[a .. b - 1]; with speed 1, zoom 3 and start 849, column 0 covers
    // data[2547 .. 2549].
    const long a = std::lrint((i * speed + start) * z);
    const long b = std::lrint(((i + 1) * speed + start) * z);
    if (a < 0) {
      d->previousValue = 0;
      continue;
    }
    // The first column whose end reaches length stops the loop, and that column and every later
    // one stay empty.
    if (b >= d->length) {
      d->previousValue = 0;
      break;
    }
    float p = d->data[a];
    for (long k = a + 1; k < b; ++k) p = std::max(p, d->data[k]);
    // Two marked columns in a row show as one.
    if (p > 50 && d->previousValue > 50) p = 0;
    const float v = std::max(p, 0.0f);
    // Values above 1 draw as fixed heights (1 up to 60, 0.75 above 60). The rest are scaled by
    // gain and capped at 1, so 0.4 at gain 2 gives 0.8 and 0.6 at gain 2 gives 1.
    columns[static_cast<size_t>(i)] = v > 1 ? (v <= 60 ? 1.0f : 0.75f) : std::min(1.0f, v * d->gain);
    d->previousValue = v;
  }
  d->lastColumn = N - 1;
  d->drawnStart = start;
  d->drawnStartInt = d->position;
  // The start column is clamped into long long range and a non-finite one counts as 0, so the cast
  // is always defined; the strip's shift is the difference of this value between frames.
  d->drawnColumn =
      std::isfinite(startColumn) ? static_cast<long long>(std::clamp(startColumn, -9.0e18, 9.0e18)) : 0;
}

// Builds one path, with one line per column at x = i drawn with a 1-point pen, and strokes it
// once. from and to must lie within the columns array.
void drawWaveformColumns(ZRDrawContext* dc, const ZRWaveformPrivateData* d, const float* columns, int from,
                         int to) {
  if (dc == nullptr || d == nullptr || columns == nullptr) return;
  const int C = d->vertical ? d->width : d->height;
  const int half = C / 2;
  const float ampScale = static_cast<float>(half - 2);
  ZRAdaptiveDrawingContext front(dc, static_cast<float>(d->x), static_cast<float>(d->y),
                                 static_cast<float>(d->width), static_cast<float>(d->height), d->vertical);
  dc->beginPath();
  front.setPenWidth(1);
  front.setColor(d->dataColor.r, d->dataColor.g, d->dataColor.b, d->dataColor.a);
  for (int i = from; i < to; ++i) {
    const float column = static_cast<float>(i);
    const float drawn = columns[i];
    if (drawn == kWaveformEmptyColumn) {
      if (d->mode == 1) {
        front.addBulkLine(column, static_cast<float>(C - 1), column, static_cast<float>(C));
      } else if (d->mode == 2) {
        front.addBulkLine(column, 0, column, 1);
      } else {
        front.addBulkLine(column, static_cast<float>(half - 1), column, static_cast<float>(half));
      }
      continue;
    }
    // Every mode draws 2 x amp + 1 points. Example: height 100 gives half 50 and ampScale 48, so a
    // column of 0.5 has amp 24 and, centred, runs from 25 to 74.
    const float amp = drawn * ampScale;
    if (d->mode == 1) {
      front.addBulkLine(column, C - (2 * amp + 1), column, static_cast<float>(C));
    } else if (d->mode == 2) {
      front.addBulkLine(column, 0, column, 2 * amp + 1);
    } else {
      front.addBulkLine(column, half - amp - 1, column, half + amp);
    }
  }
  dc->endPath();
  // The columns are whole pixels wide; smoothing would only soften their ends, and a thousand smoothed
  // columns in one path cost several times more to fill than the rest of the frame's drawing.
  dc->setAntialias(false);
  dc->stroke();
  dc->setAntialias(true);
}

void updateWaveformDisplay(ZRDrawContext* dc, ZRWaveformPrivateData* d) {
  if (dc == nullptr || d == nullptr) return;
  std::vector<float> columns;
  layoutWaveformColumns(d, columns);
  drawWaveformColumns(dc, d, columns.data(), 0, static_cast<int>(columns.size()));
}

void updateWaveformDisplayExtras(ZRDrawContext* dc, ZRWaveformPrivateData* d) {
  if (dc == nullptr || d == nullptr) return;
  const int N = d->vertical ? d->height : d->width;
  const int C = d->vertical ? d->width : d->height;
  const int z = d->zoom > 0 ? d->zoom : 1;
  // The positions are divided by zoom in place, so the owner must set them again before each call;
  // a second call would divide them twice.
  d->cuePosition /= z;
  d->loopIn /= z;
  d->loopOut /= z;
  const double start = d->drawnStart;
  const double speed = usableSpeed(d->drawnSpeed);
  ZRAdaptiveDrawingContext front(dc, static_cast<float>(d->x), static_cast<float>(d->y),
                                 static_cast<float>(d->width), static_cast<float>(d->height), d->vertical);
  const float bottom = static_cast<float>(C - 1);

  if (d->cuePosition > 0) {
    // k is the cue's column and is not rounded: a cue of 2562 at zoom 3 becomes 854, and with
    // start 849 and speed 1.5 its line stands at column 3.33. Column 0 and columns past the end
    // get no line.
    const double k = (d->cuePosition - start) / speed;
    if (k >= 1 && k < N) {
      dc->beginPath();
      front.setPenWidth(3);
      front.setColor(d->cueColor.r, d->cueColor.g, d->cueColor.b, 0.75f);
      front.addBulkLine(static_cast<float>(k), 0, static_cast<float>(k), bottom);
      dc->stroke();
    }
  }

  if (d->looping != 0 || d->loopStartPending != 0) {
    dc->beginPath();
    front.setPenWidth(2);
    front.setColor(d->loopColor.r, d->loopColor.g, d->loopColor.b, 0.75f);
    // A bracket is a full-height line at the floored column, with 3-point ticks at the top and
    // bottom pointing into the loop: right for the in point, left for the out point.
    auto bracket = [&](int position, float towards) {
      const double k = (position - start) / speed;
      if (!(k >= 1 && k < N)) return;
      const float c = static_cast<float>(std::floor(k));
      front.addBulkLine(c, 0, c, bottom);
      front.addBulkLine(c, 1, c + towards, 1);
      front.addBulkLine(c, static_cast<float>(C - 2), c + towards, static_cast<float>(C - 2));
    };
    bracket(d->loopIn, 3);
    if (d->loopStartPending == 0) bracket(d->loopOut, -3);
    dc->stroke();
  }

  if (d->cursorHidden == 0) {
    dc->beginPath();
    front.setPenWidth(2.5f);
    front.setColor(d->cursorColor.r, d->cursorColor.g, d->cursorColor.b, 0.75f);
    const float c = static_cast<float>(d->cursorColumn);
    front.addBulkLine(c, 0, c, bottom);
    dc->stroke();
  }
}

void DrawDataLineH_Quartz(ZRDrawContext* dc, int x1, int y1, int x2, int y2) {
  if (dc != nullptr)
    dc->drawLine(static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2),
                 static_cast<float>(y2));
}

void DrawDataLineV_Quartz(ZRDrawContext* dc, int x1, int y1, int x2, int y2) {
  DrawDataLineH_Quartz(dc, y1, x1, y2, x2);
}

namespace {

// The largest magnitude below 2 among peaks[from .. to - 1] (0 when none); 2 and more are markers.
float largestBelowTwo(const float* peaks, int count, long from, long to) {
  float best = 0;
  for (long j = std::max(0L, from); j < to && j < count; ++j) {
    const float m = std::fabs(peaks[j]);
    if (m < 2 && m > best) best = m;
  }
  return best;
}

}  // namespace

void updateWholeWaveformDisplay(ZRDrawContext* dc, int width, int height, const float* peaks, int count,
                                float r, float g, float b, float a, float gain) {
  if (dc == nullptr) return;
  if (width > height) {
    updateWholeWaveformDisplayTestMac(dc, width, height, peaks, count, r, g, b, a, gain);
    return;
  }
  dc->setPenWidth(1);
  dc->setPenColor(r, g, b, a);
  dc->clear();
  dc->beginPath();
  const int L = std::max(width, height), S = std::min(width, height), A = S - 2;
  if (peaks == nullptr || count <= 0 || L < 3 || A < 1) return;
  const double slice = static_cast<double>(count) / (L - 1);
  double sum = 0;
  for (int i = 1; i <= L - 2; ++i) {
    const float peak = largestBelowTwo(peaks, count, lrintf(static_cast<float>(sum)),
                                       lrintf(static_cast<float>(sum + slice)));
    sum += slice;
    // The line is kept between 1 and A points and centred: A 48, peak 0.5 and gain 1 give len 24
    // and top 13, so the line runs from 13 to 37.
    const int len = std::clamp(static_cast<int>(lrintf(peak * gain * A)), 1, A);
    const int top = (A - len) / 2 + 1;
    if (height > width) {
      DrawDataLineV_Quartz(dc, i, top, i, top + len);
    } else {
      DrawDataLineH_Quartz(dc, i, top, i, top + len);
    }
  }
  dc->stroke();
}

void updateWholeWaveformDisplayTestMac(ZRDrawContext* dc, int width, int height, const float* peaks,
                                       int count, float r, float g, float b, float a, float gain) {
  if (dc == nullptr) return;
  dc->setPenWidth(1);
  // Eight 1-point lines fall within each point and overlap, so each is drawn at a quarter of the
  // alpha.
  dc->setPenColor(r, g, b, a / 4);
  dc->clear();
  if (peaks == nullptr || count <= 0) return;
  const int n = 8 * std::max(width, height);
  const int A = std::min(width, height) - 2;
  if (n < 3 || A < 1) return;
  const double slice = static_cast<double>(count) / (n - 1);
  double sum = 0;
  for (int i = 1; i <= n - 2; ++i) {
    const long from = lrintf(static_cast<float>(sum)), to = lrintf(static_cast<float>(sum + slice));
    sum += slice;
    double total = 0;
    for (long j = std::max(0L, from); j < to && j < count; ++j) {
      const float m = std::fabs(peaks[j]);
      if (m < 2) total += m;
    }
    // Each line's length comes from the mean of the peaks below 2 in its slice, not their maximum,
    // scaled by gain and A and kept within 1 .. A.
    const int len = std::clamp(static_cast<int>(lrintf(static_cast<float>(total / slice * gain * A))), 1, A);
    const int top = (A - len) / 2 + 1;
    const float x = static_cast<float>(i) / 8.0f;
    dc->beginPath();
    dc->drawLine(x, static_cast<float>(top), x, static_cast<float>(top + len));
    dc->stroke();
  }
}
