/*
 * Shows two PDF documents' differences in one window: a tree of changed pages and text changes
 * beside a picture of the old side, new side and diff. showComparison opens or reuses a window per
 * key and starts the text sweep, whose result fills the tree and selects a first row. Selecting a
 * row renders that pair through a second job, and an optional third job measures every matched
 * page visually and rebuilds the tree with the scores. Job callbacks never touch widgets
 * themselves: they post closures to the main queue, and each closure checks alive_ before using
 * the window.
 */
#include "services/compare/ui/compare_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <cmath>

#include "app/window/window_frame.h"
#include "platform/core/main_queue.h"
#include "services/compare/ui/magnifying_view.h"

namespace {

// One name for all comparison windows: closeEvent saves the frame under it and the constructor
// restores it, so the next window opens where the last closed one was.
constexpr const char* kCompareAutosave = "VXMCompareDocumentsWindow";
// Holds a row's index into nodes_, which is how a tree row finds its page position and change.
constexpr int kNodeRole = Qt::UserRole + 1;

const QColor kCompareGreen(0x1E, 0x8E, 0x3E), kCompareRed(0xD0, 0x30, 0x30), kCompareOrange(0xE0, 0x80, 0x00);
const QColor kCompareSecondary(0x6E, 0x6E, 0x73);

// Open windows by key. The pointers do not own: a window deletes itself on close, so closeEvent
// and the destructor must take its entry out.
std::map<std::string, VXMCompareDocumentsWindow*>& compareRegistry() {
  static std::map<std::string, VXMCompareDocumentsWindow*> registry;
  return registry;
}

// fromStdString reads the bytes as UTF-8, which the dashes and arrows in this file's std::string
// literals rely on.
QString qs(const std::string& s) { return QString::fromStdString(s); }

QLabel* compareLabel(const QString& text, double size, bool secondary, QWidget* parent, bool medium = false) {
  auto* label = new QLabel(text, parent);
  QFont f = label->font();
  f.setPointSizeF(size);
  if (medium) f.setWeight(QFont::Medium);
  label->setFont(f);
  if (secondary) {
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, kCompareSecondary);
    label->setPalette(p);
  }
  // Labels show document names and error texts, so markup characters in them must appear as typed
  // and not be read as rich text.
  label->setTextFormat(Qt::PlainText);
  // With the Ignored policy below, a long text cannot force the window wider; the label takes
  // whatever width the layout gives it.
  label->setMinimumWidth(1);
  label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  return label;
}

// A rectangle of the picture's bottom-up coordinates in the image's own.
QRectF compareFlip(const VXMCompareRect& r, double height) { return QRectF(r.x, height - r.y - r.h, r.w, r.h); }

}  // namespace

// Hands out a reference to the one shared function, so assigning to it replaces the beep for every
// window. Callers write beeper()() to fetch and then call it.
std::function<void()>& VXMCompareDocumentsWindow::beeper() {
  static std::function<void()> beep = [] { QApplication::beep(); };
  return beep;
}

// Over a visible window the box opens window-modal and this returns at once, so the box lives on
// the heap and deletes itself when closed. With no window, or a hidden one, exec blocks until the
// box is answered.
void vxmCompareWarningAlert(QWidget* window, const QString& message, const QString& informative) {
  auto* box = new QMessageBox(QMessageBox::Warning, message, message, QMessageBox::Ok, window);
  box->setInformativeText(informative);
  box->setAttribute(Qt::WA_DeleteOnClose);
  if (window && window->isVisible()) {
    box->setWindowModality(Qt::WindowModal);
    box->open();
  } else {
    box->exec();
  }
}

VXMCompareDocumentsWindow* VXMCompareDocumentsWindow::forKey(const std::string& key) {
  const auto it = compareRegistry().find(key);
  return it == compareRegistry().end() ? nullptr : it->second;
}

// A key that is already open only brings its window forward: the data, names, password, scale and
// reveal passed in are then ignored. A new window is registered before its sweep starts, and
// nobody needs to delete it because it has no parent and deletes itself on close.
VXMCompareDocumentsWindow* VXMCompareDocumentsWindow::showComparison(
    const std::string& oldData, const std::string& oldName, const std::string& newData, const std::string& newName,
    const std::optional<std::string>& newPassword, double scale, const std::string& key, Reveal reveal) {
  if (VXMCompareDocumentsWindow* open = forKey(key)) {
    open->show();
    open->raise();
    open->activateWindow();
    return open;
  }
  auto* w = new VXMCompareDocumentsWindow(oldData, oldName, newData, newName, newPassword, scale, key, std::move(reveal));
  compareRegistry()[key] = w;
  w->show();
  w->raise();
  w->activateWindow();
  w->startTextComparison();
  return w;
}

VXMCompareDocumentsWindow::VXMCompareDocumentsWindow(std::string oldData, std::string oldName, std::string newData,
                                                     std::string newName, std::optional<std::string> newPassword,
                                                     double scale, std::string key, Reveal reveal)
    : QWidget(nullptr, Qt::Window),
      oldData_(std::move(oldData)),
      oldName_(std::move(oldName)),
      newData_(std::move(newData)),
      newName_(std::move(newName)),
      newPassword_(std::move(newPassword)),
      key_(std::move(key)),
      scale_(scale),
      reveal_(std::move(reveal)) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(qs("Compare Documents \u2014 " + oldName_ + " \u2194 " + newName_));
  resize(1240, 800);
  // Comes after resize, so that 1240 by 800 is only the default a restored frame replaces.
  vxmRestoreWindowFrame(this, kCompareAutosave);
  // Built from the members, since the constructor's own parameters have been moved from by now.
  // startTextComparison relies on this job being there.
  sweepJob_ = vxmMakeCompareJob("com.quirnelpro.compare.sweep", oldData_, newData_, newPassword_, scale_);
  buildLayout();
}

VXMCompareDocumentsWindow::~VXMCompareDocumentsWindow() {
  // Closures still waiting in the main queue hold only a weak reference to alive_. Dropping it
  // makes their lock fail, so none of them reaches the destroyed window.
  alive_.reset();
  for (auto* job : {&sweepJob_, &viewJob_, &visualJob_})
    if (*job) (*job)->cancel();
  const auto it = compareRegistry().find(key_);
  // The key may already belong to a newer window, opened after this one closed but before it was
  // deleted; that entry has to stay.
  if (it != compareRegistry().end() && it->second == this) compareRegistry().erase(it);
}

void VXMCompareDocumentsWindow::buildLayout() {
  summary_ = compareLabel("Comparing\u2026", 12, false, this, true);
  caution_ = compareLabel(kVXMCompareCaution, 11, true, this);
  outline_ = new QTreeView(this);
  model_ = new QStandardItemModel(this);
  model_->setHorizontalHeaderLabels({"Difference"});
  outline_->setModel(model_);
  outline_->setHeaderHidden(true);
  outline_->setAlternatingRowColors(true);
  outline_->setSelectionMode(QAbstractItemView::SingleSelection);
  outline_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  outline_->setUniformRowHeights(true);
  outline_->setFixedWidth(340);
  outline_->setTextElideMode(Qt::ElideRight);
  changedOnly_ = new QCheckBox("Changed pages only", this);
  // Set before the toggled signal is connected further down, so building the window does not
  // trigger a rebuild of the rows.
  changedOnly_->setChecked(true);
  QFont small = changedOnly_->font();
  small.setPointSizeF(11);
  changedOnly_->setFont(small);
  progress_ = new QProgressBar(this);
  // A range of 0 to 0 would turn the Qt bar into a moving busy indicator; 0 to 1 shows an empty
  // bar until the page total is known.
  progress_->setRange(0, 1);
  progress_->setValue(0);
  progress_->setTextVisible(false);
  progress_->setFixedWidth(340);
  status_ = compareLabel("Opening both documents\u2026", 11, true, this);
  status_->setFixedWidth(340);
  header_ = compareLabel("OLD (this document)  |  NEW (the other document)  |  DIFF", 12, true, this);
  QFont digits = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  digits.setPointSizeF(12);
  header_->setFont(digits);
  imageView_ = new VXMMagnifyingView(this);
  revealButton_ = new QPushButton("Reveal in Document", this);
  // Stays off until updateRevealButton finds a selected row that exists in the old document.
  revealButton_->setEnabled(false);
  revealButton_->setToolTip("Select a difference that exists in this document.");
  visualButton_ = new QPushButton("Compare Pages Visually", this);
  // Enabled by applyResult once at least one page has a partner on the other side.
  visualButton_->setEnabled(false);
  visualButton_->setToolTip(
      "Render every matched page on both sides and flag the ones that differ \u2014 images, graphics and anything the "
      "text cannot show.");
  fitButton_ = new QPushButton("Fit", this);

  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(12, 10, 12, 12);
  grid->setHorizontalSpacing(12);
  grid->setVerticalSpacing(3);
  grid->addWidget(summary_, 0, 0, 1, 2);
  grid->addWidget(caution_, 1, 0, 1, 2);
  auto* left = new QVBoxLayout();
  left->setSpacing(6);
  left->addWidget(outline_, 1);
  left->addWidget(changedOnly_);
  left->addWidget(progress_);
  left->addWidget(status_);
  auto* right = new QVBoxLayout();
  right->setSpacing(8);
  right->addWidget(header_);
  right->addWidget(imageView_, 1);
  grid->addLayout(left, 2, 0);
  grid->addLayout(right, 2, 1);
  auto* buttons = new QHBoxLayout();
  buttons->setSpacing(8);
  buttons->addWidget(revealButton_);
  buttons->addWidget(visualButton_);
  buttons->addWidget(fitButton_);
  buttons->addStretch(1);
  grid->addLayout(buttons, 3, 0, 1, 2);
  // Row 2, with the tree and the picture, takes all spare height, and column 1 takes all spare
  // width because the tree's column is fixed at 340.
  grid->setRowStretch(2, 1);
  grid->setColumnStretch(1, 1);
  grid->setRowMinimumHeight(3, 8);

  connect(changedOnly_, &QCheckBox::toggled, this, [this] { toggleChangedOnly(); });
  connect(revealButton_, &QPushButton::clicked, this, [this] { revealInDocument(); });
  connect(visualButton_, &QPushButton::clicked, this, [this] { compareVisually(); });
  connect(fitButton_, &QPushButton::clicked, this, [this] { fitToWindow(); });
  // setModel gives the view a new selection model, so this connection has to come after it and
  // would be lost if the model were set again.
  connect(outline_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { selectionChanged(); });
}

// Runs f on the main thread while the window lives.
template <class F>
void VXMCompareDocumentsWindow::post(F f) {
  std::weak_ptr<bool> alive = alive_;
  platform::MainQueue::shared().post([alive, f = std::move(f)]() mutable {
    if (alive.lock()) f();
  });
}

void VXMCompareDocumentsWindow::startTextComparison() {
  // The closure handed to the job refers to it weakly, so it does not keep its own job alive. The
  // lock inside then holds the job for as long as the callback runs.
  std::weak_ptr<VXMCompareJob> weakJob = sweepJob_;
  std::weak_ptr<bool> alive = alive_;
  sweepJob_->run([this, weakJob, alive](VXMDocCompareRunner* runner, const std::string& error) {
    std::shared_ptr<VXMCompareJob> job = weakJob.lock();
    if (!job) return;
    if (!runner) {
      platform::MainQueue::shared().post([this, alive, error] {
        if (alive.lock()) showStartFailure(error);
      });
      return;
    }
    std::shared_ptr<VXMDocCompareResult> result = runner->compareTextWithProgress([&](int64_t done, int64_t total) {
      // Returning false asks the runner to stop reading; this is how a cancel from closeEvent or
      // the destructor takes effect between progress steps.
      if (job->isCancelled()) return false;
      platform::MainQueue::shared().post([this, alive, done, total] {
        if (!alive.lock()) return;
        // At least 1, because a total of 0 would give the range 0 to 0 and start the busy
        // indicator.
        progress_->setRange(0, int(total > 1 ? total : 1));
        progress_->setValue(int(done));
        status_->setText(qs("Reading text: " + std::to_string(done) + " of " + std::to_string(total) + " pages\u2026"));
      });
      return true;
    });
    // Without a result nothing is posted, and the window keeps the last progress text.
    if (!result) return;
    platform::MainQueue::shared().post([this, alive, result] {
      if (alive.lock()) applyResult(result);
    });
  });
}

void VXMCompareDocumentsWindow::showStartFailure(const std::string& message) {
  const QString text = qs(message.empty() ? std::string("The comparison could not start.") : message);
  status_->setText(text);
  summary_->setText("The documents could not be compared.");
  progress_->setValue(0);
  vxmCompareWarningAlert(this, "Compare Documents could not start", text);
}

// Runs on the main queue when the sweep is done. The rows must exist before the selection at the
// end, which goes through selectionChanged to showPair and starts the first rendering.
void VXMCompareDocumentsWindow::applyResult(std::shared_ptr<VXMDocCompareResult> result) {
  result_ = std::move(result);
  progress_->setValue(progress_->maximum());
  rebuildRows();
  updateSummary();
  // A negative index means the page has no counterpart on that side, so only pages with both
  // indexes can be compared visually.
  const bool matched = std::any_of(result_->pages.begin(), result_->pages.end(), [](const VXMDocComparePage& p) {
    return p.oldPageIndex >= 0 && p.newPageIndex >= 0;
  });
  visualButton_->setEnabled(matched);
  status_->setText(qs(vxmCompareStatus(result_->oldPageCount, result_->newPageCount, scale_)));
  // With "Changed pages only" ticked, documents without differences give an empty tree, and there
  // is nothing to select.
  if (model_->rowCount() == 0) return;
  QStandardItem* first = model_->item(0);
  // Prefers the first change of the first listed page, so the picture opens on a difference; a
  // page without text changes is selected itself.
  const QModelIndex target = first->rowCount() > 0 ? first->child(0)->index() : first->index();
  outline_->selectionModel()->select(target, QItemSelectionModel::ClearAndSelect);
  outline_->setCurrentIndex(target);
}

// Rebuilds the tree and nodes_ together, since each row stores an index into nodes_. selected_
// survives the rebuild because it holds the page position and the change, not a row number.
void VXMCompareDocumentsWindow::rebuildRows() {
  model_->removeRows(0, model_->rowCount());
  nodes_.clear();
  if (!result_) return;
  const QFont pageFont = [this] {
    QFont f = font();
    f.setPointSizeF(12);
    return f;
  }();
  QFont changeFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  changeFont.setPointSizeF(11);
  for (size_t i = 0; i < result_->pages.size(); ++i) {
    const VXMDocComparePage& page = result_->pages[i];
    // The position in the pages list, not a page number, is the key into visualScores_. A page
    // whose text is unchanged can therefore still be listed for its visual score.
    if (changedOnly_->isChecked() && !vxmComparePageChanged(page, int64_t(i), visualScores_)) continue;
    auto* row = new QStandardItem(qs(vxmComparePageRowText(page, int64_t(i), visualScores_)));
    row->setFont(pageFont);
    if (page.kind == 1) row->setForeground(kCompareGreen);
    if (page.kind == 2) row->setForeground(kCompareRed);
    if (page.kind == 3) row->setForeground(kCompareOrange);
    if (page.geometryChanged) row->setToolTip(qs(page.geometryNote));
    // The size before the push is the index the node is about to get. A first page with two
    // changes takes 0, its changes 1 and 2, and the next page 3.
    row->setData(qlonglong(nodes_.size()), kNodeRole);
    nodes_.push_back({int64_t(i), nullptr});
    for (const VXMDocCompareChangeRef& change : page.changes) {
      auto* child = new QStandardItem(qs(vxmCompareChangeRowText(*change)));
      child->setFont(changeFont);
      child->setForeground(change->insertion ? kCompareGreen : kCompareRed);
      std::string tip = change->text;
      // Line breaks become spaces so that the tooltip reads as running text.
      std::replace(tip.begin(), tip.end(), '\n', ' ');
      child->setToolTip(qs(tip));
      child->setData(qlonglong(nodes_.size()), kNodeRole);
      nodes_.push_back({int64_t(i), change});
      row->appendRow(child);
    }
    model_->appendRow(row);
  }
  outline_->expandAll();
  // The row last selected stays selected when it is still listed.
  if (!selected_) return;
  for (int r = 0; r < model_->rowCount(); ++r) {
    QStandardItem* row = model_->item(r);
    // -1 stands for the page row itself, then 0 and up for its changes. A page row matches when
    // both change pointers are null.
    for (int c = -1; c < row->rowCount(); ++c) {
      QStandardItem* item = c < 0 ? row : row->child(c);
      const Node& node = nodes_[size_t(item->data(kNodeRole).toLongLong())];
      if (node.position == selected_->position && node.change == selected_->change) {
        // Blocking the signals keeps selectionChanged from rendering the same pair again. The view
        // does not hear of the new selection either, hence the explicit repaint below.
        const QSignalBlocker quiet(outline_->selectionModel());
        outline_->selectionModel()->select(item->index(), QItemSelectionModel::ClearAndSelect);
        outline_->selectionModel()->setCurrentIndex(item->index(), QItemSelectionModel::NoUpdate);
        outline_->viewport()->update();
        return;
      }
    }
  }
}

void VXMCompareDocumentsWindow::updateSummary() {
  if (!result_) return;
  summary_->setText(qs(vxmCompareSummary(*result_, visualScores_, visualSweepDone_)));
  caution_->setText(qs(vxmCompareCautionText(*result_)));
}

// Null without a result or for a position outside the list, so callers must test it. The pointer
// leads into result_ and is valid only while that result is kept.
const VXMDocComparePage* VXMCompareDocumentsWindow::pageOf(const Node& node) const {
  if (!result_ || node.position < 0 || node.position >= int64_t(result_->pages.size())) return nullptr;
  return &result_->pages[size_t(node.position)];
}

void VXMCompareDocumentsWindow::selectionChanged() {
  const QModelIndexList rows = outline_->selectionModel()->selectedIndexes();
  // Removing rows in rebuildRows can empty the selection. Leaving selected_ alone here is what
  // lets the rebuild select the same row again.
  if (rows.isEmpty()) return;
  const qlonglong n = rows.first().data(kNodeRole).toLongLong();
  if (n < 0 || size_t(n) >= nodes_.size()) return;
  selected_ = nodes_[size_t(n)];
  updateRevealButton(*selected_);
  showPair(*selected_);
}

void VXMCompareDocumentsWindow::updateRevealButton(const Node& node) {
  const VXMDocComparePage* page = pageOf(node);
  if (!page) return;
  // Inserted text exists only in the new document, so it cannot be revealed in this one; a page
  // row needs an old page.
  revealButton_->setEnabled(node.change ? !node.change->insertion : page->oldPageIndex >= 0);
  revealButton_->setToolTip(qs(vxmCompareRevealTooltip(*page, node.change.get())));
}

// Applies the same conditions as updateRevealButton and beeps when there is nothing to reveal.
// reveal_ may be empty, and calling an empty std::function would throw, so it is tested first.
void VXMCompareDocumentsWindow::revealInDocument() {
  const VXMDocComparePage* page = selected_ ? pageOf(*selected_) : nullptr;
  if (!page) return beeper()();
  if (selected_->change) {
    if (selected_->change->insertion) return beeper()();
    if (reveal_)
      reveal_(selected_->change->pageIndex, int64_t(selected_->change->location), int64_t(selected_->change->length));
    return;
  }
  if (page->oldPageIndex < 0) return beeper()();
  // A page row has no text range, so INT64_MAX and a length of 0 are passed in place of one.
  if (reveal_) reveal_(page->oldPageIndex, INT64_MAX, 0);
}

// If the filter hides the selected row, selected_ and the picture stay as they are, and the row is
// selected again once it is listed.
void VXMCompareDocumentsWindow::toggleChangedOnly() {
  rebuildRows();
}

void VXMCompareDocumentsWindow::showPair(const Node& node) {
  const VXMDocComparePage* page = pageOf(node);
  if (!page) return;
  header_->setText(qs(vxmComparePageTitle(*page) + "   \u2014   OLD (this document)  |  NEW (" + newName_ +
                      ")  |  DIFF (red = different, \u00D73)"));
  imageView_->setImage(QImage());
  // Numbers each request so that a late picture cannot replace a newer one. If row A was request 5
  // and row B is request 6, A's picture arrives with 5, differs from 6 and is dropped.
  const int64_t generation = ++viewGeneration_;
  // Made on the first selection and kept, so later pairs reuse the same job.
  if (!viewJob_) viewJob_ = vxmMakeCompareJob("com.quirnelpro.compare.view", oldData_, newData_, newPassword_, scale_);
  // Copied here so that the job's callback does not have to read result_, which belongs to the
  // main thread.
  const int64_t o = page->oldPageIndex, n = page->newPageIndex;
  std::weak_ptr<bool> alive = alive_;
  viewJob_->run([this, alive, generation, o, n, node](VXMDocCompareRunner* runner, const std::string& error) {
    if (!runner) {
      platform::MainQueue::shared().post([this, alive, error] {
        if (alive.lock())
          header_->setText(header_->text() + qs("   \u2014   " + (error.empty() ? std::string("not rendered") : error)));
      });
      return;
    }
    VXMDocCompareVisual visual = runner->visualForOldPage(o, n);
    platform::MainQueue::shared().post([this, alive, generation, visual = std::move(visual), node] {
      if (alive.lock() && generation == viewGeneration_) showVisual(visual, node);
    });
  });
}

// Joins the three PNGs into one captioned picture and draws the change marks over it. The geometry
// counts y from the bottom while QPainter counts from the top, so every y is turned over: at
// height 800, a mark at y 100 and 50 high starts at 800 - 100 - 50 = 650.
void VXMCompareDocumentsWindow::showVisual(const VXMDocCompareVisual& v, const Node& node) {
  if (v.failureReason) {
    header_->setText(header_->text() + qs("   \u2014   " + *v.failureReason));
    return;
  }
  const VXMDocComparePage* page = pageOf(node);
  VXMComparePairGeometry g;
  QImage picture;
  QImage sides[3];
  const std::optional<std::string>* pngs[3] = {&v.pngOld, &v.pngNew, &v.pngDiff};
  bool decoded = true;
  for (int i = 0; i < 3; ++i) {
    if (*pngs[i]) sides[i] = QImage::fromData(QByteArray::fromStdString(**pngs[i]), "PNG");
    // One missing or undecodable side is enough to leave the picture null; the view is then empty,
    // but the status line is still updated.
    decoded = decoded && !sides[i].isNull();
  }
  if (decoded && page && vxmComparePairGeometry(v, &g)) {
    // Rounded up so that a fractional last row or column is not cut off: a width of 1800.4 gives
    // 1801 pixels.
    picture = QImage(int(std::ceil(g.width)), int(std::ceil(g.height)), QImage::Format_ARGB32_Premultiplied);
    // 72 / 0.0254 is 2834.6 dots per metre, rounded to 2835. Set before the painter is opened,
    // because caption sizes in points are turned into pixels by the image's resolution.
    picture.setDotsPerMeterX(2835);  // 72 per inch: a point is a pixel
    picture.setDotsPerMeterY(2835);
    picture.fill(Qt::white);
    const double H = g.height;
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    QFont caption = QApplication::font();
    caption.setBold(true);
    caption.setPointSizeF(g.captionSize);
    const char* captions[3] = {"OLD (this document)", "NEW (the other document)", "DIFF (red = different, \u00D73)"};
    for (int i = 0; i < 3; ++i) {
      const double x = g.columnX(i);
      // The top edge of all three images: with H 820 and rowH 800 they start at 20, which leaves
      // the strip above for captions.
      const QRectF box(x, H - g.rowH, sides[i].width(), sides[i].height());
      vxmDrawCaptionedSide(p, box, sides[i], caption, QPointF(x + 4, H - g.captionY), captions[i]);
    }
    for (const VXMDocCompareChangeRef& change : page->changes) {
      // Compares pointers, so only the selected change gets the orange, thicker mark. For a page
      // row the node's change is null and all marks stay green or red.
      const bool own = node.change == change;
      const QColor colour = own ? kCompareOrange : change->insertion ? kCompareGreen : kCompareRed;
      QColor fill = colour;
      fill.setAlphaF(own ? 0.28 : 0.16);
      p.setPen(QPen(colour, own ? 3 : 1.5));
      p.setBrush(fill);
      for (const VXMCompareRect& r : change->rectsInPage) p.drawRect(compareFlip(vxmComparePairMark(g, v, change->insertion, r), H));
    }
  }
  imageView_->setImage(picture);
  if (!picture.isNull()) {
    imageView_->magnifyToFit(QRectF(QPointF(0, 0), QSizeF(picture.size())));
    // A selected change with rectangles is shown at magnification 1, scrolled to its first
    // rectangle. Page rows, and changes without rectangles, keep the fitted view.
    if (node.change && !node.change->rectsInPage.empty()) {
      imageView_->setMagnification(1);
      imageView_->scrollRectToVisible(
          compareFlip(vxmComparePairZoom(g, v, node.change->insertion, node.change->rectsInPage.front()), g.height));
    }
  }
  status_->setText(qs(vxmComparePairStatus(v)));
}

void VXMCompareDocumentsWindow::fitToWindow() {
  if (imageView_->hasImage()) imageView_->magnifyToFit(QRectF(QPointF(0, 0), QSizeF(imageView_->image().size())));
}

// Starts the visual sweep, or stops it when one is running; a non-null visualJob_ is what marks it
// as running. Scores that were stored before a stop are kept.
void VXMCompareDocumentsWindow::compareVisually() {
  if (visualJob_) {
    visualJob_->cancel();
    visualJob_.reset();
    visualButton_->setText("Compare Pages Visually");
    status_->setText("Visual comparison stopped.");
    return;
  }
  if (!result_) return;
  struct Matched {
    int64_t position, oldPage, newPage;
  };
  // The sweep works on this copy of positions and page indexes, so its callback never reads
  // result_ away from the main thread.
  std::vector<Matched> matched;
  for (size_t i = 0; i < result_->pages.size(); ++i) {
    const VXMDocComparePage& p = result_->pages[i];
    if (p.oldPageIndex >= 0 && p.newPageIndex >= 0) matched.push_back({int64_t(i), p.oldPageIndex, p.newPageIndex});
  }
  if (matched.empty()) return beeper()();
  visualButton_->setText("Stop");
  progress_->setRange(0, int(matched.size()));
  progress_->setValue(0);
  std::shared_ptr<VXMCompareJob> job =
      vxmMakeCompareJob("com.quirnelpro.compare.visual", oldData_, newData_, newPassword_, scale_);
  visualJob_ = job;
  std::weak_ptr<bool> alive = alive_;
  std::weak_ptr<VXMCompareJob> weakJob = job;
  const VXMCompareJob* identity = job.get();
  job->run([this, alive, weakJob, identity, matched](VXMDocCompareRunner* runner, const std::string& error) {
    std::shared_ptr<VXMCompareJob> self = weakJob.lock();
    if (!self) return;
    // Called inside posted closures. alive is tested first because visualJob_ may only be read
    // while the window exists. The job comparison then drops reports from a sweep that was stopped
    // or replaced.
    auto current = [this, alive, identity] { return alive.lock() && visualJob_.get() == identity; };
    if (!runner) {
      platform::MainQueue::shared().post([this, current, error] {
        if (current()) finishVisual(error.empty() ? std::string("The comparison could not start.") : error);
      });
      return;
    }
    const int64_t total = int64_t(matched.size());
    // Counts from 1 so that k is also the number of finished pages: with 3 pages the bar shows 1,
    // 2, 3 while the list is read at 0, 1, 2.
    for (int64_t k = 1; k <= total; ++k) {
      if (self->isCancelled()) return;
      const Matched& m = matched[size_t(k - 1)];
      double mad = 0, frac = 0;
      const bool measured = runner->measureVisualForOldPage(m.oldPage, m.newPage, &mad, &frac);
      platform::MainQueue::shared().post([this, current, measured, position = m.position, mad, frac, k, total] {
        if (!current()) return;
        // A page that could not be measured stores no score but still moves the progress on.
        if (measured) visualScores_[position] = {mad, frac};
        progress_->setValue(int(k));
        status_->setText(qs("Comparing pages visually: " + std::to_string(k) + " of " + std::to_string(total) + "\u2026"));
      });
    }
    platform::MainQueue::shared().post([this, current] {
      if (!current()) return;
      // Set before finishVisual, whose updateSummary passes it on to the summary text.
      visualSweepDone_ = true;
      finishVisual(std::nullopt);
    });
  });
}

// Without a message the sweep ran to its end, and the rows and summary are rebuilt from the
// scores. With one it failed to start, so only the status changes. Both ways clear visualJob_, so
// the next click starts a new sweep.
void VXMCompareDocumentsWindow::finishVisual(const std::optional<std::string>& message) {
  visualJob_.reset();
  visualButton_->setText("Compare Pages Visually");
  if (message) {
    status_->setText(qs(*message));
    return;
  }
  status_->setText(qs(vxmCompareVisualDoneStatus(visualScores_)));
  rebuildRows();
  updateSummary();
}

void VXMCompareDocumentsWindow::closeEvent(QCloseEvent* event) {
  vxmSaveWindowFrame(this, kCompareAutosave);
  if (sweepJob_) sweepJob_->cancel();
  // Clearing visualJob_ also makes the sweep's pending closures fail their check, although the
  // window object lives on until Qt deletes it.
  for (auto* job : {&viewJob_, &visualJob_})
    if (*job) {
      (*job)->cancel();
      job->reset();
    }
  // Taken out now and not only in the destructor, because deletion follows later; a comparison
  // with the same key opened in between must get a new window, not this closing one.
  const auto it = compareRegistry().find(key_);
  if (it != compareRegistry().end() && it->second == this) compareRegistry().erase(it);
  QWidget::closeEvent(event);
}
