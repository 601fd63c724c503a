/*
 * Builds the toolbox window: a two-column grid of tool cells, a divider and the fill and stroke
 * view. Everything follows the active document, and rebuild() runs again when that document
 * changes or its tool model announces a general change. Other model changes only move the check
 * mark, through refreshSelection(). Plain cells send their clicks and double-clicks to the root,
 * while slot cells handle their own. Without a document, placeholder models stand in, so the cells
 * and the view always have a model to refer to.
 */
#include "app/toolbox/tools_palette.h"

#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>
#include <optional>

#include "app/controller/doc_manager.h"
#include "app/palettes/palette_window_manager.h"
#include "app/stores/brushes/brushes_store.h"
#include "app/toolbox/brush_size_slot.h"
#include "app/toolbox/eyedropper_slot.h"
#include "app/toolbox/fill_stroke_view.h"
#include "app/toolbox/text_pencil_slot.h"
#include "app/toolbox/tool_slots.h"
#include "app/toolbox/toolbox_lists.h"
#include "app/window/panel_view_models.h"
#include "app/window/tool_catalogue.h"
#include "engines/core/editor_engine.h"
#include "engines/core/text_edit_state.h"

namespace vxm::toolbox {
namespace {

constexpr int kCell = 32;

// The document's engine: its PDF engine, else its drawing engine.
std::shared_ptr<VXMEditorEngine> documentEngine(VXMDocManager& doc) { return doc.activeEngine(); }

// A tool cell: a 32-point square, the accent colour at 0.25 behind the current
// tool, the tool's glyph in the middle.
class ToolCell : public QToolButton {
 public:
  ToolCell(vxm_tool tool, QWidget* parent) : QToolButton(parent), tool_(tool) {
    setCheckable(true);
    setAutoRaise(true);
    setFixedSize(kCell, kCell);
    setObjectName(QStringLiteral("vxm.tool.") + QString::fromUtf8(vxm_tool_raw_value(tool).data(),
                                                                    int(vxm_tool_raw_value(tool).size())));
    // A string view need not end in a null character, so its length is passed along with the data.
    const std::string_view name = vxm_tool_display_name(tool);
    setAccessibleName(QString::fromUtf8(name.data(), int(name.size())));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    paintToolCell(p, rect(), palette(), tool_, isChecked());
  }
  void mouseDoubleClickEvent(QMouseEvent* event) override {
    QToolButton::mouseDoubleClickEvent(event);
    if (onDoubleClick) onDoubleClick();
  }

 public:
  std::function<void()> onDoubleClick;

 private:
  vxm_tool tool_;
};

}  // namespace

// The model is created on first use and never deleted, so widgets may still refer to it while the
// program shuts down.
SVGToolVM& placeholderToolVM() {
  static SVGToolVM* vm = [] {
    auto* made = new SVGToolVM;
    made->setCurrentTool(vxm_tool::tool_selection);
    return made;
  }();
  return *vm;
}

SVGInfoPanelVM& placeholderInfoVM() {
  static SVGInfoPanelVM* vm = new SVGInfoPanelVM;
  return *vm;
}

VXMToolsPaletteRoot::VXMToolsPaletteRoot(palettes::PaletteWindowManager& manager, QWidget* parent)
    : QWidget(parent), manager_(manager) {
  setObjectName(QStringLiteral("vxm.toolbox"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  grid_widget_ = new QWidget(this);
  // Two 32-point cells, the 1-point gap and a 1-point margin on either side make 67.
  grid_widget_->setFixedWidth(2 * kCell + 1 + 2);
  grid_ = new QGridLayout(grid_widget_);
  grid_->setContentsMargins(1, 1, 1, 1);
  grid_->setSpacing(1);
  column->addWidget(grid_widget_, 0, Qt::AlignHCenter);
  auto* divider = new QFrame(this);
  divider->setFrameShape(QFrame::HLine);
  divider->setFrameShadow(QFrame::Plain);
  divider->setFixedSize(56, 1);
  divider->setObjectName(QStringLiteral("vxm.toolbox.divider"));
  divider_ = divider;
  column->addWidget(divider_, 0, Qt::AlignHCenter);
  connect(&manager_, &palettes::PaletteWindowManager::activeDocChanged, this, &VXMToolsPaletteRoot::rebuild);
  rebuild();
}

QToolButton* VXMToolsPaletteRoot::cell(vxm_tool tool) const {
  auto it = cells_.find(tool);
  return it == cells_.end() ? nullptr : it->second;
}

void VXMToolsPaletteRoot::rebuild() {
  // Deleting a button also removes it from its parent and from the grid layout, so the cells can
  // be laid out again from index 0.
  for (auto& [tool, button] : cells_) delete button;
  cells_.clear();
  std::shared_ptr<VXMDocManager> doc = manager_.active_doc();
  std::shared_ptr<VXMEditorEngine> engine = doc ? documentEngine(*doc) : nullptr;
  SVGToolVM* vm = doc ? &doc->panelState().svg_tool_sui_vm : &placeholderToolVM();
  // The connection is replaced only when the model differs. A rebuild triggered by the same model
  // keeps it, so signals are not delivered twice.
  if (vm != tool_vm_) {
    disconnect(tool_vm_connection_);
    tool_vm_ = vm;
    tool_vm_connection_ = connect(vm, &SVGToolVM::changed, this, [this](const QString& property) {
      // This property name marks a change of unknown extent, so the cells are built anew; any
      // other property needs only the check marks updated.
      if (property == QLatin1String("objectWillChange"))
        rebuild();
      else
        refreshSelection();
    });
  }
  SVGInfoPanelVM* info = doc ? &doc->panelState().svg_info_panel_sui_vm : &placeholderInfoVM();
  // The view is bound to its model at construction, so a different model needs a new view, while a
  // rebuild for the same document keeps the existing one. On the first run there is no view yet
  // and the delete does nothing.
  if (info != info_vm_ || !fill_stroke_) {
    delete fill_stroke_;
    info_vm_ = info;
    fill_stroke_ = new VXMFillStrokeView(*info, VXMTextEditState::shared(), this);
    static_cast<QVBoxLayout*>(layout())->addWidget(fill_stroke_, 0, Qt::AlignHCenter);
  }
  const ToolboxList list = toolboxList(doc != nullptr, engine.get());
  const QString unavailable = QString::fromStdString(unavailableTooltip(doc != nullptr));
  int index = 0;
  for (vxm_tool tool : list.tools) {
    std::optional<ToolSlotKind> slot;
    // An overriding list gets plain cells throughout, so tool_text becomes a slot in a drawing but
    // a simple button in the PDF list.
    if (!list.override) {
      if (tool == vxm_tool::tool_path) slot = ToolSlotKind::pen;
      if (tool == vxm_tool::tool_rect) slot = ToolSlotKind::rect;
      if (tool == vxm_tool::tool_text) slot = ToolSlotKind::text;
    }
    const bool brush = !list.override && (tool == vxm_tool::tool_spray || tool == vxm_tool::tool_eraser);
    const bool eyedropper = !list.override && tool == vxm_tool::tool_eyedropper;
    const bool pencil = !list.override && tool == vxm_tool::tool_text_pencil;
    QToolButton* button = nullptr;
    if (slot)
      button = new VXMToolSlot(*slot, *vm, manager_, kCell, grid_widget_);
    else if (eyedropper)
      button = new VXMEyedropperToolSlot(*vm, manager_, kCell, grid_widget_);
    else if (pencil)
      button = new VXMTextPencilToolSlot(*vm, manager_, kCell, grid_widget_);
    else if (brush)
      button = new VXMBrushSizeToolSlot(tool, *vm, manager_, kCell, grid_widget_);
    else
      button = new ToolCell(tool, grid_widget_);
    const bool available = toolAvailable(doc != nullptr, engine.get(), tool);
    button->setEnabled(available);
    // Cells of the special kinds keep the tooltip they set themselves, unless the tool is
    // unavailable. Only plain cells are faded here when disabled.
    if (slot || brush || eyedropper || pencil) {
      if (!available) button->setToolTip(unavailable);
    } else if (available) {
      QString tip = button->accessibleName();
      if (tool == vxm_tool::tool_fhpath) tip += QStringLiteral(" (double-click to show/hide the Brushes palette)");
      button->setToolTip(tip);
    } else {
      button->setToolTip(unavailable);
      auto* fade = new QGraphicsOpacityEffect(button);
      fade->setOpacity(0.35);
      button->setGraphicsEffect(fade);
    }
    // The special cells act on their own clicks, so connecting them here too would choose a tool
    // twice.
    if (!slot && !brush && !eyedropper && !pencil) connect(button, &QToolButton::clicked, this, [this, tool] { choose(tool); });
    if (auto* plain = dynamic_cast<ToolCell*>(button)) plain->onDoubleClick = [this, tool] { doubleClicked(tool); };
    // Cells fill the grid row by row: index 5, the eraser in the drawing list, lands in row 2,
    // right column.
    grid_->addWidget(button, index / 2, index % 2);
    // The map holds one button per tool and rebuild() deletes only what it finds here, so a list
    // must not name a tool twice.
    cells_[tool] = button;
    ++index;
  }
  grid_widget_->setEnabled(doc != nullptr);
  fill_stroke_->setEnabled(doc != nullptr);
  // New plain cells start unchecked, so the current tool is marked once all of them exist.
  refreshSelection();
}

void VXMToolsPaletteRoot::refreshSelection() {
  const vxm_tool current = tool_vm_ ? tool_vm_->currentTool() : vxm_tool::tool_selection;
  for (auto& [tool, button] : cells_) {
    // A slot follows the tool itself.
    if (qobject_cast<VXMToolSlot*>(button) || qobject_cast<VXMBrushSizeToolSlot*>(button) ||
        qobject_cast<VXMEyedropperToolSlot*>(button) || qobject_cast<VXMTextPencilToolSlot*>(button))
      continue;
    // Setting every plain cell, not just the current one, also undoes the toggle Qt applies when a
    // checkable button is clicked.
    const bool selected = tool == current;
    button->setChecked(selected);
    button->setAccessibleDescription(selected ? QStringLiteral("selected") : QString());
  }
}

void VXMToolsPaletteRoot::choose(vxm_tool tool) {
  chooseCellTool(tool_vm_, manager_, tool);
  refreshSelection();  // a refused tool leaves the current one checked
}

void VXMToolsPaletteRoot::doubleClicked(vxm_tool tool) {
  // The Brushes palette belongs to the manager, not to a document, so this case comes before the
  // check for an active document.
  if (tool == vxm_tool::tool_fhpath) {
    ::VXMBrushesStore& brushes = manager_.brushesStore();
    if (brushes.panelVisible())
      brushes.hidePanel();
    else
      brushes.showPanel();
    return;
  }
  std::shared_ptr<VXMDocManager> doc = manager_.active_doc();
  if (!doc) return;
  switch (tool) {
    case vxm_tool::tool_zoom:
      return doc->x_actual_size();
    case vxm_tool::tool_hand:
      return doc->x_zoom_fit();
    case vxm_tool::tool_ellipse:
    case vxm_tool::tool_rounded_rect:
    case vxm_tool::tool_polygon:
    case vxm_tool::tool_star:
      // The dialog is selected by the tool's raw identifier. The rectangle is absent from these
      // cases because its slot opens the dialog from its own double-click handler.
      return doc->openShapeDialog(std::string(vxm_tool_raw_value(tool)));
    case vxm_tool::tool_rotate:
      return doc->openTransformDialog("rotate");
    case vxm_tool::tool_scale:
      return doc->openTransformDialog("scale");
    case vxm_tool::tool_reflect:
      return doc->openTransformDialog("reflect");
    case vxm_tool::tool_shear:
      return doc->openTransformDialog("shear");
    default:
      return;
  }
}

// Registers a factory rather than a widget, so the root is built only when the factory is called.
// It is created without a parent, which leaves its ownership to the caller.
void registerToolboxPalette() {
  palettes::PaletteWindowManager::registerBody(
      "Tools", [](palettes::PaletteWindowManager& manager) -> QWidget* { return new VXMToolsPaletteRoot(manager); });
}

}  // namespace vxm::toolbox
