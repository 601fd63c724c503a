// A PDF document model for canvas tests: a scene to show, pages found by a
// list of world rectangles, gaps by their left edges, bytes to assemble, and
// a text selection or caret to report.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gfx/geometry.h"
#include "gfx/pdf_document.h"
#include "models/pdf/pdf_canvas_calls.h"
#include "scene/core/scene.h"

class FakePdfModel : public VXMPdfCanvasCalls {
 public:
  std::shared_ptr<svgscene::Scene> scene;
  std::vector<gfx::Rect> pageRects;  // world rectangles of the pages, for the lookups
  std::string bytes;
  int64_t revision = 1;
  int assembled = 0;
  bool textSelected = false;
  int caret = -1;  // negative: no caret
  bool separationActive = false;
  std::function<gfx::ImageRef(int page, double scale)> separationImage;
  std::vector<std::pair<int, double>> separationAsked;

  std::shared_ptr<svgscene::Scene> masterScene() const override { return scene; }
  void* masterSceneOpaquePtr() const override { return scene.get(); }
  bool hasTextSelection() const override { return textSelected; }
  int textCaretIndex() const override { return caret; }
  bool separationPreviewActive() const override { return separationActive; }
  gfx::ImageRef separationPreviewImageForPageIndex(int page, double scale) override {
    separationAsked.emplace_back(page, scale);
    return separationImage ? separationImage(page, scale) : nullptr;
  }
  int pageIndexAtWorldX(double x, double y) const override {
    for (size_t i = 0; i < pageRects.size(); ++i)
      if (pageRects[i].contains(gfx::Point{x, y})) return int(i);
    return -1;
  }
  // The gap before the page whose left half holds the point, after it in its right half.
  int organizeGapAtWorldX(double x, double y) const override {
    const int page = pageIndexAtWorldX(x, y);
    if (page < 0) return -1;
    const gfx::Rect& r = pageRects[size_t(page)];
    return x < (r.left + r.right) / 2 ? page : page + 1;
  }
  int64_t contentRevision() const override { return revision; }
  std::string assembleDataWithError(std::string* error) override {
    ++assembled;
    if (bytes.empty() && error) *error = "no document";
    return bytes;
  }
  bool applyPendingPageProjection() override { return false; }
  int64_t materializeEpoch() const override { return 0; }
  // Projection requests as (x, y, w, h, neighbours); ensures answer ensureInstalls.
  struct ProjectionCall {
    double x, y, w, h;
    bool neighbors;
  };
  std::vector<ProjectionCall> requests, ensures;
  bool ensureInstalls = false;
  bool thumbnailLock = false;
  void requestPagesProjectedInWorldX(double x, double y, double w, double h, bool n) override {
    requests.push_back({x, y, w, h, n});
  }
  bool ensurePagesProjectedInWorldX(double x, double y, double w, double h, bool n) override {
    ensures.push_back({x, y, w, h, n});
    return ensureInstalls;
  }
  int64_t contentRevisionForPageId(int) const override { return revision; }
  bool thumbnailHoldingDocLock() const override { return thumbnailLock; }
  bool pageProjected(int) const override { return true; }
  int vxm_pageIdForPageIndex(int index) const override { return index; }
  void vxm_withDocLocked(const std::function<void()>& block) override { block(); }
  bool vxm_tryCopyPageIdsInto(std::vector<int32_t>*) override { return false; }
  int addPageProjectionReadyListener(ProjectionReadyListener listener) override {
    readyListeners.push_back(std::move(listener));
    return int(readyListeners.size());
  }
  void removePageProjectionReadyListener(int token) override {
    if (token > 0 && size_t(token) <= readyListeners.size()) readyListeners[size_t(token) - 1] = nullptr;
  }
  int pageCount() const override { return int(pageRects.size()); }
  int64_t glyphCountForPageIndex(int) const override { return 0; }
  // The annotation tool's calls: answered from `annotations` (the last
  // whose rectangle holds the point), each edit noted in `annotationCalls`.
  std::vector<VXMPdfPointerAnnotation> annotations;
  std::vector<std::string> annotationCalls;
  std::optional<VXMPdfPointerAnnotation> annotationAtWorldX(double x, double y) override {
    std::optional<VXMPdfPointerAnnotation> hit;
    for (const VXMPdfPointerAnnotation& a : annotations)
      if (x >= a.rect.x && x <= a.rect.right() && y >= a.rect.y && y <= a.rect.y + a.rect.height) hit = a;
    return hit;
  }
  bool deleteAnnotationForPageIndex(int64_t pageIndex, int64_t objNum) override {
    annotationCalls.push_back("delete " + std::to_string(pageIndex) + " " + std::to_string(objNum));
    return true;
  }
  bool setNoteColorForPageIndex(int64_t pageIndex, int64_t objNum, double, double, double) override {
    annotationCalls.push_back("note colour " + std::to_string(pageIndex) + " " + std::to_string(objNum));
    return true;
  }

  std::vector<ProjectionReadyListener> readyListeners;
};

// A PDF with one page per size, each filled with its colour.
inline std::string makeTestPdf(const std::vector<gfx::Rect>& sizes, const std::vector<uint32_t>& colours) {
  auto doc = gfx::PdfDocument::Make();
  for (size_t i = 0; i < sizes.size(); ++i) {
    doc->beginPage(sizes[i].width(), sizes[i].height())
        ->drawRect(gfx::Rect::WH(sizes[i].width(), sizes[i].height()), gfx::Paint(colours[i % colours.size()]));
    doc->endPage();
  }
  doc->close();
  return {doc->bytes().begin(), doc->bytes().end()};
}
