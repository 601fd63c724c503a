// Placing a 4,000 x 3,000 RGBA PNG on a page beside decoding it with libpng
// and compressing its samples and alpha with zlib level 9 in-process, and
// text extraction beside the peer readers in the same run: a generated file
// of 1,000 text pages and the corpus's text-heavy files, opened cold each
// time. Ours: the page runs and plain text of every page, or the glyph
// tables of every page; peers: `pdftotext` and `mutool draw -F txt` of the
// same file. Counters: CPU seconds of each, pages/s and MB/s of ours, and
// the ratios ours / pdftotext (at most 1 for the runs, 1.5 for the tables).
// One Replace Text on a page of 10,000 glyphs beside two text walks and two
// segmentations of the same page (the ratio at most 1), with the split.

#include <benchmark/benchmark.h>

#include <time.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <zlib.h>

#include "bench/pdf/peer_tools.h"
#include "gfx/codec.h"
#include "gfx/data.h"
#include "gfx/image.h"
#include "pdf/edit/insert_image.h"
#include "pdf/edit/page.h"
#include "pdf/edit/replace_text.h"
#include "pdf/core/doc.h"
#include "pdf/text/glyph_table.h"
#include "pdf/text/page_runs.h"
#include "tests/pdf/pdf_test_util.h"

namespace {

// Measures three kinds of work against a reference in the same loop: reading the text of whole
// files, placing a large PNG and replacing a word on a dense page. The inputs are generated once
// and kept in function statics, while documents are opened anew in each iteration so that no edit
// or parsed page carries over. Work inside the process is timed as differences of this clock,
// which covers all threads but no children; the external readers are measured through the usage of
// finished children. Each benchmark sums the two sides apart and reports their ratio.
double process_cpu_seconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// 1,000 pages of 60 lines of about 90 characters in two standard fonts.
const std::string& generated_file()
{
    static const std::string pdf = [] {
        static const char* words[] = {"extract", "page", "glyph", "of", "the", "quick", "brown", "fox", "jumps",
                                      "over", "lazy", "dogs", "and", "reads", "text", "with", "spacing", "widths"};
        // The second entry is a placeholder that holds object number 2 for the page tree, whose
        // list of kids is known after the loop.
        std::vector<std::string> objs = {"<< /Type /Catalog /Pages 2 0 R >>", "",
                                         "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
                                         "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding /WinAnsiEncoding >>"};
        std::string kids;
        uint32_t x = 12345;
        for (int page = 0; page < 1000; ++page) {
            // The ' operator steps down 11 points before it shows a line, so the 60 baselines run
            // from 749 to 100.
            std::string content = "BT 11 TL 40 760 Td ";
            for (int line = 0; line < 60; ++line) {
                content += "/F" + std::to_string(line % 2 + 1) + " 9 Tf (";
                std::string s;
                // Checked before a word is added, so a line has 90 to 97 characters.
                while (s.size() < 90) {
                    x = x * 1103515245u + 12345u;
                    // 18 is the number of entries in `words`; the upper bits are taken because the
                    // lower ones repeat sooner.
                    s += words[(x >> 16) % 18];
                    s += ' ';
                }
                content += s + ") ' ";
            }
            content += "ET";
            // Object numbers start at 1, so the next entry is size + 1. The first page is object 5
            // with content 6, and the last is 2003 with content 2004.
            const int n = static_cast<int>(objs.size()) + 1;
            kids += std::to_string(n) + " 0 R ";
            objs.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " + std::to_string(n + 1) +
                           " 0 R /Resources << /Font << /F1 3 0 R /F2 4 0 R >> >> >>");
            objs.push_back(pdftest::stream_obj("", content));
        }
        objs[1] = "<< /Type /Pages /Kids [" + kids + "] /Count 1000 >>";
        return pdftest::raw_pdf(objs);
    }();
    return pdf;
}

// One input in two forms: the peers are given `path`, our side opens `bytes`, and both must hold
// the same content for the ratios to mean anything.
struct Source {
    std::string name;
    std::string path;
    std::string bytes;
};

// The generated file, then the corpus's text-heavy files when present.
const std::vector<Source>& sources()
{
    static const std::vector<Source> list = [] {
        std::vector<Source> out;
        out.push_back({"generated-1000", benchpeer::temp_file("text-1000.pdf", generated_file()), generated_file()});
        const std::string corpus = std::string(VXM_SHARED_DIR) + "/corpora/pdf/";
        for (const char* name : {"pdfbox__survey.pdf", "pypdfsamples__GeoTopo-komprimiert.pdf", "pdfbox__cweb.pdf"}) {
            std::ifstream in(corpus + name, std::ios::binary);
            // A missing file is left out and the later ones move down, so an index does not always
            // mean the same file; the label shows the name that was used.
            if (!in)
                continue;
            std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            out.push_back({name, corpus + name, std::move(bytes)});
        }
        return out;
    }();
    return list;
}

// mode 0: runs and plain text; mode 1: glyph tables.
void BM_TextBesidePeers(benchmark::State& state)
{
    const int mode = static_cast<int>(state.range(0));
    const size_t which = static_cast<size_t>(state.range(1));
    // Indexes 0 to 3 are registered whatever is on disk, so those past the end of the list are
    // skipped here. The generated file, at index 0, is always there.
    if (which >= sources().size()) {
        state.SkipWithError("corpus file not present");
        return;
    }
    const Source& src = sources()[which];
    state.SetLabel(src.name + (mode == 0 ? " runs+plain text" : " glyph tables"));
    double ours = 0, poppler = 0, mupdf = 0;
    int64_t pages = 0, bytes_out = 0;
    bool peers = true;
    for (auto _ : state) {
        const double c0 = process_cpu_seconds();
        pdfm::Doc doc;
        if (!pdfm::Doc::open(doc, src.bytes, "").ok) {
            state.SkipWithError("the file did not open");
            return;
        }
        pages = static_cast<int64_t>(doc.page_order.size());
        bytes_out = 0;
        for (int64_t i = 0; i < pages; ++i) {
            // The extraction calls take a row, not a page position, so the position in page order
            // is translated first.
            const int32_t row = doc.row_at(static_cast<int32_t>(i));
            if (mode == 0) {
                const std::string text = pdft::page_plain_text(pdft::extract_page_runs(doc, row, nullptr));
                bytes_out += static_cast<int64_t>(text.size());
            } else {
                const vxm_pdftext::GlyphTable t = vxm_pdftext::build_glyph_table(doc, row);
                // In this mode the sum counts glyphs, not bytes, which is why text_bytes is
                // reported for mode 0 alone. Using the size also keeps the result in use.
                bytes_out += static_cast<int64_t>(t.glyphs.size());
            }
            // Trims parsed pages after every 64th page, so that they do not pile up over a long
            // file; 1,000 pages trim 15 times, at i = 63 up to 959. The time this takes counts as
            // ours.
            if (i % 64 == 63)
                pdfm::Doc::trim_parsed_pages(doc, uint64_t(96) << 20, 4);
        }
        ours += process_cpu_seconds() - c0;

        state.PauseTiming();
        double p0 = benchpeer::children_cpu_seconds();
        // Once either peer fails, neither is started again and all peer counters are left out,
        // since their sums would cover fewer iterations than ours.
        peers = peers && benchpeer::run({"pdftotext", "-q", "-enc", "UTF-8", src.path, "/dev/null"});
        poppler += benchpeer::children_cpu_seconds() - p0;
        p0 = benchpeer::children_cpu_seconds();
        peers = peers && benchpeer::run({"mutool", "draw", "-q", "-F", "txt", "-o", "/dev/null", src.path});
        mupdf += benchpeer::children_cpu_seconds() - p0;
        state.ResumeTiming();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["pages"] = static_cast<double>(pages);
    state.counters["ours_cpu_s"] = ours / n;
    // `pages` belongs to one iteration and `ours` to all of them, hence the factor n: 1,000 pages,
    // 2 iterations and 4 CPU seconds give 500 pages/s.
    state.counters["pages_per_s"] = ours > 0 ? static_cast<double>(pages) * n / ours : 0;
    state.counters["input_MB_per_s"] = ours > 0 ? static_cast<double>(src.bytes.size()) * n / ours / 1e6 : 0;
    if (mode == 0)
        state.counters["text_bytes"] = static_cast<double>(bytes_out);
    if (peers) {
        state.counters["pdftotext_cpu_s"] = poppler / n;
        state.counters["mutool_cpu_s"] = mupdf / n;
        state.counters["ratio_pdftotext"] = poppler > 0 ? ours / poppler : 0;
        state.counters["ratio_mutool"] = mupdf > 0 ? ours / mupdf : 0;
    }
}

// A 4,000 x 3,000 RGBA picture: gradients, noise and a translucent band.
const std::string& large_png()
{
    static const std::string file = [] {
        const int w = 4000, h = 3000;
        std::vector<uint32_t> px(size_t(w) * h);
        uint32_t x = 1;
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i) {
                x = x * 1664525u + 1013904223u;
                // Red and green rise evenly across and down the picture, from 0 to 254. Blue is
                // noise from the top four bits, in steps of 8 from 0 to 120, which keeps the
                // samples from compressing too easily.
                const uint32_t r = (i * 255 / w), g = (j * 255 / h), b = (x >> 28) * 8;
                // Rows 0 to 99 are half transparent, the next 200 opaque, and so on, so the
                // picture has an alpha channel that must be kept.
                const uint32_t a = (j / 100) % 3 == 0 ? 128 : 255;
                // Premultiplied, as the gfx pixel format stores it.
                px[size_t(j) * w + i] = a << 24 | (r * a / 255) << 16 | (g * a / 255) << 8 | (b * a / 255);
            }
        std::vector<uint8_t> out;
        // The last value is the length of a row in bytes, 4,000 pixels x 4 = 16,000.
        gfx::encodePNG({px.data(), w, h, size_t(w) * 4}, &out);
        return std::string(out.begin(), out.end());
    }();
    return file;
}

void BM_PlacePngBesideLibpngAndZlib(benchmark::State& state)
{
    const std::string& file = large_png();
    const std::string page = pdftest::raw_pdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                               "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>",
                                               pdftest::stream_obj("", "0 0 m 1 1 l S")});
    double ours = 0, peer = 0;
    for (auto _ : state) {
        // A new document for each iteration, opened while the timer is paused, so the picture
        // always goes onto the same unchanged page.
        state.PauseTiming();
        pdfm::Doc doc;
        pdfm::Doc::open(doc, page, "");
        state.ResumeTiming();
        double c0 = process_cpu_seconds();
        const pdfw::WbResult r = pdfw::insert_image_object(doc, 0, {file, 0, 0, 400, 300, ""});
        ours += process_cpu_seconds() - c0;
        if (!r.ok) {
            state.SkipWithError(r.message.c_str());
            return;
        }
        // The reference runs in this process too, so it is read from the same clock. The two
        // measured spans must not overlap, or one side's work would count for both.
        c0 = process_cpu_seconds();
        auto codec = gfx::Codec::MakeFromData(gfx::Data::MakeWithCopy(file.data(), file.size()));
        std::vector<uint32_t> px(size_t(codec->width()) * codec->height());
        // Asks for colours not multiplied by alpha, because the colour samples and the alpha are
        // compressed as separate streams.
        codec->decode(px.data(), size_t(codec->width()) * 4, gfx::AlphaType::Unpremultiplied);
        std::string rgb(px.size() * 3, '\0'), alpha(px.size(), '\0');
        for (size_t i = 0; i < px.size(); ++i) {
            // A pixel holds alpha in its top byte, then red, green and blue: 0x80102030 gives the
            // samples 10, 20, 30 and the alpha 80, all in hex.
            rgb[i * 3] = char(px[i] >> 16), rgb[i * 3 + 1] = char(px[i] >> 8), rgb[i * 3 + 2] = char(px[i]);
            alpha[i] = char(px[i] >> 24);
        }
        benchmark::DoNotOptimize(pdfw::zlib_deflate(rgb).size() + pdfw::zlib_deflate(alpha).size());
        peer += process_cpu_seconds() - c0;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ours_cpu_s"] = ours / n;
    state.counters["libpng_zlib9_cpu_s"] = peer / n;
    state.counters["ratio"] = peer > 0 ? ours / peer : 0;
}

// 100 lines of 100 letters and spaces, one Tj each.
const std::string& ten_thousand_glyphs()
{
    static const std::string pdf = [] {
        std::string content = "BT /F1 7 Tf 10 TL 20 780 Td\n";
        for (int line = 0; line < 100; ++line) {
            std::string s;
            for (int i = 0; s.size() < 100; ++i)
                s += (i % 6 == 5) ? ' ' : char('a' + (line + i) % 26);
            content += "(" + s.substr(0, 100) + ") Tj T*\n";
        }
        content += "ET";
        return pdftest::raw_pdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                 "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 5 0 R "
                                 "/Resources << /Font << /F1 4 0 R >> >> >>",
                                 "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
                                 pdftest::stream_obj("", content)});
    }();
    return pdf;
}

void BM_ReplaceTextBesideWalksAndSegmentations(benchmark::State& state)
{
    double ours = 0, walk = 0, seg = 0;
    for (auto _ : state) {
        state.PauseTiming();
        pdfm::Doc doc;
        pdfm::Doc::open(doc, ten_thousand_glyphs(), "");
        // This first pass finds what the edit must name: the key of the text object and the index
        // of the show operator. It runs while the timer is paused.
        pdfw::Prepared probe;
        pdfw::WbResult r;
        pdfw::prepare_page(doc, 0, probe, r);
        std::string key;
        int32_t show = -1, seen = 0;
        for (const pdfc::CObj& o : probe.segmentation.objects)
            if (o.kind == pdfc::kind::Text)
                key = o.key;
        for (size_t i = 0; i < probe.ops().size(); ++i)
            if (probe.ops()[i].code == pdfc::op::Tj && seen++ == 50)
                show = static_cast<int32_t>(i);
        pdfm::Doc fresh;
        pdfm::Doc::open(fresh, ten_thousand_glyphs(), "");
        // Parsed ahead of the clock, so the reference measures segmentation and walking without
        // the parsing, as `doc` has also been through prepare_page by the time it is edited.
        pdfm::parse_page(fresh, 0);
        state.ResumeTiming();

        // The reference: one segmentation and one text walk of the parsed
        // page (as the edit finds it), each counted twice below.
        double c0 = process_cpu_seconds();
        pdfw::Prepared page;
        pdfw::prepare_page(fresh, 0, page, r);
        const double c1 = process_cpu_seconds();
        // The segmentation just made is passed in, so the walk's time does not include making it a
        // second time.
        benchmark::DoNotOptimize(pdft::extract_page_runs(fresh, 0, &page.segmentation).objects.size());
        const double c2 = process_cpu_seconds();
        seg += c1 - c0;
        walk += c2 - c1;

        pdfw::TextReplace req;
        req.show_op = show;
        req.byte_begin = 0;
        // Bytes 0 to 4, the end being exclusive, are the first word of that line: "yzabc" becomes
        // "Zebra", with the same number of letters.
        req.byte_end = 5;
        req.text = "Zebra";
        c0 = process_cpu_seconds();
        r = pdfw::replace_text(doc, 0, key, req);
        ours += process_cpu_seconds() - c0;
        if (!r.ok) {
            state.SkipWithError(r.message.c_str());
            return;
        }
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ours_cpu_s"] = ours / n;
    state.counters["walk_cpu_s"] = walk / n;
    state.counters["segmentation_cpu_s"] = seg / n;
    // The reference is two walks and two segmentations. Ours 0.03 s with 0.01 s for each of the
    // two gives 0.03 / 0.04 = 0.75. All sums cover the same iterations, so n drops out.
    state.counters["ratio"] = walk + seg > 0 ? ours / (2 * walk + 2 * seg) : 0;
}

BENCHMARK(BM_ReplaceTextBesideWalksAndSegmentations)->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK(BM_PlacePngBesideLibpngAndZlib)->Unit(benchmark::kMillisecond)->Iterations(2);

// Registers eight cases, each mode with each of the four source indexes; the first argument is the
// mode.
BENCHMARK(BM_TextBesidePeers)
    ->ArgsProduct({{0, 1}, {0, 1, 2, 3}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

}  // namespace
