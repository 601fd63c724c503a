// Form filling's state on the canvas (skia_view_pdf_forms.cpp): the focused
// field, its kind, the text typed into it with caret and selection and how far
// it is scrolled, a choice field's options and the pop-up list showing them;
// and the outline of the field under the pointer (skia_view_pdf_spots.cpp).
// Main thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <QPointer>
#include <QWidget>
#include <string>
#include <vector>

#include "canvas/core/pdf_form_edit.h"
#include "gfx/geometry.h"

struct VXMPdfFormState {
  bool pdfFormSession = false, pdfFormSessionIsText = false, pdfFormSessionMultiline = false;
  std::string pdfFormSessionField, pdfFormSessionKind;
  int64_t pdfFormSessionPage = -1;
  gfx::Rect pdfFormSessionRect;
  std::optional<std::string> pdfFormSessionStart;
  VXMPdfFieldEdit pdfFormSessionEdit;
  double pdfFormSessionScroll = 0;
  std::vector<std::string> pdfFormSessionOptions, pdfFormSessionOptionValues;
  std::vector<int64_t> pdfFormSessionSelected;
  bool pdfFormSessionEditable = false;
  QPointer<QWidget> pdfFormChoicePopup;

  // The field under the pointer, outlined while it is.
  bool pdfFormHoverValid = false;
  gfx::Rect pdfFormHoverRect;
};
