// Checkboxes and radio buttons: states on every widget, /V where it
// belongs, appearances drawn where the file has none, refusals, undo.
#include "pdf/forms/button_fill.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gfx/canvas.h"
#include "gfx/surface.h"
#include "pdf/annot/annot.h"
#include "pdf/core/doc.h"
#include "pdf/forms/forms_test_util.h"
#include "pdf/render/render.h"

namespace {

using formtest::field_named;
using formtest::open_doc;

bool contains(const std::string& hay, const std::string& needle) { return hay.find(needle) != std::string::npos; }

const pdfm::Step& last_step(pdfm::Doc& doc) { return pdfm::Doc::history(doc).steps.back(); }

const std::string kState = pdftest::stream_obj("/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "0 g");

TEST(Buttons, CheckingAStatedBoxChangesStateAndValueOnly)
{
    auto doc = open_doc(formtest::fixture_form());
    pdfform::FillResult r = pdfform::toggle_checkbox(*doc, "agree");
    ASSERT_TRUE(r.ok) << r.refusal;
    EXPECT_EQ(r.label, "Check Box");
    EXPECT_EQ(r.widget_count, 1);
    ASSERT_EQ(last_step(*doc).changes.size(), 1u);  // no appearance drawn
    const std::string& text = last_step(*doc).changes[0].override_new_text;
    EXPECT_TRUE(contains(text, "/AS /Yes /V /Yes >>")) << text;
    EXPECT_TRUE(contains(text, "/AP << /N << /Off 20 0 R /Yes 20 0 R >> >>")) << text;
    EXPECT_EQ(field_named(pdfform::read(*doc), "agree")->value, "/Yes");

    r = pdfform::toggle_checkbox(*doc, "agree");
    ASSERT_TRUE(r.ok) << r.refusal;
    EXPECT_EQ(r.label, "Uncheck Box");
    EXPECT_TRUE(contains(last_step(*doc).changes[0].override_new_text, "/AS /Off /V /Off >>"));
    // A second step builds on the first one's text: the appearances it names stay.
    EXPECT_TRUE(contains(last_step(*doc).changes[0].override_new_text, "/AP << /N << /Off 20 0 R /Yes 20 0 R >> >>"))
        << last_step(*doc).changes[0].override_new_text;
    ASSERT_TRUE(pdfm::Doc::history(*doc).undo(*doc));
    EXPECT_EQ(field_named(pdfform::read(*doc), "agree")->widgets[0].appearance_state, "/Yes");
}

TEST(Buttons, TheFirstStatedWidgetDecidesWhatToggleMeans)
{
    // /V says on, the widget shows off: the box reads as unchecked.
    auto doc = open_doc(formtest::form_file(
        "<< /Fields [5 0 R] >>",
        {"<< /FT /Btn /T (b) /V /On /AS /Off /Rect [0 0 10 10] /Subtype /Widget /AP << /N << /On 6 0 R /Off 6 0 R >> >> >>",
         kState}));
    pdfform::FillResult r = pdfform::toggle_checkbox(*doc, "b");
    ASSERT_TRUE(r.ok) << r.refusal;
    EXPECT_EQ(r.label, "Check Box");
}

TEST(Buttons, ABoxWithoutAppearancesGetsDrawnOnesThatLaterStepsKeep)
{
    auto doc = open_doc(formtest::form_file(
        "<< /Fields [5 0 R] /DA (0 0 1 rg) >>",
        {"<< /FT /Btn /T (b) /Rect [100 700 112 712] /P 3 0 R /Subtype /Widget /AP << /D 6 0 R /N 6 0 R >> >>",
         kState}));
    const size_t minted_before = doc->minted.size();
    pdfform::FillResult r = pdfform::set_checkbox(*doc, "b", true);
    ASSERT_TRUE(r.ok) << r.refusal;
    EXPECT_EQ(r.label, "Check Box");
    EXPECT_EQ(r.widget_count, 1);
    const auto& changes = last_step(*doc).changes;
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_EQ(changes[0].kind, pdfm::show_minted);
    EXPECT_EQ(changes[1].kind, pdfm::show_minted);
    const int32_t off = doc->minted_number(changes[0].minted_index), on = doc->minted_number(changes[1].minted_index);
    const std::string& text = changes[2].override_new_text;
    EXPECT_TRUE(contains(text, "/AS /Yes /V /Yes /AP << /N << /Off " + std::to_string(off) + " 0 R /Yes " +
                                   std::to_string(on) + " 0 R >> >> >>"))
        << text;  // the stream /N and the down appearance are gone
    ASSERT_EQ(doc->minted.size(), minted_before + 2);
    const pdfm::MintedObject& on_row = doc->minted.back();
    EXPECT_EQ(on_row.text, "<< /Type /XObject /Subtype /Form /FormType 1 /BBox [ 0 0 12 12 ] /Length " +
                               std::to_string(on_row.bytes.size()) + " >>");
    EXPECT_TRUE(contains(on_row.bytes, "0 0 1 RG 1 J 1 j\n")) << on_row.bytes;  // the tick in the /DA colour
    EXPECT_FALSE(contains(doc->minted[minted_before].bytes, " l S\n"));          // no tick when off

    // The next read sees the drawn states; unchecking draws nothing new and
    // keeps them in the live view.
    pdfform::Form form = pdfform::read(*doc);
    EXPECT_EQ(form.fields[0].widgets[0].on_state, "/Yes");
    EXPECT_TRUE(form.fields[0].fillable);
    r = pdfform::toggle_checkbox(*doc, "b");
    ASSERT_TRUE(r.ok) << r.refusal;
    EXPECT_EQ(r.label, "Uncheck Box");
    EXPECT_EQ(doc->minted.size(), minted_before + 2);
    EXPECT_EQ(pdfform::read(*doc).fields[0].widgets[0].on_state, "/Yes");
    // Built on the first step's text, references to the file's objects
    // included.
    const std::string& again = last_step(*doc).changes.back().override_new_text;
    EXPECT_TRUE(contains(again, "/P 3 0 R")) << again;
    EXPECT_TRUE(contains(again, "/AS /Off /V /Off >>")) << again;

    // Undoing both steps switches the drawn streams off with the rewrite.
    auto& history = pdfm::Doc::history(*doc);
    ASSERT_TRUE(history.undo(*doc));
    ASSERT_TRUE(history.undo(*doc));
    EXPECT_FALSE(doc->minted.back().live);
    EXPECT_TRUE(doc->overrides.empty());
    ASSERT_TRUE(history.redo(*doc));
    EXPECT_TRUE(doc->minted.back().live);
    EXPECT_EQ(pdfform::read(*doc).fields[0].value, "/Yes");
}

// A radio group 5 with kid widgets 6, 7 and 8 (8 without appearances).
std::string radio_group(const std::string& ff, const std::string& value)
{
    const std::string w = " /Subtype /Widget /Parent 5 0 R";
    return formtest::form_file(
        "<< /Fields [5 0 R] >>",
        {"<< /FT /Btn /Ff " + ff + " /T (g) " + value + " /Kids [6 0 R 7 0 R 8 0 R] >>",
         "<< /Rect [0 0 10 10] /AS /a /AP << /N << /a 9 0 R /Off 9 0 R >> >>" + w + " >>",
         "<< /Rect [20 0 30 10] /AS /Off /AP << /N << /b 9 0 R /Off 9 0 R >> >>" + w + " >>",
         "<< /Rect [40 0 50 10]" + w + " >>", kState});
}

// The states drawn for a box without appearances paint what the renderer
// drew before the fill: only the background and border its /MK names (a box
// whose /N was one stream keeps that appearance's white box and grey border).
TEST(Buttons, DrawnStatesPaintTheColoursTheBoxWasDrawnIn)
{
    const struct Case {
        const char* name;
        const char* entries;
        bool background;
        bool border;
    } cases[] = {
        {"no appearance, no colours", "", false, false},
        {"no appearance, border named", "/MK << /BC [1 0 0] >>", false, true},
        {"no appearance, both named", "/MK << /BC [1 0 0] /BG [0 1 0] >>", true, true},
        {"one stream", "/AP << /N 6 0 R >>", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = open_doc(formtest::form_file(
            "<< /Fields [5 0 R] >>",
            {"<< /FT /Btn /T (b) /Rect [100 700 112 712] /P 3 0 R /Subtype /Widget " + std::string(c.entries) + " >>",
             kState}));
        const size_t minted_before = doc->minted.size();
        ASSERT_TRUE(pdfform::set_checkbox(*doc, "b", true).ok);
        ASSERT_EQ(doc->minted.size(), minted_before + 2);
        const std::string& off = doc->minted[minted_before].bytes;
        EXPECT_EQ(contains(off, "0 0 12 12 re f\n"), c.background) << off;
        EXPECT_EQ(contains(off, " re S\n"), c.border) << off;
    }
}

TEST(Buttons, RadioSelectClearAndNoToggleToOff)
{
    {
        SCOPED_TRACE("select another button: /V once on the field, after the widgets");
        auto doc = open_doc(radio_group("32768", "/V /a"));
        pdfform::FillResult r = pdfform::set_radio(*doc, "g", 2);
        ASSERT_TRUE(r.ok) << r.refusal;
        EXPECT_EQ(r.label, "Select Radio Button");
        EXPECT_EQ(r.widget_count, 3);
        const auto& changes = last_step(*doc).changes;
        ASSERT_EQ(changes.size(), 6u);  // 6, 7, two drawn streams, 8, then the field
        EXPECT_TRUE(contains(changes[0].override_new_text, "/AS /Off >>")) << changes[0].override_new_text;
        EXPECT_TRUE(contains(changes[1].override_new_text, "/AS /Off >>"));
        EXPECT_TRUE(contains(changes[4].override_new_text, "/AS /2 /AP << /N << /Off ")) << changes[4].override_new_text;
        EXPECT_EQ(changes[5].override_ref, QPDFObjGen(5, 0));
        EXPECT_TRUE(contains(changes[5].override_new_text, "/V /2 >>"));
        for (const auto& c : changes) {
            if (c.kind == pdfm::object_override && c.override_ref != QPDFObjGen(5, 0)) {
                EXPECT_FALSE(contains(c.override_new_text, "/V ")) << c.override_new_text;
            }
        }
        EXPECT_TRUE(contains(doc->minted.back().bytes, " c\nh\nf\n"));  // the dot
        EXPECT_EQ(pdfform::read(*doc).fields[0].value, "/2");
    }
    {
        SCOPED_TRACE("the selected button again clears the group");
        auto doc = open_doc(radio_group("32768", "/V /a"));
        pdfform::FillResult r = pdfform::set_radio(*doc, "g", 0);
        ASSERT_TRUE(r.ok) << r.refusal;
        EXPECT_EQ(r.label, "Clear Radio Button");
        EXPECT_EQ(pdfform::read(*doc).fields[0].value, "/Off");
        for (const auto& w : pdfform::read(*doc).fields[0].widgets) {
            if (!w.appearance_state.empty()) {
                EXPECT_EQ(w.appearance_state, "/Off");
            }
        }
    }
    {
        SCOPED_TRACE("NoToggleToOff: nothing changes");
        auto doc = open_doc(radio_group("49152", "/V /a"));
        pdfform::FillResult r = pdfform::set_radio(*doc, "g", 0);
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.unchanged, 1);
        EXPECT_TRUE(r.label.empty());
        EXPECT_EQ(pdfm::Doc::history(*doc).step_count(), 0);
    }
    {
        SCOPED_TRACE("/V names a button shown off: a click on it selects it");
        auto doc = open_doc(radio_group("49152", "/V /b"));
        pdfform::FillResult r = pdfform::set_radio(*doc, "g", 1);
        ASSERT_TRUE(r.ok) << r.refusal;
        EXPECT_EQ(r.label, "Select Radio Button");
        const pdfform::Form form = pdfform::read(*doc);
        EXPECT_EQ(form.fields[0].widgets[0].appearance_state, "/Off");
        EXPECT_EQ(form.fields[0].widgets[1].appearance_state, "/b");
        // The button shown on stays on under NoToggleToOff.
        r = pdfform::set_radio(*doc, "g", 1);
        EXPECT_EQ(r.unchanged, 1);
    }
}

TEST(Buttons, AFilledWidgetsEntriesStillNameTheFilesObjects)
{
    // A square annotation listed as a radio button's widget, its colour held
    // apart: once the button is set, the square still shows the colour its
    // /C names, as the saved file does.
    auto doc = open_doc(pdftest::form_file(
        "<< /Fields [5 0 R] >>",
        {"<< /FT /Btn /Ff 32768 /T (g) /Kids [6 0 R] >>",
         "<< /Type /Annot /Subtype /Square /Parent 5 0 R /Rect [10 10 50 50] /C 7 0 R /P 3 0 R >>", "[0 0 1]"},
        "[6 0 R]"));
    ASSERT_TRUE(pdfform::set_radio(*doc, "g", 0).ok);
    const std::vector<pdfm::AnnotRow> rows = pdfm::page_annotations(*doc, 0);
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_TRUE(rows[0].has_color);
    EXPECT_EQ(rows[0].color[0], 0);
    EXPECT_EQ(rows[0].color[1], 0);
    EXPECT_EQ(rows[0].color[2], 1);
}

TEST(Buttons, Refusals)
{
    auto fixture = open_doc(formtest::fixture_form());
    auto group = open_doc(radio_group("32768", ""));
    auto empty = open_doc(formtest::form_file("", {}));
    struct Case {
        pdfm::Doc* doc;
        const char* what;
        pdfform::FillResult r;
        const char* refusal;
    };
    const Case cases[] = {
        {group.get(), "index 3", pdfform::set_radio(*group, "g", 3),
         "pdf: select radio: widget index 3 is out of range (the group has 3 buttons)"},
        {group.get(), "index -1", pdfform::set_radio(*group, "g", -1),
         "pdf: select radio: widget index -1 is out of range (the group has 3 buttons)"},
        {fixture.get(), "radio on a box", pdfform::set_radio(*fixture, "agree", 0),
         "pdf: select radio: \"agree\" is a checkbox field, not a radio group"},
        {fixture.get(), "box on a text", pdfform::toggle_checkbox(*fixture, "name"),
         "pdf: toggle checkbox: \"name\" is a text field, not a checkbox"},
        {fixture.get(), "missing", pdfform::set_checkbox(*fixture, "nope", true),
         "pdf: toggle checkbox: no field named \"nope\""},
        {empty.get(), "no form, toggle", pdfform::toggle_checkbox(*empty, "x"),
         "pdf: toggle checkbox: no field named \"x\""},
        {empty.get(), "no form, check", pdfform::set_checkbox(*empty, "x", true),
         "pdf: toggle checkbox: the document has no AcroForm"},
        {empty.get(), "no form, radio", pdfform::set_radio(*empty, "x", 0),
         "pdf: select radio: the document has no AcroForm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(c.r.ok);
        EXPECT_EQ(c.r.refusal, c.refusal);
        EXPECT_EQ(pdfm::Doc::history(*c.doc).step_count(), 0);
    }
}

TEST(Buttons, OnStateNames)
{
    pdfform::Field f;
    f.kind = pdfform::FieldKind::radio;
    f.widgets.resize(3);
    f.widgets[1].on_state = "/b";
    EXPECT_EQ(pdfform::on_state_name(f, 0), "/0");
    EXPECT_EQ(pdfform::on_state_name(f, 1), "/b");
    EXPECT_EQ(pdfform::on_state_name(f, 7), "/7");
    f.kind = pdfform::FieldKind::checkbox;
    EXPECT_EQ(pdfform::on_state_name(f, 0), "/Yes");
}

TEST(Buttons, AMergedWidgetThatCannotShowTheStateStillGetsItsValue)
{
    // The box is fillable through its second widget; the field-widget has
    // no appearance and no rectangle, so /V goes on the field dictionary.
    auto doc = open_doc(formtest::form_file(
        "<< /Fields [5 0 R] >>",
        {"<< /FT /Btn /T (b) /Subtype /Widget /Kids [6 0 R] >>",
         "<< /Subtype /Widget /Parent 5 0 R /Rect [0 0 10 10] >>"}));
    pdfform::Form form = pdfform::read(*doc);
    ASSERT_EQ(form.fields.size(), 1u);
    pdfform::Field field = form.fields[0];
    // The same field as if its dictionary were also a widget of its own.
    pdfform::Widget merged;
    merged.objgen = QPDFObjGen(5, 0);
    merged.merged = true;
    field.widgets.insert(field.widgets.begin(), merged);
    std::vector<pdfm::Change> changes;
    pdfform::FillResult r;
    std::string error;
    ASSERT_TRUE(pdfform::add_button_state(*doc, changes, field, "/Yes", [](size_t) { return "/Yes"; }, r, error));
    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(changes.back().override_ref, QPDFObjGen(5, 0));
    EXPECT_TRUE(contains(changes.back().override_new_text, "/V /Yes >>")) << changes.back().override_new_text;
}


// A box whose states are the file's own streams: each toggle shows its new
// state in the live view, and a later step's text keeps the references of
// the appearance states and the fonts that an earlier step wrote.
TEST(Buttons, AStatedBoxShowsEachToggleAndKeepsItsAppearancesThroughLaterSteps)
{
    auto doc = open_doc(formtest::form_file(
        "<< /Fields [5 0 R] >>",
        {"<< /Type /Annot /Subtype /Widget /FT /Btn /T (b) /V /Off /AS /Off /Rect [100 700 110 710] /P 3 0 R"
         " /AP << /N << /Off 6 0 R /Yes 7 0 R >> >> /DR << /Font << /ZaDb 8 0 R >> >> >>",
         pdftest::stream_obj("/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "1 g 0 0 10 10 re f"),
         pdftest::stream_obj("/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "0 g 0 0 10 10 re f"),
         "<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >>"},
        "[5 0 R]"));
    // The widget as the canvas draws it alone: the colour at its centre.
    auto shown = [&] {
        auto surface = gfx::Surface::MakeRaster(612, 792);
        surface->getCanvas()->clear(0xFF808080u);
        pdfi::RenderOptions options;
        options.draw_annotations = true;
        pdfi::draw_annotation_at(*doc, 0, 0, surface->getCanvas(), options);
        return surface->getPixel(105, 792 - 705);
    };
    const auto text = [&] { return last_step(*doc).changes.back().override_new_text; };
    EXPECT_EQ(shown(), 0xFFFFFFFFu);
    struct Case {
        const char* label;
        uint32_t colour;
    };
    for (const Case& c : {Case{"Check Box", 0xFF000000u}, Case{"Uncheck Box", 0xFFFFFFFFu},
                          Case{"Check Box", 0xFF000000u}}) {
        pdfform::FillResult r = pdfform::toggle_checkbox(*doc, "b");
        ASSERT_TRUE(r.ok) << r.refusal;
        EXPECT_EQ(r.label, c.label);
        EXPECT_EQ(shown(), c.colour) << c.label;
        EXPECT_TRUE(contains(text(), "/AP << /N << /Off 6 0 R /Yes 7 0 R >> >>")) << text();
        EXPECT_TRUE(contains(text(), "/DR << /Font << /ZaDb 8 0 R >> >>")) << text();
    }
    ASSERT_TRUE(pdfm::Doc::history(*doc).undo(*doc));
    EXPECT_EQ(shown(), 0xFFFFFFFFu) << "undone to unchecked";
}

}  // namespace
