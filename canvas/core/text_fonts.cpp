/*
 * Builds the font, anchor and chunks of runs that drawing text is measured with, from the
 * properties the scene's elements carry. One element's properties are laid over whatever the
 * caller's font already holds, so inheritance comes from the order of calls: root to node for an
 * ancestor chain, parent to child for nested tspans. An absent property leaves the inherited value
 * alone. Text on a path does not go through the chunk walk, which refuses it; its run is taken
 * from the layout function the renderer uses.
 */
#include "canvas/core/text_fonts.h"

#include <charconv>
#include <cmath>

#include "scene/core/node.h"
#include "scene/geometry/presentation.h"
#include "scene/render/style.h"
#include "scene/render/text_runs.h"
#include "scene/structure/symbols.h"
#include "scene/text/area_layout.h"
#include "scene/text/text_engine.h"
#include "scene/text/text_editor.h"

namespace {

std::string_view text_fonts_trim(std::string_view s) {
  while (!s.empty() && svgscene::is_xml_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && svgscene::is_xml_space(s.back())) s.remove_suffix(1);
  return s;
}

// The property as the element writes it: a non-empty style declaration wins
// over the attribute; "" counts as absent.
std::string text_fonts_own(const svgscene::Node& el, std::string_view name) {
  // A value of white space alone trims to nothing, so callers treat it as absent too.
  return std::string(text_fonts_trim(svgscene::style_then_attr(el, name)));
}

// Reads the leading number and ignores what follows it, so "12px" gives 12. out is written only on
// success.
bool text_fonts_number(std::string_view v, double& out) {
  // The copy supplies the terminating zero, which a string_view does not promise.
  const std::string s(v);
  char* end = nullptr;
  const double d = svgscene::c_strtod(s.c_str(), &end);
  if (end == s.c_str() || !std::isfinite(d)) return false;
  out = d;
  return true;
}

// A weight keyword, else the leading integer when it is above 0.
void text_fonts_weight(std::string_view v, int32_t& weight) {
  // The relative keywords become fixed weights here; the inherited weight plays no part.
  if (v == "bold" || v == "bolder") {
    weight = 700;
  } else if (v == "normal") {
    weight = 400;
  } else if (v == "lighter") {
    weight = 300;
  } else {
    int32_t n = 0;
    const auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
    // Text without a leading number, or one too large for int32_t, leaves the weight as it was;
    // "450x" gives 450.
    if (ec == std::errc() && p != v.data() && n > 0) weight = n;
  }
}

// Fills a throwaway AreaFont so that spacing is read by the area layout's own function. Word
// spacing goes through it as well.
double text_fonts_spacing(const std::string& value, double size) {
  svgscene::AreaFont f;
  f.letterSpacing = value;
  f.size = size;
  return svgscene::area_letter_spacing(f);
}

bool text_fonts_is(const svgscene::Node& n, std::string_view local) {
  return n.is_element() && svgscene::local_name(n.name) == local;
}

bool text_fonts_is_text_path(const svgscene::Node& n) {
  return text_fonts_is(n, "textPath") || text_fonts_is(n, "textpath");
}

}  // namespace

// Nodes that are not elements change nothing. The order of the steps counts: both spacings are
// worked out from font.size, so the element's own size has to be in place before them.
void vxm_apply_font_props(const svgscene::Node& el, svgscene::TextFont& font, int32_t& anchor) {
  if (!el.is_element()) return;
  double d = 0;
  if (std::string v = text_fonts_own(el, "font-family"); !v.empty()) font.familyList = v;
  if (std::string v = text_fonts_own(el, "font-size"); !v.empty() && text_fonts_number(v, d) && d > 0) font.size = d;
  if (std::string v = text_fonts_own(el, "font-weight"); !v.empty()) text_fonts_weight(v, font.cssWeight);
  if (std::string v = text_fonts_own(el, "font-style"); !v.empty())
    font.slant = v == "italic" ? 1 : v == "oblique" ? 2 : 0;
  // An unknown keyword counts as start and replaces an inherited anchor, whereas an absent
  // property keeps it.
  if (std::string v = text_fonts_own(el, "text-anchor"); !v.empty()) anchor = v == "end" ? 2 : v == "middle" ? 1 : 0;
  // The result is stored as a plain number, so a child that changes only its font-size inherits
  // this spacing unscaled.
  if (std::string v = text_fonts_own(el, "letter-spacing"); !v.empty())
    font.letterSpacing = text_fonts_spacing(v, font.size);
  if (std::string v = text_fonts_own(el, "word-spacing"); !v.empty()) font.wordSpacing = text_fonts_spacing(v, font.size);
  if (std::string v = text_fonts_own(el, "font-stretch"); !v.empty()) {
    // Parsed into copies, so that a value the parser refuses cannot leave the font half changed.
    int width = font.width;
    double pct = font.stretchPct;
    if (svgscene::parse_font_stretch(v, width, pct)) {
      font.width = width;
      font.stretchPct = pct;
    }
  }
  if (std::string v = text_fonts_own(el, "font-variation-settings"); !v.empty())
    font.axes = svgscene::parse_font_variation_settings(v);
  // A percentage: "80" gives 0.8. An empty value needs no test of its own, since no number is
  // found in it.
  if (std::string v = text_fonts_own(el, "data-vxm-hscale"); text_fonts_number(v, d) && d > 0) font.hScale = d / 100;
  if (std::string v = text_fonts_own(el, "data-vxm-vscale"); text_fonts_number(v, d) && d > 0) font.vScale = d / 100;
  if (std::string v = text_fonts_own(el, "font-kerning"); v == "none")
    font.kern = false;
  else if (v == "auto" || v == "normal")
    font.kern = true;
  // Read after font-kerning, so it wins when an element has both.
  if (std::string v = text_fonts_own(el, "data-vxm-kerning"); v == "0" || v == "off" || v == "none")
    font.kern = false;
  else if (v == "auto" || v == "normal")
    font.kern = true;
}

void vxm_resolve_font_chain(const svgscene::Node& root, uint64_t nid, svgscene::TextFont& font, int32_t& anchor) {
  std::vector<const svgscene::Node*> chain;
  // The root is handled apart from the search below it. When the search fails, font and anchor
  // stay as the caller passed them.
  if (root.nid == nid) {
    chain.push_back(&root);
  } else if (!svgscene::chain_to(root, nid, chain)) {
    return;
  } else {
    chain.insert(chain.begin(), &root);
  }
  // Root first, so that each descendant overrides what its ancestors set.
  for (const svgscene::Node* n : chain) vxm_apply_font_props(*n, font, anchor);
}

void vxm_resolve_text_font(const svgscene::Node& root, uint64_t nid, svgscene::TextFont& font, int32_t& anchor) {
  // The reset comes before the search, so an unknown nid yields the defaults and not the caller's
  // old values.
  font = svgscene::TextFont();
  anchor = 0;
  vxm_resolve_font_chain(root, nid, font, anchor);
}

svgscene::TextFont vxm_font_for_char_style(const svgscene::TextFont& base,
                                           const std::map<std::string, std::string>& style) {
  // Whatever the style does not name stays as in the base, including a letter spacing worked out
  // for the base's size.
  svgscene::TextFont f = base;
  double d = 0;
  if (auto it = style.find("ff"); it != style.end() && !it->second.empty()) f.familyList = it->second;
  if (auto it = style.find("fs"); it != style.end() && text_fonts_number(it->second, d) && d > 0) f.size = d;
  // An empty weight is harmless: no number is found in it and the weight stays.
  if (auto it = style.find("fw"); it != style.end()) text_fonts_weight(it->second, f.cssWeight);
  if (auto it = style.find("fi"); it != style.end() && !it->second.empty())
    f.slant = it->second == "italic" ? 1 : it->second == "oblique" ? 2 : 0;
  // Uses the size set just above: "ts" 50 at size 20 gives a spacing of 1. Zero and negative
  // tracking are accepted, unlike a size.
  if (auto it = style.find("ts"); it != style.end() && text_fonts_number(it->second, d))
    f.letterSpacing = d / 1000 * f.size;
  return f;
}

bool vxm_text_font_equal(const svgscene::TextFont& a, const svgscene::TextFont& b) {
  // Numbers are compared exactly, so fonts that differ only by rounding count as different.
  return a.familyList == b.familyList && a.size == b.size && a.cssWeight == b.cssWeight && a.slant == b.slant &&
         a.letterSpacing == b.letterSpacing && a.kern == b.kern && a.width == b.width &&
         a.stretchPct == b.stretchPct && a.axes == b.axes && a.hScale == b.hScale && a.vScale == b.vScale;
}

// Walks the children in document order. The recursion shares chunks, current, x and y, so text
// after a positioned tspan stays in that tspan's chunk: with "a" at x 10, a tspan "b" at x 50 and
// then "c", the chunks hold "a" and "b", "c". After a false answer the chunks gathered so far
// remain.
bool vxm_gather_text_chunks(const svgscene::Node& el, const svgscene::TextFont& font, int32_t anchor,
                            std::vector<svgscene::TextChunk>& chunks, int64_t& current, double& x, double& y) {
  double d = 0;
  const bool hasX = el.has_attr("x"), hasY = el.has_attr("y");
  // An unreadable coordinate keeps the running one, yet its presence still begins a new chunk
  // below.
  if (hasX && text_fonts_number(text_fonts_trim(el.attr("x")), d)) x = d;
  if (hasY && text_fonts_number(text_fonts_trim(el.attr("y")), d)) y = d;
  // A current outside the list also begins a chunk, which keeps the index used for the runs below
  // valid.
  if (hasX || hasY || current < 0 || size_t(current) >= chunks.size()) {
    svgscene::TextChunk c;
    c.x = x;
    c.y = y;
    // The chunk keeps the anchor of the element that began it; a tspan without x or y cannot
    // change it.
    c.anchor = anchor;
    chunks.push_back(std::move(c));
    current = int64_t(chunks.size()) - 1;
  }
  for (const svgscene::Node& c : el.children) {
    if (c.is_element()) {
      if (c.tag == svgscene::kTagTspan || text_fonts_is(c, "tspan")) {
        // Copies, so that the tspan's properties end with it and the text after it has the
        // parent's font again.
        svgscene::TextFont f = font;
        int32_t a = anchor;
        vxm_apply_font_props(c, f, a);
        if (!vxm_gather_text_chunks(c, f, a, chunks, current, x, y)) return false;
      } else if (text_fonts_is_text_path(c) || text_fonts_is(c, "tref") || text_fonts_is(c, "altGlyph")) {
        return false;
      }
    } else if (c.kind == svgscene::NodeKind::Text) {
      svgscene::TextRun run;
      run.text = svgscene::decode_xml_entities(c.raw);
      run.font = font;
      chunks[size_t(current)].runs.push_back(std::move(run));
    }
  }
  return true;
}

const svgscene::Node* vxm_first_text_path(const svgscene::Node& text) {
  for (const svgscene::Node& c : text.children)
    if (text_fonts_is_text_path(c)) return &c;
  return nullptr;
}

bool vxm_text_path_run(const svgscene::Node& root, const svgscene::Node& text, svgscene::TextEngine& engine,
                       VXMTextPathRun& out) {
  // out is written only after every check has passed, so a false answer leaves it untouched.
  const svgscene::Node* tp = vxm_first_text_path(text);
  if (!tp || !engine.usable()) return false;
  // The run as the renderer lays it on the path, so that boxes and carets
  // follow the drawn glyphs.
  svgscene::TextChunk chunk;
  svgscene::TextPathGeom geom;
  svgscene::TextPathOpts opts;
  if (!svgscene::text_element_path_run(root, text, chunk, geom, opts) || chunk.runs.empty()) return false;
  out.content.clear();
  for (const svgscene::TextRun& r : chunk.runs) out.content += r.text;
  // The check above makes sure there is a first run; content and font are read before the chunk is
  // moved away.
  out.font = chunk.runs.front().font;
  out.chunk = std::move(chunk);
  out.opts = opts;
  out.geom = std::move(geom);
  // Points into the scene, so it is good only while that node stays where it is.
  out.textPath = tp;
  return true;
}
