// One Unicode code point written as UTF-8 and read back, and UTF-16
// surrogate pairs: the one copy every reader and writer of the program calls.
// Header only (inline and constexpr, no state, no library), so that gfx, pdf
// and scene, which stand below the package's link, use it as they are.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tolvendi {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// A Unicode scalar value: 0 to 10FFFF, the surrogates D800 to DFFF excepted.
// 0 and the noncharacters (FDD0 to FDEF, and each plane's FFFE and FFFF) are
// scalar values; a caller that refuses them checks them itself.
constexpr bool is_scalar_value(char32_t cp) { return cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF); }

constexpr bool is_high_surrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
constexpr bool is_low_surrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The code point a high surrogate followed by a low one stands for
// (10000 to 10FFFF). Both must be what their names say.
constexpr char32_t joined_surrogates(char32_t high, char32_t low) {
  return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}

// Appends cp as UTF-8, one to four bytes. A value that is no scalar value (a
// surrogate, or anything above 10FFFF) has no UTF-8 form: U+FFFD is written in
// its place, so what this writes is always well-formed. 0 is written as a NUL
// byte and noncharacters as they are.
inline void append_utf8(std::string& out, char32_t cp) {
  if (!is_scalar_value(cp)) cp = kReplacementCharacter;
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | (cp >> 18));
    out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

// cp's UTF-8, as append_utf8 writes it.
inline std::string utf8_of(char32_t cp) {
  std::string out;
  append_utf8(out, cp);
  return out;
}

// One code point read from the start of some bytes.
struct Utf8Step {
  char32_t code_point = 0;  // U+FFFD for an invalid byte, 0 for no bytes
  std::size_t length = 0;   // bytes read: 0 for no bytes, 1 for an invalid one
  bool valid = false;
};

// Which sequences next_utf8 takes.
enum class Utf8Forms {
  // RFC 3629: the shortest form, no surrogate, nothing above 10FFFF.
  well_formed,
  // Any lead byte C0 to F7 with as many continuation bytes as it announces:
  // overlong forms, surrogates and values up to 1FFFFF read as the value their
  // bits spell (so code_point may be no scalar value). Only for the readers
  // whose callers rely on that; new code reads well-formed UTF-8.
  bits_only,
};

// The code point at the start of bytes when they begin with a sequence of the
// given forms. Anything else (a continuation byte out of place, a lead byte
// that starts no sequence, a sequence cut short by the end or by a byte that
// does not continue it, and under well_formed an overlong or surrogate form
// or a value above 10FFFF) reads as one invalid byte, so a caller stepping on
// by length replaces each bad byte once.
constexpr Utf8Step next_utf8(std::string_view bytes, Utf8Forms forms = Utf8Forms::well_formed) {
  if (bytes.empty()) return {0, 0, false};
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const auto in = [](unsigned char c, unsigned char lo, unsigned char hi) { return c >= lo && c <= hi; };
  const unsigned char b = at(0);
  const Utf8Step bad{kReplacementCharacter, 1, false};
  if (b < 0x80) return {b, 1, true};
  const bool strict = forms == Utf8Forms::well_formed;
  std::size_t n = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // the second byte's range
  if (in(b, strict ? 0xC2 : 0xC0, 0xDF)) {
    n = 2;
  } else if (in(b, 0xE0, 0xEF)) {
    n = 3;
    if (strict && b == 0xE0) lo = 0xA0;
    if (strict && b == 0xED) hi = 0x9F;
  } else if (in(b, 0xF0, strict ? 0xF4 : 0xF7)) {
    n = 4;
    if (strict && b == 0xF0) lo = 0x90;
    if (strict && b == 0xF4) hi = 0x8F;
  } else {
    return bad;
  }
  if (bytes.size() < n || !in(at(1), lo, hi)) return bad;
  char32_t cp = b & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
  for (std::size_t i = 1; i < n; ++i) {
    if (i > 1 && !in(at(i), 0x80, 0xBF)) return bad;
    cp = (cp << 6) | (at(i) & 0x3F);
  }
  return {cp, n, true};
}

// Whether all of bytes is well-formed UTF-8, as next_utf8 reads it.
constexpr bool well_formed_utf8(std::string_view bytes) {
  while (!bytes.empty()) {
    const Utf8Step step = next_utf8(bytes);
    if (!step.valid) return false;
    bytes.remove_prefix(step.length);
  }
  return true;
}

}  // namespace tolvendi
