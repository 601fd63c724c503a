/*
 * Plans the writes that turn partial transparency into opaque colour, then applies them in one
 * transaction. flatten_transparency puts the targets in document order and lets flatten_object
 * plan each into a shared edit list. flatten_object tests the ancestors, then hands the object to
 * Planner, which walks its subtree carrying the product of the opacities and folds it into fills
 * and strokes. All planning reads the scene as it stands, so a refused object leaves nothing to
 * undo. can_flatten_transparency runs the same planning and drops the edits.
 */
#include "scene/paint/flatten.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "scene/core/attr_batch.h"
#include "scene/core/scene.h"
#include "scene/geometry/attr_util.h"
#include "scene/paint/color_values.h"

namespace svgscene {

namespace {

// Products of doubles may miss 1 and 0 slightly, so the tests compare with these bounds instead of
// testing equality.
constexpr double kOpaque = 0.999999999;
constexpr double kInvisible = 1e-9;

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

// One declaration of the scan both reading and writing use: the name runs
// from the scan position to the next ":", the value to the next ";" (or the
// end). False when no ":" is left.
struct Scanned {
  std::string name;
  size_t colon = 0;
  size_t end = 0;  // the ";" ending the value, or the text's length
  std::string_view value;
};

// Works on views into the style, so out.value lives no longer than that text. For "fill: Red
// ;stroke:blue" from 0, colon is 4, end is 10, the name is "fill" and the value "Red", its case
// kept; the caller goes on at end + 1.
bool scan(std::string_view style, size_t pos, Scanned& out) {
  if (pos > style.size()) return false;
  const size_t colon = style.find(':', pos);
  if (colon == std::string_view::npos) return false;
  size_t end = style.find(';', colon + 1);
  if (end == std::string_view::npos) end = style.size();
  out.name = lower(trim_blanks(style.substr(pos, colon - pos)));
  out.colon = colon;
  out.end = end;
  out.value = trim_blanks(style.substr(colon + 1, end - colon - 1));
  return true;
}

// Such elements are neither folded nor entered, so a translucent shape inside a mask or pattern
// does not affect the plan.
bool skipped_element(const Node& el) {
  static constexpr std::string_view kSkipped[] = {"defs",   "mask",           "marker",         "symbol",
                                                  "filter", "pattern",        "clipPath",       "linearGradient",
                                                  "radialGradient", "meshgradient", "title", "desc",
                                                  "metadata",       "style",          "script"};
  if (el.name == "sodipodi:namedview") return true;
  const std::string_view local = local_name(el.name);
  return std::find(std::begin(kSkipped), std::end(kSkipped), local) != std::end(kSkipped);
}

// Elements with no fill or stroke of their own to composite here: plan() refuses the object when
// one is seen through transparency.
bool is_opaque_only_kind(std::string_view local) {
  return local == "use" || local == "image" || local == "video" || local == "foreignObject";
}

bool is_painted_kind(std::string_view local) {
  static constexpr std::string_view kPainted[] = {"path",    "rect",     "circle", "ellipse", "line",
                                                  "polyline", "polygon", "text",   "tspan",   "textPath"};
  return std::find(std::begin(kPainted), std::end(kPainted), local) != std::end(kPainted);
}

// Planning one object: the element path from the document's top down to
// the element being planned.
struct Planner {
  RGB background;
  // Owned by the caller. A plan that fails midway leaves its earlier edits here, so the caller
  // must discard them.
  std::vector<FlattenEdit>& edits;
  int32_t paints = 0;
  std::vector<const Node*> path;

  // The first non-empty value of the property from the element up.
  std::string inherited(std::string_view name, std::string_view fallback) const {
    // Starts at the element itself and reads the scene, not the planned edits. A child therefore
    // inherits its parent's original colour, not one already composited, which would blend in the
    // background twice.
    for (size_t i = path.size(); i-- > 0;) {
      if (!path[i]->is_element()) continue;
      bool in_style = false;
      std::string v = flatten::read_paint_property(*path[i], name, in_style);
      if (!v.empty()) return v;
    }
    return std::string(fallback);
  }

  // Returns false only for a visible, partly transparent paint that parse_color cannot read; a
  // paint needing no edit gives true. Black over white with x 0.5 and own opacity 0.5 has alpha
  // 0.25, so each channel becomes 255 * 0.75 = 191.25.
  bool fold(const Node& el, double x, const char* paint, const char* opacity, const char* fallback) {
    const std::string text = inherited(paint, fallback);
    if (text.empty() || lower(trim_blanks(text)) == "none") return true;
    const double own = std::clamp(flatten::parse_number_text(inherited(opacity, "1")), 0.0, 1.0);
    const double alpha = x * own;
    // Comes before the colour is parsed, so a fully opaque gradient does not make the object fail.
    if (alpha >= kOpaque || alpha <= kInvisible) return true;
    const std::optional<RGB> color = parse_color(text);
    if (!color) return false;
    const RGB out{background.r * (1 - alpha) + color->r * alpha, background.g * (1 - alpha) + color->g * alpha,
                  background.b * (1 - alpha) + color->b * alpha};
    // The values may have come from an ancestor, but the edits go to this element. Reading it
    // alone tells whether its own style declares the property; an inherited one is written as an
    // attribute.
    bool paint_in_style = false, opacity_in_style = false;
    flatten::read_paint_property(el, paint, paint_in_style);
    flatten::read_paint_property(el, opacity, opacity_in_style);
    edits.push_back({el.nid, paint, color_to_hex(out), paint_in_style});
    // Written even when the element has no such property, as an inherited opacity would otherwise
    // apply again to the composited colour.
    edits.push_back({el.nid, opacity, "1", opacity_in_style});
    ++paints;
    return true;
  }

  // Iterative walk of the object: each frame is an element with the opacity
  // product above it.
  bool plan(const Node& top) {
    struct Frame {
      const Node* el;
      double x;
      size_t depth;  // length of path above the element
    };
    const size_t base = path.size();
    std::vector<Frame> stack{{&top, 1, base}};
    while (!stack.empty()) {
      const Frame f = stack.back();
      stack.pop_back();
      // Drops what the previously visited branch left, so path again holds exactly the ancestors
      // of this element.
      path.resize(f.depth);
      const Node& el = *f.el;
      if (!el.is_element() || skipped_element(el)) continue;
      path.push_back(&el);
      bool opacity_in_style = false;
      const std::string opacity_text = flatten::read_paint_property(el, "opacity", opacity_in_style);
      // Resolved through path, which must already end with this element, so that "inherit" can
      // look upwards.
      const double o = flatten::element_opacity(path, path.size() - 1);
      if (o <= kInvisible) continue;  // stays invisible with everything inside it
      if (!opacity_text.empty() && o < kOpaque) edits.push_back({el.nid, "opacity", "1", opacity_in_style});
      // Nested opacities multiply: 0.5 inside 0.5 gives 0.25 for the paints below, while both
      // opacity properties are set to 1.
      const double x = f.x * o;
      const std::string_view local = local_name(el.name);
      if (is_opaque_only_kind(local)) {
        if (x < kOpaque) return false;
        continue;
      }
      if (is_painted_kind(local)) {
        if (!fold(el, x, "fill", "fill-opacity", "#000")) return false;
        if (!fold(el, x, "stroke", "stroke-opacity", "none")) return false;
      }
      // Pushed last to first, so that the stack yields the children in document order.
      for (size_t i = el.children.size(); i-- > 0;)
        if (el.children[i].is_element()) stack.push_back({&el.children[i], x, f.depth + 1});
    }
    path.resize(base);
    return true;
  }
};

}  // namespace

namespace flatten {

// The name must be given in lower case, since scan() lowers the declared names before they are
// compared.
std::string read_paint_property(const Node& el, std::string_view name, bool& in_style) {
  in_style = false;
  if (const Attr* style = el.find_attr("style")) {
    const std::string_view text = style->value;
    size_t pos = 0;
    Scanned d;
    while (scan(text, pos, d)) {
      if (d.name == name) {
        if (d.value.empty()) break;
        in_style = true;
        return std::string(d.value);
      }
      if (d.end >= text.size()) break;
      pos = d.end + 1;
    }
  }
  return std::string(trim_blanks(el.attr(name)));
}

double parse_number_text(std::string_view text) {
  if (text.empty()) return 1;
  // strtod needs a terminated string, which a view does not promise. Trailing text is ignored:
  // "0.5abc" gives 0.5.
  const std::string s(text);
  char* end = nullptr;
  const double v = c_strtod(s.c_str(), &end);
  if (end == s.c_str() || !std::isfinite(v)) return 1;
  return v;
}

double element_opacity(const Node& el) {
  bool in_style = false;
  const std::string text = read_paint_property(el, "opacity", in_style);
  if (text.empty()) return 1;
  return std::clamp(parse_number_text(text), 0.0, 1.0);
}

double element_opacity(const std::vector<const Node*>& chain, size_t i) {
  // Begins at i itself and goes up. With 0.4 on a group and "inherit" on its child, the child also
  // gets 0.4; an element without the property ends the search with 1.
  for (size_t k = i + 1; k-- > 0;) {
    if (!chain[k]->is_element()) continue;
    bool in_style = false;
    const std::string text = read_paint_property(*chain[k], "opacity", in_style);
    if (trim_lower(text) != "inherit") return element_opacity(*chain[k]);
  }
  return 1;
}

// Uses the same scan as read_paint_property, so both settle on the first declaration of a name.
// Setting fill to "#808080" in "fill:red;stroke:blue" gives "fill:#808080;stroke:blue"; setting
// opacity to 1 in "fill:red" gives "fill:red;opacity:1;".
std::string set_style_property(std::string_view style, std::string_view name, std::string_view value) {
  size_t pos = 0;
  Scanned d;
  while (scan(style, pos, d)) {
    if (d.name == name)
      return std::string(style.substr(0, d.colon + 1)) + std::string(value) + std::string(style.substr(d.end));
    if (d.end >= style.size()) break;
    pos = d.end + 1;
  }
  std::string out(style);
  if (!out.empty() && out.back() != ';') out += ';';
  out += std::string(name) + ":" + std::string(value) + ";";
  return out;
}

}  // namespace flatten

bool flatten_object(const Scene& scene, uint64_t nid, const RGB& background, std::vector<FlattenEdit>& edits,
                    int32_t& paints) {
  std::vector<const Node*> chain;
  if (!scene.node_chain(nid, chain) || chain.empty() || !chain.back()->is_element()) return false;
  // An ancestor's opacity would still apply after the fold, so the result could not be opaque. The
  // last chain entry is the object itself and is left to the planner.
  for (size_t i = 0; i + 1 < chain.size(); ++i)
    if (chain[i]->is_element() && flatten::element_opacity(chain, i) < kOpaque) return false;
  // A separate list, so that edits and paints stay untouched unless the whole object succeeds.
  std::vector<FlattenEdit> planned;
  Planner p{background, planned, 0, {}};
  p.path.assign(chain.begin(), chain.end() - 1);
  // Opacity edits alone do not count: a half-transparent group whose shapes have no visible paint
  // is refused.
  if (!p.plan(*chain.back()) || p.paints < 1) return false;
  for (FlattenEdit& e : planned) edits.push_back(std::move(e));
  paints = p.paints;
  return true;
}

bool can_flatten_transparency(const Scene& scene, const std::vector<uint64_t>& nids) {
  const RGB white{255, 255, 255};
  for (uint64_t nid : nids) {
    std::vector<FlattenEdit> edits;
    int32_t paints = 0;
    if (flatten_object(scene, nid, white, edits, paints)) return true;
  }
  return false;
}

RecolorResult flatten_transparency(Scene& scene, const std::vector<uint64_t>& nids, const std::string& background) {
  RecolorResult r;
  r.label = "Flatten Transparency";
  if (nids.empty()) return r;
  const RGB bg = parse_color(background).value_or(RGB{255, 255, 255});
  std::vector<FlattenEdit> plan;
  // When a translucent group and its child are both selected, the child is refused for its
  // ancestor and is covered by the group's plan.
  for (uint64_t nid : sort_in_document_order(scene, nids)) {
    int32_t paints = 0;
    if (!flatten_object(scene, nid, bg, plan, paints)) continue;
    ++r.elements;
    r.attributes += paints;
  }
  // Returning before begin() means no transaction is opened when nothing can be flattened.
  if (plan.empty()) return r;
  Transaction tx = scene.begin(r.label);
  std::map<uint64_t, std::string> styles;  // pending style texts, written in ascending nid order
  {
    // The block ends the batch's lifetime before tx.changes() is read below.
    AttrBatch batch(tx);
    for (const FlattenEdit& e : plan) {
      if (!e.in_style) {
        batch.set_attr(e.nid, e.name, e.value);
        continue;
      }
      // Several edits may touch one element's style, and each write replaces the whole attribute.
      // They build on one pending text, read from the scene once, so that a later edit keeps the
      // earlier ones.
      auto it = styles.find(e.nid);
      if (it == styles.end()) {
        const Node* el = scene.find(e.nid);
        it = styles.emplace(e.nid, el ? el->attr("style") : std::string()).first;
      }
      it->second = flatten::set_style_property(it->second, e.name, e.value);
    }
    for (const auto& [nid, text] : styles) batch.set_attr(nid, "style", text);
  }
  // The counts were made while planning, so they are reset when the transaction recorded no
  // change.
  if (tx.changes().empty()) {
    scene.rollback(tx);
    r.elements = 0;
    r.attributes = 0;
    return r;
  }
  scene.commit(tx);
  r.changed = true;
  return r;
}

}  // namespace svgscene
