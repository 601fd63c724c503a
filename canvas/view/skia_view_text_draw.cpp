// Drawing the text session over the document, in device pixels: the
// selection highlight, the blinking caret, the input method's underlined
// marked text with its own caret, and the overflow marker of area text that
// does not fit its frame (and the squares the thread ports reuse).
#include <QPalette>
#include <cmath>

#include "canvas/core/text_caret.h"
#include "canvas/core/text_words.h"
#include "canvas/view/skia_view.h"
#include "canvas/view/text_session_state.h"
#include "gfx/canvas.h"
#include "gfx/path.h"
#include "scene/core/scene.h"
#include "scene/text/area_attrs.h"
#include "scene/text/text_chunk.h"

namespace {

// The width is 2 view points in device pixels, whatever the zoom. Butt caps end the line exactly
// at the given top and bottom; others would lengthen the caret.
gfx::Paint text_draw_caret_paint(double bs) {
  gfx::Paint p(0xFF000000);
  p.setAntiAlias(true);
  p.setStroke(true);
  p.setStrokeWidth(2 * bs);
  p.setStrokeCap(gfx::StrokeCap::Butt);
  return p;
}

}  // namespace

// The system's highlight colour as ARGB at half opacity, so the text stays readable beneath it;
// the colour's own alpha is dropped. A highlight of (51, 153, 255) gives 0x803399FF. Without a
// valid colour it is half-opaque blue.
uint32_t VXMSkiaView::textSelectionColor() const {
  const QColor c = palette().color(QPalette::Highlight);
  if (!c.isValid()) return 0x800000FFu;
  const QColor s = c.toRgb();
  auto channel = [](double v) { return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
  return 0x80000000u | (channel(s.redF()) << 16) | (channel(s.greenF()) << 8) | channel(s.blueF());
}

// The centre c is in device pixels and the sizes follow only the backing scale, so the marker does
// not grow with the zoom. At scale 2 the side is 24 and each arm of the plus reaches 6.72 from the
// centre.
void VXMSkiaView::drawAreaOverflowSquare(gfx::Canvas* canvas, gfx::Point c) {
  const double bs = backingScale(), side = 12 * bs, h = side / 2;
  const gfx::Rect r = gfx::Rect::LTRB(c.x - h, c.y - h, c.x + h, c.y + h);
  gfx::Paint fill(0xFFFFFFFF);
  fill.setAntiAlias(true);
  canvas->drawRect(r, fill);
  gfx::Paint line(0xFFD60000);
  line.setAntiAlias(true);
  line.setStroke(true);
  line.setStrokeWidth(bs);
  canvas->drawRect(r, line);
  // The same paint is widened after the outline is drawn, so the plus comes out twice as thick as
  // the border.
  line.setStrokeWidth(2 * bs);
  const double a = 0.28 * side;
  canvas->drawLine({c.x - a, c.y}, {c.x + a, c.y}, line);
  canvas->drawLine({c.x, c.y - a}, {c.x, c.y + a}, line);
}

void VXMSkiaView::drawAreaLinkPort(gfx::Canvas* canvas, gfx::Point c, bool arrow) {
  const double bs = backingScale(), side = 12 * bs, h = side / 2;
  const gfx::Rect r = gfx::Rect::LTRB(c.x - h, c.y - h, c.x + h, c.y + h);
  gfx::Paint fill(0xFFFFFFFF);
  fill.setAntiAlias(true);
  canvas->drawRect(r, fill);
  gfx::Paint line(0xFF4DA6FF);
  line.setAntiAlias(true);
  line.setStroke(true);
  line.setStrokeWidth(bs);
  canvas->drawRect(r, line);
  if (!arrow) return;
  const double a = 0.25 * side;
  gfx::Path tri;
  // A filled triangle pointing right, centred in the square; without the arrow the port stays an
  // empty square.
  tri.moveTo(c.x - a, c.y - a).lineTo(c.x + a, c.y).lineTo(c.x - a, c.y + a).close();
  gfx::Paint p(0xFF4DA6FF);
  p.setAntiAlias(true);
  canvas->drawPath(tri, p);
}

// Picks one of four ways to draw and returns after it: marked text first, whatever the layout,
// then text on a path, area text, and straight lines. While marked text exists, no selection
// highlight is drawn.
void VXMSkiaView::drawTextEdit(gfx::Canvas* canvas) {
  svgscene::TextEditor* ed = textSessionEditor();
  if (!textEdit || !ed || !scene_) return;
  const gfx::Matrix cam = cameraMatrix();
  const double bs = backingScale();
  // From the text's own coordinates to world by the session's matrix, then to device pixels by the
  // camera. The canvas itself is not transformed, so line widths stay in device pixels.
  auto dev = [&](double x, double y) {
    const svgscene::Point w = te_->abs.apply(x, y);
    return cam.mapPoint({w.x, w.y});
  };
  gfx::Paint highlight(textSelectionColor());
  highlight.setAntiAlias(true);
  // Each corner is mapped by itself and joined as a path, because under a rotated or skewed text
  // the rectangle is no longer upright.
  auto fill_rect = [&](double x, double y, double w, double h) {
    gfx::Path q;
    q.moveTo(dev(x, y)).lineTo(dev(x + w, y)).lineTo(dev(x + w, y + h)).lineTo(dev(x, y + h)).close();
    canvas->drawPath(q, highlight);
  };
  const gfx::Paint caret = text_draw_caret_paint(bs);
  auto caret_line = [&](double x, double top, double height) {
    canvas->drawLine(dev(x, top), dev(x, top + height), caret);
  };
  // lo and hi bound the highlight whichever way the selection was made; the caret stands at the
  // focus f.
  const uint64_t a = ed->caret().anchor, f = ed->caret().focus;
  const uint64_t lo = std::min(a, f), hi = std::max(a, f);

  if (te_->hasMarked) {
    // Marked text stands at the caret, drawn in the text's fill and
    // underlined, with the input method's caret inside it: along the line,
    // or along the path at the caret for text on a path.
    svgscene::TextEngine* engine = textMeasureEngine();
    const svgscene::TextMetrics* m = teFocusLineMetrics();
    if (!engine || !m || te_->marked.empty()) return;
    VXMTPCaretFrame fr;  // the identity frame for a straight line
    double x = 0, base = 0, top = m->top, height = m->height;
    // On a path, x and base stay 0: the frame's origin is already the caret's point on the path,
    // and top and height are measured from there.
    if (te_->textPath) {
      const VXMTPCaret* c = vxm_tp_caret_at(*te_, f);
      if (!c) return;
      fr = vxm_tp_caret_frame(*c);
      top = fr.top;
      height = fr.bottom - fr.top;
    } else {
      x = teFocusCaretLocalX();
      base = teFocusLineBaselineY();
    }
    // u runs along the text and v across it. With the identity frame this is the same as dev(u,
    // v).
    auto at = [&](double u, double v) {
      return dev(fr.x + u * fr.alongX + v * fr.acrossX, fr.y + u * fr.alongY + v * fr.acrossY);
    };
    const svgscene::Node* el = scene_->find(te_->node);
    const uint32_t colour = el ? vxm_text_fill_argb(el->attr("fill"), el->attr("style")) : 0xFF000000u;
    svgscene::TextChunk chunk;
    chunk.x = x;
    chunk.y = base;
    svgscene::TextRun run;
    run.text = te_->marked;
    run.font = te_->font;
    run.hasFill = true;
    run.fill = gfx::Paint(colour);
    run.fill.setAntiAlias(true);
    run.preserveSpace = true;
    chunk.runs.push_back(std::move(run));
    canvas->save();
    const svgscene::Mat3& A = te_->abs;
    // Read from the right: frame to text, text to world, world to device, the same route at()
    // takes, so the glyphs and the underline meet.
    canvas->concat(cam * gfx::Matrix{A.a, A.b, A.c, A.d, A.e, A.f} *
                   gfx::Matrix{fr.alongX, fr.alongY, fr.acrossX, fr.acrossY, fr.x, fr.y});
    engine->draw_chunks(canvas, {chunk}, false);
    // Restored before the underline and caret, whose points at() has already mapped; they would
    // otherwise be transformed twice.
    canvas->restore();
    const double width = engine->measure(te_->marked, te_->font).advance;
    gfx::Paint under(colour);
    under.setAntiAlias(true);
    under.setStroke(true);
    under.setStrokeWidth(bs);
    canvas->drawLine(at(x, top + height), at(x + width, top + height), under);
    double cx = x;
    // The position is an index into the QString, so it counts UTF-16 units, not bytes. For "né"
    // with position 2 the whole string is measured, though it is three bytes long, and the caret
    // stands after it.
    if (te_->markedSelLoc > 0) {
      const QString marked = QString::fromStdString(te_->marked);
      cx += engine->measure(marked.left(static_cast<qsizetype>(te_->markedSelLoc)).toStdString(), te_->font).advance;
    }
    // Drawn without asking caretVisible, so this caret does not blink.
    canvas->drawLine(at(cx, top), at(cx, top + height), caret);
    return;
  }

  if (te_->textPath) {
    if (te_->tpCarets.empty()) return;
    auto point = [&](double x, double y) {
      const svgscene::Point w = te_->abs.apply(x, y);
      return cam.mapPoint({w.x, w.y});
    };
    if (lo == hi) {
      if (!te_->caretVisible) return;
      // A focus past the last caret uses the last one; the list is known not to be empty here, so
      // size() - 1 cannot wrap.
      const VXMTPCaret& c = te_->tpCarets[std::min<size_t>(f, te_->tpCarets.size() - 1)];
      canvas->drawLine(point(c.topX, c.topY), point(c.bottomX, c.bottomY), caret);
      return;
    }
    // One quad for each step between neighbouring carets: a selection from 2 to 5 draws steps 2, 3
    // and 4. The last caret has no successor, hence the k + 1 test.
    for (uint64_t k = lo; k < hi && k + 1 < te_->tpCarets.size(); ++k) {
      const VXMTPCaret &c = te_->tpCarets[k], &n = te_->tpCarets[k + 1];
      // The far side is this caret moved by the baseline step to the next, so each quad is a
      // parallelogram that follows the path in short straight pieces.
      const double dx = n.baseX - c.baseX, dy = n.baseY - c.baseY;
      gfx::Path q;
      q.moveTo(point(c.topX, c.topY))
          .lineTo(point(c.topX + dx, c.topY + dy))
          .lineTo(point(c.bottomX + dx, c.bottomY + dy))
          .lineTo(point(c.bottomX, c.bottomY))
          .close();
      canvas->drawPath(q, highlight);
    }
    return;
  }

  if (te_->area) {
    // The red plus of text that does not fit its frame.
    if (ed->areaOverflows()) {
      const svgscene::Node* el = scene_->find(te_->node);
      const svgscene::AreaFrame fr = svgscene::area_frame_of(el);
      // The marker is centred on the frame's bottom right corner: for a frame at (10, 20) sized
      // 100 by 50, that is (110, 70) in the text's coordinates.
      if (el && el->has_attr("data-vxm-area") && fr.w > 0 && fr.h > 0) drawAreaOverflowSquare(canvas, dev(fr.x + fr.w, fr.y + fr.h));
    }
    if (lo != hi) {
      const std::vector<svgscene::SelRect> rects = ed->areaSelectionRects();
      for (const svgscene::SelRect& r : rects) fill_rect(r.x, r.y, r.w, r.h);
      // A selection that yields no rectangles falls through to the caret, so something still marks
      // the place.
      if (!rects.empty()) return;
    }
    if (!te_->caretVisible) return;
    if (const std::optional<svgscene::CaretRect> c = ed->areaCaretRect()) caret_line(c->x, c->top, c->height);
    return;
  }

  if (!te_->multi || te_->lines.empty()) {
    const std::vector<svgscene::SelRect> rects = vxm_line_selection(te_->line, lo, hi);
    for (const svgscene::SelRect& r : rects) fill_rect(r.x, r.y, r.w, r.h);
    if (!rects.empty() || !te_->caretVisible) return;
    const double x = teFocusCaretLocalX();
    caret_line(x, te_->line.metrics.top, te_->line.metrics.height);
    return;
  }
  bool any = false;
  if (lo != hi) {
    const std::vector<uint64_t>& starts = ed->lineStarts();
    // The selection is cut to each line and made relative to its start. With lines covering 0 to 5
    // and 6 to 10, a selection from 3 to 8 gives 3 to 5 on the first and 0 to 2 on the second.
    for (size_t i = 0; i < te_->lines.size() && i < starts.size(); ++i) {
      const auto [first, len] = ed->lineRange(i);
      const uint64_t s = std::max(lo, first), e = std::min(hi, first + len);
      if (e <= s) continue;
      for (const svgscene::SelRect& r : vxm_line_selection(te_->lines[i], s - first, e - first)) {
        fill_rect(r.x, r.y, r.w, r.h);
        any = true;
      }
    }
  }
  // With those lines, a selection from 5 to 6 covers only the gap between them and draws no
  // rectangle, so the caret is drawn instead.
  if (any || !te_->caretVisible) return;
  const svgscene::TextMetrics* m = teFocusLineMetrics();
  if (m) caret_line(teFocusCaretLocalX(), m->top, m->height);
}
