// The real model's snapshots of the shared corpus: the outline of every file
// tagged "outlines" and the structure tree of every file tagged "tagged"
// decode into the palettes' records, and flatten into as many rows as the
// snapshot says it read. Skipped without the corpus.
#include <gtest/gtest.h>

#include <iostream>

#include "models/pdf/pdf_model.h"
#include "pdf/pdf_test_tools.h"
#include "pdfui/bookmarks/bookmarks_model.h"
#include "pdfui/tags/tags_model.h"

namespace {

bool snapshot_corpus_has(const pdftest::CorpusEntry& e, const std::string& feature) {
  return ("," + e.features + ",").find("," + feature + ",") != std::string::npos;
}

TEST(NavigationSnapshotsCorpus, OutlinesAndStructureTreesDecodeIntoTheRecords) {
  const std::vector<pdftest::CorpusEntry> files = pdftest::read_corpus_manifest();
  if (files.empty()) GTEST_SKIP() << "no corpus";
  int outlines = 0, trees = 0, unopened = 0;
  int64_t bookmarks = 0, tags = 0;
  for (const pdftest::CorpusEntry& e : files) {
    const bool outline = snapshot_corpus_has(e, "outlines"), tagged = snapshot_corpus_has(e, "tagged");
    if (!outline && !tagged) continue;
    SCOPED_TRACE(e.file);
    const std::string bytes = pdftest::read_file(pdftest::corpus_dir() + e.file);
    VXMPdfModelError error;
    std::shared_ptr<VXMPdfModel> model = VXMPdfModel::initWithData(bytes, e.password, &error);
    if (!model) {
      ++unopened;
      continue;
    }
    if (outline) {
      const std::optional<VXMBookmarkOutlineDTO> dto = vxmDecodeBookmarkOutline(model->outlineTreeJSON());
      ASSERT_TRUE(dto) << "the outline snapshot decodes";
      VXMBookmarksVM vm;
      vm.applySnapshot(model->outlineTreeJSON());
      EXPECT_EQ(int64_t(vm.rows.size()), dto->count) << "every item read is a row";
      EXPECT_EQ(vm.present, dto->present);
      bookmarks += int64_t(vm.rows.size());
      ++outlines;
    }
    if (tagged) {
      const std::optional<VXMTagTreeDTO> dto = vxmDecodeTagTree(model->structTreeJSON());
      ASSERT_TRUE(dto) << "the structure snapshot decodes";
      VXMTagsVM vm;
      vm.applySnapshot(model->structTreeJSON());
      EXPECT_EQ(int64_t(vm.rows.size()), dto->count + dto->leaves) << "every element and content item is a row";
      EXPECT_EQ(vm.revision, 1);
      tags += int64_t(vm.rows.size());
      ++trees;
    }
  }
  std::cout << "corpus snapshots: " << outlines << " outlines (" << bookmarks << " bookmarks), " << trees
            << " structure trees (" << tags << " rows), " << unopened << " files that do not open\n";
  EXPECT_GT(outlines, 20);
  EXPECT_GT(trees, 15);
}

}  // namespace
