// Pieces the object, gradient, pattern and pathfinder palettes share: the
// section heading, the divider and the Fill / Stroke segments bound to the window's
// active paint target. Main thread.
#pragma once

#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <tuple>
#include <vector>

#include "engines/core/info_panel_protocol.h"

class QAbstractButton;
class QAction;
class QButtonGroup;
class QLabel;
class QPainter;
class SVGInfoPanelVM;

class QGraphicsOpacityEffect;
class QHBoxLayout;
class QPushButton;
class QVBoxLayout;

namespace vxm::palettes {

// A section title: the system font at 11 points, semibold, the full width,
// leading-aligned.
QLabel* paletteSectionHeading(const QString& title, QWidget* parent = nullptr);

// The palette's text colour at that opacity (0 to 1): the ink of outlines
// and marks drawn over a chip or a ramp.
QColor paletteTextColor(const QPalette& palette, double opacity);

// Gives a painted control's state a new value and repaints the control when
// the value is new.
template <class State, class Value>
void paletteRepaintOnChange(QWidget& control, State& state, const Value& value) {
  if (state == value) return;
  state = value;
  control.update();
}
// The same for several parts of the state at once (std::tie of the members,
// a tuple of their new values); answers whether anything was new.
template <class... State, class... Value>
bool paletteRepaintOnChange(QWidget& control, std::tuple<State&...> state, std::tuple<Value...> value) {
  if (state == value) return false;
  state = std::move(value);
  control.update();
  return true;
}

// Paints the face of a 30-point palette cell button: antialiased, half opaque
// while disabled, a rounded cell (radius 4) in the button colour (mid while
// pressed) outlined in a faint text colour. The cell's picture goes over it.
void paletteCellFace(QPainter& p, const QAbstractButton& cell);

// A horizontal divider line.
QWidget* paletteDivider(QWidget* parent = nullptr);

// A plain horizontal line in the palette's mid colour.
QWidget* paletteMidDivider(QWidget* parent = nullptr);

// Gives every caption of a column of rows one fixed width: `points` where
// the widest caption fits there in its font, else that caption's width, so
// that a font wider than the one the layout was drawn for cuts no caption
// ("Spread" in a 46-point frame) and the rows' controls still line up.
void paletteFitCaptions(const std::vector<QLabel*>& captions, int points);

// Sets `widget`'s text in its own font at `points` points.
void paletteFontPoints(QWidget* widget, qreal points);

// Ends a dialog's button row: a stretch, then "Cancel" and "OK" (the
// default button), made as children of `parent` and handed back.
void paletteCancelOK(QHBoxLayout* row, QWidget* parent, QPushButton*& cancel, QPushButton*& ok);

// Runs `changed` in `context` each time the selection's record in the
// panel model ("svg_panel") changes; answers the connection.
QMetaObject::Connection paletteFollowSelection(SVGInfoPanelVM& vm, QObject* context, std::function<void()> changed);

// A clear picture of `pixels` device pixels drawn at the device pixel
// `ratio`: the canvas of a swatch or chip painted for the screen.
QPixmap paletteClearPixmap(QSize pixels, qreal ratio);

// Sets `widget`'s text in its own font at `points` points, in the placeholder
// colour: a caption, count or status line that stays in the background.
void paletteQuietText(QWidget* widget, qreal points);

// The items of a palette's options menu: appends to `items` an action titled
// `title`, owned by `owner`, that runs `run` when chosen, and answers it.
QAction* paletteMenuItem(QList<QAction*>& items, QObject* owner, const QString& title, std::function<void()> run);
// Appends a separator owned by `owner`.
void paletteMenuSeparator(QList<QAction*>& items, QObject* owner);

// A palette's hint line: 9-point placeholder-coloured text, wrapped, with 8 by
// 4 point margins.
QLabel* paletteHintLabel(const char* objectName, QWidget* parent = nullptr);

// What a document palette shows with no document open: the icon over "No open
// document.", centred in a column of that width (160 points high at least).
// The state is named objectName, its message messageName.
QWidget* paletteNoDocumentState(const char* objectName, const char* iconName, const char* messageName, int width);

// The body of a fixed-width palette that dims while it has nothing to act on:
// `self` is given its width and a body that fills it, `fade` the body's
// opacity effect (half, off until enabled), and the answer is the body's
// column with 12 by 10 point margins and `spacing` between its rows.
QVBoxLayout* paletteDimmingColumn(QWidget& self, int width, int spacing, QWidget*& body,
                                  QGraphicsOpacityEffect*& fade);

// Two exclusive segments, "Fill" and "Stroke". Bound to a model they show
// its active paint target and choosing one makes it the target (the engine
// hears of a change once, through the model); unbound they show setTarget's
// target and tell targetChosen of a choice that changes it.
class VXMFillStrokeSegments : public QWidget {
  Q_OBJECT
 public:
  explicit VXMFillStrokeSegments(SVGInfoPanelVM& vm, QWidget* parent = nullptr);
  explicit VXMFillStrokeSegments(QWidget* parent = nullptr);
  QAbstractButton* fillSegment() const;
  QAbstractButton* strokeSegment() const;
  SVGPanelEnumColorType target() const;
  void setTarget(SVGPanelEnumColorType target);

 Q_SIGNALS:
  void targetChosen(SVGPanelEnumColorType target);

 private:
  void build();
  void showTarget();
  QPointer<SVGInfoPanelVM> vm_;
  QButtonGroup* group_ = nullptr;
};

VXMFillStrokeSegments* fillStrokeSegments(SVGInfoPanelVM& vm, QWidget* parent = nullptr);

}  // namespace vxm::palettes
