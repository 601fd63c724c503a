// The toolbox's drawn glyphs and the one-step accessibility tag.
// - The highlighter (barrel, nib and swipe of ink on a 16-unit square centred
//   in the frame), the icon of the PDF highlight tool, and the rectangle frame
//   (a rectangle 1 point in from the frame with both diagonals), the icon of
//   the rectangle frame tool: paths in a rectangle, and painters that draw
//   them as the toolbox does.
// - VXMDarkGlyph: a tool picture drawn in its own colours, inverted when the
//   window's colours are dark.
// - VXMA11yTag: identifier (objectName), label (accessibleName) and value
//   (accessibleDescription) set in one step.
#pragma once

class QColor;
class QImage;
class QPainter;
class QPainterPath;
class QPalette;
class QRectF;
class QString;
class QWidget;

namespace vxm::toolbox {

enum class VXMHighlighterPart { barrel, nib, swipe };

// One closed piece of the highlighter in r (a sixteenth of r's shorter side per unit).
QPainterPath highlighterShapePath(VXMHighlighterPart part, const QRectF& r);
// VXMHighlighterGlyph: the barrel stroked 1.2 points wide (round caps and
// joins), the nib and the swipe filled, all in the colour.
void paintHighlighterGlyph(QPainter& painter, const QRectF& frame, const QColor& color);

// The rectangle frame's outline and diagonals in r (to be stroked).
QPainterPath rectFrameGlyphPath(const QRectF& r);
// Stroked 1.2 points wide, butt caps, round joins, in the colour.
void paintRectFrameGlyph(QPainter& painter, const QRectF& frame, const QColor& color);

// Whether the palette's window colour is a dark one.
bool windowIsDark(const QPalette& palette);
// VXMDarkGlyph: the picture with each colour channel replaced by its
// complement (alpha kept) when dark, else unchanged.
QImage darkGlyph(const QImage& picture, bool dark);

// VXMA11yTag: with neither identifier nor label the widget is left alone;
// otherwise the identifier, the label (the identifier when the label is
// empty) and the value, each also when empty.
void vxmA11yTag(QWidget& widget, const QString& id, const QString& label, const QString& value);

}  // namespace vxm::toolbox
