/*
 * Builds three pop-ups from the option tables, selects the rows of the current values, and from
 * then on writes each change straight into the options object. Nothing flows the other way after
 * construction, so a value changed elsewhere does not appear in a view that is already open. A
 * change of preset also decides whether the two image pop-ups can be used.
 */
#include "app/shell/pdf_save_options_view.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/shell/pdf_save_options.h"

namespace {
// QPointer clears itself when its combo box is destroyed, so no destructor has to reset these. A
// newer view replaces all three even while an older one is still open.
QPointer<QComboBox> g_preset, g_quality, g_dpi;
}

QComboBox* VXMPdfSaveOptionsView::lastPresetPopup() { return g_preset; }
QComboBox* VXMPdfSaveOptionsView::lastQualityPopup() { return g_quality; }
QComboBox* VXMPdfSaveOptionsView::lastDpiPopup() { return g_dpi; }

VXMPdfSaveOptionsView* VXMPdfSaveOptionsView::makeAccessoryView(VXMPdfSaveOptions* options, QWidget* parent) {
  return new VXMPdfSaveOptionsView(options ? options : &VXMPdfSaveOptions::shared(), parent);
}

// The options are not owned and must outlive the view, since the handlers below write through the
// pointer.
VXMPdfSaveOptionsView::VXMPdfSaveOptionsView(VXMPdfSaveOptions* options, QWidget* parent)
    : QWidget(parent), options_(options) {
  setObjectName("VXMPdfSaveOptionsView");
  preset_ = new QComboBox(this);
  for (const std::string& t : VXMPdfSaveOptions::presetTitles()) preset_->addItem(QString::fromStdString(t));
  // The enum's values double as row numbers (reduce is 1, "Reduce file size"), so the enum,
  // presetTitles() and presetChanged() must keep the same order.
  preset_->setCurrentIndex(static_cast<int>(options_->preset));

  quality_ = new QComboBox(this);
  for (const auto& q : VXMPdfSaveOptions::qualityChoices()) quality_->addItem(QString::fromUtf8(q.title));
  quality_->setCurrentIndex(options_->qualityRow());

  dpi_ = new QComboBox(this);
  for (double d : VXMPdfSaveOptions::resolutionChoices())
    dpi_->addItem(QString::fromStdString(VXMPdfSaveOptions::resolutionTitle(d)));
  dpi_->setCurrentIndex(options_->resolutionRow());

  g_preset = preset_;
  g_quality = quality_;
  g_dpi = dpi_;

  auto* grid = new QGridLayout;
  grid->setVerticalSpacing(6);
  const char* labels[] = {"Compression:", "Image quality:", "Downsample above:"};
  QComboBox* popups[] = {preset_, quality_, dpi_};
  for (int row = 0; row < 3; ++row) {
    auto* label = new QLabel(labels[row], this);
    grid->addWidget(label, row, 0, Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(popups[row], row, 1);
  }
  auto* centre = new QHBoxLayout;
  centre->addStretch();
  centre->addLayout(grid);
  centre->addStretch();
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 10, 0, 10);
  outer->addLayout(centre);
  setMinimumWidth(380);

  // Connected only after the rows are filled and selected: a combo box emits
  // currentIndexChanged(0) when its first item is added, which would overwrite a quality of 0.75
  // with row 0's 0.4.
  connect(preset_, &QComboBox::currentIndexChanged, this, [this](int i) {
    options_->presetChanged(i);
    applyEnabledState();
  });
  connect(quality_, &QComboBox::currentIndexChanged, this, [this](int i) { options_->qualityChanged(i); });
  connect(dpi_, &QComboBox::currentIndexChanged, this, [this](int i) { options_->dpiChanged(i); });
  // Selecting the initial preset ran no handler, so the enabled state is set once here.
  applyEnabledState();
}

void VXMPdfSaveOptionsView::applyEnabledState() {
  const bool on = options_->imageChoicesEnabled();
  quality_->setEnabled(on);
  dpi_->setEnabled(on);
}
