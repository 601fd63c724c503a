// The compressed export's fixture, made in code: three landscape pages of
// 600 × 450 points whose second page holds one 3000 × 2000 photo across
// its whole width (600 × 400 points, so 360 ppi), the others a line of
// text. The photo is smooth colour ramps with grain, stored as a JPEG.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "gfx/codec.h"
#include "pdf/pdf_test_util.h"

namespace compresstest {

// Builds a three-page PDF in memory around a synthetic photo. photoFixture() writes the PDF
// objects as text and takes the image stream from photoJPEG(); both keep their result in a
// function-local static, so the first call does the work and later calls return the same string.
// The two size constants feed the pixel loop and the image dictionary alike, which keeps the
// declared size equal to the encoded one. The noise starts from a fixed seed, so each run encodes
// the same pixels.
inline constexpr int kPhotoWidth = 3000;
inline constexpr int kPhotoHeight = 2000;

inline const std::string& photoJPEG() {
  static const std::string jpeg = [] {
    std::vector<uint32_t> px(size_t(kPhotoWidth) * kPhotoHeight);
    // Xorshift state. It must not start at zero, because zero stays zero and the grain would be a
    // flat -8.
    uint64_t seed = 0x9E3779B97F4A7C15ull;
    for (int y = 0; y < kPhotoHeight; ++y)
      for (int x = 0; x < kPhotoWidth; ++x) {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        // The remainder is 0 to 16, so the grain runs from -8 to 8.
        const int grain = int(seed % 17) - 8;
        const auto channel = [grain](int v) { return uint32_t(std::clamp(v + grain, 0, 255)); };
        const int r = 40 + x * 180 / kPhotoWidth;
        const int g = 60 + y * 150 / kPhotoHeight;
        const int b = 120 + ((x / 7 + y / 5) % 90);
        px[size_t(y) * kPhotoWidth + x] = 0xFF000000u | channel(r) << 16 | channel(g) << 8 | channel(b);
      }
    std::vector<uint8_t> out;
    const gfx::PixmapView view{px.data(), kPhotoWidth, kPhotoHeight, size_t(kPhotoWidth) * 4};
    gfx::encodeJPEG(view, &out, {92, 0});
    return std::string(out.begin(), out.end());
  }();
  return jpeg;
}

inline const std::string& photoFixture() {
  static const std::string pdf = [] {
    const std::string text = "BT /F1 24 Tf 72 220 Td (Page %d of the photo fixture) Tj ET";
    const auto page_text = [&](int n) {
      std::string s = text;
      s.replace(s.find("%d"), 2, std::to_string(n));
      return s;
    };
    // The references rely on this order, counted from 1: pages are objects 3 to 5, their contents
    // 6 to 8, the font 9 and the image 10. An entry put in the middle shifts the numbers after it.
    const std::vector<std::string> objs = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 450] /Contents 6 0 R /Resources << /Font << /F1 9 0 R >> >> >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 450] /Contents 7 0 R /Resources << /XObject << /Im0 10 0 R >> >> >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 450] /Contents 8 0 R /Resources << /Font << /F1 9 0 R >> >> >>",
        pdftest::stream_obj("", page_text(1)),
        pdftest::stream_obj("", "q 600 0 0 400 0 25 cm /Im0 Do Q"),
        pdftest::stream_obj("", page_text(3)),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        pdftest::stream_obj("/Type /XObject /Subtype /Image /Width " + std::to_string(kPhotoWidth) + " /Height " +
                                std::to_string(kPhotoHeight) +
                                " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode",
                            photoJPEG()),
    };
    return pdftest::raw_pdf(objs);
  }();
  return pdf;
}

}  // namespace compresstest
