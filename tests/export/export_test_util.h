// Helpers of the export tests: decoding exported pictures with our codecs and
// with ImageMagick, and small drawings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gfx/codec.h"
#include "gfx/data.h"
#include "pdf/pdf_test_tools.h"

namespace exporttest {

// Straight RGBA pixels, rows top to bottom.
struct Rgba {
  int width = 0, height = 0;
  std::vector<uint8_t> bytes;
  const uint8_t* at(int x, int y) const { return bytes.data() + (size_t(y) * width + x) * 4; }
  uint32_t px(int x, int y) const {
    const uint8_t* p = at(x, y);
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
  }
};

// Our own decoder, unpremultiplied (as the file stores it).
inline Rgba decode(const std::vector<uint8_t>& file, int page = -1) {
  Rgba out;
  gfx::DataRef data = gfx::Data::MakeWithCopy(file.data(), file.size());
  auto codec = page < 0 ? gfx::Codec::MakeFromData(data) : gfx::Codec::MakeTiffPage(data, page);
  if (!codec) return out;
  out.width = codec->width();
  out.height = codec->height();
  std::vector<uint32_t> argb(size_t(out.width) * out.height);
  codec->decode(argb.data(), size_t(out.width) * 4, gfx::AlphaType::Unpremultiplied);
  out.bytes.resize(argb.size() * 4);
  for (size_t i = 0; i < argb.size(); ++i) {
    out.bytes[i * 4] = uint8_t(argb[i] >> 16);
    out.bytes[i * 4 + 1] = uint8_t(argb[i] >> 8);
    out.bytes[i * 4 + 2] = uint8_t(argb[i]);
    out.bytes[i * 4 + 3] = uint8_t(argb[i] >> 24);
  }
  return out;
}

inline std::string as_string(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

inline bool have_imagemagick() { return pdftest::run({"identify", "-version"}) == 0; }

// ImageMagick's reading of a file: its size from identify and its pixels as
// RGBA (an empty picture when either tool fails). suffix names the format.
inline Rgba magick_decode(const std::vector<uint8_t>& file, const std::string& suffix, int frame = 0) {
  Rgba out;
  pdftest::TempFile in(as_string(file), suffix);
  pdftest::TempFile size("", ".txt");
  const std::string src = in.path() + "[" + std::to_string(frame) + "]";
  if (pdftest::run({"identify", "-format", "%w %h", src}, size.path()) != 0) return out;
  if (std::sscanf(pdftest::read_file(size.path()).c_str(), "%d %d", &out.width, &out.height) != 2) return {};
  pdftest::TempFile raw("", ".rgba");
  if (pdftest::run({"convert", src, "-depth", "8", "rgba:" + raw.path()}) != 0) return {};
  const std::string bytes = pdftest::read_file(raw.path());
  if (bytes.size() != size_t(out.width) * out.height * 4) return {};
  out.bytes.assign(bytes.begin(), bytes.end());
  return out;
}

// Output of a command as text ("" when it fails).
inline std::string command_output(const std::vector<std::string>& args) {
  pdftest::TempFile out("", ".txt");
  if (pdftest::run(args, out.path()) != 0) return "";
  return pdftest::read_file(out.path());
}

}  // namespace exporttest
