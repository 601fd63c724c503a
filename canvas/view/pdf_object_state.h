// The PDF object tool's state on the canvas (skia_view_pdf_objects.cpp): the
// picked page object and the content revision it was read at, the drag's
// anchor and pointer with the grip a resize holds, whether a nudge was refused
// (said once), and the object menu. The drag flags and the selected object's
// id are the tool state's (pdfObjDragging, pdfObjResizing, pdfObjSel): the
// mouse handlers read them. Main thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "gfx/geometry.h"
#include "models/pdf/pdf_canvas_calls.h"

class QMenu;

struct VXMPdfObjectState {
  std::optional<VXMPdfObjectInfo> pdfObjInfo;
  int64_t pdfObjRevision = 0;
  gfx::Point pdfObjAnchor{0, 0}, pdfObjCur{0, 0};
  std::string pdfObjResizeDir;
  bool pdfObjNudgeRefused = false;
  // Owned by the view, replaced at each right-click.
  QMenu* menu = nullptr;
};
