#pragma once
// Karaoke zip packages as the master codec uses them: a package is extracted when a player opens it and
// what the extraction wrote is deleted when the player closes it.
//
// Every package gets a private folder of its own, made fresh (mode 0700) under the unpack root (the
// system's temporary folder unless set), outside every folder the user keeps files in: a member named
// like one of the user's samples can neither overwrite it nor take it along when the package goes, and
// releasing a package removes only that private folder, which holds nothing but what the extraction
// wrote there.
//
// Several players may have the same package open (the deck and the headphone preview, for example):
// the extraction is shared and counted, and the folder is removed only at the last close, so that no
// player deletes (or overwrites) the files another one is still reading. Extractions take turns.
//
// installKaraokeSupport() puts the picture decoder (ZRDecoderVideo) and both zip extractors
// (minizip first, the streaming extractor when that fails) into every master codec made afterwards;
// the application calls it once at start-up.
//
// Threads: every operation may be called from any thread; one lock serialises them.

#include <string>

#include "codecs/zr_master_codec.h"
#include "common/zr_string.h"

class ZRKaraokePackages {
 public:
  // One more user of the package zipPath: extracts it into a new private folder with primary, then
  // fallback when primary fails (either may be null), unless it is already extracted for another user.
  // Returns the path of the extracted .cdg (the private folder, a '/' and the reported name), or an
  // empty path when no private folder could be made or the package reported no .cdg (its folder is
  // then removed again at once).
  static ZRString acquire(const ZRString& zipPath, ZRZipCdgExtractor primary, ZRZipCdgExtractor fallback);
  // One user less of the package whose .cdg is cdgPath; at the last user its private folder is removed
  // with everything the extraction wrote into it. A path no package is registered for deletes nothing.
  static void release(const ZRString& cdgPath);
  // Removes the private folders under the unpack root that a run which has ended left behind (killed
  // before it could release its packages): only folders of this user whose process no longer exists.
  // The application calls it once at start-up.
  static void removeLeftoversOfEndedRuns();
  // Users of the package whose .cdg is cdgPath (0 when none).
  static int users(const ZRString& cdgPath);
  // The folder the private folders are made in; empty (the default) means the system's temporary folder.
  static void setUnpackRoot(const ZRString& folder);
};

// The two extractors in the master codec's form (cdgName: ZRMasterCodec::kCdgNameBytes bytes; a longer
// name is not reported, so the open fails cleanly).
int zipCdgExtractWithMinizip(char* zipPath, char* targetFolder, unsigned overwrite, char* cdgName);
int zipCdgExtractStreaming(char* zipPath, char* targetFolder, unsigned overwrite, char* cdgName);

// Installs the picture decoder factory and the zip extractors into the master codec.
void installKaraokeSupport();
