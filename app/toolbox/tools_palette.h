// The toolbox, body of the palette "Tools": a 67-point column of 32-point
// tool cells in two columns for the active document (the drawing's 24 tools,
// a PDF document's 19, the 19 greyed out without a document). A cell the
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
class SVGToolVM;
class VXMDocManager;

namespace vxm::palettes {
class PaletteWindowManager;
}

namespace vxm::toolbox {

// The tool view model the toolbox shows while no document is active.
SVGToolVM& placeholderToolVM();

class VXMToolsPaletteRoot : public QWidget {
  Q_OBJECT
 public:
  explicit VXMToolsPaletteRoot(palettes::PaletteWindowManager& manager, QWidget* parent = nullptr);

  // The cell of the tool, or null when the list has none.
  QToolButton* cell(vxm_tool tool) const;
  int cellCount() const { return int(cells_.size()); }
  // Rebuilds the column for the manager's active document.
  void rebuild();

 private:
  void refreshSelection();
  void choose(vxm_tool tool);
  // The shape tools' shape dialog and the transform tools' Transform dialog
  // in the active document.
  void doubleClicked(vxm_tool tool);

  palettes::PaletteWindowManager& manager_;
  QWidget* grid_widget_ = nullptr;
  QGridLayout* grid_ = nullptr;
  QPointer<SVGToolVM> tool_vm_;
  QMetaObject::Connection tool_vm_connection_;
  std::map<vxm_tool, QToolButton*> cells_;
};

// Registers the toolbox as the body of "Tools".
void registerToolboxPalette();

}  // namespace vxm::toolbox
