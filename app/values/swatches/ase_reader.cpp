/*
 * Turns the bytes of an ASE swatch file into named entries with a hex colour, plus percentages for
 * CMYK ones. The parser walks length-prefixed blocks; a block's end both limits the reads inside
 * it and marks where the next one starts. An unusable colour therefore costs only its own entry,
 * while a block running past the buffer ends the walk and keeps what was found. Each colour model
 * is converted to RGB and passes through one clamping hex helper.
 */
#include "app/values/swatches/ase_reader.h"

#include <cmath>
#include <cstring>

#include "app/values/colour/colour_values.h"
#include "platform/tolvendi/code_point.h"

namespace {

// Does no bounds check; the caller must know that two bytes are there.
uint16_t aseU16(const uint8_t* d, uint64_t at) { return uint16_t((d[at] << 8) | d[at + 1]); }

// A NaN fails the first comparison and becomes 0.
double aseClamp(double v) { return v > 0 ? (v > 1 ? 1 : v) : 0; }

std::string aseHex(double r, double g, double b) { return hexStringFromRGB(aseClamp(r), aseClamp(g), aseClamp(b)); }

// UTF-16 code units to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string aseName(const std::vector<uint16_t>& units) {
  std::string out;
  for (size_t i = 0; i < units.size(); ++i) {
    const uint32_t u = units[i];
    // The index test comes before the look at the next unit, so a high surrogate at the end of the
    // name counts as unpaired.
    if (tolvendi::is_high_surrogate(u) && i + 1 < units.size() && tolvendi::is_low_surrogate(units[i + 1])) {
      tolvendi::append_utf8(out, tolvendi::joined_surrogates(u, units[i + 1]));
      ++i;
    } else {
      tolvendi::append_utf8(out, u);  // a lone surrogate: U+FFFD
    }
  }
  return out;
}

// Values that are not a number skip their entry.
bool aseFinite(std::initializer_list<double> values) {
  for (double v : values)
    if (std::isnan(v)) return false;
  return true;
}

}  // namespace

namespace VXMASEReader {

uint32_t readUInt32BE(const uint8_t* d, size_t at) {
  return (uint32_t(d[at]) << 24) | (uint32_t(d[at + 1]) << 16) | (uint32_t(d[at + 2]) << 8) | uint32_t(d[at + 3]);
}

float readFloat32BE(const uint8_t* d, size_t at) {
  const uint32_t bits = readUInt32BE(d, at);
  float f;
  // Copies the bit pattern; converting the integer to float would change the value instead.
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

std::array<double, 3> labToRGB(double L, double a, double b) {
  const double fy = (L + 16) / 116, fx = fy + a / 500, fz = fy - b / 200;
  auto component = [](double t) {
    const double t3 = t * t * t;
    // These constants are rounded, so results can differ slightly from rgbFromLab.
    return t3 > 0.008856 ? t3 : (t - 0.13793103448275862) / 7.787;
  };
  const double X = 0.96422 * component(fx), Y = component(fy), Z = 0.82521 * component(fz);
  double rgb[3] = {3.1338561 * X - 1.6168667 * Y - 0.4906146 * Z, -0.9787684 * X + 1.9161415 * Y + 0.033454 * Z,
                   0.0719453 * X - 0.2289914 * Y + 1.4052427 * Z};
  std::array<double, 3> out{};
  for (int i = 0; i < 3; ++i) {
    const double c = aseClamp(rgb[i]);
    out[size_t(i)] = aseClamp(c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1 / 2.4) - 0.055);
  }
  return out;
}

std::vector<Entry> parse(const std::vector<uint8_t>& bytes) { return parse(bytes.data(), bytes.size()); }

std::vector<Entry> parse(const uint8_t* d, size_t size) {
  std::vector<Entry> out;
  // Offsets are 64-bit, so adding a 32-bit block length cannot wrap even where size_t is 32 bits
  // wide.
  const uint64_t L = size;
  // The length is tested first, so an empty buffer is never read; the first block starts at byte
  // 12.
  if (L <= 11 || std::memcmp(d, "ASEF", 4) != 0) return out;
  const uint32_t count = readUInt32BE(d, 8);
  uint64_t p = 12;
  for (uint32_t block = 0; block < count; ++block) {
    if (p + 6 > L) break;
    const uint16_t type = aseU16(d, p);
    // The stored length excludes the six bytes of type and length: a block at 12 with length 20
    // ends at 38.
    const uint64_t e = p + 6 + uint64_t(readUInt32BE(d, p + 2));
    if (e > L) break;
    const uint64_t next = e;
    if (type != 0xC001 && type != 0x0001) {
      p = next;
      continue;
    }
    // The name's unit count needs two bytes of its own.
    if (e < p + 8) {
      p = next;
      continue;
    }
    const uint16_t n = aseU16(d, p + 6);
    std::vector<uint16_t> units;
    uint64_t at = p + 8;
    // A count larger than the block can hold stops at the block's end instead of reading into the
    // next one.
    while (units.size() < n && at + 2 <= e) {
      units.push_back(aseU16(d, at));
      at += 2;
    }
    // Drops one terminating zero from the name only; the colour data still starts after it.
    if (!units.empty() && units.back() == 0) units.pop_back();
    const uint64_t q = at;  // after every unit read, a dropped zero included
    // Advanced before the checks below, so that each of their continue statements moves on to the
    // next block.
    p = next;
    if (type == 0xC001) continue;
    if (q + 4 > e) continue;
    char model[5] = {0, 0, 0, 0, 0};
    bool ascii = true;
    for (int i = 0; i < 4; ++i) {
      if (d[q + uint64_t(i)] >= 0x80) ascii = false;
      model[i] = char(d[q + uint64_t(i)]);
    }
    if (!ascii) continue;
    const uint64_t v = q + 4;
    Entry entry;
    entry.name = aseName(units);
    const std::string m(model, 4);
    if (m == "RGB ") {
      if (v + 12 > e) continue;
      const double r = readFloat32BE(d, v), g = readFloat32BE(d, v + 4), b = readFloat32BE(d, v + 8);
      if (!aseFinite({r, g, b})) continue;
      entry.hex = aseHex(r, g, b);
    } else if (m == "CMYK") {
      if (v + 16 > e) continue;
      const double c = readFloat32BE(d, v), mm = readFloat32BE(d, v + 4), y = readFloat32BE(d, v + 8),
                   k = readFloat32BE(d, v + 12);
      if (!aseFinite({c, mm, y, k})) continue;
      // The entry holds percentages (0.25 becomes 25), while the conversion below takes the
      // fractions.
      entry.cmyk = std::array<double, 4>{c * 100, mm * 100, y * 100, k * 100};
      const VXMColorValue rgb = rgbFromCMYK(c, mm, y, k);
      entry.hex = aseHex(rgb.r, rgb.g, rgb.b);
    } else if (m == "Gray") {
      if (v + 4 > e) continue;
      const double g = readFloat32BE(d, v);
      if (!aseFinite({g})) continue;
      entry.hex = aseHex(g, g, g);
    } else if (m == "LAB ") {
      if (v + 12 > e) continue;
      const double l = readFloat32BE(d, v), a = readFloat32BE(d, v + 4), b = readFloat32BE(d, v + 8);
      if (!aseFinite({l, a, b})) continue;
      const std::array<double, 3> rgb = labToRGB(l, a, b);
      if (!aseFinite({rgb[0], rgb[1], rgb[2]})) continue;
      entry.hex = aseHex(rgb[0], rgb[1], rgb[2]);
    } else {
      continue;
    }
    out.push_back(std::move(entry));
  }
  return out;
}

}  // namespace VXMASEReader
