/*
 * Checks how a range of glyphs on a page becomes an edit of its content stream, first as a plain
 * mapping over hand-built glyph tables, then as whole edits through an opened model. Ranges given
 * to the model are a start and a length, so the expected results hang on the glyph numbering of
 * the small pages built here. The edit calls answer 0 for nothing done, 1 for a change and 2 for a
 * refusal, and explain themselves through the string pointers. Selection, caret and coalescing
 * settings stay on the model, so the steps inside one test depend on their order.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

#include "models/pdf/model_test_util.h"
#include "models/pdf/pdf_model_text_edit.h"
#include "pdf/content/pdfc.h"
#include "pdf/core/doc.h"
#include "pdf/core/history.h"
#include "pdf/pdf_test_util.h"
#include "pdf/text/glyph_table.h"

namespace {

// Letter pages over a WinAnsi Helvetica /F1.
std::string text_pdf(const std::vector<std::string>& contents)
{
    // Objects 1 to 3 are the catalog, the page tree and the font. The page tree stays empty until
    // the page numbers are known, but its place must be held because object numbers follow from
    // positions in this list.
    std::vector<std::string> objs = {"<< /Type /Catalog /Pages 2 0 R >>", "",
                                     "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"};
    std::string kids;
    for (const std::string& c : contents) {
        // Object numbers start at 1, so the next one is the size plus one. The first page is
        // object 4 with its content in 5, the second is 6 with 7.
        const int n = static_cast<int>(objs.size()) + 1;
        kids += std::to_string(n) + " 0 R ";
        objs.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " + std::to_string(n + 1) +
                       " 0 R /Resources << /Font << /F1 3 0 R >> >> >>");
        objs.push_back(pdftest::stream_obj("", c));
    }
    // Index 1 is object 2, the place held above.
    objs[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(contents.size()) + " >>";
    return pdftest::raw_pdf(objs);
}

// Two text objects: "Hello world" (glyphs 0-10) and "Next" (11-14).
const char* const kTwo = "BT /F1 12 Tf 72 700 Td (Hello world) Tj ET BT /F1 12 Tf 72 600 Td (Next) Tj ET";

std::string page_text(VXMPdfModel& model)
{
    int64_t undecoded = 0;
    return model.textForPageIndex(0, &undecoded).value_or("<none>");
}

// Sets just the four fields that place a glyph in the content; an op of -1 stands for a glyph
// drawn inside a form.
vxm_pdftext::Glyph glyph(uint64_t block, int32_t op, int32_t element, int32_t byte)
{
    vxm_pdftext::Glyph g;
    g.block = block;
    g.op = op;
    g.element = element;
    g.byte_offset = byte;
    return g;
}

TEST(PdfTextEditTargets, GlyphRangesToContentPositions)
{
    // Block 0 "p0/1": glyphs 0-5 at op 3, bytes 0-5; glyph 6 at op 5 element 2
    // byte 0. Block 1 "p0/2": glyph 7 at op 9. Glyph 8 drawn in a form.
    vxm_pdftext::GlyphTable t;
    // The third block gets no key; it holds the form glyph, which has no editable position on the
    // page.
    t.blocks.resize(3);
    t.blocks[0].key = "p0/1";
    t.blocks[1].key = "p0/2";
    for (int32_t i = 0; i < 6; ++i)
        t.glyphs.push_back(glyph(0, 3, 0, i));
    t.glyphs.push_back(glyph(0, 5, 2, 0));
    t.glyphs.push_back(glyph(1, 9, 0, 0));
    t.glyphs.push_back(glyph(2, -1, 0, 0));

    // The end is exclusive: for {4, 7} the last glyph is 6, at op 5, element 2, byte 0, so
    // byte_end is 1. A caret has -1 for end_op and end_element and the same byte at both ends.
    // Caret 4 gives byte 4 whether it attaches behind glyph 3 or before glyph 4. At 7 the
    // neighbours lie in different blocks, and without the back flag the caret takes glyph 7, at op
    // 9, byte 0.
    struct Case {
        uint64_t first, end;
        bool back;
        bool ok;
        int32_t show_op = 0, element = 0, begin = 0, end_op = 0, end_element = 0, byte_end = 0;
    } cases[] = {
        {1, 4, false, true, 3, 0, 1, 3, 0, 4},    // a range in one string
        {4, 7, false, true, 3, 0, 4, 5, 2, 1},    // across operators of one object
        {4, 4, true, true, 3, 0, 4, -1, -1, 4},   // caret after glyph 3
        {4, 4, false, true, 3, 0, 4, -1, -1, 4},  // caret before glyph 4
        {2, 2, true, true, 3, 0, 2, -1, -1, 2},
        {2, 2, false, true, 3, 0, 2, -1, -1, 2},
        {0, 0, true, true, 3, 0, 0, -1, -1, 0},   // caret 0: before glyph 0 either way
        {7, 7, false, true, 9, 0, 0, -1, -1, 0},
        {6, 8, false, false},                      // crosses into the next object
        {8, 9, false, false},                      // a glyph in a form
        {9, 9, true, false},                       // after the last glyph, which is in a form
        {5, 10, false, false},                     // beyond the glyphs
        {5, 4, false, false},                      // reversed
    };
    for (const Case& c : cases) {
        const VXMTextEditTarget r = text_replace_target(t, c.first, c.end, c.back);
        SCOPED_TRACE(std::to_string(c.first) + "-" + std::to_string(c.end) + (c.back ? " back" : ""));
        ASSERT_EQ(r.ok, c.ok);
        // A refused target has no position worth comparing.
        if (!c.ok)
            continue;
        EXPECT_EQ(r.key, c.show_op == 9 ? "p0/2" : "p0/1");
        EXPECT_EQ(std::vector<int32_t>({r.show_op, r.element, r.byte_begin, r.end_op, r.end_element, r.byte_end}),
                  std::vector<int32_t>({c.show_op, c.element, c.begin, c.end_op, c.end_element, c.byte_end}));
    }
    // Caret after the last glyph attaches to it whatever the flag.
    t.glyphs.pop_back();
    // With the form glyph gone the table ends at glyph 7. No glyph follows caret 8, so it sits
    // behind glyph 7, whose byte 0 makes the position 1.
    const VXMTextEditTarget after = text_replace_target(t, 8, 8, false);
    ASSERT_TRUE(after.ok);
    EXPECT_EQ(after.byte_begin, 1);

    // Out of content order inside one block.
    vxm_pdftext::GlyphTable swapped = t;
    // Glyphs 0 to 3 now have bytes 3, 1, 2, 0, so the range would start behind its own end.
    std::swap(swapped.glyphs[0], swapped.glyphs[3]);
    EXPECT_FALSE(text_replace_target(swapped, 0, 4, false).ok);

    // An empty range is a caret to a replacement, but a restyle needs at least one glyph.
    EXPECT_FALSE(text_restyle_target(t, 2, 2).ok);
    const VXMTextEditTarget r = text_restyle_target(t, 1, 3);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.byte_end, 3);
}

TEST(PdfTextEditTargets, RefusalCharacter)
{
    // The code point after "U+" is read as hex digits of either case, up to eight of them, and
    // returned as UTF-8: U+00E9 takes two bytes, U+4e2d three and U+1F600 four. Zero, surrogates,
    // values above U+10FFFF and a missing number give nothing. In the last case the eight digits
    // are 00000004, hence the byte 4 and not the letter A.
    struct Case {
        const char* message;
        std::optional<std::string> expected;
    } cases[] = {
        {"font-mint-unavailable: U+00E9 is in no usable /Font", "\xC3\xA9"},
        {"U+4e2d!", "\xE4\xB8\xAD"},
        {"x U+1F600)", "\xF0\x9F\x98\x80"},
        {"U+D800 is a surrogate", std::nullopt},
        {"U+110000", std::nullopt},
        {"U+0000", std::nullopt},
        {"ends with U+", std::nullopt},
        {"U+zz", std::nullopt},
        {"no character here", std::nullopt},
        {"U+000000041 nine digits read as eight", "\x04"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(refusal_character(c.message), c.expected) << c.message;
}

TEST(PdfModelTextEdit, CommitReplacesAndRefuses)
{
    auto model = modeltest::open(text_pdf({kTwo}));
    ASSERT_TRUE(model);
    std::vector<std::string> labels;
    // Refusals are reported through the same callback, so they are filtered out and the list holds
    // changes only.
    model->onModelChanged = [&](const std::string& label, bool refused) {
        if (!refused)
            labels.push_back(label);
    };
    // Filled beforehand, so the empty reason after the first commit shows that a success clears
    // what was there.
    std::string reason = "x", character = "x";

    // "world" is glyphs 6-10.
    EXPECT_EQ(model->commitTextEditOnPageIndex(0, {6, 5}, "Zebra", &reason, &character), 1);
    EXPECT_EQ(reason, "");
    EXPECT_EQ(labels, std::vector<std::string>{"Replace Text"});
    EXPECT_NE(page_text(*model).find("Hello Zebra"), std::string::npos) << page_text(*model);

    // A character the page cannot write.
    EXPECT_EQ(model->commitTextEditOnPageIndex(0, {6, 5}, "\xE4\xB8\xAD", &reason, &character), 2);
    // The reason is the bare token, while the character that could not be written comes back
    // separately as UTF-8.
    EXPECT_EQ(reason, "font-mint-unavailable");
    EXPECT_EQ(character, "\xE4\xB8\xAD");

    // Across two text objects: refused before the editor is called.
    EXPECT_EQ(model->commitTextEditOnPageIndex(0, {9, 4}, "q", &reason, &character), 2);
    // The range covers glyphs 9 to 12. "Zebra" is as long as "world", so "Next" still starts at 11
    // and the range crosses into it. The character left from the refusal before must be emptied.
    EXPECT_EQ(reason, "selection-not-editable");
    EXPECT_EQ(character, "");

    // Nothing to insert at a caret, a band or range out of reach: nothing done.
    EXPECT_EQ(model->commitTextEditOnPageIndex(0, {3, 0}, "", &reason, &character), 0);
    EXPECT_EQ(model->commitTextEditOnPageIndex(5, {0, 1}, "q", &reason, &character), 0);
    // The page has glyphs 0 to 14, so this range starts on the last one and runs past the end.
    EXPECT_EQ(model->commitTextEditOnPageIndex(0, {14, 5}, "q", &reason, &character), 0);
    // Still only the first replacement: neither refusals nor empty calls record a step, so one
    // undo is enough to restore the opened text.
    EXPECT_EQ(labels.size(), 1u);

    // Undo gives the old text back.
    ASSERT_TRUE(model->undo());
    EXPECT_NE(page_text(*model).find("Hello world"), std::string::npos);
}

TEST(PdfModelTextEdit, CaretInsertsAndCoalesces)
{
    auto model = modeltest::open(text_pdf({kTwo}));
    ASSERT_TRUE(model);
    std::string reason, character;
    // Caret between "Hello" and " world" (glyph 5), attached back.
    model->textEditAnchorsBack = true;
    ASSERT_EQ(model->commitTextEditOnPageIndex(0, {5, 0}, "!", &reason, &character), 1) << reason;
    EXPECT_NE(page_text(*model).find("Hello! world"), std::string::npos) << page_text(*model);

    // The next keystroke merges with it under the coalesced label.
    model->textEditCoalescesWithPreviousStep = true;
    // The label belongs to the merged step and takes the place of the usual one.
    model->textEditCoalescedLabel = "Typing";
    std::string label;
    model->onModelChanged = [&](const std::string& l, bool) { label = l; };
    // The "!" became glyph 5, so the caret behind it is now 6.
    ASSERT_EQ(model->commitTextEditOnPageIndex(0, {6, 0}, "?", &reason, &character), 1) << reason;
    EXPECT_EQ(label, "Typing");
    EXPECT_NE(page_text(*model).find("Hello!? world"), std::string::npos) << page_text(*model);
    int32_t cursor = -1;
    model->vxm_withDoc([&](pdfm::Doc& doc) { cursor = pdfm::Doc::history(doc).cursor; });
    // Two commits but one step in the history, so a single undo takes both characters away.
    EXPECT_EQ(cursor, 1);
    ASSERT_TRUE(model->undo());
    EXPECT_NE(page_text(*model).find("Hello world"), std::string::npos) << page_text(*model);
}

// Each text edit alone on a page whose font has no /Encoding (standard
// encoding: no accented letters, so "caf\xC3\xA9" takes a minted face):
// both saves read back with the edit and the page's other text, and the edit
// undone saves the opened bytes and rebuilds to the opened text with nothing
// the edit minted.
TEST(PdfModelTextEdit, EachEditSavesAndUndoesToTheOpenedBytes)
{
    const std::string bytes = pdftest::raw_pdf(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R "
         ">> >> >>",
         pdftest::stream_obj("", kTwo), "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"});
    // `insert` chooses between placing new text at a point, where `range` is not used, and
    // committing over `range`. `shown` is what the saved page must then contain.
    struct Case {
        const char* name;
        VXMGlyphRange range;
        const char* typed;
        bool insert;
        const char* shown;
    };
    // Deleting "world" leaves the space before it, so the first line reads back as "Hello "
    // followed by the line break.
    const Case cases[] = {
        {"over", {6, 5}, "Zebra", false, "Hello Zebra"},
        {"over in a minted face", {6, 5}, "caf\xC3\xA9", false, "Hello caf\xC3\xA9"},
        {"delete", {6, 5}, "", false, "Hello \nNext"},
        {"caret", {5, 0}, "!", false, "Hello! world"},
        {"new line", {}, "Added", true, "Added"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh model for each case, so that one undo leads back to the opened bytes.
        auto model = modeltest::open(bytes);
        ASSERT_TRUE(model);
        model->textEditAnchorsBack = true;
        std::string reason, character;
        int64_t answer = 0;
        if (c.insert) {
            // An insertion takes a world point instead of glyphs; the middle of the page's band is
            // sure to fall on the page.
            const pdfp::LayoutRect band = model->bandRectInWorldForPageIndex(0);
            answer = model->insertTextOnPageIndex(0, band.x + band.width / 2, band.y + band.height / 2, c.typed, 12,
                                                  &reason, &character);
        } else {
            answer = model->commitTextEditOnPageIndex(0, c.range, c.typed, &reason, &character);
        }
        ASSERT_EQ(answer, 1) << reason;
        // Both kinds of save run on the same edited model, the appended one first and then the
        // full rebuild.
        for (const bool full : {false, true}) {
            VXMPdfModelError error;
            const std::optional<pdfm::SavedBytes> saved =
                full ? model->assembleDataFullWithError(&error) : model->assembleDataWithError(&error);
            ASSERT_TRUE(saved) << error.debugDescription;
            // The opened file nowhere contains /WinAnsiEncoding, so the name serves as a marker
            // for a font the edit added.
            const std::string out = saved->str();
            // The substitute is a minted Helvetica over WinAnsi; the others need none.
            EXPECT_EQ(out.find("/WinAnsiEncoding") != std::string::npos, std::string(c.typed) == "caf\xC3\xA9");
            // The appended save must keep the opened bytes untouched as its beginning and put the
            // edit behind them. A rebuild writes the file anew, so this does not apply to it.
            if (!full) {
                EXPECT_GT(out.size(), bytes.size());
                EXPECT_EQ(out.compare(0, bytes.size(), bytes), 0);
            }
            // Opened again from the saved bytes, so the text checked below comes from the file and
            // not from the edited model.
            auto back = modeltest::open(out);
            ASSERT_TRUE(back);
            const std::string text = page_text(*back);
            EXPECT_NE(text.find(c.shown), std::string::npos) << (full ? "rebuilt: " : "appended: ") << text;
            EXPECT_NE(text.find("Next"), std::string::npos) << text;
            // Of the commits only the caret case keeps "world"; the other three replace or delete
            // it.
            if (!c.insert) {
                EXPECT_EQ(text.find("world") != std::string::npos, std::string(c.name) == "caret") << text;
            }
        }
        ASSERT_TRUE(model->undo());
        VXMPdfModelError error;
        const std::optional<pdfm::SavedBytes> undone = model->assembleDataWithError(&error);
        ASSERT_TRUE(undone) << error.debugDescription;
        // Compared inside EXPECT_TRUE so that a failure prints the two sizes rather than two whole
        // PDF files.
        EXPECT_TRUE(undone->str() == bytes) << "undone save is " << undone->str().size() << " bytes, opened "
                                            << bytes.size();
        // Rebuilt after the undo: the opened text, and no object the edit minted.
        const std::optional<pdfm::SavedBytes> rebuilt = model->assembleDataFullWithError(&error);
        ASSERT_TRUE(rebuilt) << error.debugDescription;
        const std::string out = rebuilt->str();
        EXPECT_EQ(out.find("/WinAnsiEncoding"), std::string::npos);
        auto back = modeltest::open(out);
        ASSERT_TRUE(back);
        // The rebuilt file is compared by its page text, against a model freshly opened from the
        // original bytes.
        EXPECT_EQ(page_text(*back), page_text(*modeltest::open(bytes)));
    }
}

TEST(PdfModelTextEdit, StaleTargetIsRefused)
{
    auto model = modeltest::open(text_pdf({kTwo}));
    ASSERT_TRUE(model);
    // A writer changes the document between reading the table and editing.
    model->vxm_textEditBetweenHolds = [&] {
        // An empty history step stands in for the other writer. The page content is the same as
        // before, so the edit has to notice the change from the history.
        model->vxm_withDoc([](pdfm::Doc& doc) { pdfm::Doc::history(doc).steps.emplace_back(); });
    };
    std::string reason, character;
    int32_t steps_before = 0;
    model->vxm_withDoc([&](pdfm::Doc& doc) { steps_before = int32_t(pdfm::Doc::history(doc).steps.size()); });
    // Glyphs 0 to 4 are a good target, so the writer's step is the only cause for refusal.
    EXPECT_EQ(model->commitTextEditOnPageIndex(0, {0, 5}, "Howdy", &reason, &character), 2);
    EXPECT_EQ(reason, "stale-selection");
    model->vxm_withDoc([&](pdfm::Doc& doc) {
        pdfm::History& h = pdfm::Doc::history(doc);
        EXPECT_EQ(int32_t(h.steps.size()), steps_before + 1);  // only the writer's
        // Takes the writer's empty step off again, leaving the history as it was opened.
        h.steps.pop_back();
    });
    EXPECT_NE(page_text(*model).find("Hello world"), std::string::npos);

    model->setTextSelectionPageIndex(0, {0, 5});
    // The hook is still installed and adds another step here, so the restyle meets the same check
    // as the commit.
    EXPECT_EQ(model->restyleTextSelectionSetSize(true, 20, false, 0, 0, 0, &reason), 2);
    EXPECT_EQ(reason, "stale-selection");
}

TEST(PdfModelTextEdit, InsertAndRestyle)
{
    auto model = modeltest::open(text_pdf({kTwo}));
    ASSERT_TRUE(model);
    std::string reason, character;
    const pdfp::LayoutRect band = model->bandRectInWorldForPageIndex(0);
    const double cx = band.x + band.width / 2, cy = band.y + band.height / 2;
    // Empty text and a page that does not exist are answered with 0, not refused.
    EXPECT_EQ(model->insertTextOnPageIndex(0, cx, cy, "", 12, &reason, &character), 0);
    EXPECT_EQ(model->insertTextOnPageIndex(7, cx, cy, "Hi", 12, &reason, &character), 0);
    EXPECT_EQ(model->insertTextOnPageIndex(0, cx, cy, "\xE4\xB8\xAD", 12, &reason, &character), 2);
    EXPECT_EQ(reason, "font-mint-unavailable");
    EXPECT_EQ(character, "\xE4\xB8\xAD");
    ASSERT_EQ(model->insertTextOnPageIndex(0, cx, cy, "Inserted", 12, &reason, &character), 1) << reason;
    EXPECT_NE(page_text(*model).find("Inserted"), std::string::npos) << page_text(*model);

    // Nothing to change; no selection and no caret.
    EXPECT_EQ(model->restyleTextSelectionSetSize(false, 0, false, 0, 0, 0, &reason), 0);
    // The arguments are a switch and a value for the size, then a switch and three components for
    // the colour. With both switches off there is nothing to do and no reason is given. A size
    // with no text marked also answers 0, but names the reason.
    EXPECT_EQ(reason, "");
    EXPECT_EQ(model->restyleTextSelectionSetSize(true, 8, false, 0, 0, 0, &reason), 0);
    EXPECT_EQ(reason, "no-text-marked");

    // "Hello" made smaller and red; the selection comes back.
    model->setTextSelectionPageIndex(0, {0, 5});
    ASSERT_EQ(model->restyleTextSelectionSetSize(true, 8, true, 1, 0, 0, &reason), 1) << reason;
    EXPECT_TRUE(model->hasTextSelection());
    // A restyle changes no characters, so the same glyph range marks "Hello" afterwards.
    EXPECT_EQ(model->textSelectionGlyphRange(), (VXMGlyphRange{0, 5}));
    std::string content;
    model->vxm_withDoc([&](pdfm::Doc& doc) {
        // The page is parsed first because the next line follows its content pointer.
        pdfm::parse_page(doc, 0, nullptr);
        content = pdfc::join_spans(*doc.rows[0].content);
    });
    // The new size and colour come before the string and the old ones are set again behind it;
    // without that, " world" would turn small and red too.
    EXPECT_NE(content.find("/F1 8 Tf\n1 0 0 rg\n(Hello) Tj\n/F1 12 Tf\n0 g\n"), std::string::npos) << content;

    // A caret inside "Next" restyles that word and stays where it was.
    model->setTextSelectionFromPage(-1, -1, -1, -1);
    // "Next" is glyphs 11 to 14, so caret 13 stands between "e" and "x". The call before it
    // cleared the selection, leaving the caret as the only mark.
    model->setTextCaretPageIndex(0, 13);
    ASSERT_EQ(model->restyleTextSelectionSetSize(false, 0, true, 0, 0, 1, &reason), 1) << reason;
    EXPECT_EQ(model->textCaretIndex(), 13);
    EXPECT_FALSE(model->hasTextSelection());
    model->vxm_withDoc([&](pdfm::Doc& doc) {
        pdfm::parse_page(doc, 0, nullptr);
        content = pdfc::join_spans(*doc.rows[0].content);
    });
    // Only the colour was asked for, so no font operator is written around the word.
    EXPECT_NE(content.find("0 0 1 rg\n(Next) Tj\n0 g\n"), std::string::npos) << content;

    // A refusal comes back as its message.
    model->setTextSelectionPageIndex(0, {0, 5});
    EXPECT_EQ(model->restyleTextSelectionSetSize(true, -1, false, 0, 0, 0, &reason), 2);
    // Here the reason is the token together with its sentence.
    EXPECT_EQ(reason, "bad-geometry: text size must be finite and > 0");
}

// Colour requests on selected text go through the restyle; what the text
// cannot take is refused with its token and changes nothing.
TEST(PdfModelTextEdit, PaintRequestsOnText)
{
    auto model = modeltest::open(text_pdf({kTwo}));
    ASSERT_TRUE(model);
    // Parses and joins the page anew on each call, so that two results can be compared as before
    // and after.
    auto content = [&] {
        std::string c;
        model->vxm_withDoc([&](pdfm::Doc& doc) {
            pdfm::parse_page(doc, 0, nullptr);
            c = pdfc::join_spans(*doc.rows[0].content);
        });
        return c;
    };
    const std::string before = content();
    model->setTextSelectionPageIndex(0, {0, 5});
    struct Case {
        const char* request;
        const char* refusal;
    };
    // The first three ask for a paint that text does not take. The last two name usable spaces
    // with wrong components: three numbers where CMYK needs four, and a string in place of a
    // number.
    const Case cases[] = {
        {R"({"target":"stroke","space":"DeviceRGB","comps":[1,0,0]})", "text-stroke-unsupported"},
        {R"({"space":"Lab","comps":[50,0,0]})", "paint-space-unsupported"},
        {R"({"space":"Separation","comps":[1],"ink":"Spot"})", "text-spot-unsupported"},
        {R"({"space":"DeviceCMYK","comps":[0,0,1]})", "paint-comps-invalid"},
        {R"({"space":"DeviceGray","comps":["0"]})", "paint-comps-invalid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        // Filled beforehand, so a refusal that left the reason alone would be caught.
        std::string reason = "stale";
        EXPECT_FALSE(model->applyPaintToSelectionJSON(c.request, &reason));
        EXPECT_EQ(reason, c.refusal);
    }
    EXPECT_EQ(content(), before);

    std::string reason;
    ASSERT_TRUE(model->applyPaintToSelectionJSON(R"({"space":"DeviceCMYK","comps":[0,0,0,2],"alpha":0.5})", &reason))
        << reason;
    // The black component of 2 is cut to 1 before it is written. The alpha of 0.5 does not make
    // the request fail.
    EXPECT_NE(content().find("0 0 0 1 k\n(Hello) Tj\n"), std::string::npos) << content();

    // A caret with an annotation selected takes the object road: with no
    // object selected, the annotation takes the swatch (a square's fill, a
    // stroke colour as its outline); a stamp refuses and changes nothing.
    model->setTextSelectionFromPage(-1, -1, -1, -1);
    model->setTextCaretPageIndex(0, 13);
    const pdfp::PageBand band = model->bands()[0];
    // The square's corners are world coordinates, so the page's origin in the band is added to
    // each.
    const int64_t square =
        model->addSquareOnPage(0, band.page.x + 100, band.page.y + 300, band.page.x + 200, band.page.y + 360, 1, 0, 0, 2);
    ASSERT_GT(square, 0);
    // An annotation is selected by page and object number together; the stamp below is on the same
    // page, so there only the number changes.
    model->pdfSelectedAnnotPage = 0;
    model->pdfSelectedAnnotObj = square;
    // Taken after the text was recoloured: painting the annotation must leave the page content as
    // it is now.
    const std::string painted = content();
    EXPECT_TRUE(model->applyPaintToSelectionJSON(R"({"space":"DeviceGray","comps":[0.5]})", &reason));
    EXPECT_EQ(reason, "");
    EXPECT_TRUE(model->applyPaintToSelectionJSON(R"({"target":"stroke","space":"DeviceRGB","comps":[0,0,1]})",
                                                 &reason));
    EXPECT_EQ(content(), painted);
    const nlohmann::json markup = nlohmann::json::parse(model->markupsJSONForPageIndex(0)).at(0);
    // The gray request is stored as a colour with several channels, so the first and third must
    // agree, each near 0.5.
    const double gray = markup["interior"][0].get<double>();
    EXPECT_NEAR(gray, 0.5, 0.01) << markup;
    EXPECT_EQ(markup["interior"][0], markup["interior"][2]);
    // The stroke request changed the outline to blue and left the gray fill from the request
    // before.
    EXPECT_EQ(markup["color"], nlohmann::json::parse("[0,0,1]")) << markup;
    EXPECT_EQ(model->undoLabel(), "Restyle Markup");

    const int64_t stamp = model->addStampAtPageIndex(0, 300, 300, std::string("/Approved"),
                                                     std::string("Approved"), 0, 0.5, 0);
    ASSERT_GT(stamp, 0);
    model->pdfSelectedAnnotObj = stamp;
    EXPECT_FALSE(model->applyPaintToSelectionJSON(R"({"space":"DeviceGray","comps":[0.5]})", &reason));
    // A stamp is turned down without a token, so the false answer is the only sign of it. The undo
    // label still names the adding of the stamp, which shows that no step was recorded.
    EXPECT_EQ(reason, "");
    EXPECT_EQ(model->undoLabel(), "Add Stamp");
}

}  // namespace
