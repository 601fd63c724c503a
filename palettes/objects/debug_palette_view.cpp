/*
 * Shows the debug log in a list whose rows are positions into the log, not copies of its text. A
 * log change requests a refresh, which reloads the positions, updates the header and scrolls to
 * the end if the palette model reports a new newest line. The filter button goes straight to the
 * same refresh. The log is held by a guarded pointer, and each use copes with it being gone.
 * Between a log change and the refresh the stored positions may be out of date, which the row
 * model checks for when it reads a line.
 */
#include "palettes/objects/debug_palette_view.h"

#include <QAbstractListModel>
#include <algorithm>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/icons/icon_lookup.h"
#include "app/log/debug_log.h"
#include "palettes/common/palette_widgets.h"
#include "platform/core/main_queue.h"
#include "palettes/common/palette_layouts.h"

namespace vxm::palettes {

// The visible rows of the log, read on demand by the list.
class VXMDebugRowsModel : public QAbstractListModel {
 public:
  // Loads the rows at once, so the palette model must already have its filter set and its log
  // callback working.
  VXMDebugRowsModel(VXMDebugLog& log, VXMDebugPaletteModel& model, QColor normal, QColor error, QObject* parent)
      : QAbstractListModel(parent), log_(&log), model_(model), normal_(normal), error_(error) {
    font_ = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font_.setPointSizeF(10);
    error_font_ = font_;
    error_font_.setWeight(QFont::DemiBold);
    reload();
  }
  // Reads the rows again, keeping the list's place where it can: the same
  // number of rows (a full log that dropped its oldest line) only redraws
  // them, new rows at the end are inserted, anything else starts anew.
  void reload() {
    std::vector<size_t> rows = log_ ? model_.visibleRows() : std::vector<size_t>();
    // Equal counts do not mean equal positions. With the filter on, errors at 2, 5, 9 move to 1,
    // 4, 8 when the oldest line drops out, so the positions are replaced and each row is redrawn,
    // while scroll place and selection stay.
    if (rows.size() == rows_.size()) {
      rows_ = std::move(rows);
      if (!rows_.empty()) Q_EMIT dataChanged(index(0), index(int(rows_.size()) - 1));
      return;
    }
    // Growth counts as an append only if the old positions are an exact prefix: 0, 1, 2 growing to
    // 0, 1, 2, 3, 4 inserts rows 3 to 4. Turning the filter off, say from 1, 3 to 0, 1, 2, 3,
    // fails this test and resets.
    if (rows.size() > rows_.size() && std::equal(rows_.begin(), rows_.end(), rows.begin())) {
      // Qt needs the range announced before rows_ changes and closed after it, and the range is
      // worked out from the old size, so the move has to stay between the two calls.
      beginInsertRows({}, int(rows_.size()), int(rows.size()) - 1);
      rows_ = std::move(rows);
      endInsertRows();
      return;
    }
    // Covers shrinking too, such as a cleared log or the filter being switched on. A reset drops
    // the list's selection.
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
  }
  int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : int(rows_.size()); }
  Qt::ItemFlags flags(const QModelIndex& index) const override {
    // Editable only to let the text be selected in a read-only editor.
    return QAbstractListModel::flags(index) | Qt::ItemIsEditable;
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!log_ || !index.isValid() || size_t(index.row()) >= rows_.size()) return {};
    const size_t at = rows_[size_t(index.row())];
    // The log may have shrunk since the last reload, for example by a clear, and the view can ask
    // for data before the refresh runs. A stale position then gives an empty value instead of
    // reading past the end.
    if (at >= log_->lines().size()) return {};
    const std::string& text = log_->lines()[at].text;
    const bool error = isDebugErrorLine(text);
    switch (role) {
      case Qt::DisplayRole:
      case Qt::EditRole:
      case Qt::ToolTipRole:
        return QString::fromStdString(text);
      case Qt::FontRole:
        return error ? error_font_ : font_;
      case Qt::ForegroundRole:
        return error ? error_ : normal_;
      default:
        return {};
    }
  }

 private:
  QPointer<VXMDebugLog> log_;
  VXMDebugPaletteModel& model_;
  QColor normal_, error_;
  QFont font_, error_font_;
  std::vector<size_t> rows_;
};

namespace {

// A row opened for selection: the line in a read-only field, never written back.
class DebugPaletteRowDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // Takes the font from the row, so an error line keeps its heavier weight while it is open.
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    auto* editor = new QLineEdit(parent);
    editor->setReadOnly(true);
    editor->setFrame(false);
    editor->setFont(index.data(Qt::FontRole).value<QFont>());
    (void)option;
    return editor;
  }
  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    static_cast<QLineEdit*>(editor)->setText(index.data(Qt::DisplayRole).toString());
  }
  // Left empty so that closing the editor does not ask the model to store anything.
  void setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const override {}
};

}  // namespace

VXMDebugPaletteView::VXMDebugPaletteView(VXMDebugLog& log, bool errorsOnly, QColor normalColor, QColor errorColor,
                                         QWidget* parent)
    : QWidget(parent), log_(&log), normal_(normalColor), error_(errorColor) {
  setObjectName(QStringLiteral("vxm.debug"));
  // The callback returns a reference, so the empty list used when the log is gone has to be static
  // to outlive the call.
  model_ = std::make_unique<VXMDebugPaletteModel>([this]() -> const std::deque<VXMDebugLogLine>& {
    static const std::deque<VXMDebugLogLine> none;
    return log_ ? log_->lines() : none;
  });
  // Set before the row model is made further down, as that one reads the visible rows in its
  // constructor.
  model_->setErrorsOnly(errorsOnly);
  setMinimumSize(340, 160);
  resize(340, 380);
  setAttribute(Qt::WA_TranslucentBackground);
  auto* column = paletteColumn({0, 0, 0, 0}, 0, this);
  auto* header = paletteRow({8, 5, 8, 5}, 6);
  header->addStretch(1);
  filter_ = new QToolButton(this);
  filter_->setObjectName(QStringLiteral("vxm.debug.filter"));
  filter_->setAutoRaise(true);
  filter_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  filter_->setIconSize(QSize(12, 12));
  header->addWidget(filter_);
  total_ = new QLabel(this);
  total_->setObjectName(QStringLiteral("vxm.debug.total"));
  paletteQuietText(total_, 10);
  header->addWidget(total_);
  clear_ = new QToolButton(this);
  clear_->setObjectName(QStringLiteral("vxm.debug.clear"));
  clear_->setAutoRaise(true);
  clear_->setIcon(vxm::icons::icon("trash"));
  clear_->setToolTip(tr("Clear"));
  clear_->setAccessibleName(tr("Clear"));
  header->addWidget(clear_);
  column->addLayout(header);
  column->addWidget(paletteDivider(this));
  list_ = new QListView(this);
  list_->setObjectName(QStringLiteral("vxm.debug.list"));
  // Lets the list take one row's size for the others rather than measure each line, which matters
  // for a long log; rows must therefore keep to one height.
  list_->setUniformItemSizes(true);
  list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list_->setEditTriggers(QAbstractItemView::DoubleClicked);
  list_->setItemDelegate(new DebugPaletteRowDelegate(list_));
  list_->setFrameShape(QFrame::NoFrame);
  list_->setSpacing(0);
  list_->setStyleSheet(QStringLiteral("QListView { padding: 6px; background: transparent; }"));
  rows_ = new VXMDebugRowsModel(log, *model_, normal_, error_, this);
  list_->setModel(rows_);
  // The selected rows' text to the clipboard.
  auto* copy = new QAction(tr("Copy"), list_);
  copy->setShortcut(QKeySequence::Copy);
  // Limits the copy shortcut to when the list itself has the focus, leaving it free for other
  // widgets in the window.
  copy->setShortcutContext(Qt::WidgetShortcut);
  list_->addAction(copy);
  list_->setContextMenuPolicy(Qt::ActionsContextMenu);
  connect(copy, &QAction::triggered, this, [this] {
    QModelIndexList picked = list_->selectionModel()->selectedRows();
    // The selection model gives rows in no promised order, so they are sorted to copy the lines as
    // they stand in the log.
    std::sort(picked.begin(), picked.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QStringList texts;
    for (const QModelIndex& i : picked) texts << i.data().toString();
    // With nothing selected the clipboard keeps its content.
    if (!texts.isEmpty()) QApplication::clipboard()->setText(texts.join('\n'));
  });
  column->addWidget(list_, 1);

  // Refreshes at once rather than through the scheduled request, so the list answers the click
  // directly. The newest line is normally unchanged by this, so switching the filter does not
  // scroll to the end by itself.
  connect(filter_, &QToolButton::clicked, this, [this] {
    model_->setErrorsOnly(!model_->errorsOnly());
    refresh();
  });
  connect(clear_, &QToolButton::clicked, this, [this] {
    if (log_) log_->clear();
  });
  // Goes through the scheduled request, so many lines arriving together lead to one reload.
  connect(&log, &VXMDebugLog::linesChanged, this, &VXMDebugPaletteView::scheduleRefresh);
  // The rows were loaded by the row model's constructor; only the header still needs its first
  // values.
  showHeader();
}

VXMDebugPaletteView::~VXMDebugPaletteView() = default;

void VXMDebugPaletteView::scheduleRefresh() {
  refresh_later_.request();
}

void VXMDebugPaletteView::refresh() {
  ++refreshes_;
  rows_->reload();
  showHeader();
  // The rows must be reloaded before this, or the last index would be the old one. takeFollow()
  // stands first in the condition because it also records the newest line, which has to happen on
  // each refresh.
  if (model_->takeFollow() && rows_->rowCount({}) > 0) list_->scrollTo(rows_->index(rows_->rowCount({}) - 1), QAbstractItemView::PositionAtBottom);
}

void VXMDebugPaletteView::showHeader() {
  // Counts errors in the whole log, so the number on the button does not change with the filter.
  const size_t errors = model_->errorCount();
  filter_->setIcon(vxm::icons::icon(model_->filterSymbol()));
  filter_->setText(QString::number(qulonglong(errors)));
  filter_->setToolTip(QString::fromStdString(model_->filterTooltip()));
  filter_->setAccessibleName(QString::fromStdString(model_->filterTooltip()));
  QFont f = filter_->font();
  f.setPointSizeF(10);
  f.setWeight(model_->errorsOnly() ? QFont::DemiBold : QFont::Normal);
  filter_->setFont(f);
  // Filter on gives the full error colour. Filter off gives the placeholder colour with no errors,
  // and the error colour at 0.85 opacity when there are some.
  QColor face = error_;
  if (!model_->errorsOnly()) {
    if (errors == 0)
      face = palette().color(QPalette::PlaceholderText);
    else
      face.setAlphaF(0.85f);
  }
  QPalette pal = filter_->palette();
  // Both text roles are set, so the colour holds whichever of the two the style draws the button's
  // text with.
  pal.setColor(QPalette::ButtonText, face);
  pal.setColor(QPalette::WindowText, face);
  filter_->setPalette(pal);
  total_->setText(QString::number(qulonglong(model_->total())));
}

// Returned without a parent, so the caller takes ownership.
QWidget* makeDebugPalette() {
  return new VXMDebugPaletteView(VXMDebugLog::shared(), false, QColor::fromRgbF(0.1f, 0.42f, 0.05f),
                                 QColor::fromRgbF(0.78f, 0.1f, 0.06f));
}

}  // namespace vxm::palettes
