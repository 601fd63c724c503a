// The one icon lookup: every button, cell and menu item that shows a picture
// asks here by the asset or symbol name its view uses ("eye.fill",
// "ai_tool_pen", "arrow.triangle.2.circlepath"). The pictures are the
// project's own drawings in resources/icons/ (one SVG file a name; the
// folder's README gives the rules), read once and drawn by the scene renderer
// at the size and device pixel ratio asked for, each answer cached by name,
// pixel size, ratio, colour scheme and colour.
//
// Two kinds of picture: a template (a drawing in currentColor) keeps only its
// coverage and takes the foreground colour; a coloured picture keeps its own
// colours and is inverted when the colours around it are dark (the toolbox's
// dark glyph). A few standard actions (open, save, undo, redo, print, zoom,
// find) answer the desktop icon theme's picture first where a caller takes
// the desktop's look (icon(name)). icon(), paint() and clearCache() are the
// main thread's; known(), isTemplate(), image() and source() may be asked
// from any thread (a worker draws ahead what a window about to be built will
// ask for, and the window finds it cached).
#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <string>
#include <string_view>
#include <vector>

class QPainter;
class QPalette;
class QRectF;

namespace vxm::icons {

// The picture of `name` for a widget in the application's palette: templates
// in its button text colour (disabled and selected modes in theirs), coloured
// pictures inverted while the palette is dark; the theme's icon first for the
// standard actions. The null icon for a name the set does not hold (tests
// list every name the code asks for and check that each is known).
QIcon icon(std::string_view name);
// The same picture with templates in `foreground` (at 40 % opacity in the
// disabled mode unless the caller fades the whole button itself), for
// buttons on a band of their own colour; never the theme's.
QIcon icon(std::string_view name, const QColor& foreground, bool dimWhenDisabled = true);
// Whether the set holds a picture for `name`.
bool known(std::string_view name);
// Whether `name`'s picture is a template (false for coloured and unknown ones).
bool isTemplate(std::string_view name);

// The picture drawn into `logical` points at `ratio` device pixels a point
// (an image of logical × ratio pixels, its device pixel ratio set), fitted and
// centred; templates in `foreground`, coloured pictures inverted when `dark`.
// A null image for an unknown name. Cached: a second ask is a map lookup.
QImage image(std::string_view name, QSize logical, qreal ratio, const QColor& foreground, bool dark);
// Draws the picture fitted into `frame` of the painter, at the painter's
// device pixel ratio, in the palette's window text colour and scheme. False
// (nothing drawn) for an unknown name.
bool paint(QPainter& painter, const QRectF& frame, std::string_view name, const QPalette& palette);

// Every name the set holds, sorted.
std::vector<std::string> names();
// The folder the pictures are read from: resources/icons/ of the resource
// folder (the source tree's in a build tree).
std::string folder();
// The drawing's text for a name ("" when unknown), as read.
const std::string& source(std::string_view name);
// Forgets every answer and every drawing read (the folder's list stays):
// the next ask reads, prepares and draws again, as at a first show.
void clearCache();

}  // namespace vxm::icons
