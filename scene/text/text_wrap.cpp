/*
 * Makes area text flow around other objects. The relation is stored on both sides: the text lists
 * its targets' ids and a gap, and each object wrapped by makeTextWrap names the text. Layout asks
 * wrap_exclusions for the targets as rectangles in the text's coordinates, while the editor
 * commands change the attributes in a session and then lay the area out again. An installable hook
 * runs the same reflow inside a transaction supplied by its caller.
 */
#include "scene/text/text_wrap.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "scene/core/id_allocator.h"
#include "scene/core/scene.h"
#include "scene/geometry/element_geometry.h"
#include "scene/geometry/path_measure.h"
#include "scene/text/text_editor.h"
#include "scene/text/text_thread.h"

namespace svgscene {
namespace {

// Trims blanks first and then drops one "#", so "  #box " gives "box". In the other order the
// leading blanks would hide the "#".
std::string clean_ref(std::string_view ref) {
  size_t b = 0, e = ref.size();
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (b < e && blank(ref[b])) ++b;
  while (e > b && blank(ref[e - 1])) --e;
  ref = ref.substr(b, e - b);
  if (!ref.empty() && ref[0] == '#') ref.remove_prefix(1);
  return std::string(ref);
}

// Cuts at blanks and commas and cleans each piece: "#a, b" gives "a" and "b", and a lone "#" is
// dropped. A carriage return is no separator, but clean_ref trims it from the end of a piece.
std::vector<std::string> split_targets(std::string_view value) {
  std::vector<std::string> out;
  size_t b = 0;
  auto sep = [](char c) { return c == ' ' || c == ',' || c == '\t' || c == '\n'; };
  while (b < value.size()) {
    while (b < value.size() && sep(value[b])) ++b;
    size_t e = b;
    while (e < value.size() && !sep(value[e])) ++e;
    if (e > b) {
      std::string id = clean_ref(value.substr(b, e - b));
      if (!id.empty()) out.push_back(std::move(id));
    }
    b = e;
  }
  return out;
}

// Negative or non-finite values become 0, so the gap can never shrink an obstacle.
double wrap_offset(const Node& text) {
  double v = text.attr_num("data-vxm-wrap-offset", 0);
  return std::isfinite(v) && v > 0 ? v : 0;
}

// The world box of a target's shapes (strokes left out).
Rect world_box(const Scene& scene, const Node& target) {
  Rect box;
  // Each entry carries its element's full transform to world space; a child's is its parent's
  // times its own.
  std::vector<std::pair<const Node*, Mat3>> stack{{&target, world_transform(scene, target.nid)}};
  while (!stack.empty()) {
    auto [n, m] = stack.back();
    stack.pop_back();
    std::string_view ln = local_name(n->name);
    // These elements are not drawn, so they and everything below them add nothing to the box.
    if (ln == "defs" || ln == "title" || ln == "metadata" || ln == "desc") continue;
    PathData path = node_path(*n);
    if (!path.empty()) {
      Rect r = path_bounds(path);
      if (!r.empty()) {
        // All four corners are mapped because under rotation or skew any of them can become an
        // extreme. The result encloses the transformed bounds and may be larger than the shape: a
        // unit square turned by 45 degrees gives a box about 1.41 wide.
        for (auto [x, y] : {std::pair{r.xmin, r.ymin}, std::pair{r.xmax, r.ymin}, std::pair{r.xmin, r.ymax},
                            std::pair{r.xmax, r.ymax}}) {
          Point p = m.apply(x, y);
          box.add_point(p.x, p.y);
        }
      }
    }
    for (size_t i = n->children.size(); i-- > 0;) {
      const Node& c = n->children[i];
      if (c.is_element()) stack.push_back({&c, m * node_transform(c)});
    }
  }
  return box;
}

}  // namespace

std::vector<AreaExclusion> wrap_exclusions(const Scene& scene, uint64_t nid) {
  return wrap_exclusions(scene, nid, [&scene](std::string_view ref) { return resolve_id_ref(scene, ref); });
}

// Returns one rectangle per usable target, in the text's local coordinates. A target that cannot
// be resolved or has no shape is skipped without affecting the others. The resolver is a parameter
// so that a caller can supply its own id lookup.
std::vector<AreaExclusion> wrap_exclusions(const Scene& scene, uint64_t nid,
                                           const std::function<uint64_t(std::string_view)>& resolve) {
  std::vector<AreaExclusion> out;
  const Node* text = nid ? scene.find(nid) : nullptr;
  if (!text) return out;
  const std::string& targets = text->attr("data-vxm-wrap-targets");
  if (targets.empty()) return out;
  double offset = wrap_offset(*text);
  std::string frameShape = clean_ref(text->attr("data-vxm-area-shape"));
  Mat3 m = world_transform(scene, nid);
  double det = m.determinant();
  Mat3 inv;
  // World boxes are brought back through the inverse, so a text whose transform is flattened or
  // non-finite gets no exclusions.
  if (!std::isfinite(det) || std::fabs(det) < 1e-12 || !m.invert(inv)) return out;
  for (const std::string& id : split_targets(targets)) {
    // The shape that frames the text is not an obstacle to it, even when listed as a target.
    if (id == frameShape) continue;
    uint64_t t = resolve(id);
    if (!t || t == nid) continue;
    const Node* target = scene.find(t);
    if (!target || !target->is_element()) continue;
    Rect world = world_box(scene, *target);
    if (world.empty()) continue;
    // The world box is mapped back corner by corner and boxed again, so for a rotated text the
    // rectangle grows once more but stays aligned with its lines.
    Rect local;
    for (auto [x, y] : {std::pair{world.xmin, world.ymin}, std::pair{world.xmax, world.ymin},
                        std::pair{world.xmin, world.ymax}, std::pair{world.xmax, world.ymax}}) {
      Point p = inv.apply(x, y);
      local.add_point(p.x, p.y);
    }
    if (!std::isfinite(local.xmin) || !std::isfinite(local.ymin) || !std::isfinite(local.xmax) ||
        !std::isfinite(local.ymax))
      continue;
    // The gap is added on every side: a target from x 10 to 30 with offset 6 gives x 4 and width
    // 32.
    AreaExclusion e{local.xmin - offset, local.ymin - offset, local.width() + 2 * offset,
                    local.height() + 2 * offset};
    if (e.w > 0 && e.h > 0) out.push_back(e);
  }
  return out;
}

// Finds the wrapping text a selection refers to, or 0. A selected text with targets wins over any
// selected object, whatever their order; only then are the objects' own references followed.
uint64_t wrap_text_for_selection(const Scene& scene, const std::vector<uint64_t>& nids) {
  for (uint64_t n : nids)
    if (is_area_text(scene, n) && !scene.find(n)->attr("data-vxm-wrap-targets").empty()) return n;
  for (uint64_t n : nids) {
    const Node* el = n ? scene.find(n) : nullptr;
    if (!el || !el->is_element()) continue;
    const std::string& ref = el->attr("data-vxm-wrap-text");
    if (ref.empty()) continue;
    uint64_t t = resolve_id_ref(scene, clean_ref(ref));
    if (is_area_text(scene, t)) return t;
  }
  return 0;
}

// Wraps the edited text around the given objects, replacing its earlier target list. Zero ids,
// repeats, the text itself and other text elements are left out, and the call fails if nothing
// remains.
bool TextEditor::makeTextWrap(const std::vector<uint64_t>& nids) {
  if (!editable_ || !area_ || !areaMeasure_ || !scene_ || !can_take_text_wrap(*scene_, elementId_)) return false;
  const Scene& scene = *scene_;
  std::vector<uint64_t> objects;
  for (uint64_t n : nids) {
    if (!n || n == elementId_ || std::find(objects.begin(), objects.end(), n) != objects.end()) continue;
    const Node* el = scene.find(n);
    if (!el || !el->is_element() || local_name(el->name) == "text") continue;
    objects.push_back(n);
  }
  if (objects.empty()) return false;
  std::string textId = id_of(scene, elementId_);
  if (!textId.empty()) {
    std::string joined;
    bool allIds = true;
    for (uint64_t o : objects) {
      std::string id = id_of(scene, o);
      allIds = allIds && !id.empty();
      joined += (joined.empty() ? "" : " ") + id;
    }
    // The same targets in the same order mean no change, so no session is begun. An object without
    // an id cannot be in the list yet and counts as a change.
    if (allIds && scene.find(elementId_)->attr("data-vxm-wrap-targets") == joined) return false;
  }
  if (session_) flushPending();
  beginSession("Make Text Wrap");
  IdAllocator ids(scene);
  if (textId.empty()) {
    textId = ids.next();
    session_->set_attr(elementId_, "id", textId);
  }
  std::string joined;
  for (uint64_t o : objects) {
    std::string id = id_of(scene, o);
    if (id.empty()) {
      id = ids.next();
      session_->set_attr(o, "id", id);
    }
    session_->set_attr(o, "data-vxm-wrap-text", textId);
    joined += (joined.empty() ? "" : " ") + id;
  }
  session_->set_attr(elementId_, "data-vxm-wrap-targets", joined);
  // Every new wrap sets the gap to 6, also when the text had another value before.
  session_->set_attr(elementId_, "data-vxm-wrap-offset", std::string("6"));
  relayoutArea();
  return true;
}

// Releases the given objects, or every target when nids is empty. Returns false before beginning a
// session if none of them is a current target.
bool TextEditor::releaseTextWrap(const std::vector<uint64_t>& nids) {
  if (!editable_ || !area_ || !areaMeasure_ || !scene_) return false;
  const Scene& scene = *scene_;
  const Node* el = element();
  if (!el || el->attr("data-vxm-wrap-targets").empty()) return false;
  std::vector<std::string> current = split_targets(el->attr("data-vxm-wrap-targets"));
  std::vector<std::string> released;
  if (nids.empty()) {
    released = current;
  } else {
    for (uint64_t n : nids) {
      std::string id = id_of(scene, n);
      if (!id.empty()) released.push_back(id);
    }
  }
  std::vector<std::string> kept;
  bool any = false;
  for (const std::string& id : current) {
    if (std::find(released.begin(), released.end(), id) != released.end()) {
      any = true;
    } else {
      kept.push_back(id);
    }
  }
  if (!any) return false;
  if (session_) flushPending();
  beginSession("Release Text Wrap");
  for (const std::string& id : released) {
    uint64_t o = resolve_id_ref(scene, id);
    const Node* on = o ? scene.find(o) : nullptr;
    // Testing for the attribute first avoids an edit on objects that carry no back reference.
    if (on && on->has_attr("data-vxm-wrap-text")) session_->set_attr(o, "data-vxm-wrap-text", std::nullopt);
  }
  // With the last target gone the gap goes too. Otherwise it stays and the list is rebuilt in its
  // old order: "a b c" without b becomes "a c".
  if (kept.empty()) {
    session_->set_attr(elementId_, "data-vxm-wrap-targets", std::nullopt);
    session_->set_attr(elementId_, "data-vxm-wrap-offset", std::nullopt);
  } else {
    std::string joined;
    for (const std::string& id : kept) joined += (joined.empty() ? "" : " ") + id;
    session_->set_attr(elementId_, "data-vxm-wrap-targets", joined);
  }
  relayoutArea();
  return true;
}

// Lays the area out again within the caller's transaction. It refuses while the editor has a
// session of its own, and a refusal leaves tx untouched.
bool TextEditor::reflowAreaInto(Transaction& tx) {
  if (!editable_ || !area_ || !areaMeasure_ || session_ || !element()) return false;
  // The frame is set again at its current rectangle, which keeps its frame
  // shape in step, and the lines are laid out around the wrap afresh.
  const AreaFrame r = areaRectOf(elementId_);
  // The transaction is lent to session_ so that the edits of setAreaRect land in it, and is moved
  // back afterwards. The reset is needed because an optional still holds a value after its content
  // is moved out.
  session_.emplace(std::move(tx));
  setAreaRect(r.x, r.y, r.w, r.h);
  tx = std::move(*session_);
  session_.reset();
  areaMemoTrusted_ = false;
  return true;
}

// An empty measure function removes the hook, since a reflow cannot run without one.
void install_area_wrap_reflow(std::function<double(const std::string&, const AreaFont&)> measure) {
  if (!measure) {
    set_wrap_reflow_hook({});
    return;
  }
  // measure is captured by value because the hook outlives this call. Each run uses a temporary
  // editor on the given text.
  set_wrap_reflow_hook([measure](Scene& scene, Transaction& tx, uint64_t nid) {
    TextEditor ed(&scene, nid);
    ed.setAreaMeasure(measure);
    return ed.reflowAreaInto(tx);
  });
}

}  // namespace svgscene
