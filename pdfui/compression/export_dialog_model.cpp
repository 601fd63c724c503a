/*
 * Translates between the export settings and what the window shows, without touching a widget:
 * popup indices and enabled states in one direction, custom knobs in the other, plus the clamped
 * page number and the text lines. The functions keep no state, and byte counts are written by a
 * formatter the caller passes in.
 */
#include "pdfui/compression/export_dialog_model.h"

#include <algorithm>
#include <cmath>

#include "pdfui/commands/command_text.h"

namespace vxm::pdfui {

// Looks for an exact match, then for the fallback, then settles for the first entry. The
// comparison has no tolerance, so values should come from the same table: 0.8 in a table without
// it selects 0.75 if that is listed.
int exportChoiceIndex(double value, const std::array<double, 6>& choices, double fallback) {
  for (size_t i = 0; i < choices.size(); ++i)
    if (choices[i] == value) return int(i);
  for (size_t i = 0; i < choices.size(); ++i)
    if (choices[i] == fallback) return int(i);
  return 0;
}

VXMPdfExportControlState exportControlState(const VXMPdfExportSettings& settings) {
  using Knobs = VXMPdfExportCustomKnobs;
  VXMPdfExportControlState state;
  if (settings.preset == VXMPdfExportPreset::custom) {
    state.imagesEnabled = true;
    state.imagesOn = settings.knobs.recompressImages;
    state.knobsEnabled = settings.knobs.recompressImages;
    // The indices stay unset for custom; syncControls() picks the popup entries from the knobs
    // instead.
    return state;
  }
  // For the other presets the controls mirror the writer settings in effect, and a value the
  // popups do not offer leaves its index empty.
  const VXMPdfExportWriterSettings w = settings.effective();
  state.imagesOn = w.recompressImages;
  const auto dpi = std::find(Knobs::dpiChoices.begin(), Knobs::dpiChoices.end(), w.targetDPI);
  if (dpi != Knobs::dpiChoices.end()) state.dpiIndex = int(dpi - Knobs::dpiChoices.begin());
  const auto quality = std::find(Knobs::qualityChoices.begin(), Knobs::qualityChoices.end(), w.jpegQuality);
  if (quality != Knobs::qualityChoices.end()) state.qualityIndex = int(quality - Knobs::qualityChoices.begin());
  return state;
}

VXMPdfExportCustomKnobs exportKnobsFromControls(bool imagesOn, int dpiIndex, int qualityIndex) {
  using Knobs = VXMPdfExportCustomKnobs;
  VXMPdfExportCustomKnobs knobs;
  knobs.recompressImages = imagesOn;
  // A combo box without a selection reports -1, which becomes 0; 5 is the last index of the six
  // choices.
  knobs.targetDPI = Knobs::dpiChoices[size_t(std::clamp(dpiIndex, 0, 5))];
  knobs.jpegQuality = Knobs::qualityChoices[size_t(std::clamp(qualityIndex, 0, 5))];
  return knobs;
}

// The inner max keeps the bounds in order for an empty document. With 12 pages, 0 gives 1 and 99
// gives 12.
int64_t exportPageNumber(int64_t typed, int64_t pageCount) { return std::clamp<int64_t>(typed, 1, std::max<int64_t>(pageCount, 1)); }

std::string exportSizeLine(int64_t before, int64_t after, const VXMByteCountText& bytes) {
  // Positive means smaller: 2000000 to 1500000 is 25 and prints with a minus sign, while growth to
  // 2100000 is -5 and prints with a plus. A size of 0 before counts as no change, which avoids
  // dividing by zero.
  const double change = before != 0 ? double(before - after) * 100.0 / double(before) : 0.0;
  const std::string sign = change >= 0 ? "\u2212" : "+";
  return bytes(before) + " \u2192 " + bytes(after) + "  (" + sign + fixedText(std::fabs(change), 1) + "%)";
}

std::string exportLedgerLine(const std::string& saveReport, const VXMByteCountText& bytes) {
  std::string line = "Exact size \u2014 this is the assembled file, not an estimate.";
  const std::optional<VXMPdfExportImageLedger> ledger = VXMPdfExportImageLedger::parse(saveReport);
  // Without a readable ledger, or with no images seen, the line ends after its first sentence.
  if (ledger && ledger->seen >= 1)
    line += "  " + std::to_string(ledger->recompressed) + " of " + std::to_string(ledger->seen) +
            " images re-encoded (" + bytes(ledger->bytesBefore) + " \u2192 " + bytes(ledger->bytesAfter) + "); " +
            std::to_string(ledger->skipped) + " left untouched.";
  return line;
}

std::string exportLossLine(const VXMPdfExportMeasurement& m) {
  const std::string page = std::to_string(m.pageIndex + 1);
  // Both figures are needed for the comparison. frac32 is a fraction, so 0.0125 is printed as
  // 1.25%. Failing that, the preview note explains why, and without a note the line is empty.
  if (m.mad && m.frac32)
    return "Page " + page + ", before and after: MAD " + fixedText(*m.mad, 3) + ", " + fixedText(*m.frac32 * 100, 2) +
           "% of pixels visibly changed. MAD 0.000 is pixel-identical \u2014 compare presets on this page.";
  if (m.previewNote) return "No comparison for page " + page + ": " + *m.previewNote;
  return {};
}

std::string exportFailureLogLine(const std::optional<std::string>& failure) {
  return "CO-969: the export preview could not be produced \u2014 " +
         (failure ? *failure : std::string("no reason given"));
}

}  // namespace vxm::pdfui
