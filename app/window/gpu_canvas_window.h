// VXMGPUWindowController: a document shown in a second, separate window on a
// canvas of its own (in scene mode) inside the rulers, with a small label in
// the lower-left corner counting the elements the canvas cannot render. The
// document controller makes it, installs its handlers in the callback fields
// below and the same handlers as the canvas's callbacks of those names, shows
// it next to the document's window, and either binds the canvas to the
// document's own model (masterModel) or seeds it with the document's SVG text
// and schedules an update after each change (throttled: see
// gpu_canvas_window_model.h). Closing the window keeps the controller and
// never closes the document; onWindowClosed is told.
//
// The canvas draws on the CPU like the document window's (there is no GPU).
// Main thread only.
#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/controller/gpu_window_port.h"
#include "app/window/gpu_canvas_window_model.h"
#include "canvas/view/view_properties.h"

class QLabel;
class QWidget;
class VXMSkiaView;
class VXMSkiaMasterProviding;
class VXMGPURulerContainerView;

// It is the document controller's GPU window (VXMGPUWindowPort).
class VXMGPUWindowController : public QObject, public VXMGPUWindowPort {
  Q_OBJECT

 public:
  // Builds the 900 x 640 window, the canvas, the rulers around it and the
  // hidden label; shows nothing. The canvas is an undo-gated one made here
  // unless one is given (the window takes it).
  explicit VXMGPUWindowController(VXMSkiaView* canvas = nullptr);
  ~VXMGPUWindowController() override;

  QWidget* window() const;
  VXMSkiaView* skiaView() const override { return skiaView_; }
  QLabel* betaLabel() const { return betaLabel_; }
  VXMGPURulerContainerView* rulerContainer() const override { return rulerContainer_; }
  // Whether the window is on screen.
  bool windowVisible() const override;

  // The document controller's handlers; it installs the same ones on the
  // canvas. Unset ones are skipped.
  decltype(VXMViewCallbacks::onNativeMove) onNativeMove;
  decltype(VXMViewCallbacks::onNativeSetAttr) onNativeSetAttr;
  decltype(VXMViewCallbacks::onNativeResize) onNativeResize;
  decltype(VXMViewCallbacks::onNativeRotate) onNativeRotate;
  decltype(VXMViewCallbacks::onNativePathEdit) onNativePathEdit;
  decltype(VXMViewCallbacks::onNativePathOp) onNativePathOp;
  decltype(VXMViewCallbacks::onNativeTextEditBegin) onNativeTextEditBegin;
  decltype(VXMViewCallbacks::onNativeTextEdit) onNativeTextEdit;
  decltype(VXMViewCallbacks::onNativeTextEditEnd) onNativeTextEditEnd;
  decltype(VXMViewCallbacks::onNativeRequestSelectTool) onNativeRequestSelectTool;
  decltype(VXMViewCallbacks::onNativeSelectionChanged) onNativeSelectionChanged;
  decltype(VXMViewCallbacks::onNudge) onNudge;
  decltype(VXMViewCallbacks::onEditorAction) onEditorAction;
  decltype(VXMViewCallbacks::onNativeCreateShape) onNativeCreateShape;
  decltype(VXMViewCallbacks::onNativeCreateLine) onNativeCreateLine;
  decltype(VXMViewCallbacks::onNativeCreatePolygon) onNativeCreatePolygon;
  decltype(VXMViewCallbacks::onNativeCreateStar) onNativeCreateStar;
  decltype(VXMViewCallbacks::onNativeShapeDialog) onNativeShapeDialog;
  decltype(VXMViewCallbacks::onMasterCommit) onMasterCommit;
  decltype(VXMViewCallbacks::onNativeGuideMove) onNativeGuideMove;
  decltype(VXMViewCallbacks::onNativeGuideDialog) onNativeGuideDialog;
  decltype(VXMViewCallbacks::onDocumentUndo) onDocumentUndo;
  decltype(VXMViewCallbacks::onDocumentRedo) onDocumentRedo;
  // Menu validation of Undo (redo false) and Redo, as for the main canvas.
  std::function<bool(bool redo)> undoRedoAvailable;

  // Told when the window closes.
  std::function<void()> onWindowClosed;
  // Forwarded from the ruler container.
  std::function<void(const std::string& kind, double position)> onGuideCreateContent;
  std::function<void(const std::string& label, double position)> onGuideDialog;
  std::function<void(double x, double y)> onRulerOriginSet;

  // The document's drawing model while the window shows the document's own
  // scene (the document controller also binds the canvas to it); updates
  // load nothing meanwhile.
  std::shared_ptr<VXMSkiaMasterProviding> masterModel;
  void setMasterModel(std::shared_ptr<VXMSkiaMasterProviding> model) override { masterModel = std::move(model); }
  // Base folder for the document's relative references.
  std::optional<std::string> documentBaseDir;

  // The title: the document's display name, composed by the document
  // controller (installed as titleComposer) when the window shows one of the
  // application's documents.
  std::string documentDisplayName;
  VXMGPUTitleComposer titleComposer;
  std::string windowTitleForDocumentDisplayName(const std::string& displayName) const;
  void refreshTitle();

  // Shows the window, key and in front, the canvas focused. Beside a
  // document window (12 points right of it, tops level) unless it is already
  // visible.
  void show(QWidget* nextTo = nullptr);
  // Loads the text at once (none clears the canvas) and fits the page.
  void seed(const std::optional<std::string>& svg);
  // Replaces the canvas's content once updates have been quiet for
  // throttleNanos; only while visible and without masterModel.
  void scheduleUpdate(const std::string& svg);
  void schedulePendingSVG(const std::string& svg) override { scheduleUpdate(svg); }
  // Ends pending work and tells onWindowClosed (the window's close does this).
  void windowWillClose();

  // The waiting text, the reload's delay and the pending waits.
  VXMGPUWindowModel& model() { return *model_; }
  const VXMGPUWindowModel& model() const { return *model_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  int64_t unsupportedElementCount() const;
  void showLabel(const std::string& text);
  void placeLabel();

  class Window;
  std::unique_ptr<Window> window_;
  VXMSkiaView* skiaView_ = nullptr;
  QLabel* betaLabel_ = nullptr;
  VXMGPURulerContainerView* rulerContainer_ = nullptr;
  std::unique_ptr<VXMGPUWindowModel> model_;
};
