// The text runs of the renderer: chunk collection, span paints, the shared
// engines and the outline pieces of a text element.
#include "scene/render/text_runs.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <mutex>

#include <unicode/uchar.h>

#include "gfx/path_effects.h"
#include "scene/geometry/element_geometry.h"
#include "scene/geometry/path_measure.h"
#include "scene/geometry/path_data.h"
#include "scene/render/context.h"
#include "scene/text/run_layout.h"
#include "scene/text/text_layout.h"
#include "scene/text/shaper.h"
#include "scene/text/text_path.h"

namespace svgscene {

namespace {

uint32_t with_opacity(uint32_t argb, double opacity) {
  const double a = std::clamp(opacity, 0.0, 1.0) * double(argb >> 24);
  return (argb & 0x00FFFFFFu) | (static_cast<uint32_t>(std::lround(a)) << 24);
}

// The fill or stroke paint of a span; false when it paints nothing.
// A gradient a context paint names is laid out on the element it came from.
bool span_paint(Ctx& ctx, gfx::Paint& p, const std::string& ref, uint32_t color, bool hasFallback, double opacity,
                const PaintSpace* space) {
  p.setAntiAlias(ctx.quality != 0);
  if (!ref.empty()) {
    gfx::ShaderRef sh;
    if (!space) {
      sh = text_gradient_shader(ctx, ref);
    } else if (const Node* target = lookup_id(ctx, ref);
               target && (target->tag == kTagLinearGradient || target->tag == kTagRadialGradient)) {
      sh = in_current_space(*ctx.canvas, make_gradient_shader(ctx, *target, space->bbox, 1), space->ctm);
    } else if (target && target->tag == kTagPattern) {
      sh = in_current_space(*ctx.canvas, make_pattern_shader(ctx, *target, space->bbox), space->ctm);
    } else {
      ctx.result->add_unsupported("text-gradient");
    }
    if (sh) {
      p.setColor(0xFF000000u);
      p.setShader(std::move(sh));
      p.setAlphaf(opacity);
      ++ctx.result->gradientPaints;
      return true;
    }
    // A server that cannot paint gives the colour written after it, or
    // nothing.
    if (!hasFallback) return false;
  }
  p.setColor(with_opacity(color, opacity));
  apply_recolor(ctx, p);
  return true;
}

// The two styles paint alike.
bool same_paints(const Style& a, const Style& b) {
  return a.fillNone == b.fillNone && a.fillColor == b.fillColor && a.fillRef == b.fillRef &&
         a.fillContext == b.fillContext && a.strokeContext == b.strokeContext &&
         a.fillOpacity == b.fillOpacity && a.strokeNone == b.strokeNone && a.strokeColor == b.strokeColor &&
         a.strokeRef == b.strokeRef && a.strokeOpacity == b.strokeOpacity && a.strokeWidth == b.strokeWidth &&
         a.lineCap == b.lineCap && a.lineJoin == b.lineJoin && a.miterClip == b.miterClip && a.miterLimit == b.miterLimit &&
         a.dashArray == b.dashArray && a.dashOffset == b.dashOffset;
}

// The fill and the stroke a style paints text (and its decorations) with.
DecorationPaint span_paints(Ctx& ctx, const Style& style) {
  // "context-fill" and "context-stroke" take the paints they name here.
  Style taken;
  const bool context = style.fillContext || style.strokeContext;
  if (context) {
    taken = style;
    take_context_paints(ctx, taken);
  }
  const Style& s = context ? taken : style;
  DecorationPaint out;
  if (!s.fillNone) out.hasFill = span_paint(ctx, out.fill, s.fillRef, s.fillColor, s.fillFallback, s.fillOpacity, s.fillSpace.get());
  if (!s.strokeNone && s.strokeWidth > 0) {
    const double k = ctx.textStrokeScale;
    gfx::Paint& p = out.stroke;
    p.setStroke(true);
    p.setStrokeWidth(s.strokeWidth * k);
    p.setStrokeCap(s.lineCap == 1 ? gfx::StrokeCap::Round : s.lineCap == 2 ? gfx::StrokeCap::Square
                                                                             : gfx::StrokeCap::Butt);
    p.setStrokeJoin(stroke_join(s));
    p.setStrokeMiter(s.miterLimit);
    out.hasStroke = span_paint(ctx, p, s.strokeRef, s.strokeColor, s.strokeFallback, s.strokeOpacity, s.strokeSpace.get());
    for (float d : s.dashArray) out.dashIntervals.push_back(d * k);
    out.dashPhase = s.dashOffset * k;
  }
  return out;
}

// Starts a chunk at x, y and makes it the current one.
void open_chunk(std::vector<TextChunk>& chunks, int& index, double x, double y, const Style& s) {
  TextChunk c;
  c.x = x;
  c.y = y;
  c.anchor = s.textAnchor;
  c.vertical = s.verticalText;
  chunks.push_back(std::move(c));
  index = static_cast<int>(chunks.size()) - 1;
}

// The run holds a character that white-space handling keeps at the start
// of a chunk.
bool shows_characters(const TextRun& r) {
  if (r.preserveSpace) return !r.text.empty();
  return r.text.find_first_not_of(" \t\n\r") != std::string::npos;
}

TextFont text_font(const Style& s) {
  TextFont f;
  f.familyList = s.fontFamily;
  f.size = s.fontSize;
  f.cssWeight = s.fontWeight;
  f.slant = s.fontStyle;
  f.width = s.fontStretch;
  f.stretchPct = s.fontStretchPercent;
  f.axes = s.fontVariations;
  f.kern = s.kerning;
  f.hScale = s.hScale;
  f.vScale = s.vScale;
  return f;
}

// The baseline shift a span's own style asks for, positive up.
double own_baseline_shift(const Style& s) {
  if (s.baselineShiftKind == 0 || s.baselineShiftKind == 3) return s.baselineShift;
  TextRun probe;
  probe.baselineShiftKind = s.baselineShiftKind;
  TextEngine* engine = shared_usable_text_engine();
  return engine ? baseline_shift(probe, engine->make_font(text_font(s))) : 0;
}

// The style of a span (a tspan, tref or textPath) inside text of style
// `parent`. One that names no alignment baseline of its own is aligned as
// the characters around it are: its content sits on their baseline.
Style span_style(const Ctx& ctx, const Style& parent, const Node& span) {
  Style s = resolve_style(parent, span, length_basis(ctx));
  if (s.alignmentBaseline == 0) s.alignmentBaseline = parent.alignmentBaseline;
  return s;
}

TextRun make_run(Ctx& ctx, const Style& s, std::string text) {
  TextRun r;
  r.text = std::move(text);
  r.font = text_font(s);
  r.preserveSpace = s.preserveSpace;
  for (uint8_t part : s.paintOrder)
    if (part == 0 || part == 1) {
      r.strokeFirst = part == 1;
      break;
    }
  r.decoration = s.textDecoration;
  r.textTransform = s.textTransform;
  r.smallCaps = s.smallCaps;
  r.allSmallCaps = s.allSmallCaps;
  r.fontFeatures = s.fontFeatures;
  r.baselineShiftKind = s.baselineShiftKind;
  r.baselineShift = s.baselineShift;
  r.baseline = s.alignmentBaseline ? s.alignmentBaseline : s.dominantBaseline;
  // Vertical lines are centred on their baseline.
  if (s.verticalText && r.baseline == kBaselineAuto) r.baseline = kBaselineCentral;
  if (ctx.textShiftAbove != 0) {
    // Shifted from the shifted baseline of the spans around it.
    r.baselineShift = ctx.textShiftAbove + own_baseline_shift(s);
    r.baselineShiftKind = 3;
  }
  r.letterSpacing = s.letterSpacing;
  r.wordSpacing = s.wordSpacing;
  if (ctx.wireframe) {
    r.hasFill = true;
    r.fill.setColor(0xFF000000u);
    r.fill.setAntiAlias(true);
    return r;
  }
  // Hidden spans keep their place in the line but paint nothing.
  if (!s.visible) return r;
  DecorationPaint own = span_paints(ctx, s);
  if (s.textDecoration) {
    auto paints = std::make_shared<std::array<DecorationPaint, 3>>();
    for (size_t i = 0; i < 3; ++i) {
      const Style* from = s.decorationStyles[i].get();
      if (!(s.textDecoration & (1 << i))) continue;
      (*paints)[i] = !from || same_paints(*from, s) ? own : span_paints(ctx, *from);
    }
    r.decorationPaints = std::move(paints);
  }
  r.hasFill = own.hasFill;
  r.fill = std::move(own.fill);
  r.hasStroke = own.hasStroke;
  r.stroke = std::move(own.stroke);
  r.dashIntervals = std::move(own.dashIntervals);
  r.dashPhase = own.dashPhase;
  return r;
}

// Spans of a text: "tspan", and links ("a"), which hold text the same way.
bool is_tspan(const Node& el, const std::string& lname) {
  return el.tag == kTagTspan || lname == "tspan" || lname == "a";
}


// The per-character position lists of the elements being collected,
// innermost last, addressed by the index of a character in the text
// element's content (its characters, code points, as white-space handling
// keeps them; hidden spans take none).
struct PositionLists {
  size_t start = 0;  // index of the element's first character
  // Absolute x and y (NaN: the element's own first value, already applied
  // when its chunk opened), the shifts and the rotations.
  std::vector<double> x, y, dx, dy, rotate;
};

}  // namespace

struct TextPositions {
  std::vector<PositionLists> lists;
  size_t index = 0;       // characters collected so far
  bool prevSpace = true;  // white-space handling's state after them
  double yOffset = 0;     // the baseline's offset below the chunk's y
  int32_t lengthGroups = 0;  // textLength groups made so far
};

namespace {

// Reads the lists an element sets; false when it sets none with values.
bool push_position_lists(TextPositions& tp, const Node& el, const LengthBasis& basis) {
  PositionLists pl;
  pl.start = tp.index;
  auto lengths = [&](std::string_view name, LengthAxis axis, std::vector<double>& out) {
    const Attr* a = el.find_attr(name);
    if (!a || !a->hasValue) return;
    if (!read_length_list(a->value, axis, basis, out) || !commas_separate(a->value)) out.clear();
  };
  lengths("x", LengthAxis::X, pl.x);
  lengths("y", LengthAxis::Y, pl.y);
  lengths("dx", LengthAxis::X, pl.dx);
  lengths("dy", LengthAxis::Y, pl.dy);
  // A list in error (a stray comma among them) is none.
  if (const Attr* a = el.find_attr("rotate");
      a && a->hasValue && (!read_number_list(a->value, pl.rotate) || !commas_separate(a->value)))
    pl.rotate.clear();
  // The first x and y opened the element's chunk.
  if (!pl.x.empty()) pl.x[0] = std::nan("");
  if (!pl.y.empty()) pl.y[0] = std::nan("");
  // A lone first x or y needs no list unless it hides an outer list's value.
  if (pl.x.size() <= 1 && pl.y.size() <= 1 && pl.dx.empty() && pl.dy.empty() && pl.rotate.empty() &&
      (tp.lists.empty() || (pl.x.empty() && pl.y.empty())))
    return false;
  tp.lists.push_back(std::move(pl));
  return true;
}

// The value of a list for character index i: the innermost element's list
// that reaches it; NaN when none does.
double position_at(const TextPositions& tp, size_t i, std::vector<double> PositionLists::*list) {
  for (auto it = tp.lists.rbegin(); it != tp.lists.rend(); ++it) {
    const std::vector<double>& v = (*it).*list;
    if (i >= it->start && i - it->start < v.size()) return v[i - it->start];
  }
  return std::nan("");
}

// The rotation of character index i: the innermost element with a rotate
// list gives it, its last value standing for the rest of its characters.
double rotation_at(const TextPositions& tp, size_t i) {
  for (auto it = tp.lists.rbegin(); it != tp.lists.rend(); ++it) {
    if (it->rotate.empty() || i < it->start) continue;
    return it->rotate[std::min(i - it->start, it->rotate.size() - 1)];
  }
  return 0;
}

// The characters (code points) of the UTF-8 text [b, e): each takes one
// entry of a position list, one above U+FFFF too.
size_t code_points(const std::string& t, size_t b, size_t e) {
  size_t n = 0;
  for (size_t i = b; i < e; ++i)
    if ((static_cast<unsigned char>(t[i]) & 0xC0) != 0x80) ++n;
  return n;
}


// A character set upright in a vertical line of mixed orientation: one
// whose Unicode vertical orientation is upright (ideographs, kana, hangul,
// emoji and the full-width forms among others), or upright in a form of its
// own or turned (the punctuation of those scripts, which the font's
// vertical forms show).
bool upright_in_mixed(uint32_t cp) {
  return u_getIntPropertyValue(static_cast<UChar32>(cp), UCHAR_VERTICAL_ORIENTATION) != U_VO_ROTATED;
}

// The code point at byte i of UTF-8 text.
uint32_t code_point(const std::string& t, size_t i) {
  const unsigned char c = static_cast<unsigned char>(t[i]);
  const int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
  uint32_t v = c < 0x80 ? c : c < 0xE0 ? c & 0x1F : c < 0xF0 ? c & 0x0F : c & 0x07;
  for (int k = 1; k <= extra && i + k < t.size(); ++k) v = v << 6 | (static_cast<unsigned char>(t[i + k]) & 0x3F);
  return v;
}

// The character at byte i stands upright in a line of style s.
bool stands_upright(const Style& s, const std::string& t, size_t i) {
  if (!s.verticalText || s.textOrientation == 2) return false;
  return s.textOrientation == 1 || upright_in_mixed(code_point(t, i));
}

// Appends a text node under position lists: its characters, white space
// handled, in runs that no position breaks. A character with an absolute x
// opens a chunk there; one with only an absolute y, a dx or a dy, or another
// rotation starts a run. Only the first character of a grapheme cluster (a
// base with its marks, an emoji sequence) takes positions; the others use up
// theirs.
void collect_positioned_text(Ctx& ctx, const Style& S, const std::string& raw, const Node& source,
                             std::vector<TextChunk>& chunks, int& index, double& x, double& y) {
  TextPositions& tp = *ctx.textPositions;
  bool prev = tp.prevSpace;
  const std::string t = normalize_white_space(raw, S.preserveSpace, prev);
  tp.prevSpace = prev;
  if (t.empty()) return;
  if (index < 0) {
    open_chunk(chunks, index, x, y, S);
    tp.yOffset = 0;
  }
  const std::vector<size_t> bounds = grapheme_boundaries(t.data(), t.size());
  bool open = false;  // a run of this node takes characters
  for (size_t k = 0; k + 1 < bounds.size(); ++k) {
    const size_t b = bounds[k], e = bounds[k + 1];
    const size_t i = tp.index;
    tp.index += code_points(t, b, e);
    double ax = position_at(tp, i, &PositionLists::x), ay = position_at(tp, i, &PositionLists::y);
    double dx = position_at(tp, i, &PositionLists::dx), dy = position_at(tp, i, &PositionLists::dy);
    const double rot = rotation_at(tp, i);
    TextChunk* chunk = &chunks[static_cast<size_t>(index)];
    // Along the line and across it: x and y, or in a vertical line y and x
    // (across a vertical line the line's own offset runs against x).
    const bool vertical = chunk->vertical;
    if (vertical) {
      std::swap(ax, ay);
      std::swap(dx, dy);
    }
    const bool hasX = std::isfinite(ax), hasY = std::isfinite(ay);
    const bool hasDx = std::isfinite(dx) && dx != 0, hasDy = std::isfinite(dy) && dy != 0;
    const double rotation = std::isfinite(rot) ? rot : 0;
    auto across = [&](const TextChunk& c) { return vertical ? c.x : c.y; };
    const double sign = vertical ? -1 : 1;
    const bool up = stands_upright(S, t, b);
    if (!open || hasX || hasY || hasDx || hasDy || chunk->runs.empty() || chunk->runs.back().rotate != rotation ||
        chunk->runs.back().upright != up) {
      if (hasY && !hasX && !chunk->runs.empty()) {
        // A position across the line alone opens a chunk of its own,
        // anchored where the text before it ends.
        (vertical ? x : y) = ay;
        tp.yOffset = 0;
        open_chunk(chunks, index, x, y, S);
        chunk = &chunks[static_cast<size_t>(index)];
        chunk->afterSpace = false;
        chunk->continues = true;
      }
      if (hasX) {
        const double at = across(*chunk) + sign * tp.yOffset;
        x = vertical ? at : ax;
        y = vertical ? ax : at;
        tp.yOffset = 0;
        open_chunk(chunks, index, x, y, S);
        chunk = &chunks[static_cast<size_t>(index)];
        chunk->afterSpace = false;
      }
      if (hasY) tp.yOffset = sign * (ay - across(*chunk));
      if (hasDy) tp.yOffset += sign * dy;
      (vertical ? x : y) = across(*chunk) + sign * tp.yOffset;
      TextRun run = make_run(ctx, S, std::string());
      run.dx = hasDx ? dx : 0;
      run.yOffset = tp.yOffset;
      run.rotate = rotation;
      run.absolute = hasX || hasY;
      if (up) {
        run.upright = true;
        run.baseline = kBaselineAlphabetic;
      }
      chunk->runs.push_back(std::move(run));
      if (ctx.spanSources) ctx.spanSources->push_back(&source);
      open = true;
    }
    TextRun& run = chunk->runs.back();
    run.text.append(t, b, e - b);
    if (!chunk->anchorTaken && shows_characters(run)) {
      chunk->anchor = S.textAnchor;
      chunk->anchorTaken = true;
    }
  }
}


// Sets the start of every chunk from first on that goes on from the one
// before it: where that one ends once laid out (its anchor and any
// stretch applied), along the line.
void place_continuing_chunks(std::vector<TextChunk>& chunks, size_t first) {
  TextEngine* engine = nullptr;
  for (size_t i = first + 1; i < chunks.size(); ++i) {
    TextChunk& c = chunks[i];
    const TextChunk& p = chunks[i - 1];
    if (!c.continues || p.vertical != c.vertical) continue;
    if (!engine && !(engine = shared_usable_text_engine())) return;
    const TextLine l = text_lines(*engine, {p}).front();
    const double along = (l.left + l.width - p.x) * l.hScale;  // from the anchor point
    if (c.vertical) c.y = p.y + along;
    else c.x = p.x + along;
  }
}

// Keeps white-space handling's state in step with text collected outside
// position lists, for lists that a later span starts.
void track_space(TextPositions* tp, std::string_view raw, bool preserveSpace) {
  if (!tp) return;
  for (char c : raw) {
    if (!preserveSpace && (c == '\n' || c == '\r')) continue;
    tp->prevSpace = c == ' ' || c == '\t' || c == '\n' || c == '\r';
  }
}

// Appends the character data of an element and its descendants, in order.
void append_character_data(const Node& el, std::string& out, int depth = 0) {
  for (const Node& c : el.children) {
    if (c.kind == NodeKind::Text) out += c.raw;
    else if (c.is_element() && depth < 64) append_character_data(c, out, depth + 1);
  }
}

// The element whose characters a "tref" element stands for (by a fragment
// reference); null for any other element or reference.
const Node* tref_target(const Ctx& ctx, const Node& el) {
  if (!el.is_element() || lower_ascii(local_name(el.name)) != "tref") return nullptr;
  std::string_view href = href_of(el);
  const Node* target = href.size() > 1 && href[0] == '#' ? lookup_id(ctx, href.substr(1)) : nullptr;
  return target && target->is_element() ? target : nullptr;
}

// Appends the text of one source node (a text node, or a tref's characters)
// as a run of style S, or under the position lists in force.
void append_text(Ctx& ctx, const Style& S, std::string text, const Node& source, std::vector<TextChunk>& chunks,
                 int& index, double& x, double& y) {
  TextPositions* tp = ctx.textPositions;
  if (tp && !tp->lists.empty()) {
    collect_positioned_text(ctx, S, text, source, chunks, index, x, y);
    return;
  }
  track_space(tp, text, S.preserveSpace);
  if (index < 0) {
    open_chunk(chunks, index, x, y, S);
    if (tp) tp->yOffset = 0;
  }
  TextChunk& chunk = chunks[static_cast<size_t>(index)];
  // A dy (a dx across a vertical line) of the span before stays in force:
  // the text after it goes on from where the shifted text stands.
  const double across = tp ? tp->yOffset : 0;
  // In a vertical line, upright characters and those on their sides make runs of their own.
  std::vector<std::pair<std::string, bool>> pieces;
  if (S.verticalText) {
    for (size_t i = 0; i < text.size();) {
      size_t e = i + 1;
      while (e < text.size() && (static_cast<unsigned char>(text[e]) & 0xC0) == 0x80) ++e;
      const bool up = stands_upright(S, text, i);
      if (pieces.empty() || pieces.back().second != up) pieces.push_back({std::string(), up});
      pieces.back().first.append(text, i, e - i);
      i = e;
    }
  } else {
    pieces.push_back({std::move(text), false});
  }
  for (auto& [piece, up] : pieces) {
    TextRun run = make_run(ctx, S, std::move(piece));
    run.yOffset = across;
    if (up) {
      run.upright = true;
      run.baseline = kBaselineAlphabetic;
    }
    // A chunk is anchored as the element holding its first character is
    // (white space that collapses away does not count).
    if (!chunk.anchorTaken && shows_characters(run)) {
      chunk.anchor = S.textAnchor;
      chunk.anchorTaken = true;
    }
    chunk.runs.push_back(std::move(run));
    if (ctx.spanSources) ctx.spanSources->push_back(&source);
  }
}

}  // namespace

double text_position(const Node& el, std::string_view name, LengthAxis axis, const LengthBasis& basis, double def) {
  const Attr* a = el.find_attr(name);
  if (!a || !a->hasValue) return def;
  std::string_view v = a->value;
  auto separator = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == ','; };
  size_t b = 0;
  while (b < v.size() && separator(v[b])) ++b;
  size_t e = b;
  while (e < v.size() && !separator(v[e])) ++e;
  double out;
  if (read_length(v.substr(b, e - b), axis, basis, out)) return out;
  return el.attr_num(name, def);
}

bool has_number_list(const Node& el, std::string_view name) {
  const Attr* a = el.find_attr(name);
  return a && a->hasValue && parse_number_list(a->value).size() > 1;
}

gfx::ShaderRef text_gradient_shader(Ctx& ctx, std::string_view id) {
  const Node* target = lookup_id(ctx, id);
  if (target && (target->tag == kTagLinearGradient || target->tag == kTagRadialGradient)) {
    if (ctx.paintBox && !ctx.paintBox->empty()) return make_gradient_shader(ctx, *target, *ctx.paintBox, 1);
    return nullptr;
  }
  // A pattern in user space tiles without a box; one in box units lays
  // out nothing on an empty one.
  if (target && target->tag == kTagPattern) return make_pattern_shader(ctx, *target, ctx.paintBox ? *ctx.paintBox : Rect{});
  ctx.result->add_unsupported("text-gradient");
  return nullptr;
}

namespace {

// A textLength fits the element's runs from run firstRun of chunk
// firstChunk on, a span inside with one of its own taken as one character.
// A length of 0, like a negative one, fits nothing.
void fit_text_length(TextPositions& tp, const Node& el, const LengthBasis& basis, std::vector<TextChunk>& chunks,
                     size_t firstChunk, size_t firstRun) {
  double length = 0;
  const Attr* a = el.find_attr("textLength");
  if (!a || !a->hasValue || !read_length(trim(a->value), LengthAxis::X, basis, length) || !(length > 0)) return;
  const int32_t group = ++tp.lengthGroups;
  const bool glyphs = lower_ascii(trim(el.attr("lengthAdjust"))) == "spacingandglyphs";
  for (size_t c = firstChunk; c < chunks.size(); ++c)
    for (size_t r = c == firstChunk ? firstRun : 0; r < chunks[c].runs.size(); ++r) {
      TextRun& run = chunks[c].runs[r];
      if (run.lengthGroup) {
        run.outerLengths.push_back({group, length, glyphs});
        continue;
      }
      run.lengthGroup = group;
      run.textLength = length;
      run.lengthGlyphs = glyphs;
    }
}

// The element's characters all lie in its one textPath child: every other
// child is white space.
bool only_a_text_path(const Node& el) {
  int paths = 0;
  for (const Node& c : el.children) {
    if (c.is_element()) {
      if (lower_ascii(local_name(c.name)) != "textpath") return false;
      ++paths;
    } else if (c.kind == NodeKind::Text && c.raw.find_first_not_of(" \t\r\n") != std::string::npos) {
      return false;
    }
  }
  return paths == 1;
}

}  // namespace

void collect_text_chunks(Ctx& ctx, const Node& el, const Style& S, std::vector<TextChunk>& chunks, int& index,
                         double& x, double& y, int depth) {
  // The outermost element collected keeps the lists in force for its content.
  TextPositions own;
  const bool outermost = !ctx.textPositions;
  if (outermost) ctx.textPositions = &own;
  TextPositions& tp = *ctx.textPositions;
  const bool first = index < 0;
  bool due = first, hasX = false, hasY = false;
  const LengthBasis basis = length_basis(ctx, S.fontSize);
  // A textPath places no character itself: its x, y, dx, dy and rotate are
  // no attributes of it (its content is placed along the path).
  bool positions = lower_ascii(local_name(el.name)) != "textpath";
  // Positions belong to characters: an element holding none places nothing.
  if (positions && el.tag == kTagTspan) {
    std::string characters;
    append_character_data(el, characters);
    positions = !characters.empty();
  }
  if (const Attr* a = el.find_attr("x"); positions && a && a->hasValue) {
    x = text_position(el, "x", LengthAxis::X, basis, x);
    due = hasX = true;
  }
  if (const Attr* a = el.find_attr("y"); positions && a && a->hasValue) {
    y = text_position(el, "y", LengthAxis::Y, basis, y);
    due = hasY = true;
  }
  if (due) {
    open_chunk(chunks, index, x, y, S);
    tp.yOffset = 0;
    // Without a position along the line the text goes on from where the
    // text before it ends.
    chunks.back().continues = !first && !(S.verticalText ? hasY : hasX);
  }
  const bool pushed = positions && push_position_lists(tp, el, basis);
  const size_t firstChunk = index >= 0 ? size_t(index) : chunks.size();
  const size_t firstRun = index >= 0 ? chunks[size_t(index)].runs.size() : 0;
  if (const Node* target = el.tag == kTagTspan ? nullptr : tref_target(ctx, el)) {
    std::string text;
    append_character_data(*target, text);
    append_text(ctx, S, decode_xml_entities(text), el, chunks, index, x, y);
  } else {
    collect_text_children(ctx, el, S, chunks, index, x, y, depth, 0, el.children.size());
  }
  if (pushed) tp.lists.pop_back();
  fit_text_length(tp, el, basis, chunks, firstChunk, firstRun);
  if (outermost) {
    ctx.textPositions = nullptr;
    place_continuing_chunks(chunks, firstChunk);
  }
}

void collect_text_children(Ctx& ctx, const Node& el, const Style& S, std::vector<TextChunk>& chunks, int& index,
                           double& x, double& y, int depth, size_t begin, size_t end) {
  end = std::min(end, el.children.size());
  // Neighbouring text nodes of one element are one piece of character data
  // (the text as written holds them as one node): the second goes on in the
  // run the first made, so they shape and paint as that one node does.
  bool runAfterText = false;
  for (size_t ci = begin; ci < end; ++ci) {
    const Node& child = el.children[ci];
    const bool continues = runAfterText;
    runAfterText = false;
    if (child.is_element()) {
      const std::string ln = lower_ascii(local_name(child.name));
      if (is_tspan(child, ln)) {
        // Not rendered, and takes no room: hidden by display, or failing its
        // conditions (systemLanguage, requiredExtensions).
        if (is_display_none(child) || !passes_conditions(child)) continue;
        if (ctx.treeDepth + depth + 1 >= kMaxTreeDepth) {
          ctx.result->add_unsupported("nesting");
          continue;
        }
        // The span's content sits on this element's shifted baseline.
        const double above = ctx.textShiftAbove;
        ctx.textShiftAbove += own_baseline_shift(S);
        collect_text_chunks(ctx, child, span_style(ctx, S, child), chunks, index, x, y, depth + 1);
        ctx.textShiftAbove = above;
      } else if (ln == "tref") {
        // The characters of the element it names, as a span of its own: its
        // style, positions, rotations and textLength.
        if (is_display_none(child) || !passes_conditions(child) || !tref_target(ctx, child)) continue;
        if (ctx.treeDepth + depth + 1 >= kMaxTreeDepth) {
          ctx.result->add_unsupported("nesting");
          continue;
        }
        const double above = ctx.textShiftAbove;
        ctx.textShiftAbove += own_baseline_shift(S);
        collect_text_chunks(ctx, child, span_style(ctx, S, child), chunks, index, x, y, depth + 1);
        ctx.textShiftAbove = above;
      } else if (ln == "textpath" || ln == "altglyph") {
        ctx.result->add_unsupported("text-advanced");
      }
    } else if (child.kind == NodeKind::Text) {
      runAfterText = true;
      TextPositions* tp = ctx.textPositions;
      if (continues && index >= 0 && !chunks[static_cast<size_t>(index)].runs.empty() &&
          !(tp && !tp->lists.empty())) {
        track_space(tp, child.raw, S.preserveSpace);
        TextChunk& chunk = chunks[static_cast<size_t>(index)];
        TextRun& run = chunk.runs.back();
        run.text += decode_xml_entities(child.raw);
        if (!chunk.anchorTaken && shows_characters(run)) {
          chunk.anchor = S.textAnchor;
          chunk.anchorTaken = true;
        }
        continue;
      }
      append_text(ctx, S, decode_xml_entities(child.raw), child, chunks, index, x, y);
    }
  }
}

void trim_text_end(std::vector<TextChunk>& chunks) {
  for (size_t c = chunks.size(); c-- > 0;) {
    std::vector<TextRun>& runs = chunks[c].runs;
    for (size_t r = runs.size(); r-- > 0;) {
      if (runs[r].hidden) continue;  // shows nothing: the space before it ends the line
      if (runs[r].preserveSpace) return;
      std::string& t = runs[r].text;
      while (!t.empty() && (t.back() == ' ' || t.back() == '\t' || t.back() == '\n' || t.back() == '\r')) t.pop_back();
      if (!t.empty()) return;
    }
  }
}

bool has_text_path(const Node& el) {
  for (const Node& c : el.children)
    if (c.is_element() && lower_ascii(local_name(c.name)) == "textpath") return true;
  return false;
}

namespace {

// The element a textPath names by a fragment ("#id"); any other reference
// names no path of ours.
const Node* text_path_target(const Ctx& ctx, const Node& textPath) {
  std::string_view href = href_of(textPath);
  while (!href.empty() && (href.front() == ' ' || href.front() == '\t' || href.front() == '\n')) href.remove_prefix(1);
  if (href.size() < 2 || href[0] != '#') return nullptr;
  return lookup_id(ctx, href.substr(1));
}

// The path a textPath lays its text on, in the text's user space, and its
// box: the element it names, under that element's transform (path data of
// the textPath's own is not read). False when that gives no path of some
// length.
// The elements from the root down to el, el last; empty when el is not in
// the root's tree.
bool path_to(const Node& from, const Node& el, std::vector<const Node*>& chain, int depth = 0) {
  chain.push_back(&from);
  if (&from == &el) return true;
  if (depth < 256)
    for (const Node& c : from.children)
      if (c.is_element() && path_to(c, el, chain, depth + 1)) return true;
  chain.pop_back();
  return false;
}

// How much the transforms above a textPath (its own and its ancestors', and
// those of the "use" elements instancing it) scale its user space: glyphs are
// placed on the path to within half a unit of the root's space, so to a
// finer share of the path's own units where it is scaled up.
double text_path_accuracy(const Ctx& ctx, const Node& textPath) {
  Mat3 m;
  std::vector<const Node*> chain;
  if (ctx.root && path_to(*ctx.root, textPath, chain))
    for (const Node* n : chain) m = m * node_transform(*n);
  for (const Node* use : ctx.useChain) m = node_transform(*use) * m;
  const double scale = std::sqrt(std::hypot(m.a, m.b) * std::hypot(m.c, m.d));
  return 0.5 / (std::isfinite(scale) ? std::max(scale, 1.0) : 1.0);
}

bool text_path_geometry(const Ctx& ctx, const Node& textPath, TextPathGeom& geom, Rect* box,
                        double* lengthScale = nullptr) {
  if (lengthScale) *lengthScale = 1;
  const Node* ref = text_path_target(ctx, textPath);
  if (!ref) return false;
  geom = text_path_geom(*ref);
  geom.approximate(text_path_accuracy(ctx, textPath));
  if (box) *box = path_bounds(node_path(*ref));
  if (lengthScale) *lengthScale = text_path_length_scale(*ref, geom.length);
  return geom.length > 0;
}

// The chunk's text, white space handled, ends in a space (a chunk without
// characters passes on what came before it).
bool ends_in_space(const TextChunk& chunk) {
  bool space = chunk.afterSpace;
  for (const std::string& t : chunk_texts(chunk))
    if (!t.empty()) space = t.back() == ' ';
  return space;
}

// Only white space follows child i of the text element (in its spans too).
bool only_space_after(const Node& el, size_t i, int depth = 0) {
  for (size_t k = i; k < el.children.size(); ++k) {
    const Node& c = el.children[k];
    if (c.kind == NodeKind::Text) {
      if (c.raw.find_first_not_of(" \t\n\r") != std::string::npos) return false;
    } else if (c.is_element() && depth < 64 && !is_display_none(c) && !only_space_after(c, 0, depth + 1)) {
      return false;
    }
  }
  return true;
}

}  // namespace

void walk_text_with_paths(Ctx& ctx, const Node& el, const Style& s, double x, double y, const StraightText& straight,
                          const TextOnPath& onPath) {
  const double along0 = s.verticalText ? y : x;
  std::vector<TextChunk> chunks;
  int index = -1;
  size_t base = 0;  // the span source of the first straight run
  // White space is handled across the whole element: it collapses across
  // the ends of the text on a path, and only the end of the element trims it.
  bool afterSpace = true;
  auto first_source = [&] { return ctx.spanSources ? ctx.spanSources->size() : 0; };
  // The text element's own position lists (a dy, a rotate) address its
  // characters on the paths too, counted across the whole element.
  // They also carry, from span to span, where a dy has moved the text.
  TextPositions own;
  const bool outermost = !ctx.textPositions;
  const bool lists = outermost && push_position_lists(own, el, length_basis(ctx, s.fontSize));
  if (outermost) ctx.textPositions = &own;
  // The text's own x (y in a vertical line) places its first character: on
  // a path, a distance along it.
  const Attr* ownX = el.find_attr(s.verticalText ? "y" : "x");
  bool firstCharacter = ownX && ownX->hasValue;
  auto flush = [&](bool last) {
    if (last) trim_text_end(chunks);
    if (!lists && outermost) place_continuing_chunks(chunks, 0);
    if (!chunks.empty()) {
      afterSpace = ends_in_space(chunks.back());
      straight(chunks, base);
    }
    chunks.clear();
    index = -1;
    base = first_source();
  };
  base = first_source();
  const size_t n = el.children.size();
  size_t from = 0;
  for (size_t i = 0; i <= n; ++i) {
    if (i < n && !(el.children[i].is_element() && lower_ascii(local_name(el.children[i].name)) == "textpath"))
      continue;
    const size_t firstNew = chunks.size();
    collect_text_children(ctx, el, s, chunks, index, x, y, 0, from, i);
    if (firstNew == 0 && !chunks.empty()) chunks.front().afterSpace = afterSpace;
    from = i + 1;
    if (i == n) break;
    const Node& tp = el.children[i];
    // Not rendered, and takes no room: hidden by display, or failing its
    // conditions, as a span is.
    if (is_display_none(tp) || !passes_conditions(tp)) continue;
    // A textPath whose path is missing or unusable shows nothing.
    TextPathGeom geom;
    Rect pathBox;
    double lengthScale = 1;
    // Nor does one whose start lies infinitely far along its path (a
    // pathLength of zero scales any offset but zero to infinity).
    if (!text_path_geometry(ctx, tp, geom, &pathBox, &lengthScale) ||
        !std::isfinite(text_path_opts(tp, s.textAnchor, geom.length, s.fontSize, lengthScale).startOffset)) {
      // Its characters show nothing, yet the white space on either side of
      // them stays apart.
      if (index >= 0) {
        TextRun run;
        append_character_data(tp, run.text);
        run.text = decode_xml_entities(run.text);
        run.preserveSpace = s.preserveSpace;
        run.hidden = true;
        chunks[static_cast<size_t>(index)].runs.push_back(std::move(run));
        if (ctx.spanSources) ctx.spanSources->push_back(&tp);
      }
      // Under position lists the text after it is handled as it comes.
      if (ctx.textPositions) ctx.textPositions->prevSpace = false;
      continue;
    }
    for (const TextChunk& c : chunks)
      for (const TextRun& r : c.runs) firstCharacter = firstCharacter && !shows_characters(r);
    flush(false);
    Style tps = span_style(ctx, s, tp);
    // A baseline the textPath names itself is set by its path options.
    if (text_path_opts(tp, tps.textAnchor, geom.length, tps.fontSize).baseline != 0)
      tps.dominantBaseline = kBaselineAuto;
    // The box paint servers take: the text's, when its drawer gave one, else
    // the path's.
    const Rect* saved = ctx.paintBox;
    if (!ctx.wireframe && !ctx.paintBox && !pathBox.empty()) ctx.paintBox = &pathBox;
    std::vector<TextChunk> pieces;
    int pathIndex = -1;
    double px = 0, py = 0;
    collect_text_chunks(ctx, tp, tps, pieces, pathIndex, px, py);
    if (!lists && outermost) place_continuing_chunks(pieces, 0);
    // The text's own textLength, when its characters are all on this path.
    if (ctx.textPositions && only_a_text_path(el))
      fit_text_length(*ctx.textPositions, el, length_basis(ctx, s.fontSize), pieces, 0, 0);
    if (only_space_after(el, i + 1)) trim_text_end(pieces);
    ctx.paintBox = saved;
    TextChunk all;
    all.anchor = tps.textAnchor;
    all.afterSpace = afterSpace;
    all.vertical = !pieces.empty() && pieces.front().vertical;
    // A chunk an absolute x opened inside the textPath goes on from that
    // distance along the path.
    for (size_t c = 0; c < pieces.size(); ++c) {
      if (c > 0 && !pieces[c].runs.empty()) pieces[c].runs.front().startAt = pieces[c].x;
      else if (c == 0 && firstCharacter && !pieces[c].runs.empty()) pieces[c].runs.front().startAt = along0;
      for (TextRun& r : pieces[c].runs) all.runs.push_back(std::move(r));
    }
    firstCharacter = false;
    if (!all.runs.empty()) {
      afterSpace = ends_in_space(all);
      std::vector<TextPathGlyph> glyphs;
      onPath(all, geom, text_path_opts(tp, all.anchor, geom.length, tps.fontSize, lengthScale), glyphs, base);
      // The text goes on from the end of the last glyph on the path.
      for (auto g = glyphs.rbegin(); g != glyphs.rend(); ++g)
        if (g->placed) {
          const double half = (g->x1 - g->x0) / 2;
          x = g->x + half * std::cos(g->angle);
          y = g->y + half * std::sin(g->angle);
          break;
        }
    }
    base = first_source();
  }
  flush(true);
  if (outermost) ctx.textPositions = nullptr;
}

bool element_path_to(const Node& ancestor, const Node& descendant, std::vector<const Node*>& chain) {
  chain.clear();
  std::vector<std::pair<const Node*, size_t>> stack{{&ancestor, 0}};
  while (!stack.empty()) {
    auto& [n, i] = stack.back();
    if (i >= n->children.size()) {
      stack.pop_back();
      continue;
    }
    const Node& c = n->children[i++];
    if (&c == &descendant) {
      for (size_t k = 1; k < stack.size(); ++k)
        if (stack[k].first->is_element()) chain.push_back(stack[k].first);
      return true;
    }
    if (!c.children.empty()) stack.push_back({&c, 0});
  }
  return false;
}

TextEngine& shared_text_engine() {
  static TextEngine* engine = new TextEngine();  // lives for the process
  return *engine;
}

TextEngine* shared_usable_text_engine() {
  TextEngine& e = shared_text_engine();
  return e.usable() ? &e : nullptr;
}

namespace {

TextEngine* outline_engine() {
  static std::unique_ptr<TextEngine> engine = std::make_unique<TextEngine>();
  return engine->usable() ? engine.get() : nullptr;
}

}  // namespace

namespace {

// A context of the renderer's own in which one element of a document is
// laid out apart from a drawing, and the element's style resolved from the
// document's root down; false when the element is not below the root.
struct LoneText {
  DrawResult scratch;
  IdMap ids;
  Ctx ctx;
  Style style;
};

bool lone_text(const Node& document, const Node& T, bool withIds, LoneText& out) {
  if (!T.is_element()) return false;
  const Node* root = findSvgRoot(document);
  if (!root) return false;
  std::vector<const Node*> chain;
  if (&T != root && !element_path_to(*root, T, chain)) return false;
  if (withIds) build_id_map(document, out.ids);
  Ctx& ctx = out.ctx;
  ctx.result = &out.scratch;
  ctx.ids = &out.ids;
  ctx.quality = 1;
  ctx.wireframeWidth = ctx.strokeUnit = ctx.textStrokeScale = 1;
  ctx.root = &document;
  Style& st = out.style;
  st = resolve_style(Style{}, *root);
  if (&T != root) {
    for (const Node* n : chain) st = resolve_style(st, *n);
    st = resolve_style(st, T);
  }
  st.baselineShiftKind = 0;  // a text element's own shift moves nothing
  return true;
}

}  // namespace

std::vector<TextLine> text_lines(TextEngine& engine, const std::vector<TextChunk>& chunks) {
  std::vector<TextLine> out;
  out.reserve(chunks.size());
  for (const TextChunk& chunk : chunks) {
    TextLine line;
    line.x = chunk.x;
    line.y = chunk.y;
    line.anchor = chunk.anchor;
    chunk_scales(chunk, line.hScale, line.vScale);
    double pen = 0;
    const std::vector<std::string> texts = chunk_texts(chunk);
    for (const LaidRun& laid : layout_chunk(engine, chunk, texts, 0)) {
      pen = std::max(pen, laid.end);
      if (!laid.visible) continue;
      const gfx::FontMetrics m = laid.font.metrics();
      const double t = m.ascent - laid.shift, b = m.descent - laid.shift;
      line.top = line.inked ? std::min(line.top, t) : t;
      line.bottom = line.inked ? std::max(line.bottom, b) : b;
      line.inked = true;
    }
    line.width = pen;
    line.left = chunk.anchor == 1 ? chunk.x - pen / 2 : chunk.anchor == 2 ? chunk.x - pen : chunk.x;
    out.push_back(line);
  }
  return out;
}

bool text_element_chunks(const Node& document, const Node& T, std::vector<TextChunk>& chunks) {
  chunks.clear();
  if (!T.is_element() || T.tag != kTagText || has_text_path(T)) return false;
  LoneText lone;
  if (!lone_text(document, T, false, lone)) return false;
  // Paints are left out (no paint server is looked up): a glyph lies where it
  // lies whatever paints it.
  lone.ctx.wireframe = true;
  const LengthBasis basis = length_basis(lone.ctx, lone.style.fontSize);
  double x = text_position(T, "x", LengthAxis::X, basis, 0), y = text_position(T, "y", LengthAxis::Y, basis, 0);
  int index = -1;
  collect_text_chunks(lone.ctx, T, lone.style, chunks, index, x, y);
  trim_text_end(chunks);
  return true;
}

bool text_element_path_run(const Node& document, const Node& T, TextChunk& chunk, TextPathGeom& geom,
                           TextPathOpts& opts) {
  if (!T.is_element() || T.tag != kTagText) return false;
  const Node* first = nullptr;
  for (const Node& c : T.children)
    if (c.is_element() && lower_ascii(local_name(c.name)) == "textpath") {
      first = &c;
      break;
    }
  if (!first) return false;
  LoneText lone;
  if (!lone_text(document, T, true, lone)) return false;
  // The first textPath is the first laid on its path when its path is usable.
  TextPathGeom firstGeom;
  if (!text_path_geometry(lone.ctx, *first, firstGeom, nullptr)) return false;
  lone.ctx.wireframe = true;  // paints do not move a glyph
  const LengthBasis basis = length_basis(lone.ctx, lone.style.fontSize);
  bool found = false;
  walk_text_with_paths(
      lone.ctx, T, lone.style, text_position(T, "x", LengthAxis::X, basis, 0),
      text_position(T, "y", LengthAxis::Y, basis, 0), [](std::vector<TextChunk>&, size_t) {},
      [&](const TextChunk& c, const TextPathGeom& g, const TextPathOpts& o, std::vector<TextPathGlyph>&, size_t) {
        if (found) return;
        found = true;
        chunk = c;
        geom = g;
        opts = o;
      });
  return found;
}

bool text_element_path_layout(TextEngine& engine, const Node& document, const Node& T,
                              std::vector<TextPathLaid>& paths, std::vector<TextChunk>& straight) {
  paths.clear();
  straight.clear();
  if (!T.is_element() || T.tag != kTagText || !has_text_path(T)) return false;
  LoneText lone;
  if (!lone_text(document, T, true, lone)) return false;
  lone.ctx.wireframe = true;  // paints do not move a glyph
  const LengthBasis basis = length_basis(lone.ctx, lone.style.fontSize);
  walk_text_with_paths(
      lone.ctx, T, lone.style, text_position(T, "x", LengthAxis::X, basis, 0),
      text_position(T, "y", LengthAxis::Y, basis, 0),
      [&](std::vector<TextChunk>& chunks, size_t) {
        for (TextChunk& c : chunks) straight.push_back(std::move(c));
      },
      [&](const TextChunk& c, const TextPathGeom& g, const TextPathOpts& o, std::vector<TextPathGlyph>& glyphs,
          size_t) {
        // The glyphs tell the walk where the content after the path goes on.
        engine.layout_on_path(nullptr, c, g, o, &glyphs, nullptr, false);
        paths.push_back({c, g, o, glyphs});
      });
  return true;
}

std::vector<OutlinePiece> text_outline_pieces(const Node& document, const Node& T) {
  std::vector<OutlinePiece> out;
  TextEngine* engine = outline_engine();
  if (!T.is_element() || !engine) return out;
  LoneText lone;
  if (!lone_text(document, T, true, lone)) return out;
  Ctx& ctx = lone.ctx;
  Style& st = lone.style;
  if (!st.visible) return out;
  std::vector<const Node*> sources;
  ctx.spanSources = &sources;
  // The outlines of straight chunks whose first run came from sources[base].
  auto emit_straight = [&](std::vector<TextChunk>& chunks, size_t base) {
    std::vector<size_t> firstSpan(chunks.size(), base);
    for (size_t c = 1; c < chunks.size(); ++c) firstSpan[c] = firstSpan[c - 1] + chunks[c - 1].runs.size();
    size_t bytes = 0;  // about one outline a character
    for (const TextChunk& c : chunks)
      for (const TextRun& r : c.runs) bytes += r.text.size();
    out.reserve(out.size() + bytes);
    for_each_outline_piece(*engine, chunks, [&](TextOutlinePiece&& p) {
      std::string d = path_to_d(p.outline);
      if (d.empty()) return;
      const Node* source = nullptr;
      if (p.chunk >= 0 && static_cast<size_t>(p.chunk) < chunks.size() && p.run >= 0 &&
          static_cast<size_t>(p.run) < chunks[p.chunk].runs.size()) {
        const size_t span = firstSpan[p.chunk] + static_cast<size_t>(p.run);
        if (span < sources.size()) source = sources[span];
      }
      out.push_back({source, std::move(d), std::move(p.fill), std::move(p.opacity)});
    });
  };
  const LengthBasis basis = length_basis(ctx, st.fontSize);
  double x = text_position(T, "x", LengthAxis::X, basis, 0), y = text_position(T, "y", LengthAxis::Y, basis, 0);
  if (has_text_path(T)) {
    walk_text_with_paths(ctx, T, st, x, y, emit_straight,
                         [&](const TextChunk& chunk, const TextPathGeom& geom, const TextPathOpts& opts,
                             std::vector<TextPathGlyph>& glyphs, size_t base) {
                           std::vector<TextPathOutline> pieces;
                           engine->layout_on_path(nullptr, chunk, geom, opts, &glyphs, &pieces, false);
                           for (TextPathOutline& o : pieces) {
                             std::string d = path_to_d(o.outline);
                             if (d.empty()) continue;
                             const size_t run = base + static_cast<size_t>(o.run);
                             out.push_back({run < sources.size() ? sources[run] : nullptr, std::move(d), {}, {}});
                           }
                         });
    return out;
  }
  std::vector<TextChunk> chunks;
  int index = -1;
  collect_text_chunks(ctx, T, st, chunks, index, x, y);
  trim_text_end(chunks);
  emit_straight(chunks, 0);
  return out;
}

}  // namespace svgscene
