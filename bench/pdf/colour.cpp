// CMYK pixel runs to display RGB (through the profile table and through the
// naive formula) and a PostScript calculator function, beside mutool drawing
// a page that holds a 10-megapixel CMYK image (against the page without it).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench/pdf/peer_tools.h"
#include "pdf/colour/display_converter.h"
#include "pdf/colour/function.h"
#include "tests/pdf/pdf_test_util.h"

namespace {

// Times the in-process colour code against an external mutool run. One generated image feeds both
// the converter benchmarks and the PDF page mutool draws, so both sides work on the same pixels.
// It is built on first use, which every benchmark here that needs it reaches before its timed
// loop, and is then kept until the process ends.
constexpr int kSide = 3163;  // 3163 x 3163 = 10,004,569 pixels

// A photograph-like CMYK image: smooth ramps with a little noise, so that
// neighbouring pixels differ.
const std::vector<uint8_t>& cmyk_image()
{
    static const std::vector<uint8_t> pixels = [] {
        std::vector<uint8_t> p(static_cast<size_t>(kSide) * kSide * 4);
        uint32_t seed = 12345;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                // The fixed seed and unsigned arithmetic, which wraps modulo 2^32, give the same
                // pixels on every run.
                seed = seed * 1664525u + 1013904223u;
                const size_t i = (static_cast<size_t>(y) * kSide + x) * 4;
                // Multiplying first matters: x / kSide alone is 0 in integers. The last column
                // gives 3162 * 255 / 3163 = 254.
                p[i] = static_cast<uint8_t>(x * 255 / kSide);
                p[i + 1] = static_cast<uint8_t>(y * 255 / kSide);
                // x + y reaches 6324, so the factor is 127: the maximum is then 253, where 255
                // would give 509 and wrap in the byte.
                p[i + 2] = static_cast<uint8_t>((x + y) * 127 / kSide);
                p[i + 3] = static_cast<uint8_t>((seed >> 24) & 63);
            }
        return p;
    }();
    return pixels;
}

void convert_pixels(benchmark::State& state, colr::CmykSource source)
{
    const std::vector<uint8_t>& src = cmyk_image();
    std::vector<uint8_t> dst(src.size());
    // Built once outside the loop, like dst, so that neither construction nor allocation counts
    // towards the conversion time.
    colr::DisplayConverter converter(source);
    const size_t count = src.size() / 4;
    for (auto _ : state) {
        converter.convert_cmyk_pixels(src.data(), count, dst.data(), nullptr, 0);
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(count));
}

void BM_CmykPixels10MThroughProfile(benchmark::State& state) { convert_pixels(state, colr::CmykSource::GenericProfile); }
void BM_CmykPixels10MNaiveFormula(benchmark::State& state) { convert_pixels(state, colr::CmykSource::Formula); }

// The page with the image drawn 1:1 at 72 dpi, or the same page empty.
std::string image_page(bool with_image)
{
    const std::string side = std::to_string(kSide);
    const std::vector<uint8_t>& px = cmyk_image();
    // Object 5, the uncompressed image, is in both variants; only the content stream differs. The
    // two files are thus nearly equal in size, and the difference in time comes from drawing the
    // image.
    std::vector<std::string> objs = {
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + side + " " + side +
            "] /Contents 4 0 R /Resources << /XObject << /Im 5 0 R >> >> >>",
        pdftest::stream_obj("", with_image ? "q " + side + " 0 0 " + side + " 0 0 cm /Im Do Q" : ""),
        pdftest::stream_obj("/Type /XObject /Subtype /Image /Width " + side + " /Height " + side +
                                " /ColorSpace /DeviceCMYK /BitsPerComponent 8",
                            std::string(px.begin(), px.end())),
    };
    return pdftest::raw_pdf(objs);
}

void BM_MutoolDrawCmykImagePage(benchmark::State& state)
{
    const bool with = state.range(0) != 0;
    const std::string path = benchpeer::temp_file(with ? "cmyk-image.pdf" : "cmyk-empty.pdf", image_page(with));
    // Read after the file is written and just before the loop, so that the difference below covers
    // the mutool runs alone.
    const double cpu = benchpeer::children_cpu_seconds();
    for (auto _ : state)
        if (!benchpeer::run({"mutool", "draw", "-q", "-r", "72", "-c", "rgb", "-o", "/dev/null", "-F", "pnm", path}))
            state.SkipWithError("mutool did not run");
    state.counters["mutool_cpu_ms"] = benchmark::Counter(
        (benchpeer::children_cpu_seconds() - cpu) * 1000 / static_cast<double>(state.iterations()));
}

void BM_Type4Function1M(benchmark::State& state)
{
    // A tint transform of the usual shape: one tint to four CMYK inks.
    colr::FnSpec spec;
    spec.type = 4;
    spec.domain = {0, 1};
    spec.range = {0, 1, 0, 1, 0, 1, 0, 1};
    // Leaves 0.1t, 0.85t, 0.2t and 0 on the stack, one for each pair in range: t = 0.5 gives 0.05,
    // 0.425, 0.1, 0. Only t = 0 takes the second branch.
    spec.program = "{ dup 0.1 mul exch dup 0.85 mul exch dup 0 gt { 0.2 mul } { pop 0 } ifelse 0 }";
    colr::PreparedFn fn(spec);
    double out[4];
    for (auto _ : state) {
        for (int i = 0; i < 1000000; ++i) {
            // Steps through 1,000 tints from 0 to 1 inclusive, since i % 1000 ends at 999.
            const double t = (i % 1000) / 999.0;
            fn.eval(&t, out);
        }
        benchmark::DoNotOptimize(out[2]);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 1000000);
}

BENCHMARK(BM_CmykPixels10MThroughProfile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CmykPixels10MNaiveFormula)->Unit(benchmark::kMillisecond);
// The work happens in a child process, so wall time has to drive the iteration count; this
// process's own CPU time would show little of it.
BENCHMARK(BM_MutoolDrawCmykImagePage)->Arg(1)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Type4Function1M)->Unit(benchmark::kMillisecond);

}  // namespace
