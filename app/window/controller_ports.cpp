/*
 * Adapts the document controller to the scroll and zoom interfaces with a single class. Each
 * request locks the status model's weak delegate and wraps the result in a new port, so two
 * requests give two ports over one controller.
 */
#include "app/window/controller_ports.h"

#include "app/controller/doc_manager.h"
#include "app/window/scrollbar_model.h"
#include "app/window/zoom_control_model.h"
#include "canvas/view/skia_view.h"

namespace {

class ControllerPort final : public VXMScrollPort, public VXMZoomPort {
 public:
  // The methods use the controller without a null check; portOf() builds a port only after testing
  // it.
  explicit ControllerPort(std::shared_ptr<VXMDocManager> ctl) : ctl_(std::move(ctl)) {}

  std::optional<VXMWorkareaScroll> scrollGeometry() const override { return ctl_->scrollGeometry(); }
  void scrollTo(const VXMWorkareaScroll& g, double x, double y) override { ctl_->scrollCanvas(g, x, y); }
  void syncWorkareaScroll() override { ctl_->refreshWorkareaScroll(); }
  void refreshWorkareaScroll() override { ctl_->refreshWorkareaScroll(); }
  bool canvasSetZoomPercent(double percent) override {
    // The canvas is looked up on every call because it can come and go while the port is held;
    // false tells the caller that there was none.
    VXMSkiaView* canvas = ctl_->main_skia_view.data();
    if (!canvas) return false;
    canvas->setZoomPercent(percent);
    return true;
  }
  bool canvasFitPage() override {
    VXMSkiaView* canvas = ctl_->main_skia_view.data();
    if (!canvas) return false;
    canvas->fitPage();
    return true;
  }
  bool canvasTakeFocus() override {
    VXMSkiaView* canvas = ctl_->main_skia_view.data();
    if (!canvas) return false;
    canvas->setFocus(Qt::OtherFocusReason);
    return true;
  }
  void setCurrentZoom(float percent) override { ctl_->setCurrentZoom(percent); }

 private:
  std::shared_ptr<VXMDocManager> ctl_;
};

std::shared_ptr<ControllerPort> portOf(const SVGBottomPanelVM& vm) {
  // Null both when the delegate is gone and when it is not a VXMDocManager.
  auto ctl = std::dynamic_pointer_cast<VXMDocManager>(vm.svg_gui_delegatex.lock());
  return ctl ? std::make_shared<ControllerPort>(std::move(ctl)) : nullptr;
}

}  // namespace

std::shared_ptr<VXMScrollPort> vxmScrollPortOf(const SVGBottomPanelVM& vm) { return portOf(vm); }
std::shared_ptr<VXMZoomPort> vxmZoomPortOf(const SVGBottomPanelVM& vm) { return portOf(vm); }
