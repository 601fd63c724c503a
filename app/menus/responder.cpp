/*
 * Builds ordered lists of responders from the live widget tree and picks the first that answers a
 * named action, both to perform it and to decide whether its menu item is enabled. Between calls
 * only the application responders and the last main window are remembered, so each query walks the
 * focused widget, its ancestors and the links afresh. sendAction and validate both go through
 * targetForAction when no target is given, which keeps an item's state in step with whoever would
 * perform it.
 */
#include "app/menus/responder.h"

#include "app/menus/menu_item.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <algorithm>

bool VXMResponder::validateMenuItem(QAction*) { return true; }

namespace VXMResponderChain {
namespace {

constexpr const char* kCanBecomeMain = "vxm_can_become_main";

std::vector<VXMResponder*>& application_responders() {
  static std::vector<VXMResponder*> list;
  return list;
}

// The QPointer turns null when the window is destroyed, so mainWindow() cannot return a dangling
// pointer.
QPointer<QWidget>& last_main() {
  static QPointer<QWidget> window;
  return window;
}

bool can_become_main(QWidget* w) { return w && w->property(kCanBecomeMain).toBool(); }

// Follows the activated windows once per process.
void track_main_window() {
  // Set only once a QApplication exists, so an earlier call leaves it false and a later one still
  // connects.
  static bool installed = false;
  if (installed || !qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  installed = true;
  QObject::connect(qApp, &QApplication::focusChanged, qApp, [](QWidget*, QWidget*) {
    QWidget* active = QApplication::activeWindow();
    if (can_become_main(active)) last_main() = active;
  });
}

// Stopping at a repeat loses nothing, because that responder's followers were added along with it.
// With A and B listed, a C that links to B adds only C.
void append_unique(std::vector<VXMResponder*>& out, VXMResponder* r) {
  // A responder and its followers; a loop in the links ends at the first repeat.
  for (int guard = 0; r && guard < 64; ++guard, r = r->nextResponder()) {
    if (std::find(out.begin(), out.end(), r) != out.end()) return;
    out.push_back(r);
  }
}

// Starts at the window itself when nothing in it has focus. The walk ends at the first widget that
// is a window, so a dialog's chain does not run on into its parent's window.
void append_window_chain(std::vector<VXMResponder*>& out, QWidget* window) {
  if (!window) return;
  QWidget* w = window->focusWidget();
  if (!w || w->window() != window) w = window;
  for (; w; w = w->parentWidget()) {
    append_unique(out, dynamic_cast<VXMResponder*>(w));
    if (auto* owner = dynamic_cast<VXMResponderOwner*>(w)) append_unique(out, owner->ownerResponder());
    if (w->isWindow()) break;
  }
}

}  // namespace

// A responder reachable by several routes keeps its earliest place.
std::vector<VXMResponder*> chain(QWidget* keyWindow, QWidget* mainWindow) {
  std::vector<VXMResponder*> out;
  append_window_chain(out, keyWindow);
  if (mainWindow != keyWindow) append_window_chain(out, mainWindow);
  for (VXMResponder* r : application_responders()) append_unique(out, r);
  return out;
}

// A hidden main window gives null but stays remembered, so it is returned again once visible.
QWidget* mainWindow() {
  track_main_window();
  QWidget* active = QApplication::activeWindow();
  if (can_become_main(active)) last_main() = active;
  QWidget* w = last_main().data();
  return w && w->isVisible() ? w : nullptr;
}

QWidget* dialogParent() {
  QWidget* main = mainWindow();  // follows the key window when it is one
  QWidget* w = QApplication::activeWindow();
  // A popped-up menu's window ends before the item's action runs.
  if (w && w->windowType() == Qt::Popup) w = nullptr;
  // Climbs from window to parent window: a bubble whose parent widget sits in a document window
  // reaches that document in one step.
  for (int guard = 0; w && !can_become_main(w) && guard < 16; ++guard) {
    QWidget* up = w->parentWidget();
    if (!up) break;
    w = up->window();
  }
  if (can_become_main(w)) return w;
  // A modal dialog in its own loop lasts as long as the dialogs it opens.
  if (w && w == QApplication::activeModalWidget()) return w;
  return main;
}

void setCanBecomeMain(QWidget* window) {
  track_main_window();
  if (window) window->setProperty(kCanBecomeMain, true);
}

std::vector<VXMResponder*> windowChain(QWidget* window) {
  std::vector<VXMResponder*> out;
  append_window_chain(out, window);
  return out;
}

// Qt::Popup includes the Window bit, so the masked flags are compared with the whole value; a
// non-zero test would drop ordinary windows too.
QWidget* keyWindow() {
  QWidget* key = QApplication::activeWindow();
  // A menu popped up from the menu bar is not a window of the chain.
  if (key && (key->windowFlags() & Qt::Popup) == Qt::Popup) key = nullptr;
  return key;
}

std::vector<VXMResponder*> currentChain() {
  // Without a key window the main window stands in for it, and chain() then walks it just once.
  QWidget* key = keyWindow();
  QWidget* main = mainWindow();
  return chain(key ? key : main, main);
}

VXMResponder* targetForAction(std::string_view action) {
  for (VXMResponder* r : currentChain())
    if (r->respondsToAction(action)) return r;
  return nullptr;
}

bool sendAction(std::string_view action, QObject* sender, VXMResponder* target) {
  // A given target that does not answer ends the matter; the chain is not tried.
  if (target) {
    if (!target->respondsToAction(action)) return false;
    target->performAction(action, sender);
    return true;
  }
  VXMResponder* r = targetForAction(action);
  if (!r) return false;
  r->performAction(action, sender);
  return true;
}

// An item with an empty object name finds no responder and is disabled.
bool validate(QAction* item) {
  if (!item) return false;
  const std::string action = item->objectName().toStdString();
  // An item with a target asks only its target.
  VXMResponder* r = nullptr;
  if (VXMResponder* target = vxmItemTarget(item); target && !action.empty())
    r = target->respondsToAction(action) ? target : nullptr;
  else if (!action.empty())
    r = targetForAction(action);
  const bool enabled = r && r->validateMenuItem(item);
  item->setEnabled(enabled);
  return enabled;
}

void addApplicationResponder(VXMResponder* responder) {
  // Registration order is the order of asking, and a second registration changes nothing.
  auto& list = application_responders();
  if (responder && std::find(list.begin(), list.end(), responder) == list.end()) list.push_back(responder);
}

void removeApplicationResponder(VXMResponder* responder) {
  auto& list = application_responders();
  list.erase(std::remove(list.begin(), list.end(), responder), list.end());
}

}  // namespace VXMResponderChain
