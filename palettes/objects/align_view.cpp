/*
 * Lays out the Align palette and joins it to its model. The constructor hands the model a set of
 * callbacks for the selection, the panel delegate and page alignment, then builds two grids of six
 * cells whose clicks call back into the model. State flows the other way through refresh(), which
 * copies the model's button states into the cells. Selection changes reach refresh() through a
 * coalescing request, while the switch calls it directly. The document is held weakly, so its loss
 * turns the callbacks that need it into no-ops or a zero count.
 */
#include "palettes/objects/align_view.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

#include "app/controller/doc_manager.h"
#include "app/icons/icon_lookup.h"
#include "app/window/panel_view_models.h"
#include "engines/core/editor_engine.h"
#include "engines/native/skia_engine.h"
#include "palettes/common/palette_widgets.h"
#include "platform/core/main_actor.h"
#include "platform/qt/user_defaults.h"
#include "palettes/common/palette_layouts.h"

namespace vxm::palettes {

VXMPaletteCellButton::VXMPaletteCellButton(QWidget* parent) : QAbstractButton(parent) {
  setFixedSize(30, 30);
  setFocusPolicy(Qt::NoFocus);
}

void VXMPaletteCellButton::showState(const VXMPaletteButton& state) {
  // Compared before state_ is overwritten; afterwards the two symbols would always match and the
  // icon would never be set. Refreshes with an unchanged symbol skip the icon lookup.
  const bool symbolChanged = state.symbol != state_.symbol;
  state_ = state;
  if (symbolChanged) setIcon(vxm::icons::icon(state_.symbol));
  setEnabled(state_.enabled);
  setToolTip(QString::fromStdString(state_.help));
  setAccessibleName(QString::fromStdString(state_.title));
  // The name follows the code, so a cell can be found by name only after its first showState().
  // Distribute cells share the same prefix.
  setObjectName(QStringLiteral("vxm.align.") + QString::fromStdString(state_.code));
  update();
}

void VXMPaletteCellButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paletteCellFace(p, *this);
  // Integer division puts the icon at 7,7 in a 30-pixel cell, leaving 7 pixels left and above and
  // 8 right and below.
  const QRect iconBox((width() - 15) / 2, (height() - 15) / 2, 15, 15);
  icon().paint(&p, iconBox, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
}

VXMAlignPaletteView::VXMAlignPaletteView(const std::shared_ptr<VXMDocManager>& doc, SVGInfoPanelVM& vm,
                                         QWidget* parent)
    : QWidget(parent), doc_(doc), vm_(&vm) {
  setObjectName(QStringLiteral("vxm.align"));
  VXMAlignPaletteModel::Port port;
  port.selectionCount = [this]() -> int64_t {
    const std::shared_ptr<VXMDocManager> d = doc_.lock();
    return d ? d->selectionCount() : 0;
  };
  port.delegate = [this] { return vm_ ? vm_->panelDelegate() : nullptr; };
  // A PDF engine wins over the Skia one; with neither, or with the document gone, the click does
  // nothing.
  port.alignToPage = [this](const std::string& code) {
    const std::shared_ptr<VXMDocManager> d = doc_.lock();
    if (!d) return;
    std::shared_ptr<VXMEditorEngine> engine = d->current_pdf_engine;
    if (!engine) engine = d->current_skia_engine();
    if (!engine) return;
    // The task keeps the document's controller until the engine ran the request.
    platform::startMainActorTaskNamed(std::nullopt, std::nullopt, [d, engine, code] {
      // Engine and code are captured by value, so the request needs neither the view nor the
      // caller's string.
      engine->js_align_page_a(code, {});
    });
  };
  model_ = std::make_unique<VXMAlignPaletteModel>(std::move(port), platform::UserDefaults::standard());

  // cell must agree with the button's fixed size: 3 * 30 + 2 * 4 + 16 gives a minimum width of
  // 114, the 16 being the 8 on either side.
  const int cell = 30, spacing = 4;
  auto* column = paletteColumn({8, 8, 8, 8}, 8, this);
  auto* header = new QHBoxLayout;
  header->setSpacing(6);
  header->addWidget(paletteSectionHeading(tr("Align"), this), 1);
  header->addSpacing(4);
  auto* caption = new QLabel(tr("To Page"), this);
  paletteQuietText(caption, 10);
  header->addWidget(caption);
  to_page_ = new QCheckBox(this);
  to_page_->setObjectName(QStringLiteral("vxm.align.topage"));
  to_page_->setToolTip(tr("Align to page (artboard) instead of to the selection"));
  to_page_->setAccessibleName(tr("Align to page"));
  header->addWidget(to_page_);
  column->addLayout(header);
  // Three cells and their gaps, wider where the header's texts need it.
  setFixedWidth(std::max(cell * 3 + spacing * 2 + 16, header->sizeHint().width() + 16));

  auto grid = [&](std::vector<VXMPaletteCellButton*>& buttons, bool align) {
    auto* g = new QGridLayout;
    g->setHorizontalSpacing(spacing);
    g->setVerticalSpacing(spacing);
    for (int i = 0; i < 6; ++i) {
      auto* b = new VXMPaletteCellButton(this);
      buttons.push_back(b);
      // The code is read from the button at click time, so a cell performs whatever operation it
      // was last given, not one tied to its position.
      connect(b, &QAbstractButton::clicked, this, [this, b, align] {
        if (align)
          model_->performAlign(b->state().code, to_page_->isChecked());
        else
          model_->performDistribute(b->state().code);
      });
      // Three to a row: i = 4 lands in row 1, column 1.
      g->addWidget(b, i / 3, i % 3);
    }
    column->addLayout(g);
  };
  grid(align_, true);
  column->addSpacing(2);
  column->addWidget(paletteDivider(this));
  column->addSpacing(2);
  column->addWidget(paletteSectionHeading(tr("Distribute"), this));
  grid(distribute_, false);

  // The model must take the new value before refresh(), which writes the model's value back into
  // the switch and would otherwise undo the click.
  connect(to_page_, &QCheckBox::toggled, this, [this](bool on) {
    model_->setAlignToPage(on);
    refresh();
  });
  paletteFollowSelection(vm, this, [this] { scheduleRefresh(); });
  refresh();
}

void VXMAlignPaletteView::scheduleRefresh() {
  // A burst of selection records redraws once, in the next turn.
  refresh_later_.request();
}

void VXMAlignPaletteView::refresh() {
  {
    // Without the blocker setChecked() could emit toggled and enter refresh() again from within
    // itself.
    const QSignalBlocker block(to_page_);
    to_page_->setChecked(model_->alignToPage());
  }
  const std::vector<VXMPaletteButton> a = model_->alignButtons(), d = model_->distributeButtons();
  // Bounded by both lengths, so a shorter list from the model leaves the remaining cells as they
  // were.
  for (size_t i = 0; i < align_.size() && i < a.size(); ++i) align_[i]->showState(a[i]);
  for (size_t i = 0; i < distribute_.size() && i < d.size(); ++i) distribute_[i]->showState(d[i]);
}

}  // namespace vxm::palettes
