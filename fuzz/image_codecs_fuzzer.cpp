// Pictures as the image readers take them (covers, overlays, skin pictures, plug-in icons): whatever the
// bytes, reading ends with a result. An accepted picture has frames whose pixel memory matches their size,
// all of them together within the pixel budget; a refusal leaves no frame and no size behind.
//
// The first byte picks the options: every frame of an animation or the first, the pixel budget (small, so
// that memory stays bounded whatever size a file declares), and a JPEG's smaller decoding.

#include <cstdint>

#include "fuzz_support.h"
#include "platform/graphics/image_codecs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  orvel_fuzz::FuzzInput input(data, size);
  const uint8_t choice = input.byte();
  ImageDecodeOptions options;
  options.allFrames = (choice & 1) != 0;
  options.pixelBudget = int64_t{1} << (12 + ((choice >> 1) & 7));  // 4 Ki to 512 Ki pixels
  if ((choice & 0x80) != 0) {
    options.atLeastWidth = 16;
    options.atLeastHeight = 16;
  }
  DecodedImage image;
  const ImageDecodeResult result = decodeImage(input.data(), input.size(), options, image);
  if (result != ImageDecodeResult::Ok) {
    orvel_fuzz::fuzzCheck(image.frames.empty() && image.width == 0 && image.height == 0,
                          "a refused picture left frames or a size behind");
    return 0;
  }
  orvel_fuzz::fuzzCheck(!image.frames.empty(), "an accepted picture has no frame");
  orvel_fuzz::fuzzCheck(image.width > 0 && image.height > 0, "an accepted picture has no size");
  int64_t pixels = 0;
  for (const DecodedImageFrame& frame : image.frames) {
    orvel_fuzz::fuzzCheck(frame.width > 0 && frame.height > 0, "a frame has no size");
    const int64_t area = int64_t{frame.width} * frame.height;
    orvel_fuzz::fuzzCheck(frame.rgba.size() == static_cast<size_t>(area) * 4,
                          "a frame's pixel memory does not match its size");
    pixels += area;
  }
  orvel_fuzz::fuzzCheck(pixels <= options.pixelBudget, "the frames exceed the pixel budget");
  return 0;
}
