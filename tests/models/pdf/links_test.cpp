// Text boxes and links through the model: page-local rectangles, link
// specs both ways, one step per command, refusals that change
// nothing, and links under the pointer.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include <nlohmann/json.hpp>

#include "models/pdf/model_test_util.h"
#include "models/pdf/pdf_annot_rules.h"
#include "models/pdf/pdf_link_spec.h"
#include "pdf/annot/links.h"
#include "pdf/annot/text_boxes.h"
#include "pdf/core/doc.h"

namespace {

// The display matrix of an upright 612 x 792 page whose box starts at 0,0.
constexpr std::array<double, 6> kUpright792{1, 0, 0, -1, 0, 792};

// Three letter pages; page 1 holds a stored link to page 3 (/Fit) and a web link.
std::string linked_pdf()
{
    // Objects are numbered by their place in this list, starting at 1. The links are therefore
    // objects 6 and 7, numbers that the tests below use directly; an entry put in before them
    // would shift those numbers and the references between the objects.
    return pdftest::raw_pdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [6 0 R 7 0 R] >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
        "<< /Type /Annot /Subtype /Link /Rect [72 600 272 650] /Border [0 0 1] /Dest [5 0 R /Fit] >>",
        "<< /Type /Annot /Subtype /Link /Rect [72 500 272 550] /Border [0 0 0] "
        "/A << /S /URI /URI (https://example.com/) >> >>",
    });
}

// Records the label of each model change in order, so a test can check both which commands ran and
// that a refused one reported nothing. The callback holds this object's address, so the object
// must stay in place while the model can still report.
struct Labels {
    std::vector<std::string> seen;
    explicit Labels(VXMPdfModel& model)
    {
        model.onModelChanged = [this](const std::string& label, bool) { seen.push_back(label); };
    }
};

// Returns a null value when no entry has the number. Comparing a member of that result with a
// number or string then fails the expectation.
nlohmann::json find_obj(const nlohmann::json& list, int64_t obj)
{
    for (const nlohmann::json& e : list)
        if (e["objNum"] == obj)
            return e;
    return nlohmann::json();
}

}  // namespace

TEST(PdfAnnotRules, PageLocalRectanglesClipToThePage)
{
    // The input has its origin at the top left with y down; the result is left, bottom, right, top
    // with y up. For the first case the top is 792 - 72 = 720 and the bottom 720 - 50 = 670. Edges
    // are clipped one by one, so in the second case the top 812 becomes 792 while the bottom stays
    // 762. A rectangle wholly outside keeps its height but ends up with no width instead of being
    // reported.
    struct Case {
        double x, y, w, h;
        std::array<double, 4> rect;
    } const cases[] = {
        {72, 72, 200, 50, {72, 670, 272, 720}},     // letter page, as asked
        {500, -20, 200, 50, {500, 762, 612, 792}},  // beyond the right and top edges
        {-300, 100, 200, 50, {0, 642, 0, 692}},     // wholly left: no width left
        {100, 780, 20, 40, {100, 0, 120, 12}},      // beyond the bottom
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        EXPECT_EQ(vxm_pdfannot::page_local_rect(c.x, c.y, c.w, c.h, 612, 792), c.rect);
    }
}

TEST(PdfLinkSpec, ReadWithDefaultsClampsAndWrongTypes)
{
    // The second argument is the page count against which "page1" is clamped. An empty object must
    // give a complete, usable spec: a go-to action on the first page.
    const pdfl::LinkSpec none = vxm_pdflinks::parse_link_spec(nlohmann::json::object(), 5);
    EXPECT_EQ(none.border, 0);
    EXPECT_EQ(none.highlight, 1);
    EXPECT_EQ(none.width, 0);
    EXPECT_EQ(none.style, 0);
    EXPECT_EQ(none.action, 0);
    EXPECT_EQ(none.page, 0);
    EXPECT_EQ(none.magnification, 2);
    EXPECT_FALSE(none.has_x || none.has_y || none.has_zoom);

    // Every field gets a value other than its default, so a key that is not read shows up. Colour
    // parts are clamped to 0 and 1, which turns 1.5 into 1 and -1 into 0, and "page1" 2 is stored
    // as the zero-based page 1.
    const pdfl::LinkSpec all = vxm_pdflinks::parse_link_spec(
        {{"border", "invisible"}, {"highlight", "push"},   {"width", "thick"}, {"style", "dashed"},
         {"color", {0.5, 1.5, -1}}, {"action", "web"},     {"uri", "https://a.example/"},
         {"page1", 2},              {"magnification", "inheritZoom"}, {"x", 10}, {"y", 20.5}, {"zoom", 2}},
        5);
    EXPECT_EQ(all.border, 1);
    EXPECT_EQ(all.highlight, 3);
    EXPECT_EQ(all.width, 2);
    EXPECT_EQ(all.style, 1);
    EXPECT_EQ(all.r, 0.5);
    EXPECT_EQ(all.g, 1);
    EXPECT_EQ(all.b, 0);
    EXPECT_EQ(all.action, 1);
    EXPECT_EQ(all.uri, "https://a.example/");
    EXPECT_EQ(all.page, 1);
    EXPECT_EQ(all.magnification, 5);
    EXPECT_TRUE(all.has_x && all.has_y && all.has_zoom);
    EXPECT_EQ(all.y, 20.5);

    // Values of a wrong type count as absent instead of failing the whole spec. Page numbers are
    // clamped on both sides: 40 would be index 39, and with five pages it becomes 4, while 0 and
    // -4 both become 0.
    struct Case {
        const char* what;
        nlohmann::json spec;
        int32_t page, action, magnification;
        bool hasX, hasZoom;
        double r;
    } const cases[] = {
        {"page1 0 is the first page", {{"page1", 0}}, 0, 0, 2, false, false, 0},
        {"page1 negative", {{"page1", -4}}, 0, 0, 2, false, false, 0},
        {"page1 past the end is the last page", {{"page1", 40}}, 4, 0, 2, false, false, 0},
        {"page1 as a string is absent", {{"page1", "3"}}, 0, 0, 2, false, false, 0},
        {"zoom 0 is left unset; x as a string ignored", {{"zoom", 0}, {"x", "5"}}, 0, 0, 2, false, false, 0},
        {"a colour of two entries stays black", {{"color", {1, 1}}}, 0, 0, 2, false, false, 0},
        {"a colour entry that is not a number", {{"color", {"red", 1, 1}}, {"action", "none"}}, 0, 2, 2, false,
         false, 0},
        {"unknown action and magnification: go to, fit width", {{"action", "jump"}, {"magnification", "fitWidth"}},
         0, 0, 2, false, false, 0},
        {"keep the present action", {{"action", "unchanged"}, {"magnification", "fitVisible"}}, 0, 3, 4, false,
         false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const pdfl::LinkSpec s = vxm_pdflinks::parse_link_spec(c.spec, 5);
        EXPECT_EQ(s.page, c.page);
        EXPECT_EQ(s.action, c.action);
        EXPECT_EQ(s.magnification, c.magnification);
        EXPECT_EQ(s.has_x, c.hasX);
        EXPECT_EQ(s.has_zoom, c.hasZoom);
        EXPECT_EQ(s.r, c.r);
    }
    // With no page count the page is not pulled back.
    EXPECT_EQ(vxm_pdflinks::parse_link_spec({{"page1", 40}}, 0).page, 39);
}

TEST(PdfLinkSpec, ListEntriesNameWhatTheLinkDoes)
{
    pdfl::LinkRow row;
    row.obj_num = 9;
    row.rect[0] = 72;
    row.rect[1] = 600;
    row.rect[2] = 272;
    row.rect[3] = 650;
    row.action = 0;
    row.page = 2;
    // 9 here and 7 for the highlight are values without a name of their own; the entry still has
    // to carry a valid word for them, "fitWidth" and "invert".
    row.magnification = 9;
    row.has_zoom = true;
    row.zoom = 1.5;
    row.highlight = 7;
    row.summary = "Go to page 3";
    nlohmann::json e = vxm_pdflinks::link_entry(row, kUpright792);
    // The matrix maps y to 792 - y. The rectangle's top edge 650 becomes y 142, and its height
    // stays 50.
    EXPECT_EQ(e["rect"], (nlohmann::json{{"x", 72.0}, {"y", 142.0}, {"w", 200.0}, {"h", 50.0}}));
    EXPECT_EQ(e["action"], "goto");
    EXPECT_EQ(e["page1"], 3);
    EXPECT_EQ(e["magnification"], "fitWidth");
    EXPECT_EQ(e["zoom"], 1.5);
    // Coordinates are written only when the row says it has them. The zoom was flagged, the x was
    // not.
    EXPECT_FALSE(e.contains("x"));
    EXPECT_EQ(e["highlight"], "invert");
    EXPECT_EQ(e["border"], "visible");
    EXPECT_FALSE(e.contains("carried"));
    EXPECT_FALSE(e.contains("uri"));

    row.page = -1;  // a destination page that is not known
    // The byte 0xff is not valid UTF-8, and the JSON library by default throws when it serialises
    // such a string. The summary is therefore emptied, so one bad link can't spoil the whole
    // listing.
    row.summary = "bad \xff";
    e = vxm_pdflinks::link_entry(row, kUpright792);
    EXPECT_EQ(e["action"], "goto");
    EXPECT_FALSE(e.contains("page1"));
    EXPECT_FALSE(e.contains("magnification"));
    EXPECT_EQ(e["summary"], "");

    // The same row is reused from here on, so earlier settings such as the unknown page stay in
    // force.
    row.action = 3;
    row.carried_keys = {"/NM", "/StructParent"};
    e = vxm_pdflinks::link_entry(row, kUpright792);
    EXPECT_EQ(e["action"], "other");
    EXPECT_EQ(e["carried"], (nlohmann::json{"/NM", "/StructParent"}));
    // An action number outside the known ones is listed as "none".
    row.action = 42;
    EXPECT_EQ(vxm_pdflinks::link_entry(row, kUpright792)["action"], "none");
    row.action = 1;
    row.uri = "mailto:a@example.com";
    EXPECT_EQ(vxm_pdflinks::link_entry(row, kUpright792)["uri"], "mailto:a@example.com");
}

TEST(PdfModelTextBoxes, AddedAndEditedInPageLocalRectangles)
{
    auto model = modeltest::open(linked_pdf());
    Labels labels(*model);
    // Starts out filled to show that a successful call clears the text.
    std::string refusal = "stale";
    const int64_t box = model->addTextBoxAtPageIndex(0, {72, 72, 200, 50}, "Hello", 14, 0, 0, 1, false, 0, 0, 0,
                                                     std::nullopt, 1, &refusal);
    ASSERT_GT(box, 0) << refusal;
    EXPECT_EQ(refusal, "");
    // Reads the boxes from the document again at each call, so the checks see what was stored and
    // not a copy from before the edit.
    const auto rows = [&] {
        std::vector<pdfm::TextBoxRow> out;
        model->vxm_withDoc([&](pdfm::Doc& doc) { out = pdfm::read_text_boxes(doc, 0); });
        return out;
    };
    std::vector<pdfm::TextBoxRow> boxes = rows();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rect, (pdfm::AnnotRect{72, 670, 272, 720}));
    EXPECT_EQ(boxes[0].contents, "Hello");
    EXPECT_EQ(boxes[0].align, 1);

    // The edit takes no rectangle; the box has to keep the one it was added with.
    ASSERT_TRUE(model->setTextBoxAtPageIndex(0, box, "Changed", 10, 1, 0, 0, true, 0, 0, 1, std::string(), 2,
                                             &refusal))
        << refusal;
    boxes = rows();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].contents, "Changed");
    EXPECT_EQ(boxes[0].rect, (pdfm::AnnotRect{72, 670, 272, 720}));
    EXPECT_TRUE(boxes[0].stroke_set);
    EXPECT_EQ(labels.seen, (std::vector<std::string>{"Add Text Box", "Edit Text Box"}));

    // Refusals: nothing changes.
    labels.seen.clear();
    // Clipping moves both the left edge -300 and the right edge -100 to 0. The rectangle that is
    // left has no width, which is what the message reports.
    EXPECT_EQ(model->addTextBoxAtPageIndex(0, {-300, 72, 200, 50}, "Off", 12, 0, 0, 0, false, 0, 0, 0,
                                           std::nullopt, 0, &refusal),
              0);
    EXPECT_EQ(refusal, "pdf: text box rectangle is degenerate");
    EXPECT_EQ(model->addTextBoxAtPageIndex(0, {72, 72, 200, 50}, "", 12, 0, 0, 0, false, 0, 0, 0, std::nullopt, 0,
                                           &refusal),
              0);
    // Empty text is refused without a message, and the text of the refusal before it is cleared.
    EXPECT_EQ(refusal, "");
    EXPECT_EQ(model->addTextBoxAtPageIndex(3, {72, 72, 200, 50}, "x", 12, 0, 0, 0, false, 0, 0, 0, std::nullopt, 0,
                                           &refusal),
              0);
    // A coordinate that is not a number is refused too, before it can reach the stored rectangle.
    EXPECT_EQ(model->addTextBoxAtPageIndex(0, {std::nan(""), 72, 200, 50}, "x", 12, 0, 0, 0, false, 0, 0, 0,
                                           std::nullopt, 0, &refusal),
              0);
    EXPECT_TRUE(model->undo());  // the edit
    EXPECT_TRUE(model->undo());  // the add: the box is gone
    // After the two undos the number is a well-formed one whose box no longer exists, which gets a
    // message. The number 0 below is refused silently.
    EXPECT_FALSE(model->setTextBoxAtPageIndex(0, box, "Again", 12, 0, 0, 0, false, 0, 0, 0, std::nullopt, 0,
                                              &refusal));
    EXPECT_EQ(refusal, "that text box is no longer on this page");
    EXPECT_FALSE(model->setTextBoxAtPageIndex(0, 0, "Again", 12, 0, 0, 0, false, 0, 0, 0, std::nullopt, 0, &refusal));
    EXPECT_EQ(refusal, "");
    // Two undos emptied the history, so none of the refused calls had added a step.
    EXPECT_FALSE(model->canUndo());
}

// Pages turned 90, 270 and 180 degrees and one upright, their shown boxes
// away from the origin.
std::string turned_and_offset_pages_pdf()
{
    // Page 0 shows its crop box of 400 x 550 turned by 90 degrees, so it is 550 wide and 400 high
    // on screen. Pages 1 and 3 have no crop box and show their media box, whose corner is not at
    // 0,0.
    return pdftest::raw_pdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R] /Count 4 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [50 100 662 892] /CropBox [100 150 500 700] /Rotate 90 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [-200 -300 412 492] /Rotate 270 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 300] /CropBox [20 20 380 280] /Rotate 180 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 100 612 892] >>",
    });
}

// A box drawn on a turned page, or on one whose shown box does not start at
// the origin, is stored where it was drawn: read back under the pointer it
// covers the drawn rectangle.
TEST(PdfModelTextBoxes, LandWhereTheyWereDrawnOnTurnedAndOffsetPages)
{
    auto model = modeltest::open(turned_and_offset_pages_pdf());
    // On page 0 a local point (x, y) is user (100 + y, 150 + x), so x 72 to 272 and y 72 to 122
    // become 172, 222, 222, 422. On page 1 it is (412 - y, 492 - x), on page 2 (380 - x, 20 + y),
    // and on page 3 (x, 892 - y). In the second case x is cut at the shown width 550 and y at 0,
    // which leaves 100, 650, 130, 700.
    struct Case {
        int page;
        pdfp::LayoutRect drawn;  // page-local
        pdfm::AnnotRect stored;  // user space
    } const cases[] = {
        {0, {72, 72, 200, 50}, {172, 222, 222, 422}},
        {0, {500, -20, 200, 50}, {100, 650, 130, 700}},  // clipped to the shown page first
        {1, {72, 72, 200, 50}, {290, 220, 340, 420}},
        {2, {72, 72, 200, 50}, {108, 92, 308, 142}},
        {3, {72, 72, 200, 50}, {72, 770, 272, 820}},
    };
    // Taken once before the loop: text boxes don't move pages, so the same entries serve all the
    // cases.
    const auto chrome = model->pageChromeList();
    ASSERT_TRUE(chrome && chrome->size() == 4u);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "page " << c.page << " at " << c.drawn.x << ", " << c.drawn.y);
        std::string refusal;
        const int64_t box = model->addTextBoxAtPageIndex(c.page, c.drawn, "Here", 12, 0, 0, 0, false, 0, 0, 0,
                                                         std::nullopt, 0, &refusal);
        ASSERT_GT(box, 0) << refusal;
        std::optional<pdfm::AnnotRect> stored;
        // The box is looked up by its object number; if it is not found, the optional stays empty
        // and the check after this stops the test.
        model->vxm_withDoc([&](pdfm::Doc& doc) {
            for (const pdfm::TextBoxRow& row : pdfm::read_text_boxes(doc, c.page))
                if (row.obj_num == box)
                    stored = row.rect;
        });
        ASSERT_TRUE(stored);
        for (size_t i = 0; i < 4; ++i)
            EXPECT_NEAR((*stored)[i], c.stored[i], 1e-9) << i;

        const VXMPdfPageChromeEntry& p = (*chrome)[size_t(c.page)];
        // The expected hit is the visible part of the drawn rectangle. For the clipped case that
        // is x 500 to 550 and y 0 to 30, with its centre at 525, 15; the centre of the unclipped
        // rectangle, at x 600, would lie off the page.
        const double x0 = std::clamp(c.drawn.x, 0.0, p.w), x1 = std::clamp(c.drawn.x + c.drawn.width, 0.0, p.w);
        const double y0 = std::clamp(c.drawn.y, 0.0, p.h), y1 = std::clamp(c.drawn.y + c.drawn.height, 0.0, p.h);
        const std::optional<VXMPdfTextBoxInfo> hit = model->textBoxAtWorldX(p.x + (x0 + x1) / 2, p.y + (y0 + y1) / 2);
        ASSERT_TRUE(hit);
        EXPECT_EQ(hit->objNum, box);
        EXPECT_NEAR(hit->rect.x, p.x + x0, 1e-6);
        EXPECT_NEAR(hit->rect.y, p.y + y0, 1e-6);
        EXPECT_NEAR(hit->rect.width, x1 - x0, 1e-6);
        EXPECT_NEAR(hit->rect.height, y1 - y0, 1e-6);
        // Takes the box away again, so that the next case on the same page does not meet it under
        // the pointer.
        EXPECT_TRUE(model->undo());
    }
}

// What the listings answer is the page-local rectangle a client gave (as the
// page is shown: top-left origin, y down), on turned pages and on pages whose
// shown box does not start at the origin too: a link added over a rectangle
// and a note added at a point list at exactly those.
TEST(PdfModelListings, AnswerTheRectanglesClientsGaveOnTurnedAndOffsetPages)
{
    auto model = modeltest::open(turned_and_offset_pages_pdf());
    const nlohmann::json spec = {{"highlight", "outline"}};
    // Compares with a tolerance because the values were turned into user space and back and need
    // not return bit for bit.
    auto near_rect = [](const nlohmann::json& r, double x, double y, double w, double h) {
        EXPECT_NEAR(r["x"].get<double>(), x, 1e-6);
        EXPECT_NEAR(r["y"].get<double>(), y, 1e-6);
        EXPECT_NEAR(r["w"].get<double>(), w, 1e-6);
        EXPECT_NEAR(r["h"].get<double>(), h, 1e-6);
    };
    for (int page = 0; page < 4; ++page) {
        SCOPED_TRACE(testing::Message() << "page " << page);
        // The rectangle ends at 222, 70 and so fits even the smallest shown page, 360 x 260. No
        // clipping takes part, and what is listed must equal what was given.
        const int64_t link = model->addLinkAtPageIndex(page, {72, 40, 150, 30}, &spec);
        ASSERT_GT(link, 0);
        const int64_t note = model->addNoteAtPageIndex(page, 60, 90, std::string("Here"));
        ASSERT_GT(note, 0);
        const nlohmann::json links = nlohmann::json::parse(model->linksJSONForPageIndex(page));
        ASSERT_EQ(links.size(), 1u);
        near_rect(links[0]["rect"], 72, 40, 150, 30);
        const nlohmann::json notes = nlohmann::json::parse(model->notesJSONForPageIndex(page));
        ASSERT_EQ(notes.size(), 1u);
        // The given point is the top left corner of the note as shown, and the listed size is 20 x
        // 20 whichever way the page is turned.
        near_rect(notes[0]["rect"], 60, 90, 20, 20);
        bool listed = false;
        // This listing covers the whole document, and notes from earlier rounds stay in it, so an
        // entry must match in both page and object number.
        for (const nlohmann::json& a : nlohmann::json::parse(model->annotationsJSON()))
            if (a["pageIndex"] == page && a["objNum"] == note) {
                listed = true;
                near_rect(a["rect"], 60, 90, 20, 20);
            }
        EXPECT_TRUE(listed);
    }
}

TEST(PdfModelLinks, ListedAddedEditedDeletedAndUnderThePointer)
{
    auto model = modeltest::open(linked_pdf());
    Labels labels(*model);
    nlohmann::json list = nlohmann::json::parse(model->linksJSONForPageIndex(0));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]["objNum"], 6);
    EXPECT_EQ(list[0]["minted"], false);
    EXPECT_EQ(list[0]["rect"], (nlohmann::json{{"x", 72.0}, {"y", 142.0}, {"w", 200.0}, {"h", 50.0}}));
    EXPECT_EQ(list[0]["action"], "goto");
    EXPECT_EQ(list[0]["page1"], 3);
    EXPECT_EQ(list[0]["magnification"], "fitPage");
    EXPECT_EQ(list[1]["action"], "web");
    EXPECT_EQ(list[1]["uri"], "https://example.com/");
    EXPECT_EQ(list[1]["border"], "invisible");
    EXPECT_EQ(model->linksJSONForPageIndex(1), "[]");
    // A page index past the end gives the same empty array as a page without links.
    EXPECT_EQ(model->linksJSONForPageIndex(7), "[]");

    // The pointer answers the link under it.
    const pdfp::PageBand band = model->bands()[0];
    // The first link covers page-local y 142 to 192 and the second 242 to 292, both from x 72 to
    // 272. The offsets 160 and 260 fall inside them, and x 400 lies to the right of both.
    std::optional<VXMPdfPointerLink> link = model->linkAtWorldX(band.page.x + 100, band.page.y + 160);
    ASSERT_TRUE(link);
    EXPECT_EQ(link->objNum, 6);
    EXPECT_EQ(link->action, "goto");
    // The pointer's answer counts the destination from 0, while "page1" in the listing counts from
    // 1: both mean the third page.
    EXPECT_EQ(link->destPage, 2);
    EXPECT_EQ(link->mode, "Fit");
    link = model->linkAtWorldX(band.page.x + 100, band.page.y + 260);
    ASSERT_TRUE(link);
    EXPECT_EQ(link->action, "web");
    EXPECT_EQ(link->uri, "https://example.com/");
    EXPECT_FALSE(model->linkAtWorldX(band.page.x + 400, band.page.y + 160));

    // Add: no "page1" goes to the first page.
    const nlohmann::json toFirst = {{"highlight", "outline"}};
    const int64_t added = model->addLinkAtPageIndex(1, {72, 300, 100, 20}, &toFirst);
    ASSERT_GT(added, 0);
    nlohmann::json entry = find_obj(nlohmann::json::parse(model->linksJSONForPageIndex(1)), added);
    EXPECT_EQ(entry["page1"], 1);
    EXPECT_EQ(entry["highlight"], "outline");
    EXPECT_EQ(entry["minted"], true);

    // Edit with the zero rectangle: the link stays put and keeps its action.
    const nlohmann::json keep = {{"action", "unchanged"}, {"border", "invisible"}};
    ASSERT_TRUE(model->setLinkForPageIndex(0, 6, {0, 0, 0, 0}, &keep));
    list = nlohmann::json::parse(model->linksJSONForPageIndex(0));
    ASSERT_EQ(list.size(), 2u);
    // The edited link is found by its destination and not by its place, since the check does not
    // rely on the order of the list after an edit. The web link has no "page1" and so can't match.
    entry = list[0]["page1"] == 3 ? list[0] : list[1];
    EXPECT_EQ(entry["rect"], (nlohmann::json{{"x", 72.0}, {"y", 142.0}, {"w", 200.0}, {"h", 50.0}}));
    EXPECT_EQ(entry["border"], "invisible");
    EXPECT_EQ(entry["action"], "goto");

    ASSERT_TRUE(model->deleteLinkForPageIndex(0, 7));
    EXPECT_EQ(nlohmann::json::parse(model->linksJSONForPageIndex(0)).size(), 1u);
    EXPECT_EQ(labels.seen, (std::vector<std::string>{"Add Link", "Edit Link", "Delete Link"}));

    // Refusals and misses change nothing.
    labels.seen.clear();
    EXPECT_FALSE(model->deleteLinkForPageIndex(1, added));  // a session link goes by undo
    EXPECT_FALSE(model->deleteLinkForPageIndex(0, 7));      // gone
    // A missing spec is refused for both editing and adding, even where the link or page exists.
    EXPECT_FALSE(model->setLinkForPageIndex(0, 6, {0, 0, 0, 0}, nullptr));
    EXPECT_EQ(model->addLinkAtPageIndex(0, {72, 300, 100, 20}, nullptr), 0);
    const nlohmann::json web = {{"action", "web"}};
    EXPECT_EQ(model->addLinkAtPageIndex(0, {72, 300, 100, 20}, &web), 0);  // no address
    EXPECT_EQ(model->addLinkAtPageIndex(5, {72, 300, 100, 20}, &toFirst), 0);
    EXPECT_TRUE(labels.seen.empty());
    // The newest step is still the deletion, so the refused calls left the history alone as well
    // as the labels.
    EXPECT_EQ(model->undoLabel(), "Delete Link");
}
