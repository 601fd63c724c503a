#include "canvas/core/text_caret.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "scene/render/text_runs.h"
#include "scene/text/area_layout.h"
#include "scene/text/caret_stops.h"
#include "scene/text/run_layout.h"
#include "scene/text/visual_carets.h"

double vxm_first_caret_x(double x, double width, int32_t anchor) {
  if (anchor == kVXMAnchorEnd) return x - width;
  if (anchor == kVXMAnchorMiddle) return x - width / 2;
  return x;
}

VXMLineCarets vxm_line_carets(std::string_view text, const svgscene::TextMeasure& m, double x, double baseline,
                              int32_t anchor, const svgscene::TextMeasure& space) {
  VXMLineCarets out;
  const bool empty = text.empty() || m.clusters.empty();
  const double top = empty ? space.ascent : m.ascent, bottom = empty ? space.descent : m.descent;
  out.metrics.top = baseline + top;
  out.metrics.height = bottom - top;
  if (empty) {
    out.metrics.caretX = {vxm_first_caret_x(x, 0, anchor)};
    return out;
  }
  const double x0 = vxm_first_caret_x(x, m.advance, anchor);
  std::vector<svgscene::AreaCluster> clusters;
  clusters.reserve(m.clusters.size());
  for (const svgscene::TextCluster& c : m.clusters) clusters.push_back({c.start, c.end, c.x0, c.x1});
  const std::vector<svgscene::VisualCluster> v = svgscene::visual_clusters(text, clusters);
  if (v.empty()) {
    out.metrics.caretX.push_back(x0);
    double at = x0;
    for (const svgscene::TextCluster& c : m.clusters) out.metrics.caretX.push_back(at += c.x1 - c.x0);
    return out;
  }
  // The measure's x run from the start of the line: the anchor moves them.
  const double shift = x0;
  for (const svgscene::VisualCluster& c : v) {
    out.metrics.caretX.push_back(shift + svgscene::visual_caret_x(v, c.start));
    out.lefts.push_back(shift + c.left);
    out.rights.push_back(shift + c.right);
  }
  out.metrics.caretX.push_back(shift + svgscene::visual_caret_x(v, text.size()));
  return out;
}

std::vector<uint64_t> vxm_code_point_stops(std::string_view text) {
  std::vector<uint64_t> stops{0};
  for (size_t i = 0; i < text.size();) {
    i += svgscene::utf8_step(text, i);
    stops.push_back(i);
  }
  return stops;
}

std::vector<uint64_t> vxm_cluster_stops(std::string_view text, const svgscene::TextMeasure& m) {
  std::vector<uint64_t> stops;
  if (!m.clusters.empty()) {
    stops.push_back(m.clusters.front().start);
    for (const svgscene::TextCluster& c : m.clusters) stops.push_back(c.end);
  }
  bool ok = stops.size() >= 2 && stops.front() == 0 && stops.back() == text.size();
  for (size_t i = 1; ok && i < stops.size(); ++i) ok = stops[i] > stops[i - 1];
  return ok ? stops : vxm_code_point_stops(text);
}

uint64_t vxm_hit_in_line(const std::vector<double>& xs, double x) {
  if (xs.size() < 2) return 0;
  bool rising = true;
  for (size_t i = 1; i < xs.size() && rising; ++i) rising = xs[i] >= xs[i - 1];
  if (!rising) {
    // Mixed direction: the nearest caret (the first of equal distances).
    uint64_t best = 0;
    double bestD = std::numeric_limits<double>::infinity();
    for (size_t i = 0; i < xs.size(); ++i) {
      const double d = std::fabs(xs[i] - x);
      if (d < bestD) {
        bestD = d;
        best = i;
      }
    }
    return best;
  }
  const size_t m = xs.size() - 1;
  size_t a = m - 1;
  if (x <= xs[0]) {
    a = 0;
  } else if (x < xs[m]) {
    for (size_t i = 0; i < m; ++i)
      if (xs[i] <= x && x < xs[i + 1]) {
        a = i;
        break;
      }
  }
  return x > (xs[a] + xs[a + 1]) / 2 ? a + 1 : a;
}

int64_t vxm_line_at_y(const std::vector<svgscene::TextMetrics>& lines, double y) {
  if (lines.empty()) return -1;
  int64_t best = 0;
  double bestGap = std::numeric_limits<double>::infinity();
  for (size_t i = 0; i < lines.size(); ++i) {
    const double t = lines[i].top, b = lines[i].top + lines[i].height;
    if (t <= y && y < b) return static_cast<int64_t>(i);
    const double gap = y < t ? t - y : y - b;
    if (gap < bestGap) {
      bestGap = gap;
      best = static_cast<int64_t>(i);
    }
  }
  return best;
}

uint64_t vxm_utf16_units(std::string_view text, uint64_t bytes) {
  bytes = std::min<uint64_t>(bytes, text.size());
  uint64_t units = 0;
  for (size_t pos = 0; pos < bytes;) {
    const uint32_t cp = svgscene::utf8_decode_at(text, pos);
    units += cp > 0xFFFF ? 2 : 1;
  }
  return units;
}

uint64_t vxm_stop_byte(const std::vector<uint64_t>& stops, uint64_t stop, uint64_t textLength) {
  if (stops.empty()) return 0;
  return std::min<uint64_t>(stop < stops.size() ? stops[stop] : stops.back(), textLength);
}

std::vector<svgscene::SelRect> vxm_line_selection(const VXMLineCarets& line, uint64_t from, uint64_t to) {
  std::vector<svgscene::SelRect> out;
  const std::vector<double>& xs = line.metrics.caretX;
  if (xs.empty()) return out;
  const uint64_t n = xs.size() - 1;
  from = std::min(from, n);
  to = std::min(to, n);
  if (from >= to) return out;
  const double top = line.metrics.top, h = line.metrics.height;
  if (line.lefts.size() != n || line.rights.size() != n) {
    const double a = std::min(xs[from], xs[to]), b = std::max(xs[from], xs[to]);
    out.push_back({a, top, b - a, h});
    return out;
  }
  std::vector<std::pair<double, double>> spans;
  for (uint64_t k = from; k < to; ++k) spans.push_back({line.lefts[k], line.rights[k]});
  std::sort(spans.begin(), spans.end());
  double a = spans.front().first, b = spans.front().second;
  for (size_t i = 1; i < spans.size(); ++i) {
    if (spans[i].first <= b + 1e-6) {
      b = std::max(b, spans[i].second);
      continue;
    }
    out.push_back({a, top, b - a, h});
    a = spans[i].first;
    b = spans[i].second;
  }
  out.push_back({a, top, b - a, h});
  return out;
}

namespace {

bool caret_is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Where each byte of a run's text as collected (raw, before white space is
// handled; one more for its end) lies on the laid line, from the pen's
// start: the x of the glyphs of the byte's character in the laid text
// (between the characters around it inside a ligature or a character of
// several bytes), a dropped space at the next character's place. False when
// the laid text is not the raw text with white space handled.
bool caret_run_xs(const std::string& raw, const std::string& laid, const svgscene::LaidRun& run,
                  std::vector<double>& xs) {
  const size_t n = laid.size();
  std::vector<double> at(n + 1, std::numeric_limits<double>::quiet_NaN());
  for (const svgscene::LaidGlyph& g : run.glyphs)
    if (g.cluster < n) at[g.cluster] = std::isnan(at[g.cluster]) ? g.x : std::min(at[g.cluster], g.x);
  at[n] = run.end;
  if (std::isnan(at[0])) at[0] = run.start;
  for (size_t j = 1, known = 0; j <= n; ++j) {
    if (std::isnan(at[j])) continue;
    for (size_t k = known + 1; k < j; ++k)
      at[k] = at[known] + (at[j] - at[known]) * double(k - known) / double(j - known);
    known = j;
  }
  xs.assign(raw.size() + 1, 0);
  size_t j = 0;
  for (size_t i = 0; i < raw.size(); ++i) {
    xs[i] = at[j];
    if (j < n && (raw[i] == laid[j] || (caret_is_space(raw[i]) && laid[j] == ' '))) {
      ++j;
    } else if (!caret_is_space(raw[i])) {
      return false;
    }
  }
  if (j != n) return false;
  xs[raw.size()] = at[n];
  return true;
}

// The caret x of the stops of one laid chunk whose raw run texts, joined,
// begin the line (the rest white space the collection trimmed).
bool caret_chunk_xs(svgscene::TextEngine& engine, const svgscene::TextChunk& chunk, const svgscene::TextLine& line,
                    std::string_view text, const std::vector<uint64_t>& stops, std::vector<double>& out) {
  const std::vector<std::string> texts = svgscene::chunk_texts(chunk);
  const std::vector<svgscene::LaidRun> laid = svgscene::layout_chunk(engine, chunk, texts, 0);
  if (laid.size() != chunk.runs.size()) return false;
  std::vector<double> xs;  // one per raw byte of the joined runs, and the end
  size_t joined = 0;
  for (size_t r = 0; r < chunk.runs.size(); ++r) {
    const svgscene::TextRun& run = chunk.runs[r];
    if (run.textTransform != 0 || run.smallCaps) return false;
    if (text.substr(joined, run.text.size()) != run.text) return false;
    std::vector<double> own;
    if (!caret_run_xs(run.text, texts[r], laid[r], own)) return false;
    if (!xs.empty()) xs.pop_back();  // the next run's first character starts there
    xs.insert(xs.end(), own.begin(), own.end());
    joined += run.text.size();
  }
  if (xs.empty()) xs.push_back(0);
  for (size_t i = joined; i < text.size(); ++i)
    if (!caret_is_space(text[i])) return false;
  out.clear();
  for (uint64_t b : stops) {
    // White space typed after the last glyph is not drawn; the caret after
    // it still moves on by its measure, past the line's end.
    double x = b < joined ? xs[b] : line.width;
    if (b > joined && !chunk.runs.empty())
      x += engine.measure(text.substr(joined, b - joined), chunk.runs.back().font).advance;
    out.push_back(line.x + line.hScale * (line.left - line.x + x));
  }
  return true;
}

}  // namespace

bool vxm_laid_line_carets(const svgscene::Node& root, const svgscene::Node& text, svgscene::TextEngine& engine,
                          const std::vector<std::string_view>& lines,
                          const std::vector<std::vector<uint64_t>>& stops, std::vector<VXMLaidCarets>& out) {
  out.assign(lines.size(), {});
  std::vector<svgscene::TextChunk> chunks;
  if (stops.size() != lines.size() || !engine.usable() || !svgscene::text_element_chunks(root, text, chunks))
    return false;
  // The text's own position opens a chunk that a first line of its own leaves empty.
  size_t first = 0;
  while (chunks.size() - first > lines.size() && chunks[first].runs.empty()) ++first;
  if (chunks.size() - first != lines.size()) return false;
  const std::vector<svgscene::TextLine> laid = svgscene::text_lines(engine, chunks);
  bool any = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    const svgscene::TextChunk& chunk = chunks[first + i];
    if (lines[i].empty() || stops[i].empty() || stops[i].back() != lines[i].size()) continue;
    const svgscene::TextLine& line = laid[first + i];
    std::vector<double> xs;
    if (!line.inked || !caret_chunk_xs(engine, chunk, line, lines[i], stops[i], xs)) continue;
    out[i].caretX = std::move(xs);
    out[i].top = line.y + line.top * line.vScale;
    out[i].bottom = line.y + line.bottom * line.vScale;
    any = true;
  }
  return any;
}

bool vxm_path_chunk_carets(svgscene::TextEngine& engine, const svgscene::TextChunk& chunk, std::string_view text,
                           const std::vector<uint64_t>& stops, std::vector<double>& xs, double& width) {
  xs.clear();
  if (!engine.usable() || chunk.runs.empty() || stops.empty() || stops.back() != text.size()) return false;
  // The path's line starts at the pen: no position, anchor or stretch of its own.
  svgscene::TextLine line;
  const std::vector<svgscene::TextLine> laid = svgscene::text_lines(engine, {chunk});
  if (laid.empty()) return false;
  line.width = laid.front().width;
  if (!caret_chunk_xs(engine, chunk, line, text, stops, xs)) {
    xs.clear();
    return false;
  }
  width = line.width;
  return true;
}
