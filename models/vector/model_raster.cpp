// The rasterize plan, replacing a selection by its picture, and image links.
#include <algorithm>
#include <cmath>
#include <utility>
#include <nlohmann/json.hpp>
#include <unordered_set>

#include "models/vector/extents.h"
#include "models/vector/model_helpers.h"
#include "models/vector/model_internal.h"
#include "models/vector/nid_book.h"
#include "models/vector/skia_model.h"
#include "scene/core/id_allocator.h"
#include "scene/core/node_batch.h"
#include "scene/core/scene.h"
#include "scene/core/writer.h"
#include "scene/geometry/attr_util.h"
#include "scene/geometry/numfmt.h"

using nlohmann::json;
using svgscene::fmt_g;
using svgscene::Node;

namespace {

constexpr std::string_view kSvgNamespace = "http://www.w3.org/2000/svg";
constexpr std::string_view kXlinkNamespace = "http://www.w3.org/1999/xlink";
// How far up from each selected element the plan keeps the elements that
// lead to it.
constexpr int kMaxPlanAncestors = 256;

// Definitions, styles and symbols stay because kept artwork can refer to them from elsewhere in
// the tree. The test uses the local name, and a match is copied with its whole subtree.
bool kept_anyway(const Node& n) {
  const std::string_view name = svgscene::local_name(n.name);
  return name == "defs" || name == "desc" || name == "style" || name == "title" || name == "symbol" ||
         name == "metadata";
}

// A copy of the element without children: name, attributes and tags.
Node shallow_copy(const Node& n) {
  Node c;
  c.kind = n.kind;
  c.raw = n.raw;
  c.tag = n.tag;
  c.name = n.name;
  c.endTag = n.endTag;
  c.selfClosing = n.selfClosing;
  c.attrs = n.attrs;
  c.tail = n.tail;
  // The nid is carried over because pruned_copy pairs copies with their sources by it, and
  // masterRasterizePlan finds the copied svg root by it.
  c.nid = n.nid;
  return c;
}

// The copy of `top` pruned to the kept elements, their ancestors and what
// every document keeps, built without copying what is dropped.
Node pruned_copy(const Node& top, const std::unordered_set<uint64_t>& keep,
                 const std::unordered_set<uint64_t>& ancestors) {
  Node out = shallow_copy(top);
  // Each work item pairs a source element with its still childless copy. An explicit stack stands
  // in for recursion, so nesting depth costs no call stack.
  std::vector<std::pair<const Node*, Node*>> work{{&top, &out}};
  while (!work.empty()) {
    auto [src, dst] = work.back();
    work.pop_back();
    for (const Node& c : src->children) {
      // Text and comments, selected elements and shared definitions are copied whole; an element
      // that is only an ancestor comes as a bare shell. Being selected wins over being an
      // ancestor: if a group and one of its children are both selected, the group keeps all its
      // children.
      if (!c.is_element() || keep.count(c.nid) || kept_anyway(c)) {
        dst->children.push_back(c);
      } else if (ancestors.count(c.nid)) {
        dst->children.push_back(shallow_copy(c));
      }
    }
    // Ancestors are descended into once their place in dst is fixed.
    for (Node& c : dst->children)
      if (c.is_element() && c.children.empty() && ancestors.count(c.nid) && !keep.count(c.nid))
        for (const Node& s : src->children)
          if (s.nid == c.nid) {
            // The pointer goes into dst's child list, which no longer grows for this parent, so it
            // stays valid until the item is popped.
            work.push_back({&s, &c});
            break;
          }
  }
  return out;
}

}  // namespace

// Builds a standalone SVG text showing just the selection, plus the box it covers. It works on a
// pruned copy and opens no transaction, so the drawing and its undo history are untouched. A null
// result means there is nothing to draw or the box is unusable. The four numbers returned are of
// the kind masterReplaceSelectionWithImage takes to place the finished picture.
json VXMSkiaModel::masterRasterizePlan(const VXMStrings& nids) {
  if (!_master) return nullptr;
  return vxm_guarded<json>(nullptr, [&]() -> json {
    const std::vector<uint64_t> list = resolve(nids);
    if (list.empty()) return nullptr;
    const Node* root = std::as_const(*_master).svg_root();
    svgscene::Rect region;
    for (uint64_t nid : list)
      if (const Node* n = std::as_const(*_master).find(nid)) region.add_rect(vxm_ink_box(*_master, *n));
    // When the selection has no ink box, the page size serves as the region, with 612 by 792 as
    // the defaults for width and height. The negated comparisons also turn away NaN.
    if (region.empty()) {
      if (!root) return nullptr;
      const double w = root->attr_num("width", 612), h = root->attr_num("height", 792);
      if (!(w > 0) || !(h > 0)) return nullptr;
      region = {0, 0, w, h};
    }
    // Infinite or NaN edges would end up as text in width, height and viewBox, so they are refused
    // before any arithmetic uses them.
    for (double v : {region.xmin, region.ymin, region.xmax, region.ymax})
      if (!std::isfinite(v)) return nullptr;
    // One unit of margin goes on each side, then the size is rounded up to whole units. A region
    // from (10, 20) to (50, 40.5) gives width ceil(42) = 42, height ceil(22.5) = 23 and origin (9,
    // 19); what rounding adds falls on the right and bottom.
    const double width = std::ceil(region.width() + 2), height = std::ceil(region.height() + 2);
    // The root is tested here for the case where the region came from ink boxes; the page-size
    // branch has tested it already.
    if (width < 1 || height < 1 || !root) return nullptr;
    const double x = region.xmin - 1, y = region.ymin - 1;

    const std::unordered_set<uint64_t> keep(list.begin(), list.end());
    std::unordered_set<uint64_t> ancestors;
    for (uint64_t nid : list) {
      uint64_t cur = nid, parent = 0;
      size_t index = 0;
      for (int level = 0; level < kMaxPlanAncestors && _master->find_parent_and_index(cur, parent, index); ++level) {
        // A parent already in the set was reached by an earlier walk that went on upwards from it,
        // so this one can stop. Of three selected siblings, the first climbs the tree and the
        // other two end after one step.
        if (!ancestors.insert(parent).second) break;
        cur = parent;
      }
    }
    Node doc = shallow_copy(std::as_const(*_master).root());
    // The root is recognised by address, so this must compare against the live children and not
    // copies. Other top-level nodes, such as comments beside the root, are copied unchanged.
    for (const Node& c : std::as_const(*_master).root().children)
      doc.children.push_back(&c == root ? pruned_copy(c, keep, ancestors) : c);
    Node* svg = nullptr;
    for (Node& c : doc.children)
      if (c.nid == root->nid) svg = &c;
    // The copy has a different address from the original, hence the search by nid just above.
    // Without a copied root there is nowhere to put the new size.
    if (!svg) return nullptr;
    svgscene::put_attr(*svg, "width", fmt_g(width));
    svgscene::put_attr(*svg, "height", fmt_g(height));
    svgscene::put_attr(*svg, "viewBox", fmt_g(x) + " " + fmt_g(y) + " " + fmt_g(width) + " " + fmt_g(height));
    // The viewBox now sets the origin, and a style on the root could override the width and height
    // just written.
    for (const char* name : {"x", "y", "style"}) svgscene::erase_attr(*svg, name);
    // Kept images may use xlink:href, and an undeclared prefix would make the text malformed XML.
    if (!std::any_of(svg->attrs.begin(), svg->attrs.end(),
                     [](const svgscene::Attr& a) { return a.name == "xmlns:xlink"; }))
      svg->attrs.push_back(svgscene::make_attr("xmlns:xlink", kXlinkNamespace));
    if (svg->attr("xmlns").empty()) svgscene::put_attr(*svg, "xmlns", kSvgNamespace);
    std::string text = svgscene::serialize(doc);
    if (text.empty()) return nullptr;
    return json{{"svg", std::move(text)}, {"x", x}, {"y", y}, {"width", width}, {"height", height}};
  });
}

// Puts the picture where the topmost selected element stands and removes the whole selection in
// the same transaction, so a single undo restores the original elements. Returns the new image's
// nid text, or an empty list when nothing was replaced.
VXMStrings VXMSkiaModel::masterReplaceSelectionWithImage(const VXMStrings& nids, const VXMOptString& href, double x,
                                                         double y, double width, double height) {
  if (!_master || !href || href->empty() || !(width > 0) || !(height > 0)) return {};
  return vxm_guarded<VXMStrings>({}, [&]() -> VXMStrings {
    const std::vector<uint64_t> list = resolve(nids);
    if (list.empty()) return {};
    // The element painted last stands highest in document order.
    std::vector<size_t> best_path;
    // Zero means no element has been chosen yet; nids in use are never zero in this code's checks.
    uint64_t top = 0;
    for (uint64_t nid : list) {
      std::vector<size_t> path;
      uint64_t cur = nid, parent = 0;
      size_t index = 0;
      // Collects child indexes from the element up to the top. Reversed, they read from the top
      // down, so comparing two paths number by number gives document order: {0, 3} beats {0, 2, 1}
      // at the second number, and {0, 2, 5} beats its own ancestor {0, 2}.
      while (_master->find_parent_and_index(cur, parent, index)) {
        path.push_back(index);
        cur = parent;
      }
      std::reverse(path.begin(), path.end());
      if (top == 0 || path > best_path) {
        best_path = std::move(path);
        top = nid;
      }
    }
    uint64_t parent = 0;
    size_t index = 0;
    if (!_master->find_parent_and_index(top, parent, index)) return {};
    svgscene::IdAllocator& ids = _nids->ids();
    // With preserveAspectRatio "none" the picture is stretched to exactly the given box, so a
    // bitmap whose pixel size was rounded still covers it.
    Node image = svgscene::make_empty_element(
        "image", {{"x", fmt_g(x)},
                  {"y", fmt_g(y)},
                  {"width", fmt_g(width)},
                  {"height", fmt_g(height)},
                  {"id", ids.next()},
                  {"preserveAspectRatio", "none"}});
    // The picture's data URI runs to megabytes: it is copied once, into
    // the attribute itself.
    image.attrs.push_back(svgscene::make_attr("xlink:href", *href));
    // An open preview is rolled back before the transaction begins, so its temporary values do not
    // become part of this undo step.
    dropPreview();
    svgscene::Transaction tx = _master->begin("Rasterize");
    // The image names its picture with the xlink prefix: make sure the
    // document declares it, or the saved file is not well-formed XML.
    if (const Node* root = std::as_const(*_master).svg_root();
        root && !std::any_of(root->attrs.begin(), root->attrs.end(),
                             [](const svgscene::Attr& a) { return a.name == "xmlns:xlink"; }))
      tx.set_attr(root->nid, "xmlns:xlink", std::string(kXlinkNamespace));
    // The insertion comes before the removals, while parent and index still describe the tree.
    // Removing earlier siblings afterwards shifts the image along with its neighbours but keeps
    // its place in the stacking.
    const uint64_t inserted = tx.insert_node(parent, index, std::move(image));
    {
      // The inner block ends the batch before the transaction is used again for the selection and
      // the commit.
      svgscene::NodeBatch batch(tx);
      for (uint64_t nid : list) batch.remove_node(nid);
    }
    tx.set_selection_after({inserted});
    // A failed insertion must not leave the selection deleted, so the removals are rolled back
    // too. The is_open test covers a commit attempt that has already closed the transaction.
    if (inserted == 0 || !vxm_commit_if_changed(*_master, tx)) {
      if (tx.is_open()) _master->rollback(tx);
      return {};
    }
    const std::string text = textFor(inserted);
    return text.empty() ? VXMStrings{} : VXMStrings{text};
  });
}

// Common frame of the three image link operations: find the element by its id attribute, drop the
// preview, run the edit in one labelled transaction and commit if something changed. It uses
// _master without testing it, so callers must do that first, and they also supply the vxm_guarded
// wrapper.
bool VXMSkiaModel::imageLinkStep(const VXMOptString& elementId, const std::string& label,
                                 const std::function<void(svgscene::Transaction&, const Node&)>& edit) {
  if (!elementId || elementId->empty()) return false;
  const Node* el = svgscene::find_by_id(std::as_const(*_master).root(), *elementId);
  if (!el) return false;
  dropPreview();
  svgscene::Transaction tx = _master->begin(label);
  edit(tx, *el);
  return vxm_commit_if_changed(*_master, tx);
}

// Embedding only forgets the link: nullopt removes both link attributes, while the picture already
// held in the image's href stays as it is.
bool VXMSkiaModel::masterEmbedImageWithElementId(const VXMOptString& elementId) {
  if (!_master) return false;
  return vxm_guarded(false, [&] {
    return imageLinkStep(elementId, "Embed Image", [](svgscene::Transaction& tx, const Node& el) {
      tx.set_attr(el.nid, "se:link-href", std::nullopt);
      tx.set_attr(el.nid, "se:link-name", std::nullopt);
    });
  });
}

// Swaps the displayed picture and updates the link data around it. The writes to se:orig-href run
// in a fixed order, stash, remove, explicit value, and the last one wins: with restore set and
// orig "a.png", the attribute ends as "a.png".
bool VXMSkiaModel::masterUpdateImageWithElementId(const VXMOptString& elementId, const VXMOptString& href,
                                                  const VXMOptString& link, const VXMOptString& name, bool proxy,
                                                  bool restore, const VXMOptString& orig,
                                                  std::optional<bool> preview) {
  if (!_master || !href || href->empty()) return false;
  return vxm_guarded(false, [&] {
    return imageLinkStep(elementId, "Update Link", [&](svgscene::Transaction& tx, const Node& el) {
      const uint64_t nid = el.nid;
      if (proxy && el.attr("orig-href").empty()) {
        std::string current;
        for (const char* qname : {"xlink:href", "href"})
          for (const svgscene::Attr& a : el.attrs)
            if (current.empty() && a.name == qname) current = a.value;
        if (!current.empty()) tx.set_attr(nid, "se:orig-href", current);
      }
      if (restore) tx.set_attr(nid, "se:orig-href", std::nullopt);
      if (orig && !orig->empty()) tx.set_attr(nid, "se:orig-href", *orig);
      tx.set_attr(nid, "xlink:href", *href);
      // An absent or empty link or name leaves the stored one alone; clearing them is the job of
      // masterEmbedImageWithElementId.
      if (link && !link->empty()) tx.set_attr(nid, "se:link-href", *link);
      if (name && !name->empty()) tx.set_attr(nid, "se:link-name", *name);
      // Three cases: no value leaves the mark untouched, true writes "1", and false removes the
      // attribute instead of writing "0".
      if (preview) tx.set_attr(nid, "se:preview-scaled", *preview ? std::optional<std::string>("1") : std::nullopt);
    });
  });
}

// Records where the picture now lives outside the drawing. The link is required and the name
// optional; the href is not changed here, and no picture data is written out.
bool VXMSkiaModel::masterExtractImageWithElementId(const VXMOptString& elementId, const VXMOptString& link,
                                                   const VXMOptString& name) {
  if (!_master || !link || link->empty()) return false;
  return vxm_guarded(false, [&] {
    return imageLinkStep(elementId, "Extract Image", [&](svgscene::Transaction& tx, const Node& el) {
      tx.set_attr(el.nid, "se:link-href", *link);
      if (name && !name->empty()) tx.set_attr(el.nid, "se:link-name", *name);
    });
  });
}
