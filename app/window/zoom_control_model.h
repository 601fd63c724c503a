// The status row's zoom control without its widgets: reading a typed entry,
// the clamp to the control's range, the presets, and applying a zoom through
// the document controller in one later main-queue turn (canvas, controller,
// status model, scroll record, in that order). Main thread only.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/window/panel_view_models.h"
#include "canvas/core/camera.h"

// What the zoom control needs of the document controller.
class VXMZoomPort {
 public:
  virtual ~VXMZoomPort() = default;
  // On the controller's canvas; false (nothing done) when the canvas is gone.
  virtual bool canvasSetZoomPercent(double percent) = 0;
  virtual bool canvasFitPage() = 0;
  // Gives the keyboard to the controller's canvas; false when it is gone.
  virtual bool canvasTakeFocus() { return false; }
  virtual void setCurrentZoom(float percent) = 0;
  virtual std::optional<VXMWorkareaScroll> scrollGeometry() const = 0;
  // Stores the fresh record into the controller's own status model.
  virtual void refreshWorkareaScroll() = 0;
};

// A typed zoom: "%" removed anywhere, spaces and tabs trimmed, then one
// number read like strtof in the C locale, the whole text used; none for
// anything else or a value that is not finite.
std::optional<float> vxmParseZoomEntry(std::string_view text);
// The field's text of a zoom: the nearest whole percent, halves away from 0
// ("67%" for 66.6); a value that is not finite reads as 0.
std::string vxmZoomText(float percent);

inline constexpr std::array<float, 10> kVXMZoomPresets = {25, 50, 66, 100, 150, 200, 300, 400, 600, 800};

class VXMZoomControlModel {
 public:
  using PortLookup = std::function<std::shared_ptr<VXMZoomPort>()>;

  // The range defaults to the one the canvas's camera reaches on any page.
  VXMZoomControlModel(SVGBottomPanelVM& vm, PortLookup port, float minZoom = float(VXMCamera::kMinZoomPercent),
                      float maxZoom = float(VXMCamera::kMaxZoomPercent));

  // The field's text: follows every published zoom, or what is being typed.
  const std::string& text() const { return text_; }
  void setText(std::string text) { text_ = std::move(text); }
  // Return in the field: a readable entry is applied, anything else puts the
  // current zoom back; either way the keyboard goes back to the canvas at
  // once, so the next key is the canvas's.
  void commit();
  // Clamps and applies a zoom (nothing without a controller).
  void apply(float percent);
  void fitOnScreen();

  float minZoom() const { return min_; }
  float maxZoom() const { return max_; }

 private:
  SVGBottomPanelVM& vm_;
  PortLookup port_;
  float min_, max_;
  std::string text_ = "100%";
};
