/*
 * Lays out the row under the canvas and keeps its readout in step with two view models. A change
 * in either model or a new mode leads to refresh, which asks the status model for the text and
 * writes only differences. Page control and badges arrive later into two nested layouts, which
 * hold their places between the readout and the scrollbar.
 */
#include "app/window/status_bar.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QFrame>
#include <QHBoxLayout>
#include <QMenu>
#include <QToolButton>
#include <cmath>

#include "app/window/page_control.h"
#include "app/window/panel_view_models.h"
#include "app/window/scrollbar.h"
#include "app/icons/icon_lookup.h"
#include "app/window/zoom_control.h"

namespace {

// Shared by the measurement and the button, so that the computed width fits the text really drawn.
QFont readoutFont() {
  QFont f = QApplication::font();
  f.setPointSizeF(11);
  return f;
}

QFrame* divider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::VLine);
  line->setFrameShadow(QFrame::Plain);
  return line;
}

}  // namespace

int VXMStatusBarSUI::readoutWidth() {
  // Measured once, on first use, which must come after the QApplication exists. A widest sample of
  // 95.2 gives 96 + 18 = 114.
  static const int width = [] {
    const QFontMetricsF metrics(readoutFont());
    double widest = 0;
    for (const std::string& text : vxmStatusReadoutSamples())
      widest = std::max(widest, metrics.horizontalAdvance(QString::fromStdString(text)));
    return int(std::ceil(widest)) + 18;
  }();
  return width;
}

VXMStatusBarSUI::VXMStatusBarSUI(SVGBottomPanelVM& bottom, SVGToolVM& tool, QWidget* parent)
    : QWidget(parent), bottom_(bottom), tool_(tool) {
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::Window);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);

  zoom_ = new VXMZoomControlSUI(bottom, {}, this);
  // Together with the 4 points of spacing on either side this fills a slot of 80.
  zoom_->setFixedWidth(80 - 8);
  row->addSpacing(4);
  row->addWidget(zoom_);
  row->addSpacing(4);
  row->addWidget(divider(this));

  readout_ = new QToolButton(this);
  readout_->setAutoRaise(true);
  readout_->setPopupMode(QToolButton::InstantPopup);
  readout_->setToolButtonStyle(Qt::ToolButtonTextOnly);
  readout_->setStyleSheet(QStringLiteral("QToolButton { text-align: left; } QToolButton::menu-indicator { image: none; }"));
  readout_->setFont(readoutFont());
  readout_->setFixedWidth(readoutWidth());
  auto* menu = new QMenu(readout_);
  for (VXMStatusMode mode : kVXMStatusModes) {
    QAction* a = menu->addAction(tr(std::string(vxmRawValue(mode)).c_str()));
    // The raw name is kept beside the translated label, so refresh can find the current mode in
    // any language.
    a->setData(QString::fromUtf8(vxmRawValue(mode).data(), qsizetype(vxmRawValue(mode).size())));
    connect(a, &QAction::triggered, this, [this, mode] { setStatusMode(mode); });
  }
  readout_->setMenu(menu);
  row->addSpacing(6);
  row->addWidget(readout_);
  row->addSpacing(6);

  // The page control joins here (setPageControl), then the font and
  // signature badges (addBadge; each hides while it has nothing to show).
  page_slot_ = new QHBoxLayout;
  page_slot_->setContentsMargins(0, 0, 0, 0);
  row->addLayout(page_slot_);
  badge_slot_ = new QHBoxLayout;
  badge_slot_->setContentsMargins(0, 0, 0, 0);
  row->addLayout(badge_slot_);
  row->addWidget(divider(this));
  scrollbar_ = new VXMScrollbarSUI(bottom, false, {}, this);
  // The stretch factor gives the scrollbar the width the other items leave.
  row->addWidget(scrollbar_, 1);

  connect(&bottom, &SVGBottomPanelVM::changed, this, [this] { refresh(); });
  connect(&tool, &SVGToolVM::changed, this, [this] { refresh(); });
  refresh();
}

void VXMStatusBarSUI::setStatusMode(VXMStatusMode mode) {
  mode_ = mode;
  refresh();
}

QString VXMStatusBarSUI::readoutText() const {
  return QString::fromStdString(vxmStatusReadout(mode_, bottom_, tool_));
}

void VXMStatusBarSUI::refresh() {
  // Called for every published change (each frame of a pan): only what
  // differs is written, so an unchanged readout costs no relayout or repaint.
  const QString text = readoutText();
  const QFontMetrics metrics(readout_->font());
  // Elided a little short of the fixed width to leave room for the button's own margins; the
  // tooltip keeps the full text.
  const QString shown = metrics.elidedText(text, Qt::ElideRight, readoutWidth() - 12);
  if (readout_->text() != shown) readout_->setText(shown);
  if (readout_->toolTip() != text) readout_->setToolTip(text);
  // Empty at first, so the first refresh always sets the check marks; later ones skip the menu
  // until the mode changes.
  if (checked_mode_ == mode_) return;
  checked_mode_ = mode_;
  const QIcon check = vxm::icons::icon("checkmark");
  for (QAction* a : readout_->menu()->actions()) {
    const bool isShown = a->data().toString().toStdString() == vxmRawValue(mode_);
    a->setCheckable(true);
    a->setChecked(isShown);
    // Without the icon, the menu's native check mark still shows the mode.
    if (!check.isNull()) a->setIcon(isShown ? check : QIcon());
  }
}

void VXMStatusBarSUI::setPageControl(VXMStatusPageControl* control) {
  // Deleting a widget also takes it out of its layout. The QPointer is null if the control was
  // already destroyed elsewhere.
  if (page_control_) delete page_control_.data();
  page_control_ = control;
  if (control) page_slot_->addWidget(control);
}

VXMStatusPageControl* VXMStatusBarSUI::pageControl() const { return page_control_; }

void VXMStatusBarSUI::addBadge(QWidget* badge) {
  // Made as the row's child (a badge hides itself while it has nothing to show).
  badge_slot_->addWidget(badge);
}
