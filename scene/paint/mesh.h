// Mesh gradients as drawable things: a "meshgradient" element read into a
// grid of patch control points and corner colours fitted to a box, filled
// into a pixel buffer by subdivision, or listed as Coons patches.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "gfx/image.h"
#include "scene/core/node.h"
#include "scene/geometry/geom.h"

namespace svgscene {

struct MeshGeometry {
  // 3R + 1 rows of 3C + 1 control points, relative to the box's top-left corner.
  std::vector<std::vector<Point>> points;
  // (R + 1) x (C + 1) corner colours: red, green, blue, alpha, 0..255, not
  // premultiplied (clamped only when drawn).
  std::vector<std::vector<std::array<double, 4>>> colors;
  bool valid = false;
};

// P00..P33 row-major, then the corners top-left, top-right, bottom-left,
// bottom-right.
struct TensorPatch {
  std::array<Point, 16> points;
  std::array<std::array<double, 4>, 4> colors;
};

// The twelve boundary points clockwise from the top-left corner (P00, P01,
// P02, P03, P13, P23, P33, P32, P31, P30, P20, P10) in user space, then the
// corners top-left, top-right, bottom-right, bottom-left.
struct CoonsPatch {
  std::array<Point, 12> points;
  std::array<std::array<double, 4>, 4> colors;
};

// RGBA bytes, rows top to bottom without gaps.
struct MeshPixels {
  uint8_t* data = nullptr;
  int32_t width = 0, height = 0;
};

struct MeshImage {
  gfx::ImageRef image;
  int32_t width = 0, height = 0;
};

// Largest raster made of a mesh (pixels); a larger box is rasterised at a
// lower resolution by the renderer.
inline constexpr int64_t kMaxMeshRasterPixels = 4096 * 4096;

bool read_mesh_geometry(const Node& mesh, const Rect& box, MeshGeometry& out);
// One pixel per user unit of the box, however large the box.
bool rasterize_mesh(const Node& mesh, const Rect& box, std::vector<uint8_t>& rgba, int32_t& width, int32_t& height);
// The pixels per user unit at which the box's raster stays within
// kMaxMeshRasterPixels (also a box that is very long and thin): 1 for boxes
// up to that size; 0 for a box that is empty or not finite.
double mesh_raster_scale(const Rect& box);
// rasterize_mesh at mesh_raster_scale: the raster is ceil(width x scale) by
// ceil(height x scale) pixels (at least 1 each), covering the whole box.
bool rasterize_mesh_bounded(const Node& mesh, const Rect& box, std::vector<uint8_t>& rgba, int32_t& width,
                            int32_t& height);
MeshImage mesh_image(const Node& mesh, const Rect& box);
bool mesh_coons_patches(const Node& mesh, const Rect& box, std::vector<CoonsPatch>& out);
void fill_tensor_patch(const TensorPatch& patch, const MeshPixels& target);
void draw_mesh_curve(const Point p[4], const std::array<double, 4>& from, const std::array<double, 4>& to,
                     const MeshPixels& target);
double mesh_curve_measure(const Point p[4]);
std::pair<std::array<Point, 4>, std::array<Point, 4>> split_cubic_half(const Point p[4]);
std::vector<const Node*> meshpatch_children(const Node& node);
double mesh_attr_number(const Node& node, std::string_view name);
std::vector<Point> parse_point_list(std::string_view text);
void translate_points(MeshGeometry& g, double dx, double dy);
void scale_points(MeshGeometry& g, double sx, double sy);

}  // namespace svgscene
