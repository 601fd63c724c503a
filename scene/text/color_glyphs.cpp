#include "scene/text/color_glyphs.h"

#include <hb-ot.h>
#include <hb.h>

#include <cmath>
#include <cstdio>
#include <mutex>
#include <unordered_map>

#include "gfx/codec.h"
#include "gfx/data.h"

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

namespace {

void color_glyphs_release_data(void* user) { delete static_cast<gfx::DataRef*>(user); }

// The HarfBuzz face of a typeface with PNG glyphs (null for any other),
// made once per typeface for the process; faces are immutable and shared.
hb_face_t* bitmap_face(const gfx::Typeface& tf) {
  static std::mutex* mutex = new std::mutex();
  static auto* faces = new std::unordered_map<uint32_t, hb_face_t*>();
  {
    std::lock_guard<std::mutex> lock(*mutex);
    auto it = faces->find(tf.uniqueId());
    if (it != faces->end()) return it->second;
  }
  hb_face_t* face = nullptr;
  const gfx::DataRef& data = tf.data();
  if (data && data->size() > 0 && data->size() <= 0x7FFFFFFFu) {
    hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(data->bytes()), static_cast<unsigned>(data->size()),
                                     HB_MEMORY_MODE_READONLY, new gfx::DataRef(data), color_glyphs_release_data);
    face = hb_face_create(blob, static_cast<unsigned>(std::max(tf.collectionIndex(), 0)) & 0xFFFFu);
    hb_blob_destroy(blob);
    if (!hb_ot_color_has_png(face) || hb_face_get_upem(face) == 0) {
      hb_face_destroy(face);
      face = nullptr;
    } else {
      hb_face_make_immutable(face);
    }
  }
  std::lock_guard<std::mutex> lock(*mutex);
  auto [it, added] = faces->emplace(tf.uniqueId(), face);
  if (!added && face) hb_face_destroy(face);
  return it->second;
}

// Decoded glyph pictures, by typeface and glyph; started over when full.
constexpr size_t kMaxCachedBitmapGlyphs = 1024;

bool read_bitmap_glyph(const gfx::Typeface& tf, hb_face_t* face, uint32_t glyph, BitmapGlyph& out) {
  hb_font_t* font = hb_font_create(face);
  const int upem = static_cast<int>(hb_face_get_upem(face));
  hb_font_set_scale(font, upem, upem);  // no ppem: the largest strike
  hb_blob_t* png = hb_ot_color_glyph_reference_png(font, glyph);
  hb_glyph_extents_t ext{};
  const bool placed = hb_font_get_glyph_extents(font, glyph, &ext);
  hb_font_destroy(font);
  unsigned length = 0;
  const char* bytes = hb_blob_get_data(png, &length);
  gfx::ImageRef image;
  if (placed && bytes && length > 0) {
    auto codec = gfx::Codec::MakeFromData(gfx::Data::MakeWithCopy(bytes, length));
    const int w = codec ? codec->width() : 0, h = codec ? codec->height() : 0;
    if (w > 0 && h > 0 && w <= kMaxBitmapGlyphSide && h <= kMaxBitmapGlyphSide) {
      std::vector<uint32_t> px(size_t(w) * size_t(h), 0);
      if (codec->decode(px.data(), size_t(w) * 4) != gfx::DecodeResult::Error)
        image = gfx::Image::MakeRaster(w, h, std::move(px));
    }
  }
  hb_blob_destroy(png);
  if (!image || ext.width == 0 || ext.height == 0) return false;
  // Extents are y up from the baseline, the height negative downwards.
  const double s = 1.0 / upem;
  out.image = std::move(image);
  out.box = gfx::Rect::LTRB(ext.x_bearing * s, -ext.y_bearing * s, (ext.x_bearing + ext.width) * s,
                            -(ext.y_bearing + ext.height) * s);
  // An sbix picture of a glyph that also has an outline stands on the
  // outline's lowest point, as the fonts are drawn for.
  hb_blob_t* sbix = hb_face_reference_table(face, HB_TAG('s', 'b', 'i', 'x'));
  const bool strikes = hb_blob_get_length(sbix) > 0;
  hb_blob_destroy(sbix);
  std::shared_ptr<const gfx::Path> em = strikes && glyph <= 0xFFFF ? tf.glyphOutline(uint16_t(glyph)) : nullptr;
  if (em && !em->isEmpty() && std::isfinite(em->bounds().bottom)) out.box = out.box.offset(0, em->bounds().bottom);
  return true;
}

}  // namespace

bool has_bitmap_glyphs(const gfx::Typeface* typeface) { return typeface && bitmap_face(*typeface); }

bool bitmap_glyph(const gfx::Typeface* typeface, uint32_t glyph, BitmapGlyph& out) {
  if (!typeface) return false;
  hb_face_t* face = bitmap_face(*typeface);
  if (!face) return false;
  static std::mutex* mutex = new std::mutex();
  static auto* cache = new std::unordered_map<uint64_t, BitmapGlyph>();
  const uint64_t key = uint64_t(typeface->uniqueId()) << 32 | glyph;
  {
    std::lock_guard<std::mutex> lock(*mutex);
    auto it = cache->find(key);
    if (it != cache->end()) {
      out = it->second;
      return out.image != nullptr;
    }
  }
  BitmapGlyph read;
  read_bitmap_glyph(*typeface, face, glyph, read);
  std::lock_guard<std::mutex> lock(*mutex);
  if (cache->size() >= kMaxCachedBitmapGlyphs) cache->clear();
  out = cache->emplace(key, std::move(read)).first->second;
  return out.image != nullptr;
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
