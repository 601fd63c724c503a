// The rendering test engine: one PDF byte buffer opened as the system's own
// model and by an independent reference renderer (poppler), each page drawn
// by both at the same pixel size (OURS with double-ink text) and measured
// (MAD and FRAC32), with PNG images of OURS, the reference and the
// difference on request. One thread at a time; nothing cached between pages.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "services/compare/jobs.h"

class VXMPdfModel;
struct Raster;

inline constexpr const char* kVXMRenderTestErrorDomain = "VXMRenderTestErrorDomain";

// The independent renderer the system's drawing is measured against.
class VXMRenderReference {
 public:
  virtual ~VXMRenderReference() = default;
  virtual int64_t pageCount() const = 0;
  // The page box the reference shows, in points; false when it has none.
  virtual bool pageBox(int64_t pageIndex, double* width, double* height) const = 0;
  // Draws the page to fill width x height pixels of rgba (straight RGBA,
  // rows of width * 4 bytes), which holds opaque white when called.
  virtual bool draw(int64_t pageIndex, int32_t width, int32_t height, uint8_t* rgba) = 0;
};
// Opens a reference from bytes; null when it refuses them.
using VXMRenderReferenceOpener = std::function<std::unique_ptr<VXMRenderReference>(const std::string& bytes)>;

// poppler, drawing each page's display box (its crop box in use, else its
// media box, turned by /Rotate), as the model lays the page out.
std::unique_ptr<VXMRenderReference> vxmOpenPopplerReference(const std::string& bytes);
// The opener new runners use (poppler unless replaced; tests replace it
// while no runner is opening).
VXMRenderReferenceOpener vxmRenderReferenceOpener();
void vxmSetRenderReferenceOpener(VXMRenderReferenceOpener opener);

// One page's result: measured (pixel size, MAD, FRAC32 and the PNGs when
// asked for) or failed with its reason.
struct VXMRenderTestPage {
  int64_t pageIndex = 0;
  int64_t pixelWidth = 0, pixelHeight = 0;
  double mad = 0, frac32 = 0;
  std::optional<std::string> oursPNG, referencePNG, diffPNG;
  std::optional<std::string> failureReason;
};

// A row of a rendering test: measured once it has a MAD or a failure.
struct VXMRenderTestRow {
  int64_t pageIndex = 0;
  std::optional<double> mad;
  std::optional<double> frac32;
  std::optional<std::string> failure;
  bool measured() const { return mad.has_value() || failure.has_value(); }
};

class VXMRenderTestRunner {
 public:
  // Errors (VXMRenderTestErrorDomain): 1 no bytes; the model's own error, or
  // 2 when it gives none; 3 the reference refused the bytes; 4 no page both
  // can draw. The scale is 2 when not above 0, then clamped to 0.25 … 8.
  static std::unique_ptr<VXMRenderTestRunner> open(const std::string& data, double scale, VXMEngineError* error,
                                                   const VXMRenderReferenceOpener& reference = {});
  ~VXMRenderTestRunner();

  int64_t pageCount() const { return pageCount_; }
  double scale() const { return scale_; }
  // OURS inks text twice unless turned off (the corpus figures weigh both).
  void setDoubleInk(bool on) { doubleInk_ = on; }
  // Never throws: a page that cannot be compared is a failed page.
  VXMRenderTestPage comparePageAtIndex(int64_t pageIndex, bool includeImages);

  // The two renders (the world rectangle of the page; the reference's page).
  Raster renderOurs(double x, double y, double w, double h, int32_t pxW, int32_t pxH);
  Raster renderReference(int64_t pageIndex, int32_t pxW, int32_t pxH);

 private:
  struct Frame {
    double x = 0, y = 0, w = 0, h = 0;
  };
  VXMRenderTestRunner() = default;

  std::shared_ptr<VXMPdfModel> model_;
  std::unique_ptr<VXMRenderReference> reference_;
  std::vector<Frame> chrome_;
  int64_t pageCount_ = 0;
  double scale_ = 2;
  bool doubleInk_ = true;
};

using VXMRenderTestJob = VXMEngineJob<VXMRenderTestRunner>;
// A rendering-test job over a copy of the bytes.
std::shared_ptr<VXMRenderTestJob> vxmMakeRenderTestJob(std::string label, std::string data, double scale);

// The texts the rendering test names its sides with.
inline constexpr const char* kVXMOursLabel = "OURS (double-ink text)";
inline constexpr const char* kVXMReferenceLabel = "POPPLER";
inline constexpr const char* kVXMDiffLabel = "DIFF (red = different, \u00D73)";
