// ViewController: the content of a document window. setUpEditor builds the
// editor for the document controller it was given: the panel view models'
// delegates, the window's canvas (a VXMUndoGatedCanvasView in scene mode)
// inside its ruler container, placed in the main layout (SVGMainSUI) that
// fills the root view. It is the controller's view-controller port (error presenter, ruler
// container, root view) and a responder of the chain, after its root view,
// with the document controller spliced after it by the document.
//
// The organize-pages overlay over the editor column is made on first use by
// the page tools (app/controller/page_tools.h); without them showing it logs
// that the document cannot be laid out as a grid.
#pragma once

#include <QPointer>
#include <memory>
#include <string_view>

#include "app/controller/doc_view_controller.h"
#include "app/menus/responder.h"
#include "app/window/base_vc.h"

class VXMDocManager;
class VXMGPURulerContainerView;
class VXMOrganizeOverlayPort;
class VXMUndoGatedCanvasView;
class SVGMainSUI;

class ViewController : public VXMBaseVC, public VXMDocViewController, public VXMResponder {
  Q_OBJECT

 public:
  ViewController();
  ~ViewController() override;

  // The document controller (the document sets it before setUpEditor).
  void setDocManager(const std::shared_ptr<VXMDocManager>& controller);
  std::shared_ptr<VXMDocManager> docManager() const { return doc_manager_.lock(); }

  // Builds the editor once; nothing without a document controller.
  void setUpEditor();

  VXMUndoGatedCanvasView* skia_view() const;
  // The window's layout around the canvas (null until setUpEditor).
  SVGMainSUI* mainLayout() const;

  // VXMDocViewController.
  VXMGPURulerContainerView* skia_container() const override;
  QWidget* view() const override { return const_cast<ViewController*>(this)->VXMBaseVC::view(); }
  void removeOrganizeKeyMonitor() override;
  // The organize-pages overlay (see above).
  bool organizeShown() const override;
  void showOrganizePages() override;
  void hideOrganizePages() override;
  void presentError(const std::exception_ptr& error) override { VXMBaseVC::presentError(error); }

  // VXMResponder: answers nothing itself; the responder spliced after it follows.
  bool respondsToAction(std::string_view) const override { return false; }
  void performAction(std::string_view, QObject*) override {}
  VXMResponder* nextResponder() const override { return next_; }
  void setNextResponder(VXMResponder* next) { next_ = next; }

 private:
  std::weak_ptr<VXMDocManager> doc_manager_;
  QPointer<VXMUndoGatedCanvasView> skia_view_;
  QPointer<VXMGPURulerContainerView> skia_container_;
  QPointer<SVGMainSUI> main_layout_;
  std::unique_ptr<VXMOrganizeOverlayPort> organize_;
  VXMResponder* next_ = nullptr;
};
