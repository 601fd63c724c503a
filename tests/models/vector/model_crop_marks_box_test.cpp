// The box crop marks surround, measured in one walk per listed subtree,
// against the two separate measures it stands for (each listed node not
// inside another listed one: its subtree visual box, then its area-text
// frames), bit for bit: on small drawings with nested lists, area texts in
// and out of definitions and boxes that overflow or turn into NaN, and on
// every drawing of the shared SVG corpus with four lists each.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "model_test_util.h"
#include "models/vector/extents.h"
#include "scene/geometry/node_walk.h"

namespace fs = std::filesystem;
using svgscene::Rect;

namespace {

// The slow but plain answer the single walk is held to. Each id is looked up, dropped if a listed
// ancestor already covers it, and otherwise adds its two boxes to the union. An empty list returns
// the default Rect.
Rect crop_marks_box_test_reference(const svgscene::Scene& scene, const std::vector<uint64_t>& nids) {
  Rect out;
  const std::unordered_set<uint64_t> listed(nids.begin(), nids.end());
  std::unordered_set<uint64_t> done;
  for (uint64_t nid : nids) {
    const svgscene::Node* n = scene.find(nid);
    // Ids the scene does not know and repeated ids are passed over, so a node is measured at most
    // once however often it is listed.
    if (!n || !done.insert(nid).second) continue;
    std::vector<const svgscene::Node*> chain;
    bool covered = false;
    // The bound i + 1 leaves out the chain's last entry, the node itself: it is listed by
    // definition and would otherwise count as its own cover. For a chain root, g, rect with g and
    // rect listed, the match at g covers rect, so only g is measured. Without a chain the node
    // counts as uncovered.
    if (scene.node_chain(nid, chain))
      for (size_t i = 0; i + 1 < chain.size() && !covered; ++i) covered = listed.count(chain[i]->nid) > 0;
    if (covered) continue;
    out.add_rect(vxm_subtree_visual_box(scene, *n));
    out.add_rect(vxm_area_frame_bounds(scene, *n));
  }
  return out;
}

// Compares bit patterns instead of using ==, because a NaN edge never equals itself and would fail
// even where both measures agree. It is also stricter on zeros: 0.0 and -0.0 count as different
// here.
bool crop_marks_box_test_same(const Rect& a, const Rect& b) {
  return std::bit_cast<uint64_t>(a.xmin) == std::bit_cast<uint64_t>(b.xmin) &&
         std::bit_cast<uint64_t>(a.ymin) == std::bit_cast<uint64_t>(b.ymin) &&
         std::bit_cast<uint64_t>(a.xmax) == std::bit_cast<uint64_t>(b.xmax) &&
         std::bit_cast<uint64_t>(a.ymax) == std::bit_cast<uint64_t>(b.ymax);
}

// An empty box or one with an infinite or NaN edge is not usable. One bad edge is enough to refuse
// the whole box.
bool crop_marks_box_test_usable(const Rect& b) {
  return !b.empty() && std::isfinite(b.xmin) && std::isfinite(b.ymin) && std::isfinite(b.xmax) &&
         std::isfinite(b.ymax);
}

// For failure messages only. The stream's default precision is six significant digits, so two
// boxes that differ just in their low bits can print the same text and still be a real mismatch.
std::string crop_marks_box_test_text(const Rect& b) {
  std::ostringstream s;
  s << b.xmin << ' ' << b.ymin << ' ' << b.xmax << ' ' << b.ymax;
  return s.str();
}

// Preorder puts a parent before its descendants, and the list builder relies on that to get
// ancestors first in one list and last in its reverse. Nodes that are not elements are left out.
std::vector<uint64_t> crop_marks_box_test_elements(const svgscene::Scene& scene) {
  std::vector<uint64_t> all;
  svgscene::walk_preorder(scene.root(), [&](const svgscene::Node& n) {
    if (n.is_element()) all.push_back(n.nid);
    return svgscene::Walk::Continue;
  });
  return all;
}

// The lists each drawing is measured with: every element alone, all of them
// in document order and reversed (ancestors listed before and after their
// descendants), and every second one.
std::vector<std::vector<uint64_t>> crop_marks_box_test_lists(const std::vector<uint64_t>& all) {
  // For n elements this gives n + 3 lists. Ids 1, 2, 3 give {1}, {2}, {3}, {1,2,3}, {3,2,1} and
  // {1,3}. With no elements the last three are still added, as empty lists.
  std::vector<std::vector<uint64_t>> lists;
  for (uint64_t nid : all) lists.push_back({nid});
  lists.push_back(all);
  lists.push_back(std::vector<uint64_t>(all.rbegin(), all.rend()));
  std::vector<uint64_t> every_second;
  // Skipping every other element leaves gaps in the nesting: of a > b > c, only a and c are
  // listed, so c has to be recognised as covered through its unlisted parent b.
  for (size_t i = 0; i < all.size(); i += 2) every_second.push_back(all[i]);
  lists.push_back(every_second);
  return lists;
}

}  // namespace

TEST(CropMarksBox, OneWalkGivesTheBoxOfTheSeparateMeasuresOnSmallDrawings) {
  struct Case {
    const char* name;
    const char* body;
    bool usable_for_all;  // what the whole drawing's list answers
  };
  // The last three cases leave the range of a double, which ends near 1.8e308. A scale of 1e300 on
  // a width of 1e300 overflows to infinity, and 1e308 times 1e10 does too; that infinity times a
  // coordinate of 0 is NaN. "Nothing to measure" still expects true, so its box must be finite and
  // not count as empty.
  const Case cases[] = {
      {"shapes in a moved group, an area text among them",
       "<g id=\"g\" transform=\"translate(5 7) rotate(30)\"><rect width=\"10\" height=\"4\" stroke=\"black\" "
       "stroke-width=\"3\"/><circle cx=\"40\" cy=\"2\" r=\"6\"/><text x=\"3\" y=\"9\" "
       "data-vxm-area=\"120, 40\">Hi</text></g>",
       true},
      {"an area text inside definitions only (its frame counts, the definitions' shapes do not)",
       "<defs><clipPath id=\"c\"><rect width=\"1000\" height=\"1000\"/></clipPath><text x=\"1\" y=\"2\" "
       "data-vxm-area=\"30,bad\" transform=\"scale(2)\">A</text></defs><g transform=\"scale(3)\"/>",
       true},
      {"nothing to measure",
       "<g><g transform=\"translate(10 10)\"/></g><line x1=\"3\" y1=\"3\" x2=\"3\" y2=\"3\" stroke=\"none\"/>", true},
      {"a box past the largest number after a finite one",
       "<rect width=\"10\" height=\"10\"/><rect width=\"1e300\" height=\"1\" transform=\"scale(1e300)\"/>", false},
      {"a matrix whose infinity meets a zero (NaN corners) ahead of finite shapes",
       "<g transform=\"matrix(1e308 0 0 1e308 0 0) scale(1e10)\"><rect width=\"0\" height=\"5\"/>"
       "<path d=\"M0 0 L4 0\"/></g><rect x=\"1\" width=\"2\" height=\"2\"/><circle cx=\"9\" cy=\"9\" r=\"1\"/>",
       false},
      {"a stroke wider than the largest number",
       "<path d=\"M0 0 L10 10\" stroke=\"red\" stroke-width=\"1e308\" transform=\"scale(1e10)\"/>", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = vxmtest::loaded(std::string("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\">") +
                             c.body + "</svg>");
    const std::shared_ptr<svgscene::Scene> scene = m->masterScene();
    ASSERT_TRUE(scene);
    const std::vector<uint64_t> all = crop_marks_box_test_elements(*scene);
    ASSERT_FALSE(all.empty());
    // The lists share one scene, and a mismatch does not stop the loop, so a single run shows
    // which of a drawing's lists differ.
    for (const std::vector<uint64_t>& list : crop_marks_box_test_lists(all)) {
      const Rect expected = crop_marks_box_test_reference(*scene, list), got = vxm_crop_marks_bounds(*scene, list);
      EXPECT_TRUE(crop_marks_box_test_same(got, expected))
          << list.size() << " listed: " << crop_marks_box_test_text(got) << " against "
          << crop_marks_box_test_text(expected);
    }
    // Agreement alone would also hold if both measures were wrong in the same way, so the full
    // list is checked against a fixed answer too. Only that list is: in the overflow case the
    // small rect listed alone can still have a finite box.
    EXPECT_EQ(crop_marks_box_test_usable(vxm_crop_marks_bounds(*scene, all)), c.usable_for_all);
  }
}

TEST(CropMarksBox, OneWalkGivesTheBoxOfTheSeparateMeasuresOnTheCorpus) {
  const fs::path dir = fs::path(VXM_SHARED_DIR) / "corpora" / "resvg-tests";
  if (!fs::exists(dir)) GTEST_SKIP() << "corpus not present";
  std::vector<fs::path> paths;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file() && e.path().extension() == ".svg") paths.push_back(e.path());
  // Directory iteration has no specified order. Sorting makes the first failure reported the same
  // one from run to run.
  std::sort(paths.begin(), paths.end());
  size_t files = 0, lists = 0, usable = 0, refused = 0;
  std::vector<std::string> failures;
  for (const fs::path& path : paths) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    VXMSkiaModel m;
    // Drawings the load refuses are left out of the file count as well, so the minimum at the end
    // counts only drawings that were really measured.
    if (!m.loadMasterSVG(s.str())) continue;
    const std::shared_ptr<svgscene::Scene> scene = m.masterScene();
    if (!scene) continue;
    ++files;
    for (const std::vector<uint64_t>& list : crop_marks_box_test_lists(crop_marks_box_test_elements(*scene))) {
      const Rect expected = crop_marks_box_test_reference(*scene, list), got = vxm_crop_marks_bounds(*scene, list);
      ++lists;
      // The conditional yields the counter itself, so the increment lands on usable or refused.
      // The reference box decides which, keeping the tally independent of the measure under test.
      ++(crop_marks_box_test_usable(expected) ? usable : refused);
      if (!crop_marks_box_test_same(got, expected))
        failures.push_back(path.string() + " (" + std::to_string(list.size()) + " listed): " +
                           crop_marks_box_test_text(got) + " against " + crop_marks_box_test_text(expected));
    }
  }
  EXPECT_GT(files, 1000u);
  // Both answers occur many times over, so the comparison covers both.
  EXPECT_GT(usable, 5000u);
  // If the corpus or the list builder shrank until hardly any refused boxes were left, this would
  // fail instead of letting the comparison pass on ordinary boxes alone.
  EXPECT_GT(refused, 1000u);
  std::cout << files << " files, " << lists << " lists, " << usable << " usable, " << refused << " refused\n";
  // A list adds at most one failure, so the two numbers read as a share of the lists compared.
  EXPECT_TRUE(failures.empty()) << failures.size() << " of " << lists << " lists differ, first: " << failures.front();
}
