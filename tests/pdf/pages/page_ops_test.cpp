/*
 * Runs the page operations (add, delete, duplicate, move, rotate, crop) on small generated PDFs
 * and checks the rows, page order, undo history and exact refusal texts they leave behind. An
 * operation takes positions in `page_order`, and each entry there is the index of a row in
 * `doc.rows`. On a freshly opened file the two numbers agree, but after an add, duplicate or move
 * they differ, so the tests pick one or the other with care. Rows are appended and flagged as
 * deleted, not erased, which is what lets undo and redo go back to the same row indexes.
 */
#include "pdf/pages/page_ops.h"

#include "pdf/content/pdfc.h"
#include "pdf/pdf_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace {

using pdfm::Doc;
using pdfm::PageOpResult;

// Everything a page operation may change, for exact before/after checks.
struct Snapshot {
    // Row indexes in display order. A move changes this and leaves the rows themselves as they
    // were.
    std::vector<int32_t> order;
    size_t rows = 0;
    struct Row {
        bool deleted, has_crop, crop_in_use;
        int32_t rotation;
        pdfm::Box media, crop;
        double width, height;
        // The defaulted comparison is exact, doubles included, so an undo that recomputed a box
        // with a small rounding error would fail.
        bool operator==(const Row&) const = default;
    };
    // One entry for each row in `doc.rows`, deleted ones too, in row order and not in display
    // order.
    std::vector<Row> row;
    bool operator==(const Snapshot&) const = default;
};

// Copies plain values out of the document, so a snapshot stays as it was while the document
// changes. Page dictionaries and parsed content are not captured; tests that care about those look
// at them directly.
Snapshot snap(const Doc& d) {
    Snapshot s;
    s.order = d.page_order;
    s.rows = d.rows.size();
    for (const auto& r : d.rows)
        s.row.push_back({r.deleted, r.has_crop, r.crop_in_use, r.rotation, r.media_box,
                         r.crop_box, r.width, r.height});
    return s;
}

// Each test starts with its own four-page document, where rows 0 to 3 sit at positions 0 to 3. A
// test that needs another page count or a crop box from the file calls `open` again on the same
// `doc`.
class PageOps : public ::testing::Test {
protected:
    void SetUp() override { open(4); }
    void open(int pages, const std::string& crop = "", int rotate = 0) {
        pdftest::Options o;
        o.pages = pages;
        o.crop = crop;
        o.rotate = rotate;
        auto r = Doc::open(doc, pdftest::make_pdf(o), "");
        ASSERT_TRUE(r.ok) << r.message;
    }
    std::vector<int32_t> order() const { return doc.page_order; }
    Doc doc;
};

// A refusal must also leave the undo label empty. The checks are EXPECTs, so one wrong message
// does not hide the refusals tested after it.
void expect_refusal(const PageOpResult& r, const std::string& text) {
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, text);
    EXPECT_TRUE(r.undo_label.empty());
}

// Every operation is one step with its label; undo brings back the exact
// state before it and redo the state after it.
TEST_F(PageOps, EachOperationIsOneUndoableStep) {
    struct Case {
        const char* label;
        std::function<PageOpResult(Doc&)> op;
    };
    // The singular or plural label follows the distinct valid pages, not the length of the list.
    // Of {0, 2, 2, 9} pages 0 and 2 remain, giving "Delete Pages"; of {1, -4} only page 1 remains,
    // giving "Duplicate Page".
    const std::vector<Case> cases = {
        {"Add Page", [](Doc& d) { return pdfm::page_add(d, 1, 200, 300); }},
        {"Delete Page", [](Doc& d) { return pdfm::page_delete(d, {2}); }},
        {"Delete Pages", [](Doc& d) { return pdfm::page_delete(d, {0, 2, 2, 9}); }},
        {"Duplicate Page", [](Doc& d) { return pdfm::page_duplicate(d, 3); }},
        {"Duplicate Pages", [](Doc& d) { return pdfm::page_duplicate_pages(d, {0, 2}); }},
        {"Duplicate Page", [](Doc& d) { return pdfm::page_duplicate_pages(d, {1, -4}); }},
        {"Move Page", [](Doc& d) { return pdfm::page_move(d, 0, 2); }},
        {"Move Pages", [](Doc& d) { return pdfm::page_move_to_gap(d, {0, 1}, 4); }},
        {"Move Page", [](Doc& d) { return pdfm::page_move_to_gap(d, {3}, 0); }},
        {"Rotate Pages", [](Doc& d) { return pdfm::page_rotate(d, {1, 2}, 90); }},
        {"Rotate Page", [](Doc& d) { return pdfm::page_rotate(d, {1}, -90); }},
        {"Crop Pages", [](Doc& d) { return pdfm::crop_pages(d, {0, 3}, 10, 20, 30, 40); }},
        {"Crop Page", [](Doc& d) { return pdfm::crop_pages(d, {1}, 0, 0, 0, 5); }},
    };
    // Each case opens a new document instead of using the fixture's, so a step count of exactly 1
    // can be expected every time.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Doc d;
        // The lambda is called on the spot to build the options inside the expression.
        ASSERT_TRUE(Doc::open(d, pdftest::make_pdf([] {
                        pdftest::Options o;
                        o.pages = 4;
                        return o;
                    }()),
                              "")
                        .ok);
        Snapshot before = snap(d);
        PageOpResult r = c.op(d);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.undo_label, c.label);
        auto& h = Doc::history(d);
        EXPECT_EQ(h.step_count(), 1);
        EXPECT_EQ(h.undo_label(), c.label);
        Snapshot after = snap(d);
        // Order or rows must differ, not both: a move touches only the order, a rotation only a
        // row. Without this check an operation that did nothing would pass the undo comparisons
        // below.
        EXPECT_NE(before.order == after.order && before.row == after.row, true);

        std::string label;
        ASSERT_TRUE(h.undo(d, &label));
        EXPECT_EQ(label, c.label);
        Snapshot undone = snap(d);
        // Rows are only appended: an added page keeps its (deleted) row.
        EXPECT_EQ(undone.order, before.order);
        // Only the rows that existed before the step are compared, since add and duplicate leave
        // `undone` with more rows than `before`.
        for (size_t i = 0; i < before.row.size(); ++i) EXPECT_EQ(undone.row[i], before.row[i]);
        // Runs only for cases that appended rows. After the undone "Add Page", row 4 is still
        // there and must be flagged as deleted.
        for (size_t i = before.row.size(); i < undone.row.size(); ++i)
            EXPECT_TRUE(undone.row[i].deleted);

        ASSERT_TRUE(h.redo(d, &label));
        // The whole snapshot is compared, row count included, so redo has to revive the appended
        // row. Appending a second one would give 6 rows where `after` has 5.
        EXPECT_EQ(snap(d), after);
    }
}

TEST_F(PageOps, AddPutsABlankPageAfterTheIndex) {
    // Index -1 puts the page before the first one; any other index puts it after the page at that
    // position.
    ASSERT_TRUE(pdfm::page_add(doc, -1, 200, 300).ok);
    ASSERT_EQ(doc.page_order.size(), 5u);
    const pdfm::PageRow& row = doc.rows[doc.page_order[0]];
    EXPECT_EQ(doc.page_order[0], 4);  // a new row, id = old row count
    EXPECT_TRUE(row.added_in_session);
    EXPECT_FALSE(row.deleted);
    EXPECT_EQ(row.media_box, (pdfm::Box{0, 0, 200, 300}));
    EXPECT_EQ(row.width, 200);
    EXPECT_EQ(row.height, 300);
    std::string err;
    // `parse_page` takes the row index, 4, although the new page is at position 0.
    ASSERT_TRUE(pdfm::parse_page(doc, 4, err)) << err;
    EXPECT_TRUE(doc.rows[4].content->ops.empty());

    // There are five pages now, so index 4 is the last one and the new page, row 5, goes to the
    // end.
    ASSERT_TRUE(pdfm::page_add(doc, 4, 100, 100).ok);
    EXPECT_EQ(doc.page_order.back(), 5);
}

// All refusals after the closed-document ones run against one open document, and the snapshot at
// the end shows that none of them changed it.
TEST_F(PageOps, Refusals) {
    Doc closed;
    expect_refusal(pdfm::page_add(closed, 0, 100, 100), "pdf: page_add: the document is not open");
    expect_refusal(pdfm::page_delete(closed, {0}), "pdf: page_delete: the document is not open");
    expect_refusal(pdfm::page_duplicate(closed, 0), "pdf: page_duplicate: the document is not open");
    expect_refusal(pdfm::page_duplicate_pages(closed, {0}),
                   "pdf: page_duplicate: the document is not open");
    expect_refusal(pdfm::page_move(closed, 0, 1), "pdf: page_move: the document is not open");
    expect_refusal(pdfm::page_move_to_gap(closed, {0}, 1),
                   "pdf: page_move: the document is not open");
    expect_refusal(pdfm::page_rotate(closed, {0}, 90), "pdf: page_rotate: the document is not open");
    expect_refusal(pdfm::crop_pages(closed, {0}, 1, 1, 1, 1), "pdf: crop: the document is not open");

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const Snapshot before = snap(doc);
    // With four pages the accepted indexes are -1 to 3, so -2 and 4 are the nearest values outside
    // on each side.
    expect_refusal(pdfm::page_add(doc, -2, 100, 100), "pdf: page_add: index out of range");
    expect_refusal(pdfm::page_add(doc, 4, 100, 100), "pdf: page_add: index out of range");
    // NaN and infinity are listed because a plain "not above zero" comparison such as `w <= 0` is
    // false for both.
    for (auto [w, h] : std::vector<std::pair<double, double>>{{0, 100}, {100, -1}, {nan, 100}, {100, inf}})
        expect_refusal(pdfm::page_add(doc, 0, w, h), "pdf: page_add: the new page needs a positive size");
    expect_refusal(pdfm::page_delete(doc, {}), "pdf: page_delete: no valid page index given");
    expect_refusal(pdfm::page_delete(doc, {-1, 4}), "pdf: page_delete: no valid page index given");
    // The repeated 3 is dropped first; the four distinct pages left are the whole document, which
    // is why this is refused.
    expect_refusal(pdfm::page_delete(doc, {0, 1, 2, 3, 3}),
                   "pdf: page_delete: a document keeps at least one page");
    expect_refusal(pdfm::page_duplicate(doc, 4), "pdf: page_duplicate: index out of range");
    expect_refusal(pdfm::page_duplicate(doc, -1), "pdf: page_duplicate: index out of range");
    expect_refusal(pdfm::page_duplicate_pages(doc, {7}), "pdf: page_duplicate: no valid page index given");
    expect_refusal(pdfm::page_move(doc, 4, 0), "pdf: page_move: index out of range");
    // The target is clamped but the source is not. 99 becomes position 3, where the page already
    // is, so the refusal is for a no-op and not for the range.
    expect_refusal(pdfm::page_move(doc, 3, 99), "pdf: page_move: the move is a no-op");
    expect_refusal(pdfm::page_move(doc, 0, -5), "pdf: page_move: the move is a no-op");
    expect_refusal(pdfm::page_move_to_gap(doc, {9}, 0), "pdf: page_move: no valid page index given");
    // Gap g lies before position g, and gap 4 after the last page. Pages 1 and 2 stay in place for
    // gap 1, just before them, and for gap 2, between them.
    expect_refusal(pdfm::page_move_to_gap(doc, {1, 2}, 2), "pdf: page_move: the move is a no-op");
    expect_refusal(pdfm::page_move_to_gap(doc, {1, 2}, 1), "pdf: page_move: the move is a no-op");
    expect_refusal(pdfm::page_move_to_gap(doc, {3}, 99), "pdf: page_move: the move is a no-op");
    expect_refusal(pdfm::page_rotate(doc, {0}, 45),
                   "pdf: page_rotate: a rotation must be a multiple of 90 degrees");
    // Two full turns are a multiple of 90 degrees, so this passes the check above and is refused
    // because the angle does not change.
    expect_refusal(pdfm::page_rotate(doc, {0}, -720), "pdf: page_rotate: the rotation is a no-op");
    expect_refusal(pdfm::page_rotate(doc, {8}, 90), "pdf: page_rotate: no valid page index given");
    expect_refusal(pdfm::crop_pages(doc, {0}, nan, 0, 0, 0), "pdf: crop: the margins are not numbers");
    expect_refusal(pdfm::crop_pages(doc, {0}, 0, 0, inf, 0), "pdf: crop: the margins are not numbers");
    expect_refusal(pdfm::crop_pages(doc, {0}, 0, -1, 0, 0), "pdf: crop: a margin cannot be negative");
    expect_refusal(pdfm::crop_pages(doc, {5}, 1, 1, 1, 1), "pdf: crop: no page in range");
    expect_refusal(pdfm::crop_pages(doc, {0, 2}, 0, 0, 0, 0),
                   "pdf: crop: those pages already have exactly this crop");
    // Page 2 (index 1) is 792 high: 400 + 392 leaves less than half a point.
    expect_refusal(pdfm::crop_pages(doc, {0, 1}, 400, 0, 391.6, 0),
                   "pdf: crop: the margins leave page 1 with no area");
    // Left 300 plus right 312 uses up the full width of 612. The message names the first page that
    // fails, counted from 1, so index 1 reads as page 2.
    expect_refusal(pdfm::crop_pages(doc, {1, 3}, 0, 300, 0, 312),
                   "pdf: crop: the margins leave page 2 with no area");
    EXPECT_EQ(snap(doc), before);
    // Passes when the document has no history yet as well as when its history has no steps;
    // `Doc::history` is called only in the second case.
    EXPECT_FALSE(doc.has_history() && Doc::history(doc).step_count() > 0);
}

// Of {3, 1, 1, 17} the repeat and the out-of-range index are ignored, which leaves pages 1 and 3.
TEST_F(PageOps, DeleteRemovesTheDistinctValidPages) {
    auto r = pdfm::page_delete(doc, {3, 1, 1, 17});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.undo_label, "Delete Pages");
    EXPECT_EQ(order(), (std::vector<int32_t>{0, 2}));
    EXPECT_TRUE(doc.rows[1].deleted);
    EXPECT_TRUE(doc.rows[3].deleted);
    EXPECT_EQ(pdfm::live_page_count(doc), 2);
    ASSERT_TRUE(Doc::history(doc).undo(doc));
    EXPECT_EQ(order(), (std::vector<int32_t>{0, 1, 2, 3}));
    EXPECT_FALSE(doc.rows[1].deleted);
}

TEST_F(PageOps, DuplicatesFollowTheirOriginals) {
    // The pages are given as {2, 0} but handled in document order: page 0 gets row 4 and page 2
    // gets row 5.
    ASSERT_TRUE(pdfm::page_duplicate_pages(doc, {2, 0}).ok);
    // Copies land right after their pages; the second shifts by the first.
    EXPECT_EQ(order(), (std::vector<int32_t>{0, 4, 1, 2, 5, 3}));
    const pdfm::PageRow& copy = doc.rows[4];
    EXPECT_TRUE(copy.added_in_session);
    EXPECT_EQ(copy.source_row, 0);
    EXPECT_EQ(copy.obj_num, 0);
    EXPECT_EQ(copy.media_box, doc.rows[0].media_box);
    // Copying the handle does not copy the dictionary; both refer to the same page object.
    QPDFObjectHandle dict = copy.page;
    EXPECT_FALSE(dict.hasKey("/Parent"));
    EXPECT_FALSE(dict.hasKey("/Annots"));
    EXPECT_TRUE(dict.getKey("/Resources").isDictionary());
    EXPECT_TRUE(copy.names.font.count("/F1"));
    // The copy reads the same content as the original.
    std::string err;
    ASSERT_TRUE(pdfm::parse_page(doc, 4, err)) << err;
    ASSERT_TRUE(pdfm::parse_page(doc, 0, err)) << err;
    EXPECT_EQ(pdfc::join_spans(*doc.rows[4].content), pdfc::join_spans(*doc.rows[0].content));

    // Position 5 holds row 3 by now, so the copy, row 6, must name 3 as its source and not 5.
    ASSERT_TRUE(pdfm::page_duplicate(doc, 5).ok);
    EXPECT_EQ(order(), (std::vector<int32_t>{0, 4, 1, 2, 5, 3, 6}));
    EXPECT_EQ(doc.rows[6].source_row, 3);
}

// The copy has to carry the changed values twice, in its row and in its page dictionary, not the
// values the file was opened with.
TEST_F(PageOps, DuplicateCarriesTheCurrentRotationAndCrop) {
    ASSERT_TRUE(pdfm::page_rotate(doc, {1}, 90).ok);
    ASSERT_TRUE(pdfm::crop_pages(doc, {1}, 5, 6, 7, 8).ok);
    ASSERT_TRUE(pdfm::page_duplicate(doc, 1).ok);
    const pdfm::PageRow& copy = doc.rows[4];
    EXPECT_EQ(copy.rotation, 90);
    EXPECT_TRUE(copy.has_crop);
    EXPECT_EQ(copy.crop_box, doc.rows[1].crop_box);
    QPDFObjectHandle dict = copy.page;
    EXPECT_EQ(dict.getKey("/Rotate").getIntValue(), 90);
    pdfm::Box crop;
    ASSERT_TRUE(pdfm::read_box(dict.getKey("/CropBox"), crop));
    EXPECT_EQ(crop, doc.rows[1].crop_box);
}

TEST_F(PageOps, MovesClampAndKeepOrder) {
    // 99 is clamped to the last position, 3. The next call brings the same page back from there,
    // with -2 clamped to 0.
    ASSERT_TRUE(pdfm::page_move(doc, 0, 99).ok);
    EXPECT_EQ(order(), (std::vector<int32_t>{1, 2, 3, 0}));
    ASSERT_TRUE(pdfm::page_move(doc, 3, -2).ok);
    EXPECT_EQ(order(), (std::vector<int32_t>{0, 1, 2, 3}));

    struct Case {
        std::vector<int32_t> pages;
        int32_t gap;
        std::vector<int32_t> want;
    };
    // Gaps count positions before the pages are taken out, so gap 4 is the end even when two pages
    // move. The moved pages keep their document order: {3, 1} to gap 0 gives 1, 3 and not 3, 1.
    for (const Case& c : std::vector<Case>{
             {{0, 2}, 4, {1, 3, 0, 2}},
             {{3, 1}, 0, {1, 3, 0, 2}},
             {{0, 2}, 99, {1, 3, 0, 2}},
             {{1, 3}, 1, {0, 1, 3, 2}},
             {{0, 1}, -3, {0, 1, 2, 3}},  // no-op: refused
         }) {
        Doc d;
        pdftest::Options o;
        o.pages = 4;
        ASSERT_TRUE(Doc::open(d, pdftest::make_pdf(o), "").ok);
        auto r = pdfm::page_move_to_gap(d, c.pages, c.gap);
        EXPECT_EQ(d.page_order, c.want);
        // A move succeeds exactly when the wanted order differs from the one at opening.
        EXPECT_EQ(r.ok, c.want != std::vector<int32_t>({0, 1, 2, 3}));
    }
}

// Rotations add up and are brought into 0 to 270: 90 - 180 = -90 becomes 270, and 450 becomes 90.
// A quarter turn swaps 612 by 792 to 792 by 612; page 3 is not rotated and keeps its size.
TEST_F(PageOps, RotateTurnsEachPageAndSwapsItsSize) {
    ASSERT_TRUE(pdfm::page_rotate(doc, {0, 1}, 90).ok);
    ASSERT_TRUE(pdfm::page_rotate(doc, {1}, -180).ok);
    ASSERT_TRUE(pdfm::page_rotate(doc, {2}, 450).ok);
    EXPECT_EQ(doc.rows[0].rotation, 90);
    EXPECT_EQ(doc.rows[1].rotation, 270);
    EXPECT_EQ(doc.rows[2].rotation, 90);
    EXPECT_EQ(doc.rows[3].rotation, 0);
    EXPECT_EQ(doc.rows[0].width, 792);
    EXPECT_EQ(doc.rows[0].height, 612);
    EXPECT_EQ(doc.rows[3].width, 612);
}

TEST_F(PageOps, CropMarginsAreMeasuredOnTheDisplayedPage) {
    // The margins are top, left, bottom, right. On the 612 by 792 page they give x from 20 to 612
    // - 40 = 572 and y from 30 to 792 - 10 = 782, as y grows upwards.
    ASSERT_TRUE(pdfm::crop_pages(doc, {0}, 10, 20, 30, 40).ok);
    EXPECT_EQ(doc.rows[0].crop_box, (pdfm::Box{20, 30, 572, 782}));
    pdfm::Margins m = pdfm::crop_margins(doc, 0);
    EXPECT_DOUBLE_EQ(m.top, 10);
    EXPECT_DOUBLE_EQ(m.left, 20);
    EXPECT_DOUBLE_EQ(m.bottom, 30);
    EXPECT_DOUBLE_EQ(m.right, 40);
    double w = 0, h = 0;
    pdfm::cropped_size(doc, 0, m, w, h);
    EXPECT_DOUBLE_EQ(w, 612 - 60);
    EXPECT_DOUBLE_EQ(h, 792 - 40);

    // On a page turned by 90 degrees the margins still read as displayed.
    ASSERT_TRUE(pdfm::page_rotate(doc, {1}, 90).ok);
    ASSERT_TRUE(pdfm::crop_pages(doc, {1}, 10, 20, 30, 40).ok);
    m = pdfm::crop_margins(doc, 1);
    EXPECT_NEAR(m.top, 10, 1e-9);
    EXPECT_NEAR(m.left, 20, 1e-9);
    EXPECT_NEAR(m.bottom, 30, 1e-9);
    EXPECT_NEAR(m.right, 40, 1e-9);
    pdfm::cropped_size(doc, 1, m, w, h);
    // The displayed page is 792 wide and 612 high, so left and right take 60 from 792, and top and
    // bottom take 40 from 612.
    EXPECT_DOUBLE_EQ(w, 792 - 60);
    EXPECT_DOUBLE_EQ(h, 612 - 40);

    // The same crop again changes nothing and is refused; a page that would
    // change keeps the step going while an equal one is left alone.
    expect_refusal(pdfm::crop_pages(doc, {0}, 10, 20, 30, 40),
                   "pdf: crop: those pages already have exactly this crop");
    // Page 0 differs from its present crop by only 0.0004 and counts as equal, so the step holds
    // one change, for page 2. The label is still plural because two valid pages were given.
    auto r = pdfm::crop_pages(doc, {0, 2}, 10, 20, 30, 40.0004);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.undo_label, "Crop Pages");
    EXPECT_EQ(Doc::history(doc).steps.back().changes.size(), 1u);

    // All margins zero removes the crop boxes.
    ASSERT_TRUE(pdfm::crop_pages(doc, {0, 1, 2, 3}, 0, 0, 0, 0).ok);
    for (int i = 0; i < 4; ++i) {
        EXPECT_FALSE(doc.rows[i].crop_in_use);
        pdfm::Margins z = pdfm::crop_margins(doc, i);
        EXPECT_EQ(z.top + z.left + z.bottom + z.right, 0);
    }
    // The pair form answers the same size and writes only the outputs given.
    std::pair<double, double> size = pdfm::cropped_size(doc, 1, m);
    EXPECT_DOUBLE_EQ(size.first, 792 - 60);
    EXPECT_DOUBLE_EQ(size.second, 612 - 40);
    double only_h = -1;
    size = pdfm::cropped_size(doc, 1, m, nullptr, &only_h);
    EXPECT_DOUBLE_EQ(only_h, 612 - 40);
    // Invalid rows answer zeros.
    pdfm::cropped_size(doc, 99, m, w, h);
    // `w` and `h` held 732 and 572 from the earlier call, so the zeros show that an invalid row
    // overwrites both outputs.
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(pdfm::cropped_size(doc, -1, m), (std::pair<double, double>{0, 0}));
    pdfm::Margins none = pdfm::crop_margins(doc, -1);
    EXPECT_EQ(none.top, 0);
}

TEST_F(PageOps, CropBoxesReadFromTheFileCanBeRemoved) {
    // The top margin is measured from the page's upper edge: 792 - 780 = 12.
    open(2, "[10 10 600 780]");
    ASSERT_TRUE(doc.rows[0].has_crop);
    pdfm::Margins m = pdfm::crop_margins(doc, 0);
    EXPECT_DOUBLE_EQ(m.top, 12);
    EXPECT_DOUBLE_EQ(m.left, 10);
    // Zero margins are refused on pages without a crop, but here the file supplies one, so
    // removing it is a real change that undo must bring back.
    auto r = pdfm::crop_pages(doc, {1}, 0, 0, 0, 0);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.undo_label, "Crop Page");
    EXPECT_FALSE(doc.rows[1].crop_in_use);
    EXPECT_TRUE(doc.rows[0].crop_in_use);
    ASSERT_TRUE(Doc::history(doc).undo(doc));
    EXPECT_TRUE(doc.rows[1].has_crop);
    EXPECT_TRUE(doc.rows[1].crop_in_use);
}

TEST_F(PageOps, PagesInRange) {
    open(7);
    struct Case {
        // `from` and `to` are page numbers counted from 1, both included, while `want` holds
        // indexes from 0. Parity 1 keeps odd page numbers and 2 even ones; 0 and 3 keep all. So
        // {2, 99, 1} covers pages 2 to 7, keeps 3, 5 and 7, and gives {2, 4, 6}.
        int32_t from, to, parity;
        std::vector<int32_t> want;
    };
    for (const Case& c : std::vector<Case>{
             {1, 7, 0, {0, 1, 2, 3, 4, 5, 6}},
             {-5, 3, 0, {0, 1, 2}},
             {2, 99, 1, {2, 4, 6}},
             {1, 99, 2, {1, 3, 5}},
             {0, 100, 3, {0, 1, 2, 3, 4, 5, 6}},
             {3, 3, 0, {2}},
             {3, 3, 2, {}},
             {5, 4, 0, {}},
             {8, 9, 0, {}},
         }) {
        SCOPED_TRACE(std::to_string(c.from) + ".." + std::to_string(c.to) + " parity " +
                     std::to_string(c.parity));
        EXPECT_EQ(pdfm::pages_in_range(doc, c.from, c.to, c.parity), c.want);
    }
}

}  // namespace
