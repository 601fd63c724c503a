// What the canvas asks of a PDF document model it shows: the projected scene,
// projection requests, page lookups, the document lock and revisions. The PDF
// model implements it; the canvas holds it beside VXMSkiaMasterProviding and
// treats a shown model that answers this interface as a PDF document.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "gfx/image.h"
#include "models/vector/master_providing.h"
#include "pdf/project/layout.h"

// An annotation under the pointer: its band index, number, class name
// ("note", "sound", "stamp", "markup", "textMarkup", "textBox",
// "annotation"), whether it was made in this session, its world rectangle
// and its contents ("" when not UTF-8).
struct VXMPdfPointerAnnotation {
  int64_t pageIndex = -1;
  int32_t objNum = 0;
  std::string cls;
  bool minted = false;
  pdfp::LayoutRect rect;
  std::string contents;
};

class VXMPdfCanvasCalls : public VXMSkiaMasterProviding {
 public:
  virtual bool hasTextSelection() const = 0;
  virtual int textCaretIndex() const = 0;  // negative: no caret

  virtual bool separationPreviewActive() const = 0;
  virtual gfx::ImageRef separationPreviewImageForPageIndex(int pageIndex, double scale) = 0;

  virtual int pageIndexAtWorldX(double x, double y) const = 0;    // -1: none
  virtual int organizeGapAtWorldX(double x, double y) const = 0;  // -1: none

  // Changes with every content change.
  virtual int64_t contentRevision() const = 0;
  // The document's current PDF bytes; empty with error set on failure.
  virtual std::string assembleDataWithError(std::string* error) = 0;

  // Installs pages projected in the background; true when something was installed.
  virtual bool applyPendingPageProjection() = 0;
  virtual int64_t materializeEpoch() const = 0;
  virtual void requestPagesProjectedInWorldX(double x, double y, double w, double h, bool includeNeighbors) = 0;
  virtual bool ensurePagesProjectedInWorldX(double x, double y, double w, double h, bool includeNeighbors) = 0;
  virtual int64_t contentRevisionForPageId(int pageId) const = 0;
  virtual bool thumbnailHoldingDocLock() const = 0;
  virtual bool pageProjected(int pageId) const = 0;
  virtual int vxm_pageIdForPageIndex(int index) const = 0;  // negative: none
  virtual void vxm_withDocLocked(const std::function<void()>& block) = 0;
  virtual bool vxm_tryCopyPageIdsInto(std::vector<int32_t>* ids) = 0;

  // "VXMPdfPageProjectionReady": each listener is called on the main thread
  // when a background projection waits to be installed, with whether it took
  // longer than the canvas's look-ahead allows (prewarmBudgetExceeded).
  // Adding answers a token for removal (0: the model posts nothing).
  using ProjectionReadyListener = std::function<void(bool prewarmBudgetExceeded)>;
  virtual int addPageProjectionReadyListener(ProjectionReadyListener listener) { (void)listener; return 0; }
  virtual void removePageProjectionReadyListener(int token) { (void)token; }
  // The pages laid out (the model's bands).
  virtual int pageCount() const { return 0; }
  // Glyphs of the page's text layer; 0 while it has none.
  virtual int64_t glyphCountForPageIndex(int pageIndex) const { (void)pageIndex; return 0; }

  // The annotation tool: the annotation under a world point (text markups
  // left out), deleting one as its own step, and a note's colour. Page
  // indexes of the last two are positions in the document's page order.
  virtual std::optional<VXMPdfPointerAnnotation> annotationAtWorldX(double x, double y) {
    (void)x, (void)y;
    return std::nullopt;
  }
  virtual bool deleteAnnotationForPageIndex(int64_t pageIndex, int64_t objNum) {
    (void)pageIndex, (void)objNum;
    return false;
  }
  virtual bool setNoteColorForPageIndex(int64_t pageIndex, int64_t noteObjNum, double red, double green,
                                        double blue) {
    (void)pageIndex, (void)noteObjNum, (void)red, (void)green, (void)blue;
    return false;
  }
};
