#include "app/window/action_bar.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/controller/doc_manager.h"
#include "app/menus/responder.h"
#include "app/window/pages_sidebar_state.h"
#include "app/window/pages_vm.h"
#include "app/window/panel_view_models.h"
#include "app/window/symbol_icons.h"

namespace {

const QColor kBand(255, 59, 48);  // the system red

QString qs(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// A 30 x 30 round header button with a symbol (or a glyph where the theme has none).
QToolButton* headerButton(const char* symbol, const char* glyph, const char* tip, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setFixedSize(30, 30);
  button->setAutoRaise(true);
  const QIcon icon = vxmSymbolIcon(symbol);
  if (icon.isNull())
    button->setText(QString::fromUtf8(glyph));
  else
    button->setIcon(icon);
  button->setToolTip(tip);
  button->setStyleSheet(
      "QToolButton { color: white; font-weight: 600; font-size: 14pt; border: none; border-radius: 15px;"
      " background: rgba(255,255,255,77); }"
      "QToolButton:disabled { color: rgba(255,255,255,102); background: rgba(255,255,255,38); }");
  return button;
}

}  // namespace

bool vxmDocumentSupportsPages(const SVGBottomPanelVM& bottom) {
  return VXMPagesVM(std::dynamic_pointer_cast<VXMDocManager>(bottom.svg_gui_delegatex.lock())).supportsPages();
}

VXMPdfActionBarSUI::VXMPdfActionBarSUI(SVGToolVM&, SVGBottomPanelVM& bottom, VXMActionBarTabState& tab,
                                       VXMWindowActiveState& active, VXMPagesSidebarState& sidebar, QWidget* parent)
    : QWidget(parent), bottom_(bottom), tab_(tab), sidebar_(sidebar) {
  setObjectName("VXMPdfActionBarSUI");
  sendAction = [](std::string_view action) { VXMResponderChain::sendAction(action, nullptr); };
  setFixedHeight(44);

  auto* upper = new QHBoxLayout(this);
  upper->setContentsMargins(12, 0, 14, 0);
  upper->setSpacing(10);
  tab_row_ = new QHBoxLayout;
  tab_row_->setSpacing(6);
  upper->addStretch(1);
  upper->addLayout(tab_row_);
  upper->addStretch(1);
  for (VXMActionBarTab t : kVXMActionBarTabs) {
    auto* button = new QToolButton(this);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setIcon(vxmSymbolIcon(vxmActionBarTabSymbol(t)));
    button->setText(qs(vxmRawValue(t)));
    button->setCheckable(true);
    connect(button, &QToolButton::clicked, this, [this, t] {
      tab_.click(t, [this](std::string_view action) { sendAction(action); });
    });
    tabs_[size_t(t)] = button;
    tab_row_->addWidget(button);
  }
  sidebar_button_ = headerButton("sidebar.right", "\u25E7", "Show or Hide the Pages Sidebar", this);
  organizer_button_ = headerButton("square.grid.2x2", "\u229E", "Organize Pages", this);
  find_button_ = headerButton("magnifyingglass", "\u2315", "Find\u2026", this);
  upper->addWidget(sidebar_button_);
  upper->addWidget(organizer_button_);
  upper->addWidget(find_button_);

  connect(sidebar_button_, &QToolButton::clicked, this, [this] {
    if (vxmDocumentSupportsPages(bottom_)) sidebar_.setVisible(!sidebar_.visible());
  });
  connect(organizer_button_, &QToolButton::clicked, this, [this] { sendAction("x_layout_organize_pages"); });
  connect(find_button_, &QToolButton::clicked, this, [this] { sendAction("x_find_text"); });
  connect(&tab_, &VXMActionBarTabState::tabChanged, this, &VXMPdfActionBarSUI::refresh);
  connect(&active, &VXMWindowActiveState::isActiveChanged, this, &VXMPdfActionBarSUI::refresh);
  connect(&bottom_, &SVGBottomPanelVM::changed, this, &VXMPdfActionBarSUI::refresh);
  connect(&sidebar_, &VXMPagesSidebarState::changed, this, &VXMPdfActionBarSUI::refresh);
  refresh();
}

void VXMPdfActionBarSUI::refresh() {
  // Style sheets are costly: a tab's look is set only when its selection changes.
  for (VXMActionBarTab t : kVXMActionBarTabs) {
    QToolButton* button = tabs_[size_t(t)];
    const bool selected = t == tab_.tab();
    if (button->isChecked() == selected && !button->styleSheet().isEmpty()) continue;
    button->setChecked(selected);
    button->setStyleSheet(QString("QToolButton { color: rgba(255,255,255,%1); font-weight: 600; border: none;"
                                  " border-radius: 13px; padding: 6px 10px; background: %2; }")
                              .arg(selected ? 255 : 217)
                              .arg(selected ? "rgba(255,255,255,77)" : "transparent"));
  }
  // The tabs start beside the sidebar while it shows.
  const int inset = sidebar_.visible() ? int(sidebar_.width()) : 0;
  if (tab_row_->contentsMargins().left() != inset) tab_row_->setContentsMargins(inset, 0, 0, 0);
  const bool pages = vxmDocumentSupportsPages(bottom_);
  sidebar_button_->setEnabled(pages);
  organizer_button_->setEnabled(pages);
}

void VXMPdfActionBarSUI::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), kBand);
}
