// The document controller's boot: what the native and the PDF boot keep
// between their steps (the queued rest of the native boot, the boot settle
// window, the reports the first frame runs) and what they found for the
// window's badges. Written by the boot's files (doc_manager_native_boot.cpp,
// doc_manager_pdf_boot.cpp, doc_manager_boot_settle.cpp,
// doc_manager_editor_loaded.cpp); every other area only reads it.
#pragma once

#include <QPointer>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/controller/pdf_signature_warning.h"

class VXMPdfEngineCanvas;
class VXMPdfModel;
class VXMSkiaView;
struct VXMPdfModelAhead;

// What the window's font and signature badges will show once they exist:
// the model's substituted fonts with the page count, and the signatures'
// report as the boot found them.
struct VXMPdfBadgeState {
  std::string substitutedFontsJSON;
  int64_t pageCount = 0;
  std::optional<VXMPdfSignatureInfo> signatures;
  std::optional<std::string> fileURL;
};

struct VXMDocBootState {
  // The queued rest of the boot, until it runs (bootNative, finishNativeBootNow).
  std::optional<bool> native_boot_pending_;
  QPointer<VXMSkiaView> native_boot_canvas_;
  // The boot shows the model's refusal of the drawing once.
  bool boot_refusal_shown_ = false;
  // The text a drawing without text of its own was booted with.
  std::optional<std::string> native_boot_svg;
  // The content was read from a file; consumed by the boot.
  bool opened_from_file = false;
  // The boot dirty window (doc_manager_state_sync.cpp).
  int64_t boot_window_undo_baseline = 0;
  bool boot_window_settling = false;
  bool boot_window_ended = false;
  // The families whose axes census waits for the first frame.
  std::optional<std::vector<std::string>> font_axes_due_;
  // The model whose first-frame reports are still due.
  std::weak_ptr<VXMPdfModel> pdf_reports_due_;
  // The open started by openPdfModelAhead that the boot has not taken yet.
  std::shared_ptr<VXMPdfModelAhead> pdf_model_ahead_;
  // The adapter pdfEngineCanvas answers (made on first use).
  std::shared_ptr<VXMPdfEngineCanvas> pdf_engine_canvas_;
  // What the PDF boot found for the badges (pdfBadgesChanged follows a change).
  VXMPdfBadgeState pdf_badges;
};
