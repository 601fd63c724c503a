#include "scene/geometry/element_geometry.h"

#include <atomic>

#include "scene/core/scene.h"
#include "scene/geometry/shape_geometry.h"
#include "scene/geometry/transform.h"

namespace svgscene {

PathData node_path(const Node& n) { return node_path(n, LengthBasis{}); }

PathData node_path(const Node& n, const LengthBasis& b) {
  if (!n.is_element()) return {};
  auto X = [&](const char* name, double def) { return attr_length(n, name, LengthAxis::X, b, def); };
  auto Y = [&](const char* name, double def) { return attr_length(n, name, LengthAxis::Y, b, def); };
  switch (n.tag) {
    case kTagPath:
      return parse_path(n.attr("d"));
    case kTagRect:
      return rect_path(X("x", 0), Y("y", 0), X("width", 0), Y("height", 0), X("rx", -1), Y("ry", -1));
    case kTagImage:
      return rect_path(X("x", 0), Y("y", 0), X("width", 0), Y("height", 0), -1, -1);
    case kTagCircle: {
      const double r = attr_length(n, "r", LengthAxis::Diagonal, b, 0);
      return ellipse_path(X("cx", 0), Y("cy", 0), r, r);
    }
    case kTagEllipse: {
      // An absent, unreadable or negative radius (auto) takes the other
      // one's value.
      double rx = X("rx", -1), ry = Y("ry", -1);
      if (rx < 0 && ry >= 0) rx = ry;
      else if (ry < 0 && rx >= 0) ry = rx;
      return ellipse_path(X("cx", 0), Y("cy", 0), rx, ry);
    }
    case kTagLine:
      return line_path(X("x1", 0), Y("y1", 0), X("x2", 0), Y("y2", 0));
    case kTagPolyline:
      return poly_path(parse_points(n.attr("points")), false);
    case kTagPolygon:
      return poly_path(parse_points(n.attr("points")), true);
    default:
      return {};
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
