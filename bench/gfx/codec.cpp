// Image decoding and encoding, and glyph outline extraction.
#include <benchmark/benchmark.h>

#include <cmath>

#include "gfx/codec.h"
#include "gfx/glyph_run.h"
#include "gfx/typeface.h"

using namespace gfx;

namespace {

// A photo-like 8-bit picture: smooth gradients with some texture, opaque.
std::vector<uint32_t> picture(int w, int h) {
  // The cast comes first so that the product is computed as size_t and not as int.
  std::vector<uint32_t> px(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double t = std::sin(x * 0.05) * std::cos(y * 0.03);
      // Red stays between 7 and 247, as t lies within -1 and 1. Blue adds a texture of 0 to 15 to
      // its gradient and is cut to one byte, so near the bottom it can wrap: 254 + 15 = 269
      // becomes 13. Without the mask the carry would run into green.
      uint32_t r = static_cast<uint32_t>(127 + 120 * t), g = static_cast<uint32_t>(x * 255 / w),
               b = static_cast<uint32_t>((y * 255 / h + ((x * 7) ^ (y * 3)) % 16) & 0xFF);
      px[static_cast<size_t>(y) * w + x] = 0xFF000000u | r << 16 | g << 8 | b;
    }
  return px;
}

// Makes the compressed input for the decoders from picture(). A format without a case leaves the
// vector empty, so a new decode benchmark needs its case here first.
DataRef encoded(EncodedFormat f, int w, int h) {
  auto px = picture(w, h);
  // The last value is the row length in bytes, four per pixel. The view only points into px, which
  // must outlive the encoding.
  PixmapView v{px.data(), w, h, static_cast<size_t>(w) * 4};
  std::vector<uint8_t> out;
  switch (f) {
    case EncodedFormat::PNG: encodePNG(v, &out); break;
    case EncodedFormat::JPEG: encodeJPEG(v, &out, {90}); break;
    case EncodedFormat::WebP: encodeWebP(v, &out, {80, false}); break;
    default: break;
  }
  return Data::MakeFromVector(std::move(out));
}

void decodeBench(benchmark::State& state, EncodedFormat f) {
  // The height follows from the width at 4:3, so 1024 gives 768.
  const int w = static_cast<int>(state.range(0)), h = w * 3 / 4;
  DataRef data = encoded(f, w, h);
  std::vector<uint32_t> dst(static_cast<size_t>(w) * h);
  for (auto _ : state) {
    // A new codec for each pass, so reading the header is timed along with the pixels. The
    // compressed data and the target buffer are made once, outside the loop.
    auto codec = Codec::MakeFromData(data);
    benchmark::DoNotOptimize(codec->decode(dst.data(), static_cast<size_t>(w) * 4));
  }
  state.SetItemsProcessed(state.iterations() * w * h);  // pixels
  // The compressed size goes beside the time, since decoding cost depends on it as well as on the
  // pixel count.
  state.counters["bytes"] = static_cast<double>(data->size());
}

}  // namespace

static void BM_DecodePNG(benchmark::State& s) { decodeBench(s, EncodedFormat::PNG); }
static void BM_DecodeJPEG(benchmark::State& s) { decodeBench(s, EncodedFormat::JPEG); }
static void BM_DecodeWebP(benchmark::State& s) { decodeBench(s, EncodedFormat::WebP); }
BENCHMARK(BM_DecodePNG)->Arg(1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeJPEG)->Arg(1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeWebP)->Arg(1024)->Unit(benchmark::kMillisecond);

// Header only: what making an encoded image costs before anything is drawn.
static void BM_ImageFromEncodedHeaderOnly(benchmark::State& state) {
  // Encoding happens once here, outside the timing.
  DataRef data = encoded(EncodedFormat::JPEG, 1024, 768);
  for (auto _ : state) benchmark::DoNotOptimize(Image::MakeFromEncoded(data));
}
BENCHMARK(BM_ImageFromEncodedHeaderOnly);

static void BM_EncodePNG(benchmark::State& state) {
  auto px = picture(1024, 768);
  std::vector<uint8_t> out;
  // 4096 is the row length in bytes, 1024 pixels of four bytes; it has to change along with the
  // width.
  for (auto _ : state) encodePNG({px.data(), 1024, 768, 4096}, &out);
  state.SetItemsProcessed(state.iterations() * 1024 * 768);
}
BENCHMARK(BM_EncodePNG)->Unit(benchmark::kMillisecond);

static void BM_EncodeJPEG(benchmark::State& state) {
  auto px = picture(1024, 768);
  std::vector<uint8_t> out;
  // Takes the same setting, 90, as encoded() uses for the JPEG decode benchmark, so both concern
  // the same kind of file.
  for (auto _ : state) encodeJPEG({px.data(), 1024, 768, 4096}, &out, {90});
  state.SetItemsProcessed(state.iterations() * 1024 * 768);
}
BENCHMARK(BM_EncodeJPEG)->Unit(benchmark::kMillisecond);

namespace {
// Indexed by the benchmark argument: 0 is the TrueType font, 1 the CFF one.
const char* kFonts[] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                        "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf"};
}

// Cold outlines: a fresh typeface each time, every printable ASCII glyph read
// from the font program (TrueType quadratics, CFF cubics).
static void BM_GlyphOutlinesCold(benchmark::State& state) {
  // The file is read once, before the loop, so disk access is not timed.
  DataRef font = Data::MakeFromFileName(kFonts[state.range(0)]);
  if (!font) {
    // A machine without the font reports this benchmark as skipped with an error, and the other
    // benchmarks still run.
    state.SkipWithError("font not installed");
    return;
  }
  for (auto _ : state) {
    TypefaceRef tf = Typeface::MakeFromData(font);
    // From 0x21 to 0x7E, which is 94 glyphs; the space at 0x20 is left out.
    for (uint32_t c = 0x21; c < 0x7F; ++c) benchmark::DoNotOptimize(tf->glyphOutline(tf->charToGlyph(c)));
  }
  state.SetItemsProcessed(state.iterations() * (0x7F - 0x21));  // glyphs
}
BENCHMARK(BM_GlyphOutlinesCold)->Arg(0)->Arg(1);

// Warm: the path of a 100-glyph run once outlines are cached (what each draw pays).
static void BM_GlyphRunPathWarm(benchmark::State& state) {
  // One typeface serves the whole loop, unlike in the cold benchmark, so outlines cached by an
  // early pass are there for the later ones.
  TypefaceRef tf = Typeface::MakeFromFile(kFonts[0]);
  if (!tf) {
    state.SkipWithError("font not installed");
    return;
  }
  GlyphRun run{tf, 12, {}, {}};
  double x = 0;
  for (int i = 0; i < 100; ++i) {
    // The letters cycle from a to z, so the 100 glyphs need only 26 different outlines.
    uint16_t g = tf->charToGlyph(static_cast<uint32_t>('a' + i % 26));
    run.glyphs.push_back(g);
    run.positions.push_back({x, 0});
    // The advance is asked for at the run's own size, 12, so the glyphs stand side by side as in
    // set text.
    x += tf->glyphAdvance(g, 12);
  }
  for (auto _ : state) benchmark::DoNotOptimize(glyphRunPath(run));
  state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_GlyphRunPathWarm);
