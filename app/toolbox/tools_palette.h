// The toolbox, body of the palette "Tools": a 67-point column of 32-point
// tool cells in two columns for the active document (the drawing's 24 tools,
// a PDF document's 19, the 19 greyed out without a document), a 56-point
// divider and the fill-and-stroke proxy of the document's selection. A cell the
// document's engine cannot run is disabled, faded and says why; a click makes
// the tool current through the document's controller; the current tool's cell
// is checked. The column is rebuilt when the active document changes.
#pragma once

#include <QPointer>
#include <QWidget>
#include <map>

#include "engines/core/tool.h"

class QGridLayout;
class QToolButton;
class SVGInfoPanelVM;
class SVGToolVM;
class VXMDocManager;

namespace vxm::palettes {
class PaletteWindowManager;
}

namespace vxm::toolbox {

// The tool and info view models the toolbox shows while no document is active.
SVGToolVM& placeholderToolVM();
SVGInfoPanelVM& placeholderInfoVM();

class VXMFillStrokeView;

class VXMToolsPaletteRoot : public QWidget {
  Q_OBJECT
 public:
  explicit VXMToolsPaletteRoot(palettes::PaletteWindowManager& manager, QWidget* parent = nullptr);

  // The fill-and-stroke proxy under the grid.
  VXMFillStrokeView* fillStroke() const { return fill_stroke_; }
  // The cell of the tool, or null when the list has none.
  QToolButton* cell(vxm_tool tool) const;
  int cellCount() const { return int(cells_.size()); }
  // Rebuilds the column for the manager's active document.
  void rebuild();

 private:
  void refreshSelection();
  void choose(vxm_tool tool);
  // The free-hand tool toggles the Brushes palette; in the active document,
  // the shape tools open the shape dialog, the transform tools the Transform
  // dialog, zoom shows the actual size and the hand fits the page.
  void doubleClicked(vxm_tool tool);

  palettes::PaletteWindowManager& manager_;
  QWidget* grid_widget_ = nullptr;
  QGridLayout* grid_ = nullptr;
  QWidget* divider_ = nullptr;
  VXMFillStrokeView* fill_stroke_ = nullptr;
  SVGInfoPanelVM* info_vm_ = nullptr;
  QPointer<SVGToolVM> tool_vm_;
  QMetaObject::Connection tool_vm_connection_;
  std::map<vxm_tool, QToolButton*> cells_;
};

// Registers the toolbox as the body of "Tools".
void registerToolboxPalette();

}  // namespace vxm::toolbox
