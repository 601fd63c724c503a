// The logic of the window's own scrollbars (the canvas pans its camera, it is
// no scroll view): thumb metrics from the status model's work-area record,
// arrow steps, thumb drags and the deferred scroll sync. A bar never measures
// the canvas; it moves it through the document controller, reached afresh on
// every use (gone while the window closes). Main thread only; no widget code.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "app/window/panel_view_models.h"

// What a bar needs of the document controller.
class VXMScrollPort {
 public:
  virtual ~VXMScrollPort() = default;
  // A fresh record from the canvas, or none.
  virtual std::optional<VXMWorkareaScroll> scrollGeometry() const = 0;
  // Pans the canvas to the wanted offsets (clamped by the controller).
  virtual void scrollTo(const VXMWorkareaScroll& geometry, double x, double y) = 0;
  // Re-publishes the record into the status model.
  virtual void syncWorkareaScroll() = 0;
};

class VXMScrollbarModel {
 public:
  // The window's controller as a port, or null when it is gone.
  using PortLookup = std::function<std::shared_ptr<VXMScrollPort>()>;

  VXMScrollbarModel(SVGBottomPanelVM& vm, bool vertical, PortLookup port);

  struct Thumb {
    double length = 0, offset = 0;
    bool operator==(const Thumb&) const = default;
  };
  // The thumb along a track of `trackLength` points: the whole track when the
  // content exceeds the view by at most a point, at least 24 points long.
  Thumb thumbMetrics(double trackLength) const;

  // The arrows: ±40 points on the bar's axis.
  void step(double dx, double dy);
  // A change of a thumb drag (already past its 10-point start): `translation`
  // along the axis, with the track and thumb lengths of the drawn layout.
  void dragChanged(double translation, double trackLength, double thumbLength);
  void dragEnded();
  bool dragging() const { return drag_origin_.has_value(); }
  // Asks the controller, on the next main-queue turn, to re-publish the record.
  void requestScrollSync();

  bool vertical() const { return vertical_; }

  static constexpr double kMinThumb = 24;
  static constexpr double kArrowStep = 40;
  static constexpr double kDragStart = 10;

 private:
  struct Axis {
    double offset, extent, visible;
  };
  Axis axis(const VXMWorkareaScroll& g) const;

  SVGBottomPanelVM& vm_;
  bool vertical_;
  PortLookup port_;
  std::optional<double> drag_origin_;
  // Voids deferred syncs once the bar is gone.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
