/*
 * Turns bytes into padded base64 text and back; decoding checks the whole text first, then leaves
 * the bit work to the header's forgiving reader.
 */
#include "scene/core/base64.h"

namespace svgscene {

namespace {
constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}  // namespace

std::string base64_encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  // Through uint8_t first: where char is signed, a byte like 0xFF would widen to 0xFFFFFFFF and
  // overwrite its neighbours' bits.
  auto b = [&](size_t k) { return static_cast<uint32_t>(static_cast<uint8_t>(bytes[k])); };
  for (; i + 3 <= bytes.size(); i += 3) {
    const uint32_t v = b(i) << 16 | b(i + 1) << 8 | b(i + 2);
    for (int s = 18; s >= 0; s -= 6) out.push_back(kBase64[(v >> s) & 63]);
  }
  if (bytes.size() - i == 1) {
    const uint32_t v = b(i) << 16;
    // The top digit needs no mask, as v is below 2^24; the single byte 0x4D gives "TQ==".
    out += {kBase64[v >> 18], kBase64[(v >> 12) & 63], '=', '='};
  } else if (bytes.size() - i == 2) {
    const uint32_t v = b(i) << 16 | b(i + 1) << 8;
    out += {kBase64[v >> 18], kBase64[(v >> 12) & 63], kBase64[(v >> 6) & 63], '='};
  }
  return out;
}

std::string base64_decode(std::string_view text, bool& ok) {
  ok = true;
  for (char c : text) {
    const bool alphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
                          c == '/';
    if (!alphabet && c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '=') {
      ok = false;
      return {};
    }
  }
  std::string out;
  // Letters after an "=" still decode, continuing from the bits left before it.
  base64_decode_forgiving(text, false, out);
  return out;
}

}  // namespace svgscene
