// The state the PDF page tools keep on the canvas between events: text
// gestures and typing, signature spots, text boxes, the pen's settings store
// and the pointer's hover snapshot. Plain fields the view inherits; main
// thread only. Form filling, the annotations, the object tool and the markup
// tools keep theirs apart (pdf_form_state.h, pdf_annot_state.h,
// pdf_object_state.h, pdf_markup_state.h).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "canvas/core/camera.h"
#include "canvas/core/pdf_form_edit.h"
#include "canvas/core/pdf_text_rules.h"
#include "gfx/geometry.h"
#include "gfx/image.h"
#include "gfx/path.h"
#include "models/pdf/pdf_canvas_calls.h"

namespace platform {
class UserDefaults;
}

struct VXMPdfToolState {
  // Text selection (skia_view_pdf_text.cpp): the gesture's glyph positions,
  // whether a press owns the mouse, hit text, moved 4 view points; the last
  // selection report sent; the keyboard's anchor and focus; the typing run.
  VXMPdfTextGesture pdfText;
  bool pdfTextDragging = false, pdfTextDidDrag = false, pdfTextPressWasExact = false;
  gfx::Point pdfTextPressWorld{0, 0};
  bool pdfSelSigValid = false, pdfSelSigHas = false;
  int64_t pdfSelSigA = 0, pdfSelSigB = 0, pdfSelSigCaret = -1, pdfSelSigCaretPage = -1;
  int64_t pdfCaretNavPage = -1, pdfCaretNavAnchor = -1, pdfCaretNavFocus = -1;
  bool pdfTextTypingRunLive = false;
  double pdfTextTypingRunLastAt = 0;
  std::string pdfLastDiagnostic;
  // The edited block's frame as a drag last drew it: the model's rectangle
  // and the dashed outline. A drag draws it on every frame, and it stays
  // while the model, its content, the page, its band, the glyph and the zoom
  // do. Used only while a selection drag lasts.
  struct TextFrameMemo {
    const void* model = nullptr;
    int64_t revision = -1, page = -1, glyph = -1;
    gfx::Rect band, frame, outlined;
    double unit = 0;
    gfx::Path dashed;
    std::vector<gfx::Rect> dashBoxes;  // what the dashes' stroke covers; empty: stroke `dashed`
    bool valid = false;
    // While the drag lasts, the sides' dashes in view drawn once at device
    // pixels (each side's image and its whole-pixel origin), for the matrix
    // they were drawn under.
    struct Side {
      gfx::ImageRef image;
      int x = 0, y = 0;
    };
    std::vector<Side> sides;
    gfx::Matrix sidesMatrix;
    gfx::Rect sidesNear;
    bool sidesValid = false;
  } pdfTextFrameMemo;

  // Typing sessions (skia_view_pdf_typing.cpp): the range the next
  // keystroke replaces, or the buffer and point of new text.
  bool pdfTextSession = false, pdfTextSessionIsNew = false, pdfTextSessionAnnounced = false;
  int64_t pdfTextSessionPage = -1;
  int64_t pdfTextSessionLoc = 0, pdfTextSessionLen = 0;
  std::string pdfTextSessionBuffer;
  gfx::Point pdfTextSessionNewWorld{0, 0};

  // Signature spots (skia_view_pdf_spots.cpp).
  std::vector<VXMPdfSignatureSpot> pdfSigSpots;
  std::string pdfSigSpotsKey;
  int64_t pdfSigSpotHoverIndex = -1;
  bool pdfSigSpotArmed = false;
  gfx::Rect pdfSigSpotArmedRect;


  // Text boxes (skia_view_pdf_text_box.cpp): the box (world), its UTF-8
  // buffer, the edited annotation (0 and -1 for a new box), caret and
  // selection anchor (byte offsets, -1 none), the caret drag's unit (0
  // character, 1 word, 2 paragraph) and first range.
  bool pdfTextBoxSession = false, pdfTextBoxAnnounced = false, pdfTextBoxCaretDrag = false;
  gfx::Rect pdfTextBoxRect;
  std::string pdfTextBoxBuffer;
  // The text the box opened with (a reopened box's annotation text).
  std::string pdfTextBoxOpenedText;
  int64_t pdfTextBoxEditObj = 0, pdfTextBoxEditPage = -1;
  int64_t pdfTextBoxCaret = 0, pdfTextBoxSelAnchor = -1;
  int64_t pdfTextBoxDragGran = 0, pdfTextBoxDragLo = -1, pdfTextBoxDragHi = -1;
  // The preview's lines drawn once each, by their text, style, scale and
  // sub-pixel phase (a keystroke then draws only the lines it changed).
  std::map<std::string, gfx::ImageRef> pdfTextBoxLineImages;


  // Drawing markups (skia_view_pdf_markup.cpp): the store the pen's
  // "VXMPdfPenColor" and "VXMPdfPenWidth" are read from at every use (the
  // standard user defaults when null).
  platform::UserDefaults* pdfPenDefaults = nullptr;

  // What lies under the pointer, as the cursor rules last asked the model;
  // a retry is pending while the page under it was not ready.
  std::optional<VXMPdfPointerSnapshot> pdfHoverProbe;
  bool pdfHoverRetryPending = false;
};
