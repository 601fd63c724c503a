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
#include "bench/pdf/page_files.h"
#include "tests/pdf/pdf_test_util.h"

namespace {

using OutlineClock = std::chrono::steady_clock;

// Compares reading outlines, tag trees and page links with qpdf doing like work on the same bytes.
// Each benchmark runs both sides in turn within one loop, times them with its own clock and keeps
// the lowest time for each, so a passing slowdown of the machine weighs less on the ratio. Times
// and item counts come out as counters, and the counts let a reader check that both sides covered
// the same amount. Opening a file is outside the timed stretches throughout.
double outline_ms_since(OutlineClock::time_point start)
{
    return std::chrono::duration<double, std::milli>(OutlineClock::now() - start).count();
}

// Gives null when the bytes don't open; the callers then skip their benchmark with an error.
std::unique_ptr<pdfm::Doc> outline_open(const std::string& bytes)
{
    auto doc = std::make_unique<pdfm::Doc>();
    if (!pdfm::Doc::open(*doc, bytes, "").ok)
        return nullptr;
    return doc;
}

std::string ref(size_t n) { return std::to_string(n) + " 0 R"; }

void BM_OutlineSnapshotVsQpdfHelper(benchmark::State& state)
{
    const std::string& bytes = benchpdf::outline_file();
    // Start values far above any real time, so the first measurement replaces them. If the loop
    // ends before one is taken, they stay and the ratio comes out as 1.
    double best_ours = 1e300, best_qpdf = 1e300;
    size_t items = 0, qpdf_items = 0;
    for (auto _ : state) {
        auto doc = outline_open(bytes);
        if (!doc) {
            state.SkipWithError("the outline file could not be opened");
            break;
        }
        // The timed stretch covers both the snapshot and its JSON text. The document is newly
        // opened each round, so nothing from an earlier snapshot can be reused.
        auto start = OutlineClock::now();
        pdfo::Snapshot snap = pdfo::snapshot(*doc);
        const std::string json = pdfo::snapshot_json(snap);
        best_ours = std::min(best_ours, outline_ms_since(start));
        items = static_cast<size_t>(snap.count);
        benchmark::DoNotOptimize(json.size());

        QPDF q;
        q.processMemoryFile("outline", bytes.data(), bytes.size());
        start = OutlineClock::now();
        // The helper is built after the clock starts, because constructing it already reads
        // outline items from the file.
        QPDFOutlineDocumentHelper helper(q);
        size_t n = 0, title_bytes = 0;
        // A std::function rather than auto, since the lambda has to call itself through the
        // captured name. For the generated file it visits 500 chapters and 99 sections under each,
        // 500 * 100 = 50,000 items.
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

size_t qpdf_tag_walk(QPDFObjectHandle k, int depth)
{
    // Each dictionary level adds one to the depth, so a /K chain that leads back to an ancestor
    // ends here instead of recursing without end.
    if (depth > 128)
        return 0;
    // An array is no node of its own: it adds up its items and passes the depth on unchanged.
    if (k.isArray()) {
        size_t n = 0;
        for (int i = 0; i < k.getArrayNItems(); ++i)
            n += qpdf_tag_walk(k.getArrayItem(i), depth);
        return n;
    }
    // A bare integer in /K is a marked-content number, which counts as one leaf.
    if (k.isInteger())
        return 1;
    if (!k.isDictionary())
        return 0;
    // A missing key comes back as a null object, so the same lookups work for elements and for
    // marked-content dictionaries.
    for (const char* key : {"/Type", "/S", "/T", "/Lang", "/E", "/Alt", "/ActualText", "/Pg", "/MCID", "/Obj"})
        benchmark::DoNotOptimize(k.getKey(key));
    // A paragraph of the generated file has three integers and one dictionary in /K, so it counts
    // 1 + 4 = 5. A section counts 1 + 99 * 5 = 496, and 400 sections make 198,400 nodes.
    return 1 + qpdf_tag_walk(k.getKey("/K"), depth + 1);
}

void BM_TagTreeJsonVsQpdfWalk(benchmark::State& state)
{
    const std::string& bytes = benchpdf::tagged_file();
    auto doc = outline_open(bytes);
    if (!doc) {
        state.SkipWithError("the tagged file could not be opened");
        return;
    }
    // Opened once for all rounds, like the document above. qpdf keeps the objects it has parsed,
    // so later rounds walk a tree that is already in memory.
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
        // The walk starts at the root's /K, which leaves the structure tree root itself out of the
        // count.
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
        // Object numbers are index plus one: 1 catalog, 2 page tree, 3 the page with the links, 4
        // the root of the name tree, 5 the page the links lead to. Objects 3 and 4 stay blank
        // until their lists are known.
        std::vector<std::string> objs = {"<< /Type /Catalog /Pages 2 0 R /Names << /Dests 4 0 R >> >>",
                                         "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>", "", "",
                                         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>"};
        // Zero padding makes the order of the text equal to the order of the numbers, which a name
        // tree's sorted names and /Limits rely on. Name 500 is d000500, seven characters and a
        // terminator in a buffer of 16.
        auto name = [](size_t i) {
            char buf[16];
            std::snprintf(buf, sizeof buf, "d%06zu", i);
            return std::string(buf);
        };
        const size_t leaves = 100, per = 500;
        std::string kids;
        for (size_t l = 0; l < leaves; ++l) {
            // The number is taken before the push, so it is the one the leaf is about to get.
            // Leaves are objects 6 to 105 and the links follow from 106.
            kids += ref(objs.size() + 1) + " ";
            std::string names;
            for (size_t i = 0; i < per; ++i)
                names += "(" + name(l * per + i) + ") [5 0 R /XYZ 0 " + std::to_string(i % 792) + " 0] ";
            // /Limits holds the first and last name of the leaf, so a search can pass over leaves
            // that can't contain its name. Leaf 1 covers d000500 to d000999.
            objs.push_back("<< /Limits [(" + name(l * per) + ") (" + name(l * per + per - 1) + ")] /Names [" + names +
                           "] >>");
        }
        objs[3] = "<< /Kids [" + kids + "] >>";
        std::string annots;
        for (size_t i = 0; i < 5000; ++i) {
            annots += ref(objs.size() + 1) + " ";
            // Fifty links to a row and a hundred rows. Link 4,999 sits at x = 49 * 12 = 588 and y
            // = 99 * 7 = 693, so its box ends at 598 by 699, within the page.
            const double x = static_cast<double>(i % 50) * 12, y = static_cast<double>(i / 50) * 7;
            // Every tenth name is used, from d000000 to d049990, so the lookups reach all 100
            // leaves, 50 times each.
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
        // The tree helper, the page list and the annotation array are fetched inside the timed
        // stretch, since the other side is likewise given just a document and a page index.
        QPDFNameTreeObjectHelper tree(q.getRoot().getKey("/Names").getKey("/Dests"), q);
        QPDFObjectHandle page = q.getAllPages().at(0);
        QPDFObjectHandle annots = page.getKey("/Annots");
        size_t n = 0;
        for (int i = 0; i < annots.getArrayNItems(); ++i) {
            QPDFObjectHandle a = annots.getArrayItem(i);
            benchmark::DoNotOptimize(a.getKey("/Rect"));
            QPDFObjectHandle value;
            // Only names that are found with an array as their value are counted. In the generated
            // file each destination is such an array, so the count should equal the 5,000 links.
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
