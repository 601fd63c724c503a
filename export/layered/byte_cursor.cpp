/*
 * Each read first tests its span against the array, then copies or assembles bytes one at a time,
 * so the machine's own byte order and alignment play no part. The member reads share position and
 * advance it after the test passes; the static pair takes its offset as an argument and keeps no
 * state.
 */
#include "export/layered/byte_cursor.h"

#include <algorithm>
#include <limits>

namespace {

// Whether w bytes from p lie inside n bytes (p + w neither overflowing nor past n).
bool byteCursorFits(int64_t p, int64_t w, int64_t n) {
  return p >= 0 && w >= 0 && p <= std::numeric_limits<int64_t>::max() - w && p + w <= n;
}

// The caller has already tested that two bytes are there. Bytes 12 34 (hex) give 0x1234 when big
// is set, else 0x3412.
uint16_t byteCursor16(const uint8_t* b, bool big) {
  return big ? uint16_t(uint16_t(b[0]) << 8 | b[1]) : uint16_t(uint16_t(b[1]) << 8 | b[0]);
}

uint32_t byteCursor32(const uint8_t* b, bool big) {
  if (big) return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
  return uint32_t(b[3]) << 24 | uint32_t(b[2]) << 16 | uint32_t(b[1]) << 8 | b[0];
}

}  // namespace

std::optional<uint16_t> VXMByteCursor::readUInt16() {
  if (!byteCursorFits(position, 2, count())) return std::nullopt;
  const uint16_t v = byteCursor16(bytes.data() + position, bigEndian);
  position += 2;
  return v;
}

std::optional<uint32_t> VXMByteCursor::readUInt32() {
  if (!byteCursorFits(position, 4, count())) return std::nullopt;
  const uint32_t v = byteCursor32(bytes.data() + position, bigEndian);
  position += 4;
  return v;
}

std::optional<std::vector<uint8_t>> VXMByteCursor::readBytes(int64_t n) {
  if (!byteCursorFits(position, n, count())) return std::nullopt;
  // The bounds test comes before this allocation, so an oversized n answers nothing instead of
  // asking for that much memory.
  std::vector<uint8_t> out(bytes.begin() + position, bytes.begin() + position + n);
  position += n;
  return out;
}

std::optional<std::string> VXMByteCursor::readFourCC() {
  if (!byteCursorFits(position, 4, count())) return std::nullopt;
  std::string tag(reinterpret_cast<const char*>(bytes.data() + position), 4);
  position += 4;
  if (!bigEndian) std::reverse(tag.begin(), tag.end());
  for (char c : tag)
    if (static_cast<unsigned char>(c) > 0x7F) return std::nullopt;
  return tag;
}

void VXMByteCursor::skip(int64_t n) {
  n = std::max<int64_t>(n, 0);
  const int64_t end = count();
  // Comparing n with the room left, rather than adding first, avoids overflow: with 10 bytes and
  // position 4, any n from 6 up lands on 10. A position already past the end is brought back to
  // it.
  position = position >= end || n >= end - std::max<int64_t>(position, 0) ? end : position + n;
}

std::optional<uint16_t> VXMByteCursor::uint16(int64_t offset, std::span<const uint8_t> bytes, bool littleEndian) {
  if (!byteCursorFits(offset, 2, int64_t(bytes.size()))) return std::nullopt;
  return byteCursor16(bytes.data() + offset, !littleEndian);
}

std::optional<uint32_t> VXMByteCursor::uint32(int64_t offset, std::span<const uint8_t> bytes, bool littleEndian) {
  if (!byteCursorFits(offset, 4, int64_t(bytes.size()))) return std::nullopt;
  return byteCursor32(bytes.data() + offset, !littleEndian);
}
