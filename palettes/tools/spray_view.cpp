/*
 * Builds the Spray palette and paints its preview, both driven by one VXMSprayStore. A control
 * only calls a setter; the store then notifies its listeners, whereupon showStore refreshes the
 * controls and the preview schedules a repaint. Refreshing blocks the controls' signals, so the
 * path runs one way and showing a value never writes it back. While the palette is visible, a
 * timer also picks up a size stored elsewhere. The store is held by reference and must outlive the
 * view and its preview.
 */
#include "palettes/tools/spray_view.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>

#include "palettes/common/palette_widgets.h"
#include "palettes/tools/spray_burst.h"
#include "palettes/common/palette_layouts.h"

namespace vxm::palettes {

namespace {

// QSlider holds whole numbers only, so each range is cut into 1000 steps; for Size, 2 to 400, one
// step is 0.398.
constexpr int kSprayTicks = 1000;
constexpr int kSprayLabelW = 62;
constexpr int kSprayValueW = 38;

// printf with a "." point whatever the locale.
std::string spray_view_format(const char* format, double v) {
  // snprintf cuts longer text to 47 characters, so a huge stored value shortens the label instead
  // of overrunning the buffer.
  char out[48];
  std::snprintf(out, sizeof out, format, v);
  std::string s = out;
  for (char& c : s)
    if (c == ',') c = '.';
  return s;
}

QFont spray_view_font(const QWidget* w, double points, QFont::Weight weight = QFont::Normal) {
  QFont f = w->font();
  f.setPointSizeF(points);
  f.setWeight(weight);
  return f;
}

QLabel* spray_view_label(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setFont(spray_view_font(parent, 10));
  // The shared fixed width lines up the controls of all rows in one column.
  label->setFixedWidth(kSprayLabelW);
  return label;
}

}  // namespace

VXMSprayPreview::VXMSprayPreview(VXMSprayStore& store, int height, QWidget* parent) : QWidget(parent), store_(store) {
  setObjectName(QStringLiteral("vxm.spray.preview"));
  setAccessibleName(tr("Spray preview"));
  setFixedHeight(height);
  // update() only schedules a paint, so the run of notifications from a reset can end in a single
  // repaint. The listener captures this, which is why the destructor has to remove it.
  token_ = store_.addListener([this] { update(); });
}

VXMSprayPreview::~VXMSprayPreview() { store_.removeListener(token_); }

// Draws the stamps in burst order, each as a fill of its own, so overlapping ones build up. When
// the area is too small for a disc, the burst holds no stamps and nothing is drawn.
void VXMSprayPreview::paintBurst(QPainter& p, const VXMSpraySettings& s, double w, double h, const QColor& ink) {
  const VXMSprayBurst burst = sprayBurst(s, w, h);
  p.setPen(Qt::NoPen);
  for (const VXMSprayStamp& stamp : burst.stamps) {
    QColor c = ink;
    // The group's opacity is multiplied into each stamp instead of being applied to a finished
    // layer: opaque ink with a stamp at 0.5 and a group at 0.8 paints at 0.4.
    c.setAlphaF(float(c.alphaF() * stamp.alpha * burst.groupAlpha));
    QPainterPath path;
    const std::vector<gfx::Point> polygon =
        sprayStampPolygon(s.shape, stamp.x, stamp.y, burst.stampRadius, stamp.rotation);
    // An empty outline is how sprayStampPolygon says "circle"; the polygon branch relies on at
    // least one vertex.
    if (polygon.empty()) {
      path.addEllipse(QPointF(stamp.x, stamp.y), burst.stampRadius, burst.stampRadius);
    } else {
      path.moveTo(polygon[0].x, polygon[0].y);
      for (size_t i = 1; i < polygon.size(); ++i) path.lineTo(polygon[i].x, polygon[i].y);
      path.closeSubpath();
    }
    path.setFillRule(Qt::WindingFill);
    p.fillPath(path, c);
  }
}

void VXMSprayPreview::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath frame;
  // An inset of half the 0.5 pen width puts the outer edge of the stroke on the widget's edge.
  frame.addRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), 4, 4);
  // Stamps can reach past the widget: at height 54 the disc radius is at most 24 and a stamp's at
  // most 12, so one on the rim extends 36 from the centre, where only 27 are available.
  p.setClipPath(frame);
  p.fillRect(rect(), QColor::fromRgbF(0.99f, 0.99f, 0.99f));
  paintBurst(p, store_.settings(), width(), height(), palette().color(QPalette::WindowText));
  // The clip follows the middle of the outline, so leaving it on would cut off the outer half of
  // the stroke.
  p.setClipping(false);
  QColor separator = palette().color(QPalette::WindowText);
  separator.setAlphaF(0.18f);
  QPen pen(separator, 0.5, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
  pen.setMiterLimit(10);
  p.strokePath(frame, pen);
}

// Builds the rows from top to bottom; the order of the addSlider and addMenu calls is the order on
// screen. The listener and the first showStore come last, because showStore reaches for the Rotate
// and Spread rows and the seed label, which must exist by then.
VXMSprayPaletteView::VXMSprayPaletteView(VXMSprayStore& store, QWidget* parent) : QWidget(parent), store_(store) {
  setObjectName(QStringLiteral("vxm.spray"));
  setFixedWidth(214);
  auto* column = paletteColumn({0, 0, 0, 0}, 0, this);

  auto* previewBox = new QWidget(this);
  auto* previewLayout = new QVBoxLayout(previewBox);
  previewLayout->setContentsMargins(8, 8, 8, 6);
  preview_ = new VXMSprayPreview(store_, 54, previewBox);
  previewLayout->addWidget(preview_);
  column->addWidget(previewBox);
  column->addWidget(paletteDivider(this));

  auto* settings = new QWidget(this);
  auto* settingsLayout = paletteColumn({8, 6, 8, 6}, 4, settings);
  column->addWidget(settings);

  using S = VXMSpraySettings;
  const auto whole = [](double v) { return spray_view_format("%.0f", v); };
  // Two significant digits: 0.25 stays "0.25" and 12.4 becomes "12". Both ranges that use it end
  // below 100, where %g would switch to an exponent.
  const auto twoDigits = [](double v) { return spray_view_format("%.2g", v); };
  const auto percent = [](double v) { return spray_view_format("%.0f%%", v * 100); };
  VXMSprayStore* st = &store_;
  // The label is more than text: it is also the key in sliders_ and part of the object name, so
  // changing it affects the lookups by label.
  addSlider(settings, "Size", 2, 400,
            "Diameter of the spray disc, in document units \u2014 the same value the tool panel's Brush size popover "
            "shows, and the size of the round cursor",
            [](const S& s) { return s.size; }, [st](double v) { st->setSize(v); }, whole);
  addSlider(settings, "Density", 1, 100,
            "How many stamps are laid down per captured sample of the drag \u2014 the spray's flow rate",
            [](const S& s) { return s.density; }, [st](double v) { st->setDensity(v); }, whole);
  addSlider(settings, "Dot Size", 0.25, 24, "Radius of a single stamp, in document units",
            [](const S& s) { return s.dot_size; }, [st](double v) { st->setDotSize(v); }, twoDigits);

  options_header_ = new QToolButton(settings);
  options_header_->setObjectName(QStringLiteral("vxm.spray.options"));
  options_header_->setText(tr("Spray Options"));
  options_header_->setToolTip(tr("Show or hide the spray's further options"));
  options_header_->setCheckable(true);
  options_header_->setAutoRaise(true);
  options_header_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  options_header_->setArrowType(Qt::RightArrow);
  options_header_->setFont(spray_view_font(this, 10, QFont::Medium));
  settingsLayout->addWidget(options_header_);
  options_ = new QWidget(settings);
  auto* optionsLayout = paletteColumn({0, 3, 0, 0}, 3, options_);
  settingsLayout->addWidget(options_);
  // Starts closed to match the unchecked header; from here on the toggled handler keeps the arrow
  // and the options in step, whether a click or showEvent changes the state.
  options_->setVisible(false);
  connect(options_header_, &QToolButton::toggled, this, [this](bool open) {
    options_header_->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
    options_->setVisible(open);
  });

  addMenu(options_, "Shape", VXMSprayStore::shapes(),
          "The base shape each stamp is drawn with. Circle emits <circle>s (the classic airbrush); every other shape "
          "emits a path",
          [](const S& s) { return s.shape; }, [st](const std::string& v) { st->setShape(v); });
  addMenu(options_, "Rotate", VXMSprayStore::rotations(),
          "Turn each stamp by a random angle \u2014 only meaningful for a shape that is not a circle",
          [](const S& s) { return s.rotate; }, [st](const std::string& v) { st->setRotate(v); });
  addMenu(options_, "Origin", VXMSprayStore::origins(),
          "Where the stamps pile up inside the spray disc: evenly, packed around the centre, or pushed out to the "
          "edges",
          [](const S& s) { return s.origin; }, [st](const std::string& v) { st->setOrigin(v); });
  addMenu(options_, "Direction", VXMSprayStore::directions(),
          "Spray all around the pointer, or only into a cone pointing this way",
          [](const S& s) { return s.direction; }, [st](const std::string& v) { st->setDirection(v); });
  addSlider(options_, "Spread", 5, 360, "How wide the directional cone opens", [](const S& s) { return s.spread; },
            [st](double v) { st->setSpread(v); }, [](double v) { return spray_view_format("%.0f", v) + "\u00b0"; });
  addSlider(options_, "Edge Fade", 0, 1,
            "Radial transparency: a stamp is fully opaque at the centre of the spray and progressively more "
            "transparent the closer it lands to the rim",
            [](const S& s) { return s.edge_fade; }, [st](double v) { st->setEdgeFade(v); }, percent);
  // The lower end matches the 0.05 floor that strokeParams and the preview apply, so the slider
  // offers no value they would raise.
  addSlider(options_, "Opacity", 0.05, 1, "Opacity of the whole committed spray group",
            [](const S& s) { return s.opacity; }, [st](double v) { st->setOpacity(v); }, percent);
  addSlider(options_, "Size Var", 0, 12, "\u00b1 random variation of each stamp's radius, in document units",
            [](const S& s) { return s.dot_variance; }, [st](double v) { st->setDotVariance(v); }, twoDigits);
  addSlider(options_, "Opacity Var", 0, 1, "\u00b1 random variation of each stamp's opacity, on top of the edge fade",
            [](const S& s) { return s.opacity_var; }, [st](double v) { st->setOpacityVar(v); }, percent);

  // Built by hand, as the seed has neither a slider nor a menu; row() therefore answers "Seed"
  // separately.
  seed_row_ = new QWidget(options_);
  seed_row_->setObjectName(QStringLiteral("vxm.spray.row.Seed"));
  auto* seedLayout = paletteRow({0, 0, 0, 0}, 6, seed_row_);
  seedLayout->addWidget(spray_view_label(tr("Seed"), seed_row_));
  seed_ = new QLabel(seed_row_);
  QFont mono = spray_view_font(this, 9);
  mono.setStyleHint(QFont::Monospace);
  mono.setFamily(QStringLiteral("monospace"));
  seed_->setFont(mono);
  seed_->setForegroundRole(QPalette::PlaceholderText);
  seedLayout->addWidget(seed_);
  seedLayout->addStretch(1);
  seedLayout->addSpacing(2);
  randomize_ = new QPushButton(tr("Randomize"), seed_row_);
  randomize_->setFont(spray_view_font(this, 9));
  randomize_->setFocusPolicy(Qt::NoFocus);
  randomize_->setToolTip(
      tr("Throw the scatter again \u2014 the new seed is stored, so the same settings keep producing the same spray"));
  // Nothing is refreshed here: reseed notifies the listeners, which update the seed label and the
  // preview.
  connect(randomize_, &QPushButton::clicked, this, [this] { store_.reseed(); });
  seedLayout->addWidget(randomize_);
  optionsLayout->addWidget(seed_row_);

  column->addWidget(paletteDivider(this));
  auto* footer = new QWidget(this);
  auto* footerLayout = new QHBoxLayout(footer);
  footerLayout->setContentsMargins(8, 5, 8, 5);
  auto* title = new QLabel(tr("Spray"), footer);
  title->setFont(spray_view_font(this, 10));
  title->setForegroundRole(QPalette::PlaceholderText);
  footerLayout->addWidget(title);
  footerLayout->addStretch(1);
  reset_ = new QPushButton(tr("Reset"), footer);
  reset_->setObjectName(QStringLiteral("vxm.spray.reset"));
  reset_->setFont(spray_view_font(this, 9));
  reset_->setFocusPolicy(Qt::NoFocus);
  reset_->setToolTip(tr("Back to the plain spray: round dots, even scatter, all directions, no fade"));
  connect(reset_, &QPushButton::clicked, this, [this] { store_.resetToPlain(); });
  footerLayout->addWidget(reset_);
  column->addWidget(footer);

  // Stands in for the defaults' change notification: while shown, a size
  // another part of the application stored is taken over.
  size_watch_ = new QTimer(this);
  // The timer is only set up here; showEvent starts it and hideEvent stops it. A size stored
  // elsewhere shows up about a quarter of a second later.
  size_watch_->setInterval(250);
  connect(size_watch_, &QTimer::timeout, this, [this] { store_.adoptStoredSize(); });

  token_ = store_.addListener([this] { showStore(); });
  showStore();
}

// The preview is a child widget, deleted afterwards by the QWidget destructor, and removes its own
// listener then.
VXMSprayPaletteView::~VXMSprayPaletteView() { store_.removeListener(token_); }

// Adds one row to the parent's layout and files it under its label. The getter and formatter are
// kept for showStore, while the setter moves into the slider's connection. Labels must be unique
// among the sliders, since a second row with the same label would replace the first in the map.
void VXMSprayPaletteView::addSlider(QWidget* parent, const std::string& label, double min, double max,
                                    const char* tip, std::function<double(const VXMSpraySettings&)> get,
                                    std::function<void(double)> set, std::function<std::string(double)> text) {
  SliderRow r;
  r.row = new QWidget(parent);
  r.row->setObjectName(QStringLiteral("vxm.spray.row.") + QString::fromStdString(label));
  r.row->setToolTip(QString::fromUtf8(tip));
  auto* line = paletteRow({0, 0, 0, 0}, 6, r.row);
  line->addWidget(spray_view_label(QString::fromStdString(label), r.row));
  r.slider = new QSlider(Qt::Horizontal, r.row);
  r.slider->setRange(0, kSprayTicks);
  r.slider->setFocusPolicy(Qt::NoFocus);
  line->addWidget(r.slider, 1);
  r.value = new QLabel(r.row);
  QFont digits = spray_view_font(this, 9);
  digits.setStyleHint(QFont::Monospace);
  r.value->setFont(digits);
  r.value->setFixedWidth(kSprayValueW);
  r.value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  line->addWidget(r.value);
  r.min = min;
  r.max = max;
  r.get = std::move(get);
  r.text = std::move(text);
  // Maps the tick linearly to the range: tick 500 of Size gives 2 + 398 × 0.5 = 201. The setter
  // leads back into showStore during this call, and 201 maps to tick 500 again, so the handle
  // stays put under the mouse.
  connect(r.slider, &QSlider::valueChanged, this, [min, max, set = std::move(set)](int tick) {
    set(min + (max - min) * double(tick) / kSprayTicks);
  });
  // The parent needs a QVBoxLayout before rows are added; for any other layout the cast yields
  // null.
  qobject_cast<QVBoxLayout*>(parent->layout())->addWidget(r.row);
  sliders_[label] = std::move(r);
}

void VXMSprayPaletteView::addMenu(QWidget* parent, const std::string& label, const VXMSprayOptions& options,
                                  const char* tip, std::function<std::string(const VXMSpraySettings&)> get,
                                  std::function<void(const std::string&)> set) {
  auto* row = new QWidget(parent);
  row->setObjectName(QStringLiteral("vxm.spray.row.") + QString::fromStdString(label));
  row->setToolTip(QString::fromUtf8(tip));
  auto* line = paletteRow({0, 0, 0, 0}, 6, row);
  line->addWidget(spray_view_label(QString::fromStdString(label), row));
  auto* menu = new QComboBox(row);
  menu->setFont(spray_view_font(this, 10));
  menu->setFocusPolicy(Qt::NoFocus);
  for (const auto& [value, title] : options) menu->addItem(QString::fromStdString(title), QString::fromStdString(value));
  // activated comes from the user's choice only, not from setCurrentIndex. Picking the current
  // item again fires too, and so stores the value again. The item's data holds the stored string,
  // its text just the title.
  connect(menu, &QComboBox::activated, this, [menu, set = std::move(set)](int index) {
    set(menu->itemData(index).toString().toStdString());
  });
  line->addWidget(menu, 1);
  qobject_cast<QVBoxLayout*>(parent->layout())->addWidget(row);
  menus_[label] = {row, menu};
  menu_values_[label] = std::move(get);
}

// Copies the store into every control. It runs once at construction and then after each change,
// including those the controls cause themselves.
void VXMSprayPaletteView::showStore() {
  const VXMSpraySettings& s = store_.settings();
  for (auto& [label, r] : sliders_) {
    const double v = r.get(s);
    // Without the block, rounding would alter the settings: size 15 lands on tick 33, which reads
    // back as 15.134.
    const QSignalBlocker block(r.slider);
    // Values outside the range pin the handle to an end while the text shows the real number: size
    // 500 gives tick 1000 and "500". A value that is not finite puts the handle at the start.
    const double t = std::isfinite(v) ? (v - r.min) / (r.max - r.min) : 0;
    r.slider->setValue(int(std::lround(std::clamp(t, 0.0, 1.0) * kSprayTicks)));
    r.value->setText(QString::fromStdString(r.text(v)));
  }
  for (auto& [label, pair] : menus_) {
    QComboBox* menu = pair.second;
    const QSignalBlocker block(menu);
    // A stored value outside the list shows no item.
    menu->setCurrentIndex(menu->findData(QString::fromStdString(menu_values_[label](s))));
  }
  // Turning a circle changes nothing visible, so its row goes. Here and for Spread, operator[]
  // would insert an empty entry with no row if the label were missing, so these names must match
  // the ones given at construction.
  menus_["Rotate"].first->setVisible(s.shape != "circle");
  // All-around spraying does not use the cone. While the options are closed, this only sets the
  // state the row takes when they open.
  sliders_["Spread"].row->setVisible(s.direction != "all");
  seed_->setText(QString::number(s.seed));
}

void VXMSprayPaletteView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Opens the options when they hold something unusual, but does not close them again for a plain
  // look.
  if (store_.hasCustomLook()) options_header_->setChecked(true);
  // Catches up at once with a size stored while the palette was hidden, instead of waiting for the
  // first tick.
  store_.adoptStoredSize();
  size_watch_->start();
}

void VXMSprayPaletteView::hideEvent(QHideEvent* event) {
  // No polling while hidden; the next showEvent makes up for it.
  size_watch_->stop();
  QWidget::hideEvent(event);
}

// Finds a row of either kind by its label, and gives null for an unknown one. find is used because
// operator[] would add an entry, which a const method cannot do.
QWidget* VXMSprayPaletteView::row(const std::string& label) const {
  if (const auto it = sliders_.find(label); it != sliders_.end()) return it->second.row;
  if (const auto it = menus_.find(label); it != menus_.end()) return it->second.first;
  return label == "Seed" ? seed_row_ : nullptr;
}

// Null for menu labels and "Seed" as well, since only slider rows are searched.
QSlider* VXMSprayPaletteView::slider(const std::string& label) const {
  const auto it = sliders_.find(label);
  return it == sliders_.end() ? nullptr : it->second.slider;
}

QLabel* VXMSprayPaletteView::valueText(const std::string& label) const {
  const auto it = sliders_.find(label);
  return it == sliders_.end() ? nullptr : it->second.value;
}

QComboBox* VXMSprayPaletteView::menu(const std::string& label) const {
  const auto it = menus_.find(label);
  return it == menus_.end() ? nullptr : it->second.second;
}

}  // namespace vxm::palettes
