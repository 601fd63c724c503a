/*
 * Breaks area text into lines at ICU's line-break opportunities and places them in a frame, or
 * declines with false before the result is written. The text is split into paragraphs at line
 * feeds; each is measured once, its breaks are found and its lines filled greedily. Baselines are
 * then set downwards until one falls outside the frame, and the lines that fitted become tspans.
 * Offsets within a paragraph are relative to it and become offsets into the whole text when a line
 * is stored.
 */
#include "scene/text/paragraph_engine.h"

#include <unicode/ubrk.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/tolvendi/code_point.h"
#include "scene/render/style.h"
#include "scene/render/text_runs.h"
#include "scene/text/text_engine.h"

namespace svgscene {
namespace {

struct BreakIterCloser {
  void operator()(UBreakIterator* b) const { ubrk_close(b); }
};
using BreakIter = std::unique_ptr<UBreakIterator, BreakIterCloser>;

// The iterator reads the caller's UTF-16 buffer in place, so the buffer must outlive it. Null on
// failure.
BreakIter open_line_breaks(const UChar* text, int32_t length) {
  UErrorCode err = U_ZERO_ERROR;
  UBreakIterator* b = ubrk_open(UBRK_LINE, "", text, length, &err);
  if (U_FAILURE(err)) {
    if (b) ubrk_close(b);
    return nullptr;
  }
  return BreakIter(b);
}

// Strips any mix of blanks and quotes from both ends, without asking that the quotes match. A name
// made of nothing else comes back empty, and area_text_font drops it.
std::string trim_family(std::string_view s) {
  auto junk = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\'' || c == '"'; };
  size_t b = 0, e = s.size();
  while (b < e && junk(s[b])) ++b;
  while (e > b && junk(s[e - 1])) --e;
  return std::string(s.substr(b, e - b));
}

}  // namespace

TextFont area_text_font(const AreaFont& f) {
  TextFont t;
  std::string families;
  size_t b = 0;
  // The test is <= so that the piece after the last comma is taken too. "Arial, 'Open Sans'"
  // becomes "Arial,Open Sans".
  while (b <= f.family.size()) {
    size_t comma = f.family.find(',', b);
    if (comma == std::string::npos) comma = f.family.size();
    std::string piece = trim_family(std::string_view(f.family).substr(b, comma - b));
    if (!piece.empty()) families += (families.empty() ? "" : ",") + piece;
    b = comma + 1;
  }
  t.familyList = families.empty() ? "Sans" : families;
  t.size = f.size;
  if (f.weight == "bold" || f.weight == "bolder") {
    t.cssWeight = 700;
  } else {
    // A word such as "normal" reads as 0 and so gives 400; 1200 is capped at 1000.
    int w = std::atoi(f.weight.c_str());
    t.cssWeight = w >= 1 ? std::min(w, 1000) : 400;
  }
  t.slant = f.style == "italic" ? 1 : f.style == "oblique" ? 2 : 0;
  int widthClass = 5;
  double pct = 100;
  // A failed parse may leave either variable changed, so both go back to normal width.
  if (!f.stretch.empty() && !parse_font_stretch(f.stretch, widthClass, pct)) {
    widthClass = 5;
    pct = 100;
  }
  t.width = std::clamp(widthClass, 1, 9);
  t.stretchPct = pct;
  t.letterSpacing = area_letter_spacing(f);
  t.wordSpacing = area_word_spacing(f);
  t.kern = f.kern;
  t.axes = parse_font_variation_settings(f.variationSettings);
  return t;
}

namespace {

// Offsets are bytes into the whole text. The advance is the distance down from the previous
// baseline, and y is set only for lines that fit the frame.
struct Line {
  size_t para = 0, start = 0, end = 0, endTrimmed = 0;
  bool first = false, last = false;
  double advance = 0, y = 0;
};

bool is_trailing_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

bool paragraph_engine_available() {
  static const bool available = [] {
    const UChar probe[] = {u'a', u' ', u'b'};
    return open_line_breaks(probe, 3) != nullptr && shared_usable_text_engine() != nullptr;
  }();
  return available;
}

void install_paragraph_engine() { set_area_paragraph_engine(paragraph_engine_reflow); }

bool paragraph_engine_reflow(std::string_view text, const AreaFrame& frame, const AreaAttrs& attrs,
                             const AreaMeasureFn&, const AreaStyleHooks* hooks, AreaReflow* out) {
  if (!out || !attrs.paragraphEngine) return false;
  if (hooks && hooks->measureRange && hooks->maxFontSize) return false;
  double size = attrs.font.size;
  // Written as !(size > 0) so that NaN is declined as well.
  if (!(size > 0) || !std::isfinite(size) || !paragraph_engine_available()) return false;
  TextEngine* engine = shared_usable_text_engine();
  if (!engine) return false;
  const AreaInsets& in = attrs.insets;
  double cx = frame.x + in.l, cy = frame.y + in.t;
  // Insets wider than the frame still leave a box of 1: a width of 10 with insets of 6 and 6 gives
  // 1, not -2.
  double cw = std::max(frame.w - in.l - in.r, 1.0), ch = std::max(frame.h - in.t - in.b, 1.0);
  if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(cw) || !std::isfinite(ch)) return false;
  TextFont font = area_text_font(attrs.font);

  std::vector<std::pair<size_t, size_t>> paras;
  // There is at least one paragraph, even for empty text, and a final line feed adds an empty one.
  // "a\nb" gives (0,1) and (2,3).
  for (size_t ps = 0;;) {
    size_t lf = text.find('\n', ps);
    if (lf == std::string_view::npos) {
      paras.push_back({ps, text.size()});
      break;
    }
    paras.push_back({ps, lf});
    ps = lf + 1;
  }
  std::vector<AreaParaStyle> styles;
  for (size_t p = 0; p < paras.size(); ++p) {
    styles.push_back(area_para_style(attrs, p));
    // The filling below uses one width for all lines of a paragraph, so a first-line indent cannot
    // be honoured.
    if (styles.back().indentFirst != 0) return false;
  }
  double autoAdvance = round_hundredth(size * 1.2);
  std::vector<Line> lines;
  for (size_t p = 0; p < paras.size(); ++p) {
    auto [ps, pe] = paras[p];
    const AreaParaStyle& S = styles[p];
    double width = std::max(cw - S.indentLeft - S.indentRight, 1.0);
    std::string_view ptext = text.substr(ps, pe - ps);
    if (ptext.empty()) {
      Line l;
      l.para = p;
      l.start = l.end = l.endTrimmed = ps;
      l.first = true;
      l.advance = autoAdvance;
      lines.push_back(l);
      continue;
    }
    // One measure per paragraph; widths of ranges from its clusters.
    TextMeasure m = engine->measure(ptext, font);
    double metricAdvance = -m.ascent + m.descent;
    std::vector<size_t> cStart;
    std::vector<double> prefix{0};
    // prefix[k] is the width of the first k clusters: widths 5, 3, 4 give 0, 5, 8, 12. The search
    // in x_at needs the cluster starts in ascending order.
    for (const TextCluster& c : m.clusters) {
      cStart.push_back(c.start);
      prefix.push_back(prefix.back() + std::fabs(c.x1 - c.x0));
    }
    auto x_at = [&](size_t off) {  // offset within the paragraph
      // An offset inside a cluster counts the whole cluster: with starts 0, 2, 5 and those widths,
      // offset 3 gives 8.
      size_t k = static_cast<size_t>(std::lower_bound(cStart.begin(), cStart.end(), off) - cStart.begin());
      return prefix[std::min(k, prefix.size() - 1)];
    };
    // Break opportunities (UTF-16 → bytes).
    std::vector<UChar> u16;
    // Maps each UTF-16 unit to the first byte of its character, with the text's end as a last
    // entry. An "a", a four-byte character and a "b" give 0, 1, 1, 5, 6.
    std::vector<size_t> byteOf;
    for (size_t i = 0; i < ptext.size();) {
      const tolvendi::Utf8Step step = tolvendi::next_utf8(ptext.substr(i));
      const size_t n = step.length;
      const uint32_t cp = step.code_point;  // U+FFFD for a byte that starts no sequence
      if (cp > 0xFFFF) {
        u16.push_back(static_cast<UChar>(0xD800 + ((cp - 0x10000) >> 10)));
        u16.push_back(static_cast<UChar>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        byteOf.push_back(i);
        byteOf.push_back(i);
      } else {
        u16.push_back(static_cast<UChar>(cp));
        byteOf.push_back(i);
      }
      i += n;
    }
    byteOf.push_back(ptext.size());
    BreakIter it = open_line_breaks(u16.data(), static_cast<int32_t>(u16.size()));
    if (!it) return false;
    std::vector<std::pair<size_t, bool>> breaks;  // byte offset, hard
    for (int32_t b = ubrk_following(it.get(), 0); b != UBRK_DONE; b = ubrk_next(it.get())) {
      bool hard = ubrk_getRuleStatus(it.get()) >= UBRK_LINE_HARD;
      breaks.push_back({byteOf[std::min<size_t>(static_cast<size_t>(b), byteOf.size() - 1)], hard});
    }
    auto trimmed = [&](size_t s, size_t e) {
      while (e > s && is_trailing_space(ptext[e - 1])) --e;
      return e;
    };
    size_t s = 0;
    size_t bi = 0;
    bool first = true;
    while (s < ptext.size()) {
      size_t end = 0;
      while (bi < breaks.size() && breaks[bi].first <= s) ++bi;
      size_t k = bi;
      for (; k < breaks.size(); ++k) {
        size_t e = breaks[k].first;
        // Trailing blanks do not count against the width. The first segment is taken even when too
        // wide, and is cut below.
        if (x_at(trimmed(s, e)) - x_at(s) > width && end != 0) break;
        end = e;
        if (breaks[k].second) break;
      }
      if (end == 0 || x_at(trimmed(s, end)) - x_at(s) > width) {
        // One segment wider than the line: cut at clusters, at least one.
        size_t limit = end == 0 ? ptext.size() : end;
        size_t cut = s;
        for (size_t c = 0; c < cStart.size(); ++c) {
          size_t ce = c + 1 < cStart.size() ? cStart[c + 1] : ptext.size();
          if (cStart[c] < s) continue;
          if (ce > limit) break;
          // The first cluster is accepted at any width, so the line advances. With a width of 10
          // and clusters of 4, the third would reach 12, so the cut falls after two.
          if (cut > s && x_at(ce) - x_at(s) > width) break;
          cut = ce;
        }
        if (cut > s) end = std::min(end == 0 ? cut : end, cut);
      }
      if (end <= s) return false;  // a break that does not advance
      Line l;
      l.para = p;
      l.start = ps + s;
      l.end = ps + end;
      l.endTrimmed = ps + trimmed(s, end);
      l.first = first;
      l.advance = attrs.leadingAuto ? (metricAdvance > 0 ? metricAdvance : autoAdvance) : attrs.leading;
      lines.push_back(l);
      first = false;
      s = end;
    }
  }
  for (size_t i = 0; i < lines.size(); ++i) lines[i].last = i + 1 == lines.size() || lines[i + 1].para != lines[i].para;

  AreaReflow r;
  r.consumed = text.size();
  double firstBaseline = 0.8 * size;
  double y = 0;
  size_t placed = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    Line& l = lines[i];
    if (i == 0) {
      y = cy + firstBaseline;
    } else {
      y += l.advance;
      if (l.first) y += styles[lines[i - 1].para].spaceAfter + styles[l.para].spaceBefore;
    }
    // The negated test makes a NaN baseline overflow too. consumed becomes the start of the first
    // line left out, where the remaining text begins.
    if (!(y <= cy + ch + 0.01)) {
      r.overflow = true;
      r.consumed = l.start;
      break;
    }
    l.y = y;
    ++placed;
  }
  for (size_t i = 0; i < placed; ++i) {
    const Line& l = lines[i];
    const AreaParaStyle& S = styles[l.para];
    double left = cx + S.indentLeft, right = cx + cw - S.indentRight;
    AreaTspan t;
    const std::string& a = S.align;
    bool justified = a == "jl" || a == "jc" || a == "jr" || a == "ja";
    t.x = left;
    // Justified lines stretch to the width they were broken at; a paragraph's last line is instead
    // centred for "jc", set right for "jr" and left otherwise.
    if (justified && !l.last) {
      t.justifyWidth = std::max(cw - S.indentLeft - S.indentRight, 1.0);
    } else if ((justified && l.last && a == "jc") || (!justified && a == "c")) {
      t.x = (left + right) / 2;
      t.anchor = "middle";
    } else if ((justified && l.last && a == "jr") || (!justified && a == "r")) {
      t.x = right;
      t.anchor = "end";
    }
    size_t end = l.last ? l.end : l.endTrimmed;
    // Trailing blanks would push centred or right-aligned text off its place, so anchored lines
    // lose them even at a paragraph's end.
    if (!t.anchor.empty()) end = l.endTrimmed;
    end = std::max(end, l.start);
    t.text = std::string(text.substr(l.start, end - l.start));
    t.y = l.y - attrs.baseline;
    t.start = l.start;
    t.end = l.end;
    t.fontSize = size;
    t.lineHeight = l.advance;
    r.lines.push_back(std::move(t));
  }
  // When not even the first line fits, one empty tspan still marks where its baseline would be.
  if (placed == 0) {
    AreaTspan t;
    t.x = cx + styles[0].indentLeft + styles[0].indentFirst;
    t.y = cy + firstBaseline - attrs.baseline;
    t.fontSize = size;
    t.lineHeight = attrs.leading;
    r.lines.push_back(std::move(t));
    r.empty = true;
  }
  *out = std::move(r);
  return true;
}

}  // namespace svgscene
