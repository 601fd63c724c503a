/*
 * Lays out UTF-8 text in a box and turns points, clicks and arrow steps into byte offsets of that
 * text. vxmTextBoxLayout cuts the buffer into lines and append_text_box_line records their caret
 * stops; locating an index, hit testing and vertical moves then work on those lines alone. Word,
 * paragraph and single steps read the buffer directly. Nothing is kept between calls, so the lines
 * have to be laid out again after an edit, or their stops refer to old bytes.
 */
#include "canvas/core/pdf_text_box.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>

#include "scene/text/shaper.h"

uint32_t parse_hex_argb(std::string_view s, uint32_t fallback) {
  if (s.empty() || s[0] != '#') return fallback;
  const size_t n = s.size() - 1;
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  uint32_t rgb = 0;
  if (n >= 6) {
    for (size_t i = 1; i <= 6; ++i) {
      const int v = hex(s[i]);
      if (v < 0) return fallback;
      rgb = rgb << 4 | uint32_t(v);
    }
  } else if (n >= 3) {
    for (size_t i = 1; i <= 3; ++i) {
      const int v = hex(s[i]);
      if (v < 0) return fallback;
      // Multiplying by 17 doubles a hex digit (0xA becomes 0xAA), so "#1af" gives 0xFF11AAFF.
      rgb = rgb << 8 | uint32_t(v * 17);
    }
  } else {
    return fallback;
  }
  return 0xFF000000u | rgb;
}

namespace {

std::vector<size_t> clusterStops(const std::string& text) {
  return svgscene::grapheme_boundaries(text.data(), text.size());
}

// Code points of the buffer with the byte offset each starts at (and the
// buffer's length at the end).
struct CodePoints {
  std::vector<UChar32> cp;
  std::vector<int64_t> at;
};
CodePoints codePoints(const std::string& s) {
  CodePoints out;
  int32_t i = 0;
  const int32_t n = int32_t(s.size());
  while (i < n) {
    out.at.push_back(i);
    UChar32 c;
    // U8_NEXT moves i past a malformed sequence and sets c negative; it is stored as U+FFFD so
    // that cp and at stay in step.
    U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), i, n, c);
    out.cp.push_back(c < 0 ? 0xFFFD : c);
  }
  // The closing offset lets a range's end be read as at[hi] even when hi is the number of code
  // points.
  out.at.push_back(n);
  return out;
}

bool isWordChar(UChar32 c) { return c == '_' || u_isalnum(c); }
// 0 is a word character, 1 white space, 2 anything else; vxmTextBoxWordAt grows its range over
// neighbours of one class.
int classOf(UChar32 c) { return isWordChar(c) ? 0 : u_isUWhiteSpace(c) ? 1 : 2; }

// The code point index holding a byte offset (the last one starting at or before it).
size_t cpIndexAt(const CodePoints& p, int64_t byte) {
  // The search leaves out the closing offset, so the buffer's end gives the last code point, never
  // the count. Callers that need the position past the text set it themselves.
  const auto it = std::upper_bound(p.at.begin(), p.at.end() - 1, byte);
  return it == p.at.begin() ? 0 : size_t(it - p.at.begin()) - 1;
}

}  // namespace

namespace {

// The advances of the code points of [start, end), each with the byte it starts at.
struct TextBoxRun {
  std::vector<int64_t> at;
  std::vector<double> advance;
};
TextBoxRun textBoxRun(const std::string& s, int64_t start, int64_t end, const VXMTextBoxAdvance& advance) {
  TextBoxRun run;
  int32_t i = int32_t(start);
  while (i < end) {
    run.at.push_back(i);
    UChar32 c;
    U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), i, int32_t(end), c);
    // With an empty advance function each code point measures 0, so no line is ever too wide and
    // only newlines end lines.
    run.advance.push_back(advance ? advance(uint32_t(c < 0 ? 0xFFFD : c)) : 0);
  }
  return run;
}

}  // namespace

void append_text_box_line(std::vector<TextBoxLine>& lines, const std::string& buffer, int64_t start, int64_t end,
                          const VXMTextBoxAdvance& advance) {
  TextBoxLine line;
  line.start = start;
  line.length = end - start;
  line.text = buffer.substr(size_t(start), size_t(end - start));
  line.stops.push_back(start);
  line.stopX.push_back(0);
  const TextBoxRun run = textBoxRun(buffer, start, end, advance);
  const std::vector<size_t> b = clusterStops(line.text);
  double x = 0;
  size_t k = 0;
  // Starts at 1 because the line's own start is pushed above. An "e" followed by U+0301 is one
  // cluster of three bytes: it gets a single stop, at the sum of both advances.
  for (size_t i = 1; i < b.size(); ++i) {
    // The width up to the stop, summed in order from the line's start.
    while (k < run.at.size() && run.at[k] < start + int64_t(b[i])) x += run.advance[k++];
    line.stops.push_back(start + int64_t(b[i]));
    line.stopX.push_back(x);
  }
  lines.push_back(std::move(line));
}

std::vector<TextBoxLine> vxmTextBoxLayout(const std::string& text, double boxWidth, const VXMTextBoxAdvance& advance) {
  std::vector<TextBoxLine> lines;
  const double limit = std::max(boxWidth - 4, 1.0);
  const int64_t L = int64_t(text.size());
  int64_t a = 0;
  for (;;) {
    const size_t nl = text.find('\n', size_t(a));
    const int64_t c = nl == std::string::npos ? L : int64_t(nl);
    const TextBoxRun run = textBoxRun(text, a, c, advance);
    // The width of [lineStart, g), kept as one running sum from the line's
    // start (the font's own order of summing), restarted with each line.
    size_t k = 0;
    double width = 0;
    auto widthTo = [&](int64_t g) {
      while (k < run.at.size() && run.at[k] < g) width += run.advance[k++];
      return width;
    };
    // lineStart is the line's first byte, breakBefore the last space that still fitted, searchFrom
    // the byte after it. With advances of 10 and a limit of 55, "aa bb cc" measures 20 at the
    // first space, 50 at the second and 80 at the end, so [0, 5) is emitted and the next line
    // starts at 6.
    int64_t lineStart = a, breakBefore = a, searchFrom = a;
    for (;;) {
      const size_t sp = text.find(' ', size_t(searchFrom));
      const bool found = sp != std::string::npos && int64_t(sp) < c;
      const int64_t g = found ? int64_t(sp) : c;
      // lineStart equals breakBefore while there is no earlier space to break at; an overlong
      // first word then stays whole instead of giving an empty line.
      if (lineStart != g && widthTo(g) > limit && lineStart != breakBefore) {
        append_text_box_line(lines, text, lineStart, breakBefore, advance);
        lineStart = searchFrom;
        // The next line's width starts again from its first code point.
        k = size_t(std::lower_bound(run.at.begin(), run.at.end(), lineStart) - run.at.begin());
        width = 0;
        widthTo(g);
      }
      searchFrom = g + 1;
      if (!found) break;
      breakBefore = g;
    }
    append_text_box_line(lines, text, lineStart, c, advance);
    if (nl == std::string::npos) break;
    // Skips the newline. After a final one a equals L, the next search finds nothing, and one
    // empty line is added before the loop ends.
    a = c + 1;
  }
  return lines;
}

void text_box_locate_index(const std::vector<TextBoxLine>& lines, int64_t index, size_t* line, size_t* stop) {
  if (index < 0) index = 0;
  size_t li = lines.empty() ? 0 : lines.size() - 1;
  // At a wrap the space's offset still belongs to the upper line: with lines [0, 5) and [6, 8),
  // index 5 is the end of the first and 6 the start of the second.
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].start + lines[i].length >= index) {
      li = i;
      break;
    }
  size_t si = 0;
  if (li < lines.size())
    for (size_t i = 0; i < lines[li].stops.size(); ++i)
      if (lines[li].stops[i] <= index) si = i;
  if (line) *line = li;
  if (stop) *stop = si;
}

namespace {

size_t nearestStop(const TextBoxLine& line, double x) {
  size_t best = 0;
  double bestD = INFINITY;
  for (size_t i = 0; i < line.stopX.size(); ++i) {
    const double d = std::fabs(line.stopX[i] - x);
    // The strict comparison gives a tie to the earlier stop.
    if (d < bestD) {
      bestD = d;
      best = i;
    }
  }
  return best;
}

}  // namespace

int64_t vxmTextBoxIndexAtPoint(const std::vector<TextBoxLine>& lines, double x, double y, double leading,
                               int64_t bufferLength) {
  if (lines.empty()) return bufferLength;
  // Takes off the top inset; the floor on leading avoids a division by zero. With leading 14.4, y
  // = 20 gives 18 / 14.4 = 1.25, the second line.
  const double l = std::floor((y - 2) / std::max(leading, 1e-6));
  // Negative and non-finite values are caught before the cast to size_t, and points below the text
  // go to the last line.
  const size_t li = l < 0 || !std::isfinite(l) ? 0 : std::min(size_t(l), lines.size() - 1);
  const TextBoxLine& line = lines[li];
  return line.stops[nearestStop(line, x - 2)];
}

int64_t vxmTextBoxVertical(const std::vector<TextBoxLine>& lines, int64_t index, int delta, int64_t bufferLength) {
  if (lines.empty()) return index;
  size_t li = 0, si = 0;
  text_box_locate_index(lines, index, &li, &si);
  const int64_t target = int64_t(li) + delta;
  if (target < 0) return 0;
  if (target >= int64_t(lines.size())) return bufferLength;
  const TextBoxLine& to = lines[size_t(target)];
  // The x to match comes from the caret's present stop, so successive moves each start from where
  // the last one landed.
  return to.stops[nearestStop(to, lines[li].stopX[si])];
}

VXMTextRange vxmTextBoxSelection(int64_t caret, int64_t anchor, int64_t L) {
  const int64_t c = std::clamp<int64_t>(caret, 0, L);
  if (anchor < 0) return {c, 0};
  // Clamping both ends keeps an outdated anchor inside the buffer: caret 3, anchor 7 and length 5
  // select {3, 2}.
  const int64_t a = std::clamp<int64_t>(anchor, 0, L);
  return {std::min(a, c), std::abs(c - a)};
}

VXMTextRange vxmTextBoxWordAt(const std::string& buffer, int64_t index) {
  if (buffer.empty()) return {0, 0};
  const CodePoints p = codePoints(buffer);
  const size_t n = p.cp.size();
  size_t i = cpIndexAt(p, std::clamp<int64_t>(index, 0, int64_t(buffer.size()) - 1));
  // White space directly after a word steps back into it: index 3 of "foo bar" gives {0, 3}.
  if (classOf(p.cp[i]) == 1 && i > 0 && isWordChar(p.cp[i - 1])) --i;
  const int cls = classOf(p.cp[i]);
  size_t lo = i, hi = i + 1;
  while (lo > 0 && classOf(p.cp[lo - 1]) == cls) --lo;
  while (hi < n && classOf(p.cp[hi]) == cls) ++hi;
  return {p.at[lo], p.at[hi] - p.at[lo]};
}

VXMTextRange vxmTextBoxParagraphAt(const std::string& buffer, int64_t index) {
  const int64_t L = int64_t(buffer.size());
  const int64_t i = std::clamp<int64_t>(index, 0, L);
  int64_t lo = 0;
  // Searching from i - 1 keeps a caret that stands before a newline in the paragraph it ends: in
  // "ab\ncd", index 2 gives {0, 2} and index 3 gives {3, 2}.
  if (i > 0) {
    const size_t prev = buffer.rfind('\n', size_t(i - 1));
    if (prev != std::string::npos) lo = int64_t(prev) + 1;
  }
  const size_t next = buffer.find('\n', size_t(i));
  const int64_t hi = next == std::string::npos ? L : int64_t(next);
  return {lo, std::max<int64_t>(hi - lo, 0)};
}

int64_t vxmTextBoxStep(const std::string& buffer, int64_t index, bool right, bool word) {
  const int64_t L = int64_t(buffer.size());
  const int64_t i = std::clamp<int64_t>(index, 0, L);
  if (!word) {
    const std::vector<size_t> b = clusterStops(buffer);
    if (right) {
      for (size_t s : b)
        if (int64_t(s) > i) return int64_t(s);
      return L;
    }
    int64_t prev = 0;
    for (size_t s : b) {
      if (int64_t(s) >= i) break;
      prev = int64_t(s);
    }
    return prev;
  }
  const CodePoints p = codePoints(buffer);
  const size_t n = p.cp.size();
  size_t k = cpIndexAt(p, i);
  // cpIndexAt stops at the last code point, so the end is set here; otherwise a step left from the
  // end would pass over that character unread.
  if (i >= L) k = n;
  // To the right, separators are skipped first and then the word: in "ab, cd" a step from 2 goes
  // to 6. To the left the same order, mirrored, goes from 6 to 4.
  if (right) {
    while (k < n && !isWordChar(p.cp[k])) ++k;
    while (k < n && isWordChar(p.cp[k])) ++k;
    return p.at[k];
  }
  while (k > 0 && !isWordChar(p.cp[k - 1])) --k;
  while (k > 0 && isWordChar(p.cp[k - 1])) --k;
  return p.at[k];
}

VXMTextBoxFontRequest vxmTextBoxFontRequest(std::string_view family) {
  std::string lower(family);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  const auto has = [&](const char* w) { return lower.find(w) != std::string::npos; };
  VXMTextBoxFontRequest r;
  r.weight = has("bold") || has("black") || has("heavy") || has("semibold") ? 700 : 400;
  r.italic = has("italic") || has("oblique");
  if (has("times")) {
    r.fallback1 = "Times New Roman", r.fallback2 = "Times";
  } else if (has("courier")) {
    r.fallback1 = "Courier New", r.fallback2 = "Courier";
  } else {
    r.fallback1 = "Helvetica", r.fallback2 = "Arial";
  }
  return r;
}

// The test also sends a NaN size to the default.
double vxmTextBoxLeading(double size) { return size > 0 ? size * 1.2 : 14.4; }
