/*
 * Checks decodeImage on pictures that the fixture encoders build: each format's colours and alpha,
 * GIF frames and transparency, and a table of malformed files that must each return their error.
 * The remaining tests cover the pixel budget, a GIF cut short part way through, and JPEG decoding
 * at a reduced size. decode passes a string's bytes as a pointer and size, and pixelOf reads one
 * RGBA pixel. Several tests reuse one DecodedImage across calls, so each decode must replace
 * whatever an earlier call left in it.
 */
#include "platform/graphics/image_codecs.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/image_fixtures.h"

namespace {

using orvel_test::TestPicture;

// The size comes from size() and not from a terminator, so embedded zero bytes reach the decoder
// unchanged. Callers that omit options get a value-initialised ImageDecodeOptions.
ImageDecodeResult decode(const std::string& file, DecodedImage& out, ImageDecodeOptions options = {}) {
  return decodeImage(reinterpret_cast<const uint8_t*>(file.data()), file.size(), options, out);
}

std::vector<uint8_t> pixelOf(const DecodedImageFrame& f, int x, int y) {
  // Frames are read as tightly packed RGBA with 4 bytes a pixel and no row padding. In a 4-wide
  // frame, pixel (2, 0) starts at byte 8. The cast to size_t comes before the multiply so the
  // offset is not computed in int. There is no bounds check, so callers must keep x below width
  // and y below height.
  const uint8_t* p = f.rgba.data() + (static_cast<size_t>(y) * f.width + x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

// Builds a 4 x 2 GIF whose three frames share one index grid. Row 0 is red, magenta, entry 3,
// black and row 1 is black, entry 3, magenta, red.
std::string threeFrameGif() {
  // Palette: 0 black, 1 red, 2 magenta (a real colour here), 3 the transparent entry of frames 2 and 3.
  const std::vector<uint8_t> palette = {0, 0, 0, 255, 0, 0, 255, 0, 255, 9, 9, 9};
  std::vector<orvel_test::TestGifFrame> frames(3);
  for (int i = 0; i < 3; ++i) {
    frames[i].width = 4;
    frames[i].height = 2;
    frames[i].indexes = {1, 2, 3, 0, 0, 3, 2, 1};
    // Frame 0 has no transparent entry, and the GIF test expects it to decode without alpha,
    // showing entry 3 as its palette colour.
    frames[i].transparentIndex = i == 0 ? -1 : 3;
  }
  return orvel_test::encodeGif(4, 2, palette, frames);
}

TEST(ImageCodecs, EachFormatDecodesItsColoursAndAlpha) {
  // Both pictures start the same. Only the translucent copy's top-left pixel gets alpha 100, so
  // formats that carry alpha can be checked for keeping a partial value.
  const TestPicture q = orvel_test::quadrantPicture(8, 6, 255);
  TestPicture translucent = orvel_test::quadrantPicture(8, 6, 255);
  translucent.at(0, 0)[3] = 100;
  struct Row {
    const char* name;
    std::string file;
    bool alpha;
    int tolerance;
  } rows[] = {
      {"png rgb", orvel_test::encodePng(q, false), false, 0},
      {"png rgba", orvel_test::encodePng(translucent, true), true, 0},
      {"jpeg", orvel_test::encodeJpeg(orvel_test::quadrantPicture(16, 16), 100), false, 40},
      {"tiff rgb", orvel_test::encodeTiff(q, false), false, 0},
      {"tiff rgba", orvel_test::encodeTiff(translucent, true), true, 1},
      {"bmp rgb", orvel_test::encodeBmp(q, false), false, 0},
      {"bmp rgba", orvel_test::encodeBmp(translucent, true), true, 0},
      {"pnm", orvel_test::encodePnm(q), false, 0},
  };
  // Each row's tolerance is the per-channel slack given to EXPECT_NEAR. The lossy JPEG row allows
  // 40 and most lossless rows allow 0.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    DecodedImage image;
    ASSERT_EQ(decode(row.file, image), ImageDecodeResult::Ok);
    ASSERT_EQ(image.frames.size(), 1u);
    const DecodedImageFrame& f = image.frames[0];
    EXPECT_EQ(f.hasAlpha, row.alpha);
    EXPECT_FALSE(image.animated);
    // Away from the quadrant edges: red top-left, green top-right, blue bottom-left, white bottom-right.
    const int w = f.width, h = f.height;
    const std::vector<std::vector<int>> expected = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    // Samples one pixel in from each corner, using the decoded size. For 8 x 6 the points are
    // (1,1), (6,1), (1,4) and (6,4); for the 16 x 16 JPEG they become (1,1), (14,1), (1,14) and
    // (14,14).
    const int xs[] = {1, w - 2, 1, w - 2}, ys[] = {1, 1, h - 2, h - 2};
    for (int c = 0; c < 4; ++c) {
      const std::vector<uint8_t> p = pixelOf(f, xs[c], ys[c]);
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(p[k], expected[c][k], row.tolerance) << "corner " << c;
      // The sampled corners stay fully opaque even in alpha rows, because only pixel (0, 0) was
      // made translucent.
      EXPECT_EQ(p[3], 255);
    }
    if (row.alpha) {
      // Pixel (0, 0) is the one pixel given alpha 100, so only alpha rows check that it survives.
      EXPECT_NEAR(pixelOf(f, 0, 0)[3], 100, row.tolerance);
    }
  }
}

TEST(ImageCodecs, GifFramesKeepTheirColoursAndTransparency) {
  DecodedImage image;
  ImageDecodeOptions all;
  all.allFrames = true;
  // allFrames is what makes the decoder return all three frames and set animated.
  ASSERT_EQ(decode(threeFrameGif(), image, all), ImageDecodeResult::Ok);
  EXPECT_TRUE(image.animated);
  EXPECT_EQ(image.width, 4);
  EXPECT_EQ(image.height, 2);
  ASSERT_EQ(image.frames.size(), 3u);
  EXPECT_FALSE(image.frames[0].hasAlpha);
  // Frame 0 has no transparent index, so entry 3 comes out as its palette colour 9, 9, 9 and is
  // fully opaque.
  EXPECT_EQ(pixelOf(image.frames[0], 2, 0), (std::vector<uint8_t>{9, 9, 9, 255}));
  for (int i = 1; i < 3; ++i) {
    EXPECT_TRUE(image.frames[i].hasAlpha);
    EXPECT_EQ(pixelOf(image.frames[i], 0, 0), (std::vector<uint8_t>{255, 0, 0, 255}));
    // Magenta is a colour like any other; only the transparent entry is see-through.
    EXPECT_EQ(pixelOf(image.frames[i], 1, 0), (std::vector<uint8_t>{255, 0, 255, 255}));
    // In frames 1 and 2, entry 3 decodes to all-zero RGBA rather than its palette colour with
    // alpha 0.
    EXPECT_EQ(pixelOf(image.frames[i], 2, 0), (std::vector<uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(pixelOf(image.frames[i], 1, 1), (std::vector<uint8_t>{0, 0, 0, 0}));
  }
  // Without asking for every frame only the first is read.
  ASSERT_EQ(decode(threeFrameGif(), image), ImageDecodeResult::Ok);
  // The same image held three frames from the previous decode, so getting one frame here shows
  // that decode replaces the earlier content.
  EXPECT_EQ(image.frames.size(), 1u);
  EXPECT_FALSE(image.animated);
}

struct BadInput {
  const char* name;
  std::string file;
  ImageDecodeResult expected;
};

// substr clamps, so a keep larger than the string returns it whole.
std::string cut(const std::string& s, size_t keep) {
  return s.substr(0, keep);
}

// s with the little-endian value written over bytes [offset, offset + bytes).
std::string patched(std::string s, size_t offset, uint32_t value, int bytes) {
  // Writes the least significant byte first. offset + bytes must not pass the end of s. For
  // example, 41 over 4 bytes becomes 0x29 0 0 0.
  for (int i = 0; i < bytes; ++i) s[offset + i] = static_cast<char>((value >> (8 * i)) & 0xff);
  return s;
}

// Each 64 x 64 picture is encoded once, and every bad row is derived from those encodings.
std::vector<BadInput> badInputs() {
  const TestPicture p = orvel_test::quadrantPicture(64, 64);
  const std::string png = orvel_test::encodePng(p, false);
  const std::string jpeg = orvel_test::encodeJpeg(p);
  const std::string tiff = orvel_test::encodeTiff(p, false);
  const std::string gif = threeFrameGif();
  const std::string bmp = orvel_test::encodeBmp(p, false);
  const std::string pnm = orvel_test::encodePnm(p);
  // In the BMP file layout, byte 10 holds the pixel data offset, 14 the info header size, 26 the
  // plane count, 28 the bits per pixel and 46 the colour table count. A negative height marks a
  // top-down bitmap, and that row must still hit the size limit.
  std::vector<BadInput> rows = {
      {"empty", "", ImageDecodeResult::NotAnImage},
      {"wrong_magic", "\x89PNX\r\n\x1a\n" + png.substr(8), ImageDecodeResult::NotAnImage},
      {"text", "just some text, not a picture", ImageDecodeResult::NotAnImage},
      {"png_truncated", cut(png, png.size() / 2), ImageDecodeResult::Corrupt},
      {"png_signature_only", cut(png, 8), ImageDecodeResult::Corrupt},
      {"jpeg_truncated", cut(jpeg, jpeg.size() / 2), ImageDecodeResult::Corrupt},
      {"jpeg_header_only", cut(jpeg, 4), ImageDecodeResult::Corrupt},
      {"tiff_truncated", cut(tiff, tiff.size() / 2), ImageDecodeResult::Corrupt},
      {"tiff_header_only", cut(tiff, 8), ImageDecodeResult::Corrupt},
      {"gif_header_only", cut(gif, 13), ImageDecodeResult::Corrupt},
      {"png_zero_width", orvel_test::withDeclaredSize(png, 0, 64), ImageDecodeResult::Corrupt},
      {"png_50000", orvel_test::withDeclaredSize(png, 50000, 50000), ImageDecodeResult::TooLarge},
      {"jpeg_50000", orvel_test::withDeclaredSize(jpeg, 50000, 50000), ImageDecodeResult::TooLarge},
      {"gif_50000", orvel_test::withDeclaredSize(gif, 50000, 50000), ImageDecodeResult::TooLarge},
      {"tiff_50000", orvel_test::withDeclaredSize(tiff, 50000, 50000), ImageDecodeResult::TooLarge},
      {"bmp_truncated", cut(bmp, bmp.size() / 2), ImageDecodeResult::Corrupt},
      {"bmp_header_only", cut(bmp, 20), ImageDecodeResult::Corrupt},
      {"bmp_zero_width", orvel_test::withDeclaredSize(bmp, 0, 64), ImageDecodeResult::Corrupt},
      {"bmp_50000", orvel_test::withDeclaredSize(bmp, 50000, 50000), ImageDecodeResult::TooLarge},
      {"bmp_top_down_50000", orvel_test::withDeclaredSize(bmp, 50000, -50000), ImageDecodeResult::TooLarge},
      // Header fields the loader sizes its buffers from: each is checked before it runs (the first made it
      // ask for 4 GiB).
      {"bmp_header_size_4gib", patched(bmp, 14, 0xFFFFFFD8u, 4), ImageDecodeResult::Corrupt},
      {"bmp_header_size_unknown", patched(bmp, 14, 41, 4), ImageDecodeResult::Corrupt},
      {"bmp_header_beyond_file", cut(patched(bmp, 14, 124, 4), 100), ImageDecodeResult::Corrupt},
      {"bmp_pixels_beyond_file", patched(bmp, 10, 0x7FFFFFFFu, 4), ImageDecodeResult::Corrupt},
      {"bmp_pixels_inside_header", patched(bmp, 10, 20, 4), ImageDecodeResult::Corrupt},
      {"bmp_colour_table_huge", patched(bmp, 46, 0x10000000u, 4), ImageDecodeResult::Corrupt},
      {"bmp_no_plane", patched(bmp, 26, 0, 2), ImageDecodeResult::Corrupt},
      {"bmp_depth_7", patched(bmp, 28, 7, 2), ImageDecodeResult::Corrupt},
      {"pnm_truncated", cut(pnm, pnm.size() / 2), ImageDecodeResult::Corrupt},
      {"pnm_no_size", "P6\n# only a comment\n", ImageDecodeResult::Corrupt},
      {"pnm_50000", orvel_test::withDeclaredSize(pnm, 50000, 50000), ImageDecodeResult::TooLarge},
      {"pnm_size_too_long", "P6 99999999999999 2 255\n", ImageDecodeResult::Corrupt},
  };
  return rows;
}

// Test names and messages show the row's name, not its bytes.
void PrintTo(const BadInput& row, std::ostream* out) {
  *out << row.name;
}

class ImageCodecsBadInput : public ::testing::TestWithParam<BadInput> {};

TEST_P(ImageCodecsBadInput, FailsCleanlyWithNoPixels) {
  DecodedImage image;
  // width is preset to a nonzero value, so the checks below prove that a failed decode resets the
  // output instead of leaving it untouched.
  image.width = 7;
  const BadInput& row = GetParam();
  EXPECT_EQ(decode(row.file, image), row.expected);
  EXPECT_TRUE(image.frames.empty());
  EXPECT_EQ(image.width, 0);
}

// The name generator uses each row's name, and googletest requires these to be unique and made
// only of letters, digits and underscores, which is why the rows use underscores.
INSTANTIATE_TEST_SUITE_P(Rows, ImageCodecsBadInput, ::testing::ValuesIn(badInputs()),
                         [](const ::testing::TestParamInfo<BadInput>& info) {
                           return std::string(info.param.name);
                         });

// The budget is charged for every frame: 3 frames of 4 x 2 cost 24 pixels, so 24 passes and 23
// fails. A failure leaves no partial animation behind.
TEST(ImageCodecs, ThePixelBudgetCountsEveryFrame) {
  const std::string gif = threeFrameGif();  // 3 frames of 4 x 2
  DecodedImage image;
  ImageDecodeOptions options;
  options.allFrames = true;
  options.pixelBudget = 24;
  EXPECT_EQ(decode(gif, image, options), ImageDecodeResult::Ok);
  options.pixelBudget = 23;
  EXPECT_EQ(decode(gif, image, options), ImageDecodeResult::TooLarge);
  EXPECT_TRUE(image.frames.empty());
  // allFrames is still set, and the single-frame 8 x 8 PNG costs 64 pixels against a budget of 63,
  // so single images face the same limit.
  options.pixelBudget = 8 * 8 - 1;
  EXPECT_EQ(decode(orvel_test::encodePng(orvel_test::solidPicture(8, 8, 1, 2, 3), false), image, options),
            ImageDecodeResult::TooLarge);
}

TEST(ImageCodecs, AnimationCutShortKeepsItsWholeFrames) {
  const std::string gif = threeFrameGif();
  DecodedImage whole;
  ImageDecodeOptions options;
  options.allFrames = true;
  ASSERT_EQ(decode(gif, whole, options), ImageDecodeResult::Ok);
  // Cut just before the trailer and a few bytes into the last frame.
  DecodedImage image;
  // Dropping only the one-byte GIF trailer still yields all three frames with Ok.
  ASSERT_EQ(decode(gif.substr(0, gif.size() - 1), image, options), ImageDecodeResult::Ok);
  EXPECT_EQ(image.frames.size(), 3u);
  // Six bytes reach into the last frame's data, so that frame is dropped, the first two are kept,
  // and the result is still Ok.
  ASSERT_EQ(decode(gif.substr(0, gif.size() - 6), image, options), ImageDecodeResult::Ok);
  EXPECT_EQ(image.frames.size(), 2u);
  // The kept frames must match a full decode byte for byte, not be partly decoded.
  EXPECT_EQ(image.frames[1].rgba, whole.frames[1].rgba);
}

TEST(ImageCodecs, JpegDecodesSmallerWhenAskedForLess) {
  const std::string jpeg = orvel_test::encodeJpeg(orvel_test::solidPicture(800, 600, 200, 100, 50));
  DecodedImage image;
  ImageDecodeOptions options;
  options.atLeastWidth = 128;
  options.atLeastHeight = 128;
  // The decoder picks the smallest scale that still meets both minimums: 800 x 600 at 1/2 is 400 x
  // 300 and at 1/4 is 200 x 150, both at least 128 x 128.
  ASSERT_EQ(decode(jpeg, image, options), ImageDecodeResult::Ok);
  EXPECT_EQ(image.frames[0].width, 200);  // 1/4: 1/8 would be 100 x 75
  EXPECT_EQ(image.frames[0].height, 150);
  // Scaling a solid colour should keep it, within 3 on the red channel.
  EXPECT_NEAR(pixelOf(image.frames[0], 50, 50)[0], 200, 3);
}

}  // namespace
