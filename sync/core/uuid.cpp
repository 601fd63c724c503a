/*
 * Makes, reads and prints 16-byte ids; the text carries the bytes in array order, so parse()
 * restores what uuidString() wrote.
 */
#include "sync/core/uuid.h"

#include <random>

namespace vsync {

UUID UUID::random() {
  // One generator per thread, seeded on that thread's first call, so calls need no lock.
  static thread_local std::mt19937_64 gen{std::random_device{}() ^ (static_cast<std::uint64_t>(std::random_device{}()) << 32)};
  UUID u;
  for (int i = 0; i < 16; i += 8) {
    const std::uint64_t v = gen();
    for (int j = 0; j < 8; ++j) u.bytes[static_cast<std::size_t>(i + j)] = static_cast<std::uint8_t>(v >> (8 * j));
  }
  // The high four bits of byte 6 hold version 4 and the top two of byte 8 the variant 10, which
  // leaves 122 random bits.
  u.bytes[6] = static_cast<std::uint8_t>((u.bytes[6] & 0x0F) | 0x40);
  u.bytes[8] = static_cast<std::uint8_t>((u.bytes[8] & 0x3F) | 0x80);
  return u;
}

std::optional<UUID> UUID::parse(std::string_view text) {
  if (text.size() != 36) return std::nullopt;
  UUID u;
  std::size_t b = 0;
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  // Each group has an even number of digits, so a pair never straddles a dash and i + 1 stays at
  // most 35.
  for (std::size_t i = 0; i < 36;) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (text[i] != '-') return std::nullopt;
      ++i;
      continue;
    }
    const int hi = digit(text[i]), lo = digit(text[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    u.bytes[b++] = static_cast<std::uint8_t>(hi * 16 + lo);
    i += 2;
  }
  return u;
}

std::string UUID::uuidString() const {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out.push_back(hex[bytes[i] >> 4]);
    out.push_back(hex[bytes[i] & 15]);
  }
  return out;
}

}  // namespace vsync
