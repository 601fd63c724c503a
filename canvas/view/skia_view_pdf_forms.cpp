// PDF form filling on the canvas ("select", "text", "pdffillselect",
// "pdfannotselect"): a click toggles a checkbox, chooses a radio button or a
// list option, pushes a button, opens a combo box's list of options, or
// starts typing into a text field, which keeps the focus until it is
// committed (one value written) or cancelled. A field taking the focus
// holds its value selected, so typing replaces it; the caret moves with the
// arrows, Home and End, and a text wider than its field scrolls to keep the
// caret in view. Tab and Shift-Tab hop through the page's fields in tab
// order; a field this editor cannot fill takes the focus and says why.
#include <QApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QScreen>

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

// The parts of a field every session keeps.
void takePdfFormField(VXMPdfFormState& s, VXMSkiaView& v, const VXMPdfFormField& f, bool text) {
  s.pdfFormSession = true;
  s.pdfFormSessionIsText = text;
  s.pdfFormSessionField = f.name;
  s.pdfFormSessionKind = f.kind;
  s.pdfFormSessionRect = vxmRectOf(f.rect);
  s.pdfFormSessionPage = f.page - 1;
  s.pdfFormSessionMultiline = text && f.multiline;
  s.pdfFormSessionOptions = f.options;
  s.pdfFormSessionOptionValues = f.optionValues;
  s.pdfFormSessionSelected = f.selected;
  s.pdfFormSessionEditable = f.editable;
  s.pdfFormSessionScroll = 0;
  if (text) {
    s.pdfFormSessionStart = f.value;
    s.pdfFormSessionEdit = VXMPdfFieldEdit::selecting(f.value);
  } else {
    s.pdfFormSessionStart.reset();
    s.pdfFormSessionEdit = {};
  }
  v.setNeedsRender();
}

// The focus of a field that is not typed into.
void focusPdfFormField(VXMPdfFormState& s, VXMSkiaView& v, const VXMPdfFormField& f) {
  takePdfFormField(s, v, f, false);
}

// The combo box's list: a popup over the canvas that gives the chosen row
// back, or closes on Escape.
class VXMPdfChoiceList : public QListWidget {
 public:
  VXMPdfChoiceList(VXMSkiaView& view, const std::vector<std::string>& options, int64_t current)
      : QListWidget(&view), view_(&view) {
    setWindowFlags(Qt::Popup);
    setObjectName("VXMPdfChoiceList");
    setAttribute(Qt::WA_DeleteOnClose);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
    for (const std::string& o : options) addItem(QString::fromStdString(o));
    if (current >= 0 && current < count()) setCurrentRow(int(current));
    connect(this, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { take(row(item)); });
  }

 protected:
  void keyPressEvent(QKeyEvent* e) override {
    switch (e->key()) {
      case Qt::Key_Return:
      case Qt::Key_Enter:
      case Qt::Key_Space:
        if (currentRow() >= 0) take(currentRow());
        return;
      case Qt::Key_Escape:
      case Qt::Key_Tab:
      case Qt::Key_Backtab:
        close();
        return;
      default:
        QListWidget::keyPressEvent(e);
    }
  }

 private:
  void take(int row) {
    QPointer<VXMSkiaView> view = view_;
    close();
    if (view && row >= 0) view->vxm_pdfFormChooseOption(row);
  }
  QPointer<VXMSkiaView> view_;
};

}  // namespace

bool VXMSkiaView::vxm_pdfFormBeginField(const std::optional<VXMPdfFormField>& field, gfx::Point w, bool havePoint) {
  VXMPdfCanvasCalls* m = vxm_pdfFormFillModel();
  if (!m || !field || field->name.empty()) return false;
  const VXMPdfFormField& f = *field;
  if (!f.fillable) {
    vxm_logDiagnostic(f.refuse.empty() ? "this field cannot be filled" : f.refuse);
    // Reached by Tab it keeps the focus, so that the next Tab goes on.
    if (!havePoint) focusPdfFormField(pdfForms_, *this, f);
    return true;
  }
  auto focus = [&] { focusPdfFormField(pdfForms_, *this, f); };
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
    if (!havePoint || m->selectFormListOptionForField(f.name, w.x, w.y, extend, &error)) {
      // The focus shows the selection as it now is.
      const std::optional<VXMPdfFormField> now = havePoint ? m->formFieldNamed(f.name) : std::nullopt;
      focusPdfFormField(pdfForms_, *this, now ? *now : f);
      if (now) pdfForms_.pdfFormSessionRect = vxmRectOf(f.rect);
    } else {
      vxm_presentAlertTitled("List option cannot be selected", errorText(error, "the option could not be selected"));
    }
    return true;
  }
  if (f.kind == "pushbutton") {
    if (!havePoint)
      focus();
    else if (!m->pushFormButtonForField(f.name, &error))
      vxm_presentAlertTitled("Button cannot run", errorText(error, "the button's action is not supported"));
    return true;
  }
  if (f.kind == "combo") {
    // An editable combo box is typed into as well; a click opens its list.
    takePdfFormField(pdfForms_, *this, f, f.editable);
    if (havePoint) vxm_pdfFormOpenChoices({});
    return true;
  }
  if (f.kind == "text") {
    takePdfFormField(pdfForms_, *this, f, true);
    return true;
  }
  return false;
}

bool VXMSkiaView::vxm_pdfFormMouseDownAtWorld(gfx::Point w) {
  VXMPdfCanvasCalls* m = vxm_pdfFormFillModel();
  if (!m) return false;
  const std::optional<VXMPdfFormField> field = m->formFieldAtWorldX(w.x, w.y);
  if (pdfForms_.pdfFormSession) {
    if (field && pdfForms_.pdfFormSessionIsText && field->name == pdfForms_.pdfFormSessionField) {
      // A click in the field being typed into keeps the typing; on an
      // editable combo box it opens the list.
      if (pdfForms_.pdfFormSessionKind == "combo") vxm_pdfFormOpenChoices({});
      return true;
    }
    vxm_pdfFormSessionCommitIfOpen();
  }
  if (!field) return false;
  if (pdfTextSession) vxm_pdfTextSessionCommitOrDrop();
  return vxm_pdfFormBeginField(field, w, true);
}

bool VXMSkiaView::vxm_pdfFormSessionCommitIfOpen() {
  if (!pdfForms_.pdfFormSession) return false;
  if (!pdfForms_.pdfFormSessionIsText) {
    vxm_pdfFormSessionCancel();
    return true;
  }
  const std::string name = pdfForms_.pdfFormSessionField, value = pdfForms_.pdfFormSessionEdit.text,
                    kind = pdfForms_.pdfFormSessionKind;
  const std::string start = pdfForms_.pdfFormSessionStart.value_or("");
  VXMPdfCanvasCalls* m = vxm_pdfFormFillModel();
  vxm_pdfFormSessionCancel();
  VXMPdfModelError error;
  if (!m || name.empty() || value == start) return true;
  const bool written = kind == "combo" ? m->chooseFormComboValueForField(name, value, &error)
                                       : m->setFormTextValue(value, name, &error);
  if (!written) vxm_presentAlertTitled("Field cannot be filled", errorText(error, "the field could not be filled"));
  return true;
}

void VXMSkiaView::vxm_pdfFormSessionCancel() {
  if (!pdfForms_.pdfFormSession) return;
  pdfForms_.pdfFormSession = false;
  pdfForms_.pdfFormSessionField.clear();
  pdfForms_.pdfFormSessionKind.clear();
  pdfForms_.pdfFormSessionStart.reset();
  pdfForms_.pdfFormSessionPage = -1;
  pdfForms_.pdfFormSessionRect = {};
  pdfForms_.pdfFormSessionMultiline = false;
  pdfForms_.pdfFormSessionIsText = false;
  pdfForms_.pdfFormSessionEdit = {};
  pdfForms_.pdfFormSessionScroll = 0;
  pdfForms_.pdfFormSessionOptions.clear();
  pdfForms_.pdfFormSessionOptionValues.clear();
  pdfForms_.pdfFormSessionSelected.clear();
  pdfForms_.pdfFormSessionEditable = false;
  if (pdfForms_.pdfFormChoicePopup) pdfForms_.pdfFormChoicePopup->close();
  setNeedsRender();
}

bool VXMSkiaView::vxm_pdfFormHopBy(int delta) {
  VXMPdfCanvasCalls* m = vxm_pdfFormFillModel();
  if (!m || !pdfForms_.pdfFormSession) return false;
  const std::string name = pdfForms_.pdfFormSessionField;
  const int64_t page = pdfForms_.pdfFormSessionPage;
  vxm_pdfFormSessionCommitIfOpen();
  const std::optional<std::string> target = vxmPdfFormHopTarget(m->formTabOrderForPageIndex(page), name, delta);
  if (!target) return true;
  const std::optional<VXMPdfFormField> field = m->formFieldNamed(*target);
  if (!field) return true;
  // A text field starts typing with its value selected, a combo box takes
  // the focus without opening; the other kinds only take the focus (Space,
  // or the arrows of a list, then act on them).
  if (field->kind == "text" || field->kind == "combo" || !field->fillable)
    vxm_pdfFormBeginField(field, {}, false);
  else
    focusPdfFormField(pdfForms_, *this, *field);
  return true;
}

void VXMSkiaView::vxm_pdfFormOpenChoices(const std::string& search) {
  if (!pdfForms_.pdfFormSession || pdfForms_.pdfFormSessionKind != "combo" || pdfForms_.pdfFormSessionOptions.empty())
    return;
  if (pdfForms_.pdfFormChoicePopup) pdfForms_.pdfFormChoicePopup->close();
  int64_t current = pdfForms_.pdfFormSessionSelected.empty() ? -1 : pdfForms_.pdfFormSessionSelected.front();
  auto* list = new VXMPdfChoiceList(*this, pdfForms_.pdfFormSessionOptions, current);
  pdfForms_.pdfFormChoicePopup = list;
  // Under the field (above it when the screen ends first), at least as wide.
  const double bs = backingScale();
  const gfx::Rect& r = pdfForms_.pdfFormSessionRect;
  const gfx::Point a = cameraMatrix().mapPoint({r.left, r.top}), b = cameraMatrix().mapPoint({r.right, r.bottom});
  const QPoint topLeft = mapToGlobal(QPoint(int(std::min(a.x, b.x) / bs), int(std::max(a.y, b.y) / bs)));
  const int fieldWidth = int(std::abs(b.x - a.x) / bs), fieldHeight = int(std::abs(b.y - a.y) / bs);
  const int rows = std::min<int>(int(pdfForms_.pdfFormSessionOptions.size()), 10);
  const int rowHeight = std::max(list->sizeHintForRow(0), 12);
  const int height = rows * rowHeight + 2 * list->frameWidth();
  const int width = std::max(fieldWidth, std::min(list->sizeHintForColumn(0) + 24, 480));
  QPoint at = topLeft;
  if (QScreen* screen = QApplication::screenAt(topLeft))
    if (at.y() + height > screen->availableGeometry().bottom()) at.setY(at.y() - fieldHeight - height);
  list->setGeometry(at.x(), at.y(), width, height);
  list->show();
  list->setFocus();
  if (!search.empty()) list->keyboardSearch(QString::fromStdString(search));
}

QListWidget* VXMSkiaView::pdfFormChoiceList() const {
  auto* list = qobject_cast<QListWidget*>(pdfForms_.pdfFormChoicePopup.data());
  return list && list->isVisible() ? list : nullptr;
}

void VXMSkiaView::vxm_pdfFormChooseOption(int64_t index) {
  VXMPdfCanvasCalls* m = vxm_pdfFormFillModel();
  if (!m || !pdfForms_.pdfFormSession || pdfForms_.pdfFormSessionKind != "combo" || index < 0 ||
      index >= int64_t(pdfForms_.pdfFormSessionOptionValues.size()))
    return;
  const std::string name = pdfForms_.pdfFormSessionField, value = pdfForms_.pdfFormSessionOptionValues[size_t(index)];
  VXMPdfModelError error;
  if (!m->chooseFormComboValueForField(name, value, &error)) {
    vxm_presentAlertTitled("Option cannot be chosen", errorText(error, "the option could not be chosen"));
    return;
  }
  // The field keeps the focus with the value it now holds.
  const gfx::Rect rect = pdfForms_.pdfFormSessionRect;
  if (const std::optional<VXMPdfFormField> now = m->formFieldNamed(name)) {
    takePdfFormField(pdfForms_, *this, *now, now->editable);
    pdfForms_.pdfFormSessionRect = rect;
  }
  setFocus();
}

bool VXMSkiaView::vxm_pdfFormSessionKeyDown(const QKeyEvent& e) {
  VXMPdfCanvasCalls* m = vxm_pdfFormFillModel();
  if (!m) return false;
  const int key = e.key();
  const Qt::KeyboardModifiers mods = e.modifiers() & ~Qt::KeypadModifier;
  const bool cmdOrCtrl = mods & (Qt::ControlModifier | Qt::MetaModifier);
  const bool shift = mods & Qt::ShiftModifier;
  VXMPdfFieldEdit& edit = pdfForms_.pdfFormSessionEdit;
  auto edited = [this] {
    setNeedsRender();
    return true;
  };
  if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
    if (!pdfForms_.pdfFormSession) return false;
    return vxm_pdfFormHopBy(key == Qt::Key_Backtab || shift ? -1 : 1);
  }
  if (key == Qt::Key_Escape && pdfForms_.pdfFormSession) {
    vxm_pdfFormSessionCancel();
    return true;
  }
  if (!pdfForms_.pdfFormSession) return false;
  const bool combo = pdfForms_.pdfFormSessionKind == "combo";
  // A combo box opens its list with Down, Alt+Down, F4, and (not typed
  // into) Up, Space and Return; a letter typed searches the list.
  if (combo &&
      (key == Qt::Key_F4 || (key == Qt::Key_Down && (!pdfForms_.pdfFormSessionIsText || mods & Qt::AltModifier)) ||
       (!pdfForms_.pdfFormSessionIsText &&
        (key == Qt::Key_Up || key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter)))) {
    vxm_pdfFormOpenChoices({});
    return true;
  }
  if (!pdfForms_.pdfFormSessionIsText) {
    if (combo && !cmdOrCtrl && vxmPdfIsTypedText(e.text().toStdString())) {
      vxm_pdfFormOpenChoices(e.text().toStdString());
      return true;
    }
    // A list box moves its one selected option with the arrows.
    if (pdfForms_.pdfFormSessionKind == "list" && (key == Qt::Key_Up || key == Qt::Key_Down) &&
        !pdfForms_.pdfFormSessionOptions.empty()) {
      const int64_t n = int64_t(pdfForms_.pdfFormSessionOptions.size());
      const int64_t from = pdfForms_.pdfFormSessionSelected.empty() ? (key == Qt::Key_Down ? -1 : n)
                                                                    : pdfForms_.pdfFormSessionSelected.front();
      const int64_t to = std::clamp<int64_t>(from + (key == Qt::Key_Down ? 1 : -1), 0, n - 1);
      VXMPdfModelError error;
      if (!m->selectFormListOptionsForField(pdfForms_.pdfFormSessionField, {to}, &error)) {
        vxm_presentAlertTitled("List option cannot be selected", errorText(error, "the option could not be selected"));
        return true;
      }
      pdfForms_.pdfFormSessionSelected = {to};
      return edited();
    }
    if (key == Qt::Key_Space) return vxm_pdfFormBeginField(m->formFieldNamed(pdfForms_.pdfFormSessionField), {}, false);
    return false;
  }
  // Typing into a text field (or an editable combo box).
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (pdfForms_.pdfFormSessionMultiline) {
        edit.replaceSelection("\n");
        return edited();
      }
      vxm_pdfFormSessionCommitIfOpen();
      return true;
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
      edit.erase(key == Qt::Key_Delete);
      return edited();
    case Qt::Key_Left:
    case Qt::Key_Right:
      edit.moveBy(key == Qt::Key_Left ? -1 : 1, shift);
      return edited();
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Up:
    case Qt::Key_Down:
      edit.moveToEnd(key == Qt::Key_End || key == Qt::Key_Down, shift);
      return edited();
    default:
      break;
  }
  if (cmdOrCtrl) {
    if (key == Qt::Key_A) {
      edit.selectAll();
      return edited();
    }
    return false;
  }
  const std::string text = e.text().toStdString();
  if (key == Qt::Key_Space || vxmPdfIsTypedText(text)) {
    edit.replaceSelection(key == Qt::Key_Space ? std::string(" ") : text);
    return edited();
  }
  return false;
}

void VXMSkiaView::drawPdfFormSession(gfx::Canvas* c, const gfx::Matrix& M) {
  const gfx::Rect& r = pdfForms_.pdfFormSessionRect;
  if (!pdfForms_.pdfFormSession || !pdfModel() || !vxmHasArea(r)) return;
  const double px = vxmPdfPixelWorld(M, 1);
  const gfx::Paint frame = vxmPdfStroke(0.13, 0.42, 0.92, 1.0, 2 * px);
  const gfx::TypefaceRef face = pdfForms_.pdfFormSessionIsText ? vxmPdfLabelTypeface(fontMgr().get()) : nullptr;
  if (!face) {
    c->drawRect(r, frame);
    return;
  }
  c->drawRect(r, vxmPdfFill(1, 1, 1, 0.92));
  c->drawRect(r, frame);
  const VXMPdfFieldEdit& edit = pdfForms_.pdfFormSessionEdit;
  std::string text = edit.text;
  for (char& ch : text)
    if (ch == '\r' || ch == '\n') ch = ' ';
  const double w = r.width(), h = r.height();
  const double G = std::clamp(h * 0.62, 4.0, 24.0);
  const double N = vxmPdfTextWidth(face, G, text);
  auto widthTo = [&](size_t at) { return vxmPdfTextWidth(face, G, std::string_view(text).substr(0, at)); };
  // The text scrolls to keep the caret inside the field.
  const double caretX = widthTo(edit.caret);
  pdfForms_.pdfFormSessionScroll = vxmPdfFieldScroll(pdfForms_.pdfFormSessionScroll, caretX, N, std::max(w - 4, 0.0));
  const double x = r.left + 2 - pdfForms_.pdfFormSessionScroll;
  const double baseline = r.top + h * 0.5 + G * 0.34;
  c->save();
  c->clipRect(r, true);
  if (edit.hasSelection()) {
    const double a = widthTo(edit.selectionStart()), b = widthTo(edit.selectionEnd());
    c->drawRect(gfx::Rect::LTRB(x + a, baseline - 0.82 * G, x + b, baseline + 0.22 * G), vxmPdfFill(0.7, 0.8, 1, 1));
  }
  vxmPdfDrawText(c, face, G, text, {x, baseline}, vxmPdfFill(0.05, 0.05, 0.08, 1.0));
  if (!edit.hasSelection())
    c->drawRect(gfx::Rect::XYWH(x + caretX, baseline - 0.82 * G, 1.2 * px, G), vxmPdfFill(0.13, 0.42, 0.92, 1.0));
  c->restore();
}
