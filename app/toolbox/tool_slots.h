// The toolbox's grouped cells: the pen, rectangle and text slots. A slot's
// face shows the member used last; a click makes the first member the
// document accepts current (the remembered one first); a long press (0.35 s,
// under 10 points of movement) opens a flyout of all members on the cell's
// trailing edge, greying those the document refuses. In the text slot the
// press may continue into the flyout: releasing over a member chooses it.
// Choosing stores the member's raw identifier under the slot's key.
#pragma once

#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <string_view>

#include "app/toolbox/tool_slot_rules.h"

class QPainter;
class QPalette;
class QRect;
class QVBoxLayout;
class SVGToolVM;

namespace vxm::palettes {
class PaletteWindowManager;
}

namespace vxm::toolbox {

// Every toolbox cell's face: a rounded rectangle of radius 4 filled with the
// accent colour at 0.25 while the cell's tool is current, and the tool's glyph
// in a 16-point frame in the middle: the drawn highlighter and rectangle frame
// (tool_glyphs.h) in the primary colour; for the drawing tools (the first 31
// of the catalogue but the rectangle frame, paragraph text and text pencil) a
// picture in its own colours through the dark-window inversion; for the rest
// a template tinted with the primary colour. The pictures are the icon
// lookup's (app/icons/icon_lookup.h).
void paintToolCell(QPainter& painter, const QRect& cell, const QPalette& palette, vxm_tool tool, bool active);
// The picture the cell draws for a tool: its toolbox picture for the colour
// set, else its symbol (the highlighter and rectangle frame are drawn in code).
std::string_view toolGlyphName(vxm_tool tool);
// Whether the tool's glyph is a picture in its own colours.
bool toolHasColourPicture(vxm_tool tool);
void paintToolCellBackground(QPainter& painter, const QRect& cell, const QPalette& palette, bool active);

// A cell of one tool: checked, and described "selected", while the tool model's
// current tool is `tool`; follows the model from now on.
void followCellTool(QToolButton* cell, SVGToolVM& tool_vm, vxm_tool tool);
// A checkable cell `size` square, with its object name, accessible name and tool tip.
void setUpToolCell(QToolButton* cell, int size, const QString& id, const QString& name, const QString& tip);
// Asks the tool model's document (else the manager's active one) to make `tool`
// current; a refused tool leaves the current one. Returns whether `tool` is current.
bool chooseCellTool(SVGToolVM* tool_vm, palettes::PaletteWindowManager& manager, vxm_tool tool);
// Shows a cell's popover on the cell's trailing edge, centred on it.
void showOnTrailingEdge(QWidget* cell, QWidget* popup);
// A popover page's column (12 of padding, 10 between items) that starts with
// its title in 11 points, demi-bold.
QVBoxLayout* popoverColumn(QWidget* page, const QString& title);

// A cell of one tool with a popover of its own (its options or its size):
// a click makes the tool current (see chooseCellTool) and then runs
// toolChosen(); a left double-click runs doubleClicked(). The open popover goes
// with the cell. The face is the tool's (paintToolCell) unless a cell draws
// its own.
class VXMPopoverToolCell : public QToolButton {
  Q_OBJECT
 public:
  ~VXMPopoverToolCell() override;

  // The popover while open (a Qt::Popup), or null.
  QWidget* popover() const { return popover_; }

 protected:
  VXMPopoverToolCell(vxm_tool tool, SVGToolVM& tool_vm, palettes::PaletteWindowManager& manager, int cell,
                     const QString& id, const QString& name, const QString& tip, QWidget* parent);
  // Makes the tool current; the cell is checked when it is.
  void chooseTool();
  virtual void toolChosen() {}
  virtual void doubleClicked() = 0;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

  const vxm_tool tool_;
  QPointer<SVGToolVM> tool_vm_;
  palettes::PaletteWindowManager& manager_;
  QPointer<QWidget> popover_;
};

class VXMToolSlot : public QToolButton {
  Q_OBJECT
 public:
  VXMToolSlot(ToolSlotKind kind, SVGToolVM& tool_vm, palettes::PaletteWindowManager& manager, int cell,
              QWidget* parent = nullptr);
  ~VXMToolSlot() override;

  ToolSlotKind kind() const { return kind_; }
  vxm_tool remembered() const;
  // The open flyout (a Qt::Popup), or null.
  QWidget* flyout() const { return flyout_; }
  // The flyout's item of the member, or null.
  QToolButton* flyoutItem(vxm_tool member) const;

  void openFlyout();
  void choose(vxm_tool member);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  // The rectangle slot with the rectangle remembered: the active document's
  // "Rectangle" shape dialog (the first click already chose the tool).
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  DocumentTools documentTools() const;
  void activate(vxm_tool tool);
  void click();
  void refreshFace();

  ToolSlotKind kind_;
  QPointer<SVGToolVM> tool_vm_;
  palettes::PaletteWindowManager& manager_;
  int cell_;
  QTimer long_press_;
  QPoint press_at_;
  bool press_opened_flyout_ = false;
  QPointer<QWidget> flyout_;
  QWidget* row_ = nullptr;
};

}  // namespace vxm::toolbox
