// Destinations: arrays, names, strings and actions resolved to pages and
// display-space views, the refusals, and the view part written back.
#include "pdf/outline/destinations.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pdf/core/doc.h"
#include "pdf/pdf_test_util.h"

namespace {

// Pages 3 (612 x 792), 4 (/MediaBox [10 20 610 820], /Rotate 90) and 5
// (its box inherited from the page tree); name tree 6 -> 7; catalog /Dests.
std::string dest_file(const std::vector<std::string>& more = {})
{
    // The list position fixes the object number: the first string is object 1, the catalog, and
    // the seven fixed entries end at 7. The references inside the strings and in the tests count
    // on this, so an entry put in the middle would shift them all.
    std::vector<std::string> objs = {
        "<< /Type /Catalog /Pages 2 0 R /Names << /Dests 6 0 R >> /Dests << /both [3 0 R /Fit] /onlyd [4 0 R /Fit] >> >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /MediaBox [0 0 300 400] >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [10 20 610 820] /Rotate 90 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 0 0] >>",
        "<< /Kids [7 0 R] >>",
        "<< /Names [(both) [5 0 R /Fit] (dup) [3 0 R /Fit] (dup) [4 0 R /Fit]] >>",
    };
    // Extra objects go after the fixed seven, so the first of them is object 8.
    objs.insert(objs.end(), more.begin(), more.end());
    return pdftest::raw_pdf(objs);
}

std::unique_ptr<pdfm::Doc> open_doc(const std::string& bytes)
{
    // EXPECT rather than ASSERT, since gtest's fatal assertions return without a value and can't
    // be used in a function that returns one.
    auto doc = std::make_unique<pdfm::Doc>();
    EXPECT_TRUE(pdfm::Doc::open(*doc, bytes, "").ok);
    return doc;
}

QPDFObjectHandle parse(pdfm::Doc& doc, const std::string& text)
{
    // The document is passed along so that references such as "3 0 R" in the text resolve to its
    // own objects; qpdf can't parse an indirect reference without one.
    return QPDFObjectHandle::parse(doc.qpdf.get(), text);
}

TEST(Destinations, ValuesResolveToPagesAndViews)
{
    auto doc = open_doc(dest_file());
    struct Case {
        // PDF source of the value, parsed against the open document; it also labels the case when
        // a check fails.
        const char* value;
        bool ok;
        int32_t page;
        pdfo::DestMode mode;
        bool has_x, has_y;
        // Expected view position, measured in display space from the top left of the page as
        // shown.
        double x, y;
        bool has_zoom;
        const char* refusal;
    };
    // On the 792-high page a PDF y of 700 becomes 792 - 700 = 92, and a zoom of 0 counts as no
    // zoom, like null. Page 4 is turned, so the height given to /FitH becomes an x: 500 less the
    // box's bottom edge of 20 is 480. A bare integer is a zero-based page index, so 2 is the last
    // page and 3 is refused; object 7 exists but is no page. A missing or unknown view name still
    // resolves to the page, with mode none.
    const Case cases[] = {
        {"[3 0 R /XYZ null null null]", true, 0, pdfo::XYZ, false, false, 0, 0, false, ""},
        {"[3 0 R /XYZ 72 700 0]", true, 0, pdfo::XYZ, true, true, 72, 92, false, ""},
        {"[3 0 R /XYZ 72 700 1.5]", true, 0, pdfo::XYZ, true, true, 72, 92, true, ""},
        {"[4 0 R /FitH 500]", true, 1, pdfo::FitH, true, false, 480, 0, false, ""},
        {"[5 0 R /XYZ 0 0 null]", true, 2, pdfo::XYZ, true, true, 0, 400, false, ""},  // the tree's box
        {"[2 /Fit]", true, 2, pdfo::Fit, false, false, 0, 0, false, ""},
        {"[3 /Fit]", false, -1, pdfo::none, false, false, 0, 0, false, "the destination names no page of this document"},
        {"[7 0 R /Fit]", false, -1, pdfo::none, false, false, 0, 0, false, "the destination names no page of this document"},
        {"[3 0 R]", true, 0, pdfo::none, false, false, 0, 0, false, ""},
        {"[3 0 R /Odd 1 2]", true, 0, pdfo::none, false, false, 0, 0, false, ""},
        {"<< /D [4 0 R /Fit] >>", true, 1, pdfo::Fit, false, false, 0, 0, false, ""},
        {"<< /X 1 >>", false, -1, pdfo::none, false, false, 0, 0, false, "the destination is not a destination array"},
        {"/both", true, 2, pdfo::Fit, false, false, 0, 0, false, ""},  // the name tree wins over /Dests
        {"(onlyd)", true, 1, pdfo::Fit, false, false, 0, 0, false, ""},
        {"/dup", true, 0, pdfo::Fit, false, false, 0, 0, false, ""},   // the first entry of a key
        {"/missing", false, -1, pdfo::none, false, false, 0, 0, false, "named destination /missing is not in this document"},
        {"(missing)", false, -1, pdfo::none, false, false, 0, 0, false, "named destination is not in this document's /Dests"},
        {"5", false, -1, pdfo::none, false, false, 0, 0, false, "the bookmark has no destination"},
        {"null", false, -1, pdfo::none, false, false, 0, 0, false, "the bookmark has no destination"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // Each case gets its own index, so names collected while resolving one value can't help or
        // hide the result of the next.
        pdfo::PageIndex index(*doc);
        pdfo::Dest d = pdfo::resolve_dest_value(index, parse(*doc, c.value));
        EXPECT_EQ(d.ok, c.ok);
        EXPECT_EQ(d.page, c.page);
        EXPECT_EQ(d.mode, c.mode);
        EXPECT_EQ(d.has_x, c.has_x);
        EXPECT_EQ(d.has_y, c.has_y);
        // One flag is enough to compare both numbers, so the coordinate that is absent must read
        // 0, as y does in the /FitH case.
        if (c.has_x || c.has_y) {
            EXPECT_DOUBLE_EQ(d.x, c.x);
            EXPECT_DOUBLE_EQ(d.y, c.y);
        }
        EXPECT_EQ(d.has_zoom, c.has_zoom);
        EXPECT_EQ(d.refusal, c.refusal);
    }
}

TEST(Destinations, FitRectangles)
{
    auto doc = open_doc(dest_file());
    pdfo::PageIndex index(*doc);
    // Left and right are both 100, so the rectangle has no width. The destination keeps its page
    // and mode and only loses the rectangle.
    pdfo::Dest zero = pdfo::resolve_dest_value(index, parse(*doc, "[3 0 R /FitR 100 100 100 300]"));
    EXPECT_TRUE(zero.ok);
    EXPECT_EQ(zero.mode, pdfo::FitR);
    EXPECT_FALSE(zero.has_rect);
    // The corners come in reverse order and must be sorted: x runs from 100 to 200 and y from 100
    // to 300. The result is left, top, width, height, with the top at 792 - 300 = 492.
    pdfo::Dest r = pdfo::resolve_dest_value(index, parse(*doc, "[3 0 R /FitR 200 300 100 100]"));
    ASSERT_TRUE(r.has_rect);
    EXPECT_DOUBLE_EQ(r.rect[0], 100);
    EXPECT_DOUBLE_EQ(r.rect[1], 492);
    EXPECT_DOUBLE_EQ(r.rect[2], 100);
    EXPECT_DOUBLE_EQ(r.rect[3], 200);
}

TEST(Destinations, Actions)
{
    auto doc = open_doc(dest_file());
    struct Case {
        const char* action;
        bool ok;
        const char* name;
        const char* refusal;
    };
    // A dictionary without /S is reported with the name "?", while a value that is no dictionary
    // leaves the name empty and gets a refusal of its own.
    const Case cases[] = {
        {"<< /S /GoTo /D [4 0 R /Fit] >>", true, "GoTo", ""},
        {"<< /S /URI /URI (http://x) >>", false, "URI",
         "this bookmark's action is /URI, which does not navigate inside this document"},
        {"<< /D [4 0 R /Fit] >>", false, "?", "this bookmark's action is /?, which does not navigate inside this document"},
        {"[/GoTo]", false, "", "the bookmark's /A is not an action dictionary"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        std::string name;
        pdfo::Dest d = pdfo::read_link_destination(*doc, parse(*doc, c.action), true, &name);
        EXPECT_EQ(d.ok, c.ok);
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(d.refusal, c.refusal);
    }
}

TEST(Destinations, ItemDestinations)
{
    auto doc = open_doc(dest_file());
    // With both entries present /Dest wins: the page comes from it, and the action name stays
    // empty although /A holds a /URI action.
    pdfo::Item both;
    both.dictionary = parse(*doc, "<< /Title (t) /Dest [4 0 R /Fit] /A << /S /URI >> >>");
    std::string action;
    pdfo::PageIndex index(*doc);
    pdfo::Dest d = pdfo::item_destination(index, both, action);
    EXPECT_TRUE(d.ok);
    EXPECT_EQ(d.page, 1);
    EXPECT_EQ(action, "");
    // A default item has neither a dictionary nor the added flag, and must give a refusal.
    pdfo::Item bare;
    EXPECT_EQ(pdfo::item_destination(index, bare, action).refusal, "this bookmark has no destination");

    // An item made in the editor has no PDF dictionary; its destination is read from its own
    // fields, where row picks the page.
    pdfo::Item added;
    added.added = true;
    added.row = 1;
    added.has_y = true;
    added.y = 500;
    EXPECT_TRUE(pdfo::item_destination(index, added, action).ok);
    // The deletion is set up by hand in its two places, the row's flag and the page order, which
    // now lists rows 0 and 2 only.
    doc->rows[1].deleted = true;
    doc->page_order = {0, 2};
    // The first index was built before the page went, so the check after it needs a new one.
    pdfo::PageIndex after(*doc);
    EXPECT_EQ(pdfo::item_destination(after, added, action).refusal,
              "this bookmark's page is no longer in the document");
}

TEST(Destinations, NameTreesAreWalkedOnceANode)
{
    // Forty levels whose /Kids name the next node twice: read once a node,
    // the walk is linear, not 2^40 visits.
    std::vector<std::string> more;
    // Numbering starts right after the seven fixed objects. Node i is object 8 + i and names
    // object 9 + i twice, so the last of the forty, object 47, leads to the leaf, object 48.
    const int first = 8, levels = 40;
    for (int i = 0; i < levels; ++i) {
        const std::string next = std::to_string(first + i + 1) + " 0 R";
        more.push_back("<< /Kids [" + next + " " + next + "] >>");
    }
    more.push_back("<< /Names [(deep) [3 0 R /Fit]] >>");
    std::string file = dest_file(more);
    const std::string old_root = "/Names << /Dests 6 0 R >>";
    // Only one digit differs, so the text keeps its length and the byte offsets in the finished
    // file still hold.
    file.replace(file.find(old_root), old_root.size(), "/Names << /Dests 8 0 R >>");
    auto doc = open_doc(file);
    pdfo::PageIndex index(*doc);
    QPDFObjectHandle found;
    ASSERT_TRUE(pdfo::lookup_named_dest(index, "deep", found));
    EXPECT_EQ(index.names.size(), 1u);
    // Forty inner nodes and the leaf make 41 visits, one for each object from 8 to 48.
    EXPECT_EQ(index.names_visited.size(), static_cast<size_t>(levels + 1));
}

TEST(Destinations, WriteTheView)
{
    auto doc = open_doc(dest_file());
    struct Case {
        int32_t row;
        int32_t mode;
        bool has_x, has_y, has_zoom;
        double x, y, zoom;
        bool ok;
        const char* text;
    };
    // These rows run the conversion backwards: display y 92 on the first page gives 792 - 92 =
    // 700, and display x 480 on the turned page gives 480 + 20 = 500 for /FitH. An absent
    // coordinate or zoom is written as null. /FitR is refused even with a position, and so is row
    // 9, which no page has.
    const Case cases[] = {
        {0, pdfo::XYZ, true, true, false, 72, 92, 0, true, "/XYZ 72 700 null"},
        {0, pdfo::XYZ, false, true, true, 0, 92, 2, true, "/XYZ null 700 2"},
        {1, pdfo::FitH, true, false, false, 480, 0, 0, true, "/FitH 500"},
        {0, pdfo::FitV, true, false, false, 36, 0, 0, true, "/FitV 36"},
        {0, pdfo::Fit, false, false, false, 0, 0, 0, true, "/Fit"},
        {0, pdfo::FitB, false, false, false, 0, 0, 0, true, "/FitB"},
        {0, pdfo::FitR, true, true, false, 1, 1, 0, false, ""},
        {9, pdfo::XYZ, true, true, false, 1, 1, 0, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.row) + " " + pdfo::dest_mode_name(c.mode));
        // Starting from junk shows that the text is replaced on success and emptied on refusal.
        std::string out = "junk";
        EXPECT_EQ(pdfo::write_destination(*doc, c.row, c.mode, c.has_x, c.has_y, c.has_zoom, out, c.x, c.y, c.zoom),
                  c.ok);
        EXPECT_EQ(out, c.text);
    }
}

}  // namespace
