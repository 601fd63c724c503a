// Mesh previews: for every shape painted with a mesh gradient, a stand-alone
// SVG fragment that shows the mesh as an image clipped to the shape, gathered
// in one JSON object keyed by the shape's id. Reads only.
//
// The object is "{", then per previewed shape in document order (entries
// joined by ","): the JSON string of the shape id, ":", the JSON string of
// the fragment; then "}". "{}" when nothing is previewed. The fragment,
// without white space between elements:
//   <g data-vxm-mesh="1" data-vxm-mesh-shape=ID pointer-events="none"
//      transform=WORLD>
//     <clipPath id=CLIP clipPathUnits="userSpaceOnUse" data-vxm-mesh="1">
//       <use xlink:href="#ID" [transform=INVERSE of the shape's own]/>
//     </clipPath>
//     <image width= height= (the box's size rounded up, user units) x= y=
//       (fmt_g) xlink:href=URI data-vxm-mesh="1" pointer-events="none"
//       clip-path="url(#CLIP)"/>
//   </g>
// The shape id is its "id", or "vxm_mesh_shape_<n>" (n entries written
// before it; not written into the document); CLIP is "vxm_mesh_clip_<n>".
//
// A shape is left out when neither its fill nor its stroke names a mesh (the
// fill's is used when both do), when its own geometry box is empty or not
// finite, or when the callback answers no URI.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "scene/core/node.h"
#include "scene/geometry/geom.h"

namespace svgscene {

class Scene;

// The image URI of the mesh over the shape's box; "" for none.
using MeshRenderCallback = std::function<std::string(const Node& mesh, const Rect& box)>;

std::string mesh_previews_json(const Scene& scene, const MeshRenderCallback& render);
// "data:image/png;base64," and the PNG of the mesh rasterised over the box;
// a box beyond kMaxMeshRasterPixels is rasterised at a lower resolution
// (mesh_raster_scale). "" when the mesh cannot be rasterised or encoded.
std::string mesh_png_data_uri(const Node& mesh, const Rect& box);
// Appends, pre-order from the node itself, every path, rect, circle,
// ellipse, line, polyline, polygon and text element.
void collect_shape_elements(const Node& node, std::vector<const Node*>& out);
// "matrix(a b c d e f)" with fmt_g numbers.
std::string matrix_text(const Mat3& m);

}  // namespace svgscene
