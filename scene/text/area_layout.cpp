#include "scene/text/area_layout.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "scene/core/node.h"

namespace svgscene {
namespace {

bool is_word_space(unsigned char c) { return c == 0x09 || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x20; }

bool is_cont(unsigned char c) { return (c & 0xC0) == 0x80; }

// A font size that is not positive or not finite counts as 16.
double sane_size(double size) { return std::isfinite(size) && size > 0 ? size : 16.0; }

// The line height of a paragraph at a font size: automatic leading, or a
// stored leading that is not positive or not finite, follows the size.
double line_height_of(const AreaParaStyle& s, double fontSize) {
  if (s.leadingAuto || !std::isfinite(s.leading) || s.leading <= 0) return round_hundredth(fontSize * 1.2);
  return s.leading;
}

double finite_or(double v, double fallback) { return std::isfinite(v) ? v : fallback; }

struct Word {
  size_t start = 0, end = 0;
};

struct Line {
  size_t para = 0;
  bool first = false;
  size_t start = 0, next = 0, textEnd = 0;
  int words = 0;
  bool hyphen = false;
  bool last = false;
  double y = 0, x = 0, right = 0, fontSize = 0, lh = 0;
};

Line make_line(size_t para, bool first, size_t start, size_t next, size_t textEnd, int words) {
  Line l;
  l.para = para;
  l.first = first;
  l.start = start;
  l.next = next;
  l.textEnd = textEnd;
  l.words = words;
  return l;
}

struct Paragraph {
  size_t start = 0, end = 0;
  AreaParaStyle style;
  std::vector<Word> words;
};

class Layout {
 public:
  Layout(std::string_view text, const AreaFrame& frame, const AreaAttrs& attrs, const AreaMeasureFn& measure,
         const AreaStyleHooks* hooks)
      : text_(text), attrs_(attrs), measure_(measure) {
    if (hooks && hooks->measureRange && hooks->maxFontSize) hooks_ = hooks;
    font_ = attrs.font;
    font_.size = sane_size(font_.size);
    hyphenW_ = measure_ ? measure_("-", font_) : 0;
    const AreaInsets& in = attrs.insets;
    left_ = finite_or(frame.x, 0) + finite_or(in.l, 0);
    top_ = finite_or(frame.y, 0) + finite_or(in.t, 0);
    W_ = std::max(finite_or(frame.w, 0) - finite_or(in.l, 0) - finite_or(in.r, 0), 1.0);
    H_ = std::max(finite_or(frame.h, 0) - finite_or(in.t, 0) - finite_or(in.b, 0), 1.0);
    if (!std::isfinite(W_)) W_ = 1;
    if (!std::isfinite(H_)) H_ = 1;
    split_paragraphs();
  }

  AreaReflow run() {
    out_.consumed = text_.size();
    if (attrs_.exclusions.empty()) {
      break_lines();
      place_lines();
      align_vertically();
    } else {
      flow_around_exclusions();
    }
    emit();
    return std::move(out_);
  }

 private:
  void split_paragraphs() {
    size_t ps = 0;
    for (size_t i = 0;; ++i) {
      if (i == text_.size() || text_[i] == '\n') {
        Paragraph p;
        p.start = ps;
        p.end = i;
        p.style = area_para_style(attrs_, paras_.size());
        sanitize(p.style);
        for (size_t j = ps; j < i;) {
          if (is_word_space(static_cast<unsigned char>(text_[j]))) {
            ++j;
            continue;
          }
          size_t ws = j;
          while (j < i && !is_word_space(static_cast<unsigned char>(text_[j]))) ++j;
          p.words.push_back(Word{ws, j});
        }
        paras_.push_back(std::move(p));
        if (i == text_.size()) break;
        ps = i + 1;
      }
    }
  }

  static void sanitize(AreaParaStyle& s) {
    s.indentLeft = finite_or(s.indentLeft, 0);
    s.indentRight = finite_or(s.indentRight, 0);
    s.indentFirst = finite_or(s.indentFirst, 0);
    s.spaceBefore = finite_or(s.spaceBefore, 0);
    s.spaceAfter = finite_or(s.spaceAfter, 0);
  }

  double width(size_t a, size_t b) const {
    if (b <= a) return 0;
    double w = hooks_ ? hooks_->measureRange(hooks_->offset + a, hooks_->offset + b, font_)
                      : (measure_ ? measure_(text_.substr(a, b - a), font_) : 0);
    return std::isfinite(w) ? w : 0;
  }

  size_t step(size_t i) const { return i + utf8_step(text_, i); }

  static bool hyphen_side(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 0x80; }

  // The last boundary inside the word where the line [s, c) plus a hyphen
  // still fits w; 0 for none.
  size_t hyphen_break(size_t s, const Word& w, double avail) const {
    if (w.start >= w.end || hyphenW_ < 0) return 0;
    std::vector<size_t> starts;
    for (size_t i = w.start; i < w.end; i = step(i)) starts.push_back(i);
    if (starts.size() < 5) return 0;
    size_t best = 0;
    for (size_t k = 2; k + 2 <= starts.size(); ++k) {
      size_t c = starts[k];
      if (!hyphen_side(static_cast<unsigned char>(text_[starts[k - 1]])) ||
          !hyphen_side(static_cast<unsigned char>(text_[c])))
        continue;
      if (avail < width(s, c) + hyphenW_) break;
      best = c;
    }
    return best;
  }

  // Without exclusions: every line of every paragraph, not yet placed.
  void break_lines() {
    for (size_t p = 0; p < paras_.size(); ++p) {
      const Paragraph& para = paras_[p];
      const AreaParaStyle& S = para.style;
      double avail = std::max(W_ - S.indentLeft - S.indentRight, 1.0);
      if (para.words.empty()) {
        lines_.push_back(make_line(p, true, para.start, para.end, para.end, 0));
        continue;
      }
      size_t lineStart = para.start, lineEnd = para.start;
      int count = 0;
      bool first = true;
      auto force_break = [&](size_t from, size_t we, double indent) {
        double limit = std::max(avail - std::max(indent, 0.0), 1.0);
        size_t pieceStart = from;
        while (true) {
          size_t end = step(pieceStart);
          while (end < we && width(pieceStart, step(end)) <= limit) end = step(end);
          if (end >= we) {
            lineEnd = we;
            count = 1;
            return;
          }
          lines_.push_back(make_line(p, first, lineStart, end, end, 1));
          first = false;
          lineStart = end;
          pieceStart = end;
        }
      };
      for (const Word& w : para.words) {
        double indent = first ? S.indentFirst : 0;
        double wd = width(lineStart, w.end);
        if (count == 0) {
          if (wd <= avail - indent) {
            lineEnd = w.end;
            count = 1;
          } else {
            force_break(std::max(lineStart, w.start), w.end, indent);
          }
        } else if (wd > avail - indent) {
          size_t h = S.hyphenate != 0 ? hyphen_break(lineStart, w, avail - indent) : 0;
          Line l = make_line(p, first, lineStart, h ? h : w.start, h ? h : lineEnd, count);
          l.hyphen = h != 0;
          lines_.push_back(l);
          lineStart = h ? h : w.start;
          first = false;
          if (width(lineStart, w.end) <= avail) {
            lineEnd = w.end;
            count = 1;
          } else {
            force_break(lineStart, w.end, 0);
          }
        } else {
          lineEnd = w.end;
          ++count;
        }
      }
      lines_.push_back(make_line(p, first, lineStart, para.end, lineEnd, count));
    }
    for (size_t i = 0; i < lines_.size(); ++i)
      lines_[i].last = i + 1 == lines_.size() || lines_[i + 1].para != lines_[i].para;
  }

  double line_font_size(const Line& l) const {
    if (hooks_) {
      double m = hooks_->maxFontSize(hooks_->offset + l.start, hooks_->offset + l.next, font_);
      if (std::isfinite(m) && m > 0) return m;
    }
    return font_.size;
  }

  void place_lines() {
    double bottom = top_ + H_ + 0.01;
    double y = 0;
    for (size_t k = 0; k < lines_.size(); ++k) {
      Line& l = lines_[k];
      const AreaParaStyle& S = paras_[l.para].style;
      l.fontSize = line_font_size(l);
      l.lh = line_height_of(S, l.fontSize);
      if (k == 0) {
        ascent_ = 0.8 * l.fontSize;
        y = top_ + ascent_;
      } else {
        y += l.lh;
        if (l.first) y += paras_[lines_[k - 1].para].style.spaceAfter + S.spaceBefore;
      }
      if (y > bottom) {
        out_.consumed = l.start;
        out_.overflow = true;
        break;
      }
      l.y = y;
      l.x = left_ + S.indentLeft + (l.first ? S.indentFirst : 0);
      l.right = left_ + W_ - S.indentRight;
      ++placed_;
    }
  }

  void align_vertically() {
    if (placed_ == 0 || attrs_.vAlign == "top") return;
    double b0 = lines_[0].y, bN = lines_[placed_ - 1].y;
    double leading = attrs_.leading;
    if (!std::isfinite(leading) || leading <= 0) leading = round_hundredth(font_.size * 1.2);
    double slack = (top_ + H_) - ((b0 - ascent_) + leading + (bN - b0));
    if (!(slack > 0)) return;
    for (size_t i = 0; i < placed_; ++i) {
      if (attrs_.vAlign == "center") {
        lines_[i].y += slack / 2;
      } else if (attrs_.vAlign == "bottom") {
        lines_[i].y += slack;
      } else if (attrs_.vAlign == "justify" && placed_ > 1) {
        lines_[i].y += slack * static_cast<double>(i) / static_cast<double>(placed_ - 1);
      }
    }
  }

  // The widest free interval of [xL, xR] in the band; width -1 for none.
  // clearAt receives the lowest bottom edge among the exclusions that cut
  // the band (infinity for none): no band above it is any wider.
  std::pair<double, double> free_interval(double xL, double xR, double bandTop, double bandBottom,
                                          double& clearAt) const {
    clearAt = HUGE_VAL;
    std::vector<std::pair<double, double>> iv;
    if (xR > xL) iv.push_back({xL, xR});
    for (const AreaExclusion& e : attrs_.exclusions) {
      if (!(e.w > 0 && e.h > 0) || !std::isfinite(e.x) || !std::isfinite(e.y) || !std::isfinite(e.w) ||
          !std::isfinite(e.h))
        continue;
      if (!(e.y < bandBottom && bandTop < e.y + e.h)) continue;
      clearAt = std::min(clearAt, e.y + e.h);
      std::vector<std::pair<double, double>> next;
      for (auto [a, b] : iv) {
        if (e.x + e.w <= a || b <= e.x) {
          next.push_back({a, b});
          continue;
        }
        if (a < e.x) next.push_back({a, e.x});
        if (e.x + e.w < b) next.push_back({e.x + e.w, b});
      }
      iv = std::move(next);
    }
    std::pair<double, double> best{0, -1};
    double bestW = -1;
    for (auto [a, b] : iv) {
      if (b - a > bestW) {
        bestW = b - a;
        best = {a, b};
      }
    }
    return best;
  }

  void flow_around_exclusions() {
    ascent_ = 0.8 * font_.size;
    double bottom = top_ + H_ + 0.01;
    double prevY = 0;
    double prevSpaceAfter = 0;
    for (size_t p = 0; p < paras_.size(); ++p) {
      const Paragraph& para = paras_[p];
      const AreaParaStyle& S = para.style;
      double lh = line_height_of(S, font_.size);
      double xL = left_ + S.indentLeft, xR = left_ + W_ - S.indentRight;
      bool first = true;
      size_t lineStart = para.start;
      size_t wi = 0;
      do {
        double y = placed_ == 0 ? top_ + ascent_ : prevY + lh + (first ? prevSpaceAfter + S.spaceBefore : 0);
        std::pair<double, double> win;
        while (true) {
          if (!(y <= bottom)) {
            out_.consumed = lineStart;
            out_.overflow = true;
            return;
          }
          double clearAt = HUGE_VAL;
          win = free_interval(xL, xR, y - ascent_, y - ascent_ + lh, clearAt);
          if (win.second - win.first >= font_.size) break;
          // Moving down widens the band only once it clears an exclusion;
          // without one in the way, or with a step too small to move y, no
          // band below is wider either.
          double steps = std::ceil((clearAt - (y - ascent_)) / lh);
          double moved = steps > 65536 ? y + steps * lh : y + lh;
          if (!std::isfinite(clearAt) || !(moved > y)) {
            out_.consumed = lineStart;
            out_.overflow = true;
            return;
          }
          y = moved;
        }
        double x0 = win.first + (first ? S.indentFirst : 0);
        double right = win.second;
        double avail = std::max(right - x0, 1.0);
        Line l = make_line(p, first, lineStart, lineStart, lineStart, 0);
        size_t lineEnd = lineStart;
        bool ended = false;
        while (wi < para.words.size()) {
          const Word& w = para.words[wi];
          double wd = width(lineStart, w.end);
          if (wd <= avail) {
            lineEnd = w.end;
            ++l.words;
            ++wi;
            continue;
          }
          if (l.words > 0) {
            size_t h = S.hyphenate != 0 ? hyphen_break(lineStart, w, avail) : 0;
            l.next = h ? h : w.start;
            l.textEnd = h ? h : lineEnd;
            l.hyphen = h != 0;
            ended = true;
            break;
          }
          size_t from = std::max(lineStart, w.start);
          size_t end = step(from);
          while (end < w.end && width(lineStart, step(end)) <= avail) end = step(end);
          if (end >= w.end) {  // every character fit after all
            lineEnd = w.end;
            ++l.words;
            ++wi;
            continue;
          }
          l.words = 1;
          l.next = l.textEnd = end;
          ended = true;
          break;
        }
        if (!ended) {
          l.next = para.end;
          l.textEnd = l.words == 0 ? para.end : lineEnd;
          l.last = true;
        }
        l.y = y;
        l.x = x0;
        l.right = right;
        l.fontSize = font_.size;
        l.lh = lh;
        lines_.push_back(l);
        ++placed_;
        prevY = y;
        first = false;
        lineStart = l.next;
        if (l.last) break;
      } while (true);
      prevSpaceAfter = S.spaceAfter;
    }
  }

  void emit() {
    for (size_t i = 0; i < placed_; ++i) {
      const Line& L = lines_[i];
      const AreaParaStyle& S = paras_[L.para].style;
      const std::string& a = S.align;
      bool justified = a == "jl" || a == "jc" || a == "jr" || a == "ja";
      AreaTspan t;
      t.x = L.x;
      if (justified) {
        if (L.last && a == "jc") {
          t.anchor = "middle";
          t.x = (L.x + L.right) / 2;
        } else if (L.last && a == "jr") {
          t.anchor = "end";
          t.x = L.right;
        }
      } else if (a == "c") {
        t.anchor = "middle";
        t.x = (L.x + L.right) / 2;
      } else if (a == "r") {
        t.anchor = "end";
        t.x = L.right;
      }
      size_t end = L.last ? L.next : L.textEnd;
      if (!t.anchor.empty()) end = std::min(end, L.textEnd);
      end = std::max(end, L.start);
      t.text = std::string(text_.substr(L.start, end - L.start));
      if (L.hyphen) t.text += '-';
      t.y = L.y - finite_or(attrs_.baseline, 0);
      t.start = L.start;
      t.end = L.next;
      t.fontSize = L.fontSize;
      t.lineHeight = L.lh;
      t.hyphen = L.hyphen;
      out_.lines.push_back(std::move(t));
    }
    if (placed_ == 0) {
      const AreaParaStyle& S = paras_[0].style;
      AreaTspan t;
      t.x = left_ + S.indentLeft + S.indentFirst;
      t.y = top_ + 0.8 * font_.size - finite_or(attrs_.baseline, 0);
      t.fontSize = font_.size;
      double leading = attrs_.leading;
      t.lineHeight = std::isfinite(leading) && leading > 0 ? leading : round_hundredth(font_.size * 1.2);
      out_.lines.push_back(std::move(t));
      out_.empty = true;
    }
  }

  std::string_view text_;
  const AreaAttrs& attrs_;
  const AreaMeasureFn& measure_;
  const AreaStyleHooks* hooks_ = nullptr;
  AreaFont font_;
  double hyphenW_ = 0;
  double left_ = 0, top_ = 0, W_ = 1, H_ = 1;
  double ascent_ = 0;
  std::vector<Paragraph> paras_;
  std::vector<Line> lines_;
  size_t placed_ = 0;
  AreaReflow out_;
};

AreaParagraphEngine& paragraph_slot() {
  static AreaParagraphEngine slot;
  return slot;
}

double spacing_of(const std::string& value, double size) {
  size_t b = 0, e = value.size();
  while (b < e && (value[b] == ' ' || value[b] == '\t')) ++b;
  while (e > b && (value[e - 1] == ' ' || value[e - 1] == '\t')) --e;
  std::string t = value.substr(b, e - b);
  if (t.empty() || t == "normal") return 0;
  char* end = nullptr;
  double v = c_strtod(t.c_str(), &end);
  if (end == t.c_str() || !std::isfinite(v)) return 0;
  std::string_view unit(end);
  if (unit.size() >= 2 && unit.substr(0, 2) == "em") return v * sane_size(size);
  if (unit.size() >= 2 && unit.substr(0, 2) == "pt") return v * 4.0 / 3.0;
  return v;
}

}  // namespace

double round_hundredth(double v) { return std::round(v * 100.0) / 100.0; }

size_t utf8_step(std::string_view text, size_t i) {
  if (i >= text.size()) return 0;
  auto c = static_cast<unsigned char>(text[i]);
  size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
  if (n == 1) return 1;
  if (i + n > text.size()) return 1;
  uint32_t cp = c & (0x7F >> n);
  for (size_t k = 1; k < n; ++k) {
    auto d = static_cast<unsigned char>(text[i + k]);
    if (!is_cont(d)) return 1;
    cp = (cp << 6) | (d & 0x3F);
  }
  static constexpr uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 1;
  return n;
}

AreaParaStyle area_para_style(const AreaAttrs& attrs, size_t paragraph) {
  AreaParaStyle s{attrs.align,       attrs.indentLeft,          attrs.indentRight, attrs.indentFirst,
                  attrs.spaceBefore, attrs.spaceAfter,          attrs.hyphenate ? 1 : 0,
                  attrs.leading,     attrs.leadingAuto};
  if (paragraph >= attrs.paraOverrides.size()) return s;
  const AreaParaOverride& o = attrs.paraOverrides[paragraph];
  if (o.align) s.align = *o.align;
  if (o.indentLeft) s.indentLeft = *o.indentLeft;
  if (o.indentRight) s.indentRight = *o.indentRight;
  if (o.indentFirst) s.indentFirst = *o.indentFirst;
  if (o.spaceBefore) s.spaceBefore = *o.spaceBefore;
  if (o.spaceAfter) s.spaceAfter = *o.spaceAfter;
  if (o.hyphenate) s.hyphenate = *o.hyphenate;
  if (o.leadingAuto && *o.leadingAuto) {
    s.leadingAuto = true;
  } else if (o.leading) {
    s.leading = *o.leading;
    s.leadingAuto = false;
  }
  return s;
}

double area_letter_spacing(const AreaFont& font) { return spacing_of(font.letterSpacing, font.size); }
double area_word_spacing(const AreaFont& font) { return spacing_of(font.wordSpacing, font.size); }

void set_area_paragraph_engine(AreaParagraphEngine engine) { paragraph_slot() = std::move(engine); }

AreaReflow layout_area(std::string_view text, const AreaFrame& frame, const AreaAttrs& attrs,
                       const AreaMeasureFn& measure, const AreaStyleHooks* hooks) {
  if (attrs.paragraphEngine && paragraph_slot()) {
    AreaReflow r;
    if (paragraph_slot()(text, frame, attrs, measure, hooks, &r)) return r;
  }
  return Layout(text, frame, attrs, measure, hooks).run();
}

AreaChainLayout layout_area_chain(std::string_view text, const std::vector<AreaFrame>& frames,
                                  const std::vector<AreaAttrs>& attrs, const AreaMeasureFn& measure,
                                  const AreaStyleHooks* hooks) {
  AreaChainLayout out;
  size_t n = std::min(frames.size(), attrs.size());
  std::string_view remaining = text;
  for (size_t i = 0; i < n; ++i) {
    AreaReflow r = layout_area(remaining, frames[i], attrs[i], measure, i == 0 ? hooks : nullptr);
    size_t cut = std::min<size_t>(r.consumed, remaining.size());
    bool last = i + 1 == n;
    if (last) out.overflow = r.overflow && cut < remaining.size();
    out.frames.push_back({std::string(remaining), std::move(r)});
    if (!last) remaining.remove_prefix(cut);
  }
  return out;
}

}  // namespace svgscene
