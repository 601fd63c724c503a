// The Export with Compression window without its widgets: what its controls
// show for the settings (the enabling rule), the page number a typed or
// stepped value becomes, the knobs the custom controls read, and the texts
// of a measurement (size line, ledger, comparison line). Plain C++; byte
// counts are written by the formatter the window gives (file-size style,
// decimal units).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "pdfui/compression/export_job.h"
#include "pdfui/compression/export_settings.h"

namespace vxm::pdfui {

// What the custom controls show and allow for the settings.
struct VXMPdfExportControlState {
  bool imagesEnabled = false;
  bool imagesOn = false;
  bool knobsEnabled = false;  // the dpi and quality pop-ups
  // The entries to select; none leaves the pop-up's selection as it is.
  std::optional<int> dpiIndex, qualityIndex;
  bool operator==(const VXMPdfExportControlState&) const = default;
};

// Custom: the knobs' state, the pop-ups enabled while re-encoding is on and
// left on their selections; a fixed preset: its own values shown, disabled
// (Maximum Quality's dpi 0 is no entry, so that pop-up keeps its selection).
VXMPdfExportControlState exportControlState(const VXMPdfExportSettings& settings);
// The index of the choice equal to the value, else that of the fallback.
int exportChoiceIndex(double value, const std::array<double, 6>& choices, double fallback);
// The knobs the three custom controls read: each index limited to 0 … 5.
VXMPdfExportCustomKnobs exportKnobsFromControls(bool imagesOn, int dpiIndex, int qualityIndex);

// A page number limited to 1 … pageCount (pageCount at least 1).
int64_t exportPageNumber(int64_t typed, int64_t pageCount);

using VXMByteCountText = std::function<std::string(int64_t bytes)>;

// "1.2 MB → 900 kB  (−25.0%)": the minus sign for a file that did not grow.
std::string exportSizeLine(int64_t before, int64_t after, const VXMByteCountText& bytes);
// "Exact size — …" and, when the report's ledger saw an image, the counts.
std::string exportLedgerLine(const std::string& saveReport, const VXMByteCountText& bytes);
// The comparison line, else why there is none, else "".
std::string exportLossLine(const VXMPdfExportMeasurement& measurement);
// The line the warning log writes for a failed measurement.
std::string exportFailureLogLine(const std::optional<std::string>& failure);

}  // namespace vxm::pdfui
