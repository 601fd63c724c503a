// The process-wide slot through which the text decoder asks for the advance
// of a glyph of an installed font, for fonts that carry no widths of their
// own. The document model fills it once per process (with the system glyph
// advance of the font layer); empty, or a negative answer, leaves the decoder
// with the standard-14 width tables.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace pdft {

// (font name, Unicode scalar) -> advance in thousandths of an em, or < 0.
using WidthProvider = std::function<double(const std::string& font, uint32_t scalar)>;

// Replaces the slot's function (any thread).
void set_width_provider(WidthProvider provider);
// The slot's function (empty until set); a copy, safe to call on any thread.
WidthProvider width_provider();
// The provider's answer, or -1 when the slot is empty.
double provided_width(const std::string& font, uint32_t scalar);

}  // namespace pdft
