/*
 * Finds the shapes painted by a mesh and writes one SVG fragment for each into a JSON object.
 * mesh_previews_json draws nothing itself: it hands the mesh and the shape's own box to the
 * callback and embeds the URI that comes back. mesh_png_data_uri has the callback's signature and
 * can serve as one; it rasterises, premultiplies, encodes and returns the image as text. A counter
 * that rises only when an entry is written supplies the clip names, the fallback ids and the comma
 * rule.
 */
#include "scene/paint/mesh_previews.h"

#include <cmath>

#include "gfx/codec.h"
#include "gfx/color.h"
#include "scene/core/base64.h"
#include "scene/core/scene.h"
#include "scene/geometry/element_geometry.h"
#include "scene/geometry/node_walk.h"
#include "scene/geometry/numfmt.h"
#include "scene/geometry/path_measure.h"
#include "scene/paint/mesh.h"
#include "scene/paint/mesh_gradient.h"
#include "scene/paint/paint_server.h"
#include "scene/paint/paint_text.h"

namespace svgscene {

namespace {

// Each character is replaced in a single pass, so the ampersand of an inserted entity is not
// escaped again.
std::string xml_escape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// The value is written verbatim, so text taken from the document has to be escaped beforehand, as
// the shape id is.
void attr(std::string& out, std::string_view name, std::string_view value) {
  out += ' ';
  out += name;
  out += "=\"";
  out += value;
  out += '"';
}

// The mesh that paints the shape (fill first); null when none.
const Node* mesh_paint(IdLookup& ids, const Node& shape) {
  for (const char* paint : {"fill", "stroke"}) {
    const Node* m = resolve_paint_ref(ids, shape.attr(paint));
    if (m && m->is_element() && local_name(m->name) == "meshgradient") return m;
  }
  return nullptr;
}

// The whole number of user units a box side spans (at least 1).
std::string whole_units(double side) { return fmt_num(std::max(1.0, std::ceil(side))); }

}  // namespace

std::string matrix_text(const Mat3& m) {
  return "matrix(" + fmt_g(m.a) + " " + fmt_g(m.b) + " " + fmt_g(m.c) + " " + fmt_g(m.d) + " " + fmt_g(m.e) + " " +
         fmt_g(m.f) + ")";
}

void collect_shape_elements(const Node& node, std::vector<const Node*>& out) {
  walk_preorder(node, [&](const Node& n) {
    if (n.is_element()) {
      switch (tag_of(n.name)) {
        case kTagPath:
        case kTagRect:
        case kTagCircle:
        case kTagEllipse:
        case kTagLine:
        case kTagPolyline:
        case kTagPolygon:
        case kTagText:
          out.push_back(&n);
          break;
        default:
          break;
      }
    }
    // The walk goes on below a collected shape too, so a shape nested in another one is also
    // listed.
    return Walk::Continue;
  });
}

std::string mesh_png_data_uri(const Node& mesh, const Rect& box) {
  std::vector<uint8_t> rgba;
  int32_t w = 0, h = 0;
  if (!rasterize_mesh_bounded(mesh, box, rgba, w, h)) return {};
  // Both factors are widened before multiplying, so the product is not computed in 32 bits.
  std::vector<uint32_t> px(size_t(w) * size_t(h));
  for (size_t i = 0; i < px.size(); ++i) {
    // Four bytes per pixel in the order red, green, blue, alpha, so pixel 2 starts at byte 8.
    // ColorSetARGB takes alpha first, hence the changed order.
    const uint8_t* p = &rgba[i * 4];
    px[i] = gfx::premultiply(gfx::ColorSetARGB(p[3], p[0], p[1], p[2]));
  }
  gfx::PixmapView view;
  view.pixels = px.data();
  view.width = w;
  view.height = h;
  view.rowBytes = size_t(w) * 4;
  std::vector<uint8_t> png;
  gfx::PngEncodeOptions options;
  options.zlibLevel = 6;
  if (!gfx::encodePNG(view, &png, options) || png.empty()) return {};
  return "data:image/png;base64," +
         base64_encode(std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
}

std::string mesh_previews_json(const Scene& scene, const MeshRenderCallback& render) {
  std::vector<const Node*> shapes;
  collect_shape_elements(scene.root(), shapes);
  // One lookup serves all shapes, so its id table is built at most once per call.
  IdLookup ids(scene.root());
  std::string out = "{";
  int64_t n = 0;
  for (const Node* shape : shapes) {
    const Node* mesh = mesh_paint(ids, *shape);
    if (!mesh) continue;
    const Rect box = path_bounds(node_path(*shape));
    // The negated test catches empty and NaN boxes; the finite tests also catch a size that
    // overflows although both edges are finite.
    if (!(box.xmin < box.xmax && box.ymin < box.ymax) || !std::isfinite(box.xmax - box.xmin) ||
        !std::isfinite(box.ymax - box.ymin))
      continue;
    // Calling an empty std::function would throw, so a missing callback simply yields no previews.
    const std::string uri = render ? render(*mesh, box) : std::string();
    if (uri.empty()) continue;
    const std::string& own_id = shape->attr("id");
    const std::string id = own_id.empty() ? "vxm_mesh_shape_" + std::to_string(n) : own_id;
    const std::string clip = "vxm_mesh_clip_" + std::to_string(n);
    // The escaped id is for the markup only. The JSON key uses the plain id, and json_quote adds
    // the JSON layer around both.
    const std::string escaped = xml_escape(id);

    std::string f = "<g";
    attr(f, "data-vxm-mesh", "1");
    attr(f, "data-vxm-mesh-shape", escaped);
    attr(f, "pointer-events", "none");
    attr(f, "transform", matrix_text(world_transform(scene, shape->nid)));
    f += "><clipPath";
    attr(f, "id", clip);
    attr(f, "clipPathUnits", "userSpaceOnUse");
    attr(f, "data-vxm-mesh", "1");
    f += "><use";
    attr(f, "xlink:href", "#" + escaped);
    // A "use" element draws the shape with its own transform, which the group's world matrix
    // already contains. The inverse cancels that second application: a shape moved by (10, 5) gets
    // a matrix that moves by (-10, -5). A determinant near zero has no usable inverse, so the
    // identity stays.
    if (!shape->attr("transform").empty()) {
      const Mat3 t = node_transform(*shape);
      const double det = t.a * t.d - t.c * t.b;
      Mat3 inv = Mat3::identity();
      if (std::fabs(det) >= 1e-12)
        inv = {t.d / det, -t.b / det, -t.c / det, t.a / det, (t.c * t.f - t.d * t.e) / det,
               (t.b * t.e - t.a * t.f) / det};
      attr(f, "transform", matrix_text(inv));
    }
    f += "/></clipPath><image";
    attr(f, "width", whole_units(box.xmax - box.xmin));
    attr(f, "height", whole_units(box.ymax - box.ymin));
    attr(f, "x", fmt_g(box.xmin));
    attr(f, "y", fmt_g(box.ymin));
    attr(f, "xlink:href", uri);
    attr(f, "data-vxm-mesh", "1");
    attr(f, "pointer-events", "none");
    attr(f, "clip-path", "url(#" + clip + ")");
    f += "/></g>";

    if (n > 0) out += ',';
    json_quote(out, id);
    out += ':';
    json_quote(out, f);
    ++n;
  }
  return out + "}";
}

}  // namespace svgscene
