// The annotation pass: stored and session annotations, appearance choice and
// placement, generated appearances, stateless toggles and queries by index.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "pdf/core/qpdf.h"
#include "pdf/render/annots.h"
#include "pdf/forms/text_fill.h"
#include "pdf/render/buttons.h"
#include "pdf/save/save.h"
#include "pdf/render/render_test_util.h"

namespace {

using rtest::at;
using rtest::near;

// A blank page whose /Annots holds objects 5, 6 ... as given.
std::string annotated(const std::vector<std::string>& annots, const std::vector<std::string>& more = {},
                      const std::string& catalog_extra = "", const std::string& page_extra = "")
{
    std::string refs;
    for (size_t i = 0; i < annots.size(); ++i)
        refs += std::to_string(5 + i) + " 0 R ";
    std::vector<std::string> objs = {
        "<< /Type /Catalog /Pages 2 0 R " + catalog_extra + " >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R /Annots [" + refs + "] " + page_extra +
            " >>",
        pdftest::stream_obj("", ""),
    };
    objs.insert(objs.end(), annots.begin(), annots.end());
    objs.insert(objs.end(), more.begin(), more.end());
    return pdftest::raw_pdf(objs);
}

pdfi::RenderOptions with_annots()
{
    pdfi::RenderOptions o;
    o.draw_annotations = true;
    return o;
}

std::string ap(const std::string& bbox, const std::string& content, const std::string& extra = "")
{
    return pdftest::stream_obj("/Type /XObject /Subtype /Form /BBox " + bbox + " " + extra, content);
}

TEST(RenderAnnots, NoRotateAnnotationsStayUprightOnTurnedPages)
{
    // A 20 x 20 appearance, red down its left quarter, flagged not to turn
    // (/F 20): on a page turned by each quarter it stays upright with its
    // upper-left corner (30, 60) where the turned page shows that point.
    struct Case {
        int rotate;
        int x, y;  // where the page shows (30, 60)
    };
    for (const Case c : {Case{0, 30, 40}, Case{90, 60, 30}, Case{180, 70, 60}, Case{270, 40, 70}}) {
        SCOPED_TRACE(c.rotate);
        auto doc = rtest::open(annotated({"<< /Type /Annot /Subtype /Square /Rect [30 40 50 60] /F 20 /AP << /N 6 0 R >> >>",
                                          ap("[0 0 20 20]", "0 g 0 0 20 20 re f 1 0 0 rg 0 0 5 20 re f")},
                                         {}, "", "/Rotate " + std::to_string(c.rotate)));
        auto s = rtest::draw(*doc, 1, with_annots());
        EXPECT_EQ(at(*s, c.x + 2, c.y + 10), 0xFFFF0000u);
        EXPECT_EQ(at(*s, c.x + 15, c.y + 10), 0xFF000000u);
        EXPECT_EQ(at(*s, c.x + 10, c.y + 15), 0xFF000000u);
        EXPECT_EQ(at(*s, c.x + 10, c.y - 5), 0xFFFFFFFFu);
        EXPECT_EQ(at(*s, c.x - 5, c.y + 10), 0xFFFFFFFFu);
    }
}

TEST(RenderAnnots, AppearancesArePlacedOnTheirRectangles)
{
    // A 10 x 10 box shown on a 20 x 20 rectangle at (10, 10); the
    // annotation's /CA leaves a stored appearance as it stands.
    auto doc = rtest::open(annotated({"<< /Type /Annot /Subtype /Square /Rect [30 30 10 10] /CA 0.3 /AP << /N 6 0 R >> >>",
                                      ap("[0 0 10 10]", "0 g 0 0 10 10 re f")}));
    pdfi::RenderStats st;
    auto s = rtest::draw(*doc, 1, with_annots(), &st);
    EXPECT_EQ(at(*s, 12, 88), 0xFF000000u);
    EXPECT_EQ(at(*s, 28, 72), 0xFF000000u);
    EXPECT_EQ(at(*s, 35, 65), 0xFFFFFFFFu);
    EXPECT_EQ(st.annots_drawn, 1u);
    // Without the option nothing of the annotation shows.
    auto plain = rtest::draw(*doc, 1, {});
    EXPECT_EQ(at(*plain, 12, 88), 0xFFFFFFFFu);
}

TEST(RenderAnnots, OutcomesAreCounted)
{
    struct Case {
        const char* name;
        std::string annot;
        uint64_t pdfi::RenderStats::*counter;
    };
    const std::string box = " /AP << /N 9 0 R >>";
    const std::vector<Case> cases = {
        {"hidden", "<< /Subtype /Square /Rect [0 0 10 10] /F 2" + box + " >>", &pdfi::RenderStats::annots_hidden},
        {"no view", "<< /Subtype /Square /Rect [0 0 10 10] /F 32" + box + " >>", &pdfi::RenderStats::annots_hidden},
        {"closed popup", "<< /Subtype /Popup /Rect [0 0 10 10] >>", &pdfi::RenderStats::annots_popup_closed},
        {"open popup without parent", "<< /Subtype /Popup /Rect [0 0 10 10] /Open true >>",
         &pdfi::RenderStats::annots_popup_open},
        {"link without appearance", "<< /Subtype /Link /Rect [0 0 10 10] >>", &pdfi::RenderStats::annots_no_ap},
        {"bad box", "<< /Subtype /Square /Rect [0 0 10 10] /AP << /N 10 0 R >> >>", &pdfi::RenderStats::annots_no_ap},
        {"generated square", "<< /Subtype /Square /Rect [0 0 10 10] >>", &pdfi::RenderStats::annots_synth_ap},
        {"state by /AS", "<< /Subtype /Widget /Rect [0 0 10 10] /AS /On /AP << /N << /On 9 0 R /Off 10 0 R >> >> >>",
         &pdfi::RenderStats::annots_drawn},
        {"the only state without /AS", "<< /Subtype /Stamp /Rect [0 0 10 10] /AP << /N << /Only 9 0 R >> >> >>",
         &pdfi::RenderStats::annots_drawn},
        {"hidden by optional content", "<< /Subtype /Square /Rect [0 0 10 10] /OC 11 0 R" + box + " >>",
         &pdfi::RenderStats::oc_annots_hidden},
        {"no-zoom drawn as placed", "<< /Subtype /Square /Rect [0 0 10 10] /F 8" + box + " >>",
         &pdfi::RenderStats::annots_flags_ignored},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = rtest::open(annotated({c.annot}, {"null", "null", "null", ap("[0 0 10 10]", "0 g 0 0 10 10 re f"),
                                                     ap("[0 0 10]", "0 g 0 0 10 10 re f"),
                                                     "<< /Type /OCG /Name (off) >>"},
                                         "/OCProperties << /OCGs [11 0 R] /D << /OFF [11 0 R] >> >>"));
        pdfi::RenderStats st;
        rtest::draw(*doc, 1, with_annots(), &st);
        EXPECT_EQ(st.*c.counter, 1u);
    }
}

TEST(RenderAnnots, GeneratedAppearances)
{
    struct Case {
        const char* name;
        std::string annot;
        int x, y;
        gfx::Color expect;
    };
    const std::vector<Case> cases = {
        {"square interior only with width 0", "<< /Subtype /Square /Rect [10 10 90 90] /IC [0 0 1] /Border [0 0 0] >>",
         50, 50, 0xFF0000FF},
        {"square border takes /C", "<< /Subtype /Square /Rect [10 10 90 90] /C [1 0 0] /BS << /W 6 >> >>", 12, 50,
         0xFFFF0000},
        {"square without /IC is empty inside", "<< /Subtype /Square /Rect [10 10 90 90] >>", 50, 50, 0xFFFFFFFF},
        {"circle", "<< /Subtype /Circle /Rect [10 10 90 90] /IC [0 1 0] >>", 50, 50, 0xFF00FF00},
        {"circle leaves its corners", "<< /Subtype /Circle /Rect [10 10 90 90] /IC [0 1 0] >>", 15, 15, 0xFFFFFFFF},
        {"line", "<< /Subtype /Line /Rect [0 0 100 100] /L [0 50 100 50] /BS << /W 6 >> /C [0 0 0 1] >>", 50, 50,
         0xFF000000},
        {"line needs four numbers", "<< /Subtype /Line /Rect [0 0 100 100] /L [0 50 100] /BS << /W 6 >> >>", 50, 50,
         0xFFFFFFFF},
        // Twelve numbers: one quadrilateral (the rest is ignored).
        {"highlight", "<< /Subtype /Highlight /Rect [0 0 100 100] /QuadPoints [10 90 90 90 10 60 90 60 0 0 1 1] >>",
         50, 25, 0xFFFFFF00},
        {"highlight outside its quad", "<< /Subtype /Highlight /Rect [0 0 100 100] /QuadPoints [10 90 90 90 10 60 90 "
                                       "60 0 0 1 1] >>",
         50, 75, 0xFFFFFFFF},
        {"note sheet", "<< /Subtype /Text /Rect [0 0 100 100] >>", 30, 60, 0xFFFFFF00},
        {"note colour", "<< /Subtype /Text /Rect [0 0 100 100] /C [0 0 1] >>", 30, 60, 0xFF0000FF},
        {"two-number colour keeps the default", "<< /Subtype /Text /Rect [0 0 100 100] /C [0 1] >>", 30, 60,
         0xFFFFFF00},
        // The constant opacity fades what is generated here (a stored
        // appearance is drawn as it stands, as readers draw it).
        {"highlight at /CA 0.4", "<< /Subtype /Highlight /Rect [0 0 100 100] /CA 0.4 /QuadPoints [10 90 90 90 10 60 90 60] >>",
         50, 25, 0xFFFFFF99},
        {"highlight at /CA 0", "<< /Subtype /Highlight /Rect [0 0 100 100] /CA 0 /QuadPoints [10 90 90 90 10 60 90 60] >>",
         50, 25, 0xFFFFFFFF},
        {"square interior at /CA 0.4", "<< /Subtype /Square /Rect [10 10 90 90] /IC [1 0 0] /CA 0.4 >>", 50, 50,
         0xFFFF9999},
        {"note at /CA 0.5", "<< /Subtype /Text /Rect [0 0 100 100] /C [0 0 1] /CA 0.5 >>", 30, 60, 0xFF8080FF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = rtest::open(annotated({c.annot}));
        auto s = rtest::draw(*doc, 1, with_annots());
        EXPECT_TRUE(near(at(*s, c.x, c.y), c.expect, 2)) << rtest::hex_color(at(*s, c.x, c.y));
    }
}

TEST(RenderAnnots, OpenPopupsShowTheirParentsText)
{
    // The parent (object 5) is open; its popup (object 6) finds it through
    // /Popup. The body is pale yellow, the title bar darker, the text black.
    auto doc = rtest::open(annotated({"<< /Subtype /Text /Rect [0 0 10 10] /Open true /Popup 6 0 R /T (Ann) "
                                      "/Contents (word\\r\\nsecond) >>",
                                      "<< /Subtype /Popup /Rect [20 20 100 100] >>"}));
    pdfi::RenderStats st;
    auto s = rtest::draw(*doc, 2, with_annots(), &st);
    EXPECT_EQ(st.annots_synth_ap, 2u);
    EXPECT_TRUE(near(at(*s, 190, 150), 0xFFFFFCD6, 2)) << rtest::hex_color(at(*s, 190, 150));
    EXPECT_TRUE(near(at(*s, 190, 4), 0xFFFFE47A, 2)) << rtest::hex_color(at(*s, 190, 4));
    int dark = 0;
    for (int y = 30; y < 80; ++y)
        for (int x = 44; x < 120; ++x)
            dark += gfx::ColorGetR(at(*s, x, y)) < 100;
    EXPECT_GT(dark, 20);  // the two lines of text
    auto info = pdfi::annotation_info(*doc, doc->page_order[0], 1);
    EXPECT_TRUE(info.prepared);
    EXPECT_EQ(info.subtype, "/Popup");
}

// Mints an annotation (and its appearance) for page row 0 of `doc`.
int32_t mint_session_annotation(pdfm::Doc& doc, const std::string& annot_text, const std::string& ap_text,
                                const std::string& ap_bytes, bool live = true)
{
    const int32_t stream = pdfm::Doc::mint_object(doc, ap_text, ap_bytes, true);
    doc.minted[static_cast<size_t>(stream)].live = live;
    std::string text = annot_text;
    const std::string number = std::to_string(doc.minted_number(stream));
    for (size_t at = text.find("AP#"); at != std::string::npos; at = text.find("AP#"))
        text.replace(at, 3, number);
    const int32_t annot = pdfm::Doc::mint_object(doc, text, "", false);
    doc.minted[static_cast<size_t>(annot)].live = live;
    doc.rows[0].session_annots.push_back(annot);
    return annot;
}

TEST(RenderAnnots, SessionAnnotationsDrawFromMintedObjects)
{
    // Object 5: an appearance stored in the file.
    auto doc = rtest::open(annotated({}, {ap("[0 0 10 10]", "0 1 0 rg 0 0 10 10 re f")}));
    mint_session_annotation(*doc, "<< /Type /Annot /Subtype /Square /Rect [0 0 50 50] /AP << /N AP# 0 R >> >>",
                            "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Length 999 >>",
                            "0 0 1 rg 0 0 10 10 re f");
    // Not live: neither drawn nor counted, and later indices shift down.
    mint_session_annotation(*doc, "<< /Type /Annot /Subtype /Square /Rect [50 50 100 100] /AP << /N AP# 0 R >> >>",
                            "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] >>", "1 0 0 rg 0 0 10 10 re f",
                            false);
    // Its appearance names an object of the source file (as a copy of a
    // stored annotation does): drawn from it, as the saved file draws it.
    mint_session_annotation(*doc, "<< /Type /Annot /Subtype /Square /Rect [50 0 100 50] /IC [1 0 0] /AP << /N 5 0 R "
                                  ">> >>",
                            "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] >>", "");
    pdfi::RenderStats st;
    auto s = rtest::draw(*doc, 1, with_annots(), &st);
    EXPECT_EQ(at(*s, 25, 75), 0xFF0000FFu);   // minted stream, its /Length ignored
    EXPECT_EQ(at(*s, 75, 25), 0xFFFFFFFFu);   // not live
    EXPECT_TRUE(near(at(*s, 75, 75), 0xFF00FF00, 1));
    EXPECT_EQ(st.annots_drawn, 2u);
    EXPECT_EQ(st.annots_synth_ap, 0u);
    const int row = doc->page_order[0];
    EXPECT_EQ(pdfi::annotation_count(*doc, row), 2);
    EXPECT_EQ(pdfi::annotation_info(*doc, row, 1).subtype, "/Square");
    EXPECT_FALSE(pdfi::annotation_info(*doc, row, 2).prepared);
}

bool same_info(const pdfi::AnnotInfo& a, const pdfi::AnnotInfo& b)
{
    return a.prepared == b.prepared && a.subtype == b.subtype && a.no_zoom == b.no_zoom &&
           a.no_rotate == b.no_rotate && a.highlight == b.highlight &&
           std::equal(std::begin(a.rect), std::end(a.rect), std::begin(b.rect));
}

// The records of a page in one pass are those annotation_info gives one by
// one: stored and session annotations, notes whose popups are open or shut
// (the parent decides), one whose appearance names the file, and a note
// whose text changes between two passes (what is remembered follows it).
TEST(RenderAnnots, ThePagesRecordsInOnePassAreThoseOfEachIndex)
{
    auto doc = rtest::open(annotated({"<< /Subtype /Square /Rect [1 1 9 9] /IC [0 0 1] >>"},
                                     {ap("[0 0 10 10]", "0 1 0 rg 0 0 10 10 re f")}));
    const auto popup_pair = [&](bool open, double x) {
        const int32_t popup = pdfm::Doc::mint_object(*doc, "", "", false);
        const std::string p = std::to_string(doc->minted_number(popup));
        const std::string r = std::to_string(x) + " 10 " + std::to_string(x + 20) + " 30";
        const int32_t note = mint_session_annotation(
            *doc, "<< /Type /Annot /Subtype /Text /Rect [" + r + "] /Open " + (open ? "true" : "false") + " /Popup " +
                      p + " 0 R /Contents (x) /AP << /N AP# 0 R >> >>",
            "<< /Type /XObject /Subtype /Form /BBox [0 0 20 20] >>", "0 g 0 0 20 20 re f");
        doc->minted[static_cast<size_t>(popup)].text = "<< /Type /Annot /Subtype /Popup /Rect [" + r + "] >>";
        doc->minted[static_cast<size_t>(popup)].live = true;
        doc->rows[0].session_annots.push_back(popup);
        return note;
    };
    for (int i = 0; i < 6; ++i) popup_pair(i % 2 == 0, 10 + 25 * i);
    mint_session_annotation(*doc, "<< /Type /Annot /Subtype /Square /Rect [50 0 100 50] /F 16 /AP << /N 5 0 R >> >>",
                            "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] >>", "");
    const int last = popup_pair(true, 200);
    const int row = doc->page_order[0];
    const auto checkAll = [&] {
        const std::vector<pdfi::AnnotInfo> all = pdfi::annotation_infos(*doc, row);
        EXPECT_EQ(static_cast<int>(all.size()), pdfi::annotation_count(*doc, row));
        for (int i = 0; i < static_cast<int>(all.size()); ++i)
            EXPECT_TRUE(same_info(all[static_cast<size_t>(i)], pdfi::annotation_info(*doc, row, i))) << i;
        return all;
    };
    const std::vector<pdfi::AnnotInfo> first = checkAll();
    ASSERT_EQ(first.size(), 1u + 12 + 1 + 2);
    EXPECT_TRUE(first[2].prepared);      // a popup shows while its parent is open
    EXPECT_FALSE(first[4].prepared);     // and not while it is shut
    EXPECT_TRUE(first.back().prepared);
    // The last note shut: its popup no longer shows.
    std::string& text = doc->minted[static_cast<size_t>(last)].text;
    text.replace(text.find("/Open true"), 10, "/Open false");
    const std::vector<pdfi::AnnotInfo> second = checkAll();
    EXPECT_FALSE(second.back().prepared);
}

TEST(RenderAnnots, MintedReferencesResolveOnceEvenInCycles)
{
    auto doc = rtest::open(annotated({}));
    // A minted dictionary that names itself.
    const int32_t self = pdfm::Doc::mint_object(*doc, "", "", false);
    const std::string n = std::to_string(doc->minted_number(self));
    doc->minted[static_cast<size_t>(self)].text = "<< /Me " + n + " 0 R /V 1 >>";
    doc->minted[static_cast<size_t>(self)].live = true;
    auto scratch = std::make_unique<QPDF>();
    scratch->emptyPDF();
    std::map<int, QPDFObjectHandle> cache;
    QPDFObjectHandle r = pdfi::detail::resolve_minted_ref(*doc, doc->minted_number(self), *scratch, cache, 0);
    ASSERT_TRUE(r.isDictionary());
    EXPECT_EQ(cache.size(), 1u);
    // A number of the source file is not minted.
    EXPECT_TRUE(pdfi::detail::resolve_minted_ref(*doc, 3, *scratch, cache, 0).isNull());
}

TEST(RenderAnnots, SessionRemovalsAndOverridesOfStoredAnnotations)
{
    auto doc = rtest::open(annotated({"<< /Subtype /Square /Rect [0 0 50 50] /IC [0 0 1] >>",
                                      "<< /Subtype /Square /Rect [50 50 100 100] /IC [0 0 1] >>"}));
    // The first is removed in the session; the second recoloured.
    doc->rows[0].hidden_annots.push_back(QPDFObjGen(5, 0));
    pdfm::Override o;
    o.text = "<< /Subtype /Square /Rect [50 50 100 100] /IC [1 0 0] >>";
    o.object = QPDFObjectHandle::parse(o.text);
    doc->overrides[QPDFObjGen(6, 0)] = o;
    auto s = rtest::draw(*doc, 1, with_annots());
    EXPECT_EQ(at(*s, 25, 75), 0xFFFFFFFFu);
    EXPECT_TRUE(near(at(*s, 75, 25), 0xFFFF0000, 1));
}

TEST(RenderAnnots, QueriesByIndex)
{
    auto doc = rtest::open(annotated({"<< /Subtype /Square /Rect [10 10 20 20] /F 2 /IC [0 0 1] >>",
                                      "<< /Subtype /Square /Rect [20 20 40 40] /IC [0 0 1] /OC 7 0 R >>"},
                                     {"<< /Type /OCG /Name (off) >>"},
                                     "/OCProperties << /OCGs [7 0 R] /D << /OFF [7 0 R] >> >>"));
    const int row = doc->page_order[0];
    EXPECT_EQ(pdfi::annotation_count(*doc, row), 2);
    EXPECT_EQ(pdfi::annotation_count(*doc, 5), 0);
    // Hidden: not prepared, but the subtype is known and the rect stays zero.
    pdfi::AnnotInfo hidden = pdfi::annotation_info(*doc, row, 0);
    EXPECT_FALSE(hidden.prepared);
    EXPECT_EQ(hidden.subtype, "/Square");
    EXPECT_EQ(hidden.rect[2], 0);
    pdfi::AnnotInfo shown = pdfi::annotation_info(*doc, row, 1);
    EXPECT_TRUE(shown.prepared);
    EXPECT_EQ(shown.rect[2], 40);
    EXPECT_FALSE(pdfi::annotation_info(*doc, row, 2).prepared);
    auto s = gfx::Surface::MakeRaster(100, 100);
    s->getCanvas()->clear(gfx::kColorWhite);
    pdfi::RenderStats st;
    pdfi::draw_annotation_at(*doc, row, 1, s->getCanvas(), {}, &st);
    EXPECT_EQ(st.oc_annots_hidden, 1u);
    EXPECT_EQ(at(*s, 30, 70), 0xFFFFFFFFu);
}

TEST(RenderButtons, StyleOperatorsAndContent)
{
    using namespace pdfi::detail;
    auto obj = [](const char* t) { return QPDFObjectHandle::parse(t); };
    EXPECT_EQ(colour_array_operator(obj("[0.5]"), false), "0.5 g");
    EXPECT_EQ(colour_array_operator(obj("[1 0 0]"), true), "1 0 0 RG");
    EXPECT_EQ(colour_array_operator(obj("[0 0 0 1]"), false), "0 0 0 1 k");
    EXPECT_EQ(colour_array_operator(obj("[0 1]"), false), "");
    EXPECT_EQ(colour_array_operator(obj("[0 /x 1]"), false), "");
    EXPECT_EQ(da_colour_operator("/Helv 0 Tf 0.5 g 0 0 1 rg 1 G", false), "0 0 1 rg");
    EXPECT_EQ(da_colour_operator("/Helv 0 Tf 0.5 g 0 0 1 rg", true), "0 0 1 RG");
    EXPECT_EQ(da_colour_operator("/Helv 12 Tf", false), "0 g");
    // /MK /BC of two numbers is passed over for /C; a width above 20 is ignored.
    ToggleStyle s = widget_toggle_style(obj("<< /MK << /BC [1 0] /BG [0.9] >> /C [0 1 0] /BS << /W 25 >> >>"), "");
    EXPECT_EQ(s.background, "0.9 g");
    EXPECT_EQ(s.border, "0 1 0 RG");
    EXPECT_EQ(s.border_width, 1);
    EXPECT_EQ(widget_toggle_style(obj("<< /BS << /W 0 >> >>"), "").border_width, 0);
    // A width of 0 draws with 1.
    const std::string zero = toggle_content(false, false, widget_toggle_style(obj("<< /BS << /W 0 >> >>"), ""), 10, 10);
    EXPECT_NE(zero.find("1 w 0.35 0.38 0.44 RG"), std::string::npos);
    EXPECT_EQ(circle_path(10, 10, 5),
              "15 10 m\n15 12.761423749155 12.761423749155 15 10 15 c\n"
              "7.238576250845 15 5 12.761423749155 5 10 c\n"
              "5 7.238576250845 7.238576250845 5 10 5 c\n"
              "12.761423749155 5 15 7.238576250845 15 10 c\nh\n");
}

TEST(RenderButtons, StatelessToggles)
{
    auto doc = rtest::open(annotated({}));
    const double rect[4] = {0, 0, 20, 20};
    auto toggle = [&](const std::string& widget) {
        return pdfi::detail::stateless_toggle_appearance(*doc, QPDFObjectHandle::parse(doc->qpdf.get(), widget), rect);
    };
    const std::string single = "/AP << /N 4 0 R >>";
    // The checkbox of the worked example, exactly.
    EXPECT_EQ(toggle("<< /FT /Btn /V /Yes /DA (/ZaDb 0 Tf 0 0 1 rg) " + single + " >>"),
              "q\n1 g\n0 0 20 20 re f\n1 w 0.35 0.38 0.44 RG\n0.5 0.5 19 19 re S\n2.5 w 0 0 1 RG 1 J 1 j\n"
              "3 9 m 7 5 l 17 15 l S\nQ\n");
    // A radio button on by its own /AS: background and border circles of
    // radius (20 - 1) / 2, and the dot of 0.45 of it in the /DA fill colour.
    {
        using pdfi::detail::circle_path;
        EXPECT_EQ(toggle("<< /FT /Btn /Ff 32768 /AS /A /MK << /BG [0.9] >> /DA (0.5 g 1 0 0 rg) " + single + " >>"),
                  "q\n0.9 g\n" + circle_path(10, 10, 9.5) + "f\n1 w 0.35 0.38 0.44 RG\n" + circle_path(10, 10, 9.5) +
                      "S\n1 0 0 rg\n" + circle_path(10, 10, 4.275) + "f\nQ\n");
    }
    struct Case {
        const char* name;
        std::string widget;
        bool empty;
        bool mark;
    };
    const std::vector<Case> cases = {
        {"states under /N", "<< /FT /Btn /V /Yes /AP << /N << /Yes 4 0 R >> >> >>", true, false},
        {"/AS /Off wins over /V", "<< /FT /Btn /V /Yes /AS /Off " + single + " >>", false, false},
        {"/V /Off", "<< /FT /Btn /V /Off " + single + " >>", false, false},
        {"/V (Off)", "<< /FT /Btn /V (Off) " + single + " >>", false, false},
        {"no /V", "<< /FT /Btn " + single + " >>", false, false},
        {"any other name is on", "<< /FT /Btn /V /Choice1 " + single + " >>", false, true},
        {"radio on by its value keeps its appearance", "<< /FT /Btn /Ff 32768 /V /A " + single + " >>", true, false},
        {"radio off by its value", "<< /FT /Btn /Ff 32768 /V /Off " + single + " >>", false, false},
        {"push button", "<< /FT /Btn /Ff 65536 /V /Yes " + single + " >>", true, false},
        {"not a button", "<< /FT /Tx /V /Yes " + single + " >>", true, false},
        {"inherited field type", "<< /Parent << /FT /Btn /V /Yes >> " + single + " >>", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string content = toggle(c.widget);
        EXPECT_EQ(content.empty(), c.empty);
        if (!c.empty) {
            EXPECT_EQ(content.find(" l S\n") != std::string::npos || content.find("c\nh\nf\nQ") != std::string::npos,
                      c.mark);
        }
    }
    // Drawn instead of the stored single appearance (which paints red).
    auto d2 = rtest::open(annotated({"<< /Subtype /Widget /FT /Btn /V /Off /Rect [0 0 100 100] /AP << /N 6 0 R >> >>",
                                     ap("[0 0 100 100]", "1 0 0 rg 0 0 100 100 re f")}));
    pdfi::RenderStats st;
    auto s = rtest::draw(*d2, 1, with_annots(), &st);
    EXPECT_EQ(at(*s, 50, 50), 0xFFFFFFFFu);
    EXPECT_EQ(st.annots_synth_ap, 1u);
    EXPECT_EQ(st.annots_drawn, 1u);
}

}  // namespace

namespace {

// Ink inside the box x0 y0 x1 y1 (page points, y up) of a 100 x 100 page drawn at 2 px/pt.
int render_fields_ink(gfx::Surface& s, int x0, int y0, int x1, int y1)
{
    int n = 0;
    for (int y = (100 - y1) * 2; y < (100 - y0) * 2; ++y)
        for (int x = x0 * 2; x < x1 * 2; ++x)
            n += at(s, x, y) != 0xFFFFFFFFu;
    return n;
}

}  // namespace

namespace {

// The widget drawn, with its annotations, on a page of a form whose default
// look is Helvetica 10 (its font in /DR), asking viewers for appearances when
// `need`; `appearance` is object 7.
std::unique_ptr<gfx::Surface> draw_form_field(const std::string& widget, bool need, const std::string& appearance)
{
    const std::string helv = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";
    auto doc = rtest::open(annotated(
        {widget}, {"<< /Fields [5 0 R] /DA (/Helv 10 Tf 0 g) /DR 9 0 R" +
                       std::string(need ? " /NeedAppearances true" : "") + " >>",
                   appearance, helv, "<< /Font << /Helv 8 0 R >> >>"},
        "/AcroForm 6 0 R"));
    return rtest::draw(*doc, 2, with_annots());
}

}  // namespace

// Text fields, combo boxes and list boxes are drawn from their values where
// the viewer is to make their appearance: the form asks for it
// (/NeedAppearances true, the stored appearance empty), or a widget has none;
// otherwise their own appearance stands, also when the form asks for new
// ones (a stored box without the value is drawn as it is, as readers draw it). The form's resources are an object
// of their own, as most files have them.
TEST(RenderFields, ValuesAreDrawnWhereTheViewerMakesTheAppearance)
{
    const std::string empty_ap = ap("[0 0 80 20]", "");
    const struct Case {
        const char* name;
        std::string widget;
        bool need;
        bool inked;
        std::string content = "";
    } cases[] = {
        {"text, asked for", "<< /Subtype /Widget /FT /Tx /V (WWWW) /Rect [10 40 90 60] /AP << /N 7 0 R >> >>", true,
         true},
        {"text without appearance", "<< /Subtype /Widget /FT /Tx /V (WWWW) /Rect [10 40 90 60] >>", false, true},
        {"text with its own (empty) appearance", "<< /Subtype /Widget /FT /Tx /V (WWWW) /Rect [10 40 90 60] "
                                                 "/AP << /N 7 0 R >> >>",
         false, false},
        {"combo box: its option's text", "<< /Subtype /Widget /FT /Ch /Ff 131072 /Opt [[(b) (WWWW)]] /V (b) "
                                         "/Rect [10 40 90 60] /AP << /N 7 0 R >> >>",
         true, true},
        {"list box: its rows", "<< /Subtype /Widget /FT /Ch /Opt [(WWWW) (MMMM)] /V (MMMM) "
                               "/Rect [10 40 90 60] /AP << /N 7 0 R >> >>",
         true, true},
        {"a password is never shown", "<< /Subtype /Widget /FT /Tx /Ff 8192 /V (WWWW) /Rect [10 40 90 60] "
                                      "/AP << /N 7 0 R >> >>",
         true, false},
        {"an empty value draws nothing", "<< /Subtype /Widget /FT /Tx /Rect [10 40 90 60] /AP << /N 7 0 R >> >>",
         true, false},
        {"asked for, the stored appearance not empty (its marked content): as it stands",
         "<< /Subtype /Widget /FT /Tx /V (WWWW) /Rect [10 40 90 60] /AP << /N 7 0 R >> >>", true, false,
         "/Tx BMC EMC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = draw_form_field(c.widget, c.need, c.content.empty() ? empty_ap : ap("[0 0 80 20]", c.content));
        ASSERT_TRUE(s);
        const int ink = render_fields_ink(*s, 10, 40, 90, 60);
        if (c.inked)
            EXPECT_GT(ink, 60);
        else
            EXPECT_EQ(ink, 0);
        EXPECT_EQ(render_fields_ink(*s, 0, 0, 100, 38) + render_fields_ink(*s, 0, 62, 100, 100), 0)
            << "nothing outside the widget";
    }
}

// A multiline field made from its value sets its lines 1.116 times the text
// size apart, the first that far below the top inset of 2, in any font (as
// readers make them): measured by the bottoms of rows of o's.
TEST(RenderFields, MultilineFieldsSetTheirLinesAFixedLeadingApart)
{
    for (const char* font : {"/Helv 20 Tf", "/Helv 9 Tf", "/Cour 20 Tf"}) {
        SCOPED_TRACE(font);
        const double size = std::atof(std::strchr(font, ' ') + 1);
        auto s = draw_form_field(std::string("<< /Subtype /Widget /FT /Tx /Ff 4096 /V (ooo\\rooo\\rooo) /DA (") + font +
                                     " 0 g) /DR << /Font << /Cour << /Type /Font /Subtype /Type1 /BaseFont /Courier >> >> >> "
                                     "/Rect [5 5 95 95] >>",
                                 false, ap("[0 0 90 90]", ""));
        ASSERT_TRUE(s);
        std::vector<double> bottoms;  // points below the widget's top
        bool inked_above = false;
        for (int y = 2 * 5; y < 2 * 95; ++y) {
            bool inked = false;
            for (int x = 2 * 5; x < 2 * 95 && !inked; ++x)
                inked = at(*s, x, y) != 0xFFFFFFFFu;
            if (inked_above && !inked)
                bottoms.push_back(y / 2.0 - 5);
            inked_above = inked;
        }
        ASSERT_EQ(bottoms.size(), 3u);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_NEAR(bottoms[i], 2 + (static_cast<double>(i) + 1) * 1.116 * size, 1.0) << "line " << i;
    }
}

// A field made from its value keeps twice its border's width from the sides
// (never less than 2), whether /BS or /Border gives the width and whether or
// not a colour draws the border; a multiline field's first line keeps as much
// from the top.
TEST(RenderFields, ValuesKeepTwiceTheBorderWidthFromTheSides)
{
    // The leftmost and topmost inked pixel column and row of the value, in points.
    auto first_ink = [](const std::string& widget) {
        auto s = draw_form_field(widget, false, ap("[0 0 80 60]", ""));
        std::pair<double, double> left_top{-1, -1};
        for (int x = 2 * 10; x < 2 * 90 && left_top.first < 0; ++x)
            for (int y = 2 * 20; y < 2 * 80; ++y)
                if (at(*s, x, y) != 0xFFFFFFFFu) {
                    left_top.first = x / 2.0;
                    break;
                }
        for (int y = 2 * 20; y < 2 * 80 && left_top.second < 0; ++y)
            for (int x = 2 * 10; x < 2 * 90; ++x)
                if (at(*s, x, y) != 0xFFFFFFFFu) {
                    left_top.second = y / 2.0;
                    break;
                }
        return left_top;
    };
    for (const char* kind : {"/FT /Tx /V (HHH)", "/FT /Tx /Ff 4096 /V (HHH)"}) {
        SCOPED_TRACE(kind);
        auto widget = [&](const std::string& border) {
            return std::string("<< /Subtype /Widget ") + kind + " /DA (/Helv 10 Tf 0 g) /Rect [10 20 90 80] " + border + " >>";
        };
        const auto plain = first_ink(widget(""));
        ASSERT_GT(plain.first, 0);
        const struct {
            const char* border;
            double further;
        } cases[] = {{"/BS << /W 3 >>", 4}, {"/Border [0 0 2]", 2}, {"/BS << /W 0.5 >>", 0}, {"/BS << /W 0 >>", 0}};
        for (const auto& c : cases) {
            SCOPED_TRACE(c.border);
            const auto got = first_ink(widget(c.border));
            EXPECT_NEAR(got.first - plain.first, c.further, 0.6);
            if (std::strstr(kind, "4096"))
                EXPECT_NEAR(got.second - plain.second, c.further, 0.6);
            else
                EXPECT_NEAR(got.second, plain.second, 0.6) << "a single line stays centred";
        }
    }
}

// A field turned by /MK /R draws its value along the turned box, inside the
// widget: a tall widget turned a quarter shows its text running up it.
TEST(RenderFields, ATurnedFieldDrawsItsValueInsideItsWidget)
{
    for (const char* turn : {"90", "270"}) {
        SCOPED_TRACE(turn);
        auto s = draw_form_field(std::string("<< /Subtype /Widget /FT /Tx /V (WWWWWW) /Rect [40 10 60 90] /MK << /R ") +
                                     turn + " >> >>",
                                 false, ap("[0 0 80 20]", ""));
        ASSERT_TRUE(s);
        EXPECT_GT(render_fields_ink(*s, 40, 10, 60, 90), 60);
        EXPECT_EQ(render_fields_ink(*s, 0, 0, 38, 100) + render_fields_ink(*s, 62, 0, 100, 100), 0)
            << "nothing outside the widget";
    }
    // Turned upside down, the text is drawn in the widget as well.
    auto s = draw_form_field("<< /Subtype /Widget /FT /Tx /V (WWWW) /Rect [10 40 90 60] /MK << /R 180 >> >>", false,
                             ap("[0 0 80 20]", ""));
    EXPECT_GT(render_fields_ink(*s, 10, 40, 90, 60), 60);
    EXPECT_EQ(render_fields_ink(*s, 0, 0, 100, 38) + render_fields_ink(*s, 0, 62, 100, 100), 0);
}

namespace {

// Pixels inside the box (as render_fields_ink) darker than 60 in every channel.
int render_fields_dark(gfx::Surface& s, int x0, int y0, int x1, int y1)
{
    int n = 0;
    for (int y = (100 - y1) * 2; y < (100 - y0) * 2; ++y)
        for (int x = x0 * 2; x < x1 * 2; ++x) {
            const uint32_t c = at(s, x, y);
            n += ((c >> 16) & 0xFF) < 60 && ((c >> 8) & 0xFF) < 60 && (c & 0xFF) < 60;
        }
    return n;
}

}  // namespace

// A text or choice field drawn from its value shows the background and
// border its widget names under the value, as readers draw them.
TEST(RenderFields, AFieldDrawnFromItsValueShowsItsBackgroundAndBorder)
{
    for (const char* kind : {"/FT /Tx /V (W)", "/FT /Ch /Ff 131072 /Opt [(W)] /V (W)"}) {
        SCOPED_TRACE(kind);
        auto s = draw_form_field(std::string("<< /Subtype /Widget ") + kind +
                                     " /Rect [10 40 90 60] /MK << /BG [1 1 0] /BC [1 0 0] >> /BS << /W 2 >> >>",
                                 false, ap("[0 0 80 20]", ""));
        ASSERT_TRUE(s);
        EXPECT_EQ(at(*s, 2 * 80, 2 * (100 - 50)), 0xFFFFFF00u) << rtest::hex_color(at(*s, 160, 100));
        EXPECT_EQ(at(*s, 2 * 10 + 1, 2 * (100 - 50)), 0xFFFF0000u) << rtest::hex_color(at(*s, 21, 100));
        EXPECT_GT(render_fields_dark(*s, 10, 40, 60, 60), 20) << "the value";
    }
    // Without /MK colours nothing is painted under the value.
    auto s = draw_form_field("<< /Subtype /Widget /FT /Tx /V (W) /Rect [10 40 90 60] >>", false, ap("[0 0 80 20]", ""));
    EXPECT_EQ(at(*s, 160, 100), 0xFFFFFFFFu);
}

// The border drawn under a value, or round a push button, is as wide as /BS
// says, else /Border (a width of 0 draws none), as the inset reads it.
TEST(RenderFields, TheBorderOfAFieldDrawnFromItsValueIsAsWideAsBorderSays)
{
    const struct Case {
        const char* border;
        bool wide;  // ink 2 points inside the edge
        bool drawn; // ink at the edge
    } cases[] = {
        {"/Border [0 0 3]", true, true},
        {"/BS << /W 3 >> /Border [0 0 1]", true, true},
        {"/BS << /W 1 >> /Border [0 0 3]", false, true},
        {"", false, true},
        {"/Border [0 0 0]", false, false},
    };
    for (const char* kind : {"/FT /Tx /V (W)", "/FT /Ch /Ff 131072 /Opt [(W)] /V (W)", "/FT /Btn /Ff 65536"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(kind) + " " + c.border);
            auto s = draw_form_field(std::string("<< /Subtype /Widget ") + kind + " " + c.border +
                                         " /Rect [10 40 90 60] /MK << /BG [1 1 0] /BC [1 0 0] >> >>",
                                     false, ap("[0 0 80 20]", ""));
            ASSERT_TRUE(s);
            EXPECT_EQ(at(*s, 2 * 12, 2 * (100 - 50)), c.wide ? 0xFFFF0000u : 0xFFFFFF00u)
                << rtest::hex_color(at(*s, 24, 100));
            EXPECT_EQ(at(*s, 2 * 10 + 1, 2 * (100 - 50)), c.drawn ? 0xFFFF0000u : 0xFFFFFF00u)
                << rtest::hex_color(at(*s, 21, 100));
        }
    }
}

// Buttons the viewer is to draw (no appearance, or states that are no
// streams in a form asking for appearances) are drawn from /MK: a push
// button's background, border and caption, a checkbox's or radio button's
// box with the mark of its state. A button that keeps a stored stream for
// some state is left to it (a checkbox without an /Off stream shows nothing
// when off).
TEST(RenderFields, ButtonsAreDrawnFromTheirColoursAndState)
{
    const struct Case {
        const char* name;
        std::string widget;
        bool need;
        bool inked;
        bool dark;
    } cases[] = {
        {"push button: background, border, caption",
         "<< /Subtype /Widget /FT /Btn /Ff 65536 /Rect [10 40 90 60] /MK << /BG [0.75] /BC [1 0 0] /CA (Go) >> >>",
         false, true, true},
        {"push button without colours or caption", "<< /Subtype /Widget /FT /Btn /Ff 65536 /Rect [10 40 90 60] >>",
         false, false, false},
        {"checkbox on", "<< /Subtype /Widget /FT /Btn /AS /Yes /Rect [10 40 30 60] >>", false, true, true},
        {"checkbox off: the box alone",
         "<< /Subtype /Widget /FT /Btn /AS /Off /Rect [10 40 30 60] /MK << /BC [0 0 1] >> >>", false, true, false},
        {"checkbox off naming no colours: nothing", "<< /Subtype /Widget /FT /Btn /AS /Off /Rect [10 40 30 60] >>",
         false, false, false},
        {"radio off naming no colours: nothing",
         "<< /Subtype /Widget /FT /Btn /Ff 32768 /AS /Off /Rect [10 40 30 60] >>", false, false, false},
        {"radio on, its states no streams, asked for",
         "<< /Subtype /Widget /FT /Btn /Ff 32768 /AS /A /Rect [10 40 30 60] /AP << /N << /A << >> >> >> >>", true,
         true, true},
        {"radio whose /N names no state: nothing",
         "<< /Subtype /Widget /FT /Btn /Ff 32768 /AS /Off /Rect [10 40 30 60] /AP << /N << >> >> >>", true, false,
         false},
        {"checkbox off with only an on stream: nothing",
         "<< /Subtype /Widget /FT /Btn /AS /Off /Rect [10 40 30 60] /AP << /N << /Yes 7 0 R >> >> >>", true, false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = draw_form_field(c.widget, c.need, ap("[0 0 20 20]", "0 g 0 0 20 20 re f"));
        ASSERT_TRUE(s);
        const int ink = render_fields_ink(*s, 10, 40, 90, 60);
        if (c.inked)
            EXPECT_GT(ink, 60);
        else
            EXPECT_EQ(ink, 0);
        const int dark = render_fields_dark(*s, 12, 42, 88, 58);
        if (c.dark)
            EXPECT_GT(dark, 10) << "the caption or the mark";
        else
            EXPECT_EQ(dark, 0);
        EXPECT_EQ(render_fields_ink(*s, 0, 0, 100, 38) + render_fields_ink(*s, 0, 62, 100, 100), 0)
            << "nothing outside the widget";
    }
}

// A checkbox or radio button drawn from its state paints the background and
// border its /MK names and no others: without /BG the page shows through the
// box, without /BC (or /C) no border is drawn.
TEST(RenderFields, TogglesPaintOnlyTheColoursTheyName)
{
    const struct Case {
        const char* name;
        const char* entries;
        gfx::Color inside;  // the middle of the box, away from the mark
        gfx::Color edge;    // on its left edge
    } cases[] = {
        {"checkbox, border only", "/MK << /BC [0 0 1] >>", 0xFF808080, 0xFF0000FF},
        {"checkbox, background only", "/MK << /BG [1 1 0] >>", 0xFFFFFF00, 0xFFFFFF00},
        {"checkbox, /C for the border", "/C [1 0 0]", 0xFF808080, 0xFFFF0000},
        {"checkbox, no colours", "", 0xFF808080, 0xFF808080},
        {"checkbox, empty arrays", "/MK << /BG [] /BC [] >>", 0xFF808080, 0xFF808080},
        {"radio, border only", "/Ff 32768 /MK << /BC [0 0 1] >>", 0xFF808080, 0xFF0000FF},
        {"radio, grey background", "/Ff 32768 /MK << /BG [0.2] >>", 0xFF333333, 0xFF333333},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The page under the widget is mid grey.
        const std::string pdf = pdftest::raw_pdf({
            "<< /Type /Catalog /Pages 2 0 R /AcroForm 6 0 R >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R /Annots [5 0 R] >>",
            pdftest::stream_obj("", "0.5019608 g 0 0 100 100 re f"),
            "<< /Type /Annot /Subtype /Widget /FT /Btn /AS /Off /Rect [20 20 80 80] " + std::string(c.entries) + " >>",
            "<< /Fields [5 0 R] >>",
        });
        auto doc = rtest::open(pdf);
        auto s = rtest::draw(*doc, 2, with_annots());
        ASSERT_TRUE(s);
        EXPECT_TRUE(rtest::near(rtest::at(*s, 100, 100), c.inside, 3)) << rtest::hex_color(rtest::at(*s, 100, 100));
        EXPECT_TRUE(rtest::near(rtest::at(*s, 41, 100), c.edge, 3)) << rtest::hex_color(rtest::at(*s, 41, 100));
    }
}

// A widget of a field kept apart from it shows the field's value as the
// session holds it: filled, the page draws the new value, as the file saved
// and read again draws it.
TEST(RenderFields, AKidWidgetShowsItsFieldsValueAsFilled)
{
    const std::string pdf = annotated(
        {"<< /Subtype /Widget /Parent 8 0 R /Rect [10 40 90 60] >>"},
        {"<< /Fields [8 0 R] /DA (/Helv 10 Tf 0 g) /DR << /Font << /Helv 7 0 R >> >> /NeedAppearances true >>",
         "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
         "<< /FT /Tx /T (f) /V (WWWW) /Kids [5 0 R] >>"},
        "/AcroForm 6 0 R");
    auto doc = rtest::open(pdf);
    auto before = rtest::draw(*doc, 2, with_annots());
    ASSERT_GT(render_fields_ink(*before, 10, 40, 90, 60), 60);
    ASSERT_TRUE(pdfform::set_text(*doc, "f", "i").ok);
    auto filled = rtest::draw(*doc, 2, with_annots());
    EXPECT_GT(rtest::differing(*before, *filled), 60) << "the new value is drawn";
    const pdfm::SaveResult saved = pdfm::Doc::assemble_default(*doc, 0);
    ASSERT_TRUE(saved.ok) << saved.message;
    auto back = rtest::open(saved.bytes);
    auto reread = rtest::draw(*back, 2, with_annots());
    EXPECT_EQ(rtest::differing(*filled, *reread), 0) << "as the saved file draws it";
}
