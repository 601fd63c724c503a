// Placing a JPEG or PNG picture on a page as a new image XObject drawn into
// a rectangle, as one verified edit labelled "Place Image". A JPEG is
// embedded byte for byte under /DCTDecode; a PNG is decoded and its samples
// compressed again under /FlateDecode, its alpha becoming a soft mask.
// Pictures this path does not author losslessly are refused with a reason.
#pragma once

#include <cstdint>
#include <string>

#include "pdf/edit/result.h"

class QPDFObjectHandle;

namespace pdfm {
class Doc;
}

namespace pdfw {

struct InsertImageSpec {
    // The whole JPEG or PNG file (told apart by its first two bytes).
    std::string bytes;
    // The destination rectangle in the page's default user space.
    double x = 0;
    double y = 0;
    double w = 0;
    double h = 0;
    // The object after which the placement goes; empty for the page's end.
    std::string after_oid;
};

struct JpegInfo {
    int64_t width = 0;
    int64_t height = 0;
    int32_t components = 0;
    int32_t precision = 0;
};

struct PngRaster {
    int64_t width = 0;
    int64_t height = 0;
    // 1 gray or 3 RGB.
    int32_t components = 0;
    // Rows top to bottom, components interleaved, 8 bits each, no filter bytes.
    std::string samples;
    // Some pixel is not opaque; `alpha` then holds one byte per pixel.
    bool has_alpha = false;
    std::string alpha;
};

// Places the picture on page row `row`. Refusals: bad-geometry for a
// rectangle that is not finite with w, h > 0; image-unsupported with the
// readers' reasons and the formats refused below; the insertion point's;
// verify-failed for the live objects, the placement and the commit's
// checks. On success `new_key` names the new image object.
WbResult insert_image_object(pdfm::Doc& doc, int32_t row, const InsertImageSpec& spec);

// The frame header of a JPEG: baseline, extended or progressive Huffman
// (SOF0-2); other coding processes, truncated segments and files without a
// frame header are refused with the reason.
bool read_jpeg_header(const std::string& bytes, JpegInfo& info, std::string& reason);
// Decodes an 8-bit, non-interlaced PNG of any colour type. Pictures whose
// pixel data would exceed `limit` bytes are refused before anything is
// inflated, and inflating stops past the expected size. CRCs are ignored.
bool decode_png(const std::string& bytes, PngRaster& raster, std::string& reason, uint64_t limit);
// A complete zlib stream inflated into `out`; false on a zlib error, an
// input that ends early, or output beyond `limit` bytes (`too_large` set).
bool zlib_inflate(const std::string& in, std::string& out, uint64_t limit, bool* too_large = nullptr);
// zlib compression at level 9; empty on failure.
std::string zlib_deflate(const std::string& in);

}  // namespace pdfw
