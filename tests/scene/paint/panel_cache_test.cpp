// The several-element description with its cache of unchanged elements:
// after any sequence of edits (recorded or made directly on the tree), undo
// and redo, the text equals the description written without the cache, and
// only the elements whose own attributes or ancestors' transforms changed are
// read again.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <unordered_set>
#include <utility>
#include <vector>

#include "scene/core/attr_batch.h"
#include "scene/core/scene.h"
#include "scene/geometry/move.h"
#include "scene/paint/panel_json.h"
#include "scene/paint/swatches.h"
#include "scene/geometry/node_walk.h"
#include "scene/structure/structure_test_util.h"

using namespace svgscene;

namespace {

const char* const kPanelCacheDrawing =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\">"
    "<defs><linearGradient id='lg'><stop offset='0' stop-color='red'/></linearGradient></defs>"
    "<g id='g1' transform='translate(10 5)'>"
    "<rect id='r1' x='1' y='2' width='30' height='20' fill='#123456' stroke='red' stroke-width='2'/>"
    "<circle id='c1' cx='40' cy='40' r='9' fill='url(#lg)'/>"
    "<g id='g2' transform='rotate(30)'><path id='p1' d='M0 0 L10 10 L20 0 Z' stroke='blue'/>"
    "<ellipse id='e1' cx='5' cy='6' rx='7' ry='3' opacity='0.5'/></g></g>"
    "<line id='l1' x1='0' y1='0' x2='50' y2='60' stroke='green' stroke-dasharray='4 2'/>"
    "<polygon id='pg' points='0,0 10,0 5,8' style='opacity:0.3'/>"
    "<text id='t1' x='3' y='40' data-vxm-area='50,20'>Hi<tspan id='ts' fill='red'>there</tspan></text>"
    "<image id='im' x='5' y='5' width='8' height='9'/>"
    "<use id='u1' href='#r1' x='4'/></svg>";

const char* const kPanelCacheIds[] = {"g1", "r1", "c1", "g2", "p1", "e1", "l1", "pg", "t1", "ts", "im", "u1"};

struct PanelCacheAttrEdit {
  const char* name;
  const char* values[3];
};

const PanelCacheAttrEdit kPanelCacheEdits[] = {
    {"fill", {"#ff0000", "none", "url(#lg)"}},
    {"stroke", {"blue", "none", "#000"}},
    {"transform", {"translate(3 4)", "scale(2)", "rotate(-15 5 5)"}},
    {"stroke-width", {"0", "3.5", "12"}},
    {"opacity", {"0.25", "1", "0"}},
    {"id", {"renamed", "x\"y", "r1"}},
    {"style", {"opacity:0.5", "mix-blend-mode:multiply", ""}},
    {"d", {"M0 0 h5 v5 z", "M1 1 L2 2", ""}},
    {"x", {"7", "-3", "100"}},
    {"width", {"1", "55", "0"}},
    {"stroke-linecap", {"round", "square", "butt"}},
    {"vector-effect", {"non-scaling-stroke", "none", ""}},
};

std::vector<uint64_t> panel_cache_elements(const Scene& scene) {
  std::vector<uint64_t> out;
  const Node* svg = scene.svg_root();
  walk_preorder(scene.root(), [&](const Node& n) {
    if (n.is_element() && n.nid != 0 && &n != svg) out.push_back(n.nid);
    return Walk::Continue;
  });
  return out;
}

}  // namespace

TEST(PanelDescriptionCache, AfterRandomEditsTheTextEqualsTheUncachedDescription) {
  for (uint32_t seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE(seed);
    stest::Doc d(kPanelCacheDrawing);
    PanelDescriptionCache cache;
    std::mt19937 rng(seed);
    auto pick = [&](size_t n) { return size_t(std::uniform_int_distribution<size_t>(0, n - 1)(rng)); };
    size_t reused = 0;
    for (int step = 0; step < 150; ++step) {
      const std::vector<uint64_t> all = panel_cache_elements(d.scene);
      ASSERT_FALSE(all.empty());
      const uint64_t target = all[pick(all.size())];
      switch (pick(7)) {
        case 0:
        case 1: {  // a recorded attribute edit (or removal)
          const PanelCacheAttrEdit& e = kPanelCacheEdits[pick(std::size(kPanelCacheEdits))];
          const size_t v = pick(4);
          Transaction tx = d.scene.begin("Edit");
          tx.set_attr(target, e.name, v == 3 ? std::nullopt : std::optional<std::string>(e.values[v]));
          d.scene.commit(tx);
          break;
        }
        case 2: {  // an edit straight on the tree, outside any transaction
          if (Node* n = d.scene.find(target); n && !n->attrs.empty()) {
            Attr& a = n->attrs[pick(n->attrs.size())];
            a.value = kPanelCacheEdits[pick(std::size(kPanelCacheEdits))].values[pick(3)];
            a.dirty = true;
          }
          break;
        }
        case 3: {  // structure: remove or move under another element
          Transaction tx = d.scene.begin("Structure");
          if (pick(2) == 0 && all.size() > 6) tx.remove_node(target);
          else tx.reorder_node(target, all[pick(all.size())], pick(3));
          d.scene.commit(tx);
          break;
        }
        case 4:
          if (d.scene.can_undo()) d.scene.undo();
          break;
        case 5:
          if (d.scene.can_redo()) d.scene.redo();
          break;
        default:
          break;  // no change at all
      }
      const std::vector<uint64_t> now = panel_cache_elements(d.scene);
      std::vector<uint64_t> selection;
      if (now.empty()) {
        selection = {target};
      } else if (pick(3) == 0) {
        selection = now;
      } else {
        for (size_t k = 2 + pick(5); k > 0; --k) selection.push_back(now[pick(now.size())]);
        selection.push_back(target);  // sometimes gone: dropped by both
      }
      const bool path_edit = pick(5) == 0;
      // Every other step the description is asked for in pieces (the sync
      // step's road), which must join to the same text.
      const std::string cached = step % 2 ? selected_panel_parts(d.scene, selection, path_edit, &cache).joined()
                                          : selected_panel_json(d.scene, selection, path_edit, &cache);
      ASSERT_EQ(cached, selected_panel_json(d.scene, selection, path_edit)) << "step " << step;
      ASSERT_EQ(selected_panel_parts(d.scene, selection, path_edit).joined(), cached) << "step " << step;
      if (selection.size() > 2 && cache.last_misses() < selection.size()) ++reused;
    }
    EXPECT_GT(reused, 20u) << "the cache was hardly ever used";
  }
}

// Moves (geometry rewritten in each element's own coordinates) and swatch
// changes of a selection under translated, clipped and rotated groups, with
// undo and redo between them and edits that change the geometry together
// with what the frame reads besides (the stroke, the transform, a parent's
// transform): after each the cached description equals the one written
// from scratch.
TEST(PanelDescriptionCache, MovesAndSwatchesDescribeAsFromScratch) {
  stest::Doc d(
      "<svg xmlns='http://www.w3.org/2000/svg'><defs><clipPath id='cp'><rect width='50' height='50'/></clipPath>"
      "<linearGradient id='lg' gradientUnits='userSpaceOnUse' x1='0' x2='20'><stop offset='0' stop-color='red'/>"
      "</linearGradient></defs>"
      "<g id='gt' transform='translate(10.25 5)' clip-path='url(#cp)'>"
      "<rect id='r' x='1.5' y='2' width='30' height='20' rx='3' fill='#123456' stroke='red' stroke-width='2'/>"
      "<circle id='c' cx='40' cy='40' r='9' fill='url(#lg)'/>"
      "<path id='p' d='M3 4 c 10 -20 30 -20 40 0 s 10 30 -20 30 z' stroke='blue'/></g>"
      "<g id='gr' transform='rotate(30) scale(1.5)'>"
      "<polygon id='pg' points='0,0 10,0 5,8' stroke='black' data-vxm-stroke-align='outside'/>"
      "<ellipse id='e' cx='5' cy='6' rx='7' ry='3'/><line id='l' x1='0' y1='0' x2='50' y2='60' stroke='green'/></g>"
      "<rect id='rot' x='5' y='5' width='10' height='4' transform='rotate(20 5 5)' stroke='#000' "
      "stroke-width='3'/></svg>");
  const char* const ids[] = {"r", "c", "p", "pg", "e", "l", "rot"};
  std::vector<uint64_t> sel;
  for (const char* id : ids) sel.push_back(d.nid(id));
  auto move = [&](double dx, double dy) {
    Transaction tx = d.scene.begin("Move");
    {
      AttrBatch batch(tx);
      for (uint64_t nid : sel) {
        const MoveResult r = translate_node(std::as_const(d.scene).root(), batch, nid, dx, dy);
        EXPECT_FALSE(r.moved.empty()) << "moved through its transform: " << nid;
      }
    }
    d.scene.commit(tx);
  };
  auto set = [&](std::vector<std::tuple<const char*, const char*, const char*>> edits) {
    Transaction tx = d.scene.begin("Edit");
    for (const auto& [id, name, value] : edits) tx.set_attr(d.nid(id), name, std::string(value));
    d.scene.commit(tx);
  };
  const struct {
    const char* what;
    std::function<void()> step;
  } steps[] = {
      {"a move", [&] { move(1, 0); }},
      {"a move the other way", [&] { move(-2.5, 0.75); }},
      {"its undo", [&] { d.scene.undo(); }},
      {"a swatch", [&] { swatch_apply(d.scene, sel, PaintTarget::Fill, "sw1", "#336699"); }},
      {"another swatch", [&] { swatch_apply(d.scene, sel, PaintTarget::Fill, "sw1", "#996633"); }},
      {"the swatch's undo", [&] { d.scene.undo(); }},
      {"a swatch on the stroke", [&] { swatch_apply(d.scene, sel, PaintTarget::Stroke, "sw2", "#00ff00"); }},
      {"a move after swatches", [&] { move(0.125, -3); }},
      {"geometry and stroke width at once", [&] { set({{"r", "x", "4"}, {"r", "stroke-width", "7"}}); }},
      {"a value of the same length", [&] { set({{"r", "x", "5"}}); }},
      {"and back", [&] { set({{"r", "x", "4"}}); }},
      {"geometry and stroke at once", [&] { set({{"c", "cx", "41"}, {"c", "stroke", "black"}}); }},
      {"geometry and stroke alignment at once",
       [&] { set({{"pg", "points", "1,1 11,1 6,9"}, {"pg", "data-vxm-stroke-align", "inside"}}); }},
      {"geometry and transform at once", [&] { set({{"rot", "x", "6"}, {"rot", "transform", "rotate(45 5 5)"}}); }},
      {"geometry and the parent's transform at once",
       [&] { set({{"e", "cx", "9"}, {"gr", "transform", "rotate(-10)"}}); }},
      {"a move after those", [&] { move(3, 3); }},
      {"undo twice", [&] { d.scene.undo(), d.scene.undo(); }},
      {"redo", [&] { d.scene.redo(); }},
      {"geometry written straight on the tree", [&] { d.scene.find(d.nid("l"))->put_attr("x2", "70"); }},
      {"stroke width written straight on the tree",
       [&] { d.scene.find(d.nid("rot"))->put_attr("stroke-width", "0.5"); }},
  };
  // The whole selection, and each element named twice: its frame is then
  // the selection's, which the text shows whatever the others' frames.
  std::vector<std::vector<uint64_t>> selections{sel};
  for (uint64_t nid : sel) selections.push_back({nid, nid});
  for (const bool in_parts : {true, false}) {
    SCOPED_TRACE(in_parts ? "in pieces" : "as text");
    std::vector<PanelDescriptionCache> caches(selections.size());
    auto check = [&](const char* when) {
      for (size_t i = 0; i < selections.size(); ++i) {
        const std::vector<uint64_t>& s = selections[i];
        const std::string cached = in_parts ? selected_panel_parts(d.scene, s, false, &caches[i]).joined()
                                            : selected_panel_json(d.scene, s, false, &caches[i]);
        ASSERT_EQ(cached, selected_panel_json(d.scene, s, false)) << when << ", selection " << i;
      }
    };
    check("first");
    for (const auto& s : steps) {
      SCOPED_TRACE(s.what);
      s.step();
      check("after the step");
      check("described again unchanged");
    }
  }
}

// A selection large enough that its elements are read again on several
// threads: after moves, swatches, undo and redo, a parent's transform (every
// element then proven on the calling thread), edits straight on the tree and
// removals, the cached description equals the one written from scratch, in
// any order and with every element listed twice, and only the changed
// elements count as read again.
namespace {

// 450 groups, each translated, of six shapes of every geometry kind (a
// rounded rect, a circle, a path of curves, a polygon, an ellipse, a line),
// every ninth with a text too; the gradient lg in the defs.
std::string panel_cache_many_drawing() {
  std::string body;
  for (int g = 0; g < 450; ++g) {
    const std::string n = std::to_string(g), x = std::to_string(g % 37) + "." + std::to_string(g % 8);
    body += "<g id='g" + n + "' transform='translate(" + x + " " + std::to_string(g % 11) + ")'>";
    body += "<rect id='r" + n + "' x='" + x + "' y='2' width='30' height='20' rx='3' fill='#123456' stroke='red' "
            "stroke-width='2'/><circle id='c" + n + "' cx='40' cy='" + x + "' r='9' fill='url(#lg)'/>"
            "<path id='p" + n + "' d='M" + x + " 4 c 10 -20 30 -20 40 0 s 10 30 -20 30 z' stroke='blue'/>"
            "<polygon id='pg" + n + "' points='0,0 10," + x + " 5,8' stroke='black'/>"
            "<ellipse id='e" + n + "' cx='5' cy='6' rx='7' ry='3' opacity='0.5'/>"
            "<line id='l" + n + "' x1='0' y1='0' x2='50' y2='" + x + "' stroke='green'/>";
    if (g % 9 == 0) body += "<text id='t" + n + "' x='3' y='40'>Hi</text>";
    body += "</g>";
  }
  return "<svg xmlns='http://www.w3.org/2000/svg'><defs><linearGradient id='lg' "
         "gradientUnits='userSpaceOnUse' x1='0' x2='20'><stop offset='0' stop-color='red'/></linearGradient>"
         "</defs>" + body + "</svg>";
}

// The drawing's shapes and texts (no group, no defs); texts counts the texts.
std::vector<uint64_t> panel_cache_many_selection(const Scene& scene, size_t& texts) {
  std::vector<uint64_t> sel;
  texts = 0;
  for (uint64_t nid : panel_cache_elements(scene)) {
    const Node* n = scene.find(nid);
    if (n->name == "defs" || n->name == "linearGradient" || n->name == "stop" || n->name == "g") continue;
    sel.push_back(nid);
    texts += n->name == "text";
  }
  return sel;
}

}  // namespace

TEST(PanelDescriptionCache, ManyElementsReadApartDescribeAsFromScratch) {
  stest::Doc d(panel_cache_many_drawing());
  size_t texts = 0;
  const std::vector<uint64_t> sel = panel_cache_many_selection(std::as_const(d.scene), texts);
  const size_t kept = sel.size() - texts;  // the texts are never kept
  ASSERT_GT(kept, 2500u);
  auto move = [&](double dx, double dy) {
    Transaction tx = d.scene.begin("Move");
    {
      AttrBatch batch(tx);
      for (uint64_t nid : sel) translate_node(std::as_const(d.scene).root(), batch, nid, dx, dy);
    }
    d.scene.commit(tx);
  };
  auto opacity = [&](const char* value, const char* fill = nullptr) {
    Transaction tx = d.scene.begin("Opacity");
    for (uint64_t nid : sel) {
      if (!std::as_const(d.scene).find(nid)) continue;
      tx.set_attr(nid, "opacity", value);
      if (fill) tx.set_attr(nid, "fill", fill);
    }
    d.scene.commit(tx);
  };
  const struct {
    const char* what;
    std::function<void()> step;
    size_t read;  // the elements read again (0: not counted)
  } steps[] = {
      {"a move", [&] { move(1, 0); }, kept},
      {"a move the other way", [&] { move(-2.5, 0.75); }, kept},
      {"its undo", [&] { d.scene.undo(); }, kept},
      // A fill swatch leaves the lines (450) as they are.
      {"a swatch", [&] { swatch_apply(d.scene, sel, PaintTarget::Fill, "sw1", "#336699"); }, kept - 450},
      {"another swatch", [&] { swatch_apply(d.scene, sel, PaintTarget::Fill, "sw1", "#996633"); }, kept - 450},
      {"redo after undo", [&] { d.scene.undo(), d.scene.redo(); }, 0},
      {"parents' transforms",
       [&] {
         Transaction tx = d.scene.begin("Edit");
         for (int g = 0; g < 450; g += 3) tx.set_attr(d.nid("g" + std::to_string(g)), "transform", "rotate(3)");
         d.scene.commit(tx);
       },
       0},
      {"a move after those", [&] { move(0.125, -3); }, kept},
      {"geometry straight on the tree", [&] { d.scene.find(d.nid("l7"))->put_attr("x2", "70"); }, 1},
      {"removals",
       [&] {
         Transaction tx = d.scene.begin("Remove");
         for (int g = 0; g < 450; g += 50) tx.remove_node(d.nid("r" + std::to_string(g)));
         d.scene.commit(tx);
       },
       0},
      {"a move after the removals", [&] { move(2, 2); }, kept - 9},
      // Opacity alone: read at once on the calling thread while it proves
      // unchanged, spread once an element reads differently.
      {"an opacity", [&] { opacity("0.625"); }, kept - 9},
      {"the same opacity after its undo", [&] { d.scene.undo(), opacity("0.625"); }, 0},
      {"another opacity", [&] { opacity("0.25"); }, kept - 9},
      {"an opacity on every other element",
       [&] {
         Transaction tx = d.scene.begin("Opacity");
         for (size_t i = 0; i < sel.size(); i += 2) tx.set_attr(sel[i], "opacity", "0.75");
         d.scene.commit(tx);
       },
       0},
      {"an opacity and a fill", [&] { opacity("0.125", "#abcdef"); }, kept - 9},
  };
  std::vector<uint64_t> reversed(sel.rbegin(), sel.rend()), twice = sel;
  twice.insert(twice.end(), sel.begin(), sel.end());
  const std::vector<uint64_t>* selections[] = {&sel, &reversed, &twice};
  PanelDescriptionCache caches[std::size(selections)];
  // The pieces handed over name the same records, serials and bases as
  // the pieces of the same description made again at once from the cache
  // (which all stand proven then).
  auto same_pieces = [](const PanelDescriptionParts& a, const PanelDescriptionParts& b) {
    if (a.elements.size() != b.elements.size()) return false;
    for (size_t k = 0; k < a.elements.size(); ++k) {
      const PanelDescriptionPiece &x = a.elements[k], &y = b.elements[k];
      if (x.serial != y.serial || x.base != y.base || x.changed != y.changed) return false;
      if (x.serial != 0 && x.record != y.record) return false;  // texts' records are made anew
    }
    return true;
  };
  // The threads take their serials apart, yet no two elements' pieces
  // ever share one, and a serial not in the last description is one that
  // none before it had.
  std::unordered_set<uint64_t> last_serials, seen_serials;
  auto serials_unique = [&](const PanelDescriptionParts& parts, const char* when) {
    std::unordered_set<uint64_t> now;
    for (const PanelDescriptionPiece& p : parts.elements) {
      if (p.serial == 0) continue;
      EXPECT_TRUE(now.insert(p.serial).second) << when << ": serial " << p.serial << " named twice";
      if (!last_serials.count(p.serial)) {
        EXPECT_FALSE(seen_serials.count(p.serial)) << when << ": serial " << p.serial << " handed out again";
      }
    }
    seen_serials.insert(now.begin(), now.end());
    last_serials = std::move(now);
  };
  auto check = [&](const char* when, size_t read) {
    for (size_t i = 0; i < std::size(selections); ++i) {
      const PanelDescriptionParts parts = selected_panel_parts(d.scene, *selections[i], false, &caches[i]);
      ASSERT_EQ(parts.joined(), selected_panel_json(d.scene, *selections[i], false)) << when << ", selection " << i;
      if (i == 0) serials_unique(parts, when);
      if (read) {
        EXPECT_EQ(caches[i].last_misses(), read) << when << ", selection " << i;
      }
      EXPECT_TRUE(same_pieces(parts, selected_panel_parts(d.scene, *selections[i], false, &caches[i])))
          << when << ", selection " << i;
    }
  };
  check("first", kept);
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    s.step();
    check("after the step", s.read);
    check("described again unchanged", 0);
    for (const PanelDescriptionCache& c : caches) EXPECT_EQ(c.last_misses(), 0u);
  }
}

// Changes of many elements described one right after the other, as in use
// (no description of the unchanged drawing between them), so that a
// description after one that read many elements again hands its whole
// first pass to the threads: in pairs of steps, the second of each so
// described, in any order, with every element listed twice and with
// elements gone, after moves, swatches, opacities (on all or every other
// element), undo, redo, parents' transforms and nothing changed, the
// pieces join to the text written from scratch, only the changed elements
// count as read again, and the second's pieces name the records and
// serials the same description made again at once names.
TEST(PanelDescriptionCache, ChangesDescribedBackToBackDescribeAsFromScratch) {
  stest::Doc d(panel_cache_many_drawing());
  size_t texts = 0;
  const std::vector<uint64_t> sel = panel_cache_many_selection(std::as_const(d.scene), texts);
  const size_t kept = sel.size() - texts;
  std::vector<uint64_t> gone;  // the rects the removals take
  for (int g = 0; g < 450; g += 50) gone.push_back(d.nid("r" + std::to_string(g)));
  auto move = [&](double dx, double dy) {
    Transaction tx = d.scene.begin("Move");
    {
      AttrBatch batch(tx);
      for (uint64_t nid : sel)
        if (std::as_const(d.scene).find(nid)) translate_node(std::as_const(d.scene).root(), batch, nid, dx, dy);
    }
    d.scene.commit(tx);
  };
  auto opacity = [&](const char* value, size_t every) {
    Transaction tx = d.scene.begin("Opacity");
    for (size_t i = 0; i < sel.size(); i += every)
      if (std::as_const(d.scene).find(sel[i])) tx.set_attr(sel[i], "opacity", value);
    d.scene.commit(tx);
  };
  auto swatch = [&](const char* colour) { swatch_apply(d.scene, sel, PaintTarget::Fill, "sw1", colour); };
  constexpr size_t kUncounted = SIZE_MAX;
  struct Step {
    const char* what;
    std::function<void()> step;
    size_t read;  // the elements read again
  };
  const Step lines = {"a move", [&] { move(1, 0); }, kept};
  const std::pair<Step, Step> pairs[] = {
      {lines, {"a move the other way", [&] { move(-2.5, 0.75); }, kept}},
      // A fill swatch leaves the lines (450) as they are.
      {{"a swatch", [&] { swatch("#336699"); }, kept - 450}, {"another", [&] { swatch("#996633"); }, kept - 450}},
      {lines, {"an opacity", [&] { opacity("0.625", 1); }, kept}},
      {{"an opacity", [&] { opacity("0.25", 1); }, kept},
       {"an opacity on every other element", [&] { opacity("0.75", 2); }, kUncounted}},
      {lines, {"its undo", [&] { d.scene.undo(); }, kept}},
      {lines, {"undo and redo", [&] { d.scene.undo(), d.scene.redo(); }, kUncounted}},
      {lines, {"nothing", [] {}, 0}},
      {lines,
       {"parents' transforms",
        [&] {
          Transaction tx = d.scene.begin("Edit");
          for (int g = 0; g < 450; g += 3) tx.set_attr(d.nid("g" + std::to_string(g)), "transform", "rotate(3)");
          d.scene.commit(tx);
        },
        kUncounted}},
      {{"removals and a move",
        [&] {
          Transaction tx = d.scene.begin("Remove");
          for (uint64_t nid : gone) tx.remove_node(nid);
          d.scene.commit(tx);
          move(2, 2);
        },
        kept - 9},
       {"a swatch after the removals", [&] { swatch("#336699"); }, kept - 459}},
  };
  std::vector<uint64_t> reversed(sel.rbegin(), sel.rend()), twice = sel;
  twice.insert(twice.end(), sel.begin(), sel.end());
  const std::vector<uint64_t>* selections[] = {&sel, &reversed, &twice};
  PanelDescriptionCache caches[std::size(selections)];
  auto describe = [&](const Step& s, bool again) {
    SCOPED_TRACE(s.what);
    s.step();
    for (size_t i = 0; i < std::size(selections); ++i) {
      const PanelDescriptionParts parts = selected_panel_parts(d.scene, *selections[i], false, &caches[i]);
      ASSERT_EQ(parts.joined(), selected_panel_json(d.scene, *selections[i], false)) << "selection " << i;
      if (s.read != kUncounted) {
        EXPECT_EQ(caches[i].last_misses(), s.read) << "selection " << i;
      }
      if (!again) continue;
      const PanelDescriptionParts made = selected_panel_parts(d.scene, *selections[i], false, &caches[i]);
      EXPECT_EQ(caches[i].last_misses(), 0u) << "selection " << i;
      ASSERT_EQ(made.elements.size(), parts.elements.size());
      for (size_t k = 0; k < parts.elements.size(); ++k) {
        const PanelDescriptionPiece &x = parts.elements[k], &y = made.elements[k];
        ASSERT_EQ(x.serial, y.serial) << "selection " << i << ", element " << k;
        EXPECT_EQ(x.base, y.base) << "selection " << i << ", element " << k;
        EXPECT_EQ(x.changed, y.changed) << "selection " << i << ", element " << k;
        if (x.serial != 0) {
          EXPECT_EQ(x.record, y.record) << "selection " << i << ", element " << k;
        }
      }
    }
  };
  for (const auto& [first, second] : pairs) {
    describe(first, false);
    describe(second, true);
  }
  // Then many nids of which one or none names an element (the others name
  // removed elements or none ever made): the one-element description, or
  // none.
  for (uint64_t k = 0; k < 3000; ++k) gone.push_back((uint64_t(1) << 40) + k);
  std::vector<uint64_t> one = gone;
  one.insert(one.begin() + 1500, sel[5]);
  for (const std::vector<uint64_t>* nids : {&one, &gone}) {
    move(1, 1);
    EXPECT_EQ(selected_panel_parts(d.scene, sel, false, &caches[0]).joined(), selected_panel_json(d.scene, sel, false));
    EXPECT_EQ(caches[0].last_misses(), kept - 9);
    EXPECT_EQ(selected_panel_parts(d.scene, *nids, false, &caches[0]).joined(),
              selected_panel_json(d.scene, *nids, false));
  }
  EXPECT_EQ(selected_panel_json(d.scene, gone, false), R"({"has_selection":false,"multiselected":0})");
}

// Descriptions of many elements on two threads at once (one of them reads
// all its elements itself while the other has the helper threads) describe
// as from scratch.
TEST(PanelDescriptionCache, ManyElementsOnTwoThreadsAtOnceDescribeAsFromScratch) {
  auto drawing = [](int seed) {
    std::string s = "<svg xmlns='http://www.w3.org/2000/svg'>";
    for (int i = 0; i < 3000; ++i)
      s += "<rect x='" + std::to_string((i * seed) % 97) + "' y='" + std::to_string(i % 13) +
           "' width='5' height='4' rx='1' fill='#123456'/><circle cx='3' cy='" + std::to_string(i % 7) +
           "' r='2'/>";
    return s + "</svg>";
  };
  std::string failures[2];
  auto run = [&](int k) {
    stest::Doc d(drawing(k + 3));
    std::vector<uint64_t> sel;
    for (uint64_t nid : panel_cache_elements(d.scene)) sel.push_back(nid);
    PanelDescriptionCache cache;
    for (int step = 0; step < 12; ++step) {
      Transaction tx = d.scene.begin("Move");
      {
        AttrBatch batch(tx);
        for (uint64_t nid : sel) translate_node(std::as_const(d.scene).root(), batch, nid, step % 2 ? -1 : 1.5, 0);
      }
      d.scene.commit(tx);
      const std::string cached = selected_panel_parts(d.scene, sel, false, &cache).joined();
      if (cached != selected_panel_json(d.scene, sel, false) || cache.last_misses() != sel.size())
        failures[k] += "step " + std::to_string(step) + " ";
    }
  };
  std::thread other(run, 1);
  run(0);
  other.join();
  EXPECT_EQ(failures[0], "");
  EXPECT_EQ(failures[1], "");
}

TEST(PanelDescriptionCache, ReadsAgainOnlyWhatChanged) {
  stest::Doc d(kPanelCacheDrawing);
  std::vector<uint64_t> sel;
  for (const char* id : kPanelCacheIds) sel.push_back(d.nid(id));
  PanelDescriptionCache cache;
  auto describe = [&] { return selected_panel_json(d.scene, sel, false, &cache); };
  describe();
  EXPECT_EQ(cache.last_misses(), sel.size() - 1);  // every element but the text, first time
  describe();
  EXPECT_EQ(cache.last_misses(), 0u);
  EXPECT_EQ(cache.last_compared(), 0u);  // every kept element proven by its stamp

  // compared: the kept elements proven by comparing. An edit renews only
  // its element's stamp, unless it sets the transform of an element with
  // children: that moves the scene's epoch, so every kept element is
  // compared.
  const size_t kept = sel.size() - 1;
  struct Case {
    const char* what;
    const char* id;
    const char* attr;
    const char* value;
    size_t misses;
    size_t compared;
  };
  const Case cases[] = {
      {"a leaf's fill", "r1", "fill", "blue", 1, 1},
      {"an id", "c1", "id", "renamed", 1, 1},
      {"a path's data", "p1", "d", "M0 0 L3 3", 1, 1},
      {"an attribute no description lists still counts", "l1", "data-x", "1", 1, 1},
      {"an inner group's transform reaches its children", "g2", "transform", "scale(3)", 3, kept},
      {"the outer group's transform reaches every descendant", "g1", "transform", "translate(1 1)", 6, kept},
      {"the text is never kept", "t1", "fill", "blue", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Transaction tx = d.scene.begin("Edit");
    tx.set_attr(d.nid(c.id), c.attr, std::string(c.value));
    d.scene.commit(tx);
    const std::string text = describe();
    EXPECT_EQ(cache.last_misses(), c.misses);
    EXPECT_EQ(cache.last_compared(), c.compared);
    EXPECT_EQ(text, selected_panel_json(d.scene, sel, false));
    d.scene.undo();
    EXPECT_EQ(describe(), selected_panel_json(d.scene, sel, false));
    EXPECT_EQ(cache.last_misses(), c.misses);
    EXPECT_EQ(cache.last_compared(), c.compared);
    describe();
    EXPECT_EQ(cache.last_compared(), 0u);
  }

  // A write straight on the tree through a way in taken after the last
  // description is compared for, however it was reached.
  const struct {
    const char* what;
    std::function<Node*()> reach;
  } direct[] = {
      {"find", [&] { return d.scene.find(d.nid("r1")); }},
      // the non-const root, as code that walks the tree to write reaches it
      {"root", [&] { return const_cast<Node*>(find_by_id(d.scene.root(), "r1")); }},
  };
  for (const auto& w : direct) {
    SCOPED_TRACE(w.what);
    Node* r1 = w.reach();
    ASSERT_NE(r1, nullptr);
    r1->put_attr("fill", std::string("#0000") + (r1->attr("fill") == "#000011" ? "22" : "11"));
    EXPECT_EQ(describe(), selected_panel_json(d.scene, sel, false));
    EXPECT_EQ(cache.last_misses(), 1u);
    EXPECT_EQ(cache.last_compared(), kept);
  }
}

// A change of one value of one of two equal elements is read again, so the
// members the two share ("mixed" or not) follow, and its undo reads back
// the first text; for each kind of value the cache reads again on its own.
TEST(PanelDescriptionCache, OneChangedValueOfTwoEqualElementsShows) {
  stest::Doc d(
      "<svg xmlns=\"http://www.w3.org/2000/svg\">"
      "<rect id='a' width='5' height='5' fill='#123456' stroke='red' opacity='0.5' stroke-width='2'/>"
      "<rect id='b' x='9' width='5' height='5' fill='#123456' stroke='red' opacity='0.5' stroke-width='2'/>"
      "</svg>");
  const std::vector<uint64_t> sel{d.nid("a"), d.nid("b")};
  PanelDescriptionCache cache;
  auto describe = [&] { return selected_panel_json(d.scene, sel, false, &cache); };
  const std::string first = describe();
  ASSERT_EQ(first, selected_panel_json(d.scene, sel, false));
  const std::pair<const char*, const char*> edits[] = {
      {"fill", "blue"},         {"stroke", "blue"},          {"opacity", "0.25"},
      {"transform", "scale(2)"}, {"stroke-width", "7"},       {"style", "opacity:0.75"},
      {"stroke-linecap", "round"}, {"data-vxm-blend", "multiply"},
      {"x", "30"},                 {"width", "9"},
  };
  for (const auto& [name, value] : edits) {
    SCOPED_TRACE(name);
    Transaction tx = d.scene.begin("Edit");
    tx.set_attr(d.nid("a"), name, std::string(value));
    d.scene.commit(tx);
    const std::string changed = describe();
    EXPECT_NE(changed, first);
    EXPECT_EQ(changed, selected_panel_json(d.scene, sel, false));
    EXPECT_EQ(cache.last_misses(), 1u);
    d.scene.undo();
    EXPECT_EQ(describe(), first);
  }
}

TEST(PanelDescriptionCache, HoldsAboutOneSelection) {
  std::string body;
  for (int i = 0; i < 200; ++i) body += "<rect width='" + std::to_string(i + 1) + "' height='2'/>";
  stest::Doc d("<svg xmlns=\"http://www.w3.org/2000/svg\">" + body + "</svg>");
  const std::vector<uint64_t> all = panel_cache_elements(d.scene);
  PanelDescriptionCache cache;
  selected_panel_json(d.scene, all, false, &cache);
  EXPECT_EQ(cache.size(), 200u);
  // Entries no longer described go once the cache has grown well beyond the selection.
  const std::vector<uint64_t> two(all.begin(), all.begin() + 2);
  EXPECT_EQ(selected_panel_json(d.scene, two, false, &cache), selected_panel_json(d.scene, two, false));
  EXPECT_EQ(cache.size(), 2u);
  EXPECT_EQ(cache.last_misses(), 0u);
}

// Every corpus drawing, all its elements described with the cache, then after
// a recorded edit of each kind the cache tells apart (a paint, a stroke
// width, a geometry value, each element's own transform, and its parents'
// transforms through every element's), and after their undo.
TEST(PanelDescriptionCache, CorpusDrawingsAfterEditsOfEachKind) {
  const std::filesystem::path dir = std::filesystem::path(VXM_SHARED_DIR) / "corpora" / "resvg-tests";
  if (!std::filesystem::exists(dir)) GTEST_SKIP() << "corpus not present";
  const std::pair<const char*, const char*> edits[] = {
      {"fill", "#0a0b0c"}, {"stroke-width", "7"}, {"x", "3"}, {"d", "M1 2 L3 4"}, {"transform", "rotate(10)"}};
  int files = 0;
  std::vector<std::string> bad;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    if (entry.path().extension() != ".svg") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    Scene scene(parse_svg(text.str()));
    const std::vector<uint64_t> all = panel_cache_elements(scene);
    if (all.size() < 2) continue;
    ++files;
    PanelDescriptionCache cache;
    auto check = [&](const std::string& what) {
      if (selected_panel_json(scene, all, false, &cache) != selected_panel_json(scene, all, false))
        bad.push_back(entry.path().filename().string() + ": " + what);
    };
    check("first");
    for (const auto& [name, value] : edits) {
      Transaction tx = scene.begin("Edit");
      for (uint64_t n : all) tx.set_attr(n, name, std::string(value));
      scene.commit(tx);
      check(name);
      scene.undo();
      check(std::string(name) + " undone");
    }
  }
  EXPECT_GT(files, 500);
  EXPECT_TRUE(bad.empty()) << bad.size() << " differ, first " << bad.front();
}

// The description in pieces hands over each element's record (no text) and
// names each kept element's record by a serial that stays while the element
// is unchanged; a record a reader still holds is never written over, and one
// let go is written again in place.
TEST(PanelDescriptionCache, PiecesKeepTheirSerialUntilTheirElementChanges) {
  stest::Doc d(kPanelCacheDrawing);
  const std::vector<uint64_t> sel = {d.nid("r1"), d.nid("c1"), d.nid("t1"), d.nid("l1")};
  PanelDescriptionCache cache;
  const PanelDescriptionParts first = selected_panel_parts(d.scene, sel, false, &cache);
  ASSERT_EQ(first.elements.size(), 4u);
  for (const PanelDescriptionPiece& piece : first.elements) EXPECT_TRUE(piece.record && !piece.text);
  EXPECT_EQ(first.elements[2].serial, 0u);  // the text is not kept, so it has none
  const std::string held = first.elements[0].joined();

  Transaction tx = d.scene.begin("Edit");
  tx.set_attr(d.nid("r1"), "fill", std::string("blue"));
  d.scene.commit(tx);
  PanelDescriptionParts second = selected_panel_parts(d.scene, sel, false, &cache);
  EXPECT_EQ(first.elements[0].joined(), held) << "a piece still held was written over";
  EXPECT_NE(second.elements[0].serial, first.elements[0].serial);
  EXPECT_NE(second.elements[0].serial, 0u);
  EXPECT_EQ(second.elements[1].serial, first.elements[1].serial);
  EXPECT_EQ(second.elements[3].serial, first.elements[3].serial);
  EXPECT_EQ(second.joined(), selected_panel_json(d.scene, sel, false));

  // Let go of, the changed piece is written again into the same record.
  const PanelElementRecord* buffer = second.elements[0].record.get();
  second = PanelDescriptionParts{};
  d.scene.undo();
  const PanelDescriptionParts third = selected_panel_parts(d.scene, sel, false, &cache);
  EXPECT_EQ(third.elements[0].record.get(), buffer);
  EXPECT_EQ(third.elements[0].joined(), held);
  EXPECT_EQ(third.joined(), selected_panel_json(d.scene, sel, false));
  // A value the record does not list (the opacity) changes the description
  // but keeps the record and its serial.
  Transaction tx2 = d.scene.begin("Opacity");
  tx2.set_attr(d.nid("r1"), "opacity", std::string("0.5"));
  d.scene.commit(tx2);
  const PanelDescriptionParts fourth = selected_panel_parts(d.scene, sel, false, &cache);
  EXPECT_EQ(fourth.elements[0].serial, third.elements[0].serial);
  EXPECT_EQ(fourth.joined(), selected_panel_json(d.scene, sel, false));
  EXPECT_NE(fourth.joined(), third.joined());
  // A cache of another drawing never hands out the same serial.
  PanelDescriptionCache other;
  EXPECT_NE(selected_panel_parts(d.scene, sel, false, &other).elements[1].serial, third.elements[1].serial);
}

// A reader that keeps the last description's pieces while the next is
// written (as the panel keeps its last record) makes the cache write each
// changed record into the one of two steps before: after every edit, with
// values alternating or not and the fields that change moving from one
// edit to the next and the reader now and then letting go, the pieces join
// to the uncached text, and the pieces still held read as they did when
// handed out.
TEST(PanelDescriptionCache, RecordsWrittenWhileAReaderHoldsTheLastOnesReadAsUncached) {
  struct Edit {
    const char* id;
    const char* name;
    const char* value;
  };
  const Edit edits[] = {
      {"r1", "fill", "blue"},   {"r1", "fill", "#123456"}, {"r1", "fill", "blue"},   {"r1", "x", "5"},
      {"r1", "fill", "green"},  {"r1", "x", "1"},          {"r1", "x", "5"},         {"c1", "cx", "50"},
      {"c1", "cx", "40"},       {"c1", "fill", "red"},     {"c1", "cx", "50"},       {"r1", "stroke-width", "4"},
      {"r1", "fill", "#123456"}, {"r1", "stroke-width", "2"}, {"p1", "d", "M0 0 L20 20 L30 0 Z"},
      {"p1", "stroke", "red"},  {"p1", "d", "M0 0 L10 10 L20 0 Z"}, {"p1", "stroke", "blue"}, {"c1", "fill", "url(#lg)"},
  };
  stest::Doc d(kPanelCacheDrawing);
  const std::vector<uint64_t> sel = {d.nid("r1"), d.nid("c1"), d.nid("p1"), d.nid("l1")};
  PanelDescriptionCache cache;
  PanelDescriptionParts held = selected_panel_parts(d.scene, sel, false, &cache);
  std::string held_text = held.joined();
  size_t step = 0;
  for (int round = 0; round < 2; ++round)
    for (const Edit& e : edits) {
      SCOPED_TRACE(std::string(e.id) + " " + e.name + "=" + e.value);
      Transaction tx = d.scene.begin("Edit");
      tx.set_attr(d.nid(e.id), e.name, std::string(e.value));
      d.scene.commit(tx);
      // Now and then the reader lets go first, so the record is written in
      // place and the spare is left from further back.
      if (++step % 3 == 0) held = PanelDescriptionParts{};
      PanelDescriptionParts now = selected_panel_parts(d.scene, sel, false, &cache);
      if (!held.elements.empty()) {
        EXPECT_EQ(held.joined(), held_text) << "a piece still held was written over";
      }
      held_text = now.joined();
      ASSERT_EQ(held_text, selected_panel_json(d.scene, sel, false));
      held = std::move(now);
      // Undone and described again, the edit's record of before is written
      // back while the edit's own is held.
      if (round == 1) {
        d.scene.undo();
        now = selected_panel_parts(d.scene, sel, false, &cache);
        EXPECT_EQ(held.joined(), held_text);
        ASSERT_EQ(now.joined(), selected_panel_json(d.scene, sel, false));
        d.scene.redo();
        held = selected_panel_parts(d.scene, sel, false, &cache);
        held_text = held.joined();
        ASSERT_EQ(held_text, selected_panel_json(d.scene, sel, false));
      }
    }
}

namespace {

// The record fields (panel_parts.h) in which two records differ.
uint32_t panel_cache_differing_fields(const PanelElementRecord& a, const PanelElementRecord& b) {
  auto value = [](const PanelElementRecord& r, std::string_view key) -> std::optional<std::string> {
    for (const auto& [k, v] : r.attributes)
      if (k == key) return v;
    return std::nullopt;
  };
  uint32_t fields = 0;
  for (size_t k = 0; k < kPanelRecordKeys.size(); ++k)
    if (value(a, kPanelRecordKeys[k]) != value(b, kPanelRecordKeys[k])) fields |= uint32_t(1) << k;
  if (a.has_box != b.has_box || (a.has_box && a.box != b.box)) fields |= kPanelRecordBox;
  return fields;
}

uint32_t panel_cache_field(std::string_view key) {
  for (size_t k = 0; k < kPanelRecordKeys.size(); ++k)
    if (kPanelRecordKeys[k] == key) return uint32_t(1) << k;
  return 0;
}

}  // namespace

// A record written again after an edit names the record it came from and
// the fields in which the two may differ: every field in which they do, and
// for a move or a paint change no more than the box or the paint, so that a
// reader reads only those again; a change of the attribute list names none.
TEST(PanelDescriptionCache, AChangedRecordNamesItsBaseAndTheFieldsThatMayDiffer) {
  struct Case {
    const char* what;
    const char* id;
    const char* name;
    const char* value;
    uint32_t fields;  // what the piece names; 0: no base
  };
  const Case cases[] = {
      {"a path's geometry", "p1", "d", "M0 0 L20 20 L30 0 Z", kPanelRecordBox},
      {"a rectangle moved", "r1", "x", "5", kPanelRecordBox},
      {"a polygon's points", "pg", "points", "1,1 12,0 5,9", kPanelRecordBox},
      {"a fill", "r1", "fill", "blue", panel_cache_field("fill")},
      {"a stroke width", "r1", "stroke-width", "4", panel_cache_field("stroke-width")},
      {"a circle moved", "c1", "cx", "50", panel_cache_field("cx") | kPanelRecordBox},
      {"a transform added", "pg", "transform", "translate(4 4)", 0},
      {"a transform changed", "pg", "transform", "translate(5 4)", panel_cache_field("transform")},
      {"a listed attribute added", "l1", "fill", "red", 0},
      {"an attribute removed", "r1", "stroke", nullptr, 0},
  };
  stest::Doc d(kPanelCacheDrawing);
  const std::vector<uint64_t> sel = {d.nid("r1"), d.nid("c1"), d.nid("p1"), d.nid("l1"), d.nid("pg")};
  PanelDescriptionCache cache;
  PanelDescriptionParts before = selected_panel_parts(d.scene, sel, false, &cache);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t at = size_t(std::find(sel.begin(), sel.end(), d.nid(c.id)) - sel.begin());
    const PanelElementRecord was = *before.elements[at].record;
    const uint64_t was_serial = before.elements[at].serial;
    std::vector<uint64_t> serials;
    for (const PanelDescriptionPiece& p : before.elements) serials.push_back(p.serial);
    before = PanelDescriptionParts{};  // let go, so the cache may write in place
    Transaction tx = d.scene.begin("Edit");
    tx.set_attr(d.nid(c.id), c.name, c.value ? std::optional<std::string>(c.value) : std::nullopt);
    d.scene.commit(tx);
    PanelDescriptionParts now = selected_panel_parts(d.scene, sel, false, &cache);
    EXPECT_EQ(now.joined(), selected_panel_json(d.scene, sel, false));
    const PanelDescriptionPiece& piece = now.elements[at];
    ASSERT_NE(piece.serial, was_serial);
    if (c.fields == 0) {
      EXPECT_EQ(piece.base, 0u);
    } else {
      EXPECT_EQ(piece.base, was_serial);
      EXPECT_EQ(piece.changed, c.fields);
      EXPECT_EQ(panel_cache_differing_fields(was, *piece.record) & ~piece.changed, 0u);
    }
    for (size_t i = 0; i < sel.size(); ++i)
      if (i != at) { EXPECT_EQ(now.elements[i].serial, serials[i]) << "unchanged element " << i; }
    before = std::move(now);
  }
}

// Steps of several kinds, each then undone and redone, over a selection the
// cache holds: an element whose writes the scene noted is compared only in
// the attributes written, and every step's text must still be the one the
// full comparison (no cache) gives, boxes and the selection's frame
// included. A step noted but missed (an attribute written and not looked
// at, a box kept after its geometry changed) shows as a different text.
TEST(PanelDescriptionCache, NotedStepsDescribeAsTheFullComparison) {
  using Edit = std::function<void(stest::Doc&, Transaction&)>;
  auto set = [](const char* id, const char* name, const char* value) -> Edit {
    return [=](stest::Doc& d, Transaction& tx) {
      tx.set_attr(d.nid(id), name, value ? std::optional<std::string>(value) : std::nullopt);
    };
  };
  struct Case {
    const char* what;
    Edit edit;
    bool noted;    // proven from the notes, the stamp epoch holding
    bool changes;  // the text differs from the one before the step
  };
  const Case cases[] = {
      {"a fill", set("r1", "fill", "#654321"), true, true},
      {"a stroke width", set("r1", "stroke-width", "5"), true, true},
      {"a leaf's transform", set("c1", "transform", "rotate(10)"), true, true},
      {"path data", set("p1", "d", "M0 0 L40 40 L20 0 Z"), true, true},
      {"path data of the same length", set("p1", "d", "M0 0 L10 10 L90 0 Z"), true, true},
      {"a position of the same length", set("r1", "x", "7"), true, true},
      {"a radius", set("c1", "r", "2"), true, true},
      {"a centre, which the record also lists", set("c1", "cx", "45"), true, true},
      {"an attribute no description reads", set("l1", "data-note", "1"), true, false},
      {"an attribute taken away and another added",
       [](stest::Doc& d, Transaction& tx) {
         tx.set_attr(d.nid("l1"), "stroke-dasharray", std::nullopt);
         tx.set_attr(d.nid("l1"), "stroke-linecap", std::string("round"));
       },
       true, true},
      {"a group's fill", set("g2", "fill", "red"), true, true},
      {"a group's transform", set("g2", "transform", "translate(3 3)"), false, true},
      {"text content",
       [](stest::Doc& d, Transaction& tx) {
         const Node* t = std::as_const(d.scene).find(d.nid("t1"));
         ASSERT_TRUE(t && !t->children.empty());
         Node words;
         words.kind = NodeKind::Text;
         words.raw = "Bye";
         tx.replace_node(t->children.front().nid, std::move(words));
       },
       false, false},  // an area text's frame is its area's
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    stest::Doc d(kPanelCacheDrawing);
    std::vector<uint64_t> sel;
    for (const char* id : {"r1", "c1", "g2", "p1", "e1", "l1", "pg", "t1"}) sel.push_back(d.nid(id));
    PanelDescriptionCache cache;
    auto describe = [&] { return selected_panel_parts(d.scene, sel, false, &cache).joined(); };
    const std::string first = describe();
    ASSERT_EQ(first, selected_panel_json(d.scene, sel, false));
    Transaction tx = d.scene.begin("Edit");
    c.edit(d, tx);
    d.scene.commit(tx);
    const std::string after = describe();
    EXPECT_EQ(after, selected_panel_json(d.scene, sel, false));
    EXPECT_EQ(after != first, c.changes);
    EXPECT_EQ(cache.last_noted() > 0, c.noted);
    d.scene.undo();
    EXPECT_EQ(describe(), first);
    EXPECT_EQ(cache.last_noted() > 0, c.noted);
    d.scene.redo();
    EXPECT_EQ(describe(), after);
    EXPECT_EQ(cache.last_noted() > 0, c.noted);
    // Several steps between two descriptions, ending where the last one
    // stood or elsewhere: every write since is noted.
    d.scene.undo();
    d.scene.redo();
    EXPECT_EQ(describe(), after);
    d.scene.undo();
    d.scene.redo();
    d.scene.undo();
    EXPECT_EQ(describe(), first);
  }
}

// The notes of the scene start again with each stamp epoch, and only the
// newest are kept: positions from before either are refused, so a reader
// that missed notes compares in full rather than trusting an empty list.
TEST(SceneAttrNotes, NameTheWrittenElementsAndRefuseWhatWasDropped) {
  stest::Doc d(kPanelCacheDrawing);
  const Scene& scene = d.scene;
  const uint64_t r1 = d.nid("r1"), c1 = d.nid("c1");
  scene.stamp_epoch();
  const size_t start = scene.attr_notes_end();
  Transaction tx = d.scene.begin("Edit");
  tx.set_attr(r1, "fill", std::string("blue"));
  tx.set_attr(r1, "x", std::string("4"));
  tx.set_attr(c1, "r", std::string("3"));
  d.scene.commit(tx);
  size_t count = 0;
  const Scene::AttrNote* notes = scene.attr_notes_from(start, count);
  ASSERT_NE(notes, nullptr);
  uint64_t of_r1 = 0, of_c1 = 0;
  for (size_t i = 0; i < count; ++i) (notes[i].nid == r1 ? of_r1 : of_c1) |= notes[i].names;
  EXPECT_EQ(of_r1, attr_note_bit("fill") | attr_note_bit("x"));
  EXPECT_EQ(of_c1, attr_note_bit("r"));
  // Undo writes the same attributes back, and is noted too.
  const size_t before_undo = scene.attr_notes_end();
  d.scene.undo();
  notes = scene.attr_notes_from(before_undo, count);
  ASSERT_NE(notes, nullptr);
  EXPECT_GT(count, 0u);
  // A new epoch (a way into the tree from outside) drops the notes.
  const size_t end = scene.attr_notes_end();
  d.scene.root();
  scene.stamp_epoch();
  EXPECT_EQ(scene.attr_notes_from(end, count), nullptr);
  // More writes than the notes keep drop the oldest.
  const size_t from = scene.attr_notes_end();
  for (size_t i = 0; i <= Scene::kAttrNoteLimit; ++i) {
    Transaction t = d.scene.begin("Edit");
    t.set_attr(i % 2 ? r1 : c1, "opacity", std::to_string(i % 10));
    d.scene.commit_untracked(t);
  }
  EXPECT_EQ(scene.attr_notes_from(from, count), nullptr);
  EXPECT_NE(scene.attr_notes_from(scene.attr_notes_end() - 1, count), nullptr);
  EXPECT_EQ(count, 1u);
}

// A text, however its name is written, is never kept (its box follows its
// content): a change of its content alone reads as the uncached description.
TEST(PanelDescriptionCache, TextsOfEverySpellingAreNeverKept) {
  const struct {
    const char* what;
    const char* text;
  } cases[] = {
      {"plain", "<text id='t' x='3' y='40'>Hi</text>"},
      {"prefixed", "<svg:text id='t' x='3' y='40'>Hi</svg:text>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    stest::Doc d(std::string("<svg xmlns='http://www.w3.org/2000/svg' xmlns:svg='http://www.w3.org/2000/svg'>"
                             "<rect id='r' x='1' y='2' width='30' height='20'/>") +
                 c.text + "</svg>");
    const std::vector<uint64_t> sel = {d.nid("r"), d.nid("t")};
    PanelDescriptionCache cache;
    auto describe = [&] { return selected_panel_json(d.scene, sel, false, &cache); };
    describe();
    EXPECT_EQ(cache.last_misses(), 1u);  // the rect alone
    Node* text = d.scene.find(d.nid("t"));
    ASSERT_NE(text, nullptr);
    ASSERT_FALSE(text->children.empty());
    text->children.front().raw = "A much longer line of text";
    EXPECT_EQ(describe(), selected_panel_json(d.scene, sel, false));
    EXPECT_EQ(cache.last_misses(), 0u);
  }
}
