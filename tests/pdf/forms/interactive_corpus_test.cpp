// The shared PDF corpus: every file's form, outline, tag tree and page links
// read without failing, counted against plain qpdf walks where the file's
// trees are well formed; in each file with a fillable text field one is
// filled, saved, checked by qpdf and read back with its value.

#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFOutlineDocumentHelper.hh>

#include "pdf/annot/links.h"
#include "pdf/core/doc.h"
#include "pdf/forms/form.h"
#include "pdf/forms/text_fill.h"
#include "pdf/outline/reader.h"
#include "pdf/pdf_test_tools.h"
#include "pdf/save/save.h"
#include "pdf/structure/tag_tree.h"

namespace {

// The text is 15 characters long, and the `max_len >= 15` test in `fill_and_save` depends on that
// length. A longer value needs a higher limit there, or fields too short for it would be picked.
const std::string kValue = "Corpus value 42";

// What qpdf alone sees in a file. When `ok` is false the other members may be half filled, so each
// comparison in the test looks at `ok` first.
struct QpdfCounts {
    bool ok = false;
    // Distinct full names: qpdf lists a widget kid without /T as a field of
    // its own, where the form reader has one field with several widgets.
    std::set<std::string> fields;
    size_t bookmarks = 0;
    std::vector<size_t> links;  // per page
};

// An exception from qpdf anywhere in the walk ends it and gives `ok` false. Such a file is then
// left out of the comparisons instead of failing the test, while our own readers still run on it.
QpdfCounts qpdf_counts(const std::string& bytes, const std::string& password)
{
    QpdfCounts c;
    try {
        QPDF q;
        q.setSuppressWarnings(true);
        q.processMemoryFile("corpus", bytes.data(), bytes.size(), password.c_str());
        QPDFAcroFormDocumentHelper forms(q);
        for (QPDFFormFieldObjectHelper& f : forms.getFormFields())
            c.fields.insert(f.getFullyQualifiedName());
        QPDFOutlineDocumentHelper outline(q);
        std::set<QPDFObjGen> seen;
        // A `std::function` because the lambda calls itself for the kids. `seen` is shared by the
        // whole walk, so an outline that loops back on itself ends, and an item reachable by two
        // paths counts once.
        std::function<void(std::vector<QPDFOutlineObjectHelper>)> walk = [&](std::vector<QPDFOutlineObjectHelper> items) {
            for (QPDFOutlineObjectHelper& item : items) {
                if (!seen.insert(item.getObjectHandle().getObjGen()).second)
                    continue;
                ++c.bookmarks;
                walk(item.getKids());
            }
        };
        walk(outline.getTopLevelOutlines());
        for (QPDFObjectHandle page : q.getAllPages()) {
            QPDFObjectHandle annots = page.getKey("/Annots");
            std::set<QPDFObjGen> listed;
            size_t n = 0;
            for (int i = 0; annots.isArray() && i < annots.getArrayNItems(); ++i) {
                QPDFObjectHandle a = annots.getArrayItem(i);
                // An indirect annotation listed twice counts once: `[7 0 R 7 0 R]` with 7 a link
                // gives 1. Direct dictionaries have no object number to compare, so they are not
                // merged.
                if (a.isIndirect() && !listed.insert(a.getObjGen()).second)
                    continue;
                if (a.isDictionary() && a.getKey("/Subtype").isName() && a.getKey("/Subtype").getName() == "/Link")
                    ++n;
            }
            c.links.push_back(n);
        }
        c.ok = true;
    } catch (const std::exception&) {
        c.ok = false;
    }
    return c;
}

// The record of one file. The parallel workers only fill it in and the loop after them turns it
// into test failures and totals, so no assertion is made inside a worker.
struct Outcome {
    bool opened = false;
    bool has_form = false;
    size_t fields = 0;
    size_t fillable = 0;
    bool outline_truncated = false;
    bool tags_truncated = false;
    size_t bookmarks = 0;
    size_t links = 0;
    std::vector<std::string> mismatches;
    bool fill_candidate = false;
    std::string refusal;
    std::string save_message;
    // -2 stays when `fill_and_save` returns before the qpdf check. It differs from both 0 and the
    // 3 handled below, so a check that never ran cannot pass for a good one.
    int check_rc = -2;
    bool reads_back = false;
};

// Counts this level and then each subtree: one root with two kids gives 1 + 2 = 3, an empty list
// 0.
size_t count_nodes(const std::vector<pdfo::Node>& nodes)
{
    size_t n = nodes.size();
    for (const pdfo::Node& node : nodes)
        n += count_nodes(node.kids);
    return n;
}

// Each early return leaves its trace in `o`: no target leaves `fill_candidate` false, a refused
// fill sets `refusal`, a failed save sets `save_message`, and a result that does not open again
// leaves `reads_back` false. `target` points into the caller's `form`, which was read before the
// fill and is not changed by it, so its name can still be used at the end.
void fill_and_save(pdfm::Doc& doc, const pdfform::Form& form, const std::string& password, Outcome& o)
{
    const pdfform::Field* target = nullptr;
    // The first match is enough. A negative `max_len` passes as no limit; otherwise the limit must
    // hold the whole of `kValue`, so a field limited to 14 is passed over.
    for (const pdfform::Field& f : form.fields)
        if (f.kind == pdfform::FieldKind::text && f.fillable && (f.max_len < 0 || f.max_len >= 15)) {
            target = &f;
            break;
        }
    if (!target)
        return;
    o.fill_candidate = true;
    pdfform::FillResult r = pdfform::set_text(doc, target->name, kValue);
    if (!r.ok) {
        o.refusal = r.refusal;
        return;
    }
    pdfm::SaveResult saved = pdfm::Doc::assemble_default(doc, 0);
    if (!saved.ok) {
        o.save_message = saved.message;
        return;
    }
    o.check_rc = pdftest::qpdf_check(saved.bytes, password);
    pdfm::Doc back;
    if (!pdfm::Doc::open(back, saved.bytes, password).ok)
        return;
    for (const pdfform::Field& f : pdfform::read(back).fields)
        if (f.name == target->name)
            o.reads_back = f.value == kValue;
}

// Runs in two phases: the workers open, read, compare and fill one file each, then a single loop
// reports the mismatches and adds up the totals. The corpus is optional, so an empty manifest
// skips the test.
TEST(InteractiveCorpus, ReadersMatchQpdfAndFilledFieldsSave)
{
    const std::vector<pdftest::CorpusEntry> files = pdftest::read_corpus_manifest();
    if (files.empty())
        GTEST_SKIP() << "no PDF corpus at " << pdftest::corpus_dir();
    // Asked once, before the workers start. Without the tool no field is filled at all, and the
    // summary shows zero candidates.
    const bool qpdf_cli = pdftest::have_tool("qpdf");

    // Sized up front so that worker `i` writes only to slot `i`; the vector never grows while they
    // run, and no lock is needed.
    std::vector<Outcome> out(files.size());
    pdftest::parallel_for(files.size(), [&](size_t i) {
        const pdftest::CorpusEntry& e = files[i];
        const std::string path = pdftest::corpus_dir() + e.file;
        const std::string bytes = pdftest::read_file(path);
        Outcome& o = out[i];
        pdfm::Doc doc;
        // A file that does not open is no failure here: `opened` stays false and the summary
        // passes over it.
        if (!pdfm::Doc::open(doc, bytes, e.password).ok)
            return;
        o.opened = true;
        const QpdfCounts q = qpdf_counts(bytes, e.password);

        const pdfform::Form form = pdfform::read(doc);
        o.has_form = form.has_fields;
        o.fields = form.fields.size();
        for (const pdfform::Field& f : form.fields)
            o.fillable += f.fillable;
        std::set<std::string> names;
        for (const pdfform::Field& f : form.fields)
            names.insert(f.name);
        // The names are compared, not just their number: ours {a, b} against qpdf's {a, c} has
        // equal sizes but gives " qpdf:c ours:b". A form the reader left notes on is not held to
        // qpdf's list.
        if (q.ok && form.notes.empty() && q.fields != names) {
            std::string diff;
            for (const std::string& n : q.fields)
                if (!names.count(n))
                    diff += " qpdf:" + n;
            for (const std::string& n : names)
                if (!q.fields.count(n))
                    diff += " ours:" + n;
            o.mismatches.push_back("fields " + std::to_string(names.size()) + ", qpdf " +
                                   std::to_string(q.fields.size()) + ";" + diff.substr(0, 300));
        }

        // The JSON is built and dropped, only to run the writer over real outlines. A truncated
        // outline, or one with notes, is not compared below, since its count may rightly differ
        // from qpdf's.
        const pdfo::Snapshot outline = pdfo::snapshot(doc);
        (void)pdfo::snapshot_json(outline);
        o.outline_truncated = outline.truncated;
        o.bookmarks = count_nodes(outline.roots);
        if (q.ok && !outline.truncated && outline.notes.empty() && q.bookmarks != o.bookmarks)
            o.mismatches.push_back("bookmarks " + std::to_string(o.bookmarks) + ", qpdf " +
                                   std::to_string(q.bookmarks));

        const pdfa::TagTree tags = pdfa::read_tag_tree(doc);
        (void)pdfa::tag_tree_json(tags);
        o.tags_truncated = tags.truncated;

        for (int32_t p = 0; p < static_cast<int32_t>(doc.page_order.size()); ++p) {
            const size_t n = pdfl::page_links(doc, p).size();
            o.links += n;
            // The page counts must agree first, otherwise `p` could index past the end of
            // `q.links` or compare two different pages.
            if (q.ok && q.links.size() == doc.page_order.size() && n != q.links[static_cast<size_t>(p)])
                o.mismatches.push_back("links on page " + std::to_string(p + 1) + ": " + std::to_string(n) +
                                       ", qpdf " + std::to_string(q.links[static_cast<size_t>(p)]));
        }
        // Comes last because it edits `doc`; the counts above have to describe the file as it was
        // opened.
        if (qpdf_cli)
            fill_and_save(doc, form, e.password, o);
        // 3 is qpdf's exit status for warnings without errors. The input file gets the same check,
        // and if it does not pass with 0 either, the result is taken as 0. If the input is without
        // warnings, the 3 stays and fails below.
        if (o.check_rc == 3) {
            // Warnings a file already has may stay in its appended revision.
            std::vector<std::string> args{"qpdf", "--check"};
            if (!e.password.empty())
                args.push_back("--password=" + e.password);
            args.push_back(path);
            if (pdftest::run(args) != 0)
                o.check_rc = 0;
        }
    });

    size_t opened = 0, forms = 0, fields = 0, fillable = 0, candidates = 0, filled = 0, clean = 0, back = 0;
    size_t bookmarks = 0, links = 0, outlines_cut = 0, tags_cut = 0;
    std::map<std::string, int> refusals;
    for (size_t i = 0; i < files.size(); ++i) {
        const Outcome& o = out[i];
        const std::string& name = files[i].file;
        if (!o.opened)
            continue;
        ++opened;
        forms += o.has_form;
        fields += o.fields;
        fillable += o.fillable;
        bookmarks += o.bookmarks;
        links += o.links;
        outlines_cut += o.outline_truncated;
        tags_cut += o.tags_truncated;
        for (const std::string& m : o.mismatches)
            ADD_FAILURE() << name << ": " << m;
        if (!o.fill_candidate)
            continue;
        ++candidates;
        // A refusal is tallied by its text and printed, not failed. Nothing was saved in that
        // case, so the checks below would have nothing to look at.
        if (!o.refusal.empty()) {
            ++refusals[o.refusal];
            continue;
        }
        ++filled;
        EXPECT_TRUE(o.save_message.empty()) << name << ": " << o.save_message;
        EXPECT_EQ(o.check_rc, 0) << name;
        clean += o.check_rc == 0;
        EXPECT_TRUE(o.reads_back) << name;
        back += o.reads_back;
    }
    std::cout << "interactive corpus: " << files.size() << " files; opened " << opened << "; forms " << forms
              << " (" << fields << " fields, " << fillable << " fillable); bookmarks " << bookmarks << "; links "
              << links << "; outlines cut short " << outlines_cut << "; tag trees cut short " << tags_cut
              << "\n  files with a fillable text field " << candidates << "; filled " << filled << "; saved clean "
              << clean << "; read back " << back << "\n";
    for (const auto& [why, n] : refusals)
        std::cout << "  refused x" << n << ": " << why << "\n";
    RecordProperty("filled", static_cast<int>(filled));
}

}  // namespace
