// Hostile drawings and failing id sources: every command answers, none
// crashes or hangs, every step undoes to the bytes before it, and a command
// that throws half way leaves the drawing as it was.
#include <gtest/gtest.h>

#include <random>
#include <stdexcept>

#include "scene/structure/arrange.h"
#include "scene/structure/blend.h"
#include "scene/structure/break_link.h"
#include "scene/structure/clip_mask.h"
#include "scene/structure/compound.h"
#include "scene/structure/crop_marks.h"
#include "scene/structure/guides.h"
#include "scene/structure/hit_index.h"
#include "scene/structure/layers.h"
#include "scene/structure/symbols.h"
#include "structure_test_util.h"

using namespace svgscene;
using stest::Doc;

TEST(Robustness, CommandsOnAHostileDrawing) {
  Doc d(stest::fixture("hostile.svg"));
  // A fixed seed makes a run repeatable, so the step number in a failure message can be reached
  // again with the same build.
  std::mt19937 rng(1);
  HitIndex index(&d.scene);
  // As an observer the index is told of the edits, which lets the queries in the loop run against
  // the changed tree.
  d.scene.add_observer(&index);
  std::vector<uint64_t> all;
  // Gathers the nids to choose from. The list starts with a number that was not read from the
  // scene, which also keeps it from being empty, as pick divides by its size. Elements are all
  // taken, other nodes about one time in eight. The walk uses its own stack instead of recursion,
  // so deep nesting cannot exhaust the call stack.
  auto collect = [&] {
    all = {987654};
    std::vector<const Node*> stack{&d.scene.root()};
    while (!stack.empty()) {
      const Node* n = stack.back();
      stack.pop_back();
      if (n->is_element() || rng() % 8 == 0) all.push_back(n->nid);
      for (const Node& c : n->children) stack.push_back(&c);
    }
  };
  int next_id = 0;
  // Passed on as a source or called for a single id; either way the counter gives a new id each
  // time.
  auto ids = [&] { return "r" + std::to_string(++next_id); };
  // Draws with repetition, so one call may hold the same nid twice, or a node together with its
  // ancestor.
  auto pick = [&](size_t n) {
    std::vector<uint64_t> v;
    for (size_t i = 0; i < n; ++i) v.push_back(all[rng() % all.size()]);
    return v;
  };
  int steps = 0;
  using Command = std::function<void()>;
  // Arguments are drawn when a command runs, not when the list is built. Some are extreme on
  // purpose: NaN, 1e308, and fixed ids such as "a" and "b" that clash when the command runs again.
  const std::vector<Command> commands = {
      [&] { group_elements(d.scene, pick(3), pick(1)[0], ids()); },
      [&] { ungroup_elements(d.scene, pick(3)); },
      [&] { move_to_top(d.scene, pick(3)); },
      [&] { send_to_back(d.scene, pick(3)); },
      [&] { reorder(d.scene, pick(2), rng() % 2, 3); },
      [&] { align_units(d.scene, pick(4), int(rng() % 6), int(rng() % 4), Rect{0, 0, 100, 100}); },
      [&] { distribute(d.scene, {pick(1), pick(1), pick(2)}, int(rng() % 8)); },
      [&] { make_compound_path(d.scene, pick(3), ids()); },
      [&] { release_compound_path(d.scene, pick(1)[0], std::vector<std::string>(64, "x")); },
      [&] { make_clip_mask(d.scene, pick(3), ids(), ids()); },
      [&] { release_clip_mask(d.scene, pick(1)[0]); },
      [&] { create_symbol(d.scene, pick(2), ids(), ids(), ""); },
      [&] { delete_symbol(d.scene, pick(1)[0]); },
      [&] { duplicate_symbol(d.scene, pick(1)[0], ids(), "T"); },
      [&] { break_link_to_symbol(d.scene, pick(3)); },
      [&] { make_blend(d.scene, pick(3), ids, int(rng() % 5)); },
      [&] { set_blend_steps(d.scene, pick(2), ids, 3); },
      [&] { release_blend(d.scene, pick(2)); },
      [&] { guide_create(d.scene, rng() % 2 ? "v" : "h", ids, double(rng() % 50), 1e308, -1); },
      [&] { guide_move(d.scene, pick(1)[0], std::nan("")); },
      [&] { guides_from_selection(d.scene, pick(3), ids, 640, 480); },
      [&] { guide_clear(d.scene); },
      [&] { crop_marks_make(d.scene, visual_bounds(d.scene, pick(1)[0]), ids); },
      [&] { crop_marks_release(d.scene); },
      [&] { layer_create(d.scene, "x"); },
      [&] { layer_merge_down(d.scene, pick(1)[0]); },
      [&] { layer_duplicate(d.scene, pick(1)[0], "dup", {"a", "b"}); },
      [&] { layers_reverse(d.scene); },
      [&] { identify_layers(d.scene, ids); },
  };
  for (int step = 0; step < 300; ++step) {
    SCOPED_TRACE(step);
    // Collected anew for each step, since the command before may have added or removed nodes.
    collect();
    const std::string before = d.text();
    const uint64_t cursor = d.scene.history().cursor();
    commands[rng() % commands.size()]();
    index.hit_test({double(rng() % 100), double(rng() % 100)}, HitQuery{});
    index.hit_test_rect(Rect{0, 0, 50, 50}, HitQuery{});
    steps += d.scene.history().cursor() > cursor;
    // One undo takes back one step, so the text can be compared with before only if the command
    // recorded exactly one. A third of those are checked.
    if (d.scene.history().cursor() == cursor + 1 && rng() % 3 == 0) {
      const std::string after = d.text();
      d.scene.undo();
      ASSERT_EQ(d.text(), before);
      d.scene.redo();
      ASSERT_EQ(d.text(), after);
    }
  }
  EXPECT_GT(steps, 50);  // the script does edit
  // The index is destroyed before the scene, so it has to be taken off the observer list first.
  d.scene.remove_observer(&index);
}

TEST(Robustness, ThrowingIdSourceLeavesTheDrawing) {
  int calls = 0;
  // Hands out two ids and throws on the third call, by which time the command is already under
  // way.
  auto failing = [&calls]() -> std::string {
    if (++calls == 3) throw std::runtime_error("id source failed");
    return "id" + std::to_string(calls);
  };
  struct Row {
    const char* name;
    std::function<void(Doc&, const IdSource&)> run;
  };
  const Row rows[] = {
      {"crop marks", [](Doc& d, const IdSource& ids) { crop_marks_make(d.scene, Rect{0, 0, 10, 10}, ids); }},
      {"make guides", [](Doc& d, const IdSource& ids) { guides_from_selection(d.scene, {d.nid("r")}, ids, 100, 100); }},
      {"blend", [](Doc& d, const IdSource& ids) { make_blend(d.scene, {d.nid("r"), d.nid("q")}, ids, 5); }},
      {"seeding", [](Doc& d, const IdSource& ids) { identify_layers(d.scene, ids); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The two paths and the circle are the elements without an id inside the layer, which gives
    // the seeding row its third call. The rects r and q have the size and ids that the guides and
    // blend rows need.
    Doc d("<svg><g><title>L</title><rect id='r' width='9' height='9'/><path/><path/><circle/><rect id='q' x='20' width='9' height='9'/></g></svg>");
    const std::string before = d.text();
    // The source throws only when the count is exactly 3. Without the reset the next row would
    // start at 4 and never fail.
    calls = 0;
    EXPECT_THROW(row.run(d, failing), std::runtime_error);
    EXPECT_EQ(d.text(), before);
    EXPECT_FALSE(d.scene.can_undo());
    // The transaction has to be closed as well as rolled back, not left open by the exception.
    EXPECT_FALSE(d.scene.in_transaction());
  }
}
