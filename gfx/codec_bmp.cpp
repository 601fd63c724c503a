// BMP reader: 1, 4, 8, 16, 24 and 32 bits per pixel, palettes, bit-field masks,
// RLE4 and RLE8, bottom-up and top-down rows.
#include "gfx/codec_priv.h"

namespace gfx {
namespace {

// Built byte by byte, so neither the alignment of p nor the host's byte order matters.
uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// One colour channel of a 16 or 32-bit pixel: where its bits start and the largest value they
// hold.
struct Field {
  uint32_t mask = 0;
  int shift = 0;
  uint32_t max = 0;
  // 0x7C00 gives shift 10 and max 31. A mask of 0x0F0F has a hole, so only its low four bits count
  // and max is 15.
  void set(uint32_t m) {
    mask = m;
    shift = 0;
    max = 0;
    // The search for the lowest set bit below would not end on a zero mask.
    if (!m) return;
    while (!((m >> shift) & 1)) ++shift;
    max = m >> shift;
    // Masks with holes are read as their contiguous low run.
    uint32_t run = 0;
    while (run < 32 && ((max >> run) & 1)) ++run;  // a shift by 32 is undefined (and looped for ever)
    max = run >= 32 ? 0xFFFFFFFFu : (1u << run) - 1;
  }
  // Scales the sample to 0..255 with rounding: 16 out of 31 becomes (16 * 255 + 15) / 31 = 132.
  // The product is 64 bits wide because a wide mask would overflow 32.
  uint32_t get(uint32_t px) const {
    if (!mask) return 0;
    uint32_t v = (px >> shift) & max;
    return max == 255 ? v : static_cast<uint32_t>((uint64_t(v) * 255 + max / 2) / max);
  }
};

enum Compression : uint32_t { kRGB = 0, kRLE8 = 1, kRLE4 = 2, kBitfields = 3, kAlphaBitfields = 6 };

// readHeader fills the fields once and must succeed before decode() is called. Decoding only reads
// them, so it can be repeated.
class BmpCodec final : public Codec {
 public:
  explicit BmpCodec(DataRef d) : Codec(std::move(d), EncodedFormat::BMP) {}

  bool readHeader() {
    const uint8_t* b = data_->bytes();
    const size_t n = data_->size();
    // 14 bytes of file header and the 12 of the smallest info header.
    if (n < 26) return false;
    pixelOffset_ = le32(b + 10);
    const uint32_t hs = le32(b + 14);
    int64_t w, h;
    size_t paletteEntrySize = 4;
    if (hs == 12) {
      w = le16(b + 18);
      // The height is signed here too, so a negative value means top-down rows as in the longer
      // headers.
      h = static_cast<int16_t>(le16(b + 20));
      bpp_ = le16(b + 24);
      compression_ = kRGB;
      paletteEntrySize = 3;
    } else if (hs >= 40 && hs <= 124 && n >= 14 + size_t(hs)) {
      w = static_cast<int32_t>(le32(b + 18));
      h = static_cast<int32_t>(le32(b + 22));
      bpp_ = le16(b + 28);
      compression_ = le32(b + 30);
      colorsUsed_ = le32(b + 46);
      const int32_t xppm = static_cast<int32_t>(le32(b + 38)), yppm = static_cast<int32_t>(le32(b + 42));
      if (xppm > 0 && yppm > 0) {
        // The file stores pixels per metre and an inch is 0.0254 m, so 2835 becomes about 72.
        xPpi_ = xppm * 0.0254;
        yPpi_ = yppm * 0.0254;
      }
    } else {
      return false;
    }
    topDown_ = h < 0;
    // h is 64 bits wide, so even the most negative 32-bit height can be negated; setSize then
    // refuses it.
    if (h < 0) h = -h;
    size_t after = 14 + size_t(hs);
    if (compression_ == kBitfields || compression_ == kAlphaBitfields) {
      if (bpp_ != 16 && bpp_ != 32) return false;
      // The masks start at byte 54 either way: right after a 40-byte header, or inside a longer
      // one at the same place.
      size_t masksAt = 14 + 40;
      size_t count = compression_ == kAlphaBitfields ? 4 : 3;
      if (hs >= 56) count = 4;
      if (hs == 40) after += (compression_ == kAlphaBitfields ? 16 : 12);
      if (n < masksAt + count * 4) return false;
      r_.set(le32(b + masksAt));
      g_.set(le32(b + masksAt + 4));
      b_.set(le32(b + masksAt + 8));
      if (count == 4) a_.set(le32(b + masksAt + 12));
    } else if (compression_ == kRGB) {
      if (bpp_ == 16) {
        r_.set(0x7C00);
        g_.set(0x03E0);
        b_.set(0x001F);
      } else if (bpp_ == 32) {
        // Many writers leave this byte zero; decode() treats an all-zero alpha as opaque.
        a_.set(0xFF000000u);
      }
      if (bpp_ != 1 && bpp_ != 4 && bpp_ != 8 && bpp_ != 16 && bpp_ != 24 && bpp_ != 32) return false;
    } else if (compression_ == kRLE8) {
      if (bpp_ != 8) return false;
    } else if (compression_ == kRLE4) {
      if (bpp_ != 4) return false;
    } else {
      return false;  // embedded JPEG or PNG, and unknown methods
    }
    if (bpp_ <= 8) {
      // Zero colours used means the full table for the depth, such as 16 entries at 4 bits. The
      // cap keeps a false count from growing the palette past what an 8-bit index can reach.
      size_t count = colorsUsed_ ? colorsUsed_ : (1u << bpp_);
      if (count > 256) count = 256;
      for (size_t i = 0; i < count; ++i) {
        size_t at = after + i * paletteEntrySize;
        // A table cut short is accepted; paletteAt covers the missing entries.
        if (at + 3 > n) break;
        palette_.push_back(0xFF000000u | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 1]) << 8 | b[at]);
      }
    }
    if (!setSize(w, h)) return false;
    if (pixelOffset_ >= n) return false;
    // RLE data can skip pixels, which then stay transparent, so those files are not promised
    // opaque.
    opaque_ = compression_ != kRLE8 && compression_ != kRLE4 && !a_.mask;
    return true;
  }

 protected:
  DecodeResult onDecode(uint32_t* dst, size_t rowBytes) override {
    if (compression_ == kRLE8 || compression_ == kRLE4) return decodeRle(dst, rowBytes);
    const uint8_t* b = data_->bytes();
    const size_t n = data_->size();
    const int w = encodedWidth_, h = encodedHeight_;
    // Rows are padded to four bytes: 5 pixels at 24 bits take 15 bytes and a stride of 16.
    const size_t stride = ((size_t(bpp_) * w + 31) / 32) * 4;
    bool anyAlpha = false;
    int rows = 0;
    for (int r = 0; r < h; ++r) {
      size_t at = pixelOffset_ + stride * r;
      // The last row may lack its padding, so only the bytes its pixels use are required. Testing
      // at > n first keeps n - at from wrapping.
      if (at > n || n - at < (size_t(bpp_) * w + 7) / 8) break;
      const uint8_t* s = b + at;
      uint32_t* row = rowOf(dst, rowBytes, r);
      for (int x = 0; x < w; ++x) {
        uint32_t px;
        switch (bpp_) {
          case 1: px = paletteAt((s[x >> 3] >> (7 - (x & 7))) & 1); break;
          // The left pixel of a pair is in the high four bits.
          case 4: px = paletteAt((s[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF); break;
          case 8: px = paletteAt(s[x]); break;
          case 24: px = 0xFF000000u | uint32_t(s[x * 3 + 2]) << 16 | uint32_t(s[x * 3 + 1]) << 8 | s[x * 3]; break;
          default: {
            uint32_t v = bpp_ == 16 ? le16(s + x * 2) : le32(s + x * 4);
            uint32_t a = a_.mask ? a_.get(v) : 255;
            if (a) anyAlpha = true;
            px = uint32_t(a) << 24 | r_.get(v) << 16 | g_.get(v) << 8 | b_.get(v);
          }
        }
        row[x] = px;
      }
      ++rows;
    }
    // Premultiplying waits until all rows are read, because only then is it known whether any
    // alpha was non-zero. Done earlier, it would have wiped the colour of pixels with alpha 0.
    // Rows missing from the file are not visited and stay transparent.
    if (a_.mask) {
      // An alpha channel of nothing but zeros is unused, not transparent.
      for (int r = 0; r < rows; ++r) {
        uint32_t* row = rowOf(dst, rowBytes, r);
        for (int x = 0; x < w; ++x) {
          uint32_t v = row[x];
          row[x] = !anyAlpha      ? v | 0xFF000000u
                   : premultiply_ ? codec_detail::premul(v >> 24, (v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF)
                                  : v;
        }
      }
    }
    if (rows == h) return DecodeResult::Success;
    return rows > 0 ? DecodeResult::Incomplete : DecodeResult::Error;
  }

 private:
  // An index past the table gives opaque black, so a damaged palette does not break opaque_.
  uint32_t paletteAt(uint32_t i) const { return i < palette_.size() ? palette_[i] : 0xFF000000u; }

  // File row r (in file order) as a display row.
  uint32_t* rowOf(uint32_t* dst, size_t rowBytes, int r) const {
    int y = topDown_ ? r : encodedHeight_ - 1 - r;
    return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(dst) + rowBytes * y);
  }

  // Reads two-byte commands and moves a cursor, x and r, in file order. Pixels that no command
  // writes keep the transparent value decode() gave them.
  DecodeResult decodeRle(uint32_t* dst, size_t rowBytes) {
    const uint8_t* b = data_->bytes();
    const size_t n = data_->size();
    const int w = encodedWidth_, h = encodedHeight_;
    size_t p = pixelOffset_;
    int x = 0, r = 0;
    const bool four = compression_ == kRLE4;
    auto put = [&](uint32_t index) {
      // Pixels past the right edge are dropped, but x still advances. A run does not wrap; only an
      // end of line command returns x to 0.
      if (x < w && r < h) rowOf(dst, rowBytes, r)[x] = paletteAt(index);
      ++x;
    };
    while (r < h) {
      if (p + 2 > n) return r > 0 || x > 0 ? DecodeResult::Incomplete : DecodeResult::Error;
      uint8_t count = b[p], value = b[p + 1];
      p += 2;
      if (count) {
        // RLE4 alternates the two halves of value, high first: count 5 with value 0x12 paints 1,
        // 2, 1, 2, 1.
        for (int i = 0; i < count; ++i) put(four ? ((i & 1) ? value & 0xF : value >> 4) : value);
        continue;
      }
      if (value == 0) {  // end of line
        x = 0;
        ++r;
      } else if (value == 1) {  // end of bitmap
        return DecodeResult::Success;
      } else if (value == 2) {  // delta
        if (p + 2 > n) return DecodeResult::Incomplete;
        // A jump moves right and on to later file rows, which is upwards on screen in a bottom-up
        // file. Landing past the last row ends the loop.
        x += b[p];
        r += b[p + 1];
        p += 2;
      } else {  // absolute run of `value` pixels, padded to a 16-bit boundary
        size_t bytes = four ? (size_t(value) + 1) / 2 : value;
        if (p + bytes > n) return DecodeResult::Incomplete;
        for (int i = 0; i < value; ++i) put(four ? ((i & 1) ? b[p + i / 2] & 0xF : b[p + i / 2] >> 4) : b[p + i]);
        // Rounds up to an even count: 5 pixels take 5 bytes in RLE8 and skip 6, or 3 bytes in RLE4
        // and skip 4.
        p += (bytes + 1) & ~size_t(1);
      }
    }
    return DecodeResult::Success;
  }

  uint32_t pixelOffset_ = 0;
  int bpp_ = 0;
  uint32_t compression_ = kRGB;
  uint32_t colorsUsed_ = 0;
  bool topDown_ = false;
  Field r_, g_, b_, a_;
  std::vector<uint32_t> palette_;
};

}  // namespace

namespace codec_detail {
std::unique_ptr<Codec> makeBmpCodec(DataRef data) {
  auto c = std::make_unique<BmpCodec>(std::move(data));
  if (!c->readHeader()) return nullptr;
  return c;
}
}  // namespace codec_detail

}  // namespace gfx
