// List boxes: the row under a point, the selection written to /V and /I,
// the drawn list with its highlighted rows, refusals.
#include "pdf/forms/list_fill.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pdf/core/doc.h"
#include "pdf/forms/forms_test_util.h"

namespace {

using formtest::field_named;
using formtest::open_doc;

bool list_fill_contains(const std::string& hay, const std::string& needle) { return hay.find(needle) != std::string::npos; }

// The search resumes one character after each hit, so overlapping hits count too: "aa" is found
// twice in "aaa".
size_t count_of(const std::string& hay, const std::string& needle)
{
    size_t n = 0;
    for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1))
        ++n;
    return n;
}

// WinAnsiEncoding has no Cyrillic letters, which the dropped count in
// `SeparateWidgetsAndDroppedCharacters` relies on.
const std::string kHelv = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";

// A list 5 (keys added) with /Helv as object 6, on the page.
std::string one_list(const std::string& keys)
{
    // The order of the two objects gives them their numbers, 5 for the list and 6 for the font,
    // and the references in the form dictionary depend on it. The form's /DA has size 0, so tests
    // that check exact rows put a /DA with a size into `keys`.
    return formtest::form_file("<< /Fields [5 0 R] /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 6 0 R >> >> >>",
                               {"<< /FT /Ch /T (l) /Subtype /Widget /P 3 0 R " + keys + " >>", kHelv}, "[5 0 R]");
}

// `options(2)` gives "/Opt [ (o0) (o1) ]". The number in each text is the option's index, so a
// text found in a drawn list tells which row it is.
std::string options(int n)
{
    std::string s = "/Opt [";
    for (int i = 0; i < n; ++i)
        s += " (o" + std::to_string(i) + ")";
    return s + " ]";
}

// The expected row is the top index plus the whole rows between the top edge at 200 and `y`. At
// size 10 a row is 12 high: y 141 is 59 below, 59 / 12 gives row 4, while y 139 is 61 below and
// gives 5, past the five options, so -1.
TEST(ListFill, RowUnderAPoint)
{
    auto doc = open_doc(one_list(options(5) + " /DA (/Helv 10 Tf) /Rect [0 100 100 200]"));
    pdfform::Field f = pdfform::read(*doc).fields.at(0);
    // A copy, so that the changes made to `f` below leave the widget as it was read.
    const pdfform::Widget w = f.widgets.at(0);
    struct Case {
        int32_t top;
        double y;
        int32_t row;
    };
    const Case cases[] = {
        {0, 170, 2},   // 30 below the top edge, rows of 12
        {0, 200, 0},   // on the top edge
        {0, 200.5, -1},  // above it
        {0, 141, 4},   // the last row
        {0, 139, -1},  // below the last option
        {3, 199, 3},   // /TI 3: the first row is option 3
        {3, 187, 4},
        {3, 175, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y);
        // Set on the copy in place of a /TI entry in the file. With 3, y 187 is 13 below the edge,
        // one whole row, so 3 + 1 = 4; y 175 is two rows down and would be option 5, which does
        // not exist.
        f.top_index = c.top;
        EXPECT_EQ(pdfform::list_row_at(f, w, c.y), c.row);
    }
    f.da = "0 g";  // no Tf: rows of 14.4
    f.top_index = 0;
    // 14.5 below the edge is just past the first row of 14.4, hence row 1.
    EXPECT_EQ(pdfform::list_row_at(f, w, 200 - 14.5), 1);
    // With a rectangle, y 150 would be row 3 (50 / 14.4), so the -1 here comes from the missing
    // rectangle alone, and the one after it from the field kind.
    pdfform::Widget no_rect = w;
    no_rect.has_rect = false;
    EXPECT_EQ(pdfform::list_row_at(f, no_rect, 150), -1);
    f.kind = pdfform::FieldKind::combo;
    EXPECT_EQ(pdfform::list_row_at(f, w, 150), -1);
}

TEST(ListFill, MultiSelectionWritesValuesIndicesAndHighlights)
{
    // 2097152 is 2 to the 21st, the MultiSelect flag; without it two options would be refused. An
    // option written as a pair has its export value first and the text shown second, so /V must
    // get `a` and `c` while the drawing shows Apple and Cherry.
    auto doc = open_doc(one_list("/Ff 2097152 /Opt [[(a) (Apple)] (b) [(c) (Cherry)]] /DA (/Helv 10 Tf 0 g)"
                                 " /Rect [0 0 100 60]"));
    // Out of order and with a repeat on purpose: /V and /I must come out ascending, each option
    // once.
    pdfform::FillResult r = pdfform::select_list(*doc, "l", {2, 0, 2});
    ASSERT_TRUE(r.ok) << r.refusal;
    EXPECT_EQ(r.label, "Select List Option");
    EXPECT_EQ(r.widget_count, 1);
    EXPECT_EQ(r.font_name, "/Helv");
    EXPECT_DOUBLE_EQ(r.font_size, 10);
    // This and `c` below refer into data the document owns. They are read before the next
    // selection that changes something, which may move or replace that data.
    const auto& changes = pdfm::Doc::history(*doc).steps.back().changes;
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_TRUE(list_fill_contains(changes[1].override_new_text, "/V [ (a) (c) ] /I [ 0 2 ] >>")) << changes[1].override_new_text;
    const std::string& c = doc->minted.back().bytes;
    // `rfind` with position 0 tests for a prefix. The clip is the 100 by 60 box drawn in by 1 on
    // each side. Rows are 12 high from the top, so row 0 starts at 60 - 12 = 48 and row 2 at 60 -
    // 36 = 24; row 1, at 36, has no highlight.
    EXPECT_EQ(c.rfind("/Tx BMC\nq\n1 1 98 58 re\nW\nn\n0.6 0.7569 0.8549 rg\n0 48 100 12 re f\n"
                      "0.6 0.7569 0.8549 rg\n0 24 100 12 re f\nBT\n/Helv 10 Tf 0 g\n",
                      0),
              0u)
        << c;
    for (const char* shown : {"(Apple) Tj", "(b) Tj", "(Cherry) Tj"})
        EXPECT_TRUE(list_fill_contains(c, shown)) << shown;
    EXPECT_TRUE(list_fill_contains(doc->minted.back().text, "/BBox [ 0 0 100 60 ] /Resources << /Font << /Helv 6 0 R >> >>"));

    pdfform::Field back = pdfform::read(*doc).fields.at(0);
    EXPECT_EQ(back.selected, (std::vector<int32_t>{0, 2}));
    // The same selection as the one already held, so it succeeds as unchanged and adds no step to
    // the history.
    r = pdfform::select_list(*doc, "l", {0, 2});
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.unchanged, 1);
    EXPECT_EQ(pdfm::Doc::history(*doc).step_count(), 1);

    // An empty selection clears /V and /I and draws no highlight.
    r = pdfform::select_list(*doc, "l", {});
    ASSERT_TRUE(r.ok) << r.refusal;
    const std::string& cleared = pdfm::Doc::history(*doc).steps.back().changes[1].override_new_text;
    EXPECT_FALSE(list_fill_contains(cleared, "/V ")) << cleared;
    EXPECT_FALSE(list_fill_contains(cleared, "/I ")) << cleared;
    // The pattern is the end of a highlight's colour operator followed by a rectangle starting at
    // x 0, as in the prefix checked above.
    EXPECT_FALSE(list_fill_contains(doc->minted.back().bytes, " rg\n0 "));
    EXPECT_TRUE(pdfform::read(*doc).fields.at(0).selected.empty());

    // Takes back only the clearing, so the earlier selection of 0 and 2 is there again.
    ASSERT_TRUE(pdfm::Doc::history(*doc).undo(*doc));
    EXPECT_EQ(pdfform::read(*doc).fields.at(0).selected, (std::vector<int32_t>{0, 2}));
}

// Rows of 14.4 in a box 50 high, starting at option 2 because of /TI: options 2 to 5 have their
// tops inside the box. The row at 6.8 is cut by the bottom edge but still drawn. Option 13 is
// selected outside the view, and the list is not scrolled to it.
TEST(ListFill, OnlyRowsInsideTheBoxAreDrawn)
{
    auto doc = open_doc(one_list(options(14) + " /DA (/Helv 12 Tf) /Rect [0 0 80 50] /TI 2"));
    ASSERT_TRUE(pdfform::select_list(*doc, "l", {13}).ok);
    const std::string& c = doc->minted.back().bytes;
    EXPECT_EQ(count_of(c, " Tj\n"), 4u) << c;  // tops 50, 35.6, 21.2, 6.8
    for (const char* shown : {"(o2) Tj", "(o5) Tj"})
        EXPECT_TRUE(list_fill_contains(c, shown)) << shown;
    // Option 6 would have its top at 50 - 4 * 14.4 = -7.6, below the box.
    EXPECT_FALSE(list_fill_contains(c, "(o6) Tj"));
    // The pattern fits only filled rectangles; the clip path is also a rectangle, but `W` follows
    // its `re`.
    EXPECT_FALSE(list_fill_contains(c, " re f\n"));  // the selected row is not in view
}

TEST(ListFill, SeparateWidgetsAndDroppedCharacters)
{
    auto doc = open_doc(formtest::form_file(
        "<< /Fields [5 0 R] /DA (/Helv 9 Tf 0 g) /DR << /Font << /Helv 6 0 R >> >> >>",
        {"<< /FT /Ch /T (l) /Opt [<FEFF04160078> (y)] /Kids [7 0 R 8 0 R] >>", kHelv,
         "<< /Subtype /Widget /Parent 5 0 R /Rect [0 0 50 40] >>",
         "<< /Subtype /Widget /Parent 5 0 R /Rect [0 50 50 90] >>"}));
    // Selects the second option, yet the first is drawn as well in both widgets, so its letter is
    // dropped twice although it was not chosen.
    pdfform::FillResult r = pdfform::select_list(*doc, "l", {1});
    ASSERT_TRUE(r.ok) << r.refusal;
    EXPECT_EQ(r.widget_count, 2);
    EXPECT_EQ(r.dropped, 2);  // the Cyrillic letter, once per widget
    const auto& changes = pdfm::Doc::history(*doc).steps.back().changes;
    // Two changes for each of the two widgets and, last, one for the field object. /V and /I
    // belong to the field, so a widget that is a separate object must not get a /V of its own.
    ASSERT_EQ(changes.size(), 5u);
    EXPECT_EQ(changes[4].override_ref, QPDFObjGen(5, 0));
    EXPECT_TRUE(list_fill_contains(changes[4].override_new_text, "/V (y) /I [ 1 ] >>")) << changes[4].override_new_text;
    EXPECT_FALSE(list_fill_contains(changes[1].override_new_text, "/V "));
}

TEST(ListFill, Refusals)
{
    auto doc = open_doc(formtest::fixture_form());
    auto single = open_doc(one_list(options(5) + " /Rect [0 0 80 50]"));
    auto empty = open_doc(formtest::form_file("", {}));
    auto composite = open_doc(formtest::form_file(
        "<< /Fields [5 0 R] /DA (/CJK 9 Tf) /DR << /Font << /CJK 6 0 R >> >> >>",
        {"<< /FT /Ch /T (l) /Opt [(a) (b)] /Rect [0 0 80 50] /Subtype /Widget >>",
         "<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding /Identity-H >>"}));
    // The expected text is built from the reader's own refusal, which ties the two messages
    // together. The check after the loop then makes sure that this reason really names the
    // composite font.
    const std::string composite_refusal =
        "pdf: select list option: \"l\" cannot be filled — " + pdfform::read(*composite).fields.at(0).refusal;
    // Holds plain pointers: the documents and `composite_refusal` are declared before the table
    // and must outlive the loop.
    struct Case {
        pdfm::Doc* doc;
        const char* name;
        std::vector<int32_t> selection;
        const char* refusal;
    };
    // With {9, -1} both are out of range, and the message names -1 although it is given second.
    // The list has options 0 to 4, so 5 is the first index too high.
    const Case cases[] = {
        {single.get(), "l", {5}, "pdf: select list option: index 5 is out of range (the list has 5 options)"},
        {single.get(), "l", {9, -1}, "pdf: select list option: index -1 is out of range (the list has 5 options)"},
        {single.get(), "l", {0, 1},
         "pdf: select list option: the field has no MultiSelect flag, so only one option can be selected"},
        {single.get(), "x", {0}, "pdf: select list option: no field named \"x\""},
        {doc.get(), "pick", {0}, "pdf: select list option: \"pick\" is a combo field, not a list box"},
        {empty.get(), "l", {0}, "pdf: select list option: the document has no AcroForm"},
        {composite.get(), "l", {0}, composite_refusal.c_str()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refusal);
        pdfform::FillResult r = pdfform::select_list(*c.doc, c.name, c.selection);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.refusal, c.refusal);
        // A refused selection must leave no step in the history.
        EXPECT_EQ(pdfm::Doc::history(*c.doc).step_count(), 0);
    }

    EXPECT_NE(composite_refusal.find("composite (/Type0)"), std::string::npos) << composite_refusal;

    // The generator's own reasons, for callers that skip the fillable check.
    pdfform::Field f = pdfform::read(*single).fields.at(0);
    // Only the copy is changed. The document still has a fillable field, so `select_list` would
    // not reach this reason; the generator is called directly, with a step that is never put into
    // the history.
    f.da = "/Nope 9 Tf";
    pdfm::Step step;
    pdfform::FillResult r;
    std::string reason;
    EXPECT_FALSE(pdfform::add_list_appearance(*single, step, f, {0}, r, reason));
    EXPECT_EQ(reason, "the /DA font /Nope is in neither /AcroForm /DR /Font nor the widget's current appearance resources");
    pdfform::Field c = pdfform::read(*composite).fields.at(0);
    EXPECT_FALSE(pdfform::add_list_appearance(*composite, step, c, {0}, r, reason));
    EXPECT_EQ(reason, "the /DA names a composite (/Type0) or /Type3 font, out of scope");
}

}  // namespace

namespace {

// A combo box 5 with the keys added, /Helv as object 6, on the page.
std::string one_combo(const std::string& keys)
{
    // 131072 is 2 to the 17th, the flag that makes a choice field a combo box. `keys` comes after
    // it, and the editable and read-only cases add a second /Ff there, counting on the later entry
    // to win.
    return formtest::form_file("<< /Fields [5 0 R] /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 6 0 R >> >> >>",
                               {"<< /FT /Ch /Ff 131072 /T (c) /Subtype /Widget /P 3 0 R /Rect [0 0 120 20] " + keys +
                                    " >>",
                                kHelv},
                               "[5 0 R]");
}

}  // namespace

// A combo box takes an option by its export value or by the text it shows:
// /V is the export value, /I its index, the appearance the text shown; an
// editable one takes typed text too; anything else is refused unchanged.
TEST(ComboFill, AnOptionOrTypedTextWithAFreshAppearance)
{
    // The first two options have an export value that differs from the text shown; Chad is both at
    // once.
    const std::string opts = "/Opt [[(us) (United States)] [(fr) (France)] (Chad)]";
    {
        auto doc = open_doc(one_combo(opts + " /V (us)"));
        ASSERT_TRUE(pdfform::read(*doc).fields.at(0).fillable) << pdfform::read(*doc).fields.at(0).refusal;
        // The order matters: "fr" makes the change, then "France" names the same option by its
        // shown text and must find it already chosen. That is why the history still has one step
        // at the end of this block.
        for (const char* named : {"fr", "France"}) {
            SCOPED_TRACE(named);
            pdfform::FillResult r = pdfform::choose_combo(*doc, "c", named);
            ASSERT_TRUE(r.ok) << r.refusal;
            const pdfform::Field f = pdfform::read(*doc).fields.at(0);
            EXPECT_EQ(f.value, "fr");
            EXPECT_EQ(f.selected, std::vector<int32_t>{1});
            if (std::string(named) == "fr") {
                EXPECT_EQ(r.label, "Choose Option");
                const std::vector<pdfm::Change>& changes = pdfm::Doc::history(*doc).steps.back().changes;
                ASSERT_EQ(changes.size(), 2u);
                EXPECT_TRUE(list_fill_contains(doc->minted.back().bytes, "(France) Tj")) << doc->minted.back().bytes;
                EXPECT_TRUE(list_fill_contains(changes[1].override_new_text, "/V (fr)"));
                EXPECT_TRUE(list_fill_contains(changes[1].override_new_text, "/I [ 1 ]"));
            } else {
                EXPECT_EQ(r.unchanged, 1) << "France is already chosen";
            }
        }
        const pdfform::FillResult typed = pdfform::choose_combo(*doc, "c", "Peru");
        EXPECT_FALSE(typed.ok);
        EXPECT_EQ(typed.refusal, "pdf: choose option: \"Peru\" is not one of the options of \"c\", and the combo box "
                                 "takes no typed text");
        EXPECT_EQ(pdfm::Doc::history(*doc).step_count(), 1);
    }
    // Editable (/Ff Edit): typed text is the value and no index is kept.
    auto doc = open_doc(one_combo(opts + " /Ff 393216 /V (us) /I [0]"));
    // 393216 is 131072 for the combo box plus 262144 for Edit. The form starts with index 0 in /I,
    // which has to go: left there, it would point to United States while the value is Peru.
    pdfform::FillResult r = pdfform::choose_combo(*doc, "c", "Peru");
    ASSERT_TRUE(r.ok) << r.refusal;
    const pdfform::Field f = pdfform::read(*doc).fields.at(0);
    EXPECT_EQ(f.value, "Peru");
    EXPECT_TRUE(f.selected.empty());
    const std::string& widget = pdfm::Doc::history(*doc).steps.back().changes.back().override_new_text;
    EXPECT_FALSE(list_fill_contains(widget, "/I ")) << widget;
    EXPECT_EQ(pdfform::choose_combo(*doc, "x", "Chad").refusal, "pdf: choose option: no field named \"x\"");
    // 131073 is the combo flag plus 1, ReadOnly. The refusal comes before the option is looked at,
    // since Chad would be a valid choice.
    EXPECT_EQ(pdfform::choose_combo(*open_doc(one_combo("/Ff 131073 " + opts)), "c", "Chad").refusal,
              "pdf: choose option: \"c\" cannot be filled \u2014 the field is /Ff ReadOnly");
}
