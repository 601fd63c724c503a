// Bookmarks and the tagged structure through the model: snapshots, edits as
// steps that move their own revision, refusals that leave the document.
#include <gtest/gtest.h>

#include <cmath>

#include <nlohmann/json.hpp>

#include "models/pdf/model_test_util.h"
#include "pdf/pdf_test_util.h"

namespace {

// Three pages (3, 4, 5); an outline (6) of "Three" (page 3, XYZ), "One"
// (page 1, no view), "Web" (a URI action) and "Again" (page 3).
std::string outline_model_pdf(bool with_outline) {
  // Objects are numbered by their place in this list, starting at 1, so inserting one means
  // renumbering the references. Without the outline only the catalog's /Outlines entry goes;
  // objects 6 to 10 stay in the file, but nothing in the catalog leads to them.
  std::vector<std::string> objs = {
      std::string("<< /Type /Catalog /Pages 2 0 R ") + (with_outline ? "/Outlines 6 0 R " : "") + ">>",
      "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
      "<< /Type /Outlines /First 7 0 R /Last 10 0 R /Count 4 >>",
      "<< /Title (Three) /Parent 6 0 R /Next 8 0 R /Dest [5 0 R /XYZ 10 700 2] >>",
      "<< /Title (One) /Parent 6 0 R /Prev 7 0 R /Next 9 0 R /Dest [3 0 R] >>",
      "<< /Title (Web) /Parent 6 0 R /Prev 8 0 R /Next 10 0 R /A << /S /URI /URI (http://example.com/) >> >>",
      "<< /Title (Again) /Parent 6 0 R /Prev 9 0 R /Dest [5 0 R /Fit] >>",
  };
  return pdftest::raw_pdf(objs);
}

// Three pages; a structure tree (6) with a Document element (7) holding a
// custom-typed element mapped to P (8, on page 3, /Alt empty) and one whose
// type maps to itself (9).
std::string struct_model_pdf() {
  // Numbered by position as above. The empty /Alt and the type mapped to itself are edge cases:
  // the first must be reported as an empty text, the second as no mapping at all.
  return pdftest::raw_pdf({
      "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 6 0 R /MarkInfo << /Marked true >> /Lang (en-US) >>",
      "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
      "<< /Type /StructTreeRoot /K [7 0 R] /RoleMap << /Custom /P /Self /Self >> >>",
      "<< /Type /StructElem /S /Document /P 6 0 R /K [8 0 R 9 0 R] >>",
      "<< /Type /StructElem /S /Custom /P 7 0 R /Pg 5 0 R /K 0 /Alt () >>",
      "<< /Type /StructElem /S /Self /P 7 0 R >>",
  });
}

// Searches depth first and returns the first match, so a title that occurs twice yields the
// earlier node. Returns -1 when nothing matches; 0 counts as a valid id, hence the test for >= 0
// on the way back up.
int32_t outline_id_of(const nlohmann::json& nodes, const std::string& title) {
  for (const auto& n : nodes) {
    if (n["title"] == title) return n["id"];
    if (n.contains("kids"))
      if (int32_t id = outline_id_of(n["kids"], title); id >= 0) return id;
  }
  return -1;
}

}  // namespace

TEST(PdfModelBookmarks, SnapshotAndDestinationPages) {
  auto plain = modeltest::open(outline_model_pdf(false));
  ASSERT_TRUE(plain);
  // Compared as text, so the order of the keys and the lack of spaces count here. The other checks
  // parse the JSON first.
  EXPECT_EQ(plain->outlineTreeJSON(), R"({"present":false,"truncated":false,"count":0,"roots":[]})");
  EXPECT_TRUE(plain->bookmarkDestinationPages().empty());

  auto model = modeltest::open(outline_model_pdf(true));
  ASSERT_TRUE(model);
  const nlohmann::json tree = nlohmann::json::parse(model->outlineTreeJSON());
  EXPECT_EQ(tree["count"], 4);
  const auto& roots = tree["roots"];
  ASSERT_EQ(roots.size(), 4u) << tree;
  // Pages are reported as indexes from 0: the destination names object 5, the third page, which is
  // index 2.
  EXPECT_EQ(roots[0]["page"], 2);
  EXPECT_EQ(roots[0]["mode"], "XYZ");
  EXPECT_EQ(roots[0]["zoom"], 2);
  EXPECT_EQ(roots[1]["ok"], true);
  EXPECT_EQ(roots[1]["page"], 0);
  // A destination without a view leaves these keys out instead of writing zeros, so a reader has
  // to test for them first.
  for (const char* view : {"mode", "x", "y", "zoom"}) EXPECT_FALSE(roots[1].contains(view)) << view;
  EXPECT_EQ(roots[2]["action"], "URI");
  EXPECT_EQ(roots[2]["ok"], false);
  EXPECT_TRUE(roots[2].contains("refusal"));
  // Sorted and without repeats: "Three" and "Again" both lead to index 2, "One" to 0, and "Web"
  // adds nothing because it leads to no page.
  EXPECT_EQ(model->bookmarkDestinationPages(), (std::vector<int64_t>{0, 2}));
}

TEST(PdfModelBookmarks, EditsAreStepsOrRefusals) {
  auto model = modeltest::open(outline_model_pdf(true));
  ASSERT_TRUE(model);
  std::vector<std::string> told;
  // Collects the label of every reported change, which lets the test show that refused edits
  // report none.
  model->onModelChanged = [&](const std::string& label, bool) { told.push_back(label); };
  // Takes a new snapshot on every call, so that each check sees the outline after the latest edit.
  auto tree = [&] { return nlohmann::json::parse(model->outlineTreeJSON())["roots"]; };
  const int32_t one = outline_id_of(tree(), "One");
  const int64_t content = model->contentRevision();
  EXPECT_EQ(model->outlineRevision(), 1);

  // Added after "One" on page 2 with a zoom of 0 and no x: only y is kept.
  const int64_t added = model->bookmarkAddWithTitle("New", -1, one, 1, std::nan(""), 100, 0);
  ASSERT_GE(added, 0);
  EXPECT_EQ(model->outlineRevision(), 2);
  EXPECT_EQ(model->contentRevision(), content) << "no page is projected again";
  nlohmann::json roots = tree();
  ASSERT_EQ(roots.size(), 5u);
  EXPECT_EQ(roots[2]["title"], "New");
  EXPECT_EQ(roots[2]["id"], added);
  EXPECT_EQ(roots[2]["page"], 1);
  EXPECT_FALSE(roots[2].contains("x"));
  EXPECT_FALSE(roots[2].contains("zoom"));
  EXPECT_EQ(model->bookmarkDestinationPages(), (std::vector<int64_t>{0, 1, 2}));

  // Refusals and preconditions leave the revision and the callback alone.
  EXPECT_EQ(model->bookmarkAddWithTitle("", -1, -1, 0, 0, 0, 0), -1);
  EXPECT_EQ(model->bookmarkAddWithTitle("Far", -1, -1, 9, 0, 0, 0), -1);
  EXPECT_FALSE(model->bookmarkRenameNode(added, "New"));
  EXPECT_FALSE(model->bookmarkDeleteNodes({}));
  EXPECT_FALSE(model->bookmarkMoveNode(added, added, -1));
  EXPECT_EQ(model->outlineRevision(), 2);
  EXPECT_EQ(told, std::vector<std::string>{"Add Bookmark"});

  ASSERT_TRUE(model->bookmarkRenameNode(added, "Renamed"));
  // With -1 for both parent and sibling the node goes first at the top level, ahead of "Three".
  ASSERT_TRUE(model->bookmarkMoveNode(added, -1, -1));
  EXPECT_EQ(tree()[0]["title"], "Renamed");
  // Both nodes go in one step, so five roots become three while the revision rises by one: add 2,
  // rename 3, move 4, delete 5.
  ASSERT_TRUE(model->bookmarkDeleteNodes({added, one}));
  EXPECT_EQ(tree().size(), 3u);
  EXPECT_EQ(model->outlineRevision(), 5);

  // Undo moves the revision and brings the bookmarks back.
  ASSERT_TRUE(model->undo());
  // Undo counts up to 6 and doesn't return to 4. A reader that compares revisions therefore
  // notices the undo as a change too. One undo restores both deleted bookmarks.
  EXPECT_EQ(model->outlineRevision(), 6);
  EXPECT_EQ(tree().size(), 5u);
  EXPECT_EQ(model->contentRevision(), content);
}

TEST(PdfModelStructure, SnapshotAndEdits) {
  auto plain = modeltest::open(outline_model_pdf(false));
  ASSERT_TRUE(plain);
  const nlohmann::json none = nlohmann::json::parse(plain->structTreeJSON());
  EXPECT_EQ(none["present"], false);
  EXPECT_EQ(none["count"], 0);
  EXPECT_EQ(none["lang"], "");
  EXPECT_EQ(none["roots"], nlohmann::json::array());

  auto model = modeltest::open(struct_model_pdf());
  ASSERT_TRUE(model);
  // Reads the snapshot again on each call and picks the Document element's first child, object 8.
  // `tree` below is a single copy and doesn't follow later edits.
  auto custom = [&] { return nlohmann::json::parse(model->structTreeJSON())["roots"][0]["kids"][0]; };
  const nlohmann::json tree = nlohmann::json::parse(model->structTreeJSON());
  EXPECT_EQ(tree["present"], true);
  EXPECT_EQ(tree["marked"], true);
  EXPECT_EQ(tree["lang"], "en-US");
  const nlohmann::json element = custom();
  // The id is the object number and generation, and it is what setAltText takes to find the
  // element.
  EXPECT_EQ(element["id"], "8 0");
  EXPECT_EQ(element["type"], "Custom");
  EXPECT_EQ(element["mappedType"], "P");
  EXPECT_EQ(element["alt"], "");
  // /Pg names object 5, the third page, so the index is 2.
  EXPECT_EQ(element["page"], 2);
  EXPECT_FALSE(tree["roots"][0]["kids"][1].contains("mappedType"));
  EXPECT_EQ(model->structTreeRevision(), 1);
  EXPECT_FALSE(model->lastStructTreeError());

  ASSERT_TRUE(model->setAltText("A chart", "8 0"));
  EXPECT_EQ(custom()["alt"], "A chart");
  // The same text a second time is refused with a message and makes no step, so the revision stays
  // at 2.
  EXPECT_FALSE(model->setAltText("A chart", "8 0"));
  EXPECT_EQ(model->lastStructTreeError(), std::optional<std::string>("The text is unchanged."));
  EXPECT_EQ(model->structTreeRevision(), 2);

  // A refused language keeps the quoted tag first and gains a full stop.
  EXPECT_FALSE(model->setDocumentLanguage("en US"));
  const std::string error = model->lastStructTreeError().value_or("");
  EXPECT_EQ(error.front(), '"') << error;
  EXPECT_EQ(error.back(), '.') << error;

  ASSERT_TRUE(model->setDisplayDocTitle(true));
  EXPECT_FALSE(model->lastStructTreeError()) << "a successful edit clears the refusal";
  EXPECT_EQ(model->structTreeRevision(), 3);

  // Undo is a structure step: the revision moves, the old text is back.
  ASSERT_TRUE(model->undo());
  ASSERT_TRUE(model->undo());
  EXPECT_EQ(model->structTreeRevision(), 5);
  EXPECT_EQ(custom()["alt"], "");

  // An empty element id returns false without setting an error, unlike the refusals above, so a
  // false result doesn't always come with a message.
  EXPECT_FALSE(model->setAltText("x", ""));
  EXPECT_FALSE(model->lastStructTreeError()) << "no call without an element";
}
