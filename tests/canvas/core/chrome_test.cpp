// Chrome arithmetic: colours of layers (own colour, palette by position,
// malformed values) and groups, the selection's outlines (real outlines up
// to 400 elements, boxes beyond, the ghost's offset, the path under a
// textPath, where nested transforms put them), the nine handles and which
// changes leave the page-layout text frames as they were.
#include "canvas/core/chrome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "scene/core/change.h"
#include "scene/core/change_kinds.h"
#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "scene/structure/symbols.h"

namespace {

TEST(Chrome, ColoursOfValuesLayersAndGroups) {
  EXPECT_EQ(vxm_chrome_colour("#0F0"), 0xFF00FF00u);
  EXPECT_EQ(vxm_chrome_colour("#3ba84f"), 0xFF3BA84Fu);
  for (const char* bad : {"", "#12", "#12345", "red", "#GG0000", "0F0F0F"}) EXPECT_EQ(vxm_chrome_colour(bad), kVXMChromeAccent) << bad;

  const svgscene::Scene scene(svgscene::parse_svg(
      R"(<svg xmlns="http://www.w3.org/2000/svg">)"
      R"(<g id="L1" data-vxm-color="#0F0"><title>1</title><rect id="a" width="1" height="1"/></g>)"
      R"(<g id="L2" data-vxm-color="#12"><title>2</title><rect id="b" width="1" height="1"/></g>)"
      R"(<g id="L3" data-vxm-color=""><title>3</title><g id="g" data-vxm-color="#E06A00"><g id="inner">)"
      R"(<rect id="c" width="1" height="1"/></g></g></g><rect id="stray" width="1" height="1"/></svg>)"));
  auto nid = [&](const char* id) { return svgscene::find_element_by_id(scene, id)->nid; };
  EXPECT_EQ(vxm_layer_colour(scene, nid("a")), 0xFF00FF00u);
  EXPECT_EQ(vxm_layer_colour(scene, nid("b")), kVXMChromeAccent);  // malformed
  EXPECT_EQ(vxm_layer_colour(scene, nid("c")), 0xFF3BA84Fu);       // third of the palette
  EXPECT_EQ(vxm_layer_colour(scene, nid("stray")), kVXMChromeAccent);
  EXPECT_EQ(vxm_group_colour(scene.root(), nid("c")), 0xFFE06A00u);  // the nearest coloured g
  EXPECT_EQ(vxm_group_colour(scene.root(), nid("a")), 0xFF00FF00u);  // a layer is a g too
  EXPECT_EQ(vxm_group_colour(scene.root(), nid("stray")), kVXMChromeAccent);
}

// A group of n circles: the group and its members are n + 1 elements.
std::string chrome_circles(int n) {
  std::string s = R"(<svg xmlns="http://www.w3.org/2000/svg"><g id="g">)";
  for (int i = 0; i < n; ++i) s += "<circle cx=\"" + std::to_string(i * 10) + "\" cy=\"0\" r=\"4\"/>";
  return s + "</g></svg>";
}

TEST(Chrome, OutlinesTurnIntoBoxesPastFourHundredElements) {
  for (int n : {399, 400}) {
    SCOPED_TRACE(n);
    const svgscene::Document doc = svgscene::parse_svg(chrome_circles(n));
    const uint64_t g = svgscene::find_element_by_id(doc.root, "g")->nid;
    const auto edges = vxm_selection_edges(doc.root, {g}, svgscene::Mat3(), 0.5, nullptr);
    ASSERT_EQ(edges.size(), 1u);
    ASSERT_EQ(edges[0].second.size(), size_t(n));
    const size_t points = edges[0].second.front().size();
    if (n == 400)
      EXPECT_EQ(points, 5u);  // 401 elements: a closed box
    else
      EXPECT_GT(points, 5u);  // 400 elements: the flattened circle
    // The ghost never uses boxes and moves every point by its offset.
    const auto plain = vxm_selection_edges(doc.root, {g}, svgscene::Mat3(), 0.5, nullptr, {0, 0}, false);
    const auto ghost = vxm_selection_edges(doc.root, {g}, svgscene::Mat3::scale(2, 2), 0.5, nullptr, {100, 0}, false);
    EXPECT_GT(ghost[0].second.front().size(), 5u);
    EXPECT_NEAR(ghost[0].second.front().front().x, 2 * plain[0].second.front().front().x + 200, 1e-9);
  }
}

// A few nodes found through their chains (as the scene gives them) get the
// outlines a walk of the tree gives: the same points under nested and root
// transforms, the same group colours; a chain that is missing, ends
// elsewhere or starts outside the root sends the call to the walk.
TEST(Chrome, OutlinesOfNodesFoundThroughTheirChainsAreThoseOfTheWalk) {
  const svgscene::Scene scene(svgscene::parse_svg(
      R"x(<svg xmlns="http://www.w3.org/2000/svg" transform="translate(3.3 1.7)">)x"
      R"x(<g data-vxm-color="#0F0" transform="rotate(17) scale(1.3)"><g transform="matrix(1 0.2 -0.3 1 5 7)">)x"
      R"x(<path id="p" d="M0 0 C10 -8 20 8 30 0 L31 40"/><g id="inner" data-vxm-color="#E06A00" transform="skewX(9)">)x"
      R"x(<circle id="c" cx="5" cy="6" r="4"/><rect id="r" x="1" y="2" width="7" height="3" transform="rotate(-31)"/>)x"
      R"x(</g></g></g><ellipse id="e" cx="40" cy="30" rx="9" ry="4" transform="translate(0.1 0.2)"/></svg>)x"));
  auto nid = [&](const char* id) { return svgscene::find_element_by_id(scene, id)->nid; };
  const svgscene::Mat3 camera{1.7, 0, 0, 1.7, 12.25, -3.5};
  const std::vector<std::vector<uint64_t>> calls{
      {nid("p")}, {nid("c"), nid("e")}, {nid("inner")}, {nid("r"), nid("p"), nid("r")}, {nid("e"), 987654}};
  auto chain = [&](uint64_t n, std::vector<const svgscene::Node*>& out) { return scene.node_chain(n, out); };
  int chained = 0;
  for (const std::vector<uint64_t>& nodes : calls) {
    const auto walked = vxm_selection_edges(scene.root(), nodes, camera, 0.5, nullptr, {0, 0}, true);
    int asked = 0;
    auto counted = [&](uint64_t n, std::vector<const svgscene::Node*>& out) { return ++asked, chain(n, out); };
    const auto found =
        vxm_selection_edges(scene.root(), nodes, camera, 0.5, nullptr, {0, 0}, true, nullptr, {}, {}, nullptr,
                            nullptr, counted);
    EXPECT_EQ(found, walked) << nodes.size();
    EXPECT_GT(walked.size(), 0u);
    chained += asked > 0;
  }
  EXPECT_EQ(chained, int(calls.size()));
  // Chains that cannot be the node's: the walk's answer all the same.
  const std::vector<uint64_t> one{nid("c")};
  const auto walked = vxm_selection_edges(scene.root(), one, camera, 0.5, nullptr);
  const svgscene::Node* other = svgscene::find_element_by_id(scene, "e");
  const std::vector<VXMEdgeChain> wrong{
      [](uint64_t, std::vector<const svgscene::Node*>&) { return false; },
      [&](uint64_t, std::vector<const svgscene::Node*>& out) { return out.assign(1, other), true; },
      [&](uint64_t n, std::vector<const svgscene::Node*>& out) { return chain(n, out) && (out.erase(out.begin()), true); }};
  for (const VXMEdgeChain& w : wrong)
    EXPECT_EQ(vxm_selection_edges(scene.root(), one, camera, 0.5, nullptr, {0, 0}, true, nullptr, {}, {}, nullptr,
                                  nullptr, w),
              walked);
}

TEST(Chrome, TextsUseTheFallbackBoxAndBringTheirPath) {
  const svgscene::Document doc = svgscene::parse_svg(
      R"(<svg xmlns="http://www.w3.org/2000/svg"><g data-vxm-color="#0F0"><path id="p" d="M0 0 L50 0"/></g>)"
      R"(<text id="t"><textPath href="#p">x</textPath></text></svg>)");
  const uint64_t t = svgscene::find_element_by_id(doc.root, "t")->nid;
  const auto edges = vxm_selection_edges(doc.root, {t}, svgscene::Mat3(), 0.5,
                                         [](const svgscene::Node& el, svgscene::Rect* b) {
                                           if (el.attr("id") != "t") return false;
                                           *b = {0, -10, 50, 2};
                                           return true;
                                         });
  ASSERT_EQ(edges.size(), 1u);  // in the text's own colour, the path too
  EXPECT_EQ(edges[0].first, kVXMChromeAccent);
  ASSERT_EQ(edges[0].second.size(), 2u);
  EXPECT_EQ(edges[0].second[0].size(), 5u);
  EXPECT_EQ(edges[0].second[1].back().x, 50);
}

// Each listed element is found where it lies, through the transforms of its
// groups and its own, past leaves with transforms of their own, in the colour
// of its nearest coloured group.
TEST(Chrome, OutlinesLieWhereTheirElementsAreDrawn) {
  const svgscene::Document doc = svgscene::parse_svg(
      R"x(<svg xmlns="http://www.w3.org/2000/svg"><path id="top" transform="scale(3)" d="M1 1 L2 2"/>)x"
      R"x(<rect transform="translate(500 0)" width="1" height="1"/>)x"
      R"x(<g transform="translate(10 20)" data-vxm-color="#0F0"><rect transform="rotate(30)" width="1" height="1"/>)x"
      R"x(<g transform="scale(2)"><path id="deep" transform="translate(1 0)" d="M3 4 L5 6"/></g>)x"
      R"x(<path id="near" d="M7 8 L9 9"/></g><g><path id="bare" d="M2 3 L4 4"/></g></svg>)x");
  struct Case {
    const char* id;
    svgscene::Point first;
    uint32_t colour;
  };
  for (const Case& c : {Case{"top", {3, 3}, kVXMChromeAccent}, Case{"deep", {18, 28}, 0xFF00FF00u},
                        Case{"near", {17, 28}, 0xFF00FF00u}, Case{"bare", {2, 3}, kVXMChromeAccent}}) {
    SCOPED_TRACE(c.id);
    const uint64_t nid = svgscene::find_element_by_id(doc.root, c.id)->nid;
    const auto edges = vxm_selection_edges(doc.root, {nid}, svgscene::Mat3::translate(0.5, 0), 0.5, nullptr);
    ASSERT_EQ(edges.size(), 1u);
    EXPECT_EQ(edges[0].first, c.colour);
    ASSERT_EQ(edges[0].second.size(), 1u);
    ASSERT_FALSE(edges[0].second[0].empty());
    EXPECT_NEAR(edges[0].second[0].front().x, c.first.x + 0.5, 1e-9);
    EXPECT_NEAR(edges[0].second[0].front().y, c.first.y, 1e-9);
  }
}

// Boxes read from the memo are the boxes of a walk, whatever the camera:
// colours by group, nodes listed twice, a node no longer in the tree, a
// text's fallback box with its path; a call under the limit walks.
TEST(Chrome, KeptBoxesAreTheBoxesOfAWalk) {
  std::string s = R"(<svg xmlns="http://www.w3.org/2000/svg">)";
  for (int g = 0; g < 3; ++g) {
    s += "<g id=\"g" + std::to_string(g) + "\" data-vxm-color=\"#" + std::string(g == 1 ? "0F0" : "F00") +
         "\" transform=\"translate(" + std::to_string(g * 3.5) + " 1) rotate(" + std::to_string(g * 10) + ")\">";
    for (int i = 0; i < 250; ++i)
      s += "<rect x=\"" + std::to_string(i * 1.25) + "\" y=\"" + std::to_string(g) + "\" width=\"3\" height=\"" +
           std::to_string(1 + i % 7) + "\"/>";
    s += "</g>";
  }
  s += R"(<path id="p" d="M0 0 L50 0"/><text id="t"><textPath href="#p">x</textPath></text></svg>)";
  const svgscene::Document doc = svgscene::parse_svg(s);
  auto nid = [&](const char* id) { return svgscene::find_element_by_id(doc.root, id)->nid; };
  const VXMFallbackBox fallback = [](const svgscene::Node& el, svgscene::Rect* b) {
    if (el.attr("id") != "t") return false;
    *b = {0, -10, 50, 2};
    return true;
  };
  VXMEdgeBoxMemo memo;
  const std::vector<std::vector<uint64_t>> calls = {
      {nid("g0"), nid("g1"), nid("g2"), nid("t")},  // walks, and keeps all four
      {nid("g2"), nid("g0"), nid("t"), nid("g1"), nid("g0")},
      {nid("g1"), 987654321, nid("g2")},  // walks for the missing node
      {nid("g2"), 987654321, nid("g1")},  // kept, the missing one too
      {nid("g0"), nid("t")},              // under the limit: outlines
  };
  for (const svgscene::Mat3& camera : {svgscene::Mat3(), svgscene::Mat3{-2.5, 0, 0, 1.5, 300.25, -7}})
    for (size_t k = 0; k < calls.size(); ++k) {
      SCOPED_TRACE(k);
      bool walkedBoxes = false, keptBoxes = false;
      const auto walked = vxm_selection_edges(doc.root, calls[k], camera, 0.5, fallback, {1, 2}, true, &walkedBoxes);
      const auto kept = vxm_selection_edges(doc.root, calls[k], camera, 0.5, fallback, {1, 2}, true, &keptBoxes, {},
                                            {}, &memo);
      EXPECT_EQ(keptBoxes, walkedBoxes);
      EXPECT_EQ(kept, walked);
    }
  EXPECT_EQ(memo.nodes.size(), 5u);
  EXPECT_FALSE(memo.nodes.at(987654321).found);
  EXPECT_EQ(memo.nodes.at(nid("t")).boxes.size(), 2u);  // the text and its path
  // A kept call reads the memo, not the tree: a changed memo shows.
  memo.nodes.at(nid("g1")).boxes.clear();
  const auto stale = vxm_selection_edges(doc.root, calls[1], svgscene::Mat3(), 0.5, fallback, {0, 0}, true, nullptr,
                                         {}, {}, &memo);
  ASSERT_EQ(stale.size(), 3u);  // #0F0, the text's accent, #F00
  EXPECT_EQ(stale[0].second.size(), 0u);
  EXPECT_EQ(stale[2].second.size(), 750u);
}

// A large selection met for the first time reads its elements' geometry
// boxes on several threads: the outline and the boxes kept are those read one
// by one, for every kind of shape (rounded, relative and malformed sizes, an
// empty path), with a group and one of its own children both listed.
TEST(Chrome, BoxesReadOnThreadsAreTheBoxesReadOneByOne) {
  const char* shapes[] = {
      R"(<rect x="1.5" y="2" width="30" height="10" rx="3"/>)",
      R"(<rect x="0" y="0" width="50%" height="4em" ry="1"/>)",
      R"(<rect x="5" y="5" width="-4" height="9"/>)",
      R"(<circle cx="7" cy="-3" r="2.25"/>)",
      R"(<ellipse cx="1" cy="1" rx="6"/>)",
      R"(<line x1="0" y1="3" x2="11" y2="-8"/>)",
      R"(<polyline points="0,0 4,9 -3,2"/>)",
      R"(<polygon points="1,1 8,1 5"/>)",
      R"(<path d="M3 4 a 5 3 30 1 1 9 2 q 4 -6 1 -9 z"/>)",
      R"(<path d=""/>)",
  };
  std::string s = R"(<svg xmlns="http://www.w3.org/2000/svg" width="400" height="300">)";
  for (int g = 0; g < 3; ++g) {
    s += "<g id=\"g" + std::to_string(g) + "\" transform=\"rotate(" + std::to_string(g * 17) + ") translate(" +
         std::to_string(g * 40) + " 3)\">";
    for (int i = 0; i < 250; ++i) {
      if (i == 100) s += "<g id=\"inner" + std::to_string(g) + "\" transform=\"scale(1.5 0.5)\">";
      if (i == 160) s += "</g>";
      std::string shape = shapes[i % 10];
      shape.insert(shape.find(' '), " transform=\"translate(" + std::to_string(i) + " " + std::to_string(i % 13) + ")\"");
      s += shape;
    }
    s += "</g>";
  }
  s += "</svg>";
  const svgscene::Document doc = svgscene::parse_svg(s);
  auto nid = [&](const std::string& id) { return svgscene::find_element_by_id(doc.root, id)->nid; };
  const std::vector<uint64_t> nodes = {nid("g0"), nid("inner0"), nid("g1"), nid("inner2")};
  const svgscene::Mat3 camera{1.25, 0, 0, 1.25, 7, -3};
  bool boxes = false;
  const auto alone = vxm_selection_edges(doc.root, nodes, camera, 0.5, nullptr, {0, 0}, true, &boxes);
  ASSERT_TRUE(boxes);
  for (int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    VXMShapeBoundsMemo memo;
    memo.threads = threads;
    VXMEdgeBoxMemo kept;
    EXPECT_EQ(vxm_selection_edges(doc.root, nodes, camera, 0.5, nullptr, {0, 0}, true, nullptr, {}, {}, &kept, &memo),
              alone);
    // Every shape of the listed subtrees once, each box as read alone.
    EXPECT_EQ(memo.bounds.size(), 500u + 60u);
    for (const auto& [el, box] : memo.bounds) EXPECT_EQ(box, vxm_shape_local_bounds(*el, nullptr));
    EXPECT_EQ(vxm_selection_edges(doc.root, nodes, camera, 0.5, nullptr, {0, 0}, true, nullptr, {}, {}, &kept, &memo),
              alone);
  }
}

// Attribute edits other than the frame kind keep the text frames; the kind,
// nodes in, out or moved and whole attribute lists may change them.
TEST(Chrome, ChangesThatKeepTheTextFrames) {
  svgscene::Scene scene(svgscene::parse_svg(
      R"(<svg xmlns="http://www.w3.org/2000/svg"><g id="g"><path id="p" d="M0 0 L1 1"/>)"
      R"(<path id="tf" data-idml-kind="TextFrame" d="M0 0 H9 V9 Z"/></g></svg>)"));
  auto nid = [&](const char* id) { return svgscene::find_element_by_id(scene, id)->nid; };
  const uint64_t p = nid("p"), tf = nid("tf"), g = nid("g");
  struct Case {
    const char* what;
    std::function<void(svgscene::Transaction&)> edit;
    bool keeps;
  };
  const std::vector<Case> cases = {
      {"path data", [&](svgscene::Transaction& tx) { tx.set_attr(p, "d", std::string("M0 0 L2 2")); }, true},
      {"a frame's data and fill",
       [&](svgscene::Transaction& tx) {
         tx.set_attr(tf, "d", std::string("M1 1 H9 V9 Z"));
         tx.set_attr(tf, "fill", std::string("red"));
       },
       true},
      {"an attribute removed", [&](svgscene::Transaction& tx) { tx.set_attr(p, "d", std::nullopt); }, true},
      {"the kind set", [&](svgscene::Transaction& tx) { tx.set_attr(p, "data-idml-kind", std::string("TextFrame")); }, false},
      {"the kind removed after data",
       [&](svgscene::Transaction& tx) {
         tx.set_attr(p, "d", std::string("M0 0 L3 3"));
         tx.set_attr(tf, "data-idml-kind", std::nullopt);
       },
       false},
      {"a whole list", [&](svgscene::Transaction& tx) { tx.set_ordered_attrs(p, scene.find(p)->attrs); }, false},
      {"a node put in",
       [&](svgscene::Transaction& tx) { tx.insert_node(g, 0, svgscene::parse_svg(R"(<path d="M0 0"/>)").root); }, false},
      {"a node taken out", [&](svgscene::Transaction& tx) { tx.remove_node(p); }, false},
      {"a node moved", [&](svgscene::Transaction& tx) { tx.reorder_node(tf, g, 0); }, false},
  };
  for (const Case& c : cases) {
    svgscene::Transaction tx = scene.begin("Edit", true);
    c.edit(tx);
    EXPECT_EQ(vxm_changes_keep_text_frames(tx.changes()), c.keeps) << c.what;
    scene.rollback(tx);
  }
  // Batched attribute edits, and a set held inside another, are looked into.
  for (const char* key : {"d", "data-idml-kind"}) {
    const bool keeps = std::string(key) == "d";
    auto batch = std::make_unique<svgscene::SetAttrsChange>();
    for (const auto& [nid, name] : {std::pair<uint64_t, const char*>{p, "fill"}, {tf, key}}) {
      svgscene::SetAttrsChange::Entry e;
      e.nid = nid;
      e.key = name;
      batch->entries.push_back(std::move(e));
    }
    svgscene::ChangeSet inner("Inner"), outer("Outer");
    inner.push(std::make_unique<svgscene::SetAttrChange>(p, "d", std::nullopt, std::nullopt, 0));
    inner.push(std::make_unique<svgscene::SetAttrChange>(p, key, std::nullopt, std::nullopt, 0));
    outer.push(std::make_unique<svgscene::SetAttrChange>(tf, "d", std::nullopt, std::nullopt, 0));
    outer.push(std::make_unique<svgscene::ChangeSet>(std::move(inner)));
    EXPECT_EQ(vxm_changes_keep_text_frames(outer), keeps) << key;
    svgscene::ChangeSet batched("Batched");
    batched.push(std::move(batch));
    EXPECT_EQ(vxm_changes_keep_text_frames(batched), keeps) << key;
  }
  EXPECT_TRUE(vxm_changes_keep_text_frames(svgscene::ChangeSet("Empty")));
}

TEST(Chrome, NineHandlesCentreFifth) {
  const auto h = vxm_cage_handle_rects({0, 0, 100, 50}, 5);
  ASSERT_EQ(h.size(), 9u);
  EXPECT_EQ(h[0], (svgscene::Rect{-2.5, -2.5, 2.5, 2.5}));
  EXPECT_EQ(h[4], (svgscene::Rect{47.5, 22.5, 52.5, 27.5}));
  EXPECT_EQ(h[8], (svgscene::Rect{97.5, 47.5, 102.5, 52.5}));
}

}  // namespace

namespace {

// An outline written in place point by point, as a drag writes the edited
// path's: the rows, boxes and shared verbs found from the places written are
// those comparing the outline with the one before gives. Each round writes a
// few runs of points (near each other and far apart, at the ends, some
// written back to what they were, some listed but not changed) over one to
// three writes merged as the view merges them (a place keeps its first value).
TEST(Chrome, ChangedRowsFromThePlacesWrittenAreThoseOfComparingTheOutlines) {
  std::mt19937 rng(37);
  auto num = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
  auto pick = [&](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(rng)); };
  const int h = 600;
  size_t rowsFound = 0, unchanged = 0;
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    gfx::Path path;
    const int lines = 1 + pick(4);
    for (int l = 0; l < lines; ++l) {
      std::vector<gfx::Point> pts;
      for (int k = 2 + pick(60); k > 0; --k) pts.push_back({num(0, 800), num(-20, 620)});
      path.addPolyline(pts.data(), pts.size());
    }
    const std::vector<std::pair<uint32_t, gfx::Path>> before{{0xFF4F80FFu, path}};
    std::vector<std::pair<uint32_t, gfx::Path>> now = before;
    std::vector<std::pair<uint32_t, gfx::Point>> was;
    const size_t n = size_t(path.countPoints());
    for (int write = 1 + pick(3); write > 0; --write) {
      std::vector<std::pair<uint32_t, gfx::Point>> listed;
      for (int run = 1 + pick(3); run > 0; --run) {
        const size_t at = pick(4) == 0 ? (pick(2) ? 0 : n - 1) : size_t(pick(int(n)));
        for (size_t i = at; i < std::min(n, at + 1 + size_t(pick(4))); ++i) {
          const gfx::Point old = now[0].second.points()[i];
          gfx::Point p{old.x + num(-30, 30), old.y + num(-30, 30)};
          if (pick(6) == 0) p = before[0].second.points()[i];  // back where it was
          if (pick(8) == 0) p = old;                            // listed, not changed
          if (std::none_of(listed.begin(), listed.end(), [&](const auto& e) { return e.first == i; }))
            listed.push_back({uint32_t(i), old});
          now[0].second.setPoint(i, p);
        }
      }
      std::sort(listed.begin(), listed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
      for (const auto& e : listed)
        if (std::none_of(was.begin(), was.end(), [&](const auto& w) { return w.first == e.first; })) was.push_back(e);
      std::sort(was.begin(), was.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    }
    std::vector<std::pair<int, int>> rows, rowsAt;
    std::vector<gfx::Rect> boxes, boxesAt;
    std::vector<std::array<size_t, 2>> shared, sharedAt;
    const bool whole = vxm_chrome_changed_rows(before, now, 3, h, &rows, &boxes, &shared);
    ASSERT_EQ(vxm_chrome_changed_rows_at(now, was, 3, h, &rowsAt, &boxesAt, &sharedAt), whole);
    EXPECT_EQ(rowsAt, rows);
    ASSERT_EQ(boxesAt.size(), boxes.size());
    for (size_t i = 0; i < boxes.size(); ++i) EXPECT_TRUE(boxesAt[i] == boxes[i]) << i;
    EXPECT_EQ(sharedAt, shared);
    rowsFound += !rows.empty();
    unchanged += rows.empty();
  }
  EXPECT_GT(rowsFound, 200u);
  EXPECT_GT(unchanged, 0u);
}

}  // namespace
