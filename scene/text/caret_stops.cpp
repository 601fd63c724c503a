/*
 * Maps between carets, byte offsets, UTF-16 offsets and lines of a text, and keeps per-character
 * styles in step with it. The stops are the base table, one ascending byte offset per caret; the
 * UTF-16 table runs parallel to it, and the line starts are indexes into it. rebuild and install
 * set the stops and let finish derive the rest, while edit patches the tables in place where it
 * can. The style functions convert between one style per character and spans in UTF-16 offsets.
 */
#include "scene/text/caret_stops.h"

#include <algorithm>

#include "scene/core/base64.h"
#include "scene/text/area_layout.h"

namespace svgscene {

// Moves pos past the character read; at the end of the text it answers 0 and pos stays. A byte
// that stands alone answers its own value.
uint32_t utf8_decode_at(std::string_view text, size_t& pos) {
  size_t n = utf8_step(text, pos);
  if (n == 0) return 0;
  auto c0 = static_cast<unsigned char>(text[pos]);
  uint32_t cp = c0;
  if (n > 1) {
    // The shift leaves the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for 2, 3 or 4 bytes.
    // For C3 A9 that is 3, then (3 << 6) | 0x29 = 0xE9.
    cp = c0 & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[pos + k]) & 0x3F);
  }
  pos += n;
  return cp;
}

// There is one stop more than there are characters: "ab" gives 0, 1, 2, and an empty text the
// single stop 0.
void CaretStops::rebuild(std::string_view text) {
  stops_.assign(1, 0);
  for (size_t i = 0; i < text.size();) {
    i += utf8_step(text, i);
    stops_.push_back(i);
  }
  clusters_ = false;
  finish(text);
}

// text is the story after the edit, while the tables still describe the one before it. Inserting
// one byte at 4 into "abcdef" reads again from stop 1, meets old stop 4 at new byte 5, and moves
// old stops 5 and 6 to 6 and 7.
void CaretStops::edit(std::string_view text, size_t start, size_t removed, size_t inserted) {
  // Installed stops do not follow single characters, so stepping by character could not continue
  // them. The two length tests make sure that the edit really leads from the old length to the new
  // one.
  if (clusters_ || stops_.empty() || utf16_.size() != stops_.size() || start + removed > length_ ||
      text.size() + removed != length_ + inserted) {
    rebuild(text);
    return;
  }
  const auto delta = static_cast<ptrdiff_t>(inserted) - static_cast<ptrdiff_t>(removed);
  const size_t newEnd = start + inserted;
  // A character's length reads up to three bytes past its start, so the
  // characters from three bytes before the edit on are read again, until a
  // stop at or past the inserted bytes falls on an old stop moved by the
  // edit: from there on the old stops hold, moved.
  const size_t back = start >= 3 ? start - 3 : 0;
  // The last stop at or before back; the stop 0 at the front guarantees that there is one.
  const size_t k0 = static_cast<size_t>(std::upper_bound(stops_.begin(), stops_.end(), back) - stops_.begin()) - 1;
  std::vector<uint64_t> fresh, fresh16, freshLines;
  size_t pos = stops_[k0];
  uint64_t units = utf16_[k0];
  size_t c = k0;                        // the new index of the stop at pos
  size_t meet = stops_.size();          // the old stop met, none yet
  while (true) {
    if (pos >= newEnd) {
      // pos is at or past the inserted bytes here, so the old offset lies at or past the removed
      // ones and cannot fall inside them.
      const auto oldPos = static_cast<uint64_t>(static_cast<ptrdiff_t>(pos) - delta);
      auto it = std::lower_bound(stops_.begin() + static_cast<ptrdiff_t>(k0), stops_.end(), oldPos);
      if (it != stops_.end() && *it == oldPos) {
        meet = static_cast<size_t>(it - stops_.begin());
        break;
      }
    }
    if (pos >= text.size()) break;
    const size_t at = pos;
    const uint32_t cp = utf8_decode_at(text, pos);
    units += cp > 0xFFFF ? 2 : 1;
    // The length test applies the same rule as finish, where only a newline of a single byte opens
    // a line.
    if (cp == '\n' && pos == at + 1) freshLines.push_back(c + 1);
    ++c;
    fresh.push_back(pos);
    fresh16.push_back(units);
  }
  if (meet == stops_.size()) {  // read to the end: no old stop holds past k0
    rebuild(text);
    return;
  }
  const auto shift16 = static_cast<int64_t>(units) - static_cast<int64_t>(utf16_[meet]);
  // How far caret indexes move after the meeting stop, in stops rather than bytes; line starts
  // need this shift because they are indexes.
  const auto stopShift = static_cast<int64_t>(c) - static_cast<int64_t>(meet);
  // Old stops k0 + 1 .. meet give way to the fresh ones (which end with the
  // meeting stop when any character was read); the ones after move.
  for (size_t k = meet + 1; k < stops_.size(); ++k) {
    // Done before the erase below, while k and meet still index the old table. The sum is signed
    // because a deletion makes delta negative.
    stops_[k] = static_cast<uint64_t>(static_cast<ptrdiff_t>(stops_[k]) + delta);
    utf16_[k] = static_cast<uint64_t>(static_cast<int64_t>(utf16_[k]) + shift16);
  }
  const auto first = static_cast<ptrdiff_t>(k0) + 1, last = static_cast<ptrdiff_t>(meet) + 1;
  stops_.erase(stops_.begin() + first, stops_.begin() + last);
  utf16_.erase(utf16_.begin() + first, utf16_.begin() + last);
  stops_.insert(stops_.begin() + first, fresh.begin(), fresh.end());
  utf16_.insert(utf16_.begin() + first, fresh16.begin(), fresh16.end());
  length_ = text.size();
  // Line starts of characters before k0 stay, those of the characters read
  // again are new, those after move with the stops.
  std::vector<uint64_t> lines;
  lines.reserve(lineStarts_.size() + freshLines.size());
  for (uint64_t l : lineStarts_)
    if (l <= k0) lines.push_back(l);
  lines.insert(lines.end(), freshLines.begin(), freshLines.end());
  for (uint64_t l : lineStarts_)
    if (l > meet) lines.push_back(static_cast<uint64_t>(static_cast<int64_t>(l) + stopShift));
  lineStarts_ = std::move(lines);
}

// Accepts only strictly ascending offsets from 0 to the text's length and leaves the tables as
// they were when it refuses. The next edit rebuilds stops by character, so larger clusters last
// only until then.
bool CaretStops::install(const std::vector<uint64_t>& offsets, std::string_view text) {
  if (offsets.empty() || offsets.front() != 0 || offsets.back() != text.size()) return false;
  for (size_t i = 1; i < offsets.size(); ++i)
    if (offsets[i] <= offsets[i - 1]) return false;
  stops_ = offsets;
  clusters_ = true;
  finish(text);
  return true;
}

// Needs stops_ to be set already. For an "a", a 4-byte character and a "b" the stops 0, 1, 5, 6
// give the UTF-16 offsets 0, 1, 3, 4.
void CaretStops::finish(std::string_view text) {
  length_ = text.size();
  // UTF-16 offsets: every code point counts 1, or 2 above U+FFFF; a stray
  // byte counts 1, like the replacement character it reads as.
  utf16_.assign(stops_.size(), 0);
  uint64_t units = 0;
  size_t pos = 0;
  for (size_t k = 0; k < stops_.size(); ++k) {
    while (pos < stops_[k] && pos < text.size()) {
      uint32_t cp = utf8_decode_at(text, pos);
      units += cp > 0xFFFF ? 2 : 1;
    }
    utf16_[k] = units;
  }
  // The first line starts at caret 0 even in an empty text; "a\nb" gives the starts 0 and 2.
  lineStarts_.assign(1, 0);
  for (uint64_t i = 0; i + 1 < stops_.size(); ++i)
    if (stops_[i + 1] - stops_[i] == 1 && text[stops_[i]] == '\n') lineStarts_.push_back(i + 1);
}

uint64_t CaretStops::byteOffsetOfCaret(uint64_t caret) const {
  return caret < stops_.size() ? stops_[caret] : length_;
}

uint64_t CaretStops::utf16OffsetOfCaret(uint64_t caret) const {
  if (utf16_.empty()) return 0;
  return utf16_[std::min<uint64_t>(caret, utf16_.size() - 1)];
}

// An offset inside a character goes back to the caret before it: with stops 0, 1, 5, byte 3
// answers caret 1.
uint64_t CaretStops::caretOfByteOffset(uint64_t offset) const {
  if (stops_.empty()) return 0;
  auto it = std::upper_bound(stops_.begin(), stops_.end(), offset);
  if (it == stops_.begin()) return 0;
  return std::min<uint64_t>(static_cast<uint64_t>(it - stops_.begin()) - 1, count());
}

// Rounds down too, so an offset between the two halves of a surrogate pair answers the caret
// before the pair.
uint64_t CaretStops::caretOfUtf16Offset(uint64_t offset) const {
  if (utf16_.empty()) return 0;
  auto it = std::upper_bound(utf16_.begin(), utf16_.end(), offset);
  if (it == utf16_.begin()) return 0;
  return static_cast<uint64_t>(it - utf16_.begin()) - 1;
}

std::pair<uint64_t, uint64_t> CaretStops::lineRange(size_t paragraph) const {
  if (lineStarts_.empty()) return {0, 0};
  size_t p = std::min(paragraph, lineStarts_.size() - 1);
  uint64_t start = lineStarts_[p];
  uint64_t end = p + 1 < lineStarts_.size() ? lineStarts_[p + 1] - 1 : count();
  return {start, end > start ? end - start : 0};
}

size_t CaretStops::lineOfCaret(uint64_t caret) const {
  if (lineStarts_.empty()) return 0;
  uint64_t i = std::min(caret, count());
  auto it = std::upper_bound(lineStarts_.begin(), lineStarts_.end(), i);
  return it == lineStarts_.begin() ? 0 : static_cast<size_t>(it - lineStarts_.begin()) - 1;
}

uint64_t CaretStops::columnOfCaret(uint64_t caret) const {
  if (lineStarts_.empty()) return caret;
  uint64_t start = lineStarts_[lineOfCaret(caret)];
  return caret > start ? caret - start : 0;
}

namespace {

bool all_empty(const std::vector<CharStyle>& styles) {
  for (const CharStyle& s : styles)
    if (!char_style_blank(s)) return false;
  return true;
}

}  // namespace

// Positions count characters, one list entry each; an empty list means no styles and stays empty.
// Inserted characters take the style before them, or at the very start that of the first character
// kept. Replacing one entry by two at 1 in A, B, C gives A, A, A, C.
void splice_char_styles(std::vector<CharStyle>& styles, uint64_t start, uint64_t removed, uint64_t inserted) {
  if (styles.empty()) return;
  // Copied before the erase, since the indexes below refer to the old list.
  CharStyle tmpl;
  if (start > 0 && start - 1 < styles.size()) {
    tmpl = styles[start - 1];
  } else if (start + removed < styles.size()) {
    tmpl = styles[start + removed];
  }
  if (start < styles.size()) {
    uint64_t end = std::min<uint64_t>(start + removed, styles.size());
    styles.erase(styles.begin() + static_cast<ptrdiff_t>(start), styles.begin() + static_cast<ptrdiff_t>(end));
  }
  uint64_t at = std::min<uint64_t>(start, styles.size());
  styles.insert(styles.begin() + static_cast<ptrdiff_t>(at), inserted, tmpl);
  // A list of blank styles is reduced to the empty list, so both forms of unstyled text end up the
  // same.
  if (all_empty(styles)) styles.clear();
}

std::vector<CharStyle> char_styles_from_spans(const std::vector<CharStyleSpan>& spans, const CaretStops& stops) {
  uint64_t n = stops.count();
  if (spans.empty() || n == 0) return {};
  std::vector<CharStyle> styles(n);
  std::vector<bool> taken(n, false);
  bool any = false;
  for (const CharStyleSpan& span : spans) {
    // Characters whose UTF-16 offset d has start <= d < end; offsets past
    // the text name no character.
    uint64_t first = stops.caretOfUtf16Offset(span.start);
    // The lookup rounds down, so a span that starts inside a surrogate pair begins with the next
    // character.
    if (stops.utf16OffsetOfCaret(first) < span.start) ++first;
    for (uint64_t i = first; i < n && stops.utf16OffsetOfCaret(i) < span.end; ++i) {
      if (taken[i]) continue;
      // The first span to reach a character keeps it, even with a blank style; later overlapping
      // spans do not replace it.
      taken[i] = true;
      styles[i] = span.style;
      if (!char_style_blank(span.style)) any = true;
    }
  }
  if (!any) styles.clear();
  return styles;
}

std::string serialize_char_styles(const std::vector<CharStyle>& styles, const CaretStops& stops) {
  uint64_t n = stops.count();
  if (styles.empty() || n == 0) return "";
  std::vector<CharStyleSpan> runs;
  // The list may be shorter or longer than the text; only characters that have both a stop and a
  // style are written.
  uint64_t limit = std::min<uint64_t>(n, styles.size());
  for (uint64_t j = 0; j < limit;) {
    if (char_style_blank(styles[j])) {
      ++j;
      continue;
    }
    uint64_t i = j + 1;
    while (i < limit && same_char_style(styles[i], styles[j])) ++i;
    // Neighbours with the same style become one span and blank ones leave a gap: A, A, blank, B
    // over "abcd" gives A for 0 to 2 and B for 3 to 4.
    runs.push_back({stops.utf16OffsetOfCaret(j), stops.utf16OffsetOfCaret(i), styles[j]});
    j = i;
  }
  if (runs.empty()) return "";
  return base64_encode(char_style_spans_json(runs));
}

}  // namespace svgscene
