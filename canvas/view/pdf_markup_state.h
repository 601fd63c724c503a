// The PDF markup tools' state on the canvas: a drawing markup's or the
// redaction area's drag (skia_view_pdf_markup.cpp), the eraser's hover and the
// annotation under it (skia_view_pdf_eraser.cpp), and a press on a link that
// is followed when it is released in place (skia_view_pdf_links.cpp). The PDF
// tools' dispatcher (skia_view_pdf_dispatch.cpp) routes the events to them and
// ends their gestures when the tool changes. Main thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "canvas/core/camera.h"
#include "gfx/geometry.h"
#include "gfx/path.h"
#include "models/pdf/pdf_canvas_calls.h"

struct VXMPdfMarkupState {
  bool pdfMarkupDragging = false, pdfRedactArmed = false;
  int64_t pdfMarkupPage = -1;
  gfx::Point pdfMarkupAnchor{0, 0}, pdfMarkupCur{0, 0};
  std::vector<gfx::Point> pdfMarkupInk;
};

struct VXMPdfEraserState {
  bool pdfEraserHoverValid = false, pdfEraserHitValid = false, pdfEraserDragging = false;
  VXMViewPoint pdfEraserHoverView;
  gfx::Rect pdfEraserHitRect;
  std::string pdfEraserHitShape;
  double pdfEraserHitWidth = 0;
  bool pdfEraserHitFilled = false;
  int64_t pdfEraserHitPage = -1, pdfEraserHitObj = 0;
  gfx::Path pdfEraserHitPath;
  bool pdfEraserHitPathValid = false;
};

struct VXMPdfLinkState {
  bool pdfLinkClickActive = false, pdfLinkClickMoved = false;
  gfx::Point pdfLinkClickStart{0, 0};
  std::optional<VXMPdfPointerLink> pdfLinkClickHit;
};
