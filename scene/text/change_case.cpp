/*
 * Rewrites text one character at a time, carrying across characters whether the next one opens a
 * word and how far the current sentence has come. convert_case takes each character from char_at,
 * picks a mapping from the mode and that state, and lets append_mapped write it, directly for
 * ASCII and through ICU for the rest. A mapping can change the byte length, so offsets are taken
 * from the growing result.
 */
#include "scene/text/change_case.h"

#include <algorithm>

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include "scene/text/area_layout.h"

namespace svgscene {
namespace {

enum class Map { Upper, Lower, Title };

bool is_case_space(uint32_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Appends the mapping of one code point.
void append_mapped(uint32_t cp, Map kind, std::string& out) {
  if (cp < 0x80) {
    char c = static_cast<char>(cp);
    if (kind == Map::Lower) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    } else if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    }
    out += c;
    return;
  }
  UChar src[2];
  int32_t n = 0;
  U16_APPEND_UNSAFE(src, n, static_cast<UChar32>(cp));
  UChar dst[16];
  UErrorCode err = U_ZERO_ERROR;
  int32_t len = kind == Map::Upper   ? u_strToUpper(dst, 16, src, n, "", &err)
                : kind == Map::Lower ? u_strToLower(dst, 16, src, n, "", &err)
                                     : u_strToTitle(dst, 16, src, n, nullptr, "", &err);
  // When ICU fails or returns nothing, the source units are put back, so the character goes out
  // unmapped instead of vanishing.
  if (U_FAILURE(err) || len <= 0 || len > 16) {
    len = n;
    std::copy(src, src + n, dst);
  }
  for (int32_t i = 0; i < len;) {
    UChar32 c;
    U16_NEXT(dst, i, len, c);
    uint8_t buf[4];
    int32_t k = 0;
    UBool bad = false;
    U8_APPEND(buf, k, 4, c, bad);
    if (!bad) out.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(k));
  }
}

struct Char {
  size_t begin, end;
  bool valid;  // a decoded code point, not a stray byte
  uint32_t cp;
};

Char char_at(std::string_view text, size_t i) {
  size_t n = utf8_step(text, i);
  auto c0 = static_cast<unsigned char>(text[i]);
  if (n == 1) return {i, i + 1, c0 < 0x80, c0};
  // The mask keeps the lead byte's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for
  // four. For the bytes C3 A9 the lead gives 3, and the loop makes 3 << 6 | 0x29 = 0xE9.
  uint32_t cp = c0 & (0x7F >> n);
  for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
  return {i, i + n, true, cp};
}

}  // namespace

bool is_case_mode(std::string_view mode) {
  return mode == "upper" || mode == "lower" || mode == "title" || mode == "sentence";
}

std::string convert_case(std::string_view text, std::string_view mode, std::vector<size_t>* starts) {
  std::string out;
  out.reserve(text.size());
  if (starts) starts->clear();
  bool known = is_case_mode(mode);
  bool wordStart = true;
  enum { SeekFirst, Scan, AfterEnder } sentence = SeekFirst;
  for (size_t i = 0; i < text.size();) {
    Char c = char_at(text, i);
    if (starts) starts->push_back(out.size());
    i = c.end;
    auto copy = [&] { out.append(text.substr(c.begin, c.end - c.begin)); };
    if (!known || !c.valid) {
      copy();
      // A stray byte counts as content, so a letter after it no longer opens the word or sentence.
      wordStart = false;
      if (sentence == SeekFirst || sentence == AfterEnder) sentence = Scan;
      continue;
    }
    if (mode == "upper") {
      append_mapped(c.cp, Map::Upper, out);
    } else if (mode == "lower") {
      append_mapped(c.cp, Map::Lower, out);
    } else if (mode == "title") {
      if (is_case_space(c.cp)) {
        copy();
        wordStart = true;
      } else {
        append_mapped(c.cp, wordStart ? Map::Title : Map::Lower, out);
        wordStart = false;
      }
    } else {
      bool space = is_case_space(c.cp);
      // Whatever is not a space uses up the capital: after a leading digit or quote the next
      // letter is lower case.
      if ((sentence == SeekFirst || sentence == AfterEnder) && !space) {
        append_mapped(c.cp, Map::Upper, out);
        sentence = Scan;
        continue;
      }
      if (space) {
        copy();
        continue;
      }
      append_mapped(c.cp, Map::Lower, out);
      // i is already past c, so text[i] is the next character; "v1.a b. c" becomes "V1.a b. C".
      if ((c.cp == '.' || c.cp == '!' || c.cp == '?') && i < text.size() &&
          is_case_space(static_cast<unsigned char>(text[i])))
        sentence = AfterEnder;
    }
  }
  // Makes one entry more than there are characters: "ßa" in upper case gives 0, 2, 3.
  if (starts) starts->push_back(out.size());
  return out;
}

}  // namespace svgscene
