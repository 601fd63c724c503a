// The 49 built-in pattern fills: a fixed catalogue of square tiles, each an
// ordered list of inks (filled rectangles and circles, stroked or filled and
// stroked path data) painted in the ink colour, the paper colour or a
// translucent shade of the ink. Elsewhere a fill is named "pf:" + its id.
// Plain C++; the catalogue is built once, on first use, and is immutable
// afterwards, so it may be read from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "gfx/path.h"

namespace VXMPatternFills {

// The catalogue's sections, in display order.
enum class Group { circles, dots, stripes, other };
inline constexpr Group kGroups[] = {Group::circles, Group::dots, Group::stripes, Group::other};

// "circles", "dots", "stripes", "other".
std::string_view rawValue(Group g);
// Only an exact raw value names a group ("Other" and "" give none).
std::optional<Group> groupFromRaw(std::string_view raw);
// The section title: "Circles", "Dots", "Stripes", "Textures".
std::string_view title(Group g);

// How an ink is coloured: the ink colour at an opacity, the ink colour, the paper colour.
struct Shade {
  double opacity = 1;
  bool operator==(const Shade&) const = default;
};
struct InkTone {
  bool operator==(const InkTone&) const = default;
};
struct PaperTone {
  bool operator==(const PaperTone&) const = default;
};
using Tone = std::variant<Shade, InkTone, PaperTone>;

// What an ink paints, in tile units.
struct Rect {
  double x, y, w, h;
  bool operator==(const Rect&) const = default;
};
struct Circle {
  double cx, cy, r;
  bool operator==(const Circle&) const = default;
};
struct Stroke {  // path data stroked, not filled
  std::string d;
  double width;
  bool operator==(const Stroke&) const = default;
};
struct FillStroke {  // path data filled, then stroked
  std::string d;
  double width;
  bool operator==(const FillStroke&) const = default;
};
using InkKind = std::variant<Rect, Circle, Stroke, FillStroke>;

struct Ink {
  InkKind kind;
  Tone tone;
  bool operator==(const Ink&) const = default;
};

struct Preset {
  std::string id;     // unique in the catalogue
  std::string label;  // the help text shown for the preset
  Group group = Group::other;
  double tile = 10;   // the tile is the square 0…tile on both axes
  std::vector<Ink> ink;  // painted first to last
};

// One SVG element of a tile: its name and its attributes in order.
struct TileElement {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attributes;
  bool operator==(const TileElement&) const = default;
};

// The catalogue in its order (ids alphabetical).
const std::vector<Preset>& all();
// The preset of an id; nullptr for an id not in the catalogue.
const Preset* byID(std::string_view id);
// The preset named by a tile type "pf:" + id; nullptr for any other text.
const Preset* fromTileType(std::string_view type);
// A group's presets in catalogue order.
std::vector<const Preset*> presets(Group g);

// The elements of one tile. Colours are CSS texts copied unchanged; an empty
// colour is not set (ink "#000000", paper "#ffffff"); a background that is
// neither empty nor exactly "none" comes first as a rect over the whole tile.
// Numbers are written "%g" with a "." point; values are not escaped.
std::vector<TileElement> tileElements(const Preset& preset, std::string_view color, std::string_view paper,
                                      std::string_view background);

// The straight-line subset of SVG path data (M, L, H, V, Z and their
// relative forms) as a path for previews; other commands, numbers before the
// first command and unreadable tokens are dropped.
gfx::Path previewPath(std::string_view d);

// The text for a double-quoted XML attribute: & < > " escaped, nothing else.
std::string xmlEscaped(std::string_view s);

}  // namespace VXMPatternFills
