#include "app/menus/main_menu.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>

#include "app/menus/responder.h"

namespace {

VXMMainMenu*& shared_menu() {
  static VXMMainMenu* menu = nullptr;
  return menu;
}

QKeySequence keys(QKeyCombination combination) { return QKeySequence(combination); }

}  // namespace

VXMMainMenu* VXMMainMenu::shared() { return shared_menu(); }

VXMMainMenu::VXMMainMenu() {
  if (!shared_menu()) shared_menu() = this;
  root_ = new QWidget(nullptr);
  root_->setObjectName("VXMMainMenu");

  const QString app = QStringLiteral("vxm");
  QMenu* appMenu = addMenu(app);
  addItem(appMenu, "About " + app, "orderFrontStandardAboutPanel:", {});
  appMenu->addSeparator();
  addItem(appMenu, "Settings…", "showSettings:", keys(Qt::CTRL | Qt::Key_Comma));
  appMenu->addSeparator();
  addItem(appMenu, "Quit " + app, "terminate:", keys(Qt::CTRL | Qt::Key_Q));

  QMenu* file = addMenu("&File");
  addItem(file, "&New", "newDocument:", keys(Qt::CTRL | Qt::Key_N));
  addItem(file, "&Open…", "openDocument:", keys(Qt::CTRL | Qt::Key_O));
  recent_ = file->addMenu("Open &Recent");
  recent_->setObjectName("Open Recent");  // titles carry their mnemonics ("&")
  clearRecent_ = addItem(recent_, "Clear Menu", "clearRecentDocuments:", {});
  connect(recent_, &QMenu::aboutToShow, this, [this] { validateMenu(recent_); });
  file->addSeparator();
  addItem(file, "&Close", "performClose:", keys(Qt::CTRL | Qt::Key_W));
  addItem(file, "&Save…", "saveDocument:", keys(Qt::CTRL | Qt::Key_S));
  addItem(file, "Save &As…", "saveDocumentAs:", keys(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
  addItem(file, "&Revert to Saved", "revertDocumentToSaved:", {});
  file->addSeparator();
  addItem(file, "Page Setup…", "runPageLayout:", keys(Qt::CTRL | Qt::SHIFT | Qt::Key_P));
  addItem(file, "&Print…", "printDocument:", keys(Qt::CTRL | Qt::Key_P));

  QMenu* edit = addMenu("&Edit");
  addItem(edit, "&Undo", "undo:", keys(Qt::CTRL | Qt::Key_Z));
  addItem(edit, "&Redo", "redo:", keys(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
  edit->addSeparator();
  addItem(edit, "Cu&t", "cut:", keys(Qt::CTRL | Qt::Key_X));
  addItem(edit, "&Copy", "copy:", keys(Qt::CTRL | Qt::Key_C));
  addItem(edit, "&Paste", "paste:", keys(Qt::CTRL | Qt::Key_V));
  addItem(edit, "&Delete", "delete:", {});
  addItem(edit, "Select &All", "selectAll:", keys(Qt::CTRL | Qt::Key_A));
  edit->addSeparator();
  QMenu* find = edit->addMenu("&Find");
  find->setObjectName("Find");
  connect(find, &QMenu::aboutToShow, this, [this, find] { validateMenu(find); });
  // One action with the find panel's tags, as the find bar reads them.
  struct FindItem {
    const char* title;
    int tag;
    QKeySequence keys;
  };
  for (const FindItem& f : {FindItem{"Find…", 1, keys(Qt::CTRL | Qt::Key_F)},
                            FindItem{"Find and Replace…", 12, keys(Qt::CTRL | Qt::ALT | Qt::Key_F)},
                            FindItem{"Find Next", 2, keys(Qt::CTRL | Qt::Key_G)},
                            FindItem{"Find Previous", 3, keys(Qt::CTRL | Qt::SHIFT | Qt::Key_G)}})
    addItem(find, f.title, "performFindPanelAction:", f.keys)->setData(f.tag);

  QMenu* view = addMenu("&View");
  addItem(view, "Enter Full Screen", "toggleFullScreen:", keys(Qt::CTRL | Qt::META | Qt::Key_F));

  QMenu* window = addMenu("&Window");
  addItem(window, "Minimize", "performMiniaturize:", keys(Qt::CTRL | Qt::Key_M));
  addItem(window, "Zoom", "performZoom:", {});
  window->addSeparator();
  addItem(window, "Bring All to Front", "arrangeInFront:", {});

  QMenu* help = addMenu("&Help");
  addItem(help, app + " Help", "showHelp:", keys(Qt::CTRL | Qt::SHIFT | Qt::Key_Question));

  qApp->installEventFilter(this);
}

VXMMainMenu::~VXMMainMenu() {
  if (shared_menu() == this) shared_menu() = nullptr;
  if (qApp) qApp->removeEventFilter(this);
  for (QMenu* m : menus_) delete m;
  delete root_.data();
}

QMenu* VXMMainMenu::addMenu(const QString& title) {
  auto* menu = new QMenu(title);
  menu->setObjectName(QString(title).remove('&'));
  menus_.push_back(menu);
  root_->addAction(menu->menuAction());
  connect(menu, &QMenu::aboutToShow, this, [this, menu] { validateMenu(menu); });
  return menu;
}

QAction* VXMMainMenu::addItem(QMenu* menu, const QString& title, const char* action, const QKeySequence& keys) {
  QAction* item = menu->addAction(title);
  item->setObjectName(QString::fromLatin1(action));
  if (!keys.isEmpty()) item->setShortcut(keys);
  connect(item, &QAction::triggered, item, [item] {
    VXMResponderChain::sendAction(item->objectName().toStdString(), item);
  });
  return item;
}

void VXMMainMenu::validateMenu(QMenu* menu) {
  for (QAction* a : menu->actions()) {
    if (a->isSeparator() || a->menu() || a->objectName().isEmpty()) continue;
    VXMResponderChain::validate(a);
  }
}

QMenuBar* VXMMainMenu::makeMenuBar(QWidget* parent) const {
  auto* bar = new QMenuBar(parent);
  for (QMenu* m : menus_) bar->addMenu(m);
  return bar;
}

QMenu* VXMMainMenu::menu(const QString& title) const {
  for (QMenu* m : menus_)
    if (QString(m->title()).remove('&') == title) return m;
  return nullptr;
}

std::vector<QAction*> VXMMainMenu::allItems() const {
  std::vector<QAction*> out;
  std::vector<QMenu*> pending(menus_.begin(), menus_.end());
  for (size_t i = 0; i < pending.size(); ++i) {
    for (QAction* a : pending[i]->actions()) {
      if (a->isSeparator()) continue;
      if (a->menu()) {
        pending.push_back(a->menu());
        continue;
      }
      out.push_back(a);
    }
  }
  return out;
}

QAction* VXMMainMenu::item(const std::string& action) const {
  const QString name = QString::fromStdString(action);
  for (QAction* a : allItems())
    if (a->objectName() == name) return a;
  return nullptr;
}

void VXMMainMenu::setRecentDocuments(const std::vector<std::string>& paths) {
  for (QAction* a : recent_->actions())
    if (a != clearRecent_) {
      recent_->removeAction(a);
      a->deleteLater();
    }
  QAction* before = clearRecent_;
  if (!paths.empty()) before = recent_->insertSeparator(clearRecent_);
  for (const std::string& path : paths) {
    auto* entry = new QAction(QFileInfo(QString::fromStdString(path)).fileName(), recent_);
    entry->setToolTip(QString::fromStdString(path));
    connect(entry, &QAction::triggered, this, [this, path] {
      if (onOpenRecent) onOpenRecent(path);
    });
    recent_->insertAction(before, entry);
  }
}

bool VXMMainMenu::eventFilter(QObject* watched, QEvent* event) {
  // Before Qt looks a chord up, the items it would trigger take their state.
  if (event->type() == QEvent::ShortcutOverride && watched->isWidgetType()) {
    auto* key = static_cast<QKeyEvent*>(event);
    const QKeySequence pressed(key->keyCombination());
    for (QAction* a : allItems())
      if (!a->shortcut().isEmpty() && a->shortcut().matches(pressed) == QKeySequence::ExactMatch)
        VXMResponderChain::validate(a);
  }
  return QObject::eventFilter(watched, event);
}
