// The document controller's place in the responder chain: the document
// splices it after the window's view controller, so the controller's menu
// actions are found there. What it answers until "Menus and commands" brings
// the controller's own targets:
//   undo:, redo:      the active engine's undo and redo (enabled when there is a step)
//   selectAll:        a drawing's selectable elements become the canvas's selection
//   delete:           a drawing's selection is deleted as one undoable step
//   x_deselect_all    the canvas's selection is cleared
//   x_zoom_in, x_zoom_out   one zoom step of the canvas
//   x_toggle_..._palette, x_toggle_ai_console, x_reset_palettes   the Window
//                     menu's palette items (app/commands/palette_toggles.cpp)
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
  void setNextResponder(VXMResponder* next) { next_ = next; }

 private:
  // The drawing's model and the window's canvas; null for a PDF document or
  // before the boot.
  VXMSkiaModel* drawingModel() const;
  VXMSkiaView* canvas() const;

  std::weak_ptr<VXMDocManager> controller_;
  VXMResponder* next_ = nullptr;
};
