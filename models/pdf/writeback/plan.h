// The write-back plan: what one scene commit did to the PDF objects of the
// projected scene, as a list of content edits, or one refusal for the whole
// commit.
//
// The plan compares the scene mirror (the scene as the last projection left
// it) with a mirror of the scene after the commit, node by node for the ids
// the commit touched; it needs no knowledge of the individual scene edits.
// Refusal texts name the rule and the object or attribute; texts for broken
// invariants begin with "internal: ". Nothing here changes the scene or the
// PDF, and nothing throws on bad attribute values (they refuse).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "models/pdf/writeback/transform.h"
#include "pdf/colour/color_spec.h"
#include "pdf/edit/path_geometry.h"

namespace svgscene {
class Scene;
struct Node;
}  // namespace svgscene

namespace pdfp {

// One element of the scene as the mirror records it.
struct MirrorEntry {
  std::string object_id;  // data-pdf-oid, "" when absent
  // Local name -> value ("se:fill-space" is "fill-space", "xlink:href"
  // "href"); a later attribute of the same local name wins. A "data:" href
  // is recorded as "data:#<length>:<hash>" so big pictures stay small here.
  std::map<std::string, std::string> attrs;
  uint64_t parent = 0;
  size_t element_index = 0;  // among the parent's element children

  const std::string& attr(const std::string& name) const;
  bool has(const std::string& name) const { return attrs.count(name) != 0; }
};
using SceneMirror = std::unordered_map<uint64_t, MirrorEntry>;

// Every element below `root` (root itself excluded), depth first.
SceneMirror build_mirror(const svgscene::Node& root);
// Enters `node` (the element at `element_index` among the element children
// of `parent`) and everything below it, replacing entries of the same ids.
void mirror_subtree(SceneMirror& mirror, uint64_t parent, size_t element_index, const svgscene::Node& node);
// Page groups with a readable "p<N>" page and six matrix numbers.
PageMatrices read_page_matrices(const svgscene::Node& root);
// One page group's page and matrix; false when either is unreadable.
bool read_page_matrix(const svgscene::Node& group, int32_t& page, Affine& matrix);

// "p<page>/<index>", digits only; anything else (objects of inlined forms
// such as p2/f31_0/0, baked annotations such as p3/a2) is not addressable.
bool parse_object_id(std::string_view text, int32_t& page, int32_t& index);

// Elements whose class is exactly "vxm-pdf-page", in document order, never
// looking inside a page group for more.
std::vector<const svgscene::Node*> collect_page_groups(const svgscene::Node& node);
// Every element below the node with a non-empty data-pdf-oid, pre-order.
std::vector<const svgscene::Node*> collect_object_nodes(const svgscene::Node& node);

enum class WriteBackEditKind : int32_t {
  Transform = 0,
  Delete = 1,
  Duplicate = 2,
  Reorder = 3,
  FillPaint = 4,
  StrokePaint = 5,
  StrokeWidth = 6,
  Path = 7,
  FillAlpha = 8,
  StrokeAlpha = 9,
  PlaceImage = 10,
  PlaceVector = 11,
};

struct WriteBackEdit {
  WriteBackEditKind kind = WriteBackEditKind::Transform;
  int32_t page = 0;
  std::string object_id;  // "" for placements
  // A transform's PDF-space matrix, or the extra matrix of a duplicate.
  Affine matrix = kAffineIdentity;
  bool matrix_set = false;  // duplicates: apply `matrix` to the copy
  std::string anchor_id;    // reorders: the neighbour placed against
  uint8_t anchor_place = 1; // 1 directly after (above) the anchor, 0 directly before
  double sort_key = 0;
  colr::ColorSpec paint = [] {
    colr::ColorSpec c;
    c.kind = colr::ColorKind::DeviceRGB;
    return c;
  }();
  double stroke_width = 0;
  double alpha = 1;
  pdfw::PathGeometry geometry;  // PDF user space
  std::string payload;          // placements: decoded image or PDF bytes
  std::array<double, 4> rect{0, 0, 0, 0};  // placements: x y width height in PDF user space
};

struct WriteBackPlan {
  bool accepted = false;
  std::string reason;
  std::vector<WriteBackEdit> edits;
};

// What a plan reads: the scene now, the mirror and page matrices of the last
// projection. Nothing of them is changed.
struct PlanInputs {
  const svgscene::Scene& scene;
  const SceneMirror& stored;
  const PageMatrices& pages;
};

WriteBackPlan build_plan(const PlanInputs& in, const std::set<uint64_t>& touched);

// ---- Attribute rules (paint, alpha, width, path data, placed pictures) ----

// Numbers separated by white space or commas; false on an empty list, a
// piece that is not a number, or a non-finite number.
bool parse_number_list(std::string_view text, std::vector<double>& out);
// "<DeviceGray|DeviceRGB|DeviceCMYK> c..." with that space's component count.
bool parse_alternate(std::string_view text, colr::ColorSpec& out);
// Path data of the projection dialect (absolute M, L, C, Z) in node
// coordinates; false on anything else.
bool parse_dialect_path(std::string_view text, pdfw::PathGeometry& out);
// Standard alphabet; blanks skipped anywhere; the first "=" ends the data,
// after which only blanks and "=" may follow; leftover bits are dropped.
bool decode_base64_strict(std::string_view text, std::string& out);

// The edits of one kept object whose attributes changed. `changed` is
// ordered by name; `object_index` gives the sort key. False with `reason`.
bool plan_attribute_edits(const std::string& id, int32_t page, int32_t object_index,
                          std::set<std::string> changed, const MirrorEntry& before, const MirrorEntry& after,
                          const PageMatrices& pages, std::vector<WriteBackEdit>& edits, std::string& reason);

// A created node without an object id: a picture placed on a page group.
bool plan_placement(const svgscene::Scene& scene, uint64_t nid, const PageMatrices& pages,
                    std::vector<WriteBackEdit>& edits, std::string& reason);

}  // namespace pdfp
