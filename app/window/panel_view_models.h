// The window's panel view models, fed by the document controller and the
// engines: SVGInfoPanelVM (what the selection is and how it is painted, the
// font families), SVGBottomPanelVM (zoom, canvas size, undo position, scroll
// geometry) and SVGToolVM (the current tool). Each published property has a
// setter that stores it and emits the model's changed() signal with the
// property's name; the views only read. Main thread only.
#pragma once

#include <QObject>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/window/font_collection.h"
#include "app/window/message_models.h"
#include "engines/core/info_panel_protocol.h"
#include "engines/core/tool.h"
#include "engines/panel/selected_panel.h"

class VXMDocManagerProtocol;
class VXMEditorEngine;

namespace platform {
class DelayedPost;
}

// The box of a running gesture, with its angle when it has one.
struct VXMLiveMetrics {
  double x = 0, y = 0, w = 0, h = 0;
  std::optional<double> angle;
  bool operator==(const VXMLiveMetrics&) const = default;
};

const char* vxmRawValue(SVGPanelEnumColorType type);
// "fill" or "stroke"; any other text makes no value.
std::optional<SVGPanelEnumColorType> SVGPanelEnumColorTypeFromRaw(std::string_view raw);

class SVGInfoPanelVM : public QObject {
  Q_OBJECT

 public:
  ~SVGInfoPanelVM() override;

  const std::shared_ptr<const SVGSelectedPanel>& svg_panel() const { return svg_panel_; }
  // Stores the record; a gesture box still shown goes at once (its pending
  // clear is voided).
  void set_svg_panel(std::shared_ptr<const SVGSelectedPanel> panel);
  // Which paint the colour controls act on; a change reaches the engine once.
  SVGPanelEnumColorType active_paint() const { return active_paint_; }
  void set_active_paint(SVGPanelEnumColorType paint);
  // The web editor's menu state (the initial model with the other engines).
  const VXMMenuModel& current_menu() const { return current_menu_; }
  void set_current_menu(VXMMenuModel menu);
  // The 3 x 3 reference-point cell (0 top-left to 8 bottom-right) and whether
  // the user placed it (unset while false).
  int64_t reference_anchor_index() const { return reference_anchor_index_; }
  void set_reference_anchor_index(int64_t index);
  bool reference_anchor_placed() const { return reference_anchor_placed_; }
  void set_reference_anchor_placed(bool placed);
  const std::string& fillHex() const { return fillHex_; }
  void setFillHex(std::string hex);
  const std::string& strokeHex() const { return strokeHex_; }
  void setStrokeHex(std::string hex);
  const std::optional<VXMPaintPreview>& fillPaint() const { return fillPaint_; }
  void setFillPaint(std::optional<VXMPaintPreview> paint);
  const std::optional<VXMPaintPreview>& strokePaint() const { return strokePaint_; }
  void setStrokePaint(std::optional<VXMPaintPreview> paint);
  const SVGFontCollection& svg_font_collection() const { return fonts_; }
  void set_svg_font_collection(SVGFontCollection fonts);
  const std::optional<VXMLiveMetrics>& live_metrics() const { return live_metrics_; }
  void set_live_metrics(std::optional<VXMLiveMetrics> metrics);
  int64_t live_metrics_clear_token() const { return live_metrics_clear_token_; }
  // The end of a gesture: with a box shown, bumps the token and clears the box
  // 0.5 s later unless a newer sample, end or selection came; without one,
  // does nothing.
  void scheduleLiveMetricsClear();
  // A new gesture box: bumps the token, so a pending clear does nothing.
  void bumpLiveMetricsClearToken();

  // The font of a new PDF text box, seeded by the character palette; 12
  // until it writes one (a size of 0 or less, or an empty family, means
  // none: the controller then falls back to the selection's size).
  double pdfSeedFontSize = 12.0;
  std::string pdfSeedFontFamily;

  // The active engine, as the panels' delegate.
  std::weak_ptr<VXMEditorEngine> svg_info_delegatex;
  // The delegate's panel side, none when it is gone or serves no panels.
  std::shared_ptr<SVGInfoPanelVMProtocol> panelDelegate() const;

 Q_SIGNALS:
  void changed(const QString& property);

 private:
  std::shared_ptr<const SVGSelectedPanel> svg_panel_;
  std::string fillHex_, strokeHex_;
  std::optional<VXMPaintPreview> fillPaint_, strokePaint_;
  SVGFontCollection fonts_;
  std::optional<VXMLiveMetrics> live_metrics_;
  int64_t live_metrics_clear_token_ = 0;
  std::shared_ptr<platform::DelayedPost> live_metrics_clear_;
  SVGPanelEnumColorType active_paint_ = SVGPanelEnumColorType::fill;
  VXMMenuModel current_menu_;
  int64_t reference_anchor_index_ = 0;
  bool reference_anchor_placed_ = false;
};

// The scroll geometry of the canvas in view points.
struct VXMWorkareaScroll {
  double scroll_x = 0, scroll_y = 0, content_w = 0, content_h = 0, view_w = 0, view_h = 0;
  bool operator==(const VXMWorkareaScroll&) const = default;
};

struct VXMCanvasSize {
  double width = 0, height = 0;
  bool operator==(const VXMCanvasSize&) const = default;
};

class SVGBottomPanelVM : public QObject {
  Q_OBJECT

 public:
  const VXMCanvasSize& svg_canvas_size() const { return canvas_size_; }
  void set_svg_canvas_size(VXMCanvasSize size);
  int64_t svg_undo_stack() const { return undo_stack_; }
  void set_svg_undo_stack(int64_t cursor);
  float svg_zoom() const { return zoom_; }
  void set_svg_zoom(float zoom);
  const std::optional<VXMWorkareaScroll>& svg_workarea_scroll() const { return scroll_; }
  void set_svg_workarea_scroll(std::optional<VXMWorkareaScroll> scroll);
  // Nothing in the window sets the pan flag yet; it stays false.
  bool svg_is_pan_activated() const { return pan_activated_; }
  void set_svg_is_pan_activated(bool on);
  // Bumped by the palette manager to make the navigator redraw.
  int64_t svg_navigator_refresh_nonce() const { return navigator_nonce_; }
  void bumpNavigatorRefreshNonce();

  std::weak_ptr<VXMDocManagerProtocol> svg_gui_delegatex;

 Q_SIGNALS:
  void changed(const QString& property);

 private:
  VXMCanvasSize canvas_size_;
  int64_t undo_stack_ = 0;
  float zoom_ = 100;
  std::optional<VXMWorkareaScroll> scroll_;
  bool pan_activated_ = false;
  int64_t navigator_nonce_ = 0;
};

class SVGToolVM : public QObject {
  Q_OBJECT

 public:
  vxm_tool currentTool() const { return current_; }
  // The tool before the last switch, recorded only when it was not the
  // selection tool (so a trip through the selection tool keeps it).
  vxm_tool previousTool() const { return previous_; }
  // Makes the tool current; the tool it replaces becomes the previous one
  // unless it is the selection tool, even when it is the same tool.
  void setCurrentTool(vxm_tool tool);
  // Tells the toolbox to read everything again (the PDF engine took over).
  void objectWillChange() { Q_EMIT changed(QStringLiteral("objectWillChange")); }

  std::weak_ptr<VXMDocManagerProtocol> svg_gui_delegatex;

 Q_SIGNALS:
  void changed(const QString& property);

 private:
  vxm_tool current_ = vxm_tool::tool_selection;
  vxm_tool previous_ = vxm_tool::tool_rect;
};
