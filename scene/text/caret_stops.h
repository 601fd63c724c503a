// Caret stops of an edited text: the byte offset where each character
// starts (a code point, or a grapheme cluster once the shaper's boundaries
// are installed), paragraph starts, and the conversions between caret
// indices, byte offsets, UTF-16 offsets and paragraph and column. All
// conversions answer from tables built in one pass over the text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "scene/text/char_styles.h"

namespace svgscene {

class CaretStops {
 public:
  // One stop per character of the text; a byte that does not start a valid
  // UTF-8 sequence is a character of its own.
  void rebuild(std::string_view text);
  // The same after an edit that replaced `removed` bytes at byte start by
  // `inserted` bytes (text is the new text): only the characters near the
  // edit are read again, the tables' other entries move with it. Cluster
  // stops are rebuilt as code points.
  void edit(std::string_view text, size_t start, size_t removed, size_t inserted);
  // Installs cluster boundaries when they start at 0, end at the text's
  // length and rise strictly; false (and nothing changes) otherwise.
  bool install(const std::vector<uint64_t>& offsets, std::string_view text);

  // The number of characters.
  uint64_t count() const { return stops_.empty() ? 0 : stops_.size() - 1; }
  const std::vector<uint64_t>& stops() const { return stops_; }
  // The caret index where each paragraph starts; the first is 0.
  const std::vector<uint64_t>& lineStarts() const { return lineStarts_; }

  uint64_t byteOffsetOfCaret(uint64_t caret) const;
  uint64_t utf16OffsetOfCaret(uint64_t caret) const;
  uint64_t caretOfByteOffset(uint64_t offset) const;
  // The caret index with the largest UTF-16 offset at or before offset.
  uint64_t caretOfUtf16Offset(uint64_t offset) const;
  // A paragraph's first caret index and its number of characters.
  std::pair<uint64_t, uint64_t> lineRange(size_t paragraph) const;
  size_t lineOfCaret(uint64_t caret) const;
  uint64_t columnOfCaret(uint64_t caret) const;

 private:
  void finish(std::string_view text);

  std::vector<uint64_t> stops_;
  std::vector<uint64_t> utf16_;  // UTF-16 offset of each stop
  std::vector<uint64_t> lineStarts_{0};
  uint64_t length_ = 0;
  bool clusters_ = false;  // stops installed from cluster boundaries
};

// The code point at pos, moving pos past it; a byte that does not start a
// valid sequence gives its own value and moves one byte.
uint32_t utf8_decode_at(std::string_view text, size_t& pos);

// Per-character styles kept in step with an edit at caret index start that
// removed and inserted characters: inserted text takes the style of the
// character before it, or at the very start that of the first remaining
// character. All-empty styles become no styles.
void splice_char_styles(std::vector<CharStyle>& styles, uint64_t start, uint64_t removed, uint64_t inserted);
// The per-character styles of stored spans (offsets in UTF-16 units); each
// character takes the first span covering it. Empty when nothing is styled.
std::vector<CharStyle> char_styles_from_spans(const std::vector<CharStyleSpan>& spans, const CaretStops& stops);
// The "data-vxm-charstyles" value of per-character styles; "" for none.
std::string serialize_char_styles(const std::vector<CharStyle>& styles, const CaretStops& stops);

}  // namespace svgscene
