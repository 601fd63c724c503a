/*
 * Builds a pattern cell from a tile request, turns it into an unattached pattern element, and
 * paints the selection with a reference to it. set_pattern runs the whole path: the tile becomes a
 * PatternSpec, and apply_pattern builds the element, looks for an equal one in the scene and
 * stores the new one only if none can be reused. Storing, painting, clearing links and selecting
 * share one transaction, begun after the refusals, so a refused call leaves the scene untouched.
 * Numbers all pass through the same formatter, which lets equal specs yield equal text for the
 * comparison.
 */
#include "scene/paint/patterns.h"

#include <algorithm>
#include <cmath>

#include "scene/core/attr_batch.h"
#include "scene/core/scene.h"
#include "scene/core/writer.h"
#include "scene/geometry/attr_util.h"
#include "scene/geometry/node_walk.h"
#include "scene/paint/paint_text.h"

namespace svgscene {

namespace {

constexpr std::string_view kXlinkNamespace = "http://www.w3.org/1999/xlink";

// Rounds to four decimals with halves going up, so a size of 10 gives a mark width of 10 / 6 =
// 1.6667.
double round4(double v) { return std::floor(v * 10000 + 0.5) / 10000; }

TileElement tile(std::string tag, std::vector<std::pair<std::string, std::string>> attrs) {
  return TileElement{std::move(tag), std::move(attrs), true, {}};
}

std::string n(double v) { return fmt_paint_num(v); }

// Text takes precedence over self_closing: an element with text always gets a text child, and
// self_closing only decides the form of one without text.
Node build_tile_element(const TileElement& t) {
  if (t.self_closing && t.text.empty()) return make_empty_element(t.tag, t.attributes);
  Node el = make_element(t.tag, t.attributes);
  if (!t.text.empty()) {
    Node text;
    text.kind = NodeKind::Text;
    text.raw = t.text;
    el.children.push_back(std::move(text));
  }
  return el;
}

// Looks at the node itself and everything below it; the walk stops at the first element that has
// such an attribute.
bool uses_xlink(const Node& node) {
  bool found = false;
  walk_preorder(node, [&](const Node& d) {
    for (const Attr& a : d.attrs) found = found || a.name.starts_with("xlink:");
    return found ? Walk::Stop : Walk::Continue;
  });
  return found;
}

// A pattern that refers to its image through xlink:href needs the prefix
// declared, or the saved file is not namespace-well-formed.
void declare_xlink(Scene& scene, Transaction& tx) {
  const Node* svg = scene.svg_root();
  if (!svg) return;
  // An existing declaration is kept whatever its value. A new one goes through the caller's
  // transaction, so it belongs to the same step as the pattern that needs it.
  for (const Attr& a : svg->attrs)
    if (a.name == "xmlns:xlink") return;
  tx.set_attr(svg->nid, "xmlns:xlink", std::string(kXlinkNamespace));
}

}  // namespace

PatternTile pattern_tile_markup(const PatternTileSpec& t) {
  PatternTile out;
  if (t.kind == int32_t(PatternTileKind::Image)) {
    if (t.href.empty()) {
      out.error = "image tile needs href";
      return out;
    }
    // Written as a negated comparison so that NaN is refused along with zero and negative sizes.
    if (!(t.image_width > 0) || !(t.image_height > 0)) {
      out.error = "image tile needs width/height > 0";
      return out;
    }
    out.width = t.image_width;
    out.height = t.image_height;
    // The reference is written twice because SVG 1.1 readers know only xlink:href, while SVG 2
    // uses plain href.
    out.elements.push_back(tile("image", {{"x", "0"},
                                          {"y", "0"},
                                          {"width", n(t.image_width)},
                                          {"height", n(t.image_height)},
                                          {"xlink:href", t.href},
                                          {"href", t.href}}));
    out.ok = true;
    return out;
  }
  const std::string c = t.color.empty() ? "#000000" : t.color;
  // NaN needs its own test, since std::max(NaN, 1.0) returns its first argument, NaN. Zero,
  // negative and other sizes below 1 become 1.
  const double s = std::isnan(t.size) ? 1 : std::max(t.size, 1.0);
  out.width = out.height = s;
  if (!t.background.empty() && t.background != "none")
    out.elements.push_back(
        tile("rect", {{"x", "0"}, {"y", "0"}, {"width", n(s)}, {"height", n(s)}, {"fill", t.background}}));
  // For size 12 the half cell h is 6, the line width w is 2, the quarter q is 3 and the line inset
  // g is 1. Below size 6 the line width stays at 1 rather than shrinking with the cell.
  const double h = round4(s / 2);
  const double w = round4(std::max(s / 6, 1.0));
  const double z = round4(s), q = round4(s / 4), g = round4(w / 2);
  // Size 12 gives "M0 12 L12 0 M-3 3 L3 -3 M9 15 L15 9". The long line runs from corner to corner;
  // the two short ones cross the other two corners, where the thick line of a neighbouring cell
  // would be cut off at the cell's edge. Without them the stripes show notches where cells meet.
  const std::string diagonal = "M0 " + n(z) + " L" + n(z) + " 0 M" + n(-q) + " " + n(q) + " L" + n(q) + " " + n(-q) +
                               " M" + n(round4(z - q)) + " " + n(round4(z + q)) + " L" + n(round4(z + q)) + " " +
                               n(round4(z - q));
  auto lines = [&](const std::string& d) {
    out.elements.push_back(tile("path", {{"d", d}, {"fill", "none"}, {"stroke", c}, {"stroke-width", n(w)}}));
  };
  switch (PatternTileKind(t.kind)) {
    case PatternTileKind::StripesV:
      out.elements.push_back(tile("rect", {{"x", "0"}, {"y", "0"}, {"width", n(h)}, {"height", n(s)}, {"fill", c}}));
      break;
    case PatternTileKind::StripesH:
      out.elements.push_back(tile("rect", {{"x", "0"}, {"y", "0"}, {"width", n(s)}, {"height", n(h)}, {"fill", c}}));
      break;
    case PatternTileKind::Checker:
      out.elements.push_back(tile("rect", {{"x", "0"}, {"y", "0"}, {"width", n(h)}, {"height", n(h)}, {"fill", c}}));
      out.elements.push_back(
          tile("rect", {{"x", n(h)}, {"y", n(h)}, {"width", n(h)}, {"height", n(h)}, {"fill", c}}));
      break;
    case PatternTileKind::Grid:
      // The lines sit half their width inside the cell, so that the full stroke stays visible: at
      // size 12 they run along 1 and cover 0 to 2.
      lines("M0 " + n(g) + " H" + n(z) + " M" + n(g) + " 0 V" + n(z));
      break;
    case PatternTileKind::StripesD:
      lines(diagonal);
      break;
    case PatternTileKind::Crosshatch:
      // Adds the same three strokes in the other direction, the short ones now crossing the top
      // right and bottom left corners: at size 12 "M0 0 L12 12 M9 -3 L15 3 M-3 9 L3 15".
      lines(diagonal + " M0 0 L" + n(z) + " " + n(z) + " M" + n(round4(z - q)) + " " + n(-q) + " L" +
            n(round4(z + q)) + " " + n(q) + " M" + n(-q) + " " + n(round4(z - q)) + " L" + n(q) + " " +
            n(round4(z + q)));
      break;
    default:
      // Dots and unknown kinds: size 12 draws a circle of radius 3 centred at 6, 6.
      out.elements.push_back(tile("circle", {{"cx", n(h)}, {"cy", n(h)}, {"r", n(round4(s / 4))}, {"fill", c}}));
  }
  out.ok = true;
  return out;
}

std::optional<PatternSpec> pattern_from_tile(const PatternTileSpec& spec, const std::string& pattern_transform,
                                             std::optional<double> width, std::optional<double> height, double x,
                                             double y) {
  PatternTile t = pattern_tile_markup(spec);
  if (!t.ok) return std::nullopt;
  PatternSpec p;
  // A given width or height replaces only the cell's edge; the marks keep the size the tile gave
  // them. The values are not checked here, as apply_pattern refuses those that are not above zero.
  p.width = width.value_or(t.width);
  p.height = height.value_or(t.height);
  p.x = x;
  p.y = y;
  p.pattern_transform = pattern_transform;
  p.elements = std::move(t.elements);
  return p;
}

// Zero offsets and an empty transform are left out, being the SVG defaults. Changing the
// attributes written here also changes the signature by which apply_pattern recognises patterns
// stored earlier.
Node build_pattern_element(const PatternSpec& d) {
  Node p = make_element("pattern", {});
  p.attrs.push_back(make_attr("patternUnits", "userSpaceOnUse"));
  if (d.x != 0) p.attrs.push_back(make_attr("x", n(d.x)));
  if (d.y != 0) p.attrs.push_back(make_attr("y", n(d.y)));
  p.attrs.push_back(make_attr("width", n(d.width)));
  p.attrs.push_back(make_attr("height", n(d.height)));
  if (!d.pattern_transform.empty()) p.attrs.push_back(make_attr("patternTransform", d.pattern_transform));
  for (const TileElement& t : d.elements) p.children.push_back(build_tile_element(t));
  return p;
}

std::string children_markup(const Node& node) {
  std::string out;
  // Text directly between the children is skipped, so indentation inside a stored pattern does not
  // stop it from matching a freshly built one.
  for (const Node& c : node.children)
    if (c.is_element()) out += serialize(c);
  return out;
}

void collect_non_group_nids(const Node& node, std::vector<uint64_t>& out) {
  walk_preorder(node, [&](const Node& d) {
    // Groups are left out but still walked into, so elements in nested groups are collected too.
    if (&d != &node && d.is_element() && d.tag != kTagG) out.push_back(d.nid);
    return Walk::Continue;
  });
}

PaintServerResult apply_pattern(Scene& scene, const std::vector<uint64_t>& nids, PaintTarget target,
                                const PatternSpec& spec, const std::string& id,
                                const std::vector<std::string>& clear_attrs) {
  PaintServerResult r;
  const std::vector<uint64_t> sel = existing_elements(scene, nids);
  if (sel.empty()) {
    r.error = "empty selection";
    return r;
  }
  if (!(spec.width > 0) || !(spec.height > 0)) {
    r.error = "pattern needs width/height > 0";
    return r;
  }
  if (spec.elements.empty()) {
    r.error = "pattern needs content";
    return r;
  }
  Node fresh = build_pattern_element(spec);
  // Signature and content must be taken now, because fresh is moved into the scene further down.
  const auto signature = attr_signature(fresh);
  const std::string content = children_markup(fresh);
  std::vector<const Node*> candidates;
  collect_elements_by_tag(scene.root(), kTagPattern, candidates);
  const Node* match = nullptr;
  for (const Node* c : candidates)
    if (attr_signature(*c) == signature && children_markup(*c) == content) {
      match = c;
      break;
    }

  const char* prop = paint_target_name(target);
  Transaction tx = scene.begin(paint_server_undo_label(target, "Pattern"));
  // A match without an id cannot be named by url(#...), so the new pattern is stored instead. On
  // reuse the result carries the id of the existing pattern, not the one passed in.
  if (match && !match->attr("id").empty()) {
    r.nid = match->nid;
    r.id = match->attr("id");
    r.reused = true;
  } else {
    // Must come before insert_def, which takes fresh by move.
    if (uses_xlink(fresh)) declare_xlink(scene, tx);
    r.nid = insert_def(scene, tx, std::move(fresh), id);
    r.id = id;
  }

  std::vector<uint64_t> painted;
  for (uint64_t s : sel) {
    // Looked up again by nid, as inserting the pattern may have changed the tree since the
    // selection was checked.
    const Node* el = scene.find(s);
    if (!el || !el->is_element()) continue;
    if (el->tag == kTagG) collect_non_group_nids(*el, painted);
    else if (target == PaintTarget::Stroke || (el->tag != kTagLine && el->tag != kTagPolyline)) painted.push_back(s);
  }
  const std::string paint = "url(#" + r.id + ")";
  {
    // The block ends the batch before the transaction is committed.
    AttrBatch batch(tx);
    for (uint64_t p : painted) set_paint_attr(batch, scene, p, prop, paint);
    // The painted elements (and the selected ones) lose the listed links: a
    // swatch link left under a pattern would recolour it on a swatch update.
    auto clear = [&](uint64_t n) {
      for (const std::string& name : clear_attrs) batch.set_attr(n, name, std::nullopt);
    };
    // Selected groups are not in painted, so the selection needs a pass of its own.
    for (uint64_t s : sel) clear(s);
    for (uint64_t p : painted) clear(p);
  }
  tx.set_selection_after(sel);
  scene.commit(tx);
  r.ok = true;
  return r;
}

PaintServerResult set_pattern(Scene& scene, const std::vector<uint64_t>& nids, PaintTarget target,
                              const PatternTileSpec& tile, const std::string& pattern_transform, const std::string& id,
                              const std::vector<std::string>& clear_attrs, double x, double y) {
  // No width or height is passed, so the cell is the tile's own size. The tile's specific error is
  // dropped in favour of one general message.
  std::optional<PatternSpec> spec = pattern_from_tile(tile, pattern_transform, std::nullopt, std::nullopt, x, y);
  if (!spec) {
    PaintServerResult r;
    r.error = "malformed tile spec";
    return r;
  }
  return apply_pattern(scene, nids, target, *spec, id, clear_attrs);
}

}  // namespace svgscene
