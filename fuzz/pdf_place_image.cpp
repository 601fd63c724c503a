// The picture readers of image placement over any bytes: the JPEG frame
// header reader and the PNG decoder. What must hold: a read JPEG header has
// sizes of 16 bits; a decoded PNG has 1 or 3 components, exactly width x
// height x components samples and, with alpha, one alpha byte per pixel of
// which one at least is not opaque; decoding is the same twice; nothing is
// inflated beyond the limit.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/check.h"
#include "pdf/edit/insert_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    pdfw::JpegInfo info;
    std::string reason;
    if (pdfw::read_jpeg_header(bytes, info, reason)) {
        FUZZ_CHECK(info.width >= 0 && info.width <= 0xFFFF && info.height >= 0 && info.height <= 0xFFFF);
        FUZZ_CHECK(reason.empty());
    } else {
        FUZZ_CHECK(!reason.empty());
    }
    constexpr uint64_t kLimit = 1 << 24;
    pdfw::PngRaster r;
    std::string why;
    if (pdfw::decode_png(bytes, r, why, kLimit)) {
        FUZZ_CHECK(r.components == 1 || r.components == 3);
        FUZZ_CHECK(r.samples.size() == static_cast<size_t>(r.width * r.height * r.components));
        FUZZ_CHECK(r.samples.size() <= kLimit);
        if (r.has_alpha) {
            FUZZ_CHECK(r.alpha.size() == static_cast<size_t>(r.width * r.height));
            FUZZ_CHECK(r.alpha.find_first_not_of('\xFF') != std::string::npos);
        } else {
            FUZZ_CHECK(r.alpha.empty());
        }
        pdfw::PngRaster again;
        std::string why2;
        FUZZ_CHECK(pdfw::decode_png(bytes, again, why2, kLimit));
        FUZZ_CHECK(again.samples == r.samples && again.alpha == r.alpha);
    } else {
        FUZZ_CHECK(!why.empty());
    }
    return 0;
}
