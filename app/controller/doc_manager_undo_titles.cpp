// The Undo and Redo titles of the Edit menu: the undo position's debounced
// refresh of the engine's labels, kept per document and shown while this is
// the document the menus follow.
#include <QAction>
#include <QMenu>
#include <QWidget>

#include "app/controller/doc_manager.h"
#include "app/controller/palette_manager.h"
#include "engines/core/editor_engine.h"
#include "platform/core/main_queue.h"

namespace {

using Weak = std::weak_ptr<VXMDocManager>;

// The item's title without the mnemonic marks ("&Edit" is "Edit").
QString undo_titles_plain_title(const QAction* action) {
  QString t = action->text();
  t.remove(QLatin1Char('&'));
  return t;
}

}  // namespace

// ===== Undo and Redo titles ========================================================================

std::function<QWidget*()>& VXMDocManager::mainMenuProvider() {
  static std::function<QWidget*()> provider;
  return provider;
}

void VXMDocManager::setUndoStackPointer(int64_t cursor) {
  noteUndoStackPointer(cursor);
  updateRulerOriginFromModel();
  if (panelState().svg_bottom_panel_sui_vm.svg_undo_stack() != cursor)
    panelState().svg_bottom_panel_sui_vm.set_svg_undo_stack(cursor);
  if (menuState().refresh_undo_titles_task) menuState().refresh_undo_titles_task->cancel();
  const Weak weak = weakSelf();
  menuState().refresh_undo_titles_task = platform::MainQueue::shared().post_after(0.2, [weak](bool cancelled) {
    if (std::shared_ptr<VXMDocManager> self = weak.lock()) self->refreshUndoTitlesDebounced(cancelled);
  });
}

void VXMDocManager::refreshUndoTitlesDebounced(bool cancelled) {
  if (cancelled) return;
  refreshUndoRedoTitles();
}

void VXMDocManager::refreshUndoRedoTitles() {
  const Weak weak = weakSelf();
  platform::MainQueue::shared().post([weak] {
    std::shared_ptr<VXMDocManager> self = weak.lock();
    if (!self) return;
    std::shared_ptr<VXMEditorEngine> engine = self->activeEngine();
    if (!engine) return;
    engine->js_get_undo_names_a([weak](VXMResult<VXMUndoNames> r) {
      std::shared_ptr<VXMDocManager> self = weak.lock();
      if (!self || !r.ok()) return;
      self->applyUndoRedoMenuTitles(r.value().undo, r.value().redo);
    });
  });
}

void VXMDocManager::applyUndoRedoMenuTitles(const std::string& undo, const std::string& redo) {
  if (!platform::MainQueue::is_main_thread()) return;
  menuState().undo_menu_label = undo;
  menuState().redo_menu_label = redo;
  // Another window's document leaves the menu to its own labels.
  const std::shared_ptr<VXMDocManager> followed = VXMPaletteManager::shared().active_doc();
  if (!followed || followed.get() == this) titleUndoRedoItems();
}

QString VXMDocManager::undoRedoMenuTitle(bool redo) const {
  const std::string& label = redo ? menuState().redo_menu_label : menuState().undo_menu_label;
  const QString verb = redo ? QStringLiteral("Redo") : QStringLiteral("Undo");
  return label.empty() ? verb : verb + QLatin1Char(' ') + QString::fromStdString(label);
}

void VXMDocManager::titleUndoRedoItems() {
  QWidget* menu = mainMenuProvider() ? mainMenuProvider()() : nullptr;
  if (!menu) return;
  QMenu* edit = nullptr;
  for (QAction* item : menu->actions()) {
    if (undo_titles_plain_title(item) == QLatin1String("Edit")) {
      edit = item->menu();
      break;
    }
  }
  if (!edit) return;
  // The first item of each action is the menu's; another one keeps its title.
  bool undoTitled = false, redoTitled = false;
  for (QAction* item : edit->actions()) {
    if (!undoTitled && item->objectName() == QLatin1String("undo:")) {
      item->setText(undoRedoMenuTitle(false));
      undoTitled = true;
    } else if (!redoTitled && item->objectName() == QLatin1String("redo:")) {
      item->setText(undoRedoMenuTitle(true));
      redoTitled = true;
    }
  }
}
