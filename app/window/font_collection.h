// The installed-font catalogue as the window's info panel model publishes it
// (SVGInfoPanelVM::svg_font_collection): families with their variation axes.
// Plain values.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

// One variation axis of a font family (app/controller/font_families.h reads
// them from the installed fonts and from JSON descriptions).
struct SVGFontAxis {
  std::string name;            // shown to the user ("Weight", or the tag)
  std::vector<double> range;   // [minimum, maximum] when read from a font
  double value = 0;            // the font's default
  std::optional<double> step;  // the slider's step; none when a description gave none
  bool operator==(const SVGFontAxis&) const = default;
};

// One family of the installed-font catalogue. Every value made gets a fresh
// id, so two builds of one family are different items.
struct SVGFont {
  std::string id;  // a UUID
  std::string font_name;
  std::map<std::string, SVGFontAxis> axes;  // by axis tag (a description's keys from JSON)
};

struct SVGFontCollection {
  std::vector<SVGFont> fonts;
};
