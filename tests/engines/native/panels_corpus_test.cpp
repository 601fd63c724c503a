// The palettes' lists and Transform Again over every drawing of the shared
// SVG corpus: layers, symbols and placed images list without a crash, the
// lists read from the model's tree equal a scan of the drawing's text, and
// select all, a (3, 4) move and Transform Again undone to the start save the
// file's bytes (skipped without the corpus).
#include <gtest/gtest.h>

#include "engines/drawing_test_util.h"
#include "engines/values/asset_defs.h"
#include "engines/values/layer_rows.h"

using namespace enginetest;

TEST(PanelsCorpus, ListsMatchTheTextScanAndTransformAgainUndoesToTheBytes) {
  int unread = 0, moved = 0, again = 0, images = 0, symbols = 0, layers = 0;
  const int files = for_each_corpus_drawing([&](const std::filesystem::path& path, const std::string& text) {
    Drawing d(text);
    if (!d.model.hasMaster()) {
      ++unread;
      return;
    }
    SCOPED_TRACE(path.string());
    layers += int(answer_of<std::vector<VXMLayer>>(
                      [&](VXMCompletion<std::vector<VXMLayer>> done) { d.engine->js_get_layers_a(done); })
                      .size());
    const std::string markup = d.model.serializeMaster().value_or("");

    const std::vector<VXMSymbolDef> listed = answer_of<std::vector<VXMSymbolDef>>(
        [&](VXMCompletion<std::vector<VXMSymbolDef>> done) { d.engine->js_list_symbols_a(done); });
    const std::vector<VXMSymbolDef> scanned = VXMSkiaEngine::symbolList(markup);
    symbols += int(listed.size());
    EXPECT_EQ(listed.size(), scanned.size());
    for (size_t i = 0; i < std::min(listed.size(), scanned.size()); ++i) {
      EXPECT_EQ(listed[i].id, scanned[i].id);
      EXPECT_EQ(listed[i].name, scanned[i].name);
      EXPECT_EQ(listed[i].uses, scanned[i].uses);
      EXPECT_EQ(listed[i].previewSvg, scanned[i].previewSvg);
    }

    ASSERT_TRUE(completed([&](VXMDone done) { d.engine->js_list_images_a(done); }));
    ASSERT_FALSE(d.controller->image_lists.empty());
    EXPECT_EQ(d.controller->image_lists.back(), VXMSkiaEngine::imageListEntries(markup));
    images += int(d.controller->image_lists.back().size());

    d.selectNids(d.model.masterSelectAllNids(std::nullopt));
    ASSERT_TRUE(completed([&](VXMDone done) { d.engine->js_move_selection_a(3, 4, done); }));
    const int64_t afterMove = d.model.undoCursor();
    moved += afterMove > 0;
    ASSERT_TRUE(completed([&](VXMDone done) { d.engine->js_transform_again_a(done); }));
    again += d.model.undoCursor() > afterMove;
    d.undoAll();
    EXPECT_TRUE(d.saved() == text) << "the save after undoing every step differs";
    EXPECT_EQ(d.model.undoCursor(), 0);
  });
  if (files < 0) GTEST_SKIP() << "no shared corpus";
  EXPECT_GT(files, 1000);
  std::printf("%d corpus drawings (%d not read): %d layers, %d symbols and %d images listed; %d moved, %d moved again\n",
              files, unread, layers, symbols, images, moved, again);
}
