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
#include <vector>

#include "engines/core/tool.h"
#include "engines/panel/selected_panel.h"

class VXMDocManagerProtocol;
class VXMEditorEngine;

namespace platform {
class DelayedPost;
}

// One variation axis of a font family.
struct SVGFontAxis {
  std::string name;
  double minimum = 0, maximum = 0;
  double value = 0;
  double step = 1;
  bool operator==(const SVGFontAxis&) const = default;
};

struct SVGFont {
  std::string id;  // a fresh UUID
  std::string font_name;
  std::map<std::string, SVGFontAxis> axes;  // by axis tag
};

struct SVGFontCollection {
  std::vector<SVGFont> fonts;
};

// The box of a running gesture, with its angle when it has one.
struct VXMLiveMetrics {
  double x = 0, y = 0, w = 0, h = 0;
  std::optional<double> angle;
  bool operator==(const VXMLiveMetrics&) const = default;
};

class SVGInfoPanelVM : public QObject {
  Q_OBJECT

 public:
  ~SVGInfoPanelVM() override;

  const std::shared_ptr<const SVGSelectedPanel>& svg_panel() const { return svg_panel_; }
  void set_svg_panel(std::shared_ptr<const SVGSelectedPanel> panel);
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
  // Bumps the token and clears the metrics 0.5 s later unless a newer gesture came.
  void scheduleLiveMetricsClear();
  // A new gesture box: bumps the token, so a pending clear does nothing.
  void bumpLiveMetricsClearToken();

  // The font of a new PDF text box, seeded by the PDF palettes (0 or empty: none).
  double pdfSeedFontSize = 0;
  std::string pdfSeedFontFamily;

  // The active engine, as the panels' delegate.
  std::weak_ptr<VXMEditorEngine> svg_info_delegatex;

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

  std::weak_ptr<VXMDocManagerProtocol> svg_gui_delegatex;

 Q_SIGNALS:
  void changed(const QString& property);

 private:
  VXMCanvasSize canvas_size_;
  int64_t undo_stack_ = 0;
  float zoom_ = 100;
  std::optional<VXMWorkareaScroll> scroll_;
};

class SVGToolVM : public QObject {
  Q_OBJECT

 public:
  vxm_tool currentTool() const { return current_; }
  // Publishes the new current tool to the toolbox.
  void setCurrentTool(vxm_tool tool);
  // Tells the toolbox to read everything again (the PDF engine took over).
  void objectWillChange() { Q_EMIT changed(QStringLiteral("objectWillChange")); }

  std::weak_ptr<VXMDocManagerProtocol> svg_gui_delegatex;

 Q_SIGNALS:
  void changed(const QString& property);

 private:
  vxm_tool current_ = vxm_tool::tool_selection;
};
