// Form reset through a push button: which fields the action names, the
// default each goes back to, what is skipped and counted, one step whole.
#include "pdf/forms/reset.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pdf/core/doc.h"
#include "pdf/forms/forms_test_util.h"
#include "pdf/pdf_test_tools.h"
#include "pdf/save/save.h"

namespace {

using formtest::field_named;
using formtest::open_doc;

const std::string kResetHelv = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";
// One drawing serves as both the on and the off state of the buttons. The tests read state names
// and values and never look at the picture.
const std::string kResetState = pdftest::stream_obj("/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "0 g");

// Fields a (text with /DV, widget 9), b (text), c (checked box) and the
// button r whose action holds `action`; `extra` objects are 13, 14, ...,
// the first of them listed in /Fields when `extra_field` is set.
std::string reset_form(const std::string& action, const std::vector<std::string>& extra = {}, int extra_fields = 0)
{
    // `extra_fields` is the number of extra objects listed as fields, counted from 13. It can be
    // smaller than `extra`: the radio group below passes four objects but lists only the first,
    // and its widgets are reached through /Kids.
    std::string fields = "[5 0 R 6 0 R 7 0 R 8 0 R";
    for (int i = 0; i < extra_fields; ++i)
        fields += " " + std::to_string(13 + i) + " 0 R";
    fields += "]";
    const std::string w = " /Subtype /Widget /P 3 0 R";
    // The position in this list sets the object number, starting at 5: the fields are 5 to 8, the
    // widget of `a` is 9, the font 10 and the button state 12. The `null` keeps number 11 taken;
    // removing it would shift the state and all the extra objects, and the references to them
    // would be wrong.
    std::vector<std::string> objs = {
        "<< /FT /Tx /T (a) /V (x) /DV (d) /Kids [9 0 R] >>",
        "<< /FT /Tx /T (b) /V (y) /Rect [0 100 100 120]" + w + " >>",
        "<< /FT /Btn /T (c) /V /Yes /AS /Yes /Rect [0 200 10 210] /AP << /N << /Yes 12 0 R /Off 12 0 R >> >>" + w +
            " >>",
        "<< /FT /Btn /Ff 65536 /T (r) /Rect [0 300 50 320] /A << /S /ResetForm " + action + " >>" + w + " >>",
        "<< /Parent 5 0 R /Rect [0 0 100 20]" + w + " >>",
        kResetHelv,
        "null",
        kResetState,
    };
    objs.insert(objs.end(), extra.begin(), extra.end());
    return formtest::form_file("<< /Fields " + fields + " /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 10 0 R >> >> >>",
                               objs);
}

// Each case opens its own document, presses the button `r` and compares all three fields, so a
// field that should have been left alone is checked as well as those that were reset.
TEST(Reset, TheActionChoosesTheFields)
{
    struct Case {
        const char* action;
        int32_t reset;
        const char* a;
        const char* b;
        const char* c;
    };
    // Only `a` has a /DV; `b` goes back to empty and `c` to /Off. Without /Fields all three are
    // reset. Bit 1 of /Flags turns the list into the fields to leave out, so naming `a` with 1
    // resets `b` and `c`; in 4 that bit is clear, and the list names the fields to reset as usual.
    const Case cases[] = {
        {"", 3, "d", "", "/Off"},
        {"/Fields [(a)] /Flags 0", 1, "d", "y", "/Yes"},
        {"/Fields [(a)] /Flags 1", 2, "x", "", "/Off"},
        {"/Fields [9 0 R]", 1, "d", "y", "/Yes"},  // the field's widget names it
        {"/Fields [5 0 R 7 0 R] /Flags 4", 2, "d", "y", "/Off"},
        {"/Fields [(nobody)]", 0, "x", "y", "/Yes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        auto doc = open_doc(reset_form(c.action));
        pdfform::FillResult r = pdfform::push_button(*doc, "r");
        ASSERT_TRUE(r.ok) << r.refusal;
        EXPECT_EQ(r.reset_count, c.reset);
        EXPECT_EQ(r.skipped_count, 0);
        // An action that finds no field still succeeds: it is reported as unchanged and makes no
        // step, so there is nothing to undo.
        EXPECT_EQ(r.unchanged, c.reset == 0 ? 1 : 0);
        EXPECT_EQ(pdfm::Doc::history(*doc).step_count(), c.reset == 0 ? 0 : 1);
        // `field_named` returns a pointer into the form it is given, so the form is kept in a
        // variable while its fields are read.
        pdfform::Form form = pdfform::read(*doc);
        EXPECT_EQ(field_named(form, "a")->value, c.a);
        EXPECT_EQ(field_named(form, "b")->value, c.b);
        EXPECT_EQ(field_named(form, "c")->value, c.c);
        if (c.reset > 0) {
            EXPECT_EQ(r.label, "Reset Form");
            EXPECT_EQ(r.pages, (std::vector<int32_t>{0}));
            // One undo brings back `a` and `c` together, which shows that the whole reset is a
            // single step.
            ASSERT_TRUE(pdfm::Doc::history(*doc).undo(*doc));
            pdfform::Form undone = pdfform::read(*doc);
            EXPECT_EQ(field_named(undone, "a")->value, "x");
            EXPECT_EQ(field_named(undone, "c")->value, "/Yes");
        }
    }
}

// `a`, `b` and `c` always give 3 resets, so a 4 or a skipped count of 1 comes from the one field
// the case adds.
TEST(Reset, WhatIsSkippedAndCounted)
{
    const std::string w = " /Subtype /Widget /P 3 0 R";
    struct Case {
        const char* what;
        std::vector<std::string> extra;
        int fields;
        int32_t reset;
        int32_t skipped;
    };
    // A field that cannot be reset counts as skipped only when its value differs from its default.
    // The read-only field without /DV has an empty default, so its `v` differs; with /DV (v) it
    // counts as neither. A /DV of four characters does not fit a /MaxLen of 2 and is skipped, not
    // cut. The list without /DV loses its selection and is a fourth reset, while /DV [(q)], though
    // an array, equals the plain string (q).
    const Case cases[] = {
        {"a /DV longer than /MaxLen", {"<< /FT /Tx /T (m) /MaxLen 2 /DV (long) /V (ab) /Rect [0 400 90 420]" + w + " >>"}, 1, 3, 1},
        {"read-only, differing", {"<< /FT /Tx /T (ro) /Ff 1 /V (v) /Rect [0 400 90 420]" + w + " >>"}, 1, 3, 1},
        {"read-only, at its default", {"<< /FT /Tx /T (ro) /Ff 1 /V (v) /DV (v) /Rect [0 400 90 420]" + w + " >>"}, 1, 3, 0},
        {"combo, differing", {"<< /FT /Ch /Ff 131072 /T (co) /Opt [(p) (q)] /V (q) /DV (p) /Rect [0 400 90 420]" + w + " >>"}, 1, 3, 1},
        {"combo, at its default", {"<< /FT /Ch /Ff 131072 /T (co) /Opt [(p) (q)] /V (p) /DV (p) /Rect [0 400 90 420]" + w + " >>"}, 1, 3, 0},
        {"signed signature", {"<< /FT /Sig /T (s) /V << /Type /Sig >> /Rect [0 400 90 420]" + w + " >>"}, 1, 3, 1},
        {"unsigned signature", {"<< /FT /Sig /T (s) /Rect [0 400 90 420]" + w + " >>"}, 1, 3, 0},
        {"an unchecked box", {"<< /FT /Btn /T (u) /V /Off /Rect [0 400 10 410] /AP << /N << /Yes 12 0 R /Off 12 0 R >> >>" + w + " >>"}, 1, 3, 0},
        {"a list without /DV", {"<< /FT /Ch /T (li) /Opt [(p) (q)] /V (q) /Rect [0 400 90 440]" + w + " >>"}, 1, 4, 0},
        {"a list at its /DV", {"<< /FT /Ch /T (li) /Opt [(p) (q)] /V (q) /DV [(q)] /Rect [0 400 90 440]" + w + " >>"}, 1, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto doc = open_doc(reset_form("", c.extra, c.fields));
        pdfform::FillResult r = pdfform::push_button(*doc, "r");
        ASSERT_TRUE(r.ok) << r.refusal;
        EXPECT_EQ(r.reset_count, c.reset);
        EXPECT_EQ(r.skipped_count, c.skipped);
    }
}

TEST(Reset, ButtonDefaultsChooseTheFirstMatchingWidget)
{
    const std::string k = " /Subtype /Widget /P 3 0 R /Parent 13 0 R";
    // The group is object 13 and its widgets are 14 to 16. The first is on with /a, and the other
    // two both offer /b, so a default of /b fits two widgets. The action names only `g`, which
    // keeps the other fields out of the result.
    auto group = [&](const std::string& dv) {
        return reset_form("/Fields [(g)]",
                          {"<< /FT /Btn /Ff 32768 /T (g) /V /a " + dv + " /Kids [14 0 R 15 0 R 16 0 R] >>",
                           "<< /Rect [0 400 10 410] /AS /a /AP << /N << /a 12 0 R /Off 12 0 R >> >>" + k + " >>",
                           "<< /Rect [20 400 30 410] /AS /Off /AP << /N << /b 12 0 R /Off 12 0 R >> >>" + k + " >>",
                           "<< /Rect [40 400 50 410] /AS /Off /AP << /N << /b 12 0 R /Off 12 0 R >> >>" + k + " >>"},
                          1);
    };
    {
        SCOPED_TRACE("/DV /b: only the first widget offering /b shows it");
        auto doc = open_doc(group("/DV /b"));
        pdfform::FillResult r = pdfform::push_button(*doc, "r");
        ASSERT_TRUE(r.ok) << r.refusal;
        const pdfform::Field* g = field_named(pdfform::read(*doc), "g");
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->value, "/b");
        EXPECT_EQ(g->widgets[0].appearance_state, "/Off");
        EXPECT_EQ(g->widgets[1].appearance_state, "/b");
        EXPECT_EQ(g->widgets[2].appearance_state, "/Off");
    }
    {
        // The group starts at /a, so /Off shows that the reset did run and that an unknown default
        // neither stays in /V nor is refused.
        SCOPED_TRACE("/DV naming a state no widget offers: off");
        auto doc = open_doc(group("/DV /zz"));
        ASSERT_TRUE(pdfform::push_button(*doc, "r").ok);
        EXPECT_EQ(field_named(pdfform::read(*doc), "g")->value, "/Off");
    }
}

TEST(Reset, AWriterFailureChangesNothing)
{
    // Field z is fillable (its rectangle is four numbers) but has no area,
    // so its appearance cannot be drawn; a and b come before it.
    auto doc = open_doc(
        reset_form("", {"<< /FT /Tx /T (z) /V (v) /Rect [10 400 10 420] /Subtype /Widget /P 3 0 R >>"}, 1));
    // The rectangle of `z` runs from x 10 to x 10. It comes after `a` and `b`, so their new values
    // are already worked out when it fails, and they must be thrown away with it: no step, no
    // override, and `a` still holds `x`.
    pdfform::FillResult r = pdfform::push_button(*doc, "r");
    EXPECT_FALSE(r.ok);
    // The message names the reset and the field in front of the writer's own reason, since the
    // user pressed a button and did not pick `z`.
    EXPECT_EQ(r.refusal, "pdf: reset form: field \"z\": no widget of \"z\" has a usable /Rect");
    EXPECT_EQ(pdfm::Doc::history(*doc).step_count(), 0);
    EXPECT_TRUE(doc->overrides.empty());
    EXPECT_EQ(field_named(pdfform::read(*doc), "a")->value, "x");
}

// A button the reader already refuses passes that reason on, so the expected text is taken from
// the field itself. The other cases are a field of another kind, an unknown name and a document
// without a form.
TEST(Reset, Refusals)
{
    auto fixture = open_doc(formtest::fixture_form());
    EXPECT_EQ(pdfform::push_button(*fixture, "js").refusal,
              "pdf: push button: \"js\" — " + field_named(pdfform::read(*fixture), "js")->refusal);
    EXPECT_EQ(pdfform::push_button(*fixture, "name").refusal,
              "pdf: push button: \"name\" is a text field, not a push button");
    EXPECT_EQ(pdfform::push_button(*fixture, "none").refusal, "pdf: push button: no field named \"none\"");
    auto empty = open_doc(formtest::form_file("", {}));
    EXPECT_EQ(pdfform::push_button(*empty, "r").refusal, "pdf: push button: the document has no AcroForm");
    EXPECT_EQ(pdfm::Doc::history(*fixture).step_count(), 0);
}

// Follows one reset from the button through saving and reading back to the undo. The read-only
// field keeps its value and is counted as skipped together with the combo box.
TEST(Reset, TheFixtureFormResetsItsValues)
{
    auto doc = open_doc(formtest::fixture_form());
    pdfform::FillResult r = pdfform::push_button(*doc, "reset");
    ASSERT_TRUE(r.ok) << r.refusal;
    EXPECT_EQ(r.reset_count, 3);    // name, color, fruits
    EXPECT_EQ(r.skipped_count, 2);  // the combo and the read-only field
    EXPECT_EQ(pdfm::Doc::history(*doc).step_count(), 1);
    pdfform::Form form = pdfform::read(*doc);
    EXPECT_EQ(field_named(form, "name")->value, "");
    EXPECT_EQ(field_named(form, "color")->value, "/Off");
    EXPECT_TRUE(field_named(form, "fruits")->selected.empty());
    EXPECT_EQ(field_named(form, "ro")->value, "fixed");

    pdfm::SaveResult saved = pdfm::Doc::assemble_default(*doc, 0);
    ASSERT_TRUE(saved.ok) << saved.message;
    // Only the outside check needs the tool; the saved bytes are read back with our own reader
    // either way.
    if (pdftest::have_tool("qpdf")) {
        EXPECT_EQ(pdftest::qpdf_check(saved.bytes), 0);
    }
    // The opened document is gone after this line while `back` is still used, so a form has to
    // hold its own data and not point into the document.
    pdfform::Form back = pdfform::read(*open_doc(saved.bytes));
    EXPECT_EQ(field_named(back, "name")->value, "");
    EXPECT_EQ(field_named(back, "color")->value, "/Off");
    EXPECT_TRUE(field_named(back, "fruits")->selected.empty());
    // Marking the document as saved first means that the undo goes back behind the saved point.
    // With no change left, the assembled file must then equal the input byte for byte, not merely
    // hold the same values.
    pdfm::Doc::mark_saved(*doc);
    ASSERT_TRUE(pdfm::Doc::history(*doc).undo(*doc));
    pdfm::SaveResult again = pdfm::Doc::assemble_default(*doc, 0);
    ASSERT_TRUE(again.ok) << again.message;
    EXPECT_TRUE(again.bytes == formtest::fixture_form());
}

}  // namespace
