/*
 * Wraps a platform canvas as a drawing surface addressed in skin points: every coordinate goes
 * through px, which multiplies by the scale fixed at construction, before it reaches the canvas.
 * Shape calls either add to the canvas's current path, which the caller finishes with stroke or
 * fill, or build and paint a whole path at once. Text calls resolve a face with getOrCreateFont,
 * lay it out with PlatformTextLayout and paint it in fontColor_, which only setFontColor changes.
 * Every direct read or write of the pixel buffer first flushes the canvas, and every write into it
 * is followed by markDirty.
 */
#include "gui/zr_draw_context.h"

#include <cmath>
#include <cstring>
#include <new>

#include "common/zr_logging.h"
#include "gui/zr_pixel_blit.h"

namespace {

// Rounds to the nearest whole pixel. For example, 100 points at scale 1.5 gives 150. The negated
// comparison also rejects NaN, and -1 makes the constructor fail.
int pixels(int points, float scale) {
  const float v = static_cast<float>(points) * scale;
  // Negative, not-a-number or absurd sizes make no bitmap.
  if (!(v >= 0.0f) || v > 1.0e8f) return -1;
  return static_cast<int>(lrintf(v));
}

bool isTrailingSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

// Trailing white space measures as nothing (a caret placed after a typed space relies on it).
std::string withoutTrailingSpace(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  size_t lineStart = 0;
  // The bound is <=, so a text ending in '\n' still gets its empty last line. For example, "ab
  // \ncd\t" becomes "ab\ncd".
  while (lineStart <= text.size()) {
    size_t end = text.find('\n', lineStart);
    const bool last = end == std::string::npos;
    if (last) end = text.size();
    size_t cut = end;
    while (cut > lineStart && isTrailingSpace(text[cut - 1])) --cut;
    out.append(text, lineStart, cut - lineStart);
    if (last) break;
    out.push_back('\n');
    lineStart = end + 1;
  }
  return out;
}

}  // namespace

// canvas_ is declared after pixelWidth_ and pixelHeight_, so it is built from their already
// rounded values. Reordering the fields would hand the canvas uninitialised sizes.
ZRDrawContext::ZRDrawContext(int width, int height, float scale)
    : width_(width),
      height_(height),
      scale_(scale),
      pixelWidth_(pixels(width, scale)),
      pixelHeight_(pixels(height, scale)),
      canvas_(pixelWidth_, pixelHeight_) {
  // A zero-sized request also lands here, because pixels returns 0 and not -1. Zeroing both sizes
  // keeps isValid false from now on.
  if (!canvas_.valid() || pixelWidth_ <= 0 || pixelHeight_ <= 0) {
    ZRLOG(" * * * ERROR creating: ZRDrawContext w=%d, h=%d, scale=%f", width, height,
          static_cast<double>(scale));
    pixelWidth_ = pixelHeight_ = 0;
    return;
  }
  canvas_.setAntialias(true);
}

ZRDrawContext::~ZRDrawContext() = default;

void ZRDrawContext::clear() {
  canvas_.clearAll();
}

void ZRDrawContext::clearToBlack() {
  canvas_.paintAll(PlatformColor{0, 0, 0, 1});
}

void ZRDrawContext::setPenWidth(float width) {
  canvas_.setLineWidth(px(width));
}

void ZRDrawContext::setAntialias(bool on) {
  canvas_.setAntialias(on);
}

void ZRDrawContext::setPenColor(float r, float g, float b, float a) {
  canvas_.setStrokeColor({r, g, b, a});
}

void ZRDrawContext::setFillColor(float r, float g, float b, float a) {
  canvas_.setFillColor({r, g, b, a});
}

void ZRDrawContext::setFontColor(float r, float g, float b, float a) {
  fontColor_ = {r, g, b, a};
}

void ZRDrawContext::beginPath() {
  canvas_.beginPath();
}

void ZRDrawContext::endPath() {
  canvas_.closeSubpath();
}

void ZRDrawContext::stroke() {
  canvas_.strokePath();
}

void ZRDrawContext::fill() {
  canvas_.fillPath();
}

void ZRDrawContext::drawLine(float x1, float y1, float x2, float y2) {
  canvas_.moveTo(px(x1) + 0.5, px(y1) + 0.5);
  canvas_.lineTo(px(x2) + 0.5, px(y2) + 0.5);
}

void ZRDrawContext::drawRectWithSize(float x, float y, float w, float h) {
  // The half-pixel inset and the one-pixel shrink keep a one-pixel stroke inside the box. For
  // example, x 0 and w 10 at scale 1 give edges at 0.5 and 9.5, which cover pixels 0 through 9.
  canvas_.addRect(px(x) + 0.5, px(y) + 0.5, px(w) - 1, px(h) - 1);
}

void ZRDrawContext::drawFilledRectWithSize(float x, float y, float w, float h, int) {
  // This only adds the path. Nothing is painted until fill or stroke is called.
  drawRectWithSize(x, y, w, h);
}

void ZRDrawContext::drawFilledRect(float x1, float y1, float x2, float y2, int) {
  // Unlike drawRectWithSize, the size is not shrunk by one. For example, x1 0 and x2 10 at scale 1
  // span 0.5 to 10.5.
  canvas_.addRect(px(x1) + 0.5, px(y1) + 0.5, px(x2 - x1), px(y2 - y1));
}

void ZRDrawContext::drawFilledPieWithSize(float x, float y, float w, float h, float startDegrees,
                                          float sweepDegrees) {
  const double cx = px(x) + px(w) / 2, cy = px(y) + px(h) / 2;
  // The radius is the mean of the half width and the half height. For example, w 40 and h 20 at
  // scale 1 give 15, so a non-square box gets a circular slice.
  const double radius = (px(w) + px(h)) / 4;
  const double start = startDegrees * M_PI / 180.0, end = (startDegrees + sweepDegrees) * M_PI / 180.0;
  // Starting at the centre makes closing or filling the path produce a wedge and not a chord.
  canvas_.moveTo(cx, cy);
  canvas_.addArc(cx, cy, radius, start, end);
}

void ZRDrawContext::drawFilledRoundRectWithSize(float x, float y, float w, float h, float radius,
                                                int alsoStroke) {
  const double X = px(x), Y = px(y), W = px(w), H = px(h), r = px(radius);
  // This starts a fresh path, which discards anything the caller had added but not yet stroked or
  // filled.
  canvas_.beginPath();
  // The outline starts just after the top-left corner on the top edge. Each addArcToPoint then
  // rounds one corner, tangent to the two edges meeting there.
  canvas_.moveTo(X + r, Y);
  canvas_.addArcToPoint(X + W, Y, X + W, Y + H, r);
  canvas_.addArcToPoint(X + W, Y + H, X, Y + H, r);
  canvas_.addArcToPoint(X, Y + H, X, Y, r);
  canvas_.addArcToPoint(X, Y, X + W, Y, r);
  canvas_.closeSubpath();
  if (alsoStroke != 0) {
    canvas_.fillAndStrokePath();
  } else {
    canvas_.fillPath();
  }
}

void ZRDrawContext::drawFilledCircle(float cx, float cy, float radius) {
  canvas_.beginPath();
  // The ellipse is inscribed in the square of side 2·radius around the centre, so it comes out as
  // a circle.
  canvas_.addEllipseInRect(px(cx) - px(radius), px(cy) - px(radius), 2 * px(radius), 2 * px(radius));
  canvas_.fillPath();
}

std::optional<PlatformFont> ZRDrawContext::getOrCreateFont(const ZRString& name, float size, textStyle style,
                                                           int* boldApplied) {
  // Only the branches where a bold face was asked for but not found lower this to 0. The
  // italic-only and plain paths leave it at 1.
  if (boldApplied != nullptr) *boldApplied = 1;
  std::string family = name.utf8();
  if (name.icmp(ZRString("arial")) == 0) family = "Helvetica";
  std::optional<PlatformFont> font = PlatformFont::createWithName(family, size);
  // An unknown family falls back to the default face at the same size before giving up.
  if (!font) font = PlatformFont::createDefault(size);
  if (!font) {
    ZRLOG("error: can not get default font");
    return std::nullopt;
  }
  switch (style) {
    case textStyleBold:
      if (auto bold = font->copyWithTraits(true, false)) return bold;
      if (boldApplied != nullptr) *boldApplied = 0;
      return font;
    case textStyleItalicBold:
      if (auto both = font->copyWithTraits(true, true)) return both;
      if (boldApplied != nullptr) *boldApplied = 0;
      // Without a combined bold-italic face, the result is the slanted regular face. boldApplied
      // is 0, so drawText also strokes the outlines.
      return font->slantedCopy();
    case textStyleItalic:
      if (auto italic = font->copyWithTraits(false, true)) return italic;
      return font->slantedCopy();
    default:
      return font;
  }
}

namespace {

// Lines are laid out with the face's line gap between them; a measured height leaves the gap out, or a
// fifth of a line for faces that have none.
double lineHeightWithoutGap(double laidOutHeight, const PlatformFontMetrics& m) {
  // Only faces without a positive leading have a fifth of ascent plus descent removed. For
  // example, ascent 16 and descent 4 remove 4. The result is clamped at 0.
  const double h = m.leading > 0 ? laidOutHeight : laidOutHeight - 0.2 * (m.ascent + m.descent);
  return std::max(0.0, h);
}

// A heavier face for a family without a bold one: the glyph outlines are stroked at 4 % of the size as
// well as filled.
double syntheticBoldStroke(int boldApplied, const PlatformFont& font) {
  // For example, a 20-pixel face gets a 0.8-pixel outline stroke. A real bold face gets 0, so it
  // is drawn with fill only.
  return boldApplied == 0 ? 0.04 * font.size() : 0.0;
}

}  // namespace

void ZRDrawContext::drawText(float x, float y, const ZRString& text, const ZRString& fontName, float size,
                             textStyle style, textAlign align, int boxWidth, int boxHeight) {
  if (!isValid()) return;
  const double X = px(x), Y = px(y);
  // The box size is rounded to whole pixels with the same rule as the bitmap size.
  double W = lrintf(static_cast<float>(boxWidth) * scale_),
         H = lrintf(static_cast<float>(boxHeight) * scale_);
  bool box = align != textAlignInvalid && W >= 1 && H >= 1;
  if (!box) W = H = 0;

  int boldApplied = 1;
  std::optional<PlatformFont> font =
      getOrCreateFont(fontName, static_cast<float>(px(size)), style, &boldApplied);
  if (!font) return;
  const std::string utf8 = text.utf8();
  PlatformTextLayout line(utf8, *font);
  const double A = font->metrics().ascent;

  // The pen position is a baseline, so the top of the text sits at Y when there is no box or the
  // alignment is top-left.
  double penX = X, penY = Y + A;
  if (box && align != textAlignTopLeft) {
    float tw = 0, th = 0;
    // Empty, multi-line or blank-ending texts need measureText's trimming and per-line rules. A
    // plain single line reuses the layout already built. Both pass the size in pixels, so tw and
    // th are in pixels.
    if (utf8.empty() || utf8.find('\n') != std::string::npos || isTrailingSpace(utf8.back())) {
      measureText(text, fontName, static_cast<float>(px(size)), style, tw, th);
    } else {
      // One line without trailing space measures as the line being drawn.
      tw = static_cast<float>(line.width());
      th = static_cast<float>(lineHeightWithoutGap(line.height(), font->metrics()));
    }
    switch (align) {
      case textAlignCenter:
        // For example, W 100 and tw 60 put the pen at X + 20.
        penX = X + (W - tw) / 2;
        // Vertical placement keeps the ascent, because penY is a baseline, while centring the text
        // height in the box.
        penY = Y + A + (H - th) / 2;
        break;
      case textAlignTop:
        penX = X + (W - tw) / 2;
        break;
      case textAlignTopRight:
        penX = X + W - tw;
        break;
      case textAlignRight:
        penX = X + W - tw;
        penY = Y + A + (H - th) / 2;
        break;
      case textAlignBottomRight:
        penX = X + W - tw;
        penY = Y + A + H - th;
        break;
      case textAlignBottom:
        penX = X + (W - tw) / 2;
        penY = Y + A + H - th;
        break;
      case textAlignBottomLeft:
        penY = Y + A + H - th;
        break;
      case textAlignLeft:
        penY = Y + A + (H - th) / 2;
        break;
      default:
        break;
    }
  }
  if (box) {
    // The clip is saved and restored around the one draw so it does not outlive this call.
    canvas_.saveState();
    canvas_.clipToRect(X, Y, W, H);
  }
  line.draw(canvas_, penX, penY, fontColor_, syntheticBoldStroke(boldApplied, *font));
  if (box) canvas_.restoreState();
}

void ZRDrawContext::drawTextInRect(float x, float y, float w, float h, const ZRString& text,
                                   const ZRString& fontName, float size, textStyle style) {
  if (!isValid()) return;
  int boldApplied = 1;
  std::optional<PlatformFont> font =
      getOrCreateFont(fontName, static_cast<float>(px(size)), style, &boldApplied);
  if (!font) return;
  const PlatformFontMetrics m = font->metrics();
  // The wrap width and line gap are clamped at 0, so a negative width or a negative leading cannot
  // reach the layout.
  PlatformTextLayout paragraph(text.utf8(), *font, std::max(0.0, px(w)), std::max(0.0, m.leading));
  // The first line's baseline sits that far below the top, which puts the tallest glyphs at y.
  paragraph.draw(canvas_, px(x), px(y) + paragraph.baseline(), fontColor_,
                 syntheticBoldStroke(boldApplied, *font), std::max(0.0, px(h)));
}

void ZRDrawContext::measureText(const ZRString& text, const ZRString& fontName, float size, textStyle style,
                                float& width, float& height) {
  width = 0;
  height = 0;
  // An empty text returns before any font lookup, so it never logs a missing font.
  if (text.empty()) return;
  std::optional<PlatformFont> font = getOrCreateFont(fontName, size, style, nullptr);
  if (!font) return;
  const PlatformFontMetrics m = font->metrics();
  const double gap = std::max(0.0, m.leading);
  const std::string utf8 = text.utf8();
  // A 10000-unit wrap width lays out each line whole unless it is longer than that.
  PlatformTextLayout whole(utf8, *font, 10000, gap);
  const std::string trimmed = withoutTrailingSpace(utf8);
  // A second layout is built only when trimming changed the text. The height always comes from the
  // untrimmed layout.
  width = static_cast<float>(trimmed == utf8 ? whole.width()
                                             : PlatformTextLayout(trimmed, *font, 10000, gap).width());
  height = static_cast<float>(lineHeightWithoutGap(whole.height(), m));
}

void ZRDrawContext::measureTextStatic(const ZRString& text, const ZRString& font, float size, textStyle style,
                                      float& width, float& height, float) {
  measureText(text, font, size, style, width, height);
}

uint8_t* ZRDrawContext::pixelsForWriting() {
  // Flushing first lets pending canvas drawing reach the buffer before the caller reads or
  // overwrites it.
  canvas_.flush();
  return canvas_.pixels();
}

void ZRDrawContext::markPixelsChanged() {
  // Tells the canvas its buffer was changed outside its own drawing calls.
  canvas_.markDirty();
}

void ZRDrawContext::clipToPixels(int x, int y, int w, int h) {
  // Each call pushes a canvas state, so every clipToPixels needs exactly one unclip. Nested clips
  // intersect.
  canvas_.saveState();
  canvas_.clipToRect(x, y, w, h);
}

void ZRDrawContext::unclip() {
  canvas_.restoreState();
}

uint8_t* ZRDrawContext::getDataAlwaysInRGBA(bool raw) {
  if (canvas_.pixels() == nullptr) return nullptr;
  canvas_.flush();
  if (!raw) return canvas_.pixels();
  // The conversion buffer is reused and resized only when the bitmap size differs. On allocation
  // failure it is emptied so no stale data stays behind.
  if (conversion_.size() != canvas_.byteSize()) {
    try {
      conversion_.resize(canvas_.byteSize());
    } catch (const std::bad_alloc&) {
      conversion_.clear();
      ZRLOG("error: no memory for the RGBA copy of a %dx%d drawing", pixelWidth_, pixelHeight_);
      return nullptr;
    }
  }
  convertColorBufferFromARGBtoRGBA(canvas_.pixels(), conversion_.data(), canvas_.byteSize());
  return conversion_.data();
}

void ZRDrawContext::copySubImageToBufferInRGBA(int x, int y, int w, int h, uint8_t* destination, bool) {
  if (destination == nullptr || w <= 0 || h <= 0) return;
  // The zeroing happens before the pixel check, so a context without pixels still yields an
  // all-zero block. The size is computed in size_t.
  std::memset(destination, 0, static_cast<size_t>(w) * h * 4);
  if (canvas_.pixels() == nullptr) return;
  canvas_.flush();
  // The bitmap is B, G, R, A: the swap gives R, G, B, A.
  rgbaBlit(canvas_.pixels(), x, y, pixelWidth_, pixelHeight_, destination, 0, 0, w, h, w, h, true);
}

void ZRDrawContext::copySubImageFromBufferInRGBA(const void* source, int sx, int sy, int w, int h,
                                                 int sourceWidth, int sourceHeight, int dx, int dy,
                                                 bool swapRB) {
  if (source == nullptr || canvas_.pixels() == nullptr) return;
  canvas_.flush();
  // The bitmap is B, G, R, A, so an R, G, B, A source is the one that needs its bytes exchanged.
  rgbaBlitWithAlpha(static_cast<const uint8_t*>(source), sx, sy, sourceWidth, sourceHeight, canvas_.pixels(),
                    dx, dy, pixelWidth_, pixelHeight_, w, h, !swapRB);
  // The blend wrote the buffer directly, so the canvas must be told.
  canvas_.markDirty();
}

void ZRDrawContext::deleteStaticResources() {
  releaseThreadTextResources();
}

void initZRGraphicsSystem() {}

void deinitZRGraphicsSystem() {
  // Only the calling thread's text resources are released.
  ZRDrawContext::deleteStaticResources();
}
