// Filter effects: the markup of blur, drop shadow and image effects, the
// blur region that comes and goes, removals, refusals, the shared filter
// routines and the one-table lookup under duplicate and nested ids.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <utility>

#include "scene/core/writer.h"
#include "scene/geometry/attr_util.h"
#include "scene/geometry/node_walk.h"
#include "scene/paint/filters.h"
#include "scene/paint/patterns.h"
#include "scene/structure/structure_test_util.h"

using namespace svgscene;

namespace {

std::string filters_svg(const std::string& body) {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\"><defs/>" + body + "</svg>";
}

std::string markup(const stest::Doc& d, std::string_view id) { return serialize(*d.el(id)); }

}  // namespace

TEST(Filters, SharedRoutines) {
  struct Ref {
    const char* value;
    const char* id;
  };
  for (const Ref& r : {Ref{"url(#a_blur)", "a_blur"}, {"#a", "a"}, {"blur(2px)", ""}, {"none", ""},
                       {"url(#x", "x"}, {"url('#q')", "q'"}}) {
    SCOPED_TRACE(r.value);
    EXPECT_EQ(filter_ref_id(r.value), r.id);
  }
  struct Num {
    double v;
    const char* text;
  };
  for (const Num& n : {Num{3, "3"}, {0.5, "0.5"}, {1.0 / 3, "0.33333333"}, {1e16, "1e+16"}, {2.5, "2.5"},
                       {-4, "-4"}, {std::numeric_limits<double>::quiet_NaN(), "0"},
                       {std::numeric_limits<double>::infinity(), "0"}}) {
    SCOPED_TRACE(n.v);
    EXPECT_EQ(fmt_filter_num(n.v), n.text);
  }
  EXPECT_EQ(serialize(build_component_transfer({{"type", "table"}, {"tableValues", "1 0"}})),
            "<feComponentTransfer><feFuncR type=\"table\" tableValues=\"1 0\"/><feFuncG type=\"table\" "
            "tableValues=\"1 0\"/><feFuncB type=\"table\" tableValues=\"1 0\"/></feComponentTransfer>");
  // Only filter elements count, the first in document order.
  stest::Doc d(filters_svg("<rect id='f'/><g><filter id='f' data-n='1'/></g><filter id='f' data-n='2'/>"));
  const uint64_t f = find_filter_by_id(d.scene, "f");
  ASSERT_NE(f, 0u);
  EXPECT_EQ(d.scene.find(f)->attr("data-n"), "1");
  EXPECT_EQ(find_filter_by_id(d.scene, ""), 0u);
  EXPECT_EQ(find_filter_by_id(d.scene, "nope"), 0u);
}

TEST(Filters, BlurRegionAppearsAboveThreeAndGoesAway) {
  stest::Doc d("<svg xmlns=\"http://www.w3.org/2000/svg\"><rect id='e' width='5' height='5'/></svg>");
  BlurResult r;
  stest::expect_step(d.scene, "Blur", [&] { r = set_blur(d.scene, d.nid("e"), "e_blur", 5); });
  ASSERT_TRUE(r.ok);
  // A document without defs gets one as the root's first child.
  EXPECT_EQ(d.text(),
            "<svg xmlns=\"http://www.w3.org/2000/svg\"><defs><filter id=\"e_blur\" x=\"-50%\" y=\"-50%\" "
            "width=\"200%\" height=\"200%\"><feGaussianBlur in=\"SourceGraphic\" stdDeviation=\"5\"/></filter>"
            "</defs><rect id='e' width='5' height='5' filter='url(#e_blur)'/></svg>");
  EXPECT_EQ(r.filter_nid, d.nid("e_blur"));
  EXPECT_EQ(d.scene.find(r.primitive_nid)->name, "feGaussianBlur");

  // Lowered to 3 (the threshold is strict): same filter, region gone, one step.
  stest::expect_step(d.scene, "Blur", [&] { r = set_blur(d.scene, d.nid("e"), "e_blur", 3); });
  EXPECT_EQ(markup(d, "e_blur"),
            "<filter id=\"e_blur\"><feGaussianBlur in=\"SourceGraphic\" stdDeviation=\"3\"/></filter>");
  stest::expect_step(d.scene, "Blur", [&] { r = set_blur(d.scene, d.nid("e"), "e_blur", 3.5); });
  EXPECT_NE(markup(d, "e_blur").find("x=\"-50%\" y=\"-50%\" width=\"200%\" height=\"200%\""), std::string::npos);

  // 0 removes the filter and the reference; 0 again finds nothing to remove.
  stest::expect_step(d.scene, "Blur", [&] { r = set_blur(d.scene, d.nid("e"), "e_blur", 0); });
  EXPECT_TRUE(r.removed);
  EXPECT_EQ(d.el("e_blur"), nullptr);
  EXPECT_FALSE(d.el("e")->has_attr("filter"));
  stest::expect_no_step(d.scene, [&] { r = set_blur(d.scene, d.nid("e"), "e_blur", -1); });
  EXPECT_TRUE(r.ok && r.removed);

  // A deviation that is not a number writes "0" and no region.
  set_blur(d.scene, d.nid("e"), "e_blur", std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(markup(d, "e_blur"),
            "<filter id=\"e_blur\"><feGaussianBlur in=\"SourceGraphic\" stdDeviation=\"0\"/></filter>");
  r = set_blur(d.scene, 987654, "x", 2);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "element gone / not an element");
}

TEST(Filters, BlurWorksOnWhateverFilterTheElementUses) {
  stest::Doc d(filters_svg("<rect id='a' filter='url(#vxm_imgfx_a)'/><rect id='b' filter='url(#vxm_dropshadow_b)'/>"));
  set_image_effects(d.scene, {d.nid("a")}, {true, false, false, 0, 0, 0, 2, false}, {"vxm_imgfx_a"});
  set_drop_shadow(d.scene, {d.nid("b")}, {4, 4, 3, "", 50, false}, {"vxm_dropshadow_b"});
  const std::string settings = d.attr("vxm_imgfx_a", "data-vxm-imgfx");
  // Image effects with a blur: its primitive and region change, the stored
  // settings stay.
  set_blur(d.scene, d.nid("a"), "a_blur", 4);
  EXPECT_EQ(d.el("a_blur"), nullptr);
  EXPECT_EQ(d.attr("vxm_imgfx_a", "x"), "-50%");
  EXPECT_EQ(d.attr("vxm_imgfx_a", "data-vxm-imgfx"), settings);
  // A drop shadow has no blur primitive: the element gets a blur filter of
  // its own and the shadow stays in defs.
  set_blur(d.scene, d.nid("b"), "b_blur", 2);
  EXPECT_EQ(d.attr("b", "filter"), "url(#b_blur)");
  EXPECT_NE(d.el("vxm_dropshadow_b"), nullptr);
  // 0 removes whatever filter the element uses.
  set_blur(d.scene, d.nid("a"), "a_blur", 0);
  EXPECT_EQ(d.el("vxm_imgfx_a"), nullptr);
}

TEST(Filters, DropShadowMarkupReplacementAndRemoval) {
  stest::Doc d(filters_svg("<rect id='a'/><rect id='b'/><rect id='c'/><text id='t'/>"));
  FilterEditResult r;
  stest::expect_step(d.scene, "Drop Shadow", [&] {
    r = set_drop_shadow(d.scene, {d.nid("a"), d.nid("b")}, {4, 4, 3, "", 50, false},
                        {"vxm_dropshadow_a", "vxm_dropshadow_b"});
  });
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.filter_nids.size(), 2u);
  EXPECT_EQ(markup(d, "vxm_dropshadow_a"),
            "<filter id=\"vxm_dropshadow_a\" x=\"-50%\" y=\"-50%\" width=\"200%\" height=\"200%\"><feDropShadow "
            "dx=\"4\" dy=\"4\" stdDeviation=\"3\" flood-color=\"#000000\" flood-opacity=\"0.5\"/></filter>");
  EXPECT_EQ(d.attr("b", "filter"), "url(#vxm_dropshadow_b)");
  // Twice: exactly one filter with the id, the new one last in defs.
  set_drop_shadow(d.scene, {d.nid("a")}, {1, 2, 0, "red", 200, false}, {"vxm_dropshadow_a"});
  EXPECT_EQ(d.text().find("vxm_dropshadow_a\" x"), d.text().rfind("vxm_dropshadow_a\" x"));
  EXPECT_LT(d.text().find("id=\"vxm_dropshadow_b\""), d.text().find("id=\"vxm_dropshadow_a\""));
  EXPECT_EQ(d.attr("vxm_dropshadow_a", "x"), "-50%");
  EXPECT_NE(markup(d, "vxm_dropshadow_a").find("flood-color=\"red\" flood-opacity=\"2\""), std::string::npos);

  // Removal on three elements, one without a filter: both filters and
  // references go; then nothing is left to remove (no step, still ok).
  stest::expect_step(d.scene, "Drop Shadow", [&] {
    r = set_drop_shadow(d.scene, {d.nid("a"), d.nid("b"), d.nid("c")}, {0, 0, 0, "", 0, true}, {});
  });
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(d.el("vxm_dropshadow_a"), nullptr);
  EXPECT_EQ(d.el("vxm_dropshadow_b"), nullptr);
  EXPECT_FALSE(d.el("a")->has_attr("filter"));
  stest::expect_no_step(d.scene, [&] {
    r = set_drop_shadow(d.scene, {d.nid("a"), d.nid("b")}, {0, 0, 0, "", 0, true}, {});
  });
  EXPECT_TRUE(r.ok);

  // Refusals change nothing.
  stest::expect_no_step(d.scene, [&] {
    EXPECT_EQ(set_drop_shadow(d.scene, {98765}, {}, {"x"}).error, "empty selection");
    EXPECT_EQ(set_drop_shadow(d.scene, {d.nid("a"), d.nid("t")}, {}, {"x"}).error, "not enough filter ids");
  });
}

TEST(Filters, ImageEffectsPrimitivesAndSettings) {
  struct Row {
    const char* name;
    ImageEffectsParams params;
    const char* settings;
    const char* primitives;  // the filter's children
  };
  const Row rows[] = {
      {"brightness clamped to 1",
       {false, false, false, 2, 0, 0, 0, false},
       R"({"grayscale":false,"sepia":false,"invert":false,"brightness":1,"contrast":0,"saturation":0,"blur":0})",
       R"(<feComponentTransfer><feFuncR type="linear" slope="1" intercept="1"/><feFuncG type="linear" slope="1" )"
       R"(intercept="1"/><feFuncB type="linear" slope="1" intercept="1"/></feComponentTransfer>)"},
      {"saturation -1 is 0",
       {false, false, false, 0, 0, -1, 0, false},
       R"({"grayscale":false,"sepia":false,"invert":false,"brightness":0,"contrast":0,"saturation":-1,"blur":0})",
       R"(<feColorMatrix type="saturate" values="0"/>)"},
      {"contrast 1",
       {false, false, false, 0, 1, 0, 0, false},
       R"({"grayscale":false,"sepia":false,"invert":false,"brightness":0,"contrast":1,"saturation":0,"blur":0})",
       R"(<feComponentTransfer><feFuncR type="linear" slope="129.5" intercept="-64.25"/><feFuncG type="linear" )"
       R"(slope="129.5" intercept="-64.25"/><feFuncB type="linear" slope="129.5" intercept="-64.25"/>)"
       R"(</feComponentTransfer>)"},
      {"grayscale, sepia and invert in that order, blur last",
       {true, true, true, 0, 0, 0, 1.5, false},
       R"({"grayscale":true,"sepia":true,"invert":true,"brightness":0,"contrast":0,"saturation":0,"blur":1.5})",
       R"(<feColorMatrix type="matrix" values="0.21 0.72 0.07 0 0 0.21 0.72 0.07 0 0 0.21 0.72 0.07 0 0 0 0 0 1 0"/>)"
       R"(<feColorMatrix type="matrix" values="0.393 0.769 0.189 0 0 0.349 0.686 0.168 0 0 0.272 0.534 0.131 0 0 )"
       R"(0 0 0 1 0"/><feComponentTransfer><feFuncR type="table" tableValues="1 0"/><feFuncG type="table" )"
       R"(tableValues="1 0"/><feFuncB type="table" tableValues="1 0"/></feComponentTransfer>)"
       R"(<feGaussianBlur stdDeviation="1.5"/>)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    stest::Doc d(filters_svg("<rect id='e'/>"));
    stest::expect_step(d.scene, "Image Effects", [&] {
      EXPECT_TRUE(set_image_effects(d.scene, {d.nid("e")}, row.params, {"fx"}).ok);
    });
    EXPECT_EQ(d.attr("fx", "data-vxm-imgfx"), row.settings);
    EXPECT_EQ(d.attr("fx", "color-interpolation-filters"), "sRGB");
    EXPECT_FALSE(d.el("fx")->has_attr("x"));
    EXPECT_EQ(children_markup(*d.el("fx")), row.primitives);
  }
  // A blur above 3 brings the region, before the settings.
  stest::Doc d(filters_svg("<rect id='e'/>"));
  set_image_effects(d.scene, {d.nid("e")}, {false, false, false, 0, 0, 0, 4, false}, {"fx"});
  EXPECT_TRUE(markup(d, "fx").starts_with(
      "<filter id=\"fx\" color-interpolation-filters=\"sRGB\" x=\"-50%\" y=\"-50%\" width=\"200%\" "
      "height=\"200%\" data-vxm-imgfx=\"{&quot;grayscale&quot;:false"));
}

TEST(Filters, ImageEffectsRemoval) {
  stest::Doc d(filters_svg("<rect id='a'/><rect id='b'/>"));
  set_image_effects(d.scene, {d.nid("a"), d.nid("b")}, {true, false, false, 0, 0, 0, 0, false}, {"fa", "fb"});
  set_blur(d.scene, d.nid("b"), "b_blur", 2);  // b's filter has no blur primitive: it now uses its own
  ASSERT_EQ(d.attr("b", "filter"), "url(#b_blur)");
  // Neutral settings remove; b keeps the reference to its blur.
  stest::expect_step(d.scene, "Image Effects", [&] {
    EXPECT_TRUE(set_image_effects(d.scene, {d.nid("a"), d.nid("b")}, {}, {"fa", "fb"}).ok);
  });
  EXPECT_EQ(d.el("fa"), nullptr);
  EXPECT_EQ(d.el("fb"), nullptr);
  EXPECT_FALSE(d.el("a")->has_attr("filter"));
  EXPECT_EQ(d.attr("b", "filter"), "url(#b_blur)");
  EXPECT_NE(d.el("b_blur"), nullptr);
  stest::expect_no_step(d.scene, [&] {
    EXPECT_TRUE(set_image_effects(d.scene, {d.nid("a")}, {true, false, false, 0, 0, 0, 0, true}, {"fa"}).ok);
    // The id count is checked when removing too.
    EXPECT_EQ(set_image_effects(d.scene, {d.nid("a")}, {}, {}).error, "not enough filter ids");
  });
}

TEST(Filters, OneTableGivesTheAnswersOfAWalk) {
  // Duplicate ids, a filter nested in a filter, a target inside a filter that
  // goes: the plan answers what removing and adding one by one would.
  const std::string text = filters_svg(
      "<filter id='dup' data-n='1'><filter id='inner' data-n='2'/><rect id='inside' filter='url(#inner)'/></filter>"
      "<rect id='a' filter='url(#dup)'/><rect id='b' filter='url(#inner)'/><filter id='dup' data-n='3'/>"
      "<filter id='inner' data-n='4'/>");
  stest::Doc d(text);
  // Removal: a's filter (the first "dup") takes "inner" and "inside" with it,
  // so b's reference now finds the second "inner".
  stest::expect_step(d.scene, "Drop Shadow", [&] {
    EXPECT_TRUE(set_drop_shadow(d.scene, {d.nid("a"), d.nid("inside"), d.nid("b")}, {0, 0, 0, "", 0, true}, {}).ok);
  });
  EXPECT_EQ(d.text(), filters_svg("<rect id='a'/><rect id='b'/><filter id='dup' data-n='3'/>"));

  // One id twice: the first new filter (at the end of defs, so before the
  // other "dup") is the one the second replaces; the later "dup" stays.
  stest::Doc e(text);
  set_drop_shadow(e.scene, {e.nid("a"), e.nid("b")}, {1, 1, 1, "", 100, false}, {"dup", "dup"});
  const std::string t = e.text();
  EXPECT_NE(t.find("<defs><filter id=\"dup\" x"), std::string::npos) << t;
  EXPECT_EQ(t.find("data-n='1'"), std::string::npos);
  EXPECT_NE(t.find("data-n='3'"), std::string::npos);
  EXPECT_EQ(t.find("id=\"dup\""), t.rfind("id=\"dup\""));
}

TEST(Filters, PlanTableOverManyIdsAnswersAsAWalk) {
  // Enough ids that the plan's table grows several times and probes wrap:
  // 300 filters, every seventh id carried again by a later filter outside
  // defs, element i naming filter i % 100 when i is odd.
  std::string body = "<defs>";
  for (int i = 0; i < 300; ++i) body += "<filter id='f" + std::to_string(i) + "'><feFlood/></filter>";
  body += "</defs><g>";
  for (int i = 0; i < 300; i += 7) body += "<filter id='f" + std::to_string(i) + "' data-late='1'/>";
  for (int i = 0; i < 400; ++i)
    body += i % 2 ? "<rect filter='url(#f" + std::to_string(i % 100) + ")'/>" : std::string("<rect/>");
  body += "</g>";
  stest::Doc d(filters_svg(body));
  // What a walk answers: each id's filters in document order, and how many
  // elements name it.
  std::map<std::string, std::vector<uint64_t>> carriers;
  std::map<std::string, int64_t> named;
  walk_preorder(d.scene.root(), [&](const Node& n) {
    if (!n.is_element()) return Walk::Continue;
    if (local_name(n.name) == "filter" && !n.attr("id").empty()) carriers[n.attr("id")].push_back(n.nid);
    if (const std::string_view id = filter_ref_view(n.attr("filter")); !id.empty()) ++named[std::string(id)];
    return Walk::Continue;
  });
  ASSERT_EQ(carriers.size(), 300u);

  // The walk also puts nids in document order, as the sorting helper does:
  // every node shuffled (filters, their children, defs, elements, the
  // document node), one given twice, one that names nothing.
  std::vector<uint64_t> every;
  walk_preorder(d.scene.root(), [&](const Node& n) {
    every.push_back(n.nid);
    return Walk::Continue;
  });
  every.push_back(every[every.size() / 3]);
  every.push_back(999999);
  std::mt19937 rng(3);
  std::shuffle(every.begin(), every.end(), rng);
  std::vector<uint64_t> order = every;
  FilterPlan plan(d.scene, true, order);
  EXPECT_EQ(order, sort_in_document_order(d.scene, every));
  {
    // With a nid far beyond the others as well (the walk then asks about
    // every node): the same order.
    std::vector<uint64_t> far = every;
    far.insert(far.begin() + ptrdiff_t(far.size() / 2), uint64_t(1) << 40);
    std::vector<uint64_t> far_order = far;
    FilterPlan far_plan(d.scene, false, far_order);
    EXPECT_EQ(far_order, sort_in_document_order(d.scene, far));
  }
  for (const auto& [id, nids] : carriers) {
    SCOPED_TRACE(id);
    const int32_t key = plan.key_of(id);
    ASSERT_GE(key, 0);
    EXPECT_EQ(plan.find_by_key(key), plan.find(id));
    EXPECT_EQ(plan.nid(plan.find(id)), nids.front());
    EXPECT_EQ(plan.references(id), named.count(id) ? named[id] : 0);
    EXPECT_EQ(plan.references_by_key(key), plan.references(id));
  }
  EXPECT_EQ(plan.key_of("f300"), -1);
  EXPECT_EQ(plan.find("f300"), -1);
  EXPECT_EQ(plan.references("f300"), 0);
  EXPECT_EQ(plan.key_of(""), -1);

  // The first carrier of each repeated id goes: the later one answers; a
  // changed count is kept per id.
  for (int i = 0; i < 300; i += 7) plan.remove(plan.find("f" + std::to_string(i)));
  for (const auto& [id, nids] : carriers)
    EXPECT_EQ(plan.nid(plan.find(id)), nids.size() > 1 ? nids[1] : nids.front()) << id;
  plan.add_references_by_key(plan.key_of("f1"), -2);
  plan.add_references("f2", 5);
  EXPECT_EQ(plan.references("f1"), named["f1"] - 2);
  EXPECT_EQ(plan.references_by_key(plan.key_of("f2")), 5);

  // New filters, listed: each found by its id, and keys handed out before
  // they came still name the same ids.
  const int32_t key_f5 = plan.key_of("f5");
  std::vector<int32_t> added;
  for (int i = 0; i < 200; ++i) {
    Node f = make_element("filter", {{"id", "n" + std::to_string(i)}});
    added.push_back(plan.add(std::move(f)));
  }
  for (int i = 0; i < 200; ++i) EXPECT_EQ(plan.find("n" + std::to_string(i)), added[size_t(i)]) << i;
  EXPECT_EQ(plan.key_of("f5"), key_f5);
  EXPECT_EQ(plan.nid(plan.find_by_key(key_f5)), carriers["f5"].front());
}

namespace {

std::string filters_dq(std::string text) {
  std::replace(text.begin(), text.end(), '\'', '"');
  return text;
}

struct FiltersGolden {
  const char* name;
  bool image_effects;  // else a drop shadow
  const char* before;  // the whole document; elements with an id "t..." are chosen in document order
  const char* ids;     // the filter ids handed over, one character each
  const char* after;   // the document after the command
};

// Each case run, undone and redone against text the list commands wrote
// before their rewrite: the bytes, the ids and the order of everything new.
const FiltersGolden kFiltersGolden[] = {
    {"drop shadows, one replacing the filter an element uses, defs kept in place", false,
     "<svg xmlns='http://www.w3.org/2000/svg'><g><rect id='t1' width='2' height='2'/></g><defs><filter id='b'>"
     "<feDropShadow dx='9'/></filter></defs><circle id='t2' r='1' filter='url(#b)'/><path id='t3' d='M0 0'/></svg>",
     "abc",
     "<svg xmlns='http://www.w3.org/2000/svg'><g><rect id='t1' width='2' height='2' filter='url(#a)'/></g><defs><f"
     "ilter id='a' x='-50%' y='-50%' width='200%' height='200%'><feDropShadow dx='4' dy='-2' stdDeviation='1.5' fl"
     "ood-color='#000000' flood-opacity='0.5'/></filter><filter id='b' x='-50%' y='-50%' width='200%' height='200%"
     "'><feDropShadow dx='4' dy='-2' stdDeviation='1.5' flood-color='#000000' flood-opacity='0.5'/></filter><filte"
     "r id='c' x='-50%' y='-50%' width='200%' height='200%'><feDropShadow dx='4' dy='-2' stdDeviation='1.5' flood-"
     "color='#000000' flood-opacity='0.5'/></filter></defs><circle id='t2' r='1' filter='url(#b)'/><path id='t3' d"
     "='M0 0' filter='url(#c)'/></svg>"},
    {"drop shadows with no defs: one is made first; a filter outside defs with a used id goes", false,
     "<svg xmlns='http://www.w3.org/2000/svg'><filter id='a'><feGaussianBlur/></filter><rect id='t1' "
     "style='fill:red'/><g id='t2'><rect id='in' filter='url(#a)'/></g></svg>",
     "ab",
     "<svg xmlns='http://www.w3.org/2000/svg'><defs><filter id='a' x='-50%' y='-50%' width='200%' height='200%'><f"
     "eDropShadow dx='4' dy='-2' stdDeviation='1.5' flood-color='#abcdef' flood-opacity='0.5'/></filter><filter id"
     "='b' x='-50%' y='-50%' width='200%' height='200%'><feDropShadow dx='4' dy='-2' stdDeviation='1.5' flood-colo"
     "r='#abcdef' flood-opacity='0.5'/></filter></defs><rect id='t1' style='fill:red' filter='url(#a)'/><g id='t2'"
     " filter='url(#b)'><rect id='in' filter='url(#a)'/></g></svg>"},
    {"image effects, every setting, on a duplicate target", true,
     "<svg xmlns='http://www.w3.org/2000/svg'><defs/><rect id='t1'/><rect id='t2' filter='url(#x)'/>"
     "<defs><filter id='x'/></defs></svg>",
     "xyz",
     "<svg xmlns='http://www.w3.org/2000/svg'><defs><filter id='x' color-interpolation-filters='sRGB' x='-50%' y='"
     "-50%' width='200%' height='200%' data-vxm-imgfx='{&quot;grayscale&quot;:true,&quot;sepia&quot;:true,&quot;in"
     "vert&quot;:true,&quot;brightness&quot;:0.25,&quot;contrast&quot;:-0.5,&quot;saturation&quot;:1,&quot;blur&qu"
     "ot;:4}'><feComponentTransfer><feFuncR type='linear' slope='1' intercept='0.25'/><feFuncG type='linear' slope"
     "='1' intercept='0.25'/><feFuncB type='linear' slope='1' intercept='0.25'/></feComponentTransfer><feComponent"
     "Transfer><feFuncR type='linear' slope='0.33505821' intercept='0.33247089'/><feFuncG type='linear' slope='0.3"
     "3505821' intercept='0.33247089'/><feFuncB type='linear' slope='0.33505821' intercept='0.33247089'/></feCompo"
     "nentTransfer><feColorMatrix type='saturate' values='2'/><feColorMatrix type='matrix' values='0.21 0.72 0.07 "
     "0 0 0.21 0.72 0.07 0 0 0.21 0.72 0.07 0 0 0 0 0 1 0'/><feColorMatrix type='matrix' values='0.393 0.769 0.189"
     " 0 0 0.349 0.686 0.168 0 0 0.272 0.534 0.131 0 0 0 0 0 1 0'/><feComponentTransfer><feFuncR type='table' tabl"
     "eValues='1 0'/><feFuncG type='table' tableValues='1 0'/><feFuncB type='table' tableValues='1 0'/></feCompone"
     "ntTransfer><feGaussianBlur stdDeviation='4'/></filter><filter id='y' color-interpolation-filters='sRGB' x='-"
     "50%' y='-50%' width='200%' height='200%' data-vxm-imgfx='{&quot;grayscale&quot;:true,&quot;sepia&quot;:true,"
     "&quot;invert&quot;:true,&quot;brightness&quot;:0.25,&quot;contrast&quot;:-0.5,&quot;saturation&quot;:1,&quot"
     ";blur&quot;:4}'><feComponentTransfer><feFuncR type='linear' slope='1' intercept='0.25'/><feFuncG type='linea"
     "r' slope='1' intercept='0.25'/><feFuncB type='linear' slope='1' intercept='0.25'/></feComponentTransfer><feC"
     "omponentTransfer><feFuncR type='linear' slope='0.33505821' intercept='0.33247089'/><feFuncG type='linear' sl"
     "ope='0.33505821' intercept='0.33247089'/><feFuncB type='linear' slope='0.33505821' intercept='0.33247089'/><"
     "/feComponentTransfer><feColorMatrix type='saturate' values='2'/><feColorMatrix type='matrix' values='0.21 0."
     "72 0.07 0 0 0.21 0.72 0.07 0 0 0.21 0.72 0.07 0 0 0 0 0 1 0'/><feColorMatrix type='matrix' values='0.393 0.7"
     "69 0.189 0 0 0.349 0.686 0.168 0 0 0.272 0.534 0.131 0 0 0 0 0 1 0'/><feComponentTransfer><feFuncR type='tab"
     "le' tableValues='1 0'/><feFuncG type='table' tableValues='1 0'/><feFuncB type='table' tableValues='1 0'/></f"
     "eComponentTransfer><feGaussianBlur stdDeviation='4'/></filter><filter id='z' color-interpolation-filters='sR"
     "GB' x='-50%' y='-50%' width='200%' height='200%' data-vxm-imgfx='{&quot;grayscale&quot;:true,&quot;sepia&quo"
     "t;:true,&quot;invert&quot;:true,&quot;brightness&quot;:0.25,&quot;contrast&quot;:-0.5,&quot;saturation&quot;"
     ":1,&quot;blur&quot;:4}'><feComponentTransfer><feFuncR type='linear' slope='1' intercept='0.25'/><feFuncG typ"
     "e='linear' slope='1' intercept='0.25'/><feFuncB type='linear' slope='1' intercept='0.25'/></feComponentTrans"
     "fer><feComponentTransfer><feFuncR type='linear' slope='0.33505821' intercept='0.33247089'/><feFuncG type='li"
     "near' slope='0.33505821' intercept='0.33247089'/><feFuncB type='linear' slope='0.33505821' intercept='0.3324"
     "7089'/></feComponentTransfer><feColorMatrix type='saturate' values='2'/><feColorMatrix type='matrix' values="
     "'0.21 0.72 0.07 0 0 0.21 0.72 0.07 0 0 0.21 0.72 0.07 0 0 0 0 0 1 0'/><feColorMatrix type='matrix' values='0"
     ".393 0.769 0.189 0 0 0.349 0.686 0.168 0 0 0.272 0.534 0.131 0 0 0 0 0 1 0'/><feComponentTransfer><feFuncR t"
     "ype='table' tableValues='1 0'/><feFuncG type='table' tableValues='1 0'/><feFuncB type='table' tableValues='1"
     " 0'/></feComponentTransfer><feGaussianBlur stdDeviation='4'/></filter></defs><rect id='t1' filter='url(#z)'/"
     "><rect id='t2' filter='url(#y)'/><defs></defs></svg>"},
    {"image effects, brightness and a small blur, over an id held twice", true,
     "<svg xmlns='http://www.w3.org/2000/svg'><g><filter id='q'/></g><defs><filter id='q'><feFlood/></filter>"
     "</defs><rect id='t1' filter='url(#q)'/></svg>",
     "q",
     "<svg xmlns='http://www.w3.org/2000/svg'><g></g><defs><filter id='q'><feFlood/></filter><filter id='q' color-"
     "interpolation-filters='sRGB' data-vxm-imgfx='{&quot;grayscale&quot;:false,&quot;sepia&quot;:false,&quot;inve"
     "rt&quot;:false,&quot;brightness&quot;:-0.125,&quot;contrast&quot;:0,&quot;saturation&quot;:0,&quot;blur&quot"
     ";:2}'><feComponentTransfer><feFuncR type='linear' slope='1' intercept='-0.125'/><feFuncG type='linear' slope"
     "='1' intercept='-0.125'/><feFuncB type='linear' slope='1' intercept='-0.125'/></feComponentTransfer><feGauss"
     "ianBlur stdDeviation='2'/></filter></defs><rect id='t1' filter='url(#q)'/></svg>"},
};

}  // namespace

TEST(Filters, GoldenListCommandsUndoAndRedo) {
  for (const FiltersGolden& row : kFiltersGolden) {
    SCOPED_TRACE(row.name);
    stest::Doc d(filters_dq(row.before));
    std::vector<uint64_t> chosen;
    walk_preorder(std::as_const(d.scene.root()), [&](const Node& n) {
      if (n.is_element() && n.attr("id").starts_with("t")) chosen.push_back(n.nid);
      return Walk::Continue;
    });
    std::vector<std::string> ids;
    for (const char* c = row.ids; *c; ++c) ids.emplace_back(1, *c);
    FilterEditResult res;
    if (row.image_effects) {
      ImageEffectsParams p;
      if (std::string_view(row.ids).size() == 3) {
        chosen.push_back(chosen.front());  // the first target again, with the last id
        p.grayscale = p.sepia = p.invert = true;
        p.brightness = 0.25;
        p.contrast = -0.5;
        p.saturation = 2;  // clamped to 1
        p.blur = 4;
      } else {
        p.brightness = -0.125;
        p.blur = 2;
      }
      stest::expect_step(d.scene, "Image Effects", [&] { res = set_image_effects(d.scene, chosen, p, ids); });
    } else {
      DropShadowParams p{4, -2, 1.5, std::string(ids.size() == 3 ? "" : "#abcdef"), 50, false};
      stest::expect_step(d.scene, "Drop Shadow", [&] { res = set_drop_shadow(d.scene, chosen, p, ids); });
    }
    ASSERT_TRUE(res.ok);
    EXPECT_EQ(res.filter_nids.size(), chosen.size());
    EXPECT_EQ(d.text(), filters_dq(row.after));
  }
}
