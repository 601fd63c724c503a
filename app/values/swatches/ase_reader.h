// VXMASEReader: reads swatch exchange files (".ase") into a flat list of
// named colours, each with its display colour and, for CMYK colours, the
// CMYK percentages. Groups are flattened; blocks that do not fit or use an
// unknown colour model are skipped; a block header or length that runs past
// the data ends the reading. Every offset and length from the file is added
// in 64 bits, so no value can wrap round. Never throws, never fails: it
// answers the colours it could read, possibly none.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace VXMASEReader {

struct Entry {
  std::string name;  // UTF-8
  std::string hex;   // "#RRGGBB", upper case
  std::optional<std::array<double, 4>> cmyk;  // the file's values times 100, unclamped
  bool operator==(const Entry&) const = default;
};

// The largest file the import reads (16 MiB).
inline constexpr size_t kMaxBytes = size_t(16) << 20;

std::vector<Entry> parse(const std::vector<uint8_t>& bytes);
std::vector<Entry> parse(const uint8_t* data, size_t size);
// CIE L*a*b* (D50 white) to sRGB, each 0...1.
std::array<double, 3> labToRGB(double L, double a, double b);
// Big-endian reads; the caller checks the bounds.
uint32_t readUInt32BE(const uint8_t* data, size_t at);
float readFloat32BE(const uint8_t* data, size_t at);

}  // namespace VXMASEReader
