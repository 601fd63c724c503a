// The SVG test corpus rendered in one process on all cores and compared with
// the reference images up to anti-aliasing: the pass counts must not drop
// below what the renderer reached, for the in-scope shared tests and for the
// whole suite by category.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

#include "scene/render_corpus/corpus_render.h"

namespace {

// Passes reached over the 422 in-scope shared tests; raise it when the
// renderer improves.
constexpr int kMinimumPasses = 397;

// Passes reached over the whole suite and per category (text is drawn by
// the text engine and counted only in the whole).
struct Floor {
  const char* prefix;
  int passes;
};
constexpr Floor kSuiteFloors[] = {
    {"", 949},
    {"tests/filters/", 221},
    {"tests/masking/", 52},
    {"tests/paint-servers/", 85},
    {"tests/painting/", 163},
    {"tests/shapes/", 72},
    {"tests/structure/", 135},
    {"tests/structure/image/", 25},
};

std::string corpus_dir() { return std::string(VXM_SHARED_DIR) + "/corpora/resvg-tests"; }

// Renders every id and answers which pass. Both tests draw the in-scope
// files: each id is drawn and compared once a process.
std::vector<char> render_and_compare(const std::vector<std::string>& ids) {
  static std::map<std::string, char> known;
  std::vector<std::string> fresh;
  for (const std::string& id : ids)
    if (!known.count(id)) fresh.push_back(id);
  const std::vector<char> drawn = corpus::passes(corpus_dir(), fresh);
  for (size_t i = 0; i < fresh.size(); ++i) known[fresh[i]] = drawn[i];
  std::vector<char> passed;
  for (const std::string& id : ids) passed.push_back(known.at(id));
  if (std::getenv("VXM_CORPUS_LIST_FAILURES"))
    for (size_t i = 0; i < ids.size(); ++i)
      if (!passed[i]) std::printf("fail %s\n", ids[i].c_str());
  return passed;
}

}  // namespace

TEST(RenderCorpus, InScopeSharedTestsKeepPassing) {
  if (!std::filesystem::exists(corpus_dir() + "/tests")) GTEST_SKIP() << "corpus not present";
  std::vector<std::string> ids =
      corpus::read_id_list(std::string(VXM_FIXTURES_DIR) + "/scene_render/corpus_in_scope_shared.txt");
  ASSERT_GT(ids.size(), 400u);
  std::vector<char> passed = render_and_compare(ids);
  int count = 0;
  for (char p : passed) count += p;
  std::printf("corpus: %d of %zu pass\n", count, ids.size());
  EXPECT_GE(count, kMinimumPasses);
}

TEST(RenderCorpus, WholeSuiteKeepsPassing) {
  if (!std::filesystem::exists(corpus_dir() + "/tests")) GTEST_SKIP() << "corpus not present";
  std::vector<std::string> ids;
  for (const char* top : {"tests", "extra"})
    for (const auto& e : std::filesystem::recursive_directory_iterator(corpus_dir() + "/" + top))
      if (e.path().extension() == ".svg") {
        std::string rel = std::filesystem::relative(e.path(), corpus_dir()).replace_extension().string();
        if (std::filesystem::exists(corpus_dir() + "/" + rel + ".png")) ids.push_back(rel);
      }
  ASSERT_GT(ids.size(), 1000u);
  std::vector<char> passed = render_and_compare(ids);
  for (const Floor& f : kSuiteFloors) {
    int count = 0, total = 0;
    for (size_t i = 0; i < ids.size(); ++i)
      if (ids[i].rfind(f.prefix, 0) == 0) {
        ++total;
        count += passed[i];
      }
    std::printf("corpus %s: %d of %d pass\n", *f.prefix ? f.prefix : "(all)", count, total);
    EXPECT_GE(count, f.passes) << f.prefix;
  }
}

// Filters under a turn or a shear work along the device axes, as the
// references draw them: an offset, turbulence, a blur cut by its region, a
// spot light's cone, and feImage's element and picture laid unturned.
TEST(RenderCorpus, FiltersUnderATurnOrShearMatchTheirReferences) {
  if (!std::filesystem::exists(corpus_dir() + "/tests")) GTEST_SKIP() << "corpus not present";
  const std::vector<std::string> ids = {
      "tests/filters/feOffset/complex-transform",
      "tests/filters/feTurbulence/complex-transform",
      "tests/filters/filter/transform-on-shape-with-filter-region",
      "tests/filters/feSpotLight/complex-transform",
      "tests/filters/feImage/link-on-an-element-with-complex-transform",
      "tests/filters/feImage/with-subregion-5",
  };
  const std::vector<char> passed = render_and_compare(ids);
  for (size_t i = 0; i < ids.size(); ++i) EXPECT_TRUE(passed[i]) << ids[i];
}

// Colour bitmap glyphs (CBDT and sbix strikes) show their pictures, COLR
// version 1 glyphs their paint graphs and SVG glyphs their documents, also
// upright in a vertical line.
TEST(RenderCorpus, ColourGlyphsMatchTheirReferences) {
  if (!std::filesystem::exists(corpus_dir() + "/tests")) GTEST_SKIP() << "corpus not present";
  const std::vector<std::string> ids = {"tests/text/color-font/cbdt", "tests/text/color-font/sbix",
                                        "tests/text/color-font/colrv1", "tests/text/color-font/svg",
                                        "tests/text/color-font/writing-mode=tb"};
  const std::vector<char> passed = render_and_compare(ids);
  for (size_t i = 0; i < ids.size(); ++i) EXPECT_TRUE(passed[i]) << ids[i];
}

// A vertical line on a path, and a text whose textPath in its middle names
// no path, keeping the white space around it.
TEST(RenderCorpus, TextOnPathsMatchTheirReferences) {
  if (!std::filesystem::exists(corpus_dir() + "/tests")) GTEST_SKIP() << "corpus not present";
  const std::vector<std::string> ids = {"tests/text/textPath/writing-mode=tb",
                                        "tests/text/textPath/invalid-textPath-in-the-middle"};
  const std::vector<char> passed = render_and_compare(ids);
  for (size_t i = 0; i < ids.size(); ++i) EXPECT_TRUE(passed[i]) << ids[i];
}
