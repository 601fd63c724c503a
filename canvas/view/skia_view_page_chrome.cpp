// The page chrome of a frame. Under the artwork, in the tiled base layer:
// spread separators, the transparency checkerboard, page shadows and the
// grid (core/page_drawing.h draws them). Over the tiles every frame: page
// borders, page labels, print-tiling margins, the comparison panel, the
// outlines of page-layout text frames and the baselines of selected text.
#include <algorithm>
#include <cmath>

#include "canvas/core/chrome.h"
#include "canvas/core/ghost.h"
#include "canvas/core/page_drawing.h"
#include "canvas/core/text_boxes.h"
#include "canvas/core/transform_text.h"
#include "canvas/view/skia_view.h"
#include "gfx/canvas.h"
#include "gfx/glyph_run.h"
#include "gfx/path_effects.h"
#include "models/pdf/pdf_canvas_calls.h"
#include "scene/core/scene.h"
#include "scene/geometry/element_geometry.h"
#include "scene/text/font_mgr.h"

namespace {

// Draws what surrounds the artwork on a page. Page rectangles come from a band index queried with
// the visible world area and are narrowed to the current spread in single-page view. The base
// functions work from a BaseLayerSettings value, while the overlay functions read the view's own
// members and size strokes and labels by the backing scale. Results that are costly to make, such
// as the label typeface, the margin dashes and the list of text frames, are kept between frames
// and made again when they no longer fit.
gfx::Paint pageChromeViewStroke(uint32_t colour, double width, bool antiAlias) {
  gfx::Paint p(colour);
  p.setStroke(true);
  p.setStrokeWidth(width);
  p.setAntiAlias(antiAlias);
  return p;
}

}  // namespace

// Indexes of the pages whose vertical band meets the given area; the query looks at top and bottom
// only, so a page far to the side may still be listed.
std::vector<size_t> VXMSkiaView::chromePageIndexes(const gfx::Rect& world) const {
  std::vector<size_t> out;
  const bool single = singlePageActive();
  for (size_t i : pageModel_.pageBandIndex.query(world.top, world.bottom)) {
    // An index beyond the page list is skipped and never used to read a page.
    if (i >= pageModel_.pages.size()) continue;
    if (single && pageModel_.pages[i].spreadIndex != pageModel_.curSpread) continue;
    out.push_back(i);
  }
  return out;
}

std::vector<gfx::Rect> VXMSkiaView::chromePageRects(const gfx::Rect& world) const {
  return basePageRects(baseLayerSettings(false), world);
}

// Works from the settings alone and touches no member of the view. A document without page records
// counts as one page, the document rectangle.
std::vector<gfx::Rect> VXMSkiaView::basePageRects(const BaseLayerSettings& s, const gfx::Rect& world) {
  const VXMPageModel& pages = *s.pages;
  std::vector<gfx::Rect> out;
  if (pages.pages.empty()) {
    out.push_back(s.document);
    return out;
  }
  for (size_t i : pages.pageBandIndex.query(world.top, world.bottom)) {
    if (i >= pages.pages.size()) continue;
    const VXMPageChrome& p = pages.pages[i];
    if (s.single && p.spreadIndex != pages.curSpread) continue;
    out.push_back(gfx::Rect::XYWH(p.x, p.y, p.w, p.h));
  }
  return out;
}

// The order is the stacking order: separators lowest, then the checkerboard, then the page
// shadows. Only the checkerboard is drawn without a scene.
void VXMSkiaView::drawBaseUnderPaper(const BaseLayerSettings& s, gfx::Canvas* c, const gfx::Matrix& T,
                                     const gfx::Rect& area, bool scenePresent) {
  const VXMPageModel& pages = *s.pages;
  const double bs = s.bs;
  const gfx::Rect device = T.mapRect(area);
  if (scenePresent) {
    // Widens the query by 4 view points expressed in world units, so a separator just outside the
    // area still draws the part that reaches in. With bs 2 and T.a 4 the margin is 2 units; a
    // scale of zero or less gives none.
    const double margin = T.a > 0 ? 4 * bs / T.a : 0;
    std::vector<size_t> separators;
    for (size_t q : pages.separatorBandIndex.query(area.top - margin, area.bottom + margin))
      separators.push_back(pages.separatorBandIndex.bands()[q].index);
    vxmDrawSpreadSeparators(c, vxm_separator_bands(pages, separators, T, bs), device, bs);
  }
  if (s.transparency) vxmDrawTransparencyChecker(c, T, bs, device);
  if (scenePresent && !s.artboardHidden) vxmDrawPageShadows(c, basePageRects(s, area), T, bs);
}

void VXMSkiaView::drawBaseGrid(const BaseLayerSettings& s, gfx::Canvas* c, const gfx::Matrix& T,
                               const gfx::Rect& area) {
  if (!s.grid) return;
  VXMGridOptions grid{s.gridStep, s.gridSubdivX, s.gridSubdivY, s.gridOriginMargin, s.gridMargin};
  vxmDrawGrid(c, s.document, grid, T, s.bs, T.mapRect(area));
}

void VXMSkiaView::drawPageBorder(gfx::Canvas* canvas, const gfx::Matrix& M) {
  if (!scene_ || display_.artboardHidden_) return;
  vxmDrawPageBorders(canvas, chromePageRects(visibleChromeWorldRect()), M, backingScale());
}

// The typeface is requested through a function so that pageChrome_ can hold on to the result.
// Without a font manager the result is null, and the callers then draw no label.
gfx::TypefaceRef VXMSkiaView::pageLabelTypeface() {
  return pageChrome_.labelFace([this]() -> gfx::TypefaceRef {
    if (!fontMgr_) return nullptr;
    return fontMgr_->legacyMakeTypeface("Helvetica Neue, Helvetica, sans-serif", {});
  });
}

void VXMSkiaView::drawPageNumbers(gfx::Canvas* canvas, const gfx::Matrix& M) {
  if (!scene_ || display_.artboardHidden_ || pageModel_.pages.empty()) return;
  const gfx::TypefaceRef face = pageLabelTypeface();
  if (!face) return;
  const gfx::Rect device = gfx::Rect::WH(camera_.drawableW, camera_.drawableH);
  for (size_t i : chromePageIndexes(visibleChromeWorldRect())) {
    const VXMPageChrome& p = pageModel_.pages[i];
    vxmDrawPageLabel(canvas, gfx::Rect::XYWH(p.x, p.y, p.w, p.h), p.pageName, face, M, backingScale(), device);
  }
}

// Draws one margin from the display setting when the document has no page records, otherwise the
// margin stored with each visible page.
void VXMSkiaView::drawPageMargin(gfx::Canvas* canvas, const gfx::Matrix& M) {
  if (!scene_ || display_.tilingHidden_) return;
  const double bs = backingScale();
  // Each margin's dashes are made once for where it lies on the view.
  const gfx::Rect device = gfx::Rect::WH(camera_.drawableW, camera_.drawableH);
  size_t slot = 0;
  // Each margin drawn takes the next slot of kept dashes, so the slots follow the drawing order.
  // The final count tells pageChrome_ how many are still in use.
  auto kept = [&] { return pageChrome_.marginDash(slot++); };
  if (pageModel_.pages.empty()) {
    const double m = display_.pageMargin_;
    // A margin that would leave no width or height is not drawn: with a margin of 50 the document
    // has to be wider and higher than 100.
    if (m > 0 && camera_.ww > 2 * m && camera_.wh > 2 * m)
      vxmDrawPageMargin(canvas, gfx::Rect::XYWH(camera_.wx + m, camera_.wy + m, camera_.ww - 2 * m, camera_.wh - 2 * m),
                        {}, M, bs, device, kept());
  } else {
    for (size_t i : chromePageIndexes(visibleChromeWorldRect())) {
      const VXMPageChrome& p = pageModel_.pages[i];
      if (p.hasMargin)
        vxmDrawPageMargin(canvas, gfx::Rect::XYWH(p.marginX, p.marginY, p.marginW, p.marginH), p.columnsX, M, bs,
                          device, kept());
    }
  }
  // Those of margins no longer shown go.
  pageChrome_.marginsDrawn(slot);
}

// Shows a second rendering of the current spread's first page beside the spread, for comparing the
// two. Anything that makes the panel impossible or invisible returns before the image is asked
// for.
void VXMSkiaView::drawPdfKitCompare(gfx::Canvas* canvas, const gfx::Matrix& M) {
  VXMPdfCanvasCalls* pdf = pdfModel();
  if (!pagePreviews_.compareShown() || !scene_ || pageModel_.pages.empty() || !pdf) return;
  const int32_t cs = pageModel_.curSpread;
  // The sign is tested before the conversion to size_t, where a negative spread number would
  // become a huge one.
  if (cs < 0 || size_t(cs) >= pageModel_.spreadFirstPages.size()) return;
  const size_t first = pageModel_.spreadFirstPages[size_t(cs)];
  if (first >= pageModel_.pages.size()) return;
  const VXMPageChrome& page = pageModel_.pages[first];
  if (!(page.w > 0 && page.h > 0)) return;
  double right = page.x + page.w;
  // The panel goes to the right of the widest reach of the whole spread, not of its first page, or
  // it would cover the facing page.
  for (const VXMPageChrome& p : pageModel_.pages)
    if (p.spreadIndex == cs) right = std::max(right, p.x + p.w);
  const gfx::Rect world = gfx::Rect::XYWH(right + 90, page.y, page.w, page.h);
  const gfx::Rect r = M.mapRect(world);
  const gfx::Rect device = gfx::Rect::WH(camera_.drawableW, camera_.drawableH);
  // Off-screen panels and those under one pixel stop here, so the page image is not requested for
  // them.
  if (!r.isFinite() || !r.intersects(device) || r.width() < 1 || r.height() < 1) return;
  const double bs = backingScale();
  canvas->drawRect(r, gfx::Paint(0xFFFFFFFF));
  const gfx::ImageRef img = vxm_pdfKitImageForPage(int(first), M.a, pdf);
  if (img) canvas->drawImageRect(img, r, gfx::SamplingOptions(gfx::FilterMode::Linear, gfx::MipmapMode::None));
  const gfx::Paint frame = pageChromeViewStroke(0xFFE87A1E, 2 * bs, false);
  gfx::Path outline;
  outline.addRect(r);
  gfx::Path dashed;
  gfx::StrokeRec rec = gfx::StrokeRec::Stroke(frame.strokeStyle());
  // The frame is dashed only while there is no image, which sets a missing rendering apart from a
  // page that is really blank. If the dash cannot be made, the solid outline is drawn.
  auto dash = img ? nullptr : gfx::makeDashPathEffect({5 * bs, 4 * bs}, 0);
  canvas->drawPath(dash && dash->filterPath(outline, &dashed, &rec) ? dashed : outline, frame);
  const gfx::TypefaceRef face = pageLabelTypeface();
  if (!face) return;
  const std::string label = img ? "poppler" : "poppler (render unavailable)";
  const double size = 12 * bs;
  const gfx::FontMetrics fm = face->metrics(size);
  const double baseline = r.top - 5 * bs + fm.descent;
  const double width = face->measureText(label, size);
  if (baseline < -fm.ascent || baseline > device.bottom || r.left + width < device.left || r.left > device.right)
    return;
  gfx::GlyphRun run;
  run.typeface = face;
  run.size = size;
  // The glyphs are placed by hand: each starts where the advance of the one before it ended, all
  // on one baseline.
  double pen = r.left;
  for (uint16_t g : face->textToGlyphs(label)) {
    run.glyphs.push_back(g);
    run.positions.push_back({pen, baseline});
    pen += face->glyphAdvance(g, size);
  }
  gfx::Paint text(0xFFE87A1E);
  text.setAntiAlias(true);
  canvas->drawGlyphRun(run, text);
}

// The visible area widened by 32 view points on each side. The margin is worked out in world units
// so that it stays the same on screen: with a backing scale of 2 and a camera scale of 4 it is 16
// units.
gfx::Rect VXMSkiaView::visibleChromeWorldRect() const {
  const svgscene::Rect v = visibleWorldRect();
  if (v.empty()) return gfx::Rect();
  // Page records whose shadow or label reaches into the view count too.
  const double s = camera_.scale();
  const double margin = s > 0 ? 32 * camera_.backingScale / s : 0;
  return gfx::Rect::LTRB(v.xmin - margin, v.ymin - margin, v.xmax + margin, v.ymax + margin);
}

void VXMSkiaView::drawTextFrameEdges(gfx::Canvas* canvas) {
  if (!scene_ || display_.edgesHidden_) return;
  // The page-layout frames are found by one walk of the tree, made again only
  // when the scene or its picture changed (most documents have none), but
  // for previews of attribute edits that make no other elements frames (a
  // dragged anchor's path data): they carry the epoch and the changes along.
  const bool hasPicture = docPic_.picture != nullptr;
  const uint64_t changes = sceneChangeCount();
  // The kept list is good only for the same scene, picture epoch, change count and presence of a
  // picture; all four are passed again when a new list is stored.
  if (!selChrome_.textFramesFor(scene_, docPic_.epoch, changes, hasPicture)) {
    keptFrames_.noteTextFrameWalk();
    std::vector<uint64_t> found;
    std::vector<const svgscene::Node*> stack{&scene_->root()};
    while (!stack.empty()) {
      const svgscene::Node* n = stack.back();
      stack.pop_back();
      if (n->tag == svgscene::kTagPath && n->attr("data-idml-kind") == "TextFrame") found.push_back(n->nid);
      // Children go onto the stack in reverse, so they come off in document order and the frames
      // are listed in that order.
      for (auto it = n->children.rbegin(); it != n->children.rend(); ++it)
        if (it->is_element()) stack.push_back(&*it);
    }
    selChrome_.keepTextFrames(std::move(found), scene_, docPic_.epoch, changes, hasPicture);
  }
  const std::vector<uint64_t>& frames = selChrome_.textFrames_;
  // An empty list is kept as well, so a document without frames is not walked again on each frame.
  if (frames.empty()) return;
  const gfx::Matrix M = cameraMatrix();
  // The edges are computed straight in device space, so the stroke width is not scaled by the
  // zoom.
  const svgscene::Mat3 m{M.a, M.b, M.c, M.d, M.e, M.f};
  for (auto& [colour, lines] : vxm_selection_edges(scene_->root(), frames, m, vxm_ghost_tolerance(M.a),
                                                   VXMFallbackBox(), {0, 0}, false)) {
    gfx::Path path;
    for (const VXMPolyline& line : lines) {
      if (line.empty()) continue;
      path.moveTo({line[0].x, line[0].y});
      for (size_t i = 1; i < line.size(); ++i) path.lineTo({line[i].x, line[i].y});
      path.close();
    }
    // Keeps the colour of the edge but replaces its alpha with 0x99, 153 of 255 or 60 percent.
    canvas->drawPath(path, pageChromeViewStroke((colour & 0x00FFFFFF) | 0x99000000u, backingScale(), true));
  }
}

// Draws the baselines of the selected texts, and a small square at the origin of those that are
// not area text. They are hidden while text is edited and during a move or a ghosted gesture.
void VXMSkiaView::drawTextBaselines(gfx::Canvas* canvas, const gfx::Matrix& M) {
  if (!scene_ || selection_.empty() || display_.edgesHidden_ || textEdit || (pendingMove && dragMoved) || gestureGhost)
    return;
  svgscene::TextEngine* engine = textMeasureEngine();
  if (!engine) return;
  const svgscene::Node& root = scene_->root();
  const double bs = backingScale();
  std::vector<uint64_t> done;
  std::vector<VXMTextBaseline> lines;
  for (uint64_t nid : selection_) {
    const svgscene::Node* el = scene_->find(nid);
    if (!el) continue;
    // A selected frame stands for the text it holds, so its partner is looked up. An element that
    // leads to no text is skipped.
    if (el->tag != svgscene::kTagText) {
      const uint64_t partner = vxm_area_partner(root, *el);
      el = partner ? scene_->find(partner) : nullptr;
      if (!el || el->tag != svgscene::kTagText) continue;
    }
    // A text and its frame may both be selected and lead to the same element; its lines are drawn
    // once.
    if (std::find(done.begin(), done.end(), el->nid) != done.end()) continue;
    done.push_back(el->nid);
    svgscene::Point origin;
    if (!vxm_text_baselines(root, *el, engine, &lines, &origin) || lines.empty()) continue;
    const svgscene::Mat3 w = svgscene::world_transform(*scene_, el->nid);
    // The colour is taken from the node that was selected, which may be the frame and not the
    // text.
    const uint32_t colour = vxm_layer_colour(*scene_, nid);
    const gfx::Paint paint = pageChromeViewStroke(colour, bs, false);
    // Takes a point from the text's own space to the world and then through the camera. Only the
    // points are transformed, so the line stays one view point wide at any zoom.
    auto device = [&](svgscene::Point p) {
      const svgscene::Point q = w.apply(p.x, p.y);
      return M.mapPoint({q.x, q.y});
    };
    for (const VXMTextBaseline& l : lines) canvas->drawLine(device(l.from), device(l.to), paint);
    keptFrames_.noteBaselineDrawn();
    if (!el->has_attr("data-vxm-area")) {
      const gfx::Point o = device(origin);
      // The square is 5 view points wide and is moved back by half of that, 2.5, to centre it on
      // the origin.
      canvas->drawRect(gfx::Rect::XYWH(o.x - 2.5 * bs, o.y - 2.5 * bs, 5 * bs, 5 * bs), gfx::Paint(colour));
    }
  }
}
