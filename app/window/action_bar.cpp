#include "app/window/action_bar.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/controller/doc_manager.h"
#include "app/controller/palette_manager.h"
#include "app/controller/palette_models.h"
#include "app/menus/responder.h"
#include "app/palettes/keep_clear.h"
#include "app/pdfui/pdf_find_bar.h"
#include "app/window/pages_sidebar_state.h"
#include "app/window/document_pages.h"
#include "app/window/panel_view_models.h"
#include "app/window/pdf_tools_bar.h"
#include "app/window/uncrowded_row_layout.h"
#include "app/window/tool_catalogue.h"
#include "app/toolbox/toolbox_lists.h"
#include "canvas/view/skia_view.h"
#include "platform/qt/user_defaults.h"
#include "app/icons/icon_lookup.h"
#include "app/window/symbol_icons.h"
#include "app/window/widget_parts.h"

namespace {

const QColor kBand(255, 59, 48);  // the system red

QString qs(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

std::shared_ptr<VXMDocManager> bandDocument(const SVGBottomPanelVM& bottom) {
  return std::dynamic_pointer_cast<VXMDocManager>(bottom.svg_gui_delegatex.lock());
}

// The row's posted tasks may run after the window (and its models) went.
std::shared_ptr<VXMDocManager> bandDocument(const QPointer<SVGBottomPanelVM>& bottom) {
  return bottom ? bandDocument(*bottom) : nullptr;
}

}  // namespace

VXMToolsBarContext vxmActionBarToolsContext(SVGBottomPanelVM& bottom, SVGToolVM& tool) {
  VXMToolsBarContext c;
  const QPointer<SVGBottomPanelVM> b(&bottom);
  c.hasDocument = [b] { return bandDocument(b) != nullptr; };
  c.engineTypeName = [b]() -> std::string {
    std::shared_ptr<VXMDocManager> doc = bandDocument(b);
    if (!doc) return {};
    if (doc->current_pdf_engine) return "VXMPdfEngine";
    if (doc->nativeEngineIfSkia()) return "VXMSkiaEngine";
    return doc->activeEngine() ? "VXMEditorEngine" : "";
  };
  c.documentIdentity = [b] { return std::to_string(reinterpret_cast<std::uintptr_t>(bandDocument(b).get())); };
  c.isToolAvailable = [b](const std::string& raw) {
    const std::optional<vxm_tool> t = vxm_tool_from_raw(raw);
    std::shared_ptr<VXMDocManager> doc = bandDocument(b);
    if (!t || !doc) return false;
    const std::shared_ptr<VXMEditorEngine> engine = doc->activeEngine();
    return vxm::toolbox::toolAvailable(true, engine.get(), *t);
  };
  const QPointer<SVGToolVM> tools(&tool);
  c.currentTool = [tools] { return tools ? std::string(vxm_tool_raw_value(tools->currentTool())) : std::string(); };
  c.ensureToolAvailable = [b](const std::string& raw) {
    const std::optional<vxm_tool> t = vxm_tool_from_raw(raw);
    if (std::shared_ptr<VXMDocManager> doc = bandDocument(b); doc && t) doc->ensureToolAvailable(*t);
  };
  c.setFillSignMode = [b](bool on) {
    std::shared_ptr<VXMDocManager> doc = bandDocument(b);
    if (doc && doc->main_skia_view) doc->main_skia_view->pdfFillSignMode = on;
  };
  c.post = [](std::function<void()> task) { QTimer::singleShot(0, qApp, std::move(task)); };
  c.readString = [](const std::string& key) { return platform::UserDefaults::standard().string(key); };
  c.readBool = [](const std::string& key) { return platform::UserDefaults::standard().boolean(key); };
  c.writeString = [](const std::string& key, const std::string& value) {
    platform::UserDefaults::standard().set_string(key, value);
  };
  c.writeBool = [](const std::string& key, bool value) { platform::UserDefaults::standard().set_boolean(key, value); };
  c.removeKey = [](const std::string& key) { platform::UserDefaults::standard().remove(key); };
  return c;
}

bool vxmDocumentSupportsPages(const SVGBottomPanelVM& bottom) {
  return VXMDocumentPages(std::dynamic_pointer_cast<VXMDocManager>(bottom.svg_gui_delegatex.lock())).supportsPages();
}

VXMPdfActionBarSUI::VXMPdfActionBarSUI(SVGToolVM& tool, SVGBottomPanelVM& bottom, VXMActionBarTabState& tab,
                                       VXMWindowActiveState& active, VXMPagesSidebarState& sidebar, QWidget* parent)
    : QWidget(parent), bottom_(bottom), tab_(tab), sidebar_(sidebar) {
  setObjectName("VXMPdfActionBarSUI");
  // Palettes never open over the band (nor over the menu bar above it).
  vxm::palettes::markKeepClear(this);
  sendAction = [](std::string_view action) { VXMResponderChain::sendAction(action, nullptr); };
  auto* rows = vxmFlushColumn(this);
  auto* upper_row = new QWidget(this);
  upper_row->setFixedHeight(44);
  rows->addWidget(upper_row);
  tools_ = new VXMPdfToolsOverlaySUI(vxmActionBarToolsContext(bottom, tool), this);
  // Nothing shows the row before the band is shown: a window's band makes it
  // then (its document's window holds it through the boot, which shows it).
  tools_->holdRowUntilShown();
  rows->addWidget(tools_);
  setFixedHeight(upper_row->height() + tools_->height());
  // Neither row widens the window: what does not fit a narrow window is cut
  // at its right end (the tab row and the tools row alone are wider than half
  // a laptop screen, and twice as wide at two device pixels a point).
  upper_row->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  tools_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);

  auto* upper = new VXMUncrowdedRowLayout(upper_row);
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
    button->setIcon(vxm::icons::icon(vxmActionBarTabSymbol(t), Qt::white));
    button->setIconSize(QSize(15, 15));
    // A tool button reads "&" as a mnemonic mark ("Fill & Sign" would show an underlined S).
    button->setText(qs(vxmRawValue(t)).replace(u'&', QStringLiteral("&&")));
    button->setCheckable(true);
    connect(button, &QToolButton::clicked, this, [this, t] {
      tab_.click(t, [this](std::string_view action) { sendAction(action); });
    });
    tabs_[size_t(t)] = button;
    tab_row_->addWidget(button);
  }
  sidebar_button_ = vxmRoundHeaderButton(vxm::icons::icon("sidebar.right", Qt::white), "Show or Hide the Pages Sidebar", 30, this);
  organizer_button_ = vxmRoundHeaderButton(vxm::icons::icon("square.grid.2x2", Qt::white), "Organize Pages", 30, this);
  find_bar_ = new VXMPdfFindBar(this);
  find_bar_->sendAction = [this](std::string_view action) { sendAction(action); };
  upper->addWidget(sidebar_button_);
  upper->addWidget(organizer_button_);
  upper->addWidget(find_bar_);

  connect(sidebar_button_, &QToolButton::clicked, this, [this] {
    if (vxmDocumentSupportsPages(bottom_)) sidebar_.setVisible(!sidebar_.visible());
  });
  connect(organizer_button_, &QToolButton::clicked, this, [this] { sendAction("x_layout_organize_pages"); });
  tools_->sendAction = [this](const std::string& action) { sendAction(action); };
  tools_->showSignatures = [this] { VXMPaletteManager::shared().setPaletteVisible("Signatures", window(), QRect()); };
  tools_->selectTab = [this](VXMActionBarTab t) { tab_.select(t); };
  tools_->symbolForTool = [](const std::string& raw) { return std::string(vxm_tool_symbol_for_raw(raw)); };
  tools_->setTab(tab_.tab());
  connect(&tool, &SVGToolVM::changed, tools_, [this] { tools_->currentToolDidChange(); });
  connect(&tab_, &VXMActionBarTabState::tabChanged, this, &VXMPdfActionBarSUI::refresh);
  connect(&active, &VXMWindowActiveState::isActiveChanged, this, &VXMPdfActionBarSUI::refresh);
  connect(&bottom_, &SVGBottomPanelVM::changed, this, &VXMPdfActionBarSUI::refresh);
  connect(&sidebar_, &VXMPagesSidebarState::changed, this, &VXMPdfActionBarSUI::refresh);
  refresh();
}

void VXMPdfActionBarSUI::refresh() {
  // Style sheets are costly: a tab's look is set only when its selection
  // changes. The look set last is kept apart from the check mark, which a
  // click toggles before the tab is selected.
  for (VXMActionBarTab t : kVXMActionBarTabs) {
    QToolButton* button = tabs_[size_t(t)];
    const bool selected = t == tab_.tab();
    if (button->isChecked() != selected) button->setChecked(selected);
    const QVariant styled = button->property("vxmTabStyledSelected");
    if (styled.isValid() && styled.toBool() == selected) continue;
    button->setProperty("vxmTabStyledSelected", selected);
    button->setStyleSheet(QString("QToolButton { color: rgba(255,255,255,%1); font-weight: 600; border: none;"
                                  " border-radius: 13px; padding: 6px 10px; background: %2; }")
                              .arg(selected ? 255 : 217)
                              .arg(selected ? "rgba(255,255,255,77)" : "transparent"));
    // As the tools row's buttons: a narrow band cuts the row, not the names.
    button->setMinimumWidth(button->sizeHint().width());
  }
  // The tabs start beside the sidebar while it shows.
  const int inset = sidebar_.visible() ? int(sidebar_.width()) : 0;
  if (tab_row_->contentsMargins().left() != inset) {
    tab_row_->setContentsMargins(inset, 0, 0, 0);
    tools_->setContentsMargins(inset, 0, 0, 0);
  }
  // The tools row follows the tab, and redraws for another document.
  tools_->setTab(tab_.tab());
  const std::shared_ptr<VXMDocManager> doc = bandDocument(bottom_);
  const std::string document = std::to_string(reinterpret_cast<std::uintptr_t>(doc.get()));
  if (document != tools_document_) {
    tools_document_ = document;
    disconnect(find_watch_);
    if (doc) find_watch_ = connect(&doc->find_vm(), &VXMPdfFindVM::changed, this, &VXMPdfActionBarSUI::refresh);
    find_bar_->setVM(doc ? &doc->find_vm() : nullptr);
    tools_->docReadyGenerationDidChange();
  }
  // The find bar and the tabs never show together.
  const bool finding = doc && doc->find_vm().visible;
  for (QToolButton* button : tabs_)
    if (button->isHidden() != finding) button->setVisible(!finding);
  const bool pages = vxmDocumentSupportsPages(bottom_);
  sidebar_button_->setEnabled(pages);
  organizer_button_->setEnabled(pages);
}

QToolButton* VXMPdfActionBarSUI::findButton() const { return find_bar_->findButton(); }

void VXMPdfActionBarSUI::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), kBand);
}
