/*
 * Shows the pathfinder operations as two rows of buttons and keeps their state in step with the
 * selection. A click goes through the model to the document controller. When the operation ends,
 * the raised tick comes back through the changed callback, which redraws the cells and requests a
 * new operand query. Selection changes make the same request, and the query starts only if its key
 * differs from the last one. Answered counts are also copied into the document's menu state.
 */
#include "palettes/tools/pathfinder_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "app/controller/doc_manager.h"
#include "app/window/panel_view_models.h"
#include "engines/core/editor_engine.h"
#include "engines/native/skia_engine.h"
#include "palettes/common/palette_widgets.h"
#include "palettes/tools/pathfinder_icon.h"
#include "platform/core/main_queue.h"
#include "palettes/common/palette_layouts.h"

namespace vxm::palettes {

namespace {
constexpr int kPathfinderCell = 30;
constexpr int kPathfinderSpacing = 4;
}  // namespace

// The body reads op_, not op, because op has already been moved from when it runs.
VXMPathfinderCell::VXMPathfinderCell(VXMPathfinderOp op, QWidget* parent) : QAbstractButton(parent), op_(std::move(op)) {
  setFixedSize(kPathfinderCell, kPathfinderCell);
  setFocusPolicy(Qt::NoFocus);
  setObjectName(QStringLiteral("vxm.pathfinder.") + QString::fromStdString(op_.op));
  setAccessibleName(QString::fromStdString(op_.title));
}

void VXMPathfinderCell::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paletteCellFace(p, *this);
  // Dividing by 2.0 keeps half points, so an icon whose size differs from the cell's by an odd
  // number is still centred.
  p.translate((width() - VXMPathfinderIcon::kSize.width()) / 2.0, (height() - VXMPathfinderIcon::kSize.height()) / 2.0);
  VXMPathfinderIcon::paint(p, op_.op, isEnabled(), palette().color(QPalette::WindowText),
                           palette().color(QPalette::PlaceholderText));
}

VXMPathfinderPaletteView::VXMPathfinderPaletteView(const std::shared_ptr<VXMDocManager>& doc, SVGInfoPanelVM& vm,
                                                   QWidget* parent)
    : QWidget(parent), doc_(doc), vm_(&vm) {
  setObjectName(QStringLiteral("vxm.pathfinder"));
  // The callbacks hold the document weakly, so the palette does not keep a closed document alive;
  // publishing then does nothing.
  const std::weak_ptr<VXMDocManager> weak = doc;
  auto publish = [weak](const VXMPathfinderOperands& v) {
    if (const std::shared_ptr<VXMDocManager> d = weak.lock()) {
      d->menuState().caps.pathfinder_operand_total = v.total;
      d->menuState().caps.pathfinder_operand_boolable = v.boolable;
      d->menuState().caps.pathfinder_operand_expanded = v.expanded;
    }
  };
  auto perform = [weak](const VXMPathfinderOp& op, std::function<void()> done) {
    const std::shared_ptr<VXMDocManager> d = weak.lock();
    // Calls done even without a document, because the model's Perform contract promises it in
    // every case.
    if (!d) return done();
    if (op.extended)
      d->runPathfinderEx(op.op, std::move(done));
    else
      d->runPathfinder(op.op, std::move(done));
  };
  model_ = std::make_unique<VXMPathfinderPaletteModel>(doc != nullptr, std::move(publish), std::move(perform));
  // An arriving answer ends here too and requests another query. That does not loop: the counts
  // are not part of the key, so queryIfKeyChanged finds the key unchanged and returns.
  model_->changed = [this] {
    showModel();
    scheduleQuery();  // a raised tick asks again
  };

  auto* column = paletteColumn({8, 8, 8, 8}, 8, this);
  column->setSizeConstraint(QLayout::SetFixedSize);
  // The cells are children of the view, which deletes them; cells_ only refers to them.
  auto row = [&](const std::vector<VXMPathfinderOp>& ops) {
    auto* line = new QHBoxLayout;
    line->setSpacing(kPathfinderSpacing);
    for (const VXMPathfinderOp& op : ops) {
      auto* cell = new VXMPathfinderCell(op, this);
      connect(cell, &QAbstractButton::clicked, this, [this, cell] { model_->perform(cell->op()); });
      cells_.push_back(cell);
      line->addWidget(cell);
    }
    line->addStretch(1);
    column->addLayout(line);
  };
  column->addWidget(paletteSectionHeading(tr("Shape Modes"), this));
  row(VXMPathfinderOp::shapeModes());
  column->addSpacing(2);
  column->addWidget(paletteDivider(this));
  column->addSpacing(2);
  column->addWidget(paletteSectionHeading(tr("Pathfinders"), this));
  row(VXMPathfinderOp::pathfinders());
  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("vxm.pathfinder.status"));
  status_->setWordWrap(true);
  paletteQuietText(status_, 10);
  column->addWidget(status_);
  // Five cells, four gaps and the two side margins: 150 + 16 + 16 = 182, which leaves 166 for the
  // status line.
  const int width = kPathfinderCell * 5 + kPathfinderSpacing * 4 + 16;
  for (QWidget* w : {static_cast<QWidget*>(status_)}) w->setFixedWidth(width - 16);
  setFixedWidth(width);

  paletteFollowSelection(vm, this, [this] { scheduleQuery(); });
  showModel();
  // Runs at once rather than through scheduleQuery. key_ is still empty and a real key contains
  // "/", so this first query is not skipped.
  queryIfKeyChanged();
}

// Returns null for an operation that has no cell.
VXMPathfinderCell* VXMPathfinderPaletteView::cell(const std::string& op) const {
  for (VXMPathfinderCell* c : cells_)
    if (c->op().op == op) return c;
  return nullptr;
}

void VXMPathfinderPaletteView::scheduleQuery() {
  query_later_.request();
}

void VXMPathfinderPaletteView::queryIfKeyChanged() {
  const std::shared_ptr<VXMDocManager> d = doc_.lock();
  const void* panel = vm_ ? static_cast<const void*>(vm_->svg_panel().get()) : nullptr;
  const std::string key =
      VXMPathfinderPaletteModel::refreshKey(d.get(), panel, d ? d->selectionCount() : 0, model_->tick());
  if (key == key_) return;
  // Stored before the query starts, so requests made while its answer is pending compare equal and
  // start no second query.
  key_ = key;
  std::shared_ptr<VXMEditorEngine> engine;
  // The PDF engine takes precedence over the Skia engine. Without a document the engine stays
  // null, which the model treats as no operands.
  if (d) engine = d->current_pdf_engine ? d->current_pdf_engine : std::shared_ptr<VXMEditorEngine>(d->current_skia_engine());
  model_->query(engine);
}

void VXMPathfinderPaletteView::showModel() {
  for (VXMPathfinderCell* c : cells_) {
    c->setEnabled(model_->isEnabled(c->op()));
    c->setToolTip(QString::fromStdString(model_->help(c->op())));
    c->update();
  }
  status_->setText(QString::fromStdString(model_->statusText()));
}

}  // namespace vxm::palettes
