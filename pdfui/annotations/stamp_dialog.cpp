/*
 * Puts text stamps on the current page of a PDF document, from menu actions with either a fixed
 * preset or a user's own text and colour. Both routes end in stamp_add, which makes the model call
 * and reports a refusal. The custom route first runs a modal dialog, so it looks the document up
 * again before it touches the model. The dialog's colour lives in its well, which the picker sheet
 * updates through a callback and answer() reads at the end.
 */
#include "pdfui/annotations/stamp_dialog.h"

#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

#include "app/controller/doc_manager.h"
#include "app/dialogs/object_dialogs.h"
#include "app/values/colour/colour_values.h"
#include "models/pdf/pdf_controller_calls.h"
#include "pdfui/annotations/note_commands.h"
#include "pdfui/commands/command_text.h"
#include "pdfui/commands/command_ui.h"
#include "pdfui/common/color_sheet.h"
#include "pdfui/common/view_parts.h"
#include "platform/tolvendi/logger.h"

namespace vxm::pdfui {

namespace {

// The beeper may be unset; a command that cannot run then ends silently.
void stamp_beep() {
  if (VXMDocManager::beeper()) VXMDocManager::beeper()();
}

// The caller must have checked pdf_model, which is used here without a test. A result below 1
// counts as a refusal and raises the alert.
void stamp_add(VXMDocManager& doc, const std::string& name, const std::string& text, double r, double g, double b) {
  const int64_t page = annotationCommandPage(doc);
  if (doc.pdf_model->addStampAtPageIndex(page, kNewAnnotationX, kNewAnnotationY, name, text, r, g, b) >= 1) return;
  runCommandAlert({CommandAlert::Style::warning, "The stamp could not be added.",
                   "The document refused it and was left unchanged.", {"OK"}});
}

void stamp_fixed(VXMDocManager& doc, const VXMPdfFixedStamp& stamp) {
  if (!doc.pdf_model) return stamp_beep();
  stamp_add(doc, stamp.name, stamp.text, stamp.red, stamp.green, stamp.blue);
}

}  // namespace

// Built once and kept for the life of the program. The menu actions hold references to its
// elements, so it must not become a temporary or change after registration.
const std::vector<VXMPdfFixedStamp>& fixedStamps() {
  static const std::vector<VXMPdfFixedStamp> stamps = {
      {"x_add_stamp_approved", "/Approved", "APPROVED", 0.05, 0.62, 0.13},
      {"x_add_stamp_draft", "/Draft", "DRAFT", 0.26, 0.35, 0.6},
      {"x_add_stamp_confidential", "/Confidential", "CONFIDENTIAL", 0.78, 0.09, 0.09},
  };
  return stamps;
}

VXMPdfColorWell::VXMPdfColorWell(const QColor& initial, QWidget* parent)
    : QWidget(parent), color_(initial), swatch_(new VXMColorSwatch(QString(), this)) {
  setObjectName(QStringLiteral("vxm.stamp.color"));
  setCursor(Qt::PointingHandCursor);
  setColor(initial);
}

// Stores the colour in RGB form, so color() and the swatch's hex text come from the same
// components whatever form was passed in.
void VXMPdfColorWell::setColor(const QColor& color) {
  color_ = color.toRgb();
  swatch_->setHex(QString::fromStdString(
      hexStringFromRGB(color_.redF(), color_.greenF(), color_.blueF())));
}

// No layout manages the swatch, so it is fitted by hand to cover the whole well at each resize.
void VXMPdfColorWell::resizeEvent(QResizeEvent*) {
  swatch_->setFixedSize(size());
  swatch_->move(0, 0);
}

// The application's colour picker in a sheet over the dialog; OK sets the well.
void VXMPdfColorWell::mousePressEvent(QMouseEvent*) {
  // One picker at a time. sheet_ is a QPointer and turns null when the sheet is destroyed, which
  // lets the next click open another.
  if (sheet_) return;
  // The picker's callback may run after the well is gone; the guarded pointer is then null and the
  // colour is dropped.
  QPointer<VXMPdfColorWell> well(this);
  const std::string initial = hexStringFromRGB(color_.redF(), color_.greenF(), color_.blueF());
  QDialog* sheet =
      openColorPickerSheet(this, "vxm.stamp.color.sheet", "Color", initial, [well](const std::string& hex) {
        const VXMColorValue c = rgbFromHex(hex);
        if (well) well->setColor(QColor::fromRgbF(float(c.r), float(c.g), float(c.b)));
      });
  if (sheet) sheet_ = sheet;
}

VXMPdfStampDialog::VXMPdfStampDialog(QWidget* parent) : QDialog(parent) {
  // Must come before any frame() call, which reads height() to flip y. At height 150, the text
  // label's frame (y 108, 20 high) gets its top at 150 - 108 - 20 = 22.
  vxmFixedModalDialog(this, QStringLiteral("vxm.stamp.dialog"), QStringLiteral("Custom Stamp"), 360, 150);
  // Frames given with y up from the bottom edge, as the dialog is drawn.
  const auto frame = [this](int x, int y, int w, int h) { return QRect(x, height() - y - h, w, h); };
  auto* textLabel = new QLabel(QStringLiteral("Stamp text:"), this);
  textLabel->setGeometry(frame(20, 108, 90, 20));
  text_ = new QLineEdit(this);
  text_->setObjectName(QStringLiteral("vxm.stamp.text"));
  text_->setPlaceholderText(QStringLiteral("e.g. REVIEWED"));
  text_->setGeometry(frame(110, 106, 230, 24));
  auto* colorLabel = new QLabel(QStringLiteral("Color:"), this);
  colorLabel->setGeometry(frame(20, 66, 90, 20));
  well_ = new VXMPdfColorWell(QColor::fromRgbF(0.78f, 0.09f, 0.09f), this);
  well_->setGeometry(frame(110, 60, 60, 28));
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  cancel->setGeometry(frame(160, 16, 90, 30));
  // Buttons in a QDialog are auto-default, so Return would press Cancel while it had the focus.
  // With this off, Return goes to OK.
  cancel->setAutoDefault(false);
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName(QStringLiteral("vxm.stamp.ok"));
  ok->setGeometry(frame(252, 16, 90, 30));
  ok->setDefault(true);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

// OK accepts blank text too; it is turned away here, so the caller sees the same empty result as
// for Cancel.
std::optional<VXMPdfStampCustom> VXMPdfStampDialog::answer() const {
  std::string text = trimmedSpacesAndLineBreaks(text_->text().toStdString());
  if (text.empty()) return std::nullopt;
  const QColor c = well_->color().toRgb();
  return VXMPdfStampCustom{std::move(text), c.redF(), c.greenF(), c.blueF()};
}

std::optional<VXMPdfStampCustom> runCustomStampDialog(QWidget* parent) {
  VXMPdfStampDialog dialog(parent);
  if (parent) {
    const QRect p = parent->frameGeometry();
    // 180 and 75 are half of the dialog's 360 x 150: a parent centred at (500, 400) puts its
    // corner at (320, 325). The parent should be a top-level window, since frameGeometry() is in
    // screen coordinates only for those.
    dialog.move(p.center().x() - 180, p.center().y() - 75);
  } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
    dialog.move(screen->availableGeometry().center() - QPoint(180, 75));
  }
  if (!commandDialogRunner()(dialog)) return std::nullopt;
  return dialog.answer();
}

void x_add_stamp_custom(VXMDocManager& doc) {
  if (!doc.pdf_model) return stamp_beep();
  // The dialog runs while other events are handled, so the document may close meanwhile. A weak
  // pointer detects that without keeping the document alive.
  const std::weak_ptr<VXMDocManager> weak = doc.weak_from_this();
  const std::optional<VXMPdfStampCustom> custom = runCustomStampDialog(documentWindow(doc));
  // Cancel and blank text end quietly, without a beep.
  if (!custom) return;
  const std::shared_ptr<VXMDocManager> self = weak.lock();
  // From here only self may be used; doc may refer to a document that no longer exists.
  if (!self || !self->pdf_model) return stamp_beep();
  stamp_add(*self, "", custom->text, custom->red, custom->green, custom->blue);
}

// Each lambda captures its stamp by reference, which holds only because fixedStamps() returns its
// static table and not a copy.
void registerStampCommands() {
  for (const VXMPdfFixedStamp& stamp : fixedStamps())
    VXMDocManager::registerMenuAction(stamp.action, [&stamp](VXMDocManager& doc) { stamp_fixed(doc, stamp); });
  VXMDocManager::registerMenuAction("x_add_stamp_custom", x_add_stamp_custom);
}

}  // namespace vxm::pdfui
