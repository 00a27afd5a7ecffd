/*
 * Renders a vertically scrolling list whose rows come from a delegate. Each frame, render works
 * out the visible row interval from the vertical offset, keeps exactly that interval cached as
 * per-row draw contexts and textures, draws the visible slices, then advances the smooth scroll
 * and the scroll-bar fade. Pointer handlers run under the same recursive lock and change offsetV_,
 * targetOffset_ and the scrollers; the next render consumes those changes. Rows leaving the cache
 * go into a free pool, and a new row reuses one only when width, height and scale all match.
 */
#include "gui/zr_table_view.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "common/zr_logging.h"
#include "common/zr_saturate.h"
#include "common/zr_texture.h"
#include "gui/zr_draw_context.h"

namespace {

constexpr int kBar = ZRTableView::kScrollBarSize;
// Lower limit passed to the scrollers for the slider length, in points.
constexpr int kMinSlider = 16;
// The smooth approach closes this share of the distance to the target per sixtieth of a second.
constexpr double kApproachPerTick = 0.125;
// The approach is expressed per tick of this rate, so dt in seconds converts to ticks by
// multiplying by 60.
constexpr double kTicksPerSecond = 60.0;
constexpr double kFlingWindow = 0.05;  // s: a release later than this after the last move does not fling

}  // namespace

ZRTableViewRow::ZRTableViewRow() = default;
ZRTableViewRow::~ZRTableViewRow() = default;

// Negative sizes are clamped to 0, and the content starts as wide as the display.
ZRTableView::ZRTableView(int width, int height, ZRTableViewDelegate* delegate, float scale)
    : delegate_(delegate),
      scale_(scale),
      displayWidth_(std::max(0, width)),
      displayHeight_(std::max(0, height)),
      contentWidth_(std::max(0, width)) {
  scrollerV_.SetDisplaySize(displayHeight_);
  // The slider may take the display length minus 2, leaving 1 point at each end; drawScrollBar
  // hides a bar whose slider fills that whole length.
  scrollerV_.SetSliderSizes(displayHeight_ - 2, kMinSlider);
  scrollerV_.SetSliderPos(0);
  scrollerV_.SetDataOffset(0);
  scrollerV_.SetDataSize(totalHeightLocked());
  scrollerH_.SetDisplaySize(displayWidth_);
  scrollerH_.SetSliderSizes(displayWidth_ - 2, kMinSlider);
  scrollerH_.SetSliderPos(0);
  scrollerH_.SetDataOffset(0);
  scrollerH_.SetDataSize(contentWidth_);
}

ZRTableView::~ZRTableView() {
  // This releases the cached rows through the delegate's rowFreed, then deletes the pooled rows
  // along with their contexts and textures.
  destroyTextures();
}

// ---- sizes and lookups
// -------------------------------------------------------------------------------------

int ZRTableView::rowCountLocked() {
  // A null delegate or a negative count both give 0 rows, so callers that return early on n == 0
  // never touch a null delegate.
  return delegate_ != nullptr ? std::max(0, delegate_->numberOfRows(this)) : 0;
}

// Negative row heights count as 0 here, as everywhere else in the table.
int ZRTableView::totalHeightLocked() {
  const int n = rowCountLocked();
  if (n == 0) return 0;
  if (delegate_->hasFixedRowHeight(this)) {
    // A fixed height multiplies row 0's height by the count, in double, so 100000 rows of 30
    // points give 3000000 without int overflow.
    return saturatedInt(static_cast<double>(n) * std::max(0, delegate_->rowHeight(0, this)));
  }
  long long sum = 0;
  // Variable heights are summed in 64 bits, one delegate call per row.
  for (int r = 0; r < n; ++r) sum += std::max(0, delegate_->rowHeight(r, this));
  return saturatedInt(static_cast<double>(sum));
}

// Offset is the row's top minus y, so it is 0 or negative. With fixed 20-point rows, y = 45 gives
// row 2 and offset 40 - 45 = -5.
void ZRTableView::rowAtDataLocked(int y, int& row, int& offset, bool clampToLast) {
  row = -1;
  offset = 0;
  if (y < 0) {
    // Above the data, the offset is positive: the distance from y down to the data's top.
    offset = -y;
    return;
  }
  const int n = rowCountLocked();
  if (n == 0) return;
  if (delegate_->hasFixedRowHeight(this)) {
    const int h = delegate_->rowHeight(0, this);
    // A non-positive fixed height makes every row empty, so the code falls through to the
    // past-the-end handling.
    if (h > 0) {
      const long long r = static_cast<long long>(y) / h;
      if (r < n) {
        row = static_cast<int>(r);
        offset = static_cast<int>(r * h - y);
        return;
      }
    }
  } else {
    long long top = 0;
    for (int r = 0; r < n; ++r) {
      const int h = std::max(0, delegate_->rowHeight(r, this));
      // A zero-height row never satisfies this test, so y lands on the next row that has height.
      if (top + h > y) {
        row = r;
        offset = static_cast<int>(top - y);
        return;
      }
      top += h;
    }
  }
  if (clampToLast) {
    row = n - 1;
    // Past the end, the offset is y minus the total height, which is positive. For example, 5 rows
    // of 20 points and y = 130 give row 4 with offset 30.
    offset = y - totalHeightLocked();
  }
}

// This works from the layout stored by the last render (firstVisibleRow_ and firstRowTop_), so it
// matches what was last drawn, not any offset changed since.
void ZRTableView::rowAtDisplayLocked(int y, int& row, int& yInRow, float& fraction) {
  row = -1;
  yInRow = 0;
  fraction = 0;
  if (y < 0 || y > displayHeight_ - 1) return;
  const int n = rowCountLocked();
  long long top = firstRowTop_;
  for (int r = firstVisibleRow_; r >= 0 && r < n; ++r) {
    const int h = std::max(0, delegate_->rowHeight(r, this));
    if (y >= top && y < top + h) {
      row = r;
      yInRow = static_cast<int>(y - top);
      // The fraction is yInRow over the row's height, for example 5 of 20 gives 0.25; a
      // zero-height row gives 0.
      fraction = h > 0 ? static_cast<float>(yInRow) / static_cast<float>(h) : 0.0f;
      return;
    }
    top += h;
    if (top > y) return;  // above the first visible row (a list pulled down past its start)
  }
}

void ZRTableView::getRowAtPixelFromAllData(int y, int& row, int& offset, int clampToLast) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  rowAtDataLocked(y, row, offset, clampToLast != 0);
}

void ZRTableView::getRowAtPixelFromDisplay(int y, int& row, int& yInRow, float& fraction) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  rowAtDisplayLocked(y, row, yInRow, fraction);
}

int ZRTableView::getAllDataDisplayHeight() {
  std::lock_guard<std::recursive_mutex> g(lock_);
  return totalHeightLocked();
}

int ZRTableView::getScrollOffsetH() {
  std::lock_guard<std::recursive_mutex> g(lock_);
  return offsetH_;
}

double ZRTableView::getScrollPosition() {
  std::lock_guard<std::recursive_mutex> g(lock_);
  // Example: 1000 points of data in a 200-point display at offset 400 gives 0.5. The offset can go
  // outside the range during a rubber band, so the result can leave 0..1.
  const double range = static_cast<double>(totalHeightLocked()) - displayHeight_;
  if (range <= 0) return 0;
  return offsetV_ / range;
}

bool ZRTableView::isHorizontalSliderGrabbed() {
  std::lock_guard<std::recursive_mutex> g(lock_);
  return grabbedH_;
}

bool ZRTableView::isVerticalSliderGrabbed() {
  std::lock_guard<std::recursive_mutex> g(lock_);
  return grabbedV_;
}

double ZRTableView::getScrollOffsetV() {
  std::lock_guard<std::recursive_mutex> g(lock_);
  // Refreshes offsetV_ from scrollerV_ first, so the caller sees any offset the scroller has
  // settled on.
  updateScrollers();
  return offsetV_;
}

double ZRTableView::getTargetOffsetV() {
  std::lock_guard<std::recursive_mutex> g(lock_);
  return targetOffset_;
}

int ZRTableView::getCachedRowCount() {
  std::lock_guard<std::recursive_mutex> g(lock_);
  return static_cast<int>(cached_.size());
}

int ZRTableView::getFreeRowCount() {
  std::lock_guard<std::recursive_mutex> g(lock_);
  return static_cast<int>(free_.size());
}

int ZRTableView::getFirstCachedRow() {
  std::lock_guard<std::recursive_mutex> g(lock_);
  // The deque holds one increasing run of indices, so the first index and the size together
  // describe the cached interval.
  return cached_.empty() ? -1 : cached_.front()->index;
}

ZRTableView::Statistics ZRTableView::getStatistics() {
  std::lock_guard<std::recursive_mutex> g(lock_);
  return stats_;
}

// ---- size and refreshes
// --------------------------------------------------------------------------------------

void ZRTableView::changeSize(int width, int height, int contentWidth, float scale) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  width = std::max(0, width);
  height = std::max(0, height);
  // Content narrower than the display is widened to it. Rows are made at contentWidth_ and scale_,
  // so only a change in one of those forces a rebuild; a height change keeps the cached rows.
  const int newContent = std::max(contentWidth, width);
  const bool rebuild = newContent != contentWidth_ || scale != scale_;
  displayWidth_ = width;
  displayHeight_ = height;
  contentWidth_ = newContent;
  scale_ = scale;
  scrollerV_.SetDisplaySize(displayHeight_);
  scrollerV_.SetSliderSizes(displayHeight_ - 2, kMinSlider);
  scrollerV_.SetDataSize(totalHeightLocked());
  scrollerH_.SetDisplaySize(displayWidth_);
  scrollerH_.SetSliderSizes(displayWidth_ - 2, kMinSlider);
  scrollerH_.SetDataSize(contentWidth_);
  // Any drag on a scroll bar is dropped, because the bar geometry it was based on no longer holds.
  grabbedH_ = grabbedV_ = false;
  if (rebuild) refreshWholeDisplay();
}

void ZRTableView::refreshWholeData(int resetScroll) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  // The data size is taken again now, while the rows themselves are rebuilt at the next render
  // through fullRefresh_.
  scrollerV_.SetDataSize(totalHeightLocked());
  if (resetScroll) {
    scrollerV_.SetSliderPos(0);
    scrollerV_.SetDataOffset(0);
    offsetV_ = 0;
    targetOffset_ = 0;
  }
  refreshWholeDisplay();
}

void ZRTableView::refreshWholeDisplay() {
  std::lock_guard<std::recursive_mutex> g(lock_);
  // Only sets a flag. cacheRowsInterval releases every cached row at the next render and rebuilds
  // the visible ones.
  fullRefresh_ = true;
}

void ZRTableView::markRowAsDirty(int row) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  if (ZRTableViewRow* r = findCached(row)) {
    r->dirty = 1;
    // This flag lets cacheRowsInterval skip scanning for dirty rows when none were marked.
    dirtyRows_ = true;
  }
}

void ZRTableView::makeRowVisible(int row) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  const int n = rowCountLocked();
  if (row < 0 || row >= n) return;
  updateScrollers();
  // Whole points are used so that the modulo arithmetic below is exact.
  const int o = static_cast<int>(offsetV_);
  int newOffset = -1;
  bool change = false;
  if (delegate_->hasFixedRowHeight(this)) {
    const int h = delegate_->rowHeight(0, this);
    if (h <= 0) return;
    // The row is above the top, or only partly visible at the top, so the view scrolls until its
    // top sits at the display's top.
    if (row < o / h || (row == o / h && o % h > 0)) {
      newOffset = row * h;
      change = true;
    } else if ((row + 1 - o / h) * h - o % h > displayHeight_) {
      newOffset = (row + 1) * h + 1 - displayHeight_;
      if (wholeRowsAtTop_) newOffset = (newOffset + h - 1) / h * h;
      change = true;
    }
  } else {
    long long top = 0;
    // With variable heights, the row's top is the sum of the heights before it, one delegate call
    // per row.
    for (int r = 0; r < row; ++r) top += std::max(0, delegate_->rowHeight(r, this));
    const int h = std::max(0, delegate_->rowHeight(row, this));
    if (top < o) {
      newOffset = static_cast<int>(top);
      change = true;
    } else if (top + h > static_cast<long long>(o) + displayHeight_) {
      newOffset = static_cast<int>(top + h - displayHeight_);
      change = true;
    }
  }
  if (!change || newOffset < 0) return;
  targetOffset_ = newOffset;
  // Offset and target are set together, so the smooth approach has nothing left to animate and the
  // jump happens at once.
  offsetV_ = newOffset;
  scrollerV_.SetDataOffset(newOffset);
  refreshWholeDisplay();
}

void ZRTableView::setWholeRowsAtTop(bool on) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  wholeRowsAtTop_ = on;
}

int ZRTableView::wholeRowHeightLocked() {
  // Nonzero only when the option is on and rows have a fixed height; every row-snapping branch
  // checks for h > 0.
  if (!wholeRowsAtTop_ || delegate_ == nullptr || !delegate_->hasFixedRowHeight(this)) return 0;
  return std::max(0, delegate_->rowHeight(0, this));
}

void ZRTableView::updateArtworkForRow(int row, const ZRString& key, unsigned char* pixels, int width,
                                      int height, bool hasAlpha) {
  // Ownership is taken before any check, so the buffer is freed on every return path below.
  std::unique_ptr<unsigned char[]> owned(pixels);
  std::lock_guard<std::recursive_mutex> g(lock_);
  ZRTableViewRow* r = findCached(row);
  // A row that has been reused for another index or key since the request fails the key match, and
  // the pixels are dropped.
  if (r == nullptr || r->artworkKey != key || pixels == nullptr || width <= 0 || height <= 0) return;
  if (!r->artworkTexture) r->artworkTexture.reset(ZRTexture::createTextureWithDefaultDevice(true, scale_));
  if (!r->artworkTexture) return;
  if (r->artworkTexture->initWithOrRefreshData(pixels, width, height,
                                               hasAlpha ? ZRPixelFormatBGRA : ZRPixelFormatBGR)) {
    // The state becomes 2, which is what renderRowsInterval checks, only after a successful
    // upload.
    r->artworkState = 2;
  }
}

void ZRTableView::destroyTextures() {
  std::lock_guard<std::recursive_mutex> g(lock_);
  releaseAllCachedRows();
  for (ZRTableViewRow* r : free_) delete r;
  free_.clear();
  barContextV_.reset();
  barContextH_.reset();
  barTextureV_.reset();
  barTextureH_.reset();
  // A size of -1 marks both bars as not drawn; actionPress then cannot grab them until render
  // draws them again.
  drawnSizeV_ = drawnSizeH_ = -1;
}

// ---- the row cache
// -------------------------------------------------------------------------------------------

ZRTableViewRow* ZRTableView::findCached(int index) {
  if (cached_.empty()) return nullptr;
  const int first = cached_.front()->index;
  // This relies on cached_ holding consecutive indices: the position is index minus the first
  // index, checked against the size.
  const long long i = static_cast<long long>(index) - first;
  if (i < 0 || i >= static_cast<long long>(cached_.size())) return nullptr;
  return cached_[static_cast<size_t>(i)];
}

ZRTableViewRow* ZRTableView::getOrCreateFreeRow(int width, int height) {
  for (auto it = free_.begin(); it != free_.end(); ++it) {
    ZRTableViewRow* r = *it;
    // Reuse needs an exact width, height and scale match, because the draw context was made at
    // that size. The existing textures are kept, and only artwork state, key and the dirty flag
    // are reset.
    if (r->width == width && r->height == height && r->scale == scale_) {
      free_.erase(it);
      r->artworkState = 0;
      r->artworkKey = ZRString();
      r->dirty = 0;
      return r;
    }
  }
  auto* r = new ZRTableViewRow();
  r->width = width;
  r->height = height;
  r->scale = scale_;
  r->drawContext = std::make_unique<ZRDrawContext>(width, height, scale_);
  r->texture.reset(ZRTexture::createTextureWithDefaultDevice(true, scale_));
  ++stats_.rowsCreated;
  return r;
}

void ZRTableView::drawAndUpload(ZRTableViewRow* row) {
  // Dirty is cleared before drawing, so a row marked again while the delegate draws stays marked.
  row->dirty = 0;
  if (!row->drawContext) return;
  row->drawContext->clear();
  // The context is cleared first, so the delegate always draws onto a blank row.
  delegate_->drawRow(row, this);
  ++stats_.rowsDrawn;
  if (!row->texture) row->texture.reset(ZRTexture::createTextureWithDefaultDevice(true, scale_));
  if (!row->texture || !row->drawContext->isValid()) return;
  // The context's own pixel size: a fractional scale rounds it, and the upload must match the bitmap.
  row->texture->initWithOrRefreshData(row->drawContext->getDataAlwaysInRGBA(false),
                                      row->drawContext->getPixelWidth(), row->drawContext->getPixelHeight(),
                                      ZRPixelFormatBGRA);
  ++stats_.rowsUploaded;
}

void ZRTableView::buildRow(int index, bool atFront) {
  const int h = std::max(0, delegate_->rowHeight(index, this));
  // Rows are made content-wide, not display-wide; horizontal scrolling selects a slice of the
  // texture.
  ZRTableViewRow* r = getOrCreateFreeRow(contentWidth_, h);
  r->index = index;
  if (atFront) {
    cached_.push_front(r);
  } else {
    cached_.push_back(r);
  }
  drawAndUpload(r);
}

void ZRTableView::releaseRow(ZRTableViewRow* row) {
  // The delegate is told before the index is reset, so it still sees which row left.
  delegate_->rowFreed(row, this);
  row->index = -1;
  free_.push_back(row);
}

void ZRTableView::releaseAllCachedRows() {
  while (!cached_.empty()) {
    ZRTableViewRow* r = cached_.front();
    cached_.pop_front();
    releaseRow(r);
  }
}

void ZRTableView::cacheRowsInterval(int first, int last) {
  // A pending full refresh empties the cache first, so every row in the interval is rebuilt below.
  if (fullRefresh_) {
    fullRefresh_ = false;
    releaseAllCachedRows();
  }
  const int n = last - first + 1;
  const int c0 = cached_.empty() ? 0 : cached_.front()->index;
  const int c1 = cached_.empty() ? -1 : cached_.back()->index;
  // This is the overlap of the cached interval c0..c1 with the wanted interval first..last. An
  // empty cache gives c0 = 0 and c1 = -1, so the overlap is 0.
  const int o0 = std::max(c0, first), o1 = std::min(c1, last);
  const int overlap = o1 >= o0 ? o1 - o0 + 1 : 0;

  if (dirtyRows_) {
    dirtyRows_ = false;
    // Only cached rows are redrawn here, before any trimming, so this covers rows that are still
    // in cache_ at this point.
    for (ZRTableViewRow* r : cached_) {
      if (r->dirty) drawAndUpload(r);
    }
  }
  // An empty wanted interval, such as when nothing is visible, empties the cache.
  if (n <= 0) {
    releaseAllCachedRows();
    return;
  }
  if (overlap == n) return;
  // With at most half the rows reusable, the cache is rebuilt from scratch. Example: cached
  // 10..19, wanted 12..21, n = 10, overlap 8: this is more than half, so rows 10 and 11 are
  // released and rows 20 and 21 are built.
  if (overlap <= n / 2) {
    releaseAllCachedRows();
    for (int r = first; r <= last; ++r) buildRow(r, false);
    return;
  }
  while (!cached_.empty() && cached_.front()->index < first) {
    ZRTableViewRow* r = cached_.front();
    cached_.pop_front();
    releaseRow(r);
  }
  while (!cached_.empty() && cached_.back()->index > last) {
    ZRTableViewRow* r = cached_.back();
    cached_.pop_back();
    releaseRow(r);
  }
  if (c1 < last) {
    for (int r = o1 + 1; r <= last; ++r) buildRow(r, false);
  }
  if (!cached_.empty() && cached_.front()->index > first) {
    // Rows above are built downward from o0 - 1 and pushed to the front, which keeps the deque in
    // increasing order.
    for (int r = o0 - 1; r >= first; --r) buildRow(r, true);
  }
}

// ---- drawing
// -------------------------------------------------------------------------------------------------

void ZRTableView::updateScrollers() {
  double offsetH = 0;
  scrollerH_.GetCalculations(sliderSizeH_, sliderPosH_, offsetH);
  // The horizontal offset is rounded to whole points for the texture source rectangle; the
  // vertical offset stays fractional for smooth scrolling.
  offsetH_ = static_cast<int>(std::lrint(offsetH));
  scrollerV_.GetCalculations(sliderSizeV_, sliderPosV_, offsetV_);
}

void ZRTableView::renderRowsInterval(float x, float y, int first, int last, int firstRowTop) {
  // firstRowTop is 0 or negative when the first row starts above the display, and positive when
  // the list is pulled down past its start.
  long long top = firstRowTop;
  for (int r = first; r <= last; ++r) {
    ZRTableViewRow* row = findCached(r);
    // A missing row still advances top by its height, so the rows after it stay in place.
    const int h = row != nullptr ? row->height : std::max(0, delegate_->rowHeight(r, this));
    if (row == nullptr) {
      ZRLOG("intervals: ERROR - can not find row %d in cache, leaving empty space", r);
      top += h;
      continue;
    }
    // The part of the row inside the display.
    const long long v0 = std::max<long long>(0, top);
    // Only the slice inside the display is drawn. Example: top = -7, h = 20: v0 = 0, v1 = 13, and
    // source rows 7..20 go to the display's top.
    const long long v1 = std::min<long long>(displayHeight_, top + h);
    if (v1 > v0 && row->texture) {
      row->texture->drawRect(static_cast<float>(offsetH_), static_cast<float>(v0 - top),
                             static_cast<float>(displayWidth_), static_cast<float>(v1 - v0), x,
                             y + static_cast<float>(v0), 1, 1, 1, 0, 1);
    }
    if (v1 > v0 && h > 0 && row->artworkState == 2 && row->artworkTexture) {
      ZRTexture* art = row->artworkTexture.get();
      const float a = static_cast<float>(art->getWidth()) / art->getScale();
      const float b = static_cast<float>(art->getHeight()) / art->getScale();
      // The artwork is drawn into a box h points wide at the row's left end, scrolling with
      // offsetH_. The same vertical share of the picture is cut as of the row, so a row clipped in
      // half shows half the picture.
      const float from = b * static_cast<float>(v0 - top) / static_cast<float>(h);
      const float part = b * static_cast<float>(v1 - v0) / static_cast<float>(h);
      art->drawRectInRect(0, from, a, part, x + static_cast<float>(offsetH_), y + static_cast<float>(v0),
                          static_cast<float>(h), static_cast<float>(v1 - v0), 1, false, false);
    }
    top += h;
  }
}

void ZRTableView::drawScrollBar(bool vertical, float x, float y) {
  const double s = vertical ? sliderSizeV_ : sliderSizeH_;
  const double p = vertical ? sliderPosV_ : sliderPosH_;
  const int length = vertical ? displayHeight_ : displayWidth_;
  double& drawnSize = vertical ? drawnSizeV_ : drawnSizeH_;
  double& drawnPos = vertical ? drawnPosV_ : drawnPosH_;
  // When the slider fills its whole track, everything fits and the bar is hidden. Its -1 size also
  // disables grabbing it.
  if (s >= length - 2) {
    drawnSize = -1;
    return;
  }
  std::unique_ptr<ZRDrawContext>& context = vertical ? barContextV_ : barContextH_;
  std::unique_ptr<ZRTexture>& texture = vertical ? barTextureV_ : barTextureH_;
  const int w = vertical ? kBar : length;
  const int h = vertical ? length : kBar;
  bool made = false;
  if (!context || context->getWidth() != w || context->getHeight() != h || context->getScale() != scale_) {
    context = std::make_unique<ZRDrawContext>(w, h, scale_);
    made = true;
  }
  if (!texture) {
    texture.reset(ZRTexture::createTextureWithDefaultDevice(true, scale_));
    if (!texture) return;
    made = true;
  }
  // The bar bitmap is redrawn and uploaded only when it was just created or when the slider moved
  // or changed size; otherwise the cached texture is reused.
  if (made || p != drawnPos || s != drawnSize) {
    context->clear();
    context->setFillColor(0.25f, 0.25f, 0.25f, 0.8f);
    context->setPenColor(0.45f, 0.45f, 0.45f, 0.8f);
    context->setPenWidth(1);
    if (vertical) {
      context->drawFilledRoundRectWithSize(1, static_cast<float>(p + 1), 14, static_cast<float>(s), 4, 1);
    } else {
      context->drawFilledRoundRectWithSize(static_cast<float>(p + 1), 1, static_cast<float>(s), 14, 4, 1);
    }
    if (!context->isValid() ||
        !texture->initWithOrRefreshData(context->getDataAlwaysInRGBA(false), context->getPixelWidth(),
                                        context->getPixelHeight(), ZRPixelFormatBGRA)) {
      return;
    }
    ++stats_.scrollBarsDrawn;
  }
  // The drawn position and size are what actionPress hit-tests against.
  drawnPos = p;
  drawnSize = s;
  if (visibility_ <= 0) return;
  const float alpha = visibility_ < 0.99f ? visibility_ : 1.0f;
  texture->drawRect(0, 0, static_cast<float>(w), static_cast<float>(h), x, y, 1, 1, 1, 0, alpha);
}

void ZRTableView::applyTimeBasedScrolling(float dt) {
  if (grabbedV_) {
    // While the slider is dragged, the target follows the offset, so releasing it does not animate
    // anywhere.
    targetOffset_ = offsetV_;
  } else if (std::fabs(targetOffset_ - offsetV_) >= 1) {
    const double ticks = std::max(0.0, static_cast<double>(dt)) * kTicksPerSecond;
    // The share is frame-rate independent. At dt = 1/30 s, ticks = 2 and share = 1 - 0.875² =
    // 0.234375, which is the same as two 1/60 s frames at 0.125 each.
    const double share = 1.0 - std::pow(1.0 - kApproachPerTick, ticks);
    double next = offsetV_ + (targetOffset_ - offsetV_) * share;
    // The last point is snapped, so the approach ends exactly at the target instead of approaching
    // it forever.
    if (std::fabs(targetOffset_ - next) < 1) next = targetOffset_;
    offsetV_ = next;
    scrollerV_.SetDataOffset(next);
  }
  // The ends are enforced only after release; while the pointer is down, the drag may pull past
  // them.
  if (!pressed_) {
    double m = std::max(0.0, static_cast<double>(totalHeightLocked()) - displayHeight_);
    if (const int h = wholeRowHeightLocked(); h > 0 && !grabbedV_) {
      // The end is where the last row shows with the top row whole; the target rests on a row boundary.
      m = std::ceil(m / h) * h;
      // Example: total 1000, display 110, h = 20: m = 890 is raised to 900, and a target of 433
      // rounds to 440.
      targetOffset_ = std::clamp(std::round(targetOffset_ / h) * h, 0.0, m);
      return;
    }
    // Past either end, the target is pulled back to it, and the smooth approach produces the
    // rubber-band return.
    if (offsetV_ > m) targetOffset_ = m;
    if (offsetV_ < 0) targetOffset_ = 0;
  }
}

void ZRTableView::render(float x, float y, float dt) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  if (delegate_ == nullptr) return;
  // A negative value means no drag is being timed, so the time only accumulates between a move and
  // the release.
  if (timeSinceMove_ >= 0) timeSinceMove_ += dt;
  updateScrollers();

  const int n = rowCountLocked();
  int first = 0, last = -1, top = 0;
  if (n > 0) {
    const int y0 = saturatedInt(std::floor(offsetV_));
    int offset = 0;
    rowAtDataLocked(y0, first, offset, false);
    // A negative offset, meaning the list is pulled down, keeps row -1, which is replaced by row 0
    // below with top positive.
    if (first < 0 && y0 >= 0) {
      // Past the end (the data shrank under the offset): the last row, above the display's top.
      first = n - 1;
      offset = totalHeightLocked() - std::max(0, delegate_->rowHeight(first, this)) - y0;
    }
    if (first < 0) first = 0;
    top = offset;
    int lastOffset = 0;
    // The last visible row is the one at the display's bottom line; clampToLast gives the last row
    // when the data ends earlier.
    rowAtDataLocked(saturatedInt(std::floor(offsetV_) + displayHeight_ - 1), last, lastOffset, true);
    last = std::min(std::max(last, first), n - 1);
    // A list pulled down by a full display or more shows no rows, and the empty interval empties
    // the cache.
    if (static_cast<long long>(top) >= displayHeight_) last = first - 1;  // pulled down past the display
  }
  firstVisibleRow_ = first;
  firstRowTop_ = top;
  // Caching comes before beforeRender and drawing, as the delegate contract requires.
  cacheRowsInterval(first, last);
  delegate_->beforeRender(this);
  if (last >= first) renderRowsInterval(x, y, first, last, top);

  // The scroll step is applied after drawing, so its result shows in the next frame.
  applyTimeBasedScrolling(dt);

  if (fadeSpeed_ != 0) {
    // fadeSpeed_ is 6 per second on enter (about 1/6 s to fully visible) and -8 on leave (about
    // 1/8 s to hidden).
    visibility_ += fadeSpeed_ * dt;
    if (visibility_ <= 0) {
      visibility_ = 0;
      fadeSpeed_ = 0;
    } else if (visibility_ >= 1) {
      visibility_ = 1;
      fadeSpeed_ = 0;
    }
  }
  drawScrollBar(true, x + static_cast<float>(displayWidth_ - kBar), y);
  drawScrollBar(false, x, y + static_cast<float>(displayHeight_ - kBar));
}

// ---- pointer input
// -------------------------------------------------------------------------------------------

void ZRTableView::actionPress(float x, float y, int) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  pressX_ = lastX_ = previousX_ = x;
  pressY_ = lastY_ = previousY_ = y;
  // The hit test uses the last drawn slider, whose rounded rectangle sits 1 point into its bitmap;
  // a hidden bar (size -1) cannot be grabbed.
  grabbedH_ = drawnSizeH_ >= 0 && x >= drawnPosH_ + 2 && x <= drawnPosH_ + 2 + drawnSizeH_ + 1 &&
              y >= displayHeight_ - kBar && y <= displayHeight_;
  grabbedV_ = drawnSizeV_ >= 0 && x >= displayWidth_ - kBar && x <= displayWidth_ && y >= drawnPosV_ + 2 &&
              y <= drawnPosV_ + 2 + drawnSizeV_ + 1;
  pressSliderPosH_ = drawnPosH_;
  pressSliderPosV_ = drawnPosV_;
  pressed_ = true;
  moved_ = false;
  // Grabbing the vertical bar disables fling timing; otherwise the timer starts at the press.
  timeSinceMove_ = grabbedV_ ? -1 : 0;
  lastStepDuration_ = grabbedV_ ? -1 : 0;
}

void ZRTableView::actionMove(float x, float y) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  if (grabbedH_) {
    scrollerH_.SetSliderPos(pressSliderPosH_ + (x - pressX_));
    return;
  }
  if (grabbedV_) {
    // The slider moves by the pointer's travel since the press, from where it was drawn at the
    // press.
    scrollerV_.SetSliderPos(pressSliderPosV_ + (y - pressY_));
    return;
  }
  updateScrollers();
  // Moving the pointer up gives a positive d and scrolls the data up.
  const double d = static_cast<double>(lastY_) - y;
  const double beyond = static_cast<double>(totalHeightLocked()) - displayHeight_;
  double offset = offsetV_;
  // Beyond either end, the list follows the pointer at half speed, which is the rubber band's
  // resistance.
  offset += (offset < 0 || offset > beyond) ? d / 2 : d;
  offsetV_ = offset;
  scrollerV_.SetDataOffset(offset);
  targetOffset_ = offset;
  previousX_ = lastX_;
  previousY_ = lastY_;
  lastX_ = x;
  lastY_ = y;
  // This keeps the duration of the last move step for the fling speed at release.
  lastStepDuration_ = timeSinceMove_;
  timeSinceMove_ = 0;
  moved_ = true;
}

void ZRTableView::actionRelease(float x, float y, int button) {
  PendingCall call;
  {
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (grabbedH_) {
      grabbedH_ = false;
      pressed_ = false;
      return;
    }
    if (grabbedV_) {
      grabbedV_ = false;
      pressed_ = false;
      timeSinceMove_ = -1;
      return;
    }
    updateScrollers();
    // A fling happens only if the pointer moved and was released within 0.05 s of its last move.
    if (moved_ && timeSinceMove_ >= 0 && timeSinceMove_ < kFlingWindow) {
      const double step = std::clamp(lastStepDuration_, 0.0005, 0.02);
      // The last step's travel divided by 8 × its duration, with the duration clamped to 0.5–20
      // ms. Example: 10 points in 10 ms adds 10 / 0.08 = 125 points to the target.
      targetOffset_ = offsetV_ + (static_cast<double>(previousY_) - lastY_) / (8 * step);
    }
    pressed_ = false;
    timeSinceMove_ = -1;
    // A release outside the display still ends the drag and keeps any fling, but reports no click
    // or swipe.
    if (x < 0 || y < 0 || x >= displayWidth_ || y >= displayHeight_) return;
    int row = -1, yInRow = 0;
    float fraction = 0;
    rowAtDisplayLocked(static_cast<int>(y), row, yInRow, fraction);
    if (row < 0) return;
    const float dx = std::fabs(pressX_ - lastX_), dy = std::fabs(pressY_ - lastY_);
    // Under 3 points of total travel counts as a click. More than 64 horizontal with under 8
    // vertical counts as a swipe; anything else is just a drag.
    if (dx + dy < 3) {
      call = {1, row, x, static_cast<float>(yInRow), button};
    } else if (dx > 64 && dy < 8) {
      call = {2, row, x, static_cast<float>(yInRow), button};
    }
  }
  // Outside the lock: the delegate may scroll the table or change its data.
  if (call.kind == 1) delegate_->rowClicked(call.row, call.x, call.yInRow, call.button, this);
  // kind is 0 for an ordinary drag, so neither call is made.
  if (call.kind == 2) delegate_->rowSwiped(call.row, this);
}

void ZRTableView::actionScrollV(float delta) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  updateScrollers();
  // The wheel sets only the target, and render animates toward it.
  targetOffset_ = offsetV_ + delta;
  // A step shorter than a row still moves one row.
  if (const int h = wholeRowHeightLocked(); h > 0) {
    // Example: h = 20, offset 40, delta 5 gives 45, which rounds up to 60, so even a short step
    // moves a whole row.
    targetOffset_ = (delta > 0 ? std::ceil(targetOffset_ / h) : std::floor(targetOffset_ / h)) * h;
  }
}

void ZRTableView::actionScrollH(float delta) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  updateScrollers();
  // Horizontal scrolling goes straight to the scroller, with no animation, and only when the
  // horizontal bar would be shown.
  if (sliderSizeH_ < displayWidth_ - 2) scrollerH_.SetDataOffset(offsetH_ + delta);
}

void ZRTableView::actionEnter() {
  std::lock_guard<std::recursive_mutex> g(lock_);
  fadeSpeed_ = 6;
}

void ZRTableView::actionLeave() {
  std::lock_guard<std::recursive_mutex> g(lock_);
  fadeSpeed_ = -8;
}
