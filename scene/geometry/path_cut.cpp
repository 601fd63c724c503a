/*
 * Rewrites elements of a scene as path elements, either with their segments subdivided or cut into
 * one or two pieces. Both commands take the d text of a path, or the outline text of another
 * shape, pass it to a text-level splitter and put the result back inside a single transaction.
 * Paths are edited in place and keep their nid, while shapes give way to a new node. Subdividing
 * skips what it cannot handle and carries on; cutting gives up as a whole.
 */
#include "scene/geometry/path_cut.h"

#include "scene/core/scene.h"
#include "scene/geometry/attr_util.h"
#include "scene/geometry/explicit_segments.h"
#include "scene/geometry/scissor.h"
#include "scene/geometry/shape_text.h"

namespace svgscene {

namespace {

// A path element standing for the shape: its attributes but the geometry
// ones (by exact name), an id (its own or a fresh one) and d.
Node shape_replacement(const Node& el, const std::string& d, const IdSource& make_id) {
  Node path;
  path.kind = NodeKind::Element;
  path.name = "path";
  path.tag = tag_of("path");
  path.selfClosing = true;
  path.tail = "/>";
  bool has_id = false;
  for (const Attr& a : el.attrs) {
    // Only unprefixed names are tested, so an attribute such as foo:width is carried over.
    // Geometry left on the new element would describe the old shape beside its d.
    if (a.name.find(':') == std::string::npos && is_geometry_attr(a.name)) continue;
    has_id = has_id || local_name(a.name) == "id";
    path.attrs.push_back(a);
  }
  if (!has_id) path.attrs.push_back(make_attr("id", make_id()));
  path.attrs.push_back(make_attr("d", d));
  return path;
}

// A detached copy of base to insert as a new piece with the given d.
Node piece_of(const Node& base, const std::string& d) {
  // Base may still be in the scene or be copied twice, so the copy drops its node ids and the nid
  // attribute. The id attribute stays, and a caller that inserts a second piece must replace it.
  Node copy = base;
  vxm_clear_node_ids(copy);
  erase_attr(copy, "data-vxm-nid");
  put_attr(copy, "d", d);
  return copy;
}

}  // namespace

PathCommandResult subdivide_selection(Scene& scene, const std::vector<uint64_t>& nids, const IdSource& make_id) {
  PathCommandResult r;
  const std::vector<uint64_t> order = sort_in_document_order(scene, nids);
  Transaction tx = scene.begin("Subdivide", false);
  std::vector<uint64_t> out;
  out.reserve(order.size());
  for (uint64_t nid : order) {
    const Node* node = scene.find(nid);
    // Nids that cannot be changed still go into out, here and below, so they keep their place in
    // the selection.
    if (!node || !node->is_element()) {
      out.push_back(nid);
      continue;
    }
    if (node->tag == kTagPath) {
      std::string d = subdivide_path(node->attr("d"));
      if (!d.empty()) {
        tx.set_attr(nid, "d", std::move(d));
        ++r.changed;
      }
      out.push_back(nid);
      continue;
    }
    const std::string outline = shape_to_d(*node);
    const std::string d = outline.empty() ? std::string() : subdivide_path(outline);
    uint64_t parent = 0;
    size_t index = 0;
    // The parent and index are not used further; the lookup only makes sure the shape has a place
    // in the tree where a replacement can go.
    if (d.empty() || !scene.find_parent_and_index(nid, parent, index)) {
      out.push_back(nid);
      continue;
    }
    const uint64_t fresh = tx.replace_node(nid, shape_replacement(*node, d, make_id));
    if (fresh == 0) {
      out.push_back(nid);
      continue;
    }
    out.push_back(fresh);
    ++r.changed;
  }
  r.applied = end_command(scene, tx, out, r.changed > 0, r.nids);
  return r;
}

CutPathResult cut_path_at(Scene& scene, uint64_t nid, uint32_t segment, const IdSource& make_id, double t,
                          double zoom) {
  CutPathResult r;
  const Node* node = scene.find(nid);
  if (!node) return r;
  const bool is_path = node->is_element() && node->tag == kTagPath;
  const std::string text = is_path ? node->attr("d") : shape_to_d(*node);
  if (text.empty()) return r;
  // A segment such as 3000000000 does not fit an int, so it is passed on as -1 rather than as a
  // wrapped number.
  const int seg = segment > static_cast<uint32_t>(INT32_MAX) ? -1 : static_cast<int>(segment);
  const PathSplit split = split_path_at(text, seg, t, zoom);
  uint64_t parent = 0;
  size_t index = 0;
  // The last refusal before the transaction begins, so none of the early returns has anything to
  // roll back.
  if (!split.ok || !scene.find_parent_and_index(nid, parent, index)) return r;
  // Copied before any edit, because the second piece is still built from it after the original has
  // been rewritten or removed.
  Node base = *node;
  if (!is_path) make_path_element(base);
  Transaction tx = scene.begin("Cut path", false);
  uint64_t first = nid;
  if (is_path) {
    tx.set_attr(nid, "d", split.first);
  } else {
    // Inserting before removing keeps the numbering simple: with the shape at index 2, the piece
    // takes 2 and the shape moves to 3, then goes away, leaving 3 free for the second piece.
    first = tx.insert_node(parent, index, piece_of(base, split.first));
    if (first == 0) {
      scene.rollback(tx);
      return r;
    }
    tx.remove_node(nid);
  }
  std::vector<uint64_t> selection{first};
  if (!split.second.empty()) {
    Node second = piece_of(base, split.second);
    put_attr(second, "id", make_id());
    const uint64_t second_nid = tx.insert_node(parent, index + 1, std::move(second));
    if (second_nid == 0) {
      // Rolling back also undoes the change already made for the first piece, so the result can
      // stay at applied false.
      scene.rollback(tx);
      return r;
    }
    // The flag changes only the selection order; in the document the second piece follows the
    // first either way.
    selection = split.rest ? std::vector<uint64_t>{second_nid, first} : std::vector<uint64_t>{first, second_nid};
    r.second_nid = second_nid;
  }
  tx.set_selection_after(selection);
  scene.commit(tx);
  r.applied = true;
  r.nids = std::move(selection);
  return r;
}

}  // namespace svgscene
