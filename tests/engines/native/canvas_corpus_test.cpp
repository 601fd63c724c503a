// Every drawing of the shared SVG corpus, booted through bootMaster, goes
// through select-all, nudge, copy, paste and delete on the engine and is
// undone to the start through js_menu_undo_now: the save then gives the
// file's own bytes (skipped without the corpus).
#include <gtest/gtest.h>

#include "engines/drawing_test_util.h"

using namespace enginetest;

TEST(CanvasCorpus, EditedAndUndoneToTheStartSavesTheFilesBytes) {
  int unread = 0, edited = 0, pasted = 0;
  const int files = for_each_corpus_drawing([&](const std::filesystem::path& path, const std::string& text) {
    Drawing d(text);
    if (!d.model.hasMaster()) {
      ++unread;
      return;
    }
    SCOPED_TRACE(path.string());
    d.selectNids(d.model.masterSelectAllNids(std::nullopt));
    ASSERT_TRUE(completed([&](VXMDone done) { d.engine->nudgeSelected(false, 3, -2, done); }));
    ASSERT_TRUE(completed([&](VXMDone done) { d.engine->copySelection(done); }));
    ASSERT_TRUE(completed([&](VXMDone done) { d.engine->pasteSVG(VXMPoint{40, 30}, done); }));
    const int64_t afterPaste = d.model.undoCursor();
    ASSERT_TRUE(completed([&](VXMDone done) { d.engine->deleteSelected(done); }));
    edited += d.model.undoCursor() > 0;
    pasted += afterPaste >= 2;
    d.undoAll();
    EXPECT_TRUE(d.saved() == text) << "the save after undoing every step differs";
    EXPECT_EQ(d.model.undoCursor(), 0);
  });
  if (files < 0) GTEST_SKIP() << "no shared corpus";
  EXPECT_GT(files, 1000);
  std::printf("%d corpus drawings: %d edited (%d with a paste), %d the model did not read\n", files, edited, pasted,
              unread);
}
