/*
 * Shows the performance model as a toolbar, a table and a tape, and turns clicks into calls on
 * that model. For the trace, pause and floor controls a widget calls the model, the model emits a
 * signal, and showState copies the model's values back into the widgets. showRows and showLines
 * answer the signals of a poll in the same way. The poll timer runs between showEvent and
 * hideEvent. The table gets copies of its cells on each refresh, while the tape reads the model's
 * lines when the view asks for them. The last function registers a factory that builds the view
 * for the palette manager.
 */
#include "app/perf/perf_palette.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QAbstractListModel>
#include <QListView>
#include <QLocale>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <cstdio>

#include "app/palettes/palette_window_manager.h"
#include "app/icons/icon_lookup.h"
#include "app/window/widget_parts.h"

namespace {

// The help text also becomes the accessible name, since the button shows an icon and no text.
QToolButton* symbolButton(const QIcon& icon, const char* help, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setAutoRaise(true);
  button->setIcon(icon);
  button->setToolTip(help);
  button->setAccessibleName(help);
  return button;
}

QString number(double ms) { return QString::fromStdString(vxmPerfNumber(ms)); }

}  // namespace

// The tape's rows, read from the model's lines when the view draws them.
class VXMPerfTapeModel : public QAbstractListModel {
 public:
  // Keeps a reference, not a copy, so the VXMPerfVM must be alive whenever rows are asked for.
  VXMPerfTapeModel(const VXMPerfVM& vm, QObject* parent) : QAbstractListModel(parent), vm_(vm) {}
  int rowCount(const QModelIndex& parent = {}) const override {
    // The list is flat: a valid parent is a row, and a row has no children.
    return parent.isValid() ? 0 : int(vm_.lines().size());
  }
  QVariant data(const QModelIndex& index, int role) const override {
    // Turns away an index from before the tape shrank, for instance after clear().
    if (!index.isValid() || index.row() >= int(vm_.lines().size())) return {};
    const VXMPerfVM::Line& line = vm_.lines()[size_t(index.row())];
    switch (role) {
      case Qt::DisplayRole: {
        // The columns have fixed widths and line up in a monospaced font: t = 12.5 gives "
        // 12.50s", and "4.2 ms" gets four blanks in front to fill its ten places. A name longer
        // than 28 characters stays whole and pushes the rest to the right.
        char time[32];
        std::snprintf(time, sizeof time, "%8.2fs", line.t);
        return QString::fromUtf8(time) + (line.main ? QString::fromUtf8(" \u25CF ") : QString::fromUtf8(" \u25CB ")) +
               QString::fromStdString(line.name).leftJustified(28) + " " +
               (number(line.ms) + " ms").rightJustified(10) + "  " + QString::fromStdString(line.detail);
      }
      case Qt::FontRole:
        if (vxmPerfEmphasised(line.name)) {
          // Only the weight sets the row apart; family and size repeat those of the font set on
          // the view.
          QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
          font.setPointSize(10);
          font.setWeight(QFont::DemiBold);
          return font;
        }
        return {};
      case Qt::ForegroundRole:
        // The larger limit is tested first, or 100 ms and more would come out orange. The raw
        // value counts, not the one shown: 15.96 ms reads "16.0" yet keeps the default colour.
        if (line.ms >= 100) return QBrush(Qt::red);
        if (line.ms >= 16) return QBrush(QColor(255, 140, 0));
        return {};
      case Qt::ToolTipRole: return line.main ? QString("main thread") : QString("background thread");
      default: return {};
    }
  }
  // New lines go in at the front and old ones may drop off the end, so row numbers shift; a full
  // reset covers that without working out the difference.
  void reset() {
    beginResetModel();
    endResetModel();
  }

 private:
  const VXMPerfVM& vm_;
};

VXMPerformancePaletteView::VXMPerformancePaletteView(VXMPerfSource source, QWidget* parent)
    : QWidget(parent), vm_(std::make_unique<VXMPerfVM>(std::move(source))) {
  setObjectName("VXMPerformancePaletteView");
  setFixedWidth(520);
  setMinimumHeight(260);
  resize(520, 520);
  QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  mono.setPointSize(10);

  auto* stack = vxmFlushColumn(this);

  auto* bar = new QHBoxLayout;
  bar->setContentsMargins(8, 5, 8, 5);
  bar->setSpacing(8);
  trace_ = new QCheckBox("Trace", this);
  trace_->setToolTip("Record operations and their durations");
  pause_ = new QCheckBox("Pause", this);
  pause_->setToolTip("Freeze the view (recording continues)");
  recent_ = new QCheckBox("Recent", this);
  recent_->setChecked(true);
  bar->addWidget(trace_);
  bar->addWidget(pause_);
  bar->addWidget(recent_);
  bar->addStretch(1);
  auto* floorGroup = new QHBoxLayout;
  floorGroup->setSpacing(2);
  floorGroup->addWidget(vxmQuietLabel("floor", 9, this));
  floor_ = new QLineEdit(this);
  floor_->setFixedWidth(40);
  floor_->setToolTip("Events shorter than this (ms) are aggregated but not listed");
  floorGroup->addWidget(floor_);
  floorGroup->addWidget(vxmQuietLabel("ms", 9, this));
  bar->addLayout(floorGroup);
  copy_ = symbolButton(vxm::icons::icon("doc.on.doc"), "Copy the report to the clipboard", this);
  clear_ = symbolButton(vxm::icons::icon("trash"), "Clear", this);
  bar->addWidget(copy_);
  bar->addWidget(clear_);
  stack->addLayout(bar);
  stack->addWidget(vxmDividerLine(Qt::Horizontal, this));

  table_ = new QTableWidget(0, 6, this);
  table_->setHorizontalHeaderLabels({"operation", "n", "total", "avg", "max", "last"});
  // The widths add up to 515, just inside the view's fixed 520.
  const int widths[] = {230, 50, 70, 55, 55, 55};
  for (int c = 0; c < 6; ++c) table_->setColumnWidth(c, widths[c]);
  table_->verticalHeader()->hide();
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setFont(mono);
  table_->setMinimumHeight(120);
  stack->addWidget(table_, 2);

  tape_box_ = new QWidget(this);
  auto* tapeStack = vxmFlushColumn(tape_box_);
  tapeStack->addWidget(vxmDividerLine(Qt::Horizontal, tape_box_));
  tape_ = new QListView(tape_box_);
  tape_model_ = new VXMPerfTapeModel(*vm_, tape_);
  tape_->setModel(tape_model_);
  // The view measures one row and takes it for all, which keeps a tape of up to 4096 lines cheap
  // to lay out; this relies on all rows having the same height.
  tape_->setUniformItemSizes(true);
  tape_->setFont(mono);
  tape_->setMinimumHeight(100);
  tapeStack->addWidget(tape_);
  stack->addWidget(tape_box_, 1);
  stack->addWidget(vxmDividerLine(Qt::Horizontal, this));
  auto* footer = vxmQuietLabel(
      QString::fromUtf8("Only instrumented operations appear: a missing name means \"not measured\", not \"fast\". "
                        "\u25CF main thread \u00B7 red \u2265 100 ms \u00B7 orange \u2265 16 ms."),
      9, this);
  footer->setWordWrap(true);
  footer->setContentsMargins(8, 4, 8, 4);
  stack->addWidget(footer);

  // clicked fires for the user's clicks but not for setChecked, so showState can set both boxes
  // without calling the model again.
  connect(trace_, &QCheckBox::clicked, this, [this](bool on) { vm_->setEnabled(on); });
  connect(pause_, &QCheckBox::clicked, this, [this](bool on) { vm_->setPaused(on); });
  // toggled, unlike clicked, also fires when code changes the box, so the tape follows either way.
  // This is display only: the model goes on filling the tape while it is hidden.
  connect(recent_, &QCheckBox::toggled, tape_box_, &QWidget::setVisible);
  connect(floor_, &QLineEdit::editingFinished, this, [this] {
    bool ok = false;
    // Read in the user's locale, just as showState writes it, so a decimal comma survives the
    // round trip. A new floor applies to events polled from then on; lines already on the tape
    // stay.
    const double ms = QLocale().toDouble(floor_->text(), &ok);
    if (ok) vm_->setTapeFloorMs(ms);
    showState();  // text that is no number puts the floor back
  });
  connect(copy_, &QToolButton::clicked, this, [this] {
    QApplication::clipboard()->clear();
    QApplication::clipboard()->setText(QString::fromStdString(vm_->reportText()));
  });
  connect(clear_, &QToolButton::clicked, this, [this] { vm_->clear(); });
  connect(vm_.get(), &VXMPerfVM::rowsChanged, this, &VXMPerformancePaletteView::showRows);
  connect(vm_.get(), &VXMPerfVM::linesChanged, this, &VXMPerformancePaletteView::showLines);
  connect(vm_.get(), &VXMPerfVM::stateChanged, this, &VXMPerformancePaletteView::showState);
  // Fills the controls at once, because the signals report only later changes.
  showState();
}

void VXMPerformancePaletteView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // start() also polls at once, so unless the model is paused, events the source still holds from
  // the hidden time appear without waiting for the timer.
  vm_->start();
}

void VXMPerformancePaletteView::hideEvent(QHideEvent* event) {
  // Polling ends here but the place in the trace is kept, so the next start() goes on after the
  // last event read.
  vm_->stop();
  QWidget::hideEvent(event);
}

void VXMPerformancePaletteView::showState() {
  trace_->setChecked(vm_->enabled());
  pause_->setChecked(vm_->paused());
  // At most six significant digits and no trailing zeros: 3.0 is shown as "3".
  floor_->setText(QLocale().toString(vm_->tapeFloorMs(), 'g', 6));
}

void VXMPerformancePaletteView::showRows() {
  const std::vector<VXMPerfVM::Row>& rows = vm_->rows();
  // Holds back repainting until all cells are set, rather than repainting as they change.
  table_->setUpdatesEnabled(false);
  table_->setRowCount(int(rows.size()));
  const QColor tint = [this] {
    // The text colour at 4 % opacity, so the tint fits light and dark themes alike.
    QColor c = palette().color(QPalette::WindowText);
    c.setAlphaF(0.04f);
    return c;
  }();
  for (int r = 0; r < int(rows.size()); ++r) {
    const VXMPerfVM::Row& row = rows[size_t(r)];
    const bool emphasised = vxmPerfEmphasised(row.id);
    const double avg = row.count < 1 ? 0 : row.total / double(row.count);
    const QString cells[] = {QString::fromStdString(row.id), QString::number(row.count), number(row.total),
                             row.count < 1 ? QString("0.0") : number(avg), number(row.maxMs), number(row.last)};
    for (int c = 0; c < 6; ++c) {
      QTableWidgetItem* item = table_->item(r, c);
      // Items are made once per cell and then reused; the table owns them. Sorting by total can
      // bring another operation into this row, so the properties below are set again each time,
      // even to their defaults.
      if (!item) table_->setItem(r, c, item = new QTableWidgetItem);
      item->setText(cells[c]);
      item->setTextAlignment(c == 0 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignRight | Qt::AlignVCenter);
      QFont font = table_->font();
      font.setWeight(c == 0 && emphasised ? QFont::DemiBold : QFont::Normal);
      item->setFont(font);
      // Only max and last turn red: with a max of 150 and a last of 20, the max cell is red and
      // the other is not. A large total or average stays plain.
      const bool red = (c == 4 && row.maxMs >= 100) || (c == 5 && row.last >= 100);
      item->setForeground(red ? QBrush(Qt::red) : palette().brush(QPalette::WindowText));
      item->setBackground(emphasised ? QBrush(tint) : QBrush());
    }
  }
  table_->setUpdatesEnabled(true);
}

void VXMPerformancePaletteView::showLines() { tape_model_->reset(); }

void registerPerformancePalette(VXMPerfSource source) {
  vxm::palettes::PaletteWindowManager::registerBody(
      "Performance", [source = std::move(source)](vxm::palettes::PaletteWindowManager&) -> QWidget* {
        // The captured source is copied, not moved, into the view, so the factory can be run
        // again.
        return new VXMPerformancePaletteView(source);
      });
}
