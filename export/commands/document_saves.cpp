#include "export/commands/document_saves.h"

#include <limits>

#include "export/commands/guides.h"
#include "export/engine/skia_export.h"
#include "export/layered/psd.h"
#include "export/layered/tiff_layers.h"
#include "scene/core/base64.h"

namespace vxm_export {

namespace {

SaveBytes document_saves_refused(std::string message) {
  SaveBytes out;
  out.refusal = std::move(message);
  return out;
}

constexpr const char* kDocumentSavesEmpty = "There is no artwork to export.";

}  // namespace

std::optional<int64_t> findStartxref(std::string_view pdf) {
  constexpr std::string_view key = "startxref";
  const size_t at = pdf.rfind(key);
  if (at == std::string_view::npos) return std::nullopt;
  size_t i = at + key.size();
  while (i < pdf.size() && (pdf[i] == ' ' || pdf[i] == '\t' || pdf[i] == '\n' || pdf[i] == '\f' || pdf[i] == '\r'))
    ++i;
  if (i == pdf.size() || pdf[i] < '0' || pdf[i] > '9') return std::nullopt;
  int64_t value = 0;
  for (; i < pdf.size() && pdf[i] >= '0' && pdf[i] <= '9'; ++i) {
    const int digit = pdf[i] - '0';
    if (value > (std::numeric_limits<int64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::vector<uint8_t> embedSourceSVGInPDF(std::string_view svg, std::vector<uint8_t> pdf) {
  const std::optional<int64_t> offset =
      findStartxref(std::string_view(reinterpret_cast<const char*>(pdf.data()), pdf.size()));
  if (!offset) return pdf;
  const std::string block = "\n%VEXMIRA-SOURCE-SVG-BEGIN\n" + svgscene::base64_encode(svg) +
                            "\n%VEXMIRA-SOURCE-SVG-END\nstartxref\n" + std::to_string(*offset) + "\n%%EOF\n";
  pdf.insert(pdf.end(), block.begin(), block.end());
  return pdf;
}

SaveBytes tiffSaveData(std::string_view saveText, double dpi) {
  if (saveText.empty()) return document_saves_refused("The document could not be rasterized, so the TIFF on disk is unchanged.");
  const std::string svg = strip_guides_layer(saveText);
  SaveBytes out;
  if (std::optional<LayerBitmaps> layers = layerBitmaps(svg, int(LayerExportMode::perObject), dpi);
      layers && !layers->bitmaps.empty())
    if ((out.bytes = layeredTIFFData(layers->width, layers->height, layers->bitmaps, dpi)))
      out.form = "Photoshop-layered per-object, tag 37724";
  if (!out.bytes) {
    out.bytes = VXMSkiaExport::tiffDataForSVG(svg, dpi);
    out.form = "flat";
  }
  if (!out.bytes) return document_saves_refused("Native TIFF rendering failed.");
  out.bytes = embedSourceSVG(saveText, std::move(*out.bytes));
  return out;
}

SaveBytes illustratorSaveData(std::string_view saveText, bool cmyk) {
  if (saveText.empty()) return document_saves_refused(kDocumentSavesEmpty);
  VXMSkiaExport::Bytes pdf = VXMSkiaExport::pdfDataForSVG(strip_guides_layer(saveText), cmyk);
  if (!pdf) return document_saves_refused("Could not render the artwork to a PDF-based Illustrator file.");
  SaveBytes out;
  out.bytes = embedSourceSVGInPDF(saveText, std::move(*pdf));
  out.form = "Illustrator (.ai, PDF-based)";
  return out;
}

SaveBytes psdSaveData(std::string_view saveText, LayerExportMode mode) {
  if (saveText.empty()) return document_saves_refused(kDocumentSavesEmpty);
  const std::optional<LayerBitmaps> layers = layerBitmaps(strip_guides_layer(saveText), int(mode), 72);
  if (!layers) return document_saves_refused("Native rendering failed while exporting the composite.");
  if (layers->bitmaps.empty()) return document_saves_refused("There is no artwork to export to PSD.");
  SaveBytes out;
  out.bytes = psdFileData(layers->width, layers->height, layers->bitmaps, layers->composite);
  if (!out.bytes) return document_saves_refused("Could not assemble the PSD file.");
  out.form = "PSD, mode " + std::to_string(int(mode));
  return out;
}

}  // namespace vxm_export
