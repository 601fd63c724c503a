// The tag tree snapshot and its JSON: catalog flags, elements and leaves,
// role mapping, pages, and the bounds on damaged trees.
#include "pdf/structure/tag_tree.h"

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pdf/core/doc.h"
#include "pdf/pages/page_ops.h"
#include "pdf/pdf_test_util.h"
#include "pdf/structure/structure_test_util.h"

namespace {

using structtest::open_doc;
using structtest::tagged_file;

TEST(TagTree, ReadsFlagsElementsAndLeavesIntoJson)
{
    auto doc = open_doc(tagged_file());
    pdfa::TagTree tree = pdfa::read_tag_tree(*doc);
    // The whole string is compared, so key order and left-out keys count as well: a value the PDF
    // does not state, such as /Alt on 7 0, gets no key. The count covers elements 6, 7 and 8; the
    // three leaves are two marked-content ids and one object. The bare 0 in /K becomes mcid 0, and
    // leaves without a /Pg show their element's page. "mappedType" appears only for Heading,
    // because the role map has no entry for Document or Figure.
    EXPECT_EQ(pdfa::tag_tree_json(tree),
              "{\"present\":true,\"hasMarked\":true,\"marked\":true,\"lang\":\"en-GB\","
              "\"hasDisplayDocTitle\":true,\"displayDocTitle\":false,\"truncated\":false,\"count\":3,\"leaves\":3,"
              "\"roots\":[{\"kind\":\"element\",\"id\":\"6 0\",\"type\":\"Document\",\"kids\":["
              "{\"kind\":\"element\",\"id\":\"7 0\",\"type\":\"Heading\",\"mappedType\":\"H1\",\"title\":\"Intro\","
              "\"lang\":\"fr\",\"expansion\":\"ex\",\"page\":0,\"kids\":[{\"kind\":\"content\",\"page\":0,\"mcid\":0},"
              "{\"kind\":\"content\",\"page\":0,\"mcid\":1}]},"
              "{\"kind\":\"element\",\"id\":\"8 0\",\"type\":\"Figure\",\"alt\":\"A \\\"chart\\\"\",\"page\":0,"
              "\"kids\":[{\"kind\":\"object\",\"page\":0,\"object\":\"9 0\"}]}]}]}");
    EXPECT_TRUE(tree.notes.empty());
}

TEST(TagTree, CatalogFlagsWithoutATree)
{
    // Without a /StructTreeRoot the language and title flag must still be read from the catalog,
    // and the missing tree is not reported as damage.
    auto doc = open_doc(pdftest::raw_pdf({
        "<< /Type /Catalog /Pages 2 0 R /MarkInfo << /Marked /true >> /Lang <FEFF00E9> "
        "/ViewerPreferences << /DisplayDocTitle true >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
    }));
    pdfa::TagTree tree = pdfa::read_tag_tree(*doc);
    EXPECT_FALSE(tree.present);
    EXPECT_FALSE(tree.hasMarked);  // a name, not a boolean
    // <FEFF00E9> is UTF-16 with a byte order mark; U+00E9 comes out as C3 A9 in UTF-8.
    EXPECT_EQ(tree.lang, "\xC3\xA9");
    EXPECT_TRUE(tree.hasDisplayDocTitle);
    EXPECT_TRUE(tree.displayDocTitle);
    EXPECT_TRUE(tree.roots.empty());
    EXPECT_TRUE(tree.notes.empty());
}

TEST(TagTree, DamagedTreesAreBoundedAndNoted)
{
    struct Case {
        const char* what;
        std::vector<std::string> elements;  // objects 5, 6, ...; the tree's /K is 5 0 R
        int32_t count;
        bool truncated;
        const char* note;
    };
    // A chain of 131 elements, each the only kid of the one before.
    std::vector<std::string> chain;
    // Entry i becomes object 5 + i and points at object 6 + i, so i = 0 names 6 0 R and i = 129
    // names 135 0 R. The last entry, object 135, holds content id 0 instead of a further element.
    for (int i = 0; i < 131; ++i)
        chain.push_back("<< /S /Div /K " + (i < 130 ? std::to_string(6 + i) + " 0 R" : std::string("0")) + " >>");
    // In the first case 5 leads to 6 and back to 5, so two elements are counted and the second
    // visit is cut. The chain stops at 129: the top element plus 128 levels below it. Strings,
    // names, reals and booleans under /K are dropped without a note and without marking the tree
    // truncated.
    const Case cases[] = {
        {"a kid naming its ancestor",
         {"<< /S /Sect /K [6 0 R] >>", "<< /S /P /K [5 0 R 7] >>"},
         2, true, "structure element 5 0 appears twice in the tag tree — the second reference was not followed"},
        {"a deep chain", chain, 129, true, "the tag tree is deeper than 128 levels — it was read only this far"},
        {"a role-map cycle and stray values",
         {"<< /S /Loop1 /K [(text) /Name 1.5 true] >>"}, 1, false, ""},
        {"nothing under /K", {"null"}, 0, false, "this document has a /StructTreeRoot with nothing under its /K"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case gets the looping role map, but only the element of type Loop1 looks anything
        // up in it.
        auto doc = open_doc(structtest::tree_file(c.elements, "/RoleMap << /Loop1 /Loop2 /Loop2 /Loop1 >>"));
        pdfa::TagTree tree = pdfa::read_tag_tree(*doc);
        EXPECT_TRUE(tree.present);
        EXPECT_EQ(tree.count, c.count);
        EXPECT_EQ(tree.truncated, c.truncated);
        if (*c.note) {
            // This has to be an ASSERT: reading notes[0] below needs the vector to hold an entry.
            ASSERT_EQ(tree.notes.size(), 1u);
            EXPECT_EQ(tree.notes[0], c.note);
        } else {
            EXPECT_TRUE(tree.notes.empty());
        }
        // A count of 1 singles out the role-map case. Another case with that count would run into
        // these checks as well.
        if (tree.count == 1) {
            EXPECT_EQ(tree.roots.at(0).type, "Loop1");
            EXPECT_EQ(tree.roots.at(0).mappedType, "");  // 16 steps end back at Loop1
            EXPECT_TRUE(tree.roots.at(0).kids.empty());
        }
    }
}

TEST(TagTree, JsonStaysValidUtf8)
{
    // #FF in a name is the raw byte FF, which is never valid UTF-8, so the JSON must carry U+FFFD
    // (EF BF BD) instead. The octal \351 is E9, an e with an acute accent, which becomes C3 A9.
    auto doc = open_doc(structtest::tree_file({"<< /S /A#FF /T (caf\\351) /K [] >>"}, ""));
    const std::string json = pdfa::tag_tree_json(pdfa::read_tag_tree(*doc));
    EXPECT_NE(json.find("\"type\":\"A\xEF\xBF\xBD\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"title\":\"caf\xC3\xA9\""), std::string::npos) << json;
}

TEST(TagTree, ElementIdsOnlyForIndirectElements)
{
    // There are three elements: object 5, one written directly inside its /K, and object 6. The
    // direct one has no object number and so no id an edit could name. Finding 6 0 shows that kids
    // are searched too.
    auto doc = open_doc(structtest::tree_file({"<< /S /Sect /K [<< /S /P /K 0 >> 6 0 R] >>", "<< /S /Span >>"}, ""));
    std::set<std::string> ids;
    pdfa::collect_element_ids(pdfa::read_tag_tree(*doc).roots, ids);
    EXPECT_EQ(ids, (std::set<std::string>{"5 0", "6 0"}));
}

TEST(TagTree, EmptyAltControlBytesAndPagesAfterADeletion)
{
    // Two pages; the element names the second. A leaf at the top has no page.
    auto doc = open_doc(pdftest::raw_pdf({
        "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 5 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
        "<< /Type /StructTreeRoot /K [6 0 R << /Type /MCR /MCID 4 >>] >>",
        "<< /S /A#01 /Alt () /Pg 4 0 R /K [<< /Type /MCR /MCID 0 >>] >>",
    }));
    std::string json = pdfa::tag_tree_json(pdfa::read_tag_tree(*doc));
    EXPECT_NE(json.find("\"roots\":[{\"kind\":\"element\",\"id\":\"6 0\",\"type\":\"A\\u0001\",\"alt\":\"\","
                        "\"page\":1,\"kids\":[{\"kind\":\"content\",\"page\":1,\"mcid\":0}]},"
                        "{\"kind\":\"content\",\"mcid\":4}]"),
              std::string::npos)
        << json;
    // With the first page deleted, the second is page 0.
    ASSERT_TRUE(pdfm::page_delete(*doc, {0}).ok);
    // Page numbers come from the current page order at each read, so a tree read before the
    // deletion would still say 1.
    EXPECT_EQ(pdfa::read_tag_tree(*doc).roots.at(0).page, 0);
}

}  // namespace
