/*
 * Makes and styles the small parts that palettes are assembled from, mostly through free functions
 * that keep no state of their own. The exception is the pair of Fill and Stroke segments. A click
 * there goes from the button group to targetChosen and, when a model is bound, on to its active
 * paint; the model's changed signal then comes back and checks the matching button. Checking a
 * button from code does not count as a click, so this loop ends there.
 */
#include "palettes/common/palette_widgets.h"

#include <algorithm>

#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/icons/icon_lookup.h"
#include "app/window/panel_view_models.h"
#include "palettes/common/palette_layouts.h"

namespace vxm::palettes {

QLabel* paletteSectionHeading(const QString& title, QWidget* parent) {
  auto* label = new QLabel(title, parent);
  QFont f = label->font();
  f.setPointSizeF(11);
  f.setWeight(QFont::DemiBold);
  label->setFont(f);
  // AlignLeading follows the layout direction, so the title moves to the right edge in a
  // right-to-left interface.
  label->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
  label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  return label;
}

QColor paletteTextColor(const QPalette& palette, double opacity) {
  QColor c = palette.color(QPalette::WindowText);
  // This replaces the alpha of the palette colour and does not multiply it: at 0.18 the result has
  // alpha 0.18 whatever the theme's own alpha was.
  c.setAlphaF(float(opacity));
  return c;
}

void paletteCellFace(QPainter& p, const QAbstractButton& cell) {
  p.setRenderHint(QPainter::Antialiasing);
  // The opacity stays set on the painter, so the picture the caller paints over the face is dimmed
  // as well.
  if (!cell.isEnabled()) p.setOpacity(0.5);
  // The outline is 1 wide and centred on its path, so the path is moved in by half of that. A 30
  // by 30 cell gets a box from 0.5 to 29.5, and its stroke covers 0 to 30 without being cut at the
  // edge.
  const QRectF box = QRectF(cell.rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath face;
  face.addRoundedRect(box, 4, 4);
  p.fillPath(face, cell.palette().color(cell.isDown() ? QPalette::Mid : QPalette::Button));
  p.setPen(QPen(paletteTextColor(cell.palette(), 0.18), 1));
  p.drawPath(face);
}

QWidget* paletteDivider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  return line;
}

QWidget* paletteMidDivider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Plain);
  line->setForegroundRole(QPalette::Mid);
  return line;
}

// Measures with each label's current font and text, so both must be set before the call. With
// points at 46, captions 30 and 40 wide leave the width at 46, while one 50 wide raises it to 52,
// the extra 2 being slack. Null entries are skipped in both passes.
void paletteFitCaptions(const std::vector<QLabel*>& captions, int points) {
  int width = points;
  for (const QLabel* c : captions)
    if (c) width = std::max(width, c->fontMetrics().horizontalAdvance(c->text()) + 2);
  for (QLabel* c : captions)
    if (c) c->setFixedWidth(width);
}

void paletteCancelOK(QHBoxLayout* row, QWidget* parent, QPushButton*& cancel, QPushButton*& ok) {
  row->addStretch(1);
  cancel = new QPushButton(QObject::tr("Cancel"), parent);
  ok = new QPushButton(QObject::tr("OK"), parent);
  ok->setDefault(true);
  row->addWidget(cancel);
  row->addWidget(ok);
}

QMetaObject::Connection paletteFollowSelection(SVGInfoPanelVM& vm, QObject* context, std::function<void()> changed) {
  // With context as the receiver, the connection ends when either it or the model is destroyed, so
  // what the closure captures must live as long as context does.
  return QObject::connect(&vm, &SVGInfoPanelVM::changed, context, [changed = std::move(changed)](const QString& property) {
    if (property == QLatin1String("svg_panel")) changed();
  });
}

QPixmap paletteClearPixmap(QSize pixels, qreal ratio) {
  QPixmap pixmap(pixels);
  // Painter coordinates are divided by the ratio from here on: 44 by 44 pixels at ratio 2 are
  // painted on as 22 by 22.
  pixmap.setDevicePixelRatio(ratio);
  // A new pixmap's pixels are uninitialised, so they are cleared before anything is painted.
  pixmap.fill(Qt::transparent);
  return pixmap;
}

void paletteFontPoints(QWidget* widget, qreal points) {
  // Changing a copy of the widget's font keeps its family and weight, so a weight set earlier
  // survives.
  QFont font = widget->font();
  font.setPointSizeF(points);
  widget->setFont(font);
}

void paletteQuietText(QWidget* widget, qreal points) {
  paletteFontPoints(widget, points);
  widget->setForegroundRole(QPalette::PlaceholderText);
}

// The owner is both the action's parent and the receiver of its signal. The list holds bare
// pointers, so it must not be used after the owner is gone.
QAction* paletteMenuItem(QList<QAction*>& items, QObject* owner, const QString& title, std::function<void()> run) {
  auto* action = new QAction(title, owner);
  QObject::connect(action, &QAction::triggered, owner, [run = std::move(run)] { run(); });
  items.push_back(action);
  return action;
}

void paletteMenuSeparator(QList<QAction*>& items, QObject* owner) {
  auto* separator = new QAction(owner);
  separator->setSeparator(true);
  items.push_back(separator);
}

QLabel* paletteHintLabel(const char* objectName, QWidget* parent) {
  auto* hint = new QLabel(parent);
  hint->setObjectName(QString::fromLatin1(objectName));
  hint->setWordWrap(true);
  paletteQuietText(hint, 9);
  hint->setContentsMargins(8, 4, 8, 4);
  return hint;
}

QWidget* paletteNoDocumentState(const char* objectName, const char* iconName, const char* messageName, int width) {
  auto* state = new QWidget;
  state->setObjectName(QString::fromLatin1(objectName));
  state->setFixedWidth(width);
  state->setMinimumHeight(160);
  // The labels below are made without a parent; this layout, already installed on the state
  // widget, adopts them as they are added. Equal stretches above and below keep them centred
  // vertically.
  auto* col = paletteColumn({20, 20, 20, 20}, 6, state);
  col->addStretch(1);
  auto* icon = new QLabel;
  icon->setPixmap(vxm::icons::icon(iconName).pixmap(22, 22));
  icon->setAlignment(Qt::AlignCenter);
  col->addWidget(icon);
  auto* message = new QLabel(QObject::tr("No open document."));
  message->setObjectName(QString::fromLatin1(messageName));
  message->setAlignment(Qt::AlignCenter);
  message->setForegroundRole(QPalette::PlaceholderText);
  col->addWidget(message);
  col->addStretch(1);
  return state;
}

// Expects a widget that has no layout yet. The fixed width includes the side margins of 12, so a
// width of 240 leaves 216 for the rows.
QVBoxLayout* paletteDimmingColumn(QWidget& self, int width, int spacing, QWidget*& body,
                                  QGraphicsOpacityEffect*& fade) {
  self.setFixedWidth(width);
  auto* outer = new QVBoxLayout(&self);
  outer->setContentsMargins(0, 0, 0, 0);
  body = new QWidget(&self);
  outer->addWidget(body);
  fade = new QGraphicsOpacityEffect(body);
  fade->setOpacity(0.5);
  // The opacity is set in advance and the effect left off, so a caller dims or restores the body
  // by switching the effect alone. The body owns the effect once it is set.
  fade->setEnabled(false);
  body->setGraphicsEffect(fade);
  auto* column = paletteColumn({12, 10, 12, 10}, spacing, body);
  return column;
}

VXMFillStrokeSegments::VXMFillStrokeSegments(SVGInfoPanelVM& vm, QWidget* parent) : QWidget(parent), vm_(&vm) {
  build();
  // A click reaches the model through the same signal that outside listeners get. vm_ is a
  // QPointer, so a choice made after the model is destroyed changes no model.
  connect(this, &VXMFillStrokeSegments::targetChosen, this, [this](SVGPanelEnumColorType t) {
    if (vm_) vm_->set_active_paint(t);
  });
  connect(&vm, &SVGInfoPanelVM::changed, this, [this](const QString& property) {
    if (property == QLatin1String("active_paint")) showTarget();
  });
  // The signal above reports later changes only, so the present target is shown once here. build()
  // must have run already, since this looks the button up in group_.
  showTarget();
}

VXMFillStrokeSegments::VXMFillStrokeSegments(QWidget* parent) : QWidget(parent) {
  build();
  setTarget(SVGPanelEnumColorType::fill);
}

void VXMFillStrokeSegments::build() {
  setObjectName(QStringLiteral("vxm.paint.segments"));
  auto* row = paletteRow({0, 0, 0, 0}, 0, this);
  group_ = new QButtonGroup(this);
  group_->setExclusive(true);
  const struct {
    const char* title;
    SVGPanelEnumColorType target;
    const char* tip;
  } segments[] = {{"Fill", SVGPanelEnumColorType::fill, "Fill: edit the colour inside the selected shapes"},
                  {"Stroke", SVGPanelEnumColorType::stroke, "Stroke: edit the colour of the selected shapes' outlines"}};
  for (const auto& s : segments) {
    auto* b = new QToolButton(this);
    b->setText(tr(s.title));
    b->setCheckable(true);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    b->setObjectName(QStringLiteral("vxm.paint.segment.") + QString::fromLatin1(vxmRawValue(s.target)));
    b->setToolTip(tr(s.tip));
    // The enum value doubles as the button's id, which lets clicks and lookups convert between
    // target and button by a cast.
    group_->addButton(b, int(s.target));
    row->addWidget(b);
  }
  connect(group_, &QButtonGroup::idClicked, this, [this](int id) { Q_EMIT targetChosen(SVGPanelEnumColorType(id)); });
}

// Whatever is not a checked Stroke reads as fill, including a group with nothing checked, whose id
// is -1.
SVGPanelEnumColorType VXMFillStrokeSegments::target() const {
  return group_->checkedId() == int(SVGPanelEnumColorType::stroke) ? SVGPanelEnumColorType::stroke
                                                                     : SVGPanelEnumColorType::fill;
}

// A target that has no segment finds no button and leaves the choice as it was. targetChosen is
// not emitted from here.
void VXMFillStrokeSegments::setTarget(SVGPanelEnumColorType target) {
  if (QAbstractButton* b = group_->button(int(target))) b->setChecked(true);
}

QAbstractButton* VXMFillStrokeSegments::fillSegment() const { return group_->button(int(SVGPanelEnumColorType::fill)); }
QAbstractButton* VXMFillStrokeSegments::strokeSegment() const {
  return group_->button(int(SVGPanelEnumColorType::stroke));
}

// Does nothing when unbound or once the model is destroyed. The group is exclusive, so checking
// one segment unchecks the other.
void VXMFillStrokeSegments::showTarget() {
  if (!vm_) return;
  if (QAbstractButton* b = group_->button(int(vm_->active_paint()))) b->setChecked(true);
}

VXMFillStrokeSegments* fillStrokeSegments(SVGInfoPanelVM& vm, QWidget* parent) {
  return new VXMFillStrokeSegments(vm, parent);
}

}  // namespace vxm::palettes
