/*
 * Finds layers, reads and rewrites attributes, copies subtrees under fresh ids and decides which
 * elements can be selected or compared, all in free functions that keep no state. Copying goes in
 * steps: vxm_clone_reid renames the ids and records old and new in a map, and vxm_remap_id_refs,
 * vxm_remap_area_links and vxm_clone_external_clip_defs use that map to bring the references
 * along. These steps change the copy directly; only the cloned clip and mask definitions enter the
 * scene, through the caller's transaction. Lookups that answer a nid use 0 for "none".
 */
#include "models/vector/model_helpers.h"

#include <algorithm>
#include <vector>

#include "scene/core/id_allocator.h"
#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "scene/geometry/attr_util.h"
#include "scene/geometry/element_geometry.h"
#include "scene/geometry/node_walk.h"
#include "scene/geometry/numfmt.h"
#include "scene/structure/layers.h"

using svgscene::Node;
using svgscene::Walk;

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The result is a view into the caller's text, so that text must outlive it. A caller can pass its
// own test to trim fewer kinds of blanks.
std::string_view trim(std::string_view s, bool (*blank)(char) = is_blank) {
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// Changes ASCII letters only and does not depend on the locale, so the bytes of UTF-8 characters
// pass through as they are.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

// The id named by a "url(#id)" reference starting at `at` (just after
// "url("): optional blanks, an optional quote, "#", then the id up to ")",
// a quote or a blank. Answers the id's [begin, end) or false.
bool url_id_at(std::string_view v, size_t at, size_t& begin, size_t& end) {
  // In "url( '#a1' )" with at = 4 the blank at 4 and the quote at 5 are passed, "#" stands at 6,
  // and the answer is [7, 9). A reference to another file has no "#" here and fails, and so does
  // the empty id of "url(#)".
  size_t i = at;
  while (i < v.size() && is_blank(v[i])) ++i;
  if (i < v.size() && (v[i] == '"' || v[i] == '\'')) ++i;
  if (i >= v.size() || v[i] != '#') return false;
  begin = ++i;
  while (i < v.size() && v[i] != ')' && v[i] != '"' && v[i] != '\'' && !is_blank(v[i])) ++i;
  end = i;
  return end > begin;
}

// The raw text belongs to the old value, so it is cleared together with the change. An attribute
// that had no quote character gets one.
void set_value_direct(svgscene::Attr& a, std::string value) {
  a.value = std::move(value);
  a.hasValue = true;
  a.raw.clear();
  a.dirty = true;
  if (a.quote == 0) a.quote = '"';
}

}  // namespace

// A text of blanks alone counts as absent, just like a missing one.
std::optional<std::string> vxm_trimmed_text(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  const std::string_view t = trim(*text);
  if (t.empty()) return std::nullopt;
  return std::string(t);
}

std::string vxm_layer_name(const std::string& stored) { return svgscene::decode_entities(stored); }

// Names are compared in decoded form. When several layers share a name, the first in the order of
// list_layers wins.
uint64_t vxm_layer_nid_by_name(const svgscene::Scene& scene, std::string_view name) {
  for (const svgscene::LayerInfo& l : svgscene::list_layers(scene))
    if (vxm_layer_name(l.name) == name) return l.nid;
  return 0;
}

bool vxm_is_guides_layer(const Node& node) { return node.is_element() && node.attr("id") == kGuidesLayerId; }

// Tries the requested name, then the current one, then the last layer that is not the guides
// layer. An unknown name is no error but falls through: with the layers A, B and guides, a request
// for "X" and no current layer gives B. The guides layer can still be had by asking for it by
// name.
uint64_t vxm_resolve_layer(const svgscene::Scene& scene, std::string_view requested, std::string_view current) {
  const std::vector<svgscene::LayerInfo> layers = svgscene::list_layers(scene);
  for (std::string_view name : {requested, current}) {
    if (name.empty()) continue;
    for (const svgscene::LayerInfo& l : layers)
      if (vxm_layer_name(l.name) == name) return l.nid;
  }
  // The test comes before the decrement, so i runs from size - 1 down to 0 and an empty list never
  // enters the loop.
  for (size_t i = layers.size(); i-- > 0;) {
    const Node* g = scene.find(layers[i].nid);
    if (!g || !vxm_is_guides_layer(*g)) return layers[i].nid;
  }
  return 0;
}

// ---- attributes --------------------------------------------------------------

bool vxm_style_property(std::string_view style, std::string_view property, std::string& out) {
  // An empty property would match at every position.
  if (property.empty()) return false;
  size_t from = 0;
  while (true) {
    const size_t at = style.find(property, from);
    if (at == std::string_view::npos) return false;
    from = at + 1;
    // The match must start a declaration: "width" inside "stroke-width:2" follows a "-" and is
    // passed over. The search goes on one character further, so it always advances.
    if (at > 0 && style[at - 1] != ';' && style[at - 1] != ' ' && style[at - 1] != '\t') continue;
    size_t i = at + property.size();
    while (i < style.size() && (style[i] == ' ' || style[i] == '\t')) ++i;
    // Only a colon may follow the name. In "stroke-width:2;stroke:red" the first "stroke" is
    // followed by "-", so the search goes on to the second and answers "red".
    if (i >= style.size() || style[i] != ':') continue;
    const size_t end = style.find(';', i + 1);
    out = std::string(trim(style.substr(i + 1, end == std::string_view::npos ? std::string_view::npos : end - i - 1),
                           [](char c) { return c == ' ' || c == '\t'; }));
    // The first matching declaration wins, and an empty value still counts as found.
    return true;
  }
}

// Accepts ASCII letters, digits, "-", "_", "." and ":", but no digit, "-" or "." in front. A
// blank, a quote or "=" in a name would break the tag it is written into.
bool vxm_writable_attr_name(const std::optional<std::string>& name) {
  if (!name || name->empty()) return false;
  const auto ok = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.' || c == ':';
  };
  const char first = name->front();
  if ((first >= '0' && first <= '9') || first == '-' || first == '.') return false;
  for (char c : *name)
    if (!ok(c)) return false;
  return true;
}

// The attribute wins over the style declaration here, the reverse of CSS; vxm_style_or_attr has
// the CSS order.
std::string vxm_attr_or_style(const Node& node, std::string_view property) {
  const std::string& value = node.attr(property);
  if (!value.empty()) return value;
  std::string declared;
  if (vxm_style_property(node.attr("style"), property, declared)) return declared;
  return {};
}

// A declaration wins even when its value is empty: for "fill:" the answer is empty, and the fill
// attribute is not consulted.
std::string vxm_style_or_attr(const Node& node, std::string_view property) {
  std::string declared;
  if (vxm_style_property(node.attr("style"), property, declared)) return declared;
  return node.attr(property);
}

void vxm_strip_data_nids(Node& node) {
  svgscene::walk_preorder(node, [](Node& n) {
    if (n.is_element()) svgscene::erase_attr(n, kDataNidAttr);
    return Walk::Continue;
  });
}

// Takes out display and visibility in any letter case: "fill:red;Display:none; stroke:blue"
// becomes "fill:red; stroke:blue".
std::string vxm_strip_visibility_style(std::string_view style) {
  std::vector<std::string_view> kept;
  bool removed = false;
  size_t from = 0;
  // The last piece sets from to size + 1, which ends the loop. With from equal to size, after a
  // closing ";", one more pass sees an empty piece and skips it.
  while (from <= style.size()) {
    size_t end = style.find(';', from);
    if (end == std::string_view::npos) end = style.size();
    const std::string_view piece = trim(style.substr(from, end - from));
    from = end + 1;
    if (piece.empty()) continue;
    const std::string name = lower(trim(piece.substr(0, piece.find(':'))));
    if (name == "display" || name == "visibility") {
      removed = true;
      continue;
    }
    kept.push_back(piece);
  }
  // Without a removal the text goes back unchanged, spacing included; only a changed style is
  // joined anew.
  if (!removed) return std::string(style);
  std::string out;
  for (std::string_view p : kept) {
    if (!out.empty()) out += "; ";
    out += p;
  }
  return out;
}

// ---- new elements ------------------------------------------------------------

bool vxm_is_no_paint(std::string_view paint) { return paint.empty() || paint == "none" || paint == "transparent"; }

// The fill and the stroke width are written in every case, but a stroke only when it paints. Round
// joins and caps depend on a real stroke too, so asking for round alone adds nothing.
void vxm_add_paint_attrs(VXMAttrPairs& attrs, const std::string& fill, const std::string& stroke,
                         const std::string& width, bool round) {
  const bool real_stroke = !vxm_is_no_paint(stroke);
  attrs.emplace_back("fill", fill);
  if (real_stroke) attrs.emplace_back("stroke", stroke);
  attrs.emplace_back("stroke-width", width);
  if (round && real_stroke) {
    attrs.emplace_back("stroke-linejoin", "round");
    attrs.emplace_back("stroke-linecap", "round");
  }
}

// The fallback serves a missing width only; a width of 0 is formatted like any other.
std::string vxm_stroke_width_text(const std::optional<double>& width, std::string_view fallback) {
  return width ? svgscene::fmt_g(*width) : std::string(fallback);
}

// The markup goes in as it is. The wrapper declares the namespaces, so that xlink: and se: names
// in a fragment without its own declarations can be resolved.
std::string vxm_wrap_svg_fragment(std::string_view markup) {
  std::string out =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" xmlns:se=\"";
  out += svgscene::kSeNamespaceUri;
  out += "\">";
  out += markup;
  out += "</svg>";
  return out;
}

// ---- copies ------------------------------------------------------------------

Node vxm_clone_reid(const Node& node, svgscene::IdAllocator& ids, VXMIdMap* map) {
  // The explicit copy is a temporary and so selects the overload below, which does the work; the
  // source node stays untouched.
  return vxm_clone_reid(Node(node), ids, map);
}

Node vxm_clone_reid(Node&& node, svgscene::IdAllocator& ids, VXMIdMap* map) {
  Node copy = std::move(node);
  svgscene::walk_preorder(copy, [&](Node& n) {
    // The copy has no place in the scene yet, so it must not keep the nids of the nodes it came
    // from.
    n.nid = 0;
    if (n.is_element()) {
      const std::string old = n.attr("id");
      if (!old.empty()) {
        std::string fresh = ids.next();
        // With the same id twice in the source, each element still gets its own fresh id, but the
        // map keeps only the later one. Elements without an id stay without one.
        if (map) (*map)[old] = fresh;
        svgscene::put_attr(n, "id", fresh);
      }
    }
    return Walk::Continue;
  });
  return copy;
}

// Gives the copy its own clip paths and masks where it refers to definitions outside the copied
// subtree. Each reference gets a separate clone, even when two elements share one definition.
// Wherever a step finds nothing to work on, the reference stays as it was.
void vxm_clone_external_clip_defs(svgscene::Transaction& tx, const Node& source_root, svgscene::IdAllocator& ids,
                                  Node& copy, const VXMIdMap& map) {
  svgscene::Scene* scene = tx.scene();
  svgscene::walk_preorder(copy, [&](Node& el) {
    if (!el.is_element()) return Walk::Continue;
    for (const char* name : {"clip-path", "mask"}) {
      const std::string value = el.attr(name);
      const size_t url = value.find("url(");
      if (url == std::string::npos) continue;
      size_t b = 0, e = 0;
      if (!url_id_at(value, url + 4, b, e)) continue;
      const std::string id = value.substr(b, e - b);
      // An id in the map was copied along with the subtree, so its reference is the business of
      // vxm_remap_id_refs.
      if (map.count(id)) continue;
      const Node* def = svgscene::find_by_id(source_root, id);
      if (!def || (def->tag != svgscene::kTagClipPath && svgscene::local_name(def->name) != "mask")) continue;
      uint64_t parent = 0;
      size_t index = 0;
      if (!scene || !scene->find_parent_and_index(def->nid, parent, index)) continue;
      Node clone = vxm_clone_reid(*def, ids, nullptr);
      vxm_strip_data_nids(clone);
      const std::string fresh = clone.attr("id");
      if (fresh.empty()) continue;
      const Node* parent_node = scene->find(parent);
      // The clone becomes the last child of the original definition's parent. The reference is
      // rewritten only after the insert has succeeded, so a failure leaves it on the original and
      // never on an id that does not exist.
      if (!parent_node || tx.insert_node(parent, parent_node->children.size(), std::move(clone)) == 0) continue;
      svgscene::put_attr(el, name, "url(#" + fresh + ")");
      // This attribute holds the bare id without "url(#...)", and it follows only if it named the
      // same definition.
      if (el.attr("data-vxm-mask") == id) svgscene::put_attr(el, "data-vxm-mask", fresh);
    }
    return Walk::Continue;
  });
}

void vxm_remap_area_links(Node& node, const VXMIdMap& map) {
  svgscene::walk_preorder(node, [&](Node& el) {
    if (!el.is_element()) return Walk::Continue;
    for (const char* name : {"data-vxm-area-shape", "data-vxm-area-text", "data-vxm-thread-next"}) {
      svgscene::Attr* a = el.find_attr(name);
      if (!a || !a->hasValue) continue;
      std::string_view target = a->value;
      // The "#" is optional when a link is read, but a rewritten link always has it.
      if (!target.empty() && target.front() == '#') target.remove_prefix(1);
      auto it = map.find(std::string(target));
      if (it != map.end()) {
        set_value_direct(*a, "#" + it->second);
      } else {
        // A link whose target was not copied is removed, so that the copy is not tied to the
        // original's partner. The erase invalidates the pointer a, which is not used after it.
        el.attrs.erase(std::remove_if(el.attrs.begin(), el.attrs.end(),
                                      [&](const svgscene::Attr& x) { return svgscene::local_name(x.name) == name; }),
                       el.attrs.end());
      }
    }
    return Walk::Continue;
  });
}

// An unknown nid answers false, the same as a node outside any defs.
bool vxm_inside_definitions(const svgscene::Scene& scene, uint64_t nid) {
  std::vector<const Node*> chain;
  if (!svgscene::node_chain(scene, nid, chain)) return false;
  return std::any_of(chain.begin(), chain.end(), [](const Node* n) { return n->tag == svgscene::kTagDefs; });
}

// Redirects references to copied elements and leaves those with an unknown id alone, unlike
// vxm_remap_area_links, which removes them.
void vxm_remap_id_refs(Node& node, const VXMIdMap& map) {
  if (map.empty()) return;
  svgscene::walk_preorder(node, [&](Node& el) {
    if (!el.is_element()) return Walk::Continue;
    for (svgscene::Attr& a : el.attrs) {
      if (!a.hasValue) continue;
      // The local name covers both href and xlink:href. Their value is the whole reference, "#id",
      // so it is not searched for "url(".
      if (svgscene::local_name(a.name) == "href") {
        if (a.value.size() > 1 && a.value[0] == '#') {
          auto it = map.find(a.value.substr(1));
          if (it != map.end()) set_value_direct(a, "#" + it->second);
        }
        continue;
      }
      // The edits go into a copy, and the attribute is marked dirty only if at least one reference
      // changed.
      std::string v = a.value;
      bool changed = false;
      size_t at = 0;
      while ((at = v.find("url(", at)) != std::string::npos) {
        size_t b = 0, e = 0;
        at += 4;
        if (!url_id_at(v, at, b, e)) continue;
        auto it = map.find(v.substr(b, e - b));
        if (it == map.end()) {
          at = e;
          continue;
        }
        v.replace(b, e - b, it->second);
        // Continues behind the new id, so that it is not looked up again. With a mapped to b and b
        // mapped to c, "url(#a) url(#b)" becomes "url(#b) url(#c)".
        at = b + it->second.size();
        changed = true;
      }
      if (changed) set_value_direct(a, std::move(v));
    }
    return Walk::Continue;
  });
}

// ---- predicates --------------------------------------------------------------

bool vxm_is_selectable(const Node& node) {
  // Judges the node by its own name and attributes. A locked or hidden parent is not seen here, so
  // a caller that cares must look at the ancestors itself.
  if (!node.is_element()) return false;
  const std::string_view name = svgscene::local_name(node.name);
  if (name == "title" || name == "defs" || name == "metadata" || name == "script" || name == "style") return false;
  // Definitions draw nothing where they stand, also outside defs: what uses
  // them moves, stacks and hides them with it, and moving one as well would
  // move its users' picture twice.
  static constexpr std::string_view kDefinitions[] = {
      "clipPath", "mask",  "symbol", "marker",    "pattern", "linearGradient", "radialGradient",
      "filter",   "desc",  "view",   "cursor",    "font",    "font-face",      "color-profile"};
  if (std::find(std::begin(kDefinitions), std::end(kDefinitions), name) != std::end(kDefinitions)) return false;
  if (node.attr("id") == kGuidesLayerId || !node.attr("data-vxm-guide").empty()) return false;
  if (node.attr("locked") == "1" || node.attr("data-vxm-locked") == "true" || node.attr("data-locked") == "true")
    return false;
  const std::string& visibility = node.attr("visibility");
  return visibility != "hidden" && visibility != "collapse" && node.attr("display") != "none";
}

bool vxm_is_drawable_tag(const Node& node) {
  if (!node.is_element()) return false;
  static constexpr std::string_view kNames[] = {"path", "rect",  "circle", "ellipse", "line", "polyline", "polygon",
                                                "text", "tspan", "image",  "use",     "g",    "a"};
  const std::string_view name = svgscene::local_name(node.name);
  return std::find(std::begin(kNames), std::end(kNames), name) != std::end(kNames);
}

// Appends to out without clearing it, and does not test the start node itself. Groups are opened
// but not listed, and text, images and uses are left out.
void vxm_collect_selectable(const Node& node, std::vector<uint64_t>& out) {
  // Depth-first in document order without recursion: the element children
  // of each group are pushed in reverse.
  std::vector<const Node*> stack;
  auto push_children = [&](const Node& n) {
    for (auto it = n.children.rbegin(); it != n.children.rend(); ++it)
      if (it->is_element()) stack.push_back(&*it);
  };
  push_children(node);
  while (!stack.empty()) {
    const Node& el = *stack.back();
    stack.pop_back();
    // Skipping a group here also skips everything in it, because its children are never pushed.
    if (el.attr("display") == "none" || el.attr("data-vxm-locked") == "true" || el.attr("data-locked") == "true")
      continue;
    const std::string_view name = svgscene::local_name(el.name);
    if (name == "g") {
      push_children(el);
    } else if (name == "rect") {
      // A rect linked to an area text is that text's frame and is not listed as a shape.
      if (el.attr("data-vxm-area-text").empty()) out.push_back(el.nid);
    } else if (name == "path" || name == "circle" || name == "ellipse" || name == "line" || name == "polyline" ||
               name == "polygon") {
      out.push_back(el.nid);
    }
  }
}

bool vxm_has_clip_or_mask(const Node& node) {
  for (const char* name : {"clip-path", "mask"}) {
    const std::string v = vxm_attr_or_style(node, name);
    if (!v.empty() && v != "none") return true;
  }
  return false;
}

// True for a path with exactly one moveto and otherwise only closepaths: "M10 10z" passes, while
// "M0 0L5 5", "M0 0M5 5" and an empty d do not.
bool vxm_is_moveto_only_path(const Node& node) {
  if (!node.is_element() || node.tag != svgscene::kTagPath) return false;
  const std::string& d = node.attr("d");
  int movetos = 0;
  for (size_t i = 0; i < d.size(); ++i) {
    const char c = d[i];
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) continue;
    // The exponent of a number is no command.
    if ((c == 'e' || c == 'E') && i > 0 && ((d[i - 1] >= '0' && d[i - 1] <= '9') || d[i - 1] == '.')) continue;
    if (c == 'M' || c == 'm') ++movetos;
    else if (c != 'Z' && c != 'z') return false;
  }
  return movetos == 1;
}

// An unknown criterion gives an empty list. vxm_same_props answers true for an empty list, so a
// caller must check for it first or every node would match.
std::vector<std::string> vxm_select_same_props(std::string_view criterion) {
  if (criterion == "fill") return {"fill"};
  if (criterion == "stroke") return {"stroke"};
  if (criterion == "fillstroke") return {"fill", "stroke"};
  if (criterion == "weight") return {"stroke-width"};
  if (criterion == "blend") return {"mix-blend-mode"};
  if (criterion == "opacity") return {"opacity"};
  if (criterion == "style") return {"fill", "stroke", "stroke-width", "opacity"};
  return {};
}

// Fills in the default for a missing value and drops blanks and letter case, so an absent stroke
// equals "none" and "RGB(1, 2, 3)" equals "rgb(1,2,3)". The comparison stays textual: "black" and
// "#000000" differ, and so do "1" and "1.0".
std::string vxm_normalized_prop(const Node& node, std::string_view property) {
  std::string v = vxm_attr_or_style(node, property);
  if (v.empty()) {
    if (property == "fill") v = "#000000";
    else if (property == "stroke") v = "none";
    else if (property == "stroke-width") v = "1";
    else if (property == "opacity") v = "1";
    else if (property == "mix-blend-mode") v = "normal";
  }
  std::string out;
  for (char c : v)
    if (!svgscene::is_xml_space(c) && c != '\v') out += c;
  return lower(out);
}

bool vxm_same_props(const Node& a, const Node& b, const std::vector<std::string>& properties) {
  for (const std::string& p : properties)
    if (vxm_normalized_prop(a, p) != vxm_normalized_prop(b, p)) return false;
  return true;
}

// Ends the transaction on both paths, so the caller must not go on using it. An empty one is
// rolled back rather than committed, and the answer tells whether there was a change.
bool vxm_commit_if_changed(svgscene::Scene& scene, svgscene::Transaction& tx) {
  if (tx.changes().empty()) {
    scene.rollback(tx);
    return false;
  }
  scene.commit(tx);
  return true;
}
