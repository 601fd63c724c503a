// The image-trace options: how a raster image becomes vector paths. The view
// traces nothing itself; "Trace" hands the ten values to onTrace and the
// opener closes the dialog.
//
// VXMImageTraceModel holds the values and derives the ten trace values (no
// Qt); VXMImageTraceView shows the engine and mode pickers and the sliders
// of the chosen engine (the colour count or colour precision left out in
// black and white), with "Cancel" (Escape) and "Trace" (Return).
#pragma once

#include <QWidget>
#include <functional>
#include <string>

#include "engines/core/engine_values.h"

struct VXMImageTraceModel {
  std::string heading;
  std::string blurb;
  std::string mode = "color";  // "color", "gray", "bw"
  double colors = 16;
  double detail = 8;
  double precision = 5;
  double blur = 0;
  std::string engine = "hq";  // "standard", "hq"
  double colorPrecision = 6;
  double speckle = 4;
  double corner = 60;
  std::function<void()> onCancel;
  std::function<void(const VXMTraceOptions&)> onTrace;

  // The ten values: whole numbers truncated toward zero, both tolerances
  // 10^((5 - precision) / 5).
  VXMTraceOptions traceValues() const;
  void trace() const;
  void cancel() const;
};

class VXMImageTraceView : public QWidget {
  Q_OBJECT

 public:
  explicit VXMImageTraceView(VXMImageTraceModel model, QWidget* parent = nullptr);
  VXMImageTraceModel& model() { return model_; }
  // Shows the sliders of the current engine and mode.
  void rebuildSliders();

 private:
  VXMImageTraceModel model_;
  QWidget* sliders_ = nullptr;
};
