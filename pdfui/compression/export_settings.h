// The vocabulary of Export with Compression: the five presets with their
// titles and claims, the custom writer settings, the settings value one
// export window edits, the identity text that names the writer settings a
// value resolves to, and the save options dictionary the PDF model's full
// assembly takes. Pure functions of their values; plain C++ (the window
// looks the English texts up in the application's translations).
#pragma once

#include <array>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace vxm::pdfui {

// In the order of the preset pop-up; the raw values are the pop-up's indexes.
enum class VXMPdfExportPreset : int { maximumQuality = 0, printQuality = 1, web = 2, smallest = 3, custom = 4 };

inline constexpr std::array<VXMPdfExportPreset, 5> kVXMPdfExportPresets = {
    VXMPdfExportPreset::maximumQuality, VXMPdfExportPreset::printQuality, VXMPdfExportPreset::web,
    VXMPdfExportPreset::smallest, VXMPdfExportPreset::custom};

// The preset of a raw value 0 … 4; none for any other.
std::optional<VXMPdfExportPreset> presetFromRawValue(int raw);
// The pop-up title ("Web — 150 dpi, JPEG 75%") and the claim shown under it.
std::string presetTitle(VXMPdfExportPreset preset);
std::string presetClaim(VXMPdfExportPreset preset);
// The case's own name ("maximumQuality", "web"), as the export's log line writes it.
std::string presetCaseName(VXMPdfExportPreset preset);

// The writer settings of the custom preset.
struct VXMPdfExportCustomKnobs {
  bool recompressImages = true;
  double targetDPI = 150;
  double jpegQuality = 0.75;  // 0 … 1
  bool operator==(const VXMPdfExportCustomKnobs&) const = default;

  // The custom controls' fixed choices, in their order.
  static constexpr std::array<double, 6> dpiChoices = {72, 96, 150, 200, 300, 600};
  static constexpr std::array<double, 6> qualityChoices = {0.4, 0.5, 0.6, 0.75, 0.9, 1.0};
};

// What the writer does once a preset (or the knobs) is resolved: whether
// photos are re-encoded, above which resolution, at which JPEG quality.
struct VXMPdfExportWriterSettings {
  bool recompressImages = false;
  double targetDPI = 0;
  double jpegQuality = 0.75;
  bool operator==(const VXMPdfExportWriterSettings&) const = default;
};

// The value an export window edits: a new window starts on Web with the
// default knobs, and the knobs keep their values while a fixed preset is
// chosen (the fixed presets ignore them).
struct VXMPdfExportSettings {
  VXMPdfExportPreset preset = VXMPdfExportPreset::web;
  VXMPdfExportCustomKnobs knobs;
  bool operator==(const VXMPdfExportSettings&) const = default;

  // The preset's own values; for custom, the knobs with the dpi raised to 0
  // and the quality held within 0 … 1.
  VXMPdfExportWriterSettings effective() const;
  // "s=recompress;o=generate;img=true;dpi=150.0;q=0.75": equal identities
  // mean equal save options.
  std::string identity() const;
  // {"streams": "recompress", "objectStreams": "generate"} and, only when
  // photos are re-encoded, "recompressImages", "imageTargetDPI" and
  // "imageJPEGQuality".
  nlohmann::json saveOptions() const;
};

// A double in its shortest form that reads back the same, with at least one
// digit after the point (300.0, 0.75, 1.0).
std::string exportNumberText(double value);

}  // namespace vxm::pdfui
