// The PNG encoder's road for large images: the rows are cut into bands of a
// fixed number of rows; each band's rows are filtered and deflated on a few
// threads at once, and the bands are joined into one zlib stream. Private to
// gfx (codec_png.cpp writes the chunks before the image data through libpng).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "gfx/codec.h"

namespace gfx::codec_detail {

// Rows in a band. Fixed, never taken from the thread count, so the bytes of
// a file are the same on every machine.
inline constexpr int kPngBandRows = 128;

// Whether an image of this size goes through the bands rather than libpng
// alone: at least two bands and enough bytes for the threads to pay.
bool pngBandsPay(int width, int height, int channels);

// The default number of threads a banded encode uses.
int pngBandThreads();

// Takes the raw rows (channels bytes a pixel, 8 bits a sample) one at a time
// and appends the image data chunks and the end chunk at finish.
class PngBandEncoder {
 public:
  // threads 0 takes pngBandThreads(); 1 encodes every band on the caller's
  // thread. zlibLevel 0..9; filterRows false writes every row unfiltered.
  PngBandEncoder(int width, int height, int channels, int zlibLevel, bool filterRows, int threads = 0);
  ~PngBandEncoder();
  PngBandEncoder(const PngBandEncoder&) = delete;
  PngBandEncoder& operator=(const PngBandEncoder&) = delete;

  // Where the next row's width * channels bytes go; endRow() hands it over.
  // Null once every row was given.
  uint8_t* beginRow();
  void endRow();
  int rowsGiven() const;
  // Waits for every band, then appends the IDAT chunks and IEND to out.
  // False unless every row was given and every band compressed.
  bool finish(std::vector<uint8_t>* out);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// encodePNG with its road chosen: libpng alone when bandThreads < 0, else the
// bands on that many threads (0: the default), whatever the image's size.
bool encodePngRoad(const PixmapView& src, std::vector<uint8_t>* out, const PngEncodeOptions& options,
                   int bandThreads);

}  // namespace gfx::codec_detail
