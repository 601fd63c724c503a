// The named-action responder chain. Menu items and key chords name their
// action with a string (the item's object name, such as "undo:" or
// "saveDocument:"); an action without a target travels the chain of the key
// window (the focused widget and its ancestors, a view controller after its
// root view followed by whatever was spliced after it, the window, then what
// follows the window: its document), then the main window's chain when that
// is another window, then the application's responders (the delegate, the
// document controller). The first responder that answers the action performs
// it. Before a menu shows and before a chord fires, each item's state comes
// from the responder that would perform it (validateMenuItem); an action no
// one answers is disabled. Main thread only.
#pragma once

#include <QPointer>
#include <string>
#include <string_view>
#include <vector>

class QAction;
class QObject;
class QWidget;

class VXMResponder {
 public:
  virtual ~VXMResponder() = default;
  // Whether this responder performs the action now.
  virtual bool respondsToAction(std::string_view action) const = 0;
  // Performs it; sender is the menu item or the widget that sent it.
  virtual void performAction(std::string_view action, QObject* sender) = 0;
  // Sets the item's state (title, check) and answers whether it is enabled;
  // asked only of the responder that would perform the item's action.
  virtual bool validateMenuItem(QAction* item);
  // The responder after this one when it is not a widget (a widget's next
  // responder is its parent).
  virtual VXMResponder* nextResponder() const { return nullptr; }
};

// A widget that stands for a controller: the chain visits the controller
// (and the responders after it) right after the widget. The root views of
// view controllers carry one.
class VXMResponderOwner {
 public:
  virtual ~VXMResponderOwner() = default;
  virtual VXMResponder* ownerResponder() const = 0;
};

namespace VXMResponderChain {

// The chain for the given key and main windows (either may be null).
std::vector<VXMResponder*> chain(QWidget* keyWindow, QWidget* mainWindow);
// One window's chain alone: its focused widget up to the window, with what
// follows the window (no application responders).
std::vector<VXMResponder*> windowChain(QWidget* window);
// The application's key window (a popped-up menu is none), or null.
QWidget* keyWindow();
// The chain of the application's current key and main windows.
std::vector<VXMResponder*> currentChain();
// The first responder of the current chain that answers the action; null when none does.
VXMResponder* targetForAction(std::string_view action);
// Sends the action: to the target when given (only when it answers the
// action), else along the current chain. True when someone performed it.
bool sendAction(std::string_view action, QObject* sender, VXMResponder* target = nullptr);
// Validates the item through the current chain: sets its enabled state and answers it.
bool validate(QAction* item);

// The application's responders, after the windows' chains (the delegate,
// then the document controller). A responder removes itself when it goes.
void addApplicationResponder(VXMResponder* responder);
void removeApplicationResponder(VXMResponder* responder);

// The main window: the last activated document or welcome window (the key
// window when it is one of those). Windows opt in with setCanBecomeMain.
QWidget* mainWindow();
void setCanBecomeMain(QWidget* window);

// The window a dialog opened now stands on: the key window's document or
// welcome window, never a window that can go while the dialog runs (a note's
// bubble, a floating dialog, a palette: each may close and delete itself when
// the dialog takes the keyboard from it, and a dialog deletes with its parent,
// even one running in its own loop on the stack). A dialog asked for from a
// modal dialog stands on that one; otherwise the main window, or null (a
// dialog of its own) when there is none.
QWidget* dialogParent();

}  // namespace VXMResponderChain
