// VXMUndoGatedCanvasView: the document window's canvas. When it validates the
// Undo and Redo items and their key equivalents it asks the document
// controller through two closures: whether undo (or, with the flag, redo) is
// available, and whether a PDF page object pick is active. The window adds its
// own overrides.
#pragma once

#include <functional>

#include "canvas/view/skia_view.h"

class VXMUndoGatedCanvasView : public VXMSkiaView {
  Q_OBJECT

 public:
  using VXMSkiaView::VXMSkiaView;

  // Redo flag in; unset answers false.
  std::function<bool(bool redo)> undoRedoAvailable;
  std::function<bool()> pdfObjectPickActive;
};
