#pragma once
// ZRPcmFileCodec: what the WAV and AIFF codecs share. Such a file is one header followed by interleaved
// integer or float PCM; an open object either reads it from any frame or writes it in sequence. The
// derived class knows only its header.
//
// Writing goes straight to the file, without a stdio buffer, so the frames a writer counts are the
// frames the file holds: after a short write (full disk, size limit) the file is cut back to its last
// whole frame, later writes return 0, and the header is patched with what is really there.
//
// A writer keeps the header's sizes true while the file grows: after the samples of a write have reached
// the file, the sizes are patched to cover them (at most every kPatchEveryFrames frames, and after a
// short write), so a recording cut by a kill, a crash or a power loss is a valid file holding nearly all
// of its audio, and the header never claims more than the file holds. The patching runs on the thread
// that calls putSamples.
//
// WAV and AIFF sizes are 32-bit fields: a file whose sample data would pass about 4 GiB (6 h 45 min of
// 16-bit stereo at 44100 Hz) is finished at its limit, and the writing goes on in a new file named after
// the first with a number ("take.wav", "take (2).wav", "take (3).wav" ..., names already taken passed
// over), which the log says. Frame counters are 64-bit.
//
// Every file a writer makes is noted in the unfinished-recordings journal while it is written
// (ZRUnfinishedRecordings), so that a kill leaves nothing that the next start does not repair.
//
// A file left unfinished that way (its sample data is the file's last chunk but runs past the size the
// header gives) is read to its last whole frame, and repairFile writes the true sizes into its header.
// Behind sample data that a header covers, four bytes of printable text are taken for the next chunk's
// name (tags, cue lists), so a finished file with chunks after its samples is read as before.
//
// Failures are false or 0 results; nothing is logged.

#include <cstdint>
#include <cstdio>

#include "codecs/zr_codec_base.h"
#include "common/zr_engine_rate.h"

class ZRPcmFileCodec : public ZRCodecBase {
 public:
  // False when already open or the derived class refuses the name. writeMode creates the file with the
  // request's format; otherwise the file is read and its format written into the request.
  bool open(OpenStruct* request) override;
  // Readers: frames from frame pos of the sample data (-1: the current place); the whole frames read.
  int getSamples(char* dst, int frames, int pos) override;
  // Writers: appends frames frames; the whole frames that reached the file.
  int putSamples(const char* src, int frames) override;
  // Writer: the time written so far; reader: the sample data's length, or the time read so far where
  // the derived class counts time that way. 0 when closed.
  float getSeconds() override;
  void close() override;
  bool canOpenStream() override { return false; }

  // Writes the true sizes into the header of an unfinished file of this kind at path (see above); the
  // file is not otherwise touched. False when nothing was repaired (a finished file, another kind, a
  // file that cannot be opened for writing). Not while this object has a file open.
  bool repairFile(const ZRString& path);
  // Frames of the last repairFile that repaired a file.
  int64_t repairedFrames() const { return repairedFrames_; }

  // The most sample data one file may hold (the format's 32-bit limit when larger); tests make it small
  // instead of writing gigabytes.
  void setMaxDataBytes(uint64_t bytes) { maxDataBytes_ = bytes; }

  // Frames written between two patches of a growing file's header: a twentieth of a second at 44100 Hz.
  static constexpr int kPatchEveryFrames = kEngineFrameRate / 20;

 protected:
  // The largest header a derived class writes.
  static constexpr int kMaxHeaderBytes = 64;

  explicit ZRPcmFileCodec(int id);
  // Closes an open file without patching its header: a derived class closes in its own destructor,
  // while its patchSizes still exists.
  ~ZRPcmFileCodec() override;

  // Whether path names a file of this kind.
  virtual bool acceptsName(const ZRString& path) const = 0;
  // The header of a new file in format (bytes per frame already checked); returns its size in bytes.
  virtual int makeHeader(const TDSPAudioFormat& format, int bytesPerFrame, unsigned char* header) const = 0;
  // Checks the header of file (positioned at 0) and finds the sample data: format gets rate, channels
  // and both widths, dataStart the offset of the first sample and dataBytes the size the header gives.
  virtual bool parseHeader(FILE* file, TDSPAudioFormat* format, long* dataStart,
                           uint32_t* dataBytes) const = 0;
  // Writes the final sizes into the header of a written file.
  virtual void patchSizes(FILE* file, uint32_t frames, uint32_t dataBytes) const = 0;
  // Whether a reader's getSeconds counts the frames read so far instead of the file's length.
  virtual bool readerCountsTimeRead() const { return false; }

  // Writes four bytes at offset.
  static bool writeFieldAt(FILE* file, long offset, const unsigned char bytes[4]);

 private:
  bool openWriter(OpenStruct* request);
  // Makes a new file at path with the header of format_ and makes it the one written.
  bool createFile(const ZRString& path);
  // Finishes the full file and goes on in the next numbered one; false when it cannot be made.
  bool continueInNextFile();
  int64_t maxFramesPerFile() const;
  // Writes frames frames into the current file; the whole frames that reached it.
  int writeToFile(const char* src, int frames);
  bool openReader(OpenStruct* request);
  // After a short write: the whole frames the file holds (counted: what the writes reported), a partial
  // one at its end cut off.
  int64_t framesInFile(int64_t counted);
  // Patches the header to the frames counted and puts the file position back at the end.
  void patchHeaderNow();
  // The sample data's true size in bytes: the header's dataBytes, or, when the file was left unfinished,
  // what lies between dataStart and the file's end in whole frames.
  static uint64_t trueDataBytes(FILE* file, long dataStart, uint32_t dataBytes, int bytesPerFrame);

  FILE* file_ = nullptr;
  bool opened_ = false;
  bool writer_ = false;
  bool writeFailed_ = false;
  int bytesPerFrame_ = 1;
  // Writer: frames written; reader: frames read.
  int64_t framesCounted_ = 0;
  // Writer: frames the header covers.
  int64_t framesPatched_ = 0;
  int64_t repairedFrames_ = 0;
  // Writer: the path asked for, the file written now and its number (1 for the first).
  ZRString firstPath_;
  ZRString path_;
  int part_ = 1;
  uint64_t maxDataBytes_ = UINT64_MAX;
  int sampleRate_ = 0;
  long dataStart_ = 0;
  TDSPAudioFormat format_;
  // Reader: frame place of the file position, and the frames the sample data holds.
  int readPosition_ = 0;
  int dataFrames_ = 0;
};
