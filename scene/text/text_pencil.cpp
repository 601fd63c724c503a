/*
 * Turns text into lettering that follows a drawn path. text_pencil_slice picks how many characters
 * from a cursor fit in a length, giving each a scale and fill taken from the drawing speed at its
 * place, and groups them into runs. text_pencil_commit writes a set of runs into the scene as an
 * invisible path and a text element bent along it, in one transaction. The speed helpers and the
 * colour functions feed the slice. No state is kept between calls: the cursor comes in as an
 * argument and the position to go on from is returned in the slice.
 */
#include "scene/text/text_pencil.h"

#include <algorithm>
#include <cmath>

#include "scene/core/node.h"
#include "scene/geometry/attr_util.h"
#include "scene/geometry/numfmt.h"
#include "scene/text/char_styles.h"

namespace svgscene {

namespace {

constexpr std::string_view kXlinkNamespaceUri = "http://www.w3.org/1999/xlink";

bool is_pencil_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Linear lookup of e in a table whose distances must ascend; outside the table the first or last
// value holds. With distances 0, 10 and values 1, 2, an e of 4 gives 1.4.
double interpolate(const std::vector<double>& distances, const std::vector<double>& values, double e) {
  if (values.empty() || distances.empty()) return 0;
  const size_t n = std::min(distances.size(), values.size());
  if (e <= distances[0]) return values[0];
  if (e >= distances[n - 1]) return values[n - 1];
  size_t hi = static_cast<size_t>(std::upper_bound(distances.begin(), distances.begin() + n, e) - distances.begin());
  hi = std::clamp<size_t>(hi, 1, n - 1);
  const size_t lo = hi - 1;
  const double span = distances[hi] - distances[lo];
  // Two samples at the same distance have no span; the lower one's value is taken rather than
  // dividing by zero.
  const double w = span > 0 ? (e - distances[lo]) / span : 0;
  return values[lo] + (values[hi] - values[lo]) * w;
}

double round_to_step(double v, double step) { return std::round(v / step) * step; }

// t in -1..1: how far the speed lies from speedRef toward slow (-1) or fast (1).
double speed_position(const TextPencilSpeed& p, double s) {
  // The logarithm below needs a positive speed, so a standstill counts as fully slow.
  if (s <= 0) return -1;
  const double ref = p.speedRef > 0 ? p.speedRef : 1;
  // A ratio of 1 would make the divisor log 1, which is 0. With speedRef 100 and speedRatio 4, a
  // speed of 400 gives 1, 200 gives 0.5 and 25 or less gives -1.
  const double ratio = p.speedRatio > 1 ? std::log(p.speedRatio) : std::log(3.0);
  return std::clamp(std::log(s / ref) / ratio, -1.0, 1.0);
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Goes from minScale at the slow end through 1 at the reference speed to maxScale at the fast end,
// each half with its own slope. With limits 0.5 and 2, a position of -0.5 gives 0.75 and 0.5 gives
// 1.5. Raising the upper limit to at least the lower keeps std::clamp valid.
double text_pencil_size_factor(const TextPencilSpeed& p, double s) {
  const double t = speed_position(p, s);
  const double a = p.minScale > 0 ? p.minScale : 1;
  const double b = std::max(p.maxScale, a);
  const double scale = t < 0 ? 1 + t * (1 - a) : 1 + t * (b - 1);
  return std::clamp(scale, a, b);
}

double text_pencil_color_mix(const TextPencilSpeed& p, double s) { return (speed_position(p, s) + 1) / 2; }

// Accepts 3, 6 or 8 hex digits with or without the #. The last two of 8 must be hex digits too but
// are otherwise ignored. On failure the outputs are left unwritten.
bool parse_hex_color(std::string_view text, int& red, int& green, int& blue) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  if (!text.empty() && text.front() == '#') text.remove_prefix(1);
  if (text.size() != 3 && text.size() != 6 && text.size() != 8) return false;
  for (char c : text)
    if (hex_value(c) < 0) return false;
  if (text.size() == 3) {
    // Times 17 doubles the digit: a is 10, and 170 is aa.
    red = hex_value(text[0]) * 17;
    green = hex_value(text[1]) * 17;
    blue = hex_value(text[2]) * 17;
  } else {
    red = hex_value(text[0]) * 16 + hex_value(text[1]);
    green = hex_value(text[2]) * 16 + hex_value(text[3]);
    blue = hex_value(text[4]) * 16 + hex_value(text[5]);
  }
  return true;
}

// An m of 0 gives the first colour, 1 the second. If either cannot be parsed the result is empty,
// which the slice passes on as a run without a fill of its own.
std::string mix_hex_colors(std::string_view first, std::string_view second, double m) {
  int r1, g1, b1, r2, g2, b2;
  if (!parse_hex_color(first, r1, g1, b1) || !parse_hex_color(second, r2, g2, b2)) return {};
  m = std::clamp(m, 0.0, 1.0);
  auto mix = [&](int a, int b) { return static_cast<int>(std::clamp(std::round(a + (b - a) * m), 0.0, 255.0)); };
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "#";
  for (int v : {mix(r1, r2), mix(g1, g2), mix(b1, b2)}) {
    out.push_back(kHex[v >> 4]);
    out.push_back(kHex[v & 15]);
  }
  return out;
}

TextPencilSlice text_pencil_slice(std::string_view text, const std::vector<double>& advances,
                                  const std::vector<size_t>& boundaries, uint32_t cursor,
                                  const TextPencilOptions& options, double L) {
  TextPencilSlice slice;
  const size_t N = advances.size();
  // boundaries holds the byte offset of each character plus the end of the last, hence N + 1
  // entries. Writing the test as !(L > 0) turns away NaN as well.
  if (N == 0 || !(L > 0) || boundaries.size() != N + 1 || text.empty()) return {};
  for (size_t b : boundaries)
    if (b > text.size()) return {};
  auto white = [&](size_t i) { return i < N && boundaries[i] < text.size() && is_pencil_space(text[boundaries[i]]); };
  // A cursor at or past the end starts the text over at startIndex, or at 0 if that is out of
  // range too.
  size_t i = cursor < N ? cursor : options.startIndex < N ? options.startIndex : 0;
  while (white(i)) ++i;
  if (i >= N) return {};

  const TextPencilSpeed& sp = options.speed;
  const bool samplesOk = sp.distances.size() >= 2 && sp.distances.size() == sp.speeds.size() && sp.speedRef > 0 &&
                         sp.speedRatio > 1;
  // The limits must be in order here, since they go straight to std::clamp in the loop below.
  const bool bySize = sp.sizeBySpeed && samplesOk && sp.minScale > 0 && sp.minScale <= sp.maxScale;
  const bool byColor = sp.colorBySpeed && samplesOk && !sp.slowColor.empty() && !sp.fastColor.empty();
  std::vector<double> sampleScales, sampleMixes;
  if (bySize || byColor) {
    // A moving average over 2 × smoothing + 1 samples, with prefix sums: a
    // negative half-width counts as 0, one beyond the samples as all of them.
    const size_t n = sp.speeds.size();
    const size_t half = static_cast<size_t>(std::clamp<int64_t>(sp.smoothing, 0, static_cast<int64_t>(n)));
    std::vector<double> prefix(n + 1, 0);
    for (size_t k = 0; k < n; ++k) prefix[k + 1] = prefix[k] + sp.speeds[k];
    for (size_t k = 0; k < n; ++k) {
      const size_t lo = k >= half ? k - half : 0, hi = std::min(n - 1, k + half);
      // Near the ends the window is cut short, so the sum is divided by the samples really in it:
      // with a half-width of 1, the first mean covers two samples, not three.
      const double mean = (prefix[hi + 1] - prefix[lo]) / static_cast<double>(hi - lo + 1);
      sampleScales.push_back(text_pencil_size_factor(sp, mean));
      sampleMixes.push_back(text_pencil_color_mix(sp, mean));
    }
  }

  std::vector<double> scales;
  std::vector<std::string> fills;
  size_t j = i;
  double e = 0;
  while (true) {
    double f = 1;
    // Steps of 0.05 let neighbours come out exactly equal and so share a run. The clamp comes
    // after the rounding because that can leave the limits: 0.72 rounds to 0.70, below a minScale
    // of 0.72.
    if (bySize)
      f = std::clamp(round_to_step(interpolate(sp.distances, sampleScales, e), 0.05), sp.minScale, sp.maxScale);
    const double g = e + f * advances[j];
    // A character ending exactly at L still fits. With L 100 and unscaled advances of 40, the ends
    // fall at 40, 80 and 120, so two are taken.
    if (g > L) break;
    std::string fill;
    if (byColor) {
      const double m = std::clamp(round_to_step(interpolate(sp.distances, sampleMixes, e), 0.05), 0.0, 1.0);
      fill = mix_hex_colors(sp.slowColor, sp.fastColor, m);
    }
    scales.push_back(f);
    fills.push_back(std::move(fill));
    ++j;
    if (j == N) break;
    e = g;
  }
  if (j == i) return {};

  size_t end = j, nextStart = j;
  if (options.perWord && j < N) {
    // Breaks at the last space inside the part that fits. In "ab cd" with four characters fitting,
    // end becomes 2 and nextStart 3, so the next slice begins at c. A word with no space before it
    // is cut where the length runs out.
    for (size_t s = j - 1; s > i; --s) {
      if (white(s)) {
        end = s;
        nextStart = s + 1;
        break;
      }
    }
  }
  while (end > i && white(end - 1)) --end;
  if (end == i) return {};

  slice.start = static_cast<uint32_t>(i);
  // Spaces trimmed from the end still count as used, so next can lie beyond start + count.
  slice.next = static_cast<uint32_t>(std::max(end, nextStart));
  slice.count = static_cast<uint32_t>(end - i);
  slice.text = std::string(text.substr(boundaries[i], boundaries[end] - boundaries[i]));
  for (size_t k = i; k < end; ++k) {
    slice.width += advances[k] * scales[k - i];
    slice.scales.push_back(scales[k - i]);
    slice.fills.push_back(fills[k - i]);
  }
  for (size_t k = i; k < end; ++k) {
    const std::string bytes(text.substr(boundaries[k], boundaries[k + 1] - boundaries[k]));
    const double f = scales[k - i];
    const std::string& fill = fills[k - i];
    // Exact comparison of scales works because both were rounded to the same steps. The runs'
    // texts joined in order give slice.text.
    if (!slice.runs.empty() && slice.runs.back().scale == f && slice.runs.back().fill == fill)
      slice.runs.back().text += bytes;
    else
      slice.runs.push_back({bytes, f, fill});
  }
  if (options.spread && slice.count > 1 && L > slice.width)
    slice.letterSpacing = (L - slice.width) / (slice.count - 1);
  return slice;
}

TextPencilResult text_pencil_commit(Scene& scene, uint64_t parentNid, size_t index, const std::string& pathData,
                                    const std::vector<vxm_text_run>& runs, const TextPencilStyle& style,
                                    const std::function<std::string()>& nextId, bool select) {
  TextPencilResult res;
  res.label = "Text Pencil";
  std::string full;
  bool perRun = false;
  for (const vxm_text_run& r : runs) {
    full += r.text;
    if (!r.text.empty() && (r.scale != 1 || !r.fill.empty())) perRun = true;
  }
  // All inputs are checked before nextId is called, so a refused commit draws no ids and opens no
  // transaction; ok stays false.
  if (pathData.empty() || !scene.find(parentNid) || full.empty() || !nextId) return res;
  std::string pathId = nextId(), textId = nextId();
  if (pathId.empty() || textId.empty()) return res;

  Node path = make_empty_element("path", {{"id", pathId},
                                          {"d", pathData},
                                          {"fill", "none"},
                                          {"stroke", "none"}});
  const double size = style.size > 0 ? style.size : 24;
  std::vector<std::pair<std::string, std::string>> textAttrs{{"id", textId},
                                                             {"fill", style.fill.empty() ? "#000000" : style.fill}};
  if (!style.stroke.empty() && style.stroke != "none") {
    textAttrs.push_back({"stroke", style.stroke});
    textAttrs.push_back({"stroke-width", "0"});
  }
  textAttrs.push_back({"font-size", fmt_num(size)});
  textAttrs.push_back({"font-family", style.family.empty() ? "Helvetica" : style.family});
  if (style.letterSpacing != 0) textAttrs.push_back({"letter-spacing", fmt_num(style.letterSpacing)});
  // Without this, SVG whitespace handling would collapse repeated spaces and drop those at the
  // ends of the text.
  textAttrs.push_back({"xml:space", "preserve"});
  Node textEl = make_element("text", textAttrs);
  Node textPath = make_element("textPath", {{"xlink:href", "#" + pathId}});
  auto textNode = [](const std::string& t) {
    Node n;
    n.kind = NodeKind::Text;
    // raw holds markup, so characters such as & and < have to be escaped.
    n.raw = escape_xml_text(t);
    return n;
  };
  if (perRun) {
    for (const vxm_text_run& r : runs) {
      if (r.text.empty()) continue;
      std::vector<std::pair<std::string, std::string>> attrs;
      // The scale becomes an absolute size rounded to hundredths: 24 at 1.05 is written as 25.2.
      if (r.scale != 1) attrs.push_back({"font-size", fmt_num(std::round(size * r.scale * 100) / 100)});
      if (!r.fill.empty()) attrs.push_back({"fill", r.fill});
      // A run with neither scale nor fill needs no tspan and inherits both from the text element.
      if (attrs.empty()) {
        textPath.children.push_back(textNode(r.text));
      } else {
        Node tspan = make_element("tspan", attrs);
        tspan.children.push_back(textNode(r.text));
        textPath.children.push_back(std::move(tspan));
      }
    }
  } else {
    textPath.children.push_back(textNode(full));
  }
  textEl.children.push_back(std::move(textPath));

  Transaction tx = scene.begin("Text Pencil");
  // The text refers to its path through xlink:href: the document must
  // declare the prefix for other readers to accept it.
  if (const Node* svg = scene.svg_root()) {
    bool declared = false;
    for (const Attr& a : svg->attrs) declared = declared || a.name == "xmlns:xlink";
    if (!declared) tx.set_attr(svg->nid, "xmlns:xlink", std::string(kXlinkNamespaceUri));
  }
  res.pathNid = tx.insert_node(parentNid, index, std::move(path));
  // The path went in at index, so index + 1 puts the text directly after it.
  res.textNid = tx.insert_node(parentNid, index + 1, std::move(textEl));
  if (select && res.textNid) tx.set_selection_after({res.textNid});
  scene.commit(tx);
  res.ok = res.pathNid != 0 && res.textNid != 0;
  res.pathId = pathId;
  res.textId = textId;
  return res;
}

}  // namespace svgscene
