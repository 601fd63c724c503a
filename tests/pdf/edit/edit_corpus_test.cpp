// The shared PDF corpus: on the first 20 pages of every file that opens, the
// segmentation tiles the operators with well-formed keys, listing and hit
// testing answer, and deleting and duplicating the first pickable object is
// refused with the page unchanged or accepted and exactly reversible. Each
// accepted edit of a listed object is saved and the page drawn by mutool:
// outside the object's pick rectangle (scaled by the page's user unit) it is
// the original's picture exactly.
// One accepted edit per file is saved and checked by qpdf.

#include <algorithm>
#include <cmath>
#include <functional>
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
// Pictures compared after an edit: 36 dpi, with the pick rectangle grown by
// two points for the anti-aliased edge of what the object drew.
constexpr int kDrawDpi = 36;
constexpr double kMaskGrow = 2;

struct Outcome {
    bool opened = false;
    int pages = 0;
    int objects = 0;
    int listed = 0;
    // "delete accepted", "duplicate refused: <kind>", ...
    std::map<std::string, int> results;
    // Accepted edits whose page was drawn and compared outside the object;
    // those whose object had no pick rectangle, or whose pictures could not
    // be made; and the differences found ("page 3 delete p2/7: 41 pixels").
    int drawn = 0;
    int unmeasured = 0;
    int undrawable = 0;
    std::vector<std::string> differences;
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

// The original file's pages drawn by mutool, for the comparisons after its
// edits: the first page asked for and every later one up to `last` in one
// run (a run costs about as much to start as to draw a page), each read
// when asked; a page that run did not draw is drawn alone.
class EditCorpusOriginals {
public:
    EditCorpusOriginals(const std::string& bytes, const std::string& password, int last)
        : bytes_(bytes), password_(password), last_(last)
    {
    }
    ~EditCorpusOriginals()
    {
        if (dir_.empty())
            return;
        for (int p = first_; p <= last_; ++p)
            std::remove(page_file(p).c_str());
        rmdir(dir_.c_str());
    }
    EditCorpusOriginals(const EditCorpusOriginals&) = delete;
    EditCorpusOriginals& operator=(const EditCorpusOriginals&) = delete;

    // Page `page` (from 1).
    pdftest::Picture picture(int page)
    {
        if (first_ == 0 && page <= last_) {
            first_ = page;
            char name[] = "/tmp/vxm_pdf_pages_XXXXXX";
            if (mkdtemp(name)) {
                dir_ = name;
                const pdftest::TempFile in(bytes_);
                std::vector<std::string> args{"mutool", "draw", "-q", "-r", std::to_string(kDrawDpi), "-o",
                                              dir_ + "/p%d.ppm"};
                if (!password_.empty())
                    args.insert(args.end(), {"-p", password_});
                args.insert(args.end(), {in.path(), std::to_string(first_) + "-" + std::to_string(last_)});
                pdftest::run(args);
            }
        }
        if (!dir_.empty() && page >= first_ && page <= last_) {
            const pdftest::Picture drawn = pdftest::read_ppm(pdftest::read_file(page_file(page)));
            std::remove(page_file(page).c_str());
            if (drawn.ok())
                return drawn;
        }
        return pdftest::render_page("mutool", bytes_, kDrawDpi, page, password_);
    }

private:
    std::string page_file(int page) const { return dir_ + "/p" + std::to_string(page) + ".ppm"; }

    const std::string& bytes_;
    const std::string& password_;
    int last_;
    int first_ = 0;
    std::string dir_;
};

// The page of the edited document (saved as a revision) drawn beside the
// original page: no pixel may differ outside the edited object's rectangle.
void compare_outside(const pdftest::CorpusEntry& e, pdfm::Doc& doc, int page,
                     const std::string& key, const std::vector<pdfw::ObjectRecord>& records, const char* what,
                     EditCorpusOriginals& originals, pdftest::Picture& original, Outcome& o)
{
    auto record = std::find_if(records.begin(), records.end(), [&](const pdfw::ObjectRecord& r) { return r.oid == key; });
    if (record == records.end()) {
        ++o.unmeasured;
        return;
    }
    static const bool have_mutool = pdftest::have_tool("mutool");
    if (!have_mutool) {
        ++o.undrawable;
        return;
    }
    if (!original.ok())
        original = originals.picture(page + 1);
    const pdfm::SaveResult saved = pdfm::Doc::assemble_default(doc, 0);
    const pdftest::Picture edited =
        saved.ok ? pdftest::render_page("mutool", saved.bytes, kDrawDpi, page + 1, e.password) : pdftest::Picture{};
    if (!original.ok() || !edited.ok()) {
        ++o.undrawable;
        return;
    }
    // A page with a user unit is drawn that many times larger: the masks
    // scale with it. A picture of any other size than the box shown is not
    // compared.
    const pdfm::PageRow& r = doc.rows[static_cast<size_t>(doc.row_at(page))];
    double unit = 1;
    try {
        QPDFObjectHandle page_dict = r.page;
        QPDFObjectHandle u = page_dict.getKey("/UserUnit");
        if (u.isNumber() && u.getNumericValue() > 0)
            unit = u.getNumericValue();
    } catch (const std::exception&) {
    }
    const double scale = unit * kDrawDpi / 72.0;
    // The display space starts at the top left of the box shown (the crop
    // box in use, or the media box), as mutool's picture does.
    const pdfm::Box box = pdfm::display_box(r);
    const bool turned = r.rotation == 90 || r.rotation == 270;
    const double w = turned ? box.height() : box.width(), h = turned ? box.width() : box.height();
    if (std::fabs(original.width - w * scale) > 1.5 || std::fabs(original.height - h * scale) > 1.5) {
        ++o.undrawable;
        return;
    }
    ++o.drawn;
    const long n = pdftest::differing_outside(original, edited, {record->rect}, scale, kMaskGrow, 0);
    if (n != 0)
        o.differences.push_back("page " + std::to_string(page + 1) + " " + what + " " + key + ": " +
                                std::to_string(n) + " pixels");
}

void run_file(const pdftest::CorpusEntry& e, Outcome& o)
{
    const std::string bytes = pdftest::read_file(pdftest::corpus_dir() + e.file);
    pdfm::Doc doc;
    if (!pdfm::Doc::open(doc, bytes, e.password).ok)
        return;
    o.opened = true;
    std::function<pdfw::WbResult()> kept;
    const int pages = std::min<int>(kPagesPerFile, static_cast<int>(doc.page_order.size()));
    EditCorpusOriginals originals(bytes, e.password, pages);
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

        pdftest::Picture original;
        for (const char* what : {"delete", "duplicate"}) {
            auto first = std::find_if(s.objects.begin(), s.objects.end(), pickable);
            if (first == s.objects.end())
                break;
            const std::string key = first->key;
            const bool del = what[1] == 'e';
            auto edit = [&] { return del ? pdfw::delete_object(doc, row, key) : pdfw::duplicate_object(doc, row, key); };
            const pdfw::WbResult r = edittest::check_edit(doc, row, edit, true);
            if (!r.ok) {
                ++o.results[std::string(what) + " refused: " + pdfw::wb_kind_name(r.kind)];
                continue;
            }
            ++o.results[std::string(what) + " accepted"];
            compare_outside(e, doc, p, key, records, what, originals, original, o);
            // Every edit is taken back; the first accepted one of the file is
            // made again at the end and saved.
            pdfm::History& h = pdfm::Doc::history(doc);
            EXPECT_TRUE(h.undo(doc));
            h.drop_redo();
            if (!o.kept) {
                o.kept = true;
                kept = [&doc, row, key, del] {
                    return del ? pdfw::delete_object(doc, row, key) : pdfw::duplicate_object(doc, row, key);
                };
            }
        }
    }
    if (!o.kept)
        return;
    EXPECT_TRUE(kept().ok);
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
    int drawn = 0, unmeasured = 0, undrawable = 0;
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
        drawn += o.drawn;
        unmeasured += o.unmeasured;
        undrawable += o.undrawable;
        for (const std::string& d : o.differences)
            ADD_FAILURE() << files[i].file << " " << d << " differ outside the edited object";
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
    std::cout << "  accepted edits drawn and compared outside the object: " << drawn << " (no pick rectangle: "
              << unmeasured << ", not drawn: " << undrawable << ")\n";
    std::cout << "  saved after an edit: " << saved << " (";
    for (const auto& [tier, n] : tiers)
        std::cout << " tier " << tier << ": " << n;
    std::cout << " ), clean by qpdf --check: " << clean << ", damaged as the original was: " << no_worse << "\n";
    EXPECT_GT(opened, 0);
}

}  // namespace
