#include "scene/text/color_glyphs.h"

#include <cstdio>
#include <mutex>
#include <unordered_map>

namespace svgscene {

namespace {

uint32_t u16(const std::vector<uint8_t>& t, uint64_t at) { return uint32_t(t[at]) << 8 | t[at + 1]; }
uint64_t u32(const std::vector<uint8_t>& t, uint64_t at) {
  return uint64_t(t[at]) << 24 | uint64_t(t[at + 1]) << 16 | uint64_t(t[at + 2]) << 8 | t[at + 3];
}

// Fills the layer's colour from palette 0, or leaves it in the text's own
// colour when any check fails.
void palette_colour(const std::vector<uint8_t>& cpal, uint32_t index, ColorLayer& layer) {
  if (cpal.size() < 14 || index == 0xFFFF) return;
  const uint32_t entries = u16(cpal, 2), palettes = u16(cpal, 4), records = u16(cpal, 6);
  const uint64_t recordsAt = u32(cpal, 8);
  if (palettes == 0 || index >= entries) return;
  const uint64_t first = u16(cpal, 12);
  if (first + index >= records) return;
  const uint64_t at = recordsAt + (first + index) * 4;
  if (at + 4 > cpal.size()) return;
  layer.blue = cpal[at];
  layer.green = cpal[at + 1];
  layer.red = cpal[at + 2];
  layer.alpha = cpal[at + 3];
  layer.ownColor = false;
}

}  // namespace

std::vector<ColorLayer> color_layers(const ColorGlyphTables& tables, uint16_t glyph) {
  std::vector<ColorLayer> out;
  const std::vector<uint8_t>& colr = tables.colr;
  if (!tables.hasColr || colr.size() < 14) return out;
  const uint64_t baseCount = u16(colr, 2), baseAt = u32(colr, 4);
  const uint64_t layerAt = u32(colr, 8), layerCount = u16(colr, 12);
  if (baseCount == 0 || baseAt + baseCount * 6 > colr.size() || layerAt + layerCount * 4 > colr.size()) return out;
  // The base glyph records are sorted by glyph id.
  uint64_t lo = 0, hi = baseCount;
  while (lo < hi) {
    const uint64_t mid = (lo + hi) / 2;
    const uint32_t g = u16(colr, baseAt + mid * 6);
    if (g < glyph) lo = mid + 1;
    else hi = mid;
  }
  if (lo >= baseCount || u16(colr, baseAt + lo * 6) != glyph) return out;
  const uint64_t firstLayer = u16(colr, baseAt + lo * 6 + 2), count = u16(colr, baseAt + lo * 6 + 4);
  if (count == 0 || firstLayer + count > layerCount) return out;
  for (uint64_t i = 0; i < count; ++i) {
    const uint64_t at = layerAt + (firstLayer + i) * 4;
    ColorLayer layer;
    layer.glyph = static_cast<uint16_t>(u16(colr, at));
    palette_colour(tables.cpal, u16(colr, at + 2), layer);
    out.push_back(layer);
  }
  return out;
}

std::shared_ptr<const ColorGlyphTables> color_tables(const gfx::Typeface* typeface) {
  static const auto empty = std::make_shared<const ColorGlyphTables>();
  if (!typeface) return empty;
  static std::mutex* mutex = new std::mutex();
  static auto* cache = new std::unordered_map<uint32_t, std::shared_ptr<const ColorGlyphTables>>();
  {
    std::lock_guard<std::mutex> lock(*mutex);
    auto it = cache->find(typeface->uniqueId());
    if (it != cache->end()) return it->second;
  }
  std::shared_ptr<const ColorGlyphTables> entry = empty;
  std::vector<uint8_t> colr = typeface->tableData(gfx::fontTableTag('C', 'O', 'L', 'R'));
  if (!colr.empty()) {
    auto t = std::make_shared<ColorGlyphTables>();
    t->colr = std::move(colr);
    t->cpal = typeface->tableData(gfx::fontTableTag('C', 'P', 'A', 'L'));
    t->hasColr = true;
    entry = std::move(t);
  }
  std::lock_guard<std::mutex> lock(*mutex);
  return cache->emplace(typeface->uniqueId(), std::move(entry)).first->second;
}

std::string layer_fill(const ColorLayer& layer) {
  if (layer.ownColor) return {};
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", layer.red, layer.green, layer.blue);
  return buf;
}

std::string layer_opacity(const ColorLayer& layer) {
  if (layer.ownColor || layer.alpha == 255) return {};
  char buf[16];
  std::snprintf(buf, sizeof buf, "%.3g", layer.alpha / 255.0);
  return buf;
}

}  // namespace svgscene
