/*
 * Renders a document's pages through a comparison job, lists the measures per page and shows the
 * selected page as a picture of three sides. The sweep, the picture, the export and the report
 * each have a job of their own; job closures hand their results to the main thread through posts
 * that check the window's liveness token. rows_ is indexed by page and order_ maps table rows to
 * pages, so a change to either is followed by a model reset and then by restoreSelection.
 * sweepStarted sizes both before page results can be stored.
 */
#include "services/compare/ui/render_test_window.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <map>

#include "app/window/window_frame.h"
#include "platform/core/main_queue.h"
#include "services/compare/ui/compare_window.h"
#include "services/compare/ui/magnifying_view.h"

namespace {

constexpr const char* kRenderTestAutosave = "VXMRenderTestWindow";
constexpr const char* kRenderTestColumns[3] = {"page", "mad", "frac"};
constexpr const char* kRenderTestTitles[3] = {"Page", "MAD", "FRAC32"};
constexpr int kRenderTestWidths[3] = {46, 70, 82};
// The first click's direction per column: the page ascending, the measures descending.
constexpr bool kRenderTestFirstAscending[3] = {true, false, false};

const QColor kRenderTestRed(0xD0, 0x30, 0x30), kRenderTestOrange(0xE0, 0x80, 0x00);
const QColor kRenderTestSecondary(0x6E, 0x6E, 0x73), kRenderTestTertiary(0xA0, 0xA0, 0xA5);

// Plain pointers that own nothing: a window deletes itself on close and takes its entry out, both
// in closeEvent and in the destructor.
std::map<std::string, VXMRenderTestWindow*>& renderTestRegistry() {
  static std::map<std::string, VXMRenderTestWindow*> registry;
  return registry;
}

QString renderTestQs(const std::string& s) { return QString::fromStdString(s); }

QLabel* renderTestLabel(const QString& text, QWidget* parent, const QFont& font) {
  auto* label = new QLabel(text, parent);
  label->setFont(font);
  // Plain text keeps markup characters in names and error messages from being read as rich text.
  label->setTextFormat(Qt::PlainText);
  label->setMinimumWidth(1);
  // With the Ignored policy and a minimum width of 1, a long message is cut off instead of
  // widening the window.
  label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, kRenderTestSecondary);
  label->setPalette(p);
  return label;
}

void renderTestSetColour(QLabel* label, const QColor& colour) {
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, colour);
  label->setPalette(p);
}

QFont renderTestDigits(double size) {
  QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  f.setPointSizeF(size);
  f.setWeight(QFont::Normal);
  return f;
}

// Writes bytes to path in one step (a temporary file renamed over the old one).
bool renderTestWriteAtomically(const QString& path, const std::optional<std::string>& bytes) {
  // A picture that was not produced counts as a failed write and leaves the file at that path
  // untouched.
  if (!bytes) return false;
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  if (file.write(bytes->data(), qint64(bytes->size())) != qint64(bytes->size())) {
    // After a short write the temporary file is dropped, so a file already at the path keeps its
    // old content.
    file.cancelWriting();
    return false;
  }
  return file.commit();
}

// Runs f on the main thread while the window (its liveness token) lives.
template <class F>
void renderTestPost(const std::weak_ptr<bool>& alive, F f) {
  // The token is tested inside the posted function, on the main thread where the window is also
  // destroyed. The window therefore cannot vanish between the test and f. Testing before the post
  // would leave that gap open.
  platform::MainQueue::shared().post([alive, f = std::move(f)]() mutable {
    if (alive.lock()) f();
  });
}

}  // namespace

// The table's rows: the window's order over its rows.
class VXMRenderTestTableModel : public QAbstractTableModel {
 public:
  explicit VXMRenderTestTableModel(VXMRenderTestWindow* window) : QAbstractTableModel(window), w_(window) {}

  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(w_->order_.size()); }
  int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 3; }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal || section < 0 || section > 2) return {};
    if (role == Qt::DisplayRole) return QString(kRenderTestTitles[section]);
    return {};
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || index.column() > 2 || index.row() < 0 || size_t(index.row()) >= w_->order_.size())
      return {};
    // Two steps lead from a table row to its data: with order_ {2, 0, 1}, table row 0 shows page
    // index 2 and reads rows_[2]. Both steps are range-checked.
    const int64_t page = w_->order_[size_t(index.row())];
    if (page < 0 || size_t(page) >= w_->rows_.size()) return {};
    const VXMRenderTestRow& row = w_->rows_[size_t(page)];
    switch (role) {
      case Qt::DisplayRole:
        return renderTestQs(vxmRenderTestCell(row, kRenderTestColumns[index.column()]).first);
      case Qt::ForegroundRole: {
        // The cell's second value picks the colour: 1 orange, 2 red, 3 pale grey, and any other
        // value the palette's text colour.
        const int colour = vxmRenderTestCell(row, kRenderTestColumns[index.column()]).second;
        if (colour == 1) return kRenderTestOrange;
        if (colour == 2) return kRenderTestRed;
        if (colour == 3) return kRenderTestTertiary;
        return QApplication::palette().color(QPalette::Text);
      }
      case Qt::FontRole:
        return renderTestDigits(11);
      case Qt::TextAlignmentRole:
        return int(Qt::AlignRight | Qt::AlignVCenter);
      case Qt::ToolTipRole:
        return row.failure ? QVariant(renderTestQs(*row.failure)) : QVariant();
      default:
        return {};
    }
  }
  void reload() {
    // The window has already changed its vectors when this runs, so the reset only tells the view
    // to read everything again. It also drops the selection, which is why callers follow it with
    // restoreSelection.
    beginResetModel();
    endResetModel();
  }

 private:
  VXMRenderTestWindow* w_;
};

std::function<std::optional<std::string>(QWidget*)>& VXMRenderTestWindow::exportFolderChooser() {
  static std::function<std::optional<std::string>(QWidget*)> chooser = [](QWidget* parent) -> std::optional<std::string> {
    QFileDialog panel(parent, QObject::tr("Choose a folder for the OURS / POPPLER / DIFF pages."));
    // Qt wants this option set before the dialog's other properties, so it comes first.
    panel.setOption(QFileDialog::DontUseNativeDialog, true);
    panel.setFileMode(QFileDialog::Directory);
    panel.setOption(QFileDialog::ShowDirsOnly, true);
    panel.setLabelText(QFileDialog::Accept, QObject::tr("Export"));
    panel.setWindowModality(Qt::WindowModal);
    if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty()) return std::nullopt;
    return panel.selectedFiles().first().toStdString();
  };
  return chooser;
}

std::function<VXMTicketSettings()>& VXMRenderTestWindow::ticketSettings() {
  // The default yields plain settings; installation replaces the function with one that reads the
  // feedback values.
  static std::function<VXMTicketSettings()> settings = [] { return VXMTicketSettings(); };
  return settings;
}

// Page indexes start at 0 and file names at 1: page 0 with kind "ours" gives "p1_ours.png".
std::string vxmRenderTestExportName(int64_t page, const std::string& kind) {
  return "p" + std::to_string(page + 1) + "_" + kind + ".png";
}

QImage vxmRenderTestTriplet(const VXMRenderTestPage& page) {
  // A triplet is all or nothing: a missing picture, a size that is not positive or a PNG that
  // cannot be decoded returns a null image, which showPage reports as a failure.
  if (!page.oursPNG || !page.referencePNG || !page.diffPNG || page.pixelWidth <= 0 || page.pixelHeight <= 0)
    return {};
  QImage sides[3];
  const std::string* pngs[3] = {&*page.oursPNG, &*page.referencePNG, &*page.diffPNG};
  for (int i = 0; i < 3; ++i) {
    sides[i] = QImage::fromData(QByteArray::fromStdString(*pngs[i]), "PNG");
    if (sides[i].isNull()) return {};
  }
  const double w = double(page.pixelWidth), h = double(page.pixelHeight);
  const VXMTripletGeometry g = vxmTripletGeometry(w, h);
  QImage picture(int(std::ceil(g.width)), int(std::ceil(g.height)), QImage::Format_ARGB32_Premultiplied);
  if (picture.isNull()) return {};
  // The resolution must be set before the painter and the font are used, because Qt turns point
  // sizes into pixels with it. At 72 per inch, labelSize in points is the same number of pixels.
  picture.setDotsPerMeterX(2835);  // 72 per inch: a point is a pixel
  picture.setDotsPerMeterY(2835);
  picture.fill(Qt::white);
  // The pictures stand on the bottom edge (y upwards), the labels above them.
  const double H = g.height;
  QPainter p(&picture);
  QFont label = QApplication::font();
  label.setBold(true);
  label.setPointSizeF(g.labelSize);
  const char* labels[3] = {kVXMOursLabel, kVXMReferenceLabel, kVXMDiffLabel};
  for (int i = 0; i < 3; ++i) {
    // Each side starts one page width and one gap after the last: with w = 600 and a gap of 20, x
    // is 0, 620 and 1240. H - h puts the lower edge of each on the picture's bottom.
    const double x = (w + g.gap) * i;
    vxmDrawCaptionedSide(p, QRectF(x, H - h, w, h), sides[i], label, QPointF(x + 4, H - g.labelY), labels[i]);
  }
  p.end();
  return picture;
}

VXMRenderTestWindow* VXMRenderTestWindow::forKey(const std::string& key) {
  const auto it = renderTestRegistry().find(key);
  return it == renderTestRegistry().end() ? nullptr : it->second;
}

VXMRenderTestWindow* VXMRenderTestWindow::open(const std::string& pdfData, const std::string& name,
                                               const std::string& key, const std::optional<std::string>& documentPath,
                                               double scale) {
  auto* w = new VXMRenderTestWindow(pdfData, name, key, documentPath, scale);
  // A second window with the same key takes over the entry. The older one compares the entry with
  // itself before erasing, so its closing does not remove the newer one.
  renderTestRegistry()[key] = w;
  w->show();
  w->raise();
  w->activateWindow();
  w->runSweep();
  return w;
}

VXMRenderTestWindow::VXMRenderTestWindow(std::string pdfData, std::string name, std::string key,
                                         std::optional<std::string> path, double scale)
    : QWidget(nullptr, Qt::Window | Qt::WindowStaysOnTopHint),
      pdfData_(std::move(pdfData)),
      name_(std::move(name)),
      key_(std::move(key)),
      path_(std::move(path)),
      scale_(scale) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(renderTestQs("Rendering Test \u2014 " + name_));
  // The default size comes first so that a restored frame can override it.
  resize(1240, 800);
  vxmRestoreWindowFrame(this, kRenderTestAutosave);
  // The sweep and the picture use separate jobs, so a request for one page does not go into the
  // job that is walking through the whole document.
  sweepJob_ = vxmMakeRenderTestJob("com.quirnelpro.rendertest.sweep", pdfData_, scale_);
  viewJob_ = vxmMakeRenderTestJob("com.quirnelpro.rendertest.view", pdfData_, scale_);
  buildLayout();
}

VXMRenderTestWindow::~VXMRenderTestWindow() {
  // The token goes first, so posts still waiting in the main queue find it expired and do nothing.
  // The jobs are cancelled here as well, for a window that is destroyed without a close event.
  alive_.reset();
  for (auto* job : {&sweepJob_, &viewJob_, &exportJob_, &reportJob_})
    if (*job) (*job)->cancel();
  const auto it = renderTestRegistry().find(key_);
  if (it != renderTestRegistry().end() && it->second == this) renderTestRegistry().erase(it);
}

void VXMRenderTestWindow::buildLayout() {
  QFont small = font();
  small.setPointSizeF(11);
  model_ = new VXMRenderTestTableModel(this);
  table_ = new QTableView(this);
  table_->setModel(model_);
  table_->setAlternatingRowColors(true);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setShowGrid(false);
  table_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  table_->verticalHeader()->hide();
  table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  table_->verticalHeader()->setDefaultSectionSize(20);
  QHeaderView* header = table_->horizontalHeader();
  header->setSectionsClickable(true);
  header->setSortIndicatorShown(true);
  // Section -1 shows no arrow until a column is clicked.
  header->setSortIndicator(-1, Qt::AscendingOrder);
  for (int c = 0; c < 3; ++c) table_->setColumnWidth(c, kRenderTestWidths[c]);
  table_->setFixedWidth(220);

  progress_ = new QProgressBar(this);
  progress_->setRange(0, 1);
  progress_->setValue(0);
  progress_->setTextVisible(false);
  progress_->setFixedWidth(220);
  status_ = renderTestLabel("Opening the document\u2026", this, small);
  status_->setFixedWidth(220);
  header_ = renderTestLabel(renderTestQs(std::string(kVXMOursLabel) + "  |  " + kVXMReferenceLabel + "  |  " +
                                         kVXMDiffLabel),
                            this, renderTestDigits(12));
  imageView_ = new VXMMagnifyingView(this);
  exportButton_ = new QPushButton("Export PNGs\u2026", this);
  exportButton_->setEnabled(false);
  reportButton_ = new QPushButton("Report Issue\u2026", this);
  reportButton_->setEnabled(false);
  reportButton_->setToolTip(renderTestQs(vxmRenderTestReportTooltip(0, false)));
  reportStatus_ = renderTestLabel("", this, small);
  fitButton_ = new QPushButton("Fit", this);

  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(12, 12, 12, 12);
  grid->setHorizontalSpacing(12);
  grid->setVerticalSpacing(8);
  auto* left = new QVBoxLayout();
  left->setSpacing(0);
  left->addWidget(table_, 1);
  left->addSpacing(8);
  left->addWidget(progress_);
  left->addSpacing(6);
  left->addWidget(status_);
  auto* right = new QVBoxLayout();
  right->setSpacing(8);
  right->addWidget(header_);
  right->addWidget(imageView_, 1);
  grid->addLayout(left, 0, 0);
  grid->addLayout(right, 0, 1);
  auto* buttons = new QHBoxLayout();
  buttons->setSpacing(8);
  buttons->addWidget(exportButton_);
  buttons->addWidget(reportButton_);
  buttons->addWidget(fitButton_);
  buttons->addSpacing(4);
  buttons->addWidget(reportStatus_, 1);
  grid->addLayout(buttons, 1, 0, 1, 2);
  grid->setRowStretch(0, 1);
  grid->setColumnStretch(1, 1);

  connect(header, &QHeaderView::sectionClicked, this, [this](int column) { sortByColumn(column); });
  // setModel gives the table its selection model, so this connection has to come after that call.
  connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { selectionChanged(); });
  connect(exportButton_, &QPushButton::clicked, this, [this] { exportPNGs(); });
  connect(reportButton_, &QPushButton::clicked, this, [this] { reportIssue(); });
  connect(fitButton_, &QPushButton::clicked, this, [this] { fitToWindow(); });
}

void VXMRenderTestWindow::reload() { model_->reload(); }

void VXMRenderTestWindow::runSweep() {
  std::weak_ptr<bool> alive = alive_;
  // The closure holds the job weakly, since the job may hold the closure and a strong pointer
  // would tie the two together in a cycle.
  std::weak_ptr<VXMRenderTestJob> weakJob = sweepJob_;
  // On the job's queue: the window is touched in the posts alone.
  sweepJob_->run([this, alive, weakJob](VXMRenderTestRunner* runner, const std::string& error) {
    std::shared_ptr<VXMRenderTestJob> job = weakJob.lock();
    auto post = [&alive](auto f) { renderTestPost(alive, std::move(f)); };
    // A document that did not open and a job that is already gone both end here; sweepFailed
    // supplies a text when the error is empty.
    if (!runner || !job) return post([this, error] { sweepFailed(error); });
    const int64_t n = runner->pageCount();
    post([this, n] { sweepStarted(n); });
    for (int64_t i = 0; i < n; ++i) {
      // Cancelling takes effect between pages: the page in progress is finished first. A cancelled
      // sweep returns without posting sweepFinished, so swept_ is not set by it.
      if (job->isCancelled()) return;
      VXMRenderTestPage page = runner->comparePageAtIndex(i, false);
      post([this, page = std::move(page)] { pageResult(page); });
    }
    post([this] { sweepFinished(); });
  });
}

void VXMRenderTestWindow::sweepFailed(const std::string& error) {
  const QString message = renderTestQs(error.empty() ? std::string("The document could not be opened.") : error);
  status_->setText(message);
  progress_->setValue(0);
  vxmCompareWarningAlert(this, "Rendering Test could not start", message);
}

void VXMRenderTestWindow::sweepStarted(int64_t n) {
  // Each row starts unmeasured and in page order, which makes the table complete from the start
  // while the results arrive one by one.
  rows_.assign(size_t(n), VXMRenderTestRow());
  for (int64_t i = 0; i < n; ++i) rows_[size_t(i)].pageIndex = i;
  order_.resize(size_t(n));
  for (int64_t i = 0; i < n; ++i) order_[size_t(i)] = i;
  // A range of 0 to 0 would turn the bar into a busy indicator, so an empty document gets 0 to 1.
  progress_->setRange(0, int(std::max<int64_t>(n, 1)));
  progress_->setValue(0);
  status_->setText(renderTestQs(vxmRenderTestProgress(0, n)));
  reload();
  exportButton_->setEnabled(true);
}

void VXMRenderTestWindow::pageResult(const VXMRenderTestPage& page) {
  if (page.pageIndex < 0 || size_t(page.pageIndex) >= rows_.size()) return;
  VXMRenderTestRow& row = rows_[size_t(page.pageIndex)];
  // A failed page stores only its reason and leaves the measures as they were.
  if (page.failureReason) {
    row.failure = page.failureReason;
  } else {
    row.mad = page.mad;
    row.frac32 = page.frac32;
  }
  // Counting the rows afresh, instead of adding one, keeps the total right if a page is reported
  // twice.
  const int64_t done = std::count_if(rows_.begin(), rows_.end(), [](const VXMRenderTestRow& r) { return r.measured(); });
  progress_->setValue(int(done));
  status_->setText(renderTestQs(vxmRenderTestProgress(done, int64_t(rows_.size()))));
  // A new measure can move its row, so the order is rebuilt first, then the view is reset, and
  // only then can the selected page be found at its new row.
  applySortOrder();
  reload();
  restoreSelection();
  updateReportButton();
  // Until a page is selected, the first result to arrive chooses it; later results leave the
  // choice alone.
  if (!selectedPage_) showPage(page.pageIndex);
}

void VXMRenderTestWindow::sweepFinished() {
  swept_ = true;
  status_->setText(renderTestQs(vxmRenderTestSwept(rows_, scale_)));
  progress_->setValue(progress_->maximum());
  updateReportButton();
}

void VXMRenderTestWindow::sortByColumn(int column) {
  if (column < 0 || column > 2) return;
  // Clicking the sorted column again flips its direction, while another column starts with its
  // own. Clicking MAD twice and then Page gives descending, ascending, ascending.
  sortAscending_ = column == sortColumn_ ? !sortAscending_ : kRenderTestFirstAscending[column];
  sortColumn_ = column;
  table_->horizontalHeader()->setSortIndicator(column, sortAscending_ ? Qt::AscendingOrder : Qt::DescendingOrder);
  applySortOrder();
  reload();
  restoreSelection();
}

void VXMRenderTestWindow::applySortOrder() {
  // A negative column means that nothing has been clicked, and the rows stay in page order.
  if (sortColumn_ < 0) {
    order_.resize(rows_.size());
    for (size_t i = 0; i < order_.size(); ++i) order_[i] = int64_t(i);
    return;
  }
  order_ = vxmRenderTestOrder(rows_, kRenderTestColumns[sortColumn_], sortAscending_);
}

// Finds the selected page in the current order and selects its row again. The selection is
// remembered as a page and not as a row, because rows move with sorting.
void VXMRenderTestWindow::restoreSelection() {
  if (!selectedPage_) return;
  const auto it = std::find(order_.begin(), order_.end(), *selectedPage_);
  if (it == order_.end()) return;
  const int row = int(it - order_.begin());
  const QModelIndexList selected = table_->selectionModel()->selectedRows();
  // Leaving early when the row is already selected avoids needless signals while the user clicks
  // through the table.
  if (selected.size() == 1 && selected.first().row() == row) return;
  table_->selectionModel()->select(model_->index(row, 0),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  // The current index is what the arrow keys move from, so it must follow; NoUpdate keeps this
  // call from changing the selection just made.
  table_->selectionModel()->setCurrentIndex(model_->index(row, 0), QItemSelectionModel::NoUpdate);
}

void VXMRenderTestWindow::selectionChanged() {
  const QModelIndexList selected = table_->selectionModel()->selectedRows();
  // An emptied selection keeps the picture and the remembered page.
  if (selected.isEmpty()) return;
  const int row = selected.first().row();
  if (row < 0 || size_t(row) >= order_.size()) return;
  const int64_t page = order_[size_t(row)];
  // Only a different page is shown. restoreSelection also raises this signal, and the comparison
  // stops the two from calling each other in a loop.
  if (!selectedPage_ || page != *selectedPage_) showPage(page);
}

void VXMRenderTestWindow::updateHeader(int64_t page, const std::optional<std::string>& message) {
  // The bounds check also covers the time before the sweep has created the rows.
  if (page < 0 || size_t(page) >= rows_.size()) return;
  header_->setText(renderTestQs(vxmRenderTestHeader(page, rows_[size_t(page)], message)));
}

void VXMRenderTestWindow::display(const QImage& image) {
  imageView_->setImage(image);
  if (!image.isNull()) imageView_->magnifyToFit(QRectF(QPointF(0, 0), QSizeF(image.size())));
}

void VXMRenderTestWindow::showPage(int64_t p) {
  // The page is stored before the row is selected, so the signal from restoreSelection finds the
  // same page and does not enter showPage again.
  selectedPage_ = p;
  restoreSelection();
  updateHeader(p, std::nullopt);
  if (const QImage* cached = cache_.find(p)) return display(*cached);
  imageView_->setImage(QImage());
  // Each request for a render takes a new number. A finished picture is used only if its number is
  // still the latest: with requests 4 and 5 pending, the result of 4 is dropped.
  const int64_t generation = ++viewGeneration_;
  std::weak_ptr<bool> alive = alive_;
  viewJob_->run([this, alive, generation, p](VXMRenderTestRunner* runner, const std::string& error) {
    if (!runner) {
      platform::MainQueue::shared().post([this, alive, p, error] {
        if (alive.lock()) updateHeader(p, error.empty() ? std::string("not rendered") : error);
      });
      return;
    }
    const VXMRenderTestPage page = runner->comparePageAtIndex(p, true);
    // Decoding and composing the picture happen in the job's closure, and only the finished image
    // is posted to the window.
    QImage image = vxmRenderTestTriplet(page);
    std::string reason = page.failureReason.value_or("not rendered");
    platform::MainQueue::shared().post([this, alive, generation, p, image = std::move(image), reason] {
      if (!alive.lock() || generation != viewGeneration_) return;
      // A failed picture is not cached, so selecting the page again later makes another attempt.
      if (image.isNull()) return updateHeader(p, reason);
      cache_.insert(p, image);
      display(image);
    });
  });
}

void VXMRenderTestWindow::fitToWindow() {
  if (imageView_->hasImage()) imageView_->magnifyToFit(QRectF(QPointF(0, 0), QSizeF(imageView_->image().size())));
}

void VXMRenderTestWindow::exportPNGs() {
  if (rows_.empty()) return;
  const std::optional<std::string> folder = exportFolderChooser()(this);
  // A cancelled dialog and an empty path both end the export before anything is changed.
  if (!folder || folder->empty()) return;
  exportInto(*folder);
}

void VXMRenderTestWindow::exportInto(const std::string& folder) {
  const int64_t total = int64_t(rows_.size());
  exportButton_->setEnabled(false);
  status_->setText("Exporting\u2026");
  progress_->setValue(0);
  if (exportJob_) exportJob_->cancel();
  // The export has its own job and renders every page again with its pictures, because the sweep
  // asks for the measures without them.
  exportJob_ = vxmMakeRenderTestJob("com.quirnelpro.rendertest.export", pdfData_, scale_);
  const QDir dir(renderTestQs(folder));
  std::weak_ptr<bool> alive = alive_;
  std::weak_ptr<VXMRenderTestJob> weakJob = exportJob_;
  exportJob_->run([this, alive, weakJob, dir, total](VXMRenderTestRunner* runner, const std::string& error) {
    std::shared_ptr<VXMRenderTestJob> job = weakJob.lock();
    auto post = [&alive](auto f) { renderTestPost(alive, std::move(f)); };
    if (!runner || !job) {
      return post([this, error] {
        exportButton_->setEnabled(true);
        status_->setText(renderTestQs(error.empty() ? std::string("Export failed.") : error));
      });
    }
    // The row count caps the loop, so the number of pages written cannot exceed the total shown in
    // the status.
    const int64_t n = std::min(runner->pageCount(), total);
    int64_t written = 0, incomplete = 0;
    for (int64_t i = 0; i < n; ++i) {
      if (job->isCancelled()) break;
      const VXMRenderTestPage page = runner->comparePageAtIndex(i, true);
      bool complete = true;
      const std::pair<const char*, const std::optional<std::string>*> files[3] = {
          {"ours", &page.oursPNG}, {"poppler", &page.referencePNG}, {"diff", &page.diffPNG}};
      // The write stands to the left of the && so that it runs even after an earlier file failed;
      // the other way round, one missing picture would skip the remaining files of that page.
      for (const auto& [kind, png] : files)
        complete = renderTestWriteAtomically(dir.filePath(renderTestQs(vxmRenderTestExportName(i, kind))), *png) &&
                   complete;
      // Counts pages and not files: of three pages, one without its reference picture gives
      // "Exported 2 page triplets, 1 incomplete.", although its other two files may have been
      // written.
      ++(complete ? written : incomplete);
      post([this, i, total] {
        progress_->setValue(int(i + 1));
        status_->setText(renderTestQs("Exporting " + std::to_string(i + 1) + " of " + std::to_string(total) + "\u2026"));
      });
    }
    // A cancelled loop also arrives here and reports what was finished up to then, provided the
    // window still lives.
    post([this, written, incomplete] {
      exportButton_->setEnabled(true);
      std::string text = "Exported " + std::to_string(written) + " page triplets";
      text += incomplete >= 1 ? ", " + std::to_string(incomplete) + " incomplete." : std::string(".");
      status_->setText(renderTestQs(text));
    });
  });
}

void VXMRenderTestWindow::reportIssue() {
  // One report at a time: reporting_ stays set until reportFinished clears it, and
  // updateReportButton disables the button in the meantime.
  if (reporting_) return;
  const std::vector<VXMRenderTestRow> flagged = VXMRenderTestTicket::flaggedRows(rows_);
  if (flagged.empty()) return VXMCompareDocumentsWindow::beeper()();
  reporting_ = true;
  updateReportButton();
  renderTestSetColour(reportStatus_, kRenderTestSecondary);
  reportStatus_->setText("Sending\u2026");
  std::weak_ptr<bool> alive = alive_;
  // The settings function is called at each report, so feedback values changed since the window
  // opened are used. The answer may come after the window is gone, hence the token check before
  // reportFinished.
  reportJob_ = VXMRenderTestTicket::fileTicket(
      pdfData_, name_, path_, rows_, false, scale_,
      [this, alive](const std::optional<std::string>& reference, const std::optional<std::string>& error) {
        if (alive.lock()) reportFinished(reference, error);
      },
      ticketSettings()());
}

void VXMRenderTestWindow::reportFinished(const std::optional<std::string>& reference,
                                         const std::optional<std::string>& error) {
  // The flag has to be cleared before updateReportButton, which reads it for both the enabled
  // state and the tooltip.
  reporting_ = false;
  reportJob_.reset();
  updateReportButton();
  // An error wins over a reference if both are given.
  if (error) {
    renderTestSetColour(reportStatus_, kRenderTestRed);
    reportStatus_->setText(renderTestQs("Report failed \u2014 " + *error));
    return;
  }
  renderTestSetColour(reportStatus_, kRenderTestSecondary);
  reportStatus_->setText(renderTestQs(reference ? "Reported " + *reference : std::string("Reported.")));
}

void VXMRenderTestWindow::updateReportButton() {
  const int64_t n = int64_t(VXMRenderTestTicket::flaggedRows(rows_).size());
  // The button needs at least one flagged page, so it becomes available during the sweep as soon
  // as such a page arrives.
  reportButton_->setEnabled(!reporting_ && n > 0);
  reportButton_->setToolTip(renderTestQs(vxmRenderTestReportTooltip(n, reporting_)));
}

void VXMRenderTestWindow::closeEvent(QCloseEvent* event) {
  // The frame is saved first, while the window still has its place on the screen.
  vxmSaveWindowFrame(this, kRenderTestAutosave);
  for (auto* job : {&sweepJob_, &viewJob_, &exportJob_, &reportJob_})
    if (*job) (*job)->cancel();
  cache_.clear();
  // Deletion on close happens later from the event loop, so the entry is removed now; otherwise
  // forKey could return a window that is already closed.
  const auto it = renderTestRegistry().find(key_);
  if (it != renderTestRegistry().end() && it->second == this) renderTestRegistry().erase(it);
  QWidget::closeEvent(event);
}
