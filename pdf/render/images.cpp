// Image XObjects and inline images: samples through their filters and
// codecs, decode arrays, colour conversion, stencil, colour-key, explicit and
// soft masks, reduced levels for large images.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "gfx/codec.h"
#include "gfx/document_codecs.h"
#include "gfx/image.h"
#include "pdf/core/qpdf.h"
#include "pdf/render/interp.h"

namespace pdfi::detail {

namespace {

struct ImageDesc {
    int width = 0;
    int height = 0;
    int bpc = 8;
    bool image_mask = false;
    ColorSpaceRef space;
    std::vector<double> decode;
    bool interpolate = false;
    mutable QPDFObjectHandle smask = QPDFObjectHandle::newNull();
    mutable QPDFObjectHandle mask = QPDFObjectHandle::newNull();
    mutable QPDFObjectHandle filters = QPDFObjectHandle::newNull();
    mutable QPDFObjectHandle parms = QPDFObjectHandle::newNull();
    int smask_in_data = 0;
    bool of_mask = false;  // the soft or explicit mask of another image
};

// Samples of an image as its data holds them after decoding.
struct Samples {
    int width = 0;
    int height = 0;
    int bpc = 8;
    int comps = 1;
    std::string data;          // rows of packed samples
    std::vector<uint8_t> alpha;  // JPEG 2000 opacity, width*height, or empty
    gfx::JpxColorSpace jpx_space = gfx::JpxColorSpace::Unknown;
    int halvings = 0;            // reduction the codec applied while decoding
};

// The halvings k (up to `most`) for which `reduced` is `full` divided by 2^k
// and rounded up, as codecs reduce; 0 when none fits.
int halvings_between(int full, int reduced, int most)
{
    for (int k = 0; k <= most && k < 30; ++k)
        if (static_cast<int>((static_cast<int64_t>(full) + (int64_t(1) << k) - 1) >> k) == reduced)
            return k;
    return 0;
}

// Pixels of a w x h image reduced by 2^level, each side rounded up.
uint64_t pixels_at_level(int w, int h, int level)
{
    if (w < 1 || h < 1)
        return 0;
    return (((static_cast<uint64_t>(w) - 1) >> level) + 1) * (((static_cast<uint64_t>(h) - 1) >> level) + 1);
}

QPDFObjectHandle key2(QPDFObjectHandle d, const char* a, const char* b)
{
    QPDFObjectHandle v = d.getKey(a);
    if (v.isNull() && b)
        v = d.getKey(b);
    return v;
}

// Reads the dictionary of an image (XObject or inline, abbreviations
// included). /F and /DP abbreviate /Filter and /DecodeParms only in an inline
// image: in a stream's dictionary they name its external file and that file's
// parameters, which say nothing of the bytes stored (a rebuilt file may give
// those bytes a filter of their own).
bool read_desc(Interp& in, QPDFObjectHandle d, const ResScope* scope, ImageDesc& desc, bool inline_image)
{
    double v;
    if (!number_of(key2(d, "/Width", "/W"), v) || v < 1)
        return false;
    desc.width = int_in_range(v);
    if (!number_of(key2(d, "/Height", "/H"), v) || v < 1)
        return false;
    desc.height = int_in_range(v);
    QPDFObjectHandle im = key2(d, "/ImageMask", "/IM");
    desc.image_mask = im.isBool() && im.getBoolValue();
    if (number_of(key2(d, "/BitsPerComponent", "/BPC"), v))
        desc.bpc = int_in_range(v);
    else
        desc.bpc = desc.image_mask ? 1 : 8;
    if (desc.image_mask)
        desc.bpc = 1;
    QPDFObjectHandle cs = key2(d, "/ColorSpace", "/CS");
    if (!desc.image_mask && !cs.isNull()) {
        if (cs.isName() && cs.getName() == "/I")
            cs = QPDFObjectHandle::newName("/Indexed");
        desc.space = in.color_space(cs, scope);
    }
    desc.decode = array_numbers(key2(d, "/Decode", "/D"));
    QPDFObjectHandle interp = key2(d, "/Interpolate", "/I");
    desc.interpolate = interp.isBool() && interp.getBoolValue();
    desc.smask = d.getKey("/SMask");
    desc.mask = d.getKey("/Mask");
    desc.filters = key2(d, "/Filter", inline_image ? "/F" : nullptr);
    desc.parms = key2(d, "/DecodeParms", inline_image ? "/DP" : nullptr);
    if (number_of(d.getKey("/SMaskInData"), v))
        desc.smask_in_data = int_in_range(v);
    return true;
}

// What bytes missing from the data of a 1-bit image read as: for a stencil,
// bits that paint nothing; else 0 bits.
uint8_t missing_bits(const ImageDesc& desc)
{
    const bool invert = desc.decode.size() >= 2 && desc.decode[0] > desc.decode[1];
    return desc.image_mask && !invert ? 0xFF : 0x00;
}

// The fax decoder's parameters of an image; false when they are unusable.
bool ccitt_params(const ImageDesc& desc, const DecodedStream& d, CcittParams& p)
{
    // The image's height is its rows, whatever /Rows says (readers draw it
    // so).
    p.columns = 1728;
    p.rows = desc.height;
    QPDFObjectHandle pd = d.codec_parms;
    double v;
    if (pd.isDictionary()) {
        if (number_of(pd.getKey("/K"), v))
            p.k = int_in_range(v);
        if (number_of(pd.getKey("/Columns"), v))
            p.columns = int_in_range(v);
        auto flag = [&](const char* k, bool def) {
            QPDFObjectHandle o = pd.getKey(k);
            return o.isBool() ? o.getBoolValue() : def;
        };
        p.end_of_line = flag("/EndOfLine", false);
        p.byte_align = flag("/EncodedByteAlign", false);
        p.end_of_block = flag("/EndOfBlock", true);
        p.black_is_1 = flag("/BlackIs1", false);
        if (number_of(pd.getKey("/DamagedRowsBeforeError"), v))
            p.damaged_rows_before_error = std::max(0, int_in_range(v));
    }
    return p.columns >= 1 && p.columns <= 1 << 20;
}

// Decodes a codec's samples; `reduce` halvings may be applied while decoding
// (said in s.halvings) where the codec can.
bool codec_samples(Interp& in, const ImageDesc& desc, const DecodedStream& d, Samples& s, int reduce)
{
    if (d.codec == "/DCTDecode") {
        gfx::JpegSamples j;
        double transform = -1;
        if (d.codec_parms.isDictionary())
            number_of(d.codec_parms.getKey("/ColorTransform"), transform);
        const int denom = 1 << std::clamp(reduce, 0, 3);
        if (!gfx::decodeJPEGSamples(reinterpret_cast<const uint8_t*>(d.data.data()), d.data.size(), &j,
                                    static_cast<int>(transform), denom))
            return false;
        if (denom > 1)
            s.halvings = halvings_between(desc.width, j.width, 3);
        s.width = j.width;
        s.height = j.height;
        s.comps = j.components;
        s.bpc = 8;
        // Four components are taken as stored, also behind an Adobe marker
        // (whose writers store them inverted): the image's decode array, as
        // those writers give one, turns them back.
        s.data.assign(j.bytes.begin(), j.bytes.end());
        return true;
    }
    if (d.codec == "/JPXDecode") {
        gfx::JpxSamples j;
        if (!gfx::decodeJPX(reinterpret_cast<const uint8_t*>(d.data.data()), d.data.size(), &j,
                            static_cast<int64_t>(kMaxImagePixels), reduce))
            return false;
        if (reduce > 0)
            s.halvings = halvings_between(desc.width, j.width, reduce);
        s.width = j.width;
        s.height = j.height;
        s.bpc = 8;
        s.comps = j.components;
        s.jpx_space = j.space;
        const int stride = j.components + (j.hasAlpha ? 1 : 0);
        const size_t count = static_cast<size_t>(j.width) * j.height;
        if (j.hasAlpha) {
            s.data.resize(count * static_cast<size_t>(j.components));
            s.alpha.resize(count);
            for (size_t i = 0; i < count; ++i) {
                std::memcpy(&s.data[i * static_cast<size_t>(j.components)], &j.bytes[i * static_cast<size_t>(stride)],
                            static_cast<size_t>(j.components));
                s.alpha[i] = j.bytes[i * static_cast<size_t>(stride) + static_cast<size_t>(j.components)];
            }
            if (!desc.smask_in_data && desc.smask.isStream())
                s.alpha.clear();
        } else {
            s.data.assign(j.bytes.begin(), j.bytes.end());
        }
        return true;
    }
    if (d.codec == "/JBIG2Decode") {
        std::string globals;
        if (d.codec_parms.isDictionary()) {
            QPDFObjectHandle g = d.codec_parms.getKey("/JBIG2Globals");
            if (g.isStream())
                globals = decode_stream_data(g, 64 << 20).data;
        }
        gfx::Jbig2Bitmap b;
        if (!gfx::decodeJBIG2(reinterpret_cast<const uint8_t*>(d.data.data()), d.data.size(),
                              reinterpret_cast<const uint8_t*>(globals.data()), globals.size(), &b,
                              static_cast<size_t>(kMaxImagePixels) / 2))
            return false;
        s.width = b.width;
        s.height = b.height;
        s.bpc = 1;
        s.comps = 1;
        const size_t row = (static_cast<size_t>(b.width) + 7) / 8;
        s.data.resize(row * static_cast<size_t>(b.height));
        for (int y = 0; y < b.height; ++y)
            for (size_t x = 0; x < row; ++x)
                s.data[static_cast<size_t>(y) * row + x] =
                    static_cast<char>(~b.bits[static_cast<size_t>(y) * b.stride + x]);
        return true;
    }
    if (d.codec == "/CCITTFaxDecode") {
        CcittParams p;
        // At full size the image's pixel limit holds before the rows are decoded.
        if (!ccitt_params(desc, d, p) ||
            static_cast<uint64_t>(p.columns) * static_cast<uint64_t>(p.rows) > kMaxImagePixels)
            return false;
        std::string out;
        int rows = 0;
        if (!decode_ccitt(d.data, p, out, &rows))
            return false;
        // The image is /Width samples wide whatever the rows' /Columns: the
        // filter's output is a run of bytes (each decoded row ends on a
        // byte), read on into the image's rows of whole bytes, as readers
        // draw it (rows of another width slant); a last row the run does not
        // fill goes on as missing data reads.
        if (p.columns != desc.width) {
            const size_t to = (static_cast<size_t>(desc.width) + 7) / 8;
            const size_t image_rows = std::min(static_cast<size_t>(desc.height), (out.size() + to - 1) / to);
            out.resize(to * image_rows, static_cast<char>(missing_bits(desc)));
            rows = static_cast<int>(image_rows);
        }
        s.width = desc.width;
        s.height = rows;
        s.bpc = 1;
        s.comps = 1;
        s.data = std::move(out);
        (void)in;
        return true;
    }
    return false;
}

// Box-filters ARGB pixels down by 2^level.
std::vector<uint32_t> reduce(const std::vector<uint32_t>& px, int w, int h, int level, int* ow, int* oh)
{
    const int f = 1 << level;
    const int rw = std::max(1, w / f), rh = std::max(1, h / f);
    std::vector<uint32_t> out(static_cast<size_t>(rw) * rh);
    for (int y = 0; y < rh; ++y)
        for (int x = 0; x < rw; ++x) {
            uint32_t sum[4] = {0, 0, 0, 0};
            int n = 0;
            for (int dy = 0; dy < f && y * f + dy < h; ++dy)
                for (int dx = 0; dx < f && x * f + dx < w; ++dx) {
                    const uint32_t p = px[static_cast<size_t>(y * f + dy) * w + x * f + dx];
                    sum[0] += p >> 24;
                    sum[1] += (p >> 16) & 0xFF;
                    sum[2] += (p >> 8) & 0xFF;
                    sum[3] += p & 0xFF;
                    ++n;
                }
            n = std::max(n, 1);
            out[static_cast<size_t>(y) * rw + x] = (sum[0] / n) << 24 | (sum[1] / n) << 16 | (sum[2] / n) << 8 |
                                                  (sum[3] / n);
        }
    *ow = rw;
    *oh = rh;
    return out;
}

// Box reduction of rows of n 8-bit components by f (a power of two) both
// ways, row by row, so that only the reduced image is held; blocks cut by the
// right and bottom edges average what they hold.
class RowReducer {
public:
    RowReducer(int w, int h, int n, int shift)
        : w_(w), h_(h), n_(n), shift_(shift), ow_(((w - 1) >> shift) + 1), oh_(((h - 1) >> shift) + 1),
          sums_(static_cast<size_t>(ow_) * n), out_(static_cast<size_t>(ow_) * oh_ * n)
    {
    }
    int width() const { return ow_; }
    int height() const { return oh_; }
    // Adds the next row of w*n bytes (rows past the height are ignored).
    void add(const uint8_t* row)
    {
        if (rows_ >= h_)
            return;
        for (int x = 0; x < w_; ++x) {
            uint32_t* sum = &sums_[static_cast<size_t>(x >> shift_) * n_];
            for (int c = 0; c < n_; ++c)
                sum[c] += row[static_cast<size_t>(x) * n_ + c];
        }
        if (++rows_ == h_ || (rows_ & ((1 << shift_) - 1)) == 0)
            flush();
    }
    std::vector<uint8_t> take() { return std::move(out_); }

private:
    void flush()
    {
        const int bh = rows_ - (oy_ << shift_);
        for (int ox = 0; ox < ow_; ++ox) {
            const uint32_t area = static_cast<uint32_t>(std::min(1 << shift_, w_ - (ox << shift_)) * bh);
            for (int c = 0; c < n_; ++c) {
                uint32_t& sum = sums_[static_cast<size_t>(ox) * n_ + c];
                out_[(static_cast<size_t>(oy_) * ow_ + ox) * n_ + c] = static_cast<uint8_t>((sum + area / 2) / area);
                sum = 0;
            }
        }
        ++oy_;
    }
    int w_, h_, n_, shift_, ow_, oh_;
    int rows_ = 0, oy_ = 0;
    std::vector<uint32_t> sums_;
    std::vector<uint8_t> out_;
};

// 1 bits of each byte value.
constexpr std::array<uint8_t, 256> kBitsSet = [] {
    std::array<uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i)
        t[static_cast<size_t>(i)] = static_cast<uint8_t>(std::popcount(static_cast<unsigned>(i)));
    return t;
}();

// The same for rows of packed 1-bit samples: the share of 1 bits in each
// block (0..255), counted a byte at a time.
class BitReducer {
public:
    BitReducer(int w, int h, int shift)
        : w_(w), h_(h), shift_(shift), ow_(((w - 1) >> shift) + 1), oh_(((h - 1) >> shift) + 1),
          sums_(static_cast<size_t>(ow_)), out_(static_cast<size_t>(ow_) * oh_)
    {
        const int f = 1 << shift_;
        for (int g = 0; f < 8 && g < 8 / f; ++g)
            group_mask_[g] = static_cast<uint8_t>(((1u << f) - 1) << (8 - (g + 1) * f));
    }
    int width() const { return ow_; }
    int height() const { return oh_; }
    // Adds the next row; bytes past `avail` read as `missing`. Rows past the
    // height are ignored.
    void add(const uint8_t* row, size_t avail, uint8_t missing)
    {
        if (rows_ >= h_)
            return;
        const size_t bytes = (static_cast<size_t>(w_) + 7) / 8;
        const int f = 1 << shift_;
        for (size_t bx = 0; bx < bytes; ++bx) {
            uint8_t b = bx < avail ? row[bx] : missing;
            if (bx + 1 == bytes && (w_ & 7))
                b &= static_cast<uint8_t>(0xFF << (8 - (w_ & 7)));
            if (!b)
                continue;
            if (f >= 8) {
                sums_[(bx * 8) >> shift_] += kBitsSet[b];
                continue;
            }
            for (int g = 0; g < 8 / f; ++g) {
                const size_t ox = (bx * 8 + static_cast<size_t>(g * f)) >> shift_;
                if (ox < sums_.size())
                    sums_[ox] += kBitsSet[b & group_mask_[g]];
            }
        }
        if (++rows_ == h_ || (rows_ & (f - 1)) == 0)
            flush();
    }
    std::vector<uint8_t> take() { return std::move(out_); }

private:
    void flush()
    {
        const int bh = rows_ - (oy_ << shift_);
        for (int ox = 0; ox < ow_; ++ox) {
            const uint32_t area = static_cast<uint32_t>(std::min(1 << shift_, w_ - (ox << shift_)) * bh);
            uint32_t& sum = sums_[static_cast<size_t>(ox)];
            out_[static_cast<size_t>(oy_) * ow_ + ox] = static_cast<uint8_t>((sum * 255 + area / 2) / area);
            sum = 0;
        }
        ++oy_;
    }
    int w_, h_, shift_, ow_, oh_;
    int rows_ = 0, oy_ = 0;
    uint8_t group_mask_[8] = {};
    std::vector<uint32_t> sums_;
    std::vector<uint8_t> out_;
};

// One sample of component c of pixel x in a row of packed samples.
inline uint32_t sample_at(const uint8_t* row, size_t row_bytes, int bpc, size_t index)
{
    switch (bpc) {
    case 8:
        return index < row_bytes ? row[index] : 0;
    case 16:
        return 2 * index + 1 < row_bytes ? (uint32_t(row[2 * index]) << 8 | row[2 * index + 1]) : 0;
    case 1:
        return index / 8 < row_bytes ? (row[index / 8] >> (7 - index % 8)) & 1 : 0;
    case 2:
        return index / 4 < row_bytes ? (row[index / 4] >> (6 - 2 * (index % 4))) & 3 : 0;
    case 4:
        return index / 2 < row_bytes ? (row[index / 2] >> (4 - 4 * (index % 2))) & 15 : 0;
    default:
        return 0;
    }
}

// Gray coverage (0..255) of a mask image (soft mask or explicit mask)
// brought to w x h.
// Brought to at least w x h: a finer mask keeps its resolution, and *fw, *fh
// say the size it was given.
bool mask_coverage(Interp& in, QPDFObjectHandle mask, bool stencil, int w, int h, std::vector<uint8_t>& out,
                   int* fw, int* fh);

// Nearest-neighbour enlargement of w x h values to fw x fh.
template <class T>
std::vector<T> enlarge(const std::vector<T>& v, int w, int h, int fw, int fh)
{
    std::vector<T> out(static_cast<size_t>(fw) * static_cast<size_t>(fh));
    std::vector<size_t> sx(static_cast<size_t>(fw));
    for (int x = 0; x < fw; ++x)
        sx[static_cast<size_t>(x)] = static_cast<size_t>(x) * w / fw;
    for (int y = 0; y < fh; ++y) {
        const size_t sy = static_cast<size_t>(static_cast<int64_t>(y) * h / fh);
        const T* src = &v[sy * static_cast<size_t>(w)];
        T* o = &out[static_cast<size_t>(y) * fw];
        for (int x = 0; x < fw; ++x)
            o[x] = src[sx[static_cast<size_t>(x)]];
    }
    return out;
}

// The narrow form of a 1-bit image reduced to the share of 1 bits per pixel
// (0..255): a stencil's coverage (it paints its 0 bits, its 1 bits when the
// decode array is inverted), else the shares with the colours of samples 0
// and 1.
void narrow_from_shares(Interp& in, const ImageDesc& desc, const ColorSpace* cs, std::vector<uint8_t> ones, int w,
                        int h, CachedImage& out)
{
    out.width = w;
    out.height = h;
    out.stencil = desc.image_mask || !cs;
    out.cost = ones.size() + 256;
    if (out.stencil) {
        const bool invert = desc.decode.size() >= 2 && desc.decode[0] > desc.decode[1];
        if (!invert)
            for (uint8_t& v : ones)
                v = static_cast<uint8_t>(255 - v);
        out.narrow = std::move(ones);
        return;
    }
    std::vector<double> dec;
    cs->default_decode(1, dec);
    if (desc.decode.size() >= 2)
        dec = desc.decode;
    std::vector<double> range;
    cs->default_decode(8, range);
    const bool indexed = cs->family == pdfc::CsSpace::Indexed;
    uint8_t two[2];
    for (int v = 0; v < 2; ++v) {
        const double mapped = dec[0] + v * (dec[1] - dec[0]);
        double b = indexed ? mapped : (mapped - range[0]) / (range[1] - range[0]) * 255.0;
        if (!std::isfinite(b))
            b = 0;
        two[v] = static_cast<uint8_t>(b < 0 ? 0 : b > 255 ? 255 : std::lround(b));
    }
    uint32_t c[2];
    in.convert_samples(*cs, two, 2, c);
    out.colour0 = c[0];
    out.colour1 = c[1];
    out.narrow = std::move(ones);
}

// Premultiplied pixels of a narrow image: a stencil's coverage in `fill`
// (opaque ARGB), else the mix of its two colours.
gfx::ImageRef expand_narrow(const CachedImage& img, uint32_t fill)
{
    std::vector<uint32_t> px(img.narrow.size());
    const uint32_t c0 = img.stencil ? 0 : img.colour0, c1 = img.stencil ? fill : img.colour1;
    // One pixel per share value, looked up.
    std::array<uint32_t, 256> lut;
    for (uint32_t t = 0; t < 256; ++t) {
        uint32_t p = img.stencil ? t << 24 : 0xFF000000u;
        for (int sh = 0; sh <= 16; sh += 8) {
            const uint32_t mix = (((c0 >> sh) & 0xFF) * (255 - t) + ((c1 >> sh) & 0xFF) * t + 127) / 255;
            p |= mix << sh;
        }
        lut[t] = p;
    }
    for (size_t i = 0; i < px.size(); ++i)
        px[i] = lut[img.narrow[i]];
    return gfx::Image::MakeRaster(img.width, img.height, std::move(px));
}

// The colour space samples of `comps` components are read in: the declared
// one, else what the count says; null when none fits.
ColorSpaceRef image_space(Interp& in, const ImageDesc& desc, int comps)
{
    ColorSpaceRef cs = desc.space;
    if (!cs || (cs->family != pdfc::CsSpace::Indexed && cs->ncomps != comps)) {
        if (comps == 1)
            cs = in.device_space(pdfc::CsSpace::DeviceGray);
        else if (comps == 3)
            cs = in.device_space(pdfc::CsSpace::DeviceRGB);
        else if (comps == 4)
            cs = in.device_space(pdfc::CsSpace::DeviceCMYK);
        else if (!cs)
            return nullptr;
    }
    const int n = cs->family == pdfc::CsSpace::Indexed ? 1 : cs->ncomps;
    return n == comps ? cs : nullptr;
}

}  // namespace

// Decodes an image to premultiplied pixels (stencil masks: white with the
// coverage as alpha), reduced by `level` halvings. Null when nothing could be
// decoded. An image with nothing beside its samples that sets opacity (soft
// mask, explicit mask, colour key, the codec's own alpha) is reduced while it
// is decoded: by the codec where it can (JPEG, JPEG 2000), then row by row on
// its samples, so the full-size picture is never expanded to pixels; 1-bit
// samples (scans, stencil masks) are counted a byte at a time.
//
// With `coverage_only` (a mask's decoding, at level 0) a stencil mask, and
// gray samples with nothing else that sets opacity, answer their coverage as
// the narrow bytes (one a pixel: 255 where a stencil paints, else the gray
// byte), with no image: the bytes the pixels would have been read back to.
static std::shared_ptr<CachedImage> decode_image(Interp& in, const ImageDesc& desc, std::string raw, int level,
                                                 const ResScope* scope, bool coverage_only = false)
{
    (void)scope;
    const bool plain = !desc.smask.isStream() && !desc.mask.isStream() && !desc.mask.isArray();
    // Past the pixel limit only an image reduced while it decodes (a stencil
    // mask or one with nothing beside its samples that sets opacity), at a
    // level within the limit, is drawn.
    const uint64_t pixels = static_cast<uint64_t>(desc.width) * static_cast<uint64_t>(desc.height);
    const bool oversize = pixels > kMaxImagePixels;
    if (oversize && (pixels > kMaxReducedImagePixels || level < 1 || !(desc.image_mask || plain) ||
                     pixels_at_level(desc.width, desc.height, level) > kMaxImagePixels)) {
        in.stats.images_over_budget++;
        return nullptr;
    }
    DecodedStream d = decode_filters(std::move(raw), desc.filters, desc.parms, in.doc.limits.max_decoded_stream);
    if (d.unsupported)
        return nullptr;
    // A fax-coded scan drawn smaller than it is: its rows are counted into
    // the reduced image as they decode; the full-size bits are never held.
    if (d.codec == "/CCITTFaxDecode" && level > 0 && (desc.image_mask || plain)) {
        CcittParams p;
        ColorSpaceRef cs;
        if (!ccitt_params(desc, d, p) || (!desc.image_mask && !(cs = image_space(in, desc, 1))))
            return nullptr;
        BitReducer r(desc.width, p.rows, level);
        if (!in.take_image_bytes(static_cast<uint64_t>(r.width()) * static_cast<uint64_t>(r.height()) * 4))
            return nullptr;
        int rows = 0;
        const uint8_t missing = missing_bits(desc);
        // Rows of another width than the image's are read on as a run of
        // bytes into its rows, as at full size.
        const size_t to = (static_cast<size_t>(desc.width) + 7) / 8;
        std::string carry;
        auto add = [&](const uint8_t* row, size_t n) {
            if (p.columns == desc.width) {
                r.add(row, n, missing);
                return;
            }
            carry.append(reinterpret_cast<const char*>(row), n);
            size_t at = 0;
            for (; carry.size() - at >= to; at += to)
                r.add(reinterpret_cast<const uint8_t*>(carry.data() + at), to, missing);
            carry.erase(0, at);
        };
        if (!decode_ccitt_rows(d.data, p, add, &rows))
            return nullptr;
        if (!carry.empty())
            r.add(reinterpret_cast<const uint8_t*>(carry.data()), carry.size(), missing);
        in.stats.image_bytes_decoded += static_cast<uint64_t>(rows) * ((static_cast<uint64_t>(p.columns) + 7) / 8);
        in.stats.images_reduced++;
        auto result = std::make_shared<CachedImage>();
        result->level = level;
        narrow_from_shares(in, desc, cs.get(), r.take(), r.width(), r.height(), *result);
        return result;
    }
    Samples s;
    if (!d.codec.empty()) {
        if (!codec_samples(in, desc, d, s, plain ? level : 0)) {
            // JPEG data that does not read at all is drawn as samples of 0
            // over the image's place, as data that breaks off reads on as 0
            // (one sample stands for them all).
            if (d.codec != "/DCTDecode" || desc.image_mask || desc.of_mask || !desc.space)
                return nullptr;
            s = Samples();
            s.width = s.height = 1;
            s.comps = desc.space->family == pdfc::CsSpace::Indexed ? 1 : std::max(1, desc.space->ncomps);
            s.data.assign(static_cast<size_t>(s.comps), '\0');
        }
    } else {
        // Samples with no colour space that can be read (none given, an
        // unknown name, an object that is no colour space) have no count
        // of components to be read by: the image is not drawn, as the
        // readers leave it. Masks read as one component without one.
        if (!desc.image_mask && !desc.of_mask && !desc.space)
            return nullptr;
        s.width = desc.width;
        s.height = desc.height;
        s.bpc = desc.bpc;
        s.comps = desc.image_mask ? 1 : (desc.space ? std::max(1, desc.space->ncomps) : 1);
        if (desc.space && desc.space->family == pdfc::CsSpace::Indexed)
            s.comps = 1;
        s.data = std::move(d.data);
    }
    if (s.bpc != 1 && s.bpc != 2 && s.bpc != 4 && s.bpc != 8 && s.bpc != 16)
        return nullptr;
    const uint64_t spx = static_cast<uint64_t>(s.width) * static_cast<uint64_t>(s.height);
    if (s.width < 1 || s.height < 1 || spx > kMaxReducedImagePixels)
        return nullptr;
    in.stats.image_bytes_decoded += s.data.size();
    const int total_level = level;
    level = std::max(0, level - s.halvings);
    int w = s.width, h = s.height;
    size_t count = static_cast<size_t>(w) * static_cast<size_t>(h);
    const size_t row_bytes = (static_cast<size_t>(w) * s.comps * s.bpc + 7) / 8;
    const auto* data = reinterpret_cast<const uint8_t*>(s.data.data());
    auto row_ptr = [&](int y, size_t* avail) -> const uint8_t* {
        const size_t at = static_cast<size_t>(y) * row_bytes;
        if (at >= s.data.size()) {
            *avail = 0;
            return data;
        }
        *avail = std::min(row_bytes, s.data.size() - at);
        return data + at;
    };
    const bool unmasked = plain && s.alpha.empty();
    // Reduced while decoding: 1-bit samples by counting, other samples of
    // spaces whose components average (not palette indices) by their bytes.
    const bool count_bits = level > 0 && s.bpc == 1 && s.comps == 1 && (desc.image_mask || unmasked);
    const bool indexed_space = desc.space && desc.space->family == pdfc::CsSpace::Indexed;
    const bool reduce_rows = level > 0 && !count_bits && !desc.image_mask && unmasked && !indexed_space;
    const int out_w = level > 0 ? ((w - 1) >> level) + 1 : w, out_h = level > 0 ? ((h - 1) >> level) + 1 : h;
    // Samples past the pixel limit are never expanded to full-size pixels,
    // and are read only as far as the data holds every row of them.
    if (spx > kMaxImagePixels &&
        (!(count_bits || reduce_rows) || s.data.size() < row_bytes * static_cast<size_t>(h))) {
        in.stats.images_over_budget++;
        return nullptr;
    }
    const uint64_t charged = count_bits || reduce_rows ? static_cast<uint64_t>(out_w) * out_h * 4 : count * 4;
    if (!in.take_image_bytes(charged))
        return nullptr;
    auto result = std::make_shared<CachedImage>();
    result->level = 0;
    auto finish = [&](int ow, int oh, std::vector<uint32_t> px) {
        if (total_level > 0) {
            result->level = total_level;
            in.stats.images_reduced++;
        }
        result->image = gfx::Image::MakeRaster(ow, oh, std::move(px));
        result->cost = static_cast<uint64_t>(ow) * oh * 4 + 256;
        return result;
    };

    // The colour space: declared, else what the codec says.
    ColorSpaceRef cs;
    if (!desc.image_mask && !(cs = image_space(in, desc, s.comps)))
        return nullptr;

    if (count_bits) {
        BitReducer r(w, h, level);
        for (int y = 0; y < h; ++y) {
            size_t avail;
            const uint8_t* row = row_ptr(y, &avail);
            r.add(row, avail, missing_bits(desc));
        }
        if (total_level > 0)
            in.stats.images_reduced++;
        result->level = total_level;
        narrow_from_shares(in, desc, cs.get(), r.take(), r.width(), r.height(), *result);
        return result;
    }

    std::vector<uint32_t> px;
    coverage_only = coverage_only && total_level == 0 && level == 0;
    auto finish_coverage = [&](std::vector<uint8_t> coverage) {
        result->width = w;
        result->height = h;
        result->stencil = desc.image_mask;
        result->cost = coverage.size() + 256;
        result->narrow = std::move(coverage);
        return result;
    };
    // A stencil mask at its own size is kept as its coverage, one byte a
    // pixel, and expanded to the fill colour only for a draw: never as white
    // pixels that a draw would copy into coloured ones.
    if (desc.image_mask && (coverage_only || (total_level == 0 && level == 0))) {
        std::vector<uint8_t> coverage(count);
        const bool invert = desc.decode.size() >= 2 && desc.decode[0] > desc.decode[1];
        for (int y = 0; y < h; ++y) {
            size_t avail;
            const uint8_t* row = row_ptr(y, &avail);
            uint8_t* o = &coverage[static_cast<size_t>(y) * w];
            for (int x = 0; x < w; ++x) {
                uint32_t v = sample_at(row, avail, s.bpc, static_cast<size_t>(x));
                if (s.bpc != 1)
                    v = v != 0;
                const bool paint = invert ? v == 1 : v == 0;
                o[x] = paint && avail ? 255 : 0;
            }
        }
        return finish_coverage(std::move(coverage));
    }
    if (desc.image_mask) {
        px.resize(count);
        const bool invert = desc.decode.size() >= 2 && desc.decode[0] > desc.decode[1];
        for (int y = 0; y < h; ++y) {
            size_t avail;
            const uint8_t* row = row_ptr(y, &avail);
            for (int x = 0; x < w; ++x) {
                uint32_t v = sample_at(row, avail, s.bpc, static_cast<size_t>(x));
                if (s.bpc != 1)
                    v = v != 0;
                const bool paint = invert ? v == 1 : v == 0;
                px[static_cast<size_t>(y) * w + x] = paint && avail ? 0xFFFFFFFFu : 0;
            }
        }
        result->stencil = true;
    } else {
        const int n = cs->family == pdfc::CsSpace::Indexed ? 1 : cs->ncomps;
        // Sample value -> 8-bit component value, per component.
        std::vector<double> def;
        cs->default_decode(s.bpc, def);
        std::vector<double> dec = desc.decode.size() >= static_cast<size_t>(2 * n) ? desc.decode : def;
        std::vector<double> range;
        cs->default_decode(8, range);
        const double maxv = static_cast<double>((1u << s.bpc) - 1);
        const bool indexed = cs->family == pdfc::CsSpace::Indexed;
        std::vector<std::array<uint8_t, 256>> lut(static_cast<size_t>(n));
        const int lut_bits = std::min(s.bpc, 8);
        for (int c = 0; c < n; ++c) {
            const double lo = dec[static_cast<size_t>(2 * c)], hi = dec[static_cast<size_t>(2 * c + 1)];
            const double rlo = indexed ? 0 : range[static_cast<size_t>(2 * c)];
            const double rhi = indexed ? 255 : range[static_cast<size_t>(2 * c + 1)];
            for (uint32_t v = 0; v < (1u << lut_bits); ++v) {
                const double sv = s.bpc == 16 ? (v * 257.0) : v;
                double mapped = lo + sv * (hi - lo) / maxv;
                double b = indexed ? mapped : (mapped - rlo) / (rhi - rlo) * 255.0;
                if (!std::isfinite(b))
                    b = 0;
                lut[static_cast<size_t>(c)][v] = static_cast<uint8_t>(b < 0 ? 0 : b > 255 ? 255 : std::lround(b));
            }
        }
        // 8-bit samples that map to themselves (the usual decode arrays) are
        // copied as they are.
        bool identity = lut_bits == 8;
        for (int c = 0; c < n && identity; ++c)
            for (uint32_t v = 0; v < 256 && identity; ++v)
                identity = lut[static_cast<size_t>(c)][v] == v;
        // Colour-key masking on the raw sample values.
        std::vector<double> key;
        if (desc.mask.isArray())
            key = array_numbers(desc.mask);
        const bool keyed = key.size() >= static_cast<size_t>(2 * n);
        // Rows of component bytes: the whole image, or one row at a time
        // into the reducer.
        std::unique_ptr<RowReducer> reducer;
        if (reduce_rows)
            reducer = std::make_unique<RowReducer>(w, h, n, level);
        std::vector<uint8_t> bytes(reduce_rows ? static_cast<size_t>(w) * n : count * static_cast<size_t>(n));
        std::vector<uint8_t> key_out;
        if (keyed)
            key_out.assign(count, 0);
        for (int y = 0; y < h; ++y) {
            size_t avail;
            const uint8_t* row = row_ptr(y, &avail);
            uint8_t* o = reduce_rows ? bytes.data() : &bytes[static_cast<size_t>(y) * w * n];
            if (s.bpc == 8 && !keyed && avail == row_bytes) {
                const size_t row_len = static_cast<size_t>(w) * n;
                if (identity) {
                    std::memcpy(o, row, row_len);
                } else if (n == 1) {
                    const std::array<uint8_t, 256>& l = lut[0];
                    for (size_t i = 0; i < row_len; ++i)
                        o[i] = l[row[i]];
                } else {
                    for (size_t i = 0; i < row_len; i += static_cast<size_t>(n))
                        for (int c = 0; c < n; ++c)
                            o[i + static_cast<size_t>(c)] = lut[static_cast<size_t>(c)][row[i + static_cast<size_t>(c)]];
                }
            } else if (s.bpc == 1 && n == 1 && !keyed && avail == row_bytes) {
                // One bit a pixel (scans, masks): unpacked a byte at a time.
                const uint8_t v0 = lut[0][0], v1 = lut[0][1];
                for (int x = 0; x < w; ++x)
                    o[x] = (row[static_cast<size_t>(x) >> 3] >> (7 - (x & 7))) & 1 ? v1 : v0;
            } else {
                for (int x = 0; x < w; ++x) {
                    bool in_key = keyed;
                    for (int c = 0; c < n; ++c) {
                        const uint32_t v = sample_at(row, avail, s.bpc, static_cast<size_t>(x) * n + c);
                        if (in_key &&
                            !(v >= key[static_cast<size_t>(2 * c)] && v <= key[static_cast<size_t>(2 * c + 1)]))
                            in_key = false;
                        o[static_cast<size_t>(x) * n + c] = lut[static_cast<size_t>(c)][s.bpc == 16 ? v >> 8 : v];
                    }
                    if (in_key)
                        key_out[static_cast<size_t>(y) * w + x] = 1;
                }
            }
            if (reducer)
                reducer->add(o);
        }
        if (reducer) {
            bytes = reducer->take();
            px.resize(bytes.size() / static_cast<size_t>(n));
            in.convert_samples(*cs, bytes.data(), px.size(), px.data());
            return finish(reducer->width(), reducer->height(), std::move(px));
        }
        if (coverage_only && n == 1 && cs->family == pdfc::CsSpace::DeviceGray && in.options.plate < 0 &&
            s.alpha.empty() && !desc.smask.isStream() && !desc.mask.isStream() && !keyed)
            return finish_coverage(std::move(bytes));
        px.resize(count);
        // Opacity: a soft mask, an explicit mask, the codec's own, a colour key.
        std::vector<uint8_t> alpha;
        int fw = w, fh = h;
        if (!s.alpha.empty())
            alpha = std::move(s.alpha);
        else if (desc.smask.isStream())
            mask_coverage(in, desc.smask, false, w, h, alpha, &fw, &fh);
        else if (desc.mask.isStream())
            mask_coverage(in, desc.mask, true, w, h, alpha, &fw, &fh);
        // A soft mask with /Matte: the colours were premultiplied against
        // that colour; take it out again.
        if (desc.smask.isStream() && fw == w && fh == h && alpha.size() == count && !indexed &&
            cs->family != pdfc::CsSpace::Lab) {
            std::vector<double> matte = array_numbers(desc.smask.getDict().getKey("/Matte"));
            if (matte.size() == static_cast<size_t>(n))
                for (size_t i = 0; i < count; ++i) {
                    const double a = alpha[i] / 255.0;
                    if (!(a > 0))
                        continue;
                    for (int k = 0; k < n; ++k) {
                        uint8_t& b = bytes[i * static_cast<size_t>(n) + static_cast<size_t>(k)];
                        const double m = matte[static_cast<size_t>(k)];
                        const double v = m + (b / 255.0 - m) / a;
                        b = static_cast<uint8_t>(std::lround(clamp_unit(v) * 255));
                    }
                }
        }
        in.convert_samples(*cs, bytes.data(), count, px.data());
        if (fw != w || fh != h) {
            // A mask finer than the image: the image is shown at the mask's size.
            if (static_cast<uint64_t>(fw) * static_cast<uint64_t>(fh) > kMaxImagePixels ||
                !in.take_image_bytes(static_cast<uint64_t>(fw) * static_cast<uint64_t>(fh) * 4))
                return nullptr;
            px = enlarge(px, w, h, fw, fh);
            if (keyed)
                key_out = enlarge(key_out, w, h, fw, fh);
            w = fw;
            h = fh;
            count = static_cast<size_t>(w) * static_cast<size_t>(h);
        }
        if (keyed) {
            if (alpha.empty())
                alpha.assign(count, 255);
            for (size_t i = 0; i < count; ++i)
                if (key_out[i])
                    alpha[i] = 0;
        }
        if (alpha.size() == count) {
            for (size_t i = 0; i < count; ++i) {
                const uint32_t a = alpha[i];
                if (a == 255)
                    continue;
                const uint32_t p = px[i];
                auto mul = [a](uint32_t c) {
                    uint32_t t = c * a + 128;
                    return (t + (t >> 8)) >> 8;
                };
                px[i] = a << 24 | mul((p >> 16) & 0xFF) << 16 | mul((p >> 8) & 0xFF) << 8 | mul(p & 0xFF);
            }
        }
    }
    int ow = w, oh = h;
    if (level > 0)
        px = reduce(px, w, h, level, &ow, &oh);
    return finish(ow, oh, std::move(px));
}

namespace {

bool mask_coverage(Interp& in, QPDFObjectHandle mask, bool stencil, int w, int h, std::vector<uint8_t>& out,
                   int* fw, int* fh)
{
    try {
        // The mask's coverage at its own size, decoded once per document
        // for a mask that is an object of the file: images may share one
        // (a scan's picture and the one-pixel image over it).
        std::shared_ptr<const CachedMaskCoverage> cov;
        const bool cacheable = mask.isIndirect() && mask.getOwningQPDF() == in.qpdf;
        CacheKey key{kCacheMaskCoverage, 0, 0, {}};
        if (cacheable) {
            key.num = mask.getObjectID();
            key.gen = mask.getGeneration();
            key.text = stencil ? "stencil" : "soft";
            in.cache->find(key, cov);
        }
        if (!cov) {
            ImageDesc md;
            if (!read_desc(in, mask.getDict(), nullptr, md, false))
                return false;
            md.of_mask = true;
            if (stencil) {
                md.image_mask = true;
                md.bpc = 1;
            } else {
                md.space = in.device_space(pdfc::CsSpace::DeviceGray);
                md.image_mask = false;
                md.smask = QPDFObjectHandle::newNull();
                md.mask = QPDFObjectHandle::newNull();
            }
            std::shared_ptr<Buffer> raw = mask.getRawStreamData();
            // Masks are decoded in plain colour (never through a plate).
            std::shared_ptr<CachedImage> img = decode_image(
                in, md, std::string(reinterpret_cast<const char*>(raw->getBuffer()), raw->getSize()), 0, nullptr,
                true);
            if (!img)
                return false;
            auto fresh = std::make_shared<CachedMaskCoverage>();
            gfx::PixmapView pm;
            if (!img->image && img->width > 0 && img->height > 0 &&
                img->narrow.size() == static_cast<size_t>(img->width) * static_cast<size_t>(img->height)) {
                fresh->width = img->width;
                fresh->height = img->height;
                fresh->coverage = std::move(img->narrow);
            } else if (img->image && img->image->peekPixels(&pm)) {
                fresh->width = pm.width;
                fresh->height = pm.height;
                fresh->coverage.resize(static_cast<size_t>(pm.width) * static_cast<size_t>(pm.height));
                for (int y = 0; y < pm.height; ++y) {
                    const uint32_t* row = pm.row(y);
                    uint8_t* o = &fresh->coverage[static_cast<size_t>(y) * static_cast<size_t>(pm.width)];
                    // Stencil: painted (alpha 255) where the mask lets the image through.
                    if (stencil)
                        for (int x = 0; x < pm.width; ++x)
                            o[x] = static_cast<uint8_t>(row[x] >> 24);
                    else
                        for (int x = 0; x < pm.width; ++x)
                            o[x] = static_cast<uint8_t>((row[x] >> 16) & 0xFF);
                }
            } else {
                return false;
            }
            fresh->cost = fresh->coverage.size() + 256;
            cov = fresh;
            if (cacheable && fresh->cost < in.cache->budget() / 4)
                in.cache->put(key, cov, fresh->cost);
        }
        const int pw = cov->width, ph = cov->height;
        w = std::max(w, pw);
        h = std::max(h, ph);
        *fw = w;
        *fh = h;
        if (w == pw && h == ph) {
            out = cov->coverage;
            return true;
        }
        // A mask coarser than the image: each pixel takes the nearest.
        std::vector<int> sx(static_cast<size_t>(w));
        for (int x = 0; x < w; ++x)
            sx[static_cast<size_t>(x)] = std::min(pw - 1, static_cast<int>(static_cast<int64_t>(x) * pw / w));
        out.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
        for (int y = 0; y < h; ++y) {
            const int sy = std::min(ph - 1, static_cast<int>(static_cast<int64_t>(y) * ph / h));
            const uint8_t* src = &cov->coverage[static_cast<size_t>(sy) * static_cast<size_t>(pw)];
            uint8_t* o = &out[static_cast<size_t>(y) * static_cast<size_t>(w)];
            for (int x = 0; x < w; ++x)
                o[x] = src[sx[static_cast<size_t>(x)]];
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// The halvings an image of w x h may take and still cover its footprint at
// the options' image scale (0 when nothing is reduced); an image past the
// pixel limit takes at least those that bring it within the limit.
int level_for(Interp& in, int w, int h)
{
    int least = 0;
    while (least < 16 && pixels_at_level(w, h, least) > kMaxImagePixels)
        ++least;
    const double L = in.options.image_level_scale;
    if (!(L > 0))
        return least;
    const gfx::Matrix ctm = in.recording_to_page * in.gs.ctm;
    const gfx::Point vx = ctm.mapVector({1, 0}), vy = ctm.mapVector({0, 1});
    const double fw = vx.length() * L, fh = vy.length() * L;
    if (!(fw > 0) || !(fh > 0) || !std::isfinite(fw) || !std::isfinite(fh))
        return 0;
    int level = 0;
    while (level < 16 && (w >> (level + 1)) >= fw && (h >> (level + 1)) >= fh && (w >> (level + 1)) >= 1 &&
           (h >> (level + 1)) >= 1)
        ++level;
    if (level > 0) {
        const double low = L * std::max((w >> (level + 1)) / fw, (h >> (level + 1)) / fh);
        const double high = L * std::min((w >> level) / fw, (h >> level) / fh);
        in.note_image_level(low, high);
    }
    return std::max(level, least);
}

gfx::ImageRef colourize(const gfx::ImageRef& stencil, const gfx::Color4f& c)
{
    gfx::PixmapView pm;
    if (!stencil || !stencil->peekPixels(&pm))
        return nullptr;
    std::vector<uint32_t> px(static_cast<size_t>(pm.width) * pm.height);
    const uint32_t r = static_cast<uint32_t>(std::lround(gfx::Color4f(c).pinned().r * 255));
    const uint32_t g = static_cast<uint32_t>(std::lround(gfx::Color4f(c).pinned().g * 255));
    const uint32_t b = static_cast<uint32_t>(std::lround(gfx::Color4f(c).pinned().b * 255));
    for (int y = 0; y < pm.height; ++y) {
        const uint32_t* row = pm.row(y);
        for (int x = 0; x < pm.width; ++x) {
            const uint32_t a = row[x] >> 24;
            auto mul = [a](uint32_t v) {
                uint32_t t = v * a + 128;
                return (t + (t >> 8)) >> 8;
            };
            px[static_cast<size_t>(y) * pm.width + x] = a << 24 | mul(r) << 16 | mul(g) << 8 | mul(b);
        }
    }
    return gfx::Image::MakeRaster(pm.width, pm.height, std::move(px));
}

// Sampling of an image whose pixels are `px_size` device pixels wide.
gfx::SamplingOptions image_sampling(double px_size, const ImageDesc& desc)
{
    if (px_size >= 1 && !desc.interpolate)
        return gfx::SamplingOptions(gfx::FilterMode::Nearest);
    if (px_size >= 1)
        return gfx::SamplingOptions(gfx::FilterMode::Linear);
    return gfx::SamplingOptions(gfx::FilterMode::Linear, gfx::MipmapMode::Linear);
}

// A stencil mask painted with a pattern: the pattern fills the image's place
// on a layer of its own and the stencil's coverage cuts it there.
void draw_stencil_with_pattern(Interp& in, const CachedImage& img, const ImageDesc& desc)
{
    gfx::ImageRef mask = img.narrow.empty() ? colourize(img.image, gfx::Color4f{1, 1, 1, 1})
                                            : expand_narrow(img, 0xFFFFFFFFu);
    if (!mask)
        return;
    const int w = mask->width(), h = mask->height();
    const gfx::Matrix m = in.gs.ctm * gfx::Matrix{1.0 / w, 0, 0, -1.0 / h, 0, 1};
    const bool knockout = in.knockout_now();
    gfx::Paint lp;
    lp.setAlphaf(in.gs.fill_alpha);
    lp.setBlendMode(knockout ? gfx::BlendMode::SrcOver : in.gs.blend);
    in.apply_matrix(in.gs.ctm);
    const gfx::Rect unit = gfx::Rect::WH(1, 1);
    const int at = in.canvas->saveLayer(&unit, &lp);
    const gfx::BlendMode blend = in.gs.blend;
    in.gs.blend = gfx::BlendMode::SrcOver;
    gfx::Path region;
    region.addRect(unit);
    in.fill_region(region, in.gs.fill, 1.0, in.gs.ctm);
    in.gs.blend = blend;
    in.apply_matrix(m);
    const gfx::Matrix device = in.recording_to_device * in.base * m;
    const double px_size = std::min(device.mapVector({1, 0}).length(), device.mapVector({0, 1}).length());
    gfx::Paint cut;
    cut.setBlendMode(gfx::BlendMode::DstIn);
    cut.setAntiAlias(true);
    in.canvas->drawImageRect(mask, gfx::Rect::WH(w, h), image_sampling(px_size, desc), &cut);
    in.canvas->restoreToCount(at);
    in.stats.images_drawn++;
}

void draw_decoded(Interp& in, const CachedImage& img, const ImageDesc& desc)
{
    if (img.stencil && in.gs.fill.pattern && (img.image || !img.narrow.empty())) {
        if (!in.paint_draws_nothing(in.gs.fill, in.gs.fill_alpha))
            draw_stencil_with_pattern(in, img, desc);
        return;
    }
    if (!img.narrow.empty()) {
        // Expanded for this draw only; the cache keeps the narrow form.
        if (img.stencil && in.paint_draws_nothing(in.gs.fill, in.gs.fill_alpha))
            return;
        const gfx::Color4f fill = gfx::Color4f(in.gs.fill.rgb).pinned();
        auto byte = [](float v) { return static_cast<uint32_t>(std::lround(v * 255)); };
        CachedImage drawn;
        drawn.image = expand_narrow(img, 0xFF000000u | byte(fill.r) << 16 | byte(fill.g) << 8 | byte(fill.b));
        draw_decoded(in, drawn, desc);
        return;
    }
    if (!img.image)
        return;
    gfx::ImageRef image = img.image;
    if (img.stencil) {
        if (in.paint_draws_nothing(in.gs.fill, in.gs.fill_alpha))
            return;
        image = colourize(image, in.gs.fill.rgb);
        if (!image)
            return;
    }
    const int w = image->width(), h = image->height();
    const gfx::Matrix m = in.gs.ctm * gfx::Matrix{1.0 / w, 0, 0, -1.0 / h, 0, 1};
    in.apply_matrix(m);
    const gfx::Matrix device = in.recording_to_device * in.base * m;
    const double px_size = std::min(device.mapVector({1, 0}).length(), device.mapVector({0, 1}).length());
    const gfx::SamplingOptions sampling = image_sampling(px_size, desc);
    gfx::Paint paint;
    paint.setAlphaf(in.gs.fill_alpha);
    paint.setBlendMode(in.paint_blend());
    paint.setAntiAlias(true);
    in.canvas->drawImageRect(image, gfx::Rect::WH(w, h), sampling, &paint);
    in.stats.images_drawn++;
}

}  // namespace

void Interp::note_image_level(double low, double high)
{
    if (!scale_range)
        return;
    scale_range[0] = std::max(scale_range[0], low);
    scale_range[1] = std::min(scale_range[1], high);
}

void Interp::draw_image_xobject(QPDFObjectHandle image, const ResScope& scope)
{
    if (outline) {
        gfx::Path p;
        p.addRect(gfx::Rect::WH(1, 1));
        outline->path.addPath(p, gs.ctm);
        return;
    }
    if (no_draw || !canvas || oc_hidden > 0)
        return;
    ImageDesc desc;
    QPDFObjectHandle dict = image.getDict();
    if (!read_desc(*this, dict, &scope, desc, false)) {
        stats.images_failed++;
        return;
    }
    const int level = level_for(*this, desc.width, desc.height);
    const bool cacheable = image.isIndirect() && image.getOwningQPDF() == qpdf;
    CacheKey key{kCacheImage, 0, 0, {}};
    std::shared_ptr<const CachedImage> decoded;
    if (cacheable) {
        key.num = image.getObjectID();
        key.gen = image.getGeneration();
        // Decoded inside a luminosity mask, device CMYK has other colours.
        key.text = std::to_string(level) + (cmyk_as_gray_ink ? "k" : "") +
                   (ink_pass >= 0 ? "i" + std::to_string(ink_pass) : "");
        cache->find(key, decoded);
    }
    if (!decoded) {
        std::shared_ptr<CachedImage> fresh;
        try {
            std::shared_ptr<Buffer> raw = image.getRawStreamData();
            fresh = decode_image(*this, desc,
                                 std::string(reinterpret_cast<const char*>(raw->getBuffer()), raw->getSize()), level,
                                 &scope);
        } catch (const std::exception&) {
            fresh.reset();
        }
        if (!fresh) {
            stats.images_failed++;
            return;
        }
        decoded = fresh;
        if (cacheable && fresh->cost < cache->budget() / 4)
            cache->put(key, decoded, fresh->cost);
    }
    // A soft mask of the image's own stands in for the graphics state's.
    if (desc.smask.isStream() && !desc.smask_in_data &&
        draw_outside_soft_mask([&] { draw_decoded(*this, *decoded, desc); }))
        return;
    draw_decoded(*this, *decoded, desc);
}

namespace {

QPDFObjectHandle to_object(const pdfc::Operand& o, int depth)
{
    if (depth > 16)
        return QPDFObjectHandle::newNull();
    switch (o.kind) {
    case pdfc::Operand::Number:
        if (std::floor(o.number) == o.number && std::fabs(o.number) < 1e15)
            return QPDFObjectHandle::newInteger(static_cast<long long>(o.number));
        return QPDFObjectHandle::newReal(o.number, 6);
    case pdfc::Operand::String:
        return QPDFObjectHandle::newString(o.text);
    case pdfc::Operand::Name:
        return QPDFObjectHandle::newName(o.text);
    case pdfc::Operand::Boolean:
        return QPDFObjectHandle::newBool(o.number != 0);
    case pdfc::Operand::Array: {
        QPDFObjectHandle a = QPDFObjectHandle::newArray();
        for (const auto& e : o.elements)
            a.appendItem(to_object(e, depth + 1));
        return a;
    }
    case pdfc::Operand::Dictionary: {
        QPDFObjectHandle d = QPDFObjectHandle::newDictionary();
        for (size_t i = 0; i + 1 < o.elements.size(); i += 2)
            if (o.elements[i].kind == pdfc::Operand::Name)
                d.replaceKey(o.elements[i].text, to_object(o.elements[i + 1], depth + 1));
        return d;
    }
    default:
        return QPDFObjectHandle::newNull();
    }
}

}  // namespace

void Interp::draw_inline_image(const pdfc::Op& op, const ResScope& scope)
{
    if (outline) {
        gfx::Path p;
        p.addRect(gfx::Rect::WH(1, 1));
        outline->path.addPath(p, gs.ctm);
        return;
    }
    if (no_draw || !canvas)
        return;
    const pdfc::Operand* dict_op = nullptr;
    const pdfc::Operand* data_op = nullptr;
    for (const auto& o : op.operands) {
        if (o.kind == pdfc::Operand::Dictionary)
            dict_op = &o;
        else if (o.kind == pdfc::Operand::String)
            data_op = &o;
    }
    if (!dict_op || !data_op)
        throw std::runtime_error("inline image without its dictionary or data");
    QPDFObjectHandle d = to_object(*dict_op, 0);
    // Inline filter names may be abbreviated; colour space names may be resources.
    ImageDesc desc;
    if (!read_desc(*this, d, &scope, desc, true)) {
        stats.images_failed++;
        return;
    }
    const int level = level_for(*this, desc.width, desc.height);
    std::shared_ptr<CachedImage> img = decode_image(*this, desc, data_op->text, level, &scope);
    if (!img) {
        stats.images_failed++;
        return;
    }
    draw_decoded(*this, *img, desc);
}

}  // namespace pdfi::detail
