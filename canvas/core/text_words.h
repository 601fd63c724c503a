// Words, paragraphs and plain text of a canvas text session, without a
// widget: the character class of each grapheme, the word (or run of spaces,
// or mark) and the paragraph a double or triple click selects, the cleaning
// of pasted and typed text, the short sample of a text the engine asks for,
// and the colour of the text drawn while composing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Character classes of a grapheme, judged on its first code point.
enum VXMCharClass : int {
  kVXMClassNone = 0,   // past the end of the text
  kVXMClassWord = 1,   // letters, digits, "_", marks
  kVXMClassSpace = 2,  // white space other than line breaks
  kVXMClassOther = 3,  // punctuation, symbols, controls, broken bytes
  kVXMClassLineBreak = 4,
};

// The class of the character starting at a byte of the text.
int vxm_char_class_at(std::string_view text, size_t byte);
// The class of every grapheme between consecutive stops.
std::vector<int> vxm_grapheme_classes(std::string_view text, const std::vector<uint64_t>& stops);

// What a double click at stop k selects: [anchor, focus) of graphemes, or
// (select false) only a caret at focus. under is the grapheme under the
// pointer next to the stop, when there is one.
struct VXMWordPick {
  bool select = false;
  uint64_t anchor = 0, focus = 0;
};
VXMWordPick vxm_pick_word(const std::vector<int>& classes, uint64_t k, std::optional<uint64_t> under);

// The paragraph holding stop k: from the stop after the line feed before it
// to the line feed after it (not included).
std::pair<uint64_t, uint64_t> vxm_paragraph_range(std::string_view text, const std::vector<uint64_t>& stops,
                                                  uint64_t k);

// Pasted text as the session inserts it: tabs become spaces, CR LF and lone
// CR one line feed; line feeds, printable ASCII and every byte of 128 or
// more stay, other control bytes go.
std::string vxm_clean_pasted_text(std::string_view text);
// Typed or committed text: bytes of 32 or more other than 127 stay, and line
// feeds when keepLineFeed.
std::string vxm_filter_typed_text(std::string_view text, bool keepLineFeed);
// At most 512 bytes of [start, end) of the text, cut before a character that
// would be split; nothing for an empty or misplaced range.
std::optional<std::string> vxm_text_sample(std::string_view text, size_t start, size_t end);

// The ARGB colour of a text's fill for composed text: a "#rgb" or "#rrggbb"
// fill (a declaration in the style attribute wins over the attribute),
// else opaque black.
uint32_t vxm_text_fill_argb(std::string_view fillAttr, std::string_view styleAttr);
