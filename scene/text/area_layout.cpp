/*
 * Breaks a story into lines that fit one frame or a chain of frames, and after an edit lays out
 * again as little as it can. A Layout steps through one frame's text with a Cursor and produces
 * line records, which emit turns into positioned spans. In a chain, each frame receives the text
 * that the one before it did not consume. A memo keeps the line records, so relayout_area_chain
 * can resume just before an edit and reuse old lines once a new line coincides with one. Byte
 * offsets in a line are relative to its frame's text, not to the story.
 */
#include "scene/text/area_layout.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "platform/tolvendi/code_point.h"
#include "scene/core/node.h"

namespace svgscene {
namespace {

// The newline is left out because it ends a paragraph, not just a word. A no-break space is not
// listed either, so it holds its neighbours together as one word.
bool is_word_space(unsigned char c) { return c == 0x09 || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x20; }

// A font size that is not positive or not finite counts as 16.
double sane_size(double size) { return std::isfinite(size) && size > 0 ? size : 16.0; }

// The line height of a paragraph at a font size: automatic leading, or a
// stored leading that is not positive or not finite, follows the size.
double line_height_of(const AreaParaStyle& s, double fontSize) {
  // At size 20 this gives 24. A valid stored leading is used unchanged, even when larger text
  // stands in the line.
  if (s.leadingAuto || !std::isfinite(s.leading) || s.leading <= 0) return round_hundredth(fontSize * 1.2);
  return s.leading;
}

double finite_or(double v, double fallback) { return std::isfinite(v) ? v : fallback; }

// A half-open byte range in the text of the frame.
struct Word {
  size_t start = 0, end = 0;
};

// end is the position of the newline or the end of the text, so the newline belongs neither to the
// paragraph nor to its words. The style has already passed through sanitize_para_style.
struct Paragraph {
  size_t index = 0;
  size_t start = 0, end = 0;
  AreaParaStyle style;
  std::vector<Word> words;
};

// Where the next line starts and what the lines before it leave behind.
struct Cursor {
  size_t lineStart = 0;
  bool first = true;      // the line opens its paragraph
  size_t wi = 0;          // the paragraph's first word not yet placed
  bool forcing = false;   // inside a word broken by force (no exclusions)
  double forceLimit = 0;  // the width those pieces keep
  // Lines placed so far in this frame; 0 makes the next line the top one.
  size_t placed = 0;
  // The space after a paragraph is remembered here when its last line is placed, and is added when
  // the next paragraph opens.
  double prevY = 0, prevSpaceAfter = 0;
};

// Leading is not touched here, since line_height_of makes its own check.
void sanitize_para_style(AreaParaStyle& s) {
  s.indentLeft = finite_or(s.indentLeft, 0);
  s.indentRight = finite_or(s.indentRight, 0);
  s.indentFirst = finite_or(s.indentFirst, 0);
  s.spaceBefore = finite_or(s.spaceBefore, 0);
  s.spaceAfter = finite_or(s.spaceAfter, 0);
}

// The lines of one frame, laid out one at a time: from the frame's start, or
// from a line of an earlier layout of the same frame.
class Layout {
 public:
  Layout(std::string_view text, const AreaFrame& frame, const AreaAttrs& attrs, const AreaMeasureFn& measure,
         const AreaStyleHooks* hooks)
      : text_(text), attrs_(attrs), measure_(measure) {
    // Hooks are accepted only as a complete pair. With either function absent, measuring falls
    // back to the plain callback and the base font size.
    if (hooks && hooks->measureRange && hooks->maxFontSize) hooks_ = hooks;
    font_ = attrs.font;
    font_.size = sane_size(font_.size);
    const AreaInsets& in = attrs.insets;
    left_ = finite_or(frame.x, 0) + finite_or(in.l, 0);
    top_ = finite_or(frame.y, 0) + finite_or(in.t, 0);
    // The content box keeps at least 1 unit each way, however large the insets are. The two checks
    // below catch finite values whose difference overflows to infinity.
    W_ = std::max(finite_or(frame.w, 0) - finite_or(in.l, 0) - finite_or(in.r, 0), 1.0);
    H_ = std::max(finite_or(frame.h, 0) - finite_or(in.t, 0) - finite_or(in.b, 0), 1.0);
    if (!std::isfinite(W_)) W_ = 1;
    if (!std::isfinite(H_)) H_ = 1;
    excl_ = !attrs.exclusions.empty();
    // Around exclusions the ascent is needed to find a free band before any line is broken, so it
    // comes from the base font. Otherwise the first line placed sets it from its own largest size.
    if (excl_) ascent_ = 0.8 * font_.size;
    // Assumes that everything fits; only a line that overflows the frame changes it.
    consumed_ = text_.size();
  }

  // The cursor at the frame's start.
  Cursor start() {
    load_paragraph(0, 0);
    return Cursor{};
  }

  // The cursor at the start of line `index` of an earlier layout whose lines
  // up to it stay; that line must start clean.
  Cursor resume(const std::vector<AreaLineState>& lines, size_t index, double ascent) {
    const AreaLineState& l = lines[index];
    // Walks back from the line to the byte after the previous newline, which is where its
    // paragraph starts.
    size_t ps = l.start;
    while (ps > 0 && text_[ps - 1] != '\n') --ps;
    load_paragraph(l.para, ps);
    Cursor c;
    c.lineStart = l.start;
    c.first = l.first;
    while (c.wi < para_.words.size() && para_.words[c.wi].end <= l.start) ++c.wi;
    // Counting the kept lines stops the resumed line from being placed at the top of the frame as
    // if it were the first.
    c.placed = index;
    if (index > 0) {
      const AreaLineState& prev = lines[index - 1];
      c.prevY = prev.y;
      // The previous line may belong to the paragraph before, whose space after is due if the
      // resumed line opens a new paragraph.
      AreaParaStyle ps2 = area_para_style(attrs_, prev.para);
      sanitize_para_style(ps2);
      c.prevSpaceAfter = ps2.spaceAfter;
      // The first line, which would have set the ascent, is not laid out again, so the earlier
      // value is handed back in.
      if (!excl_) ascent_ = ascent;
    }
    return c;
  }

  // The next line, placed; false when the text is done or the frame is full
  // (then overflow() is set and consumed() is where the rest begins).
  bool next(Cursor& c, AreaLineState& out) {
    if (done_) return false;
    return excl_ ? next_around_exclusions(c, out) : next_plain(c, out);
  }

  bool overflow() const { return overflow_; }
  size_t consumed() const { return consumed_; }
  // Where the line that did not fit would have ended (its break read the
  // text up to the word there).
  size_t attemptNext() const { return overflow_ ? attemptNext_ : consumed_; }
  double ascent() const { return ascent_; }
  size_t measureCalls() const { return measures_; }

  // The vertical shift of line i of `placed` lines (vertical alignment; none
  // around exclusions).
  struct Shift {
    std::string mode;
    double slack = 0;
    size_t placed = 0;
    double at(size_t i) const {
      if (mode == "center") return slack / 2;
      if (mode == "bottom") return slack;
      // With a slack of 30 and four lines the shifts are 0, 10, 20 and 30. A single line stays at
      // the top.
      if (mode == "justify" && placed > 1) return slack * static_cast<double>(i) / static_cast<double>(placed - 1);
      return 0;
    }
  };
  Shift shift_of(const std::vector<AreaLineState>& lines, double ascent) const {
    Shift s;
    if (excl_ || lines.empty() || attrs_.vAlign == "top") return s;
    double b0 = lines.front().y, bN = lines.back().y;
    double leading = attrs_.leading;
    if (!std::isfinite(leading) || leading <= 0) leading = round_hundredth(font_.size * 1.2);
    // The free height under the block, which runs from the top of the first line to one leading
    // below the top of the last. Three lines at size 16 and leading 19.2 have baselines from 12.8
    // to 51.2 and take up 57.6, which leaves 42.4 of a height of 100.
    double slack = (top_ + H_) - ((b0 - ascent) + leading + (bN - b0));
    // Written as a negation so that a NaN slack also means no shift.
    if (!(slack > 0)) return s;
    s.mode = attrs_.vAlign;
    s.slack = slack;
    s.placed = lines.size();
    return s;
  }

  // An empty anchor means that x is the left edge of the text. Justified lines keep it, except
  // that the last line of a "jc" or "jr" paragraph is centred or set to the right.
  AreaTspan emit_line(const AreaLineState& L, double shift) const {
    AreaParaStyle S = area_para_style(attrs_, L.para);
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
    // A last line keeps its trailing spaces up to the paragraph's end. Centred and right-set lines
    // drop them, because their width would push the visible text off its anchor point.
    size_t end = L.last ? L.next : L.textEnd;
    if (!t.anchor.empty()) end = std::min(end, L.textEnd);
    const size_t from = std::min(L.start, text_.size());
    end = std::min(std::max(end, from), text_.size());
    t.text = std::string(text_.substr(from, end - from));
    // The hyphen exists only in the span's text; start and end below still describe bytes of the
    // source.
    if (L.hyphen) t.text += '-';
    // y grows downward, so a positive baseline attribute raises the line.
    t.y = (L.y + shift) - finite_or(attrs_.baseline, 0);
    t.start = L.start;
    t.end = L.next;
    t.fontSize = L.fontSize;
    t.lineHeight = L.lh;
    t.hyphen = L.hyphen;
    return t;
  }

  // The reflow of placed lines.
  AreaReflow emit(const std::vector<AreaLineState>& lines, bool overflow, size_t consumed, double ascent) const {
    AreaReflow out;
    out.consumed = consumed;
    out.overflow = overflow;
    Shift sh = shift_of(lines, ascent);
    out.lines.reserve(lines.size());
    for (size_t i = 0; i < lines.size(); ++i) out.lines.push_back(emit_line(lines[i], sh.at(i)));
    if (lines.empty()) {
      AreaParaStyle S = area_para_style(attrs_, 0);
      sanitize_para_style(S);
      AreaTspan t;
      t.x = left_ + S.indentLeft + S.indentFirst;
      t.y = top_ + 0.8 * font_.size - finite_or(attrs_.baseline, 0);
      t.fontSize = font_.size;
      double leading = attrs_.leading;
      t.lineHeight = std::isfinite(leading) && leading > 0 ? leading : round_hundredth(font_.size * 1.2);
      out.lines.push_back(std::move(t));
      out.empty = true;
    }
    return out;
  }

 private:
  // Makes the paragraph with that index, starting at byte ps, current.
  void load_paragraph(size_t index, size_t ps) {
    para_.index = index;
    para_.start = ps;
    size_t i = ps;
    // ps equals the text size after a trailing newline; the paragraph is then empty but is still
    // laid out as a line of its own.
    if (ps < text_.size()) {
      const void* nl = std::memchr(text_.data() + ps, '\n', text_.size() - ps);
      i = nl ? static_cast<size_t>(static_cast<const char*>(nl) - text_.data()) : text_.size();
    }
    para_.end = i;
    para_.style = area_para_style(attrs_, index);
    sanitize_para_style(para_.style);
    para_.words.clear();
    for (size_t j = ps; j < i;) {
      if (is_word_space(static_cast<unsigned char>(text_[j]))) {
        ++j;
        continue;
      }
      size_t ws = j;
      while (j < i && !is_word_space(static_cast<unsigned char>(text_[j]))) ++j;
      para_.words.push_back(Word{ws, j});
    }
  }

  // After the last line of the current paragraph: the next one, or the end.
  void next_paragraph(Cursor& c) {
    // The text "ab\n" does not stop here after its first paragraph: that one ends at byte 2 of 3,
    // so an empty second paragraph follows.
    if (para_.end >= text_.size()) {
      done_ = true;
      return;
    }
    load_paragraph(para_.index + 1, para_.end + 1);
    c.lineStart = para_.start;
    c.first = true;
    c.wi = 0;
    c.forcing = false;
  }

  double width(size_t a, size_t b) {
    if (b <= a) return 0;
    ++measures_;
    // The hooks take positions instead of text, so the frame's offsets are first moved by the
    // hooks' own offset. Whole ranges are measured rather than single words added up, which
    // includes the spaces between them.
    double w = hooks_ ? hooks_->measureRange(hooks_->offset + a, hooks_->offset + b, font_)
                      : (measure_ ? measure_(text_.substr(a, b - a), font_) : 0);
    // A width that is not finite counts as 0 and so does not force a break.
    return std::isfinite(w) ? w : 0;
  }

  // Adds nothing at the end of the text, so the loops over characters test for the word's end
  // themselves.
  size_t step(size_t i) const { return i + utf8_step(text_, i); }

  // Bytes from 0x80 up count as letters, so non-ASCII text can be hyphenated. A digit or ASCII
  // punctuation on either side rules the break out.
  static bool hyphen_side(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 0x80; }

  // The last boundary inside the word where the line [s, c) plus a hyphen
  // still fits w; 0 for none.
  size_t hyphen_break(size_t s, const Word& w, double avail) {
    // Measured once per Layout, at the first attempt to hyphenate, in the base font.
    if (!hyphenKnown_) {
      hyphenW_ = measure_ ? measure_("-", font_) : 0;
      hyphenKnown_ = true;
    }
    if (w.start >= w.end || hyphenW_ < 0) return 0;
    std::vector<size_t> starts;
    for (size_t i = w.start; i < w.end; i = step(i)) starts.push_back(i);
    // Words under five characters are not split, and at least two characters stay on each side of
    // the hyphen. In "hello" the candidates are "he-llo" and "hel-lo". No candidate lies at byte
    // 0, which leaves 0 free to mean none.
    if (starts.size() < 5) return 0;
    size_t best = 0;
    for (size_t k = 2; k + 2 <= starts.size(); ++k) {
      size_t c = starts[k];
      if (!hyphen_side(static_cast<unsigned char>(text_[starts[k - 1]])) ||
          !hyphen_side(static_cast<unsigned char>(text_[c])))
        continue;
      // Stops at the first prefix that is too wide, taking longer ones to be no narrower.
      if (avail < width(s, c) + hyphenW_) break;
      best = c;
    }
    return best;
  }

  double line_font_size(const AreaLineState& l) const {
    if (hooks_) {
      // The range reaches up to next, so spaces hanging after the last word count toward the
      // largest size too.
      double m = hooks_->maxFontSize(hooks_->offset + l.start, hooks_->offset + l.next, font_);
      if (std::isfinite(m) && m > 0) return m;
    }
    return font_.size;
  }

  static AreaLineState make_line(size_t para, bool first, size_t start, size_t next, size_t textEnd) {
    AreaLineState l;
    l.para = para;
    l.first = first;
    l.start = start;
    l.next = next;
    l.textEnd = textEnd;
    return l;
  }

  // Without exclusions: breaks the next line of the current paragraph (words,
  // hyphenation, pieces of words too long for a line), then places it.
  bool next_plain(Cursor& c, AreaLineState& l) {
    const Paragraph& para = para_;
    const AreaParaStyle& S = para.style;
    const double avail = std::max(W_ - S.indentLeft - S.indentRight, 1.0);
    // Read before force_piece can change it. A line that starts inside a forced word is not clean:
    // the limit its pieces keep is held in the Cursor, and resume does not restore it.
    const bool clean = !c.forcing;
    bool ended = false;
    // A paragraph without words, even one that holds spaces, still takes up one line.
    if (para.words.empty()) {
      l = make_line(para.index, true, para.start, para.end, para.end);
      l.last = true;
      ended = true;
    }
    size_t lineEnd = c.lineStart;
    int count = 0;
    // Cuts a piece of the word [pieceStart, we) that fits limit; true when
    // the rest of the word fits and stays on this line.
    auto force_piece = [&](size_t pieceStart, size_t we, double limit) {
      // The first character is taken whatever its width, so each piece makes progress even in a
      // frame narrower than one letter.
      size_t end = step(pieceStart);
      while (end < we && width(pieceStart, step(end)) <= limit) end = step(end);
      // The word is finished, so the line stays open and more words may join it.
      if (end >= we) {
        lineEnd = we;
        count = 1;
        c.forcing = false;
        ++c.wi;
        return true;
      }
      l = make_line(para.index, c.first, c.lineStart, end, end);
      c.first = false;
      c.lineStart = end;
      c.forcing = true;
      c.forceLimit = limit;
      return false;
    };
    // Goes on with the word that the line before had to cut. If its end fits here, the loop below
    // keeps filling the same line.
    if (!ended && c.forcing) ended = !force_piece(c.lineStart, para.words[c.wi].end, c.forceLimit);
    while (!ended && c.wi < para.words.size()) {
      const Word& w = para.words[c.wi];
      double indent = c.first ? S.indentFirst : 0;
      // Measured from the start of the line, so spaces before the word count as well.
      double wd = width(c.lineStart, w.end);
      if (count == 0) {
        if (wd <= avail - indent) {
          lineEnd = w.end;
          count = 1;
          ++c.wi;
        } else {
          // A negative first indent widens the room for whole words but not for pieces. With 100
          // available, an indent of 20 gives a limit of 80, and an indent of -20 gives 100, not
          // 120.
          double limit = std::max(avail - std::max(indent, 0.0), 1.0);
          ended = !force_piece(std::max(c.lineStart, w.start), w.end, limit);
        }
      } else if (wd > avail - indent) {
        // Hyphenation is tried once a word already stands on the line; a first word that is too
        // long is cut without a hyphen.
        size_t h = S.hyphenate != 0 ? hyphen_break(c.lineStart, w, avail - indent) : 0;
        // Without a hyphen the text ends at the last word that fit and the next line starts at the
        // new one: "ab cd" broken after "ab" has textEnd 2 and next 3. c.wi stays where it is,
        // since the current word, or its rest, is still to be placed.
        l = make_line(para.index, c.first, c.lineStart, h ? h : w.start, h ? h : lineEnd);
        l.hyphen = h != 0;
        c.lineStart = h ? h : w.start;
        c.first = false;
        ended = true;
      } else {
        lineEnd = w.end;
        ++count;
        ++c.wi;
      }
    }
    // The words ran out, so this is the paragraph's last line, and next stops at the newline
    // rather than after it.
    if (!ended) {
      l = make_line(para.index, c.first, c.lineStart, para.end, lineEnd);
      l.last = true;
    }
    l.clean = clean;
    // Placing.
    const double bottom = top_ + H_ + 0.01;
    // The size depends on the line's final range and the line height on the size, so both have to
    // wait until the break is settled.
    l.fontSize = line_font_size(l);
    l.lh = line_height_of(S, l.fontSize);
    double y;
    if (c.placed == 0) {
      // At the top the ascent alone sets the baseline, 12.8 down for size 16. Space before the
      // paragraph is not applied there.
      ascent_ = 0.8 * l.fontSize;
      y = top_ + ascent_;
    } else {
      y = c.prevY + l.lh;
      // The two spaces are added together, not merged into the larger one.
      if (l.first) y += c.prevSpaceAfter + S.spaceBefore;
    }
    // The baseline is tested, not the bottom of the line, so descenders may hang below the frame.
    // The rejected line's start is where the next frame takes over, and done_ ends the layout
    // because the cursor has already moved past that line.
    if (y > bottom) {
      consumed_ = l.start;
      attemptNext_ = l.next;
      overflow_ = true;
      done_ = true;
      return false;
    }
    l.y = y;
    l.x = left_ + S.indentLeft + (l.first ? S.indentFirst : 0);
    l.right = left_ + W_ - S.indentRight;
    ++c.placed;
    c.prevY = y;
    if (l.last) {
      // Saved before next_paragraph, because S refers to para_, which that call replaces.
      c.prevSpaceAfter = S.spaceAfter;
      next_paragraph(c);
    }
    return true;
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
      // An exclusion that merely touches the edge of the band does not cut it.
      if (!(e.y < bandBottom && bandTop < e.y + e.h)) continue;
      clearAt = std::min(clearAt, e.y + e.h);
      std::vector<std::pair<double, double>> next;
      for (auto [a, b] : iv) {
        if (e.x + e.w <= a || b <= e.x) {
          next.push_back({a, b});
          continue;
        }
        // An exclusion inside an interval leaves up to two pieces: 30 to 50 cut out of 0 to 100
        // gives 0 to 30 and 50 to 100, and the second is the widest.
        if (a < e.x) next.push_back({a, e.x});
        if (e.x + e.w < b) next.push_back({e.x + e.w, b});
      }
      iv = std::move(next);
    }
    std::pair<double, double> best{0, -1};
    double bestW = -1;
    for (auto [a, b] : iv) {
      // The intervals run from left to right, so the strict comparison gives a tie to the
      // leftmost.
      if (b - a > bestW) {
        bestW = b - a;
        best = {a, b};
      }
    }
    return best;
  }

  // Around exclusions: finds the next band wide enough, then fills it.
  bool next_around_exclusions(Cursor& c, AreaLineState& l) {
    const Paragraph& para = para_;
    const AreaParaStyle& S = para.style;
    const double bottom = top_ + H_ + 0.01;
    // The base font sets the height of lines around exclusions; larger sizes reported by the hooks
    // do not change it.
    double lh = line_height_of(S, font_.size);
    double xL = left_ + S.indentLeft, xR = left_ + W_ - S.indentRight;
    double y = c.placed == 0 ? top_ + ascent_ : c.prevY + lh + (c.first ? c.prevSpaceAfter + S.spaceBefore : 0);
    std::pair<double, double> win;
    while (true) {
      // The negated test also ends the search when y is NaN.
      if (!(y <= bottom)) {
        consumed_ = attemptNext_ = c.lineStart;
        overflow_ = true;
        done_ = true;
        return false;
      }
      double clearAt = HUGE_VAL;
      win = free_interval(xL, xR, y - ascent_, y - ascent_ + lh, clearAt);
      // A band counts as usable when it is at least as wide as the font size.
      if (win.second - win.first >= font_.size) break;
      // Moving down widens the band only once it clears an exclusion;
      // without one in the way, or with a step too small to move y, no
      // band below is wider either.
      double steps = std::ceil((clearAt - (y - ascent_)) / lh);
      // With 50 to clear and a line height of 20, steps is 3 and the loop still tries each line
      // position in turn. Beyond 65536 steps it jumps the whole distance at once instead of
      // looping that often.
      double moved = steps > 65536 ? y + steps * lh : y + lh;
      if (!std::isfinite(clearAt) || !(moved > y)) {
        consumed_ = attemptNext_ = c.lineStart;
        overflow_ = true;
        done_ = true;
        return false;
      }
      y = moved;
    }
    double x0 = win.first + (c.first ? S.indentFirst : 0);
    double right = win.second;
    double avail = std::max(right - x0, 1.0);
    // Only the start is known yet; next and textEnd are filled in below once the break is found.
    l = make_line(para.index, c.first, c.lineStart, c.lineStart, c.lineStart);
    int words = 0;
    size_t lineEnd = c.lineStart;
    bool ended = false;
    while (c.wi < para.words.size()) {
      const Word& w = para.words[c.wi];
      double wd = width(c.lineStart, w.end);
      if (wd <= avail) {
        lineEnd = w.end;
        ++words;
        ++c.wi;
        continue;
      }
      if (words > 0) {
        size_t h = S.hyphenate != 0 ? hyphen_break(c.lineStart, w, avail) : 0;
        l.next = h ? h : w.start;
        l.textEnd = h ? h : lineEnd;
        l.hyphen = h != 0;
        ended = true;
        break;
      }
      size_t from = std::max(c.lineStart, w.start);
      // Takes at least one character, then as many as fit. No forced state is carried over: the
      // rest of the word is fitted afresh, since the next band may have another width.
      size_t end = step(from);
      while (end < w.end && width(c.lineStart, step(end)) <= avail) end = step(end);
      // A one-character word wider than the band also ends up here and is placed whole.
      if (end >= w.end) {  // every character fit after all
        lineEnd = w.end;
        ++words;
        ++c.wi;
        continue;
      }
      l.next = l.textEnd = end;
      ended = true;
      break;
    }
    if (!ended) {
      l.next = para.end;
      // With no words the line covers whatever spaces the paragraph holds.
      l.textEnd = words == 0 ? para.end : lineEnd;
      l.last = true;
    }
    l.y = y;
    l.x = x0;
    l.right = right;
    l.fontSize = font_.size;
    l.lh = lh;
    ++c.placed;
    c.prevY = y;
    // This and the new lineStart must be set before next_paragraph, which sets both again for the
    // paragraph that follows.
    c.first = false;
    c.lineStart = l.next;
    if (l.last) {
      c.prevSpaceAfter = S.spaceAfter;
      next_paragraph(c);
    }
    return true;
  }

  // The text is a view, and attrs_ and measure_ are references, so what they refer to must outlive
  // the Layout.
  std::string_view text_;
  const AreaAttrs& attrs_;
  const AreaMeasureFn& measure_;
  const AreaStyleHooks* hooks_ = nullptr;
  AreaFont font_;
  double hyphenW_ = 0;
  bool hyphenKnown_ = false;
  double left_ = 0, top_ = 0, W_ = 1, H_ = 1;
  // The distance from the top of the first line to its baseline; shift_of needs the same value to
  // find the top of the block.
  double ascent_ = 0;
  bool excl_ = false;
  size_t attemptNext_ = 0;
  Paragraph para_;
  bool done_ = false;
  bool overflow_ = false;
  size_t consumed_ = 0;
  size_t measures_ = 0;
};

// One slot shared by all layouts. While it is empty, frames that ask for the paragraph engine are
// laid out by Layout.
AreaParagraphEngine& paragraph_slot() {
  static AreaParagraphEngine slot;
  return slot;
}

// Lays one frame out in full; with a memo, keeps its lines there.
AreaReflow lay_frame(std::string_view text, const AreaFrame& frame, const AreaAttrs& attrs,
                     const AreaMeasureFn& measure, const AreaStyleHooks* hooks, AreaFrameMemo* memo, size_t* laid) {
  if (attrs.paragraphEngine && paragraph_slot()) {
    AreaReflow r;
    // The engine can decline a frame by returning false, and the frame is then laid out below.
    if (paragraph_slot()(text, frame, attrs, measure, hooks, &r)) {
      if (memo) {
        *memo = AreaFrameMemo{};
        // Such a frame has no line records to resume from, so the mark makes a later relayout
        // start over.
        memo->opaque = true;
        memo->consumed = r.consumed;
        memo->overflow = r.overflow;
      }
      return r;
    }
  }
  Layout lay(text, frame, attrs, measure, hooks);
  Cursor c = lay.start();
  std::vector<AreaLineState> lines;
  AreaLineState l;
  while (lay.next(c, l)) lines.push_back(l);
  if (laid) *laid += lines.size();
  AreaReflow r = lay.emit(lines, lay.overflow(), lay.consumed(), lay.ascent());
  if (memo) {
    // The lines are moved away here, so emit has to read them first.
    memo->lines = std::move(lines);
    memo->consumed = lay.consumed();
    memo->attemptNext = lay.attemptNext();
    memo->overflow = lay.overflow();
    memo->ascent = lay.ascent();
    memo->opaque = false;
  }
  return r;
}

// Strings are compared as written, so "400" and "normal" count as different weights.
bool same_font(const AreaFont& a, const AreaFont& b) {
  return a.family == b.family && a.size == b.size && a.weight == b.weight && a.style == b.style &&
         a.letterSpacing == b.letterSpacing && a.wordSpacing == b.wordSpacing &&
         a.variationSettings == b.variationSettings && a.stretch == b.stretch && a.hScale == b.hScale &&
         a.kern == b.kern;
}

bool same_override(const AreaParaOverride& a, const AreaParaOverride& b) {
  return a.align == b.align && a.indentLeft == b.indentLeft && a.indentRight == b.indentRight &&
         a.indentFirst == b.indentFirst && a.spaceBefore == b.spaceBefore && a.spaceAfter == b.spaceAfter &&
         a.hyphenate == b.hyphenate && a.leading == b.leading && a.leadingAuto == b.leadingAuto;
}

bool same_para_style(const AreaParaStyle& a, const AreaParaStyle& b) {
  return a.align == b.align && a.indentLeft == b.indentLeft && a.indentRight == b.indentRight &&
         a.indentFirst == b.indentFirst && a.spaceBefore == b.spaceBefore && a.spaceAfter == b.spaceAfter &&
         a.hyphenate == b.hyphenate && a.leading == b.leading && a.leadingAuto == b.leadingAuto;
}

// Whether every paragraph from oldPara on is styled as the paragraph it
// becomes when paragraph numbers move from oldPara to newPara.
bool para_styles_follow(const AreaAttrs& attrs, size_t oldPara, size_t newPara) {
  // Overrides are found by paragraph number, so adding or removing a paragraph can give the same
  // text another style.
  if (attrs.paraOverrides.empty() || oldPara == newPara) return true;
  const size_t lim = attrs.paraOverrides.size();
  // When numbers fall, paragraphs from past the end of the list move into it. With 3 overrides and
  // a move from 2 to 1, paragraph 3 becomes paragraph 2 and must be checked too.
  const size_t end = newPara < oldPara ? lim + (oldPara - newPara) : lim;
  for (size_t k = oldPara; k < end; ++k)
    if (!same_para_style(area_para_style(attrs, k), area_para_style(attrs, k + newPara - oldPara))) return false;
  return true;
}

// "0.1em" at size 20 gives 2 and "3pt" gives 4; a bare number or one with another unit is taken as
// it stands.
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
  return i >= text.size() ? 0 : tolvendi::next_utf8(text.substr(i)).length;
}

AreaParaStyle area_para_style(const AreaAttrs& attrs, size_t paragraph) {
  AreaParaStyle s{attrs.align,       attrs.indentLeft,          attrs.indentRight, attrs.indentFirst,
                  attrs.spaceBefore, attrs.spaceAfter,          attrs.hyphenate ? 1 : 0,
                  attrs.leading,     attrs.leadingAuto};
  // A paragraph beyond the list uses the element's own attributes, and an override replaces just
  // the fields it sets.
  if (paragraph >= attrs.paraOverrides.size()) return s;
  const AreaParaOverride& o = attrs.paraOverrides[paragraph];
  if (o.align) s.align = *o.align;
  if (o.indentLeft) s.indentLeft = *o.indentLeft;
  if (o.indentRight) s.indentRight = *o.indentRight;
  if (o.indentFirst) s.indentFirst = *o.indentFirst;
  if (o.spaceBefore) s.spaceBefore = *o.spaceBefore;
  if (o.spaceAfter) s.spaceAfter = *o.spaceAfter;
  if (o.hyphenate) s.hyphenate = *o.hyphenate;
  // Automatic leading wins over a number in the same override. A leadingAuto of false without a
  // number changes nothing.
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
  return lay_frame(text, frame, attrs, measure, hooks, nullptr, nullptr);
}

AreaChainLayout layout_area_chain(std::string_view text, const std::vector<AreaFrame>& frames,
                                  const std::vector<AreaAttrs>& attrs, const AreaMeasureFn& measure,
                                  const AreaStyleHooks* hooks, AreaChainMemo* memo) {
  AreaChainLayout out;
  // A frame without matching attributes, or the reverse, is left out of the chain.
  size_t n = std::min(frames.size(), attrs.size());
  std::string_view remaining = text;
  size_t offset = 0;
  AreaChainMemo m;
  m.frames.resize(n);
  for (size_t i = 0; i < n; ++i) {
    // The hooks go to the first frame only; later frames are measured with the plain callback.
    AreaReflow r = lay_frame(remaining, frames[i], attrs[i], measure, i == 0 ? hooks : nullptr,
                             memo ? &m.frames[i] : nullptr, nullptr);
    m.frames[i].textStart = offset;
    size_t cut = std::min<size_t>(r.consumed, remaining.size());
    bool last = i + 1 == n;
    // Text left over by an earlier frame flows on, so the chain as a whole can overflow only at
    // its last frame.
    if (last) out.overflow = r.overflow && cut < remaining.size();
    out.frames.push_back({remaining, std::move(r)});
    if (!last) {
      // Once the story has run out, the frames that follow are laid out with empty text.
      remaining.remove_prefix(cut);
      offset += cut;
    }
  }
  if (memo) {
    m.storyLength = text.size();
    m.valid = true;
    *memo = std::move(m);
  }
  return out;
}

AreaChainLayout relayout_area_chain(std::string_view text, const std::vector<AreaFrame>& frames,
                                    const std::vector<AreaAttrs>& attrs, const AreaMeasureFn& measure,
                                    const AreaStyleHooks* hooks, const AreaChainMemo& old, const AreaStoryEdit& edit,
                                    AreaChainMemo* memo, std::vector<AreaFrameChange>* changes,
                                    AreaRelayoutStats* stats, bool allLines) {
  const size_t n = std::min(frames.size(), attrs.size());
  AreaRelayoutStats st;
  // The fallback when the memo cannot be used: lays out the whole chain and reports each frame
  // with its new number of lines.
  auto full = [&] {
    AreaChainMemo m;
    AreaChainLayout out = layout_area_chain(text, frames, attrs, measure, hooks, &m);
    if (changes) {
      changes->assign(n, AreaFrameChange{});
      for (size_t i = 0; i < n && i < out.frames.size(); ++i) (*changes)[i].toNew = out.frames[i].reflow.lines.size();
    }
    for (const AreaFrameMemo& f : m.frames) st.linesLaid += f.lines.size();
    st.full = true;
    if (memo) *memo = std::move(m);
    if (stats) *stats = st;
    return out;
  };
  // The memo must describe this chain and the story before the edit.
  if (!old.valid || old.frames.size() != n || n == 0 || edit.start > edit.oldEnd || edit.start > edit.newEnd ||
      edit.newEnd > text.size() || edit.oldEnd > old.storyLength ||
      old.storyLength - edit.oldEnd != text.size() - edit.newEnd)
    return full();
  // Resuming needs line records, which a frame laid out by the paragraph engine does not have.
  for (size_t i = 0; i < n; ++i)
    if (old.frames[i].opaque || (attrs[i].paragraphEngine && paragraph_slot())) return full();
  // Replacing 3 bytes with 5 gives 2: a byte now at P behind the edit stood at P - 2 before.
  const auto delta = static_cast<ptrdiff_t>(edit.newEnd) - static_cast<ptrdiff_t>(edit.oldEnd);
  auto story_start = [&](const AreaFrameMemo& f, size_t j) { return f.textStart + f.lines[j].start; };
  auto written = [](const AreaFrameMemo& f) { return f.lines.empty() ? size_t{1} : f.lines.size(); };

  // The word the edit touches begins at ws; lines are laid out again from
  // the line before the one holding ws (a line's break reads the first word
  // of the next line), and from a frame whose line that did not fit read it.
  size_t ws = std::min(edit.start, text.size());
  while (ws > 0 && !is_word_space(static_cast<unsigned char>(text[ws - 1])) && text[ws - 1] != '\n') --ws;
  // ws lies at or before the edit, where the text has not changed, so it marks the same place in
  // the old story and in the new one.
  size_t f0 = 0, i0 = 0;
  bool found = false;
  for (size_t f = 0; f < n; ++f) {
    const AreaFrameMemo& fm = old.frames[f];
    // The rejected line read the text up to attemptNext, so a change to a word in that range may
    // let it fit now. The first frame of this kind ends the search.
    if (fm.overflow && fm.textStart + fm.consumed <= ws && ws <= fm.textStart + fm.attemptNext) {
      f0 = f;
      i0 = fm.lines.size();  // the line that did not fit
      found = true;
      break;
    }
    if (fm.lines.empty() || story_start(fm, 0) > ws) continue;
    // Binary search for the last line that starts at or before ws; it relies on line starts rising
    // within a frame.
    size_t lo = 0, hi = fm.lines.size();
    while (hi - lo > 1) {
      size_t mid = (lo + hi) / 2;
      if (story_start(fm, mid) <= ws) {
        lo = mid;
      } else {
        hi = mid;
      }
    }
    // Frames that begin where the one before ended (empty ones at the end
    // of the story) hold no earlier line.
    if (found && story_start(fm, lo) <= story_start(old.frames[f0], i0)) continue;
    f0 = f;
    i0 = lo;
    found = true;
  }
  // With nothing found, layout begins at the first line of the first frame. Otherwise the start
  // moves back one line, and then further while it stands inside a forced word, because resume
  // needs a clean line.
  if (found) {
    if (i0 > 0) {
      --i0;
    } else {
      // The line before may stand in an earlier frame; frames without lines are passed over.
      for (size_t g = f0; g-- > 0;) {
        if (!old.frames[g].lines.empty()) {
          f0 = g;
          i0 = old.frames[g].lines.size() - 1;
          break;
        }
      }
    }
    while (i0 > 0 && !old.frames[f0].lines[i0].clean) --i0;
  }

  AreaChainMemo m;
  m.frames.resize(n);
  std::vector<AreaFrameChange> ch(n);
  for (size_t f = 0; f < f0; ++f) {
    m.frames[f] = old.frames[f];
    // Equal values of from, toNew and toOld mean that no line of the frame has to be written
    // again.
    ch[f].from = ch[f].toNew = ch[f].toOld = written(old.frames[f]);
  }
  size_t newStart = old.frames[f0].textStart;
  size_t fromLine = i0;
  size_t next = n;  // the first frame that stays as it was, moved with the edit
  for (size_t f = f0; f < n; ++f) {
    const AreaFrameMemo& om = old.frames[f];
    std::string_view remaining = text.substr(std::min(newStart, text.size()));
    Layout lay(remaining, frames[f], attrs[f], measure, f == 0 ? hooks : nullptr);
    std::vector<AreaLineState> lines;
    Cursor c;
    // Old lines can be kept only while the frame still begins at the same place in the story;
    // otherwise it is laid out from its first line.
    if (newStart == om.textStart && fromLine > 0 && fromLine < om.lines.size()) {
      lines.assign(om.lines.begin(), om.lines.begin() + static_cast<ptrdiff_t>(fromLine));
      c = lay.resume(om.lines, fromLine, om.ascent);
    } else {
      fromLine = 0;
      c = lay.start();
    }
    bool matched = false;
    size_t matchOld = 0;
    AreaLineState l;
    while (lay.next(c, l)) {
      ++st.linesLaid;
      const size_t P = newStart + l.start;
      // A line that starts before newEnd may hold edited text. One that is not clean cannot be
      // matched, because how it goes on depends on the Cursor as well.
      if (P >= edit.newEnd && l.clean) {
        const size_t Q = static_cast<size_t>(static_cast<ptrdiff_t>(P) - delta);
        if (Q >= om.textStart) {
          auto it = std::lower_bound(om.lines.begin(), om.lines.end(), Q - om.textStart,
                                     [](const AreaLineState& a, size_t v) { return a.start < v; });
          if (it != om.lines.end() && it->start == Q - om.textStart) {
            const size_t j = static_cast<size_t>(it - om.lines.begin());
            // The same start in the text is not enough. The line must also sit at the same height,
            // agree on opening its paragraph and on being the frame's first, and be followed by
            // paragraphs that keep their styles. The old lines from there on can then be taken
            // over.
            if (it->clean && it->first == l.first && it->y == l.y && (j == 0) == lines.empty() &&
                para_styles_follow(attrs[f], it->para, l.para)) {
              matched = true;
              matchOld = j;
              break;
            }
          }
        }
      }
      lines.push_back(l);
    }
    AreaFrameMemo& nf = m.frames[f];
    nf.textStart = newStart;
    ch[f].from = fromLine;
    ch[f].toNew = lines.size();
    if (matched) {
      // Offsets count from the start of the frame, so they move by rel and not by delta. If 2
      // bytes were inserted further up and the frame's start moved by 2 as well, rel is 0.
      const auto rel = static_cast<ptrdiff_t>(l.start) - static_cast<ptrdiff_t>(om.lines[matchOld].start);
      const auto paraShift = static_cast<ptrdiff_t>(l.para) - static_cast<ptrdiff_t>(om.lines[matchOld].para);
      auto moved = [&](size_t v) { return static_cast<size_t>(static_cast<ptrdiff_t>(v) + rel); };
      for (size_t j = matchOld; j < om.lines.size(); ++j) {
        AreaLineState s = om.lines[j];
        s.start = moved(s.start);
        s.next = moved(s.next);
        s.textEnd = moved(s.textEnd);
        s.para = static_cast<size_t>(static_cast<ptrdiff_t>(s.para) + paraShift);
        lines.push_back(s);
      }
      nf.overflow = om.overflow;
      // Without overflow the frame takes all the text that remains, whose length may have changed
      // with the edit.
      nf.consumed = om.overflow ? moved(om.consumed) : remaining.size();
      nf.attemptNext = om.overflow ? moved(om.attemptNext) : nf.consumed;
      // The new lines before toNew stand in for the old lines before toOld, both counted from the
      // same first line.
      ch[f].toOld = matchOld;
    } else {
      nf.overflow = lay.overflow();
      nf.consumed = lay.consumed();
      nf.attemptNext = lay.attemptNext();
      ch[f].toOld = om.lines.size();
    }
    nf.ascent = lay.ascent();
    nf.lines = std::move(lines);
    // Vertical alignment moves every line when the frame's lines change.
    {
      Layout::Shift a = lay.shift_of(om.lines, om.ascent), b = lay.shift_of(nf.lines, nf.ascent);
      if (a.mode != b.mode || a.slack != b.slack || a.placed != b.placed) {
        ch[f].from = 0;
        ch[f].toNew = nf.lines.size();
        ch[f].toOld = om.lines.size();
      }
    }
    if (nf.lines.empty() || om.lines.empty()) {  // the empty frame's stand-in line
      ch[f].from = 0;
      ch[f].toNew = written(nf);
      ch[f].toOld = written(om);
    }
    // The rest of this frame matched, so the frames behind it differ only in where their text
    // starts.
    if (matched) {
      next = f + 1;
      break;
    }
    if (f + 1 == n) break;
    const size_t ns = newStart + std::min(nf.consumed, remaining.size());
    // Even without a matching line, the next frame may begin at the same old byte: with a delta of
    // 2, a new start of 502 meets an old one of 500.
    if (ns >= edit.newEnd && static_cast<ptrdiff_t>(ns) - delta == static_cast<ptrdiff_t>(old.frames[f + 1].textStart)) {
      next = f + 1;
      break;
    }
    newStart = ns;
    fromLine = 0;
  }
  for (size_t f = next; f < n; ++f) {
    m.frames[f] = old.frames[f];
    // Only textStart has to move, since the line offsets count from it.
    m.frames[f].textStart = static_cast<size_t>(static_cast<ptrdiff_t>(old.frames[f].textStart) + delta);
    AreaFrameChange& c = ch[f];
    c.from = c.toNew = c.toOld = written(old.frames[f]);
    c.textChanged = false;
  }
  m.storyLength = text.size();
  m.valid = true;

  AreaChainLayout out;
  for (size_t f = 0; f < n; ++f) {
    const AreaFrameMemo& fm = m.frames[f];
    std::string_view remaining = text.substr(std::min(fm.textStart, text.size()));
    AreaReflow r;
    // Unless allLines is set, a frame with nothing to rewrite is returned without its lines. The
    // first frame is emitted in any case.
    if (allLines || f == 0 || ch[f].from != ch[f].toNew || ch[f].toNew != ch[f].toOld) {
      // emit works from the stored lines and measures nothing, so no hooks are passed.
      Layout lay(remaining, frames[f], attrs[f], measure, nullptr);
      r = lay.emit(fm.lines, fm.overflow, fm.consumed, fm.ascent);
    } else {
      r.consumed = fm.consumed;
      r.overflow = fm.overflow;
      r.empty = fm.lines.empty();
    }
    if (f + 1 == n) out.overflow = r.overflow && std::min<size_t>(r.consumed, remaining.size()) < remaining.size();
    out.frames.push_back({remaining, std::move(r)});
  }
  if (changes) *changes = std::move(ch);
  // Stored after the last read of old, so memo may point to that same object.
  if (memo) *memo = std::move(m);
  if (stats) *stats = st;
  return out;
}

bool same_area_attrs(const AreaAttrs& a, const AreaAttrs& b) {
  if (!same_font(a.font, b.font) || a.leading != b.leading || a.align != b.align || a.vAlign != b.vAlign ||
      a.indentLeft != b.indentLeft || a.indentRight != b.indentRight || a.indentFirst != b.indentFirst ||
      a.spaceBefore != b.spaceBefore || a.spaceAfter != b.spaceAfter || a.baseline != b.baseline ||
      a.hyphenate != b.hyphenate || a.insets.t != b.insets.t || a.insets.r != b.insets.r ||
      a.insets.b != b.insets.b || a.insets.l != b.insets.l || a.leadingAuto != b.leadingAuto ||
      a.paragraphEngine != b.paragraphEngine || a.paraOverrides.size() != b.paraOverrides.size() ||
      a.exclusions.size() != b.exclusions.size())
    return false;
  // The list sizes were found equal above, so one index serves both lists.
  for (size_t i = 0; i < a.paraOverrides.size(); ++i)
    if (!same_override(a.paraOverrides[i], b.paraOverrides[i])) return false;
  for (size_t i = 0; i < a.exclusions.size(); ++i) {
    const AreaExclusion &x = a.exclusions[i], &y = b.exclusions[i];
    if (x.x != y.x || x.y != y.y || x.w != y.w || x.h != y.h) return false;
  }
  return true;
}

}  // namespace svgscene
