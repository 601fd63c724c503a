/*
 * Paints the face shared by toolbox cells and runs the cells that group several tools. A press on
 * a slot starts a timer: released early it becomes a click on the remembered member, held long
 * enough it opens the flyout. Both paths end in chooseCellTool(), which asks a document to switch
 * tools and then reads the tool model to learn whether it did. The model's changed signal drives
 * the rest, storing a newly current member in the user defaults and refreshing the face from
 * there. The flag press_opened_flyout_ ties the press, the timer, the click and the flyout's event
 * filter together.
 */
#include "app/toolbox/tool_slots.h"

#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

#include "app/controller/doc_manager.h"
#include "app/icons/icon_lookup.h"
#include "app/palettes/palette_window_manager.h"
#include "app/toolbox/tool_glyphs.h"
#include "app/toolbox/toolbox_lists.h"
#include "app/window/panel_view_models.h"
#include "app/window/tool_catalogue.h"
#include "engines/core/editor_engine.h"
#include "platform/qt/user_defaults.h"

namespace vxm::toolbox {
namespace {

constexpr int kLongPressMs = 350;
constexpr int kLongPressSlop = 10;
constexpr int kFlyoutPadding = 4;

QString qs(std::string_view s) { return QString::fromUtf8(s.data(), int(s.size())); }

class FlyoutItem : public QToolButton {
 public:
  FlyoutItem(vxm_tool tool, int cell, QWidget* parent) : QToolButton(parent), tool_(tool) {
    setFixedSize(cell, cell);
    setCheckable(true);
    // VXMToolSlot::flyoutItem() looks the item up by this name, so both places must build it the
    // same way.
    setObjectName(QStringLiteral("vxm.tool.") + qs(vxm_tool_raw_value(tool)));
    setAccessibleName(qs(vxm_tool_display_name(tool)));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    paintToolCell(p, rect(), palette(), tool_, isChecked());
  }

 private:
  vxm_tool tool_;
};

}  // namespace

// The antialiasing hint is set before the early return because paintToolCell() goes on to draw the
// glyph with the same painter, whether or not the cell is active.
void paintToolCellBackground(QPainter& p, const QRect& r, const QPalette& palette, bool active) {
  p.setRenderHint(QPainter::Antialiasing);
  if (!active) return;
  QColor accent = palette.color(QPalette::Highlight);
  accent.setAlphaF(0.25);
  QPainterPath back;
  back.addRoundedRect(QRectF(r), 4, 4);
  p.fillPath(back, accent);
}

// This compares positions in the tool catalogue, so the answer depends on the order there: a tool
// placed before tool_hand counts as a colour picture unless it is excluded here by name.
bool toolHasColourPicture(vxm_tool tool) {
  return vxm_tool_ordinal(tool) <= vxm_tool_ordinal(vxm_tool::tool_hand) && tool != vxm_tool::tool_rect_frame &&
         tool != vxm_tool::tool_text_paragraph_skia && tool != vxm_tool::tool_text_pencil;
}

std::string_view toolGlyphName(vxm_tool tool) {
  return toolHasColourPicture(tool) ? vxm_tool_asset_image(tool) : vxm_tool_symbol(tool);
}

void paintToolCell(QPainter& p, const QRect& r, const QPalette& palette, vxm_tool tool, bool active) {
  paintToolCellBackground(p, r, palette, active);
  // The rectangle is converted before its centre is taken, because QRect::center() works in whole
  // numbers. A 32-point cell has its centre at 16, so the glyph spans 8 to 24 on both axes.
  const QRectF glyph(QRectF(r).center() - QPointF(8, 8), QSizeF(16, 16));
  const QColor primary = palette.color(QPalette::WindowText);
  if (tool == vxm_tool::tool_pdf_highlight) return paintHighlighterGlyph(p, glyph, primary);
  if (tool == vxm_tool::tool_rect_frame) return paintRectFrameGlyph(p, glyph, primary);
  // A picture in its own colours (inverted on a dark window) in the 16-point
  // frame, or a template in the primary colour fitted to 15 points.
  const QRectF frame = toolHasColourPicture(tool) ? glyph : glyph.adjusted(0.5, 0.5, -0.5, -0.5);
  vxm::icons::paint(p, frame, toolGlyphName(tool), palette);
}

VXMToolSlot::VXMToolSlot(ToolSlotKind kind, SVGToolVM& tool_vm, palettes::PaletteWindowManager& manager, int cell,
                         QWidget* parent)
    : QToolButton(parent), kind_(kind), tool_vm_(&tool_vm), manager_(manager), cell_(cell) {
  setFixedSize(cell, cell);
  setCheckable(true);
  setObjectName(qs(toolSlotInfo(kind).ax_identifier));
  long_press_.setSingleShot(true);
  long_press_.setInterval(kLongPressMs);
  connect(&long_press_, &QTimer::timeout, this, [this] {
    press_opened_flyout_ = true;
    openFlyout();
  });
  connect(this, &QToolButton::clicked, this, &VXMToolSlot::click);
  // A member made current by any means (menu, shortcut, canvas, flyout) is remembered.
  connect(&tool_vm, &SVGToolVM::changed, this, [this] {
    // The model is held by a QPointer, which turns null when the model is destroyed, so each use
    // checks it first.
    if (!tool_vm_) return;
    const vxm_tool current = tool_vm_->currentTool();
    const auto members = toolSlotMembers(kind_);
    if (std::find(members.begin(), members.end(), current) != members.end()) {
      const std::string raw(vxm_tool_raw_value(current));
      // The write is skipped when the value is already there, as after choose(), which stores the
      // member before activating it. An absent value also compares unequal and gets written.
      if (manager_.defaults().string(toolSlotInfo(kind_).defaults_key) != raw)
        manager_.defaults().set_string(toolSlotInfo(kind_).defaults_key, raw);
    }
    // This comes after the store because refreshFace() reads the remembered member back from the
    // defaults.
    refreshFace();
  });
  refreshFace();
}

// The flyout is created without a parent, so no widget deletes it along with the slot. If it has
// already closed and been deleted, the pointer is null and the delete does nothing.
VXMToolSlot::~VXMToolSlot() { delete flyout_.data(); }

void VXMToolSlot::mouseDoubleClickEvent(QMouseEvent* event) {
  QToolButton::mouseDoubleClickEvent(event);
  if (kind_ != ToolSlotKind::rect || remembered() != vxm_tool::tool_rect) return;
  if (std::shared_ptr<VXMDocManager> doc = manager_.active_doc()) doc->openShapeDialog("rect");
}

// The defaults are read on every call, so there is no cached member to keep in step. The view
// passed on points into the local string, which outlives the call.
vxm_tool VXMToolSlot::remembered() const {
  const std::optional<std::string> stored = manager_.defaults().string(toolSlotInfo(kind_).defaults_key);
  return rememberedSubTool(kind_, stored ? std::optional<std::string_view>(*stored) : std::nullopt);
}

void setUpToolCell(QToolButton* cell, int size, const QString& id, const QString& name, const QString& tip) {
  cell->setFixedSize(size, size);
  cell->setCheckable(true);
  cell->setObjectName(id);
  cell->setAccessibleName(name);
  cell->setToolTip(tip);
}

void followCellTool(QToolButton* cell, SVGToolVM& tool_vm, vxm_tool tool) {
  QPointer<SVGToolVM> vm(&tool_vm);
  // The cell is also the connection's context object, so Qt drops the connection when the cell is
  // destroyed and the captured raw pointer is not used afterwards.
  auto follow = [cell, vm, tool] {
    const bool selected = vm && vm->currentTool() == tool;
    cell->setChecked(selected);
    cell->setAccessibleDescription(selected ? QStringLiteral("selected") : QString());
  };
  QObject::connect(&tool_vm, &SVGToolVM::changed, cell, follow);
  // Connecting does not replay the current state, so the first update is made by hand.
  follow();
}

// The model's own document comes first; the active one is used when the delegate is gone or is not
// a VXMDocManager. The result is taken from the model, so a refusal shows up as false. With a null
// model a document is still asked, but the result is false.
bool chooseCellTool(SVGToolVM* tool_vm, palettes::PaletteWindowManager& manager, vxm_tool tool) {
  std::shared_ptr<VXMDocManager> doc;
  if (tool_vm) doc = std::dynamic_pointer_cast<VXMDocManager>(tool_vm->svg_gui_delegatex.lock());
  if (!doc) doc = manager.active_doc();
  if (doc) doc->ensureToolAvailable(tool);
  return tool_vm && tool_vm->currentTool() == tool;
}

VXMPopoverToolCell::VXMPopoverToolCell(vxm_tool tool, SVGToolVM& tool_vm, palettes::PaletteWindowManager& manager,
                                       int cell, const QString& id, const QString& name, const QString& tip,
                                       QWidget* parent)
    : QToolButton(parent), tool_(tool), tool_vm_(&tool_vm), manager_(manager) {
  setUpToolCell(this, cell, id, name, tip);
  // The tool is switched before toolChosen() runs, so an override can check isChecked() to see
  // whether the document accepted it.
  connect(this, &QToolButton::clicked, this, [this] {
    chooseTool();
    toolChosen();
  });
  followCellTool(this, tool_vm, tool_);
}

VXMPopoverToolCell::~VXMPopoverToolCell() { delete popover_.data(); }

// A click toggles a checkable button, so clicking the cell of the current tool would leave it
// unchecked. Setting the state from the result corrects that, and also clears the check after a
// refusal.
void VXMPopoverToolCell::chooseTool() { setChecked(chooseCellTool(tool_vm_, manager_, tool_)); }

void VXMPopoverToolCell::mouseDoubleClickEvent(QMouseEvent* event) {
  QToolButton::mouseDoubleClickEvent(event);
  if (event->button() == Qt::LeftButton) doubleClicked();
}

void VXMPopoverToolCell::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintToolCell(p, rect(), palette(), tool_, isChecked());
}

void showOnTrailingEdge(QWidget* cell, QWidget* popup) {
  // The size has to be settled before the move, since the vertical centring uses the popup's
  // height. A 32-point cell with a 40-point popup gives an offset of -4, so the popup reaches 4
  // points past the cell above and below.
  popup->adjustSize();
  popup->move(cell->mapToGlobal(QPoint(cell->width(), (cell->height() - popup->height()) / 2)));
  popup->show();
}

QVBoxLayout* popoverColumn(QWidget* page, const QString& title) {
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(12, 12, 12, 12);
  column->setSpacing(10);
  auto* label = new QLabel(title, page);
  QFont bold = label->font();
  bold.setPointSize(11);
  bold.setWeight(QFont::DemiBold);
  label->setFont(bold);
  column->addWidget(label);
  return column;
}

DocumentTools VXMToolSlot::documentTools() const {
  DocumentTools tools;
  std::shared_ptr<VXMDocManager> doc = manager_.active_doc();
  tools.has_document = doc != nullptr;
  std::shared_ptr<VXMEditorEngine> engine = doc ? doc->activeEngine() : nullptr;
  tools.has_engine = engine != nullptr;
  // The lambda captures the shared pointer by value, which keeps the engine alive for as long as
  // the returned DocumentTools is in use.
  if (engine) tools.accepts = [engine](vxm_tool t) { return engine->isToolAvailable(t); };
  return tools;
}

void VXMToolSlot::activate(vxm_tool tool) {
  chooseCellTool(tool_vm_, manager_, tool);
  // A refused tool may bring no change signal, yet the click has already toggled the button, so
  // the face is refreshed here in either case.
  refreshFace();
}

void VXMToolSlot::click() {
  if (press_opened_flyout_) return;  // the press became a long press
  activate(toolForClick(kind_, remembered(), documentTools()));
}

// The member is stored before it is activated, so it stays remembered even if the document refuses
// it. Closing a WA_DeleteOnClose widget only schedules its deletion, so the flyout item whose
// click led here outlives this call.
void VXMToolSlot::choose(vxm_tool member) {
  manager_.defaults().set_string(toolSlotInfo(kind_).defaults_key, std::string(vxm_tool_raw_value(member)));
  if (flyout_) flyout_->close();
  activate(member);
}

void VXMToolSlot::refreshFace() {
  const vxm_tool current = tool_vm_ ? tool_vm_->currentTool() : vxm_tool::tool_selection;
  const bool active = slotIsActive(kind_, current);
  setChecked(active);
  setAccessibleDescription(active ? QStringLiteral("selected") : QString());
  const vxm_tool shown = remembered();
  setToolTip(qs(toolSlotTooltip(kind_, shown)));
  // The pen and text slots keep a fixed accessible name, while the rectangle slot takes the name
  // of its remembered member.
  switch (kind_) {
    case ToolSlotKind::pen: setAccessibleName(tr("Pen")); break;
    case ToolSlotKind::text: setAccessibleName(tr("Type")); break;
    case ToolSlotKind::rect: setAccessibleName(qs(vxm_tool_display_name(shown))); break;
  }
  update();
}

QToolButton* VXMToolSlot::flyoutItem(vxm_tool member) const {
  if (!flyout_) return nullptr;
  return flyout_->findChild<QToolButton*>(QStringLiteral("vxm.tool.") + qs(vxm_tool_raw_value(member)));
}

void VXMToolSlot::openFlyout() {
  if (flyout_) return;
  auto* popup = new QFrame(nullptr, Qt::Popup | Qt::FramelessWindowHint);
  popup->setObjectName(QStringLiteral("vxm.toolslot.flyout"));
  // Deletion on close resets flyout_ to null, which lets the next long press get past the check at
  // the top.
  popup->setAttribute(Qt::WA_DeleteOnClose);
  auto* layout = new QHBoxLayout(popup);
  layout->setContentsMargins(kFlyoutPadding, kFlyoutPadding, kFlyoutPadding, kFlyoutPadding);
  // memberAtRelease() assumes items one point apart, so this spacing and that rule must change
  // together.
  layout->setSpacing(1);
  // Availability is sampled once for the whole row; eventFilter() asks again when a press is
  // released over a member.
  const DocumentTools tools = documentTools();
  const vxm_tool current = tool_vm_ ? tool_vm_->currentTool() : vxm_tool::tool_selection;
  const QString unavailable = QString::fromStdString(unavailableTooltip(true));
  for (vxm_tool member : toolSlotMembers(kind_)) {
    auto* item = new FlyoutItem(member, cell_, popup);
    item->setChecked(member == current);
    const bool available = tools.available(member);
    item->setEnabled(available);
    if (available) {
      item->setToolTip(qs(vxm_tool_display_name(member)));
    } else {
      item->setToolTip(unavailable);
      auto* fade = new QGraphicsOpacityEffect(item);
      fade->setOpacity(0.35);
      item->setGraphicsEffect(fade);
    }
    connect(item, &QToolButton::clicked, this, [this, member] { choose(member); });
    layout->addWidget(item);
  }
  popup->installEventFilter(this);
  // eventFilter() recognises the popup by comparing it with flyout_, so the pointer is set before
  // the popup is shown.
  flyout_ = popup;
  showOnTrailingEdge(this, popup);
}

void VXMToolSlot::mousePressEvent(QMouseEvent* event) {
  // Each press starts with the flag clear, whichever button it is; only the left button arms the
  // timer.
  press_opened_flyout_ = false;
  if (event->button() == Qt::LeftButton) {
    press_at_ = event->globalPosition().toPoint();
    long_press_.start();
  }
  QToolButton::mousePressEvent(event);
}

void VXMToolSlot::mouseMoveEvent(QMouseEvent* event) {
  // Movement is the sum of both axes: 6 across and 4 down makes 10 and keeps the timer, 6 and 5
  // makes 11 and stops it. Once the timer has fired, moving towards the flyout has no effect here.
  if (long_press_.isActive() && (event->globalPosition().toPoint() - press_at_).manhattanLength() > kLongPressSlop)
    long_press_.stop();
  QToolButton::mouseMoveEvent(event);
}

void VXMToolSlot::mouseReleaseEvent(QMouseEvent* event) {
  long_press_.stop();
  // The base handler emits clicked() from inside this call, and click() must still see the flag in
  // order to ignore a long press. Clearing it any earlier would activate the remembered member as
  // well.
  QToolButton::mouseReleaseEvent(event);
  press_opened_flyout_ = false;
}

bool VXMToolSlot::eventFilter(QObject* watched, QEvent* event) {
  // The text slot: the press that opened the flyout ends over a member.
  if (watched == flyout_ && event->type() == QEvent::MouseButtonRelease && kind_ == ToolSlotKind::text &&
      press_opened_flyout_) {
    // The flag is cleared first so that only the release ending the opening press is handled here.
    // Later clicks in the flyout reach the items' own clicked() signal.
    press_opened_flyout_ = false;
    auto* release = static_cast<QMouseEvent*>(event);
    const QPoint at = flyout_->mapFromGlobal(release->globalPosition().toPoint());
    const QRect row = flyout_->rect().adjusted(kFlyoutPadding, kFlyoutPadding, -kFlyoutPadding, -kFlyoutPadding);
    // A release in the padding or outside the popup chooses nothing and is left to normal
    // handling.
    if (!row.contains(at)) return false;
    // Removing the padding puts x in row coordinates. With 32-point items a release at 40 becomes
    // 36, which lies in the second item, as that one starts at 33.
    const std::optional<vxm_tool> member = memberAtRelease(kind_, at.x() - row.left(), cell_);
    if (!member || !documentTools().available(*member)) return false;
    choose(*member);
    // Returning true consumes the release, so the popup does not process it after the choice is
    // made.
    return true;
  }
  return QToolButton::eventFilter(watched, event);
}

void VXMToolSlot::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const vxm_tool current = tool_vm_ ? tool_vm_->currentTool() : vxm_tool::tool_selection;
  // The active state comes from the model rather than isChecked(), which a click toggles before
  // refreshFace() sets it again.
  const bool active = slotIsActive(kind_, current);
  paintToolCell(p, rect(), palette(), remembered(), active);
  // The flyout marker: a 5-point right triangle inset 2 points in the bottom-trailing corner.
  const QRectF m(width() - 7, height() - 7, 5, 5);
  // In a 32-point cell the triangle covers 25 to 30 on both axes, with its right angle at the
  // bottom right.
  QPainterPath marker;
  marker.moveTo(m.right(), m.top());
  marker.lineTo(m.right(), m.bottom());
  marker.lineTo(m.left(), m.bottom());
  marker.closeSubpath();
  p.fillPath(marker, active ? palette().color(QPalette::Highlight) : palette().color(QPalette::PlaceholderText));
}

}  // namespace vxm::toolbox
