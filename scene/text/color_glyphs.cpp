/*
 * Turns the colour data in a font into things to draw by three routes: flat layer lists, paint
 * graphs drawn straight to a canvas, and decoded PNG pictures. The first two work on the COLR and
 * CPAL bytes that color_tables copies from a typeface and shares between callers. For a graph, a
 * painter object walks the paints recursively, reads through a bounds-checking reader and undoes
 * its own canvas saves. The caches are function-local maps, each guarded by its own mutex and
 * keyed from the typeface's unique id.
 */
#include "scene/text/color_glyphs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <unordered_map>

#include "gfx/blend_mode.h"
#include "gfx/codec.h"
#include "gfx/data.h"
#include "gfx/path.h"
#include "gfx/shader.h"
#include "scene/text/shaper.h"

namespace svgscene {

namespace {

// There is no bounds check here, so the caller must already know that at + 1 lies inside the
// table. The bytes are big-endian: 0x01 0x2C gives 300.
uint32_t u16(const std::vector<uint8_t>& t, uint64_t at) { return uint32_t(t[at]) << 8 | t[at + 1]; }
// The 64-bit result lets callers add an offset and count * size without wrapping, so their
// comparisons with the table size hold for any 32-bit offset in the font.
uint64_t u32(const std::vector<uint8_t>& t, uint64_t at) {
  return uint64_t(t[at]) << 24 | uint64_t(t[at + 1]) << 16 | uint64_t(t[at + 2]) << 8 | t[at + 3];
}

// Fills the layer's colour from palette 0, or leaves it in the text's own
// colour when any check fails.
void palette_colour(const std::vector<uint8_t>& cpal, uint32_t index, ColorLayer& layer) {
  // Twelve header bytes and the first palette's 2-byte start index make 14, which covers the fixed
  // reads below. Index 0xFFFF is reserved for the text's own colour, so the layer keeps its
  // defaults.
  if (cpal.size() < 14 || index == 0xFFFF) return;
  const uint32_t entries = u16(cpal, 2), palettes = u16(cpal, 4), records = u16(cpal, 6);
  const uint64_t recordsAt = u32(cpal, 8);
  if (palettes == 0 || index >= entries) return;
  const uint64_t first = u16(cpal, 12);
  // The palette's start is added to the index, so the sum needs its own check against the record
  // count; the test against entries bounds the index alone.
  if (first + index >= records) return;
  // A record is 4 bytes in the order blue, green, red, alpha. With recordsAt 14, first 4 and index
  // 2 it starts at 14 + 6 * 4 = 38.
  const uint64_t at = recordsAt + (first + index) * 4;
  if (at + 4 > cpal.size()) return;
  layer.blue = cpal[at];
  layer.green = cpal[at + 1];
  layer.red = cpal[at + 2];
  layer.alpha = cpal[at + 3];
  layer.ownColor = false;
}

}  // namespace

// Finds the glyph's base record, then copies the run of layer records it points to. An empty
// result stands both for a glyph without layers and for a table that fails a check.
std::vector<ColorLayer> color_layers(const ColorGlyphTables& tables, uint16_t glyph) {
  std::vector<ColorLayer> out;
  const std::vector<uint8_t>& colr = tables.colr;
  if (!tables.hasColr || colr.size() < 14) return out;
  const uint64_t baseCount = u16(colr, 2), baseAt = u32(colr, 4);
  const uint64_t layerAt = u32(colr, 8), layerCount = u16(colr, 12);
  // Both arrays are checked whole here, at 6 bytes a base record and 4 a layer, which is why the
  // search and the loop below can read without further checks.
  if (baseCount == 0 || baseAt + baseCount * 6 > colr.size() || layerAt + layerCount * 4 > colr.size()) return out;
  // The base glyph records are sorted by glyph id.
  uint64_t lo = 0, hi = baseCount;
  // A lower-bound search: lo ends on the first record whose id is not below glyph. With ids 5, 9,
  // 12 and glyph 9, mid 1 sets hi to 1, mid 0 sets lo to 1, and record 1 is then tested for
  // equality.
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
    // A layer whose palette colour cannot be read is still kept; it is then painted in the text's
    // own colour.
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
    // The lock covers the lookup alone. The tables are read without it, so a slow font does not
    // hold up other threads, at the price that two threads may read the same font at once.
    std::lock_guard<std::mutex> lock(*mutex);
    auto it = cache->find(typeface->uniqueId());
    if (it != cache->end()) return it->second;
  }
  // A typeface without a COLR table is cached too, with the shared empty record, so later calls do
  // not ask the font again.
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
  // When another thread has stored an entry meanwhile, emplace leaves it in place and this call
  // returns that one, so callers share a single copy.
  return cache->emplace(typeface->uniqueId(), std::move(entry)).first->second;
}

namespace {

// Decoded glyph pictures, by typeface and glyph; started over when full.
constexpr size_t kMaxCachedBitmapGlyphs = 1024;

// Fetches the PNG and its em box from the font, decodes it and, for sbix, shifts the box. On
// false, out may be partly filled, but its image is then null, which is what bitmap_glyph tests.
bool read_bitmap_glyph(const gfx::Typeface& tf, uint32_t glyph, BitmapGlyph& out) {
  std::vector<uint8_t> png;
  gfx::Rect em;
  bool sbix = false;
  if (!font_png_glyph(tf, glyph, png, em, sbix)) return false;
  auto codec = gfx::Codec::MakeFromData(gfx::Data::MakeFromVector(std::move(png)));
  const int w = codec ? codec->width() : 0, h = codec ? codec->height() : 0;
  // The size is checked before the pixel buffer is allocated: at the limit of 2048 a side it takes
  // 2048 * 2048 * 4 bytes, or 16 MiB. A missing codec shows up here as 0 by 0.
  if (w <= 0 || h <= 0 || w > kMaxBitmapGlyphSide || h > kMaxBitmapGlyphSide) return false;
  // Zero-filled because only DecodeResult::Error is refused below; pixels that another result
  // leaves unwritten stay transparent.
  std::vector<uint32_t> px(size_t(w) * size_t(h), 0);
  if (codec->decode(px.data(), size_t(w) * 4) == gfx::DecodeResult::Error) return false;
  out.image = gfx::Image::MakeRaster(w, h, std::move(px));
  out.box = em;
  // An sbix picture of a glyph that also has an outline stands on the
  // outline's lowest point, as the fonts are drawn for.
  std::shared_ptr<const gfx::Path> outline = sbix && glyph <= 0xFFFF ? tf.glyphOutline(uint16_t(glyph)) : nullptr;
  if (outline && !outline->isEmpty() && std::isfinite(outline->bounds().bottom))
    out.box = out.box.offset(0, outline->bounds().bottom);
  return out.image != nullptr;
}

}  // namespace

namespace {

// Reads of a COLR table: each checks its bytes lie inside the table and
// answers false (leaving the value at 0) when they do not.
struct ColrReader {
  const std::vector<uint8_t>& t;
  bool u8(uint64_t at, uint32_t& v) const {
    v = 0;
    if (at + 1 > t.size()) return false;
    v = t[at];
    return true;
  }
  bool u16at(uint64_t at, uint32_t& v) const {
    v = 0;
    if (at + 2 > t.size()) return false;
    v = u16(t, at);
    return true;
  }
  // The value is narrowed to 16 bits before it is made signed, so 0xFFFE reads as -2 and not as
  // 65534.
  bool s16(uint64_t at, double& v) const {
    uint32_t u;
    v = 0;
    if (!u16at(at, u)) return false;
    v = static_cast<int16_t>(static_cast<uint16_t>(u));
    return true;
  }
  // Signed fixed point with 14 fraction bits, from -2 to just under 2: 0x6000 is 24576 / 16384 =
  // 1.5.
  bool f2dot14(uint64_t at, double& v) const {
    if (!s16(at, v)) return false;
    v /= 16384.0;
    return true;
  }
  bool u24(uint64_t at, uint32_t& v) const {
    v = 0;
    if (at + 3 > t.size()) return false;
    v = uint32_t(t[at]) << 16 | uint32_t(t[at + 1]) << 8 | t[at + 2];
    return true;
  }
  bool u32at(uint64_t at, uint64_t& v) const {
    v = 0;
    if (at + 4 > t.size()) return false;
    v = u32(t, at);
    return true;
  }
  // Signed 16.16 fixed point: 0x00018000 is 98304 / 65536 = 1.5.
  bool fixed(uint64_t at, double& v) const {
    uint64_t u;
    v = 0;
    if (!u32at(at, u)) return false;
    v = static_cast<int32_t>(static_cast<uint32_t>(u)) / 65536.0;
    return true;
  }
};

gfx::BlendMode colr_blend_mode(uint32_t mode) {
  // The same order as ours up to "plus"; ours has "modulate" after it.
  if (mode > 27) return gfx::BlendMode::SrcOver;
  // Modes 0 to 12 map straight across; later ones skip one place, so 13 becomes 14 and 27 becomes
  // 28.
  return static_cast<gfx::BlendMode>(mode <= 12 ? mode : mode + 1);
}

// Draws one glyph's paint graph in font units (y up) under the canvas's
// matrix; fills are drawn only inside an outline's clip.
class ColrV1Painter {
 public:
  ColrV1Painter(gfx::Canvas& canvas, const gfx::Typeface& tf, const ColorGlyphTables& tables, double upem,
                gfx::Color4f foreground, double alpha)
      : canvas_(canvas), tf_(tf), tables_(tables), r_{tables.colr}, upem_(upem), foreground_(foreground),
        alpha_(alpha) {}

  // The offset of the glyph's root paint in the table, 0 when it has none.
  uint64_t root_paint(uint32_t glyph) const {
    uint64_t list = 0, count = 0;
    if (!r_.u32at(14, list) || list == 0 || !r_.u32at(list, count)) return 0;
    uint64_t lo = 0, hi = count;
    while (lo < hi) {
      const uint64_t mid = (lo + hi) / 2, at = list + 4 + mid * 6;
      uint32_t g;
      if (!r_.u16at(at, g)) return 0;
      if (g == glyph) {
        uint64_t off = 0;
        return r_.u32at(at + 2, off) && off ? list + off : 0;
      }
      if (g < glyph) lo = mid + 1;
      else hi = mid;
    }
    return 0;
  }

  // Draws the paint at a table offset and recurses into its children. The clips argument counts
  // the outline clips around it, and depth the nesting. Unreadable data ends just this branch, and
  // what was drawn before it stays. The numbered formats come in pairs whose second member is the
  // variable form; its variation data is not read, so both draw alike.
  void paint(uint64_t at, int depth, int clips) {
    // Graphs are bounded: a glyph's paints may refer to each other in a loop.
    if (at == 0 || depth > kMaxDepth || ++paints_ > kMaxPaints) return;
    uint32_t format;
    if (!r_.u8(at, format)) return;
    // Child offsets are 24 bits and count from the start of this paint. A zero or unreadable one
    // gives 0, which paint refuses.
    auto child = [&](uint64_t where) -> uint64_t {
      uint32_t off;
      return r_.u24(where, off) && off ? at + off : 0;
    };
    double v[6] = {0, 0, 0, 0, 0, 0};
    switch (format) {
      case 1: {  // layers
        uint32_t n;
        uint64_t first, list = 0, count = 0;
        if (!r_.u8(at + 1, n) || !r_.u32at(at + 2, first) || !r_.u32at(18, list) || list == 0 ||
            !r_.u32at(list, count))
          return;
        // The run is cut off at the list's own count, and the test on paints_ stops a long run
        // once the budget is spent. Layers are drawn in list order, so later ones lie on top.
        for (uint64_t i = first; i < first + n && i < count && paints_ < kMaxPaints; ++i) {
          uint64_t off = 0;
          if (r_.u32at(list + 4 + i * 4, off) && off) paint(list + off, depth + 1, clips);
        }
        break;
      }
      case 2:
      case 3: {  // solid
        uint32_t index;
        double a;
        // drawPaint fills whatever the clip lets through, so without an outline around it a solid
        // would flood the canvas; hence the test on clips.
        if (clips > 0 && r_.u16at(at + 1, index) && r_.f2dot14(at + 3, a))
          canvas_.drawPaint(gfx::Paint(color(index, a)));
        break;
      }
      case 4:
      case 5:
      case 6:
      case 7:
      case 8:
      case 9:
        if (clips > 0) fill_gradient(at, format);
        break;
      case 10: {  // an outline as a clip
        uint32_t glyph;
        if (!r_.u16at(at + 4, glyph)) return;
        std::shared_ptr<const gfx::Path> em = tf_.glyphOutline(static_cast<uint16_t>(glyph));
        if (!em || em->isEmpty()) return;
        // The shared outline is const, so a copy is scaled. It is one em in size with y down, and
        // the factors upem and -upem take it to font units with y up.
        gfx::Path outline = *em;
        outline.transform(gfx::Matrix::Scale(upem_, -upem_));
        canvas_.save();
        canvas_.clipPath(outline, true);
        paint(child(at + 1), depth + 1, clips + 1);
        canvas_.restore();
        break;
      }
      case 11: {  // another colour glyph
        uint32_t glyph;
        // The named glyph's graph is drawn under the current clips and transform. A glyph that
        // names itself comes back here until the depth or paint limit ends it.
        if (r_.u16at(at + 1, glyph)) paint(root_paint(glyph), depth + 1, clips);
        break;
      }
      case 12:
      case 13: {  // affine
        uint32_t off;
        // The matrix lies apart from the paint, at its own 24-bit offset from it, as six 4-byte
        // numbers.
        if (!r_.u24(at + 4, off) || off == 0) return;
        for (int i = 0; i < 6; ++i)
          if (!r_.fixed(at + off + 4 * uint64_t(i), v[i])) return;
        transformed(child(at + 1), gfx::Matrix{v[0], v[1], v[2], v[3], v[4], v[5]}, depth, clips);
        break;
      }
      case 14:
      case 15:  // translate
        if (r_.s16(at + 4, v[0]) && r_.s16(at + 6, v[1]))
          transformed(child(at + 1), gfx::Matrix::Translate(v[0], v[1]), depth, clips);
        break;
      case 16:
      case 17:
      case 18:
      case 19:
      case 20:
      case 21:
      case 22:
      case 23: {  // scale: two or one factor, about the origin or a centre
        // The uniform forms hold one factor, which moves the centre forward by 2 bytes: format 18
        // has it at at + 8, format 22 at at + 6. Without a centre v[2] and v[3] stay 0 and both
        // translations do nothing.
        const bool uniform = format >= 20, centred = format == 18 || format == 19 || format >= 22;
        uint64_t next = at + 4;
        if (!r_.f2dot14(next, v[0])) return;
        next += 2;
        v[1] = v[0];
        if (!uniform) {
          if (!r_.f2dot14(next, v[1])) return;
          next += 2;
        }
        if (centred && (!r_.s16(next, v[2]) || !r_.s16(next + 2, v[3]))) return;
        // The rightmost matrix acts first: move the centre to the origin, scale, move back. With
        // centre x 100 and factor 2, x 150 goes to 50, 100, then 200.
        transformed(child(at + 1),
                    gfx::Matrix::Translate(v[2], v[3]) * gfx::Matrix::Scale(v[0], v[1]) *
                        gfx::Matrix::Translate(-v[2], -v[3]),
                    depth, clips);
        break;
      }
      case 24:
      case 25:
      case 26:
      case 27:  // rotate, counter-clockwise in the font's y-up space
        if (!r_.f2dot14(at + 4, v[0])) return;
        if (format >= 26 && (!r_.s16(at + 6, v[1]) || !r_.s16(at + 8, v[2]))) return;
        // The stored angle is in half turns, so 0.5 means 90 degrees.
        transformed(child(at + 1), gfx::Matrix::RotateDeg(v[0] * 180, {v[1], v[2]}), depth, clips);
        break;
      case 28:
      case 29:
      case 30:
      case 31: {  // skew
        if (!r_.f2dot14(at + 4, v[0]) || !r_.f2dot14(at + 6, v[1])) return;
        if (format >= 30 && (!r_.s16(at + 8, v[2]) || !r_.s16(at + 10, v[3]))) return;
        // Skew angles are half turns too, so multiplying by pi gives radians: 0.25 is 45 degrees,
        // whose tangent is 1.
        const double kx = std::tan(v[0] * M_PI), ky = std::tan(v[1] * M_PI);
        transformed(child(at + 1),
                    gfx::Matrix::Translate(v[2], v[3]) * gfx::Matrix{1, ky, -kx, 1, 0, 0} *
                        gfx::Matrix::Translate(-v[2], -v[3]),
                    depth, clips);
        break;
      }
      case 32: {  // composite
        uint32_t mode;
        if (!r_.u8(at + 4, mode)) return;
        const gfx::Rect bounds = gfx::Rect::LTRB(-2 * upem_, -2 * upem_, 3 * upem_, 3 * upem_);
        // Two nested layers keep the blend to this pair of paints. The backdrop goes into the
        // outer layer; the source goes into the inner one, whose restore applies the mode against
        // the backdrop. The second restore then lays the result over what was there before. The
        // order of the two paint calls therefore matters.
        canvas_.saveLayer(&bounds, nullptr);
        paint(child(at + 5), depth + 1, clips);
        gfx::Paint blend;
        blend.setBlendMode(colr_blend_mode(mode));
        canvas_.saveLayer(&bounds, &blend);
        paint(child(at + 1), depth + 1, clips);
        canvas_.restore();
        canvas_.restore();
        break;
      }
      default: break;
    }
  }

 private:
  // Depth bounds the recursion, and so the call stack, while the paint count bounds the total
  // work: a shallow graph whose layers keep referring to each other could otherwise grow
  // exponentially.
  static constexpr int kMaxDepth = 64;
  static constexpr int kMaxPaints = 8192;

  void transformed(uint64_t child, const gfx::Matrix& m, int depth, int clips) {
    // Tested before the save, so an early return leaves the canvas stack balanced.
    if (!m.isFinite() || child == 0) return;
    canvas_.save();
    canvas_.concat(m);
    paint(child, depth + 1, clips);
    canvas_.restore();
  }

  gfx::Color4f color(uint32_t index, double alpha) const {
    gfx::Color4f out = foreground_;
    if (index != 0xFFFF) {
      ColorLayer c;
      palette_colour(tables_.cpal, index, c);
      // Here a flag still set means that the palette lookup failed, and the paint turns
      // transparent; the text's colour is used for index 0xFFFF alone.
      if (c.ownColor) return {0, 0, 0, 0};
      out = {c.red / 255.f, c.green / 255.f, c.blue / 255.f, c.alpha / 255.f};
    }
    out.a = float(std::clamp(out.a * alpha * alpha_, 0.0, 1.0));
    return out;
  }

  void fill_gradient(uint64_t at, uint32_t format) {
    uint32_t lineOff;
    if (!r_.u24(at + 1, lineOff) || lineOff == 0) return;
    const uint64_t line = at + lineOff;
    const bool var = format % 2 == 1;  // stops carry a variation index
    uint32_t extend, count;
    if (!r_.u8(line, extend) || !r_.u16at(line + 1, count)) return;
    std::vector<std::pair<float, gfx::Color4f>> stops;
    for (uint32_t i = 0; i < count && i < 256; ++i) {
      // The stops follow a 3-byte head. Each takes 6 bytes, or 10 in the variable form, whose
      // extra 4 are skipped.
      const uint64_t s = line + 3 + uint64_t(i) * (var ? 10 : 6);
      double offset, a;
      uint32_t index;
      if (!r_.f2dot14(s, offset) || !r_.u16at(s + 2, index) || !r_.f2dot14(s + 4, a)) return;
      stops.push_back({float(offset), color(index, a)});
    }
    if (stops.empty()) return;
    // A stable sort keeps stops at equal offsets in the font's order, so a hard colour edge does
    // not swap its sides.
    std::stable_sort(stops.begin(), stops.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<gfx::Color4f> colors;
    std::vector<float> positions;
    for (const auto& [o, c] : stops) {
      positions.push_back(o);
      colors.push_back(c);
    }
    const gfx::TileMode tile = extend == 1 ? gfx::TileMode::Repeat : extend == 2 ? gfx::TileMode::Mirror
                                                                                 : gfx::TileMode::Clamp;
    double v[6] = {0, 0, 0, 0, 0, 0};
    gfx::ShaderRef shader;
    if (format <= 5) {
      for (int i = 0; i < 6; ++i)
        if (!r_.s16(at + 4 + 2 * uint64_t(i), v[i])) return;
      // The colour runs from p0 towards p1 and stays the same along p0 - p2:
      // p1 is brought onto the normal of that line through p0.
      const gfx::Point p0{v[0], v[1]}, p1{v[2], v[3]}, p2{v[4], v[5]};
      const gfx::Point n{-(p2.y - p0.y), p2.x - p0.x};
      const double nn = n.x * n.x + n.y * n.y;
      gfx::Point end = p1;
      if (nn > 0) {
        // k is p1's projection on the normal n. With p0 (0,0), p1 (100,50) and p2 (0,100), n is
        // (-100,0), k is -10000 / 10000 = -1 and the end becomes (100,0). If p2 equals p0 there is
        // no normal, and p1 stays the end.
        const double k = ((p1.x - p0.x) * n.x + (p1.y - p0.y) * n.y) / nn;
        end = {p0.x + n.x * k, p0.y + n.y * k};
      }
      shader = gfx::Shader::MakeLinearGradient(p0, end, colors, positions, tile);
    } else if (format <= 7) {
      uint32_t r0, r1;
      if (!r_.s16(at + 4, v[0]) || !r_.s16(at + 6, v[1]) || !r_.u16at(at + 8, r0) || !r_.s16(at + 10, v[2]) ||
          !r_.s16(at + 12, v[3]) || !r_.u16at(at + 14, r1))
        return;
      shader = gfx::Shader::MakeTwoPointConical({v[0], v[1]}, r0, {v[2], v[3]}, r1, colors, positions, tile);
    } else {
      if (!r_.s16(at + 4, v[0]) || !r_.s16(at + 6, v[1]) || !r_.f2dot14(at + 8, v[2]) || !r_.f2dot14(at + 10, v[3]))
        return;
      shader = gfx::Shader::MakeSweepGradient({v[0], v[1]}, v[2] * 180, v[3] * 180, colors, positions, tile);
    }
    if (!shader) return;
    gfx::Paint fill;
    fill.setShader(std::move(shader));
    canvas_.drawPaint(fill);
  }

  gfx::Canvas& canvas_;
  const gfx::Typeface& tf_;
  const ColorGlyphTables& tables_;
  ColrReader r_;
  double upem_;
  gfx::Color4f foreground_;
  double alpha_;
  int paints_ = 0;
};

}  // namespace

bool draw_colr_v1_glyph(gfx::Canvas& canvas, const gfx::Typeface& typeface, uint32_t glyph, double size,
                        double scaleX, gfx::Point at, const gfx::Paint& paint) {
  std::shared_ptr<const ColorGlyphTables> tables = color_tables(&typeface);
  // Version 1 has a 34-byte header that holds the list offsets read later at 14 and 18. Glyph ids
  // in the table are 16 bits wide, so a larger id cannot match.
  if (!tables->hasColr || tables->colr.size() < 34 || u16(tables->colr, 0) < 1 || glyph > 0xFFFF) return false;
  if (!(size > 0) || !std::isfinite(size)) return false;
  const double upem = typeface.unitsPerEm();
  if (!(upem > 0)) return false;
  // The foreground is made opaque because the paint's opacity goes in separately as alpha, which
  // color applies to palette colours as well; keeping it in both would count it twice.
  const gfx::Color4f fg{paint.color4f().r, paint.color4f().g, paint.color4f().b, 1};
  ColrV1Painter painter(canvas, typeface, *tables, upem, fg, paint.alphaf());
  const uint64_t root = painter.root_paint(glyph);
  if (root == 0) return false;
  const int saved = canvas.save();
  canvas.translate(at.x, at.y);
  const double s = size / upem;
  // At size 20 with 1000 units per em, s is 0.02. A scaleX that is not positive counts as 1, and
  // the negative y factor turns the font's y-up space over.
  canvas.scale(s * (scaleX > 0 ? scaleX : 1), -s);  // font units, y up
  painter.paint(root, 0, 0);
  canvas.restoreToCount(saved);
  // True means that a root paint was found, even if its graph drew nothing.
  return true;
}

bool has_bitmap_glyphs(const gfx::Typeface* typeface) {
  if (!typeface) return false;
  // The mutex and map are never deleted, so they stay usable while other static objects are
  // destroyed at exit.
  static std::mutex* mutex = new std::mutex();
  static auto* known = new std::unordered_map<uint32_t, bool>();
  {
    std::lock_guard<std::mutex> lock(*mutex);
    auto it = known->find(typeface->uniqueId());
    if (it != known->end()) return it->second;
  }
  const bool has = font_has_png_glyphs(*typeface);
  std::lock_guard<std::mutex> lock(*mutex);
  return known->emplace(typeface->uniqueId(), has).first->second;
}

bool bitmap_glyph(const gfx::Typeface* typeface, uint32_t glyph, BitmapGlyph& out) {
  if (!has_bitmap_glyphs(typeface)) return false;
  static std::mutex* mutex = new std::mutex();
  static auto* cache = new std::unordered_map<uint64_t, BitmapGlyph>();
  // Typeface id in the upper 32 bits, glyph in the lower 32, so two pairs cannot share a key.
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
  // The result is ignored on purpose: a failed read leaves a null image, and caching that saves
  // decoding the glyph again on the next call.
  read_bitmap_glyph(*typeface, glyph, read);
  std::lock_guard<std::mutex> lock(*mutex);
  // The whole map is dropped rather than single entries. Callers hold their own BitmapGlyph, so
  // the pictures they already have outlast this.
  if (cache->size() >= kMaxCachedBitmapGlyphs) cache->clear();
  out = cache->emplace(key, std::move(read)).first->second;
  return out.image != nullptr;
}

std::string layer_fill(const ColorLayer& layer) {
  if (layer.ownColor) return {};
  // Room for the hash sign, six hex digits and the closing zero byte.
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", layer.red, layer.green, layer.blue);
  return buf;
}

std::string layer_opacity(const ColorLayer& layer) {
  if (layer.ownColor || layer.alpha == 255) return {};
  char buf[16];
  // Alpha 128 gives 128 / 255 = 0.50196, written as 0.502.
  std::snprintf(buf, sizeof buf, "%.3g", layer.alpha / 255.0);
  return buf;
}

}  // namespace svgscene
