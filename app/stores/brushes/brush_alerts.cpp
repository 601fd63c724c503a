/*
 * Turns a refusal of a brush command into a title and an explanation and hands both to the host's
 * presenter. vxmShowDefineBrushAlert() narrows the two define outcomes to one enumerator and
 * passes it on to vxmShowBrushAlert(), which takes the wording from vxmBrushAlertText(). Nothing
 * is remembered between calls, so the same refusal can be shown any number of times.
 */
#include "app/stores/brushes/brush_alerts.h"

#include <optional>

#include "engines/core/reporting.h"

VXMBrushAlertText vxmBrushAlertText(VXMBrushAlert alert) {
  switch (alert) {
    case VXMBrushAlert::defineFailed:
      return {"This selection cannot become a brush",
              "Define Brush could not capture any artwork from the current selection. Try selecting the object "
              "itself (or a group of objects) on the canvas."};
    case VXMBrushAlert::defineNothingSelected:
      return {"Select something to define a brush from",
              "Select one or more objects on the canvas, then choose Edit \u25B8 Define Brush."};
    case VXMBrushAlert::nothingToSave:
      return {"Nothing to save as a brush",
              "Select the artwork you want the new brush to stamp \u2014 it is saved with the settings currently "
              "shown in this palette. With nothing selected, the + saves the active brush and its current "
              "settings as a new brush, so pick a brush first."};
    case VXMBrushAlert::applyRefused:
      return {"This selection cannot take a brush",
              "A brush is stamped along a path, so the selection has to contain geometry: a path, a line, a "
              "rectangle, an ellipse, a polygon \u2014 or a brush stroke, which simply swaps its brush. Text, "
              "images and groups have no path to follow; convert them (Object \u25B8 Path \u25B8 Convert to Path, "
              "Type \u25B8 Create Outlines) first."};
    case VXMBrushAlert::applyNoBrush:
      return {"No brush is active",
              "Click a brush in the palette to make it the active one, then apply it to the selection."};
    case VXMBrushAlert::applyNothingSelected:
      return {"Select something to apply the brush to",
              "Select one or more paths or shapes on the canvas, then choose Apply Brush to Selection."};
  }
  // The cases above cover all six enumerators, so only a value cast from outside the enum gets
  // here; it yields two empty strings.
  return {};
}

void vxmShowBrushAlert(const VXMInfoAlertPresenter& present, VXMBrushAlert alert) {
  // The report comes before the alert because the presenter returns only after the user has
  // dismissed it. It is also sent when `present` is empty, in which case nothing is shown.
  if (alert == VXMBrushAlert::defineFailed)
    reportErrorRemotely("Define Brush: the selection produced no brush artwork (masterDefineBrushJSON returned nothing)", std::nullopt,
                        std::string("VXMBrushesStore.x_define_brush"), std::nullopt, "native-brush");
  const VXMBrushAlertText text = vxmBrushAlertText(alert);
  if (present) present(text.message, text.informative);
}

// With `failed` false nothing is reported remotely, because only defineFailed takes that branch in
// vxmShowBrushAlert().
void vxmShowDefineBrushAlert(const VXMInfoAlertPresenter& present, bool failed) {
  vxmShowBrushAlert(present, failed ? VXMBrushAlert::defineFailed : VXMBrushAlert::defineNothingSelected);
}
