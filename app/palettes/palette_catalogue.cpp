/*
 * Answers questions about a palette's corner, sizing and grouping from one constant table,
 * searched by exact, case-sensitive name. Names without a row are allowed and get a default from
 * each query. Cascading, restoring and extra width are decided by comparing names directly, so a
 * change to the table does not affect them.
 */
#include "app/palettes/palette_catalogue.h"

#include <array>

namespace vxm::palettes {
namespace {

using C = PaletteCorner;
using S = PaletteSizing;

// Rows are positional and must follow the field order of PaletteTraits. The size must match the
// number of rows: an extra row does not compile, while a missing one leaves an empty entry at the
// end that allPalettes() would hand out.
constexpr std::array<PaletteTraits, 35> kCatalogue{{
    {"Tools", C::TopLeft, S::Fitted, false, true, false},
    {"Align", C::TopRight, S::Fitted, false, false, false},
    {"Layers", C::TopRight, S::FixedWidth, true, true, true},
    {"Text", C::BottomRow, S::Fitted, true, false, false},
    {"Transparency", C::TopRight, S::Fitted, false, false, false},
    {"Stroke", C::TopRight, S::Fitted, false, false, false},
    {"Colors", C::TopRight, S::Fitted, false, false, false},
    {"Info", C::TopRight, S::Fitted, false, false, false},
    {"Swatches", C::TopRight, S::FixedWidth, true, true, false},
    {"Gradient", C::TopRight, S::Fitted, false, false, false},
    {"Pattern", C::TopRight, S::Fitted, false, false, false},
    {"Hatch", C::TopRight, S::Fitted, false, false, false},
    {"AI Console", C::BottomRow, S::Fitted, false, false, false},
    {"AI Script Console", C::BottomRow, S::WideConsole, false, false, false},
    {"Scripts", C::TopRight, S::FixedWidth, true, false, false},
    {"Links", C::TopRight, S::FixedWidth, true, false, true},
    {"Pages", C::TopRight, S::FixedWidth, true, false, false},
    {"Character Styles", C::TopRight, S::FixedWidth, true, false, false},
    {"Paragraph Styles", C::TopRight, S::FixedWidth, true, false, false},
    {"Object Styles", C::TopRight, S::FixedWidth, true, false, false},
    {"Text Wrap", C::TopRight, S::Fitted, false, false, false},
    {"Separations", C::TopRight, S::FixedWidth, true, false, false},
    {"Bookmarks", C::TopRight, S::FixedWidth, true, false, true},
    {"Annotations", C::TopRight, S::FixedWidth, true, false, true},
    {"Tags", C::TopRight, S::FixedWidth, true, false, true},
    {"Document Info", C::TopRight, S::FixedWidth, false, false, true},
    {"Performance", C::TopRight, S::FixedWidth, false, false, false},
    {"Signatures", C::TopRight, S::FixedWidth, false, false, false},
    {"Edit", C::TopRight, S::FixedWidth, false, false, false},
    {"Navigator", C::TopRight, S::Fitted, false, false, true},
    {"Pathfinder", C::TopRight, S::Fitted, false, false, false},
    {"Spray", C::TopRight, S::Fitted, false, false, false},
    {"Debug", C::TopRight, S::Fitted, false, false, false},
    {"Feedback", C::TopLeft, S::Fitted, false, true, false},
    {"Beta Tools", C::TopRight, S::Fitted, false, false, false},
}};

// skipsCascade spells out the same three names separately, so a change here does not carry over to
// it.
constexpr std::array<std::string_view, 3> kStandardWorkspace{"Tools", "Swatches", "Layers"};

}  // namespace

std::span<const PaletteTraits> allPalettes() { return kCatalogue; }

// The pointer refers to the constant table and stays valid for the whole run; callers must handle
// null for an unlisted name.
const PaletteTraits* paletteTraits(std::string_view name) {
  for (const auto& t : kCatalogue)
    if (t.name == name) return &t;
  return nullptr;
}

// "Text" gives BottomRow, while an unlisted name such as "Brushes" gives TopLeft.
PaletteCorner paletteCorner(std::string_view name) {
  const auto* t = paletteTraits(name);
  return t ? t->corner : PaletteCorner::TopLeft;
}

// The null test comes first, so unlisted names answer false here and in the three lookups that
// follow.
bool isFixedWidthPalette(std::string_view name) {
  const auto* t = paletteTraits(name);
  return t && t->sizing == PaletteSizing::FixedWidth;
}

bool isWideConsolePalette(std::string_view name) {
  const auto* t = paletteTraits(name);
  return t && t->sizing == PaletteSizing::WideConsole;
}

bool isColumnGroupPalette(std::string_view name) {
  const auto* t = paletteTraits(name);
  return t && t->column_group;
}

bool hasOwnDefaultOrigin(std::string_view name) {
  const auto* t = paletteTraits(name);
  return t && t->own_default_origin;
}

bool skipsCascade(std::string_view name) { return name == "Tools" || name == "Swatches" || name == "Layers"; }

// "Performance" follows the flag, and unlisted names answer true: "Symbols" is restored although
// it has no row.
bool restoredFromDefaults(std::string_view name, bool render_compare_tools) {
  if (name == "AI Script Console" || name == "Tools") return false;
  if (name == "Performance") return render_compare_tools;
  return true;
}

// "Layers" gets 16, as does any unlisted name; only "Tools" gets 0.
double paletteExtraWidth(std::string_view name) { return name == "Tools" ? 0 : 16; }

std::span<const std::string_view> standardWorkspace() { return kStandardWorkspace; }

// Sizing class is tested first, so "Layers" takes the fixed-width values and "AI Script Console"
// the wide ones. "Symbols" has no row, fails both tests and needs its own case. Its last two
// values stand in the opposite order to the 210 x 300 written below.
GripConfig gripConfig(std::string_view name) {
  if (isFixedWidthPalette(name)) return {true, false, true, 280, 120};
  if (isWideConsolePalette(name)) return {true, true, true, 240, 360};
  // The Symbols panel (owned by its store) resizes both ways, down to 210 x 300.
  if (name == "Symbols") return {true, true, true, 300, 210};
  // Fitted palettes such as "Tools" and unlisted names end here with a default GripConfig.
  return {};
}

}  // namespace vxm::palettes
