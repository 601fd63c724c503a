/*
 * Holds the values the panels show and announces each write by the property's name. The setters
 * store first and then emit, so a slot reads the new value, and they emit even when the value is
 * unchanged. Two of them do more: the active paint is passed on to the engine, and a new selection
 * drops the live metrics. Those metrics can also be cleared after a delay, where a token decides
 * whether the clear still applies.
 */
#include "app/window/panel_view_models.h"

#include <QPointer>

#include "engines/core/editor_engine.h"
#include "platform/core/main_queue.h"

const char* vxmRawValue(SVGPanelEnumColorType type) { return type == SVGPanelEnumColorType::stroke ? "stroke" : "fill"; }

// The inverse of vxmRawValue: exact lowercase names only, none for other text.
std::optional<SVGPanelEnumColorType> SVGPanelEnumColorTypeFromRaw(std::string_view raw) {
  if (raw == "fill") return SVGPanelEnumColorType::fill;
  if (raw == "stroke") return SVGPanelEnumColorType::stroke;
  return std::nullopt;
}

// ---- selection information ------------------------------------------------------------

SVGInfoPanelVM::~SVGInfoPanelVM() {
  // A delayed clear may still be waiting when the model goes away.
  if (live_metrics_clear_) live_metrics_clear_->cancel();
}

void SVGInfoPanelVM::set_svg_panel(std::shared_ptr<const SVGSelectedPanel> panel) {
  svg_panel_ = std::move(panel);
  Q_EMIT changed(QStringLiteral("svg_panel"));
  if (!live_metrics_) return;
  // The token moves on before the metrics go, so a delayed clear still waiting finds itself out of
  // date and does not run a second time.
  bumpLiveMetricsClearToken();
  set_live_metrics(std::nullopt);
}

void SVGInfoPanelVM::set_active_paint(SVGPanelEnumColorType paint) {
  const SVGPanelEnumColorType old = active_paint_;
  active_paint_ = paint;
  Q_EMIT changed(QStringLiteral("active_paint"));
  // Listeners hear of every write, but the engine only of a real change. The engine is held
  // weakly, and without one the choice just stays here.
  if (paint == old) return;
  if (auto engine = svg_info_delegatex.lock()) engine->setActivePaintTarget(paint == SVGPanelEnumColorType::stroke);
}

std::shared_ptr<SVGInfoPanelVMProtocol> SVGInfoPanelVM::panelDelegate() const {
  // Null when the engine is gone or does not implement the panel interface, so callers must test
  // the result.
  return std::dynamic_pointer_cast<SVGInfoPanelVMProtocol>(svg_info_delegatex.lock());
}

void SVGInfoPanelVM::set_current_menu(VXMMenuModel menu) {
  current_menu_ = std::move(menu);
  Q_EMIT changed(QStringLiteral("current_menu"));
}

void SVGInfoPanelVM::set_reference_anchor_index(int64_t index) {
  reference_anchor_index_ = index;
  Q_EMIT changed(QStringLiteral("reference_anchor_index"));
}

void SVGInfoPanelVM::set_reference_anchor_placed(bool placed) {
  reference_anchor_placed_ = placed;
  Q_EMIT changed(QStringLiteral("reference_anchor_placed"));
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
  if (!live_metrics_) return;
  // Each request gets its own token. If one carries 5 and another follows with 6, the first finds
  // 6 and does nothing, even if its cancel came too late.
  const int64_t token = ++live_metrics_clear_token_;
  Q_EMIT changed(QStringLiteral("live_metrics_clear_token"));
  if (live_metrics_clear_) live_metrics_clear_->cancel();
  QPointer<SVGInfoPanelVM> self(this);
  live_metrics_clear_ = platform::MainQueue::shared().post_after(0.5, [self, token](bool cancelled) {
    // The callback can also run for a cancelled wait, and the model may have been destroyed
    // meanwhile; both are ruled out before the token is read.
    if (cancelled || !self || self->live_metrics_clear_token_ != token) return;
    self->set_live_metrics(std::nullopt);
  });
}

void SVGInfoPanelVM::bumpLiveMetricsClearToken() {
  // Calls off a waiting clear without cancelling its task. Setting new metrics alone does not do
  // this, so they would still be cleared when the wait ends.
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

void SVGBottomPanelVM::set_svg_is_pan_activated(bool on) {
  pan_activated_ = on;
  Q_EMIT changed(QStringLiteral("svg_is_pan_activated"));
}

void SVGBottomPanelVM::bumpNavigatorRefreshNonce() {
  // Each call gives a new number, so a refresh can be noticed although no other value here
  // changed.
  ++navigator_nonce_;
  Q_EMIT changed(QStringLiteral("svg_navigator_refresh_nonce"));
}

void SVGBottomPanelVM::set_svg_workarea_scroll(std::optional<VXMWorkareaScroll> scroll) {
  scroll_ = std::move(scroll);
  Q_EMIT changed(QStringLiteral("svg_workarea_scroll"));
}

// ---- tools -----------------------------------------------------------------------------

void SVGToolVM::setCurrentTool(vxm_tool tool) {
  // The selection tool is never remembered as the previous one. Going from tool A to selection
  // stores A, and going on from selection to tool B leaves A in place. This must run before
  // current_ is overwritten, so listeners to this first signal still read the old current tool.
  if (current_ != vxm_tool::tool_selection) {
    previous_ = current_;
    Q_EMIT changed(QStringLiteral("svg_prev_current_tool"));
  }
  current_ = tool;
  Q_EMIT changed(QStringLiteral("currentTool"));
}
