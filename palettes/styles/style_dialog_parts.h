// Small widgets the style options dialogs share: a wrapped note in the
// secondary colour, a right-aligned field label, a divider, a medium-weight
// heading and a swatch's 14-point colour chip. Main thread.
#pragma once

#include <QPixmap>
#include <QString>

#include <optional>
#include <string>

class QFrame;
class QLabel;

namespace vxm::palettes {

QLabel* styleDialogCaption(const QString& text);
QLabel* styleDialogLabel(const QString& text, int width);
QLabel* styleDialogHeading(const QString& text);
QFrame* styleDialogDivider(bool vertical = false);
// A rounded chip of the swatch colour ("#RRGGBB"), transparent for no colour, outlined.
QPixmap styleDialogChip(const std::optional<std::string>& hex, int size);

}  // namespace vxm::palettes
