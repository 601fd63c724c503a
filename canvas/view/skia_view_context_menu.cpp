// The canvas's own context menu ("Canvas"): edit commands carrying a command
// id. The canvas carries out some itself (the native ones) and keeps the
// others disabled; each item is enabled through validateMenuItem, and one that
// sends a menu action (group, arrange) as the menus validate that action. The
// page-organising, page-object and PDF annotation menus come before it.
#include <QAction>
#include <QContextMenuEvent>
#include <QKeySequence>
#include <QMenu>
#include <set>

#include "canvas/core/transform_text.h"
#include "canvas/view/skia_view.h"
#include "scene/core/scene.h"
#include "scene/geometry/transform.h"

namespace {

QAction* context_menu_item(QMenu* menu, const char* title, const char* command) {
  QAction* a = menu->addAction(QString::fromUtf8(title));
  a->setObjectName(QStringLiteral("ctxCommand:"));
  a->setData(QString::fromUtf8(command));
  return a;
}

}  // namespace

bool VXMSkiaView::ctxCommandIsNative(const std::string& c) {
  return c == "cut" || c == "copy" || c == "paste" || c == "delete" || c == "fit_rect" || c == "reset_transform" ||
         !ctxCommandMenuAction(c).empty();
}

std::string VXMSkiaView::ctxCommandMenuAction(const std::string& c) {
  if (c == "group") return "x_group";
  if (c == "ungroup") return "x_ungroup";
  if (c == "move_top") return "x_bring_to_front";
  if (c == "move_up") return "x_bring_forward";
  if (c == "move_down") return "x_send_backward";
  if (c == "move_bottom") return "x_send_to_back";
  return {};
}

void VXMSkiaView::ctxCommand(QAction* item) {
  if (!item || item->data().typeId() != QMetaType::QString) return;
  const std::string c = item->data().toString().toStdString();
  if (!ctxCommandIsNative(c)) return;
  if (const std::string action = ctxCommandMenuAction(c); !action.empty()) {
    if (sendAction) sendAction(action);
  } else if (c == "fit_rect") {
    fitAreaTextToContent();
  } else if (onEditorAction) {
    onEditorAction(c);  // cut, copy, paste, delete, reset_transform
  }
}

bool VXMSkiaView::selectionHasOwnTransform() const {
  if (!sceneMode_ || !scene_ || selection_.empty()) return false;
  const svgscene::Node& root = scene_->root();
  std::set<uint64_t> seen;
  auto transformed = [&](uint64_t nid) {
    if (!nid || !seen.insert(nid).second) return false;
    const svgscene::Node* n = scene_->find(nid);
    if (!n) return false;
    const std::string t = n->attr("transform");
    return !t.empty() && !svgscene::parse_transform(t).is_identity();
  };
  for (uint64_t nid : selection_) {
    if (transformed(nid)) return true;
    if (const svgscene::Node* n = scene_->find(nid))
      if (transformed(vxm_area_partner(root, *n))) return true;
  }
  return false;
}

bool VXMSkiaView::selectionHasGroup() const {
  if (!scene_) return false;
  for (uint64_t nid : selection_)
    if (const svgscene::Node* n = scene_->find(nid); n && (n->name == "g" || n->name == "a")) return true;
  return false;
}

QMenu* VXMSkiaView::buildCanvasContextMenu() {
  delete popups_.canvasMenu_;
  popups_.canvasMenu_ = new QMenu(QStringLiteral("Canvas"), this);
  QMenu* m = popups_.canvasMenu_;
  for (const auto& [title, command] : {std::pair{"Cut", "cut"}, {"Copy", "copy"}, {"Paste", "paste"}, {"Delete", "delete"}})
    context_menu_item(m, title, command);
  m->addSeparator();
  context_menu_item(m, "Group", "group");
  context_menu_item(m, "Ungroup", "ungroup");
  m->addSeparator();
  context_menu_item(m, "Bring to Front", "move_top");
  context_menu_item(m, "Bring Forward", "move_up");
  context_menu_item(m, "Send Backward", "move_down");
  context_menu_item(m, "Send to Back", "move_bottom");
  m->addSeparator();
  QMenu* transparency = m->addMenu(QStringLiteral("Transparency"));
  for (int percent : {100, 90, 75, 50, 30, 25, 10, 0})
    context_menu_item(transparency, (std::to_string(percent) + "%").c_str(), "opacity");
  m->addSeparator();
  context_menu_item(m, "Reset Pivot", "reset_pivot");
  context_menu_item(m, "Reset Transformation", "reset_transform");
  QAction* fit = context_menu_item(m, "Fit Frame to Text", "fit_rect");
  fit->setShortcut(QKeySequence(Qt::ControlModifier | Qt::AltModifier | Qt::Key_C));
  fit->setShortcutVisibleInContextMenu(true);
  fit->setShortcutContext(Qt::WidgetShortcut);  // shown only: the menus own the chord
  // Enabled as the menu validation says; carried out through ctxCommand.
  std::function<void(QMenu*)> validate = [&](QMenu* menu) {
    for (QAction* a : menu->actions()) {
      if (a->menu()) {
        validate(a->menu());
        a->setEnabled(false);  // the transparency items are never carried out here
      } else if (!a->isSeparator()) {
        a->setEnabled(validateMenuItem(a));
        connect(a, &QAction::triggered, this, [this, a] { ctxCommand(a); });
      }
    }
  };
  validate(m);
  return m;
}
