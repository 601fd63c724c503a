// What the document controller uses of a document's separate GPU canvas
// window; VXMGPUWindowController (app/window/gpu_canvas_window.h) implements
// it. No road opens that window yet, so the controller's field stays empty.
// Main thread only.
#pragma once

#include <memory>
#include <string>

class VXMSkiaMasterProviding;
class VXMSkiaView;
class VXMGPURulerContainerView;

class VXMGPUWindowPort {
 public:
  virtual ~VXMGPUWindowPort() = default;
  // Whether its window exists and is on screen.
  virtual bool windowVisible() const = 0;
  // Its canvas and its rulers (either may be null).
  virtual VXMSkiaView* skiaView() const = 0;
  virtual VXMGPURulerContainerView* rulerContainer() const = 0;
  // The shared native model it shows, or null.
  virtual void setMasterModel(std::shared_ptr<VXMSkiaMasterProviding> model) = 0;
  // The document's latest SVG text: kept, and shown once updates are quiet
  // while the window is visible and shows no model of its own.
  virtual void schedulePendingSVG(const std::string& svg) { (void)svg; }
};
