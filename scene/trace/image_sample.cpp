/*
 * Turns an image element's href into decoded pixels, maps those pixels to world coordinates,
 * averages colours under a region and builds the mosaic group. Pixel reads for an element go
 * through image_bitmap, which answers from one process-wide cache under a mutex and calls
 * decode_bitmap on a miss. image_placement needs the decoded picture for its pixel size, and
 * average_image_color needs both the picture and the placement. object_mosaic reads no pixels: the
 * caller hands it the finished colours, and it edits the scene in a single transaction that is
 * either committed whole or rolled back.
 */
#include "scene/trace/image_sample.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>

#include "scene/core/scene.h"
#include "scene/geometry/attr_util.h"
#include "scene/geometry/element_geometry.h"
#include "scene/geometry/numfmt.h"
#include "scene/geometry/path_measure.h"
#include "scene/render/image_source.h"
#include "scene/trace/image_trace.h"

namespace svgscene {

namespace {

// One remembered decode. A null bitmap is a valid entry: it records that this href did not decode,
// so the attempt is not repeated.
struct CacheEntry {
  uint64_t nid = 0;
  std::string href;
  BitmapRef bitmap;
  // Value of the cache's use counter at the last hit or store; the smallest stamp marks the entry
  // to evict.
  uint64_t stamp = 0;
};

// The mutex guards both the entries and the counter, so hold it for every access to either.
struct BitmapCache {
  std::mutex mutex;
  std::vector<CacheEntry> entries;
  uint64_t uses = 0;
};

BitmapCache& cache() {
  static BitmapCache c;
  return c;
}

// Lowers ASCII letters only, independent of locale. A text shorter than n is taken whole, and
// callers pass a word's own size to compare all of it without regard to case.
std::string lower_prefix(std::string_view s, size_t n) {
  std::string out(s.substr(0, n));
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

BitmapRef to_bitmap(const std::string& bytes) {
  if (bytes.empty()) return nullptr;
  DecodedImage d = decode_image_data(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  if (!d.ok || d.width <= 0 || d.height <= 0) return nullptr;
  auto b = std::make_shared<Bitmap>();
  b->width = d.width;
  b->height = d.height;
  b->pixels = std::move(d.rgba);
  return b;
}

// Share of the leftover space that goes before the picture. With 40 units left over, Min shifts by
// 0, Max by 40, and Mid or any unknown word by 20.
double align_factor(std::string_view part) {
  if (part == "Min") return 0;
  if (part == "Max") return 1;
  return 0.5;
}

}  // namespace

bool is_image_element(const Node& node) { return node.is_element() && local_name(node.name) == "image"; }

BitmapRef decode_bitmap(const std::string& href, const std::string& base) {
  const std::string_view text = trim_xml_space(href);
  if (text.empty()) return nullptr;
  if (lower_prefix(text, 5) == "data:") {
    std::optional<DataUrl> url = read_data_url(text);
    if (!url) return nullptr;
    return to_bitmap(std::string(url->bytes.begin(), url->bytes.end()));
  }
  std::string path(text);
  if (lower_prefix(path, 7) == "file://") path.erase(0, 7);
  if (path.empty()) return nullptr;
  if (path[0] != '/') path = (base.empty() ? std::string(".") : base) + "/" + path;
  return to_bitmap(read_file_bytes(path));
}

BitmapRef image_bitmap(const Node& node, const std::string& base) {
  const std::string& href = node.href();
  if (href.empty()) return nullptr;
  // Nodes without an id cannot be told apart by the cache key, so they are decoded on every call.
  if (node.nid == 0) return decode_bitmap(href, base);
  BitmapCache& c = cache();
  // Held during the decode too, so threads asking for the same picture decode it once. The mutex
  // is not recursive: nothing reached from decode_bitmap may call back into image_bitmap.
  std::lock_guard<std::mutex> lock(c.mutex);
  for (CacheEntry& e : c.entries)
    if (e.nid == node.nid && e.href == href) {
      e.stamp = ++c.uses;
      return e.bitmap;
    }
  BitmapRef bitmap = decode_bitmap(href, base);
  // The node is known but its href changed. Its entry is overwritten, which keeps at most one
  // entry per node id and drops the stale picture.
  for (CacheEntry& e : c.entries)
    if (e.nid == node.nid) {
      e.href = href;
      e.bitmap = bitmap;
      e.stamp = ++c.uses;
      return bitmap;
    }
  // Evicts the least recently used entry before adding one. Callers still holding its BitmapRef
  // keep the pixels alive through the shared pointer.
  if (c.entries.size() >= kBitmapCacheEntries) {
    auto oldest = std::min_element(c.entries.begin(), c.entries.end(),
                                   [](const CacheEntry& a, const CacheEntry& b) { return a.stamp < b.stamp; });
    c.entries.erase(oldest);
  }
  c.entries.push_back({node.nid, href, bitmap, ++c.uses});
  return bitmap;
}

void clear_bitmap_cache() {
  BitmapCache& c = cache();
  std::lock_guard<std::mutex> lock(c.mutex);
  c.entries.clear();
}

BitmapSize image_pixel_size(const Node& node, const std::string& base) {
  if (!is_image_element(node)) return {};
  const BitmapRef b = image_bitmap(node, base);
  if (!b) return {};
  return {true, b->width, b->height};
}

// Coordinates outside the picture answer ok false. A fully transparent pixel inside it is still
// ok, with alpha 0.
ColorSample bitmap_pixel(const Bitmap& bitmap, int64_t x, int64_t y) {
  if (x < 0 || y < 0 || x >= bitmap.width || y >= bitmap.height) return {};
  // Rows are packed without padding: in a picture 10 wide, pixel (2, 1) starts at byte (1 * 10 +
  // 2) * 4 = 48.
  const uint8_t* p = &bitmap.pixels[(size_t(y) * size_t(bitmap.width) + size_t(x)) * 4];
  return {true, p[0], p[1], p[2], p[3] / 255.0, 1};
}

ImagePlacement image_placement(const Scene& scene, const Node& node, const std::string& base) {
  ImagePlacement out;
  if (!is_image_element(node)) return out;
  const BitmapRef bitmap = image_bitmap(node, base);
  if (!bitmap) return out;
  const double W = bitmap->width, H = bitmap->height;
  const double x = node.attr_num("x", 0), y = node.attr_num("y", 0);
  const double w = node.attr_num("width", 0), h = node.attr_num("height", 0);
  // Written as a negation so that NaN sizes are refused along with zero and negative ones.
  if (!(W > 0 && H > 0 && w > 0 && h > 0)) return out;
  // preserveAspectRatio: [defer] <align> [meet | slice].
  std::vector<std::string_view> words;
  std::string_view par = trim_xml_space(node.attr("preserveAspectRatio"));
  while (!par.empty()) {
    size_t end = 0;
    while (end < par.size() && !is_xml_space(par[end])) ++end;
    words.push_back(par.substr(0, end));
    par = trim_xml_space(par.substr(end));
  }
  size_t i = 0;
  if (i < words.size() && lower_prefix(words[i], words[i].size()) == "defer") ++i;
  bool none = false, slice = false;
  double mx = 0.5, my = 0.5;
  if (i < words.size()) {
    const std::string_view align = words[i++];
    // For "xMinYMax" the Y is at index 4, so the x part is "Min" (mx = 0) and the y part is "Max"
    // (my = 1). A word of another shape keeps the centred 0.5, 0.5.
    const size_t ypos = align.find('Y');
    if (lower_prefix(align, align.size()) == "none") {
      none = true;
    } else if (align.size() > 3 && ypos != std::string_view::npos) {
      mx = align_factor(align.substr(1, ypos - 1));
      my = align_factor(align.substr(ypos + 1));
    }
    if (i < words.size()) slice = lower_prefix(words[i], words[i].size()) == "slice";
  }
  // A 200 × 100 picture in a 100 × 100 box has sx 0.5 and sy 1. Meet takes 0.5 and leaves 50 units
  // of height, so Mid moves it down 25; slice takes 1 and overflows by 100 in width, so Mid moves
  // it left 50. With "none" both scales stay and nothing is left over.
  double sx = w / W, sy = h / H;
  if (!none) sx = sy = slice ? std::max(sx, sy) : std::min(sx, sy);
  const Mat3 placement{sx, 0, 0, sy, x + (w - W * sx) * mx, y + (h - H * sy) * my};
  const Mat3 world = node.nid != 0 ? world_transform(scene, node.nid) : Mat3{};
  out.toWorld = world * placement;
  // A flattened matrix has no usable inverse. toWorld keeps its value here, so callers must test
  // ok before using either matrix.
  if (std::fabs(out.toWorld.determinant()) <= 1e-12 || !out.toWorld.invert(out.toPixels)) {
    out.toPixels = Mat3{};
    return out;
  }
  out.ok = true;
  return out;
}

ColorSample average_image_color(const Scene& scene, const Node& node, const PathData& region, bool even_odd,
                                int32_t samples, const std::string& base) {
  if (region.empty() || !is_image_element(node)) return {};
  const BitmapRef bitmap = image_bitmap(node, base);
  if (!bitmap) return {};
  const ImagePlacement place = image_placement(scene, node, base);
  if (!place.ok) return {};
  const Rect bounds = path_bounds(region);
  if (bounds.empty()) return {};
  // All four corners are mapped because under rotation or skew any of them can be the extreme one.
  Rect px;
  for (Point p : {Point{bounds.xmin, bounds.ymin}, Point{bounds.xmax, bounds.ymin}, Point{bounds.xmax, bounds.ymax},
                  Point{bounds.xmin, bounds.ymax}})
    px.add(place.toPixels.apply(p));
  const int64_t x0 = std::max<int64_t>(0, int64_t(std::floor(px.xmin)));
  const int64_t x1 = std::min<int64_t>(bitmap->width, int64_t(std::ceil(px.xmax)));
  const int64_t y0 = std::max<int64_t>(0, int64_t(std::floor(px.ymin)));
  const int64_t y1 = std::min<int64_t>(bitmap->height, int64_t(std::ceil(px.ymax)));
  if (x0 >= x1 || y0 >= y1) return {};
  const int64_t n = samples < 1 ? 32 : samples;
  // Division rounded up, so at most n columns are visited: 100 pixels with n = 32 give a step of 4
  // and 25 columns.
  const int64_t step_x = std::max<int64_t>(1, (x1 - x0 + n - 1) / n);
  const int64_t step_y = std::max<int64_t>(1, (y1 - y0 + n - 1) / n);
  double r = 0, g = 0, b = 0, weight = 0;
  uint64_t count = 0;
  for (int64_t j = y0; j < y1; j += step_y)
    for (int64_t i = x0; i < x1; i += step_x) {
      // The box is only a first cut; each visited pixel's centre is tested against the region
      // itself in world coordinates.
      if (!path_contains(region, place.toWorld.apply(double(i) + 0.5, double(j) + 0.5), even_odd)) continue;
      const uint8_t* p = &bitmap->pixels[(size_t(j) * size_t(bitmap->width) + size_t(i)) * 4];
      // Weighting by alpha keeps the hidden colour of transparent pixels out of the mean. One
      // opaque red and one fully transparent pixel give r = 255 with alpha 1 / 2.
      const double a = p[3] / 255.0;
      r += p[0] * a;
      g += p[1] * a;
      b += p[2] * a;
      weight += a;
      ++count;
    }
  if (count > 0) {
    ColorSample s;
    s.samples = count;
    // When every visited pixel is fully transparent there is no colour to report: ok stays false
    // although samples holds the count.
    if (weight > 0) {
      auto channel = [&](double sum) { return int32_t(std::round(std::clamp(sum / weight, 0.0, 255.0))); };
      s.ok = true;
      s.r = channel(r);
      s.g = channel(g);
      s.b = channel(b);
      s.alpha = weight / double(count);
    }
    return s;
  }
  // No visited centre fell inside the region, so the pixel under the middle of its box stands for
  // it.
  const Point c = place.toPixels.apply((bounds.xmin + bounds.xmax) / 2, (bounds.ymin + bounds.ymax) / 2);
  return bitmap_pixel(*bitmap, int64_t(std::floor(c.x)), int64_t(std::floor(c.y)));
}

Rect image_box(const Node& node) {
  const double x = node.attr_num("x", 0), y = node.attr_num("y", 0);
  const double w = node.attr_num("width", 0), h = node.attr_num("height", 0);
  if (!(w > 0) || !(h > 0) || !std::isfinite(w) || !std::isfinite(h) || !std::isfinite(x) || !std::isfinite(y))
    return {};
  return {x, y, x + w, y + h};
}

// Looks only at attributes and never decodes, so a target may still turn out to have an unreadable
// picture.
bool is_mosaic_target(const Scene& scene, uint64_t nid) {
  const Node* n = scene.find(nid);
  return n && is_image_element(*n) && !n->href().empty() && !image_box(*n).empty();
}

MosaicResult object_mosaic(Scene& scene, uint64_t nid, const MosaicParams& params,
                           const std::vector<std::string>& colors, const std::function<std::string()>& make_id) {
  MosaicResult out;
  const Node* image = scene.find(nid);
  if (!image) return out;
  const Rect box = image_box(*image);
  if (box.empty()) return out;
  const int32_t tw = std::clamp(params.tilesWide, 1, 100), th = std::clamp(params.tilesHigh, 1, 100);
  // Compared with the clamped tile counts, so the caller must size its colours by the clamped
  // numbers as well.
  if (colors.size() != size_t(tw) * size_t(th)) return out;
  const double gx = params.spacingX > 0 && std::isfinite(params.spacingX) ? params.spacingX : 0;
  const double gy = params.spacingY > 0 && std::isfinite(params.spacingY) ? params.spacingY : 0;
  // Gaps lie only between tiles. A box 100 wide with 4 tiles and a gap of 4 gives tiles (100 - 12)
  // / 4 = 22 wide, starting at 0, 26, 52 and 78, so the last ends at 100.
  const double tile_w = (box.width() - gx * (tw - 1)) / tw;
  const double tile_h = (box.height() - gy * (th - 1)) / th;
  if (!(tile_w > 0) || !(tile_h > 0)) return out;
  uint64_t parent = 0;
  size_t index = 0;
  if (!scene.find_parent_and_index(nid, parent, index)) return out;
  const std::string transform = image->attr("transform");
  Transaction tx = scene.begin("Object Mosaic");
  const std::string id = make_id ? make_id() : std::string();
  std::vector<std::pair<std::string, std::string>> group_attrs;
  if (!id.empty()) group_attrs.emplace_back("id", id);
  if (!transform.empty()) group_attrs.emplace_back("transform", transform);
  // Taking the image's own index pushes the image one place up, which leaves the group painted
  // beneath it. The rects use the box's untransformed coordinates and rely on the group's copied
  // transform.
  const uint64_t group = tx.insert_node(parent, index, make_element("g", group_attrs));
  if (group == 0) {
    scene.rollback(tx);
    return out;
  }
  std::vector<uint64_t> rects;
  for (int32_t r = 0; r < th; ++r)
    for (int32_t c = 0; c < tw; ++c) {
      const std::string& colour = colors[size_t(r) * size_t(tw) + size_t(c)];
      // An empty colour leaves a hole in the grid, so rects.size() can fall behind the grid
      // position; it serves only as the append index.
      if (colour.empty()) continue;
      const Node rect = make_empty_element(
          "rect", {{"x", fmt_num(box.xmin + c * (tile_w + gx))},
                   {"y", fmt_num(box.ymin + r * (tile_h + gy))},
                   {"width", fmt_num(tile_w)},
                   {"height", fmt_num(tile_h)},
                   {"fill", colour},
                   {"stroke", "none"}});
      const uint64_t n = tx.insert_node(group, rects.size(), rect);
      if (n == 0) {
        scene.rollback(tx);
        return out;
      }
      rects.push_back(n);
    }
  if (rects.empty()) {
    scene.rollback(tx);
    return out;
  }
  // Removed inside the same transaction, so one undo brings the image back and takes the mosaic
  // away.
  if (params.deleteRaster) {
    tx.remove_node(nid);
    out.rasterDeleted = true;
  }
  tx.set_selection_after({group});
  scene.commit(tx);
  out.ok = true;
  out.group = group;
  out.nids.push_back(group);
  out.nids.insert(out.nids.end(), rects.begin(), rects.end());
  out.tiles = int32_t(rects.size());
  return out;
}

}  // namespace svgscene
