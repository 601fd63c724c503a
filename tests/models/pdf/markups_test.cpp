// Drawing and text markups through the model, restyling and recolouring the
// selected annotation, and the eraser's shape-based hit test.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>

#include "models/pdf/model_test_util.h"
#include "models/pdf/pdf_erase_shape.h"
#include "pdf/annot/annot.h"
#include "pdf/annot/markups.h"
#include "pdf/annot/text_markups.h"
#include "pdf/core/doc.h"

namespace {

// With the identity matrix, origin (0, 0) and scale 1, shapes come out in the same numbers as the
// PDF coordinates they were given, so the hit cases can be checked by hand.
constexpr std::array<double, 6> kIdentity{1, 0, 0, 1, 0, 0};

// The class and object number are all that is filled in. The rectangle of the annotation is not
// set here, because the hit test takes it as a separate argument.
pdfm::AnnotRow annot(pdfm::AnnotClass cls, int32_t obj)
{
    pdfm::AnnotRow row;
    row.cls = cls;
    row.obj_num = obj;
    return row;
}

// The object number is fixed at 5, the number the callers also give to annot(), so that the
// annotation and its markup row describe the same object. Change one and the other has to follow.
pdfm::MarkupRow markup(pdfm::MarkupKind kind, double width, bool filled)
{
    pdfm::MarkupRow row;
    row.obj_num = 5;
    row.kind = kind;
    row.width = width;
    row.filled = filled;
    return row;
}

// One page 200 x 100 with a stored note (4), an ink markup of two strokes
// with width 2 (5) and a text box (6), all indirect.
std::string annotated_pdf()
{
    // Objects are numbered by their place in this list, starting at 1, so the note, ink and text
    // box are 4, 5 and 6. The tests below use those numbers directly; a new object may only be
    // appended at the end. The page is 100 high and PDF y runs upward, so the ink strokes at y 10
    // and 40 show at display y 90 and 60.
    return pdftest::raw_pdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Annots [4 0 R 5 0 R 6 0 R] >>",
        "<< /Type /Annot /Subtype /Text /Rect [150 70 170 90] /C [1 1 0] >>",
        "<< /Type /Annot /Subtype /Ink /Rect [9 9 61 41] /InkList [[10 10 60 10] [10 40 60 40]] "
        "/BS << /W 2 >> /C [0 0 1] >>",
        "<< /Type /Annot /Subtype /FreeText /Rect [100 10 140 30] /Contents (Box) /DA (/Helv 12 Tf 0 g) >>",
    });
}

// Collects the change labels a model reports, in order. Tests create it after their setup edits
// when those should not be counted, and clear the list between phases. An empty list after a
// refused call shows that no change was announced.
struct MarkupLabels {
    std::vector<std::string> seen;
    explicit MarkupLabels(VXMPdfModel& model)
    {
        // The callback holds a pointer to this struct, so the struct must stay at its address,
        // neither copied nor moved away, while the model can still report changes. It also
        // replaces a callback set earlier on the same model.
        model.onModelChanged = [this](const std::string& label, bool) { seen.push_back(label); };
    }
};

}  // namespace

// Each row builds a shape from a markup and then asks whether a point hits it. The kind is checked
// as well as the hit, since a markup that lacks usable geometry falls back to a plain rectangle
// and could otherwise give the right answer for the wrong reason.
TEST(PdfEraseShape, ShapesAndHitsByKind)
{
    // An ink stroke along y = 10 and a single-point one; squares and
    // circles over (0, 0, 100, 50) / (0, 0, 100, 100); a highlight quad.
    pdfm::MarkupRow ink = markup(pdfm::MarkupKind::ink, 4, false);
    // Points are flat x, y pairs, one inner list per stroke. With width 4 the reach is 2 plus the
    // tolerance: at tolerance 1 the point y = 13 is 3 away and hits, while y = 13.5 is 3.5 away
    // and misses.
    ink.ink = {{10, 10, 50, 10}};
    pdfm::MarkupRow dot = markup(pdfm::MarkupKind::ink, 4, false);
    // A single point makes no segment, so the shape becomes the rectangle 8 to 12. With tolerance
    // 2 it reaches x = 14: 13.5 hits and 14.5 misses, although adding half the width as well would
    // have reached 16.
    dot.ink = {{10, 10}};
    pdfm::MarkupRow line = markup(pdfm::MarkupKind::line, 2, false);
    line.has_line = true;
    // The diagonal has a half width of 1. The point (50, 51) is about 0.7 away and hits without
    // tolerance; (20, 80) is about 42 away and misses even with tolerance 3.
    line.line = {0, 0, 100, 100};
    // has_line is left unset here, so the same point (20, 80) that misses the diagonal hits the
    // rectangle.
    pdfm::MarkupRow noEnds = markup(pdfm::MarkupKind::line, 2, false);
    pdfm::TextMarkupRow quad;
    quad.obj_num = 5;
    // The corners go in rows, not around the outline: (10, 30), (60, 30), then (10, 20), (60, 20).
    // Joining them in list order would give a crossed shape.
    quad.quads = {10, 30, 60, 30, 10, 20, 60, 20};
    pdfm::TextMarkupRow shortQuad = quad;
    // Six numbers are fewer than the eight a quad needs. The test point (9.5, 19.5) lies in the
    // annotation's rectangle but outside the full quad, so a hit there proves the fallback.
    shortQuad.quads.resize(6);

    const auto markupShape = [&](const pdfm::MarkupRow& m) {
        return vxm_pdferase::erasable_shape(annot(pdfm::AnnotClass::markup, 5), {m}, {}, kIdentity, 0, 0, 1);
    };
    const auto quadShape = [&](const pdfm::TextMarkupRow& t) {
        return vxm_pdferase::erasable_shape(annot(pdfm::AnnotClass::text_markup, 5), {}, {t}, kIdentity, 0, 0, 1);
    };
    // The shapes are built while the table is initialised, so the two lambdas and the rows they
    // use have to be complete before this point.
    struct Case {
        const char* what;
        vxm_pdferase::ErasableShape shape;
        const char* kind;
        // The quad cases use a rectangle one unit larger than the quad on each side. That is why
        // (30, 30.5) tells them apart: it is inside the rectangle, which ends at 31, but past the
        // quad's edge at 30, and misses.
        std::array<double, 4> rect;  // world x, y, w, h
        // Tolerance widens the target. For the open circle of radius 50 with no stroke width,
        // (100.5, 50) is 0.5 outside the outline and hits at tolerance 1, while (50, 80) is 20
        // inside it and misses. A stroke of 100 leaves no radius, 50 - 50 = 0, so that circle
        // answers by its rectangle, centre included.
        double px, py, tol;
        bool hit;
    } const cases[] = {
        {"ink: 2 (half width) + tol from the line", markupShape(ink), "ink", {8, 8, 44, 4}, 30, 13, 1, true},
        {"ink: beyond half width + tol", markupShape(ink), "ink", {8, 8, 44, 4}, 30, 13.5, 1, false},
        {"ink: a negative tolerance acts as 0", markupShape(ink), "ink", {8, 8, 44, 4}, 30, 12, -5, true},
        {"ink: a negative tolerance acts as 0, just off", markupShape(ink), "ink", {8, 8, 44, 4}, 30, 12.5, -5,
         false},
        {"one-point ink: its rectangle widened by tol", markupShape(dot), "rect", {8, 8, 4, 4}, 13.5, 10, 2, true},
        {"one-point ink: not by half the width", markupShape(dot), "rect", {8, 8, 4, 4}, 14.5, 10, 2, false},
        {"line: near the diagonal", markupShape(line), "line", {0, 0, 100, 100}, 50, 51, 0, true},
        {"line: inside the box, off the stroke", markupShape(line), "line", {0, 0, 100, 100}, 20, 80, 3, false},
        {"line without end points: its rectangle", markupShape(noEnds), "rect", {0, 0, 100, 100}, 20, 80, 0, true},
        {"open square: its border", markupShape(markup(pdfm::MarkupKind::square, 2, false)), "square",
         {0, 0, 100, 50}, 1, 25, 0, true},
        {"open square: not its middle", markupShape(markup(pdfm::MarkupKind::square, 2, false)), "square",
         {0, 0, 100, 50}, 50, 25, 3, false},
        {"filled square: its middle", markupShape(markup(pdfm::MarkupKind::square, 2, true)), "square",
         {0, 0, 100, 50}, 50, 25, 0, true},
        {"square with a stroke wider than itself: the rectangle + tol",
         markupShape(markup(pdfm::MarkupKind::square, 200, false)), "square", {0, 0, 100, 50}, 104.9, 25, 5, true},
        {"square with a stroke wider than itself: not + half",
         markupShape(markup(pdfm::MarkupKind::square, 200, false)), "square", {0, 0, 100, 50}, 106, 25, 5, false},
        {"filled circle: its centre", markupShape(markup(pdfm::MarkupKind::circle, 0, true)), "circle",
         {0, 0, 100, 100}, 50, 50, 0, true},
        {"open circle: not its centre", markupShape(markup(pdfm::MarkupKind::circle, 0, false)), "circle",
         {0, 0, 100, 100}, 50, 50, 10, false},
        {"open circle: just outside its outline", markupShape(markup(pdfm::MarkupKind::circle, 0, false)), "circle",
         {0, 0, 100, 100}, 100.5, 50, 1, true},
        {"open circle: well inside", markupShape(markup(pdfm::MarkupKind::circle, 0, false)), "circle",
         {0, 0, 100, 100}, 50, 80, 1, false},
        {"circle without radius after the stroke: the rectangle + tol",
         markupShape(markup(pdfm::MarkupKind::circle, 100, false)), "circle", {0, 0, 100, 100}, 50, 50, 0, true},
        {"highlight: inside its quad", quadShape(quad), "quads", {9, 19, 52, 12}, 30, 25, 0, true},
        {"highlight: within tol of its edge", quadShape(quad), "quads", {9, 19, 52, 12}, 30, 31, 2, true},
        {"highlight: beyond tol", quadShape(quad), "quads", {9, 19, 52, 12}, 30, 30.5, 0, false},
        {"highlight with a short quad list: its rectangle", quadShape(shortQuad), "rect", {9, 19, 52, 12}, 9.5, 19.5,
         0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_STREQ(vxm_pdferase::shape_name(c.shape.kind), c.kind);
        EXPECT_EQ(vxm_pdferase::erasable_hit(c.shape, c.rect, c.px, c.py, c.tol), c.hit);
    }
    // Every other class is its rectangle, whatever the markup rows say.
    EXPECT_EQ(vxm_pdferase::erasable_shape(annot(pdfm::AnnotClass::note, 5), {ink}, {quad}, kIdentity, 0, 0, 1).kind,
              vxm_pdferase::kRect);
}

// The matrix maps (x, y) to (100 - 2y, 2x), and the band origin is added afterwards. So (10, 0)
// becomes (100, 20) and then (1100, 520), and (0, 5) becomes (90, 0) and then (1090, 500).
TEST(PdfEraseShape, PlacedByTheDisplayMatrixAndScaled)
{
    pdfm::MarkupRow ink = markup(pdfm::MarkupKind::ink, 3, false);
    ink.ink = {{10, 0, 20, 0}, {0, 5, 0, 15}};
    // A quarter turn drawn twice as large, then the band origin (1000, 500).
    const vxm_pdferase::ErasableShape shape = vxm_pdferase::erasable_shape(
        annot(pdfm::AnnotClass::markup, 5), {ink}, {}, {0, 2, -2, 0, 100, 0}, 1000, 500, 2);
    ASSERT_EQ(shape.polylines.size(), 2u);
    EXPECT_EQ(shape.polylines[0], (std::vector<double>{1100, 520, 1100, 540}));
    EXPECT_EQ(shape.polylines[1], (std::vector<double>{1090, 500, 1070, 500}));
    // The last argument, 2, scales the stroke width, 3 to 6. The points already take their
    // doubling from the matrix and must not be scaled by it a second time.
    EXPECT_DOUBLE_EQ(shape.width, 6);
}

// The add calls take world coordinates, so the page's origin in the band is added to each display
// position. They return the new object number, or 0 when nothing was drawn.
TEST(PdfModelMarkups, DrawnFromWorldCornersAsOneStepEach)
{
    auto model = modeltest::open(projtest::pages_pdf({projtest::sized(200, 100)}));
    MarkupLabels labels(*model);
    const pdfp::PageBand band = model->bands()[0];
    const double ox = band.page.x, oy = band.page.y;
    // Dragged either way, a square covers the same rectangle.
    const int64_t a = model->addSquareOnPage(0, ox + 60, oy + 40, ox + 20, oy + 10, 1, 0, 0, 2);
    // The same two corners as above in the opposite order; the equal "rect" entries further down
    // depend on the corners being sorted before storing.
    const int64_t b = model->addSquareOnPage(0, ox + 20, oy + 10, ox + 60, oy + 40, 1, 0, 0, 2);
    const int64_t circle = model->addCircleOnPage(0, ox + 100, oy + 10, ox + 140, oy + 50, 0, 1, 0, 1);
    const int64_t line = model->addLineOnPage(0, ox + 10, oy + 10, ox + 50, oy + 30, 0, 0, 1, 1);
    const int64_t ink = model->addInkOnPage(0, {{ox + 10, oy + 80}, {ox + 40, oy + 90}, {ox + 70, oy + 80}}, 0, 0, 0, 3);
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    ASSERT_GT(circle, 0);
    ASSERT_GT(line, 0);
    ASSERT_GT(ink, 0);
    EXPECT_EQ(labels.seen,
              (std::vector<std::string>{"Draw Square", "Draw Square", "Draw Circle", "Draw Line", "Draw Freehand"}));

    // The list follows drawing order, which is what lets the checks below address markups by
    // index.
    const nlohmann::json list = nlohmann::json::parse(model->markupsJSONForPageIndex(0));
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list[0]["rect"], list[1]["rect"]);
    EXPECT_EQ(list[0]["kind"], "square");
    EXPECT_EQ(list[0]["cls"], "markup");
    EXPECT_EQ(list[0]["color"], (nlohmann::json{1.0, 0.0, 0.0}));
    EXPECT_EQ(list[0]["width"], 2.0);
    // A solid border is reported as an empty dash array, whereas a missing fill leaves the
    // "interior" key out altogether. Readers of this JSON have to treat the two differently.
    EXPECT_EQ(list[0]["dash"], nlohmann::json::array());
    EXPECT_FALSE(list[0].contains("interior"));
    EXPECT_EQ(list[2]["kind"], "circle");
    EXPECT_EQ(list[3]["kind"], "line");
    EXPECT_EQ(list[4]["kind"], "ink");
    EXPECT_EQ(list[4]["subtype"], "/Ink");
    // The line keeps its direction: from display (10, 10) to (50, 30).
    model->vxm_withDoc([&](pdfm::Doc& doc) {
        for (const pdfm::MarkupRow& m : pdfm::read_markups(doc, 0)) {
            if (m.obj_num != line)
                continue;
            ASSERT_TRUE(m.has_line);
            // Stored ends are in PDF coordinates with y upward on a page 100 high: display y 10
            // becomes 90 and 30 becomes 70, while x is unchanged.
            EXPECT_EQ(m.line, (std::array<double, 4>{10, 90, 50, 70}));
        }
    });

    // Nothing drawn: a one-point stroke, a band that is not there, a point
    // that is not a number.
    labels.seen.clear();
    EXPECT_EQ(model->addInkOnPage(0, {{ox + 10, oy + 10}}, 0, 0, 0, 1), 0);
    EXPECT_EQ(model->addSquareOnPage(1, ox, oy, ox + 10, oy + 10, 0, 0, 0, 1), 0);
    EXPECT_EQ(model->addLineOnPage(0, ox, std::nan(""), ox + 10, oy + 10, 0, 0, 0, 1), 0);
    EXPECT_EQ(model->addLineOnPage(0, ox + 5, oy + 5, ox + 5, oy + 5, 0, 0, 0, 1), 0);  // the engine refuses
    EXPECT_EQ(model->markupsJSONForPageIndex(3), "[]");
    EXPECT_TRUE(labels.seen.empty());
    // The last successful drawing is still on top of the undo stack, so the refused calls left no
    // empty step behind.
    EXPECT_EQ(model->undoLabel(), "Draw Freehand");
}

// A refused request must return false, give its reason, announce no change and add no undo step.
// The accepted requests afterwards show which properties a restyle touches.
TEST(PdfModelMarkups, RestyleRequestsAndRefusals)
{
    auto model = modeltest::open(projtest::pages_pdf({projtest::sized(200, 100)}));
    const pdfp::PageBand band = model->bands()[0];
    const int64_t square =
        model->addSquareOnPage(0, band.page.x + 20, band.page.y + 10, band.page.x + 60, band.page.y + 40, 1, 0, 0, 2);
    ASSERT_GT(square, 0);
    MarkupLabels labels(*model);
    using V = std::vector<double>;
    struct Case {
        const char* what;
        int64_t page, obj;
        // An unset optional leaves the property as it is. For the interior an empty vector is a
        // third state that removes the fill, so unset and empty must not be merged.
        std::optional<V> color, interior;
        std::optional<double> width;
        const char* refusal;
    } const cases[] = {
        {"colour of two", 0, square, V{1, 0}, std::nullopt, std::nullopt,
         "pdf: color wants exactly 3 components (r,g,b)"},
        {"interior of two", 0, square, std::nullopt, V{1, 0}, std::nullopt,
         "pdf: interior wants 3 components, or none to remove the fill"},
        {"no such page", 4, square, V{0, 0, 1}, std::nullopt, std::nullopt, "pdf: page index out of range"},
        {"no such markup", 0, square + 50, V{0, 0, 1}, std::nullopt, std::nullopt,
         "pdf: no drawing markup with that object number on this page"},
        {"the engine's own refusal", 0, square, std::nullopt, std::nullopt, -1.0,
         "pdf: markup border width is negative or not a number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starting from a non-empty text proves that the call replaces the reason instead of
        // leaving an old one in place.
        std::string refusal = "stale";
        EXPECT_FALSE(model->restyleMarkupOnPageIndex(c.page, c.obj, c.color, c.interior, c.width, std::nullopt,
                                                     std::nullopt, &refusal));
        EXPECT_EQ(refusal, c.refusal);
    }
    EXPECT_TRUE(labels.seen.empty());
    EXPECT_EQ(model->undoLabel(), "Draw Square");

    std::string refusal;
    // The optional arguments run colour, interior, width, opacity, dash. Colour is left unset here
    // while the other four change in one call, which counts as one step.
    ASSERT_TRUE(model->restyleMarkupOnPageIndex(0, square, std::nullopt, V{0, 1, 0}, 4.0, 0.5, V{3, 2}, &refusal))
        << refusal;
    nlohmann::json row = nlohmann::json::parse(model->markupsJSONForPageIndex(0))[0];
    EXPECT_EQ(row["interior"], (nlohmann::json{0.0, 1.0, 0.0}));
    EXPECT_EQ(row["width"], 4.0);
    EXPECT_EQ(row["opacity"], 0.5);
    EXPECT_EQ(row["dash"], (nlohmann::json{3.0, 2.0}));
    // An empty interior takes the fill away.
    ASSERT_TRUE(model->restyleMarkupOnPageIndex(0, square, std::nullopt, V{}, std::nullopt, std::nullopt,
                                                std::nullopt, &refusal));
    // The JSON is a snapshot, so it has to be fetched and parsed again after each restyle.
    row = nlohmann::json::parse(model->markupsJSONForPageIndex(0))[0];
    EXPECT_FALSE(row.contains("interior"));
    EXPECT_EQ(labels.seen, (std::vector<std::string>{"Restyle Markup", "Restyle Markup"}));
}

// What a swatch does depends on the kind of annotation and on the fill flag; some annotations
// refuse it, each with its own reason.
TEST(PdfModelMarkups, SwatchRecoloursTheSelectedAnnotationByClass)
{
    auto model = modeltest::open(annotated_pdf());
    const pdfp::PageBand band = model->bands()[0];
    const double ox = band.page.x, oy = band.page.y;
    const int64_t line = model->addLineOnPage(0, ox + 10, oy + 50, ox + 50, oy + 60, 0, 0, 0, 1);
    const int64_t circle = model->addCircleOnPage(0, ox + 100, oy + 40, ox + 140, oy + 80, 0, 0, 0, 1);
    const int64_t stamp = model->addStampAtPageIndex(0, 10, 10, std::nullopt, std::string("Seen"), 0, 0, 0);
    ASSERT_GT(line, 0);
    ASSERT_GT(circle, 0);
    ASSERT_GT(stamp, 0);
    // Parses a fresh list on each call, so results show the latest edit. An unknown number gives a
    // null value: comparing its colour then fails, but contains() on it is simply false, so an
    // absence check means little without a colour check beside it.
    const auto markupRow = [&](int64_t obj) {
        for (const nlohmann::json& e : nlohmann::json::parse(model->markupsJSONForPageIndex(0)))
            if (e["objNum"] == obj)
                return e;
        return nlohmann::json();
    };

    std::string refusal;
    // A line has no inside: fill recolours its stroke.
    ASSERT_TRUE(model->recolorSelectedAnnotationOnPageIndex(0, line, 0, 0.5, 1, true, &refusal)) << refusal;
    EXPECT_EQ(markupRow(line)["color"], (nlohmann::json{0.0, 0.5, 1.0}));
    EXPECT_FALSE(markupRow(line).contains("interior"));
    // A circle takes the swatch as its fill.
    ASSERT_TRUE(model->recolorSelectedAnnotationOnPageIndex(0, circle, 1, 0, 0, true, &refusal)) << refusal;
    EXPECT_EQ(markupRow(circle)["interior"], (nlohmann::json{1.0, 0.0, 0.0}));
    // The stroke keeps its black, which shows that filling does not recolour the outline too.
    EXPECT_EQ(markupRow(circle)["color"], (nlohmann::json{0.0, 0.0, 0.0}));

    // Most rows have a single thing wrong. The row for page 2 names a line that does exist on page
    // 0, so its reason can come only from the page index; object number 0 stands for no selection.
    struct Case {
        int64_t page, obj;
        const char* refusal;
    } const cases[] = {
        {0, 0, "pdf: no annotation is selected"},
        {2, line, "pdf: page index out of range"},
        {0, 99, "pdf: the selected annotation is no longer on this page"},
        {0, 4, "pdf: only a note added in this session can be recoloured (save first, then reopen)"},
        {0, stamp, "pdf: a stamp's colour is baked into its picture and cannot be re-authored from a swatch"},
        {0, 6,
         "pdf: to recolour a text box, double-click it and use Edit Text Box (its text, size and colour are set "
         "together)"},
    };
    MarkupLabels labels(*model);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refusal);
        EXPECT_FALSE(model->recolorSelectedAnnotationOnPageIndex(c.page, c.obj, 1, 0, 0, false, &refusal));
        EXPECT_EQ(refusal, c.refusal);
    }
    EXPECT_TRUE(labels.seen.empty());
}

// Display y is 100 minus PDF y. The ink's rectangle therefore spans display y 59 to 91 with
// strokes at 60 and 90, and the note covers y 10 to 30.
TEST(PdfModelMarkups, EraserTestsTheDrawnShape)
{
    auto model = modeltest::open(annotated_pdf());
    const pdfp::PageBand band = model->bands()[0];
    const double ox = band.page.x, oy = band.page.y;
    // On the lower stroke (user y 10 is display y 90).
    std::optional<VXMPdfErasableHit> hit = model->erasableAnnotationAtWorldX(ox + 30, oy + 90.5, 0);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->annotation.objNum, 5);
    EXPECT_EQ(hit->annotation.cls, "markup");
    EXPECT_EQ(hit->shape, "ink");
    // Half of this width is the reach at tolerance 0: the point at y 90.5 is 0.5 from the stroke
    // at 90 and within 1. The point at y 75 is 15 from both strokes, far beyond 1 plus tolerance
    // 1.
    EXPECT_DOUBLE_EQ(hit->shapeWidth, 2);
    EXPECT_FALSE(hit->shapeFilled);
    EXPECT_DOUBLE_EQ(hit->annotation.rect.x, ox + 9);  // the annotation's rectangle, not widened
    // Between the strokes: inside the ink's rectangle, but on nothing drawn.
    EXPECT_FALSE(model->erasableAnnotationAtWorldX(ox + 30, oy + 75, 1));
    // The note is its rectangle.
    hit = model->erasableAnnotationAtWorldX(ox + 160, oy + 20, 0);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->annotation.objNum, 4);
    EXPECT_EQ(hit->shape, "rect");
    EXPECT_FALSE(model->erasableAnnotationAtWorldX(std::nan(""), oy, 0));
    EXPECT_FALSE(model->erasableAnnotationAtWorldX(ox - 50, oy, 0));

    // A square drawn over the stroke comes later in the list and wins where
    // its border crosses the stroke; inside it (it is not filled) the stroke
    // is still found.
    const int64_t square = model->addSquareOnPage(0, ox + 20, oy + 85, ox + 40, oy + 95, 0, 0, 0, 1);
    ASSERT_GT(square, 0);
    hit = model->erasableAnnotationAtWorldX(ox + 30, oy + 90.5, 0);
    ASSERT_TRUE(hit);
    // The point is 4.5 from the square's nearest side, well off a border of width 1, so the search
    // goes on to the earlier ink. At x 20.2 it is on the left border and on the stroke at once,
    // and the later square is returned.
    EXPECT_EQ(hit->annotation.objNum, 5);
    hit = model->erasableAnnotationAtWorldX(ox + 20.2, oy + 90.5, 0);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->annotation.objNum, square);
    EXPECT_EQ(hit->shape, "square");

    // Outlines for hover: the two strokes in world space; a note has none.
    const std::vector<std::vector<double>> outline = model->erasableAnnotationOutlineForPageIndex(0, 5);
    ASSERT_EQ(outline.size(), 2u);
    // The outline is flat x, y pairs, one list per stroke in stored order, so the stroke at PDF y
    // 10 comes first, at display y 90.
    EXPECT_EQ(outline[0], (std::vector<double>{ox + 10, oy + 90, ox + 60, oy + 90}));
    EXPECT_TRUE(model->erasableAnnotationOutlineForPageIndex(0, 4).empty());
    EXPECT_TRUE(model->erasableAnnotationOutlineForPageIndex(0, square).empty());
    EXPECT_TRUE(model->erasableAnnotationOutlineForPageIndex(1, 5).empty());
}

// The result carries its meaning in the sign: a positive value is a new markup, a negative one
// counts what was removed, and 0 means nothing changed. Marking text already covered by the same
// kind removes the mark instead of stacking another.
TEST(PdfModelTextMarkups, MarkingTwiceTakesTheMarkAway)
{
    const char* const kHello = "BT /F1 12 Tf 72 700 Td (Hello world) Tj 0 -14 Td (second line) Tj ET";
    auto model = modeltest::open(modeltest::text_pdf({{kHello}, {kHello}, {kHello}}));
    MarkupLabels labels(*model);
    // A range is a start and a length, so {0, 5} is "Hello" and {0, 11} the full first line.
    // "Hello" is 5 of those 11 glyphs, which keeps it under half.
    const VXMGlyphRange hello{0, 5}, line{0, 11};

    const int64_t first = model->addTextMarkupOfKind(0, 0, hello, 1, 1, 0);
    ASSERT_GT(first, 0);
    EXPECT_EQ(model->addTextMarkupOfKind(0, 0, hello, 1, 1, 0), -1);
    EXPECT_EQ(model->undoLabel(), "Remove Highlight");
    // Kind 7 is a highlight.
    ASSERT_GT(model->addTextMarkupOfKind(7, 0, hello, 1, 1, 0), 0);
    EXPECT_EQ(model->addTextMarkupOfKind(7, 0, hello, 1, 1, 0), -1);
    ASSERT_GT(model->addTextMarkupOfKind(0, 0, hello, 1, 1, 0), 0);
    // Coverage counts only the same kind.
    ASSERT_GT(model->addTextMarkupOfKind(2, 0, hello, 0, 0, 1), 0);
    // The whole line is less than half covered by "Hello": a new highlight.
    ASSERT_GT(model->addTextMarkupOfKind(0, 0, line, 1, 1, 0), 0);
    EXPECT_EQ(labels.seen, (std::vector<std::string>{"Highlight Text", "Remove Highlight", "Highlight Text",
                                                     "Remove Highlight", "Highlight Text", "Underline Text",
                                                     "Highlight Text"}));
    // A removal is one step whatever it removed.
    EXPECT_TRUE(model->undo());
    EXPECT_EQ(model->undoLabel(), "Underline Text");
    EXPECT_TRUE(model->redo());

    labels.seen.clear();
    // An empty range, and below it a page index past the three pages, both give 0 and report no
    // change.
    EXPECT_EQ(model->addTextMarkupOfKind(0, 0, VXMGlyphRange{3, 0}, 1, 1, 0), 0);
    EXPECT_EQ(model->addTextMarkupOfKind(0, 5, hello, 1, 1, 0), 0);
    EXPECT_TRUE(labels.seen.empty());
}

// The choice between adding and removing is made for the whole selection, not page by page, and
// the result is a single undo step however many pages it spans.
TEST(PdfModelTextMarkups, OverTheSelectionAcrossPages)
{
    const char* const kHello = "BT /F1 12 Tf 72 700 Td (Hello world) Tj ET";
    auto model = modeltest::open(
        modeltest::text_pdf({{kHello}, {kHello}, {kHello}, {"BT /F1 0 Tf 72 700 Td (flat) Tj ET"}}));
    MarkupLabels labels(*model);
    std::string refusal;
    EXPECT_EQ(model->addTextMarkupOverSelectionOfKind(0, 1, 1, 0, &refusal), 0);
    EXPECT_EQ(refusal, "No text is selected, so there is nothing to mark.");

    // Pages 0 and 1 highlighted already; a selection over 0..2 marks all three.
    ASSERT_GT(model->addTextMarkupOfKind(0, 0, {0, 11}, 1, 1, 0), 0);
    ASSERT_GT(model->addTextMarkupOfKind(0, 1, {0, 11}, 1, 1, 0), 0);
    labels.seen.clear();
    // Start and end are page and glyph index, with the end glyph included: 10 is the last of the
    // 11 glyphs in "Hello world".
    model->setTextSelectionFromPage(0, 0, 2, 10);
    // Page 2 has no highlight yet, so the selection as a whole is not covered and marks are added
    // on all three pages, doubling those on pages 0 and 1.
    EXPECT_EQ(model->addTextMarkupOverSelectionOfKind(0, 1, 1, 0, &refusal), 3);
    EXPECT_EQ(labels.seen, std::vector<std::string>{"Highlight Text"});
    EXPECT_TRUE(model->undo());
    EXPECT_TRUE(model->undo());  // both earlier single-page highlights are their own steps
    EXPECT_TRUE(model->undo());
    // Three undos empty the history: the selection's step, then the two single-page highlights.
    // The three redos below restore all of it for the removal check.
    EXPECT_FALSE(model->canUndo());
    EXPECT_TRUE(model->redo());
    EXPECT_TRUE(model->redo());
    EXPECT_TRUE(model->redo());

    // Now everything is covered: one "Remove Highlight" step.
    labels.seen.clear();
    model->setTextSelectionFromPage(0, 0, 2, 10);
    const int64_t removed = model->addTextMarkupOverSelectionOfKind(0, 1, 1, 0, &refusal);
    // The sign alone is checked, because pages 0 and 1 carry two highlights each by now and the
    // exact count is not the point here.
    EXPECT_LT(removed, 0);
    EXPECT_EQ(labels.seen, std::vector<std::string>{"Remove Highlight"});
    EXPECT_TRUE(model->undo());
    EXPECT_EQ(model->undoLabel(), "Highlight Text");

    // Text set at size 0 has nothing to draw the mark over.
    model->setTextSelectionFromPage(3, 0, 3, 3);
    // Confirms that four glyphs really are selected, so the refusal below comes from their missing
    // area and not from an empty selection, which has a different message.
    ASSERT_EQ(model->textSelectionGlyphRangeForPageIndex(3).length, 4u);
    EXPECT_EQ(model->addTextMarkupOverSelectionOfKind(0, 1, 1, 0, &refusal), 0);
    EXPECT_EQ(refusal, "pdf: the selected glyphs have no measurable area on the page, so there is nothing to draw "
                       "the mark over");
}
