// Typing over page text ("Replace Text"): a range of glyphs of one Text
// object replaced in place by new text, only the show operators carrying
// the range re-spelled and every other operator kept byte for byte. A
// width change is absorbed by TJ adjustments when the text after the range
// must not move (a justified line, or text placed right after it).
#pragma once

#include <cstdint>
#include <string>

#include "pdf/edit/result.h"

namespace pdfm {
class Doc;
}

namespace pdfw {

// Indices refer to the page's parsed content list; bytes are decoded
// string bytes. An empty range with text is an insertion.
struct TextReplace {
    int32_t show_op = 0;
    // TJ element where the range begins; 0 for Tj.
    int32_t element = 0;
    int32_t byte_begin = 0;
    // Exclusive, inside the string where the range ends.
    int32_t byte_end = 0;
    // Negative: show_op / element.
    int32_t end_op = -1;
    int32_t end_element = -1;
    // UTF-8; empty deletes.
    std::string text;
};

// How a width change was absorbed (WbResult::aux_code).
enum TextCompensation : int32_t {
    compensation_none = 0,
    // Spread over the line's interior spaces (aux_count of them).
    compensation_spaces = 1,
    // One TJ number after the new text.
    compensation_kern = 2,
};

// Replaces the range of the Text object `key` on page `row` by the text,
// spelled in the run's own font (or, for a character it cannot spell, in
// another page font or a minted standard one: aux_name, minted).
WbResult replace_text(pdfm::Doc& doc, int32_t row, const std::string& key, const TextReplace& request);

}  // namespace pdfw
