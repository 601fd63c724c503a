#include "scene/geometry/element_geometry.h"

#include <atomic>

#include "scene/core/scene.h"
#include "scene/geometry/shape_geometry.h"
#include "scene/geometry/transform.h"

namespace svgscene {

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

}  // namespace

void node_path(const Node& n, const LengthBasis& b, PathData& out) {
  if (!n.is_element()) return clear_path(out);
  // The geometry attributes are found in one pass (find_attrs: the first of
  // each local name, as attr_length finds it).
  constexpr LengthAxis X = LengthAxis::X, Y = LengthAxis::Y;
  switch (n.tag) {
    case kTagPath:
      return parse_path(n.attr("d"), out);
    case kTagRect:
    case kTagImage: {
      static constexpr std::string_view kNames[6] = {"x", "y", "width", "height", "rx", "ry"};
      const Attr* a[6];
      find_attrs(n, kNames, a);
      const bool image = n.tag == kTagImage;
      return rect_path(length_of(a[0], X, b, 0), length_of(a[1], Y, b, 0), length_of(a[2], X, b, 0),
                       length_of(a[3], Y, b, 0), image ? -1 : length_of(a[4], X, b, -1),
                       image ? -1 : length_of(a[5], Y, b, -1), out);
    }
    case kTagCircle: {
      static constexpr std::string_view kNames[3] = {"cx", "cy", "r"};
      const Attr* a[3];
      find_attrs(n, kNames, a);
      const double r = length_of(a[2], LengthAxis::Diagonal, b, 0);
      return ellipse_path(length_of(a[0], X, b, 0), length_of(a[1], Y, b, 0), r, r, out);
    }
    case kTagEllipse: {
      static constexpr std::string_view kNames[4] = {"cx", "cy", "rx", "ry"};
      const Attr* a[4];
      find_attrs(n, kNames, a);
      // An absent, unreadable or negative radius (auto) takes the other
      // one's value.
      double rx = length_of(a[2], X, b, -1), ry = length_of(a[3], Y, b, -1);
      if (rx < 0 && ry >= 0) rx = ry;
      else if (ry < 0 && rx >= 0) ry = rx;
      return ellipse_path(length_of(a[0], X, b, 0), length_of(a[1], Y, b, 0), rx, ry, out);
    }
    case kTagLine: {
      static constexpr std::string_view kNames[4] = {"x1", "y1", "x2", "y2"};
      const Attr* a[4];
      find_attrs(n, kNames, a);
      return line_path(length_of(a[0], X, b, 0), length_of(a[1], Y, b, 0), length_of(a[2], X, b, 0),
                       length_of(a[3], Y, b, 0), out);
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
  const Attr* a = n.find_attr("transform");
  if (!a || a->value.empty()) return {};
  return parse_transform(a->value);
}

bool node_chain(const Node& root, uint64_t nid, std::vector<const Node*>& out) { return chain_to(root, nid, out); }

Mat3 world_transform(const Node& root, uint64_t nid) {
  std::vector<const Node*> chain;
  if (!node_chain(root, nid, chain)) return {};
  Mat3 m;
  for (const Node* n : chain) m = m * node_transform(*n);
  return m;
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
