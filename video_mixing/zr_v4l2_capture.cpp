/*
 * Finds V4L2 character devices that capture video by streaming, drops those whose driver serves
 * cameras, and hands each remaining one to the owner as a V4L2Device. startCapture opens the
 * device without blocking, negotiates the format and rate, maps and queues the driver's buffers,
 * starts the stream and runs readFrames on its own thread. readFrames polls, dequeues, passes each
 * good frame to the sink and queues the buffer again until stop_ is set. Every failure during
 * start goes through fail, which calls stopCapture to undo whatever was set up so far.
 */
#include "video_mixing/zr_v4l2_capture.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/zr_logging.h"
#include "common/zr_thread.h"
#include "video_mixing/zr_live_video_capture.h"

namespace {

// Discovery probes /dev/video0 through /dev/video63.
constexpr int kMaxDevices = 64;
// Buffers asked for; the driver may grant another count, and the loop uses the count it writes
// back.
constexpr int kBuffers = 4;
// The poll timeout bounds how long readFrames takes to notice stop_.
constexpr int kPollMs = 100;

// Repeats an ioctl that a signal interrupted (EINTR); any other failure returns -1 with errno set.
int xioctl(int fd, unsigned long request, void* arg) {
  int r;
  do {
    r = ioctl(fd, request, arg);
  } while (r == -1 && errno == EINTR);
  return r;
}

bool converted(uint32_t format) {
  return format == ZRLiveVideoCapture::kFormatUYVY || format == ZRLiveVideoCapture::kFormatYUYV ||
         format == ZRLiveVideoCapture::kFormatRGB24 || format == ZRLiveVideoCapture::kFormatBGR24 ||
         format == ZRLiveVideoCapture::kFormatBGRA;
}

class V4L2Device : public ZRCaptureDevice {
 public:
  V4L2Device(std::string path, std::string name) : path_(std::move(path)), name_(std::move(name)) {}
  ~V4L2Device() override { stopCapture(); }

  std::string displayName() const override { return name_; }
  bool isCapturing() const override { return capturing_.load(); }

  bool startCapture(ZRLiveVideoCapture* sink, int width, int height, double framesPerSecond) override {
    // A second start while capturing returns true and keeps the size and format already
    // negotiated.
    if (capturing_.load()) return true;
    // Opened non-blocking, so a dequeue with no frame ready fails with EAGAIN instead of waiting.
    fd_ = open(path_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) return fail("cannot open the device");
    v4l2_format format{};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    format.fmt.pix.width = static_cast<uint32_t>(width);
    format.fmt.pix.height = static_cast<uint32_t>(height);
    format.fmt.pix.pixelformat = V4L2_PIX_FMT_UYVY;
    format.fmt.pix.field = V4L2_FIELD_ANY;
    // The driver writes back the format it chose, which may differ in size or pixel format from
    // UYVY.
    if (xioctl(fd_, VIDIOC_S_FMT, &format) < 0) return fail("the device refuses the picture format");
    if (!converted(format.fmt.pix.pixelformat))
      return fail("the device offers no pixel format that is converted");
    width_ = static_cast<int>(format.fmt.pix.width);
    height_ = static_cast<int>(format.fmt.pix.height);
    // The stride comes from bytesperline and may exceed width times bytes per pixel when rows are
    // padded.
    stride_ = static_cast<int>(format.fmt.pix.bytesperline);
    pixelFormat_ = format.fmt.pix.pixelformat;
    if (framesPerSecond > 0) {
      v4l2_streamparm parm{};
      parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      parm.parm.capture.timeperframe.numerator = 1000;
      // Time per frame is 1000 over fps times 1000: 25 fps gives 1000/25000 seconds, and 29.97 fps
      // gives 1000/29970, keeping fractional rates.
      parm.parm.capture.timeperframe.denominator = static_cast<uint32_t>(std::lround(framesPerSecond * 1000));
      xioctl(fd_, VIDIOC_S_PARM, &parm);  // a device with a fixed rate keeps its own
    }
    v4l2_requestbuffers request{};
    request.count = kBuffers;
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    if (xioctl(fd_, VIDIOC_REQBUFS, &request) < 0 || request.count < 1) return fail("no capture buffers");
    for (uint32_t i = 0; i < request.count; ++i) {
      v4l2_buffer buffer{};
      buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      buffer.memory = V4L2_MEMORY_MMAP;
      buffer.index = i;
      if (xioctl(fd_, VIDIOC_QUERYBUF, &buffer) < 0) return fail("cannot query a capture buffer");
      // Each mapping is recorded before it is queued, so a later failure in fail still unmaps it.
      void* start = mmap(nullptr, buffer.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, buffer.m.offset);
      if (start == MAP_FAILED) return fail("cannot map a capture buffer");
      maps_.push_back({start, buffer.length});
      if (xioctl(fd_, VIDIOC_QBUF, &buffer) < 0) return fail("cannot queue a capture buffer");
    }
    v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (xioctl(fd_, VIDIOC_STREAMON, &type) < 0)
      return fail("cannot start the stream; is the device in use?");
    // The sink and both flags are set before the thread is made, so readFrames starts with them in
    // place.
    sink_ = sink;
    stop_.store(false);
    capturing_.store(true);
    thread_ = std::make_unique<ZRThread>(
        [this](void*) {
          readFrames();
          return false;
        },
        nullptr, 1, -1, "liveVideoV4L2");
    return true;
  }

  void stopCapture() override {
    stop_.store(true);
    // The thread object is destroyed before streaming stops and the buffers are unmapped. A second
    // call finds fd_ at -1 and maps_ empty, and only resets the flags.
    thread_.reset();
    if (fd_ >= 0) {
      v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      xioctl(fd_, VIDIOC_STREAMOFF, &type);
    }
    for (const Map& map : maps_) munmap(map.start, map.length);
    maps_.clear();
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    capturing_.store(false);
  }

 private:
  struct Map {
    void* start;
    size_t length;
  };

  // Logs the device name, path and reason, tears down the partial setup and returns false, so
  // callers can return fail(...).
  bool fail(const char* why) {
    ZRLOG("error starting the video capture on '%s' (%s): %s", name_.c_str(), path_.c_str(), why);
    stopCapture();
    return false;
  }

  void readFrames() {
    while (!stop_.load()) {
      pollfd p{fd_, POLLIN, 0};
      const int ready = poll(&p, 1, kPollMs);
      // A timeout or a poll error loops back to check stop_ again.
      if (ready <= 0) continue;
      v4l2_buffer buffer{};
      buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      buffer.memory = V4L2_MEMORY_MMAP;
      if (xioctl(fd_, VIDIOC_DQBUF, &buffer) < 0) {
        // EAGAIN means no frame despite the poll; any other error logs and ends the thread.
        if (errno == EAGAIN) continue;
        ZRLOG("live video: the device '%s' stopped delivering (%s)", name_.c_str(), std::strerror(errno));
        return;
      }
      // A buffer with a bad index or the error flag is not passed on, but it is still queued again
      // below.
      if (buffer.index < maps_.size() && (buffer.flags & V4L2_BUF_FLAG_ERROR) == 0) {
        // bytesused is capped at the mapped length, so the sink never reads past the mapping.
        const size_t bytes = std::min<size_t>(buffer.bytesused, maps_[buffer.index].length);
        sink_->putVideoFrame(maps_[buffer.index].start, bytes, width_, height_, stride_, pixelFormat_);
      }
      // Queues the buffer again so the driver can refill it; without this the driver would run out
      // of buffers.
      xioctl(fd_, VIDIOC_QBUF, &buffer);
    }
  }

  std::string path_;
  std::string name_;
  int fd_ = -1;
  int width_ = 0, height_ = 0, stride_ = 0;
  uint32_t pixelFormat_ = 0;
  std::vector<Map> maps_;
  ZRLiveVideoCapture* sink_ = nullptr;
  std::atomic<bool> stop_{false};
  std::atomic<bool> capturing_{false};
  std::unique_ptr<ZRThread> thread_;
};

}  // namespace

// An empty driver name, "uvcvideo" or any name starting with "gspca" gives false; any other name
// gives true.
bool isCaptureCardDriver(const std::string& driver) {
  // USB video class devices (laptop and desk cameras) and the older camera drivers of the gspca family.
  return !driver.empty() && driver != "uvcvideo" && driver.rfind("gspca", 0) != 0;
}

void discoverV4L2CaptureDevices(ZRLiveVideoCapture* owner) {
  for (int i = 0; i < kMaxDevices; ++i) {
    const std::string path = "/dev/video" + std::to_string(i);
    struct stat info {};
    // Only existing character devices are opened; each one is closed again right after the
    // capability query.
    if (stat(path.c_str(), &info) != 0 || !S_ISCHR(info.st_mode)) continue;
    const int fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    v4l2_capability caps{};
    const bool ok = xioctl(fd, VIDIOC_QUERYCAP, &caps) == 0;
    close(fd);
    if (!ok) continue;
    // device_caps describes this node when V4L2_CAP_DEVICE_CAPS is set; otherwise the capabilities
    // of the whole device are used.
    const uint32_t c = (caps.capabilities & V4L2_CAP_DEVICE_CAPS) ? caps.device_caps : caps.capabilities;
    if ((c & V4L2_CAP_VIDEO_CAPTURE) == 0 || (c & V4L2_CAP_STREAMING) == 0) continue;
    // The card name is bounded by strnlen because the field need not end in a null; an empty name
    // falls back to the path.
    std::string name(reinterpret_cast<const char*>(caps.card),
                     strnlen(reinterpret_cast<const char*>(caps.card), sizeof(caps.card)));
    if (name.empty()) name = path;
    const std::string driver(reinterpret_cast<const char*>(caps.driver),
                             strnlen(reinterpret_cast<const char*>(caps.driver), sizeof(caps.driver)));
    if (!isCaptureCardDriver(driver)) {
      ZRLOG("live video: '%s' (%s) is a camera, not a capture card: not opened", name.c_str(),
            driver.c_str());
      continue;
    }
    // Ownership of the new device passes to the owner.
    owner->deviceArrived(std::make_unique<V4L2Device>(path, name));
  }
}
