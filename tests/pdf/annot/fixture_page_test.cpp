// One page with stored annotations gets an annotation of every kind and
// every kind of edit; it is saved in both tiers, read back, drawn by two
// other renderers, and undone back to the original bytes.

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>

#include "annot_test_util.h"
#include "pdf/annot/edit.h"
#include "pdf/annot/markups.h"
#include "pdf/annot/notes.h"
#include "pdf/annot/sounds.h"
#include "pdf/annot/stamps.h"
#include "pdf/annot/text_markups.h"
#include "pdf/annot/writers.h"
#include "pdf/content/pdfc.h"
#include "pdf/save/save.h"

namespace {

using annottest::open_doc;
using pdfm::AnnotRect;
using pdfm::AnnotRow;
using pdfm::Doc;
using pdfm::Rgb;

// The length is given because the samples contain zero bytes. Built from a plain C string, the
// value would stop at the first of them and hold a single byte.
const std::string kSamples = std::string("\x10\x00\xf0\xff\x20\x00", 6);

// Where each added or edited annotation ends up, and its colour.
const Rgb kNoteFill{0.2, 0.6, 1};
const Rgb kApproved{0.05, 0.62, 0.13};
const Rgb kCustom{0.5, 0, 0.5};
const Rgb kRestyled{0, 0.5, 0};
const Rgb kInterior{1, 0.9, 0.6};
const Rgb kRecoloured{0.6, 0.8, 1};

const AnnotRow* row_of(const std::vector<AnnotRow>& rows, int32_t obj_num)
{
    for (const AnnotRow& r : rows)
        if (r.obj_num == obj_num)
            return &r;
    return nullptr;
}

// `original` is the exact input, kept for byte comparisons after saving and undoing. `labels`
// holds one entry per step, in the order the steps were made.
struct Edited {
    std::unique_ptr<Doc> doc;
    std::string original;
    std::vector<std::string> labels;
};

// The fixture page with every add and edit applied, one step each.
Edited edited_fixture()
{
    Edited e;
    e.original = annottest::fixture_pdf();
    e.doc = open_doc(e.original);
    Doc& doc = *e.doc;
    // Records a result's label and passes on the new annotation's number, which later edits need
    // to find it again. A refusal is reported with EXPECT, so the remaining edits still run.
    auto ok = [&](const pdfm::AnnotEditResult& r) {
        EXPECT_TRUE(r.ok) << r.refusal;
        e.labels.push_back(r.label);
        return r.obj_num;
    };
    // For edits that return a bool and no label: the label is read back from the history's latest
    // step. `why` is taken by reference, so the message written during the call is seen here
    // whichever argument is evaluated first.
    auto ok_quiet = [&](bool done, const std::string& why) {
        EXPECT_TRUE(done) << why;
        e.labels.push_back(Doc::history(doc).undo_label());
    };
    ok(pdfm::add_note(doc, 0, {400, 700, 440, 740}, "Ann", "A new note", "D:20240301101500+01'00'", false, kNoteFill));
    ok(pdfm::add_sound(doc, 0, {460, 700, 480, 720}, "Ann", "D:20240301", kSamples, {1, 16, 8000, "/Signed"}));
    ok(pdfm::add_stamp(doc, 0, {50, 630, 200, 668}, "/Approved", "APPROVED", "Ann", "D:20240301", kApproved));
    ok(pdfm::add_stamp(doc, 0, {220, 630, 370, 668}, "", "Checked", "Ann", "", kCustom));
    // The numbers of the square and the circle are kept because these two are resized and deleted
    // at the end, after a fresh listing.
    const int32_t square = ok(pdfm::add_square(doc, 0, {60, 400, 160, 460}, {1, 0, 0}, 4));
    const int32_t circle = ok(pdfm::add_circle(doc, 0, {200, 400, 300, 460}, {0, 0.6, 0}, 4));
    ok(pdfm::add_line(doc, 0, 350, 400, 450, 460, {0, 0, 1}, 3));
    ok(pdfm::add_ink(doc, 0, {470, 400, 500, 460, 530, 400}, {1, 0.5, 0}, 3));
    // The quad lists the top left, top right, bottom left and bottom right corners, so this one
    // covers x 300 to 500 and y 130 to 150.
    ok(pdfm::add_text_markup(doc, 0, pdfm::TextMarkupKind::highlight, {300, 150, 500, 150, 300, 130, 500, 130},
                             {0.5, 1, 0.5}));
    ok(pdfm::add_text_markup(doc, 0, pdfm::TextMarkupKind::underline, {72, 110, 250, 110, 72, 90, 250, 90},
                             {1, 0, 0}));
    ok(pdfm::add_text_markup(doc, 0, pdfm::TextMarkupKind::strike_out, {300, 110, 500, 110, 300, 90, 500, 90},
                             {0, 0, 1}));

    std::string why;
    pdfm::MarkupStyle style;
    // Each value in the style goes with a flag saying that it is given, so a field set without its
    // flag would not count as part of the request.
    style.color_given = true;
    style.color = kRestyled;
    style.width_given = true;
    style.width = 6;
    style.dash_given = true;
    style.dash = {6, 3};
    style.interior_given = true;
    style.interior = kInterior;
    // Stored markups are listed before session ones, so index 0 is the file's own square even
    // though others were added above. The number check confirms it.
    pdfm::MarkupRow stored_square = pdfm::read_markups(doc, 0).at(0);
    EXPECT_EQ(stored_square.obj_num, 8);
    ok_quiet(pdfm::restyle_markup(doc, 0, stored_square, style, &why), why);
    pdfm::TextMarkupRow stored_highlight = pdfm::read_text_markups(doc, 0).at(0);
    EXPECT_EQ(stored_highlight.obj_num, 10);
    ok_quiet(pdfm::recolour_text_markup(doc, 0, stored_highlight, kRecoloured, &why), why);

    // Listed after all the additions, so that the stored note, the new square and the new circle
    // can all be found in it. The rows are dereferenced without a null check, so a missing one
    // would crash here.
    std::vector<AnnotRow> rows = pdfm::page_annotations(doc, 0);
    // The stored note goes from 100 600 124 624 to 500 700 524 724. The drawing checks probe both
    // its new and its old place.
    ok(pdfm::move_annotation(doc, 0, *row_of(rows, 6), 400, 100));
    // The width grows from 100 to 110 and the height from 60 to 90. The appearance is stretched by
    // those ratios, which decides where its border is probed later.
    ok(pdfm::resize_annotation(doc, 0, *row_of(rows, square), 40, 380, 150, 470));
    // The delete has to stay last and the resize just before it, because the appearance checks
    // undo exactly two steps to get rid of them.
    ok_quiet(pdfm::delete_annotation(doc, 0, *row_of(rows, circle), &why), why);
    return e;
}

// Eleven additions, two restylings, a move, a resize and a delete: sixteen labels in the order in
// which `edited_fixture` makes the calls. An edit added there needs its label here at the same
// place.
const std::vector<std::string> kLabels = {
    "Add Note",       "Record Sound",   "Add Stamp",      "Add Stamp",          "Draw Square",
    "Draw Circle",    "Draw Line",      "Draw Freehand",  "Highlight Text",     "Underline Text",
    "Strike Out Text", "Restyle Markup", "Recolour Text Markup", "Move Annotation", "Resize Annotation",
    "Delete Annotation",
};

// The rows without their identity fields, for comparing across a save.
std::string describe(const AnnotRow& r)
{
    std::string s = std::string(pdfm::annot_class_name(r.cls)) + " " + r.subtype + " [";
    for (double v : r.rect)
        s += " " + pdfc::format_number(v);
    s += " ] " + r.author + "|" + r.contents + "|" + r.date;
    if (r.has_color)
        s += " C " + pdfc::format_number(r.color[0]) + " " + pdfc::format_number(r.color[1]) + " " +
             pdfc::format_number(r.color[2]);
    return s;
}

std::vector<std::string> describe(const std::vector<AnnotRow>& rows)
{
    std::vector<std::string> out;
    for (const AnnotRow& r : rows)
        out.push_back(describe(r));
    return out;
}

// Four stored rows and eleven added ones, less the deleted circle, make fourteen. The edited
// stored annotations have no star: they are overridden in place and do not turn into session
// objects.
TEST(AnnotFixturePage, EveryEditIsOneStepAndTheInventoryKeepsItsOrder)
{
    Edited e = edited_fixture();
    EXPECT_EQ(e.labels, kLabels);
    // An edit that committed two steps, or none, would show up here even if its label were right.
    EXPECT_EQ(Doc::history(*e.doc).step_count(), static_cast<int32_t>(kLabels.size()));
    std::vector<AnnotRow> rows = pdfm::page_annotations(*e.doc, 0);
    std::vector<std::string> order;
    for (const AnnotRow& r : rows)
        order.push_back(r.subtype + (r.minted ? "*" : ""));
    EXPECT_EQ(order, (std::vector<std::string>{"/Text", "/Text*", "/Sound*", "/Stamp*", "/Stamp*", "/Square",
                                               "/Square*", "/Line*", "/Ink*", "/FreeText", "/Highlight",
                                               "/Highlight*", "/Underline*", "/StrikeOut*"}));
    // The moved note is still in the first row and the restyled square still leads the markups, so
    // editing does not reorder the rows.
    EXPECT_EQ(rows[0].obj_num, 6);
    EXPECT_EQ(rows[0].rect, (AnnotRect{500, 700, 524, 724}));
    EXPECT_EQ(rows[5].color, kRestyled);
    EXPECT_EQ(rows[6].rect, (AnnotRect{40, 380, 150, 470}));
    EXPECT_EQ(rows[10].color, kRecoloured);
}

TEST(AnnotFixturePage, BothTiersSaveWhatTheInventoryShows)
{
    Edited e = edited_fixture();
    const std::vector<std::string> before = describe(pdfm::page_annotations(*e.doc, 0));
    for (int mode : {0, 2}) {
        SCOPED_TRACE(mode);
        pdfm::SaveResult r = Doc::assemble_default(*e.doc, mode);
        ASSERT_TRUE(r.ok) << r.message;
        // Mode 0 appends to the file and is reported as tier 2 when there are edits. Mode 2 is
        // reported as tier 3, and below nothing is asked of its object numbers.
        EXPECT_EQ(r.report.tier, mode == 0 ? 2 : 3);
        if (annottest::have_tool("qpdf")) {
            EXPECT_EQ(annottest::qpdf_check(r.bytes), 0);
        }
        auto reopened = open_doc(r.bytes);
        std::vector<AnnotRow> rows = pdfm::page_annotations(*reopened, 0);
        EXPECT_EQ(describe(rows), before);
        // Once reopened, the former session annotations are ordinary objects of the file, so no
        // row may still be marked as minted.
        for (const AnnotRow& row : rows)
            EXPECT_FALSE(row.minted);
        if (mode == 0) {
            // Appended: the stored bytes stay and the stored annotations
            // keep their numbers (the restyled square with its new look).
            EXPECT_EQ(r.bytes.compare(0, e.original.size(), e.original), 0);
            for (int32_t n : {6, 8, 9, 10})
                EXPECT_NE(row_of(rows, n), nullptr) << n;
            pdfm::MarkupRow square = pdfm::read_markups(*reopened, 0).at(0);
            EXPECT_EQ(square.obj_num, 8);
            EXPECT_EQ(square.color, kRestyled);
            EXPECT_EQ(square.interior, kInterior);
            EXPECT_EQ(square.dash, (std::vector<double>{6, 3}));
            // Restyling has to give the square a new appearance. If /AP still named object 12,
            // viewers would go on showing the old look whatever the dictionary says.
            EXPECT_NE(square.ap_ref, QPDFObjGen(12, 0));
        }
        // The sound stream holds the samples.
        ASSERT_EQ(rows[2].cls, pdfm::AnnotClass::sound);
        QPDFObjectHandle sound = reopened->qpdf->getObject(rows[2].annot_ref).getKey("/Sound");
        ASSERT_TRUE(sound.isStream());
        // All filters are decoded, so the samples compare equal whether or not the save compressed
        // the stream.
        std::shared_ptr<Buffer> data = sound.getStreamData(qpdf_dl_all);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize()), kSamples);
        EXPECT_EQ(sound.getDict().getKey("/R").getNumericValue(), 8000);
    }
}

TEST(AnnotFixturePage, UndoneAfterASaveTheFileIsTheOriginal)
{
    Edited e = edited_fixture();
    // Listed from a separate document opened on the original bytes, so the expected rows owe
    // nothing to the history being tested.
    const std::vector<std::string> original_rows = describe(pdfm::page_annotations(*open_doc(e.original), 0));
    pdfm::SaveResult saved = Doc::assemble_default(*e.doc, 0);
    ASSERT_TRUE(saved.ok) << saved.message;
    // Marking the document as saved must not cut the history short: the loop below goes back past
    // this point to the very first step.
    Doc::mark_saved(*e.doc);
    // The body is empty because `undo` does the work in the condition and returns false once no
    // step is left.
    while (Doc::history(*e.doc).undo(*e.doc)) {
    }
    EXPECT_EQ(describe(pdfm::page_annotations(*e.doc, 0)), original_rows);
    pdfm::SaveResult again = Doc::assemble_default(*e.doc, 0);
    ASSERT_TRUE(again.ok) << again.message;
    // Tier 1 is what the save reports when nothing differs from the file, and the output must then
    // be the input byte for byte.
    EXPECT_EQ(again.report.tier, 1);
    EXPECT_TRUE(again.bytes == e.original);
    // Redone, the document shows every edit again.
    while (Doc::history(*e.doc).redo(*e.doc)) {
    }
    EXPECT_EQ(pdfm::page_annotations(*e.doc, 0).size(), 14u);
}

// Every appearance this code generated on the fixture page (before the
// resize, which keeps the old box on purpose) tokenises cleanly, names in
// its /Resources the fonts and graphics states it uses, and has a /BBox of
// the size of its annotation's /Rect.
TEST(AnnotFixturePage, GeneratedAppearancesAreWellFormed)
{
    Edited e = edited_fixture();
    // With the circle back, its appearance is live again and gets checked. With the resize undone,
    // the square's box matches its /BBox in size again.
    ASSERT_TRUE(Doc::history(*e.doc).undo(*e.doc)); // the delete
    ASSERT_TRUE(Doc::history(*e.doc).undo(*e.doc)); // the resize
    Doc& doc = *e.doc;
    QPDF& scratch = doc.scratch();
    int checked = 0;
    std::vector<QPDFObjectHandle> annotations;
    // Streams are passed over here and reached through the /AP of the annotation that uses them,
    // so that each can be compared with its /Rect.
    for (const pdfm::MintedObject& m : doc.minted)
        if (m.live && !m.is_stream)
            annotations.push_back(QPDFObjectHandle::parse(&scratch, m.text, "test"));
    // Restyled and recoloured stored annotations exist only as overrides, yet their new
    // appearances are session streams, so they have to be collected separately.
    for (auto& [ref, override] : doc.overrides)
        annotations.push_back(override.object);
    for (QPDFObjectHandle a : annotations) {
        QPDFObjectHandle ap = a.getKey("/AP");
        // Popups have no appearance and are passed over here.
        if (!ap.isDictionary() || !ap.getKey("/N").isIndirect())
            continue;
        // The lookup gives a negative index for a number that is not a session object. The moved
        // stored note falls out this way, since it still uses the appearance from the file.
        const int32_t row = doc.minted_index_of(ap.getKey("/N").getObjectID());
        if (row < 0)
            continue; // a stored appearance
        const pdfm::MintedObject& stream = doc.minted[static_cast<size_t>(row)];
        SCOPED_TRACE(a.getKey("/Subtype").getName());
        ASSERT_TRUE(stream.is_stream);
        // A session stream keeps its dictionary in `text` and its content in `bytes`, and the two
        // are parsed separately.
        QPDFObjectHandle dict = QPDFObjectHandle::parse(&scratch, stream.text, "test");
        pdfc::ContentList ops = pdfc::parse_bytes(stream.bytes.data(), stream.bytes.size());
        EXPECT_FALSE(ops.error);
        EXPECT_EQ(ops.bad_tokens, 0);
        // Anything but white space after the last operator would be operands that no operator has
        // used.
        EXPECT_TRUE(ops.trailing.find_first_not_of(" \n") == std::string::npos);
        for (const pdfc::Op& op : ops.ops) {
            // Tf and gs both take a resource name as their first operand. A name missing from
            // /Resources would leave a viewer without the font or the graphics state.
            if (op.code == pdfc::op::Tf) {
                EXPECT_TRUE(dict.getKey("/Resources").getKey("/Font").hasKey(op.operands.at(0).text));
            }
            if (op.code == pdfc::op::gs) {
                EXPECT_TRUE(dict.getKey("/Resources").getKey("/ExtGState").hasKey(op.operands.at(0).text));
            }
        }
        std::vector<double> box, rect;
        ASSERT_TRUE(pdfm::read_number_array(dict.getKey("/BBox"), box));
        ASSERT_TRUE(pdfm::read_number_array(a.getKey("/Rect"), rect));
        // Sizes are compared and not corners, because the /BBox may have its origin somewhere
        // other than the annotation's place on the page.
        EXPECT_DOUBLE_EQ(box[2] - box[0], rect[2] - rect[0]);
        EXPECT_DOUBLE_EQ(box[3] - box[1], rect[3] - rect[1]);
        ++checked;
    }
    // Note, two stamps, square, circle, line, ink, three text markups, the
    // restyled square and the recoloured highlight.
    EXPECT_EQ(checked, 12);
}

// Probes of one rendering at 144 dpi of the 612 x 792 page.
struct Probe {
    // Held by reference, so the picture must outlive the probe.
    const annottest::Picture& pic;

    // The pixel of a page point.
    std::pair<int, int> at(double x, double y) const
    {
        // At 144 dpi a point is two pixels, and page y runs up while picture rows run down. The
        // point (407, 711) becomes column 814 and row (792 - 711) * 2 = 162.
        return {static_cast<int>(std::floor(x * 2)), static_cast<int>(std::floor((792 - y) * 2))};
    }
    // Some pixel within two pixels of the point is within `tol` of the
    // colour in every channel.
    bool shows(double x, double y, const Rgb& c, int tol = 40) const
    {
        // Searches a 5 by 5 block of pixels, which allows for edges that renderers place slightly
        // differently. The channels are scaled to 255, so 0.2 0.6 1 is looked for as 51 153 255.
        // Pixels outside the picture are skipped, so a point far outside gives false.
        auto [px, py] = at(x, y);
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) {
                int qx = px + dx, qy = py + dy;
                if (qx < 0 || qy < 0 || qx >= pic.width || qy >= pic.height)
                    continue;
                const unsigned char* p = pic.at(qx, qy);
                bool close = true;
                for (int k = 0; k < 3; ++k)
                    close = close && std::abs(p[k] - static_cast<int>(std::lround(c[k] * 255))) <= tol;
                if (close)
                    return true;
            }
        return false;
    }
};

// Every annotation rectangle of the file's first page (all subtypes).
std::vector<AnnotRect> all_rects(const std::string& bytes)
{
    std::vector<AnnotRect> out;
    QPDF q;
    q.setSuppressWarnings(true);
    q.processMemoryFile("rects", bytes.data(), bytes.size());
    QPDFObjectHandle page = q.getAllPages().at(0);
    QPDFObjectHandle annots = page.getKey("/Annots");
    for (int i = 0; i < annots.getArrayNItems(); ++i) {
        QPDFObjectHandle rect = annots.getArrayItem(i).getKey("/Rect");
        if (rect.isArray() && rect.getArrayNItems() == 4) {
            AnnotRect a{};
            for (int k = 0; k < 4; ++k)
                a[static_cast<size_t>(k)] = rect.getArrayItem(k).getNumericValue();
            out.push_back(a);
        }
    }
    return out;
}

// Renders page 1 with a peer tool into a PPM picture.
annottest::Picture render(const std::string& tool, const std::string& bytes)
{
    // The 144 dpi is tied to the factor of 2 in `Probe` and in the mask, and to the picture size
    // of 1224 by 1584 expected below.
    return pdftest::render_page(tool, bytes, 144, 1);
}

TEST(AnnotFixturePage, OtherRenderersDrawEveryAnnotationInPlace)
{
    Edited e = edited_fixture();
    pdfm::SaveResult saved = Doc::assemble_default(*e.doc, 0);
    ASSERT_TRUE(saved.ok) << saved.message;
    // Boxes from both files are masked: the original's cover the place the moved note has left,
    // the saved file's cover what was added or moved. The deleted circle is in neither, so its
    // area gets no box of its own here.
    std::vector<AnnotRect> masked = all_rects(e.original);
    for (const AnnotRect& r : all_rects(saved.bytes))
        masked.push_back(r);
    for (const std::string tool : {"mutool", "pdftoppm"}) {
        SCOPED_TRACE(tool);
        if (!annottest::have_tool(tool))
            GTEST_SKIP() << tool << " is not installed";
        annottest::Picture before = render(tool, e.original);
        annottest::Picture after = render(tool, saved.bytes);
        ASSERT_TRUE(before.ok());
        ASSERT_TRUE(after.ok());
        ASSERT_EQ(after.width, 1224);
        ASSERT_EQ(after.height, 1584);
        Probe p{after};
        EXPECT_TRUE(p.shows(407, 711, kNoteFill)) << "note";
        EXPECT_TRUE(p.shows(125, 633.04, kApproved)) << "standard stamp border";
        EXPECT_TRUE(p.shows(295, 633.04, kCustom)) << "custom stamp border";
        // The border was drawn 4 wide, so its middle lies 2 inside the left edge. The resize
        // stretches the appearance by 110 / 100, which makes that 2.2, and 40 + 2.2 is 42.2.
        EXPECT_TRUE(p.shows(42.2, 425, {1, 0, 0})) << "resized square";
        EXPECT_TRUE(p.shows(400, 430, {0, 0, 1})) << "line";
        EXPECT_TRUE(p.shows(485, 430, {1, 0.5, 0})) << "ink";
        EXPECT_TRUE(p.shows(400, 140, {0.5, 1, 0.5})) << "highlight over white";
        EXPECT_TRUE(p.shows(160, 92.6, {1, 0, 0})) << "underline";
        EXPECT_TRUE(p.shows(400, 99, {0, 0, 1})) << "strike-out";
        // The new border is 6 wide, so its middle is 3 inside the stored box's left edge at 300.
        // The interior is probed at the centre of the box.
        EXPECT_TRUE(p.shows(303, 535, kRestyled)) << "restyled stored square";
        EXPECT_TRUE(p.shows(350, 530, kInterior)) << "its interior";
        EXPECT_TRUE(p.shows(160, 210, kRecoloured)) << "recoloured stored highlight";
        EXPECT_TRUE(p.shows(512, 712, {1, 0, 0})) << "moved stored note";
        // White is checked with a tolerance of 8 and not 40, since a faint remainder of the note
        // should fail. The point is the centre of its old box, 100 600 124 624.
        EXPECT_TRUE(p.shows(112, 612, {1, 1, 1}, 8)) << "the note's old place";
        // With a width of 4, the circle's outline would pass through x 202 at mid height, so white
        // here shows that it is gone.
        EXPECT_TRUE(p.shows(202, 430, {1, 1, 1}, 8)) << "the deleted circle";
        // Outside every annotation the page is drawn as it was.
        std::vector<unsigned char> inside(static_cast<size_t>(after.width) * after.height, 0);
        for (const AnnotRect& r : masked) {
            // Boxes are widened by two points, four pixels, for strokes and smoothing that reach
            // over the edge, and min and max allow for corners stored in reverse. The moved note's
            // 500 700 524 724 marks columns 996 to 1052 and rows 132 to 188. Both loops are
            // clamped to the picture, since a box may reach off the page.
            const double x0 = std::min(r[0], r[2]) - 2, x1 = std::max(r[0], r[2]) + 2;
            const double y0 = std::min(r[1], r[3]) - 2, y1 = std::max(r[1], r[3]) + 2;
            for (int y = std::max(0, static_cast<int>((792 - y1) * 2)); y < std::min(after.height, static_cast<int>((792 - y0) * 2) + 1); ++y)
                for (int x = std::max(0, static_cast<int>(x0 * 2)); x < std::min(after.width, static_cast<int>(x1 * 2) + 1); ++x)
                    inside[static_cast<size_t>(y) * after.width + x] = 1;
        }
        int differing = 0;
        for (int y = 0; y < after.height; ++y)
            for (int x = 0; x < after.width; ++x)
                if (!inside[static_cast<size_t>(y) * after.width + x])
                    for (int k = 0; k < 3; ++k)
                        differing += std::abs(before.at(x, y)[k] - after.at(x, y)[k]) > 2;
        EXPECT_EQ(differing, 0);
    }
}

} // namespace
