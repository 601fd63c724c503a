// The application's one entry to the export engine: SVG text or a scene
// snapshot in, PNG, TIFF or PDF bytes out, or nothing. Every call builds its
// own scene, renderer and output and holds no state, so any thread may call;
// the engine's failure messages do not leave this facade.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace svgscene {
struct Document;
}

// A private deep copy of a scene's document (its tree, header fields and
// name lists), taken once: later edits of the scene do not reach it.
class VXMSceneSnapshot {
 public:
  explicit VXMSceneSnapshot(const svgscene::Document* document);
  ~VXMSceneSnapshot();
  VXMSceneSnapshot(const VXMSceneSnapshot&) = delete;
  VXMSceneSnapshot& operator=(const VXMSceneSnapshot&) = delete;

  const svgscene::Document* documentPtr() const { return doc_.get(); }
  // Children of the copy's document node; 0 without a copy.
  size_t topLevelNodeCount() const;

 private:
  std::unique_ptr<svgscene::Document> doc_;
};

// A page of a multi-page export, in the document's user units (a missing key
// of the caller's dictionary reads as 0).
struct VXMPageRect {
  double x = 0, y = 0, w = 0, h = 0;
};

class VXMSkiaExport {
 public:
  using Bytes = std::optional<std::vector<uint8_t>>;
  // The largest picture the image decoders read back (1 GiB of pixels);
  // callers that decode an export again keep below it.
  static constexpr int64_t kMaxPixels = int64_t(1) << 28;
  // Called after each finished page with its number (from 1) and the count.
  using Progress = std::function<void(int page, int count)>;

  // The text prepared and drawn at dpi / 72 per unit onto a transparent
  // picture: PNG (RGBA) and TIFF (RGBA with unassociated alpha, LZW, the
  // resolution in inches). A dpi of 0 or less gives a 1 × 1 picture; nothing
  // for text without an svg element or a size beyond the raster limits.
  static Bytes pngDataForSVG(std::string_view svg, double dpi);
  static Bytes tiffDataForSVG(std::string_view svg, double dpi);
  // A one-page vector PDF of the text; with cmyk the colours equal to used
  // document swatches are written as the swatches' CMYK values.
  static Bytes pdfDataForSVG(std::string_view svg, bool cmyk);
  // One printed sheet of vector PDF: paper and printable area in points (the
  // area from the paper's top left corner), the drawing fitted into the area
  // and centred (svg_export::render_print_pdf).
  static Bytes printPdfDataForSVG(std::string_view svg, double paperWidth, double paperHeight, double areaX,
                                  double areaY, double areaWidth, double areaHeight);
  // One page per rectangle over the text read as it stands; nothing for empty
  // text or no rectangles.
  static Bytes pdfDataForSVG(std::string_view svg, const std::vector<VXMPageRect>& pageRects);

  // A snapshot of the scene an opaque scene pointer addresses (the vector
  // model's masterSceneOpaquePtr); null for a null pointer.
  static std::shared_ptr<VXMSceneSnapshot> snapshotOfSceneOpaquePtr(const void* scene);
  static Bytes pdfDataForSceneSnapshot(const VXMSceneSnapshot* snapshot, const std::vector<VXMPageRect>& pageRects,
                                       const Progress& progress = {});
  // A PNG of one page rectangle on white, its long side clamped to 16…512 pixels.
  static Bytes thumbnailPNGForSceneSnapshot(const VXMSceneSnapshot* snapshot, std::optional<VXMPageRect> pageRect,
                                            int longSidePx);
};
