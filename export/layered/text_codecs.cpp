/*
 * Converts names between UTF-8 and either Mac OS Roman or UTF-16, one code point at a time. Both
 * conversions from UTF-8 start in decode_utf8, which reports bad input but still yields a full
 * list of code points. to_mac_roman treats that report as failure, while utf8_to_utf16 ignores it
 * and keeps the U+FFFD replacements. The two conversions back to UTF-8 have no failure result.
 */
#include "export/layered/text_codecs.h"

#include "platform/tolvendi/code_point.h"

namespace vxm_text {
namespace {

// Unicode of the Mac OS Roman bytes 0x80 to 0xFF.
constexpr char16_t kMacRomanHigh[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5,
    0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3, 0x00F2, 0x00F4,
    0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6,
    0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8, 0x221E, 0x00B1, 0x2264, 0x2265,
    0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF,
    0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB, 0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5,
    0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044,
    0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02, 0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4, 0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9,
    0x0131, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7};

// The code points of UTF-8 text; false at the first invalid sequence (its
// code point then reads as U+FFFD and decoding goes on).
bool decode_utf8(std::string_view s, std::u32string& out) {
  bool valid = true;
  while (!s.empty()) {
    const tolvendi::Utf8Step step = tolvendi::next_utf8(s);
    out += step.code_point;
    valid = valid && step.valid;
    // The loop ends only if each step consumes at least one byte, for invalid input too.
    s.remove_prefix(step.length);
  }
  return valid;
}

}  // namespace

std::optional<std::string> to_mac_roman(std::string_view utf8) {
  std::u32string cps;
  if (!decode_utf8(utf8, cps)) return std::nullopt;
  std::string out;
  for (char32_t c : cps) {
    if (c < 0x80) {
      out += char(c);
      continue;
    }
    int found = -1;
    // The table index is the byte less 0x80: é (U+00E9) is entry 14, so it is written as byte
    // 0x8E. from_mac_roman does the reverse lookup, so the order of the table must not change.
    for (int k = 0; k < 128; ++k)
      if (kMacRomanHigh[k] == c) found = k;
    if (found < 0) return std::nullopt;
    out += char(0x80 + found);
  }
  return out;
}

std::string from_mac_roman(const std::vector<uint8_t>& bytes) {
  std::string out;
  for (uint8_t b : bytes) tolvendi::append_utf8(out, b < 0x80 ? char32_t(b) : char32_t(kMacRomanHigh[b - 0x80]));
  return out;
}

std::u16string utf8_to_utf16(std::string_view utf8) {
  std::u32string cps;
  decode_utf8(utf8, cps);
  std::u16string out;
  for (char32_t c : cps) {
    if (c >= 0x10000) {
      // Code points past 0xFFFF take two units of 10 bits each. U+1F600 less 0x10000 is 0xF600,
      // which gives 0xD83D and 0xDE00.
      c -= 0x10000;
      out += char16_t(0xD800 + (c >> 10));
      out += char16_t(0xDC00 + (c & 0x3FF));
    } else {
      out += char16_t(c);
    }
  }
  return out;
}

std::string utf16_to_utf8(std::u16string_view units) {
  std::string out;
  for (size_t i = 0; i < units.size(); ++i) {
    char32_t c = units[i];
    // The bounds test must come before units[i + 1] is read, as a high surrogate may be the last
    // unit. A joined pair uses up both units, hence the extra ++i.
    if (tolvendi::is_high_surrogate(c) && i + 1 < units.size() && tolvendi::is_low_surrogate(units[i + 1])) {
      c = tolvendi::joined_surrogates(c, units[i + 1]);
      ++i;
    }
    tolvendi::append_utf8(out, c);  // a lone surrogate: U+FFFD
  }
  return out;
}

}  // namespace vxm_text
