// Cutting a text to a number of bytes for a name, a label or a log line: the
// cut is measured on the bytes themselves, whether they are valid UTF-8 or
// not, and only steps back to spare a UTF-8 character it would split.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vsync {

// The first limit bytes of text (all of it when shorter), less the start of a
// UTF-8 character the cut would split: a lead byte at most three bytes before
// the cut whose sequence runs past it. Bytes that form no such character are
// cut where the limit falls, so at least limit - 3 bytes are kept (never
// nothing of a text longer than 3 bytes).
std::string cutText(std::string_view text, std::size_t limit);

}  // namespace vsync
