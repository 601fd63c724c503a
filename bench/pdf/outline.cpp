// Bookmarks, tags and links at size: the outline snapshot and JSON of a
// 50,000-bookmark outline beside qpdf's outline helper reading every title
// and destination; a 200,000-node tag tree read and written as JSON beside
// a plain qpdf walk of the same keys; the links of a page of 5,000 links
// through a 50,000-name destination tree beside the same lookups with qpdf's
// name-tree helper. Each pair alternates in one loop and the best time of
// each counts.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFNameTreeObjectHelper.hh>
#include <qpdf/QPDFOutlineDocumentHelper.hh>

#include "pdf/annot/links.h"
#include "pdf/core/doc.h"
#include "pdf/outline/reader.h"
#include "pdf/structure/tag_tree.h"
#include "tests/pdf/pdf_test_util.h"

namespace {

using OutlineClock = std::chrono::steady_clock;

double outline_ms_since(OutlineClock::time_point start)
{
    return std::chrono::duration<double, std::milli>(OutlineClock::now() - start).count();
}

std::unique_ptr<pdfm::Doc> outline_open(const std::string& bytes)
{
    auto doc = std::make_unique<pdfm::Doc>();
    if (!pdfm::Doc::open(*doc, bytes, "").ok)
        return nullptr;
    return doc;
}

std::string ref(size_t n) { return std::to_string(n) + " 0 R"; }

// Ten pages; 500 top-level bookmarks with 99 kids each (50,000 in all),
// each going to a page with /XYZ.
const std::string& outline_file()
{
    static const std::string file = [] {
        std::vector<std::string> objs = {"<< /Type /Catalog /Pages 2 0 R /Outlines 3 0 R >>", "", ""};
        std::string kids;
        for (int p = 0; p < 10; ++p) {
            kids += ref(objs.size() + 1) + " ";
            objs.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
        }
        objs[1] = "<< /Type /Pages /Kids [" + kids + "] /Count 10 >>";
        const size_t tops = 500, per = 99;
        const size_t first = objs.size() + 1;
        // Item numbers: top t is first + t * (per + 1), its kid k the next ones.
        auto top = [&](size_t t) { return first + t * (per + 1); };
        for (size_t t = 0; t < tops; ++t) {
            std::string item = "<< /Title (Chapter " + std::to_string(t) + ") /Parent 3 0 R /First " + ref(top(t) + 1) +
                               " /Last " + ref(top(t) + per) + " /Count -" + std::to_string(per) + " /Dest [" +
                               ref(4 + t % 10) + " /XYZ 0 792 0]";
            if (t > 0)
                item += " /Prev " + ref(top(t - 1));
            if (t + 1 < tops)
                item += " /Next " + ref(top(t + 1));
            objs.push_back(item + " >>");
            for (size_t k = 0; k < per; ++k) {
                const size_t n = top(t) + 1 + k;
                std::string kid = "<< /Title (Section " + std::to_string(k) + ") /Parent " + ref(top(t)) + " /Dest [" +
                                  ref(4 + k % 10) + " /XYZ 72 " + std::to_string(700 - k) + " null]";
                if (k > 0)
                    kid += " /Prev " + ref(n - 1);
                if (k + 1 < per)
                    kid += " /Next " + ref(n + 1);
                objs.push_back(kid + " >>");
            }
        }
        objs[2] = "<< /Type /Outlines /First " + ref(top(0)) + " /Last " + ref(top(tops - 1)) + " /Count " +
                  std::to_string(tops) + " >>";
        return pdftest::raw_pdf(objs);
    }();
    return file;
}

void BM_OutlineSnapshotVsQpdfHelper(benchmark::State& state)
{
    const std::string& bytes = outline_file();
    double best_ours = 1e300, best_qpdf = 1e300;
    size_t items = 0, qpdf_items = 0;
    for (auto _ : state) {
        auto doc = outline_open(bytes);
        if (!doc) {
            state.SkipWithError("the outline file could not be opened");
            break;
        }
        auto start = OutlineClock::now();
        pdfo::Snapshot snap = pdfo::snapshot(*doc);
        const std::string json = pdfo::snapshot_json(snap);
        best_ours = std::min(best_ours, outline_ms_since(start));
        items = static_cast<size_t>(snap.count);
        benchmark::DoNotOptimize(json.size());

        QPDF q;
        q.processMemoryFile("outline", bytes.data(), bytes.size());
        start = OutlineClock::now();
        QPDFOutlineDocumentHelper helper(q);
        size_t n = 0, title_bytes = 0;
        std::function<void(std::vector<QPDFOutlineObjectHelper>)> walk = [&](std::vector<QPDFOutlineObjectHelper> list) {
            for (QPDFOutlineObjectHelper& item : list) {
                ++n;
                title_bytes += item.getTitle().size();
                benchmark::DoNotOptimize(item.getDest());
                walk(item.getKids());
            }
        };
        walk(helper.getTopLevelOutlines());
        best_qpdf = std::min(best_qpdf, outline_ms_since(start));
        qpdf_items = n;
        benchmark::DoNotOptimize(title_bytes);
    }
    state.counters["bookmarks"] = static_cast<double>(items);
    state.counters["qpdf_bookmarks"] = static_cast<double>(qpdf_items);
    state.counters["snapshot_json_ms"] = best_ours;
    state.counters["qpdf_helper_ms"] = best_qpdf;
    state.counters["ours_over_qpdf"] = best_ours / best_qpdf;
}
BENCHMARK(BM_OutlineSnapshotVsQpdfHelper)->Unit(benchmark::kMillisecond)->Iterations(5);

// A tag tree of 40,000 indirect elements (400 sections of 99 paragraphs)
// each holding four marked-content leaves: about 200,000 nodes.
const std::string& tagged_file()
{
    static const std::string file = [] {
        std::vector<std::string> objs = {"<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 4 0 R >>",
                                         "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>", ""};
        const size_t sections = 400, per = 99;
        const size_t first = objs.size() + 1;
        auto section = [&](size_t s) { return first + s * (per + 1); };
        std::string roots;
        for (size_t s = 0; s < sections; ++s) {
            roots += ref(section(s)) + " ";
            std::string kids;
            for (size_t k = 0; k < per; ++k)
                kids += ref(section(s) + 1 + k) + " ";
            objs.push_back("<< /Type /StructElem /S /Sect /P 4 0 R /T (Section " + std::to_string(s) + ") /K [" + kids +
                           "] >>");
            for (size_t k = 0; k < per; ++k)
                objs.push_back("<< /Type /StructElem /S /P /P " + ref(section(s)) + " /Pg 3 0 R /Alt (Paragraph " +
                               std::to_string(k) + ") /K [0 1 2 << /Type /MCR /MCID 3 >>] >>");
        }
        objs[3] = "<< /Type /StructTreeRoot /K [" + roots + "] /RoleMap << /Sect /Div >> >>";
        return pdftest::raw_pdf(objs);
    }();
    return file;
}

size_t qpdf_tag_walk(QPDFObjectHandle k, int depth)
{
    if (depth > 128)
        return 0;
    if (k.isArray()) {
        size_t n = 0;
        for (int i = 0; i < k.getArrayNItems(); ++i)
            n += qpdf_tag_walk(k.getArrayItem(i), depth);
        return n;
    }
    if (k.isInteger())
        return 1;
    if (!k.isDictionary())
        return 0;
    for (const char* key : {"/Type", "/S", "/T", "/Lang", "/E", "/Alt", "/ActualText", "/Pg", "/MCID", "/Obj"})
        benchmark::DoNotOptimize(k.getKey(key));
    return 1 + qpdf_tag_walk(k.getKey("/K"), depth + 1);
}

void BM_TagTreeJsonVsQpdfWalk(benchmark::State& state)
{
    const std::string& bytes = tagged_file();
    auto doc = outline_open(bytes);
    if (!doc) {
        state.SkipWithError("the tagged file could not be opened");
        return;
    }
    QPDF q;
    q.processMemoryFile("tags", bytes.data(), bytes.size());
    double best_ours = 1e300, best_qpdf = 1e300;
    size_t nodes = 0, qpdf_nodes = 0;
    for (auto _ : state) {
        auto start = OutlineClock::now();
        pdfa::TagTree tree = pdfa::read_tag_tree(*doc);
        const std::string json = pdfa::tag_tree_json(tree);
        best_ours = std::min(best_ours, outline_ms_since(start));
        nodes = static_cast<size_t>(tree.count + tree.leaves);
        benchmark::DoNotOptimize(json.size());
        start = OutlineClock::now();
        qpdf_nodes = qpdf_tag_walk(q.getRoot().getKey("/StructTreeRoot").getKey("/K"), 0);
        best_qpdf = std::min(best_qpdf, outline_ms_since(start));
    }
    state.counters["nodes"] = static_cast<double>(nodes);
    state.counters["qpdf_nodes"] = static_cast<double>(qpdf_nodes);
    state.counters["read_json_ms"] = best_ours;
    state.counters["qpdf_walk_ms"] = best_qpdf;
    state.counters["ours_over_qpdf"] = best_ours / best_qpdf;
}
BENCHMARK(BM_TagTreeJsonVsQpdfWalk)->Unit(benchmark::kMillisecond)->Iterations(5);

// One page with 5,000 links, each going to a named destination of a
// 50,000-name tree (100 leaves of 500 names under one root).
const std::string& links_file()
{
    static const std::string file = [] {
        std::vector<std::string> objs = {"<< /Type /Catalog /Pages 2 0 R /Names << /Dests 4 0 R >> >>",
                                         "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>", "", "",
                                         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>"};
        auto name = [](size_t i) {
            char buf[16];
            std::snprintf(buf, sizeof buf, "d%06zu", i);
            return std::string(buf);
        };
        const size_t leaves = 100, per = 500;
        std::string kids;
        for (size_t l = 0; l < leaves; ++l) {
            kids += ref(objs.size() + 1) + " ";
            std::string names;
            for (size_t i = 0; i < per; ++i)
                names += "(" + name(l * per + i) + ") [5 0 R /XYZ 0 " + std::to_string(i % 792) + " 0] ";
            objs.push_back("<< /Limits [(" + name(l * per) + ") (" + name(l * per + per - 1) + ")] /Names [" + names +
                           "] >>");
        }
        objs[3] = "<< /Kids [" + kids + "] >>";
        std::string annots;
        for (size_t i = 0; i < 5000; ++i) {
            annots += ref(objs.size() + 1) + " ";
            const double x = static_cast<double>(i % 50) * 12, y = static_cast<double>(i / 50) * 7;
            objs.push_back("<< /Type /Annot /Subtype /Link /Rect [" + std::to_string(x) + " " + std::to_string(y) + " " +
                           std::to_string(x + 10) + " " + std::to_string(y + 6) + "] /Dest (" + name(i * 10) + ") >>");
        }
        objs[2] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [" + annots + "] >>";
        return pdftest::raw_pdf(objs);
    }();
    return file;
}

void BM_PageLinksVsQpdfNameTree(benchmark::State& state)
{
    const std::string& bytes = links_file();
    auto doc = outline_open(bytes);
    if (!doc) {
        state.SkipWithError("the links file could not be opened");
        return;
    }
    QPDF q;
    q.processMemoryFile("links", bytes.data(), bytes.size());
    double best_ours = 1e300, best_qpdf = 1e300;
    size_t rows = 0, found = 0;
    for (auto _ : state) {
        auto start = OutlineClock::now();
        std::vector<pdfl::LinkRow> links = pdfl::page_links(*doc, 0);
        best_ours = std::min(best_ours, outline_ms_since(start));
        rows = links.size();

        start = OutlineClock::now();
        QPDFNameTreeObjectHelper tree(q.getRoot().getKey("/Names").getKey("/Dests"), q);
        QPDFObjectHandle page = q.getAllPages().at(0);
        QPDFObjectHandle annots = page.getKey("/Annots");
        size_t n = 0;
        for (int i = 0; i < annots.getArrayNItems(); ++i) {
            QPDFObjectHandle a = annots.getArrayItem(i);
            benchmark::DoNotOptimize(a.getKey("/Rect"));
            QPDFObjectHandle value;
            if (tree.findObject(a.getKey("/Dest").getUTF8Value(), value))
                n += value.isArray() ? 1 : 0;
        }
        best_qpdf = std::min(best_qpdf, outline_ms_since(start));
        found = n;
    }
    state.counters["links"] = static_cast<double>(rows);
    state.counters["qpdf_found"] = static_cast<double>(found);
    state.counters["page_links_ms"] = best_ours;
    state.counters["qpdf_name_tree_ms"] = best_qpdf;
    state.counters["ours_over_qpdf"] = best_ours / best_qpdf;
}
BENCHMARK(BM_PageLinksVsQpdfNameTree)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
