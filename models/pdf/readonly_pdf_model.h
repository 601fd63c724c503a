// The read-only PDF model: how a PDF document is opened and shown until the
// editing PDF model exists. It validates the bytes over pdfm::Doc (with the
// PDF model's error codes and texts), shows each page as one placed image in
// a scene of its own (pages stacked down the page, 24 units apart, centred on
// the widest), draws the page images with the PDF page renderer through the
// "pdfpage://readonly/<model>/<row>" links its baker answers, and writes the
// file's own bytes back on Save (nothing edits it) or a rebuild through
// pdf/save with the save options of a Save As.
//
// Threading: the model's calls run on the main thread; the document lock
// guards the open document for page renders.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "gfx/geometry.h"
#include "gfx/image.h"
#include "models/pages/page_band_index.h"
#include "models/pdf/pdf_canvas_calls.h"
#include "models/pdf/pdf_model_error.h"

namespace pdfm {
class Doc;
}


// A PDF validated while reading: the open document over the bytes.
class VXMReadonlyPdfPrepared {
 public:
  VXMReadonlyPdfPrepared();
  ~VXMReadonlyPdfPrepared();
  VXMReadonlyPdfPrepared(const VXMReadonlyPdfPrepared&) = delete;
  VXMReadonlyPdfPrepared& operator=(const VXMReadonlyPdfPrepared&) = delete;
  std::unique_ptr<pdfm::Doc> doc;
  std::size_t byteCount = 0;
};

struct VXMReadonlyPdfPrepareResult {
  std::shared_ptr<VXMReadonlyPdfPrepared> prepared;  // set on success
  std::optional<VXMPdfModelError> error;            // set otherwise
};

// Asks for the password of a locked document; attempt counts from 1 (a
// second ask follows a wrong password). None: the user cancelled.
using VXMPdfPasswordPrompt = std::function<std::optional<std::string>(int attempt)>;

class VXMReadonlyPdfModel : public VXMPdfCanvasCalls {
 public:
  // Gap between pages, in points.
  static constexpr double kPageGap = 24;

  // Validates bytes: code 1 for no bytes ("The document carries no PDF
  // data."), 2 for a document that needs a password ("This document is
  // password protected."), 3 for bytes that do not open ("The document
  // carries no readable PDF data.", debug "pdfm open (validate): " + reason).
  static VXMReadonlyPdfPrepareResult preparePDFData(std::string bytes);

  // A model over a prepared document (taken over), or over bytes, asking
  // prompt for a password while the document needs one (none: cancelled,
  // error code 2). A prepared document left without its open document gives
  // none with code 3.
  static std::shared_ptr<VXMReadonlyPdfModel> openPrepared(std::shared_ptr<VXMReadonlyPdfPrepared> prepared,
                                                           VXMPdfModelError* error);
  static std::shared_ptr<VXMReadonlyPdfModel> openData(std::string bytes, const VXMPdfPasswordPrompt& prompt,
                                                       VXMPdfModelError* error);
  ~VXMReadonlyPdfModel() override;

  // Page count and each page's rectangle in the scene (points).
  int pageCount() const;
  gfx::Rect pageRect(int pageIndex) const;  // empty for an index outside
  // The runs of the vertical ruler: one per page, numbered from its top.
  std::vector<std::pair<double, double>> pageSpans() const;

  // Save: the document as opened (nothing edits it). Empty with error set on failure.
  std::string assembleDataWithError(std::string* error) override;
  // Save As and Save To: a rebuild with a save options dictionary (null for
  // the defaults): "streams" ("preserve", "recompress", "uncompress"),
  // "objectStreams" ("preserve", "disable", "generate"), "recompressImages"
  // (Boolean), "imageTargetDPI" (number >= 0), "imageJPEGQuality" (0..1),
  // "rewrite" (Boolean). A value of the wrong kind or range fails with code 6
  // "pdf: malformed save option '<key>'." and nothing is assembled.
  std::string assembleDataFullWithOptions(const nlohmann::json& options, VXMPdfModelError* error);
  bool atOriginalState() const { return true; }
  void markCleanAfterSave() {}

  // The image of a "pdfpage://readonly/<model>/<row>" link at a scale
  // (pixels per point, clamped so that the longer side stays within 4,096
  // pixels), the page drawn on white; null for any other reference or a
  // model that is gone. Any thread; takes the model's document lock.
  static gfx::ImageRef bakePageLink(const std::string& reference, double scale);
  // The link of a page row of this model.
  std::string pageLink(int row) const;

  // ---- VXMSkiaMasterProviding ------------------------------------------------
  std::shared_ptr<svgscene::Scene> masterScene() const override { return scene_; }
  void* masterSceneOpaquePtr() const override { return scene_.get(); }

  // ---- VXMPdfCanvasCalls: read-only answers --------------------------------
  bool hasTextSelection() const override { return false; }
  int textCaretIndex() const override { return -1; }
  bool separationPreviewActive() const override { return false; }
  gfx::ImageRef separationPreviewImageForPageIndex(int, double) override { return nullptr; }
  int pageIndexAtWorldX(double x, double y) const override;
  int organizeGapAtWorldX(double, double) const override { return -1; }
  int64_t contentRevision() const override { return 0; }
  bool applyPendingPageProjection() override { return false; }
  int64_t materializeEpoch() const override { return 0; }
  void requestPagesProjectedInWorldX(double, double, double, double, bool) override {}
  bool ensurePagesProjectedInWorldX(double, double, double, double, bool) override { return true; }
  int64_t contentRevisionForPageId(int) const override { return 0; }
  bool thumbnailHoldingDocLock() const override { return false; }
  bool pageProjected(int pageId) const override;
  int vxm_pageIdForPageIndex(int index) const override;
  void vxm_withDocLocked(const std::function<void()>& block) override;
  bool vxm_tryCopyPageIdsInto(std::vector<int32_t>* ids) override;

 private:
  VXMReadonlyPdfModel();
  void layOut();

  struct Page {
    int row = 0;
    gfx::Rect rect;
  };
  int64_t id_ = 0;
  mutable std::mutex docMu_;
  std::unique_ptr<pdfm::Doc> doc_;
  std::vector<Page> pages_;
  VXMPageBandIndex bands_;
  std::shared_ptr<svgscene::Scene> scene_;
};
