/*
 * Keeps a button, a popup list and a menu in step with one selection, and sends a choice from
 * either through a single commit(). Entries arrive in setFamilies(), which rebuilds the menu when
 * they differ, while the list is made anew at each opening from the entries and selection held at
 * that moment. commit() updates the button first, then tells the owner, settles the shared
 * preview, notes the recent and reports the result.
 */
#include "palettes/text/font_family_picker.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QScreen>

#include <algorithm>

#include "app/palettes/font_list_flag.h"
#include "engines/core/editor_engine.h"
#include "palettes/text/font_family_entries.h"
#include "palettes/text/font_family_list_view.h"
#include "palettes/text/font_preview.h"
#include "palettes/text/font_preview_menus.h"
#include "palettes/text/font_recents.h"
#include "palettes/common/palette_widgets.h"

namespace vxm::palettes {
namespace {

QString font_picker_qs(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// An item title shows an "&" as itself.
QString font_picker_title(const std::string& family) {
  // The escaping is for the title alone: "A&B" becomes "A&&B", since Qt reads a single & as a
  // mnemonic. Lookups compare the action's data, which holds the raw name.
  return font_picker_qs(family).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

}  // namespace

VXMFontPopUpButton::VXMFontPopUpButton(QWidget* parent) : QPushButton(parent) {}

// QPushButton would act on Space at its release; taking the key here opens the list on the press.
// Without on_arrow the arrows go on to the base class.
void VXMFontPopUpButton::keyPressEvent(QKeyEvent* event) {
  const QString text = event->text();
  if (text == QLatin1String(" ") || text == QLatin1String("\r") || event->key() == Qt::Key_Return ||
      event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
    if (on_press) on_press();
    return;
  }
  if ((event->key() == Qt::Key_Down || event->key() == Qt::Key_Up) && on_arrow) {
    on_arrow();
    return;
  }
  QPushButton::keyPressEvent(event);
}

VXMFontFamilyPicker::VXMFontFamilyPicker(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("vxm.character.family"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  button_ = new VXMFontPopUpButton(this);
  button_->setObjectName(QStringLiteral("vxm.character.family.button"));
  paletteFontPoints(button_, 12);
  button_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  row->addWidget(button_);
  // A click is a press: the list, never the menu.
  connect(button_, &QPushButton::clicked, this, [this] { openList(); });
  button_->on_press = [this] { openList(); };
  button_->on_arrow = [this] {
    if (!menu_ || !button_->isEnabled()) return;
    menu_->popup(button_->mapToGlobal(QPoint(0, button_->height())));
  };
}

VXMFontFamilyPicker::~VXMFontFamilyPicker() {
  // The view going away (its palette or window closed with the list open)
  // must not leave the flag set or a preview on the text.
  delete list_.data();
  setFontListOpen(false);
  VXMFontPreview::shared().cancel();
}

void VXMFontFamilyPicker::setBridge(std::shared_ptr<VXMEditorEngine> bridge) {
  bridge_ = bridge;
  if (bridge) VXMFontPreview::shared().hinted = bridge;
}

void VXMFontFamilyPicker::setFamilies(const std::vector<std::string>& families) {
  families_ = families;
  if (built_ != families_) buildMenu();
  showSelection();
}

void VXMFontFamilyPicker::setSelection(const std::string& family) {
  selection_ = family;
  showSelection();
}

void VXMFontFamilyPicker::buildMenu() {
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("vxm.character.family.menu"));
  for (const std::string& entry : families_) {
    if (entry == kRecentSeparatorMarker) {
      menu->addSeparator();
    } else if (entry == kRecentHeaderMarker) {
      continue;
    } else if (entry == kFamilyMixedMarker) {
      QAction* item = menu->addAction(QString());
      item->setData(font_picker_qs(kFamilyMixedMarker));
      item->setCheckable(true);
    } else {
      QAction* item = menu->addAction(font_picker_title(entry));
      item->setData(font_picker_qs(entry));
      item->setCheckable(true);
    }
  }
  decorateVariableFonts(menu);
  followFontMenu(menu, VXMFontPreview::shared());
  connect(menu, &QMenu::triggered, this, [this](QAction* item) { chooseFromMenu(item); });
  // A choice from the old menu can be what changed the entries (the family
  // joins the recents): its triggered signal is still running then, so the
  // old menu goes once control is back in the event loop, never here.
  if (QMenu* old = menu_) {
    old->hide();
    old->deleteLater();
  }
  menu_ = menu;
  built_ = families_;
}

// Leaves at most one item checked. Qt toggles a checkable item when it is triggered, so picking
// the family already checked unchecks it; shown is then null, the search by data finds the item
// again and the loop below checks it. That search takes the first item when a family has two.
void VXMFontFamilyPicker::showSelection() {
  if (!menu_) return;
  QAction* shown = nullptr;
  for (QAction* item : menu_->actions())
    if (item->isChecked()) shown = item;
  QAction* target = shown;
  if (selection_ == kFamilyMixedMarker) {
    for (QAction* item : menu_->actions())
      if (item->data().toString() == font_picker_qs(kFamilyMixedMarker)) {
        target = item;
        break;
      }
  } else if (!shown || shown->data().toString() != font_picker_qs(selection_)) {
    if (std::find(families_.begin(), families_.end(), selection_) != families_.end())
      for (QAction* item : menu_->actions())
        if (!item->isSeparator() && item->data().toString() == font_picker_qs(selection_)) {
          target = item;
          break;
        }
  }
  for (QAction* item : menu_->actions())
    if (item->isCheckable()) item->setChecked(item == target);
  // With no target, as when a rebuilt menu lacks the selected family, the button keeps its present
  // text.
  const QString title = target ? target->data().toString() : button_->text();
  button_->setText(title == font_picker_qs(kFamilyMixedMarker) ? QString() : title);
  button_->setToolTip(toolTip());
}

bool VXMFontFamilyPicker::listOpen() const { return list_ && list_->isVisible(); }

void VXMFontFamilyPicker::openList() {
  if (!button_->isEnabled() || listOpen()) return;
  setFontListOpen(true);
  // The old list is hidden by now, so its ended() has already run and deleting it does not clear
  // the flag just set.
  delete list_.data();
  list_ = new VXMFontFamilyList(families_, selection_, previewText ? previewText() : std::string(), bridge_.lock(),
                                [this](const std::string& family) { chooseFromList(family); }, button_);
  // Below the button, kept on its screen.
  QPoint at = button_->mapToGlobal(QPoint(0, button_->height() + 2));
  if (QScreen* screen = button_->screen()) {
    const QRect area = screen->availableGeometry();
    // With a screen from 0 to 1919 and a button at x = 1700, the 340 wide list moves to 1579. The
    // inner max keeps the upper bound from falling below the lower one on a screen narrower than
    // the list, where std::clamp would be undefined.
    at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - list_->width())));
    // With a bottom at 1079, a button 24 high at y = 800 puts the list at 826; 826 + 360 passes
    // the bottom, so it goes above, to 800 - 360 - 2 = 438.
    if (at.y() + list_->height() > area.bottom()) at.setY(button_->mapToGlobal(QPoint(0, 0)).y() - list_->height() - 2);
  }
  list_->move(at);
  // The list closes with the palette window hiding.
  if (QWidget* window = this->window(); window && window != watched_window_) {
    // The picker may sit in another window than at the last opening, so the filter moves along
    // with it.
    if (watched_window_) watched_window_->removeEventFilter(this);
    watched_window_ = window;
    window->installEventFilter(this);
  }
  list_->show();
}

void VXMFontFamilyPicker::closeList() {
  if (list_) list_->hide();
}

bool VXMFontFamilyPicker::eventFilter(QObject* watched, QEvent* event) {
  if (watched == watched_window_ && event->type() == QEvent::Hide) closeList();
  return QWidget::eventFilter(watched, event);
}

void VXMFontFamilyPicker::chooseFromList(const std::string& family) {
  closeList();
  if (isFamilyMarker(family)) return;
  commit(family, true);
}

void VXMFontFamilyPicker::chooseFromMenu(QAction* item) {
  if (!item) return;
  const QString represented = item->data().typeId() == QMetaType::QString ? item->data().toString() : item->text();
  if (represented.isEmpty() || isFamilyMarker(represented.toStdString())) return;
  commit(represented.toStdString(), false);
}

// The selection is stored and shown before the callbacks, so an owner that reads the picker from
// them sees the new family. A preview session that took the family makes the last argument false,
// which keeps the owner from applying it twice.
void VXMFontFamilyPicker::commit(const std::string& family, bool) {
  selection_ = family;
  showSelection();
  if (onSelection) onSelection(family);
  const bool taken = VXMFontPreview::shared().commit(family);
  VXMFontRecents::shared().note(family);
  if (onCommit) onCommit(family, !taken);
}

}  // namespace vxm::palettes
