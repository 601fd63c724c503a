#include "scene/geometry/element_geometry.h"

#include <atomic>
#include <algorithm>
#include <cstring>
#include <mutex>

#include "scene/core/scene.h"
#include "scene/geometry/attr_util.h"
#include "scene/geometry/path_boolean.h"
#include "scene/geometry/path_measure.h"
#include "scene/geometry/presentation.h"
#include "scene/geometry/shape_geometry.h"
#include "scene/geometry/transform.h"

namespace svgscene {

std::string_view geometry_text(const Node& n) {
  if (!n.is_element()) return {};
  switch (n.tag) {
    case kTagPath: return n.attr("d");
    case kTagPolyline:
    case kTagPolygon: return n.attr("points");
    default: return {};
  }
}

bool is_huge_geometry(const Node& n) { return geometry_text(n).size() > kHugeGeometryText; }

uint64_t text_fingerprint(std::string_view text) {
  // Four lanes of 8-byte words, each multiplied and folded, then mixed with
  // the length and the tail.
  constexpr uint64_t k0 = 0x9E3779B97F4A7C15ull, k1 = 0xC2B2AE3D27D4EB4Full, k2 = 0x165667B19E3779F9ull,
                     k3 = 0xD6E8FEB86659FD93ull;
  auto mix = [](uint64_t h, uint64_t w, uint64_t k) {
    h ^= w * k;
    h = (h << 31) | (h >> 33);
    return h * k0;
  };
  uint64_t a = k0, b = k1, c = k2, d = k3;
  const char* p = text.data();
  size_t n = text.size();
  uint64_t w[4];
  while (n >= 32) {
    std::memcpy(w, p, 32);
    a = mix(a, w[0], k1), b = mix(b, w[1], k2), c = mix(c, w[2], k3), d = mix(d, w[3], k0);
    p += 32, n -= 32;
  }
  uint64_t h = ((a << 1) | (a >> 63)) ^ ((b << 7) | (b >> 57)) ^ ((c << 12) | (c >> 52)) ^ ((d << 18) | (d >> 46));
  h = mix(h, uint64_t(text.size()), k3);
  while (n > 0) {
    uint64_t t = 0;
    const size_t take = n < 8 ? n : 8;
    std::memcpy(&t, p, take);
    h = mix(h, t, k2);
    p += take, n -= take;
  }
  h ^= h >> 33;
  h *= k1;
  h ^= h >> 29;
  h *= k2;
  return h ^ (h >> 32);
}

namespace {

// The boxes of huge geometry by the digest and length of its text, the most
// recently read last.
constexpr size_t kHugeBoundsKept = 32;
struct HugeBounds {
  uint64_t fingerprint = 0;
  size_t size = 0;
  Rect box;
};

Rect parsed_bounds(const Node& n, const LengthBasis& basis) {
  const PathData path = node_path(n, basis);
  return path.empty() ? Rect() : path_bounds(path);
}

}  // namespace

Rect geometry_local_bounds(const Node& n, const LengthBasis& basis) {
  if (!is_huge_geometry(n)) return parsed_bounds(n, basis);
  static std::mutex mutex;
  static std::vector<HugeBounds> kept;
  const std::string_view text = geometry_text(n);
  const uint64_t fingerprint = text_fingerprint(text);
  {
    std::lock_guard<std::mutex> lock(mutex);
    for (auto it = kept.begin(); it != kept.end(); ++it)
      if (it->fingerprint == fingerprint && it->size == text.size()) {
        std::rotate(it, it + 1, kept.end());
        return kept.back().box;
      }
  }
  // A path's and a polyline's numbers are plain: the basis plays no part.
  const Rect box = parsed_bounds(n, basis);
  std::lock_guard<std::mutex> lock(mutex);
  if (kept.size() >= kHugeBoundsKept) kept.erase(kept.begin());
  kept.push_back({fingerprint, text.size(), box});
  return box;
}

PathData node_path(const Node& n) { return node_path(n, LengthBasis{}); }

PathData node_path(const Node& n, const LengthBasis& b) {
  PathData out;
  node_path(n, b, out);
  return out;
}

void node_path(const Node& n, PathData& out) { node_path(n, LengthBasis{}, out); }

namespace {

// attr_length's answer for the attribute found (null: absent).
double length_of(const Attr* a, LengthAxis axis, const LengthBasis& b, double def) {
  double v;
  return a && read_length(a->value, axis, b, v) ? v : def;
}

// Whether a length's unit is one a basic shape's geometry takes: none, px,
// pt, pc, mm, cm, in, em, ex or a percentage. The later CSS units (Q, ch,
// rem, the viewport and line-height units and the like) make the attribute
// unreadable, so that it takes its default: a rect 30vw wide is not drawn,
// as SVG renderers at large read it.
bool shape_unit(std::string_view text) {
  size_t e = text.size();
  while (e > 0 && (text[e - 1] == ' ' || text[e - 1] == '\t' || text[e - 1] == '\n' || text[e - 1] == '\r' ||
                   text[e - 1] == '\f'))
    --e;
  size_t u = e;
  while (u > 0 && ((text[u - 1] >= 'a' && text[u - 1] <= 'z') || (text[u - 1] >= 'A' && text[u - 1] <= 'Z'))) --u;
  const std::string_view unit = text.substr(u, e - u);
  if (unit.empty()) return true;
  if (unit.size() != 2) return false;
  const char a = char(unit[0] | 0x20), c = char(unit[1] | 0x20);
  static constexpr const char* kUnits[] = {"px", "pt", "pc", "mm", "cm", "in", "em", "ex"};
  for (const char* k : kUnits)
    if (a == k[0] && c == k[1]) return true;
  return false;
}

double shape_length_of(const Attr* a, LengthAxis axis, const LengthBasis& b, double def) {
  return a && shape_unit(a->value) ? length_of(a, axis, b, def) : def;
}

}  // namespace

void node_path(const Node& n, const LengthBasis& b, PathData& out) {
  if (!n.is_element()) return clear_path(out);
  // The geometry attributes are found in one pass (find_attrs: the first of
  // each local name, as attr_length finds it).
  constexpr LengthAxis X = LengthAxis::X, Y = LengthAxis::Y;
  switch (n.tag) {
    case kTagPath: {
      // Path data starts with a moveto: other data is in error from its
      // first command on, and the element has no geometry.
      const std::string& d = n.attr("d");
      const size_t first = d.find_first_not_of(" \t\n\r\f");
      if (first != std::string::npos && d[first] != 'M' && d[first] != 'm') {
        clear_path(out);
        out.ok = false;
        out.error_offset = first;
        return;
      }
      return parse_path(d, out);
    }
    case kTagRect:
    case kTagImage: {
      static constexpr std::string_view kNames[6] = {"x", "y", "width", "height", "rx", "ry"};
      const Attr* a[6];
      find_attrs(n, kNames, a);
      const bool image = n.tag == kTagImage;
      auto len = [&](const Attr* at, LengthAxis axis, double def) {
        return image ? length_of(at, axis, b, def) : shape_length_of(at, axis, b, def);
      };
      return rect_path(len(a[0], X, 0), len(a[1], Y, 0), len(a[2], X, 0), len(a[3], Y, 0),
                       image ? -1 : len(a[4], X, -1), image ? -1 : len(a[5], Y, -1), out);
    }
    case kTagCircle: {
      static constexpr std::string_view kNames[3] = {"cx", "cy", "r"};
      const Attr* a[3];
      find_attrs(n, kNames, a);
      const double r = shape_length_of(a[2], LengthAxis::Diagonal, b, 0);
      return ellipse_path(shape_length_of(a[0], X, b, 0), shape_length_of(a[1], Y, b, 0), r, r, out);
    }
    case kTagEllipse: {
      static constexpr std::string_view kNames[4] = {"cx", "cy", "rx", "ry"};
      const Attr* a[4];
      find_attrs(n, kNames, a);
      // An absent, unreadable or negative radius (auto) takes the other
      // one's value.
      double rx = shape_length_of(a[2], X, b, -1), ry = shape_length_of(a[3], Y, b, -1);
      if (rx < 0 && ry >= 0) rx = ry;
      else if (ry < 0 && rx >= 0) ry = rx;
      return ellipse_path(shape_length_of(a[0], X, b, 0), shape_length_of(a[1], Y, b, 0), rx, ry, out);
    }
    case kTagLine: {
      static constexpr std::string_view kNames[4] = {"x1", "y1", "x2", "y2"};
      const Attr* a[4];
      find_attrs(n, kNames, a);
      return line_path(shape_length_of(a[0], X, b, 0), shape_length_of(a[1], Y, b, 0), shape_length_of(a[2], X, b, 0),
                       shape_length_of(a[3], Y, b, 0), out);
    }
    case kTagPolyline:
      return poly_path(n.attr("points"), false, out);
    case kTagPolygon:
      return poly_path(n.attr("points"), true, out);
    default:
      return clear_path(out);
  }
}

int node_path_relativity(const Node& n) {
  if (!n.is_element()) return 0;
  static constexpr const char* kRect[] = {"x", "y", "width", "height", "rx", "ry"};
  static constexpr const char* kCircle[] = {"cx", "cy", "r"};
  static constexpr const char* kEllipse[] = {"cx", "cy", "rx", "ry"};
  static constexpr const char* kLine[] = {"x1", "y1", "x2", "y2"};
  const char* const* names = nullptr;
  size_t count = 0;
  switch (n.tag) {
    case kTagRect:
      names = kRect, count = 6;
      break;
    case kTagImage:
      names = kRect, count = 4;
      break;
    case kTagCircle:
      names = kCircle, count = 3;
      break;
    case kTagEllipse:
      names = kEllipse, count = 4;
      break;
    case kTagLine:
      names = kLine, count = 4;
      break;
    default:
      return 0;
  }
  int bits = 0;
  for (size_t i = 0; i < count; ++i)
    if (const Attr* a = n.find_attr(names[i])) bits |= length_relativity(a->value);
  return bits;
}

Mat3 node_transform(const Node& n) {
  if (!n.is_element()) return {};
  // A transform declared in the element's style wins over its attribute, as readers draw it.
  if (const std::string css = inline_style_property(n, "transform"); !css.empty())
    if (const std::optional<Mat3> m = parse_css_transform(css)) return *m;
  const Attr* a = n.find_attr("transform");
  if (!a || a->value.empty()) return {};
  // A list in error transforms nothing, as readers draw it.
  return read_transform_attribute(a->value).value_or(Mat3{});
}

namespace {

// The point a "transform-origin" value names: keywords and percentages of
// the basis's viewport, or with a reference box of that box, lengths then
// offsets from its corner. False when it does not read or the box is empty.
bool origin_point(const std::string& origin, const LengthBasis& basis, const Rect* box, double& ox, double& oy) {
  if (!box) return read_transform_origin(origin, basis, ox, oy);
  if (box->empty()) return false;
  LengthBasis of = basis;
  of.viewportWidth = box->width();
  of.viewportHeight = box->height();
  if (!read_transform_origin(origin, of, ox, oy)) return false;
  ox += box->xmin;
  oy += box->ymin;
  return true;
}

}  // namespace

Mat3 transform_about_origin(const Mat3& t, const std::optional<std::string>& origin, const LengthBasis& basis,
                            const Rect* box) {
  double ox = 0, oy = 0;
  if (t.is_identity() || !origin || !origin_point(*origin, basis, box, ox, oy)) return t;
  if (ox == 0 && oy == 0) return t;
  return Mat3::translate(ox, oy) * t * Mat3::translate(-ox, -oy);
}

namespace {

bool declares_display_none(const Node& n) {
  const std::optional<DeclaredProperty> d = declared_property(n, "display");
  return d && trim_lower(d->value) == "none";
}

enum class BoxKind { View, Fill, Stroke };

// The reference box the element's "transform-box" names: view-box, the
// initial value, for anything it does not read; content-box reads as
// fill-box and border-box as stroke-box, as for every element without a
// CSS layout box.
BoxKind reference_box_kind(const Node& n) {
  const std::string kind = trim_lower(inline_style_property(n, "transform-box"));
  if (kind == "fill-box" || kind == "content-box") return BoxKind::Fill;
  if (kind == "stroke-box" || kind == "border-box") return BoxKind::Stroke;
  return BoxKind::View;
}

bool is_group_like(const Node& n) { return n.tag == kTagG || (n.tag == kTagOther && local_name(n.name) == "a"); }

// The stroke an element paints with, as it inherits it: painted or not,
// and its width.
struct BoxStroke {
  bool painted = false;
  double width = 1;
  std::string cap = "butt", join = "miter";
  double miter = 4;
};

BoxStroke stroke_of(const Node& n, const LengthBasis& basis, BoxStroke inherited) {
  if (std::optional<DeclaredProperty> d = declared_property(n, "stroke")) {
    const std::string v = trim_lower(d->value);
    if (v == "none") inherited.painted = false;
    else if (!v.empty() && v != "inherit") inherited.painted = true;
  }
  if (std::optional<DeclaredProperty> d = declared_property(n, "stroke-width")) {
    double w = 0;
    if (read_length(d->value, LengthAxis::Diagonal, basis, w) && w >= 0) inherited.width = w;
  }
  if (std::optional<DeclaredProperty> d = declared_property(n, "stroke-linecap"))
    if (const std::string v = trim_lower(d->value); v == "butt" || v == "round" || v == "square") inherited.cap = v;
  if (std::optional<DeclaredProperty> d = declared_property(n, "stroke-linejoin"))
    if (const std::string v = trim_lower(d->value); v == "miter" || v == "round" || v == "bevel") inherited.join = v;
  if (std::optional<DeclaredProperty> d = declared_property(n, "stroke-miterlimit")) {
    double m = 0;
    if (read_length(d->value, LengthAxis::Diagonal, LengthBasis{}, m) && m >= 1) inherited.miter = m;
  }
  return inherited;
}

// What the boxes read beyond the element: the document (the targets of
// uses, the host's text boxes) and whether strokes count.
struct BoxReading {
  const Node* root = nullptr;
  LengthBasis basis;
  bool stroke = false;
};

// A box's sides pushed out by half the stroke's width, where it paints.
Rect stroked(Rect b, const BoxStroke& s) {
  if (!s.painted || s.width <= 0 || b.empty()) return b;
  const double h = s.width / 2;
  b.xmin -= h, b.ymin -= h, b.xmax += h, b.ymax += h;
  return b;
}

// A shape's fill box b with the area its stroke covers, as drawn: its caps
// (a butt end reaches no further than the end, a square one half the width
// on), its joins (a miter reaches past the corner, up to its limit) and the
// ends of slanted segments. Huge geometry, and a stroke that cannot be
// outlined, take b pushed out by half the width.
Rect stroked_shape(const Node& n, const LengthBasis& basis, const Rect& b, const BoxStroke& s) {
  if (!s.painted || s.width <= 0 || b.empty()) return b;
  if (is_huge_geometry(n)) return stroked(b, s);
  const PathData outline = stroke_outline(node_path(n, basis), s.cap, s.join, s.width, s.miter);
  const Rect o = outline.empty() ? Rect{} : path_bounds(outline);
  if (o.empty()) return stroked(b, s);
  Rect box = b;
  box.add_rect(o);
  return box;
}

// Adds the boxes of the elements a group holds, placed by m, to box.
void add_content_boxes(const Node& n, const Mat3& m, const BoxReading& r, BoxStroke s, Rect& box, int depth);
void add_element_box(const Node& c, const Mat3& at, const BoxReading& r, const BoxStroke& s, Rect& box, int depth);

// The element's own box in its user space (its transform left out):
// a shape's geometry, an image's rectangle, the box of a use's target
// under the target's transform, a text's from the host, a group's of what
// it holds; strokes added where r counts them. False when it has none.
bool own_box(const Node& n, const BoxReading& r, const BoxStroke& s, Rect& out, int depth) {
  if (depth > 64) return false;
  Rect box;
  if (n.tag >= kTagPath && n.tag <= kTagPolygon) {
    const Rect b = geometry_local_bounds(n, r.basis);
    box = r.stroke ? stroked_shape(n, r.basis, b, s) : b;
  } else if (n.tag == kTagImage) {
    const double x = attr_length(n, "x", LengthAxis::X, r.basis, 0), y = attr_length(n, "y", LengthAxis::Y, r.basis, 0);
    const double w = attr_length(n, "width", LengthAxis::X, r.basis, 0);
    const double h = attr_length(n, "height", LengthAxis::Y, r.basis, 0);
    if (!(w > 0 && h > 0)) return false;
    box = Rect{x, y, x + w, y + h};
  } else if (n.tag == kTagText) {
    if (!r.root || !text_bbox(*r.root, n, box)) return false;
    box = r.stroke ? stroked(box, s) : box;
  } else if (n.tag == kTagUse) {
    const std::string& ref = n.href();
    const Node* target = r.root && ref.size() > 1 && ref.front() == '#'
                             ? find_by_id(*r.root, std::string_view(ref).substr(1))
                             : nullptr;
    if (!target || target == &n) return false;
    // The target's box under its own transform: the space the use's x and
    // y then move, after its transform and origin.
    add_element_box(*target, Mat3{}, r, s, box, depth + 1);
    if (box.empty()) return false;
  } else if (is_group_like(n)) {
    add_content_boxes(n, Mat3{}, r, s, box, depth + 1);
  } else {
    return false;
  }
  out = box;
  return true;
}

// The transform the element is drawn with in its parent's space, about its
// own transform-origin (of its own reference box where it names one).
Mat3 box_child_transform(const Node& c, const BoxReading& r) {
  const Mat3 t = node_transform(c);
  if (t.is_identity()) return t;
  std::optional<std::string> origin;
  if (std::optional<DeclaredProperty> d = declared_property(c, "transform-origin")) origin = std::move(d->value);
  const std::optional<Rect> own = origin ? transform_reference_box(c, r.basis, r.root) : std::nullopt;
  return transform_about_origin(t, origin, r.basis, own ? &*own : nullptr);
}

// Adds the box of the element c, drawn under its own transform and placed
// by `at`, to box; what is not displayed, the definitions and anything
// else that draws no box of its own add nothing. s is what c inherits of
// the stroke.
void add_element_box(const Node& c, const Mat3& at, const BoxReading& r, const BoxStroke& s, Rect& box,
                     int depth) {
  if (depth > 64 || !c.is_element() || declares_display_none(c)) return;
  const bool drawn = (c.tag >= kTagPath && c.tag <= kTagPolygon) || c.tag == kTagImage || c.tag == kTagText ||
                     c.tag == kTagUse || is_group_like(c);
  if (!drawn) return;
  const BoxStroke cs = r.stroke ? stroke_of(c, r.basis, s) : s;
  Rect b;
  if (!own_box(c, r, cs, b, depth + 1) || b.empty()) return;
  const Mat3 cm = at * box_child_transform(c, r);
  for (const Point p : {Point{b.xmin, b.ymin}, Point{b.xmax, b.ymin}, Point{b.xmin, b.ymax}, Point{b.xmax, b.ymax}})
    box.add(cm.apply(p));
}

void add_content_boxes(const Node& n, const Mat3& m, const BoxReading& r, BoxStroke s, Rect& box, int depth) {
  for (const Node& c : n.children) add_element_box(c, m, r, s, box, depth);
}

// The stroke an element inherits from above it: the chain of its ancestors
// in the document (none known: none).
BoxStroke inherited_stroke(const Node& n, const BoxReading& r) {
  BoxStroke s;
  if (!r.root || n.nid == 0) return s;
  std::vector<const Node*> chain;
  if (r.root->is_element()) chain.push_back(r.root);
  std::vector<const Node*> below;
  if (!node_chain(*r.root, n.nid, below)) return s;
  chain.insert(chain.end(), below.begin(), below.end());
  for (size_t i = 0; i + 1 < chain.size(); ++i)
    if (chain[i]->is_element()) s = stroke_of(*chain[i], r.basis, s);
  return s;
}

}  // namespace

std::optional<Rect> transform_reference_box(const Node& n, const LengthBasis& basis, const Node* root) {
  if (!n.is_element()) return std::nullopt;
  const BoxKind kind = reference_box_kind(n);
  if (kind == BoxKind::View) return std::nullopt;
  BoxReading r;
  r.root = root;
  r.basis = basis;
  r.stroke = kind == BoxKind::Stroke;
  const BoxStroke s = r.stroke ? stroke_of(n, basis, inherited_stroke(n, r)) : BoxStroke{};
  Rect box;
  if (!own_box(n, r, s, box, 0)) return std::nullopt;
  return box;
}

namespace {

// Whether the element may declare a "transform-origin": a cheap look before
// the declaration is read.
bool may_declare_origin(const Node& n) {
  if (!n.is_element()) return false;
  if (n.find_attr("transform-origin")) return true;
  const Attr* st = n.find_attr("style");
  return st && st->value.find("origin") != std::string::npos;
}

// The viewport an svg element sets up for what it holds: its viewBox's size,
// else its width and height; zero where neither reads.
void svg_viewport(const Node& svg, LengthBasis& b) {
  b.viewportWidth = b.viewportHeight = 0;
  if (const Attr* vb = svg.find_attr("viewBox")) {
    const std::vector<Point> pairs = parse_points(vb->value);
    if (pairs.size() == 2 && pairs[1].x > 0 && pairs[1].y > 0) {
      b.viewportWidth = pairs[1].x;
      b.viewportHeight = pairs[1].y;
      return;
    }
  }
  const LengthBasis none;
  double v;
  if (const Attr* w = svg.find_attr("width"); w && read_length(w->value, LengthAxis::X, none, v) && v > 0)
    b.viewportWidth = v;
  if (const Attr* h = svg.find_attr("height"); h && read_length(h->value, LengthAxis::Y, none, v) && v > 0)
    b.viewportHeight = v;
}

// The basis the transform origin of an element is read with: its viewport,
// that of the root for viewport units.
LengthBasis origin_basis(const Node* viewport, const Node* root) {
  LengthBasis b;
  if (root) {
    svg_viewport(*root, b);
    b.rootWidth = b.viewportWidth;
    b.rootHeight = b.viewportHeight;
  }
  if (viewport && viewport != root) svg_viewport(*viewport, b);
  return b;
}

// The viewport chain[i] stands in (null when none).
const Node* chain_viewport(const std::vector<const Node*>& chain, size_t i) {
  for (size_t k = i; k-- > 0;)
    if (chain[k]->is_element() && chain[k]->tag == kTagSvg) return chain[k];
  return i == 0 && chain[0]->is_element() && chain[0]->tag == kTagSvg ? chain[0] : nullptr;
}

const Node* chain_root(const std::vector<const Node*>& chain) {
  return !chain.empty() && chain[0]->is_element() && chain[0]->tag == kTagSvg ? chain[0] : nullptr;
}


Mat3 chain_world(const std::vector<const Node*>& chain, const Node* document) {
  Mat3 m;
  for (size_t i = 0; i < chain.size(); ++i) m = m * chain_node_transform(chain, i, document);
  return m;
}

}  // namespace

Mat3 drawn_node_transform(const Node& node, const Node* viewport, const Node* root, const Node* document) {
  const Mat3 t = node_transform(node);
  if (t.is_identity() || !may_declare_origin(node)) return t;
  std::optional<std::string> origin;
  if (std::optional<DeclaredProperty> d = declared_property(node, "transform-origin")) origin = std::move(d->value);
  const LengthBasis basis = origin_basis(viewport, root ? root : viewport);
  const Node* above = document ? document : root ? root : viewport;
  const std::optional<Rect> box = origin ? transform_reference_box(node, basis, above) : std::nullopt;
  return transform_about_origin(t, origin, basis, box ? &*box : nullptr);
}

Mat3 chain_node_transform(const std::vector<const Node*>& chain, size_t i, const Node* document) {
  const Node& n = *chain[i];
  if (!may_declare_origin(n)) return node_transform(n);
  return drawn_node_transform(n, chain_viewport(chain, i), chain_root(chain), document);
}

Mat3 drawn_node_transform_below(const Node& document, const Node& node) {
  if (!may_declare_origin(node)) return node_transform(node);
  std::vector<const Node*> chain;
  if (node.nid == 0 || !node_chain(document, node.nid, chain) || chain.back() != &node)
    return drawn_node_transform(node, nullptr, nullptr, &document);
  return chain_node_transform(chain, chain.size() - 1, &document);
}

Mat3 drawn_node_transform_below(const Scene& scene, const Node& node) {
  if (!may_declare_origin(node)) return node_transform(node);
  std::vector<const Node*> chain;
  if (node.nid == 0 || !scene.node_chain(node.nid, chain) || chain.empty() || chain.back() != &node)
    return drawn_node_transform(node, nullptr, nullptr, &scene.root());
  return chain_node_transform(chain, chain.size() - 1, &scene.root());
}

const Node* child_viewport(const Node& parent, const Node* viewport) {
  return parent.is_element() && parent.tag == kTagSvg ? &parent : viewport;
}

const Node* viewport_above(const Scene& scene, uint64_t nid, const Node** root) {
  std::vector<const Node*> chain;
  if (!scene.node_chain(nid, chain) || chain.empty()) return nullptr;
  if (root) *root = chain_root(chain);
  return chain_viewport(chain, chain.size() - 1);
}

std::optional<Point> transform_origin_point(const std::vector<const Node*>& chain, const Node* document) {
  if (chain.empty() || !may_declare_origin(*chain.back())) return std::nullopt;
  const Node& n = *chain.back();
  const std::optional<DeclaredProperty> d = declared_property(n, "transform-origin");
  if (!d) return std::nullopt;
  const Node* viewport = chain_viewport(chain, chain.size() - 1);
  const Node* root = chain_root(chain);
  const LengthBasis basis = origin_basis(viewport, root);
  // Of the element's own box under its transform-box, as drawn_node_transform reads it.
  const std::optional<Rect> box = transform_reference_box(n, basis, document ? document : root ? root : viewport);
  double x = 0, y = 0;
  if (!origin_point(d->value, basis, box ? &*box : nullptr, x, y) || (x == 0 && y == 0)) return std::nullopt;
  return Point{x, y};
}

std::optional<Point> transform_origin_point(const Scene& scene, uint64_t nid) {
  const Node* n = scene.find(nid);
  if (!n || !may_declare_origin(*n)) return std::nullopt;
  std::vector<const Node*> chain;
  if (!scene.node_chain(nid, chain)) return std::nullopt;
  return transform_origin_point(chain, &scene.root());
}

bool node_chain(const Node& root, uint64_t nid, std::vector<const Node*>& out) { return chain_to(root, nid, out); }

Mat3 world_transform(const Node& root, uint64_t nid) {
  std::vector<const Node*> chain;
  if (!node_chain(root, nid, chain)) return {};
  Mat3 m;
  for (const Node* n : chain) m = m * node_transform(*n);
  return m;
}

Mat3 drawn_world_transform(const Node& root, uint64_t nid) {
  std::vector<const Node*> chain;
  if (!node_chain(root, nid, chain)) return {};
  return chain_world(chain, &root);
}

bool node_chain(const Scene& scene, uint64_t nid, std::vector<const Node*>& out) {
  return scene.node_chain(nid, out);
}

Mat3 world_transform(const Scene& scene, uint64_t nid) {
  std::vector<const Node*> chain;
  if (!scene.node_chain(nid, chain)) return {};
  Mat3 m;
  for (const Node* n : chain) m = m * node_transform(*n);
  return m;
}

Mat3 drawn_world_transform(const Scene& scene, uint64_t nid) {
  std::vector<const Node*> chain;
  if (!scene.node_chain(nid, chain)) return {};
  return chain_world(chain, &scene.root());
}

namespace {
std::atomic<TextBBoxHook> g_text_bbox_hook{nullptr};
}

void set_text_bbox_hook(TextBBoxHook hook) { g_text_bbox_hook.store(hook, std::memory_order_release); }

bool text_bbox(const Node& root, const Node& node, Rect& out) {
  TextBBoxHook hook = g_text_bbox_hook.load(std::memory_order_acquire);
  if (!hook || !node.is_element() || node.tag != kTagText) return false;
  Rect box;
  if (!hook(root, node, box) || box.empty()) return false;
  out = box;
  return true;
}

bool text_bbox(const Scene& scene, const Node& node, Rect& out) { return text_bbox(scene.root(), node, out); }

}  // namespace svgscene
