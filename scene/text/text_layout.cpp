// Layout of styled runs on a straight line, and the drawing and outlining of
// straight chunks.
#include "scene/text/text_layout.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "gfx/canvas.h"
#include "gfx/path_effects.h"
#include "scene/geometry/gfx_bridge.h"
#include "scene/text/color_glyphs.h"
#include "scene/text/run_layout.h"
#include "scene/text/shaper.h"
#include "scene/text/svg_glyphs.h"

namespace svgscene {

namespace {

// Small capitals are set at this share of the font size.
constexpr double kSmallCapsScale = 0.7;

void apply_text_transform(std::string& text, int32_t transform) {
  if (transform == 1) {
    for (char& c : text)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  } else if (transform == 2) {
    for (char& c : text)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
}

struct Piece {
  std::string text;
  bool small = false;
};

// Without small capitals, one piece; with them, pieces alternate between
// former small letters (now capitals, set small) and everything else.
std::vector<Piece> cut_pieces(const std::string& text, bool smallCaps) {
  if (!smallCaps) return {{text, false}};
  std::vector<Piece> out;
  for (char c : text) {
    const bool lower = c >= 'a' && c <= 'z';
    if (out.empty() || out.back().small != lower) out.push_back({std::string(), lower});
    out.back().text.push_back(lower ? static_cast<char>(c - 'a' + 'A') : c);
  }
  return out;
}

// The code point that starts at byte i of UTF-8 text (0 past its end).
uint32_t code_point_at(const std::string& s, size_t i) {
  if (i >= s.size()) return 0;
  const unsigned char c = static_cast<unsigned char>(s[i]);
  int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
  uint32_t v = c < 0x80 ? c : c < 0xE0 ? c & 0x1F : c < 0xF0 ? c & 0x0F : c & 0x07;
  for (int k = 1; k <= extra && i + k < s.size(); ++k) v = v << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  return v;
}

// Letters of the cursive scripts, whose letters join: letter spacing would
// tear their words apart, so none is added between them (Arabic, Syriac,
// Thaana, N'Ko, Mandaic, Mongolian, Phags-pa, Hanifi Rohingya, Adlam and the
// Arabic presentation forms).
bool is_cursive(uint32_t cp) {
  return (cp >= 0x0600 && cp <= 0x08FF) || (cp >= 0x1800 && cp <= 0x18AF) || (cp >= 0xA840 && cp <= 0xA87F) ||
         (cp >= 0xFB50 && cp <= 0xFDFF) || (cp >= 0xFE70 && cp <= 0xFEFF) || (cp >= 0x10D00 && cp <= 0x10D3F) ||
         (cp >= 0x1E900 && cp <= 0x1E95F);
}

// The word separators word spacing widens: the space, the no-break space
// and the word spaces of Ethiopic, Aegean, Ugaritic and Phoenician.
bool is_word_separator(uint32_t cp) {
  return cp == 0x20 || cp == 0xA0 || cp == 0x1361 || cp == 0x10100 || cp == 0x10101 || cp == 0x1039F ||
         cp == 0x1091F;
}

// Stands a laid-out run's characters upright for a vertical line (which is
// drawn turned a quarter clockwise): each takes an em down the line,
// centred across it, and its glyphs turn back a quarter.
void set_upright(LaidRun& out, double pen) {
  const double height = out.font.size;
  if (out.glyphs.empty() || !(height > 0)) return;
  // The clusters in order of their pen positions, each with its advance.
  std::vector<size_t> order(out.glyphs.size());
  for (size_t g = 0; g < order.size(); ++g) order[g] = g;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return out.glyphs[a].x < out.glyphs[b].x; });
  double at = pen, clusterX = out.glyphs[order[0]].x, advance = 0;
  size_t begin = 0;
  auto place = [&](size_t from, size_t to, double next) {
    // The letter and word spacing after the cluster goes on after its em.
    double gap = 0;
    for (size_t o = from; o < to; ++o) gap += out.glyphs[order[o]].gap;
    advance = next - clusterX - gap;
    // The cluster's origin as the font that shows it (a fallback's, maybe) sets it.
    const double lead = upright_lead(out.collected[out.glyphs[order[from]].run].font);
    // Its marks keep their places on the base (order[from], the leftmost).
    const double baseX = out.glyphs[order[from]].x, baseY = out.glyphs[order[from]].y;
    for (size_t o = from; o < to; ++o) {
      LaidGlyph& g = out.glyphs[order[o]];
      g.x = at + lead + (g.x - baseX);
      g.y = advance / 2 + (g.y - baseY);
    }
    at += height + (std::isfinite(gap) ? gap : 0);
  };
  for (size_t o = 1; o <= order.size(); ++o) {
    const LaidGlyph* g = o < order.size() ? &out.glyphs[order[o]] : nullptr;
    if (g && g->cluster == out.glyphs[order[begin]].cluster) continue;
    place(begin, o, g ? g->x : out.end);
    if (g) clusterX = g->x;
    begin = o;
  }
  out.end = at;
  // On top of a rotate the run's characters are given.
  out.rotate = (std::isfinite(out.rotate) ? out.rotate : 0) - 90;
}

// Where each glyph of a turned run is drawn and the point it turns about:
// the origin of its character, where the cluster's base (its leftmost
// glyph) stands, so that marks and ligature parts turn with their base and
// stay on it. An upright character of a vertical line (already turned back
// a quarter about its base) turns by the run's own rotation about where
// the pen stands: the top of its em on the middle of the line.
struct GlyphTurn {
  gfx::Point at, pivot;
};
std::vector<GlyphTurn> glyph_turns(const LaidRun& laid, bool upright) {
  std::vector<GlyphTurn> out(laid.glyphs.size());
  const double turn = upright ? (laid.rotate + 90) * M_PI / 180 : 0;
  const double cosT = std::cos(turn), sinT = std::sin(turn);
  // A character's glyphs follow one another with its cluster, as laid out.
  for (size_t begin = 0, end; begin < laid.glyphs.size(); begin = end) {
    size_t base = begin;
    for (end = begin + 1; end < laid.glyphs.size() && laid.glyphs[end].cluster == laid.glyphs[begin].cluster; ++end)
      if (laid.glyphs[end].x < laid.glyphs[base].x) base = end;
    const gfx::Point p{laid.glyphs[base].x, laid.glyphs[base].y - laid.shift};
    gfx::Point pivot = p;
    if (turn != 0) {
      const double lead = upright_lead(laid.collected[laid.glyphs[base].run].font);
      const gfx::Point pen{p.x - lead, -laid.shift}, d = p - pen;
      pivot = {pen.x + d.x * cosT - d.y * sinT, pen.y + d.x * sinT + d.y * cosT};
    }
    for (size_t i = begin; i < end; ++i) {
      const gfx::Point at{laid.glyphs[i].x, laid.glyphs[i].y - laid.shift};
      out[i] = {pivot + (at - p), pivot};
    }
  }
  return out;
}

}  // namespace

double upright_lead(const gfx::Font& font) {
  const gfx::FontMetrics m = font.metrics();
  const double height = font.size, full = m.descent - m.ascent;
  // The middle of the font's ascent-to-descent box sits at the middle of the em.
  return full > 0 ? height / 2 - (m.ascent + m.descent) / 2 : height * 0.8;
}

std::vector<DecorationRect> decoration_rects(const TextRun& run, const LaidRun& laid) {
  std::vector<DecorationRect> out;
  if (run.decoration == 0) return out;
  const gfx::FontMetrics m = laid.font.metrics();
  const double size = run.font.size;
  const double ulPos = m.underlineDeclared ? m.underlinePosition : 0.1 * size;
  const double ulThick = m.underlineDeclared ? m.underlineThickness : 0.0625 * size;
  const double soPos = m.strikeoutDeclared ? m.strikeoutPosition : 0.35 * m.ascent;
  const double soThick = m.strikeoutDeclared ? m.strikeoutThickness : 0.0625 * size;
  // Upright characters stand centred across a vertical line: their lines
  // lie where those of the line's characters on their sides do, whose
  // central baseline the line is set on.
  const double y = -laid.shift + (run.upright ? baseline_drop(kBaselineCentral, laid.font) : 0);
  auto line = [&](int32_t bit, double centre, double thickness) {
    const double t = thickness > 0 ? thickness : 1;
    out.push_back({gfx::Rect::LTRB(laid.start, centre - t / 2, laid.end, centre + t / 2), bit});
  };
  if (run.decoration & kUnderline) line(kUnderline, y + ulPos, ulThick);
  if (run.decoration & kLineThrough) line(kLineThrough, y + soPos, soThick);
  if (run.decoration & kOverline) line(kOverline, y + m.ascent, ulThick);
  return out;
}

namespace {

double anchor_start(const TextChunk& chunk, double total) {
  return chunk.anchor == 1 ? chunk.x - total / 2 : chunk.anchor == 2 ? chunk.x - total : chunk.x;
}

// Fills a run of a font with colour bitmap glyphs: each glyph that has a
// picture shows it over its box at the run's size (by the fill's opacity),
// the others draw as outlines.
void draw_bitmap_glyphs(gfx::Canvas& canvas, const gfx::GlyphRun& run, const gfx::Paint& paint) {
  gfx::GlyphRun plain = run;
  plain.glyphs.clear();
  plain.positions.clear();
  gfx::Paint picture;
  picture.setAlphaf(paint.alphaf());
  for (size_t i = 0; i < run.glyphs.size() && i < run.positions.size(); ++i) {
    BitmapGlyph bitmap;
    if (!bitmap_glyph(run.typeface.get(), run.glyphs[i], bitmap)) {
      plain.glyphs.push_back(run.glyphs[i]);
      plain.positions.push_back(run.positions[i]);
      continue;
    }
    const double sx = run.size * (run.scaleX > 0 ? run.scaleX : 1), sy = run.size;
    const gfx::Rect dst = gfx::Rect::LTRB(run.positions[i].x + bitmap.box.left * sx,
                                          run.positions[i].y + bitmap.box.top * sy,
                                          run.positions[i].x + bitmap.box.right * sx,
                                          run.positions[i].y + bitmap.box.bottom * sy);
    canvas.drawImageRect(bitmap.image, dst, gfx::SamplingOptions(gfx::FilterMode::Linear, gfx::MipmapMode::Linear),
                       &picture);
  }
  if (!plain.glyphs.empty()) canvas.drawGlyphRun(plain, paint);
}

}  // namespace

bool has_colour_glyphs(const gfx::Typeface* typeface) {
  if (!typeface) return false;
  if (has_svg_glyphs(typeface) || has_bitmap_glyphs(typeface)) return true;
  auto tables = color_tables(typeface);
  return tables && tables->hasColr;
}

void draw_blob(gfx::Canvas& canvas, const std::vector<gfx::GlyphRun>& blob, const gfx::Paint& paint,
               gfx::Point origin, bool filling, const TextRun& textRun) {
  for (const gfx::GlyphRun& src : blob) {
    gfx::GlyphRun run = src;
    for (gfx::Point& p : run.positions) p += origin;
    if (!filling && has_svg_glyphs(run.typeface.get())) {
      // A glyph with SVG content is that content: the text's stroke reaches
      // it as its context-stroke, its outline is not stroked.
      gfx::GlyphRun rest = run;
      rest.glyphs.clear();
      rest.positions.clear();
      for (size_t i = 0; i < run.glyphs.size() && i < run.positions.size(); ++i)
        if (!svg_glyph_picture(*run.typeface, run.glyphs[i])) {
          rest.glyphs.push_back(run.glyphs[i]);
          rest.positions.push_back(run.positions[i]);
        }
      if (rest.glyphs.empty()) continue;
      run = std::move(rest);
    }
    if (!filling && !textRun.dashIntervals.empty()) {
      stroke_text_path(canvas, gfx::glyphRunPath(run), paint, textRun.dashIntervals, textRun.dashPhase);
      continue;
    }
    if (filling && has_svg_glyphs(run.typeface.get())) {
      gfx::GlyphRun rest = run;
      rest.glyphs.clear();
      rest.positions.clear();
      for (size_t i = 0; i < run.glyphs.size() && i < run.positions.size(); ++i)
        if (!draw_svg_glyph(canvas, *run.typeface, run.glyphs[i], run.size, run.scaleX, run.positions[i], paint,
                            textRun.hasStroke ? &textRun.stroke : nullptr)) {
          rest.glyphs.push_back(run.glyphs[i]);
          rest.positions.push_back(run.positions[i]);
        }
      if (rest.glyphs.empty()) continue;
      run = std::move(rest);
    }
    if (filling && has_bitmap_glyphs(run.typeface.get())) {
      draw_bitmap_glyphs(canvas, run, paint);
      continue;
    }
    auto tables = filling ? color_tables(run.typeface.get()) : nullptr;
    if (!tables || !tables->hasColr) {
      canvas.drawGlyphRun(run, paint);
      continue;
    }
    gfx::GlyphRun plain = run;
    plain.glyphs.clear();
    plain.positions.clear();
    for (size_t i = 0; i < run.glyphs.size() && i < run.positions.size(); ++i) {
      if (draw_colr_v1_glyph(canvas, *run.typeface, run.glyphs[i], run.size, run.scaleX, run.positions[i], paint))
        continue;
      std::vector<ColorLayer> layers = run.glyphs[i] <= 0xFFFF
                                           ? color_layers(*tables, static_cast<uint16_t>(run.glyphs[i]))
                                           : std::vector<ColorLayer>();
      if (layers.empty()) {
        plain.glyphs.push_back(run.glyphs[i]);
        plain.positions.push_back(run.positions[i]);
        continue;
      }
      for (const ColorLayer& layer : layers) {
        gfx::Path path;
        if (!run.typeface->glyphPath(layer.glyph, run.size, &path) || path.isEmpty()) continue;
        path.offset(run.positions[i].x, run.positions[i].y);
        gfx::Paint p = paint;
        if (!layer.ownColor) {
          p.setShader(nullptr);
          p.setColor4f({layer.red / 255.f, layer.green / 255.f, layer.blue / 255.f,
                        layer.alpha / 255.f * paint.alphaf()});
        }
        canvas.drawPath(path, p);
      }
    }
    if (!plain.glyphs.empty()) canvas.drawGlyphRun(plain, paint);
  }
}

namespace {

}  // namespace

gfx::Paint in_turned_space(const gfx::Paint& paint, const gfx::Matrix& m) {
  if (!paint.shader()) return paint;
  gfx::Matrix inv, local = paint.shader()->localMatrix(), localInv;
  if (!m.invert(&inv) || !local.invert(&localInv)) return paint;
  gfx::Paint out = paint;
  out.setShader(paint.shader()->makeWithLocalMatrix(localInv * inv * local));
  return out;
}

void draw_decoration(gfx::Canvas& canvas, const TextRun& run, const DecorationRect& line, gfx::Point origin,
                     const gfx::Matrix& turn) {
  const gfx::Rect rect = line.rect.offset(origin.x, origin.y);
  if (!run.decorationPaints) {
    gfx::Paint p(run.hasFill     ? run.fill.color4f()
                 : run.hasStroke ? run.stroke.color4f()
                                 : gfx::Color4f{0, 0, 0, 1});
    p.setAntiAlias(true);
    canvas.drawRect(rect, p);
    return;
  }
  const int index = line.bit == kUnderline ? 0 : line.bit == kOverline ? 1 : 2;
  const DecorationPaint& dp = (*run.decorationPaints)[static_cast<size_t>(index)];
  if (dp.hasFill) canvas.drawRect(rect, in_turned_space(dp.fill, turn));
  if (dp.hasStroke) {
    gfx::Path path;
    path.addRect(rect);
    stroke_text_path(canvas, path, in_turned_space(dp.stroke, turn), dp.dashIntervals, dp.dashPhase);
  }
}



double baseline_drop(int32_t baseline, const gfx::Font& font) {
  // The font's BASE table first.
  const char* tag = baseline == kBaselineIdeographic    ? "ideo"
                    : baseline == kBaselineHanging      ? "hang"
                    : baseline == kBaselineMathematical ? "math"
                                                        : nullptr;
  double height = 0;
  if (tag && font_base_baseline(font, tag, height)) return height;
  double top = 0;
  if (baseline == kBaselineCentral && font_base_baseline(font, "ideo", height) &&
      font_base_baseline(font, "idtp", top))
    return (height + top) / 2;
  // Else the metrics, which are y-down: the ascent is negative.
  const gfx::FontMetrics m = font.metrics();
  const double ascent = -m.ascent, descent = -m.descent;
  switch (baseline) {
    case kBaselineIdeographic:
    case kBaselineTextAfterEdge: return descent;
    case kBaselineMiddle: return m.xHeight / 2;
    case kBaselineCentral: return (ascent + descent) / 2;
    case kBaselineMathematical: return ascent / 2;
    case kBaselineHanging: return ascent * 0.8;
    case kBaselineTextBeforeEdge: return ascent;
    default: return 0;
  }
}

double baseline_shift(const TextRun& run, const gfx::Font& font) {
  const double drop = run.baseline ? baseline_drop(run.baseline, font) : 0;
  const gfx::FontMetrics m = run.baselineShiftKind == 1 || run.baselineShiftKind == 2 ? font.metrics()
                                                                                       : gfx::FontMetrics();
  double script = 0;
  switch (run.baselineShiftKind) {
    case 1: return (font_script_offset(font, true, script) ? script : (m.descent - m.ascent) / 2) - drop;
    case 2: return -(font_script_offset(font, false, script) ? script : (m.descent - m.ascent) / 2) - drop;
    case 3: return run.baselineShift - drop;
    default: return -drop;
  }
}

void stroke_text_path(gfx::Canvas& canvas, const gfx::Path& path, const gfx::Paint& stroke,
                      const std::vector<double>& dashIntervals, double dashPhase) {
  if (!dashIntervals.empty()) {
    if (auto dash = gfx::makeDashPathEffect(dashIntervals, dashPhase)) {
      gfx::Path dashed;
      gfx::StrokeRec rec = gfx::StrokeRec::Stroke(stroke.strokeStyle());
      if (dash->filterPath(path, &dashed, &rec)) {
        canvas.drawPath(dashed, stroke);
        return;
      }
    }
  }
  canvas.drawPath(path, stroke);
}

void chunk_scales(const TextChunk& chunk, double& h, double& v) {
  h = v = 1;
  if (chunk.runs.empty()) return;
  const TextFont& f = chunk.runs.front().font;
  if (f.hScale > 0 && std::isfinite(f.hScale)) h = f.hScale;
  if (f.vScale > 0 && std::isfinite(f.vScale)) v = f.vScale;
}

std::vector<std::string> chunk_texts(const TextChunk& chunk) {
  std::vector<std::string> texts;
  texts.reserve(chunk.runs.size());
  bool prevSpace = chunk.afterSpace;
  for (const TextRun& r : chunk.runs) {
    texts.push_back(normalize_white_space(r.text, r.preserveSpace, prevSpace));
    // Hidden characters part the white space on either side of them.
    if (r.hidden) prevSpace = false;
  }
  return texts;
}

LaidRun layout_run(TextEngine& engine, const TextRun& run, const std::string& normalized, double pen) {
  LaidRun out;
  pen += run.dx;
  out.start = out.end = pen;
  out.rotate = run.rotate;
  if (normalized.empty() || run.hidden) return out;
  std::string text = normalized;
  out.visible = true;
  apply_text_transform(text, run.textTransform);
  // All small capitals: the capitals, set small, first become small letters.
  if (run.smallCaps && run.allSmallCaps) apply_text_transform(text, 2);
  out.font = engine.make_font(run.font);
  // Small capitals: the font's own where it has them (OpenType smcp),
  // otherwise capitals set smaller in place of the small letters.
  const bool ownSmallCaps =
      run.smallCaps && out.font.typeface && Shaper::has_substitution(*out.font.typeface, "smcp");
  gfx::Font smallFont;
  if (run.smallCaps && !ownSmallCaps) {
    TextFont sf = run.font;
    sf.size *= kSmallCapsScale;
    smallFont = engine.make_font(sf);
  }
  const std::vector<Piece> pieces = cut_pieces(text, run.smallCaps && !ownSmallCaps);
  CollectRunHandler handler;
  handler.pen = {pen, 0};
  std::vector<size_t> pieceOf;  // piece index of every collected run
  // Where each piece starts in the text: a glyph's cluster is told as a
  // byte offset of the whole text, so that characters of two pieces stay
  // apart (the pieces keep the text's bytes one for one).
  std::vector<uint32_t> pieceStart;
  uint32_t pieceAt = 0;
  for (size_t p = 0; p < pieces.size(); ++p) {
    const Piece& piece = pieces[p];
    pieceStart.push_back(pieceAt);
    pieceAt += static_cast<uint32_t>(piece.text.size());
    engine.shape(piece.text.data(), piece.text.size(), piece.small ? smallFont : out.font, handler, run.font.kern,
                 run.upright, ownSmallCaps, run.letterSpacing != 0, run.fontFeatures);
    pieceOf.resize(handler.runs.size(), p);
  }
  out.shift = baseline_shift(run, out.font) - run.yOffset;
  double extra = 0;
  bool prevClusterSpace = false;
  bool prevCursive = false;
  bool first = true;
  size_t lastPiece = 0;
  uint32_t lastCluster = 0;
  for (size_t r = 0; r < handler.runs.size(); ++r) {
    const std::string& pieceText = pieces[pieceOf[r]].text;
    for (const CollectedGlyph& g : handler.runs[r].glyphs) {
      // Glyphs of one character (ligature parts, marks) share a cluster; a
      // cluster never spans two pieces.
      const bool continues = !first && pieceOf[r] == lastPiece && g.cluster == lastCluster;
      // The spacing after a letter of a cursive script is left out.
      const bool cursive = run.letterSpacing != 0 && is_cursive(code_point_at(pieceText, g.cluster));
      if (!first && !continues) {
        const double gap = (prevCursive ? 0 : run.letterSpacing) + (prevClusterSpace ? run.wordSpacing : 0);
        extra += gap;
        out.glyphs.back().gap = gap;
      }
      out.glyphs.push_back(
          {g.glyph, g.position.x + extra, g.position.y, static_cast<uint32_t>(r), pieceStart[pieceOf[r]] + g.cluster});
      if (!continues) {
        prevClusterSpace = run.wordSpacing != 0 && is_word_separator(code_point_at(pieceText, g.cluster));
        prevCursive = cursive;
      }
      first = false;
      lastPiece = pieceOf[r];
      lastCluster = g.cluster;
    }
  }
  out.trailing = prevCursive ? 0 : run.letterSpacing;
  if (!out.glyphs.empty()) out.glyphs.back().gap = out.trailing + (prevClusterSpace ? run.wordSpacing : 0);
  out.end = handler.pen.x + extra + out.trailing + (prevClusterSpace ? run.wordSpacing : 0);
  out.collected = std::move(handler.runs);
  if (run.upright) set_upright(out, out.start);
  return out;
}

bool shapes_alike(const TextRun& a, const TextRun& b) {
  const TextFont &f = a.font, &g = b.font;
  return a.smallCaps == b.smallCaps && a.allSmallCaps == b.allSmallCaps && a.fontFeatures == b.fontFeatures &&
         f.familyList == g.familyList &&
         f.size == g.size &&
         f.cssWeight == g.cssWeight && f.slant == g.slant && f.width == g.width && f.stretchPct == g.stretchPct &&
         f.axes == g.axes && f.kern == g.kern && f.hScale == g.hScale && f.vScale == g.vScale &&
         a.textTransform == b.textTransform && a.baselineShiftKind == b.baselineShiftKind && a.baseline == b.baseline &&
         a.upright == b.upright && !a.hidden && !b.hidden &&
         a.baselineShift == b.baselineShift && a.letterSpacing == b.letterSpacing && a.wordSpacing == b.wordSpacing;
}

namespace {

// The runs [begin, end) of a chunk that shape as one text: from begin, the
// runs that shape like its first run with characters (runs without
// characters go along).
size_t joint_end(const TextChunk& chunk, const std::vector<std::string>& texts, size_t begin) {
  size_t lead = begin;
  while (lead < texts.size() && texts[lead].empty()) ++lead;
  if (lead >= texts.size()) return texts.size();
  size_t end = lead + 1;
  while (end < texts.size() && !chunk.runs[end].absolute && !std::isfinite(chunk.runs[end].startAt) &&
         (texts[end].empty() || shapes_alike(chunk.runs[lead], chunk.runs[end])))
    ++end;
  return end;
}

}  // namespace

bool has_joint_runs(const TextChunk& chunk, const std::vector<std::string>& texts) {
  for (size_t i = 0; i < texts.size();) {
    const size_t end = joint_end(chunk, texts, i);
    int withText = 0;
    for (size_t k = i; k < end; ++k) withText += !texts[k].empty();
    if (withText > 1) return true;
    i = end;
  }
  return false;
}

std::vector<LaidRun> layout_chunk(TextEngine& engine, const TextChunk& chunk, const std::vector<std::string>& texts,
                                  double pen, bool spacingAtEnd) {
  const size_t n = std::min(chunk.runs.size(), texts.size());
  std::vector<LaidRun> out(n);
  for (size_t i = 0; i < n;) {
    const size_t end = joint_end(chunk, texts, i);
    if (std::isfinite(chunk.runs[i].startAt)) pen = chunk.runs[i].startAt;
    std::vector<size_t> members;
    for (size_t k = i; k < end; ++k)
      if (!texts[k].empty()) members.push_back(k);
    if (members.size() <= 1) {
      for (size_t k = i; k < end; ++k) {
        out[k] = layout_run(engine, chunk.runs[k], texts[k], pen);
        pen = out[k].end;
      }
      i = end;
      continue;
    }
    // One text for the group; every character's byte offset tells its run.
    std::string joint;
    std::vector<size_t> starts;
    for (size_t k : members) {
      starts.push_back(joint.size());
      joint += texts[k];
    }
    const double groupStart = pen;
    // The group is shaped unpositioned; each run's dx, offset and rotation
    // then move its own glyphs (a dx moves everything after it as well).
    TextRun lead = chunk.runs[members.front()];
    lead.dx = lead.yOffset = lead.rotate = 0;
    LaidRun all = layout_run(engine, lead, joint, pen);
    std::vector<double> moved(end - i, 0);
    for (size_t k = i; k < end; ++k) moved[k - i] = chunk.runs[k].dx + (k > i ? moved[k - i - 1] : 0);
    auto member_of = [&](uint32_t cluster) {
      size_t m = std::upper_bound(starts.begin(), starts.end(), size_t(cluster)) - starts.begin();
      return m == 0 ? 0 : m - 1;
    };
    // Each glyph reaches to the next glyph of the line.
    std::vector<size_t> order(all.glyphs.size());
    for (size_t g = 0; g < order.size(); ++g) order[g] = g;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return all.glyphs[a].x < all.glyphs[b].x; });
    std::vector<double> left(members.size(), 0), right(members.size(), 0);
    std::vector<bool> seen(members.size(), false);
    for (size_t o = 0; o < order.size(); ++o) {
      const LaidGlyph& g = all.glyphs[order[o]];
      const size_t m = member_of(g.cluster);
      const double next = o + 1 < order.size() ? all.glyphs[order[o + 1]].x : all.end;
      left[m] = seen[m] ? std::min(left[m], g.x) : g.x;
      right[m] = seen[m] ? std::max(right[m], next) : next;
      seen[m] = true;
    }
    std::vector<CollectedRun> fonts;
    for (const CollectedRun& c : all.collected) fonts.push_back({c.font, {}});
    double last = groupStart;
    size_t mi = 0;
    for (size_t k = i; k < end; ++k) {
      LaidRun& r = out[k];
      const double dx = moved[k - i];
      // Its own rotation, on top of the quarter turn back of upright characters.
      r.rotate = (std::isfinite(chunk.runs[k].rotate) ? chunk.runs[k].rotate : 0) + all.rotate;
      if (texts[k].empty()) {
        r.start = r.end = last + chunk.runs[k].dx;
        last = r.end;
        continue;
      }
      const size_t m = mi++;
      r.visible = true;
      r.font = all.font;
      r.collected = fonts;
      r.shift = all.shift - chunk.runs[k].yOffset;
      r.start = seen[m] ? left[m] + dx : last;
      r.end = seen[m] ? right[m] + dx : last;
      if (m + 1 == members.size()) r.trailing = all.trailing;
      last = r.end;
    }
    for (LaidGlyph g : all.glyphs) {
      const size_t m = member_of(g.cluster);
      g.cluster -= static_cast<uint32_t>(starts[m]);
      g.x += moved[members[m] - i];
      out[members[m]].glyphs.push_back(g);
    }
    pen = all.end + moved.back();
    i = end;
  }
  // Letter spacing goes between characters: none after the chunk's last
  // character, so that the chunk's length (what text-anchor and textLength
  // measure) ends with that character's advance.
  for (size_t k = spacingAtEnd ? 0 : out.size(); k-- > 0;) {
    if (!out[k].visible || out[k].glyphs.empty()) continue;
    const double t = out[k].trailing;
    if (t != 0 && std::isfinite(t)) {
      for (size_t j = k; j < out.size(); ++j) {
        out[j].end -= t;
        if (j > k) out[j].start -= t;
      }
      out[k].trailing = 0;
    }
    break;
  }
  fit_length_groups(chunk, out);
  return out;
}

namespace {

// One textLength of a run: its group, the length and whether the glyphs stretch.
struct LengthFit {
  int32_t group = 0;
  double length = 0;
  bool glyphs = false;
};

// The textLengths a run is fitted by, innermost first.
std::vector<LengthFit> length_fits(const TextRun& run) {
  std::vector<LengthFit> out;
  if (run.lengthGroup == 0) return out;
  out.push_back({run.lengthGroup, run.textLength, run.lengthGlyphs});
  for (const TextRun::OuterLength& o : run.outerLengths) out.push_back({o.group, o.length, o.glyphs});
  return out;
}

// Fits the runs [a, b] of one length group to its length. inner[r] is the
// group inside it that run r belongs to (0: the run is the group's own):
// each such group moves as one character, already fitted.
void fit_text_length(const LengthFit& fit, std::vector<LaidRun>& out, size_t a, size_t b,
                     const std::vector<int32_t>& inner) {
  // The group's extent on the line: its runs stand in visual order, which
  // right-to-left text reverses.
  double start = out[a].start, stop = out[b].end;
  for (size_t r = a; r <= b; ++r) {
    start = std::min(start, out[r].start);
    stop = std::max(stop, out[r].end);
  }
  const double natural = stop - start;
  const double want = fit.length;
  if (!(want >= 0) || !std::isfinite(want)) return;
  const double diff = want - natural;
  if (fit.glyphs) {
    if (!(natural > 0)) return;
    const double k = want / natural;
    for (size_t r = a; r <= b; ++r) {
      for (LaidGlyph& g : out[r].glyphs) {
        g.x = start + (g.x - start) * k;
        g.gap *= k;
      }
      out[r].start = start + (out[r].start - start) * k;
      out[r].end = start + (out[r].end - start) * k;
      out[r].scaleX *= k;
    }
  } else {
    // The characters (and inner groups), left to right, each moved by the
    // share of the difference of the gaps before it.
    using Unit = std::pair<size_t, uint32_t>;  // (run, cluster), or (no run, inner group)
    constexpr size_t kGroup = static_cast<size_t>(-1);
    auto unit_of = [&](size_t r, const LaidGlyph& g) {
      return inner[r] ? Unit{kGroup, static_cast<uint32_t>(inner[r])} : Unit{r, g.cluster};
    };
    struct Key {
      double x;
      Unit unit;
    };
    std::vector<Key> keys;
    for (size_t r = a; r <= b; ++r)
      for (const LaidGlyph& g : out[r].glyphs) keys.push_back({g.x, unit_of(r, g)});
    std::sort(keys.begin(), keys.end(), [](const Key& p, const Key& q) { return p.x < q.x; });
    std::vector<Unit> order;
    for (const Key& k : keys)
      if (std::find(order.begin(), order.end(), k.unit) == order.end()) order.push_back(k.unit);
    if (order.size() < 2) return;
    const double per = diff / double(order.size() - 1);
    // A run's start moves with its leftmost character, its end with its
    // rightmost; the group's right edge comes to its length.
    for (size_t r = a; r <= b; ++r) {
      if (out[r].glyphs.empty()) continue;
      double first = std::numeric_limits<double>::infinity(), last = 0;
      for (LaidGlyph& g : out[r].glyphs) {
        const size_t rank = std::find(order.begin(), order.end(), unit_of(r, g)) - order.begin();
        g.x += double(rank) * per;
        first = std::min(first, double(rank) * per);
        last = std::max(last, double(rank) * per);
      }
      if (out[r].end >= stop) out[r].end = start + want;
      else out[r].end += last;
      if (out[r].start > start) out[r].start += first;
    }
  }
  // What follows moves with the group's end.
  for (size_t r = b + 1; r < out.size(); ++r) {
    for (LaidGlyph& g : out[r].glyphs) g.x += diff;
    out[r].start += diff;
    out[r].end += diff;
  }
}

}  // namespace

void fit_length_groups(const TextChunk& chunk, std::vector<LaidRun>& out) {
  const size_t n = std::min(out.size(), chunk.runs.size());
  std::vector<std::vector<LengthFit>> fits(n);
  std::vector<int32_t> groups;
  for (size_t r = 0; r < n; ++r) {
    fits[r] = length_fits(chunk.runs[r]);
    for (const LengthFit& f : fits[r]) groups.push_back(f.group);
  }
  // An element's group is numbered after those of the spans inside it:
  // in order of number, inner groups are fitted before the ones around them.
  std::sort(groups.begin(), groups.end());
  groups.erase(std::unique(groups.begin(), groups.end()), groups.end());
  for (int32_t group : groups) {
    std::vector<int32_t> inner(n, 0);
    const LengthFit* fit = nullptr;
    for (size_t a = 0; a < n;) {
      auto in_group = [&](size_t r) {
        for (size_t i = 0; i < fits[r].size(); ++i)
          if (fits[r][i].group == group) {
            inner[r] = i > 0 ? fits[r][i - 1].group : 0;
            fit = &fits[r][i];
            return true;
          }
        return false;
      };
      if (!in_group(a)) {
        ++a;
        continue;
      }
      size_t b = a;
      while (b + 1 < n && in_group(b + 1)) ++b;
      fit_text_length(*fit, out, a, b, inner);
      a = b + 1;
    }
  }
}

gfx::Matrix chunk_scale_matrix(const TextChunk& chunk, double h, double v) {
  return gfx::Matrix::Translate(chunk.x, chunk.y) * gfx::Matrix::Scale(h, v) *
         gfx::Matrix::Translate(-chunk.x, -chunk.y);
}

PathData path_data_from_skpath(const gfx::Path& path) { return path_data_from_skpath(path, gfx::Matrix()); }

PathData path_data_from_skpath(const gfx::Path& path, const gfx::Matrix& m) {
  return from_skpath(path, m, false);
}

int TextEngine::draw_chunks(gfx::Canvas* canvas, const std::vector<TextChunk>& chunks, bool paintTwice) {
  if (!usable() || !canvas || chunks.empty()) return 0;
  int drawn = 0;
  for (const TextChunk& chunk : chunks) {
    const int saveCount = canvas->getSaveCount();
    // How the canvas is turned from the text's space, which the paints keep
    // (a stretch of the line stretches them as a transform would).
    gfx::Matrix chunkTurn;
    if (chunk.vertical) {
      canvas->save();
      chunkTurn = gfx::Matrix::RotateDeg(90, {chunk.x, chunk.y});
      canvas->concat(chunkTurn);
    }
    double h, v;
    chunk_scales(chunk, h, v);
    if (h != 1 || v != 1) {
      canvas->save();
      canvas->concat(chunk_scale_matrix(chunk, h, v));
    }
    bool simple = true;
    for (const TextRun& r : chunk.runs)
      if (r.decoration || r.textTransform || r.smallCaps || !r.fontFeatures.empty() || r.baselineShiftKind ||
          r.letterSpacing != 0 ||
          r.wordSpacing != 0 || r.dx != 0 || r.yOffset != 0 || r.rotate != 0 || r.baseline || r.lengthGroup ||
          r.hidden || chunk.vertical)
        simple = false;
    struct RunDraw {
      const TextRun* run;
      std::vector<gfx::GlyphRun> blob;
      std::vector<DecorationRect> decorations;
      double rotate = 0;
      std::vector<std::vector<gfx::Point>> pivots;  // per blob glyph, where a turned glyph turns
    };
    std::vector<RunDraw> draws;
    double total = 0;
    const std::vector<std::string> texts = chunk_texts(chunk);
    if (simple && has_joint_runs(chunk, texts)) simple = false;
    if (simple) {
      gfx::Point pen;
      for (size_t ri = 0; ri < chunk.runs.size(); ++ri) {
        const TextRun& r = chunk.runs[ri];
        const std::string& text = texts[ri];
        if (text.empty()) continue;
        const gfx::Font font = make_font(r.font);
        RunDraw d{&r, {}, {}, 0, {}};
        if (auto cached = shape_cached(font, text, r.font.kern)) {
          for (const CapturedRun& cr : cached->runs) {
            gfx::GlyphRun g;
            g.typeface = cr.font.typeface;
            g.size = cr.font.size;
            g.glyphs.assign(cr.glyphs.begin(), cr.glyphs.end());
            g.positions.reserve(cr.positions.size());
            for (const gfx::Point& p : cr.positions) g.positions.push_back(p + pen);
            d.blob.push_back(std::move(g));
          }
          pen += cached->advance;
        } else {
          BaselineRunHandler bh;
          bh.pen = pen;
          shape(text.data(), text.size(), font, bh, r.font.kern);
          d.blob = std::move(bh.blob);
          pen = bh.pen;
        }
        draws.push_back(std::move(d));
      }
      total = pen.x;
    } else {
      double pen = 0;
      std::vector<LaidRun> lines = layout_chunk(*this, chunk, texts, 0);
      for (size_t ri = 0; ri < lines.size(); ++ri) {
        const TextRun& r = chunk.runs[ri];
        LaidRun& laid = lines[ri];
        pen = std::max(pen, laid.end);
        if (!laid.visible) continue;
        RunDraw d{&r, {}, decoration_rects(r, laid), laid.rotate, {}};
        for (size_t c = 0; c < laid.collected.size(); ++c) {
          gfx::GlyphRun g;
          g.typeface = laid.collected[c].font.typeface;
          g.size = laid.collected[c].font.size;
          g.scaleX = laid.scaleX;
          d.blob.push_back(std::move(g));
        }
        const std::vector<GlyphTurn> turns =
            laid.rotate != 0 || r.upright ? glyph_turns(laid, r.upright) : std::vector<GlyphTurn>{};
        if (!turns.empty()) d.pivots.resize(d.blob.size());
        for (size_t gi = 0; gi < laid.glyphs.size(); ++gi) {
          const LaidGlyph& lg = laid.glyphs[gi];
          d.blob[lg.run].glyphs.push_back(lg.glyph);
          d.blob[lg.run].positions.push_back(turns.empty() ? gfx::Point{lg.x, lg.y - laid.shift} : turns[gi].at);
          if (!turns.empty()) d.pivots[lg.run].push_back(turns[gi].pivot);
        }
        draws.push_back(std::move(d));
      }
      total = pen;
    }
    const gfx::Point origin{anchor_start(chunk, total), chunk.y};
    for (const RunDraw& d : draws) {
      bool any = false;
      for (const gfx::GlyphRun& g : d.blob) any = any || !g.glyphs.empty();
      if (!any) continue;
      const TextRun& r = *d.run;
      if (d.rotate != 0) {
        // Each character turns about its own origin (its marks with it): one
        // glyph at a time.
        for (size_t b = 0; b < d.blob.size(); ++b) {
          const gfx::GlyphRun& g = d.blob[b];
          for (size_t i = 0; i < g.glyphs.size() && i < g.positions.size(); ++i) {
            const gfx::Point pivot = b < d.pivots.size() && i < d.pivots[b].size() ? d.pivots[b][i] : g.positions[i];
            gfx::GlyphRun one = g;
            one.glyphs.assign(1, g.glyphs[i]);
            one.positions.assign(1, g.positions[i] - pivot);
            const std::vector<gfx::GlyphRun> single{std::move(one)};
            const gfx::Matrix turn =
                gfx::Matrix::Translate(origin.x + pivot.x, origin.y + pivot.y) * gfx::Matrix::RotateDeg(d.rotate);
            const gfx::Matrix whole = chunkTurn * turn;
            const gfx::Paint fill = in_turned_space(r.fill, whole), stroke = in_turned_space(r.stroke, whole);
            canvas->save();
            canvas->concat(turn);
            for (int pass = 0; pass < (paintTwice ? 2 : 1); ++pass) {
              if (r.hasStroke && r.strokeFirst) draw_blob(*canvas, single, stroke, {0, 0}, false, r);
              if (r.hasFill) draw_blob(*canvas, single, fill, {0, 0}, true, r);
              if (r.hasStroke && !r.strokeFirst) draw_blob(*canvas, single, stroke, {0, 0}, false, r);
            }
            canvas->restore();
          }
        }
      } else {
        const gfx::Paint fill = in_turned_space(r.fill, chunkTurn), stroke = in_turned_space(r.stroke, chunkTurn);
        for (int pass = 0; pass < (paintTwice ? 2 : 1); ++pass) {
          if (r.hasStroke && r.strokeFirst) draw_blob(*canvas, d.blob, stroke, origin, false, r);
          if (r.hasFill) draw_blob(*canvas, d.blob, fill, origin, true, r);
          if (r.hasStroke && !r.strokeFirst) draw_blob(*canvas, d.blob, stroke, origin, false, r);
        }
      }
      for (const DecorationRect& line : d.decorations) draw_decoration(*canvas, r, line, origin, chunkTurn);
      ++drawn;
    }
    canvas->restoreToCount(saveCount);
  }
  return drawn;
}

std::vector<TextOutlinePiece> TextEngine::outline_chunks(const std::vector<TextChunk>& chunks) {
  std::vector<TextOutlinePiece> out;
  for_each_outline_piece(*this, chunks, [&](TextOutlinePiece&& piece) { out.push_back(std::move(piece)); });
  return out;
}

void for_each_outline_piece(TextEngine& engine, const std::vector<TextChunk>& chunks,
                            const std::function<void(TextOutlinePiece&&)>& sink) {
  if (!engine.usable()) return;
  for (size_t ci = 0; ci < chunks.size(); ++ci) {
    const TextChunk& chunk = chunks[ci];
    // Glyphs are kept as em outlines with their place; each becomes path data
    // once the chunk's start is known, in one pass through its final matrix.
    struct Outline {
      std::shared_ptr<const gfx::Path> em;
      double size, x, y, rotate, scaleX;
      std::string fill, opacity;
      gfx::Point pivot;  // where a turned glyph turns
    };
    struct RunOutlines {
      int32_t index;
      std::vector<Outline> glyphs;
      std::vector<DecorationRect> decorations;
    };
    std::vector<RunOutlines> runs;
    const std::vector<std::string> texts = chunk_texts(chunk);
    double pen = 0;
    std::vector<LaidRun> lines = layout_chunk(engine, chunk, texts, 0);
    for (size_t ri = 0; ri < lines.size(); ++ri) {
      const TextRun& r = chunk.runs[ri];
      LaidRun& laid = lines[ri];
      pen = std::max(pen, laid.end);
      if (!laid.visible) continue;
      RunOutlines ro{static_cast<int32_t>(ri), {}, decoration_rects(r, laid)};
      ro.glyphs.reserve(laid.glyphs.size());
      const std::vector<GlyphTurn> turns =
          laid.rotate != 0 || r.upright ? glyph_turns(laid, r.upright) : std::vector<GlyphTurn>{};
      for (size_t gi = 0; gi < laid.glyphs.size(); ++gi) {
        const LaidGlyph& lg = laid.glyphs[gi];
        const gfx::Font& font = laid.collected[lg.run].font;
        if (!font.typeface) continue;
        const gfx::Point at = turns.empty() ? gfx::Point{lg.x, lg.y - laid.shift} : turns[gi].at;
        const double gx = at.x, gy = at.y;
        const gfx::Point pivot = turns.empty() ? at : turns[gi].pivot;
        auto em = font.typeface->glyphOutline(lg.glyph);
        if (em && !em->isEmpty()) {
          ro.glyphs.push_back({std::move(em), font.size, gx, gy, laid.rotate, laid.scaleX, {}, {}, pivot});
          continue;
        }
        auto tables = color_tables(font.typeface.get());
        for (const ColorLayer& layer : color_layers(*tables, lg.glyph)) {
          auto layerEm = font.typeface->glyphOutline(layer.glyph);
          if (layerEm && !layerEm->isEmpty())
            ro.glyphs.push_back(
                {std::move(layerEm), font.size, gx, gy, laid.rotate, laid.scaleX, layer_fill(layer), layer_opacity(layer), pivot});
        }
      }
      if (!ro.glyphs.empty() || r.decoration) runs.push_back(std::move(ro));
    }
    double h, v;
    chunk_scales(chunk, h, v);
    gfx::Matrix m = gfx::Matrix::Translate(anchor_start(chunk, pen), chunk.y);
    if (h != 1 || v != 1) m = chunk_scale_matrix(chunk, h, v) * m;
    if (chunk.vertical) m = gfx::Matrix::RotateDeg(90, {chunk.x, chunk.y}) * m;
    for (RunOutlines& ro : runs) {
      auto emit = [&](const gfx::Path& p, const gfx::Matrix& at, std::string fill, std::string opacity) {
        PathData d = path_data_from_skpath(p, at);
        if (!d.cmds.empty())
          sink({static_cast<int32_t>(ci), ro.index, std::move(d), std::move(fill), std::move(opacity)});
      };
      for (Outline& o : ro.glyphs) {
        gfx::Matrix at = gfx::Matrix::Translate(o.x, o.y);
        if (o.rotate != 0)
          at = gfx::Matrix::Translate(o.pivot.x, o.pivot.y) * gfx::Matrix::RotateDeg(o.rotate) *
               gfx::Matrix::Translate(o.x - o.pivot.x, o.y - o.pivot.y);
        emit(*o.em, m * at * gfx::Matrix::Scale(o.size * o.scaleX, o.size), std::move(o.fill), std::move(o.opacity));
      }
      for (const DecorationRect& line : ro.decorations) {
        gfx::Path p;
        p.addRect(line.rect);
        emit(p, m, {}, {});
      }
    }
  }
}

}  // namespace svgscene
