// Image trace and object mosaic.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>
#include <nlohmann/json.hpp>

#include "models/vector/model_internal.h"
#include "models/vector/nid_book.h"
#include "models/vector/skia_model.h"
#include "scene/core/id_allocator.h"
#include "scene/core/scene.h"
#include "scene/geometry/element_geometry.h"
#include "scene/trace/image_sample.h"
#include "scene/trace/image_trace.h"

using nlohmann::json;
using svgscene::Node;

namespace {

// The script tracer's two resources, below the application's resources.
constexpr const char* kTracerScript = "plimbard/js/lib/imagetracer.js";
constexpr const char* kDriverScript = "plimbard/js/lib/trace_driver.js";
// Mosaic grids and the pixel stride of one tile's colour sample.
constexpr int64_t kMaxMosaicTiles = 100;
constexpr int32_t kMaxSampleStep = 16;

// Bad numbers fall back to a default instead of failing the call. Zero counts as a real setting
// for pathomit, blur and filterSpeckle, but not for the others: colors 0 gives 16, while pathomit
// 0 stays 0 and only a negative one gives 8.
svgscene::TraceOptions trace_options(const VXMOptString& mode, int64_t colors, int64_t pathomit, int64_t blur,
                                     double ltres, double qtres, const VXMOptString& engine, int64_t colorPrecision,
                                     int64_t filterSpeckle, int64_t cornerThreshold) {
  // The clamp must come before the cast, so that a large value saturates instead of wrapping:
  // 5000000000 becomes 2147483647, where a bare cast would give 705032704.
  auto narrow = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
  svgscene::TraceOptions o;
  const std::string m = mode.value_or("color");
  // A null or unknown mode traces in colour.
  o.mode = m == "gray" ? 1 : m == "bw" ? 2 : 0;
  o.colors = colors >= 1 ? narrow(colors) : 16;
  // NaN fails the comparison, so it takes the default as well.
  o.ltres = ltres > 0 ? ltres : 1;
  o.qtres = qtres > 0 ? qtres : 1;
  o.pathomit = pathomit >= 0 ? narrow(pathomit) : 8;
  o.blur = blur >= 0 ? double(blur) : 0;
  // Only the exact text "hq" selects engine 1, which needs no script files; null or anything else
  // selects the script tracer.
  o.engine = engine && *engine == "hq" ? 1 : 0;
  o.colorPrecision = colorPrecision > 0 ? narrow(colorPrecision) : 6;
  o.filterSpeckle = filterSpeckle >= 0 ? narrow(filterSpeckle) : 4;
  o.cornerThreshold = cornerThreshold > 0 ? narrow(cornerThreshold) : 60;
  return o;
}

// Both script paths, or false when there is no resource folder to form them.
bool script_paths(std::string& tracer, std::string& driver) {
  const std::string& folder = vxm_resource_folder();
  if (folder.empty()) return false;
  const std::string base = folder.back() == '/' ? folder : folder + "/";
  tracer = base + kTracerScript;
  driver = base + kDriverScript;
  return true;
}

// The local box mapped by the world transform; empty when it has none.
svgscene::Rect world_image_box(const svgscene::Scene& scene, const Node& image) {
  // All four corners are mapped, because two opposite ones do not bound a turned box: a 10 by 10
  // square rotated by 45 degrees is about 14.14 wide, yet one pair of its opposite corners lands
  // on the same x.
  const svgscene::Rect local = svgscene::image_box(image);
  if (local.empty()) return {};
  const svgscene::Mat3 m = svgscene::world_transform(scene, image.nid);
  svgscene::Rect out;
  for (svgscene::Point p : {svgscene::Point{local.xmin, local.ymin}, svgscene::Point{local.xmax, local.ymin},
                            svgscene::Point{local.xmin, local.ymax}, svgscene::Point{local.xmax, local.ymax}})
    out.add(m.apply(p));
  // An overflowing or NaN transform is reported as an empty box, so callers have one failure value
  // to test for.
  if (!std::isfinite(out.xmin) || !std::isfinite(out.ymin) || !std::isfinite(out.xmax) || !std::isfinite(out.ymax))
    return {};
  return out;
}

// Rounds to the nearest step and holds the result in 0 to 255, which the two-digit hex output of
// the mosaic relies on: 254.6 gives 255 and -3 gives 0.
int32_t channel(double v) { return int32_t(std::clamp(std::round(v), 0.0, 255.0)); }

}  // namespace

VXMStrings VXMSkiaModel::masterTraceSelectedImage(const VXMStrings& nids, const VXMOptString& mode, int64_t colors,
                                                  int64_t pathomit, int64_t blur, double ltres, double qtres,
                                                  const VXMOptString& engine, int64_t colorPrecision,
                                                  int64_t filterSpeckle, int64_t cornerThreshold) {
  if (!_master) return {};
  return vxm_guarded<VXMStrings>({}, [&]() -> VXMStrings {
    uint64_t image = 0;
    // The first image element in the resolved order is traced; other elements and later images are
    // ignored.
    for (uint64_t nid : resolve(nids)) {
      const Node* n = std::as_const(*_master).find(nid);
      if (n && n->is_element() && svgscene::local_name(n->name) == "image") {
        image = nid;
        break;
      }
    }
    if (image == 0) return {};
    const svgscene::TraceOptions o = trace_options(mode, colors, pathomit, blur, ltres, qtres, engine, colorPrecision,
                                                   filterSpeckle, cornerThreshold);
    std::string tracer, driver;
    // The paths are formed first whatever the engine is. Without a resource folder both stay
    // empty, which only engine 1 tolerates.
    if (!script_paths(tracer, driver) && o.engine != 1) return {};
    // Calls refused above return before this, so they leave a running preview on screen.
    dropPreview();
    const svgscene::TraceImageResult r = svgscene::trace_image_node(*_master, image, o, tracer, driver);
    if (!r.ok || r.nid == 0) return {};
    const std::string text = textFor(r.nid);
    if (text.empty()) return {};
    return {text};
  });
}

// Unlike masterTraceSelectedImage, this works on pixels that belong to no element: it decodes the
// given text, traces it to SVG text and lets masterPasteSVG put the result into the drawing. Its
// return value is whatever the paste returns.
VXMStrings VXMSkiaModel::masterTraceImage(const VXMOptString& image, const VXMOptString& mode, int64_t colors,
                                          int64_t pathomit, int64_t blur, double ltres, double qtres,
                                          const VXMOptString& engine, int64_t colorPrecision, int64_t filterSpeckle,
                                          int64_t cornerThreshold, const std::optional<VXMPoint>& centerAt) {
  if (!_master || !image || image->empty()) return {};
  return vxm_guarded<VXMStrings>({}, [&]() -> VXMStrings {
    // Picture data only: a text that is no data URI never names a file here.
    if (image->compare(0, 5, "data:") != 0) return {};
    const svgscene::DecodedImage pixels = svgscene::decode_image_source(*image);
    if (!pixels.ok || pixels.width <= 0 || pixels.height < 1) return {};
    const svgscene::TraceOptions o = trace_options(mode, colors, pathomit, blur, ltres, qtres, engine, colorPrecision,
                                                   filterSpeckle, cornerThreshold);
    svgscene::TraceResult traced;
    if (o.engine == 1) {
      traced = svgscene::trace_with_vector_tracer(pixels.rgba.data(), pixels.width, pixels.height, o);
    } else {
      std::string tracer, driver;
      // The script paths are needed only on this branch, so a missing resource folder does not
      // stop engine 1.
      if (!script_paths(tracer, driver)) return {};
      traced = svgscene::trace_with_script(pixels.rgba.data(), pixels.width, pixels.height, o, tracer, driver);
    }
    if (!traced.ok || traced.svg.empty()) return {};
    return masterPasteSVG(traced.svg, std::nullopt, "top", std::nullopt, centerAt, "Image Trace");
  });
}

json VXMSkiaModel::masterMosaicTarget(const VXMStrings& nids) {
  if (!_master) return nullptr;
  return vxm_guarded<json>(nullptr, [&]() -> json {
    for (uint64_t nid : resolve(nids)) {
      // The first mosaic target decides the answer. If its box is empty the result is null, and
      // later targets are not tried.
      if (!svgscene::is_mosaic_target(*_master, nid)) continue;
      // Dereferencing the find result relies on is_mosaic_target having accepted this nid just
      // before.
      const svgscene::Rect box = world_image_box(*_master, *std::as_const(*_master).find(nid));
      if (box.empty()) return nullptr;
      return {{"width", box.width()}, {"height", box.height()}};
    }
    return nullptr;
  });
}

VXMStrings VXMSkiaModel::masterObjectMosaic(const VXMStrings& nids, int64_t tilesWide, int64_t tilesHigh,
                                            double spacingX, double spacingY, bool grayscale, bool deleteRaster) {
  if (!_master) return {};
  return vxm_guarded<VXMStrings>({}, [&]() -> VXMStrings {
    uint64_t target = 0;
    for (uint64_t nid : resolve(nids))
      if (svgscene::is_mosaic_target(*_master, nid)) {
        target = nid;
        break;
      }
    if (target == 0) return {};
    const Node& image = *std::as_const(*_master).find(target);
    // The grid is laid out in the image's local box; each tile is mapped to world space only for
    // sampling.
    const svgscene::Rect box = svgscene::image_box(image);
    if (box.empty()) return {};
    svgscene::MosaicParams p;
    // At least one tile per axis keeps the divisions below away from zero, and the upper limit
    // bounds the grid at 100 by 100, or 10000 samples.
    p.tilesWide = int32_t(std::clamp<int64_t>(tilesWide, 1, kMaxMosaicTiles));
    p.tilesHigh = int32_t(std::clamp<int64_t>(tilesHigh, 1, kMaxMosaicTiles));
    // Negative, infinite and NaN spacings all count as no gap.
    p.spacingX = std::isfinite(spacingX) ? std::max(spacingX, 0.0) : 0;
    p.spacingY = std::isfinite(spacingY) ? std::max(spacingY, 0.0) : 0;
    p.deleteRaster = deleteRaster;
    // A row of n tiles has n - 1 gaps. A box 100 wide with 4 tiles and a spacing of 4 leaves 100 -
    // 12 = 88, so each tile is 22 wide.
    const double tileW = (box.width() - p.spacingX * (p.tilesWide - 1)) / p.tilesWide;
    const double tileH = (box.height() - p.spacingY * (p.tilesHigh - 1)) / p.tilesHigh;
    // Spacing can use up the whole box: 10 tiles with gaps of 12 need 108 of 100 units. The
    // negated test also turns away NaN.
    if (!(tileW > 0) || !(tileH > 0)) return {};
    const svgscene::BitmapSize px = svgscene::image_pixel_size(image, "");
    if (!px.ok || px.width <= 0 || px.height <= 0) return {};
    // The stride is the smaller number of source pixels per tile over both axes, so large tiles
    // are sampled sparsely and small ones closely. An 800 by 600 image in 20 by 20 tiles gives
    // min(30, 40) = 30, cut to 16; with more tiles than pixels the division gives 0, raised to 1.
    const int32_t step = std::clamp(std::min(px.height / p.tilesHigh, px.width / p.tilesWide), 1, kMaxSampleStep);
    const svgscene::Mat3 world = svgscene::world_transform(*_master, target);

    std::vector<std::string> colours;
    colours.reserve(size_t(p.tilesWide) * size_t(p.tilesHigh));
    for (int32_t row = 0; row < p.tilesHigh; ++row) {
      for (int32_t col = 0; col < p.tilesWide; ++col) {
        const double x = box.xmin + col * (tileW + p.spacingX);
        const double y = box.ymin + row * (tileH + p.spacingY);
        svgscene::PathData tile;
        // The corners run around the tile, so the path stays a simple quadrilateral, slanted when
        // the image is rotated or skewed.
        const svgscene::Point corners[4] = {{x, y}, {x + tileW, y}, {x + tileW, y + tileH}, {x, y + tileH}};
        for (int i = 0; i < 4; ++i)
          tile.cmds.push_back(svgscene::point_command(i == 0 ? svgscene::PathOp::M : svgscene::PathOp::L,
                                                      world.apply(corners[i])));
        tile.cmds.push_back(svgscene::point_command(svgscene::PathOp::Z, {}));
        const svgscene::ColorSample s =
            svgscene::average_image_color(*_master, *std::as_const(*_master).find(target), tile, false, step, "");
        if (!s.ok) {
          // A tile without a sample still takes its slot. The list is row by row, so tile (row,
          // col) must stay at index row * tilesWide + col.
          colours.emplace_back();
          continue;
        }
        int32_t r = channel(s.r), g = channel(s.g), b = channel(s.b);
        // The weights add up to 1, so white stays white. Pure red gives 0.2126 * 255 = 54.2, hence
        // 54 and "#363636".
        if (grayscale) r = g = b = channel(0.2126 * r + 0.7152 * g + 0.0722 * b);
        // Exactly "#", six digits and the terminator; this fits because channel() never exceeds
        // 255.
        char hex[8];
        std::snprintf(hex, sizeof hex, "#%02x%02x%02x", unsigned(r), unsigned(g), unsigned(b));
        colours.emplace_back(hex);
      }
    }
    dropPreview();
    svgscene::IdAllocator& ids = _nids->ids();
    const svgscene::MosaicResult m =
        svgscene::object_mosaic(*_master, target, p, colours, [&ids] { return ids.next(); });
    if (!m.ok || m.nids.empty()) return {};
    // Only the first nid of the result is returned, as a list of one text.
    const std::string text = textFor(m.nids.front());
    if (text.empty()) return {};
    return {text};
  });
}
