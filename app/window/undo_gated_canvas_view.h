// VXMUndoGatedCanvasView: the document window's canvas. When it validates the
// Undo and Redo items and their key equivalents it asks the document
// controller through two closures: whether undo (or, with the flag, redo) is
// available, and whether a PDF page object pick is active. It takes a few
// chords before the menus (zoom in, rulers, pages sidebar, page navigation,
// sent to the View menu's target), steps the zoom out by 0.8, and answers the
// canvas's menu actions in the responder chain.
//
// Chords: Qt asks the focus widget first with a ShortcutOverride event; the
// canvas answers it with performKeyEquivalent, and a chord it performed is
// accepted there (so no menu item fires) and its key press swallowed.
#pragma once

#include <QKeyEvent>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/menus/responder.h"
#include "canvas/view/skia_view.h"

class VXMUndoGatedCanvasView : public VXMSkiaView, public VXMResponder {
  Q_OBJECT

 public:
  using VXMSkiaView::VXMSkiaView;

  // Redo flag in; unset answers false.
  std::function<bool(bool redo)> undoRedoAvailable;
  std::function<bool()> pdfObjectPickActive;
  // The title of the Undo or Redo item for this canvas's document (the item
  // validated here takes it; an empty answer or none leaves it).
  std::function<QString(bool redo)> undoRedoTitle;

  // Where the chords' actions go (the View menu's target); unset, the
  // application's view target. Answers whether someone performed the action.
  std::function<bool(const std::string& action)> sendViewAction;
  // The application's chord router (the canvas's menuChordRouter): a Ctrl
  // chord the canvas does not take goes to the palette toggle items; true
  // when one was sent.
  static std::function<bool(const QKeyEvent& event)>& chordRouter();
  // Told after each painted frame.
  std::function<void()> onFramePresented;

  // The chords taken before the menus, then the canvas's own; true when handled.
  bool performKeyEquivalent(QKeyEvent* event) override;
  // The page-navigation action of a key, if any.
  std::optional<std::string> pageNavigationAction(const QKeyEvent& event) const;
  // Multiplies the zoom by 0.8; at zoom 0 (or less) the canvas's own step.
  void zoomOutStep() override;

  // VXMResponder: the canvas's menu actions (undo:, redo:, the zoom actions,
  // ctxCommand:), and the edit actions (cut:, copy:, paste:, delete:) while
  // the controller listens to them or a text session is open.
  bool respondsToAction(std::string_view action) const override;
  void performAction(std::string_view action, QObject* sender) override;
  bool validateMenuItem(QAction* item) override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  bool sendView(const std::string& action);
};
