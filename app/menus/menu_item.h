// Menu items as the menus describe them: an action name (the item's object
// name, such as "undo:" or "x_group"), a key equivalent (one character, or
// one of the function-key characters below) with its own modifier mask, an
// optional target (a responder the item sends its action to instead of the
// responder chain) and, for palette toggles, a palette tag in the item's data.
//
// The key equivalent is kept on the item itself; the QAction's shortcut only
// shows it (it is bound to no widget, so Qt never fires it). The main menu
// dispatches chords itself (chord_router.h), in menu order. Main thread only.
#pragma once

#include <QString>
#include <string>

class QAction;
class QKeySequence;
class QMenu;
class QObject;
class QWidget;
class VXMResponder;

// Modifier flags of a key equivalent: Command is Ctrl, Option is Alt,
// Control is Meta.
namespace VXMKeyMod {
constexpr int none = 0;
constexpr int shift = 1;
constexpr int control = 2;
constexpr int option = 4;
constexpr int command = 8;
constexpr int chordMask = shift | control | option | command;
}  // namespace VXMKeyMod

// Function-key characters used as key equivalents.
namespace VXMFnKey {
constexpr char16_t upArrow = 0xF700, downArrow = 0xF701, leftArrow = 0xF702, rightArrow = 0xF703;
constexpr char16_t f1 = 0xF704;  // F1 ... F35 follow
constexpr char16_t home = 0xF729, end = 0xF72B, pageUp = 0xF72C, pageDown = 0xF72D;
constexpr char16_t deleteForward = 0xF728;
}  // namespace VXMFnKey

// The action name ("" for none).
std::string vxmItemAction(const QAction* item);
QString vxmItemActionName(const QAction* item);

// The key equivalent ("" for none) and its modifiers.
QString vxmKeyEquivalent(const QAction* item);
int vxmKeyModifiers(const QAction* item);
// Sets both; the shortcut shown beside the title follows them.
void vxmSetKeyEquivalent(QAction* item, const QString& key, int modifiers);
// A second key equivalent ("" for none) and its modifiers: the same command
// for a chord the desktop takes before the application sees it (chord_router.h,
// vxmDesktopTakesChord). The menu shows the first; both reach the item.
QString vxmSecondKeyEquivalent(const QAction* item);
int vxmSecondKeyModifiers(const QAction* item);
void vxmSetSecondKeyEquivalent(QAction* item, const QString& key, int modifiers);
// The sequence that shows a key equivalent (empty for a key Qt has no name for).
QKeySequence vxmKeySequence(const QString& key, int modifiers);

// The item's target (null: the responder chain). Targets live for the run.
VXMResponder* vxmItemTarget(const QAction* item);
void vxmSetItemTarget(QAction* item, VXMResponder* target);

// Sends the item's action: to its target when it has one, else along the
// chain, with the item as sender. True when someone performed it.
bool vxmSendItemAction(QAction* item);
// The item's enabled state from its target or the chain (set and answered).
// An item without action is disabled.
bool vxmValidateItem(QAction* item);

// A new item in parent's menu (appended when parent is a widget): triggering
// it sends its action. An empty action gives an item without action, shown disabled.
QAction* vxmMakeItem(const QString& title, const std::string& action, const QString& key = {}, int modifiers = 0,
                     VXMResponder* target = nullptr);

// Inserts the item into the menu (or the main menu's root) at min(index,
// count); an item without a parent becomes the menu's. Answers the item.
QAction* vxmInsertItem(QWidget* menu, int index, QAction* item);
// Index of the item in the menu's items, -1 when absent.
int vxmIndexOfItem(const QWidget* menu, const QAction* item);

// The Qt key of a function-key character (0 for any other character), and back.
int vxmQtKeyOfFunctionChar(char16_t c);
char16_t vxmFunctionCharOfQtKey(int key);

// The title a rule tests: the submenu's title when the item has one, else the
// item's own, without mnemonics ("&Edit" reads "Edit").
QString vxmItemTitle(const QAction* item);
// A title without its mnemonic marks.
QString vxmPlainTitle(const QString& title);
// A new separator item.
QAction* vxmMakeSeparator();
// Validates the menu's items each time it is about to show (once per menu).
void vxmValidateOnShow(QMenu* menu);
