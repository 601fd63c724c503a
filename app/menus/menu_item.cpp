/*
 * Keeps everything an item needs on the QAction itself: the action name as object name, the key
 * equivalents and the target as dynamic properties. vxmMakeItem sets these up and connects the
 * trigger to vxmSendItemAction, which reads them back and hands the action to the responder chain.
 * Key equivalents become Qt sequences only for display, and both setters rebuild the whole
 * displayed list from the stored properties. The remaining helpers insert, find, title and
 * validate items.
 */
#include "app/menus/menu_item.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QWidget>

#include "app/menus/responder.h"

namespace {

// A property that was never set reads back as an empty string, 0 or a null pointer, so the getters
// need no separate "not set" case.
constexpr const char* kKey = "vxm_key";
constexpr const char* kMods = "vxm_mods";
constexpr const char* kKey2 = "vxm_key2";
constexpr const char* kMods2 = "vxm_mods2";
constexpr const char* kTarget = "vxm_target";

struct FnKey {
  char16_t ch;
  int key;
};
// F1 to F35 are left out because their characters and Qt keys both run in sequence and are
// computed instead.
constexpr FnKey kFnKeys[] = {
    {VXMFnKey::upArrow, Qt::Key_Up},       {VXMFnKey::downArrow, Qt::Key_Down},
    {VXMFnKey::leftArrow, Qt::Key_Left},   {VXMFnKey::rightArrow, Qt::Key_Right},
    {VXMFnKey::home, Qt::Key_Home},        {VXMFnKey::end, Qt::Key_End},
    {VXMFnKey::pageUp, Qt::Key_PageUp},    {VXMFnKey::pageDown, Qt::Key_PageDown},
    {VXMFnKey::deleteForward, Qt::Key_Delete},
};

}  // namespace

int vxmQtKeyOfFunctionChar(char16_t c) {
  for (const FnKey& f : kFnKeys)
    if (f.ch == c) return f.key;
  // The upper bound is exclusive: 0xF704 + 35 is 0xF727, so 0xF726 is F35, and 0xF708 gives F1 +
  // 4, which is F5.
  if (c >= VXMFnKey::f1 && c < VXMFnKey::f1 + 35) return Qt::Key_F1 + (c - VXMFnKey::f1);
  return 0;
}

char16_t vxmFunctionCharOfQtKey(int key) {
  for (const FnKey& f : kFnKeys)
    if (f.key == key) return f.ch;
  if (key >= Qt::Key_F1 && key <= Qt::Key_F35) return char16_t(VXMFnKey::f1 + (key - Qt::Key_F1));
  return 0;
}

std::string vxmItemAction(const QAction* item) { return item ? item->objectName().toStdString() : std::string(); }
QString vxmItemActionName(const QAction* item) { return item ? item->objectName() : QString(); }

QString vxmKeyEquivalent(const QAction* item) { return item ? item->property(kKey).toString() : QString(); }
int vxmKeyModifiers(const QAction* item) { return item ? item->property(kMods).toInt() : 0; }

// "z" with command and shift and "Z" with command alone both show Ctrl+Shift+Z. An empty key, or
// one longer than a single character, gives an empty sequence.
QKeySequence vxmKeySequence(const QString& key, int modifiers) {
  if (key.size() != 1) return {};
  const char16_t c = key.at(0).unicode();
  // Function-key characters go first; 0 means the character is not one, and the ASCII ranges below
  // decide.
  int qtKey = vxmQtKeyOfFunctionChar(c);
  int mods = modifiers;
  if (!qtKey) {
    if (c >= 'a' && c <= 'z') {
      qtKey = Qt::Key_A + (c - 'a');
    } else if (c >= 'A' && c <= 'Z') {
      qtKey = Qt::Key_A + (c - 'A');
      mods |= VXMKeyMod::shift;  // an upper-case key equivalent needs Shift
    } else if (c >= 0x20 && c < 0x7F) {
      qtKey = c;  // Qt's keys for printable ASCII are the characters themselves
    } else {
      return {};
    }
  }
  Qt::KeyboardModifiers m;
  if (mods & VXMKeyMod::shift) m |= Qt::ShiftModifier;
  if (mods & VXMKeyMod::control) m |= Qt::MetaModifier;
  if (mods & VXMKeyMod::option) m |= Qt::AltModifier;
  if (mods & VXMKeyMod::command) m |= Qt::ControlModifier;
  return QKeySequence(QKeyCombination(m, Qt::Key(qtKey)));
}

void vxmSetKeyEquivalent(QAction* item, const QString& key, int modifiers) {
  if (!item) return;
  item->setProperty(kKey, key);
  item->setProperty(kMods, modifiers);
  // Shown only: a shortcut bound to the item's own widgets never fires (the
  // main menu dispatches chords in menu order itself).
  item->setShortcutContext(Qt::WidgetShortcut);
  QList<QKeySequence> shown;
  if (!key.isEmpty()) shown << vxmKeySequence(key, modifiers);
  // setShortcuts replaces the whole list, so the second key equivalent has to be added again here
  // or it would vanish from the item.
  if (const QString second = item->property(kKey2).toString(); !second.isEmpty())
    shown << vxmKeySequence(second, item->property(kMods2).toInt());
  item->setShortcuts(shown);
}

QString vxmSecondKeyEquivalent(const QAction* item) { return item ? item->property(kKey2).toString() : QString(); }
int vxmSecondKeyModifiers(const QAction* item) { return item ? item->property(kMods2).toInt() : 0; }

void vxmSetSecondKeyEquivalent(QAction* item, const QString& key, int modifiers) {
  if (!item) return;
  item->setProperty(kKey2, key);
  item->setProperty(kMods2, modifiers);
  // Listed after the first (which the menu shows); never fired by Qt either.
  QList<QKeySequence> shown;
  const QString first = vxmKeyEquivalent(item);
  if (!first.isEmpty()) shown << vxmKeySequence(first, vxmKeyModifiers(item));
  if (!key.isEmpty()) shown << vxmKeySequence(key, modifiers);
  item->setShortcuts(shown);
}

VXMResponder* vxmItemTarget(const QAction* item) {
  return item ? static_cast<VXMResponder*>(item->property(kTarget).value<void*>()) : nullptr;
}

void vxmSetItemTarget(QAction* item, VXMResponder* target) {
  // The void pointer must be made from a VXMResponder pointer, as the getter casts back to exactly
  // that type. For a class that also derives from QObject, the two base addresses can differ.
  if (item) item->setProperty(kTarget, QVariant::fromValue(static_cast<void*>(target)));
}

bool vxmSendItemAction(QAction* item) {
  const std::string action = vxmItemAction(item);
  // A null item ends here too, since its action name reads as empty.
  if (action.empty()) return false;
  return VXMResponderChain::sendAction(action, item, vxmItemTarget(item));
}

bool vxmValidateItem(QAction* item) { return VXMResponderChain::validate(item); }

// The new item has no parent, so the caller owns it until vxmInsertItem or the caller gives it
// one.
QAction* vxmMakeItem(const QString& title, const std::string& action, const QString& key, int modifiers,
                     VXMResponder* target) {
  auto* item = new QAction(title);
  item->setObjectName(QString::fromStdString(action));
  // An item without action does nothing: it is shown disabled.
  if (action.empty()) item->setEnabled(false);
  if (!key.isEmpty()) vxmSetKeyEquivalent(item, key, modifiers);
  if (target) vxmSetItemTarget(item, target);
  // Action and target are looked up when the item is triggered, so changing either later needs no
  // new connection. With the item as context, the connection ends with it.
  QObject::connect(item, &QAction::triggered, item, [item] { vxmSendItemAction(item); });
  return item;
}

// With three items, index 1 inserts before the second, while 3, 9 or -1 append. With a null menu
// the item comes back without being inserted or given a parent.
QAction* vxmInsertItem(QWidget* menu, int index, QAction* item) {
  if (!menu || !item) return item;
  const QList<QAction*> items = menu->actions();
  if (index < 0 || index >= items.size())
    menu->addAction(item);
  else
    menu->insertAction(items.at(index), item);
  // Adding an action to a widget does not transfer ownership, so the parent is set here. An item
  // that already has a parent keeps it.
  if (!item->parent()) item->setParent(menu);
  // A submenu without a parent goes with the menu that holds it.
  if (QMenu* sub = item->menu(); sub && !sub->parentWidget()) sub->setParent(menu, sub->windowFlags());
  return item;
}

int vxmIndexOfItem(const QWidget* menu, const QAction* item) {
  // The cast only satisfies indexOf's parameter type; the item is not modified.
  return menu ? int(menu->actions().indexOf(const_cast<QAction*>(item))) : -1;
}

QString vxmPlainTitle(const QString& title) {
  QString t;
  t.reserve(title.size());
  for (qsizetype i = 0; i < title.size(); ++i) {
    // "Fill && Stroke" gives "Fill & Stroke", and a lone "&" at the very end stays because no
    // character follows it.
    if (title[i] == '&' && i + 1 < title.size()) ++i;  // "&&" keeps one "&"
    t += title[i];
  }
  return t;
}

QString vxmItemTitle(const QAction* item) {
  if (!item) return {};
  if (QMenu* sub = item->menu()) return vxmPlainTitle(sub->title());
  return vxmPlainTitle(item->text());
}

QAction* vxmMakeSeparator() {
  auto* s = new QAction();
  s->setSeparator(true);
  return s;
}

void vxmValidateOnShow(QMenu* menu) {
  // The property marks the menu as connected, so a repeated call does not validate its items twice
  // per showing.
  if (!menu || menu->property("vxm_validates").toBool()) return;
  menu->setProperty("vxm_validates", true);
  // Submenus are skipped, not descended into: their own items are validated only if this is called
  // for them as well.
  QObject::connect(menu, &QMenu::aboutToShow, menu, [menu] {
    for (QAction* a : menu->actions())
      if (!a->isSeparator() && !a->menu()) vxmValidateItem(a);
  });
}
