// The document controller's place in the responder chain: the document
// splices it after the window's view controller, so the controller's menu
// actions are found there. What it answers until "Menus and commands" brings
// the controller's own targets:
//   undo:, redo:      the active engine's undo and redo (enabled when there is a step)
//   selectAll:        a drawing's selectable elements become the canvas's selection
//   delete:           a drawing's selection is deleted as one undoable step
//   x_deselect_all    the canvas's selection is cleared
//   x_zoom_in, x_zoom_out   one zoom step of the canvas
//   x_select_same:, x_select_advanced:        the Select commands (the item's data is the criterion)
//   x_set_page_display:, x_set_display_performance:, x_toggle_facing_cover:   page display
//   x_toggle_..._palette, x_toggle_ai_console, x_reset_palettes   the Window
//                     menu's palette items (app/commands/palette_toggles.cpp)
//   the menu commands of VXMDocManager::answersMenuAction (x_group, ...)
// The edit actions it does not answer itself (cut:, copy:, paste:, and the
// others when it cannot) go to the canvas, unless a text field or text view
// of the canvas's window is being edited.
#pragma once

#include <memory>
#include <string_view>

#include "app/menus/responder.h"

class VXMDocManager;
class VXMSkiaModel;
class VXMSkiaView;

class VXMDocManagerResponder : public VXMResponder {
 public:
  explicit VXMDocManagerResponder(std::weak_ptr<VXMDocManager> controller) : controller_(std::move(controller)) {}

  bool respondsToAction(std::string_view action) const override;
  void performAction(std::string_view action, QObject* sender) override;
  bool validateMenuItem(QAction* item) override;
  VXMResponder* nextResponder() const override { return next_; }
  // Where an edit action goes when the controller does not perform it: the
  // canvas (when it answers it and no text widget has the focus), else none.
  VXMResponder* supplementalTarget(std::string_view action) const;
  void setNextResponder(VXMResponder* next) { next_ = next; }
  // The controller it stands for (none once it is gone).
  std::shared_ptr<VXMDocManager> controller() const { return controller_.lock(); }

 private:
  bool ownAction(std::string_view action) const;
  // The drawing's model and the window's canvas; null for a PDF document or
  // before the boot.
  VXMSkiaModel* drawingModel() const;
  VXMSkiaView* canvas() const;

  std::weak_ptr<VXMDocManager> controller_;
  VXMResponder* next_ = nullptr;
};
