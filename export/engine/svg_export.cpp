/*
 * Turns SVG text or a parsed document into PNG, TIFF and PDF bytes. The text routes go through
 * prepare, which finds the root element and settles the page size and the viewBox fit; the raster
 * ones then scale by dpi / 72, while PDF pages are drawn in page units. PNG and TIFF files are
 * drawn in bands on one reused surface and streamed to a row writer. The thumbnail and multi-page
 * routes skip prepare: they copy the document and show a rectangle of its user units. Output
 * reaches the caller's bytes only on success, so a failed call leaves that buffer as it was.
 */
#include "export/engine/svg_export.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <functional>

#include "export/engine/cmyk.h"
#include "gfx/codec.h"
#include "gfx/pdf_document.h"
#include "gfx/surface.h"
#include "platform/tolvendi/logger.h"
#include "scene/core/prepare.h"
#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "scene/render/renderer.h"

namespace svg_export {

// Defaulted here, where scene.h and surface.h are included, because destroying the owned objects
// through unique_ptr needs their complete types.
Prepared::Prepared() = default;
Prepared::~Prepared() = default;
Prepared::Prepared(Prepared&&) noexcept = default;
Prepared& Prepared::operator=(Prepared&&) noexcept = default;
RasterResult::RasterResult() = default;
RasterResult::~RasterResult() = default;
RasterResult::RasterResult(RasterResult&&) noexcept = default;

namespace {

void fail(std::string* error, std::string_view message) {
  if (error) *error = std::string(message);
}

// Halves away from zero, as std::round.
double round_page(double v) { return std::max(1.0, std::round(v)); }

// Depth first in document order, so an outer svg wins over one nested inside it. The node passed
// in is not tested itself, only what lies below it.
const svgscene::Node* find_root(const svgscene::Node& node) {
  for (const svgscene::Node& child : node.children) {
    if (child.kind == svgscene::NodeKind::Element && child.tag == svgscene::kTagSvg) return &child;
    if (const svgscene::Node* below = find_root(child)) return below;
  }
  return nullptr;
}

// The viewBox numbers: white space and commas between strtod's numbers.
bool read_viewbox_numbers(const std::string& text, double out[4]) {
  std::vector<double> numbers;
  const char* p = text.c_str();
  const char* end = p + text.size();
  while (p < end) {
    while (p < end && (std::isspace(static_cast<unsigned char>(*p)) || *p == ',')) ++p;
    if (p >= end) break;
    char* stop = nullptr;
    const double v = std::strtod(p, &stop);
    // Text that is no number ends the scan without failing it: "0 0 100 50px" still yields four
    // numbers and is accepted, while "0 0 100" and "0 0 100 50 7" are refused by the count below.
    if (stop == p) break;
    numbers.push_back(v);
    p = stop;
  }
  // Written as !(x > 0) so that a NaN, which strtod can return, is refused along with zero and
  // negative sizes; prepare divides by both.
  if (numbers.size() != 4 || !(numbers[2] > 0) || !(numbers[3] > 0)) return false;
  std::copy(numbers.begin(), numbers.end(), out);
  return true;
}

// Applies the viewBox fit of a prepared drawing to a canvas already scaled to
// its output.
void apply_fit(gfx::Canvas* canvas, const Prepared& p) {
  // Canvas calls act on a point in reverse order: the viewBox origin moves to zero, then the scale
  // applies, then the centring offset. With viewBox "10 10 100 100" on a 200 × 100 page the scale
  // is 1 and the offset (50, 0), so user point (10, 10) lands on page point (50, 0). Swapping the
  // calls would scale the offset too.
  if (!p.hasViewBox) return;
  canvas->translate(p.offsetX, p.offsetY);
  canvas->scale(p.scale, p.scale);
  canvas->translate(-p.viewBoxX, -p.viewBoxY);
}

std::string text_for(std::string_view svg, bool prepareText) {
  if (!prepareText) return std::string(svg);
  return svgscene::prepare_svg(svg).text;
}

// The pixel size of a prepared drawing at a scale, or false when it is not a
// size the raster export can make (checked in floating point, before any
// conversion to int).
bool pixel_size(const Prepared& p, double scale, int& width, int& height) {
  // At least one pixel per side, so a scale of 0 gives 1 × 1. std::max(1.0, NaN) is 1.0, which
  // means a NaN scale would pass here as a valid size; callers therefore test the scale with
  // isfinite first.
  const double w = std::max(1.0, std::round(scale * p.pageWidth));
  const double h = std::max(1.0, std::round(scale * p.pageHeight));
  if (!std::isfinite(w) || !std::isfinite(h) || w > kMaxRasterSide || h > kMaxRasterSide) return false;
  width = static_cast<int>(w);
  height = static_cast<int>(h);
  return true;
}

// Draws the prepared drawing onto a canvas whose device origin is the
// picture's pixel (0, top). Every band draws the whole drawing for its
// bounds: the band's surface cuts at its own edges, as the whole surface
// would, and filters still read what lies beyond the band.
void draw_band(svgscene::SceneRenderer& renderer, gfx::Canvas* canvas, const Prepared& p, double scale, int top) {
  canvas->save();
  // Shifted before draw_prepared applies its scale, so top counts device pixels and not page
  // units. The save and restore keep the shift from adding up, since all bands share one canvas.
  canvas->translate(0, -top);
  draw_prepared(renderer, canvas, p, scale);
  canvas->restore();
}

// Renders the picture band by band, handing each finished band to sink.
bool render_bands(std::string_view svg, std::string_view basePath, const RasterRequest& request,
                  std::string* error, const std::function<bool(int width, int height, double scale)>& begin,
                  const std::function<bool(const gfx::PixmapView& band)>& sink) {
  Prepared p;
  if (!prepare(text_for(svg, request.prepareText), p, error)) return false;
  const double scale = request.dpi / 72.0;
  int width = 0, height = 0;
  // Only the sides are limited here, not the total pixel count as in render_raster, because no
  // more than one band is held in memory at a time.
  if (!std::isfinite(scale) || !pixel_size(p, scale, width, height)) {
    fail(error, "SkSurfaces::Raster failed");
    return false;
  }
  // Whole rows that fit the pixel budget, at least one and at most the picture. With a budget of
  // 8,000,000 pixels, a 4000 × 5000 picture gets 2000 rows per band, drawn at tops 0, 2000 and
  // 4000.
  const int bandRows = static_cast<int>(std::clamp<int64_t>(request.bandPixels / width, 1, height));
  std::unique_ptr<gfx::Surface> surface = gfx::Surface::MakeRaster(width, bandRows);
  if (!surface) {
    fail(error, "SkSurfaces::Raster failed");
    return false;
  }
  // Runs once, after the size is known and the surface exists but before any drawing, so sink can
  // count on whatever begin set up.
  if (!begin(width, height, scale)) return false;
  svgscene::SceneRenderer renderer(p.document.get());
  renderer.baseDir = basePath.empty() ? "." : std::string(basePath);
  for (int top = 0; top < height; top += bandRows) {
    const int rows = std::min(bandRows, height - top);
    gfx::Canvas* canvas = surface->getCanvas();
    // The surface still holds the previous band, which would show through transparent areas
    // without this.
    canvas->clear(0);
    draw_band(renderer, canvas, p, scale, top);
    gfx::PixmapView band = surface->peekPixels();
    if (band.isEmpty()) {
      fail(error, "peekPixels failed");
      return false;
    }
    // The last band may be shorter than the surface: in the 5000-row example it holds 1000 rows.
    // Trimming the view keeps the writer from receiving rows beyond the picture.
    band.height = rows;
    if (!sink(band)) return false;
  }
  return true;
}

}  // namespace

// The outer scale takes page units to pixels, and the fit inside it takes user units to page
// units. The canvas gets its earlier matrix back afterwards.
void draw_prepared(svgscene::SceneRenderer& renderer, gfx::Canvas* canvas, const Prepared& p, double scale) {
  canvas->save();
  canvas->scale(scale, scale);
  apply_fit(canvas, p);
  renderer.draw(canvas, p.bounds);
  canvas->restore();
}

// Reads only leading digits and dots, so a unit is dropped and not converted: "210mm" gives 210
// and "100%" gives 100. A sign, a leading space or an empty value gives −1, and an exponent is cut
// off ("1e3" gives 1). The run is copied because strtod needs a terminated string.
double leading_number(std::string_view value) {
  size_t n = 0;
  while (n < value.size() && (std::isdigit(static_cast<unsigned char>(value[n])) || value[n] == '.')) ++n;
  if (n == 0) return -1;
  const std::string run(value.substr(0, n));
  char* stop = nullptr;
  const double v = std::strtod(run.c_str(), &stop);
  if (stop == run.c_str()) return -1;
  return v;
}

bool prepare(std::string_view text, Prepared& out, std::string* error) {
  out.document = std::make_unique<svgscene::Scene>(svgscene::parse_svg(text));
  // root points into the scene that out.document owns, so it is valid only as long as that scene
  // lives.
  out.root = find_root(out.document->root());
  if (!out.root) {
    fail(error, "no <svg> root");
    return false;
  }
  std::string vb = out.root->attr("viewBox");
  if (vb.empty()) {
    // Falls back to the all-lower-case spelling, but only when the proper name is missing or
    // empty.
    for (const svgscene::Attr& a : out.root->attrs)
      if (a.name == "viewbox") {
        vb = a.value;
        break;
      }
  }
  double box[4];
  out.hasViewBox = read_viewbox_numbers(vb, box);
  if (out.hasViewBox) {
    out.viewBoxX = box[0];
    out.viewBoxY = box[1];
    out.viewBoxWidth = box[2];
    out.viewBoxHeight = box[3];
  }
  const double w = leading_number(out.root->attr("width"));
  const double h = leading_number(out.root->attr("height"));
  double pw = 612, ph = 792;
  // Width and height count only as a pair. With width="300", no height and viewBox "0 0 100 50",
  // the page becomes 100 × 50 and the lone width is ignored; without a viewBox either, the default
  // size stays.
  if (w > 0 && h > 0) {
    pw = w;
    ph = h;
  } else if (out.hasViewBox) {
    pw = out.viewBoxWidth;
    ph = out.viewBoxHeight;
  }
  out.pageWidth = round_page(pw);
  out.pageHeight = round_page(ph);
  out.bounds = svgscene::Rect{};
  if (out.hasViewBox) {
    // The smaller ratio keeps the whole viewBox visible, and the offsets centre it along the other
    // axis. A 200 × 100 page with viewBox "0 0 100 100" has ratios 2 and 1, so the scale is 1,
    // offsetX (200 − 100) / 2 = 50 and offsetY 0.
    out.scale = std::min(out.pageWidth / out.viewBoxWidth, out.pageHeight / out.viewBoxHeight);
    out.offsetX = (out.pageWidth - out.viewBoxWidth * out.scale) / 2;
    out.offsetY = (out.pageHeight - out.viewBoxHeight * out.scale) / 2;
    out.bounds.add_point(out.viewBoxX, out.viewBoxY);
    out.bounds.add_point(out.viewBoxX + out.viewBoxWidth, out.viewBoxY + out.viewBoxHeight);
  } else {
    out.scale = 1;
    out.offsetX = out.offsetY = 0;
    // Without a viewBox, user units equal page units, so the page itself is the area to draw.
    out.bounds.add_point(0, 0);
    out.bounds.add_point(out.pageWidth, out.pageHeight);
  }
  return true;
}

// Draws the whole picture on one surface that the result then owns. On failure the result comes
// back before its surface is set, so callers can test for that.
RasterResult render_raster(std::string_view svg, std::string_view basePath, const RasterRequest& request,
                           std::string* error) {
  RasterResult r;
  Prepared p;
  if (!prepare(text_for(svg, request.prepareText), p, error)) return r;
  const double scale = request.dpi / 72.0;
  int width = 0, height = 0;
  // The product is taken in 64 bits, as two sides that each pass pixel_size could overflow an int
  // when multiplied.
  if (!std::isfinite(scale) || !pixel_size(p, scale, width, height) ||
      int64_t(width) * height > gfx::kMaxCodecPixels) {
    fail(error, "SkSurfaces::Raster failed");
    return r;
  }
  std::unique_ptr<gfx::Surface> surface = gfx::Surface::MakeRaster(width, height);
  if (!surface) {
    fail(error, "SkSurfaces::Raster failed");
    return r;
  }
  surface->getCanvas()->clear(0);
  svgscene::SceneRenderer renderer(p.document.get());
  renderer.baseDir = basePath.empty() ? "." : std::string(basePath);
  draw_prepared(renderer, surface->getCanvas(), p, scale);
  r.surface = std::move(surface);
  r.width = width;
  r.height = height;
  r.scale = scale;
  return r;
}

bool render_png(std::string_view svg, std::string_view basePath, const RasterRequest& request,
                std::vector<uint8_t>& bytes, std::string* error) {
  // Declared before the writer, which keeps a pointer to it, so that the writer is destroyed
  // first.
  std::vector<uint8_t> out;
  std::unique_ptr<gfx::PngRowWriter> writer;
  const bool ok = render_bands(
      svg, basePath, request, error,
      [&](int width, int height, double) {
        writer = gfx::PngRowWriter::Make(width, height, &out);
        if (!writer) fail(error, "PNG encode failed");
        return writer != nullptr;
      },
      [&](const gfx::PixmapView& band) {
        if (writer->writeRows(band)) return true;
        fail(error, "PNG encode failed");
        return false;
      });
  if (!ok) return false;
  // writer is set here: render_bands returns true only after the begin callback has made one.
  if (!writer->finish()) {
    fail(error, "PNG encode failed");
    return false;
  }
  bytes = std::move(out);
  return true;
}

bool render_tiff(std::string_view svg, std::string_view basePath, const RasterRequest& request,
                 std::vector<uint8_t>& bytes, std::string* error) {
  std::vector<uint8_t> out;
  std::unique_ptr<gfx::TiffWriter> writer;
  const bool ok = render_bands(
      svg, basePath, request, error,
      [&](int width, int height, double scale) {
        gfx::TiffEncodeOptions options;
        // Undoes the division by 72 in render_bands, so the file carries the requested dpi: 300
        // becomes a scale of about 4.17 and then 300 again.
        options.xResolution = options.yResolution = scale * 72;
        options.alwaysAlpha = true;
        writer = gfx::TiffWriter::Make(&out, options);
        if (!writer) {
          fail(error, "TIFF encode failed: dest create");
          return false;
        }
        if (!writer->beginPage(width, height, true)) {
          fail(error, "TIFF encode failed: bad raster");
          return false;
        }
        return true;
      },
      [&](const gfx::PixmapView& band) {
        if (writer->writeRows(band)) return true;
        fail(error, "TIFF encode failed: finalize");
        return false;
      });
  if (!ok) return false;
  if (!writer->endPage() || !writer->finish()) {
    fail(error, "TIFF encode failed: finalize");
    return false;
  }
  bytes = std::move(out);
  return true;
}

bool encode_tiff(const uint8_t* rgba, int width, int height, size_t rowBytes, std::vector<uint8_t>& bytes,
                 std::string* message, double dpi) {
  // rowBytes may exceed width × 4 for padded rows but not fall below it, as the writer would then
  // read across row boundaries. The cast keeps the product from overflowing an int.
  if (!rgba || width <= 0 || height <= 0 || rowBytes < size_t(width) * 4) {
    fail(message, "bad raster");
    return false;
  }
  gfx::TiffEncodeOptions options;
  options.xResolution = options.yResolution = dpi;
  options.alwaysAlpha = true;
  std::vector<uint8_t> out;
  std::unique_ptr<gfx::TiffWriter> writer = gfx::TiffWriter::Make(&out, options);
  if (!writer) {
    fail(message, "dest create");
    return false;
  }
  const bool ok = writer->beginPage(width, height, true) && writer->writeRGBARows(rgba, rowBytes, height) &&
                  writer->endPage();
  // finish stands first so that it also runs after a failed page step; with the operands swapped,
  // the short circuit would skip it.
  if (!writer->finish() || !ok) {
    fail(message, "finalize");
    return false;
  }
  bytes = std::move(out);
  return true;
}

bool render_thumbnail_png(const svgscene::Document& document, const PageRect& page, int longSidePx,
                          std::string_view basePath, std::vector<uint8_t>& bytes, std::string* error) {
  if (!(page.w > 0) || !(page.h > 0)) {
    fail(error, "the page has a non-positive size");
    return false;
  }
  const double target = std::clamp(longSidePx, 16, 512);
  // Maps the page's longer side to target, whether that shrinks or enlarges. A 600 × 300 page with
  // longSidePx 200 gives f = 1/3 and a 200 × 100 picture; a very thin page still gets one pixel
  // across.
  const double f = target / std::max(page.w, page.h);
  const double pw = std::max(1.0, std::round(page.w * f)), ph = std::max(1.0, std::round(page.h * f));
  if (!std::isfinite(f) || !std::isfinite(page.x) || !std::isfinite(page.y) || !(pw <= 512) || !(ph <= 512)) {
    fail(error, "SkSurfaces::Raster failed");
    return false;
  }
  std::unique_ptr<gfx::Surface> surface = gfx::Surface::MakeRaster(int(pw), int(ph));
  if (!surface) {
    fail(error, "SkSurfaces::Raster failed");
    return false;
  }
  gfx::Canvas* canvas = surface->getCanvas();
  canvas->clear(0xFFFFFFFF);
  canvas->scale(f, f);
  // Set before the translation, so the rectangle starts at 0, 0 in page units. It cuts off drawing
  // outside the page, also where rounding made the picture slightly larger than the scaled page.
  canvas->clipRect(gfx::Rect::LTRB(0, 0, float(page.w), float(page.h)), false);
  canvas->translate(-page.x, -page.y);
  // The scene takes its own copy, so the caller's document is left as it is.
  svgscene::Scene scene{svgscene::Document(document)};
  svgscene::SceneRenderer renderer(&scene);
  renderer.baseDir = basePath.empty() ? "." : std::string(basePath);
  svgscene::Rect world;
  world.add_point(page.x, page.y);
  world.add_point(page.x + page.w, page.y + page.h);
  renderer.draw(canvas, world);
  const gfx::PixmapView pixels = surface->peekPixels();
  if (pixels.isEmpty()) {
    fail(error, "peekPixels failed");
    return false;
  }
  std::vector<uint8_t> out;
  if (!gfx::encodePNG(pixels, &out)) {
    fail(error, "PNG encode failed");
    return false;
  }
  if (out.empty()) {
    fail(error, "PNG encode produced no bytes");
    return false;
  }
  bytes = std::move(out);
  return true;
}

namespace {
gfx::PdfMetadata pdf_metadata() {
  gfx::PdfMetadata meta;
  meta.creator = kPdfCreator;
  return meta;
}

// The prepared picture drawn on a PDF page's canvas, fitted to its page.
void draw_pdf_page(gfx::Canvas* canvas, const Prepared& p, std::string_view basePath) {
  // Expects a canvas already in page units with its origin at the page corner. The fit is not
  // undone, so callers end the page right after this.
  apply_fit(canvas, p);
  svgscene::SceneRenderer renderer(p.document.get());
  renderer.baseDir = basePath.empty() ? "." : std::string(basePath);
  renderer.pdfOutput = true;
  renderer.draw(canvas, p.bounds);
}
}  // namespace

bool render_pdf(std::string_view svg, std::string_view basePath, bool cmyk, bool prepareText,
                std::vector<uint8_t>& bytes, std::string* error) {
  Prepared p;
  if (!prepare(text_for(svg, prepareText), p, error)) return false;
  std::unique_ptr<gfx::PdfDocument> pdf = gfx::PdfDocument::Make(nullptr, pdf_metadata());
  if (!pdf) {
    fail(error, "SkPDF::MakeDocument failed");
    return false;
  }
  gfx::Canvas* canvas = pdf->beginPage(p.pageWidth, p.pageHeight);
  if (!canvas) {
    fail(error, "SkPDF::MakeDocument failed");
    return false;
  }
  draw_pdf_page(canvas, p, basePath);
  pdf->endPage();
  pdf->close();
  std::vector<uint8_t> out = pdf->bytes();
  if (cmyk) {
    // Works on the finished file, hence after close. It gets the original svg and not the prepared
    // text, because the swatch library is read from the drawing as it was before preparation.
    CmykResult converted = convert_pdf_to_cmyk(out, svg);
    // Finding no match is not an error, and the export still succeeds in RGB. The swatch library
    // is read a second time only when nothing was replaced, to tell a drawing without used
    // swatches from one whose colours did not match.
    if (converted.replaced == 0 && swatches_in_use(svg)) {
      tolvendi::ALog.log_warn("CMYK export: the drawing uses document swatches but 0 colour operators were converted;"
                              " the PDF stays RGB");
    }
    out = std::move(converted.bytes);
  }
  bytes = std::move(out);
  return true;
}

bool render_print_pdf(std::string_view svg, std::string_view basePath, const PrintSheet& sheet,
                      std::vector<uint8_t>& bytes, std::string* error) {
  Prepared p;
  if (!prepare(text_for(svg, true), p, error)) return false;
  // The largest scale at which the page fits the area; small drawings are enlarged. The division
  // is sound because prepare rounds both page sides to at least 1. An empty or negative area gives
  // a fit that is not above 0 and is refused below.
  const double fit = std::min(sheet.areaWidth / p.pageWidth, sheet.areaHeight / p.pageHeight);
  if (!(fit > 0) || !std::isfinite(fit) || !(sheet.paperWidth > 0) || !(sheet.paperHeight > 0)) {
    fail(error, "the sheet has no printable area");
    return false;
  }
  std::unique_ptr<gfx::PdfDocument> pdf = gfx::PdfDocument::Make(nullptr, pdf_metadata());
  gfx::Canvas* canvas = pdf ? pdf->beginPage(sheet.paperWidth, sheet.paperHeight) : nullptr;
  if (!canvas) {
    fail(error, "SkPDF::MakeDocument failed");
    return false;
  }
  // Centres the scaled page in the area. For an area of 500 × 700 at (50, 50) and a 1000 × 1000
  // page, fit is 0.5 and the corner lands at x = 50 + 0 and y = 50 + (700 − 500) / 2 = 150.
  canvas->translate(sheet.areaX + (sheet.areaWidth - p.pageWidth * fit) / 2,
                    sheet.areaY + (sheet.areaHeight - p.pageHeight * fit) / 2);
  canvas->scale(fit, fit);
  // Follows the scale, so it is given in page units; it keeps content beyond the page from
  // spilling onto the rest of the paper.
  canvas->clipRect(gfx::Rect::WH(p.pageWidth, p.pageHeight));
  draw_pdf_page(canvas, p, basePath);
  pdf->endPage();
  if (!pdf->close()) {
    fail(error, "SkPDF::MakeDocument failed");
    return false;
  }
  bytes = pdf->bytes();
  return true;
}

bool render_pdf_pages(const svgscene::Document& document, const std::vector<PageRect>& pages,
                      std::string_view basePath, std::vector<uint8_t>& bytes, PageProgress progress, void* context,
                      std::string* error) {
  if (pages.empty()) {
    fail(error, "no pages to export");
    return false;
  }
  // All rectangles are checked before the document is made, so one bad page refuses the export
  // before any drawing or progress call.
  for (const PageRect& r : pages) {
    if (!(r.w > 0) || !(r.h > 0) || !std::isfinite(r.w) || !std::isfinite(r.h) || !std::isfinite(r.x) ||
        !std::isfinite(r.y)) {
      fail(error, "a page has a non-positive size");
      return false;
    }
  }
  std::unique_ptr<gfx::PdfDocument> pdf = gfx::PdfDocument::Make(nullptr, pdf_metadata());
  if (!pdf) {
    fail(error, "SkPDF::MakeDocument failed");
    return false;
  }
  // One scene copy and one renderer serve all pages, so the document is copied once however many
  // pages there are.
  svgscene::Scene scene{svgscene::Document(document)};
  svgscene::SceneRenderer renderer(&scene);
  renderer.baseDir = basePath.empty() ? "." : std::string(basePath);
  renderer.pdfOutput = true;
  const int count = static_cast<int>(pages.size());
  for (int i = 0; i < count; ++i) {
    const PageRect& r = pages[size_t(i)];
    gfx::Canvas* canvas = pdf->beginPage(r.w, r.h);
    if (!canvas) {
      fail(error, "SkPDF::MakeDocument failed");
      return false;
    }
    canvas->clipRect(gfx::Rect::LTRB(0, 0, float(r.w), float(r.h)), false);
    // Moves the page's corner to the canvas origin. For a page at x = 1000 with width 500, user x
    // 1000 to 1500 becomes 0 to 500, and a neighbour page at x = 0 falls outside the clip set just
    // before.
    canvas->translate(-r.x, -r.y);
    svgscene::Rect world;
    world.add_point(r.x, r.y);
    world.add_point(r.x + r.w, r.y + r.h);
    renderer.draw(canvas, world);
    pdf->endPage();
    // Called synchronously, once the page has ended, so a slow callback delays the next page.
    if (progress) progress(i + 1, count, context);
  }
  pdf->close();
  if (pdf->bytes().empty()) {
    fail(error, "SkPDF produced no bytes");
    return false;
  }
  bytes = pdf->bytes();
  return true;
}

}  // namespace svg_export
