// Deeply nested drawings: every walk of the model is iterative. The commands
// run on a thread with a small stack, where a recursive walk over this depth
// would overflow at once.
#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>
#include <string>
#include <nlohmann/json.hpp>

#include "model_test_util.h"
#include "scene/core/writer.h"

using namespace vxmtest;

namespace {

// Runs the body on a thread whose stack holds 128 KB.
void on_small_stack(const std::function<void()>& body) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, 128 * 1024), 0);
  pthread_t thread;
  auto run = [](void* arg) -> void* {
    (*static_cast<const std::function<void()>*>(arg))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, run, const_cast<std::function<void()>*>(&body)), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

}  // namespace

TEST(ModelDeep, NestedDrawingLoadsEditsAndSavesOnASmallStack) {
  constexpr size_t kDepth = 10000;
  std::string text = "<svg xmlns=\"http://www.w3.org/2000/svg\"><g><title>L</title>";
  for (size_t i = 0; i < kDepth; ++i) text += "<g>";
  text += "<rect id=\"deep\" width=\"1\" height=\"1\" visibility=\"hidden\" se:locked=\"1\"/>";
  for (size_t i = 0; i < kDepth; ++i) text += "</g>";
  text += "</g></svg>";

  on_small_stack([&] {
    VXMSkiaModel m;
    ASSERT_TRUE(m.loadMasterSVG(text));
    EXPECT_EQ(m.serializeMasterForSave().value(), text);
    m.masterSeedUnmarkedNids();
    EXPECT_GE(m.masterEnsureElementIds(), 0);
    // The ids given outside the history stay through every undo (and the
    // saved text declares the prefix the file used undeclared).
    std::string ensured;
    svgscene::write_document(m.masterScene()->root(), ensured, "data-vxm-nid");
    const std::string deep = nid_of(m, "deep");
    ASSERT_FALSE(deep.empty());
    EXPECT_TRUE(m.masterShowAll());
    EXPECT_TRUE(m.masterUnlockAll());
    EXPECT_FALSE(m.masterSelectAllNids(std::nullopt).empty());
    ASSERT_TRUE(m.masterNudgeSelection({deep}, 1, 0));
    EXPECT_TRUE(m.masterLayerBBoxesJSON().has_value());
    EXPECT_TRUE(m.masterRasterizePlan({deep}).is_object());
    EXPECT_FALSE(m.masterCopySelectionSVG({deep}).value_or("").empty());
    EXPECT_FALSE(m.masterDuplicateSelection({deep}).empty());
    EXPECT_NE(m.serializeMasterForSave().value().find("x=\"1\""), std::string::npos);
    while (m.canUndo()) ASSERT_TRUE(m.undo());
    EXPECT_EQ(m.serializeMasterForSave().value(), ensured);
    m.discardMaster();
  });
}
