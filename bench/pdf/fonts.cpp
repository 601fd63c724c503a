// Loading the embedded fonts of a 100-font page (35 Type 1, 35 bare CFF and
// 30 TrueType programs) and converting a standard Type 1 program to CFF,
// beside mutool drawing the same page (against the page in one standard font).

#include <benchmark/benchmark.h>

#include <dirent.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "bench/pdf/peer_tools.h"
#include "gfx/data.h"
#include "gfx/font_manager.h"
#include "gfx/typeface.h"
#include "pdf/core/doc.h"
#include "pdf/core/qpdf.h"
#include "pdf/fonts/font_cache.h"
#include "pdf/fonts/type1_cff.h"
#include "tests/pdf/pdf_test_util.h"

namespace {

// A directory that can't be opened gives an empty list, so missing font packages shrink the page
// instead of stopping the run. A name equal to the suffix alone doesn't match, because the name
// must be longer than the suffix.
std::vector<std::string> files_in(const std::string& dir, const std::string& suffix, size_t most)
{
    std::vector<std::string> out;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n.size() > suffix.size() && n.compare(n.size() - suffix.size(), suffix.size(), suffix) == 0)
                out.push_back(dir + "/" + n);
        }
        closedir(d);
    }
    // readdir returns names in no fixed order, so the sort has to come before the cut; otherwise a
    // different subset of fonts could be measured on another machine.
    std::sort(out.begin(), out.end());
    if (out.size() > most)
        out.resize(most);
    return out;
}

// Returns the file's raw bytes, or an empty string when it can't be loaded.
std::string read(const std::string& path)
{
    gfx::DataRef d = gfx::Data::MakeFromFileName(path);
    return d ? std::string(reinterpret_cast<const char*>(d->bytes()), d->size()) : std::string();
}

// The page: 100 fonts, each showing "Hello"; or, `embedded` false, the same
// text all in Helvetica.
const std::string& hundred_fonts(bool embedded)
{
    // Both variants are built together on the first call and kept for the whole process: index 0
    // shows the text in Helvetica, index 1 embeds the programs. Callers hold references into this
    // array.
    static const std::array<std::string, 2> files = [] {
        std::vector<std::pair<std::string, std::string>> programs;  // key, bytes
        for (const std::string& f : files_in("/usr/share/fonts/type1/urw-base35", ".t1", 35))
            programs.emplace_back("/FontFile", read(f));
        // The CFF table is taken out of its OpenType wrapper because /Type1C streams hold a bare
        // CFF program. A file that doesn't load still adds an entry, with empty bytes.
        for (const std::string& f : files_in("/usr/share/fonts/opentype/urw-base35", ".otf", 35)) {
            gfx::TypefaceRef tf = gfx::Typeface::MakeFromFile(f);
            std::vector<uint8_t> cff = tf ? tf->tableData(gfx::fontTableTag('C', 'F', 'F', ' ')) : std::vector<uint8_t>();
            programs.emplace_back("/FontFile3", std::string(cff.begin(), cff.end()));
        }
        std::vector<std::string> ttf = files_in("/usr/share/fonts/truetype/dejavu", ".ttf", 20);
        for (const std::string& f : files_in("/usr/share/fonts/truetype/liberation2", ".ttf", 10))
            ttf.push_back(f);
        for (const std::string& f : ttf)
            programs.emplace_back("/FontFile2", read(f));
        std::string out[2];
        for (int variant = 0; variant < 2; ++variant) {
            // Object n sits at index n - 1. The two empty slots reserve objects 3 (page) and 4
            // (contents), whose text is known only after the font loop.
            std::vector<std::string> objs = {"<< /Type /Catalog /Pages 2 0 R >>",
                                             "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", "", ""};
            std::string fonts, content = "BT ";
            for (size_t i = 0; i < programs.size(); ++i) {
                // The number the next pushed object will get. With embedding, each font pushes
                // three objects (font, descriptor, program), so the fonts are 5, 8, 11 and so on,
                // and the references to font + 1 and font + 2 rely on that push order.
                const int font = static_cast<int>(objs.size()) + 1;
                const std::string name = "/F" + std::to_string(i);
                fonts += name + " " + std::to_string(variant ? font : 5) + " 0 R ";
                // Tm sets an absolute position, so the words form a grid of five columns. For i =
                // 7, x is 10 + 2 * 110 = 230 and y is 780 - 38 = 742; for i = 99 they are 450 and
                // 58, still on the page.
                content += name + " 10 Tf 1 0 0 1 " + std::to_string(10 + (i % 5) * 110) + " " +
                           std::to_string(780 - (i / 5) * 38) + " Tm (Hello) Tj ";
                if (variant == 0) {
                    // Helvetica is pushed once, as object 5, and every font name of this variant
                    // refers to it.
                    if (i == 0)
                        objs.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
                    continue;
                }
                const auto& [key, bytes] = programs[i];
                // Bare CFF programs also go under /Type1; the stream's own /Subtype tells them
                // apart.
                const std::string subtype = key == "/FontFile2" ? "/TrueType" : "/Type1";
                objs.push_back("<< /Type /Font /Subtype " + subtype + " /BaseFont /Embedded" + std::to_string(i) +
                               " /FontDescriptor " + std::to_string(font + 1) + " 0 R >>");
                objs.push_back("<< /Type /FontDescriptor /FontName /Embedded" + std::to_string(i) +
                               " /Flags 32 /FontBBox [0 -200 1000 900] /ItalicAngle 0 /Ascent 800 /Descent -200 "
                               "/CapHeight 700 /StemV 80 " + key + " " + std::to_string(font + 2) + " 0 R >>");
                objs.push_back(pdftest::stream_obj(key == "/FontFile3" ? "/Subtype /Type1C" : "", bytes));
            }
            content += "ET";
            objs[2] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << " +
                      fonts + ">> >> >>";
            objs[3] = pdftest::stream_obj("", content);
            out[variant] = pdftest::raw_pdf(objs);
        }
        return std::array<std::string, 2>{out[0], out[1]};
    }();
    return files[embedded ? 1 : 0];
}

// Returns how many fonts of the first page got a typeface, or -1 when the file doesn't open. The
// document is local, so only process-wide caches carry over from one call to the next.
int load_all(const std::string& pdf)
{
    pdfm::Doc doc;
    if (!pdfm::Doc::open(doc, pdf, "").ok)
        return -1;
    int loaded = 0;
    for (const auto& [name, entry] : doc.rows[0].names.font) {
        auto program = pdff::font_entry_for(doc, entry.object);
        pdff::prepare_draw_typeface(*program, entry.object, &gfx::FontManager::Default());
        loaded += program->typeface != nullptr;
    }
    return loaded;
}

// First: the Type 1 conversions are not cached yet in this process.
void BM_LoadHundredEmbeddedFontsCold(benchmark::State& state)
{
    // Fetched before the loop so that building the file isn't timed.
    const std::string& pdf = hundred_fonts(true);
    gfx::FontManager::Default();  // process start-up, not font loading
    for (auto _ : state)
        state.counters["loaded"] = load_all(pdf);
}

// Later opens of documents: each Type 1 program is converted once per process.
void BM_LoadHundredEmbeddedFontsWarm(benchmark::State& state)
{
    const std::string& pdf = hundred_fonts(true);
    for (auto _ : state)
        state.counters["loaded"] = load_all(pdf);
}

// Argument 1 draws the embedded fonts, 0 the Helvetica page; the difference between the two
// approximates mutool's cost of loading the fonts.
void BM_MutoolDrawHundredFonts(benchmark::State& state)
{
    const std::string path = benchpeer::temp_file(state.range(0) ? "fonts100.pdf" : "fonts1.pdf",
                                                   hundred_fonts(state.range(0) != 0));
    // The children's CPU time is a running total, so it is read before and after the loop and the
    // difference shared out: 0.6 s over 4 iterations reports 150 ms.
    const double cpu = benchpeer::children_cpu_seconds();
    for (auto _ : state)
        if (!benchpeer::run({"mutool", "draw", "-q", "-r", "72", "-o", "/dev/null", "-F", "pnm", path}))
            state.SkipWithError("mutool did not run");
    state.counters["mutool_cpu_ms"] = benchmark::Counter(
        (benchpeer::children_cpu_seconds() - cpu) * 1000 / static_cast<double>(state.iterations()));
}

void BM_Type1ToCff(benchmark::State& state)
{
    const std::string t1 = read("/usr/share/fonts/type1/urw-base35/NimbusRoman-Regular.t1");
    for (auto _ : state) {
        pdft1::Type1Font f = pdft1::parse_type1_font(reinterpret_cast<const uint8_t*>(t1.data()), t1.size());
        if (!f.ok)
            state.SkipWithError(f.error.c_str());
        benchmark::DoNotOptimize(f.cff.data());
    }
    // Throughput counts the Type 1 input bytes, not the CFF output.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(t1.size()));
}

// Benchmarks run in registration order, so this one must stay ahead of the warm one, and with a
// single iteration, since a second would find the conversions cached.
BENCHMARK(BM_LoadHundredEmbeddedFontsCold)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadHundredEmbeddedFontsWarm)->Unit(benchmark::kMillisecond);
// The drawing happens in a child process, so wall time is used; this process's own CPU time would
// hardly register it.
BENCHMARK(BM_MutoolDrawHundredFonts)->Arg(1)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Type1ToCff)->Unit(benchmark::kMillisecond);

}  // namespace
