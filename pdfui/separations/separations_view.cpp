/*
 * Shows the separations model as a palette: a preview switch, a list of plate rows, a single-plate
 * switch, a status line and an options menu. Input goes one way, from a click to a method of
 * VXMSeparationsVM; the widgets are not the source of truth. The model's change announcement
 * brings the view back through showModel, which sets every control, rebinds the rows and rebuilds
 * the menu. Rows are reused for different plates, so bind has to set everything a row shows.
 */
#include "pdfui/separations/separations_view.h"

#include <QAction>
#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include "app/controller/doc_manager.h"
#include "app/icons/icon_lookup.h"
#include "app/palettes/palette_chrome.h"
#include "app/palettes/palette_window_manager.h"
#include "palettes/common/palette_widgets.h"
#include "pdfui/common/pdf_palette_root.h"
#include "pdfui/common/view_parts.h"

namespace vxm::pdfui {

namespace {

constexpr int kPlateRowHeight = 24;  // 16 points of content, 4 above and below

// The spot mark: a small ring in the secondary colour.
class VXMSpotRing : public QWidget {
 public:
  explicit VXMSpotRing(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("vxm.separations.spot"));
    setFixedSize(8, 8);
    setToolTip(tr("Spot colour (its own plate)"));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(paletteSecondary(palette()), 1.2));
    // The circle spans 1 to 7 and half the 1.2 pen lies outside it, so the ring reaches from 0.4
    // to 7.6 and is not cut off by the 8-pixel widget.
    p.drawEllipse(QRectF(1, 1, 6, 6));
  }
};

// Draws a widget and what it holds at an opacity (1: as it is).
void separations_fade(QWidget* w, double opacity) {
  // An effect is made once and then kept. At full opacity it is switched off rather than removed,
  // so rebinding a row back and forth does not allocate a new one each time. The widget owns it
  // after setGraphicsEffect.
  auto* effect = qobject_cast<QGraphicsOpacityEffect*>(w->graphicsEffect());
  if (opacity >= 1) {
    if (effect) effect->setEnabled(false);
    return;
  }
  if (!effect) {
    effect = new QGraphicsOpacityEffect(w);
    w->setGraphicsEffect(effect);
  }
  effect->setOpacity(opacity);
  effect->setEnabled(true);
}

}  // namespace

// ---- the swatch -----------------------------------------------------------------------------

VXMPlateSwatch::VXMPlateSwatch(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("vxm.separations.swatch"));
  setFixedSize(14, 14);
  // Lets a click on the swatch reach the row, which selects the plate.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void VXMPlateSwatch::setColour(const std::vector<double>& rgb) {
  // Each part is clamped because QColor rejects values outside 0 to 1: 1.2, 0, 0 becomes plain
  // red. Any list that does not hold exactly three numbers is drawn black.
  const QColor next = rgb.size() == 3 ? QColor::fromRgbF(float(std::clamp(rgb[0], 0.0, 1.0)),
                                                         float(std::clamp(rgb[1], 0.0, 1.0)),
                                                         float(std::clamp(rgb[2], 0.0, 1.0)))
                                      : QColor(Qt::black);
  // Rows are bound again at every model change, mostly with the same colour; this avoids needless
  // repaints.
  if (next == colour_) return;
  colour_ = next;
  update();
}

void VXMPlateSwatch::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath square;
  // The quarter-pixel inset leaves room for half of the 0.5 outline, so the border ends exactly at
  // the edge of the 14-pixel widget.
  square.addRoundedRect(QRectF(0.25, 0.25, 13.5, 13.5), 3.5, 3.5);
  p.fillPath(square, colour_);
  p.setPen(QPen(QColor::fromRgbF(0, 0, 0, 0.25f), 0.5));
  p.drawPath(square);
}

// ---- a row ----------------------------------------------------------------------------------

VXMSeparationsRow::VXMSeparationsRow(VXMSeparationsPaletteView& palette, QWidget* parent)
    : VXMTreeRowBase(parent), palette_(palette) {
  setObjectName(QStringLiteral("vxm.separations.row"));
  auto* row = vxmBoxLayout<QHBoxLayout>(this, {8, 4, 8, 4}, 6);
  eye_ = new QToolButton(this);
  eye_->setObjectName(QStringLiteral("vxm.separations.eye"));
  eye_->setFixedSize(18, 16);
  eye_->setAutoRaise(true);
  eye_->setFocusPolicy(Qt::NoFocus);
  eye_->setIconSize(QSize(14, 14));
  // A blank of the same size as the eye. bind shows one of the two, so the swatch and name keep
  // their place when the preview is switched.
  eye_space_ = new QWidget(this);
  eye_space_->setFixedSize(18, 16);
  row->addWidget(eye_);
  row->addWidget(eye_space_);
  swatch_ = new VXMPlateSwatch(this);
  row->addWidget(swatch_);
  name_ = new VXMElidedLabel(this, Qt::ElideMiddle);
  name_->setFont(paletteFont(name_, 11));
  // Clicks on the name fall through to the row; only the eye handles its own.
  name_->setAttribute(Qt::WA_TransparentForMouseEvents);
  row->addWidget(name_, 1);
  spot_ = new VXMSpotRing(this);
  row->addWidget(spot_);
  connect(eye_, &QToolButton::clicked, this, &VXMSeparationsRow::eyeClicked);
}

void VXMSeparationsRow::eyeClicked() {
  // A negative index means that the row has no plate to act on.
  if (index_ < 0) return;
  // Alt held at the click shows the plate alone.
  if (QApplication::keyboardModifiers() & Qt::AltModifier)
    palette_.vm().solo(index_);
  else
    palette_.vm().toggleHidden(index_);
}

// Sets both outcomes of every condition, because the row may have shown another plate before. It
// only reads the model and must not change it, as it runs while the view is following a change.
void VXMSeparationsRow::bind(const VXMSepPlate& plate) {
  const VXMSeparationsVM& vm = palette_.vm();
  index_ = plate.index;
  const bool hidden = vm.hidden.count(plate.index) > 0;
  eye_->setVisible(vm.previewEnabled);
  eye_space_->setVisible(!vm.previewEnabled);
  const char* symbol = hidden ? "eye.slash" : "eye";
  eye_->setIcon(hidden ? vxm::icons::icon("eye.slash", paletteSecondary(palette())) : vxm::icons::icon("eye"));
  eye_->setProperty("vxm_symbol", QString::fromUtf8(symbol));
  eye_->setToolTip(hidden ? tr("Show this plate") : tr("Hide this plate (separation preview)"));
  swatch_->setColour(plate.rgb);
  name_->setFullText(QString::fromStdString(plate.name));
  spot_->setVisible(plate.spot);
  // `selected` may be empty, and then it equals no index and no row is marked.
  setMarks(vm.selected == plate.index, false);
  // In single mode the rows that are not shown are dimmed to 0.55; in the composite all stay at
  // full strength, and hidden plates are told by their eye alone.
  opacity_ = vm.singleMode && vm.selected != plate.index ? 0.55 : 1;
  separations_fade(this, opacity_);
  setToolTip(vm.singleMode ? tr("Click to show this plate (print view)") : QString::fromStdString(plate.name));
}

void VXMSeparationsRow::mousePressEvent(QMouseEvent* event) {
  // Other buttons, and rows without a plate, get QWidget's plain handling, which ignores the press
  // and lets it go on to the parent.
  if (event->button() != Qt::LeftButton || index_ < 0) return QWidget::mousePressEvent(event);
  event->accept();
  // Kept last: the announcement it sets off may lead to this row being bound again.
  palette_.vm().selectPlate(index_);
}


// ---- the palette view -----------------------------------------------------------------------

VXMSeparationsPaletteView::VXMSeparationsPaletteView(std::shared_ptr<VXMSeparationsVM> vm, QWidget* parent)
    : VXMPdfPaletteView(parent), vm_(std::move(vm)) {
  setObjectName(QStringLiteral("vxm.separations.view"));
  // Two pages share the space: the note for documents without a separation preview and the plate
  // list. showModel picks one.
  contents_ = new QStackedLayout(this);
  unsupported_ = paletteEmptyState("printer", tr("Separations preview is available for PDF documents."), 180, this);
  plates_ = new QWidget(this);
  plates_->setMinimumHeight(200);
  contents_->addWidget(unsupported_);
  contents_->addWidget(plates_);

  auto* column = vxmBoxLayout<QVBoxLayout>(plates_, {0, 0, 0, 0}, 0);
  preview_ = new QCheckBox(tr("Separation Preview"), plates_);
  preview_->setObjectName(QStringLiteral("vxm.separations.preview"));
  preview_->setContentsMargins(8, 6, 8, 6);
  auto* previewRow = new QHBoxLayout;
  previewRow->setContentsMargins(8, 6, 8, 6);
  previewRow->addWidget(preview_);
  column->addLayout(previewRow);
  column->addWidget(vxm::palettes::paletteDivider(plates_));
  list_ = new VXMLazyRowList(
      kPlateRowHeight, [this](QWidget* parent) -> QWidget* { return new VXMSeparationsRow(*this, parent); },
      [this](QWidget* widget, size_t index) {
        // The test covers a row asked for beyond the current plates. The cast holds because the
        // factory above makes nothing but VXMSeparationsRow.
        if (index < vm_->plates.size()) static_cast<VXMSeparationsRow*>(widget)->bind(vm_->plates[index]);
      },
      plates_);
  list_->setObjectName(QStringLiteral("vxm.separations.list"));
  list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  column->addWidget(list_, 1);
  column->addWidget(vxm::palettes::paletteDivider(plates_));
  single_ = new QCheckBox(tr("Single plate (print view)"), plates_);
  single_->setObjectName(QStringLiteral("vxm.separations.single"));
  auto* singleRow = new QHBoxLayout;
  singleRow->setContentsMargins(8, 6, 8, 6);
  singleRow->addWidget(single_);
  column->addLayout(singleRow);
  column->addWidget(vxm::palettes::paletteDivider(plates_));
  auto* hint = paletteSecondaryLabel(tr("Alt-click an eye to solo a plate. Coverage % under the cursor: deferred."),
                                     10, plates_);
  hint->setWordWrap(true);
  hint->setContentsMargins(8, 4, 8, 4);
  column->addWidget(hint);
  column->addWidget(vxm::palettes::paletteDivider(plates_));
  status_ = new VXMElidedLabel(plates_);
  status_->setObjectName(QStringLiteral("vxm.separations.status"));
  status_->setFont(paletteFont(status_, 10));
  // Borrows the hint's palette, so both lines have the same secondary colour.
  status_->setPalette(hint->palette());
  status_->setContentsMargins(8, 4, 8, 4);
  column->addWidget(status_);

  connect(preview_, &QCheckBox::toggled, this, [this](bool on) { vm_->setPreviewEnabled(on); });
  connect(single_, &QCheckBox::toggled, this, [this](bool on) {
    // setSingleMode applies the preview even for an unchanged value, so the comparison is made
    // here. setPreviewEnabled makes its own.
    if (on != vm_->singleMode) vm_->setSingleMode(on);
  });

  follow(vm_, vm_->changes);
  // The first fill is called directly, because nothing has to change in the model when a palette
  // opens.
  showModel();
}

std::string VXMSeparationsPaletteView::content() const {
  return contents_->currentWidget() == unsupported_ ? "unsupported" : "plates";
}

VXMSeparationsRow* VXMSeparationsPaletteView::rowView(int64_t plateIndex) const {
  // A plate's index is not its place in the list: with plates numbered 3 and 7, asking for 7
  // yields the widget of row 1. An unknown index gives null.
  for (size_t i = 0; i < vm_->plates.size(); ++i)
    if (vm_->plates[i].index == plateIndex) return static_cast<VXMSeparationsRow*>(list_->rowWidget(i));
  return nullptr;
}

void VXMSeparationsPaletteView::showModel() {
  show_pending_ = false;
  const VXMSeparationsVM& vm = *vm_;
  contents_->setCurrentWidget(vm.supported ? plates_ : unsupported_);
  // Without the blockers setChecked would emit toggled and write the value straight back into the
  // model. They last until the end of the function.
  const QSignalBlocker quietPreview(preview_), quietSingle(single_);
  preview_->setChecked(vm.previewEnabled);
  preview_->setToolTip(vm.previewEnabled ? tr("Turn the separation preview off (normal render)")
                                         : tr("Preview the document as its printing plates"));
  single_->setChecked(vm.singleMode);
  single_->setEnabled(vm.previewEnabled);
  separations_fade(single_, vm.previewEnabled ? 1 : 0.45);
  // With the preview off the rows stay readable but faded, and a disabled list takes no clicks, so
  // neither the pick nor the hidden set can change from here.
  list_->setEnabled(vm.previewEnabled);
  separations_fade(list_, vm.previewEnabled ? 1 : 0.45);
  // The count is set first, so the rebinding works on the new number of rows. Rebinding is needed
  // even when the count is the same, since names, marks and eyes may differ.
  list_->setRowCount(vm.plates.size());
  list_->rebind();
  const QString status = QString::fromStdString(vm.separationStatus());
  status_->setFullText(status);
  // The label may cut the text short; the tooltip holds it in full.
  status_->setToolTip(status);
  rebuildMenu();
}

// Makes a fresh set of actions from the model each time instead of updating the old ones. The old
// set is put aside and passed on with the new one, not deleted here, because one of them may be
// the action whose click led to this.
void VXMSeparationsPaletteView::rebuildMenu() {
  const QList<QAction*> old = menu_actions_;
  menu_actions_.clear();
  const VXMSeparationsVM& vm = *vm_;
  // The actions' handlers hold the model weakly, so a menu that is still around does not keep it
  // alive.
  const std::weak_ptr<VXMSeparationsVM> weak = vm_;
  auto* preview = new QAction(tr("Separation Preview"), this);
  preview->setCheckable(true);
  preview->setChecked(vm.previewEnabled);
  preview->setEnabled(vm.supported);
  // triggered comes from the user's click only, not from setChecked, so no signal blocker is
  // needed as for the check boxes.
  connect(preview, &QAction::triggered, this, [weak](bool on) {
    if (std::shared_ptr<VXMSeparationsVM> m = weak.lock()) m->setPreviewEnabled(on);
  });
  auto* single = new QAction(tr("Single Plate (Print View)"), this);
  single->setCheckable(true);
  single->setChecked(vm.singleMode);
  // Needs the preview on as well, in step with the check box in the palette.
  single->setEnabled(vm.supported && vm.previewEnabled);
  connect(single, &QAction::triggered, this, [weak](bool on) {
    if (std::shared_ptr<VXMSeparationsVM> m = weak.lock()) m->setSingleMode(on);
  });
  auto* divider = new QAction(this);
  divider->setSeparator(true);
  auto* reload = new QAction(tr("Reload Plates from Document"), this);
  reload->setEnabled(vm.supported);
  connect(reload, &QAction::triggered, this, [weak] {
    // Rereads the plates on demand, which also drops hidden and picked plates that no longer
    // exist.
    if (std::shared_ptr<VXMSeparationsVM> m = weak.lock()) m->reloadPlates();
  });
  menu_actions_ = {preview, single, divider, reload};
  publishOptionsMenu(this, menu_actions_, old);
}

// ---- registration ---------------------------------------------------------------------------

void registerSeparationsPalette() {
  // The reload callback matters: `supported` starts as false and only reloadPlates sets it, so
  // before the first reload the palette shows the note for unsupported documents, even for a PDF.
  registerPdfPalette<VXMSeparationsPaletteView>({"Separations", "printer"}, &separationsVM,
                                                [](VXMSeparationsVM& vm) { vm.reloadPlates(); });
}

}  // namespace vxm::pdfui
