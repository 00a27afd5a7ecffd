/*
 * Builds test pictures as RGBA pixel buffers and encodes them into image files held in strings:
 * PNG, JPEG and TIFF through their libraries, BMP and PNM byte by byte, and GIF frames of palette
 * indexes through giflib. The picture encoders read rgba row by row, top row first, four bytes per
 * pixel, and drop alpha where the format or the flag leaves no room for it. withDeclaredSize takes
 * any of these files and overwrites only the width and height in its header, so a decoder sees a
 * size the pixel data do not match. TIFF alone goes through a temporary file.
 */
#include "support/image_fixtures.h"

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <stdlib.h>
#include <tiffio.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace orvel_test {

// The buffer holds width * height * 4 bytes, with the size computed in size_t so large pictures do
// not overflow int; a zero width or height leaves it empty.
TestPicture solidPicture(int width, int height, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  TestPicture p;
  p.width = width;
  p.height = height;
  p.rgba.resize(static_cast<size_t>(width) * height * 4);
  for (size_t i = 0; i < p.rgba.size(); i += 4) {
    p.rgba[i] = r;
    p.rgba[i + 1] = g;
    p.rgba[i + 2] = b;
    p.rgba[i + 3] = a;
  }
  return p;
}

TestPicture quadrantPicture(int width, int height, uint8_t alpha) {
  TestPicture p = solidPicture(width, height, 0, 0, 0, alpha);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* px = p.at(x, y);
      // The split is at width / 2 and height / 2 rounded down, so with width 5 columns 0 and 1 are
      // left and columns 2 to 4 are right.
      const bool right = x >= width / 2, bottom = y >= height / 2;
      px[0] = (!right && !bottom) || (right && bottom) ? 255 : 0;
      px[1] = (right && !bottom) || (right && bottom) ? 255 : 0;
      px[2] = (!right && bottom) || (right && bottom) ? 255 : 0;
    }
  }
  return p;
}

// Without alpha the fourth byte of each pixel is dropped into a packed RGB buffer, because
// PNG_FORMAT_RGB expects three bytes per pixel.
std::string encodePng(const TestPicture& picture, bool withAlpha) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(picture.width);
  image.height = static_cast<png_uint_32>(picture.height);
  image.format = withAlpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  std::vector<uint8_t> pixels;
  if (withAlpha) {
    pixels = picture.rgba;
  } else {
    for (size_t i = 0; i < picture.rgba.size(); i += 4)
      pixels.insert(pixels.end(), &picture.rgba[i], &picture.rgba[i] + 3);
  }
  png_alloc_size_t size = 0;
  // The first call, with no output buffer, only reports the encoded size in size; the second
  // writes into a string of that size, and a row stride of 0 lets libpng derive it from width and
  // format.
  png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
  std::string out(size, '\0');
  png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr);
  // Trims the string to the byte count the second call reports.
  out.resize(size);
  return out;
}

std::string encodeJpeg(const TestPicture& picture, int quality) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr errors;
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(picture.width);
  cinfo.image_height = static_cast<JDIMENSION>(picture.height);
  // JPEG holds no alpha, so only the first three bytes of each pixel are copied into row.
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<uint8_t> row(static_cast<size_t>(picture.width) * 3);
  while (cinfo.next_scanline < cinfo.image_height) {
    const uint8_t* src = picture.rgba.data() + static_cast<size_t>(cinfo.next_scanline) * picture.width * 4;
    for (int x = 0; x < picture.width; ++x) std::memcpy(&row[3 * x], src + 4 * x, 3);
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  // jpeg_mem_dest allocated buffer with malloc and grew it while compressing; the bytes are copied
  // into the string before buffer is released with free.
  std::string out(reinterpret_cast<char*>(buffer), size);
  jpeg_destroy_compress(&cinfo);
  free(buffer);
  return out;
}

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// libtiff writes through a file name here, so the file is made by mkstemp, its descriptor closed,
// and the name reopened by TIFFOpen; if mkstemp fails the result is an empty string.
std::string encodeTiff(const TestPicture& picture, bool withAlpha) {
  char path[] = "/tmp/orvel-tiff-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return std::string();
  close(fd);
  TIFF* tif = TIFFOpen(path, "w");
  const int channels = withAlpha ? 4 : 3;
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(picture.width));
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(picture.height));
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, channels);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  // One row per strip lets each TIFFWriteScanline call write a strip of its own, in row order.
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 1);
  if (withAlpha) {
    // Unassociated alpha means the colour samples are not premultiplied, matching the picture's
    // RGBA bytes as they stand.
    uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
  }
  std::vector<uint8_t> row(static_cast<size_t>(picture.width) * channels);
  for (int y = 0; y < picture.height; ++y) {
    const uint8_t* src = picture.rgba.data() + static_cast<size_t>(y) * picture.width * 4;
    // With three channels the memcpy takes R, G and B of each pixel and skips A; with four it
    // copies the pixel whole.
    for (int x = 0; x < picture.width; ++x) std::memcpy(&row[channels * x], src + 4 * x, channels);
    TIFFWriteScanline(tif, row.data(), static_cast<uint32_t>(y), 0);
  }
  TIFFClose(tif);
  std::string out = readAll(path);
  unlink(path);
  return out;
}

std::string encodeBmp(const TestPicture& picture, bool withAlpha) {
  // 24-bit rows bottom up, padded to 4 bytes; with alpha 32-bit rows and a header naming the four masks.
  const int bytes = withAlpha ? 4 : 3;
  // Rounds the row up to a multiple of 4 bytes: width 5 at 3 bytes is 15 bytes, giving (15 + 3) /
  // 4 * 4 = 18.
  const int rowSize = (picture.width * bytes + 3) / 4 * 4;
  const uint32_t header = withAlpha ? 108 : 40;  // BITMAPV4HEADER, BITMAPINFOHEADER
  const uint32_t offset = 14 + header;
  std::string out;
  // Appends v as n bytes, low byte first: put(0x12345678, 4) adds 78 56 34 12.
  auto put = [&out](uint32_t v, int n) {
    for (int i = 0; i < n; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
  };
  out += "BM";
  // File size: the 14-byte file header, the info header, and rowSize bytes for each row.
  put(offset + static_cast<uint32_t>(rowSize) * picture.height, 4);
  put(0, 4);
  put(offset, 4);
  put(header, 4);
  put(static_cast<uint32_t>(picture.width), 4);
  put(static_cast<uint32_t>(picture.height), 4);
  put(1, 2);
  put(8 * bytes, 2);
  put(withAlpha ? 3 : 0, 4);  // BI_BITFIELDS, BI_RGB
  put(static_cast<uint32_t>(rowSize) * picture.height, 4);
  put(2835, 4);
  put(2835, 4);
  put(0, 4);
  put(0, 4);
  if (withAlpha) {
    put(0x00ff0000, 4);
    put(0x0000ff00, 4);
    put(0x000000ff, 4);
    put(0xff000000, 4);
    put(0x73524742, 4);    // "sRGB"
    out.append(48, '\0');  // end points and gamma
  }
  // A positive height declares rows stored bottom up, so the last picture row is written first.
  for (int y = picture.height - 1; y >= 0; --y) {
    const uint8_t* src = picture.rgba.data() + static_cast<size_t>(y) * picture.width * 4;
    std::string row;
    for (int x = 0; x < picture.width; ++x) {
      const uint8_t* p = src + 4 * x;
      // Pixels are stored blue, green, red (then alpha), which with the little-endian masks above
      // puts red in the 0x00ff0000 bits.
      row.push_back(static_cast<char>(p[2]));
      row.push_back(static_cast<char>(p[1]));
      row.push_back(static_cast<char>(p[0]));
      if (withAlpha) row.push_back(static_cast<char>(p[3]));
    }
    row.resize(static_cast<size_t>(rowSize), '\0');
    out += row;
  }
  return out;
}

// Only the first three bytes of each pixel are written, at maxval 255; alpha is dropped.
std::string encodePnm(const TestPicture& picture) {
  std::string out = "P6\n# made by a test\n" + std::to_string(picture.width) + " " +
                    std::to_string(picture.height) + "\n255\n";
  for (size_t i = 0; i < picture.rgba.size(); i += 4)
    out.append(reinterpret_cast<const char*>(&picture.rgba[i]), 3);
  return out;
}

namespace {

// giflib's output callback: UserData is the string given to EGifOpen, and returning length reports
// every byte as written.
int gifWrite(GifFileType* gif, const GifByteType* data, int length) {
  static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(data), length);
  return length;
}

}  // namespace

// The colour count is palette.size() / 3, rounded down; all frames use this global table, since
// each frame's own map is nullptr.
std::string encodeGif(int canvasWidth, int canvasHeight, const std::vector<uint8_t>& palette,
                      const std::vector<TestGifFrame>& frames) {
  std::string out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, gifWrite, &error);
  const int colours = static_cast<int>(palette.size() / 3);
  std::vector<GifColorType> entries(colours);
  for (int i = 0; i < colours; ++i) entries[i] = {palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]};
  ColorMapObject* map = GifMakeMapObject(colours, entries.data());
  // Marks the file as GIF89, which the graphics control extension written before each frame needs.
  EGifSetGifVersion(gif, true);
  EGifPutScreenDesc(gif, canvasWidth, canvasHeight, 8, 0, map);
  for (const TestGifFrame& f : frames) {
    GraphicsControlBlock gcb;
    gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
    gcb.UserInputFlag = false;
    gcb.DelayTime = 10;
    // -1, the frame's default, is giflib's value for no transparent colour.
    gcb.TransparentColor = f.transparentIndex;
    GifByteType block[4];
    const size_t length = EGifGCBToExtension(&gcb, block);
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), block);
    // Rows are written top first, each f.width indexes long, starting at y * f.width in f.indexes;
    // the frame is not interlaced.
    EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, false, nullptr);
    for (int y = 0; y < f.height; ++y) {
      EGifPutLine(gif, const_cast<GifPixelType*>(f.indexes.data() + static_cast<size_t>(y) * f.width),
                  f.width);
    }
  }
  EGifCloseFile(gif, &error);
  GifFreeMapObject(map);
  return out;
}

namespace {

void putBigEndian16(std::string& s, size_t at, int v) {
  s[at] = static_cast<char>((v >> 8) & 0xff);
  s[at + 1] = static_cast<char>(v & 0xff);
}
void putBigEndian32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (24 - 8 * i)) & 0xff);
}
void putLittleEndian16(std::string& s, size_t at, int v) {
  s[at] = static_cast<char>(v & 0xff);
  s[at + 1] = static_cast<char>((v >> 8) & 0xff);
}
// Reads bytes bytes at at, lowest first: bytes 01 02 give 0x0201.
uint32_t littleEndian(const std::string& s, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(s[at + i]);
  return v;
}

}  // namespace

// Files of an unrecognised format are returned unchanged.
std::string withDeclaredSize(const std::string& file, int width, int height) {
  std::string s = file;
  if (s.compare(0, 4, "\x89PNG") == 0) {
    putBigEndian32(s, 16, static_cast<uint32_t>(width));
    putBigEndian32(s, 20, static_cast<uint32_t>(height));
    // In PNG the header chunk's data start at 16, after the 8-byte signature, length and type; its
    // CRC covers type plus 13 data bytes (17 from offset 12) and is stored at 29, so it is
    // recomputed to keep the file passing CRC checks.
    const uint32_t crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(s.data() + 12), 17));
    putBigEndian32(s, 29, crc);
  } else if (s.compare(0, 2, "\xff\xd8") == 0) {
    // Walks the JPEG segments after the start marker: each has a marker at i and a big-endian
    // length at i + 2 that counts itself but not the marker, so the next starts at i + 2 + length.
    for (size_t i = 2; i + 9 < s.size();) {
      const uint8_t marker = static_cast<uint8_t>(s[i + 1]);
      const size_t length = (static_cast<uint8_t>(s[i + 2]) << 8) | static_cast<uint8_t>(s[i + 3]);
      if (marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc) {
        // In a start-of-frame segment the precision byte is at i + 4, followed by height then
        // width, two bytes each.
        putBigEndian16(s, i + 5, height);
        putBigEndian16(s, i + 7, width);
        break;
      }
      i += 2 + length;
    }
  } else if (s.compare(0, 3, "GIF") == 0) {
    putLittleEndian16(s, 6, width);
    putLittleEndian16(s, 8, height);
    size_t i = 13;
    const uint8_t flags = static_cast<uint8_t>(s[10]);
    // When the global colour table flag is set, the table holds 2 << (flags & 7) entries of 3
    // bytes: flags & 7 = 7 gives 256 entries, 768 bytes.
    if (flags & 0x80) i += 3u * (2u << (flags & 7));
    // Skips each extension: introducer and label, then sub-blocks, each led by its size byte,
    // until the zero-size terminator.
    while (i < s.size() && s[i] == 0x21) {
      i += 2;
      while (i < s.size() && s[i] != 0) i += 1 + static_cast<uint8_t>(s[i]);
      ++i;
    }
    // Only the first image descriptor is changed; its width and height follow left and top at +5
    // and +7.
    if (i + 9 < s.size() && s[i] == 0x2c) {
      putLittleEndian16(s, i + 5, width);
      putLittleEndian16(s, i + 7, height);
    }
  } else if (s.compare(0, 2, "BM") == 0) {
    // In the BMP info header the width is at 18 and the height at 22, each four bytes, low byte
    // first.
    for (int b = 0; b < 4; ++b) {
      s[18 + b] = static_cast<char>((static_cast<uint32_t>(width) >> (8 * b)) & 0xff);
      s[22 + b] = static_cast<char>((static_cast<uint32_t>(height) >> (8 * b)) & 0xff);
    }
  } else if (s.compare(0, 3, "P6\n") == 0) {
    // The header's text ends after the third number's line; the pixel bytes follow unchanged.
    size_t at = 0;
    for (int lines = 0; lines < 4 && at != std::string::npos; ++lines) at = s.find('\n', at) + 1;
    // The header is rebuilt without the comment line, so the result can be shorter than the input.
    s = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n" + s.substr(at);
  } else if (s.compare(0, 4, std::string("II*\0", 4)) == 0) {
    // Only little-endian TIFF is handled: the first directory's offset is at 4, its entry count is
    // the two bytes there, and entries of 12 bytes follow.
    const size_t ifd = littleEndian(s, 4, 4);
    const int entries = static_cast<int>(littleEndian(s, ifd, 2));
    for (int e = 0; e < entries; ++e) {
      const size_t at = ifd + 2 + 12 * e;
      const uint32_t tag = littleEndian(s, at, 2);
      const uint32_t type = littleEndian(s, at + 2, 2);
      if (tag != 256 && tag != 257) continue;
      const uint32_t v = static_cast<uint32_t>(tag == 256 ? width : height);
      // Each entry holds its value at +8; type 3 (SHORT) takes two bytes there, any other type is
      // written as four.
      for (int b = 0; b < (type == 3 ? 2 : 4); ++b) s[at + 8 + b] = static_cast<char>((v >> (8 * b)) & 0xff);
    }
  }
  return s;
}

}  // namespace orvel_test
