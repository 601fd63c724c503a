#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include <clocale>

#include "scene/core/node_batch.h"
#include "scene/core/reader.h"
#include "scene/core/struct_batch.h"
#include "scene/core/scene.h"
#include "scene/core/writer.h"
#include "scene/geometry/attr_util.h"

using namespace svgscene;

namespace {

uint64_t commit_passes_nid_of(Scene& s, const char* id) {
  const Node* n = find_by_id(std::as_const(s).root(), id);
  return n ? n->nid : 0;
}

const std::string& attr(Scene& s, const char* id, const char* name) {
  return s.find(commit_passes_nid_of(s, id))->attr(name);
}

const char* kArea =
    "<svg>"
    "<g id='layer'>"
    "<text id='t' x='10' y='20' data-vxm-area='200,100' data-vxm-area-shape='#f'>hi</text>"
    "<rect id='f' x='10.5' y='20.5' width='199' height='99' data-vxm-area-text='t'/>"
    "<rect id='other'/>"
    "</g>"
    "<g id='g2'><rect id='far'/></g>"
    "</svg>";

void set(Scene& s, const char* id, const char* name, std::optional<std::string> v) {
  Transaction t = s.begin("edit");
  t.set_attr(commit_passes_nid_of(s, id), name, std::move(v));
  s.commit(t);
}

}  // namespace

// Many touched siblings with ids in one step: each parent is scanned once,
// and a touched frame among them still finds its text.
TEST(AreaFrames, TouchedFrameAmongManySiblings) {
  std::string doc = "<svg><g id='layer'>";
  for (int i = 0; i < 500; ++i) doc += "<rect id='s" + std::to_string(i) + "'/>";
  doc += "<text id='t' x='10' y='20' data-vxm-area='200,100' data-vxm-area-shape='#f'>hi</text>"
         "<rect id='f' x='10.5' y='20.5' width='199' height='99' data-vxm-area-text='t'/></g></svg>";
  Scene s(parse_svg(doc));
  Transaction t = s.begin("Many");
  for (int i = 0; i < 500; ++i) t.set_attr(commit_passes_nid_of(s, ("s" + std::to_string(i)).c_str()), "x", "1");
  t.set_attr(commit_passes_nid_of(s, "f"), "width", "5");
  s.commit(t);
  EXPECT_EQ(attr(s, "f", "width"), "199");  // the frame follows its text again
}

TEST(AreaFrames, MovingTextMovesFrameInSameStep) {
  Scene s(parse_svg(kArea));
  const std::string before = serialize(s.root());
  Transaction t = s.begin("Move");
  t.set_attr(commit_passes_nid_of(s, "t"), "x", "100.004");
  t.set_attr(commit_passes_nid_of(s, "t"), "y", "-0.5");
  s.commit(t);
  EXPECT_EQ(attr(s, "f", "x"), "100.5");
  EXPECT_EQ(attr(s, "f", "y"), "0");
  EXPECT_EQ(attr(s, "f", "width"), "199");
  EXPECT_EQ(s.history().size(), 1u);
  EXPECT_EQ(s.history().entries()[0].size(), 4u);  // two on the text, two on the frame
  s.undo();
  EXPECT_EQ(serialize(s.root()), before);
}

TEST(AreaFrames, SizesAndTransforms) {
  struct Case {
    const char* area;
    const char* width;
    const char* height;
  };
  const Case cases[] = {{"200,100", "199", "99"}, {"1,1", "1", "1"}, {"50.255,2", "49.26", "1"}};
  for (const Case& c : cases) {
    Scene s(parse_svg(kArea));
    set(s, "t", "data-vxm-area", c.area);
    EXPECT_EQ(attr(s, "f", "width"), c.width) << c.area;
    EXPECT_EQ(attr(s, "f", "height"), c.height) << c.area;
  }
  Scene s(parse_svg(kArea));
  set(s, "t", "transform", "rotate(5)");
  EXPECT_EQ(attr(s, "f", "transform"), "rotate(5)");
  set(s, "t", "transform", std::nullopt);
  EXPECT_FALSE(s.find(commit_passes_nid_of(s, "f"))->has_attr("transform"));
}

TEST(AreaFrames, FrameEditPullsItBack) {
  Scene s(parse_svg(kArea));
  set(s, "f", "x", "0");
  // Touching the frame re-aligns it, which cancels the edit: no undo step.
  EXPECT_EQ(attr(s, "f", "x"), "10.5");
  EXPECT_EQ(s.history().size(), 0u);
  set(s, "f", "fill", "red");
  EXPECT_EQ(s.history().size(), 1u);
}

TEST(AreaFrames, SkippedCases) {
  struct Case {
    const char* name;
    std::string doc;
    const char* touch;  // id of the element whose "data-x" is set
    const char* frame;  // the rect that must stay as it is
  };
  std::string base(kArea);
  auto with = [&](const std::string& from, const std::string& to) {
    std::string d = base;
    d.replace(d.find(from), from.size(), to);
    return d;
  };
  const Case cases[] = {
      {"untouched pair", base, "other", "f"},
      {"frame not a rect", with("<rect id='f'", "<circle id='f'"), "t", "f"},
      {"back reference names another text", with("data-vxm-area-text='t'", "data-vxm-area-text='#z'"), "t", "f"},
      {"bad area", with("'200,100'", "'200 100'"), "t", "f"},
      {"zero area", with("'200,100'", "'0,100'"), "t", "f"},
      {"frame under another parent", with("data-vxm-area-shape='#f'", "data-vxm-area-shape='far'"), "t", "far"},
  };
  for (const Case& c : cases) {
    Scene s(parse_svg(c.doc));
    // Put the frame out of step first, untracked, then touch something.
    Transaction u = s.begin("skew");
    uint64_t f = commit_passes_nid_of(s, c.frame);
    u.set_attr(f, "x", "999");
    s.commit_untracked(u);
    set(s, c.touch, "data-x", "1");
    EXPECT_EQ(s.find(f)->attr("x"), "999") << c.name;
  }
}

// The pass skips trees that hold no text; an area text that comes into such
// a tree by any road is still followed by its frame.
TEST(AreaFrames, TextThatEntersATreeWithoutTextIsFollowed) {
  const char* kPair =
      "<g id='pair'><text id='t' x='10' y='20' data-vxm-area='200,100' data-vxm-area-shape='#f'>hi</text>"
      "<rect id='f' x='10.5' y='20.5' width='199' height='99' data-vxm-area-text='t'/></g>";
  const std::string with_pair = std::string("<svg><g id='layer'><rect id='r'/>") + kPair + "</g></svg>";
  struct Case {
    const char* name;
    std::function<void(Scene&)> bring;  // leaves the pair in the tree, the frame in step
  };
  // The pair as a detached subtree, numbered from `first` (0: unnumbered).
  auto detached_pair = [&](uint64_t first) {
    Scene from(parse_svg(std::string("<svg>") + kPair + "</svg>"));
    Node pair = from.svg_root()->children[0];
    std::vector<Node*> stack{&pair};
    while (!stack.empty()) {
      Node* n = stack.back();
      stack.pop_back();
      n->nid = first == 0 ? 0 : first++;
      for (Node& c : n->children) stack.push_back(&c);
    }
    return pair;
  };
  const Case cases[] = {
      {"inserted in a subtree",
       [&](Scene& s) {
         Node pair = detached_pair(0);
         Transaction t = s.begin("Insert");
         t.insert_node(commit_passes_nid_of(s, "layer"), 9, std::move(pair));
         s.commit(t);
       }},
      {"removed and put back by undo",
       [&](Scene& s) {
         s = Scene(parse_svg(with_pair));
         Transaction t = s.begin("Delete");
         t.remove_node(commit_passes_nid_of(s, "pair"));
         s.commit(t);
         s.undo();
       }},
      {"removed and put back by an undo replayed as one batch",
       [&](Scene& s) {
         const size_t saved = detail::g_batch_min_edits;
         detail::g_batch_min_edits = 1;
         s = Scene(parse_svg(with_pair));
         Transaction t = s.begin("Delete");
         {
           NodeBatch b(t);
           b.remove_node(commit_passes_nid_of(s, "r"));
           b.remove_node(commit_passes_nid_of(s, "pair"));
         }
         s.commit(t);
         s.undo();
         detail::g_batch_min_edits = saved;
       }},
      {"written in directly, then announced",
       [&](Scene& s) {
         s.svg_root()->children.push_back(detached_pair(1000));
         s.tree_changed();
       }},
      {"moved in with its scene",
       [&](Scene& s) {
         Scene other(parse_svg(with_pair));
         s = std::move(other);
       }},
  };
  for (const Case& c : cases) {
    Scene s(parse_svg("<svg><g id='layer'><rect id='r'/></g></svg>"));
    c.bring(s);
    ASSERT_NE(commit_passes_nid_of(s, "t"), 0u) << c.name;
    set(s, "t", "x", "40");
    EXPECT_EQ(attr(s, "f", "x"), "40.5") << c.name;
  }
  // Taking the only text out and bringing it back keeps the count in step.
  Scene s(parse_svg(with_pair));
  Transaction t = s.begin("Delete");
  t.remove_node(commit_passes_nid_of(s, "pair"));
  s.commit(t);
  s.undo();
  s.redo();
  s.undo();
  set(s, "t", "x", "41");
  EXPECT_EQ(attr(s, "f", "x"), "41.5");
}

TEST(TextWrap, HookRunsForAffectedContainers) {
  std::vector<uint64_t> calls;
  set_wrap_reflow_hook([&](Scene& s, Transaction& t, uint64_t nid) {
    calls.push_back(nid);
    t.set_attr(nid, "data-laid-out", std::to_string(calls.size()));
    (void)s;
    return true;
  });
  ASSERT_TRUE(has_wrap_reflow_hook());
  const char* doc =
      "<svg>"
      "<text id='w1' data-vxm-area='10,10' data-vxm-wrap-targets='#a, b'>x</text>"
      "<text id='w2' data-vxm-area='10,10' data-vxm-wrap-targets='ghost'>x</text>"
      "<text id='w3' data-vxm-wrap-targets='a'>not an area text</text>"
      "<text id='w4' data-vxm-area='10,10' data-vxm-wrap-targets='grp'>x</text>"
      "<g id='grp'><rect id='a'/></g><rect id='b'/><rect id='c'/>"
      "</svg>";
  struct Case {
    const char* name;
    std::function<void(Scene&, Transaction&)> edit;
    std::vector<const char*> laid_out;
  };
  const std::vector<Case> cases = {
      {"target moved", [](Scene& s, Transaction& t) { t.set_attr(commit_passes_nid_of(s, "b"), "x", "1"); }, {"w1"}},
      {"ancestor group moved",
       [](Scene& s, Transaction& t) { t.set_attr(commit_passes_nid_of(s, "grp"), "transform", "scale(2)"); },
       {"w1", "w4"}},
      {"member of a target group moved", [](Scene& s, Transaction& t) { t.set_attr(commit_passes_nid_of(s, "a"), "x", "1"); },
       {"w1", "w4"}},
      {"unrelated edit", [](Scene& s, Transaction& t) { t.set_attr(commit_passes_nid_of(s, "c"), "x", "1"); }, {}},
      {"deletion relays out containers with missing targets",
       [](Scene& s, Transaction& t) { t.remove_node(commit_passes_nid_of(s, "c")); },
       {"w1", "w2", "w4"}},  // w1 and w4 too: the removal touches the svg element, an ancestor of a
  };
  for (const Case& c : cases) {
    Scene s(parse_svg(doc));
    std::vector<uint64_t> want;
    for (const char* id : c.laid_out) want.push_back(commit_passes_nid_of(s, id));
    calls.clear();
    const std::string before = serialize(s.root());
    Transaction t = s.begin(c.name);
    c.edit(s, t);
    s.commit(t);
    EXPECT_EQ(calls, want) << c.name;
    s.undo();  // the hook's edits undo with the edit that caused them
    EXPECT_EQ(serialize(s.root()), before) << c.name;
    s.redo();
    EXPECT_EQ(calls, want) << c.name << ": redo replays, never re-runs the hook";
  }
  {
    // The containers' view of the document follows edits of ids and structure.
    Scene s(parse_svg(doc));
    uint64_t w1 = commit_passes_nid_of(s, "w1"), w2 = commit_passes_nid_of(s, "w2"), w4 = commit_passes_nid_of(s, "w4");
    calls.clear();
    set(s, "c", "id", "ghost");  // the missing target of w2 now exists
    EXPECT_EQ(calls, std::vector<uint64_t>{w2});
    calls.clear();
    set(s, "ghost", "x", "5");
    EXPECT_EQ(calls, std::vector<uint64_t>{w2});
    calls.clear();
    Transaction t = s.begin("regroup");
    t.reorder_node(commit_passes_nid_of(s, "ghost"), commit_passes_nid_of(s, "grp"), 0);
    s.commit(t);
    calls.clear();
    set(s, "grp", "opacity", "0.5");  // now an ancestor of both containers' targets
    EXPECT_EQ(calls, (std::vector<uint64_t>{w1, w2, w4}));
  }
  set_wrap_reflow_hook(nullptr);
  EXPECT_FALSE(has_wrap_reflow_hook());
  Scene s(parse_svg(doc));
  calls.clear();
  set(s, "b", "x", "2");
  EXPECT_TRUE(calls.empty());
}

// A host may switch the process to a locale with a decimal comma; numbers
// read from attributes and frame numbers written back must not follow it.
TEST(AreaFrames, NumbersIgnoreTheProcessLocale) {
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  const std::string saved = old ? old : "C";
  if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "fr_FR.UTF-8"))
    GTEST_SKIP() << "no comma-decimal locale installed";
  Scene s(parse_svg(kArea));
  EXPECT_EQ(s.find(commit_passes_nid_of(s, "f"))->attr_num("x", 0), 10.5);
  Transaction t = s.begin("Move");
  t.set_attr(commit_passes_nid_of(s, "t"), "x", "100.25");
  s.commit(t);
  std::string x = attr(s, "f", "x");
  std::string w = attr(s, "f", "width");
  std::setlocale(LC_NUMERIC, saved.c_str());
  EXPECT_EQ(x, "100.75");
  EXPECT_EQ(w, "199");
}
