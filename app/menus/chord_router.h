// Which object sees a key press first.
//   - The main menu's chords: a key press the focused widget does not claim
//     (in its ShortcutOverride) goes to the first enabled item of the main
//     menu, in menu order, whose key equivalent matches (VXMMenuChordDispatch);
//     Qt's own shortcut lookup would call two items with one chord ambiguous
//     and fire neither.
//   - VXMMenuChordRouter: the canvas hands a Ctrl chord it does not take
//     itself to the palette toggle items (found by their palette tag).
//   - The typing monitor: plain typing into an editable text widget goes to
//     the widget even when a menu item carries that key as its chord.
// A chord matches an item when the pressed key's character (ignoring
// modifiers, lower-cased; function keys as their function-key characters)
// equals the item's key equivalent lower-cased, and the pressed Shift, Ctrl,
// Alt and Meta equal the item's modifiers, Shift added for an upper-case key
// equivalent. Main thread only.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

class QAction;
class QKeyEvent;
class QWidget;

// What a key event presses: its candidate characters (the key's own, and on
// Shift the unshifted key of a shifted US character such as "@" for "2") and
// its chord modifiers (VXMKeyMod flags).
struct VXMPressedChord {
  std::vector<QString> keys;
  int modifiers = 0;
};
VXMPressedChord vxmPressedChord(const QKeyEvent& event);

// Whether the item's key equivalent, or its second one, matches the pressed chord.
bool vxmItemMatchesChord(const QAction* item, const VXMPressedChord& chord);

// Whether the common Linux desktops take the chord (key equivalent and
// VXMKeyMod flags) before an application sees it: every chord with Super
// (Meta, the Control flag); Ctrl+Alt with an arrow, Tab, Delete, Backspace,
// Escape, a function key or T, L or D (workspaces, the terminal, the lock,
// the desktop, the consoles); Alt with Tab or a function key; Ctrl with F1
// to F12 (workspaces).
bool vxmDesktopTakesChord(const QString& key, int modifiers);

// Depth first through the menu (each menu's items in order, a submenu
// searched right after its item, also below a hidden item): the first item
// that is visible, matches the chord and is accepted by `accept` (all when unset).
QAction* vxmFindChordItem(const QWidget* menu, const VXMPressedChord& chord,
                          const std::function<bool(QAction*)>& accept = {});

class VXMMenuChordRouter {
 public:
  // The main menu the router searches (the application sets it).
  static std::function<QWidget*()>& mainMenu();
  // For an event with Ctrl held: the palette toggle item matching it has its
  // action sent (to its target, else along the chain); answers the item's
  // title when sent, none otherwise.
  static std::optional<QString> routeKeyEquivalent(const QKeyEvent& event);
};

// True for a key that types: neither Ctrl nor Meta held, and the text one
// character from U+0020 up to (not including) U+F700, Delete (U+007F) excluded.
bool vxmIsPlainTypingKey(const QKeyEvent& event);
// Whether the widget is an editable text field or text view.
bool vxmIsEditableText(const QWidget* widget);

// The typing monitor: an application event filter that gives plain typing
// to an editable text widget before any menu chord. Installed once.
class VXMTypingKeyMonitor : public QObject {
  Q_OBJECT
 public:
  static void install();
  static bool installed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

// The main menu's chord dispatch, called by the main menu's application
// event filter. On ShortcutOverride it finds the first enabled matching item;
// when the focused widget does not claim the key itself, the override is
// taken and the following key press sends the item's action. Answers whether
// the event was consumed.
class VXMMenuChordDispatch {
 public:
  bool filter(QWidget* menuRoot, QObject* watched, QEvent* event);
  // Items sent by chords so far (tests and benchmarks read it).
  int sent = 0;

 private:
  bool resending_ = false;
  QPointer<QAction> pending_;
  int pendingKey_ = 0;
};
