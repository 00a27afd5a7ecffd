#include "codecs/zr_pcm_file_codec.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <string>

#include "codecs/zr_unfinished_recordings.h"
#include "common/zr_files.h"
#include "common/zr_logging.h"

namespace {

int bytesPerFrameOf(int channels, int bits) {
  return channels * ((bits + 7) / 8);
}

long long fileSizeOf(FILE* file) {
  struct stat st;
  const int fd = fileno(file);
  return fd >= 0 && fstat(fd, &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

}  // namespace

uint64_t ZRPcmFileCodec::trueDataBytes(FILE* file, long dataStart, uint32_t dataBytes, int bytesPerFrame) {
  const long long size = fileSizeOf(file);
  const long long statedEnd = static_cast<long long>(dataStart) + dataBytes + (dataBytes & 1);
  if (size < 0 || size <= statedEnd || bytesPerFrame < 1) return dataBytes;
  if (size - statedEnd >= 4) {
    // A chunk follows the samples when its name is four printable characters.
    unsigned char name[4];
    if (fseeko(file, static_cast<off_t>(statedEnd), SEEK_SET) != 0 || fread(name, 1, 4, file) != 4) {
      return dataBytes;
    }
    bool text = true;
    for (unsigned char c : name) text = text && c >= 0x20 && c < 0x7f;
    if (text) return dataBytes;
  }
  const uint64_t held = static_cast<uint64_t>(size - dataStart);
  return held - held % static_cast<uint64_t>(bytesPerFrame);
}

ZRPcmFileCodec::ZRPcmFileCodec(int id) : ZRCodecBase(id) {}

ZRPcmFileCodec::~ZRPcmFileCodec() {
  if (file_) fclose(file_);
}

bool ZRPcmFileCodec::writeFieldAt(FILE* file, long offset, const unsigned char bytes[4]) {
  return fseek(file, offset, SEEK_SET) == 0 && fwrite(bytes, 1, 4, file) == 4;
}

bool ZRPcmFileCodec::open(OpenStruct* request) {
  if (!request || opened_) return false;
  if (!acceptsName(request->path)) return false;
  return request->writeMode ? openWriter(request) : openReader(request);
}

bool ZRPcmFileCodec::openWriter(OpenStruct* request) {
  const TDSPAudioFormat& f = request->format;
  const int bits = f.bitsPerSample2;
  if (f.channels < 1 || bits < 8 || f.sampleRate < 1) return false;
  format_ = f;
  bytesPerFrame_ = bytesPerFrameOf(f.channels, bits);
  if (!createFile(request->path)) return false;
  writer_ = true;
  writeFailed_ = false;
  sampleRate_ = f.sampleRate;
  firstPath_ = request->path;
  part_ = 1;
  opened_ = true;
  return true;
}

bool ZRPcmFileCodec::createFile(const ZRString& path) {
  FILE* file = OpenFileFromZRString(path, "wb");
  if (!file) return false;
  unsigned char header[kMaxHeaderBytes] = {};
  const int headerBytes = makeHeader(format_, bytesPerFrame_, header);
  // Without a buffer the header is on disk at once (the file is a valid, empty recording before the
  // first samples), and every later write reports what the file took rather than what was buffered.
  if (setvbuf(file, nullptr, _IONBF, 0) != 0 ||
      fwrite(header, 1, static_cast<size_t>(headerBytes), file) != static_cast<size_t>(headerBytes)) {
    fclose(file);
    std::remove(path.utf8().c_str());
    return false;
  }
  file_ = file;
  path_ = path;
  dataStart_ = headerBytes;
  framesCounted_ = 0;
  framesPatched_ = 0;
  ZRUnfinishedRecordings::began(path);
  return true;
}

int64_t ZRPcmFileCodec::maxFramesPerFile() const {
  // The 32-bit size fields count the header's chunks as well; a margin of 64 bytes covers every header.
  const uint64_t limit = std::min<uint64_t>(maxDataBytes_, 0xffffffffu - 64);
  return static_cast<int64_t>(limit / static_cast<uint64_t>(bytesPerFrame_));
}

bool ZRPcmFileCodec::continueInNextFile() {
  patchHeaderNow();
  fclose(file_);
  file_ = nullptr;
  ZRUnfinishedRecordings::ended(path_);
  const ZRString finished = path_;
  // "take.wav" goes on in "take (2).wav", "take (3).wav" ...; a name already taken is passed over.
  const std::string first = firstPath_.utf8();
  const size_t slash = first.find_last_of('/');
  const size_t dot = first.find_last_of('.');
  const bool hasDot = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  const std::string stem = hasDot ? first.substr(0, dot) : first;
  const std::string ending = hasDot ? first.substr(dot) : std::string();
  std::string next;
  do {
    ++part_;
    next = stem + " (" + std::to_string(part_) + ")" + ending;
  } while (FileExists(next.c_str()) && part_ < 100000);
  if (!createFile(ZRString(next.c_str()))) {
    ZRLOG("recording: '%s' reached the size limit of its format and '%s' cannot be made: the recording ends",
          finished, next.c_str());
    return false;
  }
  ZRLOG("recording: '%s' reached the size limit of its format (4 GiB); the recording goes on in '%s'",
        finished, next.c_str());
  return true;
}

bool ZRPcmFileCodec::openReader(OpenStruct* request) {
  FILE* file = OpenFileFromZRString(request->path, "rb");
  if (!file) return false;
  TDSPAudioFormat f;
  long start = 0;
  uint32_t dataBytes = 0;
  bool ok = parseHeader(file, &f, &start, &dataBytes) && f.channels >= 1 && f.bitsPerSample2 >= 8 &&
            start >= 0 && start <= 0x7fffffffL;
  if (ok) {
    // Sample data claimed beyond the file's end (a cut file) counts what is there; sample data running
    // past what its header claims (a recording never closed) counts up to the file's end.
    const long long fileSize = fileSizeOf(file);
    uint64_t bytes = trueDataBytes(file, start, dataBytes, bytesPerFrameOf(f.channels, f.bitsPerSample2));
    if (fileSize >= start) bytes = std::min<uint64_t>(bytes, static_cast<uint64_t>(fileSize - start));
    dataBytes = static_cast<uint32_t>(std::min<uint64_t>(bytes, 0x7fffffffu));
    ok = fseek(file, start, SEEK_SET) == 0;
  }
  if (!ok) {
    fclose(file);
    return false;
  }
  file_ = file;
  writer_ = false;
  sampleRate_ = f.sampleRate;
  bytesPerFrame_ = bytesPerFrameOf(f.channels, f.bitsPerSample2);
  dataStart_ = start;
  dataFrames_ = static_cast<int>(dataBytes / static_cast<uint32_t>(bytesPerFrame_));
  readPosition_ = 0;
  framesCounted_ = 0;
  format_ = TDSPAudioFormat{f.sampleRate, f.channels, f.bitsPerSample2, f.bitsPerSample2, 0, dataFrames_};
  request->format = format_;
  opened_ = true;
  return true;
}

int ZRPcmFileCodec::getSamples(char* dst, int frames, int pos) {
  if (!opened_ || writer_ || !dst || frames <= 0) return 0;
  if (pos != -1) {
    if (pos < 0) return 0;
    readPosition_ = pos;
    if (fseek(file_, dataStart_ + static_cast<long>(pos) * bytesPerFrame_, SEEK_SET) != 0) return 0;
  }
  // Chunks behind the sample data (tags, cue lists) are not samples.
  const int want = std::min(frames, std::max(0, dataFrames_ - readPosition_));
  if (want == 0) return 0;
  const size_t got = fread(dst, 1, static_cast<size_t>(want) * bytesPerFrame_, file_);
  const int whole = static_cast<int>(got / static_cast<size_t>(bytesPerFrame_));
  readPosition_ += whole;
  framesCounted_ += whole;
  return whole;
}

int ZRPcmFileCodec::putSamples(const char* src, int frames) {
  if (!opened_ || !writer_ || writeFailed_ || !src || frames <= 0) return 0;
  int done = 0;
  while (done < frames && !writeFailed_) {
    // A file full to its format's size limit is finished, and the samples go on in the next one.
    if (framesCounted_ >= maxFramesPerFile() && !continueInNextFile()) {
      writeFailed_ = true;
      break;
    }
    const int n = static_cast<int>(std::min<int64_t>(frames - done, maxFramesPerFile() - framesCounted_));
    done += writeToFile(src + static_cast<size_t>(done) * static_cast<size_t>(bytesPerFrame_), n);
  }
  return done;
}

int ZRPcmFileCodec::writeToFile(const char* src, int frames) {
  const size_t bytes = static_cast<size_t>(frames) * static_cast<size_t>(bytesPerFrame_);
  const size_t put = fwrite(src, 1, bytes, file_);
  int whole = frames;
  if (put != bytes) {
    // The file cannot grow (full disk, size limit): it keeps the frames it took, and the recording ends.
    writeFailed_ = true;
    const int64_t held = framesCounted_ + static_cast<int64_t>(put / bytesPerFrame_);
    whole = static_cast<int>(std::clamp<int64_t>(framesInFile(held) - framesCounted_, 0, frames));
  }
  framesCounted_ += whole;
  if (writeFailed_ || framesCounted_ - framesPatched_ >= kPatchEveryFrames) patchHeaderNow();
  return whole;
}

void ZRPcmFileCodec::patchHeaderNow() {
  // The sizes cover only frames already in the file: the samples went first.
  const uint64_t frames = static_cast<uint64_t>(framesCounted_);
  patchSizes(file_, static_cast<uint32_t>(frames),
             static_cast<uint32_t>(frames * static_cast<uint64_t>(bytesPerFrame_)));
  fseeko(file_, 0, SEEK_END);
  framesPatched_ = framesCounted_;
}

bool ZRPcmFileCodec::repairFile(const ZRString& path) {
  if (opened_ || !acceptsName(path)) return false;
  FILE* file = OpenFileFromZRString(path, "r+b");
  if (!file) return false;
  TDSPAudioFormat f;
  long start = 0;
  uint32_t dataBytes = 0;
  bool repaired = false;
  if (parseHeader(file, &f, &start, &dataBytes) && f.channels >= 1 && f.bitsPerSample2 >= 8 && start > 0) {
    const int bytesPerFrame = bytesPerFrameOf(f.channels, f.bitsPerSample2);
    const uint64_t bytes = trueDataBytes(file, start, dataBytes, bytesPerFrame);
    if (bytes != dataBytes && bytes <= 0xffffffffu - static_cast<uint64_t>(start)) {
      repairedFrames_ = static_cast<int64_t>(bytes / static_cast<uint64_t>(bytesPerFrame));
      patchSizes(file, static_cast<uint32_t>(repairedFrames_), static_cast<uint32_t>(bytes));
      repaired = fflush(file) == 0;
    }
  }
  fclose(file);
  return repaired;
}

int64_t ZRPcmFileCodec::framesInFile(int64_t counted) {
  const int fd = fileno(file_);
  struct stat st;
  // A regular file says itself how much it holds; for anything else the writes' own count stands.
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return counted;
  const long long bytes = std::max<long long>(0, static_cast<long long>(st.st_size) - dataStart_);
  const long long frames = bytes / bytesPerFrame_;
  // A partial frame at the end would be read as the start of a following chunk.
  if (frames * bytesPerFrame_ != bytes &&
      ftruncate(fd, static_cast<off_t>(dataStart_ + frames * bytesPerFrame_)) != 0) {
    // Left in place it lies outside the sizes patched at close, so readers still stop before it.
  }
  return frames;
}

float ZRPcmFileCodec::getSeconds() {
  if (!opened_ || sampleRate_ <= 0) return 0.0f;
  const int64_t frames = (writer_ || readerCountsTimeRead()) ? framesCounted_ : format_.totalFrames;
  return static_cast<float>(frames) / static_cast<float>(sampleRate_);
}

void ZRPcmFileCodec::close() {
  if (file_) {
    if (writer_) patchHeaderNow();
    fclose(file_);
    file_ = nullptr;
    if (writer_) ZRUnfinishedRecordings::ended(path_);
  }
  opened_ = false;
  writer_ = false;
  writeFailed_ = false;
  bytesPerFrame_ = 1;
  framesCounted_ = 0;
  framesPatched_ = 0;
  readPosition_ = 0;
  dataFrames_ = 0;
}
