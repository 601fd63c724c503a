// GIF through giflib: the first frame on a transparent canvas, with its
// transparent colour and interlacing.
#include <gif_lib.h>

#include "gfx/codec_priv.h"

namespace gfx {
namespace {

// A read cursor over bytes it does not own. pos never exceeds size, which readFn relies on when it
// subtracts them.
struct Source {
  const uint8_t* bytes;
  size_t size;
  size_t pos;
};

// At the end of the data it returns fewer bytes than asked for, or 0, which giflib takes as a
// failed read.
int readFn(GifFileType* gif, GifByteType* out, int n) {
  Source* s = static_cast<Source*>(gif->UserData);
  if (n <= 0) return 0;
  size_t take = std::min(static_cast<size_t>(n), s->size - s->pos);
  std::memcpy(out, s->bytes + s->pos, take);
  s->pos += take;
  return static_cast<int>(take);
}

// Keeps a giflib handle open for one scope. giflib holds the address of src, so the object must
// stay where it was built and the Data must outlive it. gif is null when the opening failed.
struct GifFile {
  Source src;
  GifFileType* gif = nullptr;
  explicit GifFile(const Data& d) : src{d.bytes(), d.size(), 0} {
    int err = 0;
    gif = DGifOpen(&src, readFn, &err);
  }
  ~GifFile() {
    int err = 0;
    if (gif) DGifCloseFile(gif, &err);
  }
};

// Only the canvas size is kept between calls. Each decode opens the data again from the start, so
// it can be repeated. opaque_ stays false, since the frame may leave parts of the canvas
// uncovered.
class GifCodec final : public Codec {
 public:
  explicit GifCodec(DataRef d) : Codec(std::move(d), EncodedFormat::GIF) {}

  bool readHeader() {
    GifFile f(*data_);
    if (!f.gif) return false;
    int64_t w = f.gif->SWidth, h = f.gif->SHeight;
    if (w <= 0 || h <= 0) {
      // A zero logical screen: size the canvas by the first frame.
      GifRecordType type;
      // If no frame turns up, w or h is still zero and setSize refuses the file.
      while (DGifGetRecordType(f.gif, &type) == GIF_OK && type != TERMINATE_RECORD_TYPE) {
        if (type == IMAGE_DESC_RECORD_TYPE) {
          if (DGifGetImageDesc(f.gif) != GIF_OK) return false;
          // The canvas reaches to the frame's far edge: Left 10 and Width 50 give 60.
          w = int64_t(f.gif->Image.Left) + f.gif->Image.Width;
          h = int64_t(f.gif->Image.Top) + f.gif->Image.Height;
          break;
        }
        if (type == EXTENSION_RECORD_TYPE && !skipExtension(f.gif)) return false;
      }
    }
    return setSize(w, h);
  }

 protected:
  // Walks the records up to the first frame, remembering the transparent index from the graphics
  // control extension ahead of it. Reaching the end without a frame is an Error.
  DecodeResult onDecode(uint32_t* dst, size_t rowBytes) override {
    GifFile f(*data_);
    if (!f.gif) return DecodeResult::Error;
    int transparent = -1;
    GifRecordType type;
    while (DGifGetRecordType(f.gif, &type) == GIF_OK) {
      if (type == TERMINATE_RECORD_TYPE) return DecodeResult::Error;
      if (type == EXTENSION_RECORD_TYPE) {
        int code = 0;
        GifByteType* ext = nullptr;
        if (DGifGetExtension(f.gif, &code, &ext) != GIF_OK) return DecodeResult::Error;
        // ext[0] is the block's length. Bit 0 of the flags in ext[1] says whether the index in
        // ext[4] applies; without it an earlier index is dropped.
        if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) transparent = (ext[1] & 1) ? ext[4] : -1;
        // The remaining sub-blocks must be read through before the next record type can be.
        while (ext) {
          if (DGifGetExtensionNext(f.gif, &ext) != GIF_OK) return DecodeResult::Error;
        }
        continue;
      }
      if (type != IMAGE_DESC_RECORD_TYPE) continue;
      if (DGifGetImageDesc(f.gif) != GIF_OK) return DecodeResult::Error;
      return decodeFrame(f.gif, transparent, dst, rowBytes);
    }
    return DecodeResult::Error;
  }

 private:
  static bool skipExtension(GifFileType* gif) {
    int code = 0;
    GifByteType* ext = nullptr;
    if (DGifGetExtension(gif, &code, &ext) != GIF_OK) return false;
    while (ext)
      if (DGifGetExtensionNext(gif, &ext) != GIF_OK) return false;
    return true;
  }

  DecodeResult decodeFrame(GifFileType* gif, int transparent, uint32_t* dst, size_t rowBytes) {
    const GifImageDesc& d = gif->Image;
    // The frame's own colour table takes precedence over the global one.
    const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
    if (!map || d.Width <= 0 || d.Height <= 0) return DecodeResult::Error;
    // All 256 entries are filled, so whatever byte a line holds can index the table without a
    // check.
    uint32_t palette[256];
    for (int i = 0; i < 256; ++i) {
      if (i < map->ColorCount && i != transparent) {
        const GifColorType& c = map->Colors[i];
        palette[i] = 0xFF000000u | uint32_t(c.Red) << 16 | uint32_t(c.Green) << 8 | c.Blue;
      } else {
        palette[i] = 0;  // transparent, and indices past the colour table
      }
    }
    std::vector<GifPixelType> line(static_cast<size_t>(d.Width));
    // Interlaced lines arrive in four passes. For a height of 10 the order is 0, 8, then 4, then
    // 2, 6, then 1, 3, 5, 7, 9.
    static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
    const int passes = d.Interlace ? 4 : 1;
    int done = 0;
    for (int pass = 0; pass < passes; ++pass) {
      const int start = d.Interlace ? kStart[pass] : 0, step = d.Interlace ? kStep[pass] : 1;
      for (int y = start; y < d.Height; y += step) {
        // Lines off the canvas are read as well, because the compressed stream has to be consumed
        // in order.
        if (DGifGetLine(gif, line.data(), d.Width) != GIF_OK)
          return done > 0 ? DecodeResult::Incomplete : DecodeResult::Error;
        ++done;
        const int cy = d.Top + y;
        if (cy < 0 || cy >= encodedHeight_) continue;
        uint32_t* row = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(dst) + rowBytes * cy);
        for (int x = 0; x < d.Width; ++x) {
          const int cx = d.Left + x;
          // The frame may stick out of the canvas, so each column is clipped on its own.
          if (cx >= 0 && cx < encodedWidth_) row[cx] = palette[line[x]];
        }
      }
    }
    return DecodeResult::Success;
  }
};

}  // namespace

namespace codec_detail {
std::unique_ptr<Codec> makeGifCodec(DataRef data) {
  auto c = std::make_unique<GifCodec>(std::move(data));
  if (!c->readHeader()) return nullptr;
  return c;
}
}  // namespace codec_detail

}  // namespace gfx
