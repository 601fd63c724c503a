// The document controller's PDF tools: the page object last picked on the
// canvas, the Edit and Text palettes' automatic showing, and the signing
// spot waiting for a signature. Written by doc_manager_pdf_tools.cpp alone:
// the canvas's pick report reaches it through notePdfObjectPick.
#pragma once

#include <QVariantMap>
#include <cstdint>
#include <memory>
#include <optional>

#include "gfx/geometry.h"

// A signing spot armed on a page, waiting for the signature to place.
struct VXMPendingSignSpot {
  int64_t page = 0;
  gfx::Rect pageRect;
  std::optional<gfx::Rect> dateRect;
};

struct VXMDocPdfToolState {
  // The PDF page object last picked on the canvas, and the Edit palette's flags.
  std::optional<QVariantMap> pdf_object_pick;
  bool pdf_object_palette_autoshown = false;
  bool pdf_suppress_object_palette_once = false;
  // The Text palette was shown by a text edit, not by the user.
  bool pdf_text_palette_autoshown = false;
  // Signing spots.
  std::optional<VXMPendingSignSpot> pdf_sign_spot_pending;
  std::shared_ptr<void> pdf_sign_spot_watch;  // releasing it ends the library watch
};
