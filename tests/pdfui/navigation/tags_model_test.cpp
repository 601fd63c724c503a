// The tags palette's model without its widgets: the strict snapshot and its
// flattening, row labels, expansion and selection across reloads, the three
// edits on a real tagged document with the model's refusal kept, the edit
// fields' rules, and the rows', help and status texts.
#include <gtest/gtest.h>

#include "app/icons/icon_lookup.h"
#include "navigation_test_util.h"
#include "pdfui/tags/tags_model.h"

namespace {

using navtest::ModelDoc;

// The counts are written as given and not worked out from the roots, so a test that checks them
// must pass matching numbers. The extra text goes in before the roots and has to start with its
// own comma, as in ,"notes":["cut"].
std::string tg_tree(const std::string& roots, int count = 0, int leaves = 0, const std::string& extra = "") {
  return "{\"present\":true,\"hasMarked\":true,\"marked\":true,\"lang\":\"en\",\"hasDisplayDocTitle\":false,"
         "\"displayDocTitle\":false,\"truncated\":false,\"count\":" +
         std::to_string(count) + ",\"leaves\":" + std::to_string(leaves) + extra + ",\"roots\":[" + roots + "]}";
}
// An empty id leaves the key out, which makes an element without a handle, and empty kids leave
// out the array. As in tg_tree, extra keys bring their leading comma.
std::string tg_elem(const std::string& id, const std::string& type, const std::string& kids = "",
                    const std::string& extra = "") {
  std::string s = "{\"kind\":\"element\"";
  if (!id.empty()) s += ",\"id\":\"" + id + "\"";
  s += ",\"type\":\"" + type + "\"" + extra;
  if (!kids.empty()) s += ",\"kids\":[" + kids + "]";
  return s + "}";
}
std::string tg_content(int mcid) { return "{\"kind\":\"content\",\"page\":0,\"mcid\":" + std::to_string(mcid) + "}"; }

// Keeps the order it is given, so a comparison checks the sequence of the visible rows as well as
// which ones they are.
std::vector<int64_t> tg_ids(const std::vector<const VXMTagRow*>& rows) {
  std::vector<int64_t> out;
  for (const VXMTagRow* r : rows) out.push_back(r->id);
  return out;
}

TEST(TagsModel, SnapshotsDecodeStrictlyAndFlattenIntoConsecutiveSubtrees) {
  struct Case {
    const char* what;
    std::string json;
    bool decodes;
  };
  // Optional keys may be null or absent, but a value of the wrong type fails the whole snapshot,
  // as does a missing or null kind. Whole numbers go by value: 3.0 passes as an mcid and 3.5 does
  // not.
  const Case cases[] = {
      {"no notes", tg_tree(""), true},
      {"notes", tg_tree("", 0, 0, ",\"notes\":[\"cut\"]"), true},
      {"empty object", "{}", false},
      {"no roots", "{\"present\":false,\"hasMarked\":false,\"marked\":false,\"lang\":\"\",\"hasDisplayDocTitle\":false,"
                   "\"displayDocTitle\":false,\"truncated\":false,\"count\":0,\"leaves\":0}",
       false},
      {"a node without kind", tg_tree("{\"type\":\"P\"}"), false},
      {"a page that is text", tg_tree("{\"kind\":\"content\",\"page\":\"1\"}"), false},
      {"lang that is a number", tg_tree(tg_elem("1 0", "P", "", ",\"lang\":3")), false},
      {"a null optional key", tg_tree(tg_elem("1 0", "P", "", ",\"title\":null")), true},
      {"a whole mcid written with a fraction part", tg_tree("{\"kind\":\"content\",\"page\":0,\"mcid\":3.0}"), true},
      {"a fractional mcid", tg_tree("{\"kind\":\"content\",\"page\":0,\"mcid\":3.5}"), false},
      {"a null kind", tg_tree("{\"kind\":null}"), false},
  };
  for (const Case& c : cases) EXPECT_EQ(vxmDecodeTagTree(c.json).has_value(), c.decodes) << c.what;

  // Rows are numbered depth first, parent before children: 0 Document, 1 Heading, 2 and 3 its
  // content, 4 Fig, 5 its object reference, 6 Span. The checks below rely on these numbers.
  VXMTagsVM vm;
  vm.applySnapshot(tg_tree(tg_elem("6 0", "Document",
                                   tg_elem("7 0", "Heading", tg_content(0) + "," + tg_content(1),
                                           ",\"mappedType\":\"H1\",\"title\":\"Intro\",\"page\":0") +
                                       "," + tg_elem("8 0", "Fig", "{\"kind\":\"object\",\"object\":\"9 0\"}",
                                                     ",\"mappedType\":\"Figure\",\"alt\":\"\"")) +
                               "," + tg_elem("", "Span", "", ",\"actualText\":\"x\",\"lang\":\"fr\""),
                           4, 3));
  ASSERT_EQ(vm.rows.size(), 7u);
  // The second root is 6 because the Document's subtree takes up 0 to 5. Ids and positions in the
  // rows are the same, so children and roots can be used as indexes.
  EXPECT_EQ(vm.roots, (std::vector<int64_t>{0, 6}));
  EXPECT_EQ(vm.rows[0].children, (std::vector<int64_t>{1, 4}));
  EXPECT_EQ(vm.rows[1].children, (std::vector<int64_t>{2, 3}));
  EXPECT_EQ(vm.rows[3].parent, 1);
  // Roots have depth 0, so content under the Heading, itself a child of the Document, is at 2.
  EXPECT_EQ(vm.rows[3].depth, 2);
  EXPECT_EQ(vm.rows[4].elem_id, "8 0");
  EXPECT_EQ(vm.rows[4].alt, std::optional<std::string>("")) << "a present empty alternate text stays present";
  EXPECT_FALSE(vm.rows[1].alt);
  EXPECT_EQ(vm.rows[6].elem_id, "");
  EXPECT_EQ(vm.rows[6].actual_text, std::optional<std::string>("x"));
  EXPECT_EQ(vm.rows[2].page, 0);
  // The Document was written without a page, which becomes -1, since 0 is the first page.
  EXPECT_EQ(vm.rows[0].page, -1);
  EXPECT_EQ(vm.rows[3].mcid, 1);
  EXPECT_EQ(vm.element_count, 4);
  EXPECT_EQ(vm.leaf_count, 3);
  EXPECT_EQ(vm.revision, 1);
  // An object without the required keys fails to decode. The old rows go, yet the revision stays
  // at 1, so it counts only the snapshots that were applied.
  vm.applySnapshot("{}");
  EXPECT_TRUE(vm.rows.empty());
  EXPECT_EQ(vm.revision, 1) << "a snapshot that fails raises nothing";
}

TEST(TagsModel, RowLabels) {
  struct Case {
    const char* kind;
    const char* type;
    const char* mapped;
    const char* title;
    int64_t mcid;
    const char* want;
  };
  // The arrow appears only when the mapped type is present and differs from the type: P mapped to
  // P is just "P". An mcid of -1 stands for none, and an object reference ignores its type.
  const Case cases[] = {
      {"content", "", "", "", -1, "content"},
      {"content", "", "", "", 7, "content 7"},
      {"object", "Link", "", "", -1, "object reference"},
      {"element", "", "", "", -1, "untyped"},
      {"element", "", "P", "", -1, "untyped \u2192 P"},
      {"element", "P", "P", "", -1, "P"},
      {"element", "Heading", "H1", "Intro", -1, "Heading \u2192 H1 \u00b7 Intro"},
      {"element", "Sect", "", "Part 2", -1, "Sect \u00b7 Part 2"},
  };
  for (const Case& c : cases) {
    VXMTagRow r;
    r.kind = c.kind, r.type = c.type, r.mapped_type = c.mapped, r.title = c.title, r.mcid = c.mcid;
    EXPECT_EQ(r.label(), c.want);
  }
}

TEST(TagsModel, ExpansionIsSeededOnceAndSelectionFollowsTheElement) {
  VXMTagsVM vm;
  const std::string tree =
      tg_elem("1 0", "Document", tg_elem("2 0", "Sect", tg_elem("3 0", "P", tg_content(0)) + "," + tg_content(1)));
  vm.applySnapshot(tg_tree(tree));
  // Rows 0 (Document) and 1 (Sect) are opened, which brings depth 2 into view. Row 2 (P) stays
  // closed, so its content, row 3, is missing from the visible rows while row 4, a child of Sect,
  // is there.
  EXPECT_EQ(vm.expanded, (std::set<int64_t>{0, 1})) << "the first three levels show";
  EXPECT_EQ(tg_ids(vm.visibleRows()), (std::vector<int64_t>{0, 1, 2, 4}));
  vm.collapseAll();
  vm.applySnapshot(tg_tree(tree));
  EXPECT_TRUE(vm.expanded.empty()) << "after Collapse All nothing opens again";
  vm.clear();
  vm.applySnapshot(tg_tree(tree));
  EXPECT_TRUE(vm.expanded.empty()) << "a clearing does not bring the first-load expansion back";
  vm.expandAll();
  // Rows 3 and 4 are content without children, so they are not added to the set.
  EXPECT_EQ(vm.expanded, (std::set<int64_t>{0, 1, 2}));
  // Ids past the new row count go; those in range stay, whatever they now are.
  vm.applySnapshot(tg_tree(tg_elem("1 0", "Document", tg_elem("3 0", "P", tg_content(0)))));
  // The new tree has just three rows: Document, P and its content. Row 2 was the P and is now the
  // content, but its id is still in range and stays in the set.
  EXPECT_EQ(vm.expanded, (std::set<int64_t>{0, 1, 2}));
  vm.applySnapshot(tg_tree(tg_elem("1 0", "Document")));
  EXPECT_EQ(vm.expanded, (std::set<int64_t>{0}));

  // The selected element is found again by its handle after it moved.
  vm.applySnapshot(tg_tree(tree));
  vm.select(vm.rows[2]);  // "3 0"
  // A new root in front moves every row down by one, so the element with handle "3 0" goes from
  // row 2 to row 3 and the selection has to follow it there.
  vm.applySnapshot(tg_tree(tg_elem("9 0", "Part") + "," + tree));
  EXPECT_EQ(vm.selected, 3);
  // A content row keeps its index while it is in range.
  vm.select(vm.rows[4]);
  // Content has no handle to search for. Row 4 was the P's content in the tree with the extra root
  // and is Sect's own content in this one, yet the selection stays at 4.
  vm.applySnapshot(tg_tree(tree));
  EXPECT_EQ(vm.selected, 4);
  // With one row left, index 4 is out of range, so the selection goes together with the remembered
  // handle.
  vm.applySnapshot(tg_tree(tg_elem("1 0", "Document")));
  EXPECT_FALSE(vm.selected);
  EXPECT_EQ(vm.selected_elem, "");
}

TEST(TagsModel, EditsGoToTheModelAndARefusalKeepsTheModelsReason) {
  ModelDoc d(navtest::taggedPdf());
  d.show("Tags");
  VXMTagsVM& vm = vxm::pdfui::tagsVM(d.ctl());
  // The snapshot is read in the background, so the rows and fields may be checked only once
  // loading has ended. Each reload fills the rows anew, and iterators taken before it must not be
  // used after it.
  auto reload = [&] {
    vm.refresh(false);
    ASSERT_TRUE(navtest::waitUntil([&] { return !vm.loading; }));
  };
  reload();
  ASSERT_TRUE(vm.present);
  EXPECT_TRUE(vm.marked);
  EXPECT_EQ(vm.lang, "en-GB");
  const auto figure = std::find_if(vm.rows.begin(), vm.rows.end(), [](const VXMTagRow& r) { return r.type == "Fig"; });
  ASSERT_NE(figure, vm.rows.end());
  EXPECT_EQ(figure->mapped_type, "Figure");
  EXPECT_EQ(vxmTagIconName(*figure), "photo");
  // The revision serves as the measure of what reached the document: an accepted edit raises it by
  // one, while one that is held back or refused leaves it alone.
  const int64_t structure = d.model->structTreeRevision();

  // Alternate text only on a selected element with a handle.
  vm.setAltText("nothing selected");
  const auto content = std::find_if(vm.rows.begin(), vm.rows.end(), [](const VXMTagRow& r) { return r.kind == "content"; });
  ASSERT_NE(content, vm.rows.end());
  vm.select(*content);
  vm.setAltText("on content");
  EXPECT_EQ(d.model->structTreeRevision(), structure) << "nothing reached the model";
  vm.select(*figure);
  // Copied out here because the iterator does not outlive the reload below.
  const int64_t figureRow = figure->id;
  vm.setAltText("A chart");
  EXPECT_EQ(d.model->structTreeRevision(), structure + 1);
  EXPECT_FALSE(vm.refusal);
  reload();
  EXPECT_EQ(vm.selected, figureRow);
  EXPECT_EQ(vm.selectedRow()->alt, std::optional<std::string>("A chart"));

  // The language: trimmed, not sent again unchanged, refused with the model's reason.
  vm.setDocumentLanguage("  en-GB\n");
  // Trimmed, the text equals the language already read, so no edit is sent and the revision stays
  // where the alternate text left it.
  EXPECT_EQ(d.model->structTreeRevision(), structure + 1);
  // Log lines are counted from this mark on, which keeps earlier output out of both counts below.
  const size_t mark = ctltest::logMark();
  vm.setDocumentLanguage("en us");
  ASSERT_TRUE(vm.refusal);
  EXPECT_FALSE(vm.refusal->empty());
  EXPECT_EQ(*vm.refusal, d.model->lastStructTreeError().value_or("")) << "the model's own sentence";
  EXPECT_EQ(ctltest::logLinesWith("Tags: " + *vm.refusal, mark), 1);
  EXPECT_EQ(d.model->structTreeRevision(), structure + 1) << "the document stays unchanged";
  vm.setDocumentLanguage(" de-CH ");
  EXPECT_FALSE(vm.refusal) << "a success clears the refusal";
  reload();
  EXPECT_EQ(vm.lang, "de-CH");

  // The display title, sent without comparing; refused when already so.
  EXPECT_FALSE(vm.has_display_doc_title);
  vm.setDisplayDocTitle(true);
  EXPECT_FALSE(vm.refusal);
  reload();
  EXPECT_TRUE(vm.display_doc_title);
  // The title already has this value, and the call is sent all the same; the refusal it earns
  // shows that the view model did not filter it out.
  vm.setDisplayDocTitle(true);
  EXPECT_TRUE(vm.refusal);
  vm.select(vm.rows[0]);
  EXPECT_FALSE(vm.refusal) << "selecting a row clears the refusal";

  // Selecting a row on a page shows that page; one without a page moves nothing.
  d.engine->moves.clear();
  vm.select(vm.rows[0]);  // the Document: no page
  vm.select(*std::find_if(vm.rows.begin(), vm.rows.end(), [](const VXMTagRow& r) { return r.type == "P"; }));
  // The condition holds at once, so this merely runs the queued main-queue turns in which a page
  // move may still be waiting.
  navtest::waitUntil([] { return true; });
  EXPECT_EQ(d.engine->moves, (std::vector<int64_t>{1}));
  // A row made by hand, as the two-page document has none like it. The engine records the request
  // but does not go to page 7, and the log names the page by its index from 0.
  VXMTagRow beyond;
  beyond.page = 7;
  vm.select(beyond);
  navtest::waitUntil([] { return true; });
  EXPECT_EQ(ctltest::logLinesWith("Tags: the engine did not handle goto page 7", mark), 1);
}

TEST(TagsModel, TheAlternateTextFieldsPendingEditSurvivesAReloadNotASelection) {
  VXMTagsVM vm;
  // The alternate text can be edited only with a PDF model behind the view model's document, so a
  // fake one is enough here; the last check takes it away again.
  ctltest::Fixture f;
  f.ctl->pdf_model = std::make_shared<ctltest::FakePdfModel>();
  vm.doc = f.ctl;
  const std::string tree = tg_elem("1 0", "Figure", "", ",\"alt\":\"Logo\"") + "," + tg_elem("2 0", "Figure") + "," +
                           tg_elem("", "P") + "," + tg_content(4);
  vm.applySnapshot(tg_tree(tree));
  VXMTagsEditFields fields;
  fields.seedDrafts(vm);
  EXPECT_FALSE(fields.canEditAlt(vm)) << "nothing selected";
  EXPECT_EQ(vxmTagsAltHelpText(vm.selectedRow()),
            "Select a tag. A Figure without alternative text is invisible to a screen reader.");
  vm.select(vm.rows[0]);
  // The drafts live apart from the view model and do not follow a selection by themselves:
  // seedDrafts has to be called after select before the fields show the new row's text.
  fields.seedDrafts(vm);
  EXPECT_EQ(fields.alt_draft, "Logo");
  EXPECT_TRUE(fields.canEditAlt(vm));
  EXPECT_FALSE(fields.canApplyAlt(vm)) << "unchanged";
  fields.alt_draft = "Logo of the firm";
  EXPECT_TRUE(fields.canApplyAlt(vm));
  // The same tree raises the revision without changing the selected element, so this is a plain
  // reload, and revisionChanged must leave the unsent draft alone.
  vm.applySnapshot(tg_tree(tree));
  fields.revisionChanged(vm);
  EXPECT_EQ(fields.alt_draft, "Logo of the firm") << "a pending edit survives a reload";
  vm.select(vm.rows[1]);
  fields.seedDrafts(vm);
  EXPECT_EQ(fields.alt_draft, "") << "another row replaces it";
  EXPECT_FALSE(fields.canApplyAlt(vm)) << "an absent text counts as empty";
  fields.alt_draft = "x";
  EXPECT_TRUE(fields.canApplyAlt(vm));
  fields.alt_draft = "";
  EXPECT_FALSE(fields.canApplyAlt(vm));
  EXPECT_EQ(vxmTagsAltHelpText(vm.selectedRow()), "Read out in place of the Figure. Empty removes it.");
  vm.select(vm.rows[2]);
  EXPECT_FALSE(fields.canEditAlt(vm)) << "an element without a handle";
  EXPECT_EQ(vxmTagsAltHelpText(vm.selectedRow()),
            "This element is written inside its parent and has no handle this app can address, so its alternative "
            "text is read-only.");
  vm.select(vm.rows[3]);
  EXPECT_FALSE(fields.canEditAlt(vm));
  EXPECT_EQ(vxmTagsAltHelpText(vm.selectedRow()),
            "This row is page content, not a structure element \u2014 alternative text lives on the element above it.");
  // The type is left empty, so the help text says "the element" where it would otherwise name the
  // type.
  VXMTagRow untyped;
  untyped.kind = "element", untyped.elem_id = "5 0";
  EXPECT_EQ(vxmTagsAltHelpText(&untyped), "Read out in place of the element. Empty removes it.");
  // Return with an unchanged text sends nothing and keeps the baseline.
  vm.select(vm.rows[0]);
  fields.seedDrafts(vm);
  // A value that matches neither the draft nor the row's text. Had submitAlt sent the draft,
  // "Logo", the baseline would no longer read "earlier".
  fields.alt_baseline = "earlier";
  fields.submitAlt(vm);
  EXPECT_EQ(fields.alt_baseline, "earlier");
  // Without a PDF model nothing is editable.
  f.ctl->pdf_model.reset();
  // Row 0 is still selected and has a handle, so the missing model is the sole reason for the
  // answer.
  EXPECT_FALSE(fields.canEditAlt(vm));
}

TEST(TagTexts, IconsTooltipsAndTheStatusLine) {
  struct Icon {
    const char* kind;
    const char* type;
    const char* mapped;
    const char* want;
  };
  // The mapped type decides when there is one: MyTable mapped to TBody gets the table picture.
  // Names are case-sensitive, so "figure" falls back to the tag, as does H7, and a content row
  // keeps its own picture whatever its type says.
  const Icon icons[] = {
      {"content", "Figure", "", "text.alignleft"}, {"object", "", "", "square.dashed"},
      {"element", "Fig", "Figure", "photo"},      {"element", "Figure", "", "photo"},
      {"element", "TH", "", "tablecells"},        {"element", "MyTable", "TBody", "tablecells"},
      {"element", "Lbl", "", "list.bullet"},      {"element", "H4", "", "textformat.size"},
      {"element", "H7", "", "tag"},               {"element", "Link", "", "link"},
      {"element", "Document", "", "doc.text"},    {"element", "Span", "", "tag"},
      {"element", "", "", "tag"},                 {"element", "figure", "", "tag"},
  };
  for (const Icon& c : icons) {
    VXMTagRow r;
    r.kind = c.kind, r.type = c.type, r.mapped_type = c.mapped;
    EXPECT_EQ(vxmTagIconName(r), c.want) << c.type << " / " << c.mapped;
    EXPECT_TRUE(vxm::icons::known(c.want)) << c.want << " has a picture";
  }
  for (const char* symbol : {"tag", "seal", "checkmark.seal.fill", "text.bubble"})
    EXPECT_TRUE(vxm::icons::known(symbol)) << symbol;

  VXMTagRow figure;
  // The stored page counts from 0 and the text from 1, so page 0 reads "page 1".
  figure.kind = "element", figure.type = "Figure", figure.page = 0, figure.alt = "Logo", figure.lang = "en";
  EXPECT_EQ(vxmTagHelpText(figure), "Figure \u2014 page 1 \u2014 alt: Logo \u2014 lang: en");
  VXMTagRow empty;
  // No page is set, so that part is left out. The alternate text is present but empty and is still
  // listed, which leaves two spaces after its colon.
  empty.kind = "element", empty.type = "P", empty.alt = "", empty.actual_text = "t";
  EXPECT_EQ(vxmTagHelpText(empty), "P \u2014 alt:  \u2014 actual text: t");

  struct Status {
    bool present, truncated;
    int64_t elements, leaves;
    const char* want;
  };
  // The cases are tried in order: a missing tree hides the counts, then a truncated one reports
  // only its tags. Otherwise the wording for both counts follows the number of tags, so 1 tag with
  // 4 items still reads "item(s)".
  const Status statuses[] = {
      {false, false, 3, 1, "No structure tree."},
      {true, true, 500, 9, "500 tags \u2014 the tree was read only this far."},
      {true, false, 1, 1, "1 tag, 1 content item(s)."},
      {true, false, 1, 4, "1 tag, 4 content item(s)."},
      {true, false, 3, 1, "3 tags, 1 content items."},
  };
  for (const Status& s : statuses) {
    VXMTagsVM vm;
    vm.present = s.present, vm.truncated = s.truncated, vm.element_count = s.elements, vm.leaf_count = s.leaves;
    EXPECT_EQ(vxmTagsStatusSummary(vm), s.want);
  }
  // One view model gains one flag at a time. With a tree but no has_marked, the file has said
  // nothing, which differs from a mark that is present and false.
  VXMTagsVM vm;
  EXPECT_EQ(vxmTaggedStatusText(vm), "Tagged: No");
  vm.present = true;
  EXPECT_EQ(vxmTaggedStatusText(vm), "Tagged: the file does not say");
  vm.has_marked = true;
  EXPECT_EQ(vxmTaggedStatusText(vm), "Tagged: No");
  vm.marked = true;
  EXPECT_EQ(vxmTaggedStatusText(vm), "Tagged: Yes");
}

}  // namespace
