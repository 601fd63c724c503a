/*
 * Runs the modal options dialogs for an existing swatch, one view for ordinary swatches and one
 * for tints. presentSwatchOptions picks the view and gives it callbacks: a preview pushes a colour
 * to the engine without an undo step, Cancel pushes the starting colour back, and OK commits
 * through the view model. All callbacks that end the dialog go through done(). A single shared
 * pointer to the open dialog keeps a second one from starting, and runSwatchModal sets and clears
 * it around the nested event loop.
 */
#include "palettes/swatches/swatch_dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

#include "app/menus/responder.h"
#include "engines/core/editor_engine.h"
#include "palettes/colour/colour_picker_model.h"
#include "palettes/colour/colour_picker_view.h"
#include "palettes/swatches/swatch_chip.h"
#include "platform/core/main_queue.h"
#include "platform/tolvendi/logger.h"
#include "palettes/common/palette_layouts.h"
#include "palettes/common/palette_widgets.h"

namespace vxm::palettes {

namespace {

QLabel* swatchDialogLabel(const QString& text, int points, QWidget* parent, bool secondary = false) {
  auto* label = new QLabel(text, parent);
  paletteFontPoints(label, points);
  if (secondary) label->setForegroundRole(QPalette::PlaceholderText);
  return label;
}

// Rounds halves away from zero, so 12.5 shows as "13%".
QString swatchDialogPercent(double percent) { return QString::number(std::llround(percent)) + "%"; }

// The colour change in the document alone (not undoable), not awaited.
void swatchDialogPush(VXMSwatchesVM& vm, const std::string& id, const std::string& hex) {
  std::shared_ptr<VXMEditorEngine> engine = vm.js();
  if (!engine) return;
  // The queued task holds the engine weakly, so a pending preview neither keeps a closed engine
  // alive nor calls into a dead one. The id and colour are copied because the caller's strings may
  // be gone by then.
  std::weak_ptr<VXMEditorEngine> weak = engine;
  platform::MainQueue::shared().post([weak, id, hex] {
    if (std::shared_ptr<VXMEditorEngine> e = weak.lock()) e->js_swatch_update_a(id, hex, false, {});
  });
}

// Escape runs the content's own Cancel, so that the old colour goes back.
class SwatchDialogWindow : public QDialog {
 public:
  using QDialog::QDialog;
  // When empty, Escape falls back to the plain QDialog rejection.
  std::function<void()> onEscape;
  void reject() override {
    if (onEscape) {
      // Runs a copy, so the callable stays alive to its end even if the member is replaced
      // meanwhile. The handler must finish the dialog with done(); calling reject() from it would
      // come straight back here.
      const std::function<void()> escape = onEscape;
      escape();
    } else {
      QDialog::reject();
    }
  }
};

}  // namespace

QPointer<QDialog>& currentSwatchModal() {
  // The pointer turns null by itself when the dialog is destroyed, so a dead dialog cannot block
  // later ones.
  static QPointer<QDialog> open;
  return open;
}

bool raiseOpenSwatchModal() {
  QDialog* open = currentSwatchModal().data();
  if (!open) return false;
  open->raise();
  open->activateWindow();
  tolvendi::ALog.log_warn(kSwatchModalBusyWarning);
  return true;
}

// Blocks until the dialog ends. The result tells whether the dialog ran at all, not whether the
// user accepted; false means another one was already open. The caller keeps ownership of the
// dialog.
bool runSwatchModal(QDialog* dialog, QWidget* hostView, int minWidth, int minHeight) {
  if (raiseOpenSwatchModal()) return false;
  currentSwatchModal() = dialog;
  // Asks for a title bar without a close button. Changing window flags hides a visible window, so
  // flags and modality are set before exec() shows it.
  dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  dialog->setWindowModality(Qt::ApplicationModal);
  if (hostView) hostView->adjustSize();
  // Without a host view the size is (-1, -1) and both minimums win. With a hint of 300 x 400 and
  // minimums of 360 x 200 the dialog becomes 360 x 400.
  const QSize fit = hostView ? hostView->sizeHint() : QSize();
  dialog->resize(std::max(minWidth, fit.width()), std::max(minHeight, fit.height()));
  if (QWidget* active = QApplication::activeWindow(); active && active != dialog) {
    // Centring uses the dialog's final size, so the resize has to come first.
    dialog->move(active->geometry().center() - QPoint(dialog->width() / 2, dialog->height() / 2));
  } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
    dialog->move(screen->availableGeometry().center() - QPoint(dialog->width() / 2, dialog->height() / 2));
  }
  dialog->exec();
  // Cleared only after the nested loop returns; until then any further attempt just raises this
  // dialog.
  currentSwatchModal() = nullptr;
  dialog->hide();
  return true;
}

// ---- Swatch Options ---------------------------------------------------------------------

VXMSwatchOptionsView::VXMSwatchOptionsView(VXMSwatch swatch, std::function<void()> onCancel,
                                           std::function<void(std::string)> onPreview, OnOK onOK, QWidget* parent)
    : QWidget(parent), swatch_(std::move(swatch)) {
  auto* column = paletteColumn({0, 0, 0, 0}, 0, this);
  auto* nameRow = paletteRow({16, 14, 16, 0}, 8);
  nameRow->addWidget(swatchDialogLabel("Swatch Name:", 12, this));
  name_ = new QLineEdit(QString::fromStdString(swatch_.name), this);
  name_->setFixedWidth(220);
  nameRow->addWidget(name_);
  nameRow->addStretch();
  column->addLayout(nameRow);
  cmyk_ = new QCheckBox("CMYK swatch (screen preview is a simulation)", this);
  paletteFontPoints(cmyk_, 11);
  cmyk_->setChecked(swatch_.isProcess());
  auto* boxRow = new QHBoxLayout;
  boxRow->setContentsMargins(16, 8, 16, 0);
  boxRow->addWidget(cmyk_);
  column->addLayout(boxRow);

  // The picker needs a real colour to start from, so an empty or "none" value opens as black.
  const std::string start = swatch_.hex.empty() || swatch_.hex == "none" ? "#000000" : swatch_.hex;
  std::optional<VXMCMYK> startCMYK;
  // Relies on isProcess() being true only when all four inks hold values, since they are
  // dereferenced without a check.
  if (swatch_.isProcess()) startCMYK = VXMCMYK{*swatch_.c, *swatch_.m, *swatch_.y, *swatch_.k};
  QPointer<VXMSwatchOptionsView> self(this);
  // Reads the name and the checkbox at the moment of OK, so edits made after the picker was built
  // count. The guarded pointer turns a late call into a no-op once the view is gone.
  auto okWith = [self, onOK](const std::string& hex, std::optional<VXMSwatchesVM::CMYK> cmyk) {
    if (!self || !onOK) return;
    onOK(self->name_->text().toStdString(), hex, self->cmyk_->isChecked(), cmyk);
  };
  // Both accept callbacks end in okWith. The one that gets only a hex passes no inks, so the
  // receiver can tell a colour with exact CMYK values from one without.
  auto model = std::make_unique<VXMColorPickerModel>(
      "Swatch Color", start, onCancel,
      [onPreview](const std::string& hex) {
        if (onPreview) onPreview(hex);
      },
      [okWith](const std::string& hex) { okWith(hex, std::nullopt); },
      [okWith](const std::string& hex, const std::optional<VXMCMYK>& cmyk) {
        // Carries the picker's four inks over to the view model's own type and keeps "no inks" as
        // nullopt.
        okWith(hex, cmyk ? std::optional<VXMSwatchesVM::CMYK>({cmyk->c, cmyk->m, cmyk->y, cmyk->k}) : std::nullopt);
      },
      std::vector<VXMSwatch>(), startCMYK);
  picker_ = new VXMColorPickerView(std::move(model), this);
  column->addWidget(picker_);
}

// ---- Tint Swatch Options ------------------------------------------------------------------

VXMTintOptionsView::VXMTintOptionsView(VXMSwatch swatch, std::optional<VXMSwatch> parentSwatch,
                                       std::function<void()> onCancel, std::function<void(std::string)> onPreview,
                                       std::function<void(double)> onOK, QWidget* parent)
    : QWidget(parent),
      swatch_(std::move(swatch)),
      parent_(std::move(parentSwatch)),
      on_preview_(std::move(onPreview)),
      percent_(swatch_.tintPercent.value_or(100)) {
  // 340 for the content plus the 16 margin on either side.
  setFixedWidth(340 + 32);
  auto* column = paletteColumn({16, 16, 16, 16}, 10, this);
  // Adds each row to the column at once, so the order of the calls is the order on screen.
  auto row = [this, column] {
    auto* r = new QHBoxLayout;
    r->setSpacing(8);
    column->addLayout(r);
    return r;
  };
  QHBoxLayout* nameRow = row();
  nameRow->addWidget(swatchDialogLabel("Swatch Name:", 12, this));
  name_ = swatchDialogLabel("", 12, this, true);
  nameRow->addWidget(name_);
  nameRow->addStretch();
  QHBoxLayout* baseRow = row();
  baseRow->addWidget(swatchDialogLabel("Based On:", 12, this));
  if (parent_) {
    VXMSwatchChipLook look;
    look.hex = parent_->hex;
    look.isNone = parent_->isNone();
    baseRow->addWidget(new VXMSwatchChip(look, this));
    based_on_ = swatchDialogLabel(QString::fromStdString(parent_->name), 12, this, true);
  } else {
    // A tint whose parent is gone can still be opened, but it gets no base chip, and changes send
    // no preview.
    based_on_ = swatchDialogLabel("(parent missing)", 12, this, true);
  }
  baseRow->addWidget(based_on_);
  baseRow->addStretch();
  QHBoxLayout* tintRow = row();
  tintRow->addWidget(swatchDialogLabel("Tint:", 12, this));
  slider_ = new QSlider(Qt::Horizontal, this);
  slider_->setRange(0, 100);
  slider_->setFocusPolicy(Qt::NoFocus);
  stepper_ = new QSpinBox(this);
  stepper_->setRange(0, 100);
  stepper_->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
  percent_label_ = swatchDialogLabel("", 12, this);
  percent_label_->setFixedWidth(38);
  percent_label_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  VXMSwatchChipLook tintLook;
  // Only the mark is set here; refresh() fills in the colour.
  tintLook.isTint = true;
  chip_ = new VXMSwatchChip(tintLook, this);
  tintRow->addWidget(slider_, 1);
  tintRow->addWidget(stepper_);
  tintRow->addWidget(percent_label_);
  tintRow->addWidget(chip_);
  auto* buttons = row();
  paletteCancelOK(buttons, this, cancel_, ok_);
  ok_->setAutoDefault(true);
  connect(cancel_, &QPushButton::clicked, this, [onCancel] {
    if (onCancel) onCancel();
  });
  connect(ok_, &QPushButton::clicked, this, [this, onOK] {
    // Passes the stored percentage, not the slider's. A swatch at 33.4 that nobody touches is
    // handed back as 33.4, although the controls show 33.
    if (onOK) onOK(percent_);
  });
  // Needs every control above to exist already, since it writes to all of them.
  refresh();
  connect(slider_, &QSlider::valueChanged, this, [this](int v) { setPercent(v); });
  connect(stepper_, qOverload<int>(&QSpinBox::valueChanged), this, [this](int v) { setPercent(v); });
}

void VXMTintOptionsView::setPercent(double percent) {
  // Slider and stepper both report here. An unchanged value ends early, so no preview is sent
  // twice in a row for the same percentage.
  if (percent == percent_) return;
  percent_ = percent;
  refresh();
  if (parent_ && on_preview_) on_preview_(parent_->tintedHex(percent_));
}

void VXMTintOptionsView::refresh() {
  // Without the blockers, setting the rounded value would signal back into setPercent and replace
  // 33.4 with 33, and each control would answer the other.
  const QSignalBlocker a(slider_), b(stepper_);
  slider_->setValue(int(std::llround(percent_)));
  stepper_->setValue(int(std::llround(percent_)));
  percent_label_->setText(swatchDialogPercent(percent_));
  // The name follows the percentage live and is built from the parent's name, or from the swatch's
  // own when there is no parent.
  name_->setText(QString::fromStdString(VXMSwatch::tintName(parent_ ? parent_->name : swatch_.name, percent_)));
  // Starts from the current look so that the tint mark and the size survive the change of colour.
  VXMSwatchChipLook look = chip_->look();
  look.hex = parent_ ? parent_->tintedHex(percent_) : swatch_.hex;
  chip_->setLook(look);
}

// ---- presenting ----------------------------------------------------------------------------

void presentSwatchOptions(const VXMSwatch& swatch, VXMSwatchesVM& vm) {
  // Tested before anything is built, so a busy call costs no widgets. runSwatchModal tests again
  // for its other callers.
  if (raiseOpenSwatchModal()) return;
  SwatchDialogWindow dialog(VXMResponderChain::dialogParent());
  auto* layout = new QVBoxLayout(&dialog);
  layout->setContentsMargins(0, 0, 0, 0);
  QPointer<QDialog> guard(&dialog);
  // Ends the dialog through done(), which bypasses the overridden reject() and so cannot set off
  // Cancel a second time.
  auto stop = [guard](int code) {
    if (guard) guard->done(code);
  };
  QWidget* content = nullptr;
  const std::string id = swatch.id;
  // The tint view needs both a parent id and a percentage; with either missing the swatch gets the
  // ordinary view. The callbacks may hold vm by reference because this function does not return
  // before the dialog has ended.
  if (swatch.parentId && swatch.tintPercent) {
    dialog.setWindowTitle("Tint Swatch Options");
    content = new VXMTintOptionsView(
        swatch, vm.parent(swatch),
        [&vm, swatch, stop] {
          VXMSwatch restored = swatch;
          // Recomputes the tint from the parent as it stands now. If the parent cannot be found,
          // the colour the swatch had on opening is used.
          if (std::optional<VXMSwatch> base = vm.parent(swatch)) restored.refreshTint(*base);
          swatchDialogPush(vm, swatch.id, restored.hex);
          stop(QDialog::Rejected);
        },
        [&vm, id](const std::string& hex) { swatchDialogPush(vm, id, hex); },
        [&vm, id, stop](double percent) {
          // The previews changed only the colour in the engine; this call stores the chosen
          // percentage through the view model.
          vm.setTintPercent(id, percent);
          stop(QDialog::Accepted);
        },
        &dialog);
  } else {
    dialog.setWindowTitle("Swatch Options");
    // Kept apart from the previews, which overwrite the colour in the document, so that Cancel has
    // something to put back.
    const std::string original = swatch.hex;
    content = new VXMSwatchOptionsView(
        swatch,
        [&vm, id, original, stop] {
          swatchDialogPush(vm, id, original);
          stop(QDialog::Rejected);
        },
        [&vm, id](const std::string& hex) { swatchDialogPush(vm, id, hex); },
        [&vm, id, stop](const std::string& name, const std::string& hex, bool asCMYK,
                        std::optional<VXMSwatchesVM::CMYK> cmyk) {
          vm.updateSwatch(id, name, hex, asCMYK, cmyk);
          stop(QDialog::Accepted);
        },
        &dialog);
  }
  content->setObjectName("swatchOptionsContent");
  layout->addWidget(content);
  QPointer<QWidget> shown(content);
  // Escape presses the Cancel button of whichever view is shown, so it takes the same path as a
  // click and restores the colour. The cast that does not match gives null and is skipped.
  dialog.onEscape = [shown] {
    if (auto* tint = qobject_cast<VXMTintOptionsView*>(shown.data())) tint->cancelButton()->click();
    if (auto* options = qobject_cast<VXMSwatchOptionsView*>(shown.data())) options->picker()->cancelButton()->click();
  };
  // The dialog lives on this stack frame, which is sound because the call returns only after the
  // modal loop has ended.
  runSwatchModal(&dialog, content, 360, 200);
}

}  // namespace vxm::palettes
