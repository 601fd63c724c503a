// The installed-font catalogue the text palettes and font lists ask: the
// installed families (gfx's font manager over fontconfig), each family's
// variation axes with display names and slider steps, and three questions
// about a family (is it a variable font, has it more than one face, does it
// draw colour glyphs); the CSS font-variation-settings text read and written;
// the catalogue value (SVGFontCollection) built from a JSON description.
//
// The per-family answers are kept for the life of the process in four caches
// keyed by the trimmed name, each under a lock of its own. A lock is held only
// around one lookup or one store, never across a font-system call, so two
// threads may compute one family at once (the later store wins). Every
// function may be called from any thread; prewarmFontFamilies fills three
// caches on a utility thread and answers on the main queue.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/window/font_collection.h"
#include "gfx/typeface.h"

// The installed family names in vxmLocalizedStandardLess order, without
// repeats.
std::vector<std::string> vxmSortedFontFamilies();

// The order of file names in a file browser: letter case ignored, runs of
// digits compared by value ("Font 2" before "font 10"); texts equal in that
// order are ordered by their bytes, so the order is total.
bool vxmLocalizedStandardLess(std::string_view a, std::string_view b);

// The variation axes of the face a family-only match picks, by tag: hidden
// axes and axes whose minimum is not below their maximum left out; names
// "Weight", "Width", "Optical Size", "Italic", "Slant" for the registered
// tags, the tag itself otherwise; the step by the span (100 or more: 1, 20
// or more: 0.5, 2 or more: 0.01, less: 0.001). Empty for a static font, a
// family that is not installed, and a blank name (the only answer not kept).
std::map<std::string, SVGFontAxis> fontAxesForFamily(const std::string& family);
// The axes of a face's variation records, as fontAxesForFamily keeps them.
std::map<std::string, SVGFontAxis> fontAxesOfFace(const std::vector<gfx::VariationAxis>& records);
// A slider's step for an axis spanning `span`.
double fontAxisStep(double span);
// Whether the family is a variable font: the axes cache's answer when it has
// the family, else whether the matched face has an axis that is not hidden
// and spans a range. A family none of whose installed faces comes from a
// variable font answers false without opening a font.
bool isVariableFontFamily(const std::string& family);
// Whether fontconfig lists more than one face (PostScript name) of the family.
bool familyHasMultipleFaces(const std::string& family);
// Whether the family draws colour glyphs: fontconfig's colour flag of the
// face a family-only match picks (false, without a match, when none of the
// family's faces has it).
bool familyHasColorGlyphs(const std::string& family);

// Starts a utility-thread pass that asks the three questions of every family
// in order (the axes cache is left alone), then marks the catalogue
// prewarmed and posts the completion to the main queue. An empty list only
// posts the completion. Returns at once; every call starts a pass.
void prewarmFontFamilies(std::vector<std::string> families, std::function<void()> completion = {});
// Whether a prewarm pass has finished.
bool fontCatalogPrewarmed();
// Empties the four caches and clears the prewarmed flag, so a measurement
// starts cold; the application never calls it.
void fontCatalogueForget();

// CSS font-variation-settings text to tag → value: pieces between commas,
// each a tag (four characters once a pair of matching quotes is removed) and
// a number (C locale; not finite: ignored), further tokens ignored, a later
// repetition of a tag winning. "normal", "inherit", "initial", "unset" and
// "revert" (any case), blank text and unreadable pieces give nothing.
std::map<std::string, double> parseFontVariationSettings(std::string_view text);
// The settings text: the parts of the preferred tags the values hold in that
// order, then the others by tag; each part the tag in double quotes, a space
// and formatAxisValue of the value; joined by ", ". Empty for no values.
std::string formatFontVariationSettings(const std::map<std::string, double>& values,
                                        const std::vector<std::string>& preferredOrder);
// A number to three decimals (halves away from zero): whole numbers below
// 10^15 as integers ("700", "0"), others without trailing zeros ("87.5").
std::string formatAxisValue(double value);

// An axis from a description: "name" a text, "range" an array of numbers or
// numeric texts (any length), "value" a number or numeric text, "step" the
// same or absent (any other kind: no step). None when a required member
// fails.
std::optional<SVGFontAxis> svgFontAxisFromJSON(const nlohmann::json& description);
// A family from its description, which must hold an "axes" object (it may be
// empty); entries that give no axis are dropped. A fresh id every time.
std::optional<SVGFont> svgFontFromJSON(const std::string& family, const nlohmann::json& description);

class SVGFontCollectionBuilder {
 public:
  // The families of a description (family name → description), sorted by
  // vxmLocalizedStandardLess, each kept when its description gives a font.
  static SVGFontCollection build(const nlohmann::json& description);
};
