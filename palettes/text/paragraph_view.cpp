/*
 * Builds the row of alignment buttons and keeps it in step with the model. A click goes to the
 * model's setAlign(); selection changes, text editing and showing the widget ask for a read
 * through scheduleRead(). Either way the model's changed callback leads to showModel(), which sets
 * the enabled state, dimming, tooltip and highlighted button from the model alone. The buttons
 * hold no alignment of their own beyond the flag they paint.
 */
#include "palettes/text/paragraph_view.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QShowEvent>
#include <QVBoxLayout>

#include "app/controller/doc_manager.h"
#include "app/icons/icon_lookup.h"
#include "app/window/panel_view_models.h"
#include "engines/core/text_edit_state.h"
#include "palettes/common/palette_widgets.h"
#include "palettes/text/text_editing_follow.h"
#include "palettes/text/text_engine_lookup.h"
#include "palettes/common/palette_layouts.h"

namespace vxm::palettes {

VXMAlignButton::VXMAlignButton(const std::string& symbol, QWidget* parent) : QToolButton(parent), symbol_(symbol) {
  setFixedSize(24, 20);
  setAutoRaise(true);
  // Without focus on click, the keyboard stays with the text being edited while its alignment is
  // changed.
  setFocusPolicy(Qt::NoFocus);
  setProperty("vxm_symbol", QString::fromStdString(symbol));
}

void VXMAlignButton::setCurrent(bool current) {
  paletteRepaintOnChange(*this, current_, current);
}

// The base class is not called, so the whole look of the button, including its current and
// disabled states, has to be drawn here.
void VXMAlignButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (current_) {
    QPainterPath ground;
    ground.addRoundedRect(QRectF(rect()), 4, 4);
    QColor fill = palette().color(QPalette::Highlight);
    fill.setAlphaF(0.25f);
    p.fillPath(ground, fill);
  }
  QColor ink = palette().color(QPalette::WindowText);
  if (!isEnabled()) ink.setAlphaF(0.4f);
  // Centres the 14-pixel picture: in a 24 by 20 button it starts at 5, 3. The device pixel ratio
  // is passed along so the picture suits high-density screens.
  p.drawImage(QPointF((width() - 14) / 2.0, (height() - 14) / 2.0),
              vxm::icons::image(symbol_, QSize(14, 14), devicePixelRatioF(), ink, false));
}

VXMParagraphPaletteView::VXMParagraphPaletteView(SVGInfoPanelVM& vm, QWidget* parent)
    : QWidget(parent), self_(std::make_shared<VXMParagraphPaletteView*>(this)) {
  setObjectName(QStringLiteral("vxm.paragraph"));
  VXMParagraphPaletteModel::Port port;
  port.engine = [] { return vxmActiveTextEngine(); };
  port.hasDocument = [] { return vxmTextActiveDocument() != nullptr; };
  port.hasTextTarget = [] {
    std::shared_ptr<VXMDocManager> active = vxmTextActiveDocument();
    return active && active->textCommandsAvailable();
  };
  port.textEditing = [] { return VXMTextEditState::shared().is_text_editing(); };
  // A plain this is enough, as the view owns the model and the model's pending replies hold it
  // only weakly. showModel() uses body_, fade_ and row_, so nothing may trigger a change before
  // these are built below.
  port.changed = [this] { showModel(); };
  model_ = std::make_unique<VXMParagraphPaletteModel>(std::move(port));

  QFont f = font();
  f.setPointSizeF(12);
  setFont(f);
  QVBoxLayout* column = paletteDimmingColumn(*this, 300, 8, body_, fade_);
  row_ = new QWidget(body_);
  row_->setObjectName(QStringLiteral("vxm.paragraph.align"));
  auto* buttons = paletteRow({0, 0, 0, 0}, 2, row_);
  for (const VXMParagraphPaletteModel::Align& align : VXMParagraphPaletteModel::aligns()) {
    auto* button = new VXMAlignButton(align.symbol, row_);
    button->setObjectName(QStringLiteral("vxm.paragraph.align.") + QString::fromStdString(align.code));
    button->setToolTip(QString::fromStdString(align.tip));
    button->setAccessibleName(QString::fromStdString(align.tip));
    const std::string code = align.code;
    connect(button, &QToolButton::clicked, this, [this, code] { model_->setAlign(code); });
    // The map is for lookup by code and for updates; the row's order comes from the layout, since
    // a map sorts its keys.
    buttons_[align.code] = button;
    buttons->addWidget(button);
  }
  buttons->addStretch(1);
  column->addWidget(row_);

  paletteFollowSelection(vm, this, [this] { scheduleRead(); });
  // The first callback asks for a fresh read, the second only redraws from the attributes already
  // held, which is enough when just the enabled state may have changed. The token is needed to
  // unsubscribe in the destructor.
  text_state_token_ = textPaletteFollowEditing(
      self_, [](VXMParagraphPaletteView& view) { view.scheduleRead(); },
      [](VXMParagraphPaletteView& view) { view.showModel(); });
  // Gives the row a defined state before the first read has been answered.
  showModel();
}

// The text edit state is shared and outlives this view, so the subscription has to be removed
// here.
VXMParagraphPaletteView::~VXMParagraphPaletteView() { VXMTextEditState::shared().unsubscribe(text_state_token_); }

VXMAlignButton* VXMParagraphPaletteView::alignButton(const std::string& code) const {
  auto it = buttons_.find(code);
  return it == buttons_.end() ? nullptr : it->second;
}

void VXMParagraphPaletteView::scheduleRead() { read_.request(); }

void VXMParagraphPaletteView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Spontaneous show events come from the window system, for example when a minimised window is
  // restored, and cause no read.
  if (!event->spontaneous()) scheduleRead();
}

void VXMParagraphPaletteView::showModel() {
  const bool enabled = model_->enabled();
  body_->setEnabled(enabled);
  // The fade effect is on exactly when the body is disabled, so the two must be switched together.
  fade_->setEnabled(!enabled);
  row_->setToolTip(QString::fromStdString(model_->rowTooltip()));
  // While the alignment is mixed isCurrent() is false for each code, so this also clears the
  // button highlighted before.
  for (auto& [code, button] : buttons_) button->setCurrent(model_->isCurrent(code));
}

}  // namespace vxm::palettes
