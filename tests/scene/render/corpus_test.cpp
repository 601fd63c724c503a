// The in-scope shared part of the SVG test corpus, rendered in one process on
// all cores and compared with the reference images up to anti-aliasing: the
// pass count must not drop below what the renderer reached.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "scene/render_corpus/corpus_render.h"

namespace {

// Passes reached over the 422 in-scope shared tests; raise it when the
// renderer improves.
constexpr int kMinimumPasses = 328;

}  // namespace

TEST(RenderCorpus, InScopeSharedTestsKeepPassing) {
  std::string corpusDir = std::string(VXM_SHARED_DIR) + "/corpora/resvg-tests";
  if (!std::filesystem::exists(corpusDir + "/tests")) GTEST_SKIP() << "corpus not present";
  std::vector<std::string> ids =
      corpus::read_id_list(std::string(VXM_FIXTURES_DIR) + "/scene_render/corpus_in_scope_shared.txt");
  ASSERT_GT(ids.size(), 400u);
  std::vector<char> passed = corpus::passes(corpusDir, ids);
  int count = 0;
  for (char p : passed) count += p;
  if (std::getenv("VXM_CORPUS_LIST_FAILURES"))
    for (size_t i = 0; i < ids.size(); ++i)
      if (!passed[i]) std::printf("fail %s\n", ids[i].c_str());
  std::printf("corpus: %d of %zu pass\n", count, ids.size());
  EXPECT_GE(count, kMinimumPasses);
}
