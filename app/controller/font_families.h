// The font families the info panel lists, from the installed fonts (gfx's
// font manager over fontconfig), and each family's variation axes. Both are
// safe from any thread.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "app/window/panel_view_models.h"

// The installed family names, sorted (case-insensitively, then exactly),
// without repeats.
std::vector<std::string> vxmSortedFontFamilies();

// The variation axes of the family's regular face, by axis tag (empty for a
// family that is not variable, not installed, or blank after trimming).
// Answers are kept per family; the lookup runs under one lock.
std::map<std::string, SVGFontAxis> vxmVariationAxes(const std::string& family);
