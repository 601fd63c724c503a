/*
 * Builds the settings panel of one brush and keeps it in step with the brush's values. A static
 * table keyed by row label holds each slider's range, accessors and number format, and
 * brushSettingsRows picks the labels that apply to a brush. The constructor creates widgets from
 * both and connects them to the store, which is addressed by the brush id. Widgets are found again
 * by object names built from the same labels, which is how showValues refreshes them without
 * keeping pointers.
 */
#include "palettes/brushes/brush_settings_section.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>
#include <functional>
#include <map>

#include "app/stores/brushes/brushes_store.h"
#include "palettes/brushes/brushes_palette_view.h"
#include "palettes/common/palette_widgets.h"
#include "palettes/common/palette_layouts.h"

namespace vxm::palettes {
namespace {

// One slider's range and its access to the brush: get reads the field for display, and set is
// handed to the store, which applies it to a definition.
struct BrushSettingsSlider {
  double low, high;
  std::function<double(const VXMBrushDef&)> get;
  std::function<void(VXMBrushDef&, double)> set;
  const char* format;  // printf format of the stored value; null for the count
};

// The key serves as caption, as part of the row's object name and as lookup key, so a label
// changed here must change in brushSettingsRows and in the constructor too; otherwise at() throws
// for it.
const std::map<std::string, BrushSettingsSlider>& brush_settings_sliders() {
  static const std::map<std::string, BrushSettingsSlider> sliders = {
      {"Count",
       {1, 200, [](const VXMBrushDef& b) { return double(b.count); },
        [](VXMBrushDef& b, double v) { b.count = int64_t(std::round(v)); }, nullptr}},
      {"Fit Adj", {-80, 200, [](const VXMBrushDef& b) { return b.adjust_fit; }, [](VXMBrushDef& b, double v) { b.adjust_fit = v; }, "%.0f%%"}},
      {"Fade In", {0, 1, [](const VXMBrushDef& b) { return b.fade_start; }, [](VXMBrushDef& b, double v) { b.fade_start = v; }, "%.2f"}},
      {"Fade Out", {0, 1, [](const VXMBrushDef& b) { return b.fade_end; }, [](VXMBrushDef& b, double v) { b.fade_end = v; }, "%.2f"}},
      {"Step", {-180, 180, [](const VXMBrushDef& b) { return b.rot_step; }, [](VXMBrushDef& b, double v) { b.rot_step = v; }, "%.0f\u00B0"}},
      {"\u00B1 Angle", {0, 180, [](const VXMBrushDef& b) { return b.rot_jitter; }, [](VXMBrushDef& b, double v) { b.rot_jitter = v; }, "%.0f\u00B0"}},
      {"Anchor X", {0, 100, [](const VXMBrushDef& b) { return b.rot_center_x; }, [](VXMBrushDef& b, double v) { b.rot_center_x = v; }, "%.0f%%"}},
      {"Anchor Y", {0, 100, [](const VXMBrushDef& b) { return b.rot_center_y; }, [](VXMBrushDef& b, double v) { b.rot_center_y = v; }, "%.0f%%"}},
      {"Scatter", {0, 60, [](const VXMBrushDef& b) { return b.offset_jitter; }, [](VXMBrushDef& b, double v) { b.offset_jitter = v; }, "%.0f"}},
      {"Size Var", {0, 100, [](const VXMBrushDef& b) { return b.scale_jitter; }, [](VXMBrushDef& b, double v) { b.scale_jitter = v; }, "%.0f%%"}},
      {"Opacity Var", {0, 100, [](const VXMBrushDef& b) { return b.opacity_jitter; }, [](VXMBrushDef& b, double v) { b.opacity_jitter = v; }, "%.0f%%"}},
      {"Size Vel", {0, 100, [](const VXMBrushDef& b) { return b.size_velocity; }, [](VXMBrushDef& b, double v) { b.size_velocity = v; }, "%.0f%%"}},
      {"Opacity Vel", {0, 100, [](const VXMBrushDef& b) { return b.opacity_velocity; }, [](VXMBrushDef& b, double v) { b.opacity_velocity = v; }, "%.0f%%"}},
      {"Spacing Vel", {0, 100, [](const VXMBrushDef& b) { return b.spacing_velocity; }, [](VXMBrushDef& b, double v) { b.spacing_velocity = v; }, "%.0f%%"}},
  };
  return sliders;
}


}  // namespace

// Every caption gets the same object name, which lets the section's constructor collect them all
// and give them a common width.
QLabel* brushCaption(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  QFont f = label->font();
  f.setPixelSize(10);
  label->setFont(f);
  label->setObjectName(QStringLiteral("vxm.brushes.caption"));
  label->setFixedWidth(44);
  return label;
}

// Each pair is the value stored in the brush, then the text shown. The first entry is also what
// the menu displays for a stored value it doesn't know.
const std::vector<std::pair<std::string, std::string>>& brushSpreadOptions() {
  static const std::vector<std::pair<std::string, std::string>> o = {
      {"fixed", "Fixed"}, {"count", "Count"}, {"fit", "Fit"}, {"scale", "Scale"}, {"fit-rand", "Fit Random"},
      {"scale-rand", "Scale Random"}};
  return o;
}

const std::vector<std::pair<std::string, std::string>>& brushArtworkOptions() {
  static const std::vector<std::pair<std::string, std::string>> o = {
      {"all", "All Together"}, {"random", "Random"}, {"cycle", "In Order"}};
  return o;
}

const std::vector<std::pair<std::string, std::string>>& brushRotateOptions() {
  static const std::vector<std::pair<std::string, std::string>> o = {{"off", "Off"}, {"rotate", "Rotate"}, {"vibra", "Vibrate"}};
  return o;
}

// The labels that apply to this brush, in display order. "count" with "rotate" gives Count, the
// two fades, Step and the eight fixed rows, 12 in all; "fixed" with "off" gives only the ten
// common ones. Every spread other than "count" and "fixed" gets Fit Adj.
std::vector<std::string> brushSettingsRows(const VXMBrushDef& b) {
  std::vector<std::string> rows;
  if (b.space_type == "count") rows.push_back("Count");
  else if (b.space_type != "fixed") rows.push_back("Fit Adj");
  rows.insert(rows.end(), {"Fade In", "Fade Out"});
  if (b.rot_style == "rotate") rows.push_back("Step");
  if (b.rot_style == "vibra") rows.push_back("\u00B1 Angle");
  rows.insert(rows.end(), {"Anchor X", "Anchor Y", "Scatter", "Size Var", "Opacity Var", "Size Vel", "Opacity Vel", "Spacing Vel"});
  return rows;
}

// Formats through the table: a fade of 0.256 reads "0.26" and a step of 45 reads "45" with a
// degree sign. An unknown label gives an empty string.
QString brushSettingsValueText(const std::string& label, const VXMBrushDef& b) {
  auto it = brush_settings_sliders().find(label);
  if (it == brush_settings_sliders().end()) return {};
  // The null format has to be caught before asprintf, which needs a real format string.
  if (!it->second.format) return QString::number(b.count);
  return QString::asprintf(it->second.format, it->second.get(b));
}

// The brush is read only while the widgets are being built; the callbacks hold the id and go
// through the store. Which rows exist is settled here, since showValues only refreshes them: a
// panel built for "fixed" has no Count row, and a switch to "count" needs a new section to show
// one.
VXMBrushSettingsSection::VXMBrushSettingsSection(VXMBrushesStore& store, const VXMBrushDef& brush, QWidget* parent)
    : QWidget(parent), store_(store), id_(brush.id) {
  setObjectName(QStringLiteral("vxm.brushes.settings"));
  auto* column = paletteColumn({0, 3, 0, 0}, 3, this);
  auto menuRow = [&](const QString& label, const std::vector<std::pair<std::string, std::string>>& options,
                     const std::string& value, std::function<void(VXMBrushDef&, const std::string&)> set) {
    auto* row = new QWidget(this);
    auto* h = paletteRow({0, 0, 0, 0}, 6, row);
    h->addWidget(brushCaption(label, row));
    auto* menu = new QComboBox(row);
    menu->setObjectName(QStringLiteral("vxm.brushes.menu.") + label);
    for (const auto& [v, text] : options) menu->addItem(QString::fromStdString(text), QString::fromStdString(v));
    // findData returns -1 for a value that isn't among the options; max turns that into index 0,
    // the first entry.
    menu->setCurrentIndex(std::max(0, menu->findData(QString::fromStdString(value))));
    QFont f = menu->font();
    f.setPixelSize(10);
    menu->setFont(f);
    h->addWidget(menu, 1);
    // activated fires on a user's choice and not on setCurrentIndex, so showing a value doesn't
    // write it back. The setter is captured by copy because menuRow's parameters are gone by the
    // time the signal arrives.
    connect(menu, &QComboBox::activated, this, [this, menu, set](int index) {
      store_.updateText(id_, menu->itemData(index).toString().toStdString(), set);
    });
    column->addWidget(row);
  };
  auto sliderRow = [&](const std::string& label) {
    const BrushSettingsSlider& s = brush_settings_sliders().at(label);
    auto* row = new VXMBrushSliderRow(QString::fromStdString(label), s.low, s.high, this);
    row->setObjectName(QStringLiteral("vxm.brushes.row.") + QString::fromStdString(label));
    row->setValue(s.get(brush), brushSettingsValueText(label, brush));
    // Each move sends the number to the store along with this row's setter; restampSelection is
    // called separately, once the slider is released.
    row->onMove = [this, set = s.set](double v) { store_.updateNumber(id_, v, set); };
    row->onRelease = [this] { store_.restampSelection(id_); };
    column->addWidget(row);
  };
  const std::vector<std::string> rows = brushSettingsRows(brush);
  // Optional rows are tested against the list that showValues also walks, so both agree on which
  // labels belong to a brush.
  auto shown = [&](const char* label) { return std::find(rows.begin(), rows.end(), label) != rows.end(); };
  menuRow("Spread", brushSpreadOptions(), brush.space_type, [](VXMBrushDef& b, const std::string& v) { b.space_type = v; });
  if (shown("Count")) sliderRow("Count");
  if (shown("Fit Adj")) sliderRow("Fit Adj");
  // A choice between artworks needs at least two of them; without this menu, the lookup in
  // showValues finds null and skips it.
  if (brush.markups.size() >= 2)
    menuRow("Artwork", brushArtworkOptions(), brush.cycle, [](VXMBrushDef& b, const std::string& v) { b.cycle = v; });
  sliderRow("Fade In");
  sliderRow("Fade Out");
  auto* follow = new QCheckBox(QStringLiteral("Follow Path"), this);
  follow->setObjectName(QStringLiteral("vxm.brushes.follow"));
  // Set before toggled is connected, since that signal also fires on changes made by code and
  // would send the value straight back to the store.
  follow->setChecked(brush.follow);
  QFont ff = follow->font();
  ff.setPixelSize(10);
  follow->setFont(ff);
  connect(follow, &QCheckBox::toggled, this, [this](bool on) { store_.updateFollow(id_, on); });
  column->addWidget(follow);
  menuRow("Rotate", brushRotateOptions(), brush.rot_style, [](VXMBrushDef& b, const std::string& v) { b.rot_style = v; });
  if (shown("Step")) sliderRow("Step");
  if (shown("\u00B1 Angle")) sliderRow("\u00B1 Angle");
  for (const char* label : {"Anchor X", "Anchor Y", "Scatter", "Size Var", "Opacity Var"}) sliderRow(label);
  auto* caption = new QLabel(QStringLiteral("Velocity"), this);
  QFont cf = caption->font();
  cf.setPixelSize(9);
  cf.setWeight(QFont::Medium);
  caption->setFont(cf);
  caption->setForegroundRole(QPalette::PlaceholderText);
  caption->setContentsMargins(0, 2, 0, 0);
  column->addWidget(caption);
  for (const char* label : {"Size Vel", "Opacity Vel", "Spacing Vel"}) sliderRow(label);

  auto* seedRow = new QWidget(this);
  auto* sh = paletteRow({0, 0, 0, 0}, 6, seedRow);
  sh->addWidget(brushCaption(QStringLiteral("Seed"), seedRow));
  // The cast makes the argument match %lld whatever integer type the seed has.
  auto* seed = new QLabel(QString::asprintf("%lld", static_cast<long long>(brush.seed)), seedRow);
  seed->setObjectName(QStringLiteral("vxm.brushes.seed"));
  QFont seedFont = seed->font();
  seedFont.setPixelSize(9);
  seedFont.setStyleHint(QFont::Monospace);
  seed->setFont(seedFont);
  sh->addWidget(seed);
  sh->addStretch(1);
  auto* randomize = new QPushButton(QStringLiteral("Randomize"), seedRow);
  randomize->setObjectName(QStringLiteral("vxm.brushes.randomize"));
  randomize->setToolTip(QStringLiteral("Throw the scatter again \u2014 the new seed is stored, so the result stays reproducible"));
  randomize->setFont(seedFont);
  // Only asks the store for a new seed; the label beside the button keeps the old number until
  // showValues is called.
  connect(randomize, &QPushButton::clicked, this, [this] { store_.reseed(id_); });
  sh->addWidget(randomize);
  column->addWidget(seedRow);
  auto* reset = new QPushButton(QStringLiteral("Reset Scatter"), this);
  reset->setObjectName(QStringLiteral("vxm.brushes.reset"));
  reset->setToolTip(QStringLiteral("Back to the plain brush: fixed spacing, one artwork, no fade, no jitter"));
  reset->setFont(seedFont);
  connect(reset, &QPushButton::clicked, this, [this] { store_.resetToPlain(id_); });
  column->addWidget(reset, 0, Qt::AlignLeft);
  // One frame for every row's caption, as wide as "Spacing Vel" needs.
  const QList<QLabel*> captions = findChildren<QLabel*>(QStringLiteral("vxm.brushes.caption"));
  vxm::palettes::paletteFitCaptions(std::vector<QLabel*>(captions.begin(), captions.end()), 44);
}

// Rows are looked up by the brush's present settings, and one the panel was built without is
// skipped. Values are set on existing widgets, so nothing is created or removed here.
void VXMBrushSettingsSection::showValues(const VXMBrushDef& brush) {
  for (const std::string& label : brushSettingsRows(brush))
    if (VXMBrushSliderRow* r = row(QString::fromStdString(label)))
      r->setValue(brush_settings_sliders().at(label).get(brush), brushSettingsValueText(label, brush));
  if (auto* seed = findChild<QLabel*>(QStringLiteral("vxm.brushes.seed")))
    seed->setText(QString::asprintf("%lld", static_cast<long long>(brush.seed)));
  if (auto* follow = findChild<QCheckBox*>(QStringLiteral("vxm.brushes.follow"))) {
    // Without the blocker, setChecked would emit toggled on a change and call updateFollow,
    // turning a refresh into an edit.
    const QSignalBlocker quiet(follow);
    follow->setChecked(brush.follow);
  }
  auto select = [&](const char* label, const std::string& value) {
    if (QComboBox* m = menu(QString::fromUtf8(label))) {
      const QSignalBlocker quiet(m);
      // Uses the same fallback as the constructor: an unknown value selects the first entry.
      m->setCurrentIndex(std::max(0, m->findData(QString::fromStdString(value))));
    }
  };
  select("Spread", brush.space_type);
  select("Artwork", brush.cycle);
  select("Rotate", brush.rot_style);
}

// Null when the section has no such row, so callers must check; the label has to match the table
// key exactly.
VXMBrushSliderRow* VXMBrushSettingsSection::row(const QString& label) const {
  return findChild<VXMBrushSliderRow*>(QStringLiteral("vxm.brushes.row.") + label);
}

// Finds a menu by its caption text, for example "Spread"; null for "Artwork" when the brush had
// fewer than two artworks at construction.
QComboBox* VXMBrushSettingsSection::menu(const QString& label) const {
  return findChild<QComboBox*>(QStringLiteral("vxm.brushes.menu.") + label);
}

}  // namespace vxm::palettes
