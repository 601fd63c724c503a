/*
 * Reads a font's SVG table, draws a glyph's element into a picture once, and replays that picture
 * for later draws. A draw call asks svg_glyph_picture, which looks in the picture cache and
 * otherwise has record_glyph find the table entry, parse its document and run the scene renderer.
 * Tables, parsed documents and pictures sit in process-wide caches, each behind its own mutex, and
 * the slow work happens outside those locks. A thread-local flag stops a glyph's content from
 * asking for further SVG glyphs while it is being recorded.
 */
#include "scene/text/svg_glyphs.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "gfx/font.h"
#include "scene/core/prepare.h"
#include "scene/core/reader.h"
#include "scene/core/scene.h"
#include "scene/geometry/aspect_ratio.h"
#include "scene/geometry/gfx_bridge.h"
#include "scene/render/context.h"
#include "scene/render/image_source.h"
#include "scene/render/renderer.h"
#include "scene/structure/symbols.h"

namespace svgscene {

namespace {

// Pictures kept for the process, and parsed documents (a document may draw
// many glyphs); each cache starts over when full.
constexpr size_t kMaxCachedSvgGlyphs = 4096;
constexpr size_t kMaxCachedSvgDocuments = 32;
// How far around the em square a glyph's content may reach, in ems.
constexpr double kSvgGlyphReach = 8;

// A read that would pass the end gives 0 instead of touching memory outside the table; u32 does
// the same.
uint16_t u16(const std::vector<uint8_t>& t, size_t at) {
  return at + 2 <= t.size() ? static_cast<uint16_t>(t[at] << 8 | t[at + 1]) : 0;
}

uint32_t u32(const std::vector<uint8_t>& t, size_t at) {
  return at + 4 <= t.size() ? uint32_t(t[at]) << 24 | uint32_t(t[at + 1]) << 16 | uint32_t(t[at + 2]) << 8 | t[at + 3]
                            : 0;
}

struct SvgTable {
  std::vector<uint8_t> bytes;
  std::vector<SvgGlyphDocument> documents;
};

// Results are kept per typeface id, including the shared empty table for fonts without documents,
// so such fonts are not read again. A null typeface gets the empty table without touching the
// cache.
std::shared_ptr<const SvgTable> svg_table(const gfx::Typeface* typeface) {
  static const auto empty = std::make_shared<const SvgTable>();
  if (!typeface) return empty;
  static std::mutex* mutex = new std::mutex();
  static auto* cache = new std::unordered_map<uint32_t, std::shared_ptr<const SvgTable>>();
  {
    std::lock_guard<std::mutex> lock(*mutex);
    auto it = cache->find(typeface->uniqueId());
    if (it != cache->end()) return it->second;
  }
  std::shared_ptr<const SvgTable> entry = empty;
  std::vector<uint8_t> bytes = typeface->tableData(gfx::fontTableTag('S', 'V', 'G', ' '));
  std::vector<SvgGlyphDocument> docs = svg_glyph_documents(bytes);
  if (!docs.empty()) {
    auto t = std::make_shared<SvgTable>();
    t->bytes = std::move(bytes);
    t->documents = std::move(docs);
    entry = std::move(t);
  }
  std::lock_guard<std::mutex> lock(*mutex);
  // The table was read without the lock, so two threads may both have built an entry. emplace
  // keeps the first one and both threads return it.
  return cache->emplace(typeface->uniqueId(), std::move(entry)).first->second;
}

// A document read into a scene; one glyph of it is recorded at a time.
struct ParsedDocument {
  std::mutex mutex;
  std::unique_ptr<Scene> scene;
  bool contextPaint = false;  // it paints with context-fill or context-stroke
};

std::shared_ptr<ParsedDocument> parsed_document(uint32_t typefaceId, const SvgTable& table,
                                                const SvgGlyphDocument& doc) {
  static std::mutex* mutex = new std::mutex();
  static auto* cache = new std::unordered_map<uint64_t, std::shared_ptr<ParsedDocument>>();
  // The typeface id fills the high 32 bits and the document's offset the low 32, so glyph ranges
  // that share one document also share its parsed scene.
  const uint64_t key = uint64_t(typefaceId) << 32 | uint32_t(doc.offset);
  {
    std::lock_guard<std::mutex> lock(*mutex);
    auto it = cache->find(key);
    if (it != cache->end()) return it->second;
  }
  auto parsed = std::make_shared<ParsedDocument>();
  const std::string text = svg_glyph_document_text(table.bytes, doc);
  if (!text.empty()) {
    parsed->scene = std::make_unique<Scene>(parse_svg(prepare_svg(text).text));
    parsed->contextPaint = text.find("context-") != std::string::npos;
  }
  std::lock_guard<std::mutex> lock(*mutex);
  // Dropping the whole cache does not disturb a thread that is still drawing from a document,
  // because it holds its own shared_ptr.
  if (cache->size() >= kMaxCachedSvgDocuments) cache->clear();
  return cache->emplace(key, std::move(parsed)).first->second;
}

// Set while a glyph's content is recorded on this thread.
thread_local bool recordingSvgGlyph = false;

// The glyph's content drawn into a picture in font units: the element of
// the document with the id "glyph" and the glyph's number, with its
// ancestors' effects; the root's viewBox, when it has one, fitted into the
// em square. context-fill and context-stroke take the colours given (0: none).
gfx::PictureRef record_glyph(const gfx::Typeface& typeface, uint32_t glyph, uint32_t fill, uint32_t stroke,
                             bool& byColour) {
  std::shared_ptr<const SvgTable> table = svg_table(&typeface);
  const SvgGlyphDocument* doc = nullptr;
  // The first range that contains the glyph wins when ranges overlap.
  for (const SvgGlyphDocument& d : table->documents)
    if (glyph >= d.firstGlyph && glyph <= d.lastGlyph) {
      doc = &d;
      break;
    }
  if (!doc) return nullptr;
  std::shared_ptr<ParsedDocument> parsed = parsed_document(typeface.uniqueId(), *table, *doc);
  // The lock is held until recording ends, since threads drawing different glyphs may share this
  // scene.
  std::lock_guard<std::mutex> lock(parsed->mutex);
  if (!parsed->scene) return nullptr;
  // Set before the element is looked up, so a missing glyph in such a document is cached under its
  // colours as well.
  byColour = parsed->contextPaint;
  const Node* root = findSvgRoot(parsed->scene->root());
  const Node* el = find_element_by_id(parsed->scene->root(), "glyph" + std::to_string(glyph));
  if (!root || !el || !el->is_element()) return nullptr;
  const double upem = typeface.unitsPerEm() > 0 ? typeface.unitsPerEm() : 1000;
  const double reach = upem * kSvgGlyphReach;
  gfx::PictureRecorder recorder;
  gfx::Canvas* canvas = recorder.beginRecording(gfx::Rect::LTRB(-reach, -reach, reach, reach));
  double vb[4];
  if (read_viewbox(*root, vb))
    canvas->concat(to_skmatrix(viewbox_fit(vb[0], vb[1], vb[2], vb[3], upem, upem,
                                           parse_preserve_aspect_ratio(root->attr("preserveAspectRatio")))));
  SceneRenderer renderer(parsed->scene.get());
  auto context = std::make_shared<ContextPaints>();
  context->fill.none = fill == 0;
  context->fill.color = fill;
  context->stroke.none = stroke == 0;
  context->stroke.color = stroke;
  renderer.contextPaints = std::move(context);
  // The picture is drawn at every character of the glyph.
  renderer.repeatedContent = true;
  // Drawing is limited to the glyph's element; when the root itself carries the glyph's id, the
  // whole document is drawn instead.
  const std::unordered_set<uint64_t> only{el->nid};
  recordingSvgGlyph = true;
  renderer.draw(canvas, Rect{1, 1, 0, 0}, el == root ? nullptr : &only, el == root ? 0 : 2);
  recordingSvgGlyph = false;
  return recorder.finishRecordingAsPicture();
}

}  // namespace

std::vector<SvgGlyphDocument> svg_glyph_documents(const std::vector<uint8_t>& t) {
  std::vector<SvgGlyphDocument> out;
  if (t.size() < 10 || u16(t, 0) != 0) return out;
  const size_t index = u32(t, 2);
  if (index + 2 > t.size()) return out;
  const size_t count = u16(t, index);
  for (size_t i = 0; i < count; ++i) {
    const size_t at = index + 2 + i * 12;
    if (at + 12 > t.size()) break;
    SvgGlyphDocument d;
    d.firstGlyph = u16(t, at);
    d.lastGlyph = u16(t, at + 2);
    // Offsets in the records count from the index, while d.offset counts from the table's start:
    // an index at 10 and a record offset of 14 give 24.
    d.offset = index + size_t(u32(t, at + 4));
    d.length = u32(t, at + 8);
    // The order of these tests matters: the subtraction is reached after the offset is known to
    // lie within the table, so it cannot wrap below zero.
    if (d.firstGlyph > d.lastGlyph || d.length == 0 || d.offset > t.size() || d.length > t.size() - d.offset) continue;
    out.push_back(d);
  }
  return out;
}

std::string svg_glyph_document_text(const std::vector<uint8_t>& table, const SvgGlyphDocument& doc) {
  if (doc.offset > table.size() || doc.length > table.size() - doc.offset) return {};
  const uint8_t* b = table.data() + doc.offset;
  if (doc.length >= 2 && b[0] == 0x1F && b[1] == 0x8B) {
    const std::vector<uint8_t> plain = inflate_gzip(b, doc.length, kMaxSvgGlyphDocumentBytes);
    return std::string(plain.begin(), plain.end());
  }
  return std::string(reinterpret_cast<const char*>(b), doc.length);
}

bool has_svg_glyphs(const gfx::Typeface* typeface) { return !svg_table(typeface)->documents.empty(); }

gfx::PictureRef svg_glyph_picture(const gfx::Typeface& typeface, uint32_t glyph, uint32_t fill, uint32_t stroke) {
  // The flag also prevents a deadlock: a document that sets text in its own font would otherwise
  // lock its mutex a second time on the same thread.
  if (recordingSvgGlyph || glyph > 0xFFFF || !has_svg_glyphs(&typeface)) return nullptr;
  // Pictures of content that paints with the text's colour are kept per colour.
  static std::mutex* mutex = new std::mutex();
  static auto* cache = new std::map<std::tuple<uint32_t, uint32_t, uint32_t, uint32_t>, gfx::PictureRef>();
  static auto* contextual = new std::unordered_set<uint64_t>();  // glyphs whose pictures take the colour
  const uint64_t id = uint64_t(typeface.uniqueId()) << 32 | glyph;
  auto key = [&](bool byColour) {
    return std::tuple{typeface.uniqueId(), glyph, byColour ? fill : 0u, byColour ? stroke : 0u};
  };
  {
    std::lock_guard<std::mutex> lock(*mutex);
    // A glyph not yet known to take the text's colour is looked up with zero colours. After its
    // first recording the contextual set sends lookups to the key with the real colours.
    auto it = cache->find(key(contextual->count(id) != 0));
    if (it != cache->end()) return it->second;
  }
  bool byColour = false;
  gfx::PictureRef picture = record_glyph(typeface, glyph, fill, stroke, byColour);
  std::lock_guard<std::mutex> lock(*mutex);
  // Both containers are emptied together, so the set does not name glyphs whose pictures are gone.
  if (cache->size() >= kMaxCachedSvgGlyphs) {
    cache->clear();
    contextual->clear();
  }
  if (byColour) contextual->insert(id);
  return cache->emplace(key(byColour), std::move(picture)).first->second;
}

bool draw_svg_glyph(gfx::Canvas& canvas, const gfx::Typeface& typeface, uint32_t glyph, double size, double scaleX,
                    gfx::Point at, const gfx::Paint& paint, const gfx::Paint* stroke) {
  if (!(size > 0) || !std::isfinite(size)) return false;
  // Alpha is forced to full, so one picture serves every opacity and 0 stays free to mean no
  // paint. A channel of 0.5 becomes lround(127.5) = 128.
  auto opaque = [](const gfx::Paint& p) {
    const gfx::Color4f c = p.color4f();
    return 0xFF000000u | uint32_t(std::lround(std::clamp(c.r, 0.f, 1.f) * 255)) << 16 |
           uint32_t(std::lround(std::clamp(c.g, 0.f, 1.f) * 255)) << 8 |
           uint32_t(std::lround(std::clamp(c.b, 0.f, 1.f) * 255));
  };
  const gfx::PictureRef picture =
      svg_glyph_picture(typeface, glyph, opaque(paint), stroke ? opaque(*stroke) : 0u);
  if (!picture) return false;
  // Scales font units to user units: size 16 with 1000 units per em gives 0.016.
  const double s = size / (typeface.unitsPerEm() > 0 ? typeface.unitsPerEm() : 1000);
  const gfx::Matrix m =
      gfx::Matrix::Translate(at.x, at.y) * gfx::Matrix::Scale(s * (scaleX > 0 ? scaleX : 1), s);
  const float alpha = paint.alphaf();
  if (alpha >= 1) {
    canvas.drawPicture(picture, &m);
  } else {
    // The opacity applies to the picture as one layer, so overlapping shapes inside the glyph do
    // not show through each other.
    gfx::Paint layer;
    layer.setAlphaf(alpha);
    canvas.drawPicture(picture, &m, &layer);
  }
  return true;
}

}  // namespace svgscene
