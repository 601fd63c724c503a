// Small widgets and layouts the window's parts, dialogs and palettes build
// their rows from, so that each has one look: a plain divider line in the
// mid colour, a quiet label in the placeholder colour and a column flush to
// its owner's edges. Main thread only.
#pragma once

#include <Qt>

class QFrame;
class QLabel;
class QVBoxLayout;
class QString;
class QWidget;

// A plain one-point line in the mid colour, running `along` (a horizontal
// line parts rows of a column, a vertical one items of a row).
QFrame* vxmDividerLine(Qt::Orientation along, QWidget* parent);
// A label in `points` points and the placeholder colour.
QLabel* vxmQuietLabel(const QString& text, int points, QWidget* parent);
// A column laid on `owner` (none when null), flush to its edges, its items
// touching.
QVBoxLayout* vxmFlushColumn(QWidget* owner);
