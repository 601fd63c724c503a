// The Stroke palette's dash texts: the pattern the six dash and gap cells
// make, and the normalised pattern of the dash text the selection reports (a
// dash array or a preset name). Pure functions.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace vxm::palettes {

// The six cells' texts in order (dash, gap, dash, ...).
using VXMDashCells = std::array<std::string, 6>;

// Each text with "," read as "." and trimmed, kept when it is a finite
// number above 0, written as plain number text, joined with ","; "" (a solid
// stroke) when none is kept. So 5, "", " 2,5", "abc", 0, -1 give "5,2.5".
std::string dashPatternText(const VXMDashCells& cells);

// The selection's dash text as a pattern: "" for a solid stroke (empty text,
// "none" in any case, the preset "—", or numbers none of which is above 0),
// the preset's pattern for a preset name ("...", "- -", "-·-", "-··-"),
// otherwise every number (split at commas and spaces) as plain number text
// joined with ","; none when a piece is not a finite number or there is no
// piece at all.
std::optional<std::string> normalizedDashPattern(std::string_view text);

// The cells that show a pattern: its numbers in order, the first six, the
// rest empty.
VXMDashCells dashCellsOfPattern(const std::string& pattern);

}  // namespace vxm::palettes
