// The separations palette's side of the model: the document's printing
// plates as JSON, the preview settings, and preview images of pages (cached
// per page and scale step, 16 at most, composed from every plate's coverage,
// which is kept per page and step across settings) or raw RGBA at an exact
// scale.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>

#include "gfx/image.h"
#include "models/pdf/pdf_model.h"
#include "models/pdf/pdf_model_internal.h"
#include "pdf/colour/display_converter.h"
#include "pdf/colour/inks.h"
#include "pdf/content/pdfc.h"
#include "pdf/core/doc.h"
#include "pdf/render/render.h"
#include "pdf/render/separation.h"

namespace {

// A plate name as a JSON string: quote, backslash, tab, line feed and
// carriage return escaped, other control bytes as \u00xx, the rest as is.
void append_plate_name(const std::string& name, std::string& out) {
  out += '"';
  for (unsigned char c : name) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += char(c);
        }
    }
  }
  out += '"';
}

}  // namespace

std::string VXMPdfModel::separationPlateListJSON() {
  if (!_doc || !_hold) return "[]";
  std::vector<colr::SeparationPlate> plates;
  std::vector<pdfm::SpotInk> inks;
  try {
    std::lock_guard<std::mutex> lock(_hold->mutex);
    plates = colr::separation_plates(*_doc);
    inks = pdfm::separation_spot_inks(*_doc);
  } catch (const std::exception&) {
    return "[]";
  }
  std::string out = "[";
  std::lock_guard<std::mutex> converter(colr::shared_converter_mutex());
  for (size_t i = 0; i < plates.size(); ++i) {
    const colr::SeparationPlate& plate = plates[i];
    colr::ColorSpec colour;
    if (plate.spot) {
      const size_t ink = size_t(std::max(plate.index - 4, 0));
      if (ink < inks.size()) colour = inks[ink].spec;
    } else {
      colour.kind = colr::ColorKind::DeviceCMYK;
      colour.components = {0, 0, 0, 0};
      colour.components[size_t(std::clamp(plate.index, 0, 3))] = 1;
    }
    const uint32_t rgb = colr::shared_converter().to_display_rgb(colour, 0);
    if (i) out += ',';
    out += "{\"index\":" + std::to_string(plate.index) + ",\"name\":";
    append_plate_name(plate.name, out);
    out += std::string(",\"spot\":") + (plate.spot ? "true" : "false") + ",\"rgb\":[";
    out += pdfc::format_number((rgb & 0xFF) / 255.0) + "," + pdfc::format_number(((rgb >> 8) & 0xFF) / 255.0) + "," +
           pdfc::format_number(((rgb >> 16) & 0xFF) / 255.0) + "]}";
  }
  out += "]";
  return out;
}

void VXMPdfModel::setSeparationPreviewVisible(const std::optional<std::vector<int32_t>>& visible,
                                              int32_t singlePlate) {
  if (!_doc || !_hold) return;
  std::lock_guard<std::mutex> lock(_hold->mutex);
  // The images go; the plates' coverage stays (the page did not change).
  _sepCache.clear();
  _sepCacheOrder.clear();
  if (singlePlate >= 0) {
    _sepActive = true;
    _sepSingle = singlePlate;
    _sepVisible.clear();
  } else if (visible) {
    _sepActive = true;
    _sepSingle = -1;
    _sepVisible = *visible;
  } else {
    _sepActive = false;
    _sepSingle = -1;
    _sepVisible.clear();
  }
}

void VXMPdfModel::vxm_dropSeparationCacheLocked() {
  _sepCache.clear();
  _sepCacheOrder.clear();
  _sepCoverage.clear();
  _sepCoverageOrder.clear();
  _sepCoverageBytes = 0;
}

gfx::ImageRef VXMPdfModel::separationPreviewImageForPageIndex(int pageIndex, double scale) {
  if (!_doc || !_hold) return nullptr;
  const int32_t step = vxmPdfScaleStep(scale);
  std::lock_guard<std::mutex> lock(_hold->mutex);
  if (!_sepActive || pageIndex < 0 || size_t(pageIndex) >= _bands.size()) return nullptr;
  const pdfp::PageBand& band = _bands[size_t(pageIndex)];
  const std::pair<int32_t, int32_t> key{band.page_id, step};
  if (auto it = _sepCache.find(key); it != _sepCache.end()) return it->second;
  double r = std::clamp(std::ldexp(1.0, step), 0.25, 8.0);
  const double longer = std::max(band.page.width, band.page.height);
  if (longer > 0 && longer * r > 4096) r = 4096 / longer;
  std::vector<uint32_t> pixels;
  int w = 0, h = 0;
  try {
    // Every plate's coverage once per page and step: another choice of
    // plates only composes them again.
    std::shared_ptr<const colr::PlateRenders> plates;
    if (auto it = _sepCoverage.find(key); it != _sepCoverage.end()) {
      plates = it->second;
    } else {
      plates = std::make_shared<const colr::PlateRenders>(
          colr::render_plate_coverage(*_doc, band.page_id, nullptr, float(r)));
      size_t bytes = 0;
      for (const colr::PlateRaster& raster : plates->rasters) bytes += raster.coverage.size();
      _sepCoverage[key] = plates;
      _sepCoverageOrder.push_back(key);
      _sepCoverageBytes += bytes;
      // The newest stays whatever it holds.
      while (_sepCoverageOrder.size() > 1 && _sepCoverageBytes > kSeparationCoverageBytes) {
        const auto oldest = _sepCoverage.find(_sepCoverageOrder.front());
        for (const colr::PlateRaster& raster : oldest->second->rasters) _sepCoverageBytes -= raster.coverage.size();
        _sepCoverage.erase(oldest);
        _sepCoverageOrder.pop_front();
      }
    }
    // Opaque words in the canvas's premultiplied ARGB order, composed so.
    if (!colr::separation_preview_words_from(*plates, _sepSingle, _sepVisible, pixels, &w, &h, true)) return nullptr;
  } catch (const std::exception&) {
    return nullptr;
  }
  if (w < 1 || h < 1 || pixels.size() < size_t(w) * size_t(h)) return nullptr;
  gfx::ImageRef image = gfx::Image::MakeRaster(w, h, std::move(pixels));
  if (!image) return nullptr;
  _sepCache[key] = image;
  _sepCacheOrder.push_back(key);
  while (_sepCacheOrder.size() > kSeparationPreviewsKept) {
    _sepCache.erase(_sepCacheOrder.front());
    _sepCacheOrder.pop_front();
  }
  return image;
}

std::optional<std::vector<uint8_t>> VXMPdfModel::separationPreviewRGBAForPageIndex(int64_t pageIndex, double scale,
                                                                                 int* width, int* height) {
  if (!_doc || !_hold || pageIndex < 0 || !(scale > 0 && scale <= 8)) return std::nullopt;
  std::lock_guard<std::mutex> lock(_hold->mutex);
  if (!_sepActive || pageIndex >= int64_t(_bands.size())) return std::nullopt;
  const int32_t pageId = _bands[size_t(pageIndex)].page_id;
  // No raster past the export limit, whatever the media box says.
  double pw = 0, ph = 0;
  if (!pdfi::page_display_size(*_doc, pageId, &pw, &ph)) return std::nullopt;
  if (!(std::round(pw * scale) <= kMaxExportSide) || !(std::round(ph * scale) <= kMaxExportSide)) return std::nullopt;
  std::vector<uint8_t> rgba;
  int w = 0, h = 0;
  try {
    if (!colr::separation_preview_rgba(*_doc, pageId, _sepSingle, _sepVisible, rgba, &w, &h, float(scale)))
      return std::nullopt;
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (rgba.empty()) return std::nullopt;
  if (width) *width = w;
  if (height) *height = h;
  return rgba;
}
