// Run handlers, the shaped-run cache, measuring and SVG white space.
#include <algorithm>
#include <cstring>

#include "scene/text/run_handlers.h"
#include "scene/text/run_layout.h"
#include "scene/text/text_chunk.h"
#include "scene/text/text_engine.h"

namespace svgscene {

// ---- run handlers -----------------------------------------------------------

RunBuffer CapturingRunHandler::runBuffer(const ShapedRunInfo& info) {
  // The returned buffer points into this run's own vectors, so they are sized before their
  // addresses are taken and must not be resized until the shaper has filled them.
  CapturedRun& r = runs.emplace_back();
  r.font = info.font;
  r.glyphs.assign(info.glyphCount, 0);
  r.positions.assign(info.glyphCount, {});
  return {r.glyphs.data(), r.positions.data(), nullptr, nullptr, advance};
}

// The advance grows only after a run is written, so it serves as the origin of the next run and
// ends as the total for the text.
void CapturingRunHandler::commitRunBuffer(const ShapedRunInfo& info) { advance += info.advance; }

RunBuffer BaselineRunHandler::runBuffer(const ShapedRunInfo& info) {
  gfx::GlyphRun& r = blob.emplace_back();
  r.typeface = info.font.typeface;
  r.size = info.font.size;
  r.glyphs.assign(info.glyphCount, 0);
  r.positions.assign(info.glyphCount, {});
  // RunBuffer takes 16-bit glyph ids, so they land in this scratch array and commitRunBuffer
  // copies them into the run, element by element.
  glyphs_.assign(info.glyphCount, 0);
  return {glyphs_.data(), r.positions.data(), nullptr, nullptr, pen};
}

void BaselineRunHandler::commitRunBuffer(const ShapedRunInfo& info) {
  // This is the run that runBuffer has just added, so the two calls must alternate strictly.
  gfx::GlyphRun& r = blob.back();
  std::copy(glyphs_.begin(), glyphs_.end(), r.glyphs.begin());
  pen += info.advance;
}

RunBuffer ScratchRunHandler::scratch(const ShapedRunInfo& info, gfx::Point origin) {
  // The arrays are reused for each run: whatever a handler wants to keep must be copied out in
  // commitRunBuffer, before the next run overwrites it.
  glyphs_.assign(info.glyphCount, 0);
  positions_.assign(info.glyphCount, {});
  clusters_.assign(info.glyphCount, 0);
  return {glyphs_.data(), positions_.data(), nullptr, clusters_.data(), origin};
}

void CollectRunHandler::commitRunBuffer(const ShapedRunInfo& info) {
  CollectedRun& r = runs.emplace_back();
  r.font = info.font;
  r.glyphs.resize(glyphs_.size());
  for (size_t i = 0; i < glyphs_.size(); ++i) r.glyphs[i] = {glyphs_[i], positions_[i], clusters_[i]};
  pen += info.advance;
}

void MeasuringRunHandler::commitRunBuffer(const ShapedRunInfo& info) {
  // A glyph's width is the distance to the next glyph's position, and the last one reaches to the
  // end of the run. With penX 10, an advance of 20 and glyphs at 10 and 18, the spans are 8 and 12
  // wide.
  const double end = penX + info.advance.x;
  for (size_t i = 0; i < positions_.size(); ++i) {
    const double x = positions_[i].x;
    const double next = i + 1 < positions_.size() ? positions_[i + 1].x : end;
    spans.push_back({x, next - x, clusters_[i]});
  }
  penX = static_cast<float>(end);
  penY = static_cast<float>(penY + info.advance.y);
  lastRunFont = info.font;
  hasRun = true;
}

// ---- the shaped-run cache ----------------------------------------------------

std::shared_ptr<const CapturedText> TextEngine::shape_cached(const gfx::Font& font, std::string_view text, bool kern) {
  if (!caches || text.empty() || !usable()) return nullptr;
  std::string key;
  // The key starts with nine fixed bytes: typeface id, the bits of the size, and one byte of
  // flags. The text follows them, so its length needs no separator.
  key.resize(9);
  const uint32_t id = font.typeface ? font.typeface->uniqueId() : 0;
  const float size = font.size;
  std::memcpy(&key[0], &id, 4);
  std::memcpy(&key[4], &size, 4);
  // Bit 0 holds kerning and the edging starts at bit 1: kerning with edging value 2 gives 1 | 4 =
  // 5.
  key[8] = static_cast<char>((kern ? 1 : 0) | (static_cast<uint8_t>(font.edging) << 1));
  key.append(text);
  // The lock is held through the shaping as well, so two threads asking for the same text do not
  // shape it twice. The mutex is not recursive: nothing called from here may take it again.
  std::lock_guard<std::mutex> lock(caches->mutex);
  auto it = caches->shapeCache.find(key);
  if (it != caches->shapeCache.end()) return it->second;
  CapturingRunHandler h;
  shape(text.data(), text.size(), font, h, kern);
  // Text that yields no runs is not cached and returns null, as do empty text and an engine
  // without caches.
  if (h.runs.empty()) return nullptr;
  // A full cache is emptied as a whole. Entries already handed out live on through their shared
  // pointers.
  if (caches->shapeCache.size() >= kMaxShapeCacheEntries) caches->shapeCache.clear();
  auto entry = std::make_shared<CapturedText>(CapturedText{std::move(h.runs), h.advance});
  caches->shapeCache.emplace(std::move(key), entry);
  return entry;
}

// ---- measuring ----------------------------------------------------------------

TextMeasure TextEngine::measure(std::string_view text, const TextFont& tf) {
  TextMeasure m;
  if (!usable()) return m;
  const gfx::Font font = make_font(tf);
  gfx::FontMetrics fm = font.metrics();
  m.ascent = fm.ascent;
  m.descent = fm.descent;
  MeasuringRunHandler h(0, 0);
  if (!text.empty()) shape(text.data(), text.size(), font, h, tf.kern);
  m.advance = h.penX;
  // The run shaped last, in visual order, decides ascent and descent, which may be those of a
  // fallback face.
  if (h.hasRun) {
    gfx::FontMetrics last = h.lastRunFont.metrics();
    m.ascent = last.ascent;
    m.descent = last.descent;
  }
  if (!text.empty()) {
    const std::vector<size_t> bounds = grapheme_boundaries(text.data(), text.size());
    const size_t len = text.size();
    // Spans sorted by cluster (stable, so "the first span with a cluster"
    // keeps its recorded order) answer the lookups by bisection.
    std::vector<GlyphSpan> byCluster = h.spans;
    std::stable_sort(byCluster.begin(), byCluster.end(),
                     [](const GlyphSpan& a, const GlyphSpan& b) { return a.cluster < b.cluster; });
    auto first_at_or_after = [&](uint32_t c) {
      return std::lower_bound(byCluster.begin(), byCluster.end(), c,
                              [](const GlyphSpan& s, uint32_t v) { return s.cluster < v; });
    };
    // Maps a byte offset of the text to its x position; the end of the text maps to the full
    // advance.
    auto X = [&](size_t o) -> double {
      if (o >= len && o > 0) return m.advance;
      if (byCluster.empty()) return 0;
      // The first character's glyph too: in a line that begins right to
      // left it lies at the right end of its run.
      auto hit = first_at_or_after(static_cast<uint32_t>(o));
      if (hit != byCluster.end() && hit->cluster == o) return hit->x;
      if (o == 0) return 0;
      // Inside a ligature or a cluster of several characters: interpolate
      // between the cluster before and the next one.
      if (hit == byCluster.begin()) return 0;
      const uint32_t t = std::prev(hit)->cluster;
      // Several glyphs may share the cluster before, and std::prev gives the last of them, so a
      // second search finds the first recorded one.
      const GlyphSpan& P = *first_at_or_after(t);
      double ux = m.advance;
      double u = static_cast<double>(len);
      if (hit != byCluster.end()) {
        u = hit->cluster;
        ux = hit->x;
      }
      // For a three-byte ligature at x 0 with the next cluster at x 12, offset 1 gives 0 + 12 *
      // 1/3 = 4.
      const double frac = u > t ? (static_cast<double>(o) - t) / (u - t) : 0;
      return P.x + (ux - P.x) * frac;
    };
    for (size_t i = 0; i + 1 < bounds.size(); ++i)
      m.clusters.push_back({bounds[i], bounds[i + 1], X(bounds[i]), X(bounds[i + 1])});
  } else {
    m.clusters.clear();
  }
  // Every cluster widens by one spacing, the last included: three clusters with spacing 2 start 0,
  // 2 and 4 further on, and the advance grows by 6.
  if (tf.letterSpacing != 0 && !m.clusters.empty()) {
    for (size_t i = 0; i < m.clusters.size(); ++i) {
      m.clusters[i].x0 += tf.letterSpacing * static_cast<double>(i);
      m.clusters[i].x1 += tf.letterSpacing * static_cast<double>(i + 1);
    }
    m.advance = m.clusters.back().x1;
  }
  if (tf.wordSpacing != 0 && !m.clusters.empty()) {
    double sum = 0;
    for (TextCluster& c : m.clusters) {
      c.x0 += sum;
      // The sum grows between the two edges, so the space itself widens and later clusters shift.
      // Only the single byte U+0020 counts; a no-break space takes two bytes in UTF-8 and gets
      // nothing.
      if (c.end - c.start == 1 && text[c.start] == ' ') sum += tf.wordSpacing;
      c.x1 += sum;
    }
    m.advance = m.clusters.back().x1;
  }
  // Scaling follows both spacings, so they are stretched along with the glyphs.
  if (tf.hScale != 1) {
    for (TextCluster& c : m.clusters) {
      c.x0 *= tf.hScale;
      c.x1 *= tf.hScale;
    }
    m.advance *= tf.hScale;
  }
  if (tf.vScale != 1) {
    m.ascent *= tf.vScale;
    m.descent *= tf.vScale;
  }
  return m;
}

TextMeasure TextEngine::measure_extent(std::string_view text, const TextFont& tf) {
  // Spacing adds to the advance by clusters: the whole measure then.
  if (tf.letterSpacing != 0 || tf.wordSpacing != 0) {
    TextMeasure m = measure(text, tf);
    m.clusters.clear();
    return m;
  }
  TextMeasure m;
  if (!usable()) return m;
  const gfx::Font font = make_font(tf);
  MeasuringRunHandler h(0, 0);
  if (!text.empty()) shape(text.data(), text.size(), font, h, tf.kern);
  // The last run's font gives the vertical metrics, as in `measure`.
  const gfx::FontMetrics fm = h.hasRun ? h.lastRunFont.metrics() : font.metrics();
  m.ascent = fm.ascent * tf.vScale;
  m.descent = fm.descent * tf.vScale;
  m.advance = h.penX * tf.hScale;
  return m;
}

std::vector<size_t> grapheme_offsets(const TextMeasure& m) {
  // Matches grapheme_boundaries, which gives {0} for empty text. Otherwise n clusters give n + 1
  // offsets.
  if (m.clusters.empty()) return {0};
  std::vector<size_t> out{m.clusters.front().start};
  for (const TextCluster& c : m.clusters) out.push_back(c.end);
  return out;
}

std::vector<double> cluster_widths(const TextMeasure& m) {
  std::vector<double> out;
  out.reserve(m.clusters.size());
  for (const TextCluster& c : m.clusters) out.push_back(c.x1 - c.x0);
  return out;
}

std::vector<double> TextEngine::glyph_positions(const TextChunk& chunk) {
  std::vector<double> out;
  if (!usable()) return out;
  float penX = 0, penY = 0;
  const std::vector<std::string> texts = chunk_texts(chunk);
  for (size_t ri = 0; ri < chunk.runs.size(); ++ri) {
    const TextRun& run = chunk.runs[ri];
    const std::string& text = texts[ri];
    if (text.empty()) continue;
    const gfx::Font font = make_font(run.font);
    // Each run starts at the pen the previous one left, so positions run on through the chunk. The
    // result has one entry per glyph, in visual order, not one per character.
    MeasuringRunHandler h(penX, penY);
    shape(text.data(), text.size(), font, h, run.font.kern);
    for (const GlyphSpan& s : h.spans) out.push_back(s.x);
    penX = h.penX;
    penY = h.penY;
  }
  if (!chunk.runs.empty()) {
    // The first run's scale applies to the whole chunk; a zero, negative or non-finite one is
    // ignored.
    const double hs = chunk.runs.front().font.hScale;
    if (hs > 0 && std::isfinite(hs) && hs != 1)
      for (double& x : out) x *= hs;
  }
  return out;
}

// ---- white space --------------------------------------------------------------

std::string normalize_white_space(std::string_view text, bool preserveSpace, bool& prevSpace) {
  std::string out;
  out.reserve(text.size());
  // Going byte by byte is sound in UTF-8, since bytes of multi-byte characters never equal these
  // ASCII ones.
  for (char c : text) {
    if (preserveSpace) {
      if (c == '\t' || c == '\n' || c == '\r') c = ' ';
      out.push_back(c);
      prevSpace = c == ' ';
      continue;
    }
    // Line breaks vanish without touching prevSpace, so "a\nb" becomes "ab" and "a \n b" becomes
    // "a b".
    if (c == '\n' || c == '\r') continue;
    if (c == '\t') c = ' ';
    // prevSpace carries over from the caller's previous piece of text, so spaces also collapse
    // across pieces; starting with true drops leading spaces.
    if (c == ' ' && prevSpace) continue;
    out.push_back(c);
    prevSpace = c == ' ';
  }
  return out;
}

}  // namespace svgscene
