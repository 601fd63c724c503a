// An open that leaves the file's other objects unread answers as the whole
// open does: recovered or not, its warnings and notes, whether a revision may
// be appended, the highest object number (minted numbers follow it), the
// pages and the first page's drawing; on every corpus file, the fuzz seeds,
// the fixtures and damage made for the purpose. The deferred document draws
// its first page before it is asked anything, as the window does.

#include <dirent.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "gfx/surface.h"
#include "pdf/core/doc.h"
#include "pdf/pdf_test_tools.h"
#include "pdf/pages/page_ops.h"
#include "pdf/pdf_test_util.h"
#include "pdf/render/render.h"
#include "pdf/save/save.h"

namespace {

struct DeferredOpenInput {
    std::string name;
    std::string bytes;
    std::string password;
};

std::string deferred_open_read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::vector<std::string> deferred_open_pdf_files(const std::string& dir)
{
    std::vector<std::string> out;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".pdf") == 0)
                out.push_back(dir + name);
        }
        closedir(d);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Page index 0 drawn at most 160 pixels on its long side: its pixels, or
// empty when it has no size.
std::vector<uint32_t> deferred_open_first_page(pdfm::Doc& doc)
{
    double w = 0, h = 0;
    if (doc.page_order.empty() || !pdfi::page_display_size(doc, doc.page_order[0], &w, &h) || !(w > 0) ||
        !(h > 0))
        return {};
    const double scale = 160.0 / std::max(w, h);
    const int pw = std::max(1, static_cast<int>(std::ceil(w * scale - 0.01)));
    const int ph = std::max(1, static_cast<int>(std::ceil(h * scale - 0.01)));
    auto surface = gfx::Surface::MakeRaster(pw, ph);
    surface->getCanvas()->clear(gfx::kColorWhite);
    pdfi::RenderOptions options;
    options.scale = static_cast<float>(scale);
    options.draw_annotations = true;
    pdfi::render_page(doc, 0, surface->getCanvas(), options);
    std::vector<uint32_t> pixels(static_cast<size_t>(pw) * static_cast<size_t>(ph));
    surface->readPixels(pixels.data(), static_cast<size_t>(pw) * 4, 0, 0, pw, ph);
    return pixels;
}

// The tier an appended save takes after one new annotation on page row 0.
int deferred_open_tier_after_an_edit(pdfm::Doc& doc)
{
    if (doc.rows.empty() || doc.damaged_encryption)
        return 0;
    const int32_t m =
        pdfm::Doc::mint_object(doc, "<< /Type /Annot /Subtype /Square /Rect [10 10 50 50] >>", "", false);
    pdfm::Change show;
    show.kind = pdfm::show_minted;
    show.minted_index = m;
    pdfm::Change attach;
    attach.kind = pdfm::page_annotation;
    attach.annot_page = 0;
    attach.annot_minted = m;
    pdfm::Step step;
    step.label = "Add Square";
    step.changes = {show, attach};
    pdfm::Doc::history(doc).commit(doc, std::move(step));
    const pdfm::SaveResult r = pdfm::Doc::assemble_default(doc, 1);
    return r.ok ? r.report.tier : -1;
}

struct DeferredOpenOutcome {
    bool deferred = false;
    bool from_bytes = false;
    std::string mismatch;
};

// The first resource table entry of two rows that differs, or "".
std::string deferred_open_names_differ(const pdfm::PageRow& x, const pdfm::PageRow& y)
{
    for (const char* key : {"/XObject", "/Font", "/ExtGState", "/ColorSpace", "/Shading", "/Pattern", "/Properties"}) {
        const pdfm::NameTable& a = *const_cast<pdfm::PageRow&>(x).names.by_key(key);
        const pdfm::NameTable& b = *const_cast<pdfm::PageRow&>(y).names.by_key(key);
        if (a.size() != b.size())
            return std::string(key) + " count";
        for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
            QPDFObjectHandle u = i->second.object, v = j->second.object;
            if (i->first != j->first || i->second.ref != j->second.ref || i->second.direct != j->second.direct ||
                u.isIndirect() != v.isIndirect() || u.getObjGen() != v.getObjGen() ||
                (!u.isIndirect() && u.unparse() != v.unparse()))
                return std::string(key) + " " + i->first;
        }
    }
    return "";
}

// Opens the bytes both ways and names the first answer that differs.
DeferredOpenOutcome deferred_open_compare(const DeferredOpenInput& in, bool with_save)
{
    DeferredOpenOutcome out;
    pdfm::Doc whole, lazy;
    const pdfm::OpenResult a = pdfm::Doc::open(whole, in.bytes, in.password);
    const pdfm::OpenResult b = pdfm::Doc::open_deferred(lazy, in.bytes, in.password);
    out.deferred = lazy.open_deferred_pending();
    out.from_bytes = lazy.pages_read_from_bytes();
    auto differ = [&](const std::string& what) {
        out.mismatch = in.name + ": " + what;
        return out;
    };
    if (a.ok != b.ok)
        return differ("one open failed");
    if (!a.ok)
        return a.message == b.message ? out : differ("refusals differ");
    if (a.message == "recovered" && !out.deferred && b.message != "recovered")
        return differ("a whole open did not say recovered");
    // The window draws page 1 before anything asks the open's answers.
    const std::vector<uint32_t> lazy_page = deferred_open_first_page(lazy);
    if (lazy.repaired() != whole.repaired())
        return differ("recovered");
    if ((a.message == "recovered") != lazy.repaired())
        return differ("the whole open's message");
    if (lazy.open_warnings() != whole.open_warnings())
        return differ("warnings");
    if (lazy.open_notes() != whole.open_notes())
        return differ("notes");
    if (lazy.highest_source_object() != whole.highest_source_object())
        return differ("highest object number " + std::to_string(lazy.highest_source_object()) + " against " +
                      std::to_string(whole.highest_source_object()));
    if (lazy.damaged_encryption != whole.damaged_encryption || lazy.encrypted_at_open != whole.encrypted_at_open)
        return differ("encryption");
    if (lazy.live_page_count() != whole.live_page_count() || lazy.rows.size() != whole.rows.size())
        return differ("page count");
    for (size_t i = 0; i < whole.rows.size(); ++i) {
        const pdfm::PageRow &x = lazy.rows[i], &y = whole.rows[i];
        if (x.obj_num != y.obj_num || x.obj_gen != y.obj_gen || x.width != y.width || x.height != y.height ||
            x.rotation != y.rotation || !(x.media_box == y.media_box) || x.has_crop != y.has_crop ||
            !(x.crop_box == y.crop_box) || x.crop_in_use != y.crop_in_use ||
            x.page.getObjGen() != y.page.getObjGen())
            return differ("page row " + std::to_string(i));
    }
    if (lazy.page_order != whole.page_order)
        return differ("page order");
    // Names last: reading them resolves objects, which the drawing and the
    // answers above must not find done.
    for (size_t i = 0; i < whole.rows.size(); ++i)
        if (const std::string d = deferred_open_names_differ(lazy.rows[i], whole.rows[i]); !d.empty())
            return differ("page row " + std::to_string(i) + " names " + d);
    if (lazy_page != deferred_open_first_page(whole))
        return differ("the first page's drawing");
    if (with_save) {
        const int ta = deferred_open_tier_after_an_edit(whole), tb = deferred_open_tier_after_an_edit(lazy);
        if (ta != tb)
            return differ("save tier " + std::to_string(tb) + " against " + std::to_string(ta));
        if (!lazy.minted.empty() && lazy.minted[0].number != whole.minted[0].number)
            return differ("minted number");
    }
    return out;
}

std::string deferred_open_object_list_pdf(const std::vector<std::string>& objects)
{
    return pdftest::raw_pdf(objects);
}

} // namespace

TEST(DeferredOpen, EveryCorpusFileAndSeedAnswersAsTheWholeOpen)
{
    std::vector<DeferredOpenInput> inputs;
    for (const pdftest::CorpusEntry& e : pdftest::read_corpus_manifest())
        inputs.push_back({e.file, deferred_open_read(pdftest::corpus_dir() + e.file), e.password});
    const std::string fixtures = std::string(VXM_FIXTURES_DIR) + "/";
    for (const std::string& dir : {fixtures + "../../fuzz/seeds/pdf_document/", fixtures + "pdf/",
                                   fixtures + "pdf/render/"})
        for (const std::string& path : deferred_open_pdf_files(dir))
            inputs.push_back({path.substr(path.rfind('/') + 1), deferred_open_read(path), ""});
    // The seeds' encrypted files carry the password "user".
    for (DeferredOpenInput& in : inputs)
        if (in.password.empty() && (in.name == "aes128.pdf" || in.name == "aes256.pdf" || in.name == "rc4.pdf"))
            in.password = "user";
    if (inputs.size() < 20)
        GTEST_SKIP() << "the PDF corpus is not beside the clone";

    std::atomic<size_t> next{0};
    std::atomic<int> deferred{0};
    std::atomic<int> from_bytes{0};
    std::mutex lock;
    std::vector<std::string> mismatches;
    auto work = [&] {
        for (size_t i = next++; i < inputs.size(); i = next++) {
            DeferredOpenOutcome o;
            try {
                o = deferred_open_compare(inputs[i], inputs[i].bytes.size() < (4u << 20));
            } catch (const std::exception& e) {
                o.mismatch = inputs[i].name + ": threw " + e.what();
            }
            if (o.deferred)
                ++deferred;
            if (o.from_bytes)
                ++from_bytes;
            if (!o.mismatch.empty()) {
                std::lock_guard<std::mutex> g(lock);
                mismatches.push_back(o.mismatch);
            }
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back(work);
    for (std::thread& t : threads)
        t.join();
    for (const std::string& m : mismatches)
        ADD_FAILURE() << m;
    // Most of the corpus is sound enough to take the short road.
    EXPECT_GT(deferred.load(), static_cast<int>(inputs.size()) / 3) << deferred << " of " << inputs.size();
    // Most of those have a plain page tree, read without qpdf's parser.
    EXPECT_GT(from_bytes.load(), deferred.load() / 2) << from_bytes << " of " << deferred;
    std::cout << deferred << " of " << inputs.size() << " files deferred their reading, " << from_bytes
              << " read their pages from the bytes\n";
}

TEST(DeferredOpen, DamageMetAfterTheOpenGivesTheWholeOpensAnswers)
{
    const std::string clean = pdftest::make_pdf();
    std::string beyond_size = deferred_open_object_list_pdf({
        "<< /Type /Catalog /Pages 2 0 R /Extra 40 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>",
    });
    // An object no page reaches does not parse: only the whole reading meets it.
    std::string bad_object = deferred_open_object_list_pdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R >>",
        pdftest::stream_obj("", "0 0 m 50 50 l S"),
        "<< /Broken [ 1 2 >> ) >>",
    });
    // Page 1's content stream claims more bytes than it has: drawing it meets
    // the damage before the open's answers are asked.
    std::string short_stream = deferred_open_object_list_pdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R >>",
        "<< /Length 400 >>\nstream\n0 0 m 50 50 l S\nendstream",
    });
    // An entry points a few bytes off its object's header.
    std::string off_by_two = clean;
    {
        const size_t at = off_by_two.find("0000000", off_by_two.find("\nxref\n"));
        const size_t entry = off_by_two.find(" 00000 n", at + 20) - 10;
        const long long was = std::stoll(off_by_two.substr(entry, 10));
        char text[24];
        std::snprintf(text, sizeof text, "%010lld", was + 2);
        off_by_two.replace(entry, 10, text);
    }
    pdftest::Encryption rc4;
    rc4.user = "u";
    rc4.owner = "o";
    rc4.revision = 3;
    struct Case {
        const char* name;
        std::string bytes;
        std::string password;
        bool deferred;
        bool recovered;
    };
    const std::vector<Case> cases = {
        {"clean", clean, "", true, false},
        {"a reference beyond /Size", beyond_size, "", true, false},
        {"an object that does not parse", bad_object, "", true, true},
        {"a content stream cut short", short_stream, "", true, true},
        {"an entry off its header", off_by_two, "", false, true},
        {"a broken cross-reference table", pdftest::break_xref(clean), "", false, true},
        {"encrypted", pdftest::encrypt(clean, rc4), "u", false, false},
        {"leading bytes before the header", "junk\n" + clean, "", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DeferredOpenOutcome o = deferred_open_compare({c.name, c.bytes, c.password}, true);
        EXPECT_EQ(o.mismatch, "");
        EXPECT_EQ(o.deferred, c.deferred);
        pdfm::Doc whole;
        ASSERT_TRUE(pdfm::Doc::open(whole, c.bytes, c.password).ok);
        EXPECT_EQ(whole.repaired(), c.recovered);
    }
}

TEST(DeferredOpen, MintingAndLiveObjectsWaitForTheWholeReading)
{
    // The file refers to object 40 from an object no page reaches: a minted
    // number below it, or a live object qpdf numbers before the reading,
    // would take a number the file already uses.
    const std::string bytes = deferred_open_object_list_pdf({
        "<< /Type /Catalog /Pages 2 0 R /Extra 4 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>",
        "<< /Far 40 0 R >>",
    });
    pdfm::Doc d;
    ASSERT_TRUE(pdfm::Doc::open_deferred(d, bytes, "").ok);
    ASSERT_TRUE(d.open_deferred_pending());
    EXPECT_EQ(d.minted_number(pdfm::Doc::mint_object(d, "<< >>", "", false)), 41);
    EXPECT_FALSE(d.open_deferred_pending());

    pdfm::Doc e;
    ASSERT_TRUE(pdfm::Doc::open_deferred(e, bytes, "").ok);
    pdfm::Doc::finish_open(e);
    EXPECT_FALSE(e.open_deferred_pending());
    EXPECT_EQ(e.qpdf->makeIndirectObject(QPDFObjectHandle::newDictionary()).getObjectID(), 41);
    EXPECT_EQ(e.highest_source_object(), 40);
}

// Each object after the pages holds an array left open before its
// "endobj": qpdf reads it on through every object after it, so reading them
// all costs far more than the file's size. That reading, which gives the
// open's answers, is done once for the document: by the whole open, or by
// the first edit after a deferred one (not again by the whole open it takes
// the answers from), and never by later edits.
TEST(DeferredOpen, ObjectsLeftOpenAreReadOnceForTheOpensAnswers)
{
    std::vector<std::string> objects{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>",
    };
    for (int i = 0; i < 3; ++i)
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>");
    for (int i = 0; i < 40; ++i)
        objects.push_back("[1 2 3 4 5 6 7 8");
    const std::string bytes = deferred_open_object_list_pdf(objects);
    const DeferredOpenOutcome compared = deferred_open_compare({"objects left open", bytes, ""}, true);
    EXPECT_EQ(compared.mismatch, "");
    EXPECT_TRUE(compared.deferred);

    pdfm::Doc whole;
    ASSERT_TRUE(pdfm::Doc::open(whole, bytes, "").ok);
    ASSERT_TRUE(whole.repaired());
    EXPECT_EQ(whole.whole_readings(), 1);

    for (bool finish_first : {false, true}) {
        SCOPED_TRACE(finish_first ? "finished before the edits" : "finished by the first edit");
        pdfm::Doc d;
        ASSERT_TRUE(pdfm::Doc::open_deferred(d, bytes, "").ok);
        ASSERT_TRUE(d.open_deferred_pending());
        EXPECT_EQ(d.whole_readings(), 0);
        if (finish_first)
            pdfm::Doc::finish_open(d);
        ASSERT_TRUE(pdfm::page_delete(d, {0}).ok);
        EXPECT_EQ(d.whole_readings(), 1);
        ASSERT_TRUE(pdfm::page_delete(d, {0}).ok);
        EXPECT_EQ(d.whole_readings(), 1);
        EXPECT_EQ(d.repaired(), whole.repaired());
        EXPECT_EQ(d.repaired_beyond_values(), whole.repaired_beyond_values());
        EXPECT_EQ(d.open_warnings(), whole.open_warnings());
        EXPECT_EQ(d.highest_source_object(), whole.highest_source_object());
        const pdfm::SaveResult saved = pdfm::Doc::assemble_default(d, 0);
        ASSERT_TRUE(saved.ok) << saved.message;
        QPDF back;
        back.setSuppressWarnings(true);
        back.processMemoryFile("saved", saved.bytes.data(), saved.bytes.size());
        EXPECT_EQ(back.getAllPages().size(), 1u);
    }

    // A clean file is read once as well.
    pdfm::Doc clean;
    ASSERT_TRUE(pdfm::Doc::open_deferred(clean, pdftest::make_pdf(), "").ok);
    ASSERT_TRUE(clean.open_deferred_pending());
    pdfm::Doc::finish_open(clean);
    EXPECT_FALSE(clean.repaired());
    EXPECT_EQ(clean.whole_readings(), 1);
}

namespace {

// The same file with its objects stored in object streams.
std::string deferred_open_in_object_streams(const std::string& pdf)
{
    QPDF q;
    q.setSuppressWarnings(true);
    q.processMemoryFile("fixture", pdf.data(), pdf.size());
    QPDFWriter w(q);
    w.setOutputMemory();
    w.setStaticID(true);
    w.setObjectStreamMode(qpdf_o_generate);
    w.write();
    std::shared_ptr<Buffer> b = w.getBufferSharedPointer();
    return std::string(reinterpret_cast<const char*>(b->getBuffer()), b->getSize());
}

} // namespace

// Page trees read from the bytes give the rows qpdf's walk gives: attributes
// inherited over several levels, resource names merged up the tree (the
// nearest first, null objects left out), every number form; a tree of any
// other shape, or an object that does not read cleanly, goes through qpdf.
TEST(DeferredOpen, PageTreesReadFromTheBytesGiveQpdfsRows)
{
    pdftest::Options inherit;
    inherit.pages = 3;
    inherit.inherit = true;
    inherit.rotate = 90;
    pdftest::Options cropped;
    cropped.pages = 2;
    cropped.rotate = 270;
    cropped.crop = "[10 10 600 780]";
    const std::string font = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    const std::string content = pdftest::stream_obj("", "0 0 m 50 50 l S BT /F1 9 Tf 10 10 Td (x) Tj ET");
    // 1 catalog, 2 root, 3 middle node, 4-5 pages, 6 font, 7 content, 8
    // shared resources, 9 second font, 10 a null object, 11 a font dictionary.
    auto tree = [&](const std::string& page4, const std::string& page5 = "",
                    const std::string& middle_extra = "", const std::string& root_extra = "") {
        return pdftest::raw_pdf({
            "<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 2 /MediaBox [0 0 500 600] " + root_extra + " >>",
            "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 5 0 R] /Count 2 " + middle_extra + " >>",
            "<< /Type /Page /Parent 3 0 R /Contents 7 0 R " + page4 + " >>",
            "<< /Type /Page /Parent 3 0 R /Contents 7 0 R " + page5 + " >>",
            font,
            content,
            "<< /Font << /F1 6 0 R /F2 9 0 R >> /XObject << /Gone 10 0 R >> >>",
            "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>",
            "null",
            "<< /F1 9 0 R /F3 6 0 R >>",
        });
    };
    struct Case {
        const char* name;
        std::string bytes;
        bool from_bytes;
    };
    const std::vector<Case> cases = {
        {"attributes on the root node", pdftest::make_pdf(inherit), true},
        {"crop boxes and rotation on the pages", pdftest::make_pdf(cropped), true},
        {"attributes over three levels", tree("/CropBox [10.5 .5 -0.0 400.] /Rotate 90.0", "/MediaBox [0 0 300 200]",
                                              "/Rotate -90 /CropBox [0 0 100 100]"),
         true},
        {"names merged up the tree, nearest first",
         tree("/Resources << /Font << /F1 9 0 R >> >>", "/Resources 8 0 R", "/Resources << /Font 11 0 R >>",
              "/Resources << /Font << /F4 6 0 R >> /ColorSpace << /Cs 9 0 R >> >>"),
         true},
        {"comments and strings inside a page",
         tree("/PieceInfo << /X (a \\) (b) c) /H <41 42> /T true /N null >> % a comment\n /Rotate 180"), true},
        {"rotations and boxes of odd forms", tree("/Rotate 45 /CropBox [0 0 10]", "/Rotate 90.5 /MediaBox [0 0 0 0]"),
         true},
        {"a crop box outside the media box", tree("/CropBox [600 700 900 900]", "/CropBox [1 2 3 (x)]"), true},
        {"a direct resource value", tree("/Resources << /ExtGState << /G0 << /CA 0.5 >> >> /Font << /F1 6 0 R >> >>"),
         true},
        {"an indirect crop box and rotation", tree("/CropBox 11 0 R /Rotate 10 0 R"), true},
        {"a reference to an object the file lacks", tree("/Resources << /Font << /F9 40 0 R >> >>"), true},
        // The page's names go through qpdf (a direct value), and qpdf warns
        // on the broken object 4: the whole open answers, warnings in order.
        {"a page read through qpdf that warns",
         pdftest::raw_pdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Resources << /ExtGState << /G0 "
                           "<< /CA 0.5 >> >> /Font << /F1 4 0 R >> >> >>",
                           "<< /Broken [ 1 2 >> ) >>"}),
         false},
        {"a /Parent naming another node", tree("", "/Parent 2 0 R"), false},
        {"a page listed twice", pdftest::raw_pdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                                  "<< /Type /Pages /Kids [3 0 R 3 0 R] /Count 2 >>",
                                                  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>"}),
         false},
        {"a page without /Type", pdftest::raw_pdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                                   "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                                   "<< /Parent 2 0 R /MediaBox [0 0 10 10] >>"}),
         false},
        {"no media box", pdftest::raw_pdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                           "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                           "<< /Type /Page /Parent 2 0 R >>"}),
         false},
        {"an indirect media box", tree("/MediaBox 11 0 R"), false},
        {"a media box of three numbers", tree("/MediaBox [0 0 10]"), false},
        {"an escaped name", tree("/Resources << /Font << /F#31 6 0 R >> >>"), false},
        {"a repeated key", tree("/Rotate 90 /Rotate 180"), false},
        {"a direct kid", pdftest::raw_pdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                           "<< /Type /Pages /Kids [<< /Type /Page /MediaBox [0 0 9 9] >>] /Count 1 >>"}),
         false},
        {"a root with a /Parent", tree("", "", "", "/Parent 3 0 R"), false},
        {"a kid the file lacks", pdftest::raw_pdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                                   "<< /Type /Pages /Kids [3 0 R 9 0 R] /Count 2 >>",
                                                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>"}),
         false},
        {"a number in another form", tree("/Rotate +90"), false},
        {"pages in object streams", deferred_open_in_object_streams(pdftest::make_pdf(inherit)), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DeferredOpenOutcome o = deferred_open_compare({c.name, c.bytes, ""}, true);
        EXPECT_EQ(o.mismatch, "");
        EXPECT_EQ(o.from_bytes, c.from_bytes);
    }
}
