// Every file of the shared PDF corpus: opened with no crash or hang, saved
// verbatim (tier 1) byte for byte and rebuilt (tier 3) into a file qpdf
// reads back; the counts are compared with what the qpdf command line
// manages on the same files. Work is spread over every core.

#include "pdf/core/doc.h"
#include "pdf/import/import.h"
#include "pdf/pages/page_ops.h"
#include "pdf/pdf_test_tools.h"
#include "pdf/pdf_test_util.h"
#include "pdf/render_util.h"
#include "pdf/save/save.h"

#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

const std::string kDir = pdftest::corpus_dir();
using Entry = pdftest::CorpusEntry;
using pdftest::read_file;
using pdftest::run;

std::vector<Entry> read_manifest() { return pdftest::read_corpus_manifest(); }

bool have_qpdf_command() { return run({"qpdf", "--version"}) == 0; }

// qpdf's own rewrite of a file: exit 0 (clean) or 3 (with warnings).
bool qpdf_rewrites(const std::string& path, const std::string& password, const std::string& out) {
    std::vector<std::string> args{"qpdf"};
    if (!password.empty()) args.push_back("--password=" + password);
    args.push_back(path);
    args.push_back(out);
    int rc = pdftest::run(args);
    std::remove(out.c_str());
    return rc == 0 || rc == 3;
}

// qpdf reads the bytes and walks their pages; the page count, or -1.
int qpdf_pages(const std::string& bytes, const std::string& password) {
    try {
        QPDF q;
        q.setSuppressWarnings(true);
        q.processMemoryFile("saved", bytes.data(), bytes.size(), password.c_str());
        return static_cast<int>(q.getAllPages().size());
    } catch (const std::exception&) {
        return -1;
    }
}

// A one-page document to insert pages into.
const std::string& small_pdf() {
    static const std::string file = pdftest::make_pdf();
    return file;
}

struct Outcome {
    bool opened = false;
    std::string message;
    int pages = 0;
    bool tier1_same = false;  // the verbatim save gave the file back byte for byte
    bool tier3_ok = false;    // the full rebuild was written
    std::string tier3_message;
    int tier3_pages = -1;     // pages qpdf reads in the rebuilt file (-1: unreadable)
    bool qpdf_ok = false;     // the qpdf command line rewrote the file
    int qpdf_lib_pages = -1;  // pages qpdf's library finds (-1: it cannot read the file)
};

TEST(PdfCorpus, EveryFileOpensAndSavesInTiersOneAndThree) {
    std::vector<Entry> files = read_manifest();
    if (files.empty()) GTEST_SKIP() << "no PDF corpus at " << kDir;
    const bool cli = have_qpdf_command();

    std::vector<Outcome> out(files.size());
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i = next++; i < files.size(); i = next++) {
            const Entry& e = files[i];
            const std::string path = kDir + e.file;
            std::string bytes = read_file(path);
            pdfm::Doc doc;
            pdfm::OpenResult r = pdfm::Doc::open(doc, bytes, e.password);
            out[i].opened = r.ok;
            out[i].message = r.message;
            out[i].pages = r.ok ? static_cast<int>(doc.page_order.size()) : 0;
            if (r.ok) {
                pdfm::SaveResult t1 = pdfm::Doc::assemble_default(doc, 0);
                out[i].tier1_same = t1.ok && t1.report.tier == 1 && t1.bytes == bytes;
                pdfm::SaveOptions full;
                full.rewrite = true;
                pdfm::SaveResult t3 = pdfm::Doc::assemble(doc, 2, full);
                out[i].tier3_ok = t3.ok && t3.report.tier == 3;
                out[i].tier3_message = t3.message;
                if (t3.ok) out[i].tier3_pages = qpdf_pages(t3.bytes, e.password);
            }
            out[i].qpdf_lib_pages = qpdf_pages(bytes, e.password);
            if (cli) {
                std::string tmp = "/tmp/vxm_corpus_" + std::to_string(::getpid()) + "_" +
                                  std::to_string(i) + ".pdf";
                out[i].qpdf_ok = qpdf_rewrites(path, e.password, tmp);
            }
        }
    };
    unsigned n = std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < n; ++t) pool.emplace_back(work);
    for (auto& t : pool) t.join();

    size_t opened = 0, qpdf_ok = 0, tier1 = 0, tier3 = 0, tier3_refused = 0;
    std::map<std::string, int> refusals;
    for (size_t i = 0; i < files.size(); ++i) {
        const Outcome& o = out[i];
        opened += o.opened;
        qpdf_ok += o.qpdf_ok;
        if (!o.opened) {
            ++refusals[o.message];
            std::cout << "  " << files[i].file << ": " << o.message << "\n";
            // A refusal always says why.
            EXPECT_FALSE(o.message.empty()) << files[i].file;
        }
        // What qpdf itself reads as a file with pages, the document opens,
        // with the same number of pages.
        if (o.qpdf_lib_pages > 0) {
            EXPECT_TRUE(o.opened) << files[i].file << ": " << o.message;
        }
        if (o.opened && o.qpdf_lib_pages > 0) {
            EXPECT_EQ(o.pages, o.qpdf_lib_pages) << files[i].file;
        }
        if (o.opened) {
            // An untouched document saves as the very bytes it came from.
            EXPECT_TRUE(o.tier1_same) << files[i].file;
            tier1 += o.tier1_same;
            // The full rebuild is written, or refused with a reason; what it
            // writes qpdf reads back with every page.
            if (o.tier3_ok) {
                ++tier3;
                EXPECT_EQ(o.tier3_pages, o.pages) << files[i].file;
            } else {
                ++tier3_refused;
                EXPECT_FALSE(o.tier3_message.empty()) << files[i].file;
                std::cout << "  " << files[i].file << ": full rebuild refused: " << o.tier3_message
                          << "\n";
            }
        }
    }
    std::cout << "corpus: " << files.size() << " files; opened " << opened << "; tier 1 verbatim "
              << tier1 << "; tier 3 rebuilt " << tier3 << " (refused " << tier3_refused << ")";
    if (cli) std::cout << "; qpdf command line rewrote " << qpdf_ok;
    std::cout << "\n";
    for (const auto& [message, count] : refusals)
        std::cout << "  refused x" << count << ": " << message << "\n";
    RecordProperty("files", static_cast<int>(files.size()));
    RecordProperty("opened", static_cast<int>(opened));
    RecordProperty("tier1_verbatim", static_cast<int>(tier1));
    RecordProperty("tier3_rebuilt", static_cast<int>(tier3));
    RecordProperty("qpdf_rewrote", static_cast<int>(qpdf_ok));
}

}  // namespace

namespace {

// Every page of every corpus file inserted into a small document, which then
// saves (incremental append) into a file holding all the pages; and every
// opened file's pages extracted into a new file.
TEST(PdfCorpus, EveryFileImportsAndExtracts) {
    std::vector<Entry> files = read_manifest();
    if (files.empty()) GTEST_SKIP() << "no PDF corpus at " << kDir;
    struct Result {
        bool imported = false;
        std::string import_error;
        int inserted = 0;
        int saved_pages = -2;  // pages qpdf reads in the saved document
        std::string save_error;
        bool extracted = false;
        int extracted_pages = -2;
        int doc_pages = 0;
        std::string extract_error;
    };
    std::vector<Result> out(files.size());
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i = next++; i < files.size(); i = next++) {
            const Entry& e = files[i];
            std::string bytes = read_file(kDir + e.file);
            Result& res = out[i];
            pdfm::Doc doc;
            if (!pdfm::Doc::open(doc, small_pdf(), "").ok) continue;
            pdfm::ImportResult r = pdfm::import(doc, bytes, e.password, {}, 1, false);
            res.imported = r.ok;
            res.import_error = r.error;
            res.inserted = r.pages_inserted;
            if (r.ok) {
                pdfm::SaveResult s = pdfm::Doc::assemble_default(doc, 0);
                if (s.ok)
                    res.saved_pages = qpdf_pages(s.bytes, "");
                else
                    res.save_error = s.message;
            }
            pdfm::Doc source;
            if (!pdfm::Doc::open(source, bytes, e.password).ok) continue;
            res.doc_pages = static_cast<int>(source.page_order.size());
            std::vector<int32_t> all;
            for (int32_t p = 0; p < res.doc_pages; ++p) all.push_back(p);
            pdfm::ExtractResult x = pdfm::extract(source, all, true);
            res.extracted = x.ok;
            res.extract_error = x.error;
            if (x.ok) res.extracted_pages = qpdf_pages(x.bytes, "");
        }
    };
    unsigned n = std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < n; ++t) pool.emplace_back(work);
    for (auto& t : pool) t.join();

    size_t imported = 0, saved = 0, opened = 0, extracted = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        const Result& r = out[i];
        const std::string& f = files[i].file;
        if (r.imported) {
            ++imported;
            // The import inserts every page the file has, and the saved
            // document holds them beside its own page.
            if (r.saved_pages >= 0) ++saved;
            EXPECT_EQ(r.saved_pages, r.inserted + 1) << f << " " << r.save_error;
        } else {
            EXPECT_EQ(r.import_error.rfind("insert pages: ", 0), 0u) << f << ": " << r.import_error;
            std::cout << "  " << f << ": " << r.import_error << "\n";
        }
        if (r.doc_pages > 0) {
            ++opened;
            extracted += r.extracted;
            EXPECT_TRUE(r.extracted) << f << ": " << r.extract_error;
            if (r.extracted) {
                EXPECT_EQ(r.extracted_pages, r.doc_pages) << f;
            }
        }
    }
    std::cout << "corpus: " << files.size() << " files; imported " << imported << " (saved "
              << saved << "); extracted " << extracted << " of " << opened << " opened\n";
    RecordProperty("imported", static_cast<int>(imported));
    RecordProperty("extracted", static_cast<int>(extracted));
}

}  // namespace

namespace {

// The file with page 1 turned by 90 degrees by the qpdf command line
// (exit 0, or 3 for warnings), written without encryption (qpdf's own
// copy of some files' encryption cannot be read); empty when qpdf cannot
// do it.
std::string qpdf_turned(const std::string& path, const std::string& password, size_t slot) {
    const std::string out =
        "/tmp/vxm_corpus_turned_" + std::to_string(::getpid()) + "_" + std::to_string(slot) + ".pdf";
    std::vector<std::string> args{"qpdf"};
    if (!password.empty()) args.push_back("--password=" + password);
    args.insert(args.end(), {"--decrypt", "--rotate=+90:1", path, out});
    const int rc = pdftest::run(args);
    std::string bytes = rc == 0 || rc == 3 ? read_file(out) : std::string();
    std::remove(out.c_str());
    return bytes;
}

// Resolution of the picture check: fine enough to show a highlight or a
// check box, coarse enough to draw the corpus in a few seconds.
constexpr int kPictureDpi = 36;

// Saved files drawn by mutool beside the original: the full rebuild (its
// first and last pages), page 1 turned by 90 degrees and saved (compared
// with the original turned by qpdf), and a duplicate of page 1 (drawn as
// page 2). The same original drawn twice is identical, so the pictures
// must be identical too.
TEST(PdfCorpus, SavedPagesDrawLikeTheOriginal) {
    std::vector<Entry> files = read_manifest();
    if (files.empty()) GTEST_SKIP() << "no PDF corpus at " << kDir;
    if (!pdftest::have(pdftest::Renderer::mutool)) GTEST_SKIP() << "mutool is not installed";
    const auto mutool = pdftest::Renderer::mutool;
    struct Result {
        bool drawn = false;
        // No reference for the turned page: qpdf cannot turn the file.
        bool unturned = false;
        std::string skipped;
        // Checks left out, and why.
        std::vector<std::string> notes;
        std::vector<std::string> faults;
    };
    std::vector<Result> out(files.size());
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i = next++; i < files.size(); i = next++) {
            const Entry& e = files[i];
            Result& res = out[i];
            const std::string bytes = read_file(kDir + e.file);
            pdfm::Doc doc;
            pdfm::OpenResult opened = pdfm::Doc::open(doc, bytes, e.password);
            if (!opened.ok) {
                res.skipped = "the document does not open: " + opened.message;
                continue;
            }
            const pdftest::Raster original = pdftest::draw(mutool, bytes, 1, kPictureDpi, e.password);
            if (original.empty()) {
                res.skipped = "mutool cannot draw its first page";
                continue;
            }
            res.drawn = true;
            // Drawn again, in a run with the last page: the first page as
            // the first run drew it, the last page its reference.
            const int last = static_cast<int>(doc.page_order.size());
            const std::vector<int> ends = last > 1 ? std::vector<int>{1, last} : std::vector<int>{1};
            const std::vector<pdftest::Raster> again = pdftest::draw_pages(bytes, ends, kPictureDpi, e.password);
            if (pdftest::differing_pixels(original, again[0]) != 0)
                res.faults.push_back("mutool draws the original differently twice");
            auto compare = [&](const char* what, const pdftest::Raster& got, const pdftest::Raster& want) {
                const size_t differ = pdftest::differing_pixels(want, got);
                if (got.empty() || differ != 0)
                    res.faults.push_back(std::string(what) + ": " + std::to_string(differ) + " pixel(s) differ" +
                                         (got.empty() ? " (not drawn)" : ""));
            };
            auto check = [&](const char* what, const pdfm::SaveResult& saved, int page, const pdftest::Raster& want) {
                if (!saved.ok) {
                    res.faults.push_back(std::string(what) + ": " + saved.message);
                    return;
                }
                compare(what, pdftest::draw(mutool, saved.bytes, page, kPictureDpi, e.password), want);
            };
            pdfm::SaveOptions full;
            full.rewrite = true;
            const pdfm::SaveResult rebuilt = pdfm::Doc::assemble(doc, 2, full);
            const std::vector<pdftest::Raster> got =
                rebuilt.ok ? pdftest::draw_pages(rebuilt.bytes, ends, kPictureDpi, e.password)
                           : std::vector<pdftest::Raster>(ends.size());
            auto check_rebuilt = [&](const char* what, size_t k, const pdftest::Raster& want) {
                if (!rebuilt.ok)
                    res.faults.push_back(std::string(what) + ": " + rebuilt.message);
                else
                    compare(what, got[k], want);
            };
            check_rebuilt("full rebuild", 0, original);
            if (last > 1) {
                if (again[1].empty())
                    res.notes.push_back("mutool cannot draw its last page");
                else
                    check_rebuilt("full rebuild, last page", 1, again[1]);
            }
            // The original with page 1 turned by qpdf is what the turned
            // page must look like (mutool's own turning of a drawing lands
            // a fraction of a pixel away from its drawing of a turned page).
            const std::string turned = qpdf_turned(kDir + e.file, e.password, i);
            if (turned.empty()) {
                res.unturned = true;
            } else if (pdfm::page_rotate(doc, {0}, 90).ok) {
                check("page 1 turned", pdfm::Doc::assemble_default(doc, 0), 1,
                      pdftest::draw(mutool, turned, 1, kPictureDpi, e.password));
                pdfm::Doc::history(doc).undo(doc);
            }
            if (pdfm::page_duplicate(doc, 0).ok)
                check("page 1 duplicated", pdfm::Doc::assemble_default(doc, 0), 2, original);
            else
                res.faults.push_back("page 1 could not be duplicated");
        }
    };
    const unsigned n = std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < n; ++t) pool.emplace_back(work);
    for (auto& t : pool) t.join();

    size_t drawn = 0, turned = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        const Result& r = out[i];
        drawn += r.drawn;
        turned += r.drawn && !r.unturned;
        if (!r.skipped.empty()) std::cout << "  skipped " << files[i].file << ": " << r.skipped << "\n";
        if (r.drawn && r.unturned)
            std::cout << "  not turned " << files[i].file << ": qpdf cannot turn its page 1\n";
        for (const std::string& note : r.notes) std::cout << "  " << files[i].file << ": " << note << "\n";
        for (const std::string& fault : r.faults) ADD_FAILURE() << files[i].file << ": " << fault;
    }
    std::cout << "corpus pictures: " << drawn << " of " << files.size() << " files drawn and compared ("
              << turned << " turned too)\n";
    RecordProperty("pictures_compared", static_cast<int>(drawn));
    RecordProperty("pictures_turned", static_cast<int>(turned));
}

}  // namespace
