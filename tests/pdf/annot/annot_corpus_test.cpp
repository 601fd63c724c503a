// The shared PDF corpus: every page's inventory against a plain qpdf walk of
// the same pages, and in each file with a stored drawing or text markup one
// restyled or recoloured and another stored annotation deleted, saved,
// checked by qpdf and read back.

#include <algorithm>
#include <array>
#include <iostream>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>

#include "annot_test_util.h"
#include "pdf/annot/edit.h"
#include "pdf/annot/markups.h"
#include "pdf/annot/text_markups.h"
#include "pdf/save/save.h"

namespace {

using pdfm::AnnotClass;
using pdfm::AnnotRow;
using pdfm::Doc;
using Counts = std::array<int, 6>;

// The colour an edited markup gets, unlikely in any file.
const pdfm::Rgb kMark{0.123, 0.456, 0.789};

// Classes by /Subtype, as a reader independent of the annotation code sees
// them.
int class_of(const std::string& subtype)
{
    // The numbers have to agree with the values of AnnotClass, because counts_of indexes its array
    // with the enum and the two arrays are then compared slot by slot. /Square, /Circle, /Line and
    // /Ink share slot 3. A local static is initialised thread-safely, so the parallel workers can
    // share the table.
    static const std::map<std::string, int> classes = {
        {"/Text", 0},      {"/Sound", 1},     {"/Stamp", 2},     {"/Square", 3},
        {"/Circle", 3},    {"/Line", 3},      {"/Ink", 3},       {"/Highlight", 4},
        {"/Underline", 4}, {"/StrikeOut", 4}, {"/FreeText", 5},
    };
    // A subtype outside the table, such as /Popup or /Link, gives -1 and is left out of the
    // counts.
    auto it = classes.find(subtype);
    return it == classes.end() ? -1 : it->second;
}

// Per page, the annotations of each class that a plain qpdf walk finds (an
// indirect entry counted once per page); empty when qpdf cannot read the
// file.
std::vector<Counts> qpdf_counts(const std::string& bytes, const std::string& password)
{
    std::vector<Counts> out;
    try {
        QPDF q;
        q.setSuppressWarnings(true);
        // qpdf does not copy the buffer, so `bytes` has to outlive `q`.
        q.processMemoryFile("corpus", bytes.data(), bytes.size(), password.c_str());
        for (QPDFObjectHandle page : q.getAllPages()) {
            Counts c{};
            QPDFObjectHandle annots = page.getKey("/Annots");
            // The set is new for each page, so an annotation that two pages share counts on both.
            std::set<QPDFObjGen> seen;
            const int n = annots.isArray() ? annots.getArrayNItems() : 0;
            for (int i = 0; i < n; ++i) {
                QPDFObjectHandle a = annots.getArrayItem(i);
                // Direct entries have no object number of their own and would look alike to the
                // set, so they bypass it and are counted singly.
                if (a.isIndirect() && !seen.insert(a.getObjGen()).second)
                    continue;
                if (!a.isDictionary() || !a.getKey("/Subtype").isName())
                    continue;
                int k = class_of(a.getKey("/Subtype").getName());
                if (k >= 0)
                    ++c[static_cast<size_t>(k)];
            }
            // A page without annotations still adds a row of zeros, which keeps the index equal to
            // the page's position.
            out.push_back(c);
        }
    } catch (const std::exception&) {
        // An error half way drops the pages already counted. The caller then finds a size unlike
        // its page count and compares nothing, instead of reporting false mismatches.
        out.clear();
    }
    return out;
}

Counts counts_of(const std::vector<AnnotRow>& rows)
{
    Counts c{};
    // The class value is the index, so it has to stay within the six slots of Counts.
    for (const AnnotRow& r : rows)
        ++c[static_cast<size_t>(r.cls)];
    return c;
}

// One file's result, filled by one worker and read by the summary after the parallel part.
// check_rc stays -2 until a saved file has been checked, so an edit whose save fails still fails
// the test's comparison with 0.
struct Outcome {
    bool opened = false;
    int pages = 0;
    Counts listed{};
    bool counts_compared = false;
    std::vector<std::string> mismatches;
    // The edit: attempted when the file has a stored drawing or text
    // markup; each step's success.
    bool candidate = false;
    bool restyled = false;
    bool deleted = false;
    // The latest refusal text, from the edit or from the delete. The summary counts it just for
    // files where no markup could be edited.
    std::string refusal;
    int tier = 0;
    std::string save_message;
    int check_rc = -2;
    bool reopened_shows_edits = false;
};

// Restyles or recolours one stored markup of the file and deletes another
// stored annotation, saves and reads back.
void edit_and_save(Doc& doc, const std::string& password, Outcome& o)
{
    // A position in page_order, as deleted_page is below. It is not a row: row_at turns the
    // position into the row that the pdfm calls take.
    int edited_page = -1;
    QPDFObjGen edited_ref;
    for (int i = 0; i < static_cast<int>(doc.page_order.size()) && !o.restyled; ++i) {
        const int row = doc.row_at(i);
        for (const AnnotRow& r : pdfm::page_annotations(doc, row)) {
            // The object reference is what ties this row to the typed rows below, so a row without
            // one cannot be used.
            if (r.minted || r.annot_ref == QPDFObjGen())
                continue;
            std::string why;
            if (r.cls == AnnotClass::markup) {
                o.candidate = true;
                // The edit wants a MarkupRow, not the general AnnotRow, so the page is read again
                // and the two are matched by reference.
                for (const pdfm::MarkupRow& m : pdfm::read_markups(doc, row)) {
                    if (m.annot_ref != r.annot_ref)
                        continue;
                    pdfm::MarkupStyle s;
                    s.color_given = true;
                    s.color = kMark;
                    o.restyled = pdfm::restyle_markup(doc, row, m, s, &why);
                    break;
                }
            } else if (r.cls == AnnotClass::text_markup) {
                o.candidate = true;
                for (const pdfm::TextMarkupRow& t : pdfm::read_text_markups(doc, row)) {
                    if (t.annot_ref != r.annot_ref)
                        continue;
                    o.restyled = pdfm::recolour_text_markup(doc, row, t, kMark, &why);
                    break;
                }
            } else {
                continue;
            }
            // A refusal does not end the search: the next stored markup is tried, and a later
            // refusal overwrites this text.
            if (!why.empty())
                o.refusal = why;
            if (o.restyled) {
                edited_page = i;
                edited_ref = r.annot_ref;
                // Leaving at once matters, since the list being walked was read before the edit.
                break;
            }
        }
    }
    if (!o.restyled)
        return;
    // Another stored annotation of the same page, else of any page.
    int deleted_page = -1;
    // Pass 0 takes just the edited page and pass 1 the others. With edited_page 3, pass 0 skips
    // page 1 (true != false) and visits 3; pass 1 does the reverse.
    for (int pass = 0; pass < 2 && !o.deleted; ++pass) {
        for (int i = 0; i < static_cast<int>(doc.page_order.size()) && !o.deleted; ++i) {
            if ((pass == 0) != (i == edited_page))
                continue;
            const int row = doc.row_at(i);
            for (const AnnotRow& r : pdfm::page_annotations(doc, row)) {
                // The edited markup is spared, because the check after reopening looks for its
                // colour.
                if (r.minted || r.annot_ref == QPDFObjGen() || r.annot_ref == edited_ref)
                    continue;
                std::string why;
                if (pdfm::delete_annotation(doc, row, r, &why)) {
                    o.deleted = true;
                    deleted_page = i;
                    break;
                }
                o.refusal = why;
            }
        }
    }
    // Taken after both edits and before the save, so these are the list sizes that the reopened
    // file has to show.
    std::vector<size_t> expected_sizes;
    for (int i = 0; i < static_cast<int>(doc.page_order.size()); ++i)
        expected_sizes.push_back(pdfm::page_annotations(doc, doc.row_at(i)).size());

    pdfm::SaveResult saved = Doc::assemble_default(doc, 0);
    o.tier = saved.report.tier;
    o.save_message = saved.message;
    // Returning here leaves check_rc at -2 and reopened_shows_edits false; the test then reports
    // the file along with save_message.
    if (!saved.ok)
        return;
    o.check_rc = annottest::qpdf_check(saved.bytes);
    Doc back;
    if (!Doc::open(back, saved.bytes, password).ok)
        return;
    // Equal page counts come first, because the loop indexes expected_sizes by the reopened file's
    // pages.
    bool shows = back.page_order.size() == doc.page_order.size();
    for (int i = 0; shows && i < static_cast<int>(back.page_order.size()); ++i) {
        std::vector<AnnotRow> rows = pdfm::page_annotations(back, back.row_at(i));
        // The search is by colour and not by object reference, so it does not depend on the markup
        // keeping its number through the save.
        if (i == edited_page)
            shows = std::any_of(rows.begin(), rows.end(),
                                [](const AnnotRow& r) { return r.has_color && r.color == kMark; });
        // Sizes are compared on the touched pages alone. If nothing was deleted, deleted_page is
        // still -1 and matches no page.
        if (shows && (i == deleted_page || i == edited_page))
            shows = rows.size() == expected_sizes[static_cast<size_t>(i)];
    }
    o.reopened_shows_edits = shows;
}

// qpdf --check's verdict on a corpus file as it is.
int original_check(const std::string& path, const std::string& password)
{
    std::vector<std::string> args{"qpdf", "--check"};
    if (!password.empty())
        args.push_back("--password=" + password);
    args.push_back(path);
    return annottest::run(args);
}

TEST(AnnotCorpus, InventoriesMatchQpdfAndEditedFilesSaveCleanly)
{
    const std::vector<pdftest::CorpusEntry> files = pdftest::read_corpus_manifest();
    if (files.empty())
        GTEST_SKIP() << "no PDF corpus at " << pdftest::corpus_dir();
    // Asked once, before the workers start. Without the tool the inventories are still compared
    // through the library, but no file is edited.
    const bool qpdf_cli = annottest::have_tool("qpdf");

    // Sized beforehand, so each worker writes to its own element and needs no lock.
    std::vector<Outcome> out(files.size());
    pdftest::parallel_for(files.size(), [&](size_t i) {
        const pdftest::CorpusEntry& e = files[i];
        const std::string path = pdftest::corpus_dir() + e.file;
        const std::string bytes = pdftest::read_file(path);
        Outcome& o = out[i];
        Doc doc;
        // A file that does not open is no failure here; it is just missing from the opened count.
        if (!Doc::open(doc, bytes, e.password).ok)
            return;
        o.opened = true;
        o.pages = static_cast<int>(doc.page_order.size());
        const std::vector<Counts> expected = qpdf_counts(bytes, e.password);
        // Pages are paired by position, so differing page counts rule out a comparison. The listed
        // totals are still gathered.
        o.counts_compared = expected.size() == doc.page_order.size();
        for (int p = 0; p < o.pages; ++p) {
            Counts c = counts_of(pdfm::page_annotations(doc, doc.row_at(p)));
            for (size_t k = 0; k < c.size(); ++k)
                o.listed[k] += c[k];
            if (o.counts_compared && c != expected[static_cast<size_t>(p)])
                o.mismatches.push_back("page " + std::to_string(p + 1));
        }
        // This has to follow the inventory, because it changes `doc`.
        if (qpdf_cli)
            edit_and_save(doc, e.password, o);
        if (o.candidate && o.restyled && o.check_rc != 0 && o.check_rc != -2) {
            // A file qpdf already warns about may keep its warnings in
            // an appended revision; errors are never acceptable.
            const int before = original_check(path, e.password);
            // qpdf exits with 3 for warnings alone and with 2 for errors. A 3 becomes 0 if the
            // original also gave a nonzero result; a 2 stays and fails below.
            if (o.check_rc == 3 && before != 0)
                o.check_rc = 0;
        }
    });

    // The expectations run here, after the workers, so failures come out in manifest order however
    // the files were scheduled.
    size_t opened = 0, compared = 0, candidates = 0, edited = 0, deleted = 0, saved_clean = 0, shown = 0;
    Counts listed{};
    std::map<int, int> tiers;
    std::map<std::string, int> refusals;
    for (size_t i = 0; i < files.size(); ++i) {
        const Outcome& o = out[i];
        const std::string& name = files[i].file;
        if (!o.opened)
            continue;
        ++opened;
        compared += o.counts_compared;
        for (size_t k = 0; k < listed.size(); ++k)
            listed[k] += o.listed[k];
        if (!o.mismatches.empty())
            ADD_FAILURE() << name << ": the inventory differs from qpdf's walk on " << o.mismatches.front();
        if (!o.candidate)
            continue;
        ++candidates;
        // A file whose markups all refused is tallied by its last refusal text and does not fail
        // the test.
        if (!o.restyled) {
            ++refusals[o.refusal];
            continue;
        }
        ++edited;
        // A refused delete shows up just as a lower count, while the save and the reopened edit
        // are required.
        deleted += o.deleted;
        EXPECT_TRUE(o.save_message.empty()) << name << ": " << o.save_message;
        ++tiers[o.tier];
        EXPECT_EQ(o.check_rc, 0) << name;
        saved_clean += o.check_rc == 0;
        EXPECT_TRUE(o.reopened_shows_edits) << name;
        shown += o.reopened_shows_edits;
    }
    std::cout << "annotation corpus: " << files.size() << " files; opened " << opened << "; counts compared with qpdf in "
              << compared << "; listed notes " << listed[0] << ", sounds " << listed[1] << ", stamps " << listed[2]
              << ", drawing markups " << listed[3] << ", text markups " << listed[4] << ", text boxes " << listed[5]
              << "\n  files with a stored markup " << candidates << "; edited " << edited << " (another deleted in "
              << deleted << "); saved clean " << saved_clean << "; reopened showing the edits " << shown << "\n";
    for (const auto& [tier, n] : tiers)
        std::cout << "  saved in tier " << tier << ": " << n << "\n";
    for (const auto& [why, n] : refusals)
        std::cout << "  no markup could be edited x" << n << ": " << why << "\n";
    RecordProperty("opened", static_cast<int>(opened));
    RecordProperty("edited", static_cast<int>(edited));
}

} // namespace
