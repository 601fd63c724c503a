// Selection, duplication, nudging and the clipboard of page objects: scene
// transactions the write-back turns into one PDF step each.
#include <gtest/gtest.h>

#include <cmath>

#include "models/pdf/model_test_util.h"
#include "models/pdf/writeback/writeback.h"
#include "pdf/core/doc.h"
#include "pdf/core/history.h"
#include "platform/core/pasteboard.h"

namespace {

// The second line starts at x = 10, so its path data begins with "M 10 ". That tells the two apart
// when their ids cannot.
std::string two_lines_pdf() {
  std::vector<projtest::Page> pages(1);
  pages[0].width = pages[0].height = 200;
  pages[0].content = "0 0 m 100 100 l S 10 0 m 60 100 l S";
  return projtest::pages_pdf(pages);
}

// A model with its pasteboard. By default each instance gets a pasteboard of its own; passing the
// same one to two instances lets a test copy in one document and try to paste in the other.
struct Doc {
  std::shared_ptr<VXMPdfModel> model;
  std::shared_ptr<VXMMemoryPasteboard> board;
  explicit Doc(std::shared_ptr<VXMMemoryPasteboard> b = std::make_shared<VXMMemoryPasteboard>())
      : model(modeltest::open(two_lines_pdf())), board(std::move(b)) {
    model->pasteboard = board;
  }
  svgscene::Scene& scene() { return *model->masterScene(); }
  const svgscene::Node& page() { return *pdfp::collect_page_groups(scene().root())[0]; }
  // Collected afresh on each call, because an edit can project the page again. Do not keep the
  // node pointers across an edit.
  std::vector<const svgscene::Node*> objects() { return pdfp::collect_object_nodes(page()); }
  uint64_t nid(const std::string& oid) {
    for (const svgscene::Node* n : objects())
      if (n->attr("data-pdf-oid") == oid) return n->nid;
    // 0 stands for "no such object".
    return 0;
  }
  std::vector<std::string> oids() {
    std::vector<std::string> out;
    for (const svgscene::Node* n : objects()) out.push_back(n->attr("data-pdf-oid"));
    return out;
  }
  pdfm::History history() {
    pdfm::History h;
    // Returns a copy, so that the checks can read it after vxm_withDoc has ended.
    model->vxm_withDoc([&](pdfm::Doc& d) { h = pdfm::Doc::history(d); });
    return h;
  }
};

}  // namespace

TEST(PdfSelection, EditableSelectionAndSelectAll) {
  Doc d;
  const uint64_t page = d.page().nid;
  const uint64_t first = d.nid("p0/0");
  d.scene().set_selection({first, page});
  // The page group stands for its objects, and the first line, selected both directly and through
  // the page, is listed once.
  EXPECT_EQ(d.model->vxm_editableSelection(), (std::vector<uint64_t>{first, d.nid("p0/1")}));
  EXPECT_EQ(d.model->sceneSelectionCount(), 2);
  EXPECT_EQ(d.model->masterSelectAllNids(), (std::vector<std::string>{"pdf:p0/0", "pdf:p0/1"}));
  // masterSelectAllNids() just answers with the ids; the scene's selection is what it was.
  EXPECT_EQ(d.scene().selection(), (std::vector<uint64_t>{first, page}));
  // The locked page background alone selects nothing.
  d.scene().set_selection({d.page().children[1].nid});
  EXPECT_TRUE(d.model->vxm_editableSelection().empty());
  EXPECT_FALSE(d.model->deleteSelection());
  EXPECT_FALSE(d.model->copySelectionToPasteboard());
}

TEST(PdfSelection, DuplicateNudgeDeleteAndOrder) {
  Doc d;
  d.scene().set_selection({d.nid("p0/0")});
  EXPECT_FALSE(d.model->nudgeSelectionByDx(0, 0));
  EXPECT_FALSE(d.model->nudgeSelectionByDx(NAN, 1));
  EXPECT_FALSE(d.model->reorderSelectionInDirection("up"));
  // None of the three refusals above, a zero move, a NaN distance and an unknown direction, may
  // leave a step behind.
  EXPECT_EQ(d.history().step_count(), 0);

  d.scene().set_selection({d.nid("p0/1")});
  ASSERT_TRUE(d.model->reorderSelectionInDirection("back"));
  EXPECT_EQ(d.history().undo_label(), "Send to Back");
  // Ids follow the position on the page, so the list reads the same after the reorder. The path
  // data on the next line shows that the second line is now at the bottom.
  EXPECT_EQ(d.oids(), (std::vector<std::string>{"p0/0", "p0/1"}));
  EXPECT_EQ(d.objects()[0]->attr("d").rfind("M 10 ", 0), 0u) << d.objects()[0]->attr("d");

  d.scene().set_selection({d.nid("p0/0")});
  ASSERT_TRUE(d.model->nudgeSelectionByDx(3, 4));
  EXPECT_EQ(d.history().undo_label(), "position");
  // One commit for the reorder and one for the nudge.
  EXPECT_EQ(d.model->writeBack()->stats().committed, 2);

  // Unlike a nudge, a duplicate by (0, 0) is accepted, and its copy has the same path data and
  // transform as the source.
  ASSERT_TRUE(d.model->duplicateSelectionByDx(0, 0));
  EXPECT_EQ(d.history().undo_label(), "Duplicate");
  // The copy sits directly above its source; the other line keeps its place.
  ASSERT_EQ(d.objects().size(), 3u);
  EXPECT_EQ(d.objects()[0]->attr("d"), d.objects()[1]->attr("d"));
  EXPECT_EQ(d.objects()[0]->attr("transform"), d.objects()[1]->attr("transform"));

  // Reorder, nudge and duplicate made one step each.
  EXPECT_EQ(d.history().step_count(), 3) << d.model->writeBackStats();

  // Selecting the page group deletes all three objects as a single step.
  d.scene().set_selection({d.page().nid});
  ASSERT_TRUE(d.model->deleteSelection());
  EXPECT_EQ(d.history().undo_label(), "Delete Elements");
  EXPECT_TRUE(d.objects().empty());
  // Runs until undo() answers false, which takes back all the steps and leaves the two lines of
  // the file.
  while (d.model->undo()) {
  }
  EXPECT_EQ(d.objects().size(), 2u);
}

TEST(PdfSelection, ClipboardWithinOneDocumentOnly) {
  auto board = std::make_shared<VXMMemoryPasteboard>();
  // Both documents have the same content and share the pasteboard, so when `other` refuses the
  // payload it is because it was copied from a different document.
  Doc d(board), other(board);
  d.scene().set_selection({d.nid("p0/1")});
  ASSERT_TRUE(d.model->copySelectionToPasteboard());
  const std::optional<std::string> payload = board->stringForType("com.quirnelpro.pdf-objects");
  ASSERT_TRUE(payload);
  EXPECT_EQ(payload->rfind("pdfobjs:", 0), 0u);
  EXPECT_EQ(payload->substr(payload->size() - 5), "000:1") << *payload;
  EXPECT_TRUE(d.model->canPasteObjectsFromPasteboard());
  EXPECT_FALSE(other.model->canPasteObjectsFromPasteboard());
  EXPECT_FALSE(other.model->pasteObjectsFromPasteboardWithDx(0, 0));

  // Paste puts the copy directly above the object, as one step "Paste".
  ASSERT_TRUE(d.model->pasteObjectsFromPasteboardWithDx(5, 0));
  EXPECT_EQ(d.history().undo_label(), "Paste");
  ASSERT_EQ(d.objects().size(), 3u);
  // The copy was pasted 5 points to the right, yet its path data equals the source's, so the shift
  // is not written into the path.
  EXPECT_EQ(d.objects()[2]->attr("d"), d.objects()[1]->attr("d"));

  // Another application writing the pasteboard ends it.
  board->clearAndWrite({{"public.utf8-plain-text", "hello"}});
  EXPECT_FALSE(d.model->canPasteObjectsFromPasteboard());

  // Copied objects that are gone cannot be pasted.
  const uint64_t last = d.objects()[2]->nid;
  d.scene().set_selection({last});
  ASSERT_TRUE(d.model->copySelectionToPasteboard());
  EXPECT_TRUE(d.model->canPasteObjectsFromPasteboard());
  // The object is looked up again instead of reusing `last`, so the deletion does not depend on
  // its id having survived the copy.
  d.scene().set_selection({d.objects()[2]->nid});
  ASSERT_TRUE(d.model->deleteSelection());
  EXPECT_EQ(d.oids().size(), 2u);
  // The payload is still on the pasteboard, but it refers to objects in the document and does not
  // carry them, so a paste after the deletion fails.
  EXPECT_FALSE(d.model->pasteObjectsFromPasteboardWithDx(0, 0));
}
