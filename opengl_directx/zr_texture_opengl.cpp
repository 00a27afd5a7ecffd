/*
 * Keeps one picture in an OpenGL texture and draws it with the fixed-function pipeline. Uploads go
 * straight to the texture or through a pixel unpack buffer, depending on capabilities decided once
 * per texture before its first allocation; without them the picture sits at the top-left of a
 * power-of-two square. Parts are drawn as quads with optional one- or two-mask programs, and the
 * whole picture can be drawn as a frame-filling quad through a custom fragment shader that is
 * compiled at that draw. While a frame journal records, quads are queued instead of drawn, and
 * each upload builds opacity summaries that answer the inset, radius and uniformity queries. Every
 * content change takes a new generation number, so recordings can tell contents apart.
 */
#include "opengl_directx/zr_texture_opengl.h"

#include <GL/glew.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>

#include "common/zr_logging.h"
#include "opengl_directx/zr_frame_journal.h"
#include "opengl_directx/zr_gl_2d.h"
#include "opengl_directx/zr_gl_extensions.h"
#include "opengl_directx/zr_glsl.h"

namespace {

// The parts of one picture whose reach is kept (a skin draws a few parts of its picture turned).
constexpr size_t kMaxReaches = 16;

// Read only by decideCapabilities, so changing it affects textures whose capabilities are not yet
// decided; already decided ones keep their choice.
std::atomic<bool> basicTexturesOnly{false};
// Content generations are unique across textures, so a texture deleted and another made at its address
// never look alike to a frame recording.
std::atomic<unsigned long long> lastGeneration{0};

// The masking programs and their sampler locations, shared by every texture of the shared contexts.
struct MaskingPrograms {
  // Program handle, 0 until built or when building failed.
  GLuint one = 0;
  // Set before the first build attempt, so a failed compile is not retried on every draw.
  bool oneTried = false;
  // Sampler locations, -1 until the program is built.
  GLint textureSourceLocation1 = -1, textureMask1Location1 = -1;
  GLuint two = 0;
  bool twoTried = false;
  GLint textureSourceLocation2 = -1, textureMask1Location2 = -1, textureMask2Location2 = -1;
};
// Process-wide state for every texture; releaseSharedPrograms resets it so the next masked draw
// builds the programs again.
MaskingPrograms masking;

// Builds the one-mask program at its first call and returns the same handle afterwards, including
// 0 for good if that build failed.
GLuint programMasking1() {
  if (!masking.oneTried) {
    masking.oneTried = true;
    masking.one = shadersCreateProgram(pixelShaderMasking, vertexShaderMasking);
    if (masking.one != 0) {
      masking.textureSourceLocation1 = glGetUniformLocation(masking.one, "texture");
      masking.textureMask1Location1 = glGetUniformLocation(masking.one, "textureMask");
    }
  }
  return masking.one;
}

// Same lazy, build-once scheme as programMasking1, with a third sampler for the second mask.
GLuint programMasking2() {
  if (!masking.twoTried) {
    masking.twoTried = true;
    masking.two = shadersCreateProgram(pixelShaderMasking2, vertexShaderMasking2);
    if (masking.two != 0) {
      masking.textureSourceLocation2 = glGetUniformLocation(masking.two, "texture");
      masking.textureMask1Location2 = glGetUniformLocation(masking.two, "textureMask");
      masking.textureMask2Location2 = glGetUniformLocation(masking.two, "textureMask2");
    }
  }
  return masking.two;
}

// The client pixel layout handed to glTexImage2D/glTexSubImage2D, and the storage format GL keeps
// it in.
struct FormatInfo {
  GLenum upload = 0;
  GLint internal = 0;
};

// Any other format yields zeros; initWithOrRefreshData refuses formats for which getBytesPerPixel
// is negative before this is used.
FormatInfo formatInfo(ZRPixelFormat format) {
  switch (format) {
    case ZRPixelFormatBGRA:
      return {GL_BGRA, GL_RGBA8};
    case ZRPixelFormatBGR:
      return {GL_BGR, GL_RGB8};
    case ZRPixelFormatRed:
      return {GL_RED, GL_RED};
  }
  return {};
}

// The aspect of the video output, as a single-precision value like the rest of its geometry.
constexpr double kVideoAspect = static_cast<double>(16.0f / 9.0f);

// Half the width and height of the full-frame quad: at depth 2 a 45-degree view shows +-0.8284
// vertically, so this quad fills a 16:9 view.
constexpr float kFullHalfWidth = 1.4737778f;
// At depth 2, tan(22.5 degrees) * 2 = 0.8284, so 0.829 covers the view height, and the half width
// is 0.829 * 16 / 9 = 1.47378.
constexpr float kFullHalfHeight = 0.829f;

}  // namespace

// capabilities_ is negative (undecided) until decideCapabilities runs, either here or from
// initWithOrRefreshData or initDrawToTexture.
ZRTextureOpenGL::ZRTextureOpenGL(bool dynamic, float scale) : ZRTexture(dynamic, scale) {
  // Decided now when GL is already set up; otherwise at the first allocation, never from flags GLEW has
  // not filled in yet.
  if (getOpenGLCapabilities() != nullptr) decideCapabilities();
}

// GL objects are deleted only when a context is current and GL is set up; otherwise the destructor
// makes no GL calls at all.
ZRTextureOpenGL::~ZRTextureOpenGL() {
  if (!hasCurrentOpenGLContext() || getOpenGLCapabilities() == nullptr) return;
  if (framebuffer_ != 0) glDeleteFramebuffers(1, &framebuffer_);
  deinitTexture();
  if (program_ != 0) glDeleteProgram(program_);
}

// Returns nullptr when memory runs out; the engine type and the two pointers are not used.
ZRTexture* ZRTextureOpenGL::create(bool dynamic, float scale, ZRRenderEngineType, void*, void*) {
  return new (std::nothrow) ZRTextureOpenGL(dynamic, scale);
}

void ZRTextureOpenGL::setBasicTexturesOnly(bool basic) {
  basicTexturesOnly.store(basic);
}

// The state is reset even without a current context, so both programs are built afresh on next
// use.
void ZRTextureOpenGL::releaseSharedPrograms() {
  if (hasCurrentOpenGLContext() && getOpenGLCapabilities() != nullptr) {
    if (masking.one != 0) glDeleteProgram(masking.one);
    if (masking.two != 0) glDeleteProgram(masking.two);
  }
  masking = MaskingPrograms();
}

// capabilities_ is -1 while undecided, 1 for exact-size textures uploaded through a pixel unpack
// buffer, 0 for power-of-two squares uploaded directly. It returns false only when extension setup
// fails, leaving it undecided so a later call tries again.
bool ZRTextureOpenGL::decideCapabilities() {
  if (capabilities_ >= 0) return true;
  if (!initOpenGLExtensions()) return false;
  const ZRGLCapabilities* caps = getOpenGLCapabilities();
  capabilities_ = !basicTexturesOnly.load() && caps->pixelBufferObjects && caps->nonPowerOfTwo ? 1 : 0;
  return true;
}

void ZRTextureOpenGL::noteNewContent() {
  // The first generation handed out is 1, and relaxed ordering suffices because only uniqueness
  // matters. Opacity stays unknown until learnOpacity says otherwise.
  generation_ = lastGeneration.fetch_add(1, std::memory_order_relaxed) + 1;
  opacity_ = Opacity::unknown;
}

// Runs after each full upload. The summaries are built only while a frame journal records;
// otherwise opacity stays unknown. BGR is wholly opaque and Red stays unknown. For BGRA,
// translucent_ is a (w+1) x (h+1) summed-area table with a zero first row and column, in which
// entry (x+1, y+1) counts texels with alpha below 255 in columns 0..x of rows 0..y. For a 2x1
// picture with alphas 255 and 128, row 1 is 0, 0, 1.
void ZRTextureOpenGL::learnOpacity(const void* data, ZRPixelFormat format) {
  translucent_.clear();
  shows_.clear();
  reaches_.clear();
  if (ZRFrameJournal::recording() == nullptr) return;
  if (format == ZRPixelFormatBGR) {
    opacity_ = Opacity::opaque;
    return;
  }
  if (format != ZRPixelFormatBGRA) return;
  const size_t stride = static_cast<size_t>(dataWidth_) + 1;
  translucent_.assign(stride * (static_cast<size_t>(dataHeight_) + 1), 0);
  shows_.resize(static_cast<size_t>(dataWidth_) * static_cast<size_t>(dataHeight_));
  const auto* pixels = static_cast<const uint8_t*>(data);
  for (int y = 0; y < dataHeight_; ++y) {
    // Source rows are tightly packed at four bytes per texel.
    const uint8_t* texel = pixels + static_cast<size_t>(y) * static_cast<size_t>(dataWidth_) * 4;
    const uint32_t* above = &translucent_[static_cast<size_t>(y) * stride];
    uint32_t* row = &translucent_[static_cast<size_t>(y + 1) * stride];
    uint8_t* shows = &shows_[static_cast<size_t>(y) * static_cast<size_t>(dataWidth_)];
    // Running count within this row; adding the entry above extends it to a count over the whole
    // rectangle.
    uint32_t count = 0;
    for (int x = 0; x < dataWidth_; ++x, texel += 4) {
      count += texel[3] != 255 ? 1u : 0u;
      row[x + 1] = above[x + 1] + count;
      uint32_t bytes = 0;
      // All four bytes are read, so a texel shows unless every channel, alpha included, is zero.
      std::memcpy(&bytes, texel, sizeof(bytes));
      shows[x] = bytes != 0 ? 1 : 0;
    }
  }
  opacity_ = Opacity::counted;
}

// Reports whether the half-open texel rectangle [x0, x1) x [y0, y1) and the texels filtering
// blends in around it all have alpha 255. Empty or out-of-picture rectangles give false.
bool ZRTextureOpenGL::opaqueTexels(long x0, long y0, long x1, long y1) const {
  if (x0 < 0 || y0 < 0 || x1 > dataWidth_ || y1 > dataHeight_ || x1 <= x0 || y1 <= y0) return false;
  // Answered before the neighbours are added, since every texel of a BGR picture is opaque.
  if (opacity_ == Opacity::opaque) return true;
  // The texels beside the part that filtering blends in at its edges too: past the picture's edge the
  // texture repeats the edge, unless it is a larger square holding the picture (whatever lies beyond).
  const bool edgesRepeat = allocatedWidth_ == dataWidth_ && allocatedHeight_ == dataHeight_ && !wraps_;
  const long width = dataWidth_, height = dataHeight_;
  // A side at the picture's edge stays there only when edges repeat. Otherwise it moves to -1 or
  // width + 1, which the check below rejects, as nothing is known of those texels.
  x0 = x0 > 0 ? x0 - 1 : (edgesRepeat ? 0 : -1);
  y0 = y0 > 0 ? y0 - 1 : (edgesRepeat ? 0 : -1);
  x1 = x1 < width ? x1 + 1 : (edgesRepeat ? width : width + 1);
  y1 = y1 < height ? y1 + 1 : (edgesRepeat ? height : height + 1);
  if (x0 < 0 || y0 < 0 || x1 > width || y1 > height) return false;
  const auto stride = static_cast<size_t>(dataWidth_) + 1;
  auto at = [&](long x, long y) {
    return translucent_[static_cast<size_t>(y) * stride + static_cast<size_t>(x)];
  };
  // Inclusion-exclusion over four table entries counts the translucent texels inside. For [1, 3) x
  // [0, 2) it is T(3,2) - T(1,2) - T(3,0) + T(1,0).
  return at(x1, y1) - at(x0, y1) - at(x1, y0) + at(x0, y0) == 0;
}

// Returns, in source units, the least inset at which the part is opaque: 0 when the part is wholly
// opaque and -1 when nothing is known or no opaque interior is found. Texel coordinates are source
// units times scale_. A custom or pending shader may change what is drawn, so those cases also
// give -1.
float ZRTextureOpenGL::opaqueInset(float sx, float sy, float sw, float sh) const {
  if (opacity_ == Opacity::unknown || program_ != 0 || pending_ || !(sw > 0) || !(sh > 0)) return -1;
  const float k = scale_;
  const auto x0 = static_cast<long>(std::floor(sx * k)), y0 = static_cast<long>(std::floor(sy * k));
  const auto x1 = static_cast<long>(std::ceil((sx + sw) * k)),
             y1 = static_cast<long>(std::ceil((sy + sh) * k));
  if (opaqueTexels(x0, y0, x1, y1)) return 0;
  // Pictures with soft edges or round corners (a panel, a smoothed rectangle) are opaque within: the
  // least inset that is (the larger the inset, the more surely), found by halving.
  long low = 0, high = std::min(x1 - x0, y1 - y0) / 2;
  // high is half the smaller side. The test at high - 1 is the deepest inset tried; if even that
  // is not opaque, or the part is too thin, no inset is found.
  if (high <= 1 || !opaqueTexels(x0 + high - 1, y0 + high - 1, x1 - high + 1, y1 - high + 1)) return -1;
  high -= 1;
  // Invariant: inset low is not opaque and inset high is. For a 10x10 part whose two outer texel
  // rings are soft, high starts at 4; middle 2 tests [2, 8), which widens to [1, 9) and meets a
  // soft texel, so low becomes 2; middle 3 tests [3, 7), which widens to [2, 8) and is opaque, so
  // 3 is returned, divided by k.
  while (high - low > 1) {
    const long middle = (low + high) / 2;
    if (opaqueTexels(x0 + middle, y0 + middle, x1 - middle, y1 - middle)) {
      high = middle;
    } else {
      low = middle;
    }
  }
  // A part that does not start and end on whole texels reaches into the texels the inset counts from.
  const bool whole = x0 == sx * k && y0 == sy * k && x1 == (sx + sw) * k && y1 == (sy + sh) * k;
  return static_cast<float>(high + (whole ? 0 : 1)) / k;
}

// Reports whether the part's texels, plus one neighbour on each side when filtered, are the same
// along each row (horizontal) or each column. It reads the texture back from GL, so it does not
// depend on the journal or on opacity. Answers are cached per content generation.
bool ZRTextureOpenGL::uniformAlong(bool horizontal, float sx, float sy, float sw, float sh, bool filtered) {
  if (texture_ == 0 || program_ != 0 || pending_ || !(sw > 0) || !(sh > 0) || dataWidth_ <= 0 ||
      dataHeight_ <= 0)
    return false;
  // A new generation makes every cached answer stale.
  if (uniformGeneration_ != generation_) {
    uniform_.clear();
    uniformGeneration_ = generation_;
  }
  for (const Uniform& u : uniform_) {
    if (u.horizontal == horizontal && u.filtered == filtered && u.sx == sx && u.sy == sy && u.sw == sw &&
        u.sh == sh)
      return u.answer;
  }
  const float k = scale_;
  // Within float rounding of whole texels.
  const auto x0 = static_cast<long>(std::floor(sx * k + 1e-3f)),
             y0 = static_cast<long>(std::floor(sy * k + 1e-3f));
  const auto x1 = static_cast<long>(std::ceil((sx + sw) * k - 1e-3f)),
             y1 = static_cast<long>(std::ceil((sy + sh) * k - 1e-3f));
  bool answer = x0 >= 0 && y0 >= 0 && x1 <= dataWidth_ && y1 <= dataHeight_;
  if (answer) {
    // The whole allocated texture is read back as four-byte BGRA texels, whatever the upload
    // format was.
    std::vector<uint32_t> texels(static_cast<size_t>(allocatedWidth_) *
                                 static_cast<size_t>(allocatedHeight_));
    // Pack state is saved and restored around the readback so the caller's GL state is left as it
    // was.
    GLint previous = 0, rowLength = 0, alignment = 4, packBuffer = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glGetIntegerv(GL_PACK_ROW_LENGTH, &rowLength);
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &packBuffer);
    // With a pack buffer bound, glGetTexImage would write into that buffer at an offset instead of
    // into texels.
    if (packBuffer != 0) glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_BYTE, texels.data());
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    glPixelStorei(GL_PACK_ROW_LENGTH, rowLength);
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    if (packBuffer != 0) glBindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(packBuffer));
    // The texels beside the part that filtering reads, within the picture.
    const long margin = filtered ? 1 : 0;
    const long left = std::max(0L, x0 - margin), right = std::min<long>(dataWidth_, x1 + margin);
    const long top = std::max(0L, y0 - margin), bottom = std::min<long>(dataHeight_, y1 + margin);
    const auto at = [&](long x, long y) {
      return texels[static_cast<size_t>(y) * static_cast<size_t>(allocatedWidth_) + static_cast<size_t>(x)];
    };
    for (long y = top; answer && y < bottom; ++y) {
      for (long x = left; answer && x < right; ++x)
        answer = horizontal ? at(x, y) == at(left, y) : at(x, y) == at(x, top);
    }
  }
  // False answers are cached as well, so repeated queries for a non-uniform part skip the readback
  // too.
  uniform_.push_back({horizontal, filtered, sx, sy, sw, sh, answer});
  return answer;
}

// Returns the distance, in source units, from the part's centre to the farthest corner of any
// texel that shows, plus one texel for filtering; -1 when opacity was not counted, a shader
// applies, or the part reaches outside the picture. If no texel shows, the result is 1 / k.
float ZRTextureOpenGL::paintedRadius(float sx, float sy, float sw, float sh) const {
  if (opacity_ != Opacity::counted || program_ != 0 || pending_ || !(sw > 0) || !(sh > 0)) return -1;
  for (const Reach& r : reaches_) {
    if (r.sx == sx && r.sy == sy && r.sw == sw && r.sh == sh) return r.radius;
  }
  const float k = scale_;
  const auto x0 = static_cast<long>(std::floor(sx * k)), y0 = static_cast<long>(std::floor(sy * k));
  const auto x1 = static_cast<long>(std::ceil((sx + sw) * k)),
             y1 = static_cast<long>(std::ceil((sy + sh) * k));
  float radius = -1;
  // Past the picture the texture holds what the part does not say (a repeated edge, another picture).
  if (x0 >= 0 && y0 >= 0 && x1 <= dataWidth_ && y1 <= dataHeight_) {
    const double cx = (sx + sw / 2) * k, cy = (sy + sh / 2) * k;
    double farthest = 0;
    for (long y = y0; y < y1; ++y) {
      const uint8_t* shows = &shows_[static_cast<size_t>(y) * static_cast<size_t>(dataWidth_)];
      // The farther of the texel's two edges from the centre, so the whole texel lies inside the
      // radius.
      const double dy = std::max(std::fabs(static_cast<double>(y) - cy), std::fabs(y + 1.0 - cy));
      for (long x = x0; x < x1; ++x) {
        if (shows[x] == 0) continue;
        const double dx = std::max(std::fabs(static_cast<double>(x) - cx), std::fabs(x + 1.0 - cx));
        farthest = std::max(farthest, dx * dx + dy * dy);
      }
    }
    // Filtering reaches a texel further.
    radius = static_cast<float>((std::sqrt(farthest) + 1) / k);
  }
  // At most kMaxReaches answers are kept; the oldest is dropped first. An answer is cached even
  // when it is -1.
  if (reaches_.size() >= kMaxReaches) reaches_.erase(reaches_.begin());
  reaches_.push_back({sx, sy, sw, sh, radius});
  return radius;
}

// Takes a new generation because the content is gone. An allocated size of -1 marks no storage, so
// the size checks in drawing and readback fail; dataWidth_ and dataHeight_ are left for callers to
// set.
void ZRTextureOpenGL::deinitTexture() {
  noteNewContent();
  if (texture_ != 0) glDeleteTextures(1, &texture_);
  if (pixelBuffer_ != 0) glDeleteBuffers(1, &pixelBuffer_);
  texture_ = 0;
  pixelBuffer_ = 0;
  allocatedWidth_ = -1;
  allocatedHeight_ = -1;
}

// Reallocates when there is no texture or the size or format changed, and otherwise only uploads.
// With null data it allocates and stops. The last argument is not used.
bool ZRTextureOpenGL::initWithOrRefreshData(const void* data, int width, int height, ZRPixelFormat format,
                                            bool) {
  const int b = getBytesPerPixel(format);
  if (b < 0 || width <= 0 || height <= 0) {
    ZRLOG("error: texture upload of %dx%d pixels in format %d refused", width, height,
          static_cast<int>(format));
    return false;
  }
  if (!decideCapabilities()) return false;
  const FormatInfo info = formatInfo(format);
  const GLenum usage = dynamic_ ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW;
  const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * static_cast<size_t>(b);

  if (texture_ == 0 || width != dataWidth_ || height != dataHeight_ || format != format_) {
    deinitTexture();
    dataWidth_ = width;
    dataHeight_ = height;
    format_ = format;
    int allocW = width, allocH = height;
    if (capabilities_ != 1) {
      // Without the exact-size capability, the texture is a square whose side is nextPow2 of the
      // picture's larger side; the picture occupies its top-left corner.
      allocW = allocH = static_cast<int>(nextPow2(static_cast<unsigned>(std::max(width, height))));
    }
    const int maxSize = getOpenGLCapabilities()->maxTextureSize;
    if (allocW > maxSize || allocH > maxSize) {
      ZRLOG("error: a texture of %dx%d pixels is larger than this OpenGL allows (%d)", allocW, allocH,
            maxSize);
      // Marking the sizes -1 makes the next call reallocate.
      dataWidth_ = dataHeight_ = -1;
      return false;
    }
    // Drains older GL errors so the check after glTexImage2D sees only this allocation's error.
    while (glGetError() != GL_NO_ERROR) {
    }
    if (capabilities_ == 1) {
      glGenBuffers(1, &pixelBuffer_);
      glBindBuffer(GL_PIXEL_UNPACK_BUFFER, pixelBuffer_);
      // Storage is reserved now, without data, at the picture's byte size.
      glBufferData(GL_PIXEL_UNPACK_BUFFER, static_cast<GLsizeiptr>(bytes), nullptr, usage);
      glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    }
    glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Storage only: its contents, including anything beyond the picture in a power-of-two square,
    // stay undefined until an upload.
    glTexImage2D(GL_TEXTURE_2D, 0, info.internal, allocW, allocH, 0, info.upload, GL_UNSIGNED_BYTE, nullptr);
    if (glGetError() != GL_NO_ERROR) {
      ZRLOG("error: no texture memory for %dx%d pixels", allocW, allocH);
      deinitTexture();
      dataWidth_ = dataHeight_ = -1;
      return false;
    }
    allocatedWidth_ = allocW;
    allocatedHeight_ = allocH;
    // A new texture clamps at its edges, as set above.
    wraps_ = false;
    noteNewContent();
  }
  if (texture_ == 0) return false;
  if (data == nullptr) return true;

  // Rows are packed: three- and one-byte rows need not start on four-byte boundaries.
  GLint alignment = 4;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  if (capabilities_ == 1) {
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, pixelBuffer_);
    // glBufferData refills the buffer with the pixels; glTexSubImage2D then copies from offset 0
    // of the bound unpack buffer, which the null pointer denotes.
    glBufferData(GL_PIXEL_UNPACK_BUFFER, static_cast<GLsizeiptr>(bytes), data, usage);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, info.upload, GL_UNSIGNED_BYTE, nullptr);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
  } else {
    glBindTexture(GL_TEXTURE_2D, texture_);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, info.upload, GL_UNSIGNED_BYTE, data);
  }
  glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
  // This order matters: noteNewContent sets opacity to unknown, and learnOpacity may then set it
  // to opaque or counted.
  noteNewContent();
  learnOpacity(data, format);
  return true;
}

// Replaces a rectangle of the picture. data points at its first pixel, and rowPixels is the source
// row length in pixels. Any bound unpack buffer is unbound during the copy so data is read as a
// client pointer.
bool ZRTextureOpenGL::refreshPart(const void* data, int rowPixels, int x, int y, int width, int height) {
  if (texture_ == 0 || data == nullptr || x < 0 || y < 0 || width <= 0 || height <= 0 ||
      x + width > dataWidth_ || y + height > dataHeight_ || rowPixels < width)
    return false;
  const FormatInfo info = formatInfo(format_);
  GLint alignment = 4, rowLength = 0, unpackBuffer = 0;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  glGetIntegerv(GL_UNPACK_ROW_LENGTH, &rowLength);
  glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &unpackBuffer);
  if (unpackBuffer != 0) glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, rowPixels);
  glBindTexture(GL_TEXTURE_2D, texture_);
  glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, width, height, info.upload, GL_UNSIGNED_BYTE, data);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, rowLength);
  glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
  if (unpackBuffer != 0) glBindBuffer(GL_PIXEL_UNPACK_BUFFER, static_cast<GLuint>(unpackBuffer));
  // What is opaque is no longer known: the render loop draws what lies under the picture.
  noteNewContent();
  // With opacity unknown and the summaries empty, opaqueInset and paintedRadius return -1 until
  // the next full upload.
  translucent_.clear();
  shows_.clear();
  reaches_.clear();
  return true;
}

// Only exact-size textures may repeat. In a larger square the texel past the picture's edge is not
// the opposite edge. wraps_ tells opaqueTexels that past the edges lies the opposite side.
bool ZRTextureOpenGL::repeatPastEdges() {
  if (texture_ == 0 || allocatedWidth_ != dataWidth_ || allocatedHeight_ != dataHeight_) return false;
  glBindTexture(GL_TEXTURE_2D, texture_);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  wraps_ = true;
  return true;
}

// While a journal records, the quad is queued with this texture and is drawn later; otherwise it
// is drawn at once. Empty parts are dropped.
void ZRTextureOpenGL::draw2D(const Quad& q) {
  if (texture_ == 0 || !(q.sw > 0) || !(q.sh > 0)) return;
  if (ZRFrameJournal* journal = ZRFrameJournal::recording()) {
    journal->addQuad(this, q);
    return;
  }
  drawQuadNow(q);
}

// Source units times scale_ give texels, and dividing by the allocated size gives texture
// coordinates: sx = 10 with k = 2 in a 512-wide texture gives s0 = 20 / 512.
void ZRTextureOpenGL::drawQuadNow(const Quad& q, bool texelsOnPixels) {
  if (texture_ == 0 || !(q.sw > 0) || !(q.sh > 0)) return;
  const float k = scale_;
  const float TW = static_cast<float>(allocatedWidth_), TH = static_cast<float>(allocatedHeight_);
  const float s0 = q.sx * k / TW, t0 = q.sy * k / TH, ds = q.sw * k / TW, dt = q.sh * k / TH;

  // Blend 1 is straight alpha and blend 2 premultiplied alpha; any other value leaves the blending
  // state as the caller set it.
  if (q.blend == 1) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(1, 1, 1, q.alpha);
  } else if (q.blend == 2) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(1, 1, 1, q.alpha);
  }

  // A second mask is used only together with a first one.
  ZRTextureOpenGL* mask1 = q.mask1 != nullptr && q.mask1->texture_ != 0 ? q.mask1 : nullptr;
  ZRTextureOpenGL* mask2 =
      mask1 != nullptr && q.mask2 != nullptr && q.mask2->texture_ != 0 ? q.mask2 : nullptr;
  if (mask2 != nullptr) {
    // If building failed, program 0 selects the fixed-function pipeline; the masks are still bound
    // but ignored.
    const GLuint program = programMasking2();
    glUseProgram(program);
    if (program != 0) {
      glUniform1i(masking.textureSourceLocation2, 0);
      glUniform1i(masking.textureMask1Location2, 1);
      glUniform1i(masking.textureMask2Location2, 2);
    }
  } else if (mask1 != nullptr) {
    const GLuint program = programMasking1();
    glUseProgram(program);
    if (program != 0) {
      glUniform1i(masking.textureSourceLocation1, 0);
      glUniform1i(masking.textureMask1Location1, 1);
    }
  } else {
    glUseProgram(0);
  }

  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  // Read bottom up: the top-left is moved to the origin, the quad is scaled and rotated about its
  // centre, then placed at the destination. The centre comes from the source size even when dw and
  // dh are given.
  glTranslatef(q.dx * k + q.sw * k / 2, q.dy * k + q.sh * k / 2, 0);
  glRotatef(q.rotation, 0, 0, 1);
  glScalef(q.scaleX, q.scaleY, 1);
  glTranslatef(-q.sw * k / 2, -q.sh * k / 2, 0);

  glActiveTexture(GL_TEXTURE0);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, texture_);
  const bool unfiltered = texelsOnPixels && mask1 == nullptr;
  // scalingNone_ draws magnified texels as hard blocks.
  if (scalingNone_ || unfiltered) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  // A texel's centre on a pixel's centre is neither magnified nor shrunk; rounding may call it either.
  if (unfiltered) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);

  if (mask1 != nullptr) {
    ZRTextureOpenGL* masks[2] = {mask1, mask2};
    const float mx[2] = {q.m1x, q.m2x}, my[2] = {q.m1y, q.m2y};
    float ms0[2] = {0, 0}, mt0[2] = {0, 0}, mds[2] = {0, 0}, mdt[2] = {0, 0};
    // The loop stops at the first absent mask.
    for (int m = 0; m < 2 && masks[m] != nullptr; ++m) {
      const float mw = static_cast<float>(masks[m]->allocatedWidth_),
                  mh = static_cast<float>(masks[m]->allocatedHeight_);
      // Each mask is sampled from its own origin over a region the size of the source part, scaled
      // by its own allocated size.
      ms0[m] = mx[m] * k / mw;
      mt0[m] = my[m] * k / mh;
      mds[m] = q.sw * k / mw;
      mdt[m] = q.sh * k / mh;
      glActiveTexture(GL_TEXTURE1 + m);
      glEnable(GL_TEXTURE_2D);
      glBindTexture(GL_TEXTURE_2D, masks[m]->texture_);
    }
    const float W = q.sw * k, H = q.sh * k;
    const float cx[4] = {0, W, W, 0}, cy[4] = {0, 0, H, H};
    const float fs[4] = {0, 1, 1, 0}, ft[4] = {0, 0, 1, 1};
    glBegin(GL_QUADS);
    for (int c = 0; c < 4; ++c) {
      glMultiTexCoord2f(GL_TEXTURE0, s0 + fs[c] * ds, t0 + ft[c] * dt);
      glMultiTexCoord2f(GL_TEXTURE1, ms0[0] + fs[c] * mds[0], mt0[0] + ft[c] * mdt[0]);
      if (mask2 != nullptr) glMultiTexCoord2f(GL_TEXTURE2, ms0[1] + fs[c] * mds[1], mt0[1] + ft[c] * mdt[1]);
      glVertex2f(cx[c], cy[c]);
    }
    glEnd();
    // Mask units are turned off and unit 0 is made active again, so later drawing binds on unit 0.
    for (int m = 1; m >= 0; --m) {
      if (masks[m] == nullptr) continue;
      glActiveTexture(GL_TEXTURE1 + m);
      glDisable(GL_TEXTURE_2D);
    }
    glActiveTexture(GL_TEXTURE0);
  } else {
    // A negative destination size means the source size.
    const float W = (q.dw < 0 ? q.sw : q.dw) * k, H = (q.dh < 0 ? q.sh : q.dh) * k;
    // Flipping swaps only the texture rows; the vertices stay where they are.
    const float top = q.flipV ? t0 + dt : t0, bottom = q.flipV ? t0 : t0 + dt;
    glBegin(GL_QUADS);
    glTexCoord2f(s0, top);
    glVertex2f(0, 0);
    glTexCoord2f(s0 + ds, top);
    glVertex2f(W, 0);
    glTexCoord2f(s0 + ds, bottom);
    glVertex2f(W, H);
    glTexCoord2f(s0, bottom);
    glVertex2f(0, H);
    glEnd();
  }
  // Puts back the linear filtering every texture is created with.
  if (scalingNone_ || unfiltered) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  if (unfiltered) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glPopMatrix();
  glUseProgram(0);
}

// Destination size -1 draws at source size; the last argument is not used.
void ZRTextureOpenGL::drawRect(float srcX, float srcY, float width, float height, float dstX, float dstY,
                               int blend, float scaleX, float scaleY, float rotation, float alpha, bool) {
  Quad q{srcX, srcY, width, height, dstX, dstY, -1, -1};
  q.blend = blend;
  q.scaleX = scaleX;
  q.scaleY = scaleY;
  q.rotation = rotation;
  q.alpha = alpha;
  draw2D(q);
}

// Scale and rotation keep the Quad's defaults; the first bool is not used.
void ZRTextureOpenGL::drawRectInRect(float srcX, float srcY, float srcW, float srcH, float dstX, float dstY,
                                     float dstW, float dstH, int blend, bool, bool flipV) {
  Quad q{srcX, srcY, srcW, srcH, dstX, dstY, dstW, dstH};
  q.blend = blend;
  q.flipV = flipV;
  draw2D(q);
}

void ZRTextureOpenGL::drawRectInRectWithMask(float srcX, float srcY, float width, float height, float dstX,
                                             float dstY, ZRTexture* mask1, float mask1X, float mask1Y,
                                             ZRTexture* mask2, float mask2X, float mask2Y, float scaleX,
                                             float scaleY, float rotation) {
  Quad q{srcX, srcY, width, height, dstX, dstY, -1, -1};
  // A mask that is not an OpenGL texture becomes null, and the quad is drawn with the masks that
  // remain.
  q.mask1 = dynamic_cast<ZRTextureOpenGL*>(mask1);
  q.m1x = mask1X;
  q.m1y = mask1Y;
  q.mask2 = dynamic_cast<ZRTextureOpenGL*>(mask2);
  q.m2x = mask2X;
  q.m2y = mask2Y;
  q.scaleX = scaleX;
  q.scaleY = scaleY;
  q.rotation = rotation;
  draw2D(q);
}

// Runs at the first drawFull after applyPixelShader, with no vertex shader of its own. Every
// location is reset first so a failed compile leaves no stale ones. The extra uniforms are looked
// up only if shaderToySupport_ was set at compile time.
void ZRTextureOpenGL::compilePendingShader() {
  if (!pending_) return;
  pending_ = false;
  if (program_ != 0) glDeleteProgram(program_);
  program_ = shadersCreateProgram(pendingSource_.data(), nullptr);
  programShaderToy_ = shaderToySupport_;
  locMix_ = locDeltaTime_ = locTotalTime_ = locTexture_ = locTextureMask_ = -1;
  locResolution_ = locTime_ = locTimeDelta_ = locFrame_ = locFrameRate_ = locSampleRate_ = -1;
  if (program_ == 0) return;
  locMix_ = glGetUniformLocation(program_, "mix_");
  locDeltaTime_ = glGetUniformLocation(program_, "deltaTime");
  locTotalTime_ = glGetUniformLocation(program_, "totalTime");
  locTexture_ = glGetUniformLocation(program_, "texture");
  locTextureMask_ = glGetUniformLocation(program_, "textureMask");
  if (programShaderToy_) {
    locResolution_ = glGetUniformLocation(program_, "_uiResolution");
    locTime_ = glGetUniformLocation(program_, "_uiTime");
    locTimeDelta_ = glGetUniformLocation(program_, "_uiTimeDelta");
    locFrame_ = glGetUniformLocation(program_, "_uiFrame");
    locFrameRate_ = glGetUniformLocation(program_, "_uiFrameRate");
    locSampleRate_ = glGetUniformLocation(program_, "_uiSampleRate");
  }
}

// Draws the whole picture on a quad filling the 16:9 view at depth 2. x and y are in half extents,
// so x = 1 moves the centre to the right edge. Blending is always straight alpha at the given
// alpha.
void ZRTextureOpenGL::drawFull(float x, float y, float scaleX, float scaleY, float rotation, float alpha,
                               bool flipV, bool useShader) {
  if (texture_ == 0 || dataWidth_ <= 0 || dataHeight_ <= 0) return;
  compilePendingShader();
  auto* other = dynamic_cast<ZRTextureOpenGL*>(otherTexture_);
  // A second texture without GL storage is ignored.
  if (other != nullptr && other->texture_ == 0) other = nullptr;

  if (useShader) {
    glUseProgram(program_);
    if (program_ != 0) {
      glUniform1f(locMix_, mix_);
      glUniform1f(locDeltaTime_, deltaTime_);
      glUniform1f(locTotalTime_, totalTime_);
      if (programShaderToy_) {
        glUniform3f(locResolution_, shaderToy_.resolution[0], shaderToy_.resolution[1],
                    shaderToy_.resolution[2]);
        glUniform1f(locTime_, shaderToy_.time);
        glUniform1f(locTimeDelta_, shaderToy_.timeDelta);
        glUniform1i(locFrame_, shaderToy_.frame);
        glUniform1f(locFrameRate_, shaderToy_.frameRate);
        glUniform1f(locSampleRate_, shaderToy_.sampleRate);
      }
      glUniform1i(locTexture_, 0);
      // The second sampler is set only when a second texture is bound on unit 1.
      if (other != nullptr) glUniform1i(locTextureMask_, 1);
    }
  } else {
    glUseProgram(0);
  }

  // The magnification filter is set on both textures and put back to linear after drawing.
  const GLint mag = scalingNone_ ? GL_NEAREST : GL_LINEAR;
  glActiveTexture(GL_TEXTURE0);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, texture_);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag);
  if (other != nullptr) {
    glActiveTexture(GL_TEXTURE1);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, other->texture_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag);
    glActiveTexture(GL_TEXTURE0);
  }
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glColor4f(1, 1, 1, alpha);

  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glTranslatef(0, 0, -2);
  glTranslatef(x * kFullHalfWidth, y * kFullHalfHeight, 0);
  glRotatef(rotation, 0, 0, 1);
  glScalef(scaleX, scaleY, 1);

  // Limits texture coordinates to the picture, for example 300 / 512 in a power-of-two square.
  const float sMax = static_cast<float>(dataWidth_) / allocatedWidth_;
  const float tMax = static_cast<float>(dataHeight_) / allocatedHeight_;
  float oMax = 0, oTMax = 0;
  if (other != nullptr) {
    oMax = static_cast<float>(other->dataWidth_) / other->allocatedWidth_;
    oTMax = static_cast<float>(other->dataHeight_) / other->allocatedHeight_;
  }
  const float f = flipV ? -1.0f : 1.0f;
  const float vx[4] = {-kFullHalfWidth, kFullHalfWidth, kFullHalfWidth, -kFullHalfWidth};
  // GL's y grows upward, so the first vertex pair is the top edge with t = 0; flipping negates y.
  const float vy[4] = {kFullHalfHeight * f, kFullHalfHeight * f, -kFullHalfHeight * f, -kFullHalfHeight * f};
  const float fs[4] = {0, 1, 1, 0}, ft[4] = {0, 0, 1, 1};
  glBegin(GL_QUADS);
  for (int c = 0; c < 4; ++c) {
    glMultiTexCoord2f(GL_TEXTURE0, fs[c] * sMax, ft[c] * tMax);
    if (other != nullptr) glMultiTexCoord2f(GL_TEXTURE1, fs[c] * oMax, ft[c] * oTMax);
    glVertex2f(vx[c], vy[c]);
  }
  glEnd();
  if (other != nullptr) {
    glActiveTexture(GL_TEXTURE1);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glDisable(GL_TEXTURE_2D);
    glActiveTexture(GL_TEXTURE0);
  }
  glPopMatrix();
  glUseProgram(0);
  // This applies to the texture still bound on unit 0, which is this one.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
}

// Only stores the source, including its terminator, for compilePendingShader. The buffer grows but
// never shrinks, and entryName is only checked for null.
bool ZRTextureOpenGL::applyPixelShader(const char* fragmentSource, const char* entryName) {
  if (fragmentSource == nullptr || entryName == nullptr || fragmentSource[0] == '\0') return false;
  const size_t length = std::strlen(fragmentSource);
  if (pendingSource_.size() < length + 1) pendingSource_.resize(length + 1);
  std::memcpy(pendingSource_.data(), fragmentSource, length + 1);
  pending_ = true;
  return true;
}

// Needs the exact-size capability and framebuffer support. The texture is filled with zeros first,
// so the target starts transparent black. The caller's framebuffer and renderbuffer bindings are
// put back whether or not attaching succeeds.
bool ZRTextureOpenGL::initDrawToTexture(int width, int height, ZRPixelFormat format) {
  if (!decideCapabilities() || capabilities_ != 1 || !getOpenGLCapabilities()->framebuffers) return false;
  const int b = getBytesPerPixel(format);
  if (b < 0 || width <= 0 || height <= 0) return false;
  GLint previousFramebuffer = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previousFramebuffer);
  std::vector<unsigned char> zeros;
  try {
    // A target too large for memory is refused here instead of failing inside the upload.
    zeros.assign(static_cast<size_t>(width) * height * b, 0);
  } catch (const std::bad_alloc&) {
    ZRLOG("error: no memory for a %dx%d render target", width, height);
    return false;
  }
  if (!initWithOrRefreshData(zeros.data(), width, height, format)) return false;
  GLint previousRenderbuffer = 0;
  glGetIntegerv(GL_RENDERBUFFER_BINDING, &previousRenderbuffer);
  if (framebuffer_ != 0) glDeleteFramebuffers(1, &framebuffer_);
  glGenFramebuffers(1, &framebuffer_);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
  const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(previousRenderbuffer));
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previousFramebuffer));
  if (!complete) {
    // Drawing into an incomplete target would silently draw nothing.
    ZRLOG("Could not attach texture to framebuffer");
    glDeleteFramebuffers(1, &framebuffer_);
    framebuffer_ = 0;
    return false;
  }
  return true;
}

// Calls come in pairs: begin saves the framebuffer binding and viewport and pushes the modelview
// matrix, and end restores them and pops it. The projection uses a near plane of 0.1 while drawing
// into the texture and is set back to a fixed 1.0 projection at the end, not to a saved one.
void ZRTextureOpenGL::drawToTexture(bool begin) {
  if (framebuffer_ == 0) return;
  // Drawing into a texture is drawn at once: it is part of making the texture's picture, not of the frame.
  ZRFrameJournal::pauseRecording(begin);
  if (begin) {
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &savedFramebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glGetIntegerv(GL_VIEWPORT, savedViewport_);
    glViewport(0, 0, dataWidth_, dataHeight_);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glPerspective(45.0, kVideoAspect, 0.1, 100.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDefaultDrawingState();
    glLoadIdentity();
    glTranslatef(0, 0, -2);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glDepthMask(GL_TRUE);
  } else {
    // What was drawn into the texture is new content.
    noteNewContent();
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(savedFramebuffer_));
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glViewport(savedViewport_[0], savedViewport_[1], savedViewport_[2], savedViewport_[3]);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glPerspective(45.0, kVideoAspect, 1.0, 100.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDefaultDrawingState();
  }
}

// Reads from whichever framebuffer is bound for reading, as four-byte RGBA rows starting at the
// bottom. The size must equal the allocated size; otherwise width * height * 4 bytes are zeroed
// and false is returned.
bool ZRTextureOpenGL::getContentToBuffer(void* destination, int width, int height) {
  if (destination == nullptr) return false;
  if (width != allocatedWidth_ || height != allocatedHeight_ || width <= 0 || height <= 0) {
    if (width > 0 && height > 0) std::memset(destination, 0, static_cast<size_t>(width) * height * 4);
    ZRLOG("failed: glReadPixels size differs from requested size");
    return false;
  }
  GLint alignment = 4;
  glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
  // Rows are packed with no padding, and the caller's alignment is restored after the read.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, destination);
  glPixelStorei(GL_PACK_ALIGNMENT, alignment);
  return true;
}
