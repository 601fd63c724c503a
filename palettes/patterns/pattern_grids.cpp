/*
 * Lays out and paints two four-column grids of pattern cells and turns clicks and tooltips on a
 * cell into a preset or a stored pattern. The built-in grid computes its cell boxes once in the
 * constructor, and painting, hit testing and tooltips all read that same list. The user grid keeps
 * no boxes: it derives each one from the pattern's index and reads the store's list afresh. Its
 * relayout runs at creation and again through a store listener, so that its height and visibility
 * follow the list.
 */
#include "palettes/patterns/pattern_grids.h"

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include "app/icons/icon_lookup.h"
#include "palettes/gradient/gradient_stop_bar.h"
#include "palettes/patterns/user_pattern_store.h"
#include "palettes/tools/pattern_swatch.h"
#include "palettes/common/palette_widgets.h"

namespace vxm::palettes {

namespace {

constexpr int kPatternHeaderH = 14;

// Cells fill row by row from top. With top 20, index 5 is column 1 of row 1, so its corner is at x
// = 1 * (46 + 6) = 52 and y = 20 + 1 * (34 + 6) = 60.
QRect pattern_grids_cell(int top, int index) {
  return QRect((index % 4) * (kPatternCellW + kPatternGap), top + (index / 4) * (kPatternCellH + kPatternGap),
               kPatternCellW, kPatternCellH);
}

}  // namespace

// Walks y down through the groups, placing a header and then its cells, so the final y is the
// exact height of the widget.
VXMPatternFillsGrid::VXMPatternFillsGrid(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("vxm.pattern.fills"));
  int y = 0;
  bool first = true;
  for (VXMPatternFills::Group g : VXMPatternFills::kGroups) {
    // The gap stands between groups, which leaves the first header at y 0.
    if (!first) y += kPatternGap;
    first = false;
    headers_.push_back({QString::fromUtf8(VXMPatternFills::title(g).data(), int(VXMPatternFills::title(g).size())),
                        QRect(0, y, kPatternGridWidth, kPatternHeaderH)});
    y += kPatternHeaderH + kPatternGap;
    const std::vector<const VXMPatternFills::Preset*> presets = VXMPatternFills::presets(g);
    for (size_t i = 0; i < presets.size(); ++i) cells_.push_back({presets[i], pattern_grids_cell(y, int(i))});
    // Rounds up to whole rows: 5 presets give (5 + 3) / 4 = 2 rows, 2 * 34 + 6 = 74 high with no
    // gap after the last. A group without presets adds -6, which takes back the gap below its
    // header.
    const int rows = int((presets.size() + 3) / 4);
    y += rows * kPatternCellH + (rows - 1) * kPatternGap;
  }
  height_ = y;
  setFixedSize(kPatternGridWidth, height_);
  setMouseTracking(false);
}

QSize VXMPatternFillsGrid::sizeHint() const { return {kPatternGridWidth, height_}; }

void VXMPatternFillsGrid::setSelected(const std::string& type) {
  if (type == selected_) return;
  // Only the cells whose outline changes are drawn again.
  const auto cellOf = [this](const std::string& t) {
    const VXMPatternFills::Preset* p = VXMPatternFills::fromTileType(t);
    // Grown by 2 on each side, which stays inside the gap of 6 and so does not reach a
    // neighbouring cell.
    return p ? cellRect(p->id).adjusted(-2, -2, 2, 2) : QRect();
  };
  // The old rectangle has to be looked up before selected_ is overwritten, or the former outline
  // would stay on screen.
  const QRect before = cellOf(selected_), after = cellOf(type);
  selected_ = type;
  if (!before.isNull()) update(before);
  if (!after.isNull()) update(after);
}

void VXMPatternFillsGrid::setColors(const QColor& color, const QColor& paper) {
  paletteRepaintOnChange(*this, std::tie(color_, paper_), std::tuple(color, paper));
}

QRect VXMPatternFillsGrid::cellRect(const std::string& id) const {
  for (const Cell& c : cells_)
    if (c.preset->id == id) return c.box;
  return {};
}

// The headers and the gaps between cells belong to no preset and give null, so a click there picks
// nothing.
const VXMPatternFills::Preset* VXMPatternFillsGrid::presetAt(const QPoint& at) const {
  for (const Cell& c : cells_)
    if (c.box.contains(at)) return c.preset;
  return nullptr;
}

void VXMPatternFillsGrid::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  const QRect exposed = event->rect();
  // Both records start over with each paint. After a repaint of one cell they cover that cell
  // alone, not the whole grid.
  outlined_.clear();
  painted_ = 0;
  QFont heading = font();
  heading.setPointSizeF(10);
  heading.setWeight(QFont::DemiBold);
  p.setFont(heading);
  p.setPen(palette().color(QPalette::PlaceholderText));
  for (const Header& h : headers_)
    if (h.box.intersects(exposed)) p.drawText(h.box, Qt::AlignLeft | Qt::AlignVCenter, h.title);
  for (const Cell& c : cells_) {
    if (!c.box.intersects(exposed)) continue;  // only the rows in view
    const bool selected = selected_ == "pf:" + c.preset->id;
    VXMPatternSwatchStyle style{"pf:" + c.preset->id, 9, color_, Qt::transparent, paper_};
    // The half-pixel inset puts the edge on pixel centres, so a line one pixel wide along it stays
    // sharp.
    paintPatternCell(p, QRectF(c.box).adjusted(0.5, 0.5, -0.5, -0.5), style, selected, palette());
    ++painted_;
    if (selected) outlined_.push_back(c.preset->id);
  }
}

// The cell under the release point decides, and nothing happens while onPick is unset.
void VXMPatternFillsGrid::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  if (const VXMPatternFills::Preset* preset = presetAt(event->position().toPoint()); preset && onPick) onPick(*preset);
}

// Passing the cell's rectangle makes Qt drop the tooltip when the cursor leaves that cell, so the
// next cell can show its own label.
bool VXMPatternFillsGrid::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    if (const VXMPatternFills::Preset* preset = presetAt(help->pos()))
      QToolTip::showText(help->globalPos(), QString::fromStdString(preset->label), this, cellRect(preset->id));
    else
      QToolTip::hideText();
    return true;
  }
  return QWidget::event(event);
}

VXMUserPatternsGrid::VXMUserPatternsGrid(VXMUserPatternStore& store, QWidget* parent)
    : QWidget(parent), store_(store) {
  setObjectName(QStringLiteral("vxm.pattern.user"));
  // The listener holds this, so the store must outlive the grid and the token is kept for the
  // destructor. The direct call sizes the grid for the patterns already loaded.
  token_ = store_.addListener([this] { relayout(); });
  relayout();
}

VXMUserPatternsGrid::~VXMUserPatternsGrid() { store_.removeListener(token_); }

// Five patterns take two rows: 16 + 6 + 2 * 34 + 6 = 96 high. Without patterns the height is 0,
// since the row formula would still count the header.
void VXMUserPatternsGrid::relayout() {
  const size_t n = store_.patterns().size();
  const int rows = int((n + 3) / 4);
  height_ = n == 0 ? 0 : 16 + kPatternGap + rows * kPatternCellH + (rows - 1) * kPatternGap;
  setFixedSize(kPatternGridWidth, height_);
  setVisible(n != 0);
  // Needed even when the size stays the same, as when one of three patterns goes and the single
  // row remains.
  update();
}

QSize VXMUserPatternsGrid::sizeHint() const { return {kPatternGridWidth, height_}; }

QString VXMUserPatternsGrid::headerText() const { return store_.patterns().empty() ? QString() : tr("User Patterns"); }

QRect VXMUserPatternsGrid::cellRect(int index) const { return pattern_grids_cell(16 + kPatternGap, index); }

int VXMUserPatternsGrid::indexAt(const QPoint& at) const {
  for (int i = 0; i < int(store_.patterns().size()); ++i)
    if (cellRect(i).contains(at)) return i;
  return -1;
}

void VXMUserPatternsGrid::deleteAt(int index) {
  if (index < 0 || index >= int(store_.patterns().size())) return;
  // The id is copied because removal destroys the record that holds it. The store's notification
  // then runs relayout.
  const std::string id = store_.patterns()[size_t(index)].id;
  store_.remove(id);
}

void VXMUserPatternsGrid::paintEvent(QPaintEvent* event) {
  if (store_.patterns().empty()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QFont heading = font();
  heading.setPointSizeF(11);
  heading.setWeight(QFont::DemiBold);
  p.setFont(heading);
  p.setPen(palette().color(QPalette::WindowText));
  p.drawText(QRect(0, 0, kPatternGridWidth, 16), Qt::AlignLeft | Qt::AlignVCenter, headerText());
  QColor separator = palette().color(QPalette::WindowText);
  separator.setAlphaF(0.18f);
  for (int i = 0; i < int(store_.patterns().size()); ++i) {
    const QRect box = cellRect(i);
    if (!box.intersects(event->rect())) continue;
    const VXMUserPattern& pattern = store_.patterns()[size_t(i)];
    const QRectF area = QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath round;
    round.addRoundedRect(area, 3, 3);
    p.save();
    // The clip is undone by restore before the border is stroked, otherwise the outer half of that
    // line would be cut off.
    p.setClipPath(round);
    paintAlphaChecker(p, area);
    QImage thumb;
    if (const VXMUserPatternStore::Png png = store_.thumbnail(pattern))
      thumb.loadFromData(png->data(), int(png->size()), "PNG");
    if (!thumb.isNull()) {
      const QRectF inner = area.adjusted(2, 2, -2, -2);
      // The area is 45 × 33 and the inner box 41 × 29, so a 64 × 64 thumbnail is drawn 29 × 29 in
      // the middle.
      QSizeF fitted = QSizeF(thumb.size()).scaled(inner.size(), Qt::KeepAspectRatio);
      const QRectF target(inner.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
      p.drawImage(target, thumb);
    } else {
      // Stands in for a thumbnail that is missing or does not decode.
      const QRect glyph(int(area.center().x()) - 8, int(area.center().y()) - 8, 16, 16);
      vxm::icons::icon("square.grid.2x2").paint(&p, glyph, Qt::AlignCenter, QIcon::Disabled);
    }
    p.restore();
    p.strokePath(round, QPen(separator, 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
  }
}

void VXMUserPatternsGrid::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const int i = indexAt(event->position().toPoint());
  // The handler gets a reference into the store's list, which holds only until that list changes.
  if (i >= 0 && onApply) onApply(store_.patterns()[size_t(i)], target_);
}

void VXMUserPatternsGrid::contextMenuEvent(QContextMenuEvent* event) {
  const int i = indexAt(event->pos());
  if (i < 0) return;
  QMenu menu(this);
  QAction* remove = menu.addAction(tr("Delete Pattern"));
  // A dismissed menu returns null, which differs from the action, so nothing is deleted.
  if (menu.exec(event->globalPos()) == remove) deleteAt(i);
}

bool VXMUserPatternsGrid::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const int i = indexAt(help->pos());
    if (i >= 0)
      QToolTip::showText(help->globalPos(), QString::fromStdString(store_.patterns()[size_t(i)].name), this,
                         cellRect(i));
    else
      QToolTip::hideText();
    return true;
  }
  return QWidget::event(event);
}

}  // namespace vxm::palettes
