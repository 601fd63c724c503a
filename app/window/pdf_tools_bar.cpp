#include "app/window/pdf_tools_bar.h"
#include "app/window/uncrowded_row_layout.h"

#include <algorithm>
#include <utility>

#include <QEvent>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QIcon>
#include <QMenu>
#include <QToolButton>

#include "app/icons/icon_lookup.h"

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

const char* kSelectedStyle =
    "QToolButton { background: white; color: black; border: none; border-radius: 7px; padding: 0 9px; "
    "font-size: 12px; }";
const char* kPlainStyle =
    "QToolButton { background: transparent; color: white; border: none; border-radius: 7px; padding: 0 9px; "
    "font-size: 12px; } QToolButton::menu-indicator { image: none; width: 0; }";

// A button of the row: the symbol's picture in the text's colour (black on
// the selected button's white, white on the band), the label beside it.
QToolButton* make_button(QWidget* parent, const std::string& symbol, const std::string& label, bool selected,
                         const std::string& name) {
  auto* b = new QToolButton(parent);
  b->setAutoRaise(true);
  b->setStyleSheet(selected ? kSelectedStyle : kPlainStyle);
  // An unavailable button is faded whole (set_opacity): its picture is not dimmed again.
  const QIcon icon = symbol.empty() ? QIcon() : vxm::icons::icon(symbol, selected ? Qt::black : Qt::white, false);
  if (!icon.isNull()) {
    b->setIcon(icon);
    b->setIconSize(QSize(16, 16));
  }
  b->setAccessibleName(qs(name));
  if (!label.empty() || icon.isNull()) {
    b->setText(qs(label));
    b->setToolButtonStyle(icon.isNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonTextBesideIcon);
    b->setFixedHeight(28);
    // A row narrower than its buttons is cut at its right end: squeezed,
    // every label would lose letters at both sides.
    b->setMinimumWidth(b->sizeHint().width());
  } else {
    b->setToolButtonStyle(Qt::ToolButtonIconOnly);
    b->setFixedSize(std::max(32, b->sizeHint().width()), 28);
  }
  return b;
}

void set_opacity(QWidget* w, double opacity) {
  if (opacity >= 1) return;
  auto* effect = new QGraphicsOpacityEffect(w);
  effect->setOpacity(opacity);
  w->setGraphicsEffect(effect);
}

}  // namespace

void VXMUncrowdedRowLayout::setGeometry(const QRect& r) {
  QRect wide = r;
  wide.setWidth(std::max(r.width(), minimumSize().width()));
  QHBoxLayout::setGeometry(wide);
}

VXMPdfToolsOverlaySUI::VXMPdfToolsOverlaySUI(VXMToolsBarContext context, QWidget* parent)
    : QWidget(parent), context_(context), model_(std::move(context)) {
  setObjectName("VXMPdfToolsOverlaySUI");
  setAttribute(Qt::WA_TranslucentBackground);
  setFixedHeight(44);
  row_ = new VXMUncrowdedRowLayout(this);
  row_->setContentsMargins(12, 0, 12, 0);
  row_->setSpacing(4);
  // The row is made by the first refresh, tab change or show: its owner
  // refreshes at once with the tab's tool applied, which a row made here
  // would never show.
  // Once the tool changes posted by applyTabTool have run, the row shows the
  // tool that is current then (the same row, unless a change was refused).
  model_.setPostedToolChangesRan([this] { rebuild(); });
}

void VXMPdfToolsOverlaySUI::setTab(VXMActionBarTab tab) {
  if (tab == tab_) return;
  tab_ = tab;
  model_.tabChosen();
  model_.applyTabTool(tab_);
  refresh();
}

void VXMPdfToolsOverlaySUI::currentToolDidChange() {
  const std::string current = context_.currentTool ? context_.currentTool() : std::string();
  if (const std::optional<VXMActionBarTab> other = model_.currentToolChanged(tab_, current); other && selectTab)
    selectTab(*other);
  refresh();
}

void VXMPdfToolsOverlaySUI::docReadyGenerationDidChange() {
  model_.applyTabTool(tab_);
  refresh();
}

void VXMPdfToolsOverlaySUI::refresh() {
  const std::string key = model_.tabTaskKey(tab_);
  if (key != lastTaskKey_) {
    lastTaskKey_ = key;
    model_.applyTabTool(tab_);
  }
  rebuild();
}

void VXMPdfToolsOverlaySUI::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (std::exchange(heldUntilShown_, false)) --rowHolds_;
  model_.applyTabTool(tab_);
  refresh();
}

bool VXMPdfToolsOverlaySUI::event(QEvent* e) {
  if (e->type() == QEvent::WindowBlocked && rowHolds_ > 0 && isVisible()) makeRow();
  return QWidget::event(e);
}

void VXMPdfToolsOverlaySUI::holdRow() { ++rowHolds_; }

void VXMPdfToolsOverlaySUI::releaseRow() {
  if (rowHolds_ == 0 || --rowHolds_ > 0) return;
  if (std::exchange(rowAsked_, false)) makeRow();
}

void VXMPdfToolsOverlaySUI::holdRowUntilShown() {
  if (heldUntilShown_ || isVisible()) return;
  heldUntilShown_ = true;
  ++rowHolds_;
}

void VXMPdfToolsOverlaySUI::rebuild() {
  if (rowHolds_ > 0) {
    rowAsked_ = true;
    return;
  }
  makeRow();
}

void VXMPdfToolsOverlaySUI::makeRow() {
  rowAsked_ = false;
  // The row depends on the tab and on its tool buttons' states and symbols
  // alone; the launch asks for it several times over with nothing changed.
  // A tool change posted for the tab is shown as made: the row is not made
  // once for the tool it replaces (the boot's arrow) and again a turn later.
  std::string from = std::to_string(int(tab_));
  for (const VXMActionBarItem& item : vxmItemsForTab(tab_)) {
    if (item.kind == VXMActionBarItem::Kind::command) from += model_.commandShown(item) ? "\n+" : "\n-";
    if (item.kind != VXMActionBarItem::Kind::tool) continue;
    const VXMToolButtonState s = model_.toolButtonAsPosted(item);
    from += '\n' + item.tool + '\t' + (s.available ? "1" : "0") + (s.selected ? "1" : "0") + '\t' +
            std::to_string(s.opacity) + '\t' + s.tooltip + '\t' + s.label + '\t' +
            (symbolForTool ? symbolForTool(item.tool) : std::string());
  }
  if (from == builtFrom_ && row_->count() > 0) return;
  builtFrom_ = std::move(from);
  // The old buttons are hidden at once: their deletion waits for the event
  // loop that posted it, and a modal dialog's loop in between would show them
  // (a button added to a shown row is shown a turn later) at the row's corner.
  while (QLayoutItem* item = row_->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  using K = VXMActionBarItem::Kind;
  for (const VXMActionBarItem& item : vxmItemsForTab(tab_)) {
    switch (item.kind) {
      case K::tool: {
        const VXMToolButtonState s = model_.toolButtonAsPosted(item);
        const std::string symbol = symbolForTool ? symbolForTool(item.tool) : std::string();
        QToolButton* b = make_button(this, symbol, s.label.empty() && symbol.empty() ? vxmShortLabel(item.title) : s.label,
                                     s.selected, item.title);
        b->setObjectName(qs("tool:" + item.tool));
        b->setToolTip(qs(s.tooltip));
        b->setEnabled(s.available);
        set_opacity(b, s.opacity);
        const std::string tool = item.tool;
        connect(b, &QToolButton::clicked, this, [this, tool] {
          model_.toolClicked(tab_, tool);
          refresh();
        });
        row_->addWidget(b);
        break;
      }
      case K::command: {
        if (!model_.commandShown(item)) break;
        QToolButton* b = make_button(this, item.symbol, VXMPdfToolsBarModel::commandLabel(item), false, item.title);
        b->setObjectName(qs("command:" + item.action));
        b->setToolTip(qs(item.title));
        const std::string action = item.action;
        connect(b, &QToolButton::clicked, this, [this, action] {
          if (sendAction) sendAction(action);
        });
        row_->addWidget(b);
        break;
      }
      case K::stamps: {
        QToolButton* b = make_button(this, item.symbol, "", false, "Add Stamp");
        b->setObjectName("stamps");
        b->setToolTip("Add Stamp");
        auto* menu = new QMenu(b);
        for (const auto& [title, action] : vxmStampMenuEntries()) {
          if (title.empty()) {
            menu->addSeparator();
            continue;
          }
          QAction* a = menu->addAction(qs(title));
          a->setObjectName(qs(action));
          connect(a, &QAction::triggered, this, [this, action = action] {
            if (sendAction) sendAction(action);
          });
        }
        b->setMenu(menu);
        b->setPopupMode(QToolButton::InstantPopup);
        row_->addWidget(b);
        break;
      }
      case K::signatures: {
        QToolButton* b = make_button(this, item.symbol, "", false, "Add Signature");
        b->setObjectName("signatures");
        b->setToolTip("Add Signature — opens the Signatures palette; drag a signature onto the page to place it");
        connect(b, &QToolButton::clicked, this, [this] {
          if (showSignatures) showSignatures();
        });
        row_->addWidget(b);
        break;
      }
      case K::unavailable: {
        QToolButton* b = make_button(this, item.symbol, "", false, item.help);
        b->setToolTip(qs(item.help));
        b->setEnabled(false);
        set_opacity(b, 0.35);
        row_->addWidget(b);
        break;
      }
      case K::divider: {
        row_->addSpacing(12 - row_->spacing());
        auto* line = new QFrame(this);
        line->setFixedSize(1, 24);
        line->setStyleSheet("background: rgba(255, 255, 255, 89);");
        row_->addWidget(line);
        row_->addSpacing(12 - row_->spacing());
        break;
      }
    }
  }
  row_->addStretch();
}
