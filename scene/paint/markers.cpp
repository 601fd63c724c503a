/*
 * Gives lines and paths arrow or circle markers, takes them away and resizes them. Each marked
 * element has a definition of its own, whose id is built from kind, position and element, so
 * setting the same marker again replaces the old definition. set_marker plans all elements first,
 * then either removes and inserts in bulk or, when the steps could affect one another, works
 * element by element. The scale is kept on the element in data-vxm-marker-scale, where a later
 * set_marker finds it.
 */
#include "scene/paint/markers.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "scene/core/node_batch.h"
#include "scene/core/scene.h"
#include "scene/geometry/attr_util.h"
#include "scene/geometry/element_geometry.h"
#include "scene/geometry/node_walk.h"
#include "scene/paint/paint_server.h"
#include "scene/paint/paint_text.h"
#include "scene/structure/clip_mask.h"

namespace svgscene {

namespace {

constexpr const char* kNoEligible = "no eligible element (need path/line/polyline/polygon)";
constexpr std::string_view kIdPrefix = "vxm_marker_";

bool is_eligible(const Node& n) {
  return n.is_element() &&
         (n.tag == kTagPath || n.tag == kTagLine || n.tag == kTagPolyline || n.tag == kTagPolygon);
}

bool is_marker(const Node& n) { return n.is_element() && local_name(n.name) == "marker"; }

// A value outside the enum becomes End, so the attribute name, the id and the arrow's direction
// agree.
MarkerPosition normal_position(MarkerPosition p) {
  return p == MarkerPosition::Start || p == MarkerPosition::Mid ? p : MarkerPosition::End;
}

// A negative scale asks for the one stored on the element, or 100 when there is none that can be
// used. Other values are limited to 10 to 1000: 5 gives 10, and -1 with a stored "150" gives 150.
double spec_scale(double scale, const Node& el) {
  // Written as a negation so that NaN enters this branch and becomes 1000 instead of reading the
  // stored scale.
  if (!(scale < 0)) {
    if (std::isnan(scale)) return 1000;
    const double s = std::min(scale, 1000.0);
    return s > 10 ? s : 10;
  }
  const std::string& stored = el.attr("data-vxm-marker-scale");
  if (stored.empty()) return 100;
  char* end = nullptr;
  const double v = c_strtod(stored.c_str(), &end);
  // The negated test also turns away NaN. Text after the number is accepted, so "150%" reads as
  // 150.
  if (end == stored.c_str() || !(v > 0)) return 100;
  return std::clamp(v, 10.0, 1000.0);
}

// Here s is a factor, not a percentage: 1 gives an arrow of 4 by 2.8 stroke widths, the same
// proportion as its 10 by 7 view box. refX puts the arrow's tip on the vertex, at x 0 for a start
// marker and at x 10 for the others.
Node marker_definition(MarkerKind kind, MarkerPosition pos, const std::string& id, double s, const std::string& fill) {
  const bool circle = kind == MarkerKind::Circle;
  const bool start = pos == MarkerPosition::Start;
  Node m = make_element("marker", {{"id", id},
                                   {"markerUnits", "strokeWidth"},
                                   {"orient", "auto"},
                                   {"viewBox", circle ? "0 0 10 10" : "0 0 10 7"},
                                   {"markerWidth", fmt_marker_num(s * (circle ? 3 : 4))},
                                   {"markerHeight", fmt_marker_num(s * (circle ? 3 : 2.8))},
                                   {"refY", circle ? "5" : "3.5"},
                                   {"refX", circle ? "5" : start ? "0" : "10"}});
  if (circle)
    m.children.push_back(make_empty_element("circle", {{"cx", "5"}, {"cy", "5"}, {"r", "4"}, {"fill", fill}}));
  else
    m.children.push_back(
        make_empty_element("path", {{"d", start ? "M10,0 L0,3.5 L10,7 Z" : "M0,0 L10,3.5 L0,7 Z"}, {"fill", fill}}));
  return m;
}

// What one eligible element receives.
struct Planned {
  uint64_t nid;
  std::string id;         // of its marker definition
  std::string fill;
  // In percent; marker_definition gets it divided by 100.
  double scale;
  // False for a scale of 100 on an element that stores none, which then gets no needless
  // attribute.
  bool write_scale;
};

// True when no element named for removal encloses another one, an element
// being marked or the definitions: then doing every removal first (batched)
// and every insertion after gives exactly what one element at a time gives.
bool removals_commute(const Scene& scene, const std::vector<Planned>& plan, const std::vector<uint64_t>& targets,
                      uint64_t defs) {
  std::unordered_set<uint64_t> doomed(targets.begin(), targets.end());
  if (doomed.empty()) return true;
  std::vector<const Node*> chain;
  auto inside_doomed = [&](uint64_t nid, bool self) {
    if (!node_chain(scene, nid, chain)) return false;
    // Without self the last entry of the chain, the node itself, is left out. The markers to be
    // removed need this, as each is in the doomed set and would otherwise count as enclosed.
    for (size_t i = 0; i + (self ? 0 : 1) < chain.size(); ++i)
      if (doomed.count(chain[i]->nid)) return true;
    return false;
  };
  for (uint64_t t : targets)
    if (inside_doomed(t, false)) return false;
  for (const Planned& p : plan)
    if (inside_doomed(p.nid, true)) return false;
  return !defs || !inside_doomed(defs, true);
}

}  // namespace

const char* marker_position_name(MarkerPosition position) {
  switch (normal_position(position)) {
    case MarkerPosition::Start: return "start";
    case MarkerPosition::Mid: return "mid";
    default: return "end";
  }
}

const char* marker_kind_name(MarkerKind kind) { return kind == MarkerKind::Circle ? "circle" : "arrow"; }

// Keeps the order of nids and any repeats. A repeated id later gives two equal marker ids, which
// sends set_marker down its one-by-one path.
std::vector<uint64_t> marker_elements(const Scene& scene, const std::vector<uint64_t>& nids) {
  std::vector<uint64_t> out;
  for (uint64_t n : nids)
    if (const Node* el = scene.find(n); el && is_eligible(*el)) out.push_back(n);
  return out;
}

MarkerResult set_marker(Scene& scene, const std::vector<uint64_t>& nids, MarkerPosition position,
                        const std::optional<MarkerSpec>& spec) {
  MarkerResult r;
  const std::vector<uint64_t> elements = marker_elements(scene, nids);
  if (elements.empty()) {
    r.error = kNoEligible;
    return r;
  }
  position = normal_position(position);
  const std::string attr = std::string("marker-") + marker_position_name(position);
  r.label = vxm_attr_undo_label(attr);
  Transaction tx = scene.begin(r.label);

  if (!spec) {
    // Removal clears the reference and leaves the definition and the stored scale in place.
    // Elements without the attribute are neither written nor counted.
    for (uint64_t n : elements) {
      const Node* el = scene.find(n);
      if (!el || el->attr(attr).empty()) continue;
      tx.set_attr(n, attr, std::nullopt);
      ++r.removed;
    }
    tx.set_selection_after(elements);
    scene.commit(tx);
    r.ok = true;
    return r;
  }

  const MarkerKind kind = spec->kind == int32_t(MarkerKind::Circle) ? MarkerKind::Circle : MarkerKind::Arrow;
  const std::string prefix =
      std::string(kIdPrefix) + marker_kind_name(kind) + "_" + marker_position_name(position) + "_";
  // What the element gets, read from its present attributes.
  auto plan_for = [&](uint64_t n) {
    const Node& el = *scene.find(n);
    const std::string& own_id = el.attr("id");
    std::string fill = spec->color.empty() ? el.attr("stroke") : spec->color;
    if (fill.empty()) fill = "#000000";
    const double s = spec_scale(spec->scale, el);
    // An element without an id is named by its node id: node 42 with an end arrow gets
    // vxm_marker_arrow_end_n42.
    return Planned{n, prefix + (own_id.empty() ? "n" + std::to_string(n) : own_id), std::move(fill), s,
                   s != 100 || !el.attr("data-vxm-marker-scale").empty()};
  };
  std::vector<Planned> plan;
  plan.reserve(elements.size());
  for (uint64_t n : elements) plan.push_back(plan_for(n));

  // The first marker definition of each id in the document, found in one walk.
  std::unordered_map<std::string, uint64_t> first_with_id;
  auto find_first_markers = [&] {
    first_with_id.clear();
    walk_preorder(scene.root(), [&](const Node& n) {
      // emplace does not overwrite, so the first marker in document order stays in the table when
      // several share an id.
      if (is_marker(n))
        if (const Attr* a = n.find_attr("id"); a && a->value.starts_with(kIdPrefix))
          first_with_id.emplace(a->value, n.nid);
      return Walk::Continue;
    });
  };
  find_first_markers();
  std::unordered_set<std::string> ids;
  std::vector<uint64_t> replaced;
  bool distinct = true;
  for (const Planned& p : plan) {
    distinct = distinct && ids.insert(p.id).second;
    if (auto it = first_with_id.find(p.id); it != first_with_id.end()) replaced.push_back(it->second);
  }

  auto store_scale = [&](const Planned& p) {
    if (p.write_scale) tx.set_attr(p.nid, "data-vxm-marker-scale", fmt_marker_num(p.scale));
  };
  // Inserts the definition at the end of defs and points the element at it
  // (an element removed in the meantime takes no attribute).
  auto insert_definition = [&](const Planned& p, uint64_t& defs) {
    if (!scene.find(p.nid)) return false;
    // defs belongs to the caller and is updated here, so definitions created for one element are
    // used for the next. It is looked up again each time because a removal may have taken it away.
    if (!defs || !scene.find(defs)) defs = ensure_defs(scene, tx);
    const Node* d = scene.find(defs);
    const uint64_t m = tx.insert_node(defs, d ? d->children.size() : 0,
                                      marker_definition(kind, position, p.id, p.scale / 100, p.fill));
    if (m) r.markers.push_back(m);
    return true;
  };
  auto point_at = [&](const Planned& p) {
    tx.set_attr(p.nid, attr, "url(#" + p.id + ")");
    ++r.applied;
  };

  uint64_t defs = find_defs(scene);
  // Bulk work needs both conditions: with a repeated id, the second element would have to replace
  // a definition that the first has yet to insert.
  if (distinct && removals_commute(scene, plan, replaced, defs)) {
    {
      // The block ends the batch's lifetime before the first insertion.
      NodeBatch batch(tx);
      for (uint64_t n : replaced) batch.remove_node(n);
    }
    // Every definition first, then every attribute: the structural changes
    // form one stretch, which undo and redo replay as one batch.
    std::vector<const Planned*> placed;
    placed.reserve(plan.size());
    for (const Planned& p : plan)
      if (insert_definition(p, defs)) placed.push_back(&p);
    for (const Planned* p : placed) {
      store_scale(*p);
      point_at(*p);
    }
  } else {
    // Definitions replace one another or enclose what is being marked: one
    // element at a time, each finding its definition anew. The table of
    // first markers is walked again only when an id it answers has been
    // replaced in this call, or its marker was removed with an enclosing one.
    std::unordered_set<std::string> replaced_ids;
    for (uint64_t n : elements) {
      // An earlier pass may have removed this element together with a marker that enclosed it. The
      // check must come before plan_for, which dereferences the lookup.
      if (!scene.find(n)) continue;
      const Planned p = plan_for(n);
      store_scale(p);
      auto it = first_with_id.find(p.id);
      if (replaced_ids.count(p.id) || (it != first_with_id.end() && !scene.find(it->second))) {
        find_first_markers();
        replaced_ids.clear();
        it = first_with_id.find(p.id);
      }
      if (it != first_with_id.end()) tx.remove_node(it->second);
      // Recorded even when nothing was removed, because the insertion that follows makes the table
      // out of date for this id.
      replaced_ids.insert(p.id);
      // The removal above may have taken the element itself along; nothing is then inserted and no
      // reference is set.
      if (insert_definition(p, defs)) point_at(p);
    }
  }
  tx.set_selection_after(elements);
  scene.commit(tx);
  r.ok = true;
  return r;
}

MarkerResult set_marker_scale(Scene& scene, const std::vector<uint64_t>& nids, double percent) {
  MarkerResult r;
  const std::vector<uint64_t> elements = marker_elements(scene, nids);
  if (elements.empty()) {
    r.error = kNoEligible;
    return r;
  }
  // NaN is handled apart because clamp would return it unchanged.
  const double p = std::isnan(percent) ? 1000 : std::clamp(percent, 10.0, 1000.0);
  const std::string v = fmt_marker_num(p);
  // 150 percent gives a factor of 1.5, so arrows become 6 by 4.2 and circles 4.5 by 4.5, the sizes
  // marker_definition would write.
  const double s = p / 100;
  r.label = "Marker Scale";
  Transaction tx = scene.begin(r.label);
  // One table serves all elements, since the loop changes scale and size attributes but no ids and
  // no nodes.
  IdLookup ids(scene.root());
  for (uint64_t n : elements) {
    const Node* el = scene.find(n);
    if (!el) continue;
    if (el->attr("data-vxm-marker-scale") != v) tx.set_attr(n, "data-vxm-marker-scale", v);
    el = scene.find(n);
    for (MarkerPosition pos : {MarkerPosition::Start, MarkerPosition::Mid, MarkerPosition::End}) {
      const std::string& ref = el->attr(std::string("marker-") + marker_position_name(pos));
      if (!ref.starts_with("url(")) continue;
      const size_t hash = ref.find('#');
      const size_t close = hash == std::string::npos ? std::string::npos : ref.find(')', hash);
      // In "url(#a)" the hash is at 4 and the bracket at 6, which leaves the one character "a". An
      // empty name as in "url(#)" is skipped.
      if (close == std::string::npos || close == hash + 1) continue;
      const Node* m = ids.find(std::string_view(ref).substr(hash + 1, close - hash - 1));
      if (!m || local_name(m->name) != "marker") continue;
      // The shape is judged by a direct circle child and not by the id, so markers that were not
      // made here are resized too, with the arrow's size unless they hold a circle.
      bool circle = false;
      for (const Node& c : m->children) circle = circle || (c.is_element() && local_name(c.name) == "circle");
      const uint64_t mid = m->nid;
      tx.set_attr(mid, "markerWidth", fmt_marker_num(s * (circle ? 3 : 4)));
      tx.set_attr(mid, "markerHeight", fmt_marker_num(s * (circle ? 3 : 2.8)));
      // Each reference counts: a marker used by two elements, or at two positions of one, is
      // listed and counted twice.
      r.markers.push_back(mid);
      ++r.applied;
    }
  }
  tx.set_selection_after(elements);
  scene.commit(tx);
  r.ok = true;
  return r;
}

}  // namespace svgscene
