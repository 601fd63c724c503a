// VXMByteCursor: the layered-image reader's one cursor over a byte array:
// unsigned 16- and 32-bit integers in either byte order, runs of bytes and
// four-letter ASCII tags, read front to back, and two stateless reads at an
// offset. Every read answers nothing (an empty optional) when the bytes run
// short, and none ever touches a byte outside the array.
//
// The cursor views the bytes (it never copies them): the caller keeps them
// alive while the cursor is used. Its position is open to the reader, which
// also moves it directly; every read tests the bounds afresh against what it
// finds there (a negative position, or one past the end, reads nothing).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct VXMByteCursor {
  // The data being read; its count bounds every read. No read changes it.
  std::span<const uint8_t> bytes;
  // Index of the next byte to read; a read that yields a value advances it by
  // the bytes it took.
  int64_t position = 0;
  // Most significant byte first; false: least significant first, and
  // four-letter tags stored in reverse.
  bool bigEndian = true;

  VXMByteCursor(std::span<const uint8_t> data, bool bigEndianOrder, int64_t at = 0)
      : bytes(data), position(at), bigEndian(bigEndianOrder) {}

  int64_t count() const { return int64_t(bytes.size()); }
  const uint8_t* data() const { return bytes.data(); }

  // A read that answers nothing leaves the position where it was, except a
  // tag whose bytes are not ASCII (read, then refused: 4 bytes further on).
  std::optional<uint16_t> readUInt16();
  std::optional<uint32_t> readUInt32();
  // A copy of the next n bytes; nothing for a negative n. A count of 0 yields
  // an empty array whenever the position lies within 0...count.
  std::optional<std::vector<uint8_t>> readBytes(int64_t n);
  // Four bytes as ASCII text, reversed first in little-endian order ("MIB8"
  // reads "8BIM").
  std::optional<std::string> readFourCC();
  // The reader's skip of a stretch: the position moves n bytes on (a negative
  // n counts as 0) but never past the end.
  void skip(int64_t n);

  // Stateless reads at an offset; `littleEndian` has the reverse sense of the
  // cursor's field.
  static std::optional<uint16_t> uint16(int64_t offset, std::span<const uint8_t> bytes, bool littleEndian);
  static std::optional<uint32_t> uint32(int64_t offset, std::span<const uint8_t> bytes, bool littleEndian);
};
