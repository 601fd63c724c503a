// The composite image of a PSD or PSB file (its image data section) as one
// straight RGBA picture: what the flattened tier opens when the layers cannot
// be read (16 and 32 bits, CMYK, grayscale, indexed, bitmap, Lab, PSB).
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "export/layered/psd.h"
#include "gfx/color_profile.h"

using Parser = VXMLayeredImageParser;

namespace psd_composite {

enum Mode { kBitmap = 0, kGray = 1, kIndexed = 2, kRGB = 3, kCMYK = 4, kDuotone = 8, kLab = 9 };

// Colour channels of a mode at a depth; 0 when the pair is not read.
int colour_channels(uint32_t mode, uint32_t depth) {
  switch (mode) {
    case kBitmap: return depth == 1 ? 1 : 0;
    case kGray:
    case kDuotone: return depth == 8 || depth == 16 || depth == 32 ? 1 : 0;
    case kIndexed: return depth == 8 ? 1 : 0;
    case kRGB: return depth == 8 || depth == 16 || depth == 32 ? 3 : 0;
    case kCMYK:
    case kLab: return depth == 8 || depth == 16 ? (mode == kCMYK ? 4 : 3) : 0;
    default: return 0;
  }
}

// A length field of the file: 4 bytes, or 8 where PSB widens it.
std::optional<uint64_t> read_length(VXMByteCursor& c, bool wide) {
  if (!wide) {
    auto v = c.readUInt32();
    return v ? std::optional<uint64_t>(*v) : std::nullopt;
  }
  auto hi = c.readUInt32();
  auto lo = hi ? c.readUInt32() : std::nullopt;
  if (!lo) return std::nullopt;
  return uint64_t(*hi) << 32 | *lo;
}

// The embedded colour profile (image resource 1039), when there is one.
std::vector<uint8_t> icc_resource(const uint8_t* p, size_t size) {
  size_t i = 0;
  while (size - i >= 12 && std::memcmp(p + i, "8BIM", 4) == 0) {
    const uint32_t id = uint32_t(p[i + 4]) << 8 | p[i + 5];
    size_t at = i + 6;
    const size_t nameBytes = (size_t(p[at]) + 2) & ~size_t(1);  // count byte and name, padded to even
    if (size - at < nameBytes + 4) break;
    at += nameBytes;
    const uint64_t length =
        uint64_t(p[at]) << 24 | uint64_t(p[at + 1]) << 16 | uint64_t(p[at + 2]) << 8 | uint64_t(p[at + 3]);
    at += 4;
    if (length > size - at) break;
    if (id == 1039) return std::vector<uint8_t>(p + at, p + at + length);
    i = at + size_t((length + 1) & ~uint64_t(1));
    if (i > size) break;
  }
  return {};
}

// Inflates a zlib stream into exactly `wanted` bytes; false when it holds fewer.
bool inflate_exactly(const uint8_t* in, size_t size, std::vector<uint8_t>& out, size_t wanted) {
  out.assign(wanted, 0);
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  size_t produced = 0, consumed = 0;
  int rc = Z_OK;
  while (produced < wanted && rc == Z_OK) {
    const size_t inChunk = std::min<size_t>(size - consumed, 1u << 30);
    const size_t outChunk = std::min<size_t>(wanted - produced, 1u << 30);
    z.next_in = const_cast<Bytef*>(in + consumed);
    z.avail_in = uInt(inChunk);
    z.next_out = out.data() + produced;
    z.avail_out = uInt(outChunk);
    rc = inflate(&z, Z_NO_FLUSH);
    consumed += inChunk - z.avail_in;
    produced += outChunk - z.avail_out;
    if (rc == Z_BUF_ERROR && z.avail_in == 0 && consumed >= size) break;
    if (rc == Z_BUF_ERROR) rc = Z_OK;
  }
  inflateEnd(&z);
  return produced == wanted;
}

// Undoes the row prediction of compression 3: each sample is the difference
// from the one before it in its row (8 or 16 bits; 32 bits are not read).
bool unpredict(std::vector<uint8_t>& planes, size_t rows, size_t width, uint32_t depth) {
  if (depth == 8) {
    for (size_t r = 0; r < rows; ++r) {
      uint8_t* row = planes.data() + r * width;
      for (size_t x = 1; x < width; ++x) row[x] = uint8_t(row[x] + row[x - 1]);
    }
    return true;
  }
  if (depth == 16) {
    for (size_t r = 0; r < rows; ++r) {
      uint8_t* row = planes.data() + r * width * 2;
      for (size_t x = 1; x < width; ++x) {
        const uint16_t v = uint16_t((row[2 * x] << 8 | row[2 * x + 1]) + (row[2 * x - 2] << 8 | row[2 * x - 1]));
        row[2 * x] = uint8_t(v >> 8);
        row[2 * x + 1] = uint8_t(v);
      }
    }
    return true;
  }
  return false;
}

// One sample at pixel x of a plane row, as 0..1 (32-bit samples as stored: linear light).
double sample(const uint8_t* row, size_t x, uint32_t depth) {
  switch (depth) {
    case 1: return (row[x / 8] >> (7 - x % 8)) & 1 ? 0.0 : 1.0;  // a set bit is black
    case 8: return row[x] / 255.0;
    case 16: return (row[2 * x] << 8 | row[2 * x + 1]) / 65535.0;
    default: {
      const uint32_t bits = uint32_t(row[4 * x]) << 24 | uint32_t(row[4 * x + 1]) << 16 |
                            uint32_t(row[4 * x + 2]) << 8 | row[4 * x + 3];
      float f;
      std::memcpy(&f, &bits, 4);
      return std::isfinite(f) ? double(std::clamp(f, 0.0f, 1.0f)) : 0.0;
    }
  }
}

uint8_t to_byte(double v) { return uint8_t(std::lround(std::clamp(v, 0.0, 1.0) * 255)); }

// CIE L*a*b* (D50, as PSD stores it) to sRGB bytes.
void lab_to_srgb(double L, double a, double b, uint8_t* out) {
  auto f_inv = [](double t) { return t > 6.0 / 29 ? t * t * t : 3 * (6.0 / 29) * (6.0 / 29) * (t - 4.0 / 29); };
  const double fy = (L + 16) / 116, fx = fy + a / 500, fz = fy - b / 200;
  const double X = 0.9642 * f_inv(fx), Y = f_inv(fy), Z = 0.8249 * f_inv(fz);
  // D50 XYZ to linear sRGB (Bradford-adapted to D65).
  const double lr = 3.1338561 * X - 1.6168667 * Y - 0.4906146 * Z;
  const double lg = -0.9787684 * X + 1.9161415 * Y + 0.0334540 * Z;
  const double lb = 0.0719453 * X - 0.2289914 * Y + 1.4052427 * Z;
  out[0] = to_byte(gfx::linearToSrgb(float(std::clamp(lr, 0.0, 1.0))));
  out[1] = to_byte(gfx::linearToSrgb(float(std::clamp(lg, 0.0, 1.0))));
  out[2] = to_byte(gfx::linearToSrgb(float(std::clamp(lb, 0.0, 1.0))));
}

}  // namespace psd_composite

std::shared_ptr<const VXMLayerPicture> psdCompositePicture(const std::vector<uint8_t>& data) {
  using namespace psd_composite;
  VXMByteCursor c(data, true);
  const auto sig = c.readFourCC();
  if (!sig || *sig != "8BPS") return nullptr;
  const auto version = c.readUInt16();
  c.skip(6);
  const auto channels = c.readUInt16();
  const auto height = c.readUInt32();
  const auto width = c.readUInt32();
  const auto depth = c.readUInt16();
  const auto mode = c.readUInt16();
  if (!mode || (*version != 1 && *version != 2) || *channels < 1 || *channels > 56) return nullptr;
  // Sizes are checked before any memory is taken.
  if (*width < 1 || *height < 1 || *width > uint32_t(kMaxPsdSide) || *height > uint32_t(kMaxPsdSide)) return nullptr;
  const int colours = colour_channels(*mode, *depth);
  if (colours == 0 || int(*channels) < colours) return nullptr;
  const bool wide = *version == 2;
  const size_t w = *width, h = *height;

  // Colour mode data (the palette of an indexed file), image resources.
  const auto colourLength = c.readUInt32();
  if (!colourLength || *colourLength > c.count() - c.position) return nullptr;
  const uint8_t* palette = c.data() + c.position;
  if (*mode == kIndexed && *colourLength < 768) return nullptr;
  c.skip(*colourLength);
  const auto resourcesLength = c.readUInt32();
  if (!resourcesLength || *resourcesLength > c.count() - c.position) return nullptr;
  const std::vector<uint8_t> icc = icc_resource(c.data() + c.position, *resourcesLength);
  c.skip(*resourcesLength);

  // Layer and mask information: a negative layer count says the first extra
  // channel is the composite's transparency.
  const auto sectionLength = read_length(c, wide);
  if (!sectionLength || *sectionLength > uint64_t(c.count() - c.position)) return nullptr;
  const int64_t sectionEnd = c.position + int64_t(*sectionLength);
  bool mergedAlpha = false;
  if (*sectionLength >= (wide ? 10u : 6u)) {
    VXMByteCursor info = c;
    if (read_length(info, wide).value_or(0) >= 2)
      if (auto count = info.readUInt16()) mergedAlpha = int16_t(*count) < 0;
  }
  c.position = sectionEnd;
  const bool alpha = mergedAlpha && int(*channels) > colours;
  const size_t planesUsed = size_t(colours) + (alpha ? 1 : 0);

  const size_t rowBytes = (w * *depth + 7) / 8;
  const uint64_t planeBytes = uint64_t(rowBytes) * h;
  if (planeBytes * planesUsed > Parser::kDecodeBudget || uint64_t(w) * h * 4 > Parser::kDecodeBudget) return nullptr;

  const auto compression = c.readUInt16();
  if (!compression) return nullptr;
  std::vector<uint8_t> planes;
  const size_t usedBytes = size_t(planeBytes * planesUsed);
  if (*compression == 0) {
    if (usedBytes > size_t(c.count() - c.position)) return nullptr;
    planes.assign(c.data() + c.position, c.data() + c.position + usedBytes);
  } else if (*compression == 1) {
    // Every channel's row byte counts come first (2 bytes each, 4 in PSB).
    const size_t countBytes = wide ? 4 : 2;
    const uint64_t counts = uint64_t(*channels) * h;
    if (counts * countBytes > uint64_t(c.count() - c.position)) return nullptr;
    size_t at = size_t(c.position) + size_t(counts * countBytes);
    const size_t size = c.bytes.size();
    planes.resize(usedBytes);
    for (size_t row = 0; row < planesUsed * h; ++row) {
      const int64_t field = c.position + int64_t(row * countBytes);
      const size_t n = wide ? *VXMByteCursor::uint32(field, c.bytes, false) : *VXMByteCursor::uint16(field, c.bytes, false);
      if (n > size - at) return nullptr;
      const std::vector<uint8_t> unpacked = Parser::unpackBits(c.data() + at, n, rowBytes);
      if (unpacked.size() < rowBytes) return nullptr;
      std::memcpy(planes.data() + row * rowBytes, unpacked.data(), rowBytes);
      at += n;
    }
  } else if (*compression == 2 || *compression == 3) {
    if (!inflate_exactly(c.data() + c.position, size_t(c.count() - c.position), planes, usedBytes)) return nullptr;
    if (*compression == 3 && !unpredict(planes, planesUsed * h, w, *depth)) return nullptr;
  } else {
    return nullptr;
  }

  // Interleaved 8-bit colour, then sRGB.
  std::vector<uint8_t> rgba(w * h * 4, 255);
  auto plane_row = [&](size_t channel, size_t y) { return planes.data() + size_t(channel * planeBytes) + y * rowBytes; };
  gfx::ColorProfileRef profile = icc.empty() ? nullptr : gfx::ColorProfile::MakeFromICC(icc.data(), icc.size());
  const bool profiled = profile && ((*mode == kRGB && profile->model() == gfx::ColorModel::RGB) ||
                                    (*mode == kCMYK && profile->model() == gfx::ColorModel::CMYK) ||
                                    (*mode == kGray && profile->model() == gfx::ColorModel::Gray));
  std::unique_ptr<gfx::ColorTransform> transform;
  if (profiled) {
    const gfx::PixelLayout in = *mode == kRGB    ? gfx::PixelLayout::RGB8
                                : *mode == kCMYK ? gfx::PixelLayout::CMYK8Inverted
                                                 : gfx::PixelLayout::Gray8;
    transform = gfx::ColorTransform::Make(*profile, in, *gfx::ColorProfile::SRGB(), gfx::PixelLayout::RGBA8);
  }
  std::vector<uint8_t> native(transform ? w * size_t(colours) : 0);
  for (size_t y = 0; y < h; ++y) {
    uint8_t* out = rgba.data() + y * w * 4;
    for (size_t x = 0; x < w; ++x) {
      uint8_t* px = out + x * 4;
      double v[4] = {0, 0, 0, 0};
      for (int k = 0; k < colours; ++k) {
        v[k] = sample(plane_row(size_t(k), y), x, *depth);
        if (*depth == 32) v[k] = gfx::linearToSrgb(float(v[k]));  // 32-bit documents hold linear light
      }
      if (transform) {
        for (int k = 0; k < colours; ++k) native[x * size_t(colours) + size_t(k)] = to_byte(v[k]);
        continue;
      }
      switch (*mode) {
        case kIndexed: {
          const uint8_t i = plane_row(0, y)[x];
          px[0] = palette[i], px[1] = palette[256 + i], px[2] = palette[512 + i];
          break;
        }
        case kRGB: px[0] = to_byte(v[0]), px[1] = to_byte(v[1]), px[2] = to_byte(v[2]); break;
        case kCMYK:  // stored inverted: 1 is no ink
          px[0] = to_byte(v[0] * v[3]), px[1] = to_byte(v[1] * v[3]), px[2] = to_byte(v[2] * v[3]);
          break;
        case kLab: lab_to_srgb(v[0] * 100, v[1] * 255 - 128, v[2] * 255 - 128, px); break;
        default: px[0] = px[1] = px[2] = to_byte(v[0]); break;
      }
    }
    if (transform) transform->apply(native.data(), out, w);
    if (!alpha) continue;
    const uint8_t* a = plane_row(size_t(colours), y);
    for (size_t x = 0; x < w; ++x) {
      uint8_t* px = out + x * 4;
      const double av = sample(a, x, *depth);
      px[3] = to_byte(av);
      // The composite is matted with white where it is translucent.
      if (av > 0 && av < 1)
        for (int k = 0; k < 3; ++k) px[k] = to_byte((px[k] / 255.0 - (1 - av)) / av);
    }
  }
  return Parser::makeImage(std::move(rgba), int(w), int(h));
}
