// The paragraph engine for area text marked "data-vxm-para-engine"="skia":
// lines broken at the Unicode line-break opportunities (ICU, UAX #14) and
// filled greedily to the paragraph width, widths from the shared text
// engine's measure. It handles only text in one font without a first-line
// indent; every other frame it declines, and the native area layout runs.
#pragma once

#include <string_view>

#include "scene/text/area_layout.h"

namespace svgscene {

struct TextFont;

// The text engine's font for an area font: families trimmed of quotes and
// blanks ("Sans" when none), weight, slant, width class and stretch, the
// resolved spacings, kerning and variation axes (no horizontal scale).
TextFont area_text_font(const AreaFont& font);

// Whether ICU's line breaking and a usable text engine exist (probed once).
bool paragraph_engine_available();
// Puts paragraph_engine_reflow into the area layout's engine slot.
void install_paragraph_engine();
// The engine: fills out and answers true, or declines with false.
bool paragraph_engine_reflow(std::string_view text, const AreaFrame& frame, const AreaAttrs& attrs,
                             const AreaMeasureFn& measure, const AreaStyleHooks* hooks, AreaReflow* out);

}  // namespace svgscene
