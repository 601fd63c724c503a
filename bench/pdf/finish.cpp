// Finishing a document, each beside its peer in the same run: the Word export
// of a 100-page text file (open, every page's glyph table and paragraphs, the
// package) against `pdftotext` on the same file (goal: within 3x); one
// redaction on a page of 10,000 glyphs, with its parts (a redaction walks the
// page's text twice and segments it once); Bates numbers on 1,000 pages with
// the save against qpdf's overlay of a one-page stamp on every page (goal:
// within 1.5x); recognising a letter page at 300 dpi against the `tesseract`
// command on the same raster as PNG (goal: within 1.2x). Tesseract's OpenMP
// threads spin while they wait; the recognizer fits them to the free cores,
// the command keeps its defaults (OMP_THREAD_LIMIT=1, which the peer
// inherits, compares one thread with one).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/pdf/peer_tools.h"
#include "pdf/core/doc.h"
#include "pdf/docx/export.h"
#include "pdf/edit/page.h"
#include "pdf/redact/redact.h"
#include "pdf/save/save.h"
#include "pdf/stamp/bates.h"
#include "pdf/stamp/recognize.h"
#include "gfx/codec.h"
#include "gfx/color.h"
#include "gfx/picture.h"
#include "gfx/surface.h"
#include "pdf/text/page_runs.h"
#include "pdf/text/glyph_table.h"
#include "tests/pdf/pdf_test_util.h"

namespace {

// `pages` pages of 45 lines of running text each.
const std::string& finish_text_pages_file(int pages)
{
    static std::map<int, std::string> files;
    auto it = files.find(pages);
    if (it != files.end())
        return it->second;
    pdftest::Options o;
    o.pages = pages;
    std::string content = "BT /F1 11 Tf 13 TL 72 740 Td\n";
    for (int line = 0; line < 45; ++line)
        content += "(Line " + std::to_string(line) +
                   " of page %d: the quick brown fox jumps over the lazy dog, twice over.) Tj T*\n";
    o.content = content + "ET";
    return files.emplace(pages, pdftest::make_pdf(o)).first->second;
}

// One export of the file; false when it made no package.
bool export_once(const std::string& pdf, benchmark::State* state)
{
    auto owned = std::make_unique<pdfm::Doc>();
    pdfm::Doc& doc = *owned;
    if (!pdfm::Doc::open(doc, pdf, "").ok)
        return false;
    pdfdocx::DocxBuilder builder;
    const auto t0 = std::chrono::steady_clock::now();
    for (int32_t row = 0; row < int32_t(doc.rows.size()); ++row) {
        pdfdocx::vxm_docx_add_page(builder, doc, row);
        pdfm::Doc::trim_parsed_pages(doc, 64 << 20, 4);
    }
    const auto t1 = std::chrono::steady_clock::now();
    const auto bytes = pdfdocx::vxm_docx_package(builder);
    const auto t2 = std::chrono::steady_clock::now();
    if (!bytes || builder.report.paragraphs == 0)
        return false;
    benchmark::DoNotOptimize(bytes->data());
    if (state) {
        state->counters["pages_ms"] = std::chrono::duration<double, std::milli>(t1 - t0).count();
        state->counters["package_ms"] = std::chrono::duration<double, std::milli>(t2 - t1).count();
        state->counters["paragraphs"] = double(builder.report.paragraphs);
    }
    return true;
}

void BM_WordExport(benchmark::State& state)
{
    const std::string& pdf = finish_text_pages_file(int(state.range(0)));
    // The first export in a process also starts the font system (about a
    // second here); the application has done that long before it exports,
    // so it is left out of the measure.
    export_once(pdf, nullptr);
    for (auto _ : state) {
        if (!export_once(pdf, &state)) {
            state.SkipWithError("no package");
            return;
        }
    }
}
BENCHMARK(BM_WordExport)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(3);


void BM_Pdftotext(benchmark::State& state)
{
    const std::string path = "/tmp/vxm_bench_finish_" + std::to_string(getpid()) + ".pdf";
    const std::string out = path + ".txt";
    std::ofstream(path, std::ios::binary) << finish_text_pages_file(int(state.range(0)));
    for (auto _ : state) {
        const double s = benchpeer::run_timed({"pdftotext", path, out});
        if (s < 0) {
            state.SkipWithError("pdftotext failed or is not installed");
            break;
        }
        state.SetIterationTime(s);
    }
    std::remove(path.c_str());
    std::remove(out.c_str());
}
BENCHMARK(BM_Pdftotext)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

}  // namespace

namespace {

// The parts of the export, for the split: 0 the glyph tables, 1 the
// segmentation that counts the images, 2 opening the file, 3 the paragraphs
// of tables already built.
void BM_WordExportParts(benchmark::State& state)
{
    const std::string& pdf = finish_text_pages_file(100);
    pdfm::Doc doc;
    if (!pdfm::Doc::open(doc, pdf, "").ok) {
        state.SkipWithError("open failed");
        return;
    }
    std::vector<vxm_pdftext::GlyphTable> tables;
    if (state.range(0) == 3)
        for (int32_t row = 0; row < int32_t(doc.rows.size()); ++row)
            tables.push_back(vxm_pdftext::build_glyph_table(doc, row));
    for (auto _ : state) {
        if (state.range(0) == 2) {
            pdfm::Doc again;
            benchmark::DoNotOptimize(pdfm::Doc::open(again, pdf, "").ok);
            continue;
        }
        if (state.range(0) == 3) {
            pdfdocx::DocxBuilder b;
            for (const auto& t : tables)
                pdfdocx::vxm_docx_page_paragraphs(t, b, b.body, b.report);
            benchmark::DoNotOptimize(b.body.size());
            continue;
        }
        for (int32_t row = 0; row < int32_t(doc.rows.size()); ++row) {
            if (state.range(0) == 0)
                benchmark::DoNotOptimize(vxm_pdftext::build_glyph_table(doc, row).glyphs.size());
            else
                benchmark::DoNotOptimize(pdfdocx::vxm_docx_count_images(doc, row));
            pdfm::Doc::trim_parsed_pages(doc, 64 << 20, 4);
        }
    }
}
BENCHMARK(BM_WordExportParts)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

namespace {

// One page of 100 lines of 100 glyphs.
const std::string& glyph_page_file()
{
    static const std::string file = [] {
        pdftest::Options o;
        std::string content = "BT /F1 6 Tf 8 TL 20 780 Td\n";
        for (int line = 0; line < 100; ++line) {
            std::string text;
            while (text.size() < 100)
                text += "redact" + std::to_string(line) + " ";
            content += "(" + text.substr(0, 100) + ") Tj T*\n";
        }
        o.content = content + "ET";
        return pdftest::make_pdf(o);
    }();
    return file;
}

// 0 the whole redaction of a box over ten lines; 1 one text walk of the
// page; 2 one segmentation of it; 3 two text walks one after the other, as
// the redaction makes them (the second costs more than the first).
void BM_Redaction(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        pdfm::Doc doc;
        if (!pdfm::Doc::open(doc, glyph_page_file(), "").ok) {
            state.SkipWithError("open failed");
            return;
        }
        std::string error;
        pdfm::parse_page(doc, 0, &error);
        state.ResumeTiming();
        if (state.range(0) == 0) {
            const pdfm::RedactReport r = pdfm::redact_rect(doc, 0, {100, 600, 300, 680}, 0, 0, 0);
            if (!r.ok || r.glyphs == 0) {
                state.SkipWithError(r.error.c_str());
                return;
            }
            state.counters["glyphs"] = r.glyphs;
        } else if (state.range(0) == 1) {
            benchmark::DoNotOptimize(pdft::extract_page_runs(doc, 0, nullptr).stats.glyphs);
        } else if (state.range(0) == 3) {
            for (int k = 0; k < 2; ++k)
                benchmark::DoNotOptimize(pdft::extract_page_runs(doc, 0, nullptr).stats.glyphs);
        } else {
            benchmark::DoNotOptimize(pdfw::segment_page(doc, 0).objects.size());
        }
    }
}
BENCHMARK(BM_Redaction)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->Iterations(100);

}  // namespace

namespace {

const std::string& bates_file()
{
    static const std::string file = [] {
        pdftest::Options o;
        o.pages = 1000;
        return pdftest::make_pdf(o);
    }();
    return file;
}

// Open, Bates numbers on every page, the default (incremental) save.
void BM_BatesAndSave(benchmark::State& state)
{
    for (auto _ : state) {
        pdfm::Doc doc;
        if (!pdfm::Doc::open(doc, bates_file(), "").ok) {
            state.SkipWithError("open failed");
            return;
        }
        pdfm::BatesSpec spec;
        spec.prefix = "ABC";
        const pdfm::BatchResult r = pdfm::apply_bates(doc, {1, 0, 0}, spec);
        const pdfm::SaveResult saved = pdfm::Doc::assemble_default(doc, 0);
        if (!r.ok || !saved.ok) {
            state.SkipWithError((r.error + saved.message).c_str());
            return;
        }
        state.counters["tier"] = saved.report.tier;
    }
}
BENCHMARK(BM_BatesAndSave)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_QpdfOverlay(benchmark::State& state)
{
    pdfm::StampElement e;
    std::string error;
    pdfm::make_stamp_element("ABC000001", {}, e, error, 0);
    const std::string stamp = benchpeer::temp_file("stamp.pdf", pdfm::stamp_element_pdf(e));
    const std::string in = benchpeer::temp_file("bates_in.pdf", bates_file());
    const std::string out = in + ".out.pdf";
    for (auto _ : state) {
        const double s = benchpeer::run_timed({"qpdf", in, "--overlay", stamp, "--repeat=1", "--", out});
        if (s < 0) {
            state.SkipWithError("qpdf failed or is not installed");
            break;
        }
        state.SetIterationTime(s);
    }
}
BENCHMARK(BM_QpdfOverlay)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

// A letter page of running text recorded at 300 dpi.
const pdfm::PageRaster& letter_raster()
{
    static pdfm::Doc doc;
    static const pdfm::PageRaster raster = [] {
        pdftest::Options o;
        std::string content = "BT /F1 11 Tf 14 TL 72 720 Td\n";
        for (int line = 0; line < 40; ++line)
            content += "(Line " + std::to_string(line) + " of the letter: the quick brown fox jumps over the lazy dog.) Tj T*\n";
        o.content = content + "ET";
        pdfm::Doc::open(doc, pdftest::make_pdf(o), "");
        pdfm::PageRaster r;
        pdfm::rasterize_for_recognition(doc, 0, {}, r, nullptr);
        return r;
    }();
    return raster;
}

void BM_Recognize(benchmark::State& state)
{
    const pdfm::PageRaster& raster = letter_raster();
    for (auto _ : state) {
        std::vector<pdfm::RecognizedLine> lines;
        std::string why;
        if (!pdfm::recognize_page_text(raster, {}, lines, &why) || lines.empty()) {
            state.SkipWithError(why.c_str());
            return;
        }
        state.counters["lines"] = double(lines.size());
    }
}
BENCHMARK(BM_Recognize)->Unit(benchmark::kMillisecond)->Iterations(2);

// The tesseract command on the same page raster, as a PNG at 300 dpi.
void BM_TesseractCommand(benchmark::State& state)
{
    const pdfm::PageRaster& raster = letter_raster();
    auto surface = gfx::Surface::MakeRaster(raster.pixel_width, raster.pixel_height);
    surface->getCanvas()->clear(gfx::kColorWhite);
    surface->getCanvas()->drawPicture(raster.picture);
    std::vector<uint8_t> png;
    gfx::PngEncodeOptions options;
    options.pixelsPerInch = 300;
    if (!gfx::encodePNG(surface->peekPixels(), &png, options)) {
        state.SkipWithError("the raster did not encode");
        return;
    }
    const std::string in = benchpeer::temp_file("letter.png", std::string(png.begin(), png.end()));
    for (auto _ : state) {
        const double s = benchpeer::run_timed({"tesseract", in, in + ".out", "--dpi", "300"});
        if (s < 0) {
            state.SkipWithError("tesseract failed or is not installed");
            break;
        }
        state.SetIterationTime(s);
    }
}
BENCHMARK(BM_TesseractCommand)->Unit(benchmark::kMillisecond)->Iterations(2)->UseManualTime();

}  // namespace
