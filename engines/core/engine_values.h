// The small values that cross the editor-engine interface. Records owned
// elsewhere (layer rows, brush, hatch and symbol definitions, the gradient
// payload) are only declared here; their headers are under engines/values/.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>

#include "models/vector/model_values.h"

struct VXMLayer;
struct VXMBrushDef;
struct VXMHatchDef;
struct VXMSymbolDef;
struct VXMGradientPayload;

// An engine's answer to a text-editing request.
struct VXMTextEditResult {
  bool handled = false;
  std::string text;
  bool has_selection = false;
  int64_t length = 0;

  bool operator==(const VXMTextEditResult&) const = default;
};

// The outcome of running a script.
struct VXMScriptResult {
  bool ok = false;
  std::string output;                // printed output; empty when none
  std::optional<std::string> error;  // the error message when the script failed
  std::optional<std::string> value;  // the result value as text (scriptValueText)

  bool operator==(const VXMScriptResult&) const = default;
};

// A colour object: red, green, blue and alpha from 0 to 1 in sRGB (the device
// RGB here). Components that are not finite make a colour with no hex form.
struct VXMColor {
  double red = 0;
  double green = 0;
  double blue = 0;
  double alpha = 1;

  bool operator==(const VXMColor&) const = default;
};

// Whether something can be made of the selection and whether it can be
// released (clipping masks, crop marks).
struct VXMMakeReleaseCaps {
  bool make = false;
  bool release = false;

  bool operator==(const VXMMakeReleaseCaps&) const = default;
};

// The blend capabilities of the selection; steps -1 when unknown.
struct VXMBlendCaps {
  bool make = false;
  bool release = false;
  int64_t steps = -1;

  bool operator==(const VXMBlendCaps&) const = default;
};

// The pathfinder's operands: how many, how many a boolean operation can
// combine, and whether a single group was taken for its children.
struct VXMPathfinderOperands {
  int64_t total = 0;
  int64_t boolable = 0;
  bool expanded = false;

  bool operator==(const VXMPathfinderOperands&) const = default;
};

// Outline Stroke: elements done and skipped.
struct VXMOutlineStrokeResult {
  int64_t done = 0;
  int64_t skipped = 0;

  bool operator==(const VXMOutlineStrokeResult&) const = default;
};

// The labels of the undo and redo steps at the history cursor.
struct VXMUndoNames {
  std::string undo;
  std::string redo;

  bool operator==(const VXMUndoNames&) const = default;
};

// The options of the image tracer.
struct VXMTraceOptions {
  std::string mode;
  int64_t colors = 0;
  int64_t pathomit = 0;
  int64_t blur = 0;
  double ltres = 0;
  double qtres = 0;
  std::string engine;
  int64_t colorPrecision = 0;
  int64_t filterSpeckle = 0;
  int64_t cornerThreshold = 0;

  bool operator==(const VXMTraceOptions&) const = default;
};

// An image to place: its reference (a data URL or a file reference), its size
// in document units, where its original lives, whether it is a scaled preview,
// the centre to place it at (the page's middle when none) and, for a linked
// image, the link's reference and name.
struct VXMPlacedImage {
  std::string href;
  double width = 0;
  double height = 0;
  VXMOptString origHref;
  bool preview = false;
  std::optional<VXMPoint> center;
  VXMOptString linkHref;
  VXMOptString linkName;

  bool operator==(const VXMPlacedImage&) const = default;
};

// The completion of the document text for saving: (text, no error), (no
// text, the refusal) or, from an engine with no document text, neither.
using VXMSaveTextCompletion = std::function<void(VXMOptString text, std::exception_ptr error)>;
