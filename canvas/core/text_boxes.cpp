/*
 * Measures text elements through a text engine and answers questions about their boxes: baselines,
 * pointer hits, marquee hits and selection bounds. The local box comes from the glyphs on a path,
 * a declared area or the laid-out lines, and is then mapped by a world matrix into an axis-aligned
 * world box. Hit tests and marquee queries share one tree walk, which carries matrices and flags
 * down from the root; hits bring the point into local coordinates instead. Separate functions grow
 * a box by the strokes of selected shapes. Nothing is cached here, so each query lays the text out
 * again.
 */
#include "canvas/core/text_boxes.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string_view>
#include <unordered_set>

#include "canvas/core/chrome.h"
#include "canvas/core/text_fonts.h"
#include "scene/core/node.h"
#include "scene/geometry/element_geometry.h"
#include "scene/geometry/path_measure.h"
#include "scene/render/text_runs.h"
#include "scene/structure/guides.h"
#include "scene/structure/hit_entries.h"
#include "scene/structure/structure_util.h"
#include "scene/structure/symbols.h"
#include "scene/text/text_engine.h"
#include "scene/text/text_path.h"

namespace {

using svgscene::Mat3;
using svgscene::Node;
using svgscene::Rect;

// What an element passes on to its children during a walk.
struct TextBoxesWalk {
  const Node* node;
  Mat3 world;
  bool hidden;  // display none, visibility hidden or collapse here or above
  bool locked;  // locked here or above
  bool defs;    // inside definitions (never drawn in place)
};

// Every element below root depth first in document order with its world
// matrix and flags; visit answers false to skip the element's subtree.
void text_boxes_walk(const Node& root, const std::function<bool(const TextBoxesWalk&)>& visit) {
  // The root starts with the identity and clear flags and is never passed to visit. The explicit
  // stack keeps deep nesting off the call stack.
  std::vector<TextBoxesWalk> stack{{&root, Mat3(), false, false, false}};
  std::vector<TextBoxesWalk> kids;
  while (!stack.empty()) {
    // Copied, because the pop destroys the entry and later pushes may move the storage.
    const TextBoxesWalk w = stack.back();
    stack.pop_back();
    if (w.node != &root && !visit(w)) continue;
    kids.clear();
    const bool rootLevel = w.node->tag == svgscene::kTagSvg;
    for (const Node& c : w.node->children) {
      if (!c.is_element()) continue;
      TextBoxesWalk k{&c, w.world * svgscene::drawn_node_transform_below(root, c), w.hidden || svgscene::is_hidden(c), w.locked,
                      w.defs || svgscene::structure::is_definition_tag(c.tag)};
      // A layer counts as locked only by the layer flags, as picking reads it.
      k.locked = w.locked || (rootLevel && c.tag == svgscene::kTagG
                                  ? c.attr("data-vxm-locked") == "true" || c.attr("data-locked") == "true"
                                  : svgscene::is_locked(c));
      kids.push_back(k);
    }
    // Pushed in reverse so that the first child is popped first. The hit tests depend on this
    // document order: they keep the last match, which is the one drawn on top.
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(*it);
  }
}

bool text_boxes_pickable(const TextBoxesWalk& w) { return !w.hidden && !w.locked && !w.defs; }

// The world point in the element's local coordinates; a nearly singular
// matrix counts as the identity.
svgscene::Point text_boxes_local(const Mat3& world, svgscene::Point p) {
  Mat3 inv;
  // The limit applies to the determinant, not to the scale: a scale of 1e-7 on both axes gives
  // 1e-14 and the point comes back unchanged.
  if (std::fabs(world.determinant()) < 1e-12 || !world.invert(inv)) return p;
  return inv.apply(p);
}

// All four corners are needed once the matrix rotates or skews. Turned by 45 degrees, the corners
// (0,0) and (10,10) of a square land on one vertical line; only the other two give the box its
// width of about 14.1.
Rect text_boxes_mapped(const Mat3& m, const Rect& r) {
  Rect out;
  out.add(m.apply(r.xmin, r.ymin));
  out.add(m.apply(r.xmax, r.ymin));
  out.add(m.apply(r.xmax, r.ymax));
  out.add(m.apply(r.xmin, r.ymax));
  return out;
}

// The leading number of a text, 0 when there is none; end receives where it stopped.
double text_boxes_leading(std::string_view v, size_t* end) {
  // The copy supplies the terminating null that c_strtod needs and a view does not promise.
  const std::string s(v);
  char* e = nullptr;
  const double d = svgscene::c_strtod(s.c_str(), &e);
  *end = size_t(e - s.c_str());
  // An infinite or NaN reading yields 0 too, yet end still tells the caller how far the number
  // reached.
  return *end && std::isfinite(d) ? d : 0;
}

// Answers whether the attribute exists, not whether it reads well: an unreadable value gives true
// with both sizes 0, and the caller sets a minimum. "200,80" gives 200 by 80; "200" leaves the
// height at 0.
bool text_boxes_area_size(const Node& text, double* w, double* h) {
  const svgscene::Attr* a = text.find_attr("data-vxm-area");
  if (!a) return false;
  size_t end = 0;
  *w = text_boxes_leading(a->value, &end);
  *h = 0;
  // The comma must follow the first number directly. For "200,80" end is 3, the comma's index, and
  // the height is read from the rest.
  if (end && end < a->value.size() && a->value[end] == ',') {
    size_t end2 = 0;
    *h = text_boxes_leading(std::string_view(a->value).substr(end + 1), &end2);
  }
  return true;
}

// The lines of straight text as the renderer lays them out and draws them,
// stretched by their scales; false for text on a path or no text element.
bool text_boxes_lines(const Node& root, const Node& text, svgscene::TextEngine& engine,
                      std::vector<svgscene::TextLine>& lines) {
  std::vector<svgscene::TextChunk> chunks;
  if (!svgscene::text_element_chunks(root, text, chunks)) return false;
  lines = svgscene::text_lines(engine, chunks);
  for (svgscene::TextLine& l : lines) {
    // The scale works about the line's x, not its left edge. With x 100, left 80, width 40 and
    // hScale 1.5 the left edge becomes 70 and the width 60, so the line covers 70 to 130. The left
    // edge and the width must both be scaled, or the box drifts off the glyphs.
    l.left = l.x + (l.left - l.x) * l.hScale;
    l.width *= l.hScale;
    l.top *= l.vScale;
    l.bottom *= l.vScale;
  }
  return true;
}

// Point text: the union of its laid-out lines.
bool text_boxes_point_text(const Node& root, const Node& text, svgscene::TextEngine& engine, Rect* box) {
  std::vector<svgscene::TextLine> lines;
  if (!text_boxes_lines(root, text, engine, lines)) return false;
  Rect out;
  for (const svgscene::TextLine& l : lines) {
    if (!l.inked) continue;
    out.add_point(l.left, l.y + l.top);
    out.add_point(l.left + l.width, l.y + l.bottom);
  }
  // Text without an inked line still gets a box: zero wide at its x and y, and as tall as the
  // font's ascent to descent, measured on a space. Callers can therefore locate an empty text.
  if (out.empty()) {
    svgscene::TextFont font;
    int32_t anchor = 0;
    vxm_resolve_text_font(root, text.nid, font, anchor);
    const svgscene::TextMeasure m = engine.measure(" ", font);
    const double tx = text.attr_num("x", 0), ty = text.attr_num("y", 0);
    out.add_point(tx, ty + m.ascent);
    out.add_point(tx, ty + m.descent);
  }
  *box = out;
  return true;
}

}  // namespace

bool vxm_text_baselines(const Node& root, const Node& text, svgscene::TextEngine* engine,
                        std::vector<VXMTextBaseline>* lines, svgscene::Point* firstOrigin) {
  // Cleared before any check, so a failure leaves an empty list rather than the previous one. The
  // result may also be true with no lines, when none is inked; firstOrigin is then left as it was.
  lines->clear();
  if (!engine || !engine->usable() || vxm_first_text_path(text)) return false;
  std::vector<svgscene::TextLine> laid;
  if (!text_boxes_lines(root, text, *engine, laid)) return false;
  for (const svgscene::TextLine& l : laid) {
    // Written as a negation so that a NaN width is rejected as well.
    if (!l.inked || !(l.width > 0)) continue;
    // The origin is the line's x, which differs from its left end when the text is laid out to
    // both sides of x.
    if (lines->empty() && firstOrigin) *firstOrigin = {l.x, l.y};
    lines->push_back({{l.left, l.y}, {l.left + l.width, l.y}});
  }
  return true;
}

namespace {

// An orphan is a rect whose reference has the form "#id" and names either no element or one that
// is not a text.
bool text_boxes_orphan_frame(const Node& root, const Node& el) {
  if (el.tag != svgscene::kTagRect) return false;
  const std::string& ref = el.attr("data-vxm-area-text");
  if (ref.size() < 2 || ref.front() != '#') return false;
  const Node* named = svgscene::find_element_by_id(root, std::string_view(ref).substr(1));
  // A frame that names an existing text is no orphan, partner or not.
  return !named || named->tag != svgscene::kTagText;
}

}  // namespace

bool vxm_text_path_local_box(const Node& root, const Node& text, svgscene::TextEngine& engine, Rect* box) {
  if (!engine.usable()) return false;
  // Every glyph drawn: those of each textPath on its path, and the straight
  // content around them.
  std::vector<svgscene::TextPathLaid> paths;
  std::vector<svgscene::TextChunk> straight;
  if (!svgscene::text_element_path_layout(engine, root, text, paths, straight)) return false;
  Rect out;
  for (const svgscene::TextPathLaid& p : paths) {
    // The font is taken from the first run below, so a chunk without runs must be skipped.
    if (p.chunk.runs.empty()) continue;
    std::string content;
    for (const svgscene::TextRun& r : p.chunk.runs) content += r.text;
    // The whole chunk is measured once with its first run's font, and every glyph of the chunk
    // shares that ascent and descent.
    const svgscene::TextMeasure m = engine.measure(content, p.chunk.runs.front().font);
    const double s = svgscene::text_path_baseline_offset(p.opts.baseline, m.ascent, m.descent).first;
    for (const svgscene::TextPathGlyph& g : p.glyphs) {
      if (!g.placed) continue;
      // A glyph is taken as centred on its point, half its advance to each side; a negative
      // advance counts as 0.
      const double half = std::max((g.x1 - g.x0) / 2, 0.0);
      const double cs = std::cos(g.angle), sn = std::sin(g.angle);
      // The glyph's four corners, turned about its point. At 90 degrees with half 5, the corner at
      // along -5 and across -8 lands 8 to the right of the point and 5 above it.
      for (double along : {-half, half})
        for (double across : {s + m.ascent, s + m.descent})
          out.add_point(g.x + along * cs - across * sn, g.y + along * sn + across * cs);
    }
  }
  for (const svgscene::TextLine& l : svgscene::text_lines(engine, straight)) {
    if (!l.inked || !(l.width > 0)) continue;
    // These lines come straight from text_lines, so the scales that text_boxes_lines would have
    // applied are applied here.
    const double left = l.x + (l.left - l.x) * l.hScale;
    out.add_point(left, l.y + l.top * l.vScale);
    out.add_point(left + l.width * l.hScale, l.y + l.bottom * l.vScale);
  }
  if (out.empty()) return false;
  if (box) *box = out;
  return true;
}

// Tries the path layout first, then the declared area, then the laid-out lines. An area text gets
// its declared frame even where the lines run past it or leave it unfilled. On failure box is not
// written.
bool vxm_text_local_box(const Node& root, const Node& text, svgscene::TextEngine* engine, Rect* box) {
  if (text.tag != svgscene::kTagText || !engine || !engine->usable()) return false;
  Rect out;
  // Nothing is left to do on success, since out is already filled. A failed path layout leaves out
  // empty and falls through to the next kinds.
  if (vxm_first_text_path(text) && vxm_text_path_local_box(root, text, *engine, &out)) {
  } else if (double w = 0, h = 0; text_boxes_area_size(text, &w, &h)) {
    const double x = text.attr_num("x", 0), y = text.attr_num("y", 0);
    out.add_point(x, y);
    // Each side is at least 1, so an area of "200" gives a box 200 by 1 that can still be hit.
    out.add_point(x + std::max(std::max(w, 0.0), 1.0), y + std::max(std::max(h, 0.0), 1.0));
  } else if (!text_boxes_point_text(root, text, *engine, &out)) {
    return false;
  }
  if (box) *box = out;
  return true;
}

// Differs from vxm_text_local_box in measuring only what is inked: the declared area is ignored,
// and a text without ink answers false instead of giving a caret-like box. The engine is the
// shared one, as the signature has no place for another.
bool vxm_text_object_box(const Node& root, const Node& text, Rect& out) {
  svgscene::TextEngine* engine = svgscene::shared_usable_text_engine();
  if (text.tag != svgscene::kTagText || !engine) return false;
  Rect box;
  if (vxm_first_text_path(text)) {
    if (!vxm_text_path_local_box(root, text, *engine, &box)) return false;
  } else {
    std::vector<svgscene::TextLine> lines;
    if (!text_boxes_lines(root, text, *engine, lines)) return false;
    for (const svgscene::TextLine& l : lines) {
      if (!l.inked) continue;
      box.add_point(l.left, l.y + l.top);
      box.add_point(l.left + l.width, l.y + l.bottom);
    }
    if (box.empty()) return false;
  }
  out = box;
  return true;
}

// From this call on, the scene code's text bounding boxes can be answered by vxm_text_object_box.
void vxm_install_text_measurer() { svgscene::set_text_bbox_hook(&vxm_text_object_box); }

bool vxm_text_world_box(const Node& root, const Node& text, svgscene::TextEngine* engine, Rect* box) {
  Rect local;
  if (!vxm_text_local_box(root, text, engine, &local)) return false;
  // The matrix is looked up by id for this one text; walks over many texts use the matrix they
  // have accumulated.
  if (box) *box = text_boxes_mapped(svgscene::drawn_world_transform(root, text.nid), local);
  return true;
}

bool vxm_edges_fallback_local_box(const Node& root, const Node& el, svgscene::TextEngine* engine, Rect* box) {
  if (el.tag == svgscene::kTagUse) {
    const double w = el.attr_num("width", 0), h = el.attr_num("height", 0);
    // Both sizes must be given and positive; otherwise a use has no fallback box.
    if (!(w > 0 && h > 0)) return false;
    const double x = el.attr_num("x", 0), y = el.attr_num("y", 0);
    if (box) {
      *box = Rect();
      box->add_point(x, y);
      box->add_point(x + w, y + h);
    }
    return true;
  }
  return el.tag == svgscene::kTagText && vxm_text_local_box(root, el, engine, box);
}

// Returns 0 when nothing is hit. Each later match replaces the earlier one, so the topmost text
// wins.
uint64_t vxm_text_hit_at(const Node& root, svgscene::TextEngine* engine, svgscene::Point world) {
  if (!engine || !engine->usable()) return 0;
  uint64_t found = 0;
  text_boxes_walk(root, [&](const TextBoxesWalk& w) {
    if (!text_boxes_pickable(w)) return false;
    Rect b;
    if (w.node->tag == svgscene::kTagText && vxm_text_local_box(root, *w.node, engine, &b)) {
      const svgscene::Point p = text_boxes_local(w.world, world);
      // The margin of 3 is in the text's local units: under a world scale of 2 it reaches 6 world
      // units.
      if (p.x >= b.xmin - 3 && p.x <= b.xmax + 3 && p.y >= b.ymin - 3 && p.y <= b.ymax + 3) found = w.node->nid;
    }
    return true;
  });
  return found;
}

uint64_t vxm_orphan_area_frame_hit_at(const Node& root, svgscene::Point world) {
  uint64_t found = 0;
  text_boxes_walk(root, [&](const TextBoxesWalk& w) {
    if (!text_boxes_pickable(w)) return false;
    const Node& el = *w.node;
    // Answering true moves on to the children; false would lose any frames below this element.
    if (!text_boxes_orphan_frame(root, el)) return true;
    const double width = el.attr_num("width", 0), height = el.attr_num("height", 0);
    if (!(width > 0 && height > 0)) return true;
    const double x = el.attr_num("x", 0), y = el.attr_num("y", 0);
    const svgscene::Point p = text_boxes_local(w.world, world);
    if (p.x >= x - 3 && p.x <= x + width + 3 && p.y >= y - 3 && p.y <= y + height + 3) found = el.nid;
    return true;
  });
  return found;
}

void vxm_append_texts_in_rect(const Node& root, svgscene::TextEngine* engine, const Rect& world,
                              std::vector<uint64_t>& out) {
  // Checked here as well as in the callee, so that no text is measured for an empty marquee.
  if (world.empty()) return;
  vxm_append_boxes_in_rect(vxm_text_world_boxes_shown(root, engine), world, out);
}

std::vector<std::pair<uint64_t, Rect>> vxm_text_world_boxes_shown(const Node& root, svgscene::TextEngine* engine) {
  std::vector<std::pair<uint64_t, Rect>> boxes;
  text_boxes_walk(root, [&](const TextBoxesWalk& w) {
    // Only hidden subtrees are left out: locked texts are listed, unlike in the hit tests. With no
    // usable engine the list is simply empty.
    if (w.hidden) return false;
    Rect local;
    if (w.node->tag == svgscene::kTagText && vxm_text_local_box(root, *w.node, engine, &local))
      boxes.emplace_back(w.node->nid, text_boxes_mapped(w.world, local));
    return true;
  });
  return boxes;
}

void vxm_append_boxes_in_rect(const std::vector<std::pair<uint64_t, Rect>>& boxes, const Rect& world,
                              std::vector<uint64_t>& out) {
  if (world.empty()) return;
  // A marquee over a large drawing finds thousands of ids before the texts:
  // the ids already there are looked up in a set, made at the first text
  // that touches, rather than searched one text at a time.
  std::unordered_set<uint64_t> known;
  bool made = false;
  for (const auto& [nid, b] : boxes) {
    // Inclusive on all sides: a box ending at x 10 touches a marquee that starts at 10.
    const bool touches = b.xmin <= world.xmax && b.xmax >= world.xmin && b.ymin <= world.ymax && b.ymax >= world.ymin;
    if (!touches) continue;
    if (!made) known.insert(out.begin(), out.end()), made = true;
    // One insert both tests for the id and records it, so an id repeated in boxes is appended
    // once, and out keeps its order.
    if (known.insert(nid).second) out.push_back(nid);
  }
}

// An unknown id leaves box unchanged.
void vxm_add_text_world_boxes(const Node& root, uint64_t nid, svgscene::TextEngine* engine, Rect& box) {
  const Node* n = root.find(nid);
  if (n) vxm_add_text_world_boxes_at(root, *n, svgscene::drawn_world_transform(root, nid), engine, box);
}

// For callers that already hold the node's world matrix. Covers the node itself and all elements
// below it, and only ever enlarges box.
void vxm_add_text_world_boxes_at(const Node& root, const Node& n, const Mat3& world, svgscene::TextEngine* engine,
                                 Rect& box) {
  // Below the node the matrices accumulate during the walk.
  std::vector<std::pair<const Node*, Mat3>> stack{{&n, world}};
  while (!stack.empty()) {
    auto [e, m] = stack.back();
    stack.pop_back();
    Rect local;
    if (e->tag == svgscene::kTagText && vxm_text_local_box(root, *e, engine, &local))
      box.add_rect(text_boxes_mapped(m, local));
    for (auto c = e->children.rbegin(); c != e->children.rend(); ++c)
      if (c->is_element()) stack.push_back({&*c, m * svgscene::drawn_node_transform_below(root, *c)});
  }
}

// Ids no longer in the tree are passed over. The box is taken by value, so the caller's own stays
// as it was and the result contains it.
Rect vxm_selection_ink_box(const Node& root, const std::vector<uint64_t>& selection, Rect box) {
  std::vector<std::pair<const Node*, Mat3>> located;
  for (uint64_t nid : selection)
    if (const Node* n = root.find(nid)) located.emplace_back(n, svgscene::drawn_world_transform(root, nid));
  return vxm_selection_ink_box_at(located, box);
}

namespace {

// Whether the element's ink counts (not a guides layer: then neither does
// anything below it), and whether it shows a stroke. What
// is_guides_layer_node and find_attr("stroke") read, in one pass over the
// attributes: the first of each local name.
bool ink_box_counts(const Node& e, bool* stroked) {
  const svgscene::Attr *id = nullptr, *guides = nullptr, *s = nullptr;
  for (const svgscene::Attr& a : e.attrs) {
    if (!id && svgscene::has_local_name(a.name, "id")) id = &a;
    else if (!guides && svgscene::has_local_name(a.name, "data-vxm-guides-layer")) guides = &a;
    else if (!s && svgscene::has_local_name(a.name, "stroke")) s = &a;
  }
  // A guides attribute counts whatever its value, so long as it is not empty.
  if ((id && id->value == "vxm_guides_layer") || (guides && !guides->value.empty())) return false;
  *stroked = s && s->value != "none";
  return true;
}

// Adds the stroked element's geometry box g, mapped by m and grown by its stroke's reach.
void ink_box_add_stroke(const Node& e, const Mat3& m, const Rect& g, Rect& box) {
  if (g.empty()) return;
  Rect w = text_boxes_mapped(m, g);
  const double det = std::fabs(m.determinant());
  // The square root of the determinant stands for the matrix's mean scale: scales of 2 and 8 give
  // 16, hence 4. A determinant of 0 falls back to 1, and a width that is not finite adds nothing,
  // which keeps the box finite.
  const double c = vxm_scaled_stroke_width(e, det == 0 ? 1 : std::sqrt(det));
  if (std::isfinite(c)) {
    w.xmin -= c, w.ymin -= c, w.xmax += c, w.ymax += c;
    box.add_rect(w);
  }
}

}  // namespace

// Tests and grows this one element only, from a local box the caller already has; children are not
// visited.
Rect vxm_leaf_ink_box_at(const Node& el, const Mat3& world, const Rect& local, Rect box) {
  bool stroked = false;
  if (ink_box_counts(el, &stroked) && stroked) ink_box_add_stroke(el, world, local, box);
  return box;
}

Rect vxm_selection_ink_box_at(const std::vector<std::pair<const Node*, Mat3>>& selection, Rect box,
                              VXMShapeBoundsMemo* memo) {
  for (const auto& [n, world] : selection) {
    std::vector<std::pair<const Node*, Mat3>> stack{{n, world}};
    while (!stack.empty()) {
      auto [e, m] = stack.back();
      stack.pop_back();
      bool stroked = false;
      // Skipping before the children are pushed is what leaves out everything below a guides
      // layer.
      if (!ink_box_counts(*e, &stroked)) continue;
      // Bounds are computed for stroked elements only; others add nothing themselves, but their
      // children are still visited.
      if (stroked) ink_box_add_stroke(*e, m, vxm_shape_local_bounds(*e, memo), box);
      for (auto c = e->children.rbegin(); c != e->children.rend(); ++c)
        if (c->is_element()) stack.push_back({&*c, m * svgscene::node_transform(*c)});
    }
  }
  return box;
}
