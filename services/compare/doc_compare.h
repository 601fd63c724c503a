// The document comparison engine: two PDF documents (old, the one the user
// compares from, and new) opened from their bytes with models of the
// engine's own. It aligns their pages by content and lists the word changes
// of each matched pair with glyph ranges and highlight rectangles and any
// change of page size or rotation; and it renders a page pair with the
// system's own renderer to measure and picture their pixel difference.
// One thread at a time; the results are independent of the engine.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "services/compare/jobs.h"
#include "services/compare/page_text.h"

class VXMPdfModel;
struct Raster;

inline constexpr const char* kVXMDocCompareErrorDomain = "VXMDocCompareErrorDomain";

// A rectangle in points (y downwards).
struct VXMCompareRect {
  double x = 0, y = 0, w = 0, h = 0;
  bool operator==(const VXMCompareRect&) const = default;
};

// One word change: words only in the new document (an insertion, on the new
// page) or only in the old one, their glyphs on that page, and the
// highlight rectangles in page coordinates (origin at the page's top left).
struct VXMDocCompareChange {
  bool insertion = false;
  std::string text;
  int64_t pageIndex = 0;
  uint64_t location = 0, length = 0;
  std::vector<VXMCompareRect> rectsInPage;
};
using VXMDocCompareChangeRef = std::shared_ptr<const VXMDocCompareChange>;

// One row: kind 0 aligned, 1 added (new only), 2 removed (old only), 3 moved.
struct VXMDocComparePage {
  int64_t kind = 0;
  int64_t oldPageIndex = -1, newPageIndex = -1;
  double similarity = 0;
  int64_t wordsEqual = 0, wordsRemoved = 0, wordsAdded = 0;
  bool textApproximate = false;
  std::vector<VXMDocCompareChangeRef> changes;
  bool geometryChanged = false;
  std::string geometryNote;
  int64_t oldWordCount = 0, newWordCount = 0;
};

struct VXMDocCompareResult {
  std::vector<VXMDocComparePage> pages;
  bool alignedByIndex = false;
  std::string alignmentNote;
  int64_t oldPageCount = 0, newPageCount = 0;
  int64_t oldWordTotal = 0, newWordTotal = 0;
};

struct VXMDocCompareVisual {
  bool sizeMismatch = false;
  int64_t pixelWidth = 0, pixelHeight = 0;
  int64_t oldPixelWidth = 0, oldPixelHeight = 0, newPixelWidth = 0, newPixelHeight = 0;
  double oldRenderScale = 0, newRenderScale = 0;
  std::optional<std::string> pngOld, pngNew, pngDiff;
  double mad = 0, frac32 = 0;
  std::optional<std::string> failureReason;
};

class VXMDocCompareRunner {
 public:
  // Opening errors (VXMDocCompareErrorDomain): 1 no bytes, 2 this document
  // and 3 the other one could not be opened (the model's own error when it
  // gives one, unchanged), 4 no page on either side. The scale (pixels per
  // point) is 2 when not above 0, then clamped to 0.25 … 8.
  static std::unique_ptr<VXMDocCompareRunner> open(const std::string& oldData,
                                                   const std::optional<std::string>& oldPassword,
                                                   const std::string& newData,
                                                   const std::optional<std::string>& newPassword, double scale,
                                                   VXMEngineError* error);
  ~VXMDocCompareRunner();

  int64_t oldPageCount() const { return int64_t(a_.boxes.size()); }
  int64_t newPageCount() const { return int64_t(b_.boxes.size()); }
  double scale() const { return scale_; }

  // (pages done, pages in total) after each page read; false stops the call,
  // which then answers null. Every call reads both documents' text afresh.
  using Progress = std::function<bool(int64_t done, int64_t total)>;
  std::shared_ptr<VXMDocCompareResult> compareTextWithProgress(const Progress& progress);
  // The pixels of a page pair (-1: no page on that side, drawn white).
  VXMDocCompareVisual visualForOldPage(int64_t oldPage, int64_t newPage);
  // MAD and FRAC32 of a page pair without images; false when a page is
  // missing or could not be rendered (both values 0).
  bool measureVisualForOldPage(int64_t oldPage, int64_t newPage, double* mad, double* frac32);

 private:
  struct PageBox {
    double x = 0, y = 0, w = 0, h = 0;
  };
  struct Side {
    std::shared_ptr<VXMPdfModel> model;
    std::vector<PageBox> boxes;
    std::vector<pdfcmp::PageText> text;
  };
  VXMDocCompareRunner() = default;
  static void loadBoxes(Side& side);
  // Both sides' page texts; false when the progress callback said stop.
  bool readBothTexts(const Progress& progress);
  void fillGeometry(VXMDocComparePage& page);
  std::vector<VXMDocCompareChangeRef> changesFor(const pdfcmp::WordDiff& diff, int64_t oldPage, int64_t newPage);
  Raster raster(Side& side, int64_t page, int32_t* pxW, int32_t* pxH);

  Side a_, b_;
  double scale_ = 2;
};

using VXMCompareJob = VXMEngineJob<VXMDocCompareRunner>;
// A comparison job over copies of the bytes (this document opens without a password).
std::shared_ptr<VXMCompareJob> vxmMakeCompareJob(std::string label, std::string oldData, std::string newData,
                                                 std::optional<std::string> newPassword, double scale);

// The geometry note of a page pair ("" when neither size nor rotation
// changed): size w x h in points and rotations in degrees (any integer).
std::string vxm_dc_geometry_note(double oldW, double oldH, int64_t oldRotation, double newW, double newH,
                                 int64_t newRotation);
