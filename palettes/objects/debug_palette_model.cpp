/*
 * Derives rows, counts and the follow decision from the log on each call, through a callback that
 * returns the lines. Only the filter flag and a snapshot of the newest line are kept between
 * calls.
 */
#include "palettes/objects/debug_palette_model.h"

namespace vxm::palettes {

bool isDebugErrorLine(std::string_view line) {
  return line.starts_with("ERR") || line.find("JSERR") != std::string_view::npos ||
         line.find("INIT fail") != std::string_view::npos || line.find("  ERROR ") != std::string_view::npos;
}

// Takes the snapshot at once, so lines must be callable already, and lines present at the start do
// not trigger a follow.
VXMDebugPaletteModel::VXMDebugPaletteModel(Lines lines) : lines_(std::move(lines)) { seen_ = newest(); }

std::vector<size_t> VXMDebugPaletteModel::visibleRows() const {
  const std::deque<VXMDebugLogLine>& lines = lines_();
  std::vector<size_t> rows;
  rows.reserve(errors_only_ ? 0 : lines.size());
  for (size_t i = 0; i < lines.size(); ++i)
    if (!errors_only_ || isDebugErrorLine(lines[i].text)) rows.push_back(i);
  return rows;
}

size_t VXMDebugPaletteModel::errorCount() const {
  size_t n = 0;
  for (const VXMDebugLogLine& l : lines_())
    if (isDebugErrorLine(l.text)) ++n;
  return n;
}

size_t VXMDebugPaletteModel::total() const { return lines_().size(); }

std::string VXMDebugPaletteModel::filterSymbol() const {
  return errors_only_ ? "exclamationmark.triangle.fill" : "exclamationmark.triangle";
}

std::string VXMDebugPaletteModel::filterTooltip() const {
  return errors_only_ ? "Show all lines" : "Show error lines only";
}

VXMDebugPaletteModel::Newest VXMDebugPaletteModel::newest() const {
  const std::deque<VXMDebugLogLine>& lines = lines_();
  if (lines.empty()) return {};
  return {lines.size(), lines.back().text, lines.back().time};
}

bool VXMDebugPaletteModel::takeFollow() {
  const Newest now = newest();
  // Text and time are compared as well as the count, because a full log keeps the same count when
  // a new line pushes out the oldest.
  const bool changed = !seen_ || !(now == *seen_);
  // Recorded even when no row is shown, so a change hidden by the filter does not cause a scroll
  // later.
  seen_ = now;
  return changed && now.count > 0 && !visibleRows().empty();
}

}  // namespace vxm::palettes
