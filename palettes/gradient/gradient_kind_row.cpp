/*
 * Shows the gradient kinds as a grid of tiles of which the current one is highlighted. The row
 * keeps no selection of its own: it asks one callback for the current kind and passes a click's
 * choice to another. After each change it reads the kind back and sets the tiles' check marks from
 * that. Code that changes the kind elsewhere has to call refresh() for the tiles to follow.
 */
#include "palettes/gradient/gradient_kind_row.h"

#include <QGridLayout>
#include <QPainter>
#include <QPainterPath>

namespace vxm::palettes {

namespace {

// One kind's tile: its label on a rounded face, filled with the selection
// colour while its kind is the current one.
class GradientKindTile : public QAbstractButton {
 public:
  GradientKindTile(const VXMGradientKindEntry& entry, QWidget* parent) : QAbstractButton(parent), kind_(entry.kind) {
    setText(QObject::tr(entry.label));
    setToolTip(QObject::tr(entry.help));
    setAccessibleName(text());
    setCheckable(true);
    setFocusPolicy(Qt::NoFocus);
    setMinimumHeight(20);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The name ends in the untranslated kind, so a lookup by name works in any language.
    setObjectName(QStringLiteral("vxm.gradient.kind.") + kind_);
  }
  const char* kind() const { return kind_; }
  QSize sizeHint() const override {
    const QFontMetrics m(tileFont());
    // Leaves 4 pixels on either side of the label, the same margins paintEvent() uses.
    return {m.horizontalAdvance(text()) + 8, std::max(20, m.height() + 4)};
  }

 protected:
  // The check mark follows the model, not the click.
  void nextCheckState() override {}
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool on = isChecked();
    // Half the outline's 0.5 width lies outside its path, so the quarter-pixel inset keeps the
    // stroke within the widget.
    const QRectF r = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    QPainterPath face;
    face.addRoundedRect(r, 5, 5);
    const QPalette& pal = palette();
    p.fillPath(face, on ? pal.color(QPalette::Highlight) : pal.color(QPalette::Button));
    if (!on) {
      QColor separator = pal.color(QPalette::WindowText);
      separator.setAlphaF(0.25f);
      p.setPen(QPen(separator, 0.5, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
      p.drawPath(face);
    }
    p.setFont(tileFont());
    p.setPen(on ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::ButtonText));
    const QString shown = QFontMetrics(tileFont()).elidedText(text(), Qt::ElideNone, width() - 8);
    p.drawText(rect().adjusted(4, 0, -4, 0), Qt::AlignCenter, shown);
  }

 private:
  // With room 60 and a label 75 wide at 12 points, the size becomes 12 * 60 / 75 = 9.6. A label
  // 100 wide would give 7.2 and is held at 9.
  QFont tileFont() const {
    QFont f = font();
    f.setPointSizeF(12);
    // Shrinks to 75 % of its size to fit.
    const int room = width() - 8;
    if (room > 0) {
      const int w = QFontMetrics(f).horizontalAdvance(text());
      if (w > room) f.setPointSizeF(std::max(9.0, 12.0 * room / w));
    }
    return f;
  }
  const char* kind_;
};

}  // namespace

const std::vector<VXMGradientKindEntry>& VXMGradientKindRow::kindTable() {
  // The order here is the order on screen, three tiles to a row.
  static const std::vector<VXMGradientKindEntry> table = {
      {"Linear", "linear", "Linear gradient: the ramp runs along the Angle axis."},
      {"Radial", "radial", "Radial gradient: the ramp runs outwards from a center."},
      {"Sweep", "sweep", "Sweep gradient: the ramp turns around the center, starting at Angle."},
      {"Conical", "conical", "Two-point conical gradient: the ramp runs between an inner and an outer circle."},
      {"Mesh", "mesh", "Mesh gradient: a grid of vertex colors blended across the object."},
  };
  return table;
}

VXMGradientKindRow::VXMGradientKindRow(std::function<std::string()> kind,
                                       std::function<void(const std::string&)> setKind, QWidget* parent)
    : QWidget(parent), kind_(std::move(kind)), set_kind_(std::move(setKind)) {
  setObjectName(QStringLiteral("vxm.gradient.kinds"));
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(4);
  for (int c = 0; c < 3; ++c) grid->setColumnStretch(c, 1);
  const std::vector<VXMGradientKindEntry>& table = kindTable();
  for (size_t i = 0; i < table.size(); ++i) {
    auto* t = new GradientKindTile(table[i], this);
    const std::string k = table[i].kind;
    connect(t, &QAbstractButton::clicked, this, [this, k] { select(k); });
    // Index 3 lands in row 1, column 0, and index 4 beside it.
    grid->addWidget(t, int(i) / 3, int(i) % 3);
    tiles_.push_back(t);
  }
  refresh();
}

// Without a getter the current kind is the empty string, which matches no tile, so none is
// checked. The cast relies on tiles_ holding GradientKindTile objects only, as the constructor
// fills it.
void VXMGradientKindRow::refresh() {
  const std::string current = kind_ ? kind_() : std::string();
  for (QAbstractButton* b : tiles_) b->setChecked(static_cast<GradientKindTile*>(b)->kind() == current);
}

// Returns null for a kind that is not in the table.
QAbstractButton* VXMGradientKindRow::tile(const std::string& kind) const {
  for (QAbstractButton* b : tiles_)
    if (static_cast<GradientKindTile*>(b)->kind() == kind) return b;
  return nullptr;
}

// Choosing the current kind again does not call the setter. Otherwise the tiles are refreshed from
// the getter, not from the argument, so if the setter declines the change the old tile stays
// checked.
void VXMGradientKindRow::select(const std::string& kind) {
  if (kind_ && kind_() == kind) return;
  if (set_kind_) set_kind_(kind);
  refresh();
}

}  // namespace vxm::palettes
