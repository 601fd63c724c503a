// Banded PNG image data: each band's rows are filtered (per row the filter
// with the least sum of absolute values, as libpng chooses among all five)
// and deflated as raw deflate ending on a sync flush (the last band on
// finish), so the bands laid end to end make one deflate stream; the zlib
// header goes before them and the Adler-32 of all the filtered bytes, combined
// from the bands' own, after. A band's first row is filtered against the row
// before it, which the band carries. Dictionaries do not cross bands: files
// come out a little larger than one stream's.
#include "gfx/codec_png_bands.h"

#include <zlib.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace gfx::codec_detail {
namespace {

// Bands whose rows are given but not yet compressed, per thread: bounds the
// raw rows held when drawing runs ahead of the encoding.
constexpr int kPngBandsQueuedPerThread = 2;
// Largest IDAT chunk written.
constexpr size_t kPngBandsIdatBytes = size_t(1) << 16;

struct PngBand {
  std::vector<uint8_t> raw;  // the row before the band (zeros for the first), then its rows
  int rows = 0;
  bool last = false;
  std::vector<uint8_t> deflated;
  uLong adler = 1;
  size_t filteredBytes = 0;
  bool ok = false;
  bool done = false;
};

inline uint32_t png_bands_abs(uint8_t v) { return v < 128 ? v : 256u - v; }

inline uint8_t png_bands_paeth(int a, int b, int c) {
  const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
  if (pa <= pb && pa <= pc) return uint8_t(a);
  return uint8_t(pb <= pc ? b : c);
}

// The byte a filter predicts from the left (a), upper (b) and upper-left (c)
// bytes, for filter types 1 to 4.
inline uint8_t png_bands_predict(int type, int a, int b, int c) {
  switch (type) {
    case 1: return uint8_t(a);
    case 2: return uint8_t(b);
    case 3: return uint8_t((a + b) >> 1);
    default: return png_bands_paeth(a, b, c);
  }
}

#if defined(__SSE2__)
// Sixteen bytes at a time: the predictions of filters 1 to 4 (Paeth in
// 16-bit lanes, its ties broken as the scalar form breaks them).
struct PngBandsLanes {
  __m128i x, a, b, c;
  PngBandsLanes(const uint8_t* cur, const uint8_t* prior, size_t i, size_t bpp)
      : x(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cur + i))),
        a(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cur + i - bpp))),
        b(_mm_loadu_si128(reinterpret_cast<const __m128i*>(prior + i))),
        c(_mm_loadu_si128(reinterpret_cast<const __m128i*>(prior + i - bpp))) {}
  __m128i average() const {
    return _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1)));
  }
  static __m128i paeth_half(__m128i a, __m128i b, __m128i c) {
    const __m128i zero = _mm_setzero_si128();
    auto abs16 = [&](__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(zero, v)); };
    const __m128i bc = _mm_sub_epi16(b, c), ac = _mm_sub_epi16(a, c);
    const __m128i pa = abs16(bc), pb = abs16(ac), pc = abs16(_mm_add_epi16(bc, ac));
    const __m128i pickA = _mm_andnot_si128(_mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc)),
                                           _mm_set1_epi16(-1));
    const __m128i pickB = _mm_andnot_si128(_mm_cmpgt_epi16(pb, pc), _mm_set1_epi16(-1));
    const __m128i bOrC = _mm_or_si128(_mm_and_si128(pickB, b), _mm_andnot_si128(pickB, c));
    return _mm_or_si128(_mm_and_si128(pickA, a), _mm_andnot_si128(pickA, bOrC));
  }
  __m128i paeth() const {
    const __m128i zero = _mm_setzero_si128();
    const __m128i lo = paeth_half(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero), _mm_unpacklo_epi8(c, zero));
    const __m128i hi = paeth_half(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero), _mm_unpackhi_epi8(c, zero));
    return _mm_packus_epi16(lo, hi);
  }
  __m128i predicted(int type) const {
    switch (type) {
      case 1: return a;
      case 2: return b;
      case 3: return average();
      default: return paeth();
    }
  }
};

// The sum of the bytes of d taken as signed magnitudes (v and 256 - v).
inline __m128i png_bands_magnitudes(__m128i d) {
  return _mm_sad_epu8(_mm_min_epu8(d, _mm_sub_epi8(_mm_setzero_si128(), d)), _mm_setzero_si128());
}

inline uint64_t png_bands_total(__m128i v) {
  return uint64_t(_mm_cvtsi128_si64(v)) + uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(v, v)));
}
#endif

// Filters one row into out (its filter type byte, then the bytes). Chosen,
// the filter is the one with the least sum of the bytes' magnitudes, the
// lowest type on a tie.
void png_bands_filter_row(const uint8_t* cur, const uint8_t* prior, size_t n, size_t bpp, bool choose,
                          uint8_t* out) {
  const size_t head = std::min(bpp, n);
  // Bytes from `head` on are done sixteen at a time up to `tail`, the rest
  // one at a time.
  size_t tail = head;
#if defined(__SSE2__)
  if (n >= head + 16) tail = head + (n - head) / 16 * 16;
#endif
  int type = 0;
  if (choose) {
    uint64_t s[5] = {0, 0, 0, 0, 0};
    for (size_t i = 0; i < head; ++i) {
      const int x = cur[i], b = prior[i];
      s[0] += png_bands_abs(uint8_t(x));
      s[1] += png_bands_abs(uint8_t(x));
      s[2] += png_bands_abs(uint8_t(x - b));
      s[3] += png_bands_abs(uint8_t(x - (b >> 1)));
      s[4] += png_bands_abs(uint8_t(x - b));  // Paeth of (0, b, 0) is b
    }
#if defined(__SSE2__)
    __m128i v[5] = {_mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128(),
                    _mm_setzero_si128()};
    for (size_t i = head; i < tail; i += 16) {
      const PngBandsLanes l(cur, prior, i, bpp);
      v[0] = _mm_add_epi64(v[0], png_bands_magnitudes(l.x));
      v[1] = _mm_add_epi64(v[1], png_bands_magnitudes(_mm_sub_epi8(l.x, l.a)));
      v[2] = _mm_add_epi64(v[2], png_bands_magnitudes(_mm_sub_epi8(l.x, l.b)));
      v[3] = _mm_add_epi64(v[3], png_bands_magnitudes(_mm_sub_epi8(l.x, l.average())));
      v[4] = _mm_add_epi64(v[4], png_bands_magnitudes(_mm_sub_epi8(l.x, l.paeth())));
    }
    for (int t = 0; t < 5; ++t) s[t] += png_bands_total(v[t]);
#endif
    for (size_t i = tail; i < n; ++i) {
      const int x = cur[i], a = cur[i - bpp], b = prior[i], c = prior[i - bpp];
      s[0] += png_bands_abs(uint8_t(x));
      for (int t = 1; t < 5; ++t) s[t] += png_bands_abs(uint8_t(x - png_bands_predict(t, a, b, c)));
    }
    for (int t = 1; t < 5; ++t)
      if (s[t] < s[type]) type = t;
  }
  out[0] = uint8_t(type);
  uint8_t* d = out + 1;
  if (type == 0) {
    std::memcpy(d, cur, n);
    return;
  }
  for (size_t i = 0; i < head; ++i) d[i] = uint8_t(cur[i] - png_bands_predict(type, 0, prior[i], 0));
#if defined(__SSE2__)
  for (size_t i = head; i < tail; i += 16) {
    const PngBandsLanes l(cur, prior, i, bpp);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_sub_epi8(l.x, l.predicted(type)));
  }
#endif
  for (size_t i = tail; i < n; ++i)
    d[i] = uint8_t(cur[i] - png_bands_predict(type, cur[i - bpp], prior[i], prior[i - bpp]));
}

// Filters and deflates one band; frees its raw rows.
void png_bands_encode(PngBand& band, size_t stride, size_t bpp, int level, bool filterRows) {
  const size_t line = stride + 1;
  std::vector<uint8_t> filtered;
  try {
    filtered.resize(line * size_t(band.rows));
  } catch (const std::bad_alloc&) {
    return;
  }
  for (int r = 0; r < band.rows; ++r)
    png_bands_filter_row(band.raw.data() + stride * size_t(r + 1), band.raw.data() + stride * size_t(r), stride, bpp,
                         filterRows, filtered.data() + line * size_t(r));
  std::vector<uint8_t>().swap(band.raw);
  band.filteredBytes = filtered.size();
  band.adler = adler32_z(adler32_z(0, nullptr, 0), filtered.data(), filtered.size());
  z_stream z{};
  // The window and strategy libpng takes for filtered rows (Z_FILTERED) and
  // for unfiltered ones.
  if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, filterRows ? Z_FILTERED : Z_DEFAULT_STRATEGY) != Z_OK) return;
  bool ok = true;
  try {
    // Room for all of it at once (a sync flush adds an empty stored block),
    // so each band is deflated in one call.
    band.deflated.resize(deflateBound(&z, uLong(filtered.size())) + 64);
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  const int flush = band.last ? Z_FINISH : Z_SYNC_FLUSH;
  size_t in = 0, outPos = 0;
  while (ok) {
    const size_t give = std::min<size_t>(filtered.size() - in, 1u << 30);
    z.next_in = filtered.data() + in;
    z.avail_in = uInt(give);
    if (outPos == band.deflated.size()) band.deflated.resize(band.deflated.size() * 2);
    const size_t room = std::min<size_t>(band.deflated.size() - outPos, 1u << 30);
    z.next_out = band.deflated.data() + outPos;
    z.avail_out = uInt(room);
    const bool lastInput = in + give == filtered.size();
    const int rc = deflate(&z, lastInput ? flush : Z_NO_FLUSH);
    in += give - z.avail_in;
    outPos += room - z.avail_out;
    if (rc == Z_STREAM_END) break;
    if (rc != Z_OK && rc != Z_BUF_ERROR) ok = false;
    // A sync flush is complete once input is used up and output room is left.
    if (ok && flush == Z_SYNC_FLUSH && lastInput && z.avail_in == 0 && z.avail_out > 0) break;
  }
  deflateEnd(&z);
  if (!ok) {
    std::vector<uint8_t>().swap(band.deflated);
    return;
  }
  band.deflated.resize(outPos);
  band.deflated.shrink_to_fit();  // held until the file is put together
  band.ok = true;
}

void png_bands_put32(std::vector<uint8_t>* out, uint32_t v) {
  const uint8_t b[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
  out->insert(out->end(), b, b + 4);
}

void png_bands_chunk(std::vector<uint8_t>* out, const char type[4], const uint8_t* data, size_t n) {
  png_bands_put32(out, uint32_t(n));
  const size_t at = out->size();
  out->insert(out->end(), type, type + 4);
  if (n) out->insert(out->end(), data, data + n);
  png_bands_put32(out, uint32_t(crc32_z(0, out->data() + at, n + 4)));
}

}  // namespace

// Measured on noisy pictures at level 6: two bands of 128 x 256 RGB (96 KB)
// take as long as libpng alone (starting the threads costs about 0.2 ms); at
// 256 x 256 (192 KB) the bands take 0.8 of libpng's time, and at a page of
// 1275 x 1650 0.4.
bool pngBandsPay(int width, int height, int channels) {
  if (width <= 0 || height <= 0 || channels <= 0) return false;
  return height >= 2 * kPngBandRows && uint64_t(width) * uint64_t(height) * uint64_t(channels) >= (uint64_t(3) << 16);
}

int pngBandThreads() {
  const unsigned n = std::thread::hardware_concurrency();
  return int(std::clamp(n, 1u, 4u));
}

struct PngBandEncoder::Impl {
  int width = 0, height = 0, channels = 0;
  size_t stride = 0;
  int level = 6;
  bool filterRows = true;
  int threads = 1;
  int given = 0;
  std::vector<std::unique_ptr<PngBand>> bands;  // in order; the last one may still be filling
  int filling = 0;                              // rows given to the last band
  std::vector<uint8_t> spare;  // the last row of the band handed over last

  std::mutex mutex;
  std::condition_variable changed;
  std::deque<PngBand*> queue;
  int pending = 0;  // bands handed over and not yet done
  bool stop = false;
  std::vector<std::thread> workers;

  void work() {
    for (;;) {
      PngBand* band = nullptr;
      {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return stop || !queue.empty(); });
        if (queue.empty()) return;
        band = queue.front();
        queue.pop_front();
      }
      png_bands_encode(*band, stride, size_t(channels), level, filterRows);
      {
        std::lock_guard<std::mutex> lock(mutex);
        band->done = true;
        --pending;
      }
      changed.notify_all();
    }
  }

  void submit(PngBand* band) {
    if (threads <= 1) {
      png_bands_encode(*band, stride, size_t(channels), level, filterRows);
      band->done = true;
      return;
    }
    std::unique_lock<std::mutex> lock(mutex);
    if (int(workers.size()) < threads && int(workers.size()) <= pending) {
      try {
        workers.emplace_back([this] { work(); });
      } catch (const std::system_error&) {
      }
    }
    if (workers.empty()) {  // no thread could start: encode here
      lock.unlock();
      png_bands_encode(*band, stride, size_t(channels), level, filterRows);
      band->done = true;
      return;
    }
    changed.wait(lock, [&] { return pending < threads * kPngBandsQueuedPerThread; });
    queue.push_back(band);
    ++pending;
    lock.unlock();
    changed.notify_all();
  }

  void joinWorkers() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      stop = true;
    }
    changed.notify_all();
    for (std::thread& t : workers) t.join();
    workers.clear();
  }
};

PngBandEncoder::PngBandEncoder(int width, int height, int channels, int zlibLevel, bool filterRows, int threads)
    : impl_(std::make_unique<Impl>()) {
  Impl& m = *impl_;
  m.width = std::max(width, 0);
  m.height = std::max(height, 0);
  m.channels = std::clamp(channels, 1, 4);
  m.stride = size_t(m.width) * size_t(m.channels);
  m.level = std::clamp(zlibLevel, 0, 9);
  m.filterRows = filterRows;
  m.threads = threads > 0 ? threads : pngBandThreads();
}

PngBandEncoder::~PngBandEncoder() { impl_->joinWorkers(); }

uint8_t* PngBandEncoder::beginRow() {
  Impl& m = *impl_;
  if (m.given >= m.height) return nullptr;
  if (m.bands.empty() || m.filling == m.bands.back()->rows) {
    auto band = std::make_unique<PngBand>();
    band->rows = std::min(kPngBandRows, m.height - m.given);
    band->last = m.given + band->rows == m.height;
    band->raw.assign(m.stride * size_t(band->rows + 1), 0);
    if (m.given > 0) {  // the row before: the previous band's last, kept aside
      std::memcpy(band->raw.data(), m.spare.data(), m.stride);
    }
    m.bands.push_back(std::move(band));
    m.filling = 0;
  }
  return m.bands.back()->raw.data() + m.stride * size_t(m.filling + 1);
}

void PngBandEncoder::endRow() {
  Impl& m = *impl_;
  if (m.given >= m.height || m.bands.empty()) return;
  ++m.given;
  PngBand& band = *m.bands.back();
  if (++m.filling == band.rows) {
    m.spare.assign(band.raw.end() - std::ptrdiff_t(m.stride), band.raw.end());
    m.submit(&band);
  }
}

int PngBandEncoder::rowsGiven() const { return impl_->given; }

bool PngBandEncoder::finish(std::vector<uint8_t>* out) {
  Impl& m = *impl_;
  if (!out || m.given != m.height || m.height == 0) return false;
  {
    std::unique_lock<std::mutex> lock(m.mutex);
    m.changed.wait(lock, [&] { return m.pending == 0; });
  }
  m.joinWorkers();
  size_t total = 6;
  for (const auto& b : m.bands) {
    if (!b->done || !b->ok) return false;
    total += b->deflated.size();
  }
  std::vector<uint8_t> stream;
  stream.reserve(total);
  // CMF: deflate with a 32K window; FLG: the level's class, then the check bits.
  const int levelClass = m.level <= 1 ? 0 : m.level <= 5 ? 1 : m.level == 6 ? 2 : 3;
  const unsigned cmf = 0x78, flg0 = unsigned(levelClass) << 6;
  stream.push_back(uint8_t(cmf));
  stream.push_back(uint8_t(flg0 + (31 - (cmf * 256 + flg0) % 31) % 31));
  uLong adler = adler32_z(0, nullptr, 0);
  for (auto& b : m.bands) {
    stream.insert(stream.end(), b->deflated.begin(), b->deflated.end());
    adler = adler32_combine(adler, b->adler, z_off_t(b->filteredBytes));
    std::vector<uint8_t>().swap(b->deflated);
  }
  png_bands_put32(&stream, uint32_t(adler));
  for (size_t at = 0; at < stream.size(); at += kPngBandsIdatBytes)
    png_bands_chunk(out, "IDAT", stream.data() + at, std::min(kPngBandsIdatBytes, stream.size() - at));
  png_bands_chunk(out, "IEND", nullptr, 0);
  return true;
}

}  // namespace gfx::codec_detail
