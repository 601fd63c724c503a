// Every path and shape of the shared SVG corpus through Subdivide, a scissor
// cut at the point nearest its box centre, each anchor operation at each of
// its anchors, and smoothing: nothing crashes or hangs, and every non-empty
// answer reads back as path data without an error.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>

#include "corpus_sweep.h"
#include "scene/core/reader.h"
#include "scene/geometry/anchor_edit.h"
#include "scene/geometry/explicit_segments.h"
#include "scene/geometry/path_data.h"
#include "scene/geometry/path_measure.h"
#include "scene/geometry/path_segments.h"
#include "scene/geometry/path_smooth.h"
#include "scene/geometry/scissor.h"
#include "scene/geometry/shape_text.h"

using namespace svgscene;

namespace {

// Atomic because one Tally is shared by the sweep's callbacks, whatever index they run under; the
// failure texts are kept apart instead, one list per index.
struct Tally {
  std::atomic<long> files{0}, shapes{0}, calls{0}, answers{0}, unreadable{0};
};

// Walks the tree with its own stack, so deep nesting costs heap and not call depth. The last child
// is taken first, so outlines do not come out in document order.
void collect_outlines(const Node& n, std::vector<std::string>& out) {
  std::vector<const Node*> stack{&n};
  while (!stack.empty()) {
    const Node* cur = stack.back();
    stack.pop_back();
    if (cur->is_element()) {
      std::string d = leaf_to_d(*cur);
      if (!d.empty()) out.push_back(std::move(d));
    }
    for (const Node& c : cur->children) stack.push_back(&c);
  }
}

void sweep_one(const std::string& d, Tally& t, std::vector<std::string>& bad) {
  // An empty result passes as a refusal: it counts as a call but not as an answer. Anything else
  // must parse.
  auto check = [&](const std::string& what, const std::string& result) {
    ++t.calls;
    if (result.empty()) return;
    ++t.answers;
    if (!parse_path(result).ok) {
      ++t.unreadable;
      bad.push_back(what + ": " + d.substr(0, 120) + " -> " + result.substr(0, 120));
    }
  };
  check("subdivide", subdivide_path(d));
  const Rect box = path_bounds(parse_path(d));
  if (!box.empty()) {
    // A box from 0 to 10 across and 0 to 4 down is asked at (5, 2); the segment and t found there
    // place the cut.
    const PathPick pick = nearest_path_point(d, (box.xmin + box.xmax) / 2, (box.ymin + box.ymax) / 2);
    if (pick.found) {
      const PathSplit split = split_path_at(d, pick.segment, pick.t, 1);
      check("cut first", split.first);
      check("cut second", split.second);
    }
  }
  const int n = static_cast<int>(absolute_segments(d).size());
  // Each operation starts from the untouched d, never from the result before it, so a failure
  // names the input that causes it.
  for (int i = 0; i < n; ++i) {
    bool flag = false;
    int pos = 0;
    std::vector<int> sel;
    check("add", add_midpoint_anchors(d, {i}));
    check("kind", set_segment_kind(d, {i}, 0));
    check("corner", make_corner(d, i));
    check("handles", set_anchor_handles(d, i, 3, -4));
    check("retract1", retract_handle(d, i, 1, &flag));
    check("retract2", retract_handle(d, i, 2, &flag));
    check("delete", delete_anchors(d, {i}, &flag, false));
    check("break", delete_anchors(d, {i}, &flag, true));
    check("toggle", toggle_subpath_closed(d, i, &pos));
    const int target = reorient_target(d, {i});
    if (target >= 0) check("reorient", reorient_subpath(d, target, &pos));
    check("fillet", fillet_anchors(d, {i}, &sel, 2));
    check("smooth anchor", smooth_anchors(d, {i}, &sel));
  }
  // With one segment both indices are 0, and with none the second is -1, so degenerate pairs are
  // tried too.
  check("join", join_endpoints(d, 0, n - 1));
  check("round", round_polygon_corners(d, 2));
  check("smooth", smooth_path(d));
  // Counted by hand, as this result bypasses check: it adds to calls and unreadable, but not to
  // answers.
  ++t.calls;
  const std::string refit = smooth_path_d(path_to_d(parse_path(d)), 0.1);
  if (!refit.empty() && !parse_path(refit).ok) ++t.unreadable, bad.push_back("smooth_path_d: " + d.substr(0, 120));
}

}  // namespace

TEST(PathEditCorpus, EveryOperationOnEveryShapeReadsBack) {
  const std::vector<std::filesystem::path> files = resvg_corpus_files();
  if (files.empty()) GTEST_SKIP() << "corpus not present";
  ASSERT_GT(files.size(), 500u);
  Tally tally;
  // Two lists, so the index w passed below must be 0 or 1.
  std::vector<std::vector<std::string>> bad(2);
  sweep_corpus(files, [&](size_t w, const std::string& text, const std::filesystem::path&) {
    std::vector<std::string> outlines;
    // The outlines are strings of their own, so nothing points into the parsed tree after this
    // statement.
    collect_outlines(parse_svg(text).root, outlines);
    ++tally.files;
    for (const std::string& d : outlines) {
      ++tally.shapes;
      sweep_one(d, tally, bad[w]);
    }
  });
  std::printf("path edit corpus: %ld files, %ld paths and shapes, %ld calls, %ld changed paths, %ld unreadable\n",
              tally.files.load(), tally.shapes.load(), tally.calls.load(), tally.answers.load(),
              tally.unreadable.load());
  for (const auto& list : bad)
    for (const std::string& b : list) ADD_FAILURE() << b;
  EXPECT_EQ(tally.unreadable.load(), 0);
  // Without this floor, a leaf_to_d that returned only empty text would pass with nothing tested.
  EXPECT_GT(tally.shapes.load(), 1000);
}
