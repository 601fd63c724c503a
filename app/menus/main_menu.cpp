/*
 * Builds the application's main menu once and shows the same menus in any number of menu bars. The
 * menus hang on a parentless widget, root_, whose action list is the single source for the bars,
 * the lookups and the chord search. Items are validated when their menu opens, while key presses
 * go through an application event filter to the chord dispatcher, which validates for itself. A
 * QApplication must exist before construction. Changes to the top-level menus reach the bars
 * later, through the event loop.
 */
#include "app/menus/main_menu.h"

#include <map>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>

#include "app/menus/chord_router.h"
#include "app/menus/menu_item.h"
#include "app/menus/recent_files_menu.h"
#include "app/menus/responder.h"

namespace {

// Returned by reference so that the constructor and destructor can set it; the pointer does not
// own the menu.
VXMMainMenu*& shared_menu() {
  static VXMMainMenu* menu = nullptr;
  return menu;
}

namespace M = VXMKeyMod;

}  // namespace

VXMMainMenu* VXMMainMenu::shared() { return shared_menu(); }

VXMMainMenu::VXMMainMenu() {
  // The first instance becomes the shared one. A further instance leaves it alone, and the
  // destructor clears the pointer only for the instance it names.
  if (!shared_menu()) shared_menu() = this;
  root_ = new QWidget(nullptr);
  root_->setObjectName("VXMMainMenu");

  const QString app = QStringLiteral("vxm");
  QMenu* appMenu = addMenu(app);
  addItem(appMenu, "About " + app, "orderFrontStandardAboutPanel:", {}, 0);
  appMenu->addSeparator();
  addItem(appMenu, "Settings…", "showSettings:", ",", M::command);
  appMenu->addSeparator();
  addItem(appMenu, "Quit " + app, "terminate:", "q", M::command);

  QMenu* file = addMenu("&File");
  addItem(file, "&New", "newDocument:", "n", M::command);
  addItem(file, "&Open…", "openDocument:", "o", M::command);
  recent_ = file->addMenu("Open &Recent");
  recent_->setObjectName("Open Recent");  // titles carry their mnemonics ("&")
  clearRecent_ = addItem(recent_, "Clear Menu", "clearRecentDocuments:", {}, 0);
  // This submenu comes from QMenu::addMenu, not from the class's own addMenu, so it needs its own
  // connection. Files can appear or vanish between openings, hence the fresh check each time.
  connect(recent_, &QMenu::aboutToShow, this, [this] {
    validateMenu(recent_);
    markUnreachableRecentDocuments();
  });
  file->addSeparator();
  addItem(file, "&Close", "performClose:", "w", M::command);
  addItem(file, "&Save…", "saveDocument:", "s", M::command);
  // With a lower-case key Shift must be given as a flag; "S" with command alone would match the
  // same key press.
  addItem(file, "Save &As…", "saveDocumentAs:", "s", M::command | M::shift);
  addItem(file, "&Revert to Saved", "revertDocumentToSaved:", {}, 0);
  file->addSeparator();
  addItem(file, "Page Setup…", "runPageLayout:", "p", M::command | M::shift);
  addItem(file, "&Print…", "printDocument:", "p", M::command);

  QMenu* edit = addMenu("&Edit");
  addItem(edit, "&Undo", "undo:", "z", M::command);
  addItem(edit, "&Redo", "redo:", "z", M::command | M::shift);
  edit->addSeparator();
  addItem(edit, "Cu&t", "cut:", "x", M::command);
  addItem(edit, "&Copy", "copy:", "c", M::command);
  addItem(edit, "&Paste", "paste:", "v", M::command);
  addItem(edit, "&Delete", "delete:", {}, 0);
  addItem(edit, "Select &All", "selectAll:", "a", M::command);
  edit->addSeparator();
  QMenu* find = edit->addMenu("&Find");
  find->setObjectName("Find");
  connect(find, &QMenu::aboutToShow, this, [this, find] { validateMenu(find); });
  // One action with the find panel's tags, as the find bar reads them.
  struct FindItem {
    const char* title;
    int tag;
    const char* key;
    int mods;
  };
  // The four items share one action and differ by the tag in their data, so the receiver has to
  // read the data to tell them apart.
  for (const FindItem& f : {FindItem{"Find…", 1, "f", M::command}, FindItem{"Find and Replace…", 12, "f", M::command | M::option},
                            FindItem{"Find Next", 2, "g", M::command},
                            FindItem{"Find Previous", 3, "g", M::command | M::shift}})
    addItem(find, f.title, "performFindPanelAction:", f.key, f.mods)->setData(f.tag);

  QMenu* view = addMenu("&View");
  // By the mapping in vxmPressedChord this is Ctrl+Super+F, not a chord with two Ctrl keys.
  addItem(view, "Enter Full Screen", "toggleFullScreen:", "f", M::command | M::control);

  QMenu* window = addMenu("&Window");
  addItem(window, "Minimize", "performMiniaturize:", "m", M::command);
  addItem(window, "Zoom", "performZoom:", {}, 0);
  window->addSeparator();
  addItem(window, "Bring All to Front", "arrangeInFront:", {}, 0);

  QMenu* help = addMenu("&Help");
  // "?" is not an upper-case letter, so matching adds no Shift by itself. On a US keyboard the
  // press carries Shift, and without the flag here the modifiers would differ.
  addItem(help, app + " Help", "showHelp:", "?", M::command | M::shift);

  // Must exist before the filters go in, because eventFilter uses it without a null test.
  // Installing the filters after the menus are built also keeps the initial additions from
  // scheduling refills.
  dispatch_ = std::make_unique<VXMMenuChordDispatch>();
  root_->installEventFilter(this);
  qApp->installEventFilter(this);
}

VXMMainMenu::~VXMMainMenu() {
  if (shared_menu() == this) shared_menu() = nullptr;
  // The application may already be gone when the menu is destroyed, in which case there is no
  // filter to remove.
  if (qApp) qApp->removeEventFilter(this);
  // The bars may outlive this object, so they let go of the menus before root_ deletes them. Bars
  // already destroyed read as null.
  for (QMenuBar* bar : bars_)
    if (bar) bar->clear();
  delete root_.data();  // the menus are its children
}

QMenu* VXMMainMenu::addMenu(const QString& title) {
  auto* menu = new QMenu(title, root_);
  menu->setObjectName(QString(title).remove('&'));
  // Adding the menu's action to root_ is what makes it visible to menus(), the bars and the chord
  // search; being a child of root_ alone would not.
  root_->addAction(menu->menuAction());
  connect(menu, &QMenu::aboutToShow, this, [this, menu] { validateMenu(menu); });
  return menu;
}

QAction* VXMMainMenu::addItem(QMenu* menu, const QString& title, const char* action, const QString& key, int mods) {
  return vxmInsertItem(menu, -1, vxmMakeItem(title, action, key, mods));
}

void VXMMainMenu::validateMenu(QMenu* menu) {
  for (QAction* a : menu->actions()) {
    // Submenus are skipped because they are validated when they open themselves. Items without an
    // object name have no action to look up and keep their state.
    if (a->isSeparator() || a->menu() || a->objectName().isEmpty()) continue;
    VXMResponderChain::validate(a);
  }
}

std::vector<QMenu*> VXMMainMenu::menus() const {
  std::vector<QMenu*> out;
  if (root_)
    for (QAction* a : root_->actions())
      if (a->menu()) out.push_back(a->menu());
  return out;
}

void VXMMainMenu::fillBar(QMenuBar* bar) const {
  // Clearing a bar takes the menus' actions out without deleting the menus, which belong to root_
  // and may be in other bars too.
  bar->clear();
  for (QMenu* m : menus()) bar->addMenu(m);
}

QMenuBar* VXMMainMenu::makeMenuBar(QWidget* parent) const {
  auto* bar = new QMenuBar(parent);
  fillBar(bar);
  // Remembered so that later menu changes can refill it; ownership stays with the parent.
  bars_.push_back(bar);
  return bar;
}

// Compares current titles, not object names, so a renamed menu is found under its new title.
// "&File" is found as "File".
QMenu* VXMMainMenu::menu(const QString& title) const {
  for (QMenu* m : menus())
    if (QString(m->title()).remove('&') == title) return m;
  return nullptr;
}

std::vector<QAction*> VXMMainMenu::allItems() const {
  std::vector<QAction*> out;
  std::vector<QMenu*> pending = menus();
  // Breadth first: submenus are appended while the loop runs, so "Clear Menu" comes after the
  // items of Help. The loop uses an index because push_back may move the vector's storage and
  // invalidate iterators.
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

// When several items carry the same name, the first in allItems order wins, so a top-level menu's
// item precedes one in a submenu.
QAction* VXMMainMenu::item(const std::string& action) const {
  const QString name = QString::fromStdString(action);
  for (QAction* a : allItems())
    if (a->objectName() == name) return a;
  return nullptr;
}

void VXMMainMenu::setRecentDocuments(const std::vector<std::string>& paths) {
  // Once handed to the recent-files list, the submenu is that list's to build.
  if (VXMRecentFilesMenu::owns(recent_)) return;
  for (QAction* a : recent_->actions())
    if (a != clearRecent_) {
      recent_->removeAction(a);
      // Deletion is deferred because onOpenRecent, run from an entry's own triggered signal, may
      // lead back here while that entry is still emitting.
      a->deleteLater();
    }
  // New entries go in front of this anchor, which keeps them in the order of paths: entries,
  // separator, Clear Menu. An empty list leaves Clear Menu alone.
  QAction* before = clearRecent_;
  if (!paths.empty()) before = recent_->insertSeparator(clearRecent_);
  // Equal names are told apart by their folders ("notes.svg — ~/Work").
  std::map<QString, int> names;
  for (const std::string& path : paths) ++names[QFileInfo(QString::fromStdString(path)).fileName()];
  const QString home = QDir::homePath();
  for (const std::string& path : paths) {
    const QFileInfo file(QString::fromStdString(path));
    QString title = file.fileName();
    if (names[title] > 1) {
      QString place = file.path();
      // The slash in the prefix test keeps /home/u2 from counting as inside /home/u. For
      // /home/u/Work the first 7 characters are cut and "~" put before "/Work", giving "~/Work".
      if (place == home)
        place = QStringLiteral("~");
      else if (place.startsWith(home + QLatin1Char('/')))
        place = QLatin1Char('~') + place.mid(home.size());
      title += QString::fromUtf8(" \u2014 ") + place;
    }
    // A file's name is shown as it is: an "&" in it marks no mnemonic.
    title.replace(QLatin1Char('&'), QLatin1String("&&"));
    auto* entry = new QAction(title, recent_);
    entry->setToolTip(QString::fromStdString(path));
    entry->setData(QString::fromStdString(path));
    // The path is captured by value because the list passed in need not outlive this call.
    // onOpenRecent is read at the click, so it may be set or changed later.
    connect(entry, &QAction::triggered, this, [this, path] {
      if (onOpenRecent) onOpenRecent(path);
    });
    recent_->insertAction(before, entry);
  }
  markUnreachableRecentDocuments();
}

void VXMMainMenu::markUnreachableRecentDocuments() {
  if (VXMRecentFilesMenu::owns(recent_)) return;
  for (QAction* a : recent_->actions()) {
    if (a == clearRecent_ || a->isSeparator()) continue;
    const QString path = a->data().toString();
    // A missing file's entry is greyed out rather than removed, and it becomes available again
    // once the file is back.
    if (!path.isEmpty()) a->setEnabled(QFileInfo::exists(path));
  }
}

bool VXMMainMenu::eventFilter(QObject* watched, QEvent* event) {
  // The menu bars follow the top-level menus (the menu builder adds and replaces some).
  if (watched == root_.data() && (event->type() == QEvent::ActionAdded || event->type() == QEvent::ActionRemoved)) {
    // Replacing a menu raises a removal and an addition; the flag folds such a burst into one
    // refill. Queuing it lets the change to root_ finish first, and with this as context a pending
    // call is dropped if the object is destroyed.
    if (!barsPending_) {
      barsPending_ = true;
      QMetaObject::invokeMethod(this, [this] {
        barsPending_ = false;
        for (QMenuBar* bar : bars_)
          if (bar) fillBar(bar);
      }, Qt::QueuedConnection);
    }
    return false;
  }
  // Chords: the first enabled item in menu order, unless the focused widget claims the key.
  return dispatch_->filter(root_, watched, event);
}

int VXMMainMenu::chordsSent() const { return dispatch_ ? dispatch_->sent : 0; }
