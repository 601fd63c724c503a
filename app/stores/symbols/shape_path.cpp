/*
 * Reads path data just far enough to know where its subpaths start and how far their end points
 * reach, and cuts a framing first subpath off a shape. The text becomes tokens, a walk with a
 * current point measures the pieces, and the resulting boxes decide whether the frame goes.
 * Control points and the bulges of curves and arcs do not count towards a box. Malformed data ends
 * the walk of its subpath early, and the points found until then still count.
 */
#include "app/stores/symbols/shape_path.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>

namespace VXMShapePath {

namespace {

constexpr std::string_view kShapePathCommands = "MmLlHhVvCcSsQqTtAaZz";

bool shape_path_is_command(char c) { return kShapePathCommands.find(c) != std::string_view::npos; }

// The whole text as a number in the C locale's notation (whatever the
// process's locale), else 0; one "+" may lead.
double shape_path_number(std::string_view text) {
  // from_chars() takes a leading minus but no plus, so the plus is removed here. The test after it
  // keeps "+-5" from being read as -5.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') return 0;
  }
  double v = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
  // A number read only in part counts as unreadable: "1e" stops before the "e" and gives 0, as
  // does a value out of range.
  return error == std::errc() && end == text.data() + text.size() ? v : 0;
}

bool shape_path_is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

bool shape_path_is_number_char(char c) {
  return std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-';
}

// Where the run of characters that pass `in` starting at i ends.
template <class In>
size_t shape_path_run(const std::string& text, size_t i, In in) {
  while (i < text.size() && in(text[i])) ++i;
  return i;
}

}  // namespace

// Works on the outer edges and turns them back into a size: {0, 0, 10, 10} with {5, 5, 10, 10}
// gives {0, 0, 15, 15}.
Rect Rect::united(const Rect& o) const {
  const double x0 = std::min(x, o.x), y0 = std::min(y, o.y);
  const double x1 = std::max(x + width, o.x + o.width), y1 = std::max(y + height, o.y + o.height);
  return {x0, y0, x1 - x0, y1 - y0};
}

// Shared edges count as inside, so a rectangle contains itself.
bool Rect::contains(const Rect& o) const {
  return o.x >= x && o.y >= y && o.x + o.width <= x + width && o.y + o.height <= y + height;
}

const std::map<char, int>& argCounts() {
  static const std::map<char, int> counts = {{'M', 2}, {'L', 2}, {'H', 1}, {'V', 1}, {'C', 6},
                                             {'S', 4}, {'Q', 4}, {'T', 2}, {'A', 7}, {'Z', 0}};
  return counts;
}

std::vector<Token> tokenize(std::string_view d) {
  std::vector<Token> out;
  size_t i = 0;
  while (i < d.size()) {
    const char c = d[i];
    // The command letters do not include "e", so an exponent is not mistaken for a command.
    if (shape_path_is_command(c)) {
      out.push_back({Token::Kind::cmd, c, 0});
      ++i;
    } else if (c == '-' || c == '+' || c == '.' || std::isdigit(static_cast<unsigned char>(c))) {
      size_t j = i + 1;
      while (j < d.size()) {
        const char n = d[j];
        if (std::isdigit(static_cast<unsigned char>(n)) || n == '.') {
          ++j;
        } else if (n == 'e' || n == 'E') {
          ++j;
          // A sign belongs to the number only right after the exponent letter; elsewhere it starts
          // the next one, so "10-5" gives 10 and -5.
          if (j < d.size() && (d[j] == '-' || d[j] == '+')) ++j;
        } else {
          break;
        }
      }
      out.push_back({Token::Kind::num, 0, shape_path_number(d.substr(i, j - i))});
      i = j;
    } else {
      // Blanks, commas and unknown characters only separate tokens.
      ++i;
    }
  }
  return out;
}

std::vector<Subpath> subpaths(std::string_view d) {
  // The text is cut at its move-to letters; what stands before the first is ignored, and text
  // without one has no subpaths.
  std::vector<size_t> starts;
  for (size_t i = 0; i < d.size(); ++i)
    if (d[i] == 'M' || d[i] == 'm') starts.push_back(i);
  std::vector<Subpath> out;
  Point cur;
  for (size_t s = 0; s < starts.size(); ++s) {
    const size_t end = s + 1 < starts.size() ? starts[s + 1] : d.size();
    Subpath part;
    part.text = std::string(d.substr(starts[s], end - starts[s]));
    // The current point carries over from the subpath before, because a relative "m" is measured
    // from it: in "M10,10 h5 z m20,0 h5" the close returns to 10,10 and the second subpath starts
    // at 30,10.
    part.start = cur;
    const std::vector<Token> tokens = tokenize(part.text);
    std::vector<Point> points;
    char command = 'M';
    bool first = true;
    size_t t = 0;
    while (t < tokens.size()) {
      // A letter sets the command; a number repeats the current one. Either
      // way one segment of the command follows.
      if (tokens[t].kind == Token::Kind::cmd) {
        command = tokens[t].cmd;
        ++t;
      }
      const char upper = char(std::toupper(static_cast<unsigned char>(command)));
      auto count = argCounts().find(upper);
      if (count == argCounts().end()) break;
      const int n = count->second;
      if (upper == 'Z') {
        // Z takes no numbers: it closes once; stray numbers after it end the walk.
        cur = part.start;
        points.push_back(cur);
        first = false;
        if (t < tokens.size() && tokens[t].kind == Token::Kind::num) break;
        continue;
      }
      // Too few numbers left for a whole segment end the walk, as does a letter among them below.
      if (tokens.size() - t < size_t(n)) break;
      bool numbers = true;
      for (int k = 0; k < n; ++k)
        if (tokens[t + k].kind != Token::Kind::num) numbers = false;
      if (!numbers) break;
      // Seven is the largest count in argCounts(), that of the arc.
      double a[7] = {};
      for (int k = 0; k < n; ++k) a[k] = tokens[t + k].num;
      t += size_t(n);
      const bool rel = command != upper;
      auto moveTo = [&](double x, double y) {
        cur = rel ? Point{cur.x + x, cur.y + y} : Point{x, y};
      };
      switch (upper) {
        case 'M':
        case 'L':
        case 'T': moveTo(a[0], a[1]); break;
        case 'H': cur.x = rel ? cur.x + a[0] : a[0]; break;
        case 'V': cur.y = rel ? cur.y + a[0] : a[0]; break;
        // The end point is the last pair of the arguments; the control points before it are passed
        // over.
        case 'C': moveTo(a[4], a[5]); break;
        case 'S':
        case 'Q': moveTo(a[2], a[3]); break;
        case 'A': moveTo(a[5], a[6]); break;
        default: break;
      }
      if (upper == 'M') {
        if (first) part.start = cur;
        // Further pairs after a move-to are line-tos: from 0,0, "m1,1 2,2" starts at 1,1 and ends
        // at 3,3.
        command = rel ? 'l' : 'L';
      }
      first = false;
      points.push_back(cur);
    }
    // A subpath without one complete segment is left out, so there can be fewer results than
    // move-to letters.
    if (points.empty()) continue;
    double x0 = points[0].x, y0 = points[0].y, x1 = x0, y1 = y0;
    for (const Point& p : points) {
      x0 = std::min(x0, p.x);
      y0 = std::min(y0, p.y);
      x1 = std::max(x1, p.x);
      y1 = std::max(y1, p.y);
    }
    part.box = {x0, y0, x1 - x0, y1 - y0};
    out.push_back(std::move(part));
  }
  return out;
}

// None for an empty list keeps "nothing measured" apart from a box of zero size.
std::optional<Rect> unionOf(const std::vector<Subpath>& parts) {
  if (parts.empty()) return std::nullopt;
  Rect r = parts[0].box;
  for (size_t i = 1; i < parts.size(); ++i) r = r.united(parts[i].box);
  return r;
}

// A relative move-to loses its base once the subpath before it is cut away, so the start worked
// out by subpaths() is written in its place: " h5" after "m20,0" with the start 30,10 becomes
// "M30.00000,10.00000 h5".
std::string absoluteStart(const Subpath& part) {
  // The first moveto of the text: "M" or "m", blanks, a number, blanks or
  // commas, a number (each number a run of digits, dots, exponents and
  // signs). A scan: no run holds an "M", so each character is read once.
  const std::string& text = part.text;
  for (size_t at = 0; at < text.size(); ++at) {
    if (text[at] != 'M' && text[at] != 'm') continue;
    const size_t x = shape_path_run(text, at + 1, shape_path_is_blank);
    const size_t gap = shape_path_run(text, x, shape_path_is_number_char);
    // Without a number in the expected place this move-to is passed over; if none fits, the text
    // is returned as it was.
    if (gap == x) continue;
    const size_t y = shape_path_run(text, gap, [](char c) { return shape_path_is_blank(c) || c == ','; });
    if (y == gap) continue;
    const size_t end = shape_path_run(text, y, shape_path_is_number_char);
    if (end == y) continue;
    char head[96];
    std::snprintf(head, sizeof head, "M%.5f,%.5f", part.start.x, part.start.y);
    return head + text.substr(end);
  }
  return part.text;
}

std::string dropFrame(std::string_view d) {
  const std::vector<Subpath> parts = subpaths(d);
  if (parts.size() < 2) return std::string(d);
  const Rect& first = parts[0].box;
  const double W = first.width, H = first.height;
  // Sides of 100 and 95 differ by 0.05 of the longer and pass; 100 and 90 differ by 0.1, and the
  // path is kept whole. The test for positive sizes comes first and guards the division.
  if (!(W > 0 && H > 0 && std::fabs(W - H) / std::max(W, H) < 0.06)) return std::string(d);
  Rect rest = parts[1].box;
  for (size_t i = 2; i < parts.size(); ++i) rest = rest.united(parts[i].box);
  // There are at least two parts here, so the union exists.
  const Rect all = *unionOf(parts);
  const double F = W * H;
  const double area = all.width * all.height;
  // For a drawing of less than one square unit the frame's own area stands in for the ratio.
  const double ratio = area >= 1 ? F / area : F;
  if (!(ratio > 0.85)) return std::string(d);
  // The frame is widened by one unit on each side, so artwork that just touches or slightly
  // crosses it still counts as held.
  const Rect grown{first.x - 1, first.y - 1, first.width + 2, first.height + 2};
  if (!grown.contains(rest)) return std::string(d);
  const double A = rest.width * rest.height;
  // In a 100 x 100 frame, artwork with a 40 x 40 box has the share 0.16 and loses the frame; with
  // 60 x 60 it is 0.36, and the frame stays.
  if (!(A / F > 0.02 && A / F < 0.3)) return std::string(d);
  // Only the first remaining subpath lost its predecessor. The later ones still follow the text
  // they were measured from and are joined unchanged.
  std::string out = absoluteStart(parts[1]);
  for (size_t i = 2; i < parts.size(); ++i) out += parts[i].text;
  return out;
}

}  // namespace VXMShapePath
