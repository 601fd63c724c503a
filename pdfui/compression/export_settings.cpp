/*
 * Turns a preset and the custom knobs into the writer settings an export uses, and into the texts
 * shown or logged for them. identity and saveOptions both start from effective, so the two cannot
 * disagree about what a choice resolves to. The fixed presets have their values in effective,
 * while their titles and claims quote the same numbers as plain text, so a change to one needs the
 * others changed too.
 */
#include "pdfui/compression/export_settings.h"

#include <algorithm>
#include <charconv>

#include <nlohmann/json.hpp>

namespace vxm::pdfui {

std::optional<VXMPdfExportPreset> presetFromRawValue(int raw) {
  // The range check makes the index valid: 4 gives custom, 5 and -1 give none. The array must stay
  // in raw-value order for the lookup to hold.
  if (raw < 0 || raw >= int(kVXMPdfExportPresets.size())) return std::nullopt;
  return kVXMPdfExportPresets[size_t(raw)];
}

std::string presetTitle(VXMPdfExportPreset preset) {
  switch (preset) {
    case VXMPdfExportPreset::maximumQuality: return "Maximum Quality (lossless)";
    case VXMPdfExportPreset::printQuality: return "Print \u2014 300 dpi, JPEG 90%";
    case VXMPdfExportPreset::web: return "Web \u2014 150 dpi, JPEG 75%";
    case VXMPdfExportPreset::smallest: return "Smallest File \u2014 96 dpi, JPEG 50%";
    case VXMPdfExportPreset::custom: return "Custom\u2026";
  }
  return {};
}

std::string presetClaim(VXMPdfExportPreset preset) {
  switch (preset) {
    case VXMPdfExportPreset::maximumQuality:
      return "Structure only: images are never re-encoded, so the pages are pixel-identical (measured MAD 0.000 on "
             "every document tested). Measured shrink: \u22125.7% on a 568-page illustrated catalogue, \u221239.5% on a "
             "text-heavy paper, \u22120.1% on a file that is already tight.";
    case VXMPdfExportPreset::printQuality:
      return "Photos above 300 dpi are downsampled and re-encoded at JPEG 90%. Measured: \u221214.8% on a 568-page "
             "illustrated catalogue (229 of its 815 images replaced), MAD 0.30 on a photo page.";
    case VXMPdfExportPreset::web:
      return "Photos above 150 dpi are downsampled and re-encoded at JPEG 75%. Measured: \u221224.0% on a 568-page "
             "illustrated catalogue, \u221255.2% on an image-heavy report; MAD 0.32 on a photo page.";
    case VXMPdfExportPreset::smallest:
      return "Photos above 96 dpi are downsampled and re-encoded at JPEG 50%. Measured: \u221250.6% on a 568-page "
             "illustrated catalogue, \u221265.9% on an image-heavy report; MAD 0.95 on a photo page \u2014 visible on a "
             "large photo, invisible on a small one.";
    case VXMPdfExportPreset::custom:
      return "The three writer settings, exposed. Measure them with the preview before you export: the numbers "
             "below are this document's, not an average.";
  }
  return {};
}

std::string presetCaseName(VXMPdfExportPreset preset) {
  switch (preset) {
    case VXMPdfExportPreset::maximumQuality: return "maximumQuality";
    case VXMPdfExportPreset::printQuality: return "printQuality";
    case VXMPdfExportPreset::web: return "web";
    case VXMPdfExportPreset::smallest: return "smallest";
    case VXMPdfExportPreset::custom: return "custom";
  }
  return {};
}

VXMPdfExportWriterSettings VXMPdfExportSettings::effective() const {
  switch (preset) {
    // The 0.75 has no effect on the save options, which leave out both image values when
    // re-encoding is off, but it does appear in the identity.
    case VXMPdfExportPreset::maximumQuality: return {false, 0, 0.75};
    case VXMPdfExportPreset::printQuality: return {true, 300, 0.9};
    case VXMPdfExportPreset::web: return {true, 150, 0.75};
    case VXMPdfExportPreset::smallest: return {true, 96, 0.5};
    case VXMPdfExportPreset::custom: break;
  }
  // NaN knobs never come from the pop-ups; held like out-of-range values.
  const double dpi = knobs.targetDPI > 0 ? knobs.targetDPI : 0;
  // A quality of 1.4 becomes 1.0 and one of -0.2 becomes 0.
  const double quality = knobs.jpegQuality > 0 ? std::min(knobs.jpegQuality, 1.0) : 0;
  return {knobs.recompressImages, dpi, quality};
}

std::string exportNumberText(double value) {
  char buf[64];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  if (ec != std::errc()) return "0.0";
  std::string text(buf, end);
  // to_chars writes 300 without a point, so ".0" is added. A text with an exponent (100000 gives
  // "1e+05") is left alone, and the n in the set keeps "inf" and "nan" as they are.
  if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
  return text;
}

std::string VXMPdfExportSettings::identity() const {
  // The dpi and quality are written even with re-encoding off, so two identities can differ while
  // their save options are equal. Custom with the default knobs yields the same text as Web.
  const VXMPdfExportWriterSettings w = effective();
  return std::string("s=recompress;o=generate;img=") + (w.recompressImages ? "true" : "false") +
         ";dpi=" + exportNumberText(w.targetDPI) + ";q=" + exportNumberText(w.jpegQuality);
}

nlohmann::json VXMPdfExportSettings::saveOptions() const {
  const VXMPdfExportWriterSettings w = effective();
  nlohmann::json options = {{"streams", "recompress"}, {"objectStreams", "generate"}};
  if (w.recompressImages) {
    options["recompressImages"] = true;
    options["imageTargetDPI"] = w.targetDPI;
    options["imageJPEGQuality"] = w.jpegQuality;
  }
  return options;
}

}  // namespace vxm::pdfui
