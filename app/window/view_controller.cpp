#include "app/window/view_controller.h"

#include <QAction>
#include <QVBoxLayout>

#include "app/controller/doc_manager.h"
#include "app/menus/main_menu.h"
#include "app/menus/responder.h"
#include "app/controller/page_tools.h"
#include "app/window/main_layout.h"
#include "app/window/pages_sidebar_state.h"
#include "app/window/ruler_container.h"
#include "app/window/undo_gated_canvas_view.h"
#include "app/window/widget_parts.h"
#include "engines/native/skia_engine.h"
#include "platform/tolvendi/logger.h"

ViewController::ViewController() = default;

ViewController::~ViewController() {
  // The overlay reaches the canvas and the editor column: it goes first.
  organize_.reset();
  tolvendi::ALog.generic_log("release_controller", tolvendi::tlog_level::debug);
}

VXMUndoGatedCanvasView* ViewController::skia_view() const { return skia_view_.data(); }
VXMGPURulerContainerView* ViewController::skia_container() const { return skia_container_.data(); }

void ViewController::setDocManager(const std::shared_ptr<VXMDocManager>& controller) {
  doc_manager_ = controller;
  gui_delegatex = controller.get();
}

void ViewController::setUpEditor() {
  std::shared_ptr<VXMDocManager> ctl = doc_manager_.lock();
  if (!ctl || skia_view_) return;
  // The selection model talks to the PDF engine when there is one, else to the drawing engine.
  if (ctl->current_pdf_engine) {
    ctl->panelState().svg_info_panel_sui_vm.svg_info_delegatex = ctl->current_pdf_engine;
  } else {
    ctl->panelState().svg_info_panel_sui_vm.svg_info_delegatex =
        std::static_pointer_cast<VXMEditorEngine>(ctl->current_skia_engine());
  }
  ctl->panelState().svg_bottom_panel_sui_vm.svg_gui_delegatex = ctl;
  ctl->panelState().svg_tool_sui_vm.svg_gui_delegatex = ctl;
  // The overlay rulers stay off until an editor page feeds them.
  ctl->canvasState().native_rulers_vm.setEnabled(false);

  auto* canvas = new VXMUndoGatedCanvasView();
  canvas->setSceneMode(true);
  canvas->setFocusPolicy(Qt::StrongFocus);
  auto* container = new VXMGPURulerContainerView(canvas);
  skia_view_ = canvas;
  skia_container_ = container;
  // Actions the canvas sends by itself (page keys of PDF reading) go along the chain.
  QPointer<VXMUndoGatedCanvasView> weakCanvas(canvas);
  canvas->sendAction = [weakCanvas](const std::string& action) {
    return VXMResponderChain::sendAction(action, weakCanvas.data());
  };
  canvas->sendActionFrom = [](const std::string& action, QAction* item) {
    return VXMResponderChain::sendAction(action, item);
  };
  // The context menu's arrange and group items are enabled as the main menu's
  // items of their actions are: one validation for both menus.
  canvas->validateAction = [](const std::string& action) {
    VXMMainMenu* menu = VXMMainMenu::shared();
    QAction* item = menu ? menu->item(action) : nullptr;
    if (item) return VXMResponderChain::validate(item);
    QAction probe;
    probe.setObjectName(QString::fromStdString(action));
    return VXMResponderChain::validate(&probe);
  };
  // The zoom the title and the status read follows the camera through the
  // controller's camera report (one update per main-queue turn).

  QWidget* root = VXMBaseVC::view();
  auto* layout = vxmFlushColumn(root);
  main_layout_ =
      new SVGMainSUI(container, ctl->panelState().svg_info_panel_sui_vm, ctl->panelState().svg_bottom_panel_sui_vm,
                     ctl->panelState().svg_tool_sui_vm, VXMPagesSidebarState::shared(), root);
  layout->addWidget(main_layout_);
}

SVGMainSUI* ViewController::mainLayout() const { return main_layout_; }

bool ViewController::organizeShown() const { return organize_ && organize_->shown(); }

void ViewController::showOrganizePages() {
  if (!organize_ && main_layout_ && vxmPageTools().makeOrganizeOverlay)
    organize_ = vxmPageTools().makeOrganizeOverlay(main_layout_->editorColumn(), doc_manager_);
  if (!organize_) {
    tolvendi::ALog.generic_log("Organize Pages: this document cannot be laid out as a grid \u2014 ignored",
                               tolvendi::tlog_level::debug);
    return;
  }
  organize_->show();
}

void ViewController::hideOrganizePages() {
  if (organize_) organize_->hide();
}

void ViewController::removeOrganizeKeyMonitor() {
  if (organize_) organize_->removeKeyMonitor();
}
