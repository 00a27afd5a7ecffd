/*
 * Cuts a rectangle out of an RGB screenshot and saves images as 8-bit RGB PNGs through libpng,
 * writing one row at a time straight from the image's buffer.
 */
#include "xwd_image.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace orvel_e2e {

RgbImage crop(const RgbImage& image, int x, int y, int width, int height) {
  const int x0 = std::clamp(x, 0, image.width), y0 = std::clamp(y, 0, image.height);
  // Using x0 and y0 as the lower bounds keeps sizes non-negative. In a 100-wide image, x 90 with
  // width 20 gives columns 90 to 100 (10 wide), x -5 with width 10 gives 0 to 5, and x 150 gives
  // an empty image.
  const int x1 = std::clamp(x + width, x0, image.width), y1 = std::clamp(y + height, y0, image.height);
  RgbImage out;
  out.width = x1 - x0;
  out.height = y1 - y0;
  out.rgb.reserve(static_cast<size_t>(out.width) * out.height * 3);
  for (int row = y0; row < y1; ++row) {
    const uint8_t* from = image.pixel(x0, row);
    out.rgb.insert(out.rgb.end(), from, from + static_cast<size_t>(out.width) * 3);
  }
  return out;
}

bool writePng(const std::string& path, const RgbImage& image) {
  // A PNG needs positive dimensions, so an empty crop writes nothing and returns false.
  if (image.width <= 0 || image.height <= 0) return false;
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  // libpng reports errors by a longjmp back to this setjmp. Both that path and a failed allocation
  // free the structs and close the file.
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < image.height; ++y) {
    png_write_row(png, const_cast<png_bytep>(image.pixel(0, y)));
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  // The close result counts, since buffered bytes are written at close.
  return std::fclose(file) == 0;
}

}  // namespace orvel_e2e
