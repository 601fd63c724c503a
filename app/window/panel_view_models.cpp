#include "app/window/panel_view_models.h"

#include <QPointer>

#include "platform/core/main_queue.h"

// ---- selection information ------------------------------------------------------------

SVGInfoPanelVM::~SVGInfoPanelVM() {
  if (live_metrics_clear_) live_metrics_clear_->cancel();
}

void SVGInfoPanelVM::set_svg_panel(std::shared_ptr<const SVGSelectedPanel> panel) {
  svg_panel_ = std::move(panel);
  Q_EMIT changed(QStringLiteral("svg_panel"));
}

void SVGInfoPanelVM::setFillHex(std::string hex) {
  fillHex_ = std::move(hex);
  Q_EMIT changed(QStringLiteral("fillHex"));
}

void SVGInfoPanelVM::setStrokeHex(std::string hex) {
  strokeHex_ = std::move(hex);
  Q_EMIT changed(QStringLiteral("strokeHex"));
}

void SVGInfoPanelVM::setFillPaint(std::optional<VXMPaintPreview> paint) {
  fillPaint_ = std::move(paint);
  Q_EMIT changed(QStringLiteral("fillPaint"));
}

void SVGInfoPanelVM::setStrokePaint(std::optional<VXMPaintPreview> paint) {
  strokePaint_ = std::move(paint);
  Q_EMIT changed(QStringLiteral("strokePaint"));
}

void SVGInfoPanelVM::set_svg_font_collection(SVGFontCollection fonts) {
  fonts_ = std::move(fonts);
  Q_EMIT changed(QStringLiteral("svg_font_collection"));
}

void SVGInfoPanelVM::set_live_metrics(std::optional<VXMLiveMetrics> metrics) {
  live_metrics_ = std::move(metrics);
  Q_EMIT changed(QStringLiteral("live_metrics"));
}

void SVGInfoPanelVM::scheduleLiveMetricsClear() {
  const int64_t token = ++live_metrics_clear_token_;
  Q_EMIT changed(QStringLiteral("live_metrics_clear_token"));
  if (live_metrics_clear_) live_metrics_clear_->cancel();
  QPointer<SVGInfoPanelVM> self(this);
  live_metrics_clear_ = platform::MainQueue::shared().post_after(0.5, [self, token](bool cancelled) {
    if (cancelled || !self || self->live_metrics_clear_token_ != token) return;
    self->set_live_metrics(std::nullopt);
  });
}

void SVGInfoPanelVM::bumpLiveMetricsClearToken() {
  ++live_metrics_clear_token_;
  Q_EMIT changed(QStringLiteral("live_metrics_clear_token"));
}

// ---- status ----------------------------------------------------------------------------

void SVGBottomPanelVM::set_svg_canvas_size(VXMCanvasSize size) {
  canvas_size_ = size;
  Q_EMIT changed(QStringLiteral("svg_canvas_size"));
}

void SVGBottomPanelVM::set_svg_undo_stack(int64_t cursor) {
  undo_stack_ = cursor;
  Q_EMIT changed(QStringLiteral("svg_undo_stack"));
}

void SVGBottomPanelVM::set_svg_zoom(float zoom) {
  zoom_ = zoom;
  Q_EMIT changed(QStringLiteral("svg_zoom"));
}

void SVGBottomPanelVM::set_svg_workarea_scroll(std::optional<VXMWorkareaScroll> scroll) {
  scroll_ = std::move(scroll);
  Q_EMIT changed(QStringLiteral("svg_workarea_scroll"));
}

// ---- tools -----------------------------------------------------------------------------

void SVGToolVM::setCurrentTool(vxm_tool tool) {
  current_ = tool;
  Q_EMIT changed(QStringLiteral("currentTool"));
}
