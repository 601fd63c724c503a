// The fixed list of catalogue palettes, in catalogue order, and the traits by
// which the palette manager places, sizes and restores each of them. Plain
// C++: no window is needed to ask it.
#pragma once

#include <span>
#include <string_view>

namespace vxm::palettes {

// Where a palette placed by default goes: top left, top right, the bottom
// centre row, top centre (any larger value is treated as top centre).
enum class PaletteCorner : unsigned char { TopLeft = 0, TopRight = 1, BottomRow = 2, TopCentre = 3 };

// F: fitted to its content; W: fixed width, resizable height; C: the wide console.
enum class PaletteSizing { Fitted, FixedWidth, WideConsole };

struct PaletteTraits {
  std::string_view name;
  PaletteCorner corner;
  PaletteSizing sizing;
  bool column_group;       // widths made equal across the group
  bool own_default_origin; // placed by defaultOrigin after fitting
  bool show_hook;          // the body wants to hear of each show
};

// The 35 catalogue palettes in catalogue order.
std::span<const PaletteTraits> allPalettes();
// The traits of a catalogue name, or null for a name outside the catalogue.
const PaletteTraits* paletteTraits(std::string_view name);

// A name outside the catalogue takes the top-left corner.
PaletteCorner paletteCorner(std::string_view name);
bool isFixedWidthPalette(std::string_view name);
bool isWideConsolePalette(std::string_view name);
bool isColumnGroupPalette(std::string_view name);
bool hasOwnDefaultOrigin(std::string_view name);
// "Tools", "Swatches" and "Layers" keep their own origin and skip the cascade.
bool skipsCascade(std::string_view name);
// "AI Script Console" and "Tools" never; "Performance" only when the
// rendering comparison tools are switched on.
bool restoredFromDefaults(std::string_view name, bool render_compare_tools);
// Extra width added to a fitted content: none for the toolbox.
double paletteExtraWidth(std::string_view name);

// The standard workspace shown after Reset All, in this order.
std::span<const std::string_view> standardWorkspace();

// The resize grip of a palette's chrome; has_grip false for palettes without one.
struct GripConfig {
  bool has_grip = false;
  bool horizontal = false;
  bool vertical = true;
  double min_height = 280;
  double min_width = 120;
};
GripConfig gripConfig(std::string_view name);

}  // namespace vxm::palettes
