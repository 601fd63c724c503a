// Drawing whole pages at 150 dpi, opened cold each time, beside `mutool draw`
// of the same file in the same loop: a text-heavy page, an image-heavy page,
// a vector-heavy page (100,000 path operators) and a page of shadings and
// soft masks. Counters: our CPU per page, mutool's, and their ratio.

#include <benchmark/benchmark.h>

#include <time.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "bench/pdf/peer_tools.h"
#include "gfx/color.h"
#include "gfx/surface.h"
#include "pdf/core/doc.h"
#include "pdf/render/render.h"
#include "tests/pdf/pdf_test_util.h"

namespace {

// Builds four one-page PDFs in memory and measures the CPU time of drawing each one, first with
// the linked renderer and then with mutool. The benchmark's argument picks the page; its bytes are
// opened directly for our side and written to a temporary file for mutool. Our CPU comes from this
// process's clock and mutool's from the usage of finished children, so neither sum contains the
// other. The resolution is stated twice, here and as "150" in the mutool arguments, and both must
// change together for the comparison to hold.
constexpr double kRenderDpi = 150;

std::string num(double v)
{
    // The largest value passed here is a path coordinate, 20 + 749 + 7 = 776.00, far below 32
    // bytes; snprintf would cut a longer text short rather than write past the end.
    char b[32];
    std::snprintf(b, sizeof b, "%.2f", v);
    return b;
}

// A letter page: objects 1 catalog, 2 pages, 3 page, 4 content, then `more` from 5.
std::string letter_page(const std::string& content, const std::string& resources, const std::vector<std::string>& more)
{
    std::vector<std::string> objs = {
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources " + resources + " >>",
        pdftest::stream_obj("", content)};
    // A position in this list becomes an object number, so the references in a caller's resources
    // (/F0 5 0 R, /F1 6 0 R) must follow the order of its `more` entries.
    objs.insert(objs.end(), more.begin(), more.end());
    return pdftest::raw_pdf(objs);
}

// 66 lines of about 95 characters in three standard fonts (about 6,000 glyphs).
std::string render_text_page()
{
    static const char* words[] = {"render", "page", "glyph", "of", "the", "quick", "brown", "fox", "jumps",
                                  "over", "lazy", "dogs", "and", "types", "text", "with", "kerning", "widths"};
    // The ' operator moves down by the leading (10 TL) before it shows a line, so the 66 baselines
    // run from 750 down to 100.
    std::string content = "BT 10 TL 36 760 Td ";
    // A fixed seed gives the same text on every run, so timings of different runs compare the same
    // page.
    uint32_t x = 12345;
    for (int line = 0; line < 66; ++line) {
        content += "/F" + std::to_string(line % 3) + " 9 Tf (";
        std::string s;
        // The length is tested before a word is added, so a line ends with 95 to 102 characters:
        // at most 94 plus "kerning" and its space.
        while (s.size() < 95) {
            x = x * 1103515245u + 12345u;
            // The high bits are used because the low bits of such a generator repeat after short
            // periods. 18 is the length of `words` and must change with it. No word holds a
            // parenthesis or backslash, so the text needs no escaping in its PDF string.
            s += words[(x >> 16) % 18];
            s += ' ';
        }
        content += s + ") ' ";
    }
    content += "ET";
    return letter_page(content, "<< /Font << /F0 5 0 R /F1 6 0 R /F2 7 0 R >> >>",
                       {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
                        "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding /WinAnsiEncoding >>",
                        "<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding >>"});
}

// Three photographs' worth of samples: two 1200 x 900 RGB images and one
// 1600 x 1200 grey image, scaled onto the page.
std::string render_image_page()
{
    // Makes an image object with 8-bit samples, row by row and with the components of a pixel side
    // by side, the layout its dictionary declares.
    auto image = [](int w, int h, int comps) {
        std::string s(static_cast<size_t>(w) * h * comps, '\0');
        size_t i = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < comps; ++c)
                    s[i++] = static_cast<char>((x * (c + 1) + y * (3 - c) + ((x ^ y) & 15)) & 255);
        return pdftest::stream_obj("/Type /XObject /Subtype /Image /Width " + std::to_string(w) + " /Height " +
                                       std::to_string(h) + " /BitsPerComponent 8 /ColorSpace " +
                                       (comps == 3 ? "/DeviceRGB" : "/DeviceGray"),
                                   s);
    };
    // Each image is drawn smaller than its samples: /A puts 1200 columns on 540 points, which is
    // 1125 pixels at 150 dpi, and /B puts 1600 columns on about 542 pixels. The renderers
    // therefore have to scale down as well as read the samples.
    return letter_page("q 540 0 0 300 36 456 cm /A Do Q q 260 0 0 195 36 236 cm /B Do Q "
                       "q 260 0 0 195 316 36 cm /C Do Q",
                       "<< /XObject << /A 5 0 R /B 6 0 R /C 7 0 R >> >>",
                       {image(1200, 900, 3), image(1600, 1200, 1), image(1200, 900, 3)});
}

// 20,000 small closed paths, filled or stroked in changing colours: 100,000
// path and painting operators.
std::string render_vector_page()
{
    std::string content;
    // A path takes at most 52 bytes, since each coordinate has at most six characters, so this
    // room also holds the 100 colour changes and the string does not grow while it is filled.
    content.reserve(20000 * 60);
    uint32_t x = 7;
    for (int i = 0; i < 20000; ++i) {
        x = x * 1103515245u + 12345u;
        // The corner lies in 20..589 by 20..769. With the largest offsets added below, the path
        // reaches 595 by 776 and stays inside the 612 x 792 page.
        const double px = 20 + (x >> 8) % 570, py = 20 + (x >> 4) % 750;
        if (i % 200 == 0)
            content += num((i % 7) / 7.0) + " " + num((i % 5) / 5.0) + " 0.5 rg ";
        // Each path is m, l, l, h and one painting operator, which makes 20,000 x 5 = 100,000. Odd
        // paths are filled and even ones stroked.
        content += num(px) + " " + num(py) + " m " + num(px + 6) + " " + num(py + 3) + " l " + num(px + 2) + " " +
                   num(py + 7) + " l h " + (i % 2 ? "f\n" : "S\n");
    }
    return letter_page(content, "<< >>", {});
}

// Axial and radial shadings, a triangle mesh, translucent fills and a
// luminosity soft mask whose group is itself a shading.
std::string render_shading_page()
{
    // With /N 1 the colour runs in a straight line from C0 to C1; halfway it is 0.5 0.25 0.5.
    const std::string fn_rgb = "<< /FunctionType 2 /Domain [0 1] /C0 [1 0.2 0] /C1 [0 0.3 1] /N 1 >>";
    const std::string mesh = [] {
        // Type 4, 8-bit flags, 16-bit coordinates, 8-bit colour components.
        std::string d;
        // Mesh coordinates are stored high byte first: 60000 becomes the bytes 234 and 96.
        auto put16 = [&](int v) {
            d += static_cast<char>(v >> 8);
            d += static_cast<char>(v & 255);
        };
        // Two triangles that share a diagonal and make a square. /Decode maps 0..65535 to 0..250,
        // so 60000 lands at about 229 points.
        const int pts[6][5] = {{0, 0, 255, 0, 0}, {60000, 0, 0, 255, 0}, {0, 60000, 0, 0, 255},
                               {60000, 0, 0, 255, 0}, {60000, 60000, 255, 255, 0}, {0, 60000, 0, 0, 255}};
        for (const auto& p : pts) {
            // Flag 0 starts a new triangle, so each three vertices stand alone. A vertex is 1 + 2
            // + 2 + 3 = 8 bytes, which must agree with the bit widths in the dictionary below.
            d += '\0';
            put16(p[0]);
            put16(p[1]);
            d += static_cast<char>(p[2]);
            d += static_cast<char>(p[3]);
            d += static_cast<char>(p[4]);
        }
        return pdftest::stream_obj("/ShadingType 4 /ColorSpace /DeviceRGB /BitsPerCoordinate 16 "
                                   "/BitsPerComponent 8 /BitsPerFlag 8 /Decode [0 250 0 250 0 1 0 1 0 1]",
                                   d);
    }();
    // The extra objects are 5 axial, 6 radial, 7 mesh, 8 mask state, 9 mask group, 10
    // half-transparent state and 11 the group's grey shading. Inserting one in between shifts the
    // later numbers and breaks these references. Each q ... Q pair keeps its clip, matrix or
    // graphics state from reaching the next drawing.
    return letter_page(
        "q 36 420 540 336 re W n /Ax sh Q "
        "q 36 36 260 360 re W n /Ra sh Q "
        "q 1 0 0 1 316 100 cm /Me sh Q "
        "q /Mask gs 0 0 0.6 rg 36 36 540 720 re f Q "
        "q /Half gs 1 0 0 rg 100 300 400 200 re f 0 1 0 rg 200 200 200 400 re f Q",
        "<< /Shading << /Ax 5 0 R /Ra 6 0 R /Me 7 0 R >> /ExtGState << /Mask 8 0 R /Half 10 0 R >> >>",
        {"<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [36 0 576 0] /Function " + fn_rgb +
             " /Extend [true true] >>",
         "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [166 216 10 166 216 180] /Function " + fn_rgb +
             " /Extend [false true] >>",
         mesh, "<< /SMask << /S /Luminosity /G 9 0 R >> >>",
         pdftest::stream_obj("/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Group << /S /Transparency /CS "
                             "/DeviceGray >> /Resources << /Shading << /G 11 0 R >> >>",
                             "/G sh"),
         "<< /ca 0.5 /BM /Multiply >>",
         "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 0 792] /Function << /FunctionType 2 /Domain "
         "[0 1] /C0 [0] /C1 [1] /N 1 >> >>"});
}

const std::string& page_file(int which)
{
    // Built on the first call, which the benchmark makes before its loop, so generating the pages
    // is not timed. The order must match `names` in the benchmark.
    static const std::vector<std::string> files = {render_text_page(), render_image_page(), render_vector_page(), render_shading_page()};
    return files[static_cast<size_t>(which)];
}

// Counts the CPU time of all threads of this process but not of its children, so a mutool run does
// not add to it.
double render_process_cpu_seconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// One iteration: our renderer opens and draws the page, then mutool draws the
// same file (outside the timed part); CPU of each is summed apart.
void BM_RenderPageBesideMutool(benchmark::State& state)
{
    static const char* names[] = {"text", "images", "vectors", "shadings"};
    const int which = static_cast<int>(state.range(0));
    state.SetLabel(names[which]);
    const std::string& pdf = page_file(which);
    const std::string path = benchpeer::temp_file(std::string(names[which]) + ".pdf", pdf);
    double ours = 0, peer = 0;
    uint64_t ops = 0;
    bool peer_ran = true;
    for (auto _ : state) {
        // The clock starts before the document is opened, so parsing the file is part of our cost,
        // as it is for a new mutool process.
        const double c0 = render_process_cpu_seconds();
        pdfm::Doc doc;
        if (!pdfm::Doc::open(doc, pdf, "").ok) {
            state.SkipWithError("the page did not open");
            return;
        }
        // PDF units are 1/72 inch, so the width of 612 points becomes 1275 pixels; rounding up
        // keeps a partly covered last column or row.
        const double scale = kRenderDpi / 72;
        auto surface = gfx::Surface::MakeRaster(static_cast<int>(std::ceil(612 * scale)),
                                                static_cast<int>(std::ceil(792 * scale)));
        // The pages paint no background, so translucent fills blend with this white.
        surface->getCanvas()->clear(gfx::kColorWhite);
        pdfi::RenderOptions options;
        options.scale = static_cast<float>(scale);
        pdfi::RenderStats stats;
        pdfi::render_page(doc, 0, surface->getCanvas(), options, &stats);
        ops = stats.ops_executed;
        benchmark::DoNotOptimize(surface->getPixel(100, 100));
        ours += render_process_cpu_seconds() - c0;

        state.PauseTiming();
        // Child usage grows once a child has been waited for, which run does before it returns, so
        // the difference is this one mutool run.
        const double p0 = benchpeer::children_cpu_seconds();
        // After one failure && stops further mutool runs, and the peer counters are left out below
        // because the sum would be incomplete.
        peer_ran = peer_ran && benchpeer::run({"mutool", "draw", "-q", "-r", "150", "-o", "/dev/null", "-F", "pnm", path});
        peer += benchpeer::children_cpu_seconds() - p0;
        state.ResumeTiming();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ops"] = static_cast<double>(ops);
    state.counters["ours_cpu_ms"] = ours * 1000 / n;
    if (peer_ran) {
        state.counters["mutool_cpu_ms"] = peer * 1000 / n;
        state.counters["ratio"] = peer > 0 ? ours / peer : 0;
    }
}

// The arguments 0 to 3 index both `names` and the page list without a check, so a new page needs
// an entry in each and a wider range here.
BENCHMARK(BM_RenderPageBesideMutool)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

}  // namespace
