// Shape creation: the box tools ("rect", "roundedrect", "ellipse", "polygon",
// "star", "rectframe") by press, drag and release, and the two-point "line"
// by press-drag-release or click, move, click. The canvas only measures the
// gesture and draws its rubber band; on release the finished geometry goes to
// the document controller's callbacks, which create the element as one undo
// step. A click without a drag asks for the numeric shape dialog.
#include <QMouseEvent>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "canvas/core/create_geometry.h"
#include "canvas/core/tool_ids.h"
#include "canvas/view/skia_view.h"
#include "gfx/path_effects.h"
#include "gfx/canvas.h"
#include "gfx/path.h"
#include "platform/tolvendi/logger.h"

namespace {

constexpr uint32_t kRubberBand = 0xFF4F80FF;

svgscene::Point sp(gfx::Point p) { return {p.x, p.y}; }

// With a kind, fmt must begin with a %s conversion followed by four for doubles; without one it
// takes the four doubles alone. Text beyond 199 characters is cut off.
void logCreate(const char* fmt, double a, double b, double c, double d, const char* kind = nullptr) {
  char buf[200];
  if (kind)
    std::snprintf(buf, sizeof buf, fmt, kind, a, b, c, d);
  else
    std::snprintf(buf, sizeof buf, fmt, a, b, c, d);
  tolvendi::ALog.log_info(buf);
}

}  // namespace

// Returns false, with no state changed, when the active tool creates nothing. The line tool leaves
// here before creating is set, as it keeps its own state in lineArmed.
bool VXMSkiaView::beginCreateAt(VXMViewPoint view, gfx::Point world, QMouseEvent* e) {
  if (!vxmToolIsCreation(activeTool)) return false;
  if (activeTool == "line") {
    lineToolClickAt(world, e->modifiers() & Qt::ShiftModifier, e->modifiers() & Qt::AltModifier);
    return true;
  }
  creating = true;
  createMoved = false;
  // The shape is fixed at the press. "rectframe" sets none of these flags, so it is measured and
  // previewed as a plain rectangle and is told apart in commitCreate by activeTool.
  createEllipse = activeTool == "ellipse";
  createRounded = activeTool == "roundedrect";
  createPolygon = activeTool == "polygon";
  createStar = activeTool == "star";
  createPolyR = createPolyRot = 0;
  createStart = world;
  downView = view;
  createBox = svgscene::Rect{};
  createBox.add(sp(world));
  return true;
}

// Measures afresh from createStart on every call, so changing a modifier key in mid-drag takes
// effect at once and nothing is left over from earlier moves.
void VXMSkiaView::updateCreateBoxToWorld(gfx::Point world, bool shift, bool alt) {
  const char* kind = createStar      ? "star"
                     : createPolygon ? "polygon"
                     : createEllipse ? "ellipse"
                     : createRounded ? "roundedrect"
                                     : "rect";
  const VXMCreateGeometry g = vxmCreateGeometry(kind, sp(createStart), sp(world), shift, alt,
                                                {snapGridEnabled, snapGridStep, snapGridOrigin});
  createBox = g.box;
  createPolyR = g.polyR;
  createPolyRot = g.polyRot;
}

// A drag with a usable size creates the shape, and a press without a drag takes the click path. A
// drag whose box is empty matches neither and creates nothing.
void VXMSkiaView::commitCreate() {
  creating = false;
  const double x = createBox.xmin, y = createBox.ymin, w = createBox.width(), h = createBox.height();
  if (createMoved && !createBox.empty()) {
    // Stars and polygons are handed over as centre, radius and rotation, with the press point as
    // the centre; the other shapes use the box.
    if (createStar && createPolyR > 0) {
      if (onNativeCreateStar) {
        logCreate("[ZiveDudid][create] star cx=%.2f cy=%.2f r=%.2f rot=%.4f", createStart.x, createStart.y,
                  createPolyR, createPolyRot);
        onNativeCreateStar(createStart.x, createStart.y, createPolyR, createPolyRot);
      }
    } else if (createPolygon && createPolyR > 0) {
      if (onNativeCreatePolygon) {
        logCreate("[ZiveDudid][create] polygon cx=%.2f cy=%.2f r=%.2f rot=%.4f", createStart.x, createStart.y,
                  createPolyR, createPolyRot);
        onNativeCreatePolygon(createStart.x, createStart.y, createPolyR, createPolyRot);
      }
    } else if (activeTool == "rectframe" && w > 0 && h > 0) {
      if (onNativeCreateFrame) {
        logCreate("[ZiveDudid][create] rectframe x=%.2f y=%.2f w=%.2f h=%.2f", x, y, w, h);
        onNativeCreateFrame(x, y, w, h);
      }
    } else if (!createStar && !createPolygon && w > 0 && h > 0) {
      // A star or polygon with no radius is kept out of this branch, as it would otherwise be
      // created as a rectangle.
      const char* kind = createRounded ? "roundedrect" : createEllipse ? "ellipse" : "rect";
      if (onNativeCreateShape) {
        logCreate("[ZiveDudid][create] %s x=%.2f y=%.2f w=%.2f h=%.2f", x, y, w, h, kind);
        onNativeCreateShape(kind, x, y, w, h);
      }
    }
  } else if (!createMoved) {
    // A click with the frame tool opens no dialog: it sends the press point with a width and
    // height of 0, which is how the callback can tell it from a drag.
    if (activeTool == "rectframe") {
      if (onNativeCreateFrame) {
        char buf[120];
        std::snprintf(buf, sizeof buf, "[ZiveDudid][create] rectframe click x=%.2f y=%.2f (page-centred place)",
                      createStart.x, createStart.y);
        tolvendi::ALog.log_info(buf);
        onNativeCreateFrame(createStart.x, createStart.y, 0, 0);
      }
    } else if (onNativeShapeDialog) {
      const char* kind = createStar      ? "star"
                         : createPolygon ? "polygon"
                         : createRounded ? "roundedrect"
                         : createEllipse ? "ellipse"
                                         : "rect";
      onNativeShapeDialog(kind, createStart.x, createStart.y);
    }
  }
  // Cleared only now, because the branches above still read these fields.
  createMoved = false;
  createBox = svgscene::Rect{};
  createPolyR = 0;
  renderNow();
}

// The first call arms the line, and a later one tries to finish it. If vxmFinishLine creates
// nothing, the tool stays armed with the same first point, so the next call tries again.
void VXMSkiaView::lineToolClickAt(gfx::Point world, bool shift, bool alt) {
  if (!lineArmed) {
    lineArmed = true;
    lineFirst = lineCur = world;  // the first point is never snapped
    lineMoved = false;
  } else {
    const VXMLineEnds l =
        vxmFinishLine(sp(lineFirst), sp(world), shift, alt, {snapGridEnabled, snapGridStep, snapGridOrigin});
    if (l.created) {
      // Disarmed before the callback runs, so the line is already finished when the document
      // changes.
      lineArmed = lineMoved = false;
      logCreate("[ZiveDudid][create] line (%.2f,%.2f)-(%.2f,%.2f)", l.start.x, l.start.y, l.end.x, l.end.y);
      if (onNativeCreateLine) onNativeCreateLine(l.start.x, l.start.y, l.end.x, l.end.y);
    }
  }
  renderNow();
}

// Drops a box drag and an armed line alike, without calling any creation callback, and ends the
// live readout.
void VXMSkiaView::cancelCreate() {
  creating = lineArmed = lineMoved = createMoved = false;
  createBox = svgscene::Rect{};
  createPolyR = 0;
  endLiveInfo();
  setNeedsRender();
}

void VXMSkiaView::publishLiveInfoBox(const svgscene::Rect& box, double angle, bool hasAngle) {
  if (!onLiveMetrics || box.empty()) return;
  // The last value records whether there is an angle, so a box without one differs from a box at
  // angle 0. liveInfo_ decides from the values and the time whether this report goes out.
  std::vector<double> values{box.xmin, box.ymin, box.width(), box.height(), hasAngle ? angle : 0, hasAngle ? 1. : 0.};
  const double t = now();
  if (!liveInfo_.take(std::move(values), t)) return;
  onLiveMetrics(true, hasAngle, box.xmin, box.ymin, box.width(), box.height(), hasAngle ? angle : 0);
}

void VXMSkiaView::endLiveInfo() {
  // The closing report is sent only if liveInfo_ had something to end, so repeated calls are
  // harmless.
  if (!liveInfo_.end()) return;
  if (onLiveMetrics) onLiveMetrics(false, false, 0, 0, 0, 0, 0);
}

// Points are mapped through the camera before drawing, so the stroke keeps its width at any zoom:
// with a backing scale of 2 it is 2 pixels wide.
void VXMSkiaView::drawCreatePreview(gfx::Canvas* c) {
  const gfx::Matrix M = cameraMatrix();
  const double bs = backingScale();
  gfx::Paint paint(kRubberBand);
  paint.setStroke(true);
  paint.setStrokeWidth(bs);
  paint.setAntiAlias(true);
  auto dev = [&](double x, double y) { return M.mapPoint({x, y}); };
  if (creating && createMoved && !createBox.empty()) {
    if ((createStar || createPolygon) && createPolyR > 0) {
      gfx::Path path;
      const auto verts = vxmPolygonVertices(sp(createStart), createPolyR, createPolyRot, createStar);
      for (size_t i = 0; i < verts.size(); ++i) {
        const gfx::Point d = dev(verts[i].x, verts[i].y);
        if (i == 0)
          path.moveTo(d);
        else
          path.lineTo(d);
      }
      path.close();
      c->drawPath(path, paint);
    } else {
      gfx::Rect r = gfx::Rect::LTRB(createBox.xmin, createBox.ymin, createBox.xmax, createBox.ymax);
      r = M.mapRect(r);
      // The corner radius is multiplied by M.a so that it grows with the box: 10 becomes 20 when
      // M.a is 2.
      if (createEllipse)
        c->drawOval(r, paint);
      else if (createRounded)
        c->drawRoundRect(r, 10 * M.a, 10 * M.a, paint);
      else
        c->drawRect(r, paint);
    }
  }
  if (lineArmed) c->drawLine(dev(lineFirst.x, lineFirst.y), dev(lineCur.x, lineCur.y), paint);
  // The frame a text-tool drag draws and the box a thread-load drag draws, dashed.
  auto dashedBox = [&](gfx::Point a, gfx::Point b) {
    const gfx::Point p = M.mapPoint(a), q = M.mapPoint(b);
    gfx::Path box;
    // The drag may run in any direction, so the corners are sorted. Mapped points (50,40) and
    // (10,20) give left 10, top 20, right 50, bottom 40.
    box.addRect(gfx::Rect::LTRB(std::min(p.x, q.x), std::min(p.y, q.y), std::max(p.x, q.x), std::max(p.y, q.y)));
    gfx::Path dashed;
    gfx::StrokeRec rec = gfx::StrokeRec::Stroke(paint.strokeStyle());
    const auto dash = gfx::makeDashPathEffect({4 * bs, 3 * bs}, 0);
    // If the dash effect is missing or fails, the box is drawn with a solid outline instead.
    c->drawPath(dash && dash->filterPath(box, &dashed, &rec) ? dashed : box, paint);
  };
  // Each box appears only after its drag has moved, so a plain click draws no frame.
  if (textToolArmed && textTools_.moved) dashedBox(textTools_.start, textTools_.cur);
  if (threadLoadDrag && textTools_.threadLoadMoved) dashedBox(textTools_.threadLoadStart, textTools_.threadLoadCur);
  drawFreehandPreview(c);
}

