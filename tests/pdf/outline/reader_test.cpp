// The outline walk and its limits, the snapshot and its JSON.
#include "pdf/outline/reader.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pdf/core/doc.h"
#include "pdf/pdf_test_util.h"

namespace {

// One page (object 3); /Outlines is object 4; `items` are objects 5, 6, ...
std::unique_ptr<pdfm::Doc> outline_doc(const std::string& outlines, const std::vector<std::string>& items)
{
    // The outline root must stay fourth, since the catalog names it as 4 0 R; the items then begin
    // at object 5.
    std::vector<std::string> objs = {
        "<< /Type /Catalog /Pages 2 0 R /Outlines 4 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
        outlines,
    };
    objs.insert(objs.end(), items.begin(), items.end());
    auto doc = std::make_unique<pdfm::Doc>();
    EXPECT_TRUE(pdfm::Doc::open(*doc, pdftest::raw_pdf(objs), "").ok);
    return doc;
}

TEST(OutlineReader, TitlesOpenFlagsAndDestinations)
{
    // The items are objects 5 to 8. The three roots are 5, 6 and 7, linked by /Next, and 8 is the
    // kid of 5, so it is read second and gets id 1.
    auto doc = outline_doc("<< /First 5 0 R >>",
                           {
                               "<< /Title <FEFF00C9> /Count -3 /First 8 0 R /Next 6 0 R /Dest [3 0 R /XYZ 72 700 2] >>",
                               "<< /Title /Name /Count 2.5 /Next 7 0 R /A << /S /URI /URI (x) >> >>",
                               "<< /Title (a\x01\"b) /Count 0 >>",
                               "<< /Title (kid) /Dest [3 0 R /FitR 0 0 10 10] >>",
                           });
    pdfo::Snapshot snap = pdfo::snapshot(*doc);
    EXPECT_TRUE(snap.present);
    EXPECT_FALSE(snap.truncated);
    EXPECT_EQ(snap.count, 4);
    ASSERT_EQ(snap.roots.size(), 3u);
    // The title is UTF-16 with a byte order mark and comes out as UTF-8.
    EXPECT_EQ(snap.roots[0].title, "\xC3\x89");
    // Only the negative /Count closes an item. The fractional one, the zero and the missing one of
    // the kid all leave it open.
    EXPECT_FALSE(snap.roots[0].open);
    EXPECT_TRUE(snap.roots[1].open);
    // A title that is a name and not a string reads as empty, and the item itself is kept.
    EXPECT_EQ(snap.roots[1].title, "");
    // Both heights are turned to display space: 792 - 700 = 92 for the /XYZ view, and 792 - 10 =
    // 782 for the top of the rectangle. Keys that don't apply are left out, so a refused item has
    // no page or mode, and the action shows only where there is one.
    EXPECT_EQ(pdfo::snapshot_json(snap),
              "{\"present\":true,\"truncated\":false,\"count\":4,\"roots\":["
              "{\"id\":0,\"title\":\"\xC3\x89\",\"open\":false,\"ok\":true,\"page\":0,\"mode\":\"XYZ\",\"x\":72,"
              "\"y\":92,\"zoom\":2,\"kids\":[{\"id\":1,\"title\":\"kid\",\"open\":true,\"ok\":true,\"page\":0,"
              "\"mode\":\"FitR\",\"rect\":[0,782,10,10]}]},"
              "{\"id\":2,\"title\":\"\",\"open\":true,\"action\":\"URI\",\"ok\":false,\"refusal\":\"this bookmark's "
              "action is /URI, which does not navigate inside this document\"},"
              "{\"id\":3,\"title\":\"a\\u0001\\\"b\",\"open\":true,\"ok\":false,\"refusal\":\"this bookmark has no "
              "destination\"}]}");
}

TEST(OutlineReader, LoopsAndSharedItemsStopWithANote)
{
    // 5 -> 6 -> 5 (a /Next loop); 7 is the /First of both 5 and 6.
    auto doc = outline_doc("<< /First 5 0 R >>", {
                                                     "<< /Title (a) /Next 6 0 R /First 7 0 R >>",
                                                     "<< /Title (b) /Next 5 0 R /First 7 0 R >>",
                                                     "<< /Title (shared) >>",
                                                 });
    // Loads the outline directly, so that the items and notes can be checked without a snapshot
    // between.
    pdfo::load_outline(*doc);
    const pdfo::Outline& o = doc->outline;
    EXPECT_TRUE(o.truncated);
    EXPECT_EQ(o.items.size(), 3u);
    // Two notes for two repeats: object 7 met again under 6, and object 5 met again after 6. The
    // three objects themselves are each read once.
    EXPECT_EQ(o.notes, (std::vector<std::string>(2, "the outline tree links back on itself — the walk stopped there")));
}

TEST(OutlineReader, DeepNestingIsCutAt64Levels)
{
    std::vector<std::string> items;
    // One level more than the limit, so exactly the last item is lost.
    const int levels = 65;
    // Item i is object 5 + i and its kid is object 6 + i; the last item gets no /First, which ends
    // the chain.
    for (int i = 0; i < levels; ++i)
        items.push_back("<< /Title (" + std::to_string(i) + ")" +
                        (i + 1 < levels ? " /First " + std::to_string(6 + i) + " 0 R" : std::string()) + " >>");
    auto doc = outline_doc("<< /First 5 0 R >>", items);
    pdfo::Snapshot snap = pdfo::snapshot(*doc);
    EXPECT_TRUE(snap.truncated);
    EXPECT_EQ(snap.count, 64);
    ASSERT_EQ(snap.notes.size(), 1u);
    EXPECT_EQ(snap.notes[0], "outline nesting deeper than 64 levels — the rest of that branch was not read");
}

TEST(OutlineReader, DeletedRootsAndEmptyOutlines)
{
    auto doc = outline_doc("<< /First 5 0 R >>", {"<< /Title (only) >>"});
    pdfo::load_outline(*doc);
    // Items exist only once the outline is loaded, so the flag is set after that. The snapshot
    // must work from these loaded items, as reading the file again would bring the bookmark back.
    doc->outline.items[0].deleted = true;
    EXPECT_EQ(pdfo::snapshot_json(pdfo::snapshot(*doc)), "{\"present\":false,\"truncated\":false,\"count\":0,\"roots\":[]}");
    auto none = outline_doc("(not a dictionary)", {});
    EXPECT_EQ(pdfo::snapshot_json(pdfo::snapshot(*none)), "{\"present\":false,\"truncated\":false,\"count\":0,\"roots\":[]}");
    // The loaded mark says that the reading was done, even when /Outlines is no dictionary and
    // gave no items.
    EXPECT_TRUE(none->outline.loaded);
}

TEST(OutlineReader, JsonTextsStayValidUtf8)
{
    struct Case {
        std::string in;
        std::string out;
    };
    // EF BF BD is the replacement character, put in for each byte that can't be part of valid
    // UTF-8. E9 announces a longer sequence that "t" doesn't continue, so only E9 is replaced and
    // "t" survives; the three surrogate bytes give three replacements. The literal before "b" is
    // split because b is a hex digit and would join the escape.
    const Case cases[] = {
        {"plain", "\"plain\""},
        {"tab\there\n", "\"tab\\there\\n\""},
        {"\xC3\xA9\xE2\x82\xAC", "\"\xC3\xA9\xE2\x82\xAC\""},
        {"a\xFF" "b", "\"a\xEF\xBF\xBD" "b\""},
        {"\xC3", "\"\xEF\xBF\xBD\""},
        {"\xE9t\xE9", "\"\xEF\xBF\xBDt\xEF\xBF\xBD\""},  // Latin-1 bytes
        {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // a surrogate
    };
    for (const Case& c : cases) {
        // Prints the bytes in escaped form, as some inputs aren't valid text.
        SCOPED_TRACE(::testing::PrintToString(c.in));
        std::string out;
        pdfo::json_escape(c.in, out);
        EXPECT_EQ(out, c.out);
    }
}

}  // namespace
