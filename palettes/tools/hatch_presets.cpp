/*
 * Supplies the Hatch palette's data and wording without touching any widget. A picked built-in
 * fill becomes markup scaled to the wanted size, and hatchFigureDefinition folds the markup of
 * either kind of figure into the current definition. The text functions then describe that
 * definition, telling a preset from a drawing of the user's own by whether its preset is empty.
 * Number parsing and formatting are kept free of locale differences.
 */
#include "palettes/tools/hatch_presets.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "palettes/patterns/pattern_fills.h"
#include "scene/geometry/numfmt.h"

namespace vxm::palettes {

namespace VXMHatchPresets {

const std::vector<VXMHatchPreset>& all() {
  static const std::vector<VXMHatchPreset> presets = {
      {"dots", "Dots"},       {"stripes-h", "Stripes (horizontal)"}, {"stripes", "Stripes (vertical)"},
      {"stripes-d", "Stripes (diagonal)"}, {"checker", "Checker"}, {"grid", "Grid"},
      {"crosshatch", "Crosshatch"}};
  return presets;
}

// Built-in fills are asked first, then the classic figures: "stripes-d" gives "Stripes
// (diagonal)", and an unknown type comes back as it is.
std::string displayLabel(std::string_view preset) {
  if (const VXMPatternFills::Preset* fill = VXMPatternFills::fromTileType(preset)) return fill->label;
  for (const VXMHatchPreset& p : all())
    if (p.type == preset) return p.label;
  return std::string(preset);
}

}  // namespace VXMHatchPresets

// NaN needs its own case because its comparisons are false, so clamp would hand it back unchanged.
double hatchSize(double stored) { return std::isnan(stored) ? 6 : std::clamp(stored, 6.0, 400.0); }

std::string hatchFillMarkup(const VXMPatternFills::Preset& fill, const std::string& color,
                            const std::string& background, bool useBackground, double size) {
  std::string markup;
  for (const VXMPatternFills::TileElement& e :
       VXMPatternFills::tileElements(fill, color, background, useBackground ? background : std::string())) {
    markup += "<" + e.name;
    // Values are escaped because they stand inside double quotes; names go in as they are.
    for (const auto& [name, value] : e.attributes) markup += " " + name + "=\"" + VXMPatternFills::xmlEscaped(value) + "\"";
    markup += "/>";
  }
  if (markup.empty()) return markup;
  const double s = hatchSize(size);
  // A fill with a tile of 8 used at size 12 gets the factor 1.5. A tile of 0 or less gives 1,
  // which avoids the division.
  const double f = fill.tile > 0 ? s / fill.tile : 1;
  // The tolerance leaves out a group that would scale by practically 1.
  if (std::abs(f - 1) > 0.0001) markup = "<g transform=\"scale(" + svgscene::fmt_g6(f) + ")\">" + markup + "</g>";
  return markup;
}

VXMHatchDef hatchFigureDefinition(const VXMHatchDef& current, const std::string& id, const std::string& markup,
                                  const std::string& preset, double s) {
  // Starting from a copy keeps the angle and whatever other fields are not set below.
  VXMHatchDef d = current;
  d.id = id;
  d.markup = markup;
  // Clearing the list goes with count 1: the objects of an earlier definition must not stay beside
  // the new markup.
  d.markups.clear();
  d.x = d.y = 0;
  d.w = d.h = s;
  d.count = 1;
  d.preset = preset;
  d.spacing = s;
  d.scale = 1;
  return d;
}

std::optional<double> hatchFieldNumber(std::string_view text, double lo, double hi) {
  std::string t(text);
  // "12,5" reads as 12.5, but "1,234.5" turns into "1.234.5", stops at the second point and is
  // refused.
  std::replace(t.begin(), t.end(), ',', '.');
  if (t.empty()) return std::nullopt;
  double v = 0;
  const char* first = t.data();
  const char* last = t.data() + t.size();
  // from_chars reads no leading "+" and no blanks: both refuse the text.
  const auto r = std::from_chars(first, last, v);
  // The end pointer rejects trailing text such as "12pt", and the finite test rejects "inf" and
  // "nan", which from_chars accepts. A readable number outside the range is clamped instead: 500
  // in 6 … 400 gives 400.
  if (r.ec != std::errc() || r.ptr != last || !std::isfinite(v)) return std::nullopt;
  return std::clamp(v, lo, hi);
}

namespace {
std::string hatch_presets_format(const char* format, double v) {
  char out[48];
  std::snprintf(out, sizeof out, format, v);
  std::string s = out;
  // snprintf follows the C locale setting, which may write a decimal comma; the texts here use a
  // point.
  std::replace(s.begin(), s.end(), ',', '.');
  return s;
}
}  // namespace

std::string hatchObjectSummary(const VXMHatchDef& def) {
  if (def.markup.empty()) return "none yet";
  const std::string size = hatch_presets_format("%.0f", def.w) + " \u00d7 " + hatch_presets_format("%.0f", def.h);
  // A preset's label outranks the object count: "dots" at 12 gives "Dots, 12 × 12", while three
  // objects without a preset give "3 objects, " and the size.
  if (!def.preset.empty()) return VXMHatchPresets::displayLabel(def.preset) + ", " + size;
  if (def.count < 2) return size;
  return std::to_string(def.count) + " objects, " + size;
}

std::string hatchSpacingText(double spacing) {
  return spacing > 0 ? hatch_presets_format("%.0f", spacing) : std::string("auto");
}
std::string hatchScaleText(double scale) { return hatch_presets_format("%.0f%%", scale * 100); }
std::string hatchAngleText(double angle) { return hatch_presets_format("%.0f", angle) + "\u00b0"; }

std::string hatchControlsHelp(const VXMHatchDef& def, bool selectionIsHatch) {
  // An empty definition is answered first, even when a hatch is selected.
  if (def.markup.empty()) return "Select the drawing you want repeated, then press the button above.";
  if (selectionIsHatch)
    return "Showing the selected hatch's own settings. Move Spacing / Size / Angle and it updates on the canvas (one "
           "undo step per change).";
  return "Select one or more shapes and press Apply. Selecting a hatch afterwards brings its settings back here, "
         "ready to be adjusted.";
}

std::string hatchFootnote(const VXMHatchDef& def, bool selectionIsHatch) {
  // Markup without a preset marks the user's own drawing; with both empty the general text below
  // applies.
  if (def.preset.empty() && !def.markup.empty())
    return "The current hatch motif is a drawing of your own (set in Window \u25b8 Beta Tools). Clicking a figure "
           "above replaces it.";
  if (selectionIsHatch)
    return "A hatch is selected: clicking a figure or changing the color re-draws it right away. Spacing and angle "
           "live in the Hatch Fill section of Beta Tools (Window \u25b8 Beta Tools).";
  return "Real vector tiles, trimmed to the shape's outline \u2014 one undo removes the whole fill. Spacing and angle "
         "live in the Hatch Fill section of Beta Tools (Window \u25b8 Beta Tools). Very small sizes on very large shapes are refused (too "
         "many tiles).";
}

}  // namespace vxm::palettes
