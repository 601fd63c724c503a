/*
 * Implements independent helpers for UTF-8 repair and escaping, hashing, trimming, Base64,
 * encoding detection, folder checks and random colours. Most take a view and build a new string,
 * leaving the input untouched. UTF-8 is walked with ICU's macros, which advance an index and
 * report a malformed sequence as a negative code point. Decoding Base64 ends with the shared UTF-8
 * check, so that result is text rather than arbitrary bytes.
 */
#include "platform/tolvendi/text.h"

#include <openssl/evp.h>
#include <sys/stat.h>
#include <unicode/uchar.h>
#include <unicode/ucsdet.h>
#include <unicode/utf8.h>

#include <cmath>
#include <memory>
#include <random>

#include "platform/tolvendi/code_point.h"
#include "platform/tolvendi/utf8.h"

namespace tolvendi {

namespace utf8 {

bool valid(std::string_view bytes) { return well_formed_utf8(bytes); }

std::string repaired(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  const auto* s = reinterpret_cast<const uint8_t*>(bytes.data());
  const int32_t n = static_cast<int32_t>(std::min<std::size_t>(bytes.size(), INT32_MAX));
  for (int32_t i = 0; i < n;) {
    const int32_t start = i;
    UChar32 c;
    // Moves i past the whole sequence, valid or not, so the loop always progresses and start to i
    // spans exactly what was read.
    U8_NEXT(s, i, n, c);
    if (c < 0)
      out += "\xEF\xBF\xBD";
    else
      out.append(bytes.substr(start, i - start));
  }
  return out;
}

std::string percent_encoded(std::string_view text, std::string_view keep) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                            c == '-' || c == '.' || c == '_' || c == '~';
    // NUL is encoded as %00 even if keep contains it.
    if (unreserved || (c != 0 && keep.find(static_cast<char>(c)) != std::string_view::npos)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace utf8

std::string md5_hash(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  // A failed digest gives the empty string instead of 32 digits.
  if (!EVP_Digest(text.data(), text.size(), digest, &len, EVP_md5(), nullptr)) return {};
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < len; ++i) {
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 15];
  }
  return out;
}

std::string trim(std::string_view text) {
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const int32_t n = static_cast<int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
  int32_t begin = 0;
  // begin moves only after a character has proved to be white space, so it stays on a character
  // boundary. Text that is all white space ends with begin == n and gives an empty result.
  while (begin < n) {
    int32_t i = begin;
    UChar32 c;
    U8_NEXT(s, i, n, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    begin = i;
  }
  int32_t end = n;
  while (end > begin) {
    int32_t i = end;
    UChar32 c;
    // Steps backwards from end but never before begin, so the two scans cannot cross.
    U8_PREV(s, begin, i, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    end = i;
  }
  return std::string(text.substr(begin, end - begin));
}

std::string to_base64(std::string_view bytes) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  // Written in place into the sized text (large drawings go this way).
  std::string out((bytes.size() + 2) / 3 * 4, '=');
  // The text is already full-length and filled with "=", so the code below overwrites only the
  // positions that carry data, and padding needs no step of its own.
  char* o = out.data();
  const auto* in = reinterpret_cast<const uint8_t*>(bytes.data());
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3, o += 4) {
    // Three bytes form 24 bits, read out as four 6-bit indices: "Man" is 0x4D616E, giving 19, 22,
    // 5, 46, or "TWFu".
    const uint32_t v = uint32_t(in[i]) << 16 | uint32_t(in[i + 1]) << 8 | in[i + 2];
    o[0] = kAlphabet[v >> 18];
    o[1] = kAlphabet[(v >> 12) & 63];
    o[2] = kAlphabet[(v >> 6) & 63];
    o[3] = kAlphabet[v & 63];
  }
  // One or two bytes remain. For "M", v is 0x4D0000, the indices are 19 and 16, and the result is
  // "TQ==".
  if (const std::size_t rest = bytes.size() - i) {
    uint32_t v = uint32_t(in[i]) << 16;
    if (rest == 2) v |= uint32_t(in[i + 1]) << 8;
    o[0] = kAlphabet[v >> 18];
    o[1] = kAlphabet[(v >> 12) & 63];
    if (rest == 2) o[2] = kAlphabet[(v >> 6) & 63];
  }
  return out;
}

std::optional<std::string> from_base64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  // At most two "=" count as padding. In "A===" the second character is therefore looked up as
  // data, has no value, and the text is refused.
  std::size_t pad = 0;
  if (!text.empty() && text.back() == '=') pad = text.size() >= 2 && text[text.size() - 2] == '=' ? 2 : 1;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    uint32_t v = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      // Padding is accepted only in the last group and stands for zero bits; an "=" anywhere else
      // reaches value and fails.
      const bool padded = last && k >= 4 - pad;
      const int d = padded ? 0 : value(text[i + k]);
      if (d < 0) return std::nullopt;
      v = v << 6 | static_cast<uint32_t>(d);
    }
    out += static_cast<char>(v >> 16);
    // Each padding character drops one output byte: "TQ==" yields only the first, "M".
    if (!last || pad < 2) out += static_cast<char>((v >> 8) & 255);
    if (!last || pad < 1) out += static_cast<char>(v & 255);
  }
  if (!utf8::valid(out)) return std::nullopt;
  return out;
}

std::string tl_localized(std::string_view, std::optional<std::string_view>, const TLBundle&,
                         std::string_view default_value, std::string_view) {
  return std::string(default_value);
}

bool is_directory(const std::filesystem::path& path) {
  struct stat st {};
  // lstat examines the link itself, whereas stat would follow it and report its target.
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::optional<std::string> stringEncoding(std::string_view bytes) {
  // The detector takes a 32-bit length, so larger input is declined before the cast.
  if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT32_MAX)) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UCharsetDetector, void (*)(UCharsetDetector*)> det(ucsdet_open(&status), ucsdet_close);
  if (U_FAILURE(status)) return std::nullopt;
  ucsdet_setText(det.get(), bytes.data(), static_cast<int32_t>(bytes.size()), &status);
  // The match belongs to the detector, so det must stay alive until the name has been copied.
  const UCharsetMatch* match = ucsdet_detect(det.get(), &status);
  if (U_FAILURE(status) || !match) return std::nullopt;
  const char* name = ucsdet_getName(match, &status);
  if (U_FAILURE(status) || !name) return std::nullopt;
  return std::string(name);
}

TLColor random_color() {
  // One generator per thread, seeded on first use, so concurrent callers share no state and need
  // no lock.
  thread_local std::mt19937_64 rng{std::random_device{}()};
  // The upper end is included: [0, next double above 1).
  std::uniform_real_distribution<double> unit(0.0, std::nextafter(1.0, 2.0));
  return {unit(rng), unit(rng), unit(rng), 1.0};
}

}  // namespace tolvendi
