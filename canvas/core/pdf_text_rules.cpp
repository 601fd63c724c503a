/*
 * Works out what drags, caret keys and typing do to a PDF page's text selection, words the
 * refusals, and prepares rectangles for filling. The two caret functions read a state and return a
 * result without changing the state; the caller has to carry the returned navAnchor and navFocus
 * into the next state, or Shift loses track of which end moves. They reach the page's text through
 * callbacks only. The rectangle functions join, sort or cull boxes, and the fill functions draw
 * those lists as a few paths instead of one call per box.
 */
#include "canvas/core/pdf_text_rules.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <tuple>

#include "gfx/canvas.h"
#include "gfx/paint.h"
#include "gfx/path.h"

#include "scene/text/shaper.h"

// Extends a drag by whole units while the first unit, anchorLo to anchorHi, stays selected
// entirely. Both ends are inclusive glyph indices. With a first unit of 10 to 14, reaching the
// unit at 20 of length 5 gives anchor 10 and focus 24; reaching back to the unit at 3 of length 4
// gives anchor 14 and focus 3. On another page only the page order decides the side. Missing
// anchors, granularity 0 or an empty unit leave the gesture untouched.
void vxmPdfExtendByUnit(VXMPdfTextGesture& g, int64_t page, uint64_t unitLocation, uint64_t unitLength) {
  if (g.granularity == 0 || g.anchorLo < 0 || g.anchorHi < 0 || g.page < 0 || unitLength == 0) return;
  const int64_t u0 = int64_t(unitLocation), u1 = int64_t(unitLocation + unitLength) - 1;
  if (page == g.page) {
    if (u1 >= g.anchorHi) {
      g.anchor = g.anchorLo;
      g.focus = u1;
    } else {
      g.anchor = g.anchorHi;
      g.focus = u0;
    }
  } else if (page > g.page) {
    g.anchor = g.anchorLo;
    g.focus = u1;
  } else {
    g.anchor = g.anchorHi;
    g.focus = u0;
  }
  g.focusPage = page;
}

// Positions are gaps between glyphs, from 0 to glyphCount. The moving end is found first; then the
// key collapses the selection, extends it or moves the caret. Early returns leave handled unset by
// this function.
VXMPdfArrowResult vxmPdfTextArrow(const VXMPdfArrowState& st, bool right, bool shift, bool option,
                                  const std::function<int64_t(int64_t, int64_t, int64_t)>& wordCaret) {
  VXMPdfArrowResult r;
  const int64_t page = st.hasSelection ? st.selPage : st.caretPage;
  if (!st.hasSelection && st.caret < 0) return r;
  if (page < 0 || st.glyphCount <= 0) return r;
  const int64_t n = st.glyphCount;
  int64_t anchor, focus;
  if (st.hasSelection) {
    // selStart and selEnd don't say which end moves, so the nav pair does, but only while it still
    // matches the selection in one order or the other. For 3 to 8 with navAnchor 8, Shift+Left
    // gives 2 to 8; without a matching pair the start is the anchor and the result is 3 to 7.
    const bool kept = st.navPage == page && ((st.navAnchor == st.selStart && st.navFocus == st.selEnd) ||
                                             (st.navAnchor == st.selEnd && st.navFocus == st.selStart));
    anchor = kept ? st.navAnchor : st.selStart;
    focus = kept ? st.navFocus : st.selEnd;
  } else {
    const bool kept = st.navPage == page && st.navAnchor == st.caret && st.navFocus == st.caret;
    anchor = focus = kept ? st.navAnchor : st.caret;
  }
  r.handled = true;
  r.page = page;
  if (!shift && !option && focus != anchor) {
    // A real selection collapses to the end the arrow points at.
    const int64_t end = right ? std::max(anchor, focus) : std::min(anchor, focus);
    r.caret = end;
    r.navAnchor = r.navFocus = end;
    return r;
  }
  int64_t t;
  if (option) {
    // Without a word callback the focus stays where it is. The callback's answer is clamped, since
    // it becomes a caret position.
    t = wordCaret ? wordCaret(page, focus, right ? 1 : -1) : focus;
    t = std::clamp<int64_t>(t, 0, n);
  } else {
    t = right ? std::min(focus + 1, n) : std::max<int64_t>(focus - 1, 0);
  }
  if (shift) {
    r.navAnchor = anchor;
    r.navFocus = t;
    // Shrinking back onto the anchor gives a plain caret, not an empty selection; the nav pair is
    // still kept for the next Shift step.
    if (t == anchor) {
      r.caret = t;
    } else {
      r.selection = true;
      r.selStart = std::min(anchor, t);
      r.selEnd = std::max(anchor, t);
    }
  } else {
    r.navAnchor = r.navFocus = t;
    r.caret = t;
  }
  return r;
}

namespace {

// The least and the greatest of the box's corners along the unit direction.
std::pair<double, double> caret_extent(const gfx::Rect& r, double dx, double dy) {
  // Projects all four corners because with slanted text any of them can be the extreme. Direction
  // (1, 0) gives left and right, (0, 1) gives top and bottom.
  const double a = r.left * dx + r.top * dy, b = r.right * dx + r.top * dy;
  const double c = r.left * dx + r.bottom * dy, d = r.right * dx + r.bottom * dy;
  return {std::min({a, b, c, d}), std::max({a, b, c, d})};
}

}  // namespace

// Line, block and vertical moves. The end of one line and the start of the next can be the same
// position, so anchoredBack says on the way in which line is meant, and atLineEnd says it on the
// way out. The caret's glyph names its line or block, the callbacks give that range, and the
// target becomes a caret or, with Shift, the new focus.
VXMPdfCaretKeyResult vxmPdfCaretKeyMove(const VXMPdfArrowState& st, VXMPdfCaretKey key, bool shift, bool anchoredBack,
                                        const VXMPdfCaretText& text) {
  VXMPdfCaretKeyResult out;
  VXMPdfArrowResult& r = out.move;
  const int64_t page = st.hasSelection ? st.selPage : st.caretPage;
  if ((!st.hasSelection && st.caret < 0) || page < 0 || st.glyphCount <= 0) return out;
  const int64_t n = st.glyphCount;
  int64_t anchor, focus;
  if (st.hasSelection) {
    const bool kept = st.navPage == page && ((st.navAnchor == st.selStart && st.navFocus == st.selEnd) ||
                                             (st.navAnchor == st.selEnd && st.navFocus == st.selStart));
    anchor = kept ? st.navAnchor : st.selStart;
    focus = kept ? st.navFocus : st.selEnd;
  } else {
    anchor = focus = std::clamp<int64_t>(st.caret, 0, n);
  }
  const bool backward = key == VXMPdfCaretKey::lineStart || key == VXMPdfCaretKey::blockStart ||
                        key == VXMPdfCaretKey::lineUp;
  // Without Shift a selection first collapses to the end the key points at, and the move goes on
  // from there, whereas vxmPdfTextArrow stops at the collapse. The far end belongs to the glyph
  // before it: for 3 to 8, lineEnd starts from focus 8 and looks up glyph 7.
  if (!shift && anchor != focus) {
    focus = backward ? std::min(anchor, focus) : std::max(anchor, focus);
    anchoredBack = !backward;
  }
  // The glyph that names the caret's line: the one after it, or the one
  // before it at a line's end and at the end of the text.
  const bool back = (anchoredBack && focus > 0) || focus >= n;
  const int64_t glyph = std::clamp<int64_t>(back ? focus - 1 : focus, 0, n - 1);
  // Fits a callback's range into the text, so that later glyph lookups stay in bounds: with n =
  // 10, {8, 5} becomes {8, 2}. A length of 0 means no line or block was found.
  auto range = [n](std::pair<int64_t, int64_t> r) {
    const int64_t loc = std::clamp<int64_t>(r.first, 0, n);
    return std::pair<int64_t, int64_t>{loc, std::clamp<int64_t>(r.second, 0, n - loc)};
  };
  int64_t target = focus;
  bool end = false;
  switch (key) {
    case VXMPdfCaretKey::lineStart:
    case VXMPdfCaretKey::lineEnd:
    case VXMPdfCaretKey::blockStart:
    case VXMPdfCaretKey::blockEnd: {
      const bool line = key == VXMPdfCaretKey::lineStart || key == VXMPdfCaretKey::lineEnd;
      const auto [loc, len] = range(line ? text.line(glyph) : text.block(glyph));
      // The target is still the focus here, so the key counts as handled and the caret stays put.
      if (len == 0) break;
      end = !backward;
      target = end ? loc + len : loc;
      break;
    }
    case VXMPdfCaretKey::lineUp:
    case VXMPdfCaretKey::lineDown: {
      const auto [loc, len] = range(text.line(glyph));
      if (len == 0) break;
      const bool up = key == VXMPdfCaretKey::lineUp;
      // With no line beyond, up goes to the start of the text and down to its end.
      if (up ? loc == 0 : loc + len >= n) {
        target = up ? 0 : n;
        end = !up;
        break;
      }
      // The neighbouring line is the one holding the glyph just before this line's start or just
      // past its end, so lines follow glyph order, not their height on the page.
      const auto [tloc, tlen] = range(text.line(up ? loc - 1 : loc + len));
      if (tlen == 0) break;
      // The lines' direction: from the first glyph's centre to the last's.
      double dx = 1, dy = 0;
      // A line of one glyph, or one whose end centres coincide, has no direction; the target line
      // is tried next, and horizontal remains if that fails too.
      for (const auto& [a, b] : {std::pair{loc, loc + len - 1}, std::pair{tloc, tloc + tlen - 1}}) {
        if (a == b) continue;
        const gfx::Point p = text.glyphBox(a).center(), q = text.glyphBox(b).center();
        const double l = std::hypot(q.x - p.x, q.y - p.y);
        if (!(l > 1e-9)) continue;
        dx = (q.x - p.x) / l;
        dy = (q.y - p.y) / l;
        break;
      }
      // The caret's place along the line: the near edge of the glyph after it, or the far edge of
      // the glyph before it when the caret stands at the line's end.
      const double at = focus >= loc && focus < loc + len && !(anchoredBack && focus > loc)
                            ? caret_extent(text.glyphBox(focus), dx, dy).first
                            : caret_extent(text.glyphBox(std::clamp<int64_t>(focus - 1, loc, loc + len - 1)), dx, dy)
                                  .second;
      // Holds when no glyph centre lies beyond the caret's place, as when the target line is
      // shorter.
      target = tloc + tlen;
      end = true;
      for (int64_t i = tloc; i < tloc + tlen; ++i) {
        const auto [lo, hi] = caret_extent(text.glyphBox(i), dx, dy);
        // Comparing centres picks the nearer gap: for boxes 0-10, 10-20 and 20-30 and a caret at
        // 17, the first centre beyond is 25, so the caret lands before the third glyph, at 20.
        if ((lo + hi) / 2 > at) {
          target = i;
          end = false;
          break;
        }
      }
      break;
    }
  }
  r.handled = true;
  r.page = page;
  if (shift) {
    r.navAnchor = anchor;
    r.navFocus = target;
    // A real selection returns here; caret and atLineEnd are written only when the target falls on
    // the anchor or Shift is up.
    if (target != anchor) {
      r.selection = true;
      r.selStart = std::min(anchor, target);
      r.selEnd = std::max(anchor, target);
      return out;
    }
  } else {
    r.navAnchor = r.navFocus = target;
  }
  r.caret = target;
  out.atLineEnd = end;
  return out;
}

bool vxmPdfTypingStepMerges(bool runLive, double lastStepAt, double now) {
  // A pause of exactly the limit still merges. Both times must be in the constant's unit and from
  // one clock.
  return runLive && now - lastStepAt <= kVXMPdfTypingRunPause;
}

VXMPdfMarkupStyle vxmPdfMarkupStyleForTool(std::string_view tool) {
  if (tool == "pdfstrikeout") return {1, 0.85, 0.1, 0.1, "Strike Out Text"};
  if (tool == "pdfunderline") return {2, 0.1, 0.55, 0.15, "Underline Text"};
  // Other tool names get the default style, and the title functions below build on its title.
  return {};
}

const char* const kVXMPdfNoTextOnPageMessage =
    "This page carries no text of its own \u2014 it is artwork or a scan \u2014 so there is nothing for this tool to "
    "mark. Read it first with Layout \u25B8 Recognize Text (OCR)\u2026, or draw over it with the Pencil, "
    "Rectangle, Ellipse or Line tool.";

const char* const kVXMPdfNoTextHereMessage =
    "The drag did not cross any of the page's text, so there is nothing to mark. These tools mark the text the PDF "
    "itself carries; text that is only part of a scanned image has to be read first with Layout \u25B8 "
    "Recognize Text (OCR)\u2026";

std::string vxmPdfNoTextOnPageTitle(std::string_view tool) {
  return std::string(vxmPdfMarkupStyleForTool(tool).title) + " found no text on this page";
}

std::string vxmPdfNoTextHereTitle(std::string_view tool) {
  return std::string(vxmPdfMarkupStyleForTool(tool).title) + " found no text here";
}

std::string vxmPdfCannotMarkTitle(std::string_view tool) {
  return std::string(vxmPdfMarkupStyleForTool(tool).title) + " could not mark this text";
}

namespace {

std::string quoted(std::string_view c) { return "\u201C" + std::string(c) + "\u201D"; }

std::string glyphMissing(std::string_view c) {
  if (c.empty()) return "That character is not available in this page\u2019s embedded fonts.";
  return "The character " + quoted(c) + " is not available in this page\u2019s embedded fonts.";
}

}  // namespace

std::string vxmPdfInsertRefusalMessage(std::string_view reason, std::string_view c) {
  if (reason == "font-mint-unavailable") {
    if (!c.empty())
      return quoted(c) +
             " isn\u2019t in the standard font this editor can add to a PDF. Latin text works; this character needs "
             "font embedding, which isn\u2019t supported yet.";
    return "This text is outside the standard font this editor can add to a PDF. Latin text works; other scripts "
           "need font embedding, which isn\u2019t supported yet.";
  }
  if (reason == "glyph-missing") return glyphMissing(c);
  if (reason == "page-invalid") return "Text can\u2019t be added to this page \u2014 save the file first, then reopen it.";
  return "Text can\u2019t be added here.";
}

std::string vxmPdfEditRefusalMessage(std::string_view reason, std::string_view c, std::string_view detail) {
  // Both reasons share one sentence here, while vxmPdfInsertRefusalMessage explains the first by
  // the standard font it would add.
  if (reason == "font-mint-unavailable" || reason == "glyph-missing") return glyphMissing(c);
  // The one text-unsupported refusal that names a character is the run's font
  // lacking it (a subset font, on the road that takes no substitute).
  if (reason == "text-unsupported" && !c.empty()) return glyphMissing(c);
  if (reason == "selection-not-editable")
    return "This selection can\u2019t be edited here \u2014 it spans text the editor can\u2019t rewrite.";
  // A case-sensitive search of the detail text. The phrases below have to match the wording of
  // whatever produces that text; a detail that holds none of them ends in the general sentence.
  const auto says = [&](std::string_view words) { return detail.find(words) != std::string_view::npos; };
  if (reason == "text-would-overlap")
    return "The typed text would print over the text after it on the same line, which the page places on its own "
           "\u2014 a PDF page has no paragraph model to re-wrap. Type at the end of the line, or in place of text "
           "as wide.";
  if (reason == "stale-selection")
    return "The page changed while you were typing, so this edit was not made. Click into the text again and "
           "retype it.";
  // The first phrase found wins: a detail that holds both "Type0/CID" and "/Widths" gets the CID
  // message.
  if (reason == "text-unsupported") {
    if (says("Type0/CID"))
      return "This text is set in a CID or vertical font, whose characters the editor can\u2019t re-encode, so it "
             "can\u2019t be typed over in place. Cover it with a text box, or edit it where the PDF was made.";
    if (says("Type3"))
      return "This text is drawn with a Type 3 font, whose letters are small drawings rather than a font, so it "
             "can\u2019t be respelled. Cover it with a text box instead.";
    if (says("render mode"))
      return "This text also clips what the page draws after it, so changing it would change more than the text. "
             "It can\u2019t be edited in place; cover it with a text box instead.";
    if (says("charset/cmap") || says("/Widths") || says("not decodable") || says("no author width"))
      return "The page doesn\u2019t carry this font\u2019s letters or their widths, so an edit couldn\u2019t be "
             "checked and isn\u2019t made. Cover the text with a text box instead.";
    if (says("repositions the line"))
      return "This selection runs across pieces of text the page places one by one, so it can\u2019t be rewritten "
             "as one stretch. Edit one piece at a time.";
  }
  return "This text can\u2019t be edited here.";
}

// Judges the first code point alone: control characters, DEL and U+F700 to U+F8FF are not typed
// text.
bool vxmPdfIsTypedText(std::string_view s) {
  if (s.empty()) return false;
  const auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  uint32_t cp = b(0);
  // Only three-byte sequences need decoding, because the refused range lies there: EF 9C 80
  // becomes 0xF700. Other multibyte leads keep their byte value, at least 0x80, which passes both
  // tests.
  if (cp >= 0xE0 && cp < 0xF0 && s.size() >= 3) cp = (cp & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F);
  if (cp < 32 || cp == 127) return false;
  return !(cp >= 0xF700 && cp <= 0xF8FF);
}

std::string vxmDropLastGrapheme(const std::string& s) {
  if (s.empty()) return s;
  const std::vector<size_t> b = svgscene::grapheme_boundaries(s.data(), s.size());
  // The last boundary is the string's end, so the one before it starts the last cluster: for "a"
  // and "e" with U+0301 the boundaries are 0, 1 and 4, and "a" is left.
  const size_t cut = b.size() >= 2 ? b[b.size() - 2] : 0;
  return s.substr(0, cut);
}

std::vector<gfx::Rect> vxmPdfJoinLineRects(const std::vector<gfx::Rect>& rects) {
  std::vector<gfx::Rect> out, lines;
  // Empty and non-finite rectangles go straight to the output. A NaN among the sorted ones would
  // break the ordering std::sort relies on.
  for (const gfx::Rect& r : rects) (r.isFinite() && !r.isEmpty() ? lines : out).push_back(r);
  // Puts the rectangles of one row next to each other from left to right, so a single pass can
  // join them. The output follows this order, not the input's.
  std::sort(lines.begin(), lines.end(), [](const gfx::Rect& a, const gfx::Rect& b) {
    return std::tie(a.top, a.bottom, a.left) < std::tie(b.top, b.bottom, b.left);
  });
  // Marks where the joined rectangles begin, so that none is merged into one that was passed
  // through.
  const size_t kept = out.size();
  for (const gfx::Rect& r : lines) {
    gfx::Rect* last = out.size() > kept ? &out.back() : nullptr;
    // Rows must match exactly in top and bottom. Spans 0-10 and 10-25 become 0-25, while 0-10 and
    // 12-25 stay apart; the max keeps the wider end when one span lies inside another.
    if (last && last->top == r.top && last->bottom == r.bottom && r.left <= last->right)
      last->right = std::max(last->right, r.right);
    else
      out.push_back(r);
  }
  return out;
}

std::vector<gfx::Rect> vxmPdfDashBoxes(const gfx::Path& dashed, double h) {
  const std::vector<gfx::Verb>& verbs = dashed.verbs();
  const std::vector<gfx::Point>& pts = dashed.points();
  std::vector<gfx::Rect> out;
  std::vector<size_t> starts;  // the first point of each dash, then the end
  // Move and Line carry one point each, which keeps pi in step with the points. Another verb, or a
  // Line before the first Move, gives an empty list, so callers must not read empty as a finished
  // set of boxes.
  for (size_t v = 0, pi = 0; v < verbs.size(); ++v) {
    if (verbs[v] == gfx::Verb::Move) starts.push_back(pi);
    else if (verbs[v] != gfx::Verb::Line || starts.empty()) return {};
    ++pi;
  }
  starts.push_back(pts.size());
  for (size_t k = 0; k + 1 < starts.size(); ++k) {
    const size_t first = starts[k], last = starts[k + 1] - 1;
    for (size_t i = first; i < last; ++i) {
      const gfx::Point a = pts[i], b = pts[i + 1];
      // With h = 1, the dash (0,0), (10,0), (10,10) gives a box over x 0 to 11 and y -1 to 1, and
      // one over x 9 to 11 and y -1 to 10. They overlap in the corner square, so the joint has no
      // notch, and the dash's outer ends are not lengthened.
      const double backA = i > first ? h : 0, onB = i + 1 < last ? h : 0;  // lengthened at joints
      if (a.y == b.y) {
        const double d = b.x >= a.x ? 1 : -1;
        const double x0 = a.x - d * backA, x1 = b.x + d * onB;
        out.push_back(gfx::Rect::LTRB(std::min(x0, x1), a.y - h, std::max(x0, x1), a.y + h));
      } else if (a.x == b.x) {
        const double d = b.y >= a.y ? 1 : -1;
        const double y0 = a.y - d * backA, y1 = b.y + d * onB;
        out.push_back(gfx::Rect::LTRB(a.x - h, std::min(y0, y1), a.x + h, std::max(y0, y1)));
      } else {
        return {};
      }
    }
  }
  return out;
}

std::array<std::vector<gfx::Rect>, 4> vxmPdfDashBoxSides(const std::vector<gfx::Rect>& boxes, const gfx::Rect& outlined,
                                                         double h, double period) {
  std::array<std::vector<gfx::Rect>, 4> sides;
  // An outline under two periods in either direction puts all its boxes in the first group.
  // Otherwise, for an outline of 0 to 100 both ways and h = 1, a top of -1 goes to group 0, a
  // bottom of 101 to group 1, and the rest to 2 or 3 by the side of x = 50 their centre is on.
  const bool apart = outlined.width() >= 2 * period && outlined.height() >= 2 * period;
  const double midX = (outlined.left + outlined.right) / 2;
  for (const gfx::Rect& b : boxes) {
    // A piece reaching the top or bottom row goes with that row: a corner's
    // two pieces stay together.
    const int side = !apart || b.top <= outlined.top + h ? 0
                     : b.bottom >= outlined.bottom - h   ? 1
                     : (b.left + b.right) / 2 < midX     ? 2
                                                         : 3;
    sides[size_t(side)].push_back(b);
  }
  return sides;
}

void vxmPdfFillDashBoxes(gfx::Canvas* c, const std::vector<gfx::Rect>& boxes, const gfx::Rect& outlined, double h,
                         double period, const gfx::Paint& paint) {
  for (const std::vector<gfx::Rect>& side : vxmPdfDashBoxSides(boxes, outlined, h, period)) {
    if (side.empty()) continue;
    gfx::Path p;
    // Winding fill paints overlapping boxes of one path once. Even-odd would leave holes at the
    // corners, and separate draws would darken them with a translucent paint.
    p.setFillType(gfx::FillType::Winding);
    for (const gfx::Rect& b : side) p.addRect(b);
    c->drawPath(p, paint);
  }
}

std::vector<gfx::Rect> vxmPdfRectsInClip(const std::vector<gfx::Rect>& rects, const gfx::Matrix& M,
                                         const gfx::Rect& clip) {
  // Bounds mapped through a non-finite matrix decide nothing, so the whole list is kept.
  if (!M.isFinite()) return rects;
  std::vector<gfx::Rect> out;
  out.reserve(rects.size());
  for (const gfx::Rect& r : rects) {
    const gfx::Rect d = M.mapRect(r);
    // Kept unless surely out: a box that is not finite is the renderer's to judge.
    if (d.isFinite() && (d.right < clip.left || d.left > clip.right || d.bottom < clip.top || d.top > clip.bottom))
      continue;
    // The rectangle goes back in its own coordinates, not mapped, because the canvas applies its
    // matrix again when drawing.
    out.push_back(r);
  }
  return out;
}

void vxmPdfFillRects(gfx::Canvas* c, const std::vector<gfx::Rect>& rects, const gfx::Paint& paint) {
  gfx::Path all;
  all.setFillType(gfx::FillType::Winding);
  // The clip is in device pixels, like the mapped rectangles. The extra pixel on each side keeps
  // those that only just miss it, whose smoothed edge could still show.
  for (const gfx::Rect& r : vxmPdfRectsInClip(rects, c->getTotalMatrix(), c->getDeviceClipBounds().outset(1, 1)))
    all.addRect(r);
  if (!all.isEmpty()) c->drawPath(all, paint);
}
