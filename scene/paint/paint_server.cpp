/*
 * Supplies the steps that paint code shares: placing a definition under defs, pointing attributes
 * at it, finding it again by id, and comparing or measuring elements. Edits go through a
 * Transaction or AttrBatch that the caller owns, so nothing here begins or commits an undo step.
 * Setting a paint takes two steps, the attribute and then the same property in "style", because a
 * style declaration overrides a presentation attribute. IdLookup keeps state between calls and
 * holds pointers into the tree it searches, so it suits a run of lookups without edits in between.
 */
#include "scene/paint/paint_server.h"

#include <algorithm>

#include "scene/core/attr_batch.h"
#include "scene/core/scene.h"
#include "scene/geometry/attr_util.h"
#include "scene/geometry/element_geometry.h"
#include "scene/geometry/node_walk.h"
#include "scene/geometry/path_measure.h"
#include "scene/paint/paint_text.h"
#include "scene/render/context.h"
#include "scene/structure/clip_mask.h"
#include "scene/structure/structure_util.h"

namespace svgscene {

namespace {

// Text is not in the list, so accumulate_world_bounds does not measure it.
bool is_shape_tag(int32_t tag) {
  switch (tag) {
    case kTagPath:
    case kTagRect:
    case kTagCircle:
    case kTagEllipse:
    case kTagLine:
    case kTagPolyline:
    case kTagPolygon:
      return true;
    default:
      return false;
  }
}

// Searches up to this many ids directly before building the table.
constexpr int kDirectIdSearches = 4;

}  // namespace

const char* paint_target_name(PaintTarget target) { return target == PaintTarget::Stroke ? "stroke" : "fill"; }

std::string paint_server_undo_label(PaintTarget target, std::string_view kind) {
  return std::string(target == PaintTarget::Stroke ? "Stroke " : "Fill ") + std::string(kind);
}

std::vector<uint64_t> existing_elements(const Scene& scene, const std::vector<uint64_t>& nids) {
  return structure::existing_elements(scene, nids);
}

void collect_elements_by_tag(const Node& node, int32_t tag, std::vector<const Node*>& out) {
  walk_preorder(node, [&](const Node& n) {
    if (n.is_element() && n.tag == tag) out.push_back(&n);
    return Walk::Continue;
  });
}

// Sorting makes the written order of attributes irrelevant and leaving out the id ignores naming,
// so two elements that differ only in these give equal signatures. Values are compared as text:
// "1" and "1.0" differ.
std::vector<std::pair<std::string, std::string>> attr_signature(const Node& el) {
  std::vector<std::pair<std::string, std::string>> sig;
  sig.reserve(el.attrs.size());
  for (const Attr& a : el.attrs) {
    const std::string_view local = local_name(a.name);
    if (local != "id") sig.emplace_back(std::string(local), a.value);
  }
  std::sort(sig.begin(), sig.end());
  return sig;
}

// Stops keep their document order, which is part of how a gradient looks. Missing colours and
// opacities get their defaults, so a stop without "stop-opacity" equals one that says "1".
std::vector<std::array<std::string, 3>> gradient_stop_signature(const Node& gradient) {
  std::vector<std::array<std::string, 3>> sig;
  for (const Node& c : gradient.children) {
    if (!c.is_element() || local_name(c.name) != "stop") continue;
    const std::string& color = c.attr("stop-color");
    const std::string& opacity = c.attr("stop-opacity");
    sig.push_back({c.attr("offset"), color.empty() ? "#000000" : color, opacity.empty() ? "1" : opacity});
  }
  return sig;
}

uint64_t insert_def(Scene& scene, Transaction& tx, Node element, const std::string& id) {
  element.attrs.push_back(make_attr("id", id));
  const uint64_t defs = ensure_defs(scene, tx);
  if (!defs) return 0;
  // Looked up after ensure_defs, which settles the element to use; its child count as the index
  // places the new definition last.
  const Node* d = scene.find(defs);
  return tx.insert_node(defs, d ? d->children.size() : 0, std::move(element));
}

namespace {

template <typename Recorder>
bool strip_style_in(Recorder& rec, const Node& el, std::string_view key) {
  // Works with either recorder, as it needs nothing but set_attr. True means that a declaration
  // was really removed; an unchanged style is not rewritten, so no needless edit is recorded.
  const Attr* style = el.find_attr("style");
  if (!style || style->value.empty()) return false;
  StyleDeclList decls = parse_style_decls(style->value);
  const size_t before = decls.size();
  // Removes every declaration of the property, since a remaining duplicate would still override
  // the attribute.
  std::erase_if(decls, [&](const auto& d) { return d.first == key; });
  if (decls.size() == before) return false;
  const uint64_t nid = el.nid;
  // An emptied style is removed as an attribute rather than left as empty text.
  if (decls.empty()) rec.set_attr(nid, "style", std::nullopt);
  else rec.set_attr(nid, "style", style_decls_text(decls));
  return true;
}

template <typename Recorder>
void set_paint_in(Recorder& rec, Scene& scene, uint64_t nid, std::string_view name, const std::string& value) {
  rec.set_attr(nid, name, value);
  // A nid that finds no node skips the style step.
  if (const Node* el = scene.find(nid)) strip_style_in(rec, *el, name);
}

}  // namespace

bool strip_style_property(Transaction& tx, const Node& el, std::string_view key) { return strip_style_in(tx, el, key); }

bool strip_style_property(AttrBatch& batch, const Node& el, std::string_view key) {
  return strip_style_in(batch, el, key);
}

void set_paint_attr(Transaction& tx, Scene& scene, uint64_t nid, std::string_view name, const std::string& value) {
  set_paint_in(tx, scene, nid, name, value);
}

void set_paint_attr(AttrBatch& batch, Scene& scene, uint64_t nid, std::string_view name, const std::string& value) {
  set_paint_in(batch, scene, nid, name, value);
}

// m must already include el's own transform: only descendants get theirs multiplied in. The box is
// extended and count raised, not reset, so a caller can gather several elements into the same
// pair.
void accumulate_world_bounds(const Node& el, const Mat3& m, Rect& box, int& count) {
  // Iterative: each stack entry carries the matrix of its element.
  std::vector<std::pair<const Node*, Mat3>> stack{{&el, m}};
  while (!stack.empty()) {
    auto [n, mat] = stack.back();
    stack.pop_back();
    if (is_shape_tag(n->tag)) {
      const Rect own = path_bounds(node_path(*n));
      if (!own.empty()) {
        box.add_rect(map_box(own, mat));
        ++count;
      }
    }
    // Pushed in reverse so that the last-in, first-out stack yields children in document order.
    for (auto it = n->children.rbegin(); it != n->children.rend(); ++it)
      if (it->is_element()) stack.emplace_back(&*it, mat * node_transform(*it));
  }
}

Rect map_box(const Rect& box, const Mat3& m) { return transform_rect(box, m); }

// The text must begin with "url(" exactly; leading blanks are not skipped. "url('#a')" is cut
// after the hash to "a')", then at the parenthesis to "a'", and loses the quote to give "a".
// strip_leading also drops blanks and quotes right after the hash.
std::string url_reference_id(std::string_view paint, bool strip_leading) {
  if (!paint.starts_with("url(")) return {};
  const size_t hash = paint.find('#');
  if (hash == std::string_view::npos) return {};
  std::string_view id = paint.substr(hash + 1);
  const size_t close = id.find(')');
  if (close != std::string_view::npos) id = id.substr(0, close);
  auto junk = [](char c) { return c == ' ' || c == '"' || c == '\''; };
  while (!id.empty() && junk(id.back())) id.remove_suffix(1);
  if (strip_leading)
    while (!id.empty() && junk(id.front())) id.remove_prefix(1);
  return std::string(id);
}

// The first four calls search the tree directly, so a short run avoids the cost of a table; the
// fifth builds it and later calls reuse it. The table is not refreshed, so the tree must stay
// unchanged while the lookup is in use.
const Node* IdLookup::find(std::string_view id) {
  if (!built_ && direct_ < kDirectIdSearches) {
    ++direct_;
    return find_by_id(start_, id);
  }
  if (!built_) {
    built_ = true;
    walk_preorder(start_, [&](const Node& n) {
      // emplace keeps an existing entry, so among elements with the same id the first in pre-order
      // wins.
      if (n.is_element())
        if (const Attr* a = n.find_attr("id")) table_.emplace(a->value, &n);
      return Walk::Continue;
    });
  }
  auto it = table_.find(std::string(id));
  return it == table_.end() ? nullptr : it->second;
}

}  // namespace svgscene
