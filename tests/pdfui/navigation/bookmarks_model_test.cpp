// The bookmarks palette's model without its widgets: the refresh rule, the
// strict snapshot and its flattening, expansion and selection across
// reloads, the bookmark standing for a page, the planned moves, the edits
// sent to a real PDF model, and the footer's and rows' texts.
#include <gtest/gtest.h>

#include "navigation_test_util.h"
#include "pdfui/bookmarks/bookmarks_model.h"

namespace {

using navtest::ModelDoc;

// An item of a snapshot: {"id","title","open","ok",...} with `extra` keys.
std::string bm_item(int id, const std::string& title, bool open, const std::string& extra = "",
                    const std::string& kids = "") {
  // The page is the id's last digit, so id 12 points at page 2. `extra` is appended as it stands
  // and must begin with a comma, and the title is not escaped, so it may hold no quotes or
  // backslashes.
  std::string s = "{\"id\":" + std::to_string(id) + ",\"title\":\"" + title + "\",\"open\":" +
                  (open ? "true" : "false") + ",\"ok\":true,\"page\":" + std::to_string(id % 10) + extra;
  // Without kids the key is left out altogether. `kids` is a list of items already joined by
  // commas, without the brackets.
  if (!kids.empty()) s += ",\"kids\":[" + kids + "]";
  return s + "}";
}
// `count` is written as given and is not derived from the roots. Many cases leave it at 0 while
// passing items, and the rows still come from the roots alone.
std::string bm_outline(const std::string& roots, int count = 0) {
  return "{\"present\":true,\"truncated\":false,\"count\":" + std::to_string(count) + ",\"roots\":[" + roots + "]}";
}

// Reduces rows to their ids, so that one comparison checks both which rows are visible and their
// order.
std::vector<int64_t> bm_ids(const std::vector<const VXMBookmarkRow*>& rows) {
  std::vector<int64_t> out;
  for (const VXMBookmarkRow* r : rows) out.push_back(r->id);
  return out;
}

TEST(BookmarksModel, RefreshReadsForTheActiveDocumentOnScreenWhenTheRevisionsMoved) {
  ModelDoc d(navtest::outlinePdf());
  VXMBookmarksVM& vm = vxm::pdfui::bookmarksVM(d.ctl());
  vm.refresh(false);
  // The revision still holding its starting value shows that no read was begun, which empty rows
  // alone would not prove.
  EXPECT_EQ(vm.loaded_revision, VXMBookmarksVM::kNeverRead) << "the palette is hidden";
  EXPECT_FALSE(vm.supported);
  d.show("Bookmarks");
  ctltest::Fixture other;
  d.palettes.palettes->setActiveDoc(other.ctl);
  vm.refresh(false);
  EXPECT_EQ(vm.loaded_revision, VXMBookmarksVM::kNeverRead) << "another document is active";
  d.palettes.palettes->setActiveDoc(d.f.ctl);
  // Now the palette is shown and its document is the active one, so even an unforced refresh
  // reads: the revisions differ from kNeverRead.
  vm.refresh(false);
  EXPECT_TRUE(vm.supported);
  EXPECT_TRUE(vm.loading) << "the read runs off the main thread";
  // The rows arrive after refresh() has returned, so the test has to wait for loading to fall
  // before looking at them.
  ASSERT_TRUE(navtest::waitUntil([&] { return !vm.loading; }));
  EXPECT_EQ(vm.rows.size(), 7u);
  EXPECT_TRUE(vm.present);
  vm.refresh(false);
  EXPECT_FALSE(vm.loading) << "unchanged revisions read nothing";
  vm.refresh(true);
  EXPECT_TRUE(vm.loading) << "Reload reads even when nothing moved";
  ASSERT_TRUE(navtest::waitUntil([&] { return !vm.loading; }));
  // A read overtaken by another revision pair is dropped.
  vm.loaded_revision = {99, 99};
  // An empty object lacks the required keys, so it does not decode and the seven rows go.
  vm.applySnapshot("{}");
  EXPECT_EQ(vm.rows.size(), 0u);
  // Without a PDF model (a drawing) everything is cleared.
  d.f.ctl->pdf_model.reset();
  // An unforced refresh is enough to clear the state once the model is gone, and the revision goes
  // back to its starting value.
  vm.refresh(false);
  EXPECT_FALSE(vm.supported);
  EXPECT_EQ(vm.loaded_revision, VXMBookmarksVM::kNeverRead);
}

TEST(BookmarksModel, SnapshotsDecodeStrictlyAndFlattenInPreOrder) {
  struct Case {
    const char* what;
    std::string json;
    bool decodes;
  };
  // The keys present, truncated, count and roots are required; notes is not. Null is taken for an
  // optional key but not for a required one, and a number is whole by its value, so 2.0 passes
  // where 1.5 fails. One bad item at any depth fails the whole snapshot.
  const Case cases[] = {
      {"no notes", bm_outline(bm_item(1, "A", false)), true},
      {"notes", "{\"present\":true,\"truncated\":false,\"count\":0,\"notes\":[\"n\"],\"roots\":[]}", true},
      {"unknown keys are ignored", "{\"present\":true,\"truncated\":false,\"count\":0,\"roots\":[],\"x\":1}", true},
      {"empty object", "{}", false},
      {"no roots", "{\"present\":true,\"truncated\":false,\"count\":0}", false},
      {"an id that is a string", bm_outline("{\"id\":\"1\",\"title\":\"A\",\"open\":false,\"ok\":false}"), false},
      {"a fractional page", bm_outline("{\"id\":1,\"title\":\"A\",\"open\":false,\"ok\":true,\"page\":1.5}"), false},
      {"a whole page written with a fraction part",
       bm_outline("{\"id\":1,\"title\":\"A\",\"open\":false,\"ok\":true,\"page\":2.0}"), true},
      {"a null optional key", bm_outline(bm_item(1, "A", false, ",\"mode\":null,\"kids\":null")), true},
      {"a null required key", bm_outline("{\"id\":1,\"title\":null,\"open\":false,\"ok\":false}"), false},
      {"a rect of numbers", bm_outline(bm_item(1, "A", false, ",\"rect\":[1,2.5,3,4]")), true},
      {"a kid that is not an object", bm_outline(bm_item(1, "A", false, "", "2")), false},
      {"a rect holding text", bm_outline(bm_item(1, "A", false, ",\"rect\":[1,\"2\",3,4]")), false},
      {"a kid without title", bm_outline(bm_item(1, "A", false, "", "{\"id\":2,\"open\":true,\"ok\":false}")), false},
      {"not UTF-8", bm_outline(bm_item(1, "\xff", false)), false},
      {"not JSON", "roots", false},
  };
  for (const Case& c : cases) EXPECT_EQ(vxmDecodeBookmarkOutline(c.json).has_value(), c.decodes) << c.what;

  VXMBookmarksVM vm;
  // Set before the first snapshot, so that the check at the end can tell a kept selection from one
  // made by loading.
  vm.selected = 2;
  vm.applySnapshot(bm_outline(
      bm_item(1, "", true, ",\"mode\":\"XYZ\",\"x\":10,\"y\":20,\"zoom\":1.5",
              bm_item(2, "Kid", false, ",\"mode\":\"FitR\",\"rect\":[1,2,3]") + "," +
                  "{\"id\":3,\"title\":\"Gone\",\"open\":false,\"ok\":true,\"page\":-1}") +
          "," + "{\"id\":4,\"title\":\"Web\",\"open\":false,\"action\":\"URI\",\"ok\":false,\"refusal\":\"a web link\"}",
      4));
  // The tree is 1 [2, 3], 4, and pre-order gives the rows 1, 2, 3, 4. The checks below index by
  // that order.
  ASSERT_EQ(vm.rows.size(), 4u);
  EXPECT_EQ(vm.roots, (std::vector<int64_t>{1, 4}));
  const VXMBookmarkRow& first = vm.rows[0];
  EXPECT_EQ(first.title, "Untitled bookmark");
  EXPECT_EQ(first.children, (std::vector<int64_t>{2, 3}));
  ASSERT_TRUE(first.dest);
  // Page 1 comes from the id through bm_item. The absent rect stays nullopt and does not become an
  // empty rectangle.
  EXPECT_EQ(*first.dest, (VXMBookmarkDest{1, "XYZ", 10.0, 20.0, 1.5, std::nullopt}));
  EXPECT_EQ(vm.rows[1].depth, 1);
  EXPECT_EQ(vm.rows[1].parent, 1);
  ASSERT_TRUE(vm.rows[1].dest);
  EXPECT_FALSE(vm.rows[1].dest->rect) << "a FitR rectangle of three numbers is dropped";
  EXPECT_FALSE(vm.rows[2].dest) << "ok with page -1 has no destination";
  // The item gave no refusal of its own, so a standard text is filled in. Row 4 brought one, and
  // it is kept word for word.
  EXPECT_EQ(vm.rows[2].refusal, "this bookmark has no destination");
  EXPECT_EQ(vm.rows[3].refusal, "a web link");
  EXPECT_EQ(vm.rows[3].action, "URI");
  EXPECT_EQ(vm.selected, 2) << "a selected id that is still there stays";

  // A snapshot that fails empties the outline and keeps the selection.
  vm.applySnapshot("{}");
  EXPECT_TRUE(vm.rows.empty());
  EXPECT_TRUE(vm.expanded.empty());
  // A failed decode also clears `present`, so a broken outline does not pass for one that exists
  // and is empty.
  EXPECT_FALSE(vm.present);
  EXPECT_EQ(vm.selected, 2);
}

TEST(BookmarksModel, TheDocumentsOpenStateCountsOnlyTheFirstTimeAnIdIsSeen) {
  VXMBookmarksVM vm;
  // The tree is 1 [2], 3 [4 [5]], with 1, 3 and 4 marked open and the leaves 2 and 5 closed.
  const std::string tree = bm_item(1, "A", true, "", bm_item(2, "A1", false)) + "," +
                           bm_item(3, "B", true, "", bm_item(4, "B1", true, "", bm_item(5, "B11", false)));
  vm.applySnapshot(bm_outline(tree));
  EXPECT_EQ(vm.expanded, (std::set<int64_t>{1, 3, 4}));
  EXPECT_EQ(bm_ids(vm.visibleRows()), (std::vector<int64_t>{1, 2, 3, 4, 5}));
  vm.toggleExpanded(3);
  vm.applySnapshot(bm_outline(tree));
  EXPECT_EQ(vm.expanded, (std::set<int64_t>{1, 4})) << "a row the user collapsed stays collapsed";
  // Row 4 is still in the expanded set, but it is hidden with its child because its parent 3 is
  // collapsed. Opening 3 again would show 4 already open.
  EXPECT_EQ(bm_ids(vm.visibleRows()), (std::vector<int64_t>{1, 2, 3}));
  // A new bookmark the document marks open is opened when first seen.
  vm.applySnapshot(bm_outline(tree + "," + bm_item(6, "C", true, "", bm_item(7, "C1", false))));
  // Only 6 is new, so only its open mark counts. Row 3 is marked open in the same snapshot and
  // stays collapsed.
  EXPECT_EQ(vm.expanded, (std::set<int64_t>{1, 4, 6}));
  vm.collapseAll();
  vm.applySnapshot(bm_outline(tree + "," + bm_item(6, "C", true, "", bm_item(7, "C1", false))));
  EXPECT_TRUE(vm.expanded.empty()) << "after Collapse All a reload opens nothing";
  vm.expandAll();
  // Only rows with children enter the set, so the leaves 2, 5 and 7 are missing from it.
  EXPECT_EQ(vm.expanded, (std::set<int64_t>{1, 3, 4, 6}));
  // A row whose id went takes its expansion with it.
  vm.applySnapshot(bm_outline(bm_item(1, "A", true, "", bm_item(2, "A1", false))));
  // The ids 3, 4 and 6 are no longer in the outline and are pruned from the set, while 1 keeps its
  // state.
  EXPECT_EQ(vm.expanded, (std::set<int64_t>{1}));
}

TEST(BookmarksModel, SelectionRenameAndPendingRenameAcrossReloads) {
  VXMBookmarksVM vm;
  vm.applySnapshot(bm_outline(bm_item(1, "A", false) + "," + bm_item(2, "B", false)));
  vm.selected = 2;
  vm.renaming = 2;
  // Id 9 stands for a bookmark that has been added but is not yet in any snapshot, and the next
  // one lacks it too.
  vm.pending_rename = 9;
  vm.applySnapshot(bm_outline(bm_item(1, "A", false)));
  EXPECT_FALSE(vm.selected) << "an id that went is no longer selected";
  EXPECT_FALSE(vm.renaming);
  EXPECT_FALSE(vm.pending_rename) << "a pending rename lives until the next applied snapshot";
  vm.pending_rename = 9;
  vm.applySnapshot("not json");
  // A snapshot that does not decode says nothing about whether the new bookmark exists, so the
  // request has to survive it.
  EXPECT_EQ(vm.pending_rename, 9) << "a snapshot that fails leaves it pending";
  vm.applySnapshot(bm_outline(bm_item(1, "A", false) + "," + bm_item(9, "Untitled", false)));
  EXPECT_EQ(vm.selected, 9);
  EXPECT_EQ(vm.renaming, 9) << "the new bookmark comes selected and open for renaming";
  // The request is used up once it is met, so a later reload does not open the same row for
  // renaming again.
  EXPECT_FALSE(vm.pending_rename);
}

TEST(BookmarksModel, TheBookmarkForAPageIsTheLastOnTheNearestPageAtOrBefore) {
  VXMBookmarksVM vm;
  // Pages come from the ids' last digit: 12 and 32 point at page 2, 5 and 15 at page 5.
  vm.applySnapshot(bm_outline(bm_item(12, "p2", false) + "," + bm_item(5, "p5", false) + "," +
                              bm_item(15, "p5 later", false) + "," + bm_item(32, "p2 later", false)));
  // Page 3 has no bookmark, so the nearest earlier page with one is 2. Of 12 and 32, which both
  // point there, the one later in the outline wins. Page 1 comes before every destination and
  // gives nothing, as does a negative page.
  const std::pair<int64_t, std::optional<int64_t>> cases[] = {
      {-1, std::nullopt}, {0, std::nullopt}, {1, std::nullopt}, {2, 32}, {3, 32}, {4, 32}, {5, 15}, {9, 15}};
  for (const auto& [page, want] : cases) EXPECT_EQ(vm.bookmarkForPage(page), want) << "page " << page;
  VXMBookmarksVM empty;
  // An outline without rows gives no bookmark for a page that would otherwise look backwards for
  // one.
  EXPECT_FALSE(empty.bookmarkForPage(3));
}

TEST(BookmarksModel, MovesArePlannedAmongTheSelectedRowsSiblings) {
  VXMBookmarksVM vm;
  // 1 [2, 3, 4 [5]], 6
  vm.applySnapshot(bm_outline(bm_item(1, "A", true, "",
                                      bm_item(2, "A1", false) + "," + bm_item(3, "A2", false) + "," +
                                          bm_item(4, "A3", false, "", bm_item(5, "A31", false))) +
                              "," + bm_item(6, "B", false)));
  using M = VXMBookmarkMove;
  using P = std::optional<VXMBookmarkMovePlan>;
  struct Case {
    int64_t selected;
    M kind;
    P want;
  };
  // A plan is the moved id, its new parent and the sibling it will follow. A parent of -1 is the
  // top level, and a sibling of -1 puts it first. Moving 4 up among 2, 3, 4 has it follow 2,
  // giving 2, 4, 3. Indenting 3 under the childless 2 has no sibling to follow, so it gets -1,
  // while indenting 6 under 1 follows the last child, 4.
  const Case cases[] = {
      {3, M::up, VXMBookmarkMovePlan{3, 1, -1}},   // the second sibling becomes the first
      {4, M::up, VXMBookmarkMovePlan{4, 1, 2}},
      {2, M::up, std::nullopt},                    // the first cannot go up
      {2, M::down, VXMBookmarkMovePlan{2, 1, 3}},
      {4, M::down, std::nullopt},                  // nor the last down
      {3, M::indent, VXMBookmarkMovePlan{3, 2, -1}},  // the last child of its previous sibling
      {6, M::indent, VXMBookmarkMovePlan{6, 1, 4}},
      {2, M::indent, std::nullopt},
      {5, M::outdent, VXMBookmarkMovePlan{5, 1, 4}},  // right after its former parent
      {2, M::outdent, VXMBookmarkMovePlan{2, -1, 1}},
      {1, M::outdent, std::nullopt},               // a top-level item
  };
  for (const Case& c : cases) {
    vm.selected = c.selected;
    EXPECT_EQ(vm.planMove(c.kind), c.want) << "row " << c.selected << " move " << int(c.kind);
  }
  vm.selected.reset();
  // Without a selection there is nothing to move, so no plan is made.
  EXPECT_FALSE(vm.planMove(M::down));
  // The same -1 names the top level here. An id the outline does not have gives an empty list and
  // not an error.
  EXPECT_EQ(vm.siblings(-1), (std::vector<int64_t>{1, 6}));
  EXPECT_TRUE(vm.siblings(77).empty());
}

TEST(BookmarksModel, EachEditIsOneModelOperationAndRefusalsAreOnlyLogged) {
  ModelDoc d(navtest::outlinePdf());
  d.show("Bookmarks");
  VXMBookmarksVM& vm = vxm::pdfui::bookmarksVM(d.ctl());
  // An edit goes to the model, and the rows show it only after another read, so each check of the
  // rows needs a reload first. The refresh is forced, so it reads whether or not the revisions
  // moved. A failed ASSERT in here leaves only the lambda, not the test.
  auto reload = [&] {
    vm.refresh(true);
    ASSERT_TRUE(navtest::waitUntil([&] { return !vm.loading; }));
  };
  reload();
  ASSERT_EQ(vm.roots.size(), 5u);
  // The starting point for counting edits: the revision must rise by exactly one for each
  // operation sent.
  const int64_t steps = d.model->outlineRevision();

  // Nothing selected: a new bookmark at the end of the top level, no view to capture.
  vm.addBookmark();
  // Checked before the reload, since the model has changed by now while the rows still show the
  // old outline.
  EXPECT_EQ(d.model->outlineRevision(), steps + 1);
  reload();
  ASSERT_EQ(vm.roots.size(), 6u);
  const int64_t added = vm.roots.back();
  EXPECT_EQ(vm.row(added)->title, "Untitled");
  EXPECT_FALSE(vm.row(added)->dest) << "without a canvas the bookmark has no destination";
  // addBookmark leaves a pending rename behind, and the reload that brings the new row in selects
  // it and opens it for renaming.
  EXPECT_EQ(vm.selected, added);
  EXPECT_EQ(vm.renaming, added);

  // Renames: cancelled when blank or unchanged, trimmed otherwise.
  for (const char* same : {" \n ", "Untitled", "  Untitled\t"}) vm.commitRename(added, same);
  EXPECT_EQ(d.model->outlineRevision(), steps + 1) << "nothing was sent";
  // A cancelled rename still closes the editor, even though the model was not touched.
  EXPECT_FALSE(vm.renaming);
  vm.commitRename(added, "  Chapter\n");
  // The three cancelled renames added nothing, so this is only the second operation since the
  // start.
  EXPECT_EQ(d.model->outlineRevision(), steps + 2);
  reload();
  EXPECT_EQ(vm.row(added)->title, "Chapter");

  // A nested selection: the new bookmark follows it under the same parent, which opens.
  const int64_t chapter = vm.roots[2];
  const int64_t section = vm.row(chapter)->children[0];
  // Everything is closed first, so the chapter being open afterwards can only be the work of
  // addBookmark.
  vm.collapseAll();
  vm.selected = section;
  vm.addBookmark();
  reload();
  // The chapter had two children. The new one goes in right after the selected section, which
  // stays first.
  EXPECT_EQ(vm.row(chapter)->children.size(), 3u);
  EXPECT_EQ(vm.row(chapter)->children[0], section);
  EXPECT_TRUE(vm.expanded.count(chapter));

  // Moves and deletes through the model; a refused one changes nothing.
  vm.selected = section;
  vm.move(VXMBookmarkMove::down);
  reload();
  // From section, new, other the order becomes new, section, other, so the section is now at index
  // 1.
  EXPECT_EQ(vm.row(chapter)->children[1], section) << "it went after the new one";
  // Log lines are counted from this mark on, so messages from the edits above do not add to the
  // counts.
  const size_t mark = ctltest::logMark();
  // The selection is set directly, without checking that the row exists, which lets the test reach
  // the model's refusal.
  vm.selected = 999999;  // an id the document does not have
  vm.renaming.reset();
  vm.deleteSelected();
  EXPECT_EQ(ctltest::logLinesWith("Bookmarks: the document refused the deletion.", mark), 1);
  EXPECT_EQ(vm.selected, 999999) << "a refused deletion keeps the selection";
  vm.selected = added;
  vm.deleteSelected();
  // A deletion that goes through clears the selection at once, without waiting for the reload.
  EXPECT_FALSE(vm.selected);
  reload();
  EXPECT_EQ(vm.roots.size(), 5u);

  // A row without a destination: the selection moves, the view does not.
  const VXMBookmarkRow nowhere = *vm.row(vm.roots[4]);
  // select() gets a copy of the row. With no destination to go to, it still sets the selection and
  // writes one line to the log.
  vm.select(nowhere);
  EXPECT_EQ(vm.selected, nowhere.id);
  EXPECT_EQ(ctltest::logLinesWith("Bookmarks: \u201cNowhere\u201d goes nowhere we can follow \u2014 ", mark), 1);
  navtest::waitUntil([] { return true; });
  // The engine records the moves asked of the view. None in the whole test means that neither the
  // edits nor this selection scrolled the page.
  EXPECT_TRUE(d.engine->moves.empty());
}

TEST(BookmarkTexts, TheOutlineSummaryAndTheRowsTooltips) {
  struct Case {
    const char* what;
    std::string json;
    std::string summary;
  };
  const std::string nowhere = "{\"id\":8,\"title\":\"N\",\"open\":false,\"ok\":false}";
  // The total is the number of rows and not the snapshot's `count`: bm_outline writes 0 there, and
  // two items still read "2 bookmarks". Rows without a destination are counted in the second part,
  // unless the outline was truncated, in which case only that is said.
  const Case cases[] = {
      {"none", bm_outline(""), "0 bookmarks."},
      {"one", bm_outline(bm_item(1, "A", false)), "1 bookmark."},
      {"two", bm_outline(bm_item(1, "A", false) + "," + bm_item(2, "B", false)), "2 bookmarks."},
      {"nowhere", bm_outline(bm_item(1, "A", false) + "," + nowhere), "2 bookmarks \u2014 1 go nowhere in this document."},
      {"truncated wins",
       "{\"present\":true,\"truncated\":true,\"count\":2,\"roots\":[" + bm_item(1, "A", false) + "," + nowhere + "]}",
       "2 bookmarks \u2014 the outline was read only this far."},
  };
  for (const Case& c : cases) {
    // Each case gets a new model, so nothing carries over from the one before.
    VXMBookmarksVM vm;
    vm.applySnapshot(c.json);
    EXPECT_EQ(vxmOutlineSummary(vm), c.summary) << c.what;
  }
  VXMBookmarkRow row;
  row.title = "Intro";
  row.dest = VXMBookmarkDest{0, "", std::nullopt, std::nullopt, std::nullopt, std::nullopt};
  // Pages are stored from 0 and shown from 1, so page 0 reads "page 1". An empty mode adds no
  // parentheses.
  EXPECT_EQ(vxmBookmarkRowHelp(row), "Intro \u2014 page 1");
  row.dest->mode = "FitH";
  row.dest->page = 4;
  EXPECT_EQ(vxmBookmarkRowHelp(row), "Intro \u2014 page 5 (FitH)");
  row.dest.reset();
  row.refusal = "the destination is not in this document";
  // Without a destination the refusal replaces the title and page altogether, and an action, where
  // there is one, is added after it as a PDF name.
  EXPECT_EQ(vxmBookmarkRowHelp(row), "the destination is not in this document");
  row.action = "Launch";
  EXPECT_EQ(vxmBookmarkRowHelp(row), "the destination is not in this document (/Launch)");
}

}  // namespace
