// Screen recordings re-encoded for the feedback chat: the planner (which
// frame size and bit rates a video gets under a byte limit) and the
// compressor (FFmpeg's libraries: H.264 High through libx264, AAC mono at
// 44.1 kHz, MP4 with its index in front, the source's rotation kept as the
// stream's display matrix), with progress, cancellation and a poster.
//
// Every failure is a short phrase (no file name, no full stop) that the
// caller completes. FFmpeg's libraries are opened on the first compression
// or poster: when they cannot be, the compression fails with "could not be
// compressed: the video libraries are not available (" and the loader's
// message, and no poster is made.
#pragma once

#include <QImage>
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/core/serial_queue.h"

inline constexpr std::array<std::string_view, 3> videoFileExtensions = {"mov", "mp4", "m4v"};
// True for a lower-cased extension (without the dot) of a video file.
bool isVideoFileExtension(std::string_view lowerExtension);

struct VXMVideoPlan {
  int64_t width = 0;   // as displayed (after the source's rotation), even, at least 16
  int64_t height = 0;
  int64_t videoBitsPerSecond = 0;
  int64_t audioBitsPerSecond = 0;  // 0: the output has no audio
  int64_t estimatedBytes = 0;
  bool operator==(const VXMVideoPlan&) const = default;
};

struct VXMVideoPlanner {
  struct Rung {
    int64_t longSide = 0;
    int64_t targetBitsPerSecond = 0;
    int64_t floorBitsPerSecond = 0;
    bool operator==(const Rung&) const = default;
  };
  struct Row {
    Rung rung;
    int64_t audioBitsPerSecond = 0;
  };
  // Five rows without audio; seven with (the 1280 rung at 48 kb/s, the five
  // rungs at 24 kb/s, the 480 rung without audio last).
  static std::vector<Row> ladder(bool hasAudio);
  // The output size for a source of w x h and a wanted long side.
  static std::pair<int64_t, int64_t> fitSize(int64_t width, int64_t height, int64_t longSide);
  // The plan for a source as displayed, or a failure text.
  static std::variant<VXMVideoPlan, std::string> plan(double durationSeconds, int64_t displayedWidth,
                                                      int64_t displayedHeight, bool hasAudio, int64_t maxBytes);
  // The encoder's frame size, in the source's natural (unrotated) orientation.
  static std::pair<int64_t, int64_t> encoderSize(const VXMVideoPlan& plan, int64_t naturalWidth,
                                                 int64_t naturalHeight, int64_t displayedWidth,
                                                 int64_t displayedHeight);
  // "This video is too long to send (max N MB after compression)".
  static std::string tooLongText(int64_t maxBytes);
};

class VXMVideoCompressor : public std::enable_shared_from_this<VXMVideoCompressor> {
 public:
  struct Output {
    std::filesystem::path url;  // the caller owns the file from now on
    int64_t bytes = 0;
    double durationSeconds = 0;
    VXMVideoPlan plan;
    QImage thumbnail;  // null when no poster could be made
  };
  using Result = std::variant<Output, std::string>;
  using Progress = std::function<void(double)>;
  using Completion = std::function<void(Result)>;

  VXMVideoCompressor();
  ~VXMVideoCompressor();
  VXMVideoCompressor(const VXMVideoCompressor&) = delete;
  VXMVideoCompressor& operator=(const VXMVideoCompressor&) = delete;

  // Schedules the compression on the compressor's own queue, holding it
  // weakly: a compressor gone by then does nothing. Progress and the
  // completion arrive on the main queue; nothing arrives after cancel().
  static void start(const std::shared_ptr<VXMVideoCompressor>& compressor, std::filesystem::path source,
                    int64_t maxBytes, Progress progress, Completion completion);
  // The compression itself, on the calling thread (the queue's, normally).
  void compress(const std::filesystem::path& source, int64_t maxBytes, Progress progress, Completion completion);
  // From any thread, at any time: the running compression stops, its file is
  // removed and nothing more is delivered.
  void cancel();
  bool cancelled() const;

  // Tests: blocks until the queued work has run.
  void waitIdle() { work_.wait_idle(); }

 private:
  Result run(const std::filesystem::path& source, int64_t maxBytes, const Progress& progress);

  platform::SerialQueue work_{"quirnelpro.feedback.video"};
  mutable std::mutex lock_;
  bool cancelled_ = false;
};

// Tests: every FFmpeg library opened from this file (empty: their own).
void setVideoLibraryForTests(std::string fileName);

// The poster of a video: its frame at 10 % of its length, displayed the right
// way up, at most 480 px on either side; null when none can be decoded.
QImage videoPoster(const std::filesystem::path& video);

// "0:00" for zero, negative, infinite or not-a-number; "m:ss" under an hour,
// else "h:mm:ss" (seconds rounded half away from zero).
std::string durationText(double seconds);
// The source's base name (or "recording") + ".mp4".
std::string compressedVideoName(const std::filesystem::path& source);
