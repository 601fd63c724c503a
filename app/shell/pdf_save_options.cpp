/*
 * Maps three choices (preset, JPEG quality, target resolution) to and from pop-up rows and turns
 * them into save options. A row number is an index into one of the tables here: the
 * qualityChanged() and dpiChanged() setters store the value found at that row, and the row getters
 * search the table for it again. saveOptionsDictionary() corrects out-of-range values as it reads
 * them and leaves the fields alone; optionsSummary() prints that same dictionary, so the text
 * shows what a save is given.
 */
#include "app/shell/pdf_save_options.h"

#include <charconv>
#include <cmath>
#include <cstdio>

const std::vector<VXMPdfSaveOptions::QualityChoice>& VXMPdfSaveOptions::qualityChoices() {
  static const std::vector<QualityChoice> table = {
      {"Low (smallest)", 0.4}, {"Medium", 0.6}, {"High", 0.75}, {"Very high", 0.9}};
  return table;
}

const std::vector<double>& VXMPdfSaveOptions::resolutionChoices() {
  static const std::vector<double> table = {72, 96, 150, 300, 600};
  return table;
}

const std::vector<std::string>& VXMPdfSaveOptions::presetTitles() {
  static const std::vector<std::string> titles = {"No recompression", "Reduce file size", "Maximum quality (lossless)"};
  return titles;
}

std::string VXMPdfSaveOptions::resolutionTitle(double dpi) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.0f dpi", dpi);
  return buf;
}

VXMPdfSaveOptions& VXMPdfSaveOptions::shared() {
  // Never deleted, so the reference stays valid even while static objects are destroyed at exit.
  static VXMPdfSaveOptions* options = new VXMPdfSaveOptions;  // thread-safe first use
  return *options;
}

int VXMPdfSaveOptions::qualityRow() const {
  const auto& t = qualityChoices();
  // Exact comparison of doubles works because qualityChanged() copies the value from this same
  // table. A value set directly, such as 0.8, matches no row and shows as row 2 (0.75).
  for (std::size_t i = 0; i < t.size(); ++i)
    if (t[i].value == jpegQuality) return static_cast<int>(i);
  return 2;
}

int VXMPdfSaveOptions::resolutionRow() const {
  const auto& t = resolutionChoices();
  for (std::size_t i = 0; i < t.size(); ++i)
    if (t[i] == targetDPI) return static_cast<int>(i);
  return 2;
}

void VXMPdfSaveOptions::presetChanged(int index) {
  preset = index == 2 ? Preset::lossless : index == 1 ? Preset::reduce : Preset::none;
}

void VXMPdfSaveOptions::qualityChanged(int index) {
  if (index >= 0 && index < static_cast<int>(qualityChoices().size())) jpegQuality = qualityChoices()[index].value;
}

void VXMPdfSaveOptions::dpiChanged(int index) {
  if (index >= 0 && index < static_cast<int>(resolutionChoices().size())) targetDPI = resolutionChoices()[index];
}

nlohmann::json VXMPdfSaveOptions::saveOptionsDictionary() const {
  if (preset == Preset::none) return nullptr;
  nlohmann::json d = nlohmann::json::object();
  d["streams"] = "recompress";
  d["objectStreams"] = "generate";
  if (preset == Preset::reduce) {
    d["recompressImages"] = true;
    // NaN fails every comparison, so it needs its own test; a check for negative values alone
    // would let it through.
    d["imageTargetDPI"] = std::isnan(targetDPI) || targetDPI < 0 ? 0.0 : targetDPI;
    d["imageJPEGQuality"] = std::isnan(jpegQuality) || jpegQuality < 0 ? 0.0 : jpegQuality > 1 ? 1.0 : jpegQuality;
  }
  return d;
}

namespace {

// Strings are returned bare because dump() would put quotes round them.
std::string plain(const nlohmann::json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_boolean()) return v.get<bool>() ? "true" : "false";
  if (v.is_number()) {
    const double d = v.get<double>();
    char buf[64];
    // Without a precision, to_chars writes the shortest text that reads back as the same double:
    // 0.75 gives "0.75", while 150 gives "150" and gets ".0" added. The isfinite test keeps that
    // suffix off "inf" and "nan".
    auto r = std::to_chars(buf, buf + sizeof buf, d);
    std::string s(buf, r.ptr);
    if (std::isfinite(d) && s.find_first_of(".e") == std::string::npos) s += ".0";
    return s;
  }
  return v.dump();
}

}  // namespace

std::string VXMPdfSaveOptions::optionsSummary() const {
  const nlohmann::json d = saveOptionsDictionary();
  if (d.is_null()) return "default (no recompression)";
  std::string out;
  for (auto it = d.begin(); it != d.end(); ++it) {  // nlohmann keeps object keys sorted
    if (!out.empty()) out += " ";
    out += it.key() + "=" + plain(it.value());
  }
  return out;
}
