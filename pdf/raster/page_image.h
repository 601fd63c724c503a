// Pages of a PDF file drawn with poppler, the platform's independent renderer:
// on white for the canvas's placed PDF files and comparison image, on a
// transparent background for the picture of a visible signature. poppler is
// reached through a module of the program (libvxm_poppler.so,
// poppler_module.h), opened the first time a page is asked for; while it
// cannot be opened, every page is unreadable.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "gfx/image.h"

// Whether pages can be drawn; false with "the PDF page renderer is not
// available: " and the loader's message when the module cannot be opened.
bool vxmPdfPageRendererAvailable(std::string* error = nullptr);

// poppler's complaints about damaged files (on standard error) are dropped
// from now on.
void vxmQuietPdfPageRenderer();

// Page pageIndex's media box in points; false for bytes poppler cannot open,
// a locked document or a page outside it.
bool vxmPdfPageMediaBox(const std::string& bytes, int pageIndex, double* width, double* height);

// Tests: the file name the module is opened from (empty: its own).
void vxmSetPdfPageRendererModuleForTests(std::string fileName);

// The longer side of a drawn page, in pixels.
constexpr int kVXMMaxPdfPageSide = 4096;

// What a page index outside the document gives.
enum class VXMPdfPageOutside { FirstPage, Nothing };

// Page pageIndex (from 0) of the PDF in bytes, its media box drawn at scale
// (1 when not positive or not finite, then clamped to 0.25 … 8), each side
// rounded to whole pixels and both scaled down so that the longer side is at
// most kVXMMaxPdfPageSide. Null for bytes poppler cannot open, a locked or empty
// document, a page outside it (unless outside is FirstPage) or a zero side.
gfx::ImageRef vxmDrawPdfPage(const std::string& bytes, int pageIndex, double scale, VXMPdfPageOutside outside);

// What drawing a page's crop box came to.
enum class VXMPdfCropBoxStatus {
  Drawn,
  Unreadable,   // poppler cannot open the bytes, the document is locked, or it has no such page
  NoPageSize,   // the crop box is smaller than 1 x 1
  NotDrawn,     // the raster could not be made
  Unavailable,  // poppler cannot be opened (error says why)
};

struct VXMPdfCropBoxImage {
  VXMPdfCropBoxStatus status = VXMPdfCropBoxStatus::Unreadable;
  double boxWidth = 0, boxHeight = 0;  // the crop box in points
  gfx::ImageRef image;                 // Drawn: premultiplied pixels
  std::string error;                   // Unavailable: "the PDF page renderer is not available: " and why
};

// Page pageIndex's crop box, as stored (the page's /Rotate not applied), drawn
// on a transparent background to fill exactly a raster of
// max(width x scale, 1) by max(height x scale, 1) pixels (fractions dropped),
// where scale is longestSide over the box's longer side, at most maxScale.
VXMPdfCropBoxImage vxmDrawPdfCropBox(const std::string& bytes, int pageIndex, double longestSide, double maxScale);

// A PDF file opened once with poppler for drawing many of its pages, as the
// rendering test's reference does. A page's display box is its crop box
// (clipped to the media box), else its media box, turned by the page's
// /Rotate: the box a reader shows. One thread at a time.
class VXMPopplerPages {
 public:
  // Null for bytes poppler cannot open, a locked document or one without pages.
  static std::unique_ptr<VXMPopplerPages> open(std::string bytes);
  ~VXMPopplerPages();
  VXMPopplerPages(const VXMPopplerPages&) = delete;
  VXMPopplerPages& operator=(const VXMPopplerPages&) = delete;

  int pageCount() const;
  // The display box's size in points; false for a page outside the document.
  bool displayBox(int pageIndex, double* width, double* height) const;
  // Draws the display box to fill exactly width x height pixels (the
  // resolution set per axis) into rgba: straight R, G, B, A bytes, rows of
  // width * 4 bytes, on opaque white. False for a page outside the document,
  // a zero side or a raster poppler could not make (rgba is then white).
  bool drawDisplayBox(int pageIndex, int width, int height, uint8_t* rgba) const;

 private:
  VXMPopplerPages() = default;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
