// The deck's audio output and transport: GetSamples on the audio thread (the
// variable-speed reader with its speed ramps, brake, fade-out and key lock)
// and the setters the user-interface side calls.
//
// The state, and which thread reads and writes what, is in sound_source_output.h.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "codecs/zr_master_codec.h"
#include "common/zr_engine_rate.h"
#include "dsp/engine/sound_source.h"

namespace {

// Steady-clock nanoseconds, so a change to the wall clock cannot move the stamp that GetSamples
// leaves and GetCurrentPosSmoothed extrapolates from.
int64_t nowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

// ---------------------------------------------------------------------------
// Transport

void CSoundSource::PlayPause(int mode) {
  // Play pressed while CUE is held for a preview: the deck keeps playing
  // when CUE is released.
  if (playSwallow.load() && playing.load(std::memory_order_acquire)) {
    // The press only clears the swallow flag and leaves the deck playing; the next press toggles
    // as usual.
    playSwallow.store(0);
    return;
  }
  // Passing false sends any streaming-service event through queuePlayEvent, not through the audio
  // thread's own producer.
  setPlaying(mode, false);
}

void CSoundSource::setPlaying(int mode, bool audioThread) {
  const int was = playing.load(std::memory_order_acquire);
  // -1 toggles, any other non-zero mode plays and 0 pauses; for example, was 1 with mode -1 gives
  // 0.
  const int now = mode == -1 ? (was ? 0 : 1) : (mode ? 1 : 0);
  playing.store(now, std::memory_order_release);
  if (now) {
    // Starting play drops the cue-move arming that beginBuffer sets after a paused scratch;
    // pausing leaves jog scratch mode.
    cueSetArmed.store(0);
  } else {
    jogScratchMode.store(0);
  }
  // Only a real change is reported, so asking a playing deck to play neither queues an event nor
  // calls the hook.
  if (was != now) reportPlayStatus(now, audioThread);
}

void CSoundSource::PlayStatusChanged(int on) {
  reportPlayStatus(on, false);
}

void CSoundSource::reportPlayStatus(int on, bool audioThread) {
  int code = on ? 1 : 0;
  // The exchange gives code 2 only to the first play after firstPlayReported was cleared; every
  // later play reports 1.
  if (on && !firstPlayReported.exchange(1, std::memory_order_acq_rel)) code = 2;
  // Only a track that came with a streaming-service request reports to the service: type 0 for
  // play or 1 for pause, at the rounded frame.
  if (requestHasStream.load(std::memory_order_acquire)) {
    const int at = static_cast<int>(lrint(playPosition.load(std::memory_order_relaxed)));
    // On the audio thread the pre-made producer is used so that queuing never allocates.
    if (audioThread) {
      queuePlayEventFromAudio(on ? 0 : 1, at, -1);
    } else {
      queuePlayEvent(on ? 0 : 1, at, -1);
    }
  }
  // The hook is loaded once into a local, so a concurrent clear cannot leave a null pointer
  // between the test and the call.
  if (const NotifyHook hook = playStateHook.load(std::memory_order_acquire)) {
    hook(static_cast<unsigned long>(code), this);
  }
}

// The target waits until beginBuffer swaps it for -1 at the next buffer; of two calls before that
// buffer, only the later one takes effect.
void CSoundSource::SetPositionAsync(double frames) {
  asyncPosition.store(frames, std::memory_order_release);
  positionRequests.fetch_add(1, std::memory_order_acq_rel);
}

void CSoundSource::announceSeek(double frames) {
  announceSeekFrom(playPosition.load(std::memory_order_relaxed), frames);
}

void CSoundSource::announceSeekFrom(double from, double to) {
  // Moves of at most one frame are not announced; for example, 1000.4 to 1001.2 (0.8) announces
  // nothing.
  if (std::fabs(from - to) <= 1.0) return;
  codec->announceSeekToSample(static_cast<int>(lrint(to)), loop.active);
  if (requestHasStream.load(std::memory_order_acquire) && playing.load(std::memory_order_acquire)) {
    // Seeks reach the service only while a streamed track plays, as type 2 with both ends rounded,
    // through the audio thread's producer.
    queuePlayEventFromAudio(2, static_cast<int>(lrint(from)), static_cast<int>(lrint(to)));
  }
}

void CSoundSource::SetDirection(int dir) {
  // A direction change on a playing streamed track is reported as a pause and then a play at the
  // same frame.
  if (dir != direction.load(std::memory_order_relaxed) && requestHasStream.load(std::memory_order_acquire) &&
      playing.load(std::memory_order_acquire)) {
    const int at = static_cast<int>(lrint(playPosition.load(std::memory_order_relaxed)));
    queuePlayEvent(1, at, -1);
    queuePlayEvent(0, at, -1);
  }
  if (dir != direction.load(std::memory_order_relaxed)) alwaysInSync.store(false);
  direction.store(dir, std::memory_order_relaxed);
  applyNominalSpeed();
}

void CSoundSource::SetPitch(int value) {
  pitch.store(value, std::memory_order_relaxed);
  applyNominalSpeed();
}

void CSoundSource::applyNominalSpeed() {
  // Speed is direction × (1 + pitch/10000): pitch 800 forward gives 1.08, and reversed gives
  // -1.08.
  const double speed =
      direction.load(std::memory_order_relaxed) * (1.0 + pitch.load(std::memory_order_relaxed) / 10000.0);
  nominalSpeed.store(speed, std::memory_order_relaxed);
  // While scratching, only nominalSpeed changes; the desired speed stays with the scratch.
  // Otherwise clearing the ramp flag makes the reader use its ordinary ease toward the new speed.
  if (!scratching.load(std::memory_order_relaxed)) {
    speedRampActive.store(0.0f, std::memory_order_relaxed);
    desiredSpeed.store(speed, std::memory_order_release);
    lookAheadSpeed.store(speed, std::memory_order_relaxed);
  }
}

// Sets the target without touching nominalSpeed or the ramp flag; the reader eases toward it frame
// by frame.
void CSoundSource::SetSpeed(double speed) {
  desiredSpeed.store(speed, std::memory_order_release);
  lookAheadSpeed.store(speed, std::memory_order_relaxed);
}

void CDeckTransport::SetBrake(int on) {
  brake.store(on, std::memory_order_release);
  // Releasing the brake restores the nominal speed as the target; while the brake is on, the
  // reader itself sets the target to 0 on every frame.
  if (!on) {
    speedRampActive.store(0.0f, std::memory_order_relaxed);
    desiredSpeed.store(nominalSpeed.load(std::memory_order_relaxed), std::memory_order_release);
  }
}

int CSoundSource::GetCurrentPos() {
  // floor keeps fractional positions in the frame they lie in; for example, -0.5 reports -1.
  return static_cast<int>(std::floor(playPosition.load(std::memory_order_relaxed)));
}

int CSoundSource::GetLength() {
  // While no track is open the length is 0, whatever lengthFrames holds.
  return opened.load(std::memory_order_acquire) ? lengthFrames.load(std::memory_order_acquire) : 0;
}

int CSoundSource::GetCurrentPosSmoothed() {
  double position = playPosition.load(std::memory_order_relaxed);
  if (playing.load(std::memory_order_acquire)) {
    // Extrapolates from the end of the last buffer: elapsed ms × 44.1 frames per ms × speed, so 10
    // ms at speed 1 adds 441 frames.
    const double elapsedMs = (nowNs() - bufferClockNs.load(std::memory_order_relaxed)) / 1e6;
    position += elapsedMs * 44.1 * currentSpeed.load(std::memory_order_relaxed);
  }
  const double length = lengthFrames.load(std::memory_order_acquire);
  // The result is clamped to [0, length], so it is 0 while the length is 0.
  return static_cast<int>(lrint(std::clamp(position, 0.0, std::max(0.0, length))));
}

void CSoundSource::SetEqGainValues(float low, float mid, float high, float gain) {
  // Nothing is stored unless a track is open and ready; a value of -100 or below leaves that field
  // unchanged.
  if (!opened.load(std::memory_order_acquire) || !trackReady.load(std::memory_order_acquire)) return;
  std::lock_guard<std::mutex> guard(detailsLock);
  if (low > -100) currentSong_Details.eqLow = low;
  if (mid > -100) currentSong_Details.eqMid = mid;
  if (high > -100) currentSong_Details.eqHigh = high;
  if (gain > -100) {
    currentSong_Details.pgain = gain;
    // A gain written here also marks the stored gain valid, so GetEqGainValues returns it from
    // then on.
    currentSong_Details.pgainValid = true;
  }
}

void CSoundSource::GetAudioData(float* out, int start, int frames) {
  const int length = lengthFrames.load(std::memory_order_acquire);
  for (int k = 0; k < frames; ++k) {
    float left = 0.0f, right = 0.0f;
    if (length > 0) {
      // Frames wrap modulo the length into [0, length): with length 1000, start -3 reads frame
      // 997. Undecoded blocks, or a length of 0, give silence.
      long frame = (static_cast<long>(start) + k) % length;
      if (frame < 0) frame += length;
      readFrame(frame, left, right);
    }
    out[2 * k] = left;
    out[2 * k + 1] = right;
  }
}

// ---------------------------------------------------------------------------
// Audio thread

void CSoundSource::GetSamplesShort(short* buffer, int frames) {
  // This path only ever writes silence.
  if (buffer && frames > 0) std::memset(buffer, 0, sizeof(short) * 2 * static_cast<size_t>(frames));
}

void CSoundSource::GetSamples(float* buffer, int frames) {
  if (!buffer || frames <= 0) return;
  // The seq_cst store before the seq_cst load of opened means a closing thread either sees
  // audioInside raised and waits, or this buffer already sees the track closed.
  audioInside.store(1, std::memory_order_seq_cst);
  // Buffers longer than kMaxFramesPerBuffer are silenced rather than rendered.
  if (frames > kMaxFramesPerBuffer || !opened.load(std::memory_order_seq_cst)) {
    std::memset(buffer, 0, sizeof(float) * 2 * static_cast<size_t>(frames));
  } else {
    // Only an open track's frames count towards its played report, and only an open track starts by
    // auto-play: a deck left empty (a failed load, an unload) neither reports nor plays.
    if (playing.load(std::memory_order_acquire)) playedFrames.fetch_add(frames, std::memory_order_relaxed);
    // The timer counts seconds of rendered audio, and a negative value means off. Since
    // kBlockFrames equals the engine rate and kMaxTrackFrames is 18000 blocks less one frame, that
    // rate is 44100; 512-frame buffers therefore start play after about 56 buffers (0.65 s).
    float timer = autoPlayTimer.load(std::memory_order_acquire);
    if (timer >= 0.0f) {
      timer += static_cast<float>(frames) / static_cast<float>(kEngineFrameRate);
      if (timer >= 0.65f) {
        autoPlayTimer.store(-1.0f, std::memory_order_release);
        // Passing true makes the play event use the audio producer; the hook is then called on the
        // audio thread.
        setPlaying(1, true);
      } else {
        autoPlayTimer.store(timer, std::memory_order_release);
      }
    }
    // The path is chosen before the buffer's requests are taken up: a cue
    // return, for one, always plays through the variable-speed reader.
    const bool enabled = lookAheadOn();
    const int path = enabled && lookAheadPathWanted() && lookAheadCovers(frames) ? 1 : 0;
    beginBuffer();
    // A negative last path means no earlier buffer has chosen one, so the first buffer never
    // crossfades.
    if (lookAheadLastPath >= 0 && path != lookAheadLastPath) {
      // Both paths render; the outgoing one without moving the position, and
      // the result crossfades linearly over the first 44 frames.
      const int n = std::min(frames, 44);
      float* outgoing = pathSwitchBuffer.get();
      if (path == 1) {
        // Entering look-ahead: the variable-speed reader renders dry, with its state put back, so
        // the look-ahead path moves the position alone. Leaving it: look-ahead renders without
        // moving, then the reader plays the buffer.
        renderVariableSpeedDry(outgoing, n);
        renderLookAhead(buffer, frames, true);
      } else {
        renderLookAhead(outgoing, n, false);
        renderVariableSpeed(buffer, frames);
      }
      for (int k = 0; k < n; ++k) {
        // w = (k+1)/(n+1); with n = 44 it runs from 1/45 to 44/45, so neither end is purely one
        // path.
        const float w = static_cast<float>(k + 1) / static_cast<float>(n + 1);
        buffer[2 * k] = outgoing[2 * k] * (1.0f - w) + buffer[2 * k] * w;
        buffer[2 * k + 1] = outgoing[2 * k + 1] * (1.0f - w) + buffer[2 * k + 1] * w;
      }
    } else if (path == 1) {
      renderLookAhead(buffer, frames, true);
    } else {
      renderVariableSpeed(buffer, frames);
    }
    lookAheadLastPath = path;
    if (path == 0 && lookAheadPrevious >= 0) {
      // Off the look-ahead path: "SC-dsp" may prepare either buffer.
      lookAheadPrevious = -1;
      lookAheadInUse.store(0);
    }
    // Loop changes made during the buffer are published once, at its end.
    if (loopDirty) publishLoop();
  }
  // Stamped for silent buffers too, since GetCurrentPosSmoothed extrapolates from this time.
  bufferClockNs.store(nowNs(), std::memory_order_relaxed);
  audioInside.store(0, std::memory_order_seq_cst);
}

void CSoundSource::beginBuffer() {
  const float beat = GetCurrentBeatSize();
  // Without a beat size, 22050 frames are used.
  bufferBeatSize = beat > 0 ? beat : 22050.0;
  double position = playPosition.load(std::memory_order_relaxed);
  // The cue return is taken before the seek, so a pending seek still decides the final position.
  if (cueReturnRequest.exchange(0, std::memory_order_acq_rel)) cueReturn(position);
  // Swapping in -1 takes the request up exactly once; a negative value means none, so no seek to a
  // negative frame can be asked for.
  const double seek = asyncPosition.exchange(-1.0, std::memory_order_acq_rel);
  if (seek >= 0) {
    announceSeekFrom(position, seek);
    position = seek;
  }
  // After the seek: a loop asked for is placed where the deck now is.
  runCommands(position);
  // A deck scratched while it was paused: the next CUE away from the cue
  // point moves the cue there.
  if (scratching.load(std::memory_order_relaxed) && !playingBeforeScratch.load(std::memory_order_relaxed)) {
    cueSetArmed.store(1);
  }
  // The position is written back once, after the cue return, the seek and the commands.
  playPosition.store(position, std::memory_order_relaxed);
}

// Renders the first frames of the variable-speed reader and puts back every
// bit of reader state it moved, so that the other path can carry on.
void CSoundSource::renderVariableSpeedDry(float* buffer, int frames) {
  const double position = playPosition.load(std::memory_order_relaxed);
  const double speed = currentSpeed.load(std::memory_order_relaxed);
  const double last = lastDesiredSpeed, step = speedStep;
  const int level = outputLevel;
  const float left = lastSampleLeft, right = lastSampleRight;
  const int counter = keyLockCounter, jump = keyLockJump, correction = keyLockCorrection;
  const int best = keyLockBestOffset, published = keyLockJumpPublished.load(std::memory_order_relaxed);
  const TLoopInfo loopBefore = loop;
  const bool dirty = loopDirty;
  const double slipBefore = slipPosition;
  // This render moves the position, speed, ramp step, output level, held samples, key-lock
  // counters, loop and slip position; every one is saved above and restored below.
  renderVariableSpeed(buffer, frames);
  slipPosition = slipBefore;
  playPosition.store(position, std::memory_order_relaxed);
  currentSpeed.store(speed, std::memory_order_relaxed);
  lastDesiredSpeed = last;
  speedStep = step;
  outputLevel = level;
  lastSampleLeft = left;
  lastSampleRight = right;
  keyLockCounter = counter;
  keyLockJump = jump;
  keyLockCorrection = correction;
  keyLockBestOffset = best;
  keyLockJumpPublished.store(published, std::memory_order_relaxed);
  loop = loopBefore;
  loopDirty = dirty;
}

void CSoundSource::readFrame(long frame, float& left, float& right) const {
  left = right = 0.0f;
  // A negative frame, a frame past the last possible block, or a block not yet decoded reads as
  // silence. Frame 88200 is block 2, offset 0, as interleaved 16-bit samples scaled by
  // kSampleScale.
  if (frame < 0 || frame >= static_cast<long>(kMaxBlocks) * kBlockFrames) return;
  const ZRAudioBlock* block = blocks[frame / kBlockFrames].load(std::memory_order_acquire);
  if (!block) return;
  const int16_t* s = block->samples + 2 * (frame % kBlockFrames);
  left = s[0] * kSampleScale;
  right = s[1] * kSampleScale;
}

void CSoundSource::readFrameWrapped(long frame, int length, float& left, float& right) const {
  // length must be positive. Negative frames mirror rather than wrap: -1 with length 1000 reads
  // frame 1, and 1000 reads frame 0.
  readFrame(std::labs(frame % length), left, right);
}

void CSoundSource::readJumpFrame(long frame, int length, float& left, float& right) const {
  // A non-negative remainder is read directly, and a negative one within a block is mirrored (-5
  // reads 5). Further back reads silence: -50000 is past 44100.
  const long r = frame % length;
  if (r >= 0) {
    readFrame(r, left, right);
  } else if (-r < kBlockFrames) {
    readFrame(-r, left, right);
  } else {
    left = right = 0.0f;
  }
}

int CSoundSource::levelFor(double speed, bool withTimecode) const {
  // Scratching, braking, |speed| ≤ 0.6 or timecode (when asked) scale the level by min(1,
  // |speed|), so speed 0.3 gives 30% of full. Otherwise the level stays full.
  if (scratching.load(std::memory_order_relaxed) || brake.load(std::memory_order_relaxed) ||
      std::fabs(speed) <= 0.6 || (withTimecode && timecodeMode.load(std::memory_order_relaxed))) {
    return static_cast<int>(lrint(std::min(1.0, std::fabs(speed)) * kFullOutputLevel));
  }
  return kFullOutputLevel;
}

bool CSoundSource::neighbourhoodDecoded(double position, double speed, int frames) const {
  const int length = lengthFrames.load(std::memory_order_acquire);
  const int count = blockCount.load(std::memory_order_acquire);
  if (length <= 0 || count <= 0) return false;
  // The reach covers the buffer plus 10 frames at this speed: 512 frames at 1.5 reach 783 frames
  // either way. Every block from first to last must already be decoded.
  const double reach = std::fabs((frames + 10) * speed);
  const long lo = std::clamp(lrint(position - reach), 0L, static_cast<long>(length - 1));
  const long hi = std::clamp(lrint(position + reach), 0L, static_cast<long>(length - 1));
  const int first = static_cast<int>(lo / kBlockFrames);
  const int last = std::min(static_cast<int>(hi / kBlockFrames), count - 1);
  for (int b = first; b <= last; ++b) {
    if (!blocks[b].load(std::memory_order_acquire)) return false;
  }
  return true;
}

// The variable-speed reader. The cue return and the pending seek were taken
// up by beginBuffer.
void CSoundSource::renderVariableSpeed(float* buffer, int frames) {
  const int length = lengthFrames.load(std::memory_order_acquire);
  double position = playPosition.load(std::memory_order_relaxed);
  double speed = currentSpeed.load(std::memory_order_relaxed);

  // A deck pushed back past the start resumes forward.
  if (position <= 0 && speed < 0 && direction.load(std::memory_order_relaxed) > 0) speed = lastDesiredSpeed;

  const bool loadPending = loadFlag.load(std::memory_order_acquire) & 1;
  // While a load is pending or a needed block is missing, the buffer is silent. A playing, ready
  // deck still advances, so it keeps time, and "SC-dsp" is asked to wake the streaming thread.
  if (loadPending || !neighbourhoodDecoded(position, speed, frames)) {
    std::memset(buffer, 0, sizeof(float) * 2 * static_cast<size_t>(frames));
    lastSampleLeft = lastSampleRight = 0.0f;
    if (playing.load(std::memory_order_acquire) && !loadPending &&
        trackReady.load(std::memory_order_acquire) && !stopNow.load(std::memory_order_relaxed)) {
      position += frames * speed;
      if (slipActive) slipPosition += frames * speed / slipSpeedRatio.load(std::memory_order_relaxed);
    }
    playPosition.store(position, std::memory_order_relaxed);
    currentSpeed.store(speed, std::memory_order_relaxed);
    streamingWakeRequested.store(true, std::memory_order_release);
    return;
  }

  int level = outputLevel;
  double g;
  int k = 0;
  // A paused deck writes only the held sample here; the fade loop below takes it to silence
  // instead of cutting it.
  if (!playing.load(std::memory_order_acquire)) {
    g = level / static_cast<double>(kFullOutputLevel);
    buffer[0] = static_cast<float>(lastSampleLeft * g);
    buffer[1] = static_cast<float>(lastSampleRight * g);
    k = 1;
  } else {
    level = levelFor(speed, true);
    g = level / static_cast<double>(kFullOutputLevel);
    const int master = masterTempo.load(std::memory_order_relaxed);
    // With a pitch pad the unheard track runs at the speed asked for without the pad; otherwise it moves
    // exactly as the deck does.
    const double slipRatio = slipSpeedRatio.load(std::memory_order_relaxed);
    while (k < frames) {
      // stopNow is taken per frame and drops the speed and level to 0 at once.
      if (stopNow.exchange(0, std::memory_order_acq_rel)) {
        speed = lastDesiredSpeed = 0.0;
        level = 0;
        g = 0.0;
      }
      const bool ramp = speedRampActive.load(std::memory_order_relaxed) != 0.0f;
      if (ramp) {
        // During a ramp the speed is held within ±4 and the level follows it, ignoring timecode.
        speed = std::clamp(speed, -4.0, 4.0);
        level = levelFor(speed, false);
        g = level / static_cast<double>(kFullOutputLevel);
      }
      const bool braking = brake.load(std::memory_order_relaxed) != 0;
      const bool timecode = timecodeMode.load(std::memory_order_relaxed) != 0;
      // The brake without timecode cancels any ramp and sets the target to 0 on every frame.
      if (braking && !timecode) {
        speedRampActive.store(0.0f, std::memory_order_relaxed);
        desiredSpeed.store(0.0, std::memory_order_relaxed);
      }
      const bool rampNow = speedRampActive.load(std::memory_order_relaxed) != 0.0f;
      const double desired = desiredSpeed.load(std::memory_order_relaxed);
      const bool inside = position > 0 && position < length - 1;
      // The step is recomputed when the target changes, and on every frame of a ramp; the ramp's
      // diff/75000 therefore shrinks as the gap closes, making an exponential approach.
      if (desired != lastDesiredSpeed || rampNow) {
        lastDesiredSpeed = desired;
        const double diff = desired - speed;
        if (braking) {
          // The brake goes from speed 1 to 0 over 62500 frames, or 1000 under timecode.
          speedStep = timecode ? diff / 1000.0 : diff / 62500.0;
        } else if (timecode) {
          speedStep = diff / 1000.0;
        } else if (rampNow) {
          speedStep = inside ? diff / 75000.0 : diff;
        } else if (inside) {
          // Inside the track, c = clamp(10|desired|, 2, 8), so a target of 1 is reached in 2000
          // frames and 0.1 in 500. At the ends the step is the whole gap.
          const double c = std::clamp(10.0 * std::fabs(desired), 2.0, 8.0);
          speedStep = diff / (250.0 * c);
        } else {
          speedStep = diff;
        }
      }
      if (speed != desired) {
        speed += speedStep;
        // An overshoot or a zero step lands exactly on the target. A ramp, whose steps only
        // shrink, is ended within 0.01 of it instead.
        if ((speedStep > 0 && speed > desired) || (speedStep < 0 && speed < desired) || speedStep == 0) {
          speed = desired;
        } else if (rampNow && std::fabs(speed - desired) < 0.01) {
          speed = desired;
          speedRampActive.store(0.0f, std::memory_order_relaxed);
        }
        level = levelFor(speed, true);
        g = level / static_cast<double>(kFullOutputLevel);
      }

      // With ratio 1 the slip position follows the actual speed; otherwise it moves at
      // desired/ratio.
      if (slipActive) slipPosition += slipRatio == 1.0 ? speed : desired / slipRatio;
      const bool keyLock = master && !scratching.load(std::memory_order_relaxed) && !braking;
      // At a steady speed of exactly 1 (or -1) the curve would sit between two frames for good after a
      // tempo change, a bend or a sync left the position fractional, and between frames it is a low-pass
      // (4.6 dB down at 16 kHz half-way): the position moves onto the nearest frame, less than half a frame,
      // so that the track plays bit for bit.
      if (!keyLock && std::fabs(speed) == 1.0 && speed == desired && !rampNow && !braking && !timecode &&
          !scratching.load(std::memory_order_relaxed)) {
        position = std::round(position);
      }
      if (!keyLock) {
        // Without key lock the position moves by the speed. With key lock it moves one frame per
        // output frame, and every kKeyLockSegment frames it jumps by keyLockJump, which
        // planKeyLockJump then sets for the next segment.
        position += speed;
      } else if (speed != 0.0) {
        const int sign = speed > 0 ? 1 : -1;
        position += sign;
        if (++keyLockCounter >= kKeyLockSegment) {
          position += sign * keyLockJump;
          keyLockCounter = 0;
          planKeyLockJump(position, speed, length);
        }
      }

      // Loops; an active loop keeps the position inside the track, so the
      // end-of-track check is for playing without one (or while scratching).
      const bool looping = loopFrame(position, speed, keyLock ? 0 : 1);

      // Track ends: hold the last frame; the fade below takes it out.
      if ((!looping || scratching.load(std::memory_order_relaxed)) &&
          (position > length - 1 || position < 0)) {
        // The position is pinned to the first or last frame and the held sample is written once;
        // the fade below finishes the buffer.
        position = position < 0 ? 0.0 : length - 1;
        buffer[2 * k] = static_cast<float>(lastSampleLeft * g);
        buffer[2 * k + 1] = static_cast<float>(lastSampleRight * g);
        ++k;
        break;
      }

      const long b = static_cast<long>(std::floor(position));
      float outL, outR;
      if (keyLock) {
        float curL, curR;
        readFrame(b, curL, curR);
        // Over the last kKeyLockCrossfade frames before a jump, the weights c² and s² add to 1: at
        // p = 0 it is all current, at p = 0.5 half each.
        if (keyLockJump != 0 && keyLockCounter >= kKeyLockSegment - kKeyLockCrossfade) {
          const float p = static_cast<float>(keyLockCounter - (kKeyLockSegment - kKeyLockCrossfade)) /
                          static_cast<float>(kKeyLockCrossfade);
          const float c = std::cos(p * static_cast<float>(M_PI) * 0.5f);
          const float s = std::sin(p * static_cast<float>(M_PI) * 0.5f);
          float jumpL, jumpR;
          readJumpFrame(b + (speed > 0 ? 1 : -1) * keyLockJump, length, jumpL, jumpR);
          outL = curL * c * c + jumpL * s * s;
          outR = curR * c * c + jumpR * s * s;
        } else {
          outL = curL;
          outR = curR;
        }
      } else {
        // Catmull-Rom between frame b-1 (t = 0) and frame b (t = 1).
        const float t = static_cast<float>(position - static_cast<double>(b));
        float f[4][2];
        // Near the ends the neighbours come through the wrapped reader: b-2 below 0 mirrors, and
        // b+1 at the length wraps to 0.
        const bool nearEnds = b < 2 || b >= length - 1;
        for (int i = 0; i < 4; ++i) {
          const long frame = b - 2 + i;
          if (nearEnds) {
            readFrameWrapped(frame, length, f[i][0], f[i][1]);
          } else {
            readFrame(frame, f[i][0], f[i][1]);
          }
        }
        const float t2 = t * t, t3 = t2 * t;
        // Hermite basis with tangents (f2−f0)/2 and (f3−f1)/2; at t = 0 only h00 is 1, giving
        // frame b-1 exactly.
        const float h00 = 2 * t3 - 3 * t2 + 1, h10 = t3 - 2 * t2 + t, h01 = -2 * t3 + 3 * t2, h11 = t3 - t2;
        outL = f[1][0] * h00 + (f[2][0] - f[0][0]) * 0.5f * h10 + f[2][0] * h01 +
               (f[3][0] - f[1][0]) * 0.5f * h11;
        outR = f[1][1] * h00 + (f[2][1] - f[0][1]) * 0.5f * h10 + f[2][1] * h01 +
               (f[3][1] - f[1][1]) * 0.5f * h11;
      }
      lastSampleLeft = static_cast<float>(outL * g);
      lastSampleRight = static_cast<float>(outR * g);
      buffer[2 * k] = lastSampleLeft;
      buffer[2 * k + 1] = lastSampleRight;
      ++k;
      // Play stopped during the buffer: one more held frame is written, then the fade takes the
      // rest.
      if (k < frames && !playing.load(std::memory_order_acquire)) {
        buffer[2 * k] = static_cast<float>(lastSampleLeft * g);
        buffer[2 * k + 1] = static_cast<float>(lastSampleRight * g);
        ++k;
        break;
      }
    }
  }

  // Fade the held frame out over the rest of the buffer (at most 441 frames).
  for (; k < frames; ++k) {
    buffer[2 * k] = static_cast<float>(lastSampleLeft * g);
    buffer[2 * k + 1] = static_cast<float>(lastSampleRight * g);
    // The level drops by one per frame, at most 441 frames (10 ms at 44100). At 0 the held samples
    // are cleared, so the next buffer starts from silence.
    if (level > 0) {
      --level;
      g = level / static_cast<double>(kFullOutputLevel);
    } else {
      lastSampleLeft = lastSampleRight = 0.0f;
    }
  }
  // The level is saved so the next buffer continues from where this fade stopped.
  outputLevel = level;
  playPosition.store(position, std::memory_order_relaxed);
  currentSpeed.store(speed, std::memory_order_relaxed);
}
