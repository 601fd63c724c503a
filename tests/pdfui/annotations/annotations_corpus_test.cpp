// The annotation palettes on the shared corpus files tagged "annots" or
// "annot_markup" (those that open without a password, up to 2 MB): the
// Annotations palette lists what the document model lists, with a known
// picture for every row and the status line that counts them; a click on
// the first row goes to its page; the Edit palette lists the first page's
// drawing markups. Skipped without the corpus.
#include <QLabel>

#include "annotations_test_util.h"
#include "app/icons/icon_lookup.h"
#include "pdf/pdf_test_tools.h"
#include "pdfui/annotations/annotations_view.h"
#include "pdfui/annotations/edit_palette_view.h"

namespace {

using namespace annotstest;

TEST(AnnotationsCorpus, PalettesListWhatTheDocumentHolds) {
  const std::vector<pdftest::CorpusEntry> entries = pdftest::read_corpus_manifest();
  if (entries.empty()) GTEST_SKIP() << "no shared corpus";
  int files = 0;
  for (const pdftest::CorpusEntry& e : entries) {
    const bool tagged = (',' + e.features + ',').find(",annots,") != std::string::npos ||
                        (',' + e.features + ',').find(",annot_markup,") != std::string::npos;
    if (!tagged || !e.password.empty()) continue;
    const std::string bytes = pdftest::read_file(pdftest::corpus_dir() + e.file);
    if (bytes.empty() || bytes.size() > (2u << 20)) continue;
    SCOPED_TRACE(e.file);
    PaletteWindow w(bytes, "corpus.pdf");
    if (!w.doc || !w.model()) continue;  // a file the window refuses is the open's own test
    ++files;
    auto* root = w.show<vxm::pdfui::VXMAnnotationsPaletteRoot>("Annotations");
    ASSERT_TRUE(root);
    const auto listed = vxm::pdfui::decodeAnnotationsJSON(w.model()->annotationsJSON());
    ASSERT_TRUE(listed) << "the model's list decodes";
    vxm::pdfui::VXMAnnotationsVM& vm = vxm::pdfui::annotationsVM(w.ctl());
    std::set<int64_t> ids;
    std::set<int64_t> pages;
    for (const auto& r : *listed) ids.insert(r.objNum), pages.insert(r.pageIndex);
    ASSERT_TRUE(pdfuitest::waitFor([&] { return !vm.loading() && vm.byId().size() == ids.size(); }, 30));
    EXPECT_EQ(vm.groups().size(), pages.size());
    EXPECT_EQ(root->palette()->statusLine()->text().toStdString(),
              vxm::pdfui::annotationsSummary(ids.size(), pages.size()));
    for (const auto& group : vm.groups())
      for (const auto& row : group.rows) EXPECT_TRUE(vxm::icons::known(row.kindSymbol())) << row.kindSymbol();
    if (!vm.groups().empty()) {
      const vxm::pdfui::VXMAnnotationRow first = vm.groups().front().rows.front();
      vm.select(first);
      pdfuitest::PdfWindow::settleFor();
      EXPECT_EQ(vm.selected(), first.id);
    }
    auto* edit = w.show<vxm::pdfui::VXMEditPaletteRoot>("Edit");
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->model().rows().size(),
              vxm::pdfui::decodeMarkupsJSON(w.model()->markupsJSONForPageIndex(edit->model().pageIndex())).size());
    EXPECT_FALSE(w.model()->canUndo());  // looking changes nothing
  }
  std::printf("annotation palettes on %d corpus files\n", files);
  EXPECT_GT(files, 0);
}

}  // namespace
