/*
 * Looks back from the limit for the lead byte whose character the cut might split.
 */
#include "sync/core/text_cut.h"

namespace vsync {

std::string cutText(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return std::string(text);
  std::size_t end = limit;
  for (std::size_t back = 1; back <= 3 && back <= limit; ++back) {
    const unsigned c = static_cast<unsigned char>(text[limit - back]);
    if ((c & 0xC0) == 0x80) continue;  // a continuation byte: its lead is further back
    const std::size_t length = c >= 0xF8 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    // With limit 4 and a three-byte lead at index 3, back is 1 and 3 > 1, so end becomes 3.
    if (length > back) end = limit - back;
    break;
  }
  return std::string(text.substr(0, end));
}

}  // namespace vsync
