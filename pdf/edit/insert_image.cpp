/*
 * Reads a JPEG's frame header or decodes a PNG to raw samples, then builds image XObjects from the
 * picture and draws it on a page. insert_image_object drives the work: it picks the reader by the
 * first two bytes, finds the insertion point and matrix, builds each image twice (as a minted row
 * and as a live qpdf stream), and hands the new ops, the resource entry and a check of the outcome
 * to verify_and_commit. A step that fails returns a refusal with its reason. The soft mask must be
 * minted before the picture, because the picture's dictionary cites the mask's object number.
 */
#include "pdf/edit/insert_image.h"

#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <limits>

#include "pdf/core/doc.h"
#include "pdf/core/qpdf.h"
#include "pdf/edit/page.h"
#include "pdf/edit/resources.h"
#include "pdf/edit/verify.h"

namespace pdfw {

namespace {

// Bounds the size arithmetic in decode_png: with both sides at most 2^20 and four channels, the
// filtered data stays near 2^42 bytes, far inside 64 bits.
constexpr int64_t kMaxPngSide = 1048576;

// Reads four bytes, highest first, with no bounds check, so the caller must know that at + 3 is
// inside the string. Each char goes through uint8_t first: where char is signed, 0x89 would
// otherwise widen to 0xFFFFFF89 and spoil the higher bytes.
uint32_t be32(const std::string& b, size_t at)
{
    return uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 | uint32_t(uint8_t(b[at + 2])) << 8 |
           uint8_t(b[at + 3]);
}

// The two-byte form for JPEG lengths and sizes, with the same duty on the caller to check the
// range.
uint32_t be16(const std::string& b, size_t at)
{
    return uint32_t(uint8_t(b[at])) << 8 | uint8_t(b[at + 1]);
}

// PNG's Paeth predictor: returns whichever of left (a), up (b) and upper left (c) is nearest to a
// + b - c. For a = 100, b = 120, c = 110 the estimate is 110, so c is returned.
uint8_t paeth(int a, int b, int c)
{
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    // Ties go to a, then b, then c. The encoder breaks them in this order too, so another order
    // would decode wrong bytes, and the error would spread to the pixels predicted from them.
    if (pa <= pb && pa <= pc)
        return static_cast<uint8_t>(a);
    return static_cast<uint8_t>(pb <= pc ? b : c);
}

// Builds the qpdf twin of a minted image. The data must already be encoded the way `filter` says,
// since it goes in as the stream's raw bytes; the names are passed with their leading slash.
QPDFObjectHandle live_image_stream(pdfm::Doc& doc, const std::string& data, const std::string& filter,
                                   int64_t width, int64_t height, const std::string& colorspace)
{
    pdfm::Doc::finish_open(doc);  // the new stream takes the file's next number
    QPDFObjectHandle s = QPDFObjectHandle::newStream(doc.qpdf.get(), data);
    QPDFObjectHandle d = s.getDict();
    d.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    d.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
    d.replaceKey("/Width", QPDFObjectHandle::newInteger(width));
    d.replaceKey("/Height", QPDFObjectHandle::newInteger(height));
    d.replaceKey("/ColorSpace", QPDFObjectHandle::newName(colorspace));
    d.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
    d.replaceKey("/Filter", QPDFObjectHandle::newName(filter));
    return s;
}

}  // namespace

// Inflates through a fixed 64 KiB buffer and tests the limit before each append, so `out` never
// grows past `limit`; output of exactly `limit` bytes passes. On false, `out` may hold the part
// inflated so far and must not be used.
bool zlib_inflate(const std::string& in, std::string& out, uint64_t limit, bool* too_large)
{
    out.clear();
    if (too_large)
        *too_large = false;
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return false;
    // zlib declares its input pointer without const unless told otherwise, but inflate does not
    // write through it, so the cast leaves `in` unchanged.
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(std::min<size_t>(in.size(), std::numeric_limits<uInt>::max()));
    char buf[65536];
    int rc = Z_OK;
    while (rc == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buf);
        z.avail_out = sizeof buf;
        rc = inflate(&z, Z_NO_FLUSH);
        // A zlib error leaves the loop before the buffer is read; rc keeps the error, so the final
        // comparison gives false.
        if (rc != Z_OK && rc != Z_STREAM_END)
            break;
        const size_t got = sizeof buf - z.avail_out;
        if (out.size() + got > limit) {
            if (too_large)
                *too_large = true;
            // This return skips the cleanup at the end, so the inflate state has to be freed here.
            inflateEnd(&z);
            return false;
        }
        out.append(buf, got);
        if (rc == Z_OK && got == 0 && z.avail_in == 0)
            break;  // the input ran out before the end of the stream
    }
    inflateEnd(&z);
    // Z_STREAM_END means the stream was complete and its checksum matched; running out of input
    // leaves another code and counts as failure.
    return rc == Z_STREAM_END;
}

// compressBound gives the worst-case size, compress2 then sets `size` to the bytes written, and
// the string is cut to that. Even empty input yields a zlib header and checksum, so an empty
// result means failure, which insert_image_object relies on.
std::string zlib_deflate(const std::string& in)
{
    uLongf size = compressBound(static_cast<uLong>(in.size()));
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(in.data()),
                  static_cast<uLong>(in.size()), 9) != Z_OK)
        return {};
    out.resize(size);
    return out;
}

// Walks the marker segments from just after SOI until a frame header turns up, jumping over each
// segment by its length. It decodes no picture data, and `info` is filled only on success.
bool read_jpeg_header(const std::string& b, JpegInfo& info, std::string& reason)
{
    const size_t n = b.size();
    if (n < 4 || uint8_t(b[0]) != 0xFF || uint8_t(b[1]) != 0xD8) {
        reason = "not a JPEG (no SOI)";
        return false;
    }
    if (n < 6) {
        reason = "no SOF frame header found";
        return false;
    }
    size_t p = 2;
    while (p + 3 < n) {
        if (uint8_t(b[p]) != 0xFF) {
            ++p;
            continue;
        }
        const uint8_t m = uint8_t(b[p + 1]);
        // A marker may be preceded by extra 0xFF fill bytes; moving one byte on lets the last 0xFF
        // pair with the marker code.
        if (m == 0xFF) {
            ++p;
            continue;
        }
        // These markers stand alone, without a length field. Reading one would take the next
        // marker's bytes as a length and lose the place in the file.
        if (m == 0x01 || (m >= 0xD0 && m <= 0xD9)) {
            p += 2;
            continue;
        }
        if (p + 4 > n) {
            reason = "no SOF frame header found";
            return false;
        }
        // The length counts its own two bytes but not the marker's two, hence the minimum of 2 and
        // the step of 2 + L. A segment at p = 2 with L = 16 puts the next marker at 20.
        const size_t L = be16(b, p + 2);
        if (L < 2 || p + 2 + L > n) {
            reason = "truncated JPEG marker segment";
            return false;
        }
        if (m == 0xC0 || m == 0xC1 || m == 0xC2) {
            // The fields read below end at p + 9, and the segment ends before p + 2 + L, so L must
            // be at least 8 for them to lie inside it.
            if (L <= 7) {
                reason = "malformed SOF";
                return false;
            }
            info.precision = uint8_t(b[p + 4]);
            // The frame header stores the height before the width. Either may be zero here;
            // insert_image_object refuses that.
            info.height = be16(b, p + 5);
            info.width = be16(b, p + 7);
            info.components = uint8_t(b[p + 9]);
            return true;
        }
        // The gaps in these ranges matter: 0xC4, 0xC8 and 0xCC are not frame headers, so they are
        // skipped as ordinary segments. For the others the low four bits give the number in the
        // message, so 0xC9 reads as SOF9.
        if (m == 0xC3 || (m >= 0xC5 && m <= 0xC7) || (m >= 0xC9 && m <= 0xCB) || (m >= 0xCD && m <= 0xCF)) {
            char sof[16];
            std::snprintf(sof, sizeof sof, "SOF%d", m & 15);
            reason = std::string("JPEG coding process ") + sof + " is outside DCTDecode's baseline/extended/progressive set";
            return false;
        }
        // Start of scan: entropy-coded data follows instead of segments with lengths, and the
        // frame header has to come before it, so searching on is pointless.
        if (m == 0xDA) {
            reason = "no SOF frame header found";
            return false;
        }
        p += 2 + L;
    }
    reason = "no SOF frame header found";
    return false;
}

// Works in stages: collect the chunks, refuse unsupported headers, inflate, undo the row filters,
// then split colour from alpha. `out` stays untouched until the rows are unfiltered, but a bad
// palette index fails later with `out` partly filled, so callers must drop it on false.
bool decode_png(const std::string& b, PngRaster& out, std::string& reason, uint64_t limit)
{
    static const char kSignature[8] = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1A', '\n'};
    // 33 bytes are the 8-byte signature and a whole IHDR chunk: 4 length, 4 type, 13 data, 4 CRC.
    if (b.size() < 33 || b.compare(0, 8, std::string(kSignature, 8)) != 0) {
        reason = "not a PNG (no signature)";
        return false;
    }
    bool ihdr = false, iend = false;
    uint32_t width = 0, height = 0;
    int depth = 0, type = 0, interlace = 0;
    std::string plte, trns, idat;
    size_t p = 8;
    // 12 bytes are a chunk's length, type and CRC. The length check below keeps p from passing
    // b.size(), so this unsigned subtraction cannot wrap.
    while (b.size() - p >= 12) {
        const uint32_t len = be32(b, p);
        if (len > b.size() - p - 12) {
            reason = "truncated PNG chunk";
            return false;
        }
        const std::string type_name = b.substr(p + 4, 4);
        const size_t data = p + 8;
        if (type_name == "IHDR") {
            if (len != 13) {
                reason = "malformed IHDR";
                return false;
            }
            ihdr = true;
            width = be32(b, data);
            height = be32(b, data + 4);
            depth = uint8_t(b[data + 8]);
            type = uint8_t(b[data + 9]);
            interlace = uint8_t(b[data + 12]);
        } else if (type_name == "PLTE") {
            plte = b.substr(data, len);
        } else if (type_name == "tRNS") {
            trns = b.substr(data, len);
        } else if (type_name == "IDAT") {
            // The IDAT chunks together carry one zlib stream, cut at arbitrary places, so they are
            // joined in file order and inflated once.
            idat.append(b, data, len);
        } else if (type_name == "IEND") {
            iend = true;
            break;
        }
        p = data + len + 4;
    }
    if (!ihdr || !iend || idat.empty()) {
        reason = "PNG missing IHDR/IDAT/IEND";
        return false;
    }
    if (width < 1 || height < 1 || width > kMaxPngSide || height > kMaxPngSide) {
        reason = "degenerate PNG size";
        return false;
    }
    if (interlace != 0) {
        reason = "interlaced (Adam7) PNG is refused — re-export non-interlaced";
        return false;
    }
    // The unfiltering and the sample copies below take one byte per channel, which holds only at
    // depth 8.
    if (depth != 8) {
        reason = "PNG bit depth " + std::to_string(depth) + " is refused (only 8-bit is authored losslessly)";
        return false;
    }
    int channels;
    switch (type) {
    case 0:
    case 2:
        channels = type == 0 ? 1 : 3;
        // For these types tRNS names one colour as transparent, not an alpha per pixel. The raster
        // has no place for it, so going on would turn those pixels opaque.
        if (!trns.empty()) {
            reason = "colour-key transparency (tRNS on gray/RGB) is refused — export with a real alpha channel";
            return false;
        }
        break;
    case 3:
        channels = 1;
        if (plte.empty() || plte.size() % 3 != 0) {
            reason = "palette PNG without a valid PLTE";
            return false;
        }
        break;
    case 4:
        channels = 2;
        break;
    case 6:
        channels = 4;
        break;
    default:
        reason = "unknown PNG colour type " + std::to_string(type);
        return false;
    }
    const uint64_t stride = uint64_t(width) * uint64_t(channels);
    // Each row has one filter byte in front. A 100 x 50 RGBA picture has a stride of 400 and
    // expects 50 * 401 = 20050 bytes.
    const uint64_t expected = uint64_t(height) * (stride + 1);
    if (expected > limit) {
        reason = "PNG pixel data (" + std::to_string(expected) +
                 " bytes) is beyond the document's decoded-stream limit";
        return false;
    }
    std::string raw;
    bool too_large = false;
    // The exact size serves as the limit, so data that is too long stops here; data that is too
    // short inflates without error and is caught by the comparison after it.
    if (!zlib_inflate(idat, raw, expected, &too_large)) {
        reason = too_large ? "PNG pixel data has the wrong size" : "PNG IDAT does not inflate";
        return false;
    }
    if (raw.size() != expected) {
        reason = "PNG pixel data has the wrong size";
        return false;
    }
    // Row filters, one byte per channel as the pixel distance.
    std::string pixels(size_t(stride * height), '\0');
    // Rows run top to bottom and bytes left to right, because the predictors use neighbours that
    // are already unfiltered. They read from `row` and `up`, not from the filtered `src`;
    // neighbours outside the picture count as 0.
    for (uint64_t y = 0; y < height; ++y) {
        const uint8_t filter = uint8_t(raw[size_t(y * (stride + 1))]);
        const uint8_t* src = reinterpret_cast<const uint8_t*>(raw.data()) + y * (stride + 1) + 1;
        uint8_t* row = reinterpret_cast<uint8_t*>(pixels.data()) + y * stride;
        const uint8_t* up = y > 0 ? row - stride : nullptr;
        for (uint64_t i = 0; i < stride; ++i) {
            const int a = i >= uint64_t(channels) ? row[i - channels] : 0;
            const int bu = up ? up[i] : 0;
            const int c = up && i >= uint64_t(channels) ? up[i - channels] : 0;
            int v;
            switch (filter) {
            case 0:
                v = src[i];
                break;
            case 1:
                v = src[i] + a;
                break;
            case 2:
                v = src[i] + bu;
                break;
            case 3:
                // The sum is taken in int, so it does not wrap before halving: 255 and 254 give
                // 254.
                v = src[i] + (a + bu) / 2;
                break;
            case 4:
                v = src[i] + paeth(a, bu, c);
                break;
            default:
                reason = "unknown PNG scanline filter";
                return false;
            }
            // Filter sums are modulo 256, and the narrowing does that: 200 + 100 = 300 is stored
            // as 44.
            row[i] = static_cast<uint8_t>(v);
        }
    }
    out = PngRaster();
    out.width = width;
    out.height = height;
    const uint64_t count = uint64_t(width) * height;
    bool translucent = false;
    std::string alpha;
    if (type == 0 || type == 2) {
        out.components = channels;
        out.samples = std::move(pixels);
    } else if (type == 3) {
        out.components = 3;
        out.samples.resize(size_t(count * 3));
        alpha.resize(size_t(count));
        const uint64_t entries = plte.size() / 3;
        // Expands each index to RGB and looks up its alpha. With a 6-byte PLTE there are two
        // entries, so index 2 is refused instead of being read past the palette's end.
        for (uint64_t i = 0; i < count; ++i) {
            const uint8_t index = uint8_t(pixels[size_t(i)]);
            if (index >= entries) {
                reason = "palette index out of range";
                return false;
            }
            for (int k = 0; k < 3; ++k)
                out.samples[size_t(i * 3 + k)] = plte[size_t(index * 3 + k)];
            // tRNS may be shorter than the palette; the entries it does not reach are opaque.
            const uint8_t a = index < trns.size() ? uint8_t(trns[index]) : 255;
            alpha[size_t(i)] = static_cast<char>(a);
            translucent = translucent || a != 255;
        }
    } else {
        // Types 4 and 6 keep alpha as the last channel, so the colour count is one less: gray 1 of
        // 2, RGB 3 of 4.
        const int colour = channels - 1;
        out.components = colour;
        out.samples.resize(size_t(count * colour));
        alpha.resize(size_t(count));
        for (uint64_t i = 0; i < count; ++i) {
            for (int k = 0; k < colour; ++k)
                out.samples[size_t(i * colour + k)] = pixels[size_t(i * channels + k)];
            const uint8_t a = uint8_t(pixels[size_t(i * channels + colour)]);
            alpha[size_t(i)] = static_cast<char>(a);
            translucent = translucent || a != 255;
        }
    }
    // Alpha that is 255 throughout is dropped, so such a picture gets no soft mask.
    if (translucent) {
        out.has_alpha = true;
        out.alpha = std::move(alpha);
    }
    return true;
}

// Runs in a fixed order: check the page and the rectangle, read the picture, find the insertion
// point, mint the objects, write the ops, then verify and commit. Bad input is thus refused before
// any object is minted.
WbResult insert_image_object(pdfm::Doc& doc, int32_t row, const InsertImageSpec& spec)
{
    Prepared page;
    WbResult result;
    if (!prepare_page(doc, row, page, result))
        return result;
    if (!std::isfinite(spec.x) || !std::isfinite(spec.y) || !std::isfinite(spec.w) || !std::isfinite(spec.h) ||
        !(spec.w > 0) || !(spec.h > 0))
        return refusal(WbKind::bad_geometry, "destination rect must be finite with w,h > 0");
    if (spec.bytes.empty())
        return refusal(WbKind::image_unsupported, "no image bytes");

    std::string data, mask, filter, colorspace, reason;
    int64_t width = 0, height = 0;
    // Whatever does not begin with a JPEG's SOI goes to decode_png, whose signature check refuses
    // other formats.
    if (spec.bytes.size() >= 2 && uint8_t(spec.bytes[0]) == 0xFF && uint8_t(spec.bytes[1]) == 0xD8) {
        JpegInfo info;
        if (!read_jpeg_header(spec.bytes, info, reason))
            return refusal(WbKind::image_unsupported, reason);
        if (info.precision != 8)
            return refusal(WbKind::image_unsupported, "JPEG precision " + std::to_string(info.precision) +
                                                          " (only 8-bit rides DCTDecode here)");
        if (info.components == 4)
            return refusal(WbKind::image_unsupported,
                           "4-component (CMYK/YCCK) JPEG is refused — the APP14 Adobe-transform semantics belong to "
                           "the colour lane (a wrong guess inverts the image)");
        if (info.components != 1 && info.components != 3)
            return refusal(WbKind::image_unsupported,
                           "JPEG with " + std::to_string(info.components) + " components has no device colour space here");
        if (info.width < 1 || info.height < 1)
            return refusal(WbKind::image_unsupported, "degenerate JPEG size");
        filter = "/DCTDecode";
        colorspace = info.components == 3 ? "/DeviceRGB" : "/DeviceGray";
        data = spec.bytes;
        width = info.width;
        height = info.height;
    } else {
        PngRaster raster;
        if (!decode_png(spec.bytes, raster, reason, doc.limits.max_decoded_stream))
            return refusal(WbKind::image_unsupported, reason);
        filter = "/FlateDecode";
        colorspace = raster.components == 3 ? "/DeviceRGB" : "/DeviceGray";
        data = zlib_deflate(raster.samples);
        if (data.empty())
            return refusal(WbKind::image_unsupported, "deflate of samples failed");
        if (raster.has_alpha) {
            mask = zlib_deflate(raster.alpha);
            if (mask.empty())
                return refusal(WbKind::image_unsupported, "deflate of the alpha channel failed");
        }
        width = raster.width;
        height = raster.height;
    }

    int32_t index = 0;
    pdfc::Matrix A{};
    if (!insertion_point(page, spec.after_oid, false, index, A, result))
        return result;
    // An image fills the unit square, so this is [w 0 0 h x y] multiplied by A, which cancels the
    // transform in force at the insertion point. If A halves both axes, w = 200 and x = 72 give
    // m[0] = 100 and m[4] = 36.
    pdfc::Matrix m{spec.w * A[0], spec.w * A[1], spec.h * A[2], spec.h * A[3],
                   spec.x * A[0] + spec.y * A[2] + A[4], spec.x * A[1] + spec.y * A[3] + A[5]};
    for (double& v : m)
        v += 0.0;  // no negative zeros in the written matrix

    const std::string size = " /Width " + std::to_string(width) + " /Height " + std::to_string(height);
    // -1 stands for no mask; the dictionary text, the live stream and the change list each test
    // for it.
    int32_t mask_row = -1;
    if (!mask.empty())
        mask_row = pdfm::Doc::mint_object(doc,
                                          "<< /Type /XObject /Subtype /Image" + size +
                                              " /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode "
                                              "/Length " +
                                              std::to_string(mask.size()) + " >>",
                                          mask, true);
    const int32_t image_row = pdfm::Doc::mint_object(
        doc,
        "<< /Type /XObject /Subtype /Image" + size + " /ColorSpace " + colorspace + " /BitsPerComponent 8 /Filter " +
            filter + (mask_row >= 0 ? " /SMask " + std::to_string(doc.minted_number(mask_row)) + " 0 R" : "") +
            " /Length " + std::to_string(data.size()) + " >>",
        data, true);

    QPDFObjectHandle live;
    // qpdf reports errors by throwing; the catch turns them into a refusal, so these calls do not
    // throw out of the function.
    try {
        live = live_image_stream(doc, data, filter, width, height, colorspace);
        // qpdf streams are indirect objects, so the key holds a reference to the mask, matching
        // the "0 R" in the minted dictionary.
        if (mask_row >= 0)
            live.getDict().replaceKey("/SMask", live_image_stream(doc, mask, "/FlateDecode", width, height, "/DeviceGray"));
    } catch (const std::exception& e) {
        return refusal(WbKind::verify_failed, std::string("session image stream failed: ") + e.what());
    }

    const std::string name = mint_resource_name(doc.rows[static_cast<size_t>(row)].names.xobject, "/VX_Im");
    std::vector<pdfm::Change> changes;
    if (mask_row >= 0)
        changes.push_back(activate_minted_change(mask_row));
    changes.push_back(activate_minted_change(image_row));
    changes.push_back(add_resource_change(doc, row, pdfm::res_xobject, name, live, live.getObjGen(), false, image_row));

    std::vector<pdfc::Op> ops;
    if (!place_xobject_ops(page.ops(), index, m, name, ops))
        return refusal(WbKind::verify_failed, "authored place ops did not parse");
    // Counted now because `ops` is moved into the commit, while the verifier still needs the
    // length.
    const int32_t placed_ops = static_cast<int32_t>(ops.size());
    int32_t census = 0;
    for (const pdfc::CObj& o : page.segmentation.objects)
        census += pdfc::is_selectable(o.kind);

    std::string found_key;
    const double x = spec.x, y = spec.y, w = spec.w, h = spec.h;
    // Judges the page as segmented after the edit: exactly one image inside the inserted ops,
    // under the new name, one selectable object more than before, on the requested rectangle. It
    // captures locals by reference, so it must not outlive this call.
    Verifier verify = [&](const pdfc::ContentList&, const pdfc::Segmentation& seg, WbResult* r) {
        const pdfc::CObj* placed = nullptr;
        int32_t count = 0;
        for (const pdfc::CObj& o : seg.objects) {
            count += pdfc::is_selectable(o.kind);
            // Limits the search to the new ops: with index 40 and 4 ops, an object must start at
            // 40 or later and end by 44. Images already on the page are not mistaken for the new
            // one.
            if (o.kind == pdfc::kind::ImageXObject && o.first >= index && o.end <= index + placed_ops) {
                if (placed) {
                    *r = refusal(WbKind::verify_failed, "inserted ops segmented as more than one image");
                    return false;
                }
                placed = &o;
            }
        }
        if (!placed || placed->name != name) {
            *r = refusal(WbKind::verify_failed, "inserted ops did not segment as the placed ImageXObject");
            return false;
        }
        if (count != census + 1) {
            *r = refusal(WbKind::verify_failed, "insert changed the selectable census beyond the one new image");
            return false;
        }
        const auto& bnd = placed->bounds;
        // Bounds are left, bottom, right, top. With x = 10 and w = 20 the right edge should be 30;
        // 30.005 passes and 30.02 does not.
        if (!placed->has_bounds || std::fabs(bnd[0] - x) > 0.01 || std::fabs(bnd[1] - y) > 0.01 ||
            std::fabs(bnd[2] - (x + w)) > 0.01 || std::fabs(bnd[3] - (y + h)) > 0.01) {
            *r = refusal(WbKind::verify_failed, "placed image does not cover the requested rect");
            return false;
        }
        found_key = placed->key;
        return true;
    };
    // Equal start and end make this a pure insertion that replaces no op. The verifier fills
    // found_key during the call, so it is read afterwards, and only on success.
    result = verify_and_commit(doc, row, page, index, index, std::move(ops), "Place Image", verify, -1, changes);
    if (result.ok)
        result.new_key = found_key;
    return result;
}

}  // namespace pdfw
