/*
 * Shows the model's rows in label pairs that are built once, in the constructor, and only refilled
 * afterwards. Change signals and show events update the model, and showRows then writes the texts
 * and hides or shows the angle and measurement blocks. The document is held weakly and both view
 * models through QPointer, so each is checked before it is used.
 */
#include "palettes/objects/info_view.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

#include "app/controller/doc_manager.h"
#include "app/controller/palette_models.h"
#include "app/settings/pref_ui_obj.h"
#include "app/window/panel_view_models.h"
#include "palettes/common/palette_widgets.h"
#include "palettes/common/palette_layouts.h"

namespace vxm::palettes {
namespace {

// Two columns of rows (label 18 wide, trailing; value 56 wide, monospaced),
// 16 points apart; `pairs` gets each row's labels in order.
QWidget* infoViewBlock(QWidget* parent, int rows, int columns, std::vector<std::pair<QLabel*, QLabel*>>& pairs) {
  auto* box = new QWidget(parent);
  auto* row = paletteRow({0, 0, 0, 0}, 16, box);
  QFont labelFont = box->font();
  labelFont.setPointSizeF(11);
  QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  mono.setPointSizeF(11);
  // Columns are the outer loop, so the pairs run down a column first: with two rows and two
  // columns, index 1 is the lower row of the first column and index 2 the top of the second.
  for (int c = 0; c < columns; ++c) {
    auto* col = new QVBoxLayout;
    col->setSpacing(4);
    for (int r = 0; r < rows; ++r) {
      auto* line = new QHBoxLayout;
      line->setSpacing(4);
      auto* label = new QLabel(box);
      label->setFont(labelFont);
      // 18 is a minimum: a font in which the sample text measures 20 gives a label 22 wide.
      label->setFixedWidth(std::max(18, label->fontMetrics().horizontalAdvance(QStringLiteral("W:")) + 2));
      label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      label->setForegroundRole(QPalette::PlaceholderText);
      auto* value = new QLabel(box);
      value->setFont(mono);
      // 56 points, or what the widest value needs in this font.
      value->setFixedWidth(std::max(56, QFontMetrics(mono).horizontalAdvance(QStringLiteral("-0000.00 mm")) + 2));
      value->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
      value->setTextInteractionFlags(Qt::TextSelectableByMouse);
      line->addWidget(label);
      line->addWidget(value);
      col->addLayout(line);
      pairs.emplace_back(label, value);
    }
    row->addLayout(col);
  }
  row->addStretch(1);
  return box;
}

}  // namespace

VXMInfoPaletteView::VXMInfoPaletteView(const std::shared_ptr<VXMDocManager>& doc, SVGInfoPanelVM& vm,
                                       VXMMeasureVM& measure, QWidget* parent)
    : QWidget(parent), doc_(doc), vm_(&vm), measure_(&measure) {
  setObjectName(QStringLiteral("vxm.info"));
  setMinimumWidth(180);
  auto* column = paletteColumn({12, 8, 12, 8}, 6, this);
  // Rows in the order X, Y | W, H: the first column holds X and Y.
  std::vector<std::pair<QLabel*, QLabel*>> pairs;
  column->addWidget(infoViewBlock(this, 2, 2, pairs));
  geometry_ = pairs;
  std::vector<std::pair<QLabel*, QLabel*>> angle;
  angle_box_ = infoViewBlock(this, 1, 1, angle);
  // A block of one row and one column yields exactly one pair, so front() is valid.
  angle_ = angle.front();
  column->addWidget(angle_box_);
  // The divider and the rows sit in one box, so hiding that box removes both.
  measure_box_ = new QWidget(this);
  auto* measureColumn = paletteColumn({0, 0, 0, 0}, 6, measure_box_);
  measureColumn->addWidget(paletteDivider(measure_box_));
  std::vector<std::pair<QLabel*, QLabel*>> m;
  measureColumn->addWidget(infoViewBlock(measure_box_, 2, 2, m));
  measure_rows_ = m;
  column->addWidget(measure_box_);
  column->addStretch(1);

  connect(&vm, &SVGInfoPanelVM::changed, this, [this](const QString& property) {
    if (!vm_) return;
    if (property == QLatin1String("svg_panel")) {
      // A gesture's box wins while it runs.
      if (!vm_->live_metrics()) applySelection();
    } else if (property == QLatin1String("live_metrics")) {
      if (const std::optional<VXMLiveMetrics>& m = vm_->live_metrics()) {
        model_.applyLiveMetrics(m->x, m->y, m->w, m->h, m->angle, origin());
        showRows();
      } else {
        // The gesture is over. The angle is cleared first because applySelection leaves it in
        // place and redraws at once.
        model_.clearLiveAngle();
        applySelection();
      }
    }
  });
  // A new measurement or setting leaves the stored box as it is, so redrawing is enough; showRows
  // reads the unit and the measurement afresh.
  connect(&measure, &VXMMeasureVM::changed, this, [this] { showRows(); });
  connect(&vxm::KDPrefUIObj::shared(), &vxm::KDPrefUIObj::settingsChanged, this, [this] { showRows(); });
  // The signals report only later changes, so the first fill is made here, once all the labels
  // that showRows writes to exist.
  applySelection();
}

VXMInfoPaletteModel::Origin VXMInfoPaletteView::origin() const {
  const std::shared_ptr<VXMDocManager> d = doc_.lock();
  // Without a document the origin is zero and coordinates appear unshifted.
  if (!d) return {};
  const gfx::Point o = d->rulerOrigin();
  return {o.x, o.y};
}

void VXMInfoPaletteView::applySelection() {
  // Without a view model the record is null, which the model turns into dashes.
  model_.applySelection(vm_ ? vm_->svg_panel().get() : nullptr, origin());
  showRows();
}

void VXMInfoPaletteView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  applySelection();
}

std::vector<VXMInfoRow> VXMInfoPaletteView::shownRows() const {
  std::vector<VXMInfoRow> out;
  auto take = [&out](const std::pair<QLabel*, QLabel*>& p) {
    out.push_back({p.first->text().toStdString(), p.second->text().toStdString()});
  };
  for (const auto& p : geometry_) take(p);
  // isHidden() reflects the flag showRows set on the box itself. isVisible() would also be false
  // while the palette is off screen, and the row would then be missing from the result.
  if (!angle_box_->isHidden()) take(angle_);
  if (!measure_box_->isHidden())
    for (const auto& p : measure_rows_) take(p);
  return out;
}

void VXMInfoPaletteView::showRows() {
  const std::string units = vxm::KDPrefUIObj::shared().settings().units;
  const std::vector<VXMInfoRow> rows = model_.geometryRows(units);
  // The block's rows go X, Y (first column), W, H (second column).
  for (size_t i = 0; i < geometry_.size() && i < rows.size(); ++i) {
    geometry_[i].first->setText(QString::fromStdString(rows[i].label));
    geometry_[i].second->setText(QString::fromStdString(rows[i].value));
  }
  const std::optional<VXMInfoRow> angle = model_.angleRow(units);
  angle_box_->setHidden(!angle);
  if (angle) {
    angle_.first->setText(QString::fromStdString(angle->label));
    angle_.second->setText(QString::fromStdString(angle->value));
  }
  // Two levels of absence: a null pointer means the view model is gone, an empty optional means it
  // holds no measurement. Either one hides the block.
  const std::optional<VXMMeasure>* m = measure_ ? &measure_->measure() : nullptr;
  const bool measured = m && m->has_value();
  measure_box_->setHidden(!measured);
  if (measured) {
    const VXMMeasure& last = **m;
    // D and ∠ in the first column, W and H in the second.
    const std::vector<VXMInfoRow> mrows = VXMInfoPaletteModel::measureRows({last.dist, last.angle, last.dx, last.dy}, units);
    for (size_t i = 0; i < measure_rows_.size() && i < mrows.size(); ++i) {
      measure_rows_[i].first->setText(QString::fromStdString(mrows[i].label));
      measure_rows_[i].second->setText(QString::fromStdString(mrows[i].value));
    }
  }
}

}  // namespace vxm::palettes
