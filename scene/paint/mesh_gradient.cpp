/*
 * Turns a mesh description into a "meshgradient" element, paints a selection with it, and later
 * reads or recolours it. Writing runs from mesh_corner_colors, which settles one colour per grid
 * corner, through build_mesh_element, which spreads those colours over the stops, to apply_mesh,
 * which makes its checks first and then inserts and references the result in one transaction.
 * Reading runs the other way: the paint attribute is resolved to the mesh, and walk_stops tells
 * its callback which side each stop stands for. Both directions number corners through
 * mesh_side_corners, so a change there affects the builder and the readers together. No state is
 * kept between calls.
 */
#include "scene/paint/mesh_gradient.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "scene/core/attr_batch.h"
#include "scene/core/scene.h"
#include "scene/geometry/attr_util.h"
#include "scene/geometry/element_geometry.h"
#include "scene/geometry/numfmt.h"
#include "scene/geometry/path_measure.h"
#include "scene/paint/paint_text.h"
#include "scene/structure/symbols.h"

namespace svgscene {

namespace {

// Limits the grids built here; a mesh read back from a document reports the rows and columns it
// really has.
constexpr int32_t kMaxMeshSide = 20;

// Zero and negative counts become 1, which keeps the divisions by R and C in the grid loops
// defined.
int32_t clamp_count(int32_t n) { return std::clamp(n, 1, kMaxMeshSide); }

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trim_space(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

// The -1 for other characters lets callers test for a hex digit and take its value with the same
// function.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool all_hex(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return hex_value(c) >= 0; });
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

// Drops the fraction and keeps only the low eight bits, so callers clamp to 0..255 first. For
// example 171 gives "ab" (10 * 16 + 11).
std::string hex2(double v) {
  static const char* digits = "0123456789abcdef";
  const int n = int(v);
  return {digits[(n >> 4) & 15], digits[n & 15]};
}

// A stop as the reading rule sees it.
struct StopPlace {
  const Node* stop;
  int32_t i, j, k;
  int32_t side;        // k in the first row, k + 1 below
  bool gives_colour;   // the first occurrence of its start corner
};

// Visits the stops in document order. Positions count only children of the expected name, so other
// elements in between do not shift the numbering.
void walk_stops(const Node& mesh, const std::function<void(const StopPlace&)>& fn) {
  std::vector<const Node*> rows;
  child_elements_named(mesh, "meshrow", rows);
  for (size_t i = 0; i < rows.size(); ++i) {
    std::vector<const Node*> patches;
    child_elements_named(*rows[i], "meshpatch", patches);
    for (size_t j = 0; j < patches.size(); ++j) {
      std::vector<const Node*> stops;
      child_elements_named(*patches[j], "stop", stops);
      for (size_t k = 0; k < stops.size(); ++k) {
        // Below the first row the top side belongs to the patch above and has no stop, so k = 0
        // there means side 1. A first stop repeats a corner that an earlier patch gave, except in
        // the very first patch: in patch (0, 1) it starts at corner (0, 1), which side 1 of patch
        // (0, 0) started at already.
        const int32_t side = int32_t(i == 0 ? k : k + 1);
        fn({stops[k], int32_t(i), int32_t(j), int32_t(k), side, k > 0 || (i == 0 && j == 0)});
      }
    }
  }
}

// The mesh painting the element's paint attribute, or null.
const Node* mesh_of(const Scene& scene, const Node& el, PaintTarget target) {
  const Node* m = resolve_paint_ref(scene.root(), el.attr(paint_target_name(target)));
  return m && m->is_element() && local_name(m->name) == "meshgradient" ? m : nullptr;
}

}  // namespace

// Goes clockwise, so the end of a side is the start of the next. Side 2 of patch (0, 1) runs from
// corner (1, 2) to corner (1, 1).
std::pair<std::pair<int32_t, int32_t>, std::pair<int32_t, int32_t>> mesh_side_corners(int32_t side, int32_t i,
                                                                                       int32_t j) {
  switch (side) {
    case 0: return {{i, j}, {i, j + 1}};
    case 1: return {{i, j + 1}, {i + 1, j + 1}};
    case 2: return {{i + 1, j + 1}, {i + 1, j}};
    default: return {{i + 1, j}, {i, j}};
  }
}

std::string mesh_normalize_color(std::string_view text) {
  const std::string_view t = trim_space(text);
  if (t.size() == 4 && t[0] == '#' && all_hex(t.substr(1))) {
    std::string out = "#";
    // Doubles each digit: "#F0a" becomes "#ff00aa".
    for (char c : lower(t.substr(1))) out.append(2, c);
    return out;
  }
  if (t.size() == 7 && t[0] == '#' && all_hex(t.substr(1))) return lower(t);
  const std::string l = lower(t);
  const size_t open = l.find('(');
  // Whatever is not a digit only separates runs, and reading stops at ")" or after the third run,
  // so the alpha of an "rgba(" text is not read. "rgb(300, 0, 16)" gives "#ff0010".
  if (l.starts_with("rgb") && open != std::string::npos && open + 1 < l.size()) {
    double runs[3];
    int count = 0;
    for (size_t i = open + 1; i < l.size() && count < 3;) {
      const char c = l[i];
      if (c == ')') break;
      if (c >= '0' && c <= '9') {
        // The cap keeps a very long digit run from growing without bound; whatever exceeds 255
        // ends as 255 below.
        double v = 0;
        while (i < l.size() && l[i] >= '0' && l[i] <= '9') v = std::min(v * 10 + (l[i++] - '0'), 1e6);
        runs[count++] = v;
      } else {
        ++i;
      }
    }
    if (count == 3) {
      std::string out = "#";
      for (double v : runs) out += hex2(std::min(v, 255.0));
      return out;
    }
  }
  // Text that matched no form comes back in its own letter case, not from the lowered copy.
  return t.empty() ? std::string("#000000") : std::string(t);
}

RGB mesh_parse_hex(std::string_view text) {
  const std::string n = mesh_normalize_color(text);
  double channels[3] = {0, 0, 0};
  for (int c = 0; c < 3; ++c) {
    const size_t at = size_t(1 + 2 * c);
    double v = 0;
    // Channel c starts at character 1 + 2c; the size test comes before the access, so short text
    // leaves the channel at what was read so far. "#40c4ff" gives 64, 196, 255.
    for (size_t i = at; i < at + 2 && i < n.size() && hex_value(n[i]) >= 0; ++i) v = v * 16 + hex_value(n[i]);
    channels[c] = v;
  }
  return {channels[0], channels[1], channels[2]};
}

bool mesh_seed_readable(std::string_view seed) { return !seed.empty() && mesh_normalize_color(seed).size() >= 5; }

std::string mesh_hex_color(const RGB& color) {
  std::string out = "#";
  for (double v : {color.r, color.g, color.b}) {
    // NaN is replaced before the clamp because std::clamp would let it through, and converting it
    // to int is undefined. 127.5 rounds to 128 and is written "80".
    double r = std::isnan(v) ? 0 : std::floor(v) + (v - std::floor(v) >= 0.5 ? 1 : 0);
    out += hex2(std::clamp(r, 0.0, 255.0));
  }
  return out;
}

MeshColorGrid mesh_corner_colors(const MeshSpec& spec) {
  const int32_t R = clamp_count(spec.rows), C = clamp_count(spec.cols);
  MeshColorGrid grid(size_t(R + 1), std::vector<MeshColor>(size_t(C + 1)));
  // The given grid is used only when it has at least R + 1 rows of at least C + 1 entries; surplus
  // entries are ignored, and a single short row sends the whole mesh to the palette. R and C are
  // the clamped counts.
  bool covered = spec.colors.size() > size_t(R);
  for (const auto& row : spec.colors) covered = covered && row.size() > size_t(C);
  if (covered) {
    for (int32_t r = 0; r <= R; ++r)
      for (int32_t c = 0; c <= C; ++c) {
        const MeshColor& given = spec.colors[size_t(r)][size_t(c)];
        std::string text = given.color;
        // An entry with empty text takes the seed, or grey without one, but keeps its own opacity.
        if (text.empty()) text = spec.seed.empty() ? std::string("#808080") : spec.seed;
        grid[size_t(r)][size_t(c)] = {mesh_normalize_color(text), given.opacity};
      }
    return grid;
  }
  std::string corners[4] = {"#ff5252", "#ffd740", "#40c4ff", "#69f0ae"};  // TL, TR, BL, BR
  if (mesh_seed_readable(spec.seed)) {
    const RGB s = mesh_parse_hex(spec.seed);
    // Moves each channel the fraction k of its way to 255: 100 with k = 0.35 gives 154.25, written
    // as 154.
    auto toward_white = [&](double k) {
      return mesh_hex_color({s.r + (255 - s.r) * k, s.g + (255 - s.g) * k, s.b + (255 - s.b) * k});
    };
    auto darker = [&](double k) { return mesh_hex_color({s.r * k, s.g * k, s.b * k}); };
    corners[0] = toward_white(0.35);
    corners[1] = toward_white(0.1);
    corners[2] = darker(0.9);
    corners[3] = darker(0.65);
  }
  // The palette is parsed back from its hex text, so interpolation starts from the rounded
  // channels that the outer corners show.
  const RGB tl = mesh_parse_hex(corners[0]), tr = mesh_parse_hex(corners[1]), bl = mesh_parse_hex(corners[2]),
            br = mesh_parse_hex(corners[3]);
  auto mix = [](double a, double b, double t) { return a + (b - a) * t; };
  for (int32_t r = 0; r <= R; ++r)
    for (int32_t c = 0; c <= C; ++c) {
      // t runs down the rows and u along the columns, both from 0 to 1 inclusive, so the four
      // outer corners reproduce the palette exactly. With C = 4, column 1 has u = 0.25.
      const double t = double(r) / R, u = double(c) / C;
      const RGB top{mix(tl.r, tr.r, u), mix(tl.g, tr.g, u), mix(tl.b, tr.b, u)};
      const RGB bottom{mix(bl.r, br.r, u), mix(bl.g, br.g, u), mix(bl.b, br.b, u)};
      grid[size_t(r)][size_t(c)] = {mesh_hex_color({mix(top.r, bottom.r, t), mix(top.g, bottom.g, t),
                                                    mix(top.b, bottom.b, t)}),
                                    1.0};
    }
  return grid;
}

Node build_mesh_element(const MeshSpec& spec, const Rect& box) {
  const int32_t R = clamp_count(spec.rows), C = clamp_count(spec.cols);
  const MeshColorGrid colors = mesh_corner_colors(spec);
  const double x0 = box.xmin, y0 = box.ymin;
  // A box inverted on either axis counts as having no size on both, which puts every stop at its
  // origin instead of at negative offsets.
  const double w = box.xmin > box.xmax || box.ymin > box.ymax ? 0 : box.xmax - box.xmin;
  const double h = box.xmin > box.xmax || box.ymin > box.ymax ? 0 : box.ymax - box.ymin;
  Node mesh = make_element("meshgradient", {{"x", fmt_paint_num(x0)},
                                            {"y", fmt_paint_num(y0)},
                                            {"gradientUnits", spec.objectBoundingBox ? "objectBoundingBox"
                                                                                    : "userSpaceOnUse"},
                                            {"type", spec.type == "bicubic" ? "bicubic" : "bilinear"}});
  for (int32_t i = 0; i < R; ++i) {
    Node row = make_element("meshrow", {});
    for (int32_t j = 0; j < C; ++j) {
      Node patch = make_element("meshpatch", {});
      // A side shared with the patch above or to the left is left out. A 2 x 2 mesh therefore has
      // 4 and 3 stops in its first row, 3 and 2 in its second. The left side must stay last, since
      // walk_stops derives the side from the stop's position.
      std::vector<int32_t> sides;
      if (i == 0) sides = {0, 1, 2};
      else sides = {1, 2};
      if (j == 0) sides.push_back(3);
      for (int32_t side : sides) {
        const auto [from, to] = mesh_side_corners(side, i, j);
        const MeshColor& corner = colors[size_t(from.first)][size_t(from.second)];
        // The path goes to the end corner while the colour belongs to the start corner. Corners
        // are (row, column), so second scales x and first scales y: with x0 = 10, w = 100 and C =
        // 4, column 1 lies at x = 35.
        std::vector<std::pair<std::string, std::string>> attrs{
            {"path", "L " + fmt_paint_num(x0 + w * to.second / C) + " " + fmt_paint_num(y0 + h * to.first / R)},
            {"stop-color", corner.color}};
        if (corner.opacity != 1) attrs.emplace_back("stop-opacity", fmt_g(corner.opacity));
        patch.children.push_back(make_empty_element("stop", attrs));
      }
      row.children.push_back(std::move(patch));
    }
    mesh.children.push_back(std::move(row));
  }
  return mesh;
}

void child_elements_named(const Node& node, std::string_view local, std::vector<const Node*>& out) {
  for (const Node& c : node.children)
    if (c.is_element() && local_name(c.name) == local) out.push_back(&c);
}

// Callers pass the result straight to Scene::find and test the pointer, so a selection without
// elements needs no separate check.
uint64_t first_element_nid(const Scene& scene, const std::vector<uint64_t>& nids) {
  for (uint64_t n : nids)
    if (const Node* el = scene.find(n); el && el->is_element()) return n;
  return 0;
}

namespace {

std::string paint_ref_id(std::string_view paint) {
  const std::string_view t = trim_space(paint);
  if (!t.starts_with("url(")) return {};
  const size_t hash = t.find('#');
  if (hash == std::string_view::npos) return {};
  // The id ends at a closing parenthesis, quote or white space, or at the end of the text:
  // "url('#m1') red" gives "m1".
  size_t end = hash + 1;
  while (end < t.size() && t[end] != ')' && t[end] != '\'' && t[end] != '"' && !is_space(t[end])) ++end;
  return std::string(t.substr(hash + 1, end - hash - 1));
}

}  // namespace

const Node* resolve_paint_ref(const Node& root, std::string_view paint) {
  const std::string id = paint_ref_id(paint);
  return id.empty() ? nullptr : find_element_by_id(root, id);
}

// Follows the same text rule, but through a lookup the caller keeps, which suits resolving many
// paints against one tree.
const Node* resolve_paint_ref(IdLookup& ids, std::string_view paint) {
  const std::string id = paint_ref_id(paint);
  return id.empty() ? nullptr : ids.find(id);
}

MeshApplyResult apply_mesh(Scene& scene, const std::vector<uint64_t>& nids, PaintTarget target,
                           const MeshSpec& spec, const std::string& id) {
  MeshApplyResult r;
  const std::vector<uint64_t> sel = existing_elements(scene, nids);
  if (sel.empty()) {
    r.error = "empty selection";
    return r;
  }
  // The first element alone supplies the box and the seed; every element in sel gets the paint.
  const Node* shape = scene.find(first_element_nid(scene, nids));
  if (!shape) {
    r.error = "no element";
    return r;
  }
  const Rect box = path_bounds(node_path(*shape));
  // Written as a negated comparison so that NaN bounds are refused too. A horizontal line, with
  // zero height, also ends here.
  if (!(box.xmin < box.xmax && box.ymin < box.ymax)) {
    r.error = "no bbox";
    return r;
  }
  const char* prop = paint_target_name(target);
  MeshSpec s = spec;
  // With neither colours nor a seed, the palette is derived from the shape's present paint,
  // provided the attribute starts with "#"; otherwise the built-in palette applies.
  if (s.colors.empty() && s.seed.empty()) {
    const std::string& paint = shape->attr(prop);
    if (paint.starts_with("#")) s.seed = paint;
  }
  // The last thing taken from shape is above: it points into the tree that the insertion below
  // changes, so it must not be used after that.
  Node mesh = build_mesh_element(s, box);
  Transaction tx = scene.begin(paint_server_undo_label(target, "Gradient"));
  r.nid = insert_def(scene, tx, std::move(mesh), id);
  {
    // The braces end the batch's life before the commit, so it does not outlive the open
    // transaction it refers to.
    AttrBatch batch(tx);
    const std::string paint = "url(#" + id + ")";
    for (uint64_t n : sel) batch.set_attr(n, prop, paint);
  }
  tx.set_selection_after(sel);
  scene.commit(tx);
  r.ok = true;
  r.id = id;
  return r;
}

MeshInfo get_mesh(const Scene& scene, const std::vector<uint64_t>& nids, PaintTarget target) {
  MeshInfo info;
  info.target = int32_t(target);
  const Node* el = scene.find(first_element_nid(scene, nids));
  const Node* mesh = el ? mesh_of(scene, *el, target) : nullptr;
  // Early returns leave found false, with only the target filled in.
  if (!mesh) return info;
  std::vector<const Node*> rows, patches;
  child_elements_named(*mesh, "meshrow", rows);
  if (!rows.empty()) child_elements_named(*rows.front(), "meshpatch", patches);
  if (rows.empty() || patches.empty()) return info;
  info.rows = int32_t(rows.size());
  // The first row decides the column count; corners that a longer later row would add are dropped
  // in the walk below.
  info.cols = int32_t(patches.size());
  const std::string& type = mesh->attr("type");
  info.type = type.empty() ? "bilinear" : type;
  info.objectBoundingBox = trim_space(mesh->attr("gradientUnits")) == "objectBoundingBox";
  // Empty colour text marks a corner that no stop has given yet.
  info.colors.assign(size_t(info.rows + 1), std::vector<MeshColor>(size_t(info.cols + 1), MeshColor{"", 1.0}));
  walk_stops(*mesh, [&](const StopPlace& p) {
    if (!p.gives_colour) return;
    const auto corner = mesh_side_corners(p.side, p.i, p.j).first;
    if (corner.first > info.rows || corner.second > info.cols) return;
    const std::string& color = p.stop->attr("stop-color");
    MeshColor& out = info.colors[size_t(corner.first)][size_t(corner.second)];
    // A stop without a colour reads as black, which keeps it distinct from a corner without any
    // stop; that one becomes the default grey below.
    out.color = mesh_normalize_color(color.empty() ? std::string_view("#000000") : std::string_view(color));
    out.opacity = p.stop->attr_num("stop-opacity", 1);
  });
  for (auto& row : info.colors)
    for (MeshColor& c : row)
      if (c.color.empty()) c = MeshColor{};
  info.found = true;
  return info;
}

bool set_mesh_corner(Scene& scene, const std::vector<uint64_t>& nids, PaintTarget target, int32_t row, int32_t col,
                     const std::string& css, std::optional<double> opacity) {
  const Node* el = scene.find(first_element_nid(scene, nids));
  const Node* mesh = el ? mesh_of(scene, *el, target) : nullptr;
  if (!mesh) return false;
  bool given = false;
  std::vector<uint64_t> carriers;  // every stop that starts at the corner
  // Collects nids before anything is written, so no node pointer is carried into the edit. In a
  // mesh of one row and two columns, corner (0, 1) has two carriers: side 1 of the first patch and
  // side 0 of the second.
  walk_stops(*mesh, [&](const StopPlace& p) {
    if (mesh_side_corners(p.side, p.i, p.j).first != std::make_pair(row, col)) return;
    given = given || p.gives_colour;
    carriers.push_back(p.stop->nid);
  });
  if (!given) return false;
  const std::string color = mesh_normalize_color(css);
  // Two levels of optional: an empty outer one leaves the opacity alone, an empty inner one
  // removes the attribute, and a value is written.
  std::optional<std::optional<std::string>> stop_opacity;
  if (opacity) {
    // NaN counts as fully opaque, since std::clamp would pass it on unchanged.
    const double o = std::isnan(*opacity) ? 1.0 : std::clamp(*opacity, 0.0, 1.0);
    stop_opacity = o == 1 ? std::optional<std::string>() : std::optional<std::string>(fmt_g(o));
  }
  Transaction tx = scene.begin("Mesh corner colour");
  for (uint64_t stop : carriers) {
    tx.set_attr(stop, "stop-color", color);
    if (stop_opacity) tx.set_attr(stop, "stop-opacity", *stop_opacity);
  }
  tx.set_selection_after(existing_elements(scene, nids));
  scene.commit(tx);
  return true;
}

}  // namespace svgscene
