// Small widgets the window's parts and palettes build their rows from, so
// that each has one look: a plain divider line in the mid colour and a quiet
// label in the placeholder colour. Main thread only.
#pragma once

#include <Qt>

class QFrame;
class QLabel;
class QString;
class QWidget;

// A plain one-point line in the mid colour, running `along` (a horizontal
// line parts rows of a column, a vertical one items of a row).
QFrame* vxmDividerLine(Qt::Orientation along, QWidget* parent);
// A label in `points` points and the placeholder colour.
QLabel* vxmQuietLabel(const QString& text, int points, QWidget* parent);
