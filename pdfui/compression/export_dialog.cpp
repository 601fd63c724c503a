/*
 * Builds and runs the window that measures a compressed copy of a document and exports it.
 * Construction lays out the widgets from settings_ and fits the frame, but does not start a
 * measurement; that takes a call to remeasure(). A control change updates settings_ or pageIndex_
 * and calls remeasure(), which drops result_, disables Export and gives the job a callback into
 * measurementFinished(). Export goes ahead only with a result_ that matches settings_ and a
 * document not reported as changed. The callbacks given to the job and the export handler hold a
 * QPointer, since they may run after the window is deleted.
 */
#include "pdfui/compression/export_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/controller/doc_manager.h"
#include "pdfui/annotations/palette_style.h"
#include "pdfui/common/view_parts.h"
#include "pdfui/compression/export_dialog_model.h"
#include "platform/tolvendi/logger.h"
#include "models/pdf/refusal_text.h"

namespace vxm::pdfui {

namespace {

// The window's texts through the application's translations, the English
// text as key and fallback; the comment is for translators only.
QString export_dialog_text(const std::string& english, const char* comment = nullptr) {
  // The context string is part of the lookup key, so it has to match the one in the translation
  // files or the English text is shown.
  return QCoreApplication::translate("VXMPdfExportDialog", english.c_str(), comment);
}

// Turns a raster into an image the views can keep. A missing or invalid raster gives a null
// QImage, which the page view paints as a bare frame.
QImage export_dialog_image(const std::shared_ptr<const Raster>& pixels) {
  if (!pixels || !pixels->valid()) return {};
  // This constructor only wraps the raster's memory. Rows are taken as tightly packed, four bytes
  // a pixel, so a raster 100 pixels wide has a stride of 400 bytes.
  QImage wrapped(pixels->pixels.data(), pixels->width, pixels->height, pixels->width * 4,
                 QImage::Format_RGBA8888_Premultiplied);
  // The deep copy gives the image its own pixels; without it the QImage would point into memory
  // that goes away with the raster.
  return wrapped.copy();
}

QLabel* export_dialog_note(const QString& text, double points, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setWordWrap(true);
  label->setFont(paletteFont(parent, points));
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, paletteSecondary(p));
  label->setPalette(p);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

}  // namespace

// ---- the page view and the page box --------------------------------------------------------------

VXMPdfExportPageView::VXMPdfExportPageView(QWidget* parent) : QWidget(parent) {
  setMinimumSize(164, 150);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void VXMPdfExportPageView::setImage(const QImage& image) {
  image_ = image;
  update();
}

void VXMPdfExportPageView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The half-unit inset puts the one-unit border on pixel centres and keeps it inside the widget:
  // a 164 x 200 widget gives a 163 x 199 frame.
  const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.fillRect(rect(), palette().color(QPalette::Mid));
  if (!image_.isNull()) {
    // The smaller of the two scale factors wins. A 600 x 800 page in a 163 x 199 frame is limited
    // by height and becomes 149.25 x 199, leaving about 6.9 units on each side.
    const QSizeF fitted = QSizeF(image_.size()).scaled(frame.size(), Qt::KeepAspectRatio);
    const QRectF target(frame.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, image_);
  }
  // The border comes after the image so that the page cannot cover it.
  p.setPen(QPen(palette().color(QPalette::Dark), 1));
  p.drawRect(frame);
}

VXMPdfExportPageBox::VXMPdfExportPageBox(QWidget* parent) : QSpinBox(parent) {
  setAlignment(Qt::AlignRight);
  setWrapping(false);
  // Without keyboard tracking the value settles when editing ends, not at each typed digit.
  setKeyboardTracking(false);
  setButtonSymbols(QAbstractSpinBox::UpDownArrows);
}

// Accepting any text lets an out-of-range number or a word be typed at all; valueFromText() and
// the box's range then turn it into a page number.
QValidator::State VXMPdfExportPageBox::validate(QString&, int&) const { return QValidator::Acceptable; }

// Text that is not a number becomes 0, which the spin box then raises to its minimum of 1. The
// clamp comes before the narrowing to int, so 5000000000 becomes the largest int instead of
// wrapping, and the box's range lowers it to the last page.
int VXMPdfExportPageBox::valueFromText(const QString& text) const {
  bool ok = false;
  const qlonglong typed = text.trimmed().toLongLong(&ok);
  if (!ok) return 0;
  return int(std::clamp<qlonglong>(typed, 0, std::numeric_limits<int>::max()));
}

// The base class is deliberately not called, so a step does not change the value here. The owner's
// onStep computes the new page and writes it back; with no onStep set, the arrows do nothing.
void VXMPdfExportPageBox::stepBy(int steps) {
  if (onStep) onStep(steps);
}

void VXMPdfExportPageBox::keyPressEvent(QKeyEvent* event) {
  // The base handler runs first because it commits the text and emits editingFinished, but it
  // leaves Return ignored, which is why the event is accepted afterwards.
  QSpinBox::keyPressEvent(event);
  // Return commits the number; it must not reach the window's default button.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) event->accept();
}

// ---- the window ----------------------------------------------------------------------------------

std::map<std::string, QPointer<VXMPdfExportDialogController>>& VXMPdfExportDialogController::openWindows() {
  // One table for the process, created at first use. Its QPointers turn null when a window is
  // deleted, so a lookup must check for null as well as for a missing key.
  static std::map<std::string, QPointer<VXMPdfExportDialogController>> windows;
  return windows;
}

// Also serves as the formatter passed to the model's size and ledger lines. With an English locale
// 1500000 gives "1.5 MB".
std::string VXMPdfExportDialogController::byteCountText(int64_t bytes) {
  return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat).toStdString();
}

VXMPdfExportDialogController* VXMPdfExportDialogController::create(const std::string& key,
                                                                   const std::string& documentName,
                                                                   pdfm::SavedBytes snapshot, int64_t pageCount,
                                                                   int64_t pageIndex, ExportHandler onExport,
                                                                   StaleCheck isStale) {
  // The window is neither entered in openWindows() nor measured here; both are left to the caller.
  // It has no parent and deletes itself on close, so a caller that keeps it should hold a
  // QPointer.
  return new VXMPdfExportDialogController(key, documentName, std::move(snapshot), pageCount, pageIndex,
                                          std::move(onExport), std::move(isStale));
}

VXMPdfExportDialogController::VXMPdfExportDialogController(const std::string& key, const std::string& documentName,
                                                           pdfm::SavedBytes snapshot, int64_t pageCount,
                                                           int64_t pageIndex, ExportHandler onExport,
                                                           StaleCheck isStale)
    : QDialog(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      key_(key),
      documentName_(documentName),
      job_(VXMPdfExportJob::create(std::move(snapshot))),
      pageCount_(std::max<int64_t>(pageCount, 1)),
      onExport_(std::move(onExport)),
      isStale_(std::move(isStale)) {
  // pageCount_ is already at least 1, which keeps the upper bound from falling below the lower
  // one. A count of 0 gives page index 0; index 9 of 4 pages gives 3.
  pageIndex_ = std::clamp<int64_t>(pageIndex, 0, pageCount_ - 1);
  setObjectName(QStringLiteral("vxm.export.compressed"));
  setAttribute(Qt::WA_DeleteOnClose);
  setModal(false);
  setSizeGripEnabled(false);
  setWindowTitle(export_dialog_text("Export with Compression \u2014 %1", "the window title; %1 is the document")
                     .arg(QString::fromStdString(documentName_)));
  resize(500, 560);
  // The widgets must exist before sizeWindow() can measure them, and the resize above gives it a
  // known size to start from.
  buildContent();
  sizeWindow();
}

// Covers a window deleted without a close event, in which case windowWillClose() has not run.
VXMPdfExportDialogController::~VXMPdfExportDialogController() {
  // Whatever ends the window ends its measurements.
  job_->invalidate();
  auto& windows = openWindows();
  const auto it = windows.find(key_);
  // Deletion follows the close later, and by then another window may be registered under the same
  // key. Only an entry that is this window's own or already null is removed.
  if (it != windows.end() && (it->second == this || it->second.isNull())) windows.erase(it);
}

QLabel* VXMPdfExportDialogController::captionLabel(const QString& text) {
  auto* label = new QLabel(text);
  label->setFont(paletteFont(this, font().pointSizeF() - 2, QFont::DemiBold));
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, paletteSecondary(p));
  label->setPalette(p);
  label->setAlignment(Qt::AlignHCenter);
  return label;
}

// Creates the widgets once, from the initial settings_ and pageIndex_. The scroll area holds the
// settings and the previews, while the separator and buttons sit below it and stay visible when
// the content scrolls.
void VXMPdfExportDialogController::buildContent() {
  using Knobs = VXMPdfExportCustomKnobs;
  const double small = font().pointSizeF() - 2;
  auto* content = vxmBoxLayout<QVBoxLayout>(this, {0, 0, 0, 0}, 0);

  scrollView_ = vxmPlainScrollArea(this, Qt::ScrollBarAsNeeded);
  scrollView_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  documentBox_ = new QWidget();
  documentBox_->setObjectName(QStringLiteral("vxm.export.document"));
  documentBox_->setAutoFillBackground(false);
  auto* column = vxmBoxLayout<QVBoxLayout>(documentBox_, {16, 16, 16, 16}, 6);
  const auto row = [&] {
    auto* r = new QHBoxLayout();
    r->setSpacing(8);
    column->addLayout(r);
    return r;
  };

  QHBoxLayout* presetRow = row();
  presetRow->addWidget(new QLabel(export_dialog_text("Preset:"), documentBox_));
  presetPopup_ = new QComboBox(documentBox_);
  for (const VXMPdfExportPreset preset : kVXMPdfExportPresets)
    presetPopup_->addItem(export_dialog_text(presetTitle(preset), "a compression preset"));
  // The popup index doubles as the preset's raw value, here and in presetChanged(), so the order
  // of kVXMPdfExportPresets has to follow the enum's values.
  presetPopup_->setCurrentIndex(int(settings_.preset));
  presetRow->addWidget(presetPopup_);
  presetRow->addStretch(1);
  // activated, like clicked on the check box, fires for user actions only. syncControls() can
  // therefore set these controls without starting another measurement.
  connect(presetPopup_, &QComboBox::activated, this, [this](int index) { presetChanged(index); });

  claimLabel_ = export_dialog_note(export_dialog_text(presetClaim(settings_.preset), "what the preset claims"), small,
                                   documentBox_);
  column->addWidget(claimLabel_);

  imagesCheck_ = new QCheckBox(export_dialog_text("Re-encode images"), documentBox_);
  imagesCheck_->setChecked(settings_.knobs.recompressImages);
  connect(imagesCheck_, &QCheckBox::clicked, this, [this] { customChanged(); });
  column->addWidget(imagesCheck_);

  QHBoxLayout* knobsRow = row();
  knobsRow->addWidget(new QLabel(export_dialog_text("Downsample above:"), documentBox_));
  dpiPopup_ = new QComboBox(documentBox_);
  for (const double dpi : Knobs::dpiChoices)
    dpiPopup_->addItem(export_dialog_text("%1 dpi", "a target resolution").arg(QString::number(dpi, 'f', 0)));
  dpiPopup_->setCurrentIndex(exportChoiceIndex(settings_.knobs.targetDPI, Knobs::dpiChoices, 150));
  knobsRow->addWidget(dpiPopup_);
  knobsRow->addWidget(new QLabel(export_dialog_text("JPEG quality:"), documentBox_));
  qualityPopup_ = new QComboBox(documentBox_);
  for (const double quality : Knobs::qualityChoices)
    qualityPopup_->addItem(export_dialog_text("%1%", "a JPEG quality").arg(QString::number(quality * 100, 'f', 0)));
  qualityPopup_->setCurrentIndex(exportChoiceIndex(settings_.knobs.jpegQuality, Knobs::qualityChoices, 0.75));
  knobsRow->addWidget(qualityPopup_);
  knobsRow->addStretch(1);
  connect(dpiPopup_, &QComboBox::activated, this, [this] { customChanged(); });
  connect(qualityPopup_, &QComboBox::activated, this, [this] { customChanged(); });

  flattenCheck_ = new QCheckBox(export_dialog_text("Flatten placed signatures into the page"), documentBox_);
  flattenCheck_->setChecked(true);
  flattenCheck_->setEnabled(false);
  flattenCheck_->setToolTip(export_dialog_text(
      "Always on, and not a choice: a placed signature is page content in this app, never an annotation."));
  column->addWidget(flattenCheck_);
  flattenNote_ = export_dialog_note(
      export_dialog_text("Signatures, initials and signer profiles are written into the page's own content stream "
                         "when you place them, so every export already carries them as artwork \u2014 there is "
                         "nothing for a viewer that mishandles annotations to miss. Exporting never changes the "
                         "document you have open."),
      11, documentBox_);
  column->addWidget(flattenNote_);

  QHBoxLayout* pageRow = row();
  pageRow->addWidget(new QLabel(export_dialog_text("Preview page:"), documentBox_));
  pageBox_ = new VXMPdfExportPageBox(documentBox_);
  pageBox_->setObjectName(QStringLiteral("vxm.export.page"));
  // The range must be set before the value: a spin box starts with a maximum of 99, so page 250
  // would otherwise be cut to 99.
  pageBox_->setRange(1, int(std::min<int64_t>(pageCount_, std::numeric_limits<int>::max())));
  pageBox_->setValue(int(pageIndex_ + 1));
  pageBox_->setFixedWidth(56 + 20);
  // Arrow steps and typed numbers arrive by separate routes, onStep and editingFinished, and meet
  // in applyPageNumber().
  pageBox_->onStep = [this](int steps) { pageStepperChanged(steps); };
  connect(pageBox_, &QAbstractSpinBox::editingFinished, this, [this] { pageFieldChanged(); });
  pageRow->addWidget(pageBox_);
  pageCountLabel_ = new QLabel(export_dialog_text("of %1").arg(pageCount_), documentBox_);
  QPalette secondary = pageCountLabel_->palette();
  secondary.setColor(QPalette::WindowText, paletteSecondary(secondary));
  pageCountLabel_->setPalette(secondary);
  pageRow->addWidget(pageCountLabel_);
  pageRow->addStretch(1);

  sizeLabel_ = new QLabel(export_dialog_text("Measuring\u2026"), documentBox_);
  sizeLabel_->setObjectName(QStringLiteral("vxm.export.size"));
  sizeLabel_->setFont(paletteFont(this, 17, QFont::DemiBold));
  sizeLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  column->addWidget(sizeLabel_);
  ledgerLabel_ = export_dialog_note({}, small, documentBox_);
  column->addWidget(ledgerLabel_);
  lossLabel_ = export_dialog_note({}, small, documentBox_);
  column->addWidget(lossLabel_);

  auto* comparison = new QHBoxLayout();
  comparison->setSpacing(12);
  const auto pageColumn = [&](const char* caption, VXMPdfExportPageView*& view) {
    auto* c = new QVBoxLayout();
    c->setSpacing(4);
    c->addWidget(captionLabel(export_dialog_text(caption)));
    view = new VXMPdfExportPageView(documentBox_);
    c->addWidget(view, 1);
    comparison->addLayout(c, 1);
  };
  pageColumn("Before", beforeView_);
  pageColumn("After", afterView_);
  column->addLayout(comparison, 1);

  // The box was created without a parent; from here the scroll area owns it and deletes it.
  scrollView_->setWidget(documentBox_);
  content->addWidget(scrollView_, 1);
  auto* separator = new QFrame(this);
  separator->setFrameShape(QFrame::HLine);
  separator->setFrameShadow(QFrame::Sunken);
  content->addWidget(separator);

  auto* buttons = vxmBoxLayout<QHBoxLayout>(nullptr, {16, 10, 16, 12}, 8);
  spinner_ = new QProgressBar(this);
  // Equal minimum and maximum make the progress bar a busy indicator with no percentage.
  spinner_->setRange(0, 0);
  spinner_->setTextVisible(false);
  spinner_->setFixedSize(16, 16);
  spinner_->hide();
  buttons->addWidget(spinner_);
  statusLabel_ = new QLabel(this);
  statusLabel_->setFont(paletteFont(this, small));
  QPalette status = statusLabel_->palette();
  status.setColor(QPalette::WindowText, paletteSecondary(status));
  statusLabel_->setPalette(status);
  buttons->addWidget(statusLabel_, 1);
  buttons->addStretch(0);
  closeButton_ = new QPushButton(export_dialog_text("Close"), this);
  // Push buttons in a dialog are auto-default, so a focused Close would otherwise take over the
  // Return key from Export.
  closeButton_->setAutoDefault(false);
  connect(closeButton_, &QPushButton::clicked, this, [this] { closePressed(); });
  buttons->addWidget(closeButton_);
  exportButton_ = new QPushButton(export_dialog_text("Export\u2026"), this);
  exportButton_->setObjectName(QStringLiteral("vxm.export.button"));
  exportButton_->setDefault(true);
  // There is nothing to export yet; measurementFinished() enables the button once a result is in.
  exportButton_->setEnabled(false);
  connect(exportButton_, &QPushButton::clicked, this, [this] { exportPressed(); });
  buttons->addWidget(exportButton_);
  content->addLayout(buttons);

  syncControls();
}

// Fits the height to the content, limits it to the screen and centres the window. For instance,
// with 60 units of chrome and a content height of 700 the wish is 760; an available screen height
// of 720 caps it at 696 and the scroll area takes up the rest.
void VXMPdfExportDialogController::sizeWindow() {
  // Laid out at the creation size: what is not the scroll view is the
  // separator and the button row.
  const int width = 500;
  // Forces the pending layout to run, since the scroll view's height means nothing until it has
  // been laid out.
  layout()->activate();
  const int chrome = std::max(0, height() - scrollView_->height());
  // The wrapped notes grow taller as the width shrinks, so the height is asked for at the exact
  // width the window will get.
  const int box = documentBox_->layout()->totalHeightForWidth(width);
  int height = box + chrome;
  // A window that has not been shown may have no native handle yet, in which case the primary
  // screen is used.
  QScreen* screen = windowHandle() ? windowHandle()->screen() : nullptr;
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen && !QGuiApplication::screens().isEmpty()) screen = QGuiApplication::screens().first();
  const int cap = screen ? std::max(screen->availableGeometry().height() - 24, 360) : 696;
  height = std::min(height, cap);
  resize(width, height);
  // The minimum never exceeds the chosen height, so content shorter than 360 is not stretched to
  // it.
  setMinimumSize(width, std::min(height, 360));
  setMaximumSize(700, 10000);
  if (screen) move(screen->availableGeometry().center() - QPoint(width / 2, height / 2));
}

// Brings the controls in line with settings_. It runs after each change of preset or knobs, since
// both decide what is enabled and what is shown.
void VXMPdfExportDialogController::syncControls() {
  using Knobs = VXMPdfExportCustomKnobs;
  const VXMPdfExportControlState state = exportControlState(settings_);
  imagesCheck_->setEnabled(state.imagesEnabled);
  imagesCheck_->setChecked(state.imagesOn);
  dpiPopup_->setEnabled(state.knobsEnabled);
  qualityPopup_->setEnabled(state.knobsEnabled);
  // An empty index means the preset's value is not among the choices; the popup then keeps its
  // previous selection.
  if (state.dpiIndex) dpiPopup_->setCurrentIndex(*state.dpiIndex);
  if (state.qualityIndex) qualityPopup_->setCurrentIndex(*state.qualityIndex);
  if (settings_.preset == VXMPdfExportPreset::custom) {
    // The controls show the knobs that are measured.
    dpiPopup_->setCurrentIndex(exportChoiceIndex(settings_.knobs.targetDPI, Knobs::dpiChoices, 150));
    qualityPopup_->setCurrentIndex(exportChoiceIndex(settings_.knobs.jpegQuality, Knobs::qualityChoices, 0.75));
  }
}

// Clears the old outcome before asking for a new one, so the numbers and the Export button cannot
// refer to earlier settings. The two page images are left in place until the new result or a
// failure replaces them.
void VXMPdfExportDialogController::remeasure() {
  // Invalidating first retires the measurement still under way before the next one is requested.
  job_->invalidate();
  result_.reset();
  exportButton_->setEnabled(false);
  spinner_->show();
  statusLabel_->setText(export_dialog_text("Assembling the file\u2026"));
  sizeLabel_->setText(export_dialog_text("Measuring\u2026"));
  ledgerLabel_->clear();
  lossLabel_->clear();
  const QPointer<VXMPdfExportDialogController> weak(this);
  job_->measure(settings_, pageIndex_,
                [weak](std::optional<VXMPdfExportMeasurement> measurement, std::optional<std::string> failure) {
                  if (weak) weak->measurementFinished(std::move(measurement), std::move(failure));
                });
}

void VXMPdfExportDialogController::presetChanged(int index) {
  // An index that matches no preset falls back to web. The custom knobs are not touched, so
  // returning to the custom preset brings back the user's earlier choices.
  settings_.preset = presetFromRawValue(index).value_or(VXMPdfExportPreset::web);
  claimLabel_->setText(export_dialog_text(presetClaim(settings_.preset), "what the preset claims"));
  syncControls();
  remeasure();
}

void VXMPdfExportDialogController::customChanged() {
  // The knobs are read back from the widgets as a whole, which works because syncControls() keeps
  // the popups on the knobs' values while the preset is custom.
  settings_.knobs =
      exportKnobsFromControls(imagesCheck_->isChecked(), dpiPopup_->currentIndex(), qualityPopup_->currentIndex());
  syncControls();
  remeasure();
}

void VXMPdfExportDialogController::pageFieldChanged() { applyPageNumber(pageBox_->value()); }

void VXMPdfExportDialogController::pageStepperChanged(int steps) {
  // Widened before adding, so a large step cannot overflow int; applyPageNumber() does the
  // clamping.
  applyPageNumber(int64_t(pageBox_->value()) + steps);
}

// Common end of typing and stepping: clamps the one-based number, shows it and measures only if
// the page really changed.
void VXMPdfExportDialogController::applyPageNumber(int64_t number) {
  const int64_t n = exportPageNumber(number, pageCount_);
  {
    // The corrected number is written back even when the page stays the same, and the blocker
    // keeps that write from emitting the box's signals.
    const QSignalBlocker quiet(pageBox_);
    pageBox_->setValue(int(n));
  }
  // editingFinished also fires when the field merely loses focus, and a step past the end lands on
  // the same page: 12 + 1 of 12 pages is 12 again. Neither should cost a measurement.
  if (n - 1 == pageIndex_) return;
  pageIndex_ = n - 1;
  remeasure();
}

// Receives the outcome requested by remeasure(). A missing measurement means failure, whether or
// not a reason came with it; result_ then stays empty as remeasure() left it.
void VXMPdfExportDialogController::measurementFinished(std::optional<VXMPdfExportMeasurement> measurement,
                                                       std::optional<std::string> failure) {
  spinner_->hide();
  if (!measurement) {
    statusLabel_->clear();
    sizeLabel_->setText(export_dialog_text("This document cannot be exported with these settings."));
    // The user sees the text from vxmRefusalForUser(), while the log line below carries the reason
    // as it was delivered.
    lossLabel_->setText(QString::fromStdString(vxmRefusalForUser(failure.value_or(std::string()))));
    beforeView_->setImage({});
    afterView_->setImage({});
    exportButton_->setEnabled(false);
    tolvendi::ALog.log_warn(exportFailureLogLine(failure));
    return;
  }
  result_ = std::move(measurement);
  exportButton_->setEnabled(true);
  statusLabel_->clear();
  showMeasurement();
}

void VXMPdfExportDialogController::showMeasurement() {
  if (!result_) return;
  const VXMPdfExportMeasurement& m = *result_;
  // The size before is that of the snapshot held by the job, not of the document as it may have
  // been edited since.
  sizeLabel_->setText(
      QString::fromStdString(exportSizeLine(int64_t(job_->snapshot().size()), int64_t(m.bytes.size()), byteCountText)));
  ledgerLabel_->setText(QString::fromStdString(exportLedgerLine(m.saveReport, byteCountText)));
  lossLabel_->setText(QString::fromStdString(exportLossLine(m)));
  beforeView_->setImage(export_dialog_image(m.beforePixels));
  afterView_->setImage(export_dialog_image(m.afterPixels));
}

// Checks in order that there is a matching result and that the document is unchanged, and only
// then hands the bytes over. The button is disabled until exportFinished() runs, so a second click
// cannot start a second export.
void VXMPdfExportDialogController::exportPressed() {
  // The identity comparison refuses bytes measured under other settings than those now selected;
  // the user hears a beep and the window stays as it is.
  if (!result_ || result_->identity != settings_.identity()) {
    VXMDocManager::beeper()();
    return;
  }
  if (isStale_ && isStale_()) {
    auto* alert = new QMessageBox(this);
    alert->setObjectName(QStringLiteral("vxm.export.stale"));
    alert->setIcon(QMessageBox::Warning);
    alert->setText(export_dialog_text("The document changed while this preview was open."));
    alert->setInformativeText(export_dialog_text(
        "The measurement you are looking at was taken before those edits, so exporting it now would drop them. "
        "Nothing was written. This window will close \u2014 open File \u25b8 Export with Compression\u2026 again to "
        "measure the document as it is now."));
    alert->addButton(export_dialog_text("OK"), QMessageBox::AcceptRole);
    alert->setWindowModality(Qt::WindowModal);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    const QPointer<VXMPdfExportDialogController> weak(this);
    // open() returns at once, so the window is closed from the alert's finished signal, however
    // the alert is dismissed.
    connect(alert, &QMessageBox::finished, this, [weak](int) {
      if (weak) weak->close();
    });
    alert->open();
    return;
  }
  exportButton_->setEnabled(false);
  const QPointer<VXMPdfExportDialogController> weak(this);
  // A copy, because result_ may be reset while the handler runs. It lives until this method
  // returns, so a handler that finishes later has to keep its own copy of what it needs.
  const VXMPdfExportMeasurement measured = *result_;
  // With no handler the export counts as not written, which enables the button again.
  if (!onExport_) {
    exportFinished(false);
    return;
  }
  onExport_(measured.bytes, settings_, measured.saveReport, [weak](bool written) {
    if (weak) weak->exportFinished(written);
  });
}

// The button is enabled again first, so an export that was not written leaves the window ready for
// another try. A written file closes the window.
void VXMPdfExportDialogController::exportFinished(bool written) {
  exportButton_->setEnabled(true);
  if (written) close();
}

void VXMPdfExportDialogController::closePressed() { close(); }

// close() sends a close event, so Escape gets the same cleanup through closeEvent() as the other
// ways of closing.
void VXMPdfExportDialogController::reject() { close(); }

// Takes the window out of use at close time, ahead of the deferred deletion: the key becomes free
// at once, and running measurements are invalidated. closed_ makes a repeated close event
// harmless.
void VXMPdfExportDialogController::windowWillClose() {
  if (closed_) return;
  closed_ = true;
  job_->invalidate();
  auto& windows = openWindows();
  const auto it = windows.find(key_);
  // The entry is compared with this window so that another one registered under the same key stays
  // in the table.
  if (it != windows.end() && it->second == this) windows.erase(it);
}

// Accepted here, not handed to QDialog: its close event rejects the dialog,
// which closes it again, and a close inside a close is refused, which left
// the window open.
void VXMPdfExportDialogController::closeEvent(QCloseEvent* event) {
  windowWillClose();
  event->accept();
}

}  // namespace vxm::pdfui
