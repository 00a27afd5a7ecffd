// The skin canvas's partial redraw, drawn into a framebuffer of the test's own: the frame lands where the
// caller drew before, an unchanged frame is not drawn, a changed layer is drawn again in its place, a
// layer hidden under a later opaque one is not drawn at all (with the same picture as drawing it), a
// window that presents parts gets only the changed parts, each drawn completely, and a picture is drawn
// exactly as it would be without the redraw wherever it lands (filtering spared only where it changes
// nothing), and a scrolling strip is moved in a window that moves parts of its picture wherever that
// gives the same picture.

#include "opengl_directx/zr_skin_redraw.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "gl_test_context.h"
#include "gui/zr_draw_owner.h"
#include "gui/zr_scrolling_texture.h"
#include "support/display_required.h"

namespace {

using orvel_test::RenderTarget;
using Pixel = std::vector<uint8_t>;

constexpr int kWidth = 48, kHeight = 32;

// One draw of a frame: a solid square of a colour, by an owner.
struct Layer {
  const void* owner;
  int x, y, w, h;
  uint8_t r, g, b, a;
  int edgeAlpha = -1;  // the outermost pixels' alpha (a soft edge); -1: as the rest
};

class SkinRedraw : public ::testing::Test {
 protected:
  using Key = std::tuple<int, int, uint8_t, uint8_t, uint8_t, uint8_t, int>;

  void SetUp() override {
    if (!orvel_test::ensureGLContext()) ORVEL_SKIP_WITHOUT_DISPLAY() << "no display for OpenGL";
    target = std::make_unique<RenderTarget>(kWidth, kHeight);
  }
  void TearDown() override {
    if (target) redraw.release();
  }

  // The texture of a solid colour, made once per colour and size and kept for the test.
  ZRTextureOpenGL* solid(const Layer& l) {
    const std::tuple<int, int, uint8_t, uint8_t, uint8_t, uint8_t, int> key{l.w, l.h, l.r,        l.g,
                                                                            l.b, l.a, l.edgeAlpha};
    if (auto found = textures.find(key); found != textures.end()) return found->second.get();
    auto* t = static_cast<ZRTextureOpenGL*>(
        ZRTexture::createTexture(false, 1.0f, ZRRenderEngineOpenGL, nullptr, nullptr));
    std::vector<uint8_t> pixels;
    for (int y = 0; y < l.h; ++y) {
      for (int x = 0; x < l.w; ++x) {
        const bool edge = x == 0 || y == 0 || x == l.w - 1 || y == l.h - 1;
        const auto a = static_cast<uint8_t>(edge && l.edgeAlpha >= 0 ? l.edgeAlpha : l.a);
        pixels.insert(pixels.end(), {l.b, l.g, l.r, a});
      }
    }
    t->initWithOrRefreshData(pixels.data(), l.w, l.h, ZRPixelFormatBGRA);
    textures[key].reset(t);
    return t;
  }

  // Records the layers as one skin frame and lets the redraw draw it; whether it presented.
  bool frame(const std::vector<Layer>& layers, bool damaged = false, bool presentsParts = false) {
    target->begin(0, 0, 0, 0);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    redraw.beginFrame();
    // Made while the frame records, as the skin's nodes make their pictures while they draw.
    std::vector<ZRTextureOpenGL*> made;
    for (const Layer& l : layers) made.push_back(solid(l));
    for (size_t i = 0; i < layers.size(); ++i) {
      ZRDrawOwnerScope owner(layers[i].owner);
      made[i]->drawRect(0, 0, static_cast<float>(layers[i].w), static_cast<float>(layers[i].h),
                        static_cast<float>(layers[i].x), static_cast<float>(layers[i].y), 1, 1, 1, 0, 1);
    }
    const bool presented = redraw.finishFrame(damaged, presentsParts);
    target->end();
    return presented;
  }

  // The picture that draw gives drawn straight (not recorded) into the cleared target.
  std::vector<uint8_t> drawnStraight(const std::function<void()>& draw) {
    target->begin(0, 0, 0, 0);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    draw();
    target->end();
    return target->read();
  }
  static int differingBytes(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    int count = a.size() == b.size() ? 0 : 1;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) count += a[i] != b[i] ? 1 : 0;
    return count;
  }

  std::unique_ptr<RenderTarget> target;
  ZRSkinRedraw redraw;
  std::map<Key, std::unique_ptr<ZRTextureOpenGL>> textures;
};

// Owners are told apart by their addresses.
char kBackground, kButton;

TEST_F(SkinRedraw, TheFrameLandsInTheCallersFramebufferAndAnUnchangedOneIsNotDrawn) {
  const Layer background{&kBackground, 0, 0, kWidth, kHeight, 0, 0, 255, 255};
  const Layer button{&kButton, 8, 8, 10, 10, 0, 255, 0, 255};
  // The first frame is drawn whole, into the caller's own target (not the context's window).
  ASSERT_TRUE(frame({background, button}));
  EXPECT_TRUE(redraw.lastPass().whole);
  EXPECT_EQ(target->pixel(12, 12), (Pixel{0, 255, 0, 255}));
  EXPECT_EQ(target->pixel(30, 20), (Pixel{0, 0, 255, 255}));

  // The same frame again: nothing drawn, nothing to present.
  EXPECT_FALSE(frame({background, button}));
  EXPECT_TRUE(redraw.lastPass().drawn.empty());

  // The button moves: only it changed, drawn again where it was and is, over the background.
  Layer moved = button;
  moved.x = 28;
  ASSERT_TRUE(frame({background, moved}));
  const ZRSkinFrameReport report = redraw.lastPass();
  EXPECT_FALSE(report.whole);
  EXPECT_EQ(report.changed, std::vector<const void*>{&kButton});
  EXPECT_EQ(target->pixel(12, 12), (Pixel{0, 0, 255, 255}));
  EXPECT_EQ(target->pixel(32, 12), (Pixel{0, 255, 0, 255}));
}

// Layers of a frame drawn whole, and which of them are drawn: those a later opaque layer covers are not.
struct HiddenCase {
  const char* name;
  std::vector<Layer> layers;
  std::vector<const void*> drawn;
  int x, y;      // a pixel
  Pixel colour;  // ... and its colour
};

char kCover, kLabel;
const Layer kBlue{&kBackground, 0, 0, kWidth, kHeight, 0, 0, 255, 255};
const Layer kGreenCover{&kCover, 0, 0, kWidth, kHeight, 0, 255, 0, 255};
const Layer kRedLabel{&kLabel, 10, 10, 12, 8, 255, 0, 0, 255};

TEST_F(SkinRedraw, ALayerUnderALaterOpaqueOneIsNotDrawn) {
  Layer translucentCover = kGreenCover;
  translucentCover.a = 128;
  Layer smallCover = kGreenCover;
  smallCover.x = 4;
  smallCover.w = 30;
  Layer softCover = kGreenCover;
  softCover.edgeAlpha = 0;
  Layer translucentLabel = kRedLabel;
  translucentLabel.owner = &kCover;
  translucentLabel.a = 254;
  const HiddenCase cases[] = {
      {"an opaque cover hides the background", {kBlue, kGreenCover}, {&kCover}, 30, 20, {0, 255, 0, 255}},
      {"a translucent cover does not",
       {kBlue, translucentCover},
       {&kBackground, &kCover},
       30,
       20,
       {0, 128, 127, 255}},
      {"a cover with a soft edge hides only within it",
       {kBlue, softCover},
       {&kBackground, &kCover},
       0,
       0,
       {0, 0, 255, 255}},
      {"a smaller cover does not", {kBlue, smallCover}, {&kBackground, &kCover}, 40, 20, {0, 0, 255, 255}},
      {"a cover hides a label and the background",
       {kBlue, kRedLabel, kGreenCover},
       {&kCover},
       12,
       12,
       {0, 255, 0, 255}},
      {"a label over the cover is drawn",
       {kBlue, kGreenCover, kRedLabel},
       {&kCover, &kLabel},
       12,
       12,
       {255, 0, 0, 255}},
      {"a translucent layer under an opaque one of its size",
       {kBlue, translucentLabel, kRedLabel},
       {&kBackground, &kLabel},
       12,
       12,
       {255, 0, 0, 255}},
  };
  for (const HiddenCase& c : cases) {
    redraw.release();
    ASSERT_TRUE(frame(c.layers)) << c.name;
    const ZRSkinFrameReport report = redraw.lastPass();
    EXPECT_TRUE(report.whole) << c.name;
    // In any order: parts of the frame are drawn one after another.
    std::vector<const void*> drawn = report.drawn, expected = c.drawn;
    std::sort(drawn.begin(), drawn.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(drawn, expected) << c.name;
    const Pixel got = target->pixel(c.x, c.y);
    for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(got[i], c.colour[i], 1) << c.name << " channel " << i;
  }
}

// A window that presents parts: the changed parts are drawn straight into its framebuffer, each complete
// (what lies under and over the change included), and nothing else is drawn there; the parts are what the
// window presents. The target is cleared before each frame, so anything outside the parts stays clear.
TEST_F(SkinRedraw, AWindowThatPresentsPartsGetsOnlyTheChangedPartsEachComplete) {
  const Layer background{&kBackground, 0, 0, kWidth, kHeight, 0, 0, 255, 255};
  const Layer button{&kButton, 8, 8, 10, 10, 0, 255, 0, 255};
  Layer label = kRedLabel;
  label.x = 30;
  label.y = 4;
  label.a = 128;
  ASSERT_TRUE(frame({background, button, label}, false, true));
  EXPECT_TRUE(redraw.drewWhole());
  ASSERT_EQ(redraw.drawnParts().size(), 1u);
  EXPECT_EQ(redraw.drawnParts()[0].w, kWidth);
  EXPECT_EQ(redraw.drawnParts()[0].h, kHeight);
  EXPECT_EQ(target->pixel(12, 12), (Pixel{0, 255, 0, 255}));

  // The button moves under the translucent label: its old and new places are drawn, background and label
  // included; the rest of the window is left as it is.
  Layer moved = button;
  moved.x = 28;
  ASSERT_TRUE(frame({background, moved, label}, false, true));
  EXPECT_FALSE(redraw.drewWhole());
  const ZRSkinFrameReport report = redraw.lastPass();
  EXPECT_EQ(report.changed, std::vector<const void*>{&kButton});
  EXPECT_EQ(target->pixel(12, 12), (Pixel{0, 0, 255, 255})) << "where the button was";
  EXPECT_EQ(target->pixel(32, 12), (Pixel{0, 255, 0, 255})) << "where it is now";
  const Pixel underLabel = target->pixel(32, 9);
  EXPECT_NEAR(underLabel[0], 128, 2) << "the label over the button";
  EXPECT_NEAR(underLabel[1], 127, 2);
  EXPECT_EQ(target->pixel(44, 28), (Pixel{0, 0, 0, 0})) << "outside the changed parts";
  // Every pixel drawn lies within a part presented, and both places are presented.
  auto presented = [&](int x, int y) {
    const int glY = kHeight - 1 - y;
    for (const ZRSkinRedraw::PixelRect& r : redraw.drawnParts()) {
      if (x >= r.x && x < r.x + r.w && glY >= r.y && glY < r.y + r.h) return true;
    }
    return false;
  };
  const std::vector<uint8_t> picture = target->read();
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      if (picture[(static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)) * 4 + 3] != 0) {
        ASSERT_TRUE(presented(x, y)) << "drawn outside the parts at " << x << ", " << y;
      }
    }
  }
  EXPECT_TRUE(presented(12, 12));
  EXPECT_TRUE(presented(32, 12));
}

// A picture of texels that each differ from their neighbours, placed on whole pixels or not, stretched or
// not: the redraw (which samples pictures on whole pixels without filtering) gives the picture that
// drawing it straight gives, which filters. Where filtering mixes texels, sampling without it would not.
struct PlacementCase {
  const char* name;
  float x, y, w, h;  // destination, points
};

TEST_F(SkinRedraw, APictureComesOutAsDrawnStraightWhereverItLands) {
  constexpr int kSide = 12;
  auto* picture = static_cast<ZRTextureOpenGL*>(
      ZRTexture::createTexture(false, 1.0f, ZRRenderEngineOpenGL, nullptr, nullptr));
  std::unique_ptr<ZRTextureOpenGL> owned(picture);
  std::vector<uint8_t> texels;
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      const auto v = static_cast<uint8_t>((x * 37 + y * 91) % 256);
      const auto a = static_cast<uint8_t>((x + y) % 3 == 0 ? 255 : 96 + 10 * x);
      texels.insert(texels.end(), {v, static_cast<uint8_t>(255 - v), static_cast<uint8_t>(x * 20), a});
    }
  }
  const Layer background{&kBackground, 0, 0, kWidth, kHeight, 40, 60, 80, 255};
  auto draw = [&](const PlacementCase& c) {
    solid(background)->drawRect(0, 0, kWidth, kHeight, 0, 0, 1, 1, 1, 0, 1);
    ZRDrawOwnerScope owner(&kButton);
    if (picture->getAllocatedWidth() < 0)
      picture->initWithOrRefreshData(texels.data(), kSide, kSide, ZRPixelFormatBGRA);
    picture->drawRectInRect(0, 0, kSide, kSide, c.x, c.y, c.w, c.h, 1, false, false);
  };
  const PlacementCase cases[] = {
      {"on whole pixels", 9, 7, kSide, kSide},
      {"half a pixel across", 9.5f, 7, kSide, kSide},
      {"a third of a pixel down", 9, 7.33f, kSide, kSide},
      {"stretched", 9, 7, kSide * 1.5f, kSide},
      {"shrunk", 9, 7, kSide, kSide * 0.75f},
  };
  for (const PlacementCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> straight = drawnStraight([&] { draw(c); });

    redraw.release();
    target->begin(0, 0, 0, 0);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    redraw.beginFrame();
    draw(c);
    ASSERT_TRUE(redraw.finishFrame(true));
    target->end();
    EXPECT_EQ(differingBytes(target->read(), straight), 0);
    // The picture showed: it is not the background alone.
    EXPECT_NE(target->pixel(static_cast<int>(c.x) + 2, static_cast<int>(c.y) + 2), (Pixel{40, 60, 80, 255}));
  }
}

// A round picture (a platter: nothing but zeros outside its circle) turning over a background: each turn
// is drawn again only within the circle's reach, not the turned square's larger box, and the window shows
// what drawing it straight shows; a square picture turning still gets its whole turned box.
TEST_F(SkinRedraw, ATurningRoundPictureIsDrawnAgainOnlyWithinItsCircle) {
  constexpr int kSide = 20;
  const Layer background{&kBackground, 0, 0, kWidth, kHeight, 40, 60, 80, 255};
  auto picture = [](bool round) {
    auto* t = static_cast<ZRTextureOpenGL*>(
        ZRTexture::createTexture(false, 1.0f, ZRRenderEngineOpenGL, nullptr, nullptr));
    std::vector<uint8_t> texels;
    for (int y = 0; y < kSide; ++y) {
      for (int x = 0; x < kSide; ++x) {
        const double dx = x + 0.5 - kSide / 2.0, dy = y + 0.5 - kSide / 2.0;
        const bool inside = !round || dx * dx + dy * dy <= 8.0 * 8.0;
        const auto v = static_cast<uint8_t>(x * 12);
        if (inside) {
          texels.insert(texels.end(), {v, 200, static_cast<uint8_t>(y * 12), 255});
        } else {
          texels.insert(texels.end(), {0, 0, 0, 0});
        }
      }
    }
    return std::make_pair(t, texels);
  };
  for (const bool round : {true, false}) {
    SCOPED_TRACE(round ? "round" : "square");
    auto [made, texels] = picture(round);
    std::unique_ptr<ZRTextureOpenGL> platter(made);
    auto draw = [&](float degrees) {
      solid(background)->drawRect(0, 0, kWidth, kHeight, 0, 0, 1, 1, 1, 0, 1);
      ZRDrawOwnerScope owner(&kButton);
      if (platter->getAllocatedWidth() < 0)
        platter->initWithOrRefreshData(texels.data(), kSide, kSide, ZRPixelFormatBGRA);
      platter->drawRect(0, 0, kSide, kSide, 14, 6, 1, 1, 1, degrees, 1);
    };
    auto redrawn = [&](float degrees, bool whole) {
      target->resume();
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      redraw.beginFrame();
      draw(degrees);
      EXPECT_TRUE(redraw.finishFrame(whole, true));
      target->end();
      return target->read();
    };
    redraw.release();
    target->begin(0, 0, 0, 0);
    target->end();
    redrawn(10, true);
    const std::vector<uint8_t> turned = redrawn(45, false);
    const ZRSkinFrameReport report = redraw.lastPass();
    EXPECT_FALSE(report.whole);
    EXPECT_EQ(report.changed, std::vector<const void*>{&kButton});
    // The turned square's box is about 28 pixels wide at 45 degrees; the circle's, with the margins, 22.
    if (round) {
      EXPECT_LE(report.damagedPixels, 24 * 24);
    } else {
      EXPECT_GE(report.damagedPixels, 28 * 28);
    }

    EXPECT_EQ(differingBytes(turned, drawnStraight([&] { draw(45); })), 0);
    redraw.release();
  }
}

// A strip scrolling on by whole columns (a playing deck's waveform: a ring texture, with a cursor column
// that stays put), over what lies under it. A window that moves parts of its picture gets the strip moved
// (the test moves the pixels as the X server does) and only the uncovered columns and the cursor's drawn,
// where what else lies there looks the same moved: a plain panel under it and nothing over it. Otherwise
// the strip is drawn again as before. Either way the window shows what drawing the frame straight shows.
struct ScrollCase {
  const char* name;
  std::vector<Layer> under, over;  // unchanged layers under and over the strip
  bool buttonMoves;                // a button under the strip moves every frame
  bool moved;                      // the strip is moved rather than drawn
};

char kStrip, kPanel, kLeftHalf, kRightHalf;

TEST_F(SkinRedraw, AScrollingStripIsMovedInTheWindowWhereThatGivesTheSamePicture) {
  constexpr int kStripW = 36, kStripH = 10, kStripX = 6, kStripY = 12, kCursor = 12, kShift = 3;
  const Layer panel{&kPanel, 4, 10, 40, 14, 30, 40, 50, 255};
  const ScrollCase cases[] = {
      {"over a plain panel", {panel}, {}, false, true},
      {"over two panels of two colours",
       {{&kLeftHalf, 4, 10, 20, 14, 30, 40, 50, 255}, {&kRightHalf, 24, 10, 20, 14, 90, 20, 50, 255}},
       {},
       false,
       false},
      {"under a translucent label", {panel}, {{&kLabel, 20, 14, 8, 4, 255, 0, 0, 128}}, false, false},
      {"over a button that moves", {panel}, {}, true, false},
  };
  // The strip's picture at a scroll position: columns of a pattern, translucent in places, and the cursor.
  auto stripPicture = [&](int position) {
    std::vector<uint8_t> pixels;
    for (int y = 0; y < kStripH; ++y) {
      for (int x = 0; x < kStripW; ++x) {
        const int column = position + x;
        const auto v = static_cast<uint8_t>((column * 53) % 256);
        const bool shows = y >= (column * 7) % 5;
        if (x == kCursor) {
          pixels.insert(pixels.end(), {255, 255, 255, 255});
        } else {
          pixels.insert(pixels.end(),
                        {v, static_cast<uint8_t>(255 - v), 90, static_cast<uint8_t>(shows ? 200 : 0)});
        }
      }
    }
    return pixels;
  };
  for (const ScrollCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto* made = static_cast<ZRTextureOpenGL*>(
        ZRTexture::createTexture(true, 1.0f, ZRRenderEngineOpenGL, nullptr, nullptr));
    std::unique_ptr<ZRTextureOpenGL> strip(made);
    ZRScrollingTexture ring;
    // Draws the frame at a scroll position; recording, the strip says how it moved as the deck display does.
    auto draw = [&](int position, bool update, int shift) {
      for (const Layer& l : c.under) {
        ZRDrawOwnerScope owner(l.owner);
        solid(l)->drawRect(0, 0, static_cast<float>(l.w), static_cast<float>(l.h), static_cast<float>(l.x),
                           static_cast<float>(l.y), 1, 1, 1, 0, 1);
      }
      if (c.buttonMoves) {
        const Layer button{&kButton, 8 + position % 20, 14, 4, 4, 0, 255, 0, 255};
        ZRDrawOwnerScope owner(button.owner);
        solid(button)->drawRect(0, 0, 4, 4, static_cast<float>(button.x), 14, 1, 1, 1, 0, 1);
      }
      {
        ZRDrawOwnerScope owner(&kStrip);
        if (update) {
          const std::vector<uint8_t> pixels = stripPicture(position);
          ring.update(*strip, pixels.data(), kStripW, kStripH, false, shift);
        }
        ring.draw(*strip, kStripX, kStripY, kStripW, kStripH);
        ZRFrameJournal* journal = ZRFrameJournal::recording();
        if (update && journal != nullptr && ring.moved()) {
          std::vector<ZRFrameRect> fresh;
          for (const auto& [first, end] : ring.freshLines())
            fresh.push_back({static_cast<float>(kStripX + first), kStripY, static_cast<float>(kStripX + end),
                             kStripY + kStripH});
          journal->noteMove(-static_cast<float>(ring.movedPixels()), 0, fresh);
        }
      }
      for (const Layer& l : c.over) {
        ZRDrawOwnerScope owner(l.owner);
        solid(l)->drawRect(0, 0, static_cast<float>(l.w), static_cast<float>(l.h), static_cast<float>(l.x),
                           static_cast<float>(l.y), 1, 1, 1, 0, 1);
      }
    };
    // The window's picture (rows from the top), kept as the X server keeps it: moved, then the parts put.
    std::vector<uint8_t> window(static_cast<size_t>(kWidth) * kHeight * 4, 0);
    auto at = [](int x, int glY) { return (static_cast<size_t>(kHeight - 1 - glY) * kWidth + x) * 4; };
    redraw.release();
    for (int frameIndex = 0; frameIndex < 4; ++frameIndex) {
      const int position = frameIndex * kShift;
      target->begin(0, 0, 0, 0);
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      redraw.beginFrame();
      draw(position, true, frameIndex == 0 ? 0 : kShift);
      ASSERT_TRUE(redraw.finishFrame(frameIndex == 0, true, true));
      target->end();
      const std::vector<uint8_t> drawn = target->read();
      if (redraw.drewWhole()) {
        window = drawn;
        continue;
      }
      const std::vector<uint8_t> before = window;
      for (const ZRSkinRedraw::MovedPart& m : redraw.movedParts()) {
        for (int y = m.to.y; y < m.to.y + m.to.h; ++y) {
          for (int x = m.to.x; x < m.to.x + m.to.w; ++x)
            std::copy_n(before.begin() + static_cast<std::ptrdiff_t>(at(x - m.dx, y - m.dy)), 4,
                        window.begin() + static_cast<std::ptrdiff_t>(at(x, y)));
        }
      }
      for (const ZRSkinRedraw::PixelRect& r : redraw.drawnParts()) {
        for (int y = std::max(0, r.y); y < std::min(kHeight, r.y + r.h); ++y) {
          for (int x = std::max(0, r.x); x < std::min(kWidth, r.x + r.w); ++x)
            std::copy_n(drawn.begin() + static_cast<std::ptrdiff_t>(at(x, y)), 4,
                        window.begin() + static_cast<std::ptrdiff_t>(at(x, y)));
        }
      }
      const ZRSkinFrameReport report = redraw.lastPass();
      SCOPED_TRACE(frameIndex);
      EXPECT_EQ(report.moves > 0, c.moved);
      if (c.moved) {
        EXPECT_EQ(redraw.movedParts().size(), 1u);
        EXPECT_EQ(report.movedPixels, (kStripW - kShift) * kStripH);
        // The uncovered columns and the cursor's old and new places are drawn, not the rest of the strip.
        const int middle = kStripX + 24, glY = kHeight - 1 - (kStripY + kStripH / 2);
        for (const ZRSkinRedraw::PixelRect& r : redraw.drawnParts())
          EXPECT_FALSE(middle >= r.x && middle < r.x + r.w && glY >= r.y && glY < r.y + r.h);
        EXPECT_LT(report.damagedPixels, (kStripW + 4) * (kStripH + 4));
      }
      // What drawing the frame straight shows (the ring's texture as it is now, not updated again).
      const std::vector<uint8_t> straight = drawnStraight([&] { draw(position, false, 0); });
      EXPECT_EQ(differingBytes(window, straight), 0);
    }
    redraw.release();
  }
}

}  // namespace
