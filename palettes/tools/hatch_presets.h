// The Hatch palette's figures and texts without widgets: the seven classic
// figures, a preset's display label, the markup of a built-in fill as one
// hatch tile, the definition a figure becomes, the hatch fill controls'
// texts, and the size field's reading of typed text. Plain C++.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engines/values/asset_defs.h"

namespace VXMPatternFills {
struct Preset;
}

namespace vxm::palettes {

struct VXMHatchPreset {
  std::string type;  // sent to the model; stored as the definition's preset
  std::string label;
};

namespace VXMHatchPresets {
const std::vector<VXMHatchPreset>& all();
// A built-in fill's label for "pf:" + a known id, a classic figure's label
// for its type, else the text itself.
std::string displayLabel(std::string_view preset);
}  // namespace VXMHatchPresets

// The stored size as used: clamped to 6 … 400.
double hatchSize(double stored);
// A built-in fill's tile elements as markup (values escaped), wrapped in a
// scale(f) group when the size differs from the fill's tile; "" for no elements.
std::string hatchFillMarkup(const VXMPatternFills::Preset& fill, const std::string& color,
                            const std::string& background, bool useBackground, double size);
// The definition a figure's markup makes of the current one: a fresh id,
// the markup as one object at (0, 0) of s × s, count 1, the preset, spacing
// s, scale 1, the angle kept.
VXMHatchDef hatchFigureDefinition(const VXMHatchDef& current, const std::string& id, const std::string& markup,
                                  const std::string& preset, double s);

// The size field: "," read as ".", the C locale, no blanks; clamped to the
// range. None when it does not read.
std::optional<double> hatchFieldNumber(std::string_view text, double lo, double hi);

// The hatch fill controls' texts.
std::string hatchObjectSummary(const VXMHatchDef& def);
std::string hatchSpacingText(double spacing);  // "auto" at 0 or less
std::string hatchScaleText(double scale);      // "100%"
std::string hatchAngleText(double angle);      // "0°"
std::string hatchControlsHelp(const VXMHatchDef& def, bool selectionIsHatch);
// The Hatch palette's footnote.
std::string hatchFootnote(const VXMHatchDef& def, bool selectionIsHatch);

}  // namespace vxm::palettes
