// Reading the form: kinds, flags, values, options, widgets, notes and the
// refusal reasons of fields that cannot be filled.
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pdf/forms/form.h"
#include "pdf/forms/forms_test_util.h"

namespace {

using formtest::field_named;
using formtest::form_file;
using formtest::open_doc;
using pdfform::FieldKind;

TEST(FormRead, FixtureFormKindsAndRefusals)
{
    auto doc = open_doc(formtest::fixture_form());
    pdfform::Form form = pdfform::read(*doc);
    EXPECT_TRUE(form.has_fields);
    EXPECT_TRUE(form.has_xfa);
    EXPECT_TRUE(form.need_appearances);
    EXPECT_TRUE(form.has_dr);
    EXPECT_EQ(form.q, 1);
    ASSERT_EQ(form.notes.size(), 2u);
    // rfind with position 0 can match only at the very start, so this is a prefix test and the
    // rest of the wording may change freely. The order of the two notes is fixed.
    EXPECT_EQ(form.notes[0].rfind("the document carries an /XFA form", 0), 0u);
    EXPECT_EQ(form.notes[1].rfind("/NeedAppearances is true", 0), 0u);
    EXPECT_TRUE(form.std14_notes.empty());

    // The rows follow the order of /Fields and are compared by index, so a field added to the
    // fixture needs its row at the same place.
    struct Case {
        const char* name;
        FieldKind kind;
        bool fillable;
        const char* refusal;
    };
    const Case cases[] = {
        {"name", FieldKind::text, true, ""},
        {"zip", FieldKind::text, true, ""},
        {"notes", FieldKind::text, true, ""},
        {"agree", FieldKind::checkbox, true, ""},
        {"color", FieldKind::radio, true, ""},
        {"noap", FieldKind::checkbox, true, ""},
        {"fruits", FieldKind::list, true, ""},
        {"pick", FieldKind::combo, true, ""},
        {"ro", FieldKind::text, false, "the field is /Ff ReadOnly"},
        {"pw", FieldKind::text, false, "password fields are out of phase 1"},
        {"reset", FieldKind::pushbutton, true, ""},
        {"js", FieldKind::pushbutton, false,
         "the button's action is /JavaScript; only /ResetForm is wired — JavaScript and the other action types "
         "are not executed, by design"},
    };
    // Stops the test when the counts differ, since the loop indexes form.fields by the table's
    // length.
    ASSERT_EQ(form.fields.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const pdfform::Field& f = form.fields[i];
        EXPECT_EQ(f.name, c.name);  // /Fields order
        EXPECT_EQ(f.kind, c.kind);
        EXPECT_EQ(f.fillable, c.fillable);
        EXPECT_EQ(f.refusal, c.refusal);
        EXPECT_FALSE(f.from_pages);
        ASSERT_FALSE(f.widgets.empty());
        // Pages count from 1 while rows count from 0, so the first page is 1 here and 0 on the
        // next line.
        EXPECT_EQ(f.widgets[0].page, 1);
        EXPECT_EQ(f.widgets[0].page_row, 0);
    }

    const pdfform::Field* name = field_named(form, "name");
    EXPECT_EQ(name->value, "Ann");
    EXPECT_EQ(name->da, "/Helv 12 Tf 0 g");
    // Merged means that the field and its widget are one dictionary. The radio widgets below are
    // separate objects and therefore not merged.
    EXPECT_TRUE(name->widgets[0].merged);
    const pdfform::Field* zip = field_named(form, "zip");
    EXPECT_TRUE(zip->comb);
    EXPECT_EQ(zip->max_len, 5);
    EXPECT_EQ(zip->da, "/Helv 0 Tf 0 g");  // from the /AcroForm
    EXPECT_EQ(zip->q, 1);
    EXPECT_TRUE(field_named(form, "notes")->multiline);
    EXPECT_EQ(name->max_len, -1);

    const pdfform::Field* agree = field_named(form, "agree");
    // Button values and states are names and keep their slash, as in "/Off" and "/Yes". Text
    // values such as "Ann" are plain strings.
    EXPECT_EQ(agree->value, "/Off");
    EXPECT_EQ(agree->widgets[0].on_state, "/Yes");
    EXPECT_TRUE(agree->widgets[0].has_off);
    EXPECT_EQ(agree->widgets[0].appearance_state, "/Off");

    const pdfform::Field* color = field_named(form, "color");
    // A radio group is a single field with one widget per choice. Each widget has its own ON
    // state, and the field's value names the chosen one.
    ASSERT_EQ(color->widgets.size(), 2u);
    EXPECT_FALSE(color->widgets[0].merged);
    EXPECT_EQ(color->widgets[0].objgen, QPDFObjGen(10, 0));
    EXPECT_EQ(color->widgets[1].on_state, "/g");
    EXPECT_EQ(color->value, "/r");
    EXPECT_DOUBLE_EQ(color->widgets[1].rect[0], 70);

    const pdfform::Field* fruits = field_named(form, "fruits");
    EXPECT_TRUE(fruits->multi_select);
    // The texts shown and the values stored are parallel lists: "Apple" is shown for the value
    // "a". Where an option has only one text, as with "b", it appears in both.
    EXPECT_EQ(fruits->options, (std::vector<std::string>{"Apple", "b", "c"}));
    EXPECT_EQ(fruits->option_values, (std::vector<std::string>{"a", "b", "c"}));
    // /I wins over /V; out-of-range and repeated indices go.
    EXPECT_EQ(fruits->selected, (std::vector<int32_t>{0, 2}));
    // Selections are indices into the options counted from 0, so 1 is the second entry.
    EXPECT_EQ(field_named(form, "pick")->selected, (std::vector<int32_t>{1}));
    EXPECT_EQ(field_named(form, "reset")->action, "/ResetForm");
    EXPECT_EQ(field_named(form, "js")->action, "/JavaScript");
}

TEST(FormRead, NoFormGivesAnEmptySnapshot)
{
    const std::string widget = "<< /Type /Annot /Subtype /Widget /FT /Tx /T (a) /Rect [0 0 10 10] >>";
    // The page lists a text widget in both runs. Widgets are adopted from pages only when there is
    // an /AcroForm dictionary, so a string in its place gives an empty form without any note.
    for (const std::string& acroform : {std::string(), std::string("(not a dictionary)")}) {
        SCOPED_TRACE(acroform);
        auto doc = open_doc(form_file(acroform, {widget}, "[5 0 R]"));
        pdfform::Form form = pdfform::read(*doc);
        EXPECT_FALSE(form.has_fields);
        EXPECT_TRUE(form.fields.empty());
        EXPECT_TRUE(form.notes.empty());
    }
}

TEST(FormRead, WidgetsOnlyPagesListAreAdopted)
{
    // 5: widget b under holder a; 7: widget without /T under holder c;
    // 9: a widget without /FT anywhere is dropped.
    auto doc = open_doc(form_file("<< /Fields [] >>",
                                  {
                                      "<< /Subtype /Widget /T (b) /Parent 6 0 R /Rect [0 0 10 10] >>",
                                      "<< /T (a) /FT /Tx /Kids [5 0 R] >>",
                                      "<< /Subtype /Widget /Parent 8 0 R /Rect [0 20 10 30] /V (cv) >>",
                                      "<< /T (c) /FT /Ch /Ff 131072 /Kids [7 0 R] >>",
                                      "<< /Subtype /Widget /T (x) /Rect [0 40 10 50] >>",
                                  },
                                  "[5 0 R 7 0 R 9 0 R 5 0 R]"));
    pdfform::Form form = pdfform::read(*doc);
    EXPECT_TRUE(form.has_fields);
    // Only two of the four list entries become fields: 9 has no type and the second 5 is a repeat.
    ASSERT_EQ(form.fields.size(), 2u);
    // The name joins the /T of the holder and of the widget with a dot. Having a /T of its own
    // makes the widget a field, so the object number is 5 and the two are merged.
    EXPECT_EQ(form.fields[0].name, "a.b");
    EXPECT_TRUE(form.fields[0].widgets.at(0).merged);
    EXPECT_EQ(form.fields[0].objgen, QPDFObjGen(5, 0));
    EXPECT_EQ(form.fields[1].name, "c");
    // The type and the flags both come from holder 8. With /Ff 0 the same /Ch would be a list.
    EXPECT_EQ(form.fields[1].kind, FieldKind::combo);
    // The value is stated on widget 7, not on the holder, and is still reported as the field's.
    EXPECT_EQ(form.fields[1].value, "cv");
    EXPECT_FALSE(form.fields[1].widgets.at(0).merged);
    // A widget without /T is no field of its own, so edits to the field have to go to its holder,
    // object 8.
    EXPECT_EQ(form.fields[1].objgen, QPDFObjGen(8, 0));
    for (const auto& f : form.fields) {
        EXPECT_TRUE(f.from_pages);
        ASSERT_EQ(f.widgets.size(), 1u);  // listed twice, adopted once
        EXPECT_EQ(f.widgets[0].page, 1);
    }
    ASSERT_EQ(form.notes.size(), 1u);
    // The count covers only the adopted widgets 5 and 7, neither the repeated entry nor the
    // dropped one.
    EXPECT_EQ(form.notes[0].rfind("2 widget annotation(s) are not reachable from /AcroForm /Fields", 0), 0u);
}

TEST(FormRead, PagesInAFieldsKidsAreNoWidgets)
{
    // A field that is also the page tree's root (its /Kids the pages), and
    // one that lists the page among its kids next to a widget: a page is
    // never a widget, so a save that writes the page tree adds none.
    const struct Case {
        const char* name;
        std::string fields;
        std::vector<std::string> objects;
        // Widgets expected on the one field of each row. The third row shows that /Type alone
        // cannot decide: its inner node has only /Kids and /Count and still must not become a
        // widget.
        size_t widgets;
    } cases[] = {
        {"the page tree's root", "[2 0 R]", {}, 0},
        {"a page next to a widget", "[5 0 R]",
         {"<< /FT /Tx /T (a) /Kids [3 0 R 6 0 R] >>",
          "<< /Type /Annot /Subtype /Widget /Parent 5 0 R /Rect [0 0 10 10] /P 3 0 R >>"},
         1},
        // As a save that writes the page tree anew leaves behind an inner
        // node whose /Type only the reading of the tree lent it.
        {"an inner node of a page tree without its /Type", "[5 0 R]",
         {"<< /FT /Tx /T (a) /Kids [6 0 R 7 0 R] >>", "<< /Kids [3 0 R] /Count 1 >>",
          "<< /Type /Annot /Subtype /Widget /Parent 5 0 R /Rect [0 0 10 10] /P 3 0 R >>"},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Object 3 is the page and 2 the page tree's root, both supplied by form_file. The row's
        // own objects start at 5.
        auto doc = open_doc(form_file("<< /Fields " + c.fields + " >>", c.objects));
        const pdfform::Form form = pdfform::read(*doc);
        // The field stays in the form in every row, even when none of its kids is a widget.
        ASSERT_EQ(form.fields.size(), 1u);
        EXPECT_EQ(form.fields[0].widgets.size(), c.widgets);
    }
}

TEST(FormRead, WidgetsOfADeletedPageAreNotAdopted)
{
    auto doc = open_doc(form_file("<< /Fields [] >>",
                                  {"<< /Subtype /Widget /T (b) /FT /Tx /Rect [0 0 10 10] /P 3 0 R >>"},
                                  "[5 0 R]"));
    // Deleting the page is imitated by hand: its row is marked and the page order emptied. The
    // widget has all it needs to be adopted, a type, a name and a rectangle, so only the deleted
    // page keeps it out.
    doc->rows[0].deleted = true;
    doc->page_order.clear();
    pdfform::Form form = pdfform::read(*doc);
    EXPECT_TRUE(form.fields.empty());
    EXPECT_FALSE(form.has_fields);
}

TEST(FormRead, TreeShapesNamesAndInheritance)
{
    // /Fields lists 5 twice; 7's /Kids lead back to 6; 9 has no /T at depth
    // 0; 10 -> 11 -> 12 inherit /FT and the Radio bit from different nodes.
    auto doc = open_doc(form_file(
        "<< /Fields [5 0 R 5 0 R 9 0 R 10 0 R] /DA (/Helv 0 Tf) >>",
        {
            "<< /T (p) /Kids [6 0 R] >>",
            "<< /T (k) /FT /Tx /Parent 5 0 R /Kids [7 0 R] /Q -1 >>",
            "<< /Subtype /Widget /Parent 6 0 R /Kids [6 0 R] /Rect [0 0 50 10] >>",
            "null",
            "<< /FT /Tx /Rect [0 20 50 30] /Kids [] >>",
            "<< /T (g) /FT /Btn /Kids [11 0 R] >>",
            "<< /T (h) /Ff 32768 /Parent 10 0 R /Kids [12 0 R] >>",
            "<< /T (i) /Subtype /Widget /Parent 11 0 R /Rect [0 40 10 50] >>",
        }));
    // The null entry is object 8. It is there only so that the objects after it keep the numbers
    // used in the comment above and in the references.
    pdfform::Form form = pdfform::read(*doc);
    // Object 5 is listed twice but read once, which leaves 5, 9 and 10 as the three starting
    // points.
    ASSERT_EQ(form.fields.size(), 3u);
    EXPECT_EQ(form.fields[0].name, "p.k");
    // Following /Kids goes from 6 to 7 and back to 6. The walk has to remember visited nodes, or
    // it would not end; the widget is counted once.
    EXPECT_EQ(form.fields[0].widgets.size(), 1u);
    EXPECT_EQ(form.fields[0].q, 0);  // /Q -1 takes the form's
    // A field at the top without /T is kept under an empty name, unlike the typeless widget that
    // is dropped when pages are searched. Object 9 does not say /Subtype /Widget either, yet it
    // counts as its own widget.
    EXPECT_EQ(form.fields[1].name, "");
    EXPECT_TRUE(form.fields[1].widgets.at(0).merged);
    EXPECT_EQ(form.fields[2].name, "g.h.i");
    // /FT /Btn comes from object 10 and the Radio bit from 11. If only the nearest parent or only
    // the topmost one were asked, the kind would come out wrong.
    EXPECT_EQ(form.fields[2].kind, FieldKind::radio);
    // No /P and no page lists it.
    EXPECT_EQ(form.fields[2].widgets.at(0).page, 0);
    // Page 0 and row -1 together mean that no page is known; row 0 would be the first page.
    EXPECT_EQ(form.fields[2].widgets.at(0).page_row, -1);
}

TEST(FormRead, FieldKindsFromTypeAndFlags)
{
    struct Case {
        const char* ft;
        int64_t ff;
        FieldKind kind;
        const char* name;
    };
    // When both the Radio and the Pushbutton bit are set, Pushbutton wins. An unfamiliar type and
    // an empty one give the same kind.
    const Case cases[] = {
        {"/Tx", 0, FieldKind::text, "text"},
        {"/Btn", 0, FieldKind::checkbox, "checkbox"},
        {"/Btn", pdfform::kFfRadio, FieldKind::radio, "radio"},
        {"/Btn", pdfform::kFfRadio | pdfform::kFfPushbutton, FieldKind::pushbutton, "pushbutton"},
        {"/Ch", pdfform::kFfCombo, FieldKind::combo, "combo"},
        {"/Ch", 0, FieldKind::list, "list"},
        {"/Sig", 0, FieldKind::signature, "signature"},
        {"/Xx", 0, FieldKind::unknown, "unknown"},
        {"", 0, FieldKind::unknown, "unknown"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.ft) + " " + std::to_string(c.ff));
        pdfform::Field f;
        f.ft = c.ft;
        // ReadOnly and Comb are added to every row to show that they do not influence the kind.
        // Both are reported whatever the type, even where Comb has no use, as on a checkbox.
        f.ff = c.ff | pdfform::kFfReadOnly | pdfform::kFfComb;
        pdfform::classify_field(f);
        EXPECT_EQ(f.kind, c.kind);
        EXPECT_STREQ(pdfform::kind_name(static_cast<int32_t>(f.kind)), c.name);
        EXPECT_TRUE(f.read_only);
        EXPECT_TRUE(f.comb);
        EXPECT_FALSE(f.password);
    }
    // 99 is no value of the enum. The function takes a plain integer, so it has to answer for such
    // numbers too.
    EXPECT_STREQ(pdfform::kind_name(99), "unknown");
}

// One-field forms: the refusal each gets (empty: fillable).
TEST(FormRead, FillabilityChecks)
{
    // The leading space matters, as the text is appended directly after the /Fields array.
    const std::string dr = " /DR << /Font << /T0 << /Type /Font /Subtype /Type0 /BaseFont /X >> >> >>";
    struct Case {
        const char* label;
        std::string acroform_extra;
        std::string field;
        const char* refusal;
    };
    // Shared by most rows, with the leading space for the same reason. Rows that need /Kids spell
    // out their own /T.
    const std::string w = " /Subtype /Widget /T (f) /P 3 0 R";
    // Several rows have more than one flaw and so fix which reason is given first. A list without
    // /Opt and /Rect is told about /Opt, and a read-only checkbox without a widget is told about
    // ReadOnly. A /DA without a font reads "(none named)". The checkbox rows point their states at
    // object 1, the catalog, because only the names of the states count for these refusals.
    const Case cases[] = {
        {"text without any /DA", "", "<< /FT /Tx /Rect [0 0 9 9]" + w + " >>",
         "neither the field nor the /AcroForm states a /DA"},
        {"text without /Rect", " /DA (/Helv 9 Tf)", "<< /FT /Tx" + w + " >>",
         "no widget of the field states a /Rect"},
        {"text rich", " /DA (/Helv 9 Tf)", "<< /FT /Tx /Ff 33554432 /Rect [0 0 9 9]" + w + " >>",
         "rich-text fields (/RV) are out of phase 1"},
        {"text file select", " /DA (/Helv 9 Tf)", "<< /FT /Tx /Ff 1048576 /Rect [0 0 9 9]" + w + " >>",
         "file-select fields are out of phase 1"},
        {"text unknown font", " /DA (/Nope 9 Tf)", "<< /FT /Tx /Rect [0 0 9 9]" + w + " >>",
         "the /DA font /Nope is in neither /AcroForm /DR /Font nor the widget's current appearance resources"},
        {"text /DA without Tf", " /DA (0 g)", "<< /FT /Tx /Rect [0 0 9 9]" + w + " >>",
         "the /DA font (none named) is in neither /AcroForm /DR /Font nor the widget's current appearance "
         "resources"},
        {"text composite", dr + " /DA (/T0 9 Tf)", "<< /FT /Tx /Rect [0 0 9 9]" + w + " >>",
         "the /DA names a composite (/Type0) or /Type3 font, which is out of phase 1"},
        {"list composite", dr + " /DA (/T0 9 Tf)", "<< /FT /Ch /Opt [(a)] /Rect [0 0 9 9]" + w + " >>",
         "the /DA names a composite (/Type0) or /Type3 font, which is out of scope"},
        {"list without /Opt or /Rect", " /DA (/Helv 9 Tf)", "<< /FT /Ch" + w + " >>",
         "the list declares no /Opt options to choose from"},
        {"checkbox ON states differ", "",
         "<< /FT /Btn /T (f) /Kids [<< /Subtype /Widget /Rect [0 0 9 9] /AP << /N << /Yes 1 0 R /Off 1 0 R >> >> >>"
         " << /Subtype /Widget /Rect [0 0 9 9] /AP << /N << /On 1 0 R /Off 1 0 R >> >> >>] >>",
         "the field's widgets state different ON appearances (an unflagged radio group)"},
        {"checkbox many ON states", "",
         "<< /FT /Btn /Rect [0 0 9 9] /AP << /N << /A 1 0 R /B 1 0 R /Off 1 0 R >> >>" + w + " >>",
         "a widget's /AP /N offers more than one ON state (a radio group in disguise)"},
        {"checkbox without /AP or /Rect", "", "<< /FT /Btn" + w + " >>",
         "the widget's /AP /N is not a state dictionary and no widget states a /Rect to mint one in"},
        {"checkbox read-only without widget", "", "<< /FT /Btn /Ff 1 /T (f) /Kids [1] >>",
         "the field is /Ff ReadOnly"},
        {"radio without /Rect", "", "<< /FT /Btn /Ff 32768" + w + " >>", "no widget of the group states a /Rect"},
        {"button without action", "", "<< /FT /Btn /Ff 65536 /Rect [0 0 9 9]" + w + " >>",
         "the button declares no action (/A), so there is nothing to run"},
        {"signature", "", "<< /FT /Sig /Rect [0 0 9 9]" + w + " >>",
         "signature fields cannot be filled — signing is a separate feature"},
        {"unknown type", "", "<< /FT /Zz /Rect [0 0 9 9]" + w + " >>",
         "unknown fields cannot be filled (unrecognised /FT)"},
        {"text with /Helv standing in", " /DA (/Helv 9 Tf)", "<< /FT /Tx /Rect [0 0 9 9]" + w + " >>", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The field under test is object 5, listed both in /Fields and among the page's
        // annotations. It is still read as one field, as the size check below requires.
        auto doc = open_doc(form_file("<< /Fields [5 0 R]" + c.acroform_extra + " >>", {c.field}, "[5 0 R]"));
        pdfform::Form form = pdfform::read(*doc);
        ASSERT_EQ(form.fields.size(), 1u);
        EXPECT_EQ(form.fields[0].refusal, c.refusal);
        // Fillable and an empty refusal have to agree, so callers may test either one.
        EXPECT_EQ(form.fields[0].fillable, std::string(c.refusal).empty());
    }
}

TEST(FormRead, StandardFaceStandInIsNoted)
{
    // There is no /DR and the widget has no appearance, so /Helv can come only from the standard
    // faces.
    auto doc = open_doc(form_file("<< /Fields [5 0 R] /DA (/Helv 9 Tf) >>",
                                  {"<< /FT /Tx /T (who) /Subtype /Widget /Rect [0 0 9 9] >>"}));
    pdfform::Form form = pdfform::read(*doc);
    // The note goes to a list of its own, apart from the general notes, and names the field so
    // that the user can tell which text is affected.
    ASSERT_EQ(form.std14_notes.size(), 1u);
    EXPECT_EQ(form.std14_notes[0],
              "field \"who\": the /DA names /Helv, which is in neither /AcroForm /DR /Font nor the widget's "
              "appearance resources; it is filled with the standard Helvetica face, the way Acrobat and Preview "
              "resolve it.");
}

TEST(FormRead, PushButtonTakesTheFirstWidgetAction)
{
    // Neither the field nor its first widget states an /A. The action has to come from widget 7,
    // which shows that the search goes on past widgets without one.
    auto doc = open_doc(form_file("<< /Fields [5 0 R] >>",
                                  {
                                      "<< /FT /Btn /Ff 65536 /T (b) /Kids [6 0 R 7 0 R] >>",
                                      "<< /Subtype /Widget /Parent 5 0 R /Rect [0 0 9 9] >>",
                                      "<< /Subtype /Widget /Parent 5 0 R /Rect [0 0 9 9] /A << /S /ResetForm >> >>",
                                  }));
    pdfform::Form form = pdfform::read(*doc);
    ASSERT_EQ(form.fields.size(), 1u);
    EXPECT_EQ(form.fields[0].action, "/ResetForm");
    EXPECT_TRUE(form.fields[0].fillable);
}

TEST(FormRead, WidgetGeometryAndStates)
{
    struct Case {
        const char* widget;
        bool has_rect;
        double left;
        int32_t rotation;
        const char* on;
        bool has_off;
        bool multiple_on;
    };
    // Corners may come in any order, so [100 50 10 5] has its left edge at 10. Rotations are
    // brought into the range from 0 to below 360: -90 becomes 270 and 450 becomes 90, while 1.5 is
    // no integer and counts as 0. A rectangle with a name in it or with three numbers is ignored
    // as a whole. Of several ON states the first in sorted order is taken, /Alpha, although /Zeta
    // is written before it.
    const Case cases[] = {
        {"/Rect [100 50 10 5] /MK << /R -90 >>", true, 10, 270, "", false, false},
        {"/Rect [0 0 9 /N] /MK << /R 450 >>", false, 0, 90, "", false, false},
        {"/Rect [0 0 9] /MK << /R 1.5 >>", false, 0, 0, "", false, false},
        {"/Rect [0 0 9 9] /AP << /N << /Off 6 0 R /Zeta 6 0 R /Alpha 6 0 R >> >>", true, 0, 0, "/Alpha", true,
         true},
        {"/Rect [0 0 9 9] /AP << /N 6 0 R >>", true, 0, 0, "", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.widget);
        // Object 6 is an empty form XObject. It serves as the picture behind each state and, in
        // the last row, as /N itself; a stream there has no states, so no ON or OFF is reported.
        auto doc = open_doc(form_file(
            "<< /Fields [5 0 R] >>",
            {std::string("<< /FT /Btn /T (w) /Subtype /Widget ") + c.widget + " >>",
             pdftest::stream_obj("/Type /XObject /Subtype /Form /BBox [0 0 9 9]", "")}));
        pdfform::Form form = pdfform::read(*doc);
        ASSERT_EQ(form.fields.size(), 1u);
        const pdfform::Widget& w = form.fields[0].widgets.at(0);
        EXPECT_EQ(w.has_rect, c.has_rect);
        // Rows without a usable rectangle expect 0 here, so the valid numbers of a broken one must
        // not leak into the result.
        EXPECT_DOUBLE_EQ(w.rect[0], c.left);
        EXPECT_EQ(w.rotation, c.rotation);
        EXPECT_EQ(w.on_state, c.on);
        EXPECT_EQ(w.has_off, c.has_off);
        EXPECT_EQ(w.multiple_on, c.multiple_on);
    }
}

TEST(FormRead, StreamValuesAreDecodedWithinTheLimit)
{
    // The value is a reference to a stream, which is allowed for long text. Its ten hex digits
    // decode to the five bytes of "Hello", and the > ends the data.
    const std::string file = form_file("<< /Fields [5 0 R] /DA (/Helv 9 Tf) >>",
                                       {"<< /FT /Tx /T (s) /Subtype /Widget /Rect [0 0 9 9] /V 6 0 R >>",
                                        pdftest::stream_obj("/Filter /ASCIIHexDecode", "48656c6c6f>")});
    auto doc = open_doc(file);
    pdfform::Form form = pdfform::read(*doc);
    ASSERT_EQ(form.fields.size(), 1u);
    EXPECT_EQ(form.fields[0].value, "Hello");
    EXPECT_TRUE(form.fields[0].has_value);

    // The limit counts decoded bytes, and 5 is more than 3. The value is then treated as absent
    // and not cut to "Hel", since a shortened text could be mistaken for the real one.
    doc->limits.max_decoded_stream = 3;
    // The same open document is read again, so the limit has to be looked up on every read and no
    // earlier decoded value may be reused.
    form = pdfform::read(*doc);
    EXPECT_EQ(form.fields.at(0).value, "");
    EXPECT_FALSE(form.fields.at(0).has_value);
}

}  // namespace
