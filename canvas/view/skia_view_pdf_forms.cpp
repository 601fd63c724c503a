// PDF form filling on the canvas ("select", "text", "pdffillselect",
// "pdfannotselect"): a click toggles a checkbox, chooses a radio button or a
// list option, pushes a button, or starts typing into a text field, which
// keeps the focus until it is committed (one value written) or cancelled.
// Tab and Shift-Tab hop through the page's fields in tab order.
#include <QKeyEvent>

#include "canvas/core/pdf_annot_rules.h"
#include "canvas/core/pdf_text_rules.h"
#include "canvas/view/skia_view.h"
#include "canvas/view/skia_view_pdf_support.h"

VXMPdfCanvasCalls* VXMSkiaView::vxm_pdfFormFillModel() const {
  const std::string& t = activeTool;
  return t == "select" || t == "text" || t == "pdffillselect" || t == "pdfannotselect" ? pdfModel() : nullptr;
}

namespace {

std::string errorText(const VXMPdfModelError& e, const char* fallback) {
  return e.description.empty() ? std::string(fallback) : e.description;
}

// The focus of a field that is not typed into.
void focusPdfFormField(VXMSkiaView& v, const VXMPdfFormField& f) {
  v.pdfFormSession = true;
  v.pdfFormSessionIsText = false;
  v.pdfFormSessionField = f.name;
  v.pdfFormSessionStart.reset();
  v.pdfFormSessionBuffer.clear();
  v.pdfFormSessionRect = vxmRectOf(f.rect);
  v.pdfFormSessionPage = f.page - 1;
  v.pdfFormSessionMultiline = false;
  v.setNeedsRender();
}

}  // namespace

bool VXMSkiaView::vxm_pdfFormBeginField(const std::optional<VXMPdfFormField>& field, gfx::Point w, bool havePoint) {
  VXMPdfCanvasCalls* m = vxm_pdfFormFillModel();
  if (!m || !field || field->name.empty()) return false;
  const VXMPdfFormField& f = *field;
  if (!f.fillable) {
    vxm_logDiagnostic(f.refuse.empty() ? "this field cannot be filled" : f.refuse);
    return true;
  }
  auto focus = [&] { focusPdfFormField(*this, f); };
  VXMPdfModelError error;
  if (f.kind == "checkbox") {
    if (m->toggleFormCheckboxForField(f.name, &error))
      focus();
    else
      vxm_presentAlertTitled("Checkbox cannot be toggled", errorText(error, "the checkbox could not be toggled"));
    return true;
  }
  if (f.kind == "radio") {
    if (!havePoint || m->chooseFormRadioForField(f.name, f.widgetIndex, &error))
      focus();
    else
      vxm_presentAlertTitled("Radio button cannot be selected",
                             errorText(error, "the radio button could not be selected"));
    return true;
  }
  if (f.kind == "list") {
    const bool extend = currentModifierFlags() & (Qt::ShiftModifier | Qt::ControlModifier);
    if (!havePoint || m->selectFormListOptionForField(f.name, w.x, w.y, extend, &error))
      focus();
    else
      vxm_presentAlertTitled("List option cannot be selected", errorText(error, "the option could not be selected"));
    return true;
  }
  if (f.kind == "pushbutton") {
    if (!havePoint)
      focus();
    else if (!m->pushFormButtonForField(f.name, &error))
      vxm_presentAlertTitled("Button cannot run", errorText(error, "the button's action is not supported"));
    return true;
  }
  if (f.kind == "text") {
    pdfFormSession = true;
    pdfFormSessionIsText = true;
    pdfFormSessionField = f.name;
    pdfFormSessionStart = f.value;
    pdfFormSessionBuffer = f.value;
    pdfFormSessionRect = vxmRectOf(f.rect);
    pdfFormSessionPage = f.page - 1;
    pdfFormSessionMultiline = f.multiline;
    setNeedsRender();
    return true;
  }
  return false;
}

bool VXMSkiaView::vxm_pdfFormMouseDownAtWorld(gfx::Point w) {
  VXMPdfCanvasCalls* m = vxm_pdfFormFillModel();
  if (!m) return false;
  const std::optional<VXMPdfFormField> field = m->formFieldAtWorldX(w.x, w.y);
  if (pdfFormSession) {
    if (field && pdfFormSessionIsText && field->name == pdfFormSessionField) return true;
    vxm_pdfFormSessionCommitIfOpen();
  }
  if (!field) return false;
  if (pdfTextSession) vxm_pdfTextSessionCommitOrDrop();
  return vxm_pdfFormBeginField(field, w, true);
}

bool VXMSkiaView::vxm_pdfFormSessionCommitIfOpen() {
  if (!pdfFormSession) return false;
  if (!pdfFormSessionIsText) {
    vxm_pdfFormSessionCancel();
    return true;
  }
  const std::string name = pdfFormSessionField, value = pdfFormSessionBuffer;
  const std::string start = pdfFormSessionStart.value_or("");
  VXMPdfCanvasCalls* m = vxm_pdfFormFillModel();
  vxm_pdfFormSessionCancel();
  VXMPdfModelError error;
  if (m && !name.empty() && value != start && !m->setFormTextValue(value, name, &error))
    vxm_presentAlertTitled("Field cannot be filled", errorText(error, "the field could not be filled"));
  return true;
}

void VXMSkiaView::vxm_pdfFormSessionCancel() {
  if (!pdfFormSession) return;
  pdfFormSession = false;
  pdfFormSessionField.clear();
  pdfFormSessionStart.reset();
  pdfFormSessionPage = -1;
  pdfFormSessionRect = {};
  pdfFormSessionMultiline = false;
  pdfFormSessionIsText = false;
  pdfFormSessionBuffer.clear();
  setNeedsRender();
}

bool VXMSkiaView::vxm_pdfFormHopBy(int delta) {
  VXMPdfCanvasCalls* m = vxm_pdfFormFillModel();
  if (!m || !pdfFormSession) return false;
  const std::string name = pdfFormSessionField;
  const int64_t page = pdfFormSessionPage;
  vxm_pdfFormSessionCommitIfOpen();
  const std::optional<std::string> target = vxmPdfFormHopTarget(m->formTabOrderForPageIndex(page), name, delta);
  if (!target) return true;
  const std::optional<VXMPdfFormField> field = m->formFieldNamed(*target);
  if (!field) return true;
  // A text field starts typing with its value; the other kinds only take
  // the focus (Space then acts on them).
  if (field->kind == "text" || !field->fillable)
    vxm_pdfFormBeginField(field, {}, false);
  else if (field->kind == "checkbox" || field->kind == "radio" || field->kind == "list" || field->kind == "pushbutton")
    focusPdfFormField(*this, *field);
  return true;
}

bool VXMSkiaView::vxm_pdfFormSessionKeyDown(const QKeyEvent& e) {
  if (!vxm_pdfFormFillModel()) return false;
  const int key = e.key();
  const Qt::KeyboardModifiers mods = e.modifiers();
  const bool cmdOrCtrl = mods & (Qt::ControlModifier | Qt::MetaModifier);
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    if (!pdfFormSession || !pdfFormSessionIsText) return false;
    if (pdfFormSessionMultiline)
      pdfFormSessionBuffer += "\n";
    else
      vxm_pdfFormSessionCommitIfOpen();
    setNeedsRender();
    return true;
  }
  if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
    if (!pdfFormSession) return false;
    return vxm_pdfFormHopBy(key == Qt::Key_Backtab || (mods & Qt::ShiftModifier) ? -1 : 1);
  }
  if (key == Qt::Key_Space && pdfFormSession) {
    if (pdfFormSessionIsText) {
      if (cmdOrCtrl) return false;
      pdfFormSessionBuffer += " ";
      setNeedsRender();
      return true;
    }
    VXMPdfCanvasCalls* m = vxm_pdfFormFillModel();
    return vxm_pdfFormBeginField(m->formFieldNamed(pdfFormSessionField), {}, false);
  }
  if ((key == Qt::Key_Backspace || key == Qt::Key_Delete) && pdfFormSession && pdfFormSessionIsText) {
    if (!pdfFormSessionBuffer.empty()) pdfFormSessionBuffer = vxmDropLastGrapheme(pdfFormSessionBuffer);
    setNeedsRender();
    return true;
  }
  if (key == Qt::Key_Escape && pdfFormSession) {
    vxm_pdfFormSessionCancel();
    return true;
  }
  if (cmdOrCtrl) return false;
  if (pdfFormSession && pdfFormSessionIsText) {
    const std::string text = e.text().toStdString();
    if (vxmPdfIsTypedText(text)) {
      pdfFormSessionBuffer += text;
      setNeedsRender();
      return true;
    }
  }
  return false;
}

void VXMSkiaView::drawPdfFormSession(gfx::Canvas* c, const gfx::Matrix& M) {
  const gfx::Rect& r = pdfFormSessionRect;
  if (!pdfFormSession || !pdfModel() || !vxmHasArea(r)) return;
  const double px = vxmPdfPixelWorld(M, 1);
  const gfx::Paint frame = vxmPdfStroke(0.13, 0.42, 0.92, 1.0, 2 * px);
  const gfx::TypefaceRef face = pdfFormSessionIsText ? vxmPdfLabelTypeface(fontMgr().get()) : nullptr;
  if (!face) {
    c->drawRect(r, frame);
    return;
  }
  c->drawRect(r, vxmPdfFill(1, 1, 1, 0.92));
  c->drawRect(r, frame);
  std::string text = pdfFormSessionBuffer;
  for (char& ch : text)
    if (ch == '\r' || ch == '\n') ch = ' ';
  const double w = r.width(), h = r.height();
  const double G = std::clamp(h * 0.62, 4.0, 24.0);
  const double N = vxmPdfTextWidth(face, G, text);
  const double x = N > w - 4 ? r.left + w - 2 - N : r.left + 2;
  const double baseline = r.top + h * 0.5 + G * 0.34;
  c->save();
  c->clipRect(r, true);
  vxmPdfDrawText(c, face, G, text, {x, baseline}, vxmPdfFill(0.05, 0.05, 0.08, 1.0));
  c->restore();
  c->drawRect(gfx::Rect::XYWH(x + N, baseline - 0.82 * G, 1.2 * px, G), vxmPdfFill(0.13, 0.42, 0.92, 1.0));
}
