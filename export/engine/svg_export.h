// The export engine: SVG text or a read document to PNG, TIFF and PDF bytes,
// drawn with the scene renderer onto gfx surfaces and PDF pages. Plain C++;
// every call builds its own scene, renderer and output, so any thread may call.
// Failures answer false (or no surface) with a message in the optional error
// text; the caller's buffer is left alone then.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "scene/geometry/geom.h"

namespace gfx {
class Canvas;
class Surface;
}
namespace svgscene {
struct Document;
class Scene;
class SceneRenderer;
struct Node;
}  // namespace svgscene

namespace svg_export {

// A drawing read for one picture: its page size and the fit of its viewBox.
struct Prepared {
  Prepared();
  ~Prepared();
  Prepared(Prepared&&) noexcept;
  Prepared& operator=(Prepared&&) noexcept;

  std::unique_ptr<svgscene::Scene> document;  // the text as read
  const svgscene::Node* root = nullptr;        // the outermost svg element, inside document
  bool hasViewBox = false;
  double viewBoxX = 0, viewBoxY = 0, viewBoxWidth = 0, viewBoxHeight = 0;
  double pageWidth = 0, pageHeight = 0;  // whole numbers, at least 1
  double scale = 1, offsetX = 0, offsetY = 0;
  svgscene::Rect bounds;  // the area handed to the renderer
};

// Reads the text and finds its page: width and height (leading digits only,
// units dropped), else the viewBox size, else 612 × 792; the viewBox is
// fitted whole and centred. False ("no <svg> root") when the text holds no
// svg element.
bool prepare(std::string_view text, Prepared& out, std::string* error = nullptr);
// The leading run of digits and points of a value as a number; −1 when there
// is none or it does not read.
double leading_number(std::string_view value);
// Draws a prepared drawing at a scale (pixels a page unit), its page's top
// left corner at the canvas's origin; the renderer is one over p.document.
void draw_prepared(svgscene::SceneRenderer& renderer, gfx::Canvas* canvas, const Prepared& p, double scale);

// The largest side of a raster export in pixels (the raster surface's limit);
// larger requests fail like a surface the backend refuses.
inline constexpr int kMaxRasterSide = 32767;
// Rasters above this many pixels (128 MB of pixels) are drawn and encoded in
// horizontal bands. A group drawn through a layer (opacity, masks, filters)
// takes up to one more band-sized surface, so a band and its layer stay
// well under 512 MB.
inline constexpr int64_t kBandPixels = int64_t(1) << 25;

struct RasterRequest {
  double dpi = 72;
  bool prepareText = true;  // apply the text preparation (entities, style sheets) first
  int64_t bandPixels = kBandPixels;  // the largest band the PNG and TIFF exports draw at once
};

struct PageRect {
  double x = 0, y = 0, w = 0, h = 0;
};

struct RasterResult {
  std::unique_ptr<gfx::Surface> surface;  // null on failure
  int width = 0, height = 0;
  double scale = 0;  // dpi / 72
  RasterResult();
  ~RasterResult();
  RasterResult(RasterResult&&) noexcept;
};

// The whole picture on one transparent premultiplied surface.
RasterResult render_raster(std::string_view svg, std::string_view basePath, const RasterRequest& request,
                           std::string* error = nullptr);
// PNG (RGBA, zlib level 6) and TIFF (RGBA, unassociated alpha, LZW, the
// resolution in inches) of the picture; large pictures go in bands.
bool render_png(std::string_view svg, std::string_view basePath, const RasterRequest& request,
                std::vector<uint8_t>& bytes, std::string* error = nullptr);
bool render_tiff(std::string_view svg, std::string_view basePath, const RasterRequest& request,
                 std::vector<uint8_t>& bytes, std::string* error = nullptr);
// One RGBA image (straight alpha) as TIFF; message gets "bad raster",
// "CGImageCreate", "dest create" or "finalize" on failure.
bool encode_tiff(const uint8_t* rgba, int width, int height, size_t rowBytes, std::vector<uint8_t>& bytes,
                 std::string* message, double dpi);
// One page rectangle of a document on white, its long side clamped to 16…512.
bool render_thumbnail_png(const svgscene::Document& document, const PageRect& page, int longSidePx,
                          std::string_view basePath, std::vector<uint8_t>& bytes, std::string* error = nullptr);

// Single-page vector PDF of the text, with the swatch colours rewritten as
// CMYK when cmyk is set.
bool render_pdf(std::string_view svg, std::string_view basePath, bool cmyk, bool prepareText,
                std::vector<uint8_t>& bytes, std::string* error = nullptr);
// A printed sheet: the paper and its printable area, in points, the area's
// origin at the paper's top left corner.
struct PrintSheet {
  double paperWidth = 612, paperHeight = 792;
  double areaX = 0, areaY = 0, areaWidth = 612, areaHeight = 792;
};
// One sheet of vector PDF with the picture scaled to fit the printable area
// and centred in it: what printing a drawing sends to the printer or writes
// to its file. Text stays text and shapes stay vectors; only what must be
// drawn in pixels (filters, meshes) becomes an image of its own extent.
bool render_print_pdf(std::string_view svg, std::string_view basePath, const PrintSheet& sheet,
                      std::vector<uint8_t>& bytes, std::string* error = nullptr);
// Called after each finished page with its number (from 1) and the count.
using PageProgress = void (*)(int page, int count, void* context);
// One page per rectangle, the document drawn unscaled in its own units.
bool render_pdf_pages(const svgscene::Document& document, const std::vector<PageRect>& pages,
                      std::string_view basePath, std::vector<uint8_t>& bytes, PageProgress progress = nullptr,
                      void* context = nullptr, std::string* error = nullptr);

// The creator our PDF exports name in their Info dictionary.
inline constexpr const char* kPdfCreator = "vxm";

}  // namespace svg_export
