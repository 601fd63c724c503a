#pragma once
// Rewriting one text-showing operator (Tj, TJ, ' or ") so that it shows only
// the glyphs a redaction keeps, every kept glyph where it was: the advance of
// each removed glyph goes back into the new TJ array as an adjustment number.

#include <cstdint>
#include <string>
#include <vector>

namespace pdfc {
struct Op;
}
namespace pdft {
struct Run;
}

namespace pdfm {

// One glyph of the operator, in the run's glyph order.
struct GlyphEdit {
    uint32_t element = 0;     // index of its string among the TJ array's elements; 0 for Tj, ' and "
    int32_t byte_offset = 0;  // where its code starts in that string's decoded bytes
    int32_t byte_count = 0;   // how many bytes the code takes
    double advance = 0;       // its displacement in text space (size, spacing and scaling applied)
    bool remove = false;      // it lies under the redaction and goes
};

// The replacement text of `op` (ending in a newline), or "" when nothing of it
// remains; `ok` false with the reason in `error` when it cannot be rewritten.
// The run gives the font size and horizontal scaling.
std::string rewrite_show(const pdfc::Op& op, const pdft::Run& run, const std::vector<GlyphEdit>& edits, bool& ok,
                         std::string& error);

}  // namespace pdfm
