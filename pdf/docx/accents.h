#pragma once
// Accents drawn apart from their letters: typesetters without a glyph for
// an accented letter draw the letter and a spacing accent over it (a
// diaeresis, an acute, a caron ...). The Word export writes the two as the
// one letter a reader sees.

#include <cstdint>
#include <string>

namespace pdfdocx {

// The combining mark of a spacing accent ("\u00A8" gives U+0308), 0 when
// `text` is not one spacing accent alone.
uint32_t reading_accent_mark(const std::string& text);

// `letter` (UTF-8, one letter) with the combining `mark` over it: the
// precomposed letter where Unicode has one (a dotless i or j takes the mark
// as i and j do), else the letter followed by the mark. Empty when `letter`
// is not one letter.
std::string reading_accented(const std::string& letter, uint32_t mark);

}  // namespace pdfdocx
