/*
 * Turns key events into chords and decides whether a menu item, a text field or the focused widget
 * gets them. A chord is built once from the event, then compared with the items of a menu tree,
 * depth first. The dispatcher works over two events: the ShortcutOverride chooses an item and
 * remembers it, and the matching KeyPress sends its action. The router is a direct route for
 * palette actions, while the typing monitor claims plain characters for editable fields at the
 * ShortcutOverride stage, before a KeyPress exists.
 */
#include "app/menus/chord_router.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextEdit>

#include "app/menus/menu_builder.h"
#include "app/menus/menu_item.h"

namespace {

// The unshifted key of a shifted character on a US keyboard.
QChar unshifted(QChar c) {
  // The two strings run in parallel, so a character added to one needs its partner at the same
  // index in the other: "?" at index 19 gives "/" at index 19. A character not listed gives a null
  // QChar, which callers test for.
  static const char* shifted = "!@#$%^&*()_+{}|:\"<>?~";
  static const char* plain = "1234567890-=[]\\;',./`";
  for (int i = 0; shifted[i]; ++i)
    if (c == QLatin1Char(shifted[i])) return QLatin1Char(plain[i]);
  return {};
}

}  // namespace

// Keys stay empty when the event yields no usable character, and callers take that as no chord.
// Modifiers outside the four tested here, such as the keypad flag, are dropped and so cannot spoil
// a match.
VXMPressedChord vxmPressedChord(const QKeyEvent& e) {
  VXMPressedChord chord;
  const Qt::KeyboardModifiers m = e.modifiers();
  if (m & Qt::ShiftModifier) chord.modifiers |= VXMKeyMod::shift;
  // The flag names do not follow the key caps: Meta becomes control, and Ctrl becomes command.
  if (m & Qt::MetaModifier) chord.modifiers |= VXMKeyMod::control;
  if (m & Qt::AltModifier) chord.modifiers |= VXMKeyMod::option;
  if (m & Qt::ControlModifier) chord.modifiers |= VXMKeyMod::command;
  const int key = e.key();
  if (char16_t fn = vxmFunctionCharOfQtKey(key)) {
    chord.keys.push_back(QString(QChar(fn)));
  } else if (key >= 0x20 && key < 0x7F) {
    // In the printable ASCII range Qt's key codes equal the characters, with letters in upper
    // case. Ctrl+Shift+S therefore gives only "s", while Shift+2 on a US layout arrives as "@" and
    // gives both "@" and "2".
    const QChar c = QChar(char16_t(key)).toLower();
    chord.keys.push_back(QString(c));
    if ((chord.modifiers & VXMKeyMod::shift) && !unshifted(c).isNull()) chord.keys.push_back(QString(unshifted(c)));
  } else if (e.text().size() == 1 && e.text().at(0).isPrint()) {
    chord.keys.push_back(e.text().toLower());
  }
  return chord;
}

namespace {

// Modifiers must be equal, not merely included, so an extra Alt defeats the match. The key
// equivalent "S" with command gains Shift here and matches Ctrl+Shift+S, whose candidate is "s".
// An empty key equivalent matches nothing.
bool keyMatchesChord(const QString& key, int modifiers, const VXMPressedChord& chord) {
  if (key.isEmpty()) return false;
  int mods = modifiers & VXMKeyMod::chordMask;
  if (key.size() == 1 && key.at(0).isUpper()) mods |= VXMKeyMod::shift;
  if (mods != chord.modifiers) return false;
  const QString lower = key.toLower();
  for (const QString& k : chord.keys)
    if (k == lower) return true;
  return false;
}

}  // namespace

bool vxmItemMatchesChord(const QAction* item, const VXMPressedChord& chord) {
  return keyMatchesChord(vxmKeyEquivalent(item), vxmKeyModifiers(item), chord) ||
         keyMatchesChord(vxmSecondKeyEquivalent(item), vxmSecondKeyModifiers(item), chord);
}

bool vxmDesktopTakesChord(const QString& key, int modifiers) {
  if (key.size() != 1) return false;
  namespace M = VXMKeyMod;
  const int mods = modifiers & M::chordMask;
  if (mods & M::control) return true;  // Super
  const char16_t c = key.at(0).toLower().unicode();
  const bool arrow = c == VXMFnKey::upArrow || c == VXMFnKey::downArrow || c == VXMFnKey::leftArrow ||
                     c == VXMFnKey::rightArrow;
  const bool function = c >= VXMFnKey::f1 && c < VXMFnKey::f1 + 12;
  const bool ctrl = mods & M::command, alt = mods & M::option;
  // Shift is not looked at in this branch, so Ctrl+Alt+Shift+T counts like Ctrl+Alt+T. The Ctrl
  // branch below does exclude it: Ctrl+F4 is taken, Ctrl+Shift+F4 is not.
  if (ctrl && alt)
    return arrow || function || c == '\t' || c == 0x1B || c == 0x08 || c == 0x7F || c == VXMFnKey::deleteForward ||
           c == 't' || c == 'l' || c == 'd';
  if (alt && !ctrl) return c == '\t' || function;
  if (ctrl && !alt && !(mods & M::shift)) return function;
  return false;
}

QAction* vxmFindChordItem(const QWidget* menu, const VXMPressedChord& chord,
                          const std::function<bool(QAction*)>& accept) {
  if (!menu || chord.keys.empty()) return nullptr;
  for (QAction* item : menu->actions()) {
    if (item->isSeparator()) continue;
    // The accept test comes last, so a costly check such as validation runs just for visible items
    // that match. A refused item does not end the search; its submenu and the later items are
    // still tried.
    if (item->isVisible() && vxmItemMatchesChord(item, chord) && (!accept || accept(item))) return item;
    if (QMenu* sub = item->menu())
      if (QAction* found = vxmFindChordItem(sub, chord, accept)) return found;
  }
  return nullptr;
}

// Hands out a reference so that the function can be assigned through it. It is empty until then,
// which routeKeyEquivalent checks before calling it.
std::function<QWidget*()>& VXMMenuChordRouter::mainMenu() {
  static std::function<QWidget*()> provider;
  return provider;
}

namespace {

// Hidden items are gathered too, and a name may appear twice; the list serves only as a set of
// permitted names.
void collect_palette_actions(const QWidget* menu, std::vector<QString>& out) {
  for (QAction* item : menu->actions()) {
    if (vxmIsPaletteToggle(item) && !vxmItemActionName(item).isEmpty()) out.push_back(vxmItemActionName(item));
    if (QMenu* sub = item->menu()) collect_palette_actions(sub, out);
  }
}

}  // namespace

std::optional<QString> VXMMenuChordRouter::routeKeyEquivalent(const QKeyEvent& event) {
  QWidget* menu = mainMenu() ? mainMenu()() : nullptr;
  if (!menu) return std::nullopt;
  const VXMPressedChord chord = vxmPressedChord(event);
  if (chord.keys.empty() || !(chord.modifiers & VXMKeyMod::command)) return std::nullopt;
  // The palette items' actions, gathered anew on every chord.
  std::vector<QString> actions;
  collect_palette_actions(menu, actions);
  if (actions.empty()) return std::nullopt;
  // Acceptance goes by action name, not by the palette tag, so an untagged item that shares a
  // palette item's action also qualifies.
  QAction* item = vxmFindChordItem(menu, chord, [&actions](QAction* a) {
    return std::find(actions.begin(), actions.end(), vxmItemActionName(a)) != actions.end();
  });
  if (!item || vxmItemAction(item).empty()) return std::nullopt;
  if (!vxmSendItemAction(item)) return std::nullopt;
  // The title is read after the action has run, so a title changed by the action is returned in
  // its new form.
  return vxmPlainTitle(item->text());
}

bool vxmIsPlainTypingKey(const QKeyEvent& e) {
  if (e.modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) return false;
  const QString text = e.text();
  // Counting code points makes a surrogate pair one character, but the upper bound then rejects
  // it: U+1F600 lies above U+F700. "a" (0x61) passes, Return (0x0D) does not.
  const auto scalars = text.toUcs4();
  if (scalars.size() != 1) return false;
  const char32_t v = scalars.front();
  return v >= 0x20 && v < 0xF700 && v != 0x7F;
}

// A null widget gives false, because qobject_cast passes null through.
bool vxmIsEditableText(const QWidget* w) {
  if (auto* f = qobject_cast<const QLineEdit*>(w)) return !f->isReadOnly();
  if (auto* t = qobject_cast<const QTextEdit*>(w)) return !t->isReadOnly();
  if (auto* p = qobject_cast<const QPlainTextEdit*>(w)) return !p->isReadOnly();
  if (auto* s = qobject_cast<const QAbstractSpinBox*>(w)) return !s->isReadOnly();
  return false;
}

namespace {
bool& typing_monitor_installed() {
  static bool installed = false;
  return installed;
}
}  // namespace

void VXMTypingKeyMonitor::install() {
  // Without an application the flag stays false, so a later call can still install the filter.
  if (typing_monitor_installed() || !QCoreApplication::instance()) return;
  typing_monitor_installed() = true;
  qApp->installEventFilter(new VXMTypingKeyMonitor);  // never removed
}

bool VXMTypingKeyMonitor::installed() { return typing_monitor_installed(); }

bool VXMTypingKeyMonitor::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::ShortcutOverride || !watched->isWidgetType()) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  if (!vxmIsPlainTypingKey(*key) || !vxmIsEditableText(static_cast<QWidget*>(watched))) return false;
  // The key types into the field; no chord takes it.
  key->accept();
  // An accepted ShortcutOverride makes Qt deliver the key as an ordinary key press instead of
  // trying shortcuts. Returning true also ends the filtering of this event here.
  return true;
}

bool VXMMenuChordDispatch::filter(QWidget* menuRoot, QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  // If the remembered item was destroyed in the meantime, the QPointer reads null and the key
  // press passes through untouched.
  if (type == QEvent::KeyPress && pending_) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->keyCombination().toCombined() != pendingKey_) {
      pending_ = nullptr;
      return false;
    }
    QPointer<QAction> item = pending_;
    // Cleared before sending, because an action may run its own event loop, and a key press
    // arriving there must not send the item again. The key press is consumed even when the send
    // fails; only the count differs.
    pending_ = nullptr;
    if (item && vxmSendItemAction(item)) ++sent;
    return true;
  }
  // The copy sent below comes back through this application filter; resending_ lets it pass
  // instead of starting another search.
  if (type != QEvent::ShortcutOverride || resending_ || !watched->isWidgetType() || !menuRoot) return false;
  if (qobject_cast<QMenu*>(watched) || QApplication::activeModalWidget()) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  const VXMPressedChord chord = vxmPressedChord(*key);
  if (chord.keys.empty()) return false;
  QAction* item = vxmFindChordItem(menuRoot, chord, [](QAction* a) { return vxmValidateItem(a); });
  if (!item) return false;
  // The focused widget comes first: it claims the key in its own ShortcutOverride.
  QKeyEvent copy(QEvent::ShortcutOverride, key->key(), key->modifiers(), key->nativeScanCode(),
                 key->nativeVirtualKey(), key->nativeModifiers(), key->text(), key->isAutoRepeat(),
                 quint16(key->count()), key->device());
  // A new event starts out accepted, so it is ignored first; accepted afterwards then means that
  // somebody claimed it. The copy also passes the typing monitor, if installed, which can claim it
  // for a text field.
  copy.ignore();
  resending_ = true;
  QCoreApplication::sendEvent(watched, &copy);
  resending_ = false;
  // Accepted in both outcomes, to keep Qt's own shortcut lookup out. For an unclaimed Ctrl+S the
  // item is kept in pending_, and the Ctrl+S key press that follows sends it.
  key->accept();
  if (copy.isAccepted()) return true;
  pending_ = item;
  pendingKey_ = key->keyCombination().toCombined();
  return true;
}
