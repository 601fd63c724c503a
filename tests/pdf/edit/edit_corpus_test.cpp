// The shared PDF corpus: on the first 20 pages of every file that opens, the
// segmentation tiles the operators with well-formed keys, listing and hit
// testing answer, and deleting and duplicating the first pickable object is
// refused with the page unchanged or accepted and exactly reversible; one
// accepted edit per file is saved and checked by qpdf.

#include <algorithm>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "edit_test_util.h"
#include "pdf/edit/object_tools.h"
#include "pdf/edit/objects.h"
#include "pdf/edit/page.h"
#include "pdf/pdf_test_tools.h"
#include "pdf/save/save.h"

namespace {

constexpr int kPagesPerFile = 20;

struct Outcome {
    bool opened = false;
    int pages = 0;
    int objects = 0;
    int listed = 0;
    // "delete accepted", "duplicate refused: <kind>", ...
    std::map<std::string, int> results;
    bool kept = false;
    bool saved = false;
    std::string save_message;
    int tier = 0;
    int check_rc = -2;
    // The file's own verdict, asked when the saved one is not clean.
    int original_rc = 0;
};

bool pickable(const pdfc::CObj& o)
{
    if (o.kind == pdfc::kind::Path)
        return pdfc::paint_fills(o.paint_op) || pdfc::paint_strokes(o.paint_op);
    return pdfc::is_selectable(o.kind);
}

void segmentation_is_well_formed(const pdfc::Segmentation& s, int32_t row, const std::string& where)
{
    int32_t at = 0;
    for (size_t i = 0; i < s.objects.size(); ++i) {
        const pdfc::CObj& o = s.objects[i];
        EXPECT_EQ(o.first, at) << where << " object " << i;
        EXPECT_LT(o.first, o.end) << where << " object " << i;
        EXPECT_EQ(o.key, "p" + std::to_string(row) + "/" + std::to_string(i)) << where;
        at = o.end;
    }
    EXPECT_EQ(at, s.op_count) << where;
}

void run_file(const pdftest::CorpusEntry& e, Outcome& o)
{
    const std::string bytes = pdftest::read_file(pdftest::corpus_dir() + e.file);
    pdfm::Doc doc;
    if (!pdfm::Doc::open(doc, bytes, e.password).ok)
        return;
    o.opened = true;
    const int pages = std::min<int>(kPagesPerFile, static_cast<int>(doc.page_order.size()));
    for (int p = 0; p < pages; ++p) {
        const int32_t row = doc.row_at(p);
        const std::string where = e.file + " page " + std::to_string(p + 1);
        SCOPED_TRACE(where);
        ++o.pages;
        const pdfc::Segmentation s = pdfw::segment_page(doc, row);
        segmentation_is_well_formed(s, row, where);
        o.objects += static_cast<int>(s.objects.size());
        const std::vector<pdfw::ObjectRecord> records = pdfw::list_objects(doc, row);
        o.listed += static_cast<int>(records.size());
        // Each hit test lists the page again: a few records of each page.
        for (size_t k = 0; k < records.size(); k += std::max<size_t>(1, records.size() / 3)) {
            const pdfw::ObjectRecord& r = records[k];
            EXPECT_TRUE(pdfw::object_at(doc, row, nullptr, r.rect[0] + r.rect[2] / 2, r.rect[1] + r.rect[3] / 2));
        }

        for (const char* what : {"delete", "duplicate"}) {
            // Keys are positional: found again after an edit that stayed.
            const pdfc::Segmentation now = pdfw::segment_page(doc, row);
            auto first = std::find_if(now.objects.begin(), now.objects.end(), pickable);
            if (first == now.objects.end())
                break;
            const std::string key = first->key;
            const bool del = what[1] == 'e';
            const pdfw::WbResult r = edittest::check_edit(
                doc, row,
                [&] { return del ? pdfw::delete_object(doc, row, key) : pdfw::duplicate_object(doc, row, key); },
                !o.kept);
            if (r.ok) {
                ++o.results[std::string(what) + " accepted"];
                o.kept = true;
            } else {
                ++o.results[std::string(what) + " refused: " + pdfw::wb_kind_name(r.kind)];
            }
        }
    }
    if (!o.kept)
        return;
    const pdfm::SaveResult saved = pdfm::Doc::assemble_default(doc, 0);
    o.saved = saved.ok;
    o.save_message = saved.message;
    o.tier = saved.report.tier;
    if (!saved.ok)
        return;
    o.check_rc = pdftest::qpdf_check(saved.bytes, e.password);
    if (o.check_rc != 0)
        o.original_rc = pdftest::qpdf_check(bytes, e.password);
}

// qpdf --check's verdicts from best to worst: 0 clean, 3 warnings, 2 errors.
int badness(int rc) { return rc == 0 ? 0 : rc == 3 ? 1 : 2; }

TEST(EditCorpus, SegmentListEditAndSaveEveryFile)
{
    const std::vector<pdftest::CorpusEntry> files = pdftest::read_corpus_manifest();
    if (files.empty())
        GTEST_SKIP() << "no PDF corpus at " << pdftest::corpus_dir();
    std::vector<Outcome> out(files.size());
    pdftest::parallel_for(files.size(), [&](size_t i) { run_file(files[i], out[i]); });

    int opened = 0, pages = 0, objects = 0, listed = 0, saved = 0, clean = 0, no_worse = 0;
    std::map<std::string, int> results;
    std::map<int, int> tiers;
    for (size_t i = 0; i < files.size(); ++i) {
        const Outcome& o = out[i];
        if (!o.opened)
            continue;
        ++opened;
        pages += o.pages;
        objects += o.objects;
        listed += o.listed;
        for (const auto& [k, n] : o.results)
            results[k] += n;
        if (!o.kept)
            continue;
        EXPECT_TRUE(o.saved) << files[i].file << ": " << o.save_message;
        saved += o.saved;
        ++tiers[o.tier];
        // A damaged file keeps its damage in an appended revision; an edit
        // never makes a file worse.
        EXPECT_LE(badness(o.check_rc), badness(o.original_rc)) << files[i].file << " " << o.check_rc;
        clean += o.check_rc == 0;
        no_worse += o.check_rc != 0 && badness(o.check_rc) <= badness(o.original_rc);
    }
    std::cout << "edit corpus: " << files.size() << " files, " << opened << " opened; " << pages << " pages, "
              << objects << " objects, " << listed << " listed\n";
    for (const auto& [k, n] : results)
        std::cout << "  " << k << ": " << n << "\n";
    std::cout << "  saved after an edit: " << saved << " (";
    for (const auto& [tier, n] : tiers)
        std::cout << " tier " << tier << ": " << n;
    std::cout << " ), clean by qpdf --check: " << clean << ", damaged as the original was: " << no_worse << "\n";
    EXPECT_GT(opened, 0);
}

}  // namespace
