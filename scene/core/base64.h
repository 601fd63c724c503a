// Base64 as drawings store it: character-style spans, swatch libraries and
// "data:" URIs all go through these readers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace svgscene {

// Standard alphabet, "=" padding.
std::string base64_encode(std::string_view bytes);

// Strict: white space and "=" are skipped, any other character outside the
// alphabet sets ok false and gives "".
std::string base64_decode(std::string_view text, bool& ok);

// Forgiving: every character outside the alphabet is skipped; with
// stopAtPadding the first "=" ends the data. Decoded bytes are appended to
// `out` (a std::string or std::vector<uint8_t>) until it holds maxBytes.
template <class Out>
void base64_decode_forgiving(std::string_view text, bool stopAtPadding, Out& out,
                             size_t maxBytes = std::numeric_limits<size_t>::max()) {
  uint32_t acc = 0;
  int bits = 0;
  for (char c : text) {
    int v;
    if (c >= 'A' && c <= 'Z') v = c - 'A';
    else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
    else if (c >= '0' && c <= '9') v = c - '0' + 52;
    else if (c == '+') v = 62;
    else if (c == '/') v = 63;
    else if (c == '=' && stopAtPadding) break;
    else continue;
    acc = (acc << 6 | uint32_t(v)) & 0xFFFFFF;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<typename Out::value_type>((acc >> bits) & 0xFF));
      if (out.size() >= maxBytes) break;
    }
  }
}

}  // namespace svgscene
