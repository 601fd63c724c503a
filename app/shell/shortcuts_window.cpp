/*
 * Reads the key equivalents out of a menu tree as groups of text rows, filters them by a query and
 * lists them in a window. show() stores the groups and calls refill(), which runs again on each
 * edit of the search text and filters the stored groups without reading the menus. A key changed
 * while the window is open therefore appears at the next show(). The collecting, filtering and
 * counting functions keep no state, so they work without the window.
 */
#include "app/shell/shortcuts_window.h"

#include <QAction>
#include <QApplication>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "app/controller/menu_services.h"
#include "app/icons/icon_lookup.h"
#include "app/menus/main_menu.h"
#include "app/menus/menu_item.h"
#include "app/window/widget_parts.h"

namespace {

constexpr const char* kShortcutsPathJoin = " \u25B8 ";

// Goes through QString so that letters outside ASCII are lowered too; lowering the UTF-8 bytes one
// by one would miss them.
std::string shortcutsLower(std::string s) {
  return QString::fromStdString(s).toLower().toStdString();
}

// Names a key from its character code, for keys that vxmShortcutKeyText() gets no Qt text for.
std::string shortcutsFallbackKey(char16_t c, const QString& key) {
  switch (c) {
    case 0x0003:
    case 0x000D:
      return "Return";
    case 0x0008:
    case 0x007F:
      return "Backspace";
    case 0x0009:
      return "Tab";
    case 0x001B:
      return "Esc";
    case 0x0020:
      return "Space";
    case 0xF700:
      return "Up";
    case 0xF701:
      return "Down";
    case 0xF702:
      return "Left";
    case 0xF703:
      return "Right";
    case 0xF728:
      return "Del";
    default:
      break;
  }
  // The function keys are consecutive, so the number is the distance from 0xF703: 0xF704 gives F1,
  // 0xF708 gives F5 and 0xF726 gives F35.
  if (c >= 0xF704 && c <= 0xF726) return "F" + std::to_string(int(c) - 0xF703);
  return (key.size() == 1 ? key.toUpper() : key).toStdString();
}

// Walks the menu depth first, passing each item's label down as the path of its submenu, so PNG…
// under Export becomes "Export ▸ PNG…". An item without a key adds no row but its submenu is still
// searched.
void shortcutsCollect(const QMenu* menu, const std::string& path, std::vector<VXMShortcutRow>& rows) {
  for (const QAction* item : menu->actions()) {
    if (item->isSeparator()) continue;
    const std::string title = vxmItemTitle(item).toStdString();
    const std::string label = path.empty() ? title : path + kShortcutsPathJoin + title;
    const QString key = vxmKeyEquivalent(item);
    if (!key.isEmpty()) rows.push_back({vxmShortcutKeyText(key, vxmKeyModifiers(item)), label});
    // The second key of a chord the desktop takes: a row of its own.
    if (const QString second = vxmSecondKeyEquivalent(item); !second.isEmpty())
      rows.push_back({vxmShortcutKeyText(second, vxmSecondKeyModifiers(item)), label});
    if (const QMenu* sub = item->menu()) shortcutsCollect(sub, label, rows);
  }
}

}  // namespace

std::string vxmShortcutKeyText(const QString& key, int modifiers) {
  if (key.isEmpty()) return {};
  // Qt's own spelling comes first; the code below serves keys for which the sequence or its text
  // is empty. PortableText is not translated, so the names do not vary with the language.
  const QKeySequence sequence = vxmKeySequence(key, modifiers);
  if (!sequence.isEmpty()) {
    const std::string text = sequence.toString(QKeySequence::PortableText).toStdString();
    if (!text.empty()) return text;
  }
  int mods = modifiers;
  const char16_t c = key.at(0).unicode();
  // "S" with only the command modifier reads "Ctrl+Shift+S". Setting the bit, rather than adding
  // text, keeps Shift from appearing twice when it was already given.
  if (key.size() == 1 && QChar(c).isUpper()) mods |= VXMKeyMod::shift;
  std::string text;
  if (mods & VXMKeyMod::command) text += "Ctrl+";
  if (mods & VXMKeyMod::control) text += "Meta+";
  if (mods & VXMKeyMod::option) text += "Alt+";
  if (mods & VXMKeyMod::shift) text += "Shift+";
  return text + shortcutsFallbackKey(c, key);
}

std::vector<VXMShortcutGroup> vxmShortcutGroups(const QWidget* menuRoot) {
  std::vector<VXMShortcutGroup> groups;
  if (!menuRoot) return groups;
  for (const QAction* top : menuRoot->actions()) {
    const QMenu* menu = top->menu();
    if (!menu) continue;
    VXMShortcutGroup group{vxmItemTitle(top).toStdString(), {}};
    // The empty path keeps the top-level menu's title out of the row names, since the group
    // carries it.
    shortcutsCollect(menu, "", group.rows);
    if (!group.rows.empty()) groups.push_back(std::move(group));
  }
  return groups;
}

std::vector<VXMShortcutGroup> vxmFilterShortcuts(const std::vector<VXMShortcutGroup>& groups, const std::string& query) {
  // a and b close in on the text between the blanks: two spaces, "undo" and a tab have size 7, end
  // with a = 2 and b = 6, and give "undo". A query of blanks alone ends with a == b and returns
  // all the groups.
  size_t a = 0, b = query.size();
  while (a < b && (query[a] == ' ' || query[a] == '\t')) ++a;
  while (b > a && (query[b - 1] == ' ' || query[b - 1] == '\t')) --b;
  const std::string q = shortcutsLower(query.substr(a, b - a));
  if (q.empty()) return groups;
  std::vector<VXMShortcutGroup> out;
  for (const VXMShortcutGroup& g : groups) {
    // Matching is by substring, in keys as well as names, so "ctrl+s" finds both "Ctrl+S" and
    // "Ctrl+Shift+S".
    const bool titleMatches = shortcutsLower(g.title).find(q) != std::string::npos;
    VXMShortcutGroup kept{g.title, {}};
    for (const VXMShortcutRow& r : g.rows)
      if (titleMatches || shortcutsLower(r.name).find(q) != std::string::npos ||
          shortcutsLower(r.key).find(q) != std::string::npos)
        kept.rows.push_back(r);
    // Groups left without rows are dropped, so an empty result means that nothing matched;
    // refill() relies on this to choose its page.
    if (!kept.rows.empty()) out.push_back(std::move(kept));
  }
  return out;
}

// Counts rows, not menu items: an item with a second key counts twice.
size_t vxmShortcutCount(const std::vector<VXMShortcutGroup>& groups) {
  size_t n = 0;
  for (const VXMShortcutGroup& g : groups) n += g.rows.size();
  return n;
}

// Created on the first call, which must come after the QApplication exists, as any QWidget
// requires.
VXMShortcutsWindow& VXMShortcutsWindow::shared() {
  static VXMShortcutsWindow* window = new VXMShortcutsWindow();
  return *window;
}

VXMShortcutsWindow::VXMShortcutsWindow() : QWidget(nullptr, Qt::Window) {
  setWindowTitle("Keyboard Shortcuts");
  setObjectName("VXMShortcutsWindow");
  setFixedSize(460, 560);
  auto* layout = vxmFlushColumn(this);

  auto* bar = new QHBoxLayout();
  bar->setContentsMargins(8, 8, 8, 8);
  bar->setSpacing(6);
  auto* glass = new QLabel(this);
  glass->setPixmap(vxm::icons::icon("magnifyingglass").pixmap(16, 16));
  search_ = new QLineEdit(this);
  search_->setPlaceholderText("Search shortcuts");
  search_->setFrame(false);
  clear_ = new QToolButton(this);
  clear_->setIcon(vxm::icons::icon("xmark.circle.fill"));
  clear_->setAutoRaise(true);
  clear_->setToolTip("Clear");
  clear_->setVisible(false);
  bar->addWidget(glass);
  bar->addWidget(search_, 1);
  bar->addWidget(clear_);
  layout->addLayout(bar);
  auto divider = [this] {
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
  };
  layout->addWidget(divider());

  stack_ = new QStackedWidget(this);
  list_ = new QTreeWidget(stack_);
  list_->setColumnCount(2);
  list_->setHeaderHidden(true);
  list_->setRootIsDecorated(false);
  // The user cannot collapse a group, so the groups stay as refill() expands them.
  list_->setItemsExpandable(false);
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  // Keeps keyboard focus from moving to the list, which has nothing to select.
  list_->setFocusPolicy(Qt::NoFocus);
  list_->header()->setStretchLastSection(true);
  list_->setColumnWidth(0, 108);
  empty_ = new QLabel(stack_);
  empty_->setAlignment(Qt::AlignCenter);
  empty_->setForegroundRole(QPalette::PlaceholderText);
  stack_->addWidget(list_);
  stack_->addWidget(empty_);
  layout->addWidget(stack_, 1);
  layout->addWidget(divider());

  auto* foot = new QHBoxLayout();
  foot->setContentsMargins(10, 10, 10, 10);
  footer_ = new QLabel(this);
  QFont caption = footer_->font();
  caption.setPointSizeF(caption.pointSizeF() * 0.85);
  footer_->setFont(caption);
  footer_->setForegroundRole(QPalette::PlaceholderText);
  auto* close = new QPushButton("Close", this);
  close->setDefault(true);
  close->setAutoDefault(true);
  foot->addWidget(footer_);
  foot->addStretch(1);
  foot->addWidget(close);
  layout->addLayout(foot);

  connect(search_, &QLineEdit::textChanged, this, [this] { refill(); });
  // Clearing emits textChanged, so refill() runs and hides this button again.
  connect(clear_, &QToolButton::clicked, search_, &QLineEdit::clear);
  connect(close, &QPushButton::clicked, this, &QWidget::close);
  // Return needs its own connection because the handling of default buttons belongs to QDialog,
  // and this is a plain QWidget.
  connect(search_, &QLineEdit::returnPressed, this, &QWidget::close);
}

void VXMShortcutsWindow::show(const QWidget* menuRoot) {
  groups_ = vxmShortcutGroups(menuRoot);
  footer_->setText(QString("%1 shortcuts").arg(qlonglong(vxmShortcutCount(groups_))));
  // Blocked so that clearing an old query does not fill the list an extra time. The explicit
  // refill() is needed in either case, since clearing an empty field emits nothing.
  search_->blockSignals(true);
  search_->clear();
  search_->blockSignals(false);
  refill();
  // The size is fixed at 460 × 560, so the corner lies 230 left of and 280 above the centre of the
  // available area. Without a screen the window stays where it is.
  if (const QScreen* screen = QApplication::primaryScreen())
    move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
  // Qualified because the show() declared in this class hides the inherited one.
  QWidget::show();
  raise();
  activateWindow();
  search_->setFocus();
}

void VXMShortcutsWindow::refill() {
  const std::string query = search_->text().toStdString();
  // Tests the untrimmed text, so a field holding only spaces offers the button while the full list
  // is shown.
  clear_->setVisible(!query.empty());
  const std::vector<VXMShortcutGroup> shown = vxmFilterShortcuts(groups_, query);
  list_->clear();
  QFont bold = list_->font();
  bold.setBold(true);
  QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  for (const VXMShortcutGroup& g : shown) {
    // Built with the list as parent, which owns it and deletes it at the next clear(). Spanning
    // the first column takes effect only on an item already in a tree.
    auto* header = new QTreeWidgetItem(list_, {QString::fromStdString(g.title)});
    header->setFont(0, bold);
    header->setFirstColumnSpanned(true);
    header->setFlags(Qt::ItemIsEnabled);
    for (const VXMShortcutRow& r : g.rows) {
      auto* row = new QTreeWidgetItem(header, {QString::fromStdString(r.key), QString::fromStdString(r.name)});
      row->setFont(0, mono);
      row->setFlags(Qt::ItemIsEnabled);
    }
  }
  // New items start collapsed, so this has to follow every rebuild.
  list_->expandAll();
  empty_->setText(QString::fromUtf8("No shortcuts match \u201C") + search_->text() + QString::fromUtf8("\u201D."));
  // The cast gives both branches a common type; QLabel and QTreeWidget pointers do not convert to
  // each other.
  stack_->setCurrentWidget(shown.empty() ? static_cast<QWidget*>(empty_) : list_);
}

// The main menu is looked up at each call, so it may be created after this runs. Without one, the
// window opens with no rows and "0 shortcuts".
void vxmInstallShortcutsWindow() {
  vxm_menu_services::showShortcutsWindow() = [] {
    VXMMainMenu* menu = VXMMainMenu::shared();
    VXMShortcutsWindow::shared().show(menu ? menu->root() : nullptr);
  };
}
