// The ruler strips and the guide ghost over the canvas: VXMSkiaRulerView
// (horizontal, vertical, or the corner square where two rulers meet) and
// VXMSkiaGhostView (the line or cross that follows a guide being dragged out
// of a ruler). What they draw is canvas/core/rulers.h; these widgets keep the
// state, draw it with gfx into a CPU surface of their drawable size (view size
// x device pixel ratio, 2 without a window) and show it in paintEvent. Renders
// are coalesced to one per turn of the main queue. Clicks pass through both
// (Qt::WA_TransparentForMouseEvents). Main thread only.
#pragma once

#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "canvas/core/frame_loop.h"
#include "canvas/core/rulers.h"

namespace gfx {
class Surface;
}

// What the two views share: a transparent, click-through widget whose frames
// are drawn on the CPU, requested through a coalescing frame loop.
class VXMCpuOverlayView : public QWidget {
  Q_OBJECT

 public:
  explicit VXMCpuOverlayView(QWidget* parent);
  ~VXMCpuOverlayView() override;

  // The device pixel ratio of the view's window; 2 without a window, 1 when
  // not positive.
  double backingScale() const;
  // Drawable size in device pixels: (max(scale x width, 1), max(scale x height, 1)).
  int drawableWidth() const;
  int drawableHeight() const;

  void setNeedsRender();
  // Draws one frame at once and schedules the repaint that shows it.
  void renderNow();
  bool renderScheduled() const { return frameLoop_->renderScheduled(); }
  // Frames drawn since creation.
  int renderCount() const { return renderCount_; }
  // The last frame's pixels (premultiplied ARGB32), null before one.
  gfx::Surface* frameSurface() const { return surface_.get(); }

 protected:
  // Draws over the transparent frame, in view points (the backing scale is applied).
  virtual void drawContent(gfx::Canvas* canvas) = 0;
  // False: the frame stays fully transparent.
  virtual bool hasContent() const { return true; }
  // Whether a request queues a render at all.
  virtual bool acceptsRenderRequests() const { return true; }

  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  // Draws the frame; false when it could not (no size, no surface).
  bool drawFrame();

  std::unique_ptr<VXMFrameLoop> frameLoop_;
  std::unique_ptr<gfx::Surface> surface_;
  double surfaceScale_ = 1;
  int renderCount_ = 0;
  bool sizeChanged_ = false;  // resized since the last frame
};

class VXMSkiaRulerView : public VXMCpuOverlayView {
  Q_OBJECT

 public:
  explicit VXMSkiaRulerView(QWidget* parent = nullptr);

  bool horizontal() const { return model_.horizontal; }
  void setHorizontal(bool horizontal) { model_.horizontal = horizontal; }  // does not render
  bool cornerOnly() const { return model_.cornerOnly; }
  void setCornerOnly(bool cornerOnly) { model_.cornerOnly = cornerOnly; }  // does not render

  double base() const { return model_.base; }
  double zoom() const { return model_.zoom; }
  // base: ruler coordinate (view points) of document zero; zoom: ruler points
  // per document unit. Always asks for a render.
  void updateWithBase(double base, double zoom);

  // Numbering runs along the ruler (empty: plain numbering from base). Asks
  // for a render only when the kept runs differ from the current ones.
  void setNumberingRuns(const std::vector<VXMRulerRunInput>& runs);
  const std::vector<VXMRulerRun>& numberingRuns() const { return model_.runs(); }

  const VXMRulerModel& model() const { return model_; }

 protected:
  void drawContent(gfx::Canvas* canvas) override;
  bool hasContent() const override { return !model_.cornerOnly; }

 private:
  VXMRulerModel model_;
};

class VXMSkiaGhostView : public VXMCpuOverlayView {
  Q_OBJECT

 public:
  // Starts inactive and hidden.
  explicit VXMSkiaGhostView(QWidget* parent = nullptr);

  // Kind "h": a horizontal line through point across span; any other kind a
  // vertical one. Shows the view and asks for a render.
  void showGuideKind(const std::string& kind, gfx::Point at, gfx::Rect span);
  // Both lines through point across span.
  void showCrossAt(gfx::Point at, gfx::Rect span);
  // When active: inactive and hidden, without a redraw. Inactive: nothing.
  void hideGuide();

  const VXMGhostModel& model() const { return model_; }

 protected:
  void drawContent(gfx::Canvas* canvas) override;
  bool hasContent() const override { return model_.active(); }
  bool acceptsRenderRequests() const override { return model_.active(); }

 private:
  VXMGhostModel model_;
};
