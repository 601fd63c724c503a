/*
 * Turns a destination into a page move, a zoom and a pan of the canvas, and reads the view on
 * screen back as a page point with its zoom. The geometry functions work on plain values and
 * answer none when there is nothing usable to send. A visit runs in stages: the page move is
 * posted to the main queue, the engine's answer is checked, and only then are zoom and pan worked
 * out from the controller's geometry at that moment.
 */
#include "app/controller/pdf_destination.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "app/controller/doc_manager.h"
#include "app/window/document_pages.h"
#include "canvas/view/skia_view.h"
#include "engines/core/editor_engine.h"
#include "engines/native/skia_engine.h"
#include "engines/core/pdf_page_navigation.h"
#include "models/pdf/pdf_controller_calls.h"
#include "platform/core/main_queue.h"
#include "platform/tolvendi/logger.h"

namespace {

bool destinationFinite(double v) { return std::isfinite(v); }

}  // namespace

// The visible size times s is the view's size in points, so dividing by the page's size gives the
// scale at which that side just fits. With s 1, a view of 800 by 600 and a page of 400 by 1200,
// the width fits at 2 and the height at 0.5; "Fit" takes the smaller, 0.5, so both fit. The page
// must have a width and height above 0.
std::optional<double> vxmDestinationTargetScale(const VXMBookmarkDest& dest, const VXMDestPageFrame& page,
                                                const gfx::Rect& visible, double s) {
  const double fitHeight = s * visible.height() / page.h;
  const double fitWidth = s * visible.width() / page.w;
  const std::string& m = dest.mode;
  if (m == "XYZ") {
    if (dest.zoom && *dest.zoom > 0) return *dest.zoom;
    return std::nullopt;
  }
  if (m == "Fit" || m == "FitB") return std::min(fitHeight, fitWidth);
  if (m == "FitH" || m == "FitBH") return fitWidth;
  if (m == "FitV" || m == "FitBV") return fitHeight;
  if (m == "FitR") {
    if (!dest.rect) return std::nullopt;
    const double rw = (*dest.rect)[2], rh = (*dest.rect)[3];
    // Written as negations so that NaN is refused too.
    if (!(rw > 0) || !(rh > 0)) return std::nullopt;
    return std::min(s * visible.height() / rh, s * visible.width() / rw);
  }
  return std::nullopt;
}

std::optional<float> vxmDestinationZoomPercent(std::optional<double> target, double s) {
  if (!target || !destinationFinite(*target) || !(*target > 0)) return std::nullopt;
  const float percent = static_cast<float>(std::clamp(100.0 * *target, 1.0, 6400.0));
  if (!(std::fabs(double(percent) - 100.0 * s) > 0.01)) return std::nullopt;
  return percent;
}

std::optional<gfx::Point> vxmDestinationPan(const VXMBookmarkDest& dest, const VXMDestPageFrame& page,
                                            const gfx::Rect& visible, double s) {
  double dx = 0, dy = 0;
  if (dest.mode == "FitR") {
    // A rectangle without width or height fits nothing and moves nothing.
    if (!dest.rect || !((*dest.rect)[2] > 0) || !((*dest.rect)[3] > 0)) return std::nullopt;
    const auto& [rx, ry, rw, rh] = *dest.rect;
    dx = s * (visible.center().x - (page.x + rx + rw / 2));
    dy = s * (visible.center().y - (page.y + ry + rh / 2));
  } else {
    // An axis the destination leaves open keeps a delta of 0. With s 2, the view's left edge at
    // 100, the page at 20 and x at 30, dx is 2 × (100 − 50) = 100 points.
    if (dest.x) dx = s * (visible.left - (page.x + *dest.x));
    if (dest.y) dy = s * (visible.top - (page.y + *dest.y));
  }
  if (!destinationFinite(dx) || !destinationFinite(dy)) return std::nullopt;
  if (std::fabs(dx) < 0.5 && std::fabs(dy) < 0.5) return std::nullopt;
  return gfx::Point{dx, dy};
}

std::optional<VXMCapturedView> vxmCapturedView(int64_t page, const VXMDestPageFrame& frame, const gfx::Rect& visible,
                                               double s) {
  const double dx = visible.left - frame.x, dy = visible.top - frame.y;
  // The clamp would hide a view that has no place.
  if (!destinationFinite(dx) || !destinationFinite(dy)) return std::nullopt;
  // A view that starts 20 units left of the page gives 0, and one that starts past the right edge
  // gives the page's width.
  const double x = std::min(frame.w, std::max(0.0, dx));
  const double y = std::min(frame.h, std::max(0.0, dy));
  return VXMCapturedView{page, x, y, s};
}

std::optional<VXMDestPageFrame> vxmDestinationPageFrame(VXMDocManager& doc, int64_t page) {
  if (!doc.pdf_model || page < 0) return std::nullopt;
  const std::vector<std::map<std::string, double>> chrome = doc.pdf_model->pageChromeList();
  if (page >= int64_t(chrome.size())) return std::nullopt;
  const std::map<std::string, double>& entry = chrome[size_t(page)];
  VXMDestPageFrame f;
  // A missing key refuses the page instead of leaving a 0 that would pass for a real position.
  for (auto [key, field] : {std::pair{"x", &f.x}, std::pair{"y", &f.y}, std::pair{"w", &f.w}, std::pair{"h", &f.h}}) {
    const auto it = entry.find(key);
    if (it == entry.end()) return std::nullopt;
    *field = it->second;
  }
  if (!(f.w > 0) || !(f.h > 0)) return std::nullopt;
  return f;
}

void vxmApplyDestinationView(VXMDocManager& doc, const VXMBookmarkDest& dest) {
  const std::optional<VXMDestPageFrame> page = vxmDestinationPageFrame(doc, dest.page);
  if (!page) return;
  std::optional<VXMDocManager::NavigatorGeometry> geometry = doc.navigatorGeometry();
  if (!geometry || !(geometry->pointsPerUnit > 0)) return;
  const double s = geometry->pointsPerUnit;
  if (const std::optional<float> percent =
          vxmDestinationZoomPercent(vxmDestinationTargetScale(dest, *page, geometry->visible, s), s)) {
    if (VXMSkiaView* canvas = doc.main_skia_view.data()) canvas->setZoomPercent(*percent);
    doc.setCurrentZoom(*percent);
    // The zoom changes which part of the document is visible and the points per unit, so the pan
    // is computed from a fresh geometry; the old one would aim at the wrong place.
    geometry = doc.navigatorGeometry();
    if (!geometry || !(geometry->pointsPerUnit > 0)) return;
  }
  VXMSkiaView* canvas = doc.main_skia_view.data();
  if (!canvas) return;
  if (const std::optional<gfx::Point> pan = vxmDestinationPan(dest, *page, geometry->visible, geometry->pointsPerUnit))
    canvas->panByViewDelta({pan->x, pan->y});
}

void vxmGoToPageThen(VXMDocManager& doc, int64_t page, const std::string& prefix, std::function<void()> moved) {
  // A drawing's engine (the native one) moves no page: its answer is always no.
  std::shared_ptr<VXMEditorEngine> engine = doc.current_pdf_engine;
  if (!engine) engine = doc.current_skia_engine();
  if (!engine) return;
  // Captures by value, because the warning may be logged after this function has returned.
  const auto refused = [prefix, page] {
    tolvendi::ALog.log_warn(prefix + "the engine did not handle goto page " + std::to_string(page));
  };
  platform::MainQueue::shared().post([engine, page, refused, moved = std::move(moved)] {
    auto* pages = dynamic_cast<VXMPdfPageNavigation*>(engine.get());
    if (!pages) return refused();
    pages->goToPage(page, [engine, page, refused, moved](VXMResult<void> result) {
      // The engine went there when the page is now its current one.
      auto* nav = dynamic_cast<VXMPdfPageNavigation*>(engine.get());
      if (!result.ok() || !nav || nav->current_page_index() != page) return refused();
      if (moved) moved();
    });
  });
}

void vxmGoToDestination(VXMDocManager& doc, const VXMBookmarkDest& dest, const std::string& prefix) {
  // The document may be gone before the engine answers; the lock then fails and the view step is
  // skipped.
  const std::weak_ptr<VXMDocManager> weak = doc.weak_from_this();
  vxmGoToPageThen(doc, dest.page, prefix, [weak, dest] {
    if (std::shared_ptr<VXMDocManager> self = weak.lock()) vxmApplyDestinationView(*self, dest);
  });
}

// The page index comes first, since the corner is measured from that page's own frame. The result
// is none as soon as the model, the frame or a positive scale is lacking.
std::optional<VXMCapturedView> vxmCurrentPageView(VXMDocManager& doc) {
  if (!doc.pdf_model) return std::nullopt;
  const int64_t page = VXMDocumentPages(doc.weak_from_this()).currentPageIndex();
  const std::optional<VXMDestPageFrame> frame = vxmDestinationPageFrame(doc, page);
  if (!frame) return std::nullopt;
  const std::optional<VXMDocManager::NavigatorGeometry> geometry = doc.navigatorGeometry();
  if (!geometry || !(geometry->pointsPerUnit > 0)) return std::nullopt;
  return vxmCapturedView(page, *frame, geometry->visible, geometry->pointsPerUnit);
}
