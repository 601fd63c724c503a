// Notes, sounds and stamps through the model: placement, colour and date
// rules, one labelled step per command, the notes list and the note under a
// world point, and refusals that leave the document as it was.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>

#include "models/pdf/model_test_util.h"
#include "models/pdf/pdf_annot_rules.h"
#include "pdf/annot/annot.h"
#include "pdf/annot/markups.h"
#include "pdf/annot/notes.h"
#include "pdf/core/doc.h"

// Checks the annotation rules first as plain functions over tables, then through a model opened on
// small PDFs built in memory. The model tests issue a command, keep the object number it answers,
// and use that number with its page index to edit, find or delete the annotation later. Results
// are read back three ways: as the model's JSON, as the engine's rows inside vxm_withDoc, and as
// the labels that arrive through onModelChanged. A refused add answers 0 and a refused edit
// answers false, so most steps are guarded by an ASSERT before their number is used again.
TEST(PdfAnnotRules, PlacementPullsTheBoxInsideThePage)
{
    // The asked point counts from the page's top-left corner with y downwards, while rect is left,
    // bottom, right, top with y upwards. For (50, 30) on a page 100 high, a 20 high box has its
    // top at 100 - 30 = 70 and its bottom at 50. On the page 12 wide the left edge wins: the box
    // starts at 0 and runs past the right edge to 20 instead of shrinking.
    struct Case {
        double x, y, W, H, w, h;
        std::array<double, 4> rect;
    } const cases[] = {
        {-5, -5, 200, 100, 20, 20, {0, 80, 20, 100}},       // top-left corner
        {50, 30, 200, 100, 20, 20, {50, 50, 70, 70}},       // as asked
        {500, 500, 200, 100, 20, 20, {180, 0, 200, 20}},    // pulled back to the far edges
        {5, 5, 12, 100, 20, 20, {0, 75, 20, 95}},           // a page narrower than the box
        {10, 10, 200, 100, 150, 38, {10, 52, 160, 90}},     // a stamp
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        EXPECT_EQ(vxm_pdfannot::place_at(c.x, c.y, c.W, c.H, c.w, c.h), c.rect);
    }
}

TEST(PdfAnnotRules, NoteColoursAndDates)
{
    const std::array<double, 3> yellow{1, 1, 0};
    // A setting counts only as a hash sign and six characters; a missing hash, the short form or
    // one bad digit anywhere gives the whole default yellow, not a partly read colour. "#0x3366"
    // is the odd case: it has the right length, its first pair "0x" reads as 0, and the pairs 33
    // and 66 are kept.
    struct Case {
        std::optional<std::string> setting;
        std::array<double, 3> colour;
    } const cases[] = {
        {"#3366CC", {0.2, 0.4, 0.8}}, {"#3366cc", {0.2, 0.4, 0.8}}, {"#0x3366", {0, 0x33 / 255.0, 0x66 / 255.0}},
        {"3366CC", yellow},           {"#36C", yellow},             {"#GGGGGG", yellow},
        {"#3366CG", yellow},          {std::nullopt, yellow},       {"", yellow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting.value_or("(none)"));
        const std::array<double, 3> got = vxm_pdfannot::note_colour(c.setting);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(got[size_t(k)], c.colour[size_t(k)], 1e-12);
    }

    // std::tm counts years from 1900 and months from 0, so month 0 must print as 01.
    std::tm t{};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 0;
    t.tm_mday = 2;
    t.tm_hour = 3;
    t.tm_min = 4;
    t.tm_sec = 5;
    // The offset is in seconds east of UTC and is only appended; the clock fields print as given.
    // Here -12600 s is 3 h 30 min behind, written -03'30', and 19800 s below is +05'30'. Zero is
    // written out as +00'00'.
    EXPECT_EQ(vxm_pdfannot::pdf_date(t, -12600), "D:20260102030405-03'30'");
    EXPECT_EQ(vxm_pdfannot::pdf_date(t, 0), "D:20260102030405+00'00'");
    EXPECT_EQ(vxm_pdfannot::pdf_date(t, 19800), "D:20260102030405+05'30'");
    // The current time can't be compared with a fixed string, so only the start is pinned, which
    // holds for years 2000 to 2099.
    EXPECT_EQ(vxm_pdfannot::pdf_date_now().rfind("D:20", 0), 0u);
}

namespace {

// Two upright pages of 200 by 100 and a log of the steps the model reports. The callback holds
// this fixture's address, so the fixture has to stay where it was built: a copy would share the
// model while the labels still went to the first one.
struct Notes {
    std::shared_ptr<VXMPdfModel> model;
    std::vector<std::string> labels;
    Notes()
    {
        model = modeltest::open(projtest::pages_pdf({projtest::sized(200, 100), projtest::sized(200, 100)}));
        model->onModelChanged = [this](const std::string& label, bool refused) {
            labels.push_back(label + (refused ? " refused" : ""));
        };
    }
    // Parsing throws on malformed text, so each use also checks that the answer is valid JSON.
    nlohmann::json notes(int64_t page) { return nlohmann::json::parse(model->notesJSONForPageIndex(page)); }
    // Copies the engine's own rows out of the document access, to compare against what the model's
    // JSON says.
    std::vector<pdfm::AnnotRow> rows(int page)
    {
        std::vector<pdfm::AnnotRow> out;
        model->vxm_withDoc([&](pdfm::Doc& doc) { out = pdfm::page_annotations(doc, page); });
        return out;
    }
};

}  // namespace

TEST(PdfModelNotes, EachCommandIsOneLabelledStep)
{
    Notes n;
    n.model->noteColorSetting = "#3366CC";
    // Page 1 is used so that a command landing on the wrong page shows, as the check of page 0
    // further down does. The point (-5, -5) is pulled to the corner, which gives the rectangle 0,
    // 0, 20, 20 in the JSON.
    const int64_t first = n.model->addNoteAtPageIndex(1, -5, -5, "hello");
    ASSERT_GT(first, 0);
    EXPECT_EQ(n.labels, std::vector<std::string>{"Add Note"});
    nlohmann::json list = n.notes(1);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["objNum"], first);
    EXPECT_EQ(list[0]["contents"], "hello");
    EXPECT_EQ(list[0]["author"], vxm_pdfannot::full_user_name());
    EXPECT_EQ(list[0]["minted"], true);
    EXPECT_EQ(list[0]["open"], false);
    EXPECT_EQ(list[0]["rect"], (nlohmann::json{{"x", 0.0}, {"y", 0.0}, {"w", 20.0}, {"h", 20.0}}));
    EXPECT_EQ(std::string(list[0]["date"]).rfind("D:", 0), 0u);
    pdfm::Rgb colour{};
    // The colour is read from the annotation's stored text, to prove that the setting reached the
    // document. An ASSERT inside the lambda leaves only the lambda; colour would then stay zero
    // and the checks after it fail. The minted index is tested for a negative value before it is
    // cast to size_t, where it would become a huge index.
    n.model->vxm_withDoc([&](pdfm::Doc& doc) {
        const std::vector<pdfm::NoteRow> rows = pdfm::read_notes(doc, 1);
        ASSERT_EQ(rows.size(), 1u);
        ASSERT_GE(rows[0].minted_index, 0);
        colour = pdfm::note_colour(doc, doc.minted[size_t(rows[0].minted_index)].text);
    });
    // #3366CC gives 0x33 / 255 = 0.2 and 0xCC / 255 = 0.8.
    EXPECT_NEAR(colour[0], 0.2, 1e-6);
    EXPECT_NEAR(colour[2], 0.8, 1e-6);
    EXPECT_EQ(n.notes(0), nlohmann::json::array());

    // Two overlapping notes: the later one is under the point.
    const int64_t second = n.model->addNoteAtPageIndex(1, 10, 10, std::nullopt);
    ASSERT_GT(second, 0);
    // Hits are asked in world coordinates, so page-local points are shifted by the page's place in
    // its band. The notes cover 0 to 20 and 10 to 30 on both axes: (15, 15) lies in both, (5, 5)
    // only in the first, and (100, 50) in neither.
    const pdfp::PageBand band = n.model->bands()[1];
    std::optional<VXMPdfNoteHit> hit = n.model->noteAtWorldX(band.page.x + 15, band.page.y + 15);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->objNum, second);
    EXPECT_EQ(hit->pageIndex, 1);
    EXPECT_DOUBLE_EQ(hit->rect.x, band.page.x + 10);
    hit = n.model->noteAtWorldX(band.page.x + 5, band.page.y + 5);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->objNum, first);
    EXPECT_FALSE(n.model->noteAtWorldX(band.page.x + 100, band.page.y + 50));

    // The last argument is the open state, which the JSON shows as true further down.
    ASSERT_TRUE(n.model->setNoteContentsForPageIndex(1, second, "edited", true));
    ASSERT_TRUE(n.model->setNoteColorForPageIndex(1, first, 1, 0, 0));
    // Two edits must leave two notes: an edit changes its note in place and adds none, and the
    // first note still answers to its number when it is deleted next.
    list = n.notes(1);
    ASSERT_EQ(list.size(), 2u);
    ASSERT_TRUE(n.model->deleteNoteForPageIndex(1, first));
    list = n.notes(1);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["contents"], "edited");
    EXPECT_EQ(list[0]["open"], true);
    // Two adds, one text edit, one colour edit and one delete make five labels, so no command
    // reported twice or stayed silent.
    ASSERT_EQ(n.labels.size(), 5u);
    EXPECT_EQ(n.labels[4], "Delete Note");
    EXPECT_EQ(n.model->undoLabel(), "Delete Note");

    // Sounds and stamps.
    const std::string samples(800, '\x10');
    EXPECT_GT(n.model->addSoundAtPageIndex(0, 40, 40, samples, 8000, 1, 8, false), 0);
    EXPECT_GT(n.model->addStampAtPageIndex(0, 10, 10, std::string("/Approved"), std::string("Approved"), 0, 0.5, 0),
              0);
    // The five steps from before plus the sound and the stamp.
    ASSERT_EQ(n.labels.size(), 7u);
    // The rows come in the order the annotations were added, which the index checks below depend
    // on.
    std::vector<pdfm::AnnotRow> page0 = n.rows(0);
    ASSERT_EQ(page0.size(), 2u);
    EXPECT_EQ(std::string(pdfm::annot_class_name(page0[0].cls)), "sound");
    EXPECT_EQ(std::string(pdfm::annot_class_name(page0[1].cls)), "stamp");
    // No size was passed, so this is the stamp's own 150 by 38 box: on a page 100 high the top is
    // at 100 - 10 = 90 and the bottom at 90 - 38 = 52.
    EXPECT_EQ(page0[1].rect, (pdfm::AnnotRect{10, 52, 160, 90}));
}

TEST(PdfModelNotes, RefusalsChangeNothing)
{
    // One accepted note comes first, so that the undo label and the row count have a known value
    // which a refusal could disturb. The log is then cleared, and any label found at the end must
    // come from a refused call.
    Notes n;
    const int64_t note = n.model->addNoteAtPageIndex(0, 10, 10, "x");
    ASSERT_GT(note, 0);
    n.labels.clear();
    const double nan = std::nan("");
    // With two pages the valid indexes are 0 and 1, so 2 and -1 test both sides of the range.
    EXPECT_EQ(n.model->addNoteAtPageIndex(2, 10, 10, "x"), 0);
    EXPECT_EQ(n.model->addNoteAtPageIndex(-1, 10, 10, "x"), 0);
    EXPECT_EQ(n.model->addNoteAtPageIndex(0, nan, 10, "x"), 0);
    // An object number that no note has.
    EXPECT_FALSE(n.model->setNoteContentsForPageIndex(0, note + 100, "y", false));
    EXPECT_FALSE(n.model->setNoteContentsForPageIndex(1, note, "y", false));  // on the other page
    EXPECT_FALSE(n.model->setNoteColorForPageIndex(0, note, nan, 0, 0));
    EXPECT_FALSE(n.model->deleteNoteForPageIndex(5, note));
    // No samples at all, whatever the format.
    EXPECT_EQ(n.model->addSoundAtPageIndex(0, 10, 10, "", 8000, 1, 8, true), 0);
    EXPECT_EQ(n.model->addSoundAtPageIndex(0, 10, 10, "ab", 8000, 0, 8, true), 0);  // the engine refuses
    // A stamp needs a name or a text, and an empty text counts as none.
    EXPECT_EQ(n.model->addStampAtPageIndex(0, 10, 10, std::nullopt, std::string(), 0, 0, 0), 0);
    EXPECT_EQ(n.model->addStampAtPageIndex(0, 10, 10, std::nullopt, std::nullopt, 0, 0, 0), 0);
    // A page out of range reads as a page without notes, so callers can still parse the answer.
    EXPECT_EQ(n.model->notesJSONForPageIndex(9), "[]");
    EXPECT_FALSE(n.model->noteAtWorldX(nan, 0));
    EXPECT_TRUE(n.labels.empty());
    EXPECT_EQ(n.model->undoLabel(), "Add Note");
    EXPECT_EQ(n.rows(0).size(), 1u);
}

TEST(PdfModelAnnotList, ListedPickedMovedResizedAndDeleted)
{
    // Page 0 upright, page 1 turned by 90 degrees.
    auto model = modeltest::open(projtest::pages_pdf(
        {projtest::sized(200, 100), projtest::sized(200, 100, "/Rotate 90")}));
    std::vector<std::string> labels;
    model->onModelChanged = [&](const std::string& label, bool) { labels.push_back(label); };
    EXPECT_EQ(model->annotationsJSON(), "[]");

    const int64_t note = model->addNoteAtPageIndex(0, 10, 10, "n");
    ASSERT_GT(note, 0);
    pdfm::AnnotEditResult square;
    // The engine adds the square straight to the document, which tells the model nothing. The test
    // therefore passes the label and the page to vxm_finishNoteStep itself, after the document
    // access has ended.
    model->vxm_withDoc(
        [&](pdfm::Doc& doc) { square = pdfm::add_square(doc, 1, {20, 20, 60, 40}, {1, 0, 0}, 1); });
    ASSERT_TRUE(square.ok) << square.refusal;
    model->vxm_finishNoteStep(square.label, 1);

    // This list covers the whole document in page order, so the note on page 0 comes before the
    // square on page 1.
    nlohmann::json list = nlohmann::json::parse(model->annotationsJSON());
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]["pageIndex"], 0);
    EXPECT_EQ(list[0]["objNum"], note);
    EXPECT_EQ(list[0]["cls"], "note");
    EXPECT_EQ(list[0]["subtype"], "/Text");
    EXPECT_EQ(list[0]["rect"]["y"], 10.0);  // page-local, from the top
    EXPECT_EQ(list[1]["pageIndex"], 1);
    EXPECT_EQ(list[1]["cls"], "markup");
    EXPECT_EQ(list[1]["color"], (nlohmann::json{1.0, 0.0, 0.0}));
    EXPECT_EQ(list[1]["minted"], true);

    // Picking through the pointer snapshot.
    const pdfp::PageBand band0 = model->bands()[0];
    std::optional<VXMPdfPointerAnnotation> hit = model->annotationAtWorldX(band0.page.x + 15, band0.page.y + 15);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->objNum, note);

    // A world move to the right on the turned page moves up its user y axis.
    labels.clear();
    // On a page turned by 90 degrees, world right is user up: a move of (10, 0) takes the lower
    // edge from 20 to 30 and leaves the left edge near 20. The rows are read with min and max
    // because the order of the corners isn't assumed, and a tolerance of 1 allows for the border.
    ASSERT_TRUE(model->moveAnnotationOnPageIndex(1, square.obj_num, 10, 0));
    std::vector<pdfm::AnnotRow> rows;
    model->vxm_withDoc([&](pdfm::Doc& doc) { rows = pdfm::page_annotations(doc, 1); });
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_NEAR(std::min(rows[0].rect[0], rows[0].rect[2]), 20 - 0.5, 1.0);
    EXPECT_NEAR(std::min(rows[0].rect[1], rows[0].rect[3]), 30, 1.0);
    // The number is taken again from the row rather than assumed to have survived the move.
    const int32_t moved = rows[0].obj_num;

    // Resize to a world rectangle: the page rectangle it maps to.
    pdfp::LayoutRect target;
    // The target comes from the model's own page-to-world mapping, so the resize must undo the
    // rotation to get back to 30, 30, 90, 80.
    model->vxm_withDoc([&](pdfm::Doc&) {
        ASSERT_TRUE(model->vxm_pageRectToWorldLocked(model->bands()[1].page_id, {30, 30, 90, 80}, &target, nullptr,
                                                     nullptr));
    });
    ASSERT_TRUE(model->resizeAnnotationOnPageIndex(1, moved, target));
    model->vxm_withDoc([&](pdfm::Doc& doc) { rows = pdfm::page_annotations(doc, 1); });
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_NEAR(std::min(rows[0].rect[0], rows[0].rect[2]), 30, 1.0);
    EXPECT_NEAR(std::max(rows[0].rect[1], rows[0].rect[3]), 80, 1.0);

    ASSERT_TRUE(model->deleteAnnotationForPageIndex(1, rows[0].obj_num));
    // Move, resize and delete, counted since the log was cleared; the refusals below must leave it
    // at three.
    EXPECT_EQ(labels.size(), 3u);
    EXPECT_EQ(labels.back(), "Delete Annotation");
    EXPECT_EQ(nlohmann::json::parse(model->annotationsJSON()).size(), 1u);

    // Nothing found, nothing done.
    EXPECT_FALSE(model->deleteAnnotationForPageIndex(0, note + 1000));
    EXPECT_FALSE(model->moveAnnotationOnPageIndex(3, note, 1, 1));
    EXPECT_FALSE(model->moveAnnotationOnPageIndex(0, note, std::nan(""), 1));
    EXPECT_FALSE(model->resizeAnnotationOnPageIndex(-1, note, target));
    EXPECT_EQ(labels.size(), 3u);
    // Channels are clamped to 0 to 1 and then rounded: 1.2 gives FF, 0.5 * 255 = 127.5 gives 80,
    // and -0.1 gives 00.
    EXPECT_EQ(VXMPdfModel::hex_rgb(1.2, 0.5, -0.1), "#FF8000");
    EXPECT_EQ(VXMPdfModel::hex_rgb(0, 0.2, 1), "#0033FF");
}

TEST(PdfModelAnnotList, TextBoxesAnswerTheirTextAndStyle)
{
    // The text box is written into the PDF itself, so its style has to be parsed: size 14 and blue
    // fill from /DA, centred alignment from /Q 1. The rg operator sets only the fill colour, which
    // is why no stroke colour is expected.
    auto model = modeltest::open(projtest::pages_pdf({projtest::sized(
        200, 100,
        "/Annots [<< /Type /Annot /Subtype /FreeText /Rect [20 20 120 50] /Contents (Hello) "
        "/DA (/Helv 14 Tf 0 0 1 rg) /Q 1 >>]")}));
    const int64_t note = model->addNoteAtPageIndex(0, 150, 10, "n");
    ASSERT_GT(note, 0);
    const pdfp::PageBand band = model->bands()[0];
    // User (30, 40) lies at display (30, 60).
    std::optional<VXMPdfTextBoxInfo> box = model->textBoxAtWorldX(band.page.x + 30, band.page.y + 60);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text, "Hello");
    EXPECT_EQ(box->pageIndex, 0);
    // The box runs from 20 to 120 in user space, and its world width is the same 100.
    EXPECT_NEAR(box->rect.width, 100, 1e-9);
    ASSERT_TRUE(box->style);
    EXPECT_EQ(box->style->sizePt, 14);
    EXPECT_EQ(box->style->align, 1);
    EXPECT_EQ(box->style->fillHex, "#0000FF");
    EXPECT_FALSE(box->style->strokeHex);
    // Over the note: no text box.
    EXPECT_FALSE(model->textBoxAtWorldX(band.page.x + 160, band.page.y + 20));
    // The note exists, but only a text box has this style.
    EXPECT_FALSE(model->vxm_freeTextStyleForObj(note, 0));

    EXPECT_FALSE(model->pdfSelectedAnnotIsTextBox());
    EXPECT_FALSE(model->selectedTextBoxInfo());
    // The selection is a page and an object number together. With nothing selected and with a note
    // selected, the answer is the same: no text box.
    model->pdfSelectedAnnotPage = 0;
    model->pdfSelectedAnnotObj = note;
    EXPECT_FALSE(model->pdfSelectedAnnotIsTextBox());
    EXPECT_FALSE(model->selectedTextBoxInfo());
}

TEST(PdfModelAnnotList, TheCanvasCallsReachTheModel)
{
    auto model = modeltest::open(projtest::pages_pdf({projtest::sized(200, 100), projtest::sized(200, 100)}));
    std::vector<std::string> labels;
    model->onModelChanged = [&](const std::string& label, bool) { labels.push_back(label); };
    const int64_t note = model->addNoteAtPageIndex(1, 10, 10, "n");
    const int64_t stamp = model->addStampAtPageIndex(1, 40, 40, std::nullopt, std::string("Seen"), 0, 0, 0);
    ASSERT_GT(note, 0);
    ASSERT_GT(stamp, 0);
    // The calls below go through the canvas interface, to show that they act on the same document
    // and undo steps as the model's own.
    VXMPdfCanvasCalls& canvas = *model;
    const pdfp::PageBand band = model->bands()[1];
    std::optional<VXMPdfPointerAnnotation> hit = canvas.annotationAtWorldX(band.page.x + 15, band.page.y + 15);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->objNum, note);
    EXPECT_EQ(hit->cls, "note");
    EXPECT_EQ(hit->pageIndex, 1);
    ASSERT_TRUE(canvas.setNoteColorForPageIndex(1, note, 0, 0, 1));
    pdfm::Rgb colour{};
    model->vxm_withDoc([&](pdfm::Doc& doc) {
        const std::vector<pdfm::NoteRow> rows = pdfm::read_notes(doc, 1);
        ASSERT_EQ(rows.size(), 1u);
        colour = pdfm::note_colour(doc, doc.minted[size_t(rows[0].minted_index)].text);
    });
    EXPECT_EQ(colour, (pdfm::Rgb{0, 0, 1}));
    labels.clear();
    ASSERT_TRUE(canvas.deleteAnnotationForPageIndex(1, stamp));
    EXPECT_EQ(labels, std::vector<std::string>{"Delete Annotation"});
    EXPECT_EQ(model->undoLabel(), "Delete Annotation");
    EXPECT_EQ(nlohmann::json::parse(model->annotationsJSON()).size(), 1u);
    // The point lay to the right of and below the deleted stamp's corner at (40, 40); nothing may
    // answer there now.
    EXPECT_FALSE(canvas.annotationAtWorldX(band.page.x + 100, band.page.y + 60));
}
