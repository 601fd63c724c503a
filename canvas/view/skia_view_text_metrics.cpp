// The caret geometry of the text session: the stops of the edited text and
// where each is drawn on one line, on several lines or along a path (area
// text asks its editor), the stop nearest a point, the grapheme under it and
// the caret's UTF-16 index.
#include <algorithm>
#include <cmath>
#include <limits>

#include "canvas/core/text_caret.h"
#include "canvas/core/text_fonts.h"
#include "canvas/view/skia_view.h"
#include "canvas/view/text_session_state.h"
#include "scene/core/scene.h"
#include "scene/text/area_attrs.h"
#include "scene/text/shaper.h"

namespace {

bool text_metrics_is_tspan(const svgscene::Node& n) {
  return n.is_element() && svgscene::local_name(n.name) == "tspan";
}

// Reads the leading number and ignores what follows: "10 20 30" gives 10 and "12px" gives 12. Text
// without a leading number, or one that is infinite or not a number, gives the fallback.
double text_metrics_first_number(const std::string& v, double fallback) {
  char* end = nullptr;
  const double d = std::strtod(v.c_str(), &end);
  return end != v.c_str() && std::isfinite(d) ? d : fallback;
}

}  // namespace

// te_->inv leads from the world into the text's own coordinates, the space in which caret metrics
// are kept and hits are tested. Without a session the point comes back unchanged.
gfx::Point VXMSkiaView::teLocalFromWorld(gfx::Point world) const {
  if (!te_) return world;
  const svgscene::Point p = te_->inv.apply(world.x, world.y);
  return {p.x, p.y};
}

// Empties the old metrics first, then picks one way to fill them: path, area, several lines, or
// one line. A return before filling leaves them empty, which the readers allow for:
// teFocusCaretLocalX falls back to elemX and utf16IndexForGrapheme to the editor's own offsets.
void VXMSkiaView::rebuildTextMetrics() {
  if (!te_) return;
  te_->line = {};
  te_->lines.clear();
  te_->baselines.clear();
  te_->graphemeBytes.clear();
  te_->multi = false;
  svgscene::TextEditor* ed = textSessionEditor();
  svgscene::TextEngine* engine = textMeasureEngine();
  if (!ed || !engine) return;
  // Tested before the line count, so text on a path keeps multi false and is not split into lines.
  if (te_->textPath) return rebuildTextPathMetrics();
  if (!te_->area) {
    te_->multi = ed->multiline();
    if (te_->multi) return rebuildPointLineMetrics();
  }
  const std::string& text = ed->content();
  if (te_->area) {
    // Area text draws its carets from the editor's layout; only the stops
    // come from here: the grapheme boundaries the measure would give.
    std::vector<uint64_t> stops;
    for (size_t b : svgscene::grapheme_boundaries(text.data(), text.size())) stops.push_back(b);
    // Boundaries are used only if they run from 0 to the text's size and strictly rise; otherwise
    // code point stops replace them. Empty text has the single stop 0, so the caret still has a
    // place.
    bool ok = stops.size() >= 2 && stops.front() == 0 && stops.back() == text.size();
    for (size_t i = 1; ok && i < stops.size(); ++i) ok = stops[i] > stops[i - 1];
    te_->graphemeBytes = text.empty() ? std::vector<uint64_t>{0} : ok ? stops : vxm_code_point_stops(text);
    ed->setGraphemeOffsets(te_->graphemeBytes);
    return;
  }
  const svgscene::TextMeasure m = engine->measure(text, te_->font);
  const svgscene::TextMeasure space = engine->measure(" ", te_->font);
  te_->line = vxm_line_carets(text, m, te_->elemX, te_->elemY, te_->anchor, space);
  // Styled text is measured run by run, each run in its own font; a run
  // that does not give one cluster per grapheme keeps the plain measure.
  if (!text.empty() && m.clusters.size() >= 2 && ed->hasCharStyles() && te_->line.lefts.empty()) {
    const std::vector<uint64_t> stops = vxm_cluster_stops(text, m);
    std::vector<double> advances;
    // Ascent and descent are offsets from the baseline with y growing downward, so the tallest run
    // has the smallest ascent. Runs with ascents -10 and -16 and descents 3 and 5 give a line from
    // -16 to 5, height 21.
    double width = 0, top = m.ascent, bottom = m.descent;
    bool ok = true;
    const uint64_t n = stops.size() - 1;
    // Groups neighbouring graphemes of equal font and measures each group whole, so shaping inside
    // a run is kept. Of five graphemes with 2 and 3 in bold, the runs are 0 to 2, 2 to 4 and 4 to
    // 5.
    for (uint64_t k = 0; k < n && ok;) {
      const svgscene::TextFont f = vxm_font_for_char_style(te_->font, ed->charStyleAt(k));
      uint64_t j = k + 1;
      while (j < n && vxm_text_font_equal(vxm_font_for_char_style(te_->font, ed->charStyleAt(j)), f)) ++j;
      const svgscene::TextMeasure rm =
          engine->measure(std::string_view(text).substr(stops[k], stops[j] - stops[k]), f);
      // Advances are matched to graphemes by position, so a run where a ligature merges two into
      // one cluster cannot be used. That ends the loop and leaves the plain carets in place.
      ok = rm.clusters.size() == j - k;
      for (const svgscene::TextCluster& c : rm.clusters) advances.push_back(c.x1 - c.x0);
      width += rm.advance;
      top = std::min(top, rm.ascent);
      bottom = std::max(bottom, rm.descent);
      k = j;
    }
    if (ok && advances.size() == n) {
      // The start depends on the anchor and the full width, so it must wait until the runs are all
      // measured. From a start of 100, advances 5 and 7 give carets 100, 105 and 112, one more
      // than there are graphemes.
      double at = vxm_first_caret_x(te_->elemX, width, te_->anchor);
      te_->line.metrics.caretX.assign(1, at);
      for (double a : advances) te_->line.metrics.caretX.push_back(at += a);
      te_->line.metrics.top = te_->elemY + top;
      te_->line.metrics.height = bottom - top;
    }
  }
  te_->graphemeBytes = text.empty() ? std::vector<uint64_t>{0} : vxm_cluster_stops(text, m);
  // The carets stand where the renderer lays the glyphs out, when its line
  // holds the text (left to right).
  const svgscene::Node* el = scene_ ? scene_->find(te_->node) : nullptr;
  std::vector<VXMLaidCarets> laid;
  // The renderer's positions replace the measured ones, styled or plain, only when there is one
  // caret per stop, because caretX is indexed by the caret's grapheme number. If a check fails,
  // the measured carets stay.
  if (el && !text.empty() && te_->line.lefts.empty() &&
      te_->line.metrics.caretX.size() == te_->graphemeBytes.size() &&
      vxm_laid_line_carets(scene_->root(), *el, *engine, {text}, {te_->graphemeBytes}, laid)) {
    te_->line.metrics.caretX = std::move(laid.front().caretX);
    te_->line.metrics.top = laid.front().top;
    te_->line.metrics.height = laid.front().bottom - laid.front().top;
  }
  // The editor counts carets by these offsets, so it must receive the same stops the metrics were
  // built with.
  ed->setGraphemeOffsets(te_->graphemeBytes);
}

// Appends to te_->lines and te_->baselines, so it relies on rebuildTextMetrics having emptied
// them. Index i means the same line in ranges, origins, lines and baselines.
void VXMSkiaView::rebuildPointLineMetrics() {
  svgscene::TextEditor* ed = textSessionEditor();
  svgscene::TextEngine* engine = textMeasureEngine();
  if (!ed || !scene_ || !engine) return;
  const std::string& text = ed->content();
  std::vector<std::pair<size_t, size_t>> ranges;
  // Line feeds belong to no range. "ab\n\ncd" gives {0, 2}, {3, 3} and {4, 6}; a final line feed
  // adds an empty last line, and empty text still gives one range.
  for (size_t s = 0;;) {
    const size_t nl = text.find('\n', s);
    ranges.push_back({s, nl == std::string::npos ? text.size() : nl});
    if (nl == std::string::npos) break;
    s = nl + 1;
  }
  // Line origins and fonts from the element's tspan lines, when they match.
  struct Origin {
    double x = 0, y = 0;
    svgscene::TextFont font;
    int32_t anchor = 0;
  };
  std::vector<Origin> origins;
  if (const svgscene::Node* el = scene_->find(te_->node)) {
    for (const svgscene::Node& c : el->children) {
      if (!c.is_element()) continue;
      // One child element that is not a tspan with both x and y spoils the match for the whole
      // text. The emptied list then differs in size from ranges, which has at least one entry, and
      // the even spacing below takes over.
      if (!text_metrics_is_tspan(c) || !c.has_attr("x") || !c.has_attr("y")) {
        origins.clear();
        break;
      }
      Origin o;
      o.x = text_metrics_first_number(c.attr("x"), 0);
      o.y = text_metrics_first_number(c.attr("y"), 0);
      // Each line starts from the element's font and anchor, and the tspan's own properties are
      // laid over them.
      o.font = te_->font;
      o.anchor = te_->anchor;
      vxm_apply_font_props(c, o.font, o.anchor);
      origins.push_back(std::move(o));
    }
  }
  // Without one origin per line, the lines share the element's x, font and anchor and step down by
  // the leading: elemY 100 and leading 14 give baselines 100, 114 and 128.
  if (origins.size() != ranges.size()) {
    origins.assign(ranges.size(), Origin{});
    const double advance = ed->lineLeading();
    for (size_t i = 0; i < ranges.size(); ++i) {
      origins[i].x = te_->elemX;
      origins[i].y = te_->elemY + static_cast<double>(i) * advance;
      origins[i].font = te_->font;
      origins[i].anchor = te_->anchor;
    }
  }
  std::vector<uint64_t> stops;
  std::vector<std::vector<uint64_t>> lineStopsAt;  // each line's own stops
  for (size_t i = 0; i < ranges.size(); ++i) {
    const std::string_view lineText = std::string_view(text).substr(ranges[i].first, ranges[i].second - ranges[i].first);
    const svgscene::TextMeasure m = engine->measure(lineText, origins[i].font);
    const svgscene::TextMeasure space = engine->measure(" ", origins[i].font);
    te_->lines.push_back(vxm_line_carets(lineText, m, origins[i].x, origins[i].y, origins[i].anchor, space));
    te_->baselines.push_back(origins[i].y);
    const std::vector<uint64_t> ls = lineText.empty() ? std::vector<uint64_t>{0} : vxm_cluster_stops(lineText, m);
    lineStopsAt.push_back(ls);
    // A line whose carets do not follow its stops gets one per stop.
    VXMLineCarets& lc = te_->lines.back();
    // Carets are looked up by column, so the count must equal that of the stops. The replacement
    // adds up the advance of each grapheme measured alone, from the first known caret or the
    // line's origin; lefts and rights go because they described the old carets.
    if (lc.metrics.caretX.size() != ls.size()) {
      lc.lefts.clear();
      lc.rights.clear();
      double at = lc.metrics.caretX.empty() ? origins[i].x : lc.metrics.caretX.front();
      lc.metrics.caretX.assign(1, at);
      for (size_t k = 0; k + 1 < ls.size(); ++k)
        lc.metrics.caretX.push_back(at += engine->measure(lineText.substr(ls[k], ls[k + 1] - ls[k]), origins[i].font).advance);
    }
    // Leaves out each line's end stop, which the line feed's offset or the final push supplies, so
    // no offset appears twice. For "ab\ncd" the lines give 0, 1, then 2 for the line feed, then 3,
    // 4, and last 5.
    for (size_t k = 0; k + 1 < ls.size(); ++k) stops.push_back(ranges[i].first + ls[k]);
    if (i + 1 < ranges.size()) stops.push_back(ranges[i].second);  // the line feed
  }
  stops.push_back(text.size());
  // Lines the renderer lays out as they read get their carets where it
  // lays the glyphs (left to right lines only).
  if (const svgscene::Node* el = scene_->find(te_->node)) {
    std::vector<std::string_view> lineTexts;
    std::vector<std::vector<uint64_t>> lineStops;
    for (size_t i = 0; i < ranges.size(); ++i) {
      lineTexts.push_back(std::string_view(text).substr(ranges[i].first, ranges[i].second - ranges[i].first));
      lineStops.push_back(lineStopsAt[i]);
    }
    std::vector<VXMLaidCarets> laid;
    if (vxm_laid_line_carets(scene_->root(), *el, *engine, lineTexts, lineStops, laid))
      for (size_t i = 0; i < laid.size(); ++i) {
        VXMLineCarets& lc = te_->lines[i];
        // Checked line by line, so one line that cannot take the renderer's carets keeps its
        // measured ones while the others are still improved.
        if (!lc.lefts.empty() || laid[i].caretX.empty() || laid[i].caretX.size() != lc.metrics.caretX.size())
          continue;
        lc.metrics.caretX = std::move(laid[i].caretX);
        lc.metrics.top = laid[i].top;
        lc.metrics.height = laid[i].bottom - laid[i].top;
      }
  }
  te_->graphemeBytes = stops;
  ed->setGraphemeOffsets(stops);
  // Readers of the single-line field see the first line.
  if (!te_->lines.empty()) te_->line = te_->lines.front();
}

// Turns each caret number into a distance along the path, then into a point and an angle, and from
// those into the caret's top, bottom and base points. The old carets are dropped first, so an
// early return leaves none and the hit test answers 0. If the text is not on a usable path, its
// stops are still set.
void VXMSkiaView::rebuildTextPathMetrics() {
  te_->tpCarets.clear();
  svgscene::TextEditor* ed = textSessionEditor();
  svgscene::TextEngine* engine = textMeasureEngine();
  const svgscene::Node* el = scene_ ? scene_->find(te_->node) : nullptr;
  if (!ed || !engine || !el) return;
  const std::string& text = ed->content();
  VXMTextPathRun run;
  const bool onPath = vxm_text_path_run(scene_->root(), *el, *engine, run);
  // The stops are the measure's clusters, as on a straight line.
  const svgscene::TextMeasure tm = engine->measure(text, onPath ? run.font : te_->font);
  te_->graphemeBytes = text.empty() ? std::vector<uint64_t>{0} : vxm_cluster_stops(text, tm);
  ed->setGraphemeOffsets(te_->graphemeBytes);
  if (!onPath) return;
  std::vector<svgscene::TextPathGlyph> glyphs;
  engine->layout_on_path(nullptr, run.chunk, run.geom, run.opts, &glyphs, nullptr, false);
  // These point into glyphs, which must stay unchanged while they are used. Glyphs that found no
  // room on the path are left out.
  std::vector<const svgscene::TextPathGlyph*> placed;
  for (const svgscene::TextPathGlyph& g : glyphs)
    if (g.placed) placed.push_back(&g);
  // Empty content is measured as a space, so the caret still gets an ascent and a descent from the
  // font.
  const svgscene::TextMeasure m = engine->measure(run.content.empty() ? std::string(" ") : run.content, run.font);
  const auto [shift, unused] = svgscene::text_path_baseline_offset(run.opts.baseline, m.ascent, m.descent);
  (void)unused;
  // Distances of the caret's top and bottom from the path, across it. With shift 0, ascent -10 and
  // descent 3 they are -10 and 3, a caret 13 high.
  const double u = shift + m.ascent, v = shift + m.descent;
  // On a flipped path the text advances toward smaller distances, so steps along it change sign.
  const double sign = run.opts.flip ? -1 : 1;
  // Left-to-right text whose characters the path's line holds has each
  // caret where the renderer lays its character's glyphs out on the line
  // before bending them (ligatures, clusters of marks and collapsed white
  // space as drawn); other text steps from glyph to glyph.
  std::vector<double> lineXs;
  double lineWidth = 0;
  const svgscene::TextMeasure space = engine->measure(" ", run.font);
  const bool laid = !text.empty() && vxm_line_carets(text, tm, 0, 0, 0, space).lefts.empty() &&
                    vxm_path_chunk_carets(*engine, run.chunk, text, te_->graphemeBytes, lineXs, lineWidth) &&
                    lineXs.size() == te_->graphemeBytes.size();
  const double lineStart = run.chunk.anchor == 1 ? lineWidth / 2 : run.chunk.anchor == 2 ? lineWidth : 0;
  const uint64_t n = ed->charCount();
  // Runs to n inclusive, since there is a caret after the last character too.
  for (uint64_t k = 0; k <= n; ++k) {
    double d = 0, theta = 0;
    bool tangent = false;  // theta from the path at d
    if (laid) {
      const double along = run.opts.startOffset - lineStart + lineXs[std::min<size_t>(k, lineXs.size() - 1)];
      // A flipped path is walked from its far end: on a length of 300, 60 along the text is
      // distance 240.
      d = run.opts.flip ? run.geom.length - along : along;
      tangent = true;
    } else if (placed.empty()) {
      d = std::max(run.opts.startOffset, 0.0);
    } else if (k < placed.size()) {
      // A glyph's distance marks its middle, so the caret before it lies half a width back. At
      // distance 50 and width 8 that is 46, or 54 on a flipped path.
      d = placed[k]->distance - sign * (placed[k]->x1 - placed[k]->x0) / 2;
      theta = placed[k]->angle;
    } else {
      // Carets beyond the placed glyphs gather at the trailing edge of the last one, for instance
      // when the text is longer than the path.
      const svgscene::TextPathGlyph& g = *placed.back();
      d = g.distance + sign * (g.x1 - g.x0) / 2;
      theta = g.angle;
    }
    double px = 0, py = 0, angle = 0;
    // A distance with no point on the path is drawn in to the nearer end. If even that fails, the
    // previous caret is repeated, which keeps later carets at their own index.
    if (!run.geom.point_at(d, px, py, angle)) {
      const double clamped = std::clamp(d, 0.0, run.geom.length);
      if (!run.geom.point_at(clamped, px, py, angle)) {
        if (!te_->tpCarets.empty()) te_->tpCarets.push_back(te_->tpCarets.back());
        continue;
      }
      theta = tangent && run.opts.flip ? angle + M_PI : angle;
    } else if (tangent) {
      // Glyphs on a flipped path are turned half round, as drawn.
      theta = run.opts.flip ? angle + M_PI : angle;
    }
    // The unit vector across the path: (0, 1) at angle 0, which is down the page, so the negative
    // u lies above the line. At point (60, 40) with u -10 and v 3 the caret runs from (60, 30) to
    // (60, 43).
    const double nx = -std::sin(theta), ny = std::cos(theta);
    te_->tpCarets.push_back({px + u * nx, py + u * ny, px + v * nx, py + v * ny, px, py});
  }
  if (!te_->tpCarets.empty()) {
    te_->line.metrics.top = te_->tpCarets.front().topY;
    te_->line.metrics.height = std::max(v - u, 1.0);
    // A single x stands for the whole path, so teFocusCaretLocalX gives the same value for each
    // focus. Placement along the path comes from tpCarets instead, and inputMethodQuery counts on
    // this x cancelling out.
    te_->line.metrics.caretX = {te_->tpCarets.front().baseX};
  }
}

// The pointer leads into te_, so do not keep it across a rebuild of the metrics. The line index is
// capped at the last line held, in case the editor counts more lines than were measured.
const svgscene::TextMetrics* VXMSkiaView::teFocusLineMetrics() const {
  if (!te_) return nullptr;
  const svgscene::TextEditor* ed = textSessionEditor();
  if (te_->multi && ed && !te_->lines.empty())
    return &te_->lines[std::min(ed->lineOfCaret(ed->caret().focus), te_->lines.size() - 1)].metrics;
  return &te_->line.metrics;
}

double VXMSkiaView::teFocusLineBaselineY() const {
  if (!te_) return 0;
  const svgscene::TextEditor* ed = textSessionEditor();
  if (te_->multi && ed && !te_->baselines.empty())
    return te_->baselines[std::min(ed->lineOfCaret(ed->caret().focus), te_->baselines.size() - 1)];
  return te_->elemY;
}

// A focus or column past the measured carets takes the last one, so a caret is still drawn at the
// end of the line. With no carets at all the answer is 0 in several-line text and elemX otherwise.
double VXMSkiaView::teFocusCaretLocalX() const {
  const svgscene::TextEditor* ed = textSessionEditor();
  if (!ed) return te_ ? te_->elemX : 0;
  if (te_->multi && !te_->lines.empty()) {
    const size_t li = std::min(ed->lineOfCaret(ed->caret().focus), te_->lines.size() - 1);
    const std::vector<double>& xs = te_->lines[li].metrics.caretX;
    if (xs.empty()) return 0;
    const uint64_t col = ed->columnOfCaret(ed->caret().focus);
    return col < xs.size() ? xs[col] : xs.back();
  }
  const std::vector<double>& xs = te_->line.metrics.caretX;
  if (xs.empty()) return te_->elemX;
  return ed->caret().focus < xs.size() ? xs[ed->caret().focus] : xs.back();
}

// Gives a caret number counted in graphemes over the whole text, not a byte offset, and 0 without
// a session. Each kind of text searches the geometry its own rebuild left behind.
uint64_t VXMSkiaView::teHitToCaretAtLocal(gfx::Point p) const {
  svgscene::TextEditor* ed = textSessionEditor();
  if (!ed) return 0;
  if (te_->area) return ed->areaCaretAtPoint(p.x, p.y);
  if (te_->textPath) {
    uint64_t best = 0;
    double bestD = std::numeric_limits<double>::infinity();
    for (size_t i = 0; i < te_->tpCarets.size(); ++i) {
      const double dx = te_->tpCarets[i].baseX - p.x, dy = te_->tpCarets[i].baseY - p.y;
      // The strict comparison keeps the first of several carets at one place; the step below moves
      // to the last of them when needed.
      if (dx * dx + dy * dy < bestD) {
        bestD = dx * dx + dy * dy;
        best = i;
      }
    }
    // Carets at one place (white space collapsed away): a point past them
    // along the path takes the last, as on a straight line.
    if (best < te_->tpCarets.size()) {
      const VXMTPCaret& c = te_->tpCarets[best];
      const VXMTPCaretFrame f = vxm_tp_caret_frame(c);
      // The sign of this product tells whether the point lies past the caret in the reading
      // direction. With carets 4, 5 and 6 at one place, a point beyond them gives 6 and one before
      // them gives 4.
      if ((p.x - c.baseX) * f.alongX + (p.y - c.baseY) * f.alongY > 0)
        while (best + 1 < te_->tpCarets.size() && std::fabs(te_->tpCarets[best + 1].baseX - c.baseX) < 1e-9 &&
               std::fabs(te_->tpCarets[best + 1].baseY - c.baseY) < 1e-9)
          ++best;
    }
    return best;
  }
  if (te_->multi && !te_->lines.empty()) {
    // Limited to the lines both sides know, because each index is used on the metrics and then on
    // the editor's line ranges.
    const size_t count = std::min(te_->lines.size(), ed->lineStarts().size());
    std::vector<svgscene::TextMetrics> ms;
    for (size_t i = 0; i < count; ++i) ms.push_back(te_->lines[i].metrics);
    const int64_t li = vxm_line_at_y(ms, p.y);
    if (li < 0) return 0;
    const auto [first, len] = ed->lineRange(static_cast<size_t>(li));
    // The cap keeps a hit far to the right on its own line, before the line feed. On a line
    // starting at 3 with length 2, the largest result is 5.
    return first + std::min<uint64_t>(vxm_hit_in_line(ms[static_cast<size_t>(li)].caretX, p.x), len);
  }
  return vxm_hit_in_line(te_->line.metrics.caretX, p.x);
}

// Returns false when caret k has no known x, and leaves the output untouched.
bool VXMSkiaView::teCaretLocalX(double* out, uint64_t k) {
  svgscene::TextEditor* ed = textSessionEditor();
  if (!out || !ed) return false;
  if (te_->area) {
    // The editor gives a rectangle only for its current caret, so the caret is moved to k and
    // stays there. Callers asking about area text must expect that.
    ed->setCaret(k);
    const std::optional<svgscene::CaretRect> r = ed->areaCaretRect();
    if (!r) return false;
    *out = r->x;
    return true;
  }
  if (te_->multi && !te_->lines.empty()) {
    const size_t li = ed->lineOfCaret(k);
    if (li >= te_->lines.size()) return false;
    const uint64_t col = ed->columnOfCaret(k);
    if (col >= te_->lines[li].metrics.caretX.size()) return false;
    *out = te_->lines[li].metrics.caretX[col];
    return true;
  }
  if (k >= te_->line.metrics.caretX.size()) return false;
  *out = te_->line.metrics.caretX[k];
  return true;
}

// Takes the caret k found by the hit test and decides which of its two neighbours the point is on.
// With carets at 10, 20 and 30 and k 1, x 17 gives grapheme 0 and x 23 gives grapheme 1. A point
// before the first caret or after the last is on no grapheme.
bool VXMSkiaView::teGraphemeUnderLocal(gfx::Point p, uint64_t k, uint64_t* out) {
  const svgscene::TextEditor* ed = textSessionEditor();
  if (!out || !ed || ed->charCount() == 0) return false;
  uint64_t g = 0;
  if (te_->textPath) {
    if (te_->tpCarets.size() < 2 || k >= te_->tpCarets.size()) return false;
    auto dist = [&](int64_t i) {
      if (i < 0 || static_cast<size_t>(i) >= te_->tpCarets.size()) return std::numeric_limits<double>::infinity();
      const double dx = te_->tpCarets[size_t(i)].baseX - p.x, dy = te_->tpCarets[size_t(i)].baseY - p.y;
      return dx * dx + dy * dy;
    };
    // First guess, used if no stretch below holds the point: the side whose next caret is nearer.
    // Missing neighbours count as infinitely far, so caret 0 picks grapheme 0 and the last caret
    // picks the one before it.
    g = dist(int64_t(k) - 1) < dist(int64_t(k) + 1) ? k - 1 : k;
    // The grapheme whose glyphs lie under the point: the one whose stretch
    // between its carets holds the point's foot on that stretch, nearest
    // across the path. White space collapsed away has no stretch.
    double best = std::numeric_limits<double>::infinity();
    for (size_t i = 0; i + 1 < te_->tpCarets.size(); ++i) {
      const VXMTPCaret &a = te_->tpCarets[i], &b = te_->tpCarets[i + 1];
      const double dx = b.baseX - a.baseX, dy = b.baseY - a.baseY, len2 = dx * dx + dy * dy;
      // Also keeps the division below from meeting a zero length.
      if (!(len2 > 1e-12)) continue;
      // t is the point's place along the stretch, 0 at its first caret and 1 at its second. For
      // carets at (0, 0) and (10, 0) and the point (4, 3), t is 0.4 and the distance across is 3.
      const double t = ((p.x - a.baseX) * dx + (p.y - a.baseY) * dy) / len2;
      if (t < 0 || t > 1) continue;
      const double across = std::fabs((p.x - a.baseX) * dy - (p.y - a.baseY) * dx) / std::sqrt(len2);
      if (across < best) {
        best = across;
        g = i;
      }
    }
  } else {
    double x = 0;
    if (!teCaretLocalX(&x, k)) return false;
    if (p.x < x) {
      if (k == 0) return false;
      g = k - 1;
    } else {
      g = k;
    }
  }
  // The caret after the last grapheme has nothing to its right.
  if (g >= ed->charCount()) return false;
  *out = g;
  return true;
}

int64_t VXMSkiaView::caretJSIndex() const {
  const svgscene::TextEditor* ed = textSessionEditor();
  if (!ed) return 0;
  return static_cast<int64_t>(utf16IndexForGrapheme(ed->caret().focus));
}

// Goes from the stop to its byte offset and then counts the UTF-16 units before that byte. In
// "a👍b" the stops are 0, 1, 5 and 6, so stop 2 is byte 5 and gives 3. The editor's offsets serve
// while the metrics hold none.
uint64_t VXMSkiaView::utf16IndexForGrapheme(uint64_t stop) const {
  const svgscene::TextEditor* ed = textSessionEditor();
  if (!ed) return 0;
  const std::vector<uint64_t>& stops = te_->graphemeBytes.empty() ? ed->graphemeOffsets() : te_->graphemeBytes;
  return vxm_utf16_units(ed->content(), vxm_stop_byte(stops, stop, ed->content().size()));
}

bool VXMSkiaView::worldOnEditedText(gfx::Point world) const {
  if (!textEdit || !te_ || !scene_) return false;
  if (te_->area) {
    const svgscene::Node* n = scene_->find(te_->node);
    if (!n) return false;
    const svgscene::AreaFrame f = svgscene::area_frame_of(n);
    const gfx::Point p = teLocalFromWorld(world);
    // Any point in the frame counts for area text, including the part its text leaves empty.
    return p.x >= f.x && p.x <= f.x + f.w && p.y >= f.y && p.y <= f.y + f.h;
  }
  if (textHitAtWorld(world) == te_->node) return true;
  svgscene::Rect box;
  if (!textLocalBoxFor(te_->node, &box)) return false;
  const gfx::Point p = teLocalFromWorld(world);
  // The margin of 3 is in the text's own units, so on screen it grows and shrinks with the text's
  // transform and the zoom. It lets a click just beside the glyphs still count as on the text.
  return p.x >= box.xmin - 3 && p.x <= box.xmax + 3 && p.y >= box.ymin - 3 && p.y <= box.ymax + 3;
}
