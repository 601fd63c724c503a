// The measuring job of an Export with Compression window. For every request
// it builds, on a serial queue of its own and from a private copy of the
// document (the snapshot the window was opened with), the exact file a full
// rebuild with the settings' save options writes, keeps those bytes, reads
// the model's report of that assembly, renders one page before and after at
// 144 dpi and compares the two renders pixel by pixel. A newer request (or
// invalidate) supersedes every older one: superseded work stops at its next
// checkpoint and is never delivered. Results reach the completion on the
// main queue. The open document is never touched: the job works on models
// of its own. Plain C++.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json_fwd.hpp>

#include "pdf/save/saved_bytes.h"
#include "pdfui/compression/export_settings.h"
#include "services/compare/raster.h"

class VXMPdfModel;
namespace platform {
class SerialQueue;
}

namespace vxm::pdfui {

// The resolution both page renders are made at.
inline constexpr double kVXMPdfExportPreviewDPI = 144;

// One successful measurement. `mad` and `frac32` are both present or both
// absent; `previewNote` says why there is no comparison. The decoded
// renders (`beforePixels`, `afterPixels`) are what the window shows, so the
// main thread never decodes a PNG.
struct VXMPdfExportMeasurement {
  std::string identity;
  pdfm::SavedBytes bytes;
  std::string saveReport;
  int64_t pageIndex = 0;
  std::optional<std::string> beforePNG, afterPNG;
  std::optional<double> mad, frac32;
  std::optional<std::string> previewNote;
  std::shared_ptr<const Raster> beforePixels, afterPixels;
};

// The image counts of a save report ("images_seen=3 images_recompressed=1
// images_skipped=2 image_bytes=1200->300"): none without "images_seen=".
struct VXMPdfExportImageLedger {
  int64_t seen = 0, recompressed = 0, skipped = 0;
  int64_t bytesBefore = 0, bytesAfter = 0;
  bool operator==(const VXMPdfExportImageLedger&) const = default;
  static std::optional<VXMPdfExportImageLedger> parse(std::string_view report);
};

// The digits after the first "key=" of the report; none when the key is
// absent, no digit follows or the number does not fit.
std::optional<int64_t> reportCount(std::string_view key, std::string_view report);

// The first image of PNG bytes drawn unscaled into premultiplied 8-bit RGBA
// (rows of width × 4 bytes; the page renders are opaque, so these are their
// straight values too); none when nothing decodes, a side is below 1 or the
// image has more than 63,999,999 pixels.
std::optional<Raster> decodeRGBA(std::string_view png);
// MAD (mean absolute red, green and blue difference, 0 … 255) and the share
// of pixels whose largest channel difference exceeds 32; none when either
// does not decode or the sizes differ.
std::optional<std::pair<double, double>> comparePageRenders(std::string_view beforePNG, std::string_view afterPNG);
std::optional<std::pair<double, double>> compareDecodedRenders(const Raster& before, const Raster& after);

class VXMPdfExportJob : public std::enable_shared_from_this<VXMPdfExportJob> {
 public:
  // A measurement and no text on success, no measurement and the failure's
  // text otherwise.
  using Completion =
      std::function<void(std::optional<VXMPdfExportMeasurement> measurement, std::optional<std::string> failure)>;

  static std::shared_ptr<VXMPdfExportJob> create(pdfm::SavedBytes snapshot);
  ~VXMPdfExportJob();
  VXMPdfExportJob(const VXMPdfExportJob&) = delete;
  VXMPdfExportJob& operator=(const VXMPdfExportJob&) = delete;

  const pdfm::SavedBytes& snapshot() const { return snapshot_; }

  // Supersedes every request in flight or queued (main thread).
  void invalidate();
  // Queues one measurement of the settings on the page and returns at once
  // (main thread). The completion runs at most once, on the main queue, and
  // never for a request superseded before its result was handed over.
  void measure(const VXMPdfExportSettings& settings, int64_t pageIndex, Completion completion);
  // The same with the save options dictionary and the identity given as
  // they are (measure passes the settings'; tests pass malformed options).
  void measureWithOptions(nlohmann::json options, std::string identity, int64_t pageIndex, Completion completion);

  // For tests and benchmarks: blocks until the queue ran what was queued
  // (not from the queue), and how often the snapshot was opened.
  void waitIdle();
  int64_t snapshotOpens() const;

 private:
  explicit VXMPdfExportJob(pdfm::SavedBytes snapshot);
  bool isCurrent(int64_t token) const;
  void runMeasurement(int64_t token, const nlohmann::json& options, const std::string& identity, int64_t pageIndex,
                      double dpi, const Completion& completion);
  void deliver(int64_t token, std::optional<VXMPdfExportMeasurement> measurement, std::optional<std::string> failure,
               const Completion& completion);

  const pdfm::SavedBytes snapshot_;
  // The queue's own: the private model and the cached open failure.
  std::shared_ptr<VXMPdfModel> model_;
  std::optional<std::string> openFailure_;
  std::atomic<int64_t> opens_{0};
  // Guards the token alone, never held across a model call.
  mutable std::mutex lock_;
  int64_t token_ = 0;
  std::unique_ptr<platform::SerialQueue> queue_;
};

}  // namespace vxm::pdfui
