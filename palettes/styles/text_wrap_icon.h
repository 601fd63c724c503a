// The picture on a Text Wrap mode button: the mode's text lines filled and,
// for every mode but none, the object's outline stroked 1 point wide at
// opacity 0.85 (textWrapModeIcon gives the geometry). Main thread.
#pragma once

#include <QColor>
#include <QImage>

#include "palettes/styles/text_wrap_state.h"

class QPainter;

namespace vxm::palettes {

void paintTextWrapModeIcon(QPainter& painter, VXMTextWrapMode mode, double w, double h, const QColor& colour);
// The picture as an image of w by h points at the device pixel ratio, transparent around it.
QImage textWrapModeIconImage(VXMTextWrapMode mode, double w, double h, double ratio, const QColor& colour);

}  // namespace vxm::palettes
