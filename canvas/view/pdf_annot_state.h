// The PDF annotations' state on the canvas (skia_view_pdf_annots.cpp): the
// selected annotation's frame, the move or resize of a note or another
// annotation under way, and the annotation menu with its target. Main thread
// only.
#pragma once

#include <cstdint>

#include "gfx/geometry.h"

class QMenu;

struct VXMPdfAnnotState {
  // The selection: its frame (world), page and object, whether it resizes
  // and whether it is a text box.
  bool pdfAnnotSelValid = false, pdfAnnotSelResizable = false, pdfAnnotSelIsTextBox = false;
  gfx::Rect pdfAnnotSelRect;
  int64_t pdfAnnotSelPage = 0, pdfAnnotSelObj = 0;
  // The model's content revision the frame was taken at (an undo, redo or
  // any other edit makes it stale).
  int64_t pdfAnnotSelRevision = 0;
  // A move or resize of the pressed annotation.
  bool pdfNoteMoveActive = false, pdfNoteMoved = false, pdfNoteMoveIsNote = false, pdfNoteMoveMinted = false;
  bool pdfNoteMoveResizable = false;
  int64_t pdfNoteMovePage = 0, pdfNoteMoveObj = 0, pdfNoteResizeCorner = -1;
  gfx::Rect pdfNoteMoveRect;
  gfx::Point pdfNoteMoveStart{0, 0}, pdfNoteMoveCur{0, 0};
  // The annotation menu (owned by the view, replaced at each right-click)
  // and its target, kept until the next right-click.
  QMenu* menu = nullptr;
  gfx::Point pdfAnnotMenuWorld{0, 0};
  int64_t pdfAnnotMenuPage = -1, pdfAnnotMenuObj = 0;
  bool pdfAnnotMenuMinted = false;
  gfx::Rect pdfAnnotMenuRectWorld;
};
