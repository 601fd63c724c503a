/*
 * Turns one PDF page into a PNG data URI and, for the import's fallback, wraps that picture in a
 * one-layer SVG. vxmRasterizePDFPage opens the document, picks the page, chooses a scale, renders
 * and encodes, giving up at the first step that fails. vxmRasterFallbackSVG adds the colour mode
 * voted from the same bytes and writes the sizes through pdfImportNumberText. The scale affects
 * only the pixel counts; the reported width and height stay in points.
 */
#include "app/paste/page_raster.h"

#include "app/paste/color_mode_vote.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include "gfx/codec.h"
#include "gfx/surface.h"
#include "pdf/core/qpdf.h"
#include "pdf/colour/color_mode.h"
#include "pdf/core/doc.h"
#include "pdf/core/page_row.h"
#include "pdf/render/render.h"
#include "platform/tolvendi/text.h"
#include "scene/core/scene.h"

namespace {

// The page row of a 1-based page number clamped to the live pages; -1 without pages.
int32_t clampedRow(const pdfm::Doc& doc, int64_t page, int* index) {
  const int64_t count = int64_t(doc.page_order.size());
  if (count <= 0) return -1;
  // In a document of 5 pages, page 0 becomes 1 and page 9 becomes 5.
  const int64_t p = std::max<int64_t>(1, std::min(page, count));
  *index = int(p - 1);
  const int32_t row = doc.page_order[size_t(p - 1)];
  // The order list holds indices into `rows`; an entry outside it is treated as no page.
  if (row < 0 || size_t(row) >= doc.rows.size()) return -1;
  return row;
}

}  // namespace

std::optional<VXMPageRaster> vxmRasterizePDFPage(const std::string& pdf, int64_t page) {
  pdfm::Doc doc;
  if (!pdfm::Doc::open(doc, pdf, "").ok) return std::nullopt;
  int index = 0;
  const int32_t row = clampedRow(doc, page, &index);
  if (row < 0) return std::nullopt;
  double w = 0, h = 0;
  pdfm::display_size(doc.rows[size_t(row)], &w, &h);
  if (!std::isfinite(w) || !std::isfinite(h) || !(w > 0) || !(h > 0)) return std::nullopt;

  // s1 is the scale that gives 40 million pixels, s2 the smaller of the long-edge cap and 300
  // pixels per inch. For 612 × 792 points s1 is about 9.08 and s2 is 300/72, about 4.17, so the
  // picture is 2550 × 3300. A 10000-point edge would need a scale below 1 and is held at 1.
  const double s1 = std::sqrt(40'000'000.0 / (w * h));
  const double s2 = std::min(8192.0 / std::max(w, h), 300.0 / 72.0);
  const double s = std::max(1.0, std::min(s1, s2));
  const double pw = std::round(w * s), ph = std::round(h * s);
  // The floor of one pixel per point defeats the caps on huge pages: past the
  // codecs' pixel cap there is no picture, and nothing is allocated.
  if (!(pw > 0) || !(ph > 0) || pw > 1e9 || ph > 1e9 || pw * ph > double(gfx::kMaxCodecPixels)) return std::nullopt;

  // The renderer draws the page at its user unit; the picture keeps the box's own points.
  double uw = 0, uh = 0;
  // With a user unit of 2 the renderer's width `uw` is twice `w`, so `unit` is 2 and the render
  // scale is halved; otherwise the page would overflow the pw × ph surface.
  const double unit = pdfi::page_display_size(doc, row, &uw, &uh) && uw > 0 && std::isfinite(uw) ? uw / w : 1.0;
  std::unique_ptr<gfx::Surface> surface = gfx::Surface::MakeRaster(int(pw), int(ph));
  if (!surface) return std::nullopt;
  pdfi::RenderOptions options;
  options.scale = float(s / unit);
  options.image_level_scale = s;
  // Takes the page's position in the document's order, whereas page_display_size above takes its
  // row.
  pdfi::render_page(doc, index, surface->getCanvas(), options);

  std::vector<uint8_t> png;
  if (!gfx::encodePNG(surface->peekPixels(), &png) || png.empty()) return std::nullopt;
  VXMPageRaster out;
  out.dataURI = "data:image/png;base64," +
                tolvendi::to_base64(std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
  out.width = w;
  out.height = h;
  out.pixelWidth = int(pw);
  out.pixelHeight = int(ph);
  return out;
}

std::string pdfImportNumberText(double value) {
  const double hundredths = std::round(value * 100) / 100;
  // The bound keeps the cast within int64_t. 612.004 gives "612", 595.276 gives "595.28" and 595.5
  // gives "595.50".
  if (hundredths == std::floor(hundredths) && std::fabs(hundredths) < 1e9)
    return std::to_string(static_cast<int64_t>(hundredths));
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", hundredths);
  return text;
}

std::optional<std::string> vxmRasterFallbackSVG(const std::string& pdf, int64_t page) {
  const std::optional<VXMPageRaster> raster = vxmRasterizePDFPage(pdf, page);
  if (!raster) return std::nullopt;
  const std::string w = pdfImportNumberText(raster->width), h = pdfImportNumberText(raster->height);
  // A page without any votes gives an empty optional, which does not equal rgb, so it is marked
  // "cmyk".
  const std::string mode = detectPDFPageColorMode(pdf, page) == VXMColorMode::rgb ? "rgb" : "cmyk";
  std::string svg;
  svg += "<svg width=\"" + w + "\" height=\"" + h + "\" viewBox=\"0 0 " + w + " " + h + "\" data-vxm-color-mode=\"" +
         mode + "\" xmlns=\"http://www.w3.org/2000/svg\" xmlns:se=\"" + std::string(svgscene::kSeNamespaceUri) +
         "\" xmlns:xlink=\"http://www.w3.org/1999/xlink\">\n";
  svg += " <g class=\"layer\">\n";
  svg += "  <se:title>Layer 1</se:title>\n";
  // The picture uses the same size texts as the viewBox, so it covers the drawing exactly whatever
  // its pixel count.
  svg += "  <image x=\"0\" y=\"0\" width=\"" + w + "\" height=\"" + h + "\" xlink:href=\"" + raster->dataURI + "\"/>\n";
  svg += " </g>\n";
  svg += "</svg>\n";
  return svg;
}
