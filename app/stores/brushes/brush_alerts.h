// The six refusals of the brush commands: each is the beep, then an
// information alert with one "OK" (shown through the host's alert), and
// changes nothing. A define that produced no brush also goes to the remote
// error reporter on the channel "native-brush". Main thread.
#pragma once

#include <functional>
#include <string>

enum class VXMBrushAlert {
  defineFailed,           // something was selected, but no brush came back
  defineNothingSelected,  // no document, engine or selection
  nothingToSave,          // New Brush with nothing selected and no active brush
  applyRefused,           // the selection did not take the brush
  applyNoBrush,           // something selected, no brush active
  applyNothingSelected,   // no document or nothing selected
};

struct VXMBrushAlertText {
  std::string message;
  std::string informative;
};

VXMBrushAlertText vxmBrushAlertText(VXMBrushAlert alert);

// Shows an information alert (the beep first) and returns when the user
// dismissed it.
using VXMInfoAlertPresenter = std::function<void(const std::string& message, const std::string& informative)>;

// The define alert: `failed` picks "This selection cannot become a brush"
// (reported remotely first) over "Select something to define a brush from".
void vxmShowDefineBrushAlert(const VXMInfoAlertPresenter& present, bool failed);
void vxmShowBrushAlert(const VXMInfoAlertPresenter& present, VXMBrushAlert alert);
