// The frame every form edit shares: lookup, refusal order and wording, and
// field and widget dictionaries rewritten as overrides that undo walks back.
#include "pdf/forms/fill.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pdf/core/doc.h"
#include "pdf/forms/forms_test_util.h"

namespace {

using formtest::open_doc;
using pdfform::FieldKind;

// The third member follows the actual kind's name in a refusal: filling the checkbox "agree" gives
// "checkbox" plus " field, not a text field".
const pdfform::FillOp kFill{"fill field", FieldKind::text, " field, not a text field", true, false};
const pdfform::FillOp kPush{"push button", FieldKind::pushbutton, " field, not a push button", true, true};
const pdfform::FillOp kToggle{"toggle checkbox", FieldKind::checkbox, " field, not a checkbox", false, false};

TEST(FillFrame, RefusalsInTheirOrder)
{
    auto doc = open_doc(formtest::fixture_form());
    struct Case {
        const pdfform::FillOp* op;
        const char* name;
        const char* refusal;  // "" when the field is handed over
    };
    // The name is looked up first, since the kind and the state of a field can only be judged once
    // it is found. The match is case-sensitive, so "Name" does not reach "name". A field of the
    // right kind can still be refused for its own reason, and that reason is carried word for word
    // into the message.
    const Case cases[] = {
        {&kFill, "name", ""},
        {&kFill, "Name", "pdf: fill field: no field named \"Name\""},
        {&kFill, "k", "pdf: fill field: no field named \"k\""},
        {&kFill, "agree", "pdf: fill field: \"agree\" is a checkbox field, not a text field"},
        {&kPush, "agree", "pdf: push button: \"agree\" is a checkbox field, not a push button"},
        {&kFill, "ro", "pdf: fill field: \"ro\" cannot be filled — the field is /Ff ReadOnly"},
        {&kPush, "js",
         "pdf: push button: \"js\" — the button's action is /JavaScript; only /ResetForm is wired — JavaScript and "
         "the other action types are not executed, by design"},
        {&kPush, "reset", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pdfform::FillFrame frame = pdfform::open_fill(*doc, *c.op, c.name);
        if (std::string(c.refusal).empty()) {
            // field() is read only after the frame is known to carry no refusal.
            ASSERT_FALSE(frame.refusal);
            EXPECT_EQ(frame.field().name, c.name);
        } else {
            // The refusal is dereferenced below, so the test has to stop here when there is none.
            ASSERT_TRUE(frame.refusal);
            EXPECT_FALSE(frame.refusal->ok);
            EXPECT_EQ(frame.refusal->refusal, c.refusal);
        }
    }
}

TEST(FillFrame, DocumentWithoutFields)
{
    // The /AcroForm dictionary exists but lists nothing, and for filling that reads the same as
    // having no form.
    auto doc = open_doc(formtest::form_file("<< /Fields [] >>", {}));
    pdfform::FillFrame fill = pdfform::open_fill(*doc, kFill, "a");
    ASSERT_TRUE(fill.refusal);
    EXPECT_EQ(fill.refusal->refusal, "pdf: fill field: the document has no AcroForm");
    // Toggling a checkbox looks the name up first.
    pdfform::FillFrame toggle = pdfform::open_fill(*doc, kToggle, "a");
    ASSERT_TRUE(toggle.refusal);
    EXPECT_EQ(toggle.refusal->refusal, "pdf: toggle checkbox: no field named \"a\"");
}

TEST(FillFrame, TheEarlierOfTwoSameNamedFieldsIsFound)
{
    // Both fields have the same content, so only the object number can tell which one was found.
    // The objects passed in are numbered from 5.
    auto doc = open_doc(formtest::form_file(
        "<< /Fields [5 0 R 6 0 R] /DA (/Helv 9 Tf) >>",
        {"<< /FT /Tx /T (a) /Subtype /Widget /Rect [0 0 9 9] >>", "<< /FT /Tx /T (a) /Subtype /Widget /Rect [0 0 9 9] >>"}));
    pdfform::FillFrame frame = pdfform::open_fill(*doc, kFill, "a");
    ASSERT_FALSE(frame.refusal);
    EXPECT_EQ(frame.field().objgen, QPDFObjGen(5, 0));
}

TEST(FieldOverrides, DictTextKeepsOrderAndReferences)
{
    struct Case {
        const char* dict;
        std::vector<std::pair<std::string, std::string>> set;
        std::vector<std::string> removed;
        const char* text;
    };
    // Untouched keys come first in QPDF's sorted order, which is why /DA precedes /Rect in the
    // fourth row. Keys that are set leave their old place and follow at the end in the order
    // given. Removing an absent key such as /I does nothing, and a key both set and removed is
    // kept with its new value. Anything but a dictionary counts as an empty one.
    const Case cases[] = {
        {"<< /T (a) /V (old) /AP << /N 1 0 R >> >>", {{"/AP", "<< /N 9 0 R >>"}, {"/V", "(new)"}}, {},
         "<< /T (a) /AP << /N 9 0 R >> /V (new) >>"},
        {"<< /T (a) /V (old) >>", {}, {"/V", "/I"}, "<< /T (a) >>"},
        {"<< /P 3 0 R /T (a) >>", {}, {}, "<< /P 3 0 R /T (a) >>"},
        {"<< /Rect [0 0 1 1] /AP << >> /DA (x) >>", {{"/AP", "<< >>"}}, {},
         "<< /DA (x) /Rect [ 0 0 1 1 ] /AP << >> >>"},
        {"<< /V 1 >>", {{"/V", "2"}}, {"/V"}, "<< /V 2 >>"},
        {"[ 1 2 ]", {{"/V", "2"}}, {}, "<< /V 2 >>"},
    };
    auto doc = open_doc(formtest::form_file("<< /Fields [] >>", {}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dict);
        // Parsing text with indirect references needs a QPDF to own them, and this is the only use
        // of the document here. References are written back as references, not as what they point
        // to.
        QPDFObjectHandle o = QPDFObjectHandle::parse(doc->qpdf.get(), c.dict);
        EXPECT_EQ(pdfform::dict_text(o, c.set, c.removed), c.text);
    }
}

TEST(FieldOverrides, UndoWalksBackThroughOverrides)
{
    auto doc = open_doc(formtest::fixture_form());
    const QPDFObjGen ref(5, 0);
    QPDFObjectHandle stored = doc->qpdf->getObject(ref);

    // Each commit replaces /V in a text built from the same stored object, so the second text does
    // not build on the first. The null handle says there is no live stream to put in. The text is
    // returned so that it can be compared with what the history recorded.
    auto commit = [&](const std::string& value) {
        pdfm::Step step;
        step.label = "Fill Form Field";
        std::string text = pdfform::dict_text(stored, {{"/V", value}}, {});
        step.changes.push_back(pdfform::override_change(*doc, ref, text, QPDFObjectHandle::newNull()));
        pdfform::FillResult r = pdfform::commit_fill(*doc, "fill field", std::move(step), {});
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.label, "Fill Form Field");
        return text;
    };
    const std::string first = commit("(one)");
    const std::string second = commit("(two)");
    EXPECT_EQ(pdfform::read(*doc).fields.at(0).value, "two");
    const pdfm::Change& c2 = pdfm::Doc::history(*doc).steps.back().changes.at(0);
    EXPECT_TRUE(c2.override_had_previous);
    // The change keeps the whole earlier override text, which is what undo puts back.
    EXPECT_EQ(c2.override_prev_text, first);

    ASSERT_TRUE(pdfm::Doc::history(*doc).undo(*doc));
    EXPECT_EQ(doc->overrides.at(ref).text, first);
    EXPECT_EQ(pdfform::read(*doc).fields.at(0).value, "one");
    ASSERT_TRUE(pdfm::Doc::history(*doc).undo(*doc));
    // The first undo restores the text of "(one)". The second has no earlier override to return
    // to, so the entry goes away entirely and the value from the file, "Ann", shows again.
    EXPECT_EQ(doc->overrides.count(ref), 0u);
    EXPECT_EQ(pdfform::read(*doc).fields.at(0).value, "Ann");

    // A step without changes commits nothing.
    pdfm::Step empty;
    empty.label = "Fill Form Field";
    pdfform::FillResult r = pdfform::commit_fill(*doc, "fill field", std::move(empty), {});
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.unchanged, 1);
    // Two undos brought the cursor to 0. Had the empty step been recorded, it would now be 1.
    EXPECT_EQ(pdfm::Doc::history(*doc).cursor, 0);
}

TEST(FieldOverrides, LiveStreamReplacesTheParsedNormalAppearance)
{
    auto doc = open_doc(formtest::fixture_form());
    // A stream needs a QPDF that owns it, and here the document's scratch one does, which leaves
    // the opened file without the new object.
    QPDFObjectHandle live = QPDFObjectHandle::newStream(&doc->scratch(), "0 g");
    pdfm::Change c = pdfform::override_change(*doc, QPDFObjGen(5, 0), "<< /AP << /N 99 0 R >> >>", live);
    EXPECT_EQ(c.kind, pdfm::object_override);
    EXPECT_FALSE(c.override_had_previous);
    EXPECT_EQ(c.override_new_text, "<< /AP << /N 99 0 R >> >>");
    // Object 99 does not exist in the file. The text keeps the reference, while the parsed object
    // gets the live stream in its place, so the new appearance can be used before the file is
    // saved.
    EXPECT_TRUE(c.override_new_object.getKey("/AP").getKey("/N").isStream());

    pdfm::Change flat = pdfform::override_change(*doc, QPDFObjGen(5, 0), "<< /AP 7 >>", live);
    // With /AP being a number there is no dictionary to hold /N, so the stream is left out and the
    // value stays.
    EXPECT_TRUE(flat.override_new_object.getKey("/AP").isInteger());
    pdfm::Change bad = pdfform::override_change(*doc, QPDFObjGen(5, 0), "<< /AP (", live);
    // The unclosed string cannot be parsed. The result is a null object, not an exception.
    EXPECT_TRUE(bad.override_new_object.isNull());
    EXPECT_EQ(pdfform::ref_text(42), "42 0 R");
}

}  // namespace
