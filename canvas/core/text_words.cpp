/*
 * Sorts the characters of a text session into classes, picks words and paragraphs from them,
 * filters inserted text, and reads a sample and a fill colour. Positions come in two units: byte
 * offsets into the UTF-8 text, and grapheme indexes. The stops link them: grapheme i begins at
 * byte stops[i], and one more stop closes the last grapheme. The functions keep no state.
 */
#include "canvas/core/text_words.h"

#include <unicode/uchar.h>

#include <algorithm>

#include "scene/text/area_layout.h"
#include "scene/text/caret_stops.h"

namespace {

bool text_words_space_or_newline(uint32_t cp) {
  return u_isUWhiteSpace(static_cast<UChar32>(cp)) || cp == 0x85;
}

bool text_words_alnum_or_mark(uint32_t cp) {
  // The mask has the one bit of the character's general category, so a single test covers letters,
  // numbers and marks.
  const int32_t mask = U_GET_GC_MASK(static_cast<UChar32>(cp));
  return (mask & (U_GC_L_MASK | U_GC_N_MASK | U_GC_M_MASK)) != 0;
}

int text_words_hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

std::string_view text_words_trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

}  // namespace

int vxm_char_class_at(std::string_view text, size_t byte) {
  if (byte >= text.size()) return kVXMClassNone;
  size_t pos = byte;
  const size_t len = svgscene::utf8_step(text, byte);
  const uint32_t cp = svgscene::utf8_decode_at(text, pos);
  const auto b = static_cast<unsigned char>(text[byte]);
  // Has to come before the tests on cp, which mean something only for a complete character.
  if (len == 1 && b >= 0x80) return kVXMClassOther;  // a byte that starts no complete character
  if (cp == '\n' || cp == '\r') return kVXMClassLineBreak;
  if (cp < 128) {
    if ((cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || (cp >= '0' && cp <= '9') || cp == '_')
      return kVXMClassWord;
    if (cp == '\t' || cp == '\v' || cp == '\f' || cp == ' ') return kVXMClassSpace;
    return kVXMClassOther;
  }
  // Beyond ASCII, separators such as U+2028 count as spaces, not as line breaks.
  if (text_words_space_or_newline(cp)) return kVXMClassSpace;
  if (text_words_alnum_or_mark(cp)) return kVXMClassWord;
  return kVXMClassOther;
}

std::vector<int> vxm_grapheme_classes(std::string_view text, const std::vector<uint64_t>& stops) {
  std::vector<int> out;
  // Written as i + 1 so that an empty list of stops does not wrap around; n stops give n - 1
  // classes.
  for (size_t i = 0; i + 1 < stops.size(); ++i) out.push_back(vxm_char_class_at(text, stops[i]));
  return out;
}

// The class to select is that of the grapheme under the pointer if it is a word or space, else a
// word on either side of the stop, else a space. In "ab, c" stop 2 lies between "b" and the comma
// and selects [0, 2); stop 3 lies between the comma and the space and selects [3, 4). Punctuation
// is selected one grapheme at a time, the one after the stop first.
VXMWordPick vxm_pick_word(const std::vector<int>& cls, uint64_t k, std::optional<uint64_t> under) {
  const uint64_t n = cls.size();
  const uint64_t c = std::min(k, n);
  const int before = c > 0 ? cls[c - 1] : kVXMClassNone, after = c < n ? cls[c] : kVXMClassNone;
  int target = kVXMClassNone;
  if (under && *under < n && (cls[*under] == kVXMClassWord || cls[*under] == kVXMClassSpace)) {
    target = cls[*under];
  } else if (before == kVXMClassWord || after == kVXMClassWord) {
    target = kVXMClassWord;
  } else if (before == kVXMClassSpace || after == kVXMClassSpace) {
    target = kVXMClassSpace;
  } else if (after == kVXMClassOther) {
    return {true, c, c + 1};
  } else if (before == kVXMClassOther) {
    return {true, c - 1, c};
  } else {
    // Empty text, or a stop with nothing but line breaks beside it, gives only a caret.
    return {false, c, c};
  }
  uint64_t i = c, j = c;
  while (i > 0 && cls[i - 1] == target) --i;
  while (j < n && cls[j] == target) ++j;
  while (i < j && cls[i] != target) ++i;
  while (j > i && cls[j - 1] != target) --j;
  // The run grows from the stop, so it stays empty when the grapheme under the pointer does not
  // touch the stop and neither neighbour shares its class.
  if (i < j) return {true, i, j};
  return {false, c, c};
}

// In "ab\ncd" stop 4 gives [3, 5), and stop 2, just before the line feed, gives [0, 2). A k past
// the end counts as the last stop.
std::pair<uint64_t, uint64_t> vxm_paragraph_range(std::string_view text, const std::vector<uint64_t>& stops,
                                                  uint64_t k) {
  const uint64_t n = stops.empty() ? 0 : stops.size() - 1;
  const uint64_t c = std::min(k, n);
  auto starts_line_feed = [&](uint64_t g) { return stops[g] < text.size() && text[stops[g]] == '\n'; };
  uint64_t a = c;
  while (a > 0 && !starts_line_feed(a - 1)) --a;
  uint64_t e = c;
  if (k < n)
    while (e < n && !starts_line_feed(e)) ++e;
  return {a, e};
}

std::string vxm_clean_pasted_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b == '\t') {
      out += ' ';
    } else if (b == '\r') {
      out += '\n';
      // Skips the line feed of a CR LF pair, which would otherwise give a second one.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (b == '\n' || (b >= 32 && b <= 126) || b >= 128) {
      // Bytes of 128 and up are kept one by one, which leaves UTF-8 sequences whole.
      out += static_cast<char>(b);
    }
  }
  return out;
}

std::string vxm_filter_typed_text(std::string_view text, bool keepLineFeed) {
  std::string out;
  for (char ch : text) {
    const auto b = static_cast<unsigned char>(ch);
    // A tab is dropped here, whereas pasted text turns it into a space.
    if ((b >= 32 && b != 127) || (keepLineFeed && b == '\n')) out += ch;
  }
  return out;
}

std::optional<std::string> vxm_text_sample(std::string_view text, size_t start, size_t end) {
  if (start >= end || start >= text.size()) return std::nullopt;
  // The first test guarantees that start lies before both ends, so the subtraction cannot wrap.
  size_t len = std::min<size_t>(std::min(end, text.size()) - start, 512);
  // A continuation byte just after the cut means that a character is split, so the cut moves back
  // to its first byte. With a two-byte character at offsets 511 and 512 the sample shrinks from
  // 512 to 511 bytes.
  while (len > 0 && start + len < text.size() && (static_cast<unsigned char>(text[start + len]) & 0xC0) == 0x80)
    --len;
  // Reached when the range ends inside its very first character.
  if (len == 0) return std::nullopt;
  return std::string(text.substr(start, len));
}

uint32_t vxm_text_fill_argb(std::string_view fillAttr, std::string_view styleAttr) {
  std::string_view fill = text_words_trim(fillAttr);
  // A "fill" declaration of the style attribute wins.
  for (size_t at = 0; at < styleAttr.size();) {
    size_t semi = styleAttr.find(';', at);
    if (semi == std::string_view::npos) semi = styleAttr.size();
    std::string_view decl = styleAttr.substr(at, semi - at);
    const size_t colon = decl.find(':');
    if (colon != std::string_view::npos && text_words_trim(decl.substr(0, colon)) == "fill")
      fill = text_words_trim(decl.substr(colon + 1));
    at = semi + 1;
  }
  // Colour names, "none" and functional notations all end here as opaque black.
  if (fill.empty() || fill[0] != '#') return 0xFF000000u;
  uint32_t r = 0, g = 0, b = 0;
  if (fill.size() == 4) {
    // Times 17 doubles the digit: f becomes 255 and 8 becomes 136 (0x88). A character that is no
    // hex digit counts as 0.
    r = static_cast<uint32_t>(text_words_hex(fill[1])) * 17;
    g = static_cast<uint32_t>(text_words_hex(fill[2])) * 17;
    b = static_cast<uint32_t>(text_words_hex(fill[3])) * 17;
  } else if (fill.size() >= 7) {
    // Digits after the sixth are ignored, so an eight-digit colour still comes out opaque.
    r = static_cast<uint32_t>(text_words_hex(fill[1]) * 16 + text_words_hex(fill[2]));
    g = static_cast<uint32_t>(text_words_hex(fill[3]) * 16 + text_words_hex(fill[4]));
    b = static_cast<uint32_t>(text_words_hex(fill[5]) * 16 + text_words_hex(fill[6]));
  } else {
    return 0xFF000000u;
  }
  return 0xFF000000u | (r << 16) | (g << 8) | b;
}
