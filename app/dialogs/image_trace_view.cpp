/*
 * Lets the user adjust the trace settings and hands them over as one set of values. The pickers
 * and sliders hold pointers into the view's own model and write each change there at once, so
 * nothing has to be collected when Trace is pressed. Changing the engine or mode rebuilds the
 * slider rows from the model, which is why a slider that disappears comes back with its last
 * value.
 */
#include "app/dialogs/image_trace_view.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QSlider>
#include <QVBoxLayout>
#include <cmath>

VXMTraceOptions VXMImageTraceModel::traceValues() const {
  // Casting NaN or infinity to an integer is undefined, so both become 0; 8.9 becomes 8.
  auto whole = [](double v) { return std::isfinite(v) ? static_cast<int64_t>(std::trunc(v)) : int64_t(0); };
  // Higher precision means a smaller tolerance: precision 0 gives 10, 5 gives 1 and 10 gives 0.1.
  const double t = std::pow(10.0, (5 - precision) / 5);
  // The values are matched by position, so their order must follow VXMTraceOptions. Settings of
  // the engine that is not chosen are passed along too.
  return {mode, whole(colors), whole(detail), whole(blur), t, t, engine, whole(colorPrecision), whole(speckle),
          whole(corner)};
}

void VXMImageTraceModel::trace() const {
  if (onTrace) onTrace(traceValues());
}

void VXMImageTraceModel::cancel() const {
  if (onCancel) onCancel();
}

namespace {

// A segmented picker: one checkable button per (label, value).
QWidget* picker(QWidget* parent, std::vector<std::pair<QString, std::string>> segments, std::string* bound,
                std::function<void()> changed) {
  auto* box = new QWidget(parent);
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  // A button group is exclusive by default, so checking one segment unchecks the others.
  auto* group = new QButtonGroup(box);
  for (const auto& [label, value] : segments) {
    auto* b = new QPushButton(label, box);
    b->setCheckable(true);
    b->setChecked(*bound == value);
    b->setObjectName(QString::fromStdString(value));
    // In a QDialog a push button is auto-default unless told otherwise, and a focused segment
    // would then take over from Trace as the default button.
    b->setAutoDefault(false);
    group->addButton(b);
    row->addWidget(b);
    // The string behind the pointer must stay valid while the buttons can be clicked; both callers
    // pass members of model_. It is written before the change callback, because rebuildSliders()
    // reads it to choose the rows.
    QObject::connect(b, &QPushButton::clicked, box, [bound, value, changed] {
      *bound = value;
      changed();
    });
  }
  return box;
}

}  // namespace

VXMImageTraceView::VXMImageTraceView(VXMImageTraceModel model, QWidget* parent)
    : QWidget(parent), model_(std::move(model)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSpacing(14);
  auto* heading = new QLabel(QString::fromStdString(model_.heading), this);
  QFont headline = heading->font();
  headline.setBold(true);
  heading->setFont(headline);
  auto* blurb = new QLabel(QString::fromStdString(model_.blurb), this);
  QFont small = blurb->font();
  small.setPointSizeF(11);
  blurb->setFont(small);
  blurb->setWordWrap(true);
  blurb->setForegroundRole(QPalette::PlaceholderText);
  column->addWidget(heading);
  column->addWidget(blurb);

  auto* engineRow = new QHBoxLayout;
  auto* engineLabel = new QLabel(tr("Engine"), this);
  engineLabel->setFixedWidth(70);
  engineRow->addWidget(engineLabel);
  engineRow->addWidget(picker(this, {{tr("Standard"), "standard"}, {tr("High Quality"), "hq"}}, &model_.engine,
                              [this] { rebuildSliders(); }));
  column->addLayout(engineRow);
  column->addWidget(picker(this, {{tr("Color"), "color"}, {tr("Grayscale"), "gray"}, {tr("Black & White"), "bw"}},
                           &model_.mode, [this] { rebuildSliders(); }));

  // The rows have a container of their own, so a rebuild can empty its layout without touching the
  // pickers or buttons.
  sliders_ = new QWidget(this);
  new QVBoxLayout(sliders_);
  sliders_->layout()->setContentsMargins(0, 0, 0, 0);
  column->addWidget(sliders_);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  auto* cancel = new QPushButton(tr("Cancel"), this);
  auto* trace = new QPushButton(tr("Trace"), this);
  cancel->setObjectName("cancel");
  trace->setObjectName("trace");
  trace->setDefault(true);
  buttons->addWidget(cancel);
  buttons->addWidget(trace);
  column->addLayout(buttons);
  connect(cancel, &QPushButton::clicked, this, [this] { model_.cancel(); });
  connect(trace, &QPushButton::clicked, this, [this] { model_.trace(); });
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(escape, &QShortcut::activated, this, [this] { model_.cancel(); });
  auto* enter = new QShortcut(QKeySequence(Qt::Key_Return), this);
  connect(enter, &QShortcut::activated, this, [this] { model_.trace(); });
  setFixedWidth(380);
  // The first fill needs the container and its layout, both made above.
  rebuildSliders();
}

void VXMImageTraceView::rebuildSliders() {
  QLayout* layout = sliders_->layout();
  // takeAt() gives up the layout item but not its widget, so each is disposed of separately: the
  // item here, the row once control is back in the event loop.
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (item->widget()) item->widget()->deleteLater();
    delete item;
  }
  auto add = [this, layout](const QString& label, double* value, int lo, int hi) {
    auto* row = new QWidget(sliders_);
    row->setObjectName(label);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    auto* name = new QLabel(label, row);
    name->setFixedWidth(70);
    auto* slider = new QSlider(Qt::Horizontal, row);
    slider->setRange(lo, hi);
    slider->setSingleStep(1);
    slider->setFocusPolicy(Qt::NoFocus);
    // The value is set before valueChanged is connected, so building a row never writes to the
    // model: a stored 5.7 shows as 5 and stays 5.7 until the slider moves.
    slider->setValue(static_cast<int>(std::trunc(*value)));
    auto* shown = new QLabel(QString::number(static_cast<long long>(std::trunc(*value))), row);
    shown->setFixedWidth(28);
    shown->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The row is the context object, so the connection ends with it and the label pointer is not
    // used after its row is gone.
    connect(slider, &QSlider::valueChanged, row, [value, shown](int v) {
      *value = v;
      shown->setText(QString::number(v));
    });
    h->addWidget(name);
    h->addWidget(slider);
    h->addWidget(shown);
    layout->addWidget(row);
  };
  const bool bw = model_.mode == "bw";
  // An engine name other than "hq" gets the standard rows.
  if (model_.engine != "hq") {
    if (!bw) add(tr("Colors"), &model_.colors, 2, 64);
    // Labels and members cross over here: "Detail" moves precision and "Simplify" moves detail,
    // while under "hq" the row named "Detail" moves colorPrecision.
    add(tr("Detail"), &model_.precision, 0, 10);
    add(tr("Simplify"), &model_.detail, 0, 20);
    add(tr("Blur"), &model_.blur, 0, 5);
  } else {
    if (!bw) add(tr("Detail"), &model_.colorPrecision, 1, 8);
    add(tr("Denoise"), &model_.speckle, 0, 16);
    add(tr("Corners"), &model_.corner, 0, 180);
  }
}
