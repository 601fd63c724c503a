// Every drawing of the shared SVG corpus, booted through bootMaster, goes
// through select-all, nudge, copy, paste and delete on the engine and is
// undone to the start through js_menu_undo_now: the save then gives the
// file's own bytes (skipped without the corpus).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "engines/drawing_test_util.h"

using namespace enginetest;

TEST(CanvasCorpus, EditedAndUndoneToTheStartSavesTheFilesBytes) {
  const std::filesystem::path corpus = std::filesystem::path(VXM_SHARED_DIR) / "corpora" / "resvg-tests";
  if (!std::filesystem::exists(corpus)) GTEST_SKIP() << "no shared corpus at " << corpus;
  int files = 0, unread = 0, edited = 0, pasted = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(corpus)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".svg") continue;
    ++files;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Drawing d(text);
    if (!d.model.hasMaster()) {
      ++unread;
      continue;
    }
    SCOPED_TRACE(entry.path().string());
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
  }
  EXPECT_GT(files, 1000);
  std::printf("%d corpus drawings: %d edited (%d with a paste), %d the model did not read\n", files, edited, pasted,
              unread);
}
