// Filled forms saved and read back: by qpdf's check, by our reader, and in
// the peer renderers' pictures; undone after a save, the file is the
// original again.
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "pdf/core/doc.h"
#include "pdf/forms/forms_test_util.h"
#include "pdf/forms/button_fill.h"
#include "pdf/forms/list_fill.h"
#include "pdf/forms/reset.h"
#include "pdf/forms/text_fill.h"
#include "pdf/pages/page_ops.h"
#include "pdf/pdf_test_tools.h"
#include "pdf/render/render_test_util.h"
#include "pdf/save/save.h"
#include "pdf/text/extract.h"

namespace {

using formtest::field_named;
using formtest::open_doc;

// Dark pixels inside a rectangle of page user space (612 x 792 page drawn
// at 72 dpi).
long dark_inside(const pdftest::Picture& p, double x0, double y0, double x1, double y1)
{
    long n = 0;
    for (int y = static_cast<int>(792 - y1); y < static_cast<int>(792 - y0); ++y)
        for (int x = static_cast<int>(x0); x < static_cast<int>(x1); ++x) {
            if (x < 0 || y < 0 || x >= p.width || y >= p.height)
                continue;
            const unsigned char* px = p.at(x, y);
            if (px[0] < 128 && px[1] < 128 && px[2] < 128)
                ++n;
        }
    return n;
}

// Pixels within 3 of an RGB colour inside a rectangle of page user space.
long colour_inside(const pdftest::Picture& p, double x0, double y0, double x1, double y1, const int (&rgb)[3])
{
    long n = 0;
    for (int y = static_cast<int>(792 - y1); y < static_cast<int>(792 - y0); ++y)
        for (int x = static_cast<int>(x0); x < static_cast<int>(x1); ++x) {
            if (x < 0 || y < 0 || x >= p.width || y >= p.height)
                continue;
            const unsigned char* px = p.at(x, y);
            bool near = true;
            for (int i = 0; i < 3; ++i)
                near = near && px[i] >= rgb[i] - 3 && px[i] <= rgb[i] + 3;
            n += near ? 1 : 0;
        }
    return n;
}

TEST(FormSave, FilledTextFieldsSaveDrawAndUndoToTheOriginal)
{
    const std::string original = formtest::fixture_form();
    auto doc = open_doc(original);
    const std::vector<std::pair<std::string, std::string>> values = {
        {"name", "Jane Doe"}, {"zip", "12345"}, {"notes", "first line\nsecond line"}};
    for (const auto& [name, value] : values) {
        pdfform::FillResult r = pdfform::set_text(*doc, name, value);
        ASSERT_TRUE(r.ok) << name << ": " << r.refusal;
    }
    pdfm::SaveResult saved = pdfm::Doc::assemble_default(*doc, 0);
    ASSERT_TRUE(saved.ok) << saved.message;
    EXPECT_EQ(saved.report.tier, 2);
    if (pdftest::have_tool("qpdf")) {
        EXPECT_EQ(pdftest::qpdf_check(saved.bytes), 0);
    }

    if (pdftest::have_tool("qpdf")) {
        pdftest::TempFile file(saved.bytes);
        pdftest::TempFile out("", ".json");
        ASSERT_EQ(pdftest::run({"qpdf", "--json", "--json-key=acroform", file.path()}, out.path()), 0);
        const std::string json = pdftest::read_file(out.path());
        for (const char* value : {"Jane Doe\"", "12345\""})
            EXPECT_NE(json.find(value), std::string::npos) << value;
    }
    if (pdftest::have_tool("mutool")) {
        pdftest::TempFile file(saved.bytes);
        pdftest::TempFile out("", ".txt");
        ASSERT_EQ(pdftest::run({"mutool", "show", file.path(), "form"}, out.path()), 0);
        const std::string listed = pdftest::read_file(out.path());
        for (const char* name : {"Name: (name)", "Name: (zip)", "Name: (notes)", "Name: (color)", "Name: (fruits)"})
            EXPECT_NE(listed.find(name), std::string::npos) << name << "\n" << listed;
    }
    auto back = open_doc(saved.bytes);
    pdfform::Form form = pdfform::read(*back);
    EXPECT_EQ(field_named(form, "name")->value, "Jane Doe");
    EXPECT_EQ(field_named(form, "zip")->value, "12345");
    EXPECT_EQ(field_named(form, "notes")->value, "first line\nsecond line");

    for (const char* tool : {"pdftoppm", "mutool"}) {
        SCOPED_TRACE(tool);
        pdftest::Picture before = pdftest::render_page(tool, original, 72);
        pdftest::Picture after = pdftest::render_page(tool, saved.bytes, 72);
        if (!before.ok() || !after.ok())
            continue;  // the renderer is not installed
        // The fixture asks readers to draw values themselves, so "Ann" shows
        // before the fill; the longer filled value draws more.
        EXPECT_GT(dark_inside(after, 50, 700, 250, 720), dark_inside(before, 50, 700, 250, 720) + 10);
        EXPECT_EQ(dark_inside(before, 50, 670, 150, 690), 0);
        EXPECT_EQ(dark_inside(before, 50, 600, 250, 660), 0);
        EXPECT_GT(dark_inside(after, 50, 670, 150, 690), 5);
        EXPECT_GT(dark_inside(after, 50, 600, 250, 660), 10);
        // Nothing drawn outside the widgets' rectangles.
        EXPECT_EQ(dark_inside(after, 300, 0, 612, 792), dark_inside(before, 300, 0, 612, 792));
    }

    pdfm::Doc::mark_saved(*doc);
    while (pdfm::Doc::history(*doc).undo(*doc)) {
    }
    pdfm::SaveResult again = pdfm::Doc::assemble_default(*doc, 0);
    ASSERT_TRUE(again.ok) << again.message;
    EXPECT_TRUE(again.bytes == original);
}

// A field whose stored dictionary holds a damaged name (a stray "#", which the
// re-authored dictionary writes back as the file had it) keeps its fill in
// both saves, as the document shows it.
TEST(FormSave, AFieldWithADamagedNameKeepsItsFillInEverySave)
{
    const std::string w = " /Rect [50 700 250 720] /Type /Annot /Subtype /Widget /P 3 0 R /Fo#o 1";
    struct Case {
        const char* what;
        std::string field;
        std::function<pdfform::FillResult(pdfm::Doc&)> fill;
        std::string value;
    };
    const std::vector<Case> cases = {
        {"text", "<< /FT /Tx /T (f) /V (old) /DA (/Helv 12 Tf 0 g)" + w + " >>",
         [](pdfm::Doc& d) { return pdfform::set_text(d, "f", "new"); }, "new"},
        {"checkbox", "<< /FT /Btn /T (f) /V /Off /AS /Off /AP << /N << /Yes 6 0 R /Off 6 0 R >> >>" + w + " >>",
         [](pdfm::Doc& d) { return pdfform::toggle_checkbox(d, "f"); }, "/Yes"},
    };
    for (const Case& c : cases) {
        auto doc = open_doc(formtest::form_file(
            "<< /Fields [5 0 R] /DR << /Font << /Helv << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >> >>",
            {c.field, pdftest::stream_obj("", "0 0 10 10 re f")}, "[5 0 R]"));
        const pdfform::FillResult r = c.fill(*doc);
        ASSERT_TRUE(r.ok) << c.what << ": " << r.refusal;
        ASSERT_EQ(field_named(pdfform::read(*doc), "f")->value, c.value) << c.what;
        for (int32_t mode : {0, 2}) {
            const pdfm::SaveResult saved = pdfm::Doc::assemble_default(*doc, mode);
            ASSERT_TRUE(saved.ok) << c.what << ": " << saved.message;
            auto back = open_doc(saved.bytes);
            const pdfform::Field* f = field_named(pdfform::read(*back), "f");
            ASSERT_NE(f, nullptr) << c.what;
            EXPECT_EQ(f->value, c.value) << c.what << ", mode " << mode;
        }
    }
}

TEST(FormSave, ButtonsAndListsDrawTheirMarksInOtherReaders)
{
    // A checkbox and a radio group without appearances, and a list.
    const std::string w = " /Subtype /Widget /P 3 0 R";
    const std::string original = formtest::form_file(
        "<< /Fields [5 0 R 6 0 R 9 0 R] /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 10 0 R >> >> >>",
        {
            "<< /FT /Btn /T (box) /Rect [100 600 120 620]" + w + " >>",
            "<< /FT /Btn /Ff 32768 /T (dot) /Kids [7 0 R 8 0 R] >>",
            "<< /Parent 6 0 R /Rect [200 600 220 620]" + w + " >>",
            "<< /Parent 6 0 R /Rect [240 600 260 620]" + w + " >>",
            "<< /FT /Ch /T (list) /Opt [(one) (two) (three)] /DA (/Helv 10 Tf 0 g) /Rect [300 560 400 620]" + w +
                " >>",
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        },
        "[5 0 R 7 0 R 8 0 R 9 0 R]");
    auto doc = open_doc(original);
    ASSERT_TRUE(pdfform::set_checkbox(*doc, "box", true).ok);
    ASSERT_TRUE(pdfform::set_radio(*doc, "dot", 0).ok);
    ASSERT_TRUE(pdfform::select_list(*doc, "list", {1}).ok);
    pdfm::SaveResult saved = pdfm::Doc::assemble_default(*doc, 0);
    ASSERT_TRUE(saved.ok) << saved.message;
    if (pdftest::have_tool("qpdf")) {
        EXPECT_EQ(pdftest::qpdf_check(saved.bytes), 0);
    }
    pdfform::Form back = pdfform::read(*open_doc(saved.bytes));
    EXPECT_EQ(field_named(back, "box")->value, "/Yes");
    EXPECT_EQ(field_named(back, "dot")->value, "/0");
    EXPECT_EQ(field_named(back, "list")->selected, (std::vector<int32_t>{1}));

    const int highlight[3] = {153, 193, 218};
    for (const char* tool : {"pdftoppm", "mutool"}) {
        SCOPED_TRACE(tool);
        pdftest::Picture p = pdftest::render_page(tool, saved.bytes, 72);
        if (!p.ok())
            continue;  // the renderer is not installed
        EXPECT_GT(dark_inside(p, 103, 603, 117, 617), 10);  // the tick inside the border
        EXPECT_GT(dark_inside(p, 207, 607, 213, 613), 20);  // the dot of the chosen button
        EXPECT_EQ(dark_inside(p, 247, 607, 253, 613), 0);   // none in the other
        // Row 1 of rows 12 high from the top edge 620: 596 to 608.
        EXPECT_GT(colour_inside(p, 302, 597, 398, 607, highlight), 500);
        EXPECT_EQ(colour_inside(p, 302, 609, 398, 619, highlight), 0);
        EXPECT_GT(dark_inside(p, 302, 597, 398, 607), 5);  // its text over the highlight
    }

    pdfm::Doc::mark_saved(*doc);
    while (pdfm::Doc::history(*doc).undo(*doc)) {
    }
    pdfm::SaveResult again = pdfm::Doc::assemble_default(*doc, 0);
    ASSERT_TRUE(again.ok) << again.message;
    EXPECT_TRUE(again.bytes == original);
}

// Pixels of a widget rectangle (page user space, drawn at scale 1) that
// differ between two pictures of the page.
long changed_inside(gfx::Surface& a, gfx::Surface& b, double x0, double y0, double x1, double y1)
{
    long n = 0;
    for (int y = static_cast<int>(792 - y1); y < static_cast<int>(792 - y0); ++y)
        for (int x = static_cast<int>(x0); x < static_cast<int>(x1); ++x)
            n += rtest::at(a, x, y) != rtest::at(b, x, y) ? 1 : 0;
    return n;
}

TEST(FormSave, EveryFillableFieldDrawsInOurRendererBeforeSaving)
{
    auto doc = open_doc(formtest::fixture_form());
    pdfi::RenderOptions options;
    options.draw_annotations = true;
    auto before = rtest::draw(*doc, 1, options);
    ASSERT_TRUE(before);
    ASSERT_TRUE(pdfform::set_text(*doc, "name", "Jane Doe").ok);
    ASSERT_TRUE(pdfform::set_text(*doc, "zip", "12345").ok);
    ASSERT_TRUE(pdfform::set_text(*doc, "notes", "two\nlines").ok);
    ASSERT_TRUE(pdfform::toggle_checkbox(*doc, "agree").ok);
    ASSERT_TRUE(pdfform::set_radio(*doc, "color", 1).ok);
    ASSERT_TRUE(pdfform::toggle_checkbox(*doc, "noap").ok);
    ASSERT_TRUE(pdfform::select_list(*doc, "fruits", {1}).ok);
    auto after = rtest::draw(*doc, 1, options);
    ASSERT_TRUE(after);
    // The stored states of "agree" and "color" share one picture, so only
    // the drawn appearances show a change.
    struct Box {
        const char* name;
        double x0, y0, x1, y1;
    };
    for (const Box& b : {Box{"name", 50, 700, 250, 720}, Box{"zip", 50, 670, 150, 690},
                         Box{"notes", 50, 600, 250, 660}, Box{"noap", 90, 570, 106, 586},
                         Box{"fruits", 50, 450, 150, 530}}) {
        SCOPED_TRACE(b.name);
        EXPECT_GT(changed_inside(*before, *after, b.x0, b.y0, b.x1, b.y1), 10);
    }
    EXPECT_EQ(changed_inside(*before, *after, 300, 0, 612, 792), 0);
}

// Ink of a page picture (page user space, drawn at scale 1 or 72 dpi):
// how many pixels are not white, and the box that holds them.
struct Ink {
    long pixels = 0;
    int x0 = 1 << 20, y0 = 1 << 20, x1 = -1, y1 = -1;
    void add(int x, int y)
    {
        ++pixels;
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    }
};

Ink ink_of(gfx::Surface& s)
{
    Ink ink;
    for (int y = 0; y < s.height(); ++y)
        for (int x = 0; x < s.width(); ++x)
            if ((rtest::at(s, x, y) & 0xFFFFFFu) != 0xFFFFFFu)
                ink.add(x, y);
    return ink;
}

Ink ink_of(const pdftest::Picture& p)
{
    Ink ink;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const unsigned char* px = p.at(x, y);
            if (px[0] < 250 || px[1] < 250 || px[2] < 250)
                ink.add(x, y);
        }
    return ink;
}

// Fills whose appearance names objects of the file (a /DA font held apart
// in /DR, or in the widget's own appearance, the widget's field, its
// colours, the states the file stores) and fills that follow an earlier
// fill's appearance. Before the save the editor draws each page as the
// saved file draws it, and as the file draws where every step was saved
// and read again before the next: the scratch that parses the session's
// texts holds other objects under those numbers, or none. The saved file
// passes qpdf's check, and poppler and MuPDF draw its marks where ours are.
TEST(FormSave, FilledFieldsDrawBeforeTheSaveAsTheSavedFileDraws)
{
    const std::string courier = "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>";
    const std::string box = pdftest::stream_obj("/Type /XObject /Subtype /Form /BBox [0 0 20 20]",
                                                "0 0 1 rg 2 2 16 16 re f");
    const std::string frame = pdftest::stream_obj("/Type /XObject /Subtype /Form /BBox [0 0 20 20]",
                                                  "1 0 0 RG 2 w 1 1 18 18 re S");
    const std::string widget = " /Type /Annot /Subtype /Widget /P 3 0 R";
    struct Case {
        const char* name;
        std::string file;
        std::vector<std::function<pdfform::FillResult(pdfm::Doc&)>> steps;
    };
    const std::vector<Case> cases = {
        {"text field in a font of /DR",
         pdftest::form_file("<< /Fields [5 0 R] /DR << /Font << /Cour 6 0 R >> >> /DA (/Cour 12 Tf 0 g) >>",
                            {"<< /FT /Tx /T (name) /Rect [50 700 300 730]" + widget + " >>", courier}, "[5 0 R]"),
         {[](pdfm::Doc& d) { return pdfform::set_text(d, "name", "WWWW iiii MMMM"); }}},
        {"text field, /DR an object of its own",
         pdftest::form_file("<< /Fields [5 0 R] /DR 7 0 R /DA (/Cour 12 Tf 0 g) >>",
                            {"<< /FT /Tx /T (name) /Rect [50 700 300 730]" + widget + " >>", courier,
                             "<< /Font << /Cour 6 0 R >> >>"},
                            "[5 0 R]"),
         {[](pdfm::Doc& d) { return pdfform::set_text(d, "name", "WWWW iiii MMMM"); }}},
        {"text field whose widget is a kid",
         pdftest::form_file("<< /Fields [5 0 R] /DR << /Font << /Cour 7 0 R >> >> >>",
                            {"<< /FT /Tx /T (name) /DA (/Cour 12 Tf 0 0 1 rg) /Kids [6 0 R] >>",
                             "<< /Parent 5 0 R /Rect [50 700 300 730]" + widget + " >>", courier},
                            "[6 0 R]"),
         {[](pdfm::Doc& d) { return pdfform::set_text(d, "name", "WWWW iiii MMMM"); }}},
        {"text field in a font of its widget's appearance",
         pdftest::form_file("<< /Fields [5 0 R] >>",
                            {"<< /FT /Tx /T (name) /DA (/Cour 12 Tf 0 g) /Rect [50 700 300 730] /AP << /N 7 0 R >>" +
                                 widget + " >>",
                             courier,
                             pdftest::stream_obj("/Type /XObject /Subtype /Form /BBox [0 0 250 30] /Resources << "
                                                 "/Font << /Cour 6 0 R >> >>",
                                                 "")},
                            "[5 0 R]"),
         {[](pdfm::Doc& d) { return pdfform::set_text(d, "name", "WWWW iiii MMMM"); }}},
        {"combo box in a font of /DR",
         pdftest::form_file("<< /Fields [5 0 R] /DR << /Font << /Cour 6 0 R >> >> >>",
                            {"<< /FT /Ch /Ff 131072 /T (pick) /Opt [(WWWW iiii) (MMMM)] /DA (/Cour 12 Tf 0 g) "
                             "/Rect [50 700 300 730]" + widget + " >>",
                             courier},
                            "[5 0 R]"),
         {[](pdfm::Doc& d) { return pdfform::choose_combo(d, "pick", "WWWW iiii"); }}},
        {"list box in a font of /DR",
         pdftest::form_file("<< /Fields [5 0 R] /DR 7 0 R >>",
                            {"<< /FT /Ch /T (list) /Opt [(WWWW) (iiii) (MMMM)] /DA (/Cour 10 Tf 0 g) "
                             "/Rect [50 650 300 730]" + widget + " >>",
                             courier, "<< /Font << /Cour 6 0 R >> >>"},
                            "[5 0 R]"),
         {[](pdfm::Doc& d) { return pdfform::select_list(d, "list", {1}); }}},
        {"check box drawn in ZapfDingbats, its colours an object of their own",
         pdftest::form_file("<< /Fields [5 0 R] /DR << /Font << >> >> >>",
                            {"<< /FT /Btn /T (box) /DA (/ZaDb 0 Tf 0 0 1 rg) /MK 6 0 R /Rect [50 600 70 620]" +
                                 widget + " >>",
                             "<< /CA (4) /BC [1 0 0] /BG [1 1 0] >>"},
                            "[5 0 R]"),
         {[](pdfm::Doc& d) { return pdfform::set_checkbox(d, "box", true); }}},
        {"radio button of a group, its widgets kids",
         pdftest::form_file("<< /Fields [5 0 R] >>",
                            {"<< /FT /Btn /Ff 49152 /T (dot) /DA (/ZaDb 0 Tf 0 0 1 rg) /Kids [6 0 R 7 0 R] >>",
                             "<< /Parent 5 0 R /MK << /CA (l) /BC [1 0 0] >> /Rect [50 600 70 620]" + widget + " >>",
                             "<< /Parent 5 0 R /MK << /CA (l) /BC [1 0 0] >> /Rect [80 600 100 620]" + widget + " >>"},
                            "[6 0 R 7 0 R]"),
         {[](pdfm::Doc& d) { return pdfform::set_radio(d, "dot", 1); }}},
        {"check box turned off to its stored state",
         pdftest::form_file("<< /Fields [5 0 R] >>",
                            {"<< /FT /Btn /T (agree) /V /Yes /AS /Yes /Rect [50 600 70 620] /Type /Annot "
                             "/Subtype /Widget /P 3 0 R /AP << /N << /Yes 6 0 R /Off 7 0 R >> >> >>",
                             box, frame},
                            "[5 0 R]"),
         {[](pdfm::Doc& d) { return pdfform::toggle_checkbox(d, "agree"); }}},
        {"reset by a push button with an icon",
         pdftest::form_file("<< /Fields [5 0 R 6 0 R] /DR << /Font << /Cour 7 0 R >> >> >>",
                            {"<< /FT /Btn /Ff 65536 /T (reset) /A << /S /ResetForm >> /MK << /I 8 0 R >> "
                             "/AP << /N 9 0 R >> /Rect [50 600 70 620]" + widget + " >>",
                             "<< /FT /Tx /T (name) /DA (/Cour 12 Tf 0 g) /V (iiii) /DV (WWWW MMMM) "
                             "/Rect [50 700 300 730]" + widget + " >>",
                             courier, box,
                             pdftest::stream_obj("/Type /XObject /Subtype /Form /BBox [0 0 20 20] /Resources "
                                                 "<< /XObject << /I 8 0 R >> >>",
                                                 "q 1 0 0 1 0 0 cm /I Do Q")},
                            "[5 0 R 6 0 R]"),
         {[](pdfm::Doc& d) { return pdfform::push_button(d, "reset"); }}},
        {"check box checked, then its drawn appearance toggled off",
         pdftest::form_file("<< /Fields [5 0 R] >>",
                            {"<< /FT /Btn /T (box) /MK << /BC [1 0 0] >> /Rect [50 600 70 620]" + widget + " >>"},
                            "[5 0 R]"),
         {[](pdfm::Doc& d) { return pdfform::toggle_checkbox(d, "box"); },
          [](pdfm::Doc& d) { return pdfform::toggle_checkbox(d, "box"); }}},
        {"radio button chosen, then the other of its drawn group",
         pdftest::form_file("<< /Fields [5 0 R] >>",
                            {"<< /FT /Btn /Ff 32768 /T (dot) /Kids [6 0 R 7 0 R] >>",
                             "<< /Parent 5 0 R /MK << /BC [1 0 0] >> /Rect [50 600 70 620]" + widget + " >>",
                             "<< /Parent 5 0 R /MK << /BC [1 0 0] >> /Rect [80 600 100 620]" + widget + " >>"},
                            "[6 0 R 7 0 R]"),
         {[](pdfm::Doc& d) { return pdfform::set_radio(d, "dot", 0); },
          [](pdfm::Doc& d) { return pdfform::set_radio(d, "dot", 0); },
          [](pdfm::Doc& d) { return pdfform::set_radio(d, "dot", 1); }}},
        {"text field filled twice, a check box beside it",
         pdftest::form_file("<< /Fields [5 0 R 6 0 R] /DR << /Font << /Cour 7 0 R >> >> >>",
                            {"<< /FT /Tx /T (name) /DA (/Cour 12 Tf 0 g) /Rect [50 700 300 730]" + widget + " >>",
                             "<< /FT /Btn /T (box) /Rect [50 600 70 620]" + widget + " >>", courier},
                            "[5 0 R 6 0 R]"),
         {[](pdfm::Doc& d) { return pdfform::set_text(d, "name", "iiii"); },
          [](pdfm::Doc& d) { return pdfform::toggle_checkbox(d, "box"); },
          [](pdfm::Doc& d) { return pdfform::set_text(d, "name", "WWWW MMMM"); },
          [](pdfm::Doc& d) { return pdfform::toggle_checkbox(d, "box"); }}},
    };
    pdfi::RenderOptions options;
    options.draw_annotations = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = open_doc(c.file);
        // Objects of the scratch under small numbers, as earlier edits leave them.
        for (int i = 0; i < 8; ++i)
            (void)QPDFObjectHandle::newStream(&doc->scratch(), "0 0 m");
        for (const auto& step : c.steps) {
            const pdfform::FillResult r = step(*doc);
            ASSERT_TRUE(r.ok) << r.refusal;
        }
        auto shown = rtest::draw(*doc, 1, options);
        const pdfm::SaveResult saved = pdfm::Doc::assemble_default(*doc, 0);
        ASSERT_TRUE(saved.ok) << saved.message;
        if (pdftest::have_tool("qpdf")) {
            EXPECT_EQ(pdftest::qpdf_check(saved.bytes), 0);
        }
        auto drawn = rtest::draw(*open_doc(saved.bytes), 1, options);
        // Each step taken on the file the step before saved; the page as
        // the steps before the last left it.
        std::string file = c.file;
        std::unique_ptr<gfx::Surface> before_last;
        for (const auto& step : c.steps) {
            auto d = open_doc(file);
            before_last = rtest::draw(*d, 1, options);
            ASSERT_TRUE(step(*d).ok);
            const pdfm::SaveResult s = pdfm::Doc::assemble_default(*d, 0);
            ASSERT_TRUE(s.ok) << s.message;
            file = s.bytes;
        }
        auto stepwise = rtest::draw(*open_doc(file), 1, options);
        ASSERT_TRUE(shown && drawn && stepwise && before_last);
        EXPECT_EQ(changed_inside(*shown, *drawn, 0, 0, 612, 792), 0);
        EXPECT_EQ(changed_inside(*shown, *stepwise, 0, 0, 612, 792), 0);
        // The last step shows: the page drew otherwise before it.
        EXPECT_GT(changed_inside(*before_last, *drawn, 0, 0, 612, 792), 10);

        // The peers' marks: where ours are, about as many (edges of glyphs
        // and circles are smoothed otherwise).
        const Ink ours = ink_of(*shown);
        for (const char* tool : {"pdftoppm", "mutool"}) {
            SCOPED_TRACE(tool);
            const pdftest::Picture p = pdftest::render_page(tool, saved.bytes, 72);
            if (!p.ok())
                continue;  // the renderer is not installed
            const Ink theirs = ink_of(p);
            EXPECT_NEAR(theirs.x0, ours.x0, 2);
            EXPECT_NEAR(theirs.y0, ours.y0, 2);
            EXPECT_NEAR(theirs.x1, ours.x1, 2);
            EXPECT_NEAR(theirs.y1, ours.y1, 2);
            EXPECT_GT(theirs.pixels, ours.pixels * 7 / 10);
            EXPECT_LT(theirs.pixels, ours.pixels * 13 / 10);
        }
    }
}

// The form's font is listed among the page tree's kids as well: it stays a
// font, so the filled field's text shows on the page before the save as
// the saved file shows it.
TEST(FormSave, AFontListedAsAPageKidShowsTheFilledTextBeforeTheSave)
{
    std::string file = pdftest::form_file(
        "<< /Fields [5 0 R] /DR << /Font << /Helv 6 0 R >> >> /DA (/Helv 12 Tf 0 g) >>",
        {"<< /FT /Tx /T (name) /Rect [50 700 300 730] /Type /Annot /Subtype /Widget /P 3 0 R >>",
         "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
        "[5 0 R]");
    file = pdftest::replace_all(file, "/Kids [3 0 R] /Count 1", "/Kids [3 0 R 6 0 R] /Count 2");
    auto doc = open_doc(file);
    EXPECT_EQ(doc->rows.size(), 1u);
    const pdfform::FillResult r = pdfform::set_text(*doc, "name", "Kept");
    ASSERT_TRUE(r.ok) << r.refusal;
    const std::string shown = vxm_pdftext::text_of_pages(*doc, {0}, {}, nullptr);
    EXPECT_EQ(shown, "Kept");
    const pdfm::SaveResult saved = pdfm::Doc::assemble_default(*doc, 2);
    ASSERT_TRUE(saved.ok) << saved.message;
    auto back = open_doc(saved.bytes);
    EXPECT_EQ(back->rows.size(), doc->rows.size());
    EXPECT_EQ(vxm_pdftext::text_of_pages(*back, {0}, {}, nullptr), shown);
}

// A field lists an inner node of the page tree among its kids, a node that
// states no /Type (the reading of the tree lends it one). Its pages name the
// root as their /Parent, so every save writes the tree anew without that
// node, which the saved file keeps as stored: the form of a turned page
// reads back with the widgets it had.
TEST(FormSave, AnInnerPageTreeNodeAmongAFieldsKidsStaysNoWidgetAfterTheTreeIsWrittenAnew)
{
    const std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792]";
    const std::string file = pdftest::raw_pdf({
        "<< /Type /Catalog /Pages 2 0 R /AcroForm 4 0 R >>",
        "<< /Type /Pages /Kids [5 0 R] /Count 2 >>",
        page + " /Annots [7 0 R] >>",
        "<< /Fields [6 0 R] /DA (/Helv 12 Tf 0 g) >>",
        "<< /Kids [3 0 R 8 0 R] /Parent 2 0 R /Count 2 >>",
        "<< /FT /Tx /T (a) /Kids [5 0 R 7 0 R] >>",
        "<< /Type /Annot /Subtype /Widget /Parent 6 0 R /Rect [50 700 300 730] /P 3 0 R >>",
        page + " >>",
    });
    auto doc = open_doc(file);
    ASSERT_EQ(doc->rows.size(), 2u);
    const pdfm::PageOpResult turned = pdfm::page_rotate(*doc, {0}, 90);
    ASSERT_TRUE(turned.ok) << turned.error;
    auto widget_pages = [](pdfm::Doc& d) {
        std::vector<int32_t> pages;
        for (const pdfform::Field& f : pdfform::read(d).fields)
            for (const pdfform::Widget& w : f.widgets)
                pages.push_back(w.page);
        return pages;
    };
    const std::vector<int32_t> shown = widget_pages(*doc);
    EXPECT_EQ(shown, std::vector<int32_t>{1});
    for (const int mode : {0, 2}) {
        SCOPED_TRACE(mode);
        const pdfm::SaveResult saved = pdfm::Doc::assemble_default(*doc, mode);
        ASSERT_TRUE(saved.ok) << saved.message;
        auto back = open_doc(saved.bytes);
        EXPECT_EQ(widget_pages(*back), shown);
    }
}

// The catalog names a page as its page tree, and the page's /Parent is a
// form field listing it as its kid (the page is the field's widget). qpdf
// takes the field for the tree's root; a save that wrote the pages under it
// gave the field every page as a kid, so the duplicated page became a second
// field. Each save writes a root of its own and leaves the field as stored.
TEST(FormSave, AFieldTakenForThePageTreeRootGainsNoPagesAsKids)
{
    const std::string file = pdftest::raw_pdf({
        "<< /Type /Catalog /Pages 3 0 R /AcroForm << /Fields [2 0 R] /DA (/Helv 12 Tf 0 g) >> >>",
        "<< /T (group) /FT /Tx /Kids [3 0 R] >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /T (s) /Rect [50 700 300 730] >>",
    });
    auto fields = [](pdfm::Doc& d) {
        std::vector<std::string> names;
        for (const pdfform::Field& f : pdfform::read(d).fields)
            names.push_back(f.name + " " + std::to_string(f.widgets.size()));
        return names;
    };
    auto doc = open_doc(file);
    ASSERT_EQ(doc->rows.size(), 1u);
    ASSERT_TRUE(pdfm::page_rotate(*doc, {0}, 90).ok);
    ASSERT_TRUE(pdfm::page_duplicate(*doc, 0).ok);
    const std::vector<std::string> shown = fields(*doc);
    EXPECT_EQ(shown, std::vector<std::string>{"group.s 1"});
    for (const int mode : {0, 2}) {
        SCOPED_TRACE(mode);
        const pdfm::SaveResult saved = pdfm::Doc::assemble_default(*doc, mode);
        ASSERT_TRUE(saved.ok) << saved.message;
        EXPECT_EQ(pdftest::qpdf_check(saved.bytes), 0);
        auto back = open_doc(saved.bytes);
        EXPECT_EQ(back->rows.size(), 2u);
        EXPECT_EQ(fields(*back), shown);
        for (const pdfm::PageRow& row : back->rows)
            EXPECT_EQ(row.rotation, 90);
    }
}

// A filled button's widget keeps, before the save as in the saved file, the
// objects its text names: its field (numbered 2, which a reading of the
// session's texts apart from the file holds as another object) and the
// appearance states the file stores.
TEST(FormSave, AFilledButtonsWidgetNamesTheFilesObjectsBeforeTheSave)
{
    const std::string on = pdftest::stream_obj("/Type /XObject /Subtype /Form /BBox [0 0 20 20]", "0 g 0 0 20 20 re f");
    const std::string off = pdftest::stream_obj("/Type /XObject /Subtype /Form /BBox [0 0 20 20]", "");
    const std::string file = pdftest::raw_pdf({
        "<< /Type /Catalog /Pages 3 0 R /AcroForm << /Fields [2 0 R] >> >>",
        "<< /FT /Btn /Ff 49152 /T (r) /Kids [5 0 R] >>",
        "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 612 792] /Annots [5 0 R] >>",
        "<< /Type /Annot /Subtype /Widget /Parent 2 0 R /P 4 0 R /Rect [50 50 70 70] /AS /Off "
        "/AP << /N << /a 6 0 R /Off 7 0 R >> /D << /a 6 0 R /Off 7 0 R >> >> >>",
        on,
        off,
    });
    auto widget_shown = [](pdfm::Doc& d, QPDFObjGen og) {
        QPDFObjectHandle w = pdfm::effective_object(d, d.qpdf->getObject(og));
        QPDFObjectHandle field = pdfm::effective_object(d, w.getKey("/Parent"));
        QPDFObjectHandle down = w.getKey("/AP").getKey("/D").getKey("/a");
        return std::string(field.isDictionary() ? field.getKey("/T").unparse() : "no field") + " " +
               w.getKey("/AS").unparse() + " " + (down.isStream() ? "down state" : "no down state");
    };
    auto doc = open_doc(file);
    const pdfform::FillResult r = pdfform::set_radio(*doc, "r", 0);
    ASSERT_TRUE(r.ok) << r.refusal;
    const std::string shown = widget_shown(*doc, QPDFObjGen(5, 0));
    EXPECT_EQ(shown, "(r) /a down state");
    const pdfm::SaveResult saved = pdfm::Doc::assemble_default(*doc, 2);
    ASSERT_TRUE(saved.ok) << saved.message;
    EXPECT_EQ(pdftest::qpdf_check(saved.bytes), 0);
    auto back = open_doc(saved.bytes);
    const pdfform::Form form = pdfform::read(*back);
    ASSERT_EQ(form.fields.size(), 1u);
    ASSERT_EQ(form.fields[0].widgets.size(), 1u);
    EXPECT_EQ(widget_shown(*back, form.fields[0].widgets[0].objgen), shown);
}

}  // namespace
