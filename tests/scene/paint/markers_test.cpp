// Markers: the definitions written per kind, position and scale, replacing
// and removing them, rescaling, and refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "scene/core/writer.h"
#include "scene/geometry/node_walk.h"
#include "scene/paint/markers.h"
#include "scene/paint/paint_text.h"
#include "scene/structure/structure_test_util.h"

using namespace svgscene;

namespace {

std::string markers_svg(const std::string& body) { return "<svg xmlns=\"http://www.w3.org/2000/svg\">" + body + "</svg>"; }

// The scale is in percent. An empty colour means that the marker takes the stroke of the element
// it is put on.
MarkerSpec markers_spec(MarkerKind kind, double scale = 100, std::string color = "") {
  return MarkerSpec{int32_t(kind), std::move(color), scale};
}

// The marker elements of the document, in order.
std::vector<std::string> markers(const stest::Doc& d) {
  std::vector<std::string> out;
  walk_preorder(d.scene.root(), [&](const Node& n) {
    // Comparing the local name also finds markers written with a namespace prefix.
    if (n.is_element() && local_name(n.name) == "marker") out.push_back(n.attr("id"));
    return Walk::Continue;
  });
  return out;
}

}  // namespace

// The expected sizes follow from a base at 100 percent, 4 by 2.8 for an arrow and 3 by 3 for a
// circle. At 150 the circle is 3*1.5=4.5. Scales are held within 10 to 1000: 5 counts as 10 and
// gives an arrow 4*0.1=0.4 wide, 5000 counts as 1000 and gives a circle of 30, and NaN ends at the
// upper limit.
TEST(Markers, DefinitionsByKindPositionAndScale) {
  // refX puts the arrow's tip on the end of the path: 10 for an end marker, and 0 for a start
  // marker, whose outline is mirrored. The fill copies the path's stroke, "none" included, and is
  // black when there is no stroke.
  struct Row {
    MarkerKind kind;
    MarkerPosition position;
    double scale;
    const char* stroke;  // of the path; nullptr for none
    const char* label;
    const char* attr;
    const char* want;
    const char* stored_scale;  // data-vxm-marker-scale after, "" when absent
  };
  const Row rows[] = {
      {MarkerKind::Arrow, MarkerPosition::End, 100, "blue", "End Marker", "marker-end",
       R"(<marker id="vxm_marker_arrow_end_p1" markerUnits="strokeWidth" orient="auto" viewBox="0 0 10 7" )"
       R"(markerWidth="4" markerHeight="2.8" refY="3.5" refX="10"><path d="M0,0 L10,3.5 L0,7 Z" fill="blue"/></marker>)",
       ""},
      {MarkerKind::Arrow, MarkerPosition::Start, 100, nullptr, "Start Marker", "marker-start",
       R"(<marker id="vxm_marker_arrow_start_p1" markerUnits="strokeWidth" orient="auto" viewBox="0 0 10 7" )"
       R"(markerWidth="4" markerHeight="2.8" refY="3.5" refX="0"><path d="M10,0 L0,3.5 L10,7 Z" fill="#000000"/>)"
       R"(</marker>)",
       ""},
      {MarkerKind::Circle, MarkerPosition::Mid, 150, "none", "Mid Marker", "marker-mid",
       R"(<marker id="vxm_marker_circle_mid_p1" markerUnits="strokeWidth" orient="auto" viewBox="0 0 10 10" )"
       R"(markerWidth="4.5" markerHeight="4.5" refY="5" refX="5"><circle cx="5" cy="5" r="4" fill="none"/></marker>)",
       "150"},
      // Other position values count as the end; scales are clamped.
      {MarkerKind::Arrow, MarkerPosition(7), 5, "red", "End Marker", "marker-end",
       R"(<marker id="vxm_marker_arrow_end_p1" markerUnits="strokeWidth" orient="auto" viewBox="0 0 10 7" )"
       R"(markerWidth="0.4" markerHeight="0.28" refY="3.5" refX="10"><path d="M0,0 L10,3.5 L0,7 Z" fill="red"/></marker>)",
       "10"},
      {MarkerKind::Circle, MarkerPosition::End, 5000, "red", "End Marker", "marker-end",
       R"(<marker id="vxm_marker_circle_end_p1" markerUnits="strokeWidth" orient="auto" viewBox="0 0 10 10" )"
       R"(markerWidth="30" markerHeight="30" refY="5" refX="5"><circle cx="5" cy="5" r="4" fill="red"/></marker>)",
       "1000"},
      {MarkerKind::Circle, MarkerPosition::End, std::numeric_limits<double>::quiet_NaN(), "red", "End Marker",
       "marker-end",
       R"(<marker id="vxm_marker_circle_end_p1" markerUnits="strokeWidth" orient="auto" viewBox="0 0 10 10" )"
       R"(markerWidth="30" markerHeight="30" refY="5" refX="5"><circle cx="5" cy="5" r="4" fill="red"/></marker>)",
       "1000"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.want);
    const std::string stroke = r.stroke ? std::string(" stroke='") + r.stroke + "'" : "";
    stest::Doc d(markers_svg("<path id='p1' d='M0 0 L10 0'" + stroke + "/>"));
    MarkerResult res;
    stest::expect_step(d.scene, r.label, [&] { res = set_marker(d.scene, {d.nid("p1")}, r.position, markers_spec(r.kind, r.scale)); });
    ASSERT_TRUE(res.ok);
    EXPECT_EQ(res.label, r.label);
    EXPECT_EQ(res.applied, 1);
    ASSERT_EQ(res.markers.size(), 1u);
    EXPECT_EQ(serialize(*d.scene.find(res.markers[0])), r.want);
    const std::string id = d.scene.find(res.markers[0])->attr("id");
    EXPECT_EQ(d.attr("p1", r.attr), "url(#" + id + ")");
    // The stored scale is the clamped one, 10 where 5 was asked for. The default of 100 is not
    // written on an element that had no stored scale.
    EXPECT_EQ(d.attr("p1", "data-vxm-marker-scale"), r.stored_scale);
    // The definitions go into a new defs, the root's first child.
    EXPECT_EQ(local_name(d.scene.svg_root()->children.front().name), "defs");
  }
}

TEST(Markers, IdsColoursAndStoredScales) {
  // The stored scales cover a usable value, text that is no number, a negative number and one
  // above the limit.
  stest::Doc d(markers_svg("<defs><g id='keep'/></defs><path d='M0 0 L1 1' stroke='red' data-vxm-marker-scale='250'/>"
                   "<line id='l' stroke='red' data-vxm-marker-scale='junk'/>"
                   "<polyline id='pl' data-vxm-marker-scale='-4'/><polygon id='pg' data-vxm-marker-scale='2000'/>"));
  // The path has no id to look it up by, so its node id is taken from a walk; 0 stands for not
  // found.
  uint64_t anonymous = 0;
  walk_preorder(d.scene.root(), [&](const Node& n) {
    if (!n.is_element() || local_name(n.name) != "path") return Walk::Continue;
    anonymous = n.nid;
    return Walk::Stop;
  });
  ASSERT_NE(anonymous, 0u);
  // A negative scale reuses each element's stored scale (100 when it cannot
  // be read); an explicit colour wins over the stroke.
  const MarkerResult r = set_marker(d.scene, {anonymous, d.nid("l"), d.nid("pl"), d.nid("pg")}, MarkerPosition::Start,
                                    markers_spec(MarkerKind::Circle, -1, "#00ff00"));
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.markers.size(), 4u);
  // For an element without an id, the marker id ends in "n" and the node id.
  const std::string anon_id = "vxm_marker_circle_start_n" + std::to_string(anonymous);
  // Widths are 3 times the scale: 250 gives 7.5, "junk" and -4 both count as 100 and give 3, and
  // 2000 is limited to 1000 and gives 30.
  const std::pair<std::string, const char*> widths[] = {
      {anon_id, "7.5"}, {"vxm_marker_circle_start_l", "3"}, {"vxm_marker_circle_start_pl", "3"},
      {"vxm_marker_circle_start_pg", "30"}};
  for (size_t i = 0; i < 4; ++i) {
    // The result lists the markers in the order in which the elements were passed.
    const Node* m = d.scene.find(r.markers[i]);
    EXPECT_EQ(m->attr("id"), widths[i].first);
    EXPECT_EQ(m->attr("markerWidth"), widths[i].second) << widths[i].first;
    EXPECT_EQ(m->children.front().attr("fill"), "#00ff00");
  }
  EXPECT_EQ(d.attr("l", "data-vxm-marker-scale"), "100");  // had a value, so it is rewritten
  EXPECT_EQ(d.attr("pg", "data-vxm-marker-scale"), "1000");
  // The existing defs receives them, after what it held.
  EXPECT_EQ(markers(d).size(), 4u);
  const Node& defs = d.scene.svg_root()->children.front();
  // These are "keep" and the four markers. The count is asserted because the children are indexed
  // next.
  ASSERT_EQ(defs.children.size(), 5u);
  EXPECT_EQ(defs.children[0].attr("id"), "keep");
  EXPECT_EQ(defs.children[1].nid, r.markers[0]);
}

TEST(Markers, ReplacingChangingAndRemoving) {
  // marker-start names a definition that does not exist and must come through untouched. The rect
  // cannot carry markers and l2 has none, which the removal below relies on.
  stest::Doc d(markers_svg("<path id='p1' d='M0 0 L10 0' stroke='red' marker-start='url(#x)'/><rect id='r'/>"
                   "<line id='l2'/>"));
  set_marker(d.scene, {d.nid("p1")}, MarkerPosition::End, markers_spec(MarkerKind::Arrow));
  // The same marker again replaces its definition in the same step.
  stest::expect_step(d.scene, "End Marker",
                     [&] { set_marker(d.scene, {d.nid("p1")}, MarkerPosition::End, markers_spec(MarkerKind::Arrow, 200)); });
  // The id is built from kind, position and element, so setting the same combination again
  // replaces the definition, now 4*2=8 wide, instead of adding one.
  EXPECT_EQ(markers(d), std::vector<std::string>{"vxm_marker_arrow_end_p1"});
  EXPECT_EQ(d.el("vxm_marker_arrow_end_p1")->attr("markerWidth"), "8");
  // Another kind at the position leaves the arrow in defs.
  set_marker(d.scene, {d.nid("p1")}, MarkerPosition::End, markers_spec(MarkerKind::Circle));
  // The circle has an id of its own and so does not displace the arrow, even though marker-end no
  // longer points to the arrow.
  EXPECT_EQ(markers(d), (std::vector<std::string>{"vxm_marker_arrow_end_p1", "vxm_marker_circle_end_p1"}));
  EXPECT_EQ(d.attr("p1", "marker-end"), "url(#vxm_marker_circle_end_p1)");

  // Removal touches only the elements that have the attribute; definitions stay.
  MarkerResult removed;
  stest::expect_step(d.scene, "End Marker", [&] {
    // Passing no spec means remove. Of the three elements p1 alone has marker-end, so the count is
    // 1.
    removed = set_marker(d.scene, {d.nid("p1"), d.nid("l2"), d.nid("r")}, MarkerPosition::End, std::nullopt);
  });
  EXPECT_EQ(removed.removed, 1);
  EXPECT_FALSE(d.el("p1")->has_attr("marker-end"));
  EXPECT_EQ(d.attr("p1", "marker-start"), "url(#x)");
  EXPECT_EQ(markers(d).size(), 2u);
  // Only the eligible elements stay selected.
  EXPECT_EQ(d.scene.selection(), (std::vector<uint64_t>{d.nid("p1"), d.nid("l2")}));
}

// An element of the drawing that happens to carry a marker's id is never
// removed in its place.
TEST(Markers, OnlyMarkerDefinitionsAreReplaced) {
  // The rect comes first in the document under the id that the arrow for p1 will get, so a lookup
  // by id alone would find the rect.
  stest::Doc d(markers_svg("<rect id='vxm_marker_arrow_end_p1' width='5' height='5'/><path id='p1' d='M0 0 L1 0'/>"));
  set_marker(d.scene, {d.nid("p1")}, MarkerPosition::End, markers_spec(MarkerKind::Arrow));
  // This call has a definition to replace: it must take the marker written by the first call and
  // leave the rect.
  set_marker(d.scene, {d.nid("p1")}, MarkerPosition::End, markers_spec(MarkerKind::Arrow, 300));
  EXPECT_NE(d.text().find("<rect id='vxm_marker_arrow_end_p1' width='5'"), std::string::npos);
  // A single marker shows that the old definition went away and was not left beside a second one
  // with the same id.
  EXPECT_EQ(markers(d), std::vector<std::string>{"vxm_marker_arrow_end_p1"});
}

// One call on many elements gives the text that one call per element gives,
// whether the definitions are replaced in one batch or one at a time
// (repeated ids, a definition enclosing an element being marked).
TEST(Markers, ManyElementsAtOnce) {
  struct Row {
    std::string body;
    std::vector<std::string> ids;
    size_t markers;
  };
  // The defs already hold a marker with the id that the arrow for a will use. It is replaced, so
  // six paths end with six markers.
  std::string six = "<defs><marker id='vxm_marker_arrow_end_a'/></defs>";
  for (char c : std::string("abcdef")) six += std::string("<path id='") + c + "' d='M0 0 L1 1'/>";
  // Naming a three times still leaves one marker for it. Two paths with the id x share one marker
  // id, so the later definition replaces the earlier, and with the one for y the count is 2. In
  // the last row b lies inside the marker that is replaced when a is marked, so b is gone by its
  // turn, and the markers for a and c remain.
  const Row rows[] = {
      {six, {"a", "b", "c", "d", "e", "f"}, 6},
      {six, {"a", "b", "a", "a"}, 2},
      {"<path id='x' d='M0 0'/><g><path id='x' d='M1 1'/></g><path id='y' d='M2 2'/>", {"x", "y"}, 2},
      {"<defs><marker id='vxm_marker_arrow_end_a'><path id='b' d='M0 0 L1 1'/></marker>"
       "<marker id='vxm_marker_arrow_end_c'/></defs><path id='a' d='M0 0 L1 1'/><path id='c' d='M0 0'/>",
       {"a", "b", "c"}, 2},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.body);
    stest::Doc batched(markers_svg(r.body));
    std::vector<uint64_t> nids;
    for (const std::string& id : r.ids) nids.push_back(batched.nid(id));
    // Duplicate element ids: mark every element carrying one.
    if (r.ids.front() == "x") {
      // A lookup by id gives one node, so the paths are collected by walking the tree.
      nids.clear();
      walk_preorder(batched.scene.root(), [&](const Node& n) {
        if (n.is_element() && local_name(n.name) == "path") nids.push_back(n.nid);
        return Walk::Continue;
      });
    }
    stest::expect_step(batched.scene, "End Marker",
                       [&] { set_marker(batched.scene, nids, MarkerPosition::End, markers_spec(MarkerKind::Arrow)); });
    stest::Doc single(markers_svg(r.body));
    // The node ids were read from the other document. This relies on the same text, parsed twice,
    // numbering its nodes alike.
    for (uint64_t n : nids) set_marker(single.scene, {n}, MarkerPosition::End, markers_spec(MarkerKind::Arrow));
    EXPECT_EQ(batched.text(), single.text());
    EXPECT_EQ(markers(batched).size(), r.markers);
  }
}

TEST(Markers, Rescaling) {
  // hand is a marker without a height and notmarker is a group. q refers to them in three ways: by
  // url to the marker, by a bare #hand, and by url to something that is not a marker.
  stest::Doc d(markers_svg("<defs><marker id='hand' markerWidth='1'><circle r='1'/></marker><g id='notmarker'/></defs>"
                   "<path id='p' d='M0 0 L1 0'/><line id='bare'/>"
                   "<polyline id='q' marker-start='url(#hand)' marker-mid='#hand' marker-end='url(#notmarker)'/>"));
  set_marker(d.scene, {d.nid("p")}, MarkerPosition::Start, markers_spec(MarkerKind::Arrow));
  set_marker(d.scene, {d.nid("p")}, MarkerPosition::End, markers_spec(MarkerKind::Circle));
  MarkerResult r;
  stest::expect_step(d.scene, "Marker Scale",
                     [&] { r = set_marker_scale(d.scene, {d.nid("p"), d.nid("bare"), d.nid("q")}, 150); });
  ASSERT_TRUE(r.ok);
  // The count is of elements and not of markers: bare has no marker and still stores the scale,
  // where a later set_marker with a negative scale can pick it up.
  EXPECT_EQ(r.applied, 3);
  for (const char* id : {"p", "bare", "q"}) EXPECT_EQ(d.attr(id, "data-vxm-marker-scale"), "150") << id;
  // Sizes are 1.5 times the base: 4 and 2.8 become 6 and 4.2, and 3 becomes 4.5. hand had no
  // height to multiply, so its 4.5 comes from the base size too.
  EXPECT_EQ(d.attr("vxm_marker_arrow_start_p", "markerWidth"), "6");
  EXPECT_EQ(d.attr("vxm_marker_arrow_start_p", "markerHeight"), "4.2");
  EXPECT_EQ(d.attr("vxm_marker_circle_end_p", "markerWidth"), "4.5");
  EXPECT_EQ(d.attr("hand", "markerHeight"), "4.5");
  // The url leads to a group, not to a marker element, so it gets no size.
  EXPECT_FALSE(d.el("notmarker")->has_attr("markerWidth"));

  // The limits are the same as for set_marker, with NaN again at the upper one. The stored text
  // keeps three decimals, so 33.3333 becomes 33.333.
  const std::pair<double, const char*> clamps[] = {
      {1, "10"}, {1e6, "1000"}, {std::numeric_limits<double>::quiet_NaN(), "1000"}, {33.3333, "33.333"}};
  for (const auto& [percent, want] : clamps) {
    set_marker_scale(d.scene, {d.nid("bare")}, percent);
    EXPECT_EQ(d.attr("bare", "data-vxm-marker-scale"), want);
  }
}

TEST(Markers, Refusals) {
  stest::Doc d(markers_svg("<rect id='r'/><ellipse id='e'/><path id='p' d='M0 0'/>"));
  const std::string before = d.text();
  stest::expect_no_step(d.scene, [&] {
    // Three selections hold no usable element: shapes that take no markers, nothing at all, and an
    // id that no node has. Both commands refuse them with the same message.
    for (const std::vector<uint64_t>& nids : {std::vector<uint64_t>{d.nid("r"), d.nid("e")}, std::vector<uint64_t>{},
                                              std::vector<uint64_t>{999999}}) {
      const MarkerResult set = set_marker(d.scene, nids, MarkerPosition::End, markers_spec(MarkerKind::Arrow));
      EXPECT_FALSE(set.ok);
      EXPECT_EQ(set.error, "no eligible element (need path/line/polyline/polygon)");
      const MarkerResult scale = set_marker_scale(d.scene, nids, 120);
      EXPECT_FALSE(scale.ok);
      EXPECT_EQ(scale.error, set.error);
    }
  });
  EXPECT_EQ(d.text(), before);
}

// Marker numbers are rounded to three decimals and lose trailing zeros after the point, while the
// 0 of 10 stays. -0.0001 rounds to zero and is written without a minus sign.
TEST(Markers, NumberText) {
  const std::pair<double, const char*> rows[] = {
      {4, "4"}, {2.8, "2.8"}, {0.28, "0.28"}, {1.0 / 3, "0.333"}, {-0.0001, "0"}, {12.5, "12.5"}, {10, "10"}};
  for (const auto& [v, want] : rows) EXPECT_EQ(fmt_marker_num(v), want) << v;
}
