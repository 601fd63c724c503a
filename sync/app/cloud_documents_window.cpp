/*
 * Shows the cloud documents as a scrolling list that creates row widgets just for the documents
 * near the visible range. A change signal from the sync object leads through scheduleReload() and
 * reload() to the rows view, which keeps unchanged rows, discards the others and lays out again. A
 * row is a snapshot: it takes its facts once when built and is replaced, not updated, when they
 * differ. Clicks go back to the shared sync object, whose signals then bring the next redraw. The
 * window creates its widgets on the first show(), so its methods must cope with being called
 * before that.
 */
#include "sync/app/cloud_documents_window.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <map>
#include <set>

#include "app/icons/icon_lookup.h"
#include "app/menus/responder.h"
#include "app/settings/settings_window.h"
#include "app/window/window_frame.h"
#include "platform/qt/user_defaults.h"
#include "sync/app/quendrix_sync.h"

namespace {

const QColor kCloudWindowRed(255, 59, 48);

cloud::Date cloudWindowNow() {
  using namespace std::chrono;
  return cloud::Date{duration<double>(system_clock::now().time_since_epoch()).count()};
}

QLabel* cloudWindowCaption(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  QFont f = label->font();
  // Scales the font the label already has, so a 10 point font becomes 8.5.
  f.setPointSizeF(f.pointSizeF() * 0.85);
  label->setFont(f);
  return label;
}

void cloudWindowSmall(QWidget* w) {
  QFont f = w->font();
  f.setPointSizeF(f.pointSizeF() * 0.85);
  w->setFont(f);
}

// The row's main button: the whole label is one clickable rectangle carrying the context menu.
class VXMCloudRowButton : public QPushButton {
 public:
  using QPushButton::QPushButton;
  // Builds a fresh menu for each request, as a child of the widget passed in. While it is empty
  // the button has no context menu.
  std::function<QMenu*(QWidget*)> menuMaker;

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override {
    if (!menuMaker) return;
    // The menu belongs to the window: a redraw replaces the rows (each download
    // step does) and must not take an open menu with it.
    QMenu* menu = menuMaker(window());
    // popup() returns at once, so the menu must outlive this call. Its parent, the window, lives
    // on as well, so without this attribute closed menus would pile up there.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
  }
};

}  // namespace

// Hands the path to a replaceable hook; with an empty hook nothing happens.
void revealInFinder(const std::filesystem::path& file) {
  if (VXMQuendrixSync::folderRevealer()) VXMQuendrixSync::folderRevealer()(file);
}

// ---- a row ----------------------------------------------------------------------------------------

VXMCloudDocumentRow::VXMCloudDocumentRow(const vsync::QuendrixDocument& doc, VXMCloudOpenHandler onOpen, int side,
                                         QWidget* parent)
    : QWidget(parent), doc_(doc), onOpen_(std::move(onOpen)) {
  VXMQuendrixSync& sync = VXMQuendrixSync::shared();
  // Taken once: the row does not follow later changes. VXMCloudRowsView::setDocuments() compares
  // these facts with new ones to decide whether the row may stay.
  facts_ = VXMCloudRowFacts::of(sync, doc_, cloudWindowNow());
  setObjectName(QString::fromStdString(doc_.id.uuidString()));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  auto* mainLine = new QHBoxLayout;
  mainLine->setSpacing(6);

  auto* button = new VXMCloudRowButton(this);
  main_ = button;
  main_->setObjectName(QStringLiteral("open"));
  main_->setFlat(true);
  main_->setToolTip(QString::fromStdString(facts_.tooltip));
  main_->setAccessibleName(QString::fromStdString(doc_.name));
  // Capturing this is fine here because the button is a child of the row and goes with it.
  button->menuMaker = [this](QWidget* parent) { return makeMenu(parent); };
  auto* label = new QHBoxLayout(main_);
  label->setContentsMargins(4, 2, 4, 2);
  label->setSpacing(7);
  tile_ = new VXMCloudThumbnailTile(doc_, side, main_);
  // The tile, the labels and the status icon lie on top of the button. Each lets mouse events
  // through, or a click on it would not reach the button.
  tile_->setAttribute(Qt::WA_TransparentForMouseEvents);
  label->addWidget(tile_);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(0);
  auto* name = new QLabel(main_);
  name->setObjectName(QStringLiteral("name"));
  // Eliding in the middle keeps the start and the extension of a long name. The accessible name
  // above still holds all of it.
  name->setText(name->fontMetrics().elidedText(QString::fromStdString(doc_.name), Qt::ElideMiddle, 300));
  QLabel* detail = cloudWindowCaption(QString::fromStdString(facts_.detailLine), main_);
  detail->setObjectName(QStringLiteral("detail"));
  detail->setForegroundRole(QPalette::PlaceholderText);
  for (QLabel* l : {name, detail}) {
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    l->setMinimumWidth(40);
    // Ignored drops the text's own width from the layout, so a long detail line cannot widen the
    // row; the minimum of 40 keeps some of it visible.
    l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(l);
  }
  label->addLayout(texts, 1);
  QWidget* icon = nullptr;
  if (facts_.indicator == VXMCloudRowFacts::Indicator::symbol) {
    auto* symbol = new QLabel(main_);
    const QColor colour = facts_.symbolIsRed ? kCloudWindowRed : palette().color(QPalette::PlaceholderText);
    symbol->setPixmap(vxm::icons::icon(facts_.symbol, colour).pixmap(16, 16));
    // Keeps the symbol's name readable on the label, as a pixmap does not tell what it was drawn
    // from.
    symbol->setProperty("symbol", QString::fromStdString(facts_.symbol));
    icon = symbol;
  } else {
    auto* progress = new QProgressBar(main_);
    progress->setTextVisible(false);
    progress->setFixedSize(40, 8);
    if (facts_.indicator == VXMCloudRowFacts::Indicator::determinate) {
      progress->setRange(0, 1000);
      // The determinate indicator requires downloadFraction to be set, as it is dereferenced
      // without a test. A fraction of 0.25 becomes 250 of 1000.
      progress->setValue(int(*facts_.downloadFraction * 1000));
    } else {
      // An empty range makes Qt draw a busy bar without a percentage.
      progress->setRange(0, 0);
    }
    icon = progress;
  }
  icon->setObjectName(QStringLiteral("status"));
  icon->setAttribute(Qt::WA_TransparentForMouseEvents);
  label->addWidget(icon);
  main_->setMinimumHeight(side + 6);
  main_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // Asks the sync object at the time of the click instead of facts_.downloading, which dates from
  // the row's creation.
  connect(main_, &QPushButton::clicked, this, [this] {
    // While the download runs, the document opens when it arrives.
    if (VXMQuendrixSync::shared().isDownloading(doc_)) return;
    if (onOpen_) onOpen_(doc_);
  });
  mainLine->addWidget(main_, 1);

  if (facts_.downloading) {
    cancel_ = new QPushButton(tr("Cancel"), this);
    cloudWindowSmall(cancel_);
    cancel_->setToolTip(tr("Stop the download: the document stays in the Cloud."));
    // The slot holds a copy of the id and nothing of the row, since cancelling can bring a redraw
    // that replaces the row.
    connect(cancel_, &QPushButton::clicked, this,
            [id = doc_.id] { VXMQuendrixSync::shared().cancelDownload(id); });
    mainLine->addWidget(cancel_);
  }
  column->addLayout(mainLine);

  if (facts_.errorText) {
    auto* errorLine = new QHBoxLayout;
    // Lines the error up with the texts above: 4 for the label's left margin, the tile's side, and
    // 7 for the spacing. A side of 44 gives 55.
    errorLine->setContentsMargins(side + 11, 0, 0, 0);
    errorLine->setSpacing(4);
    error_ = cloudWindowCaption(QString::fromStdString(*facts_.errorText), this);
    error_->setObjectName(QStringLiteral("error"));
    error_->setWordWrap(true);
    QPalette red = error_->palette();
    red.setColor(QPalette::WindowText, kCloudWindowRed);
    error_->setPalette(red);
    errorLine->addWidget(error_, 1, Qt::AlignTop);
    tryAgain_ = new QPushButton(tr("Try Again"), this);
    cloudWindowSmall(tryAgain_);
    connect(tryAgain_, &QPushButton::clicked, this, [doc = doc_] { VXMQuendrixSync::shared().retry(doc); });
    errorLine->addWidget(tryAgain_, 0, Qt::AlignTop);
    dismiss_ = new QToolButton(this);
    dismiss_->setAutoRaise(true);
    dismiss_->setIcon(vxm::icons::icon("xmark.circle.fill"));
    dismiss_->setIconSize(QSize(12, 12));
    dismiss_->setToolTip(tr("Dismiss"));
    dismiss_->setAccessibleName(tr("Dismiss"));
    connect(dismiss_, &QToolButton::clicked, this, [id = doc_.id] { VXMQuendrixSync::shared().dismissError(id); });
    errorLine->addWidget(dismiss_, 0, Qt::AlignTop);
    column->addLayout(errorLine);
  }
}

// Turns the menu items of the facts into actions. An item with an empty title becomes a separator,
// whatever its action says.
QMenu* VXMCloudDocumentRow::makeMenu(QWidget* parent) {
  auto* menu = new QMenu(parent);
  using Action = VXMCloudRowFacts::MenuItem::Action;
  for (const VXMCloudRowFacts::MenuItem& item : facts_.menu) {
    if (item.title.empty()) {
      menu->addSeparator();
      continue;
    }
    QAction* a = menu->addAction(QString::fromStdString(item.title));
    // The slots work on copies of the document and the handler, not on this: the menu belongs to
    // the window and may still be open when a redraw has deleted the row.
    const vsync::QuendrixDocument doc = doc_;
    const VXMCloudOpenHandler open = onOpen_;
    switch (item.action) {
      case Action::open:
        a->setIcon(vxm::icons::icon(doc.localURL ? "doc.richtext" : "icloud.and.arrow.down"));
        QObject::connect(a, &QAction::triggered, menu, [open, doc] {
          if (open) open(doc);
        });
        break;
      case Action::reveal:
        a->setIcon(vxm::icons::icon("folder"));
        QObject::connect(a, &QAction::triggered, menu, [doc] {
          if (doc.localURL) revealInFinder(*doc.localURL);
        });
        break;
      case Action::remove:
        a->setIcon(vxm::icons::icon("xmark.circle.fill"));
        QObject::connect(a, &QAction::triggered, menu, [doc] {
          // The confirmation may be answered after the sync object has been replaced. The QPointer
          // is then null and the removal is dropped.
          QPointer<VXMQuendrixSync> sync = &VXMQuendrixSync::shared();
          VXMQuendrixSync::confirmRemoval(
              doc.name, VXMResponderChain::dialogParent(),
              [sync, id = doc.id] {
                if (sync) sync->removeFromCloud(id);
              },
              doc.localURL.has_value());
        });
        break;
      // The title still appears in the menu, but choosing it does nothing.
      case Action::none:
        break;
    }
  }
  return menu;
}

// ---- the list -------------------------------------------------------------------------------------

VXMCloudRowsView::VXMCloudRowsView(QScrollArea* scroll, int side) : QWidget(scroll), scroll_(scroll), side_(side) {
  setObjectName(QStringLiteral("rows"));
  // Scrolling creates the rows that come into range and drops those that leave it.
  connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { layoutRows(); });
}

// A measured height counts only if it was taken in the same error state, because an error line
// makes the row taller. Otherwise the last height measured for a row of that kind serves as an
// estimate.
int VXMCloudRowsView::heightOf(std::size_t at) const {
  const vsync::QuendrixDocument& doc = docs_[at];
  const bool error = VXMQuendrixSync::shared().errors().count(doc.id) > 0;
  if (auto it = measured_.find(doc.id); it != measured_.end() && it->second.first == error) return it->second.second;
  return error ? errorHeight_ : plainHeight_;
}

// A row stays when both its document and its facts are unchanged. It then also keeps the handler
// it was built with; the new onOpen reaches only rows made from now on.
void VXMCloudRowsView::setDocuments(const std::vector<vsync::QuendrixDocument>& documents, const VXMQuendrixSync& sync,
                                    VXMCloudOpenHandler onOpen) {
  onOpen_ = std::move(onOpen);
  docs_ = documents;
  // The pointers refer to elements of docs_, so docs_ must not change while this map is in use.
  std::map<vsync::UUID, const vsync::QuendrixDocument*> byID;
  for (const vsync::QuendrixDocument& d : docs_) byID[d.id] = &d;
  const cloud::Date now = cloudWindowNow();
  for (auto it = live_.begin(); it != live_.end();) {
    const auto doc = byID.find(it->first);
    if (doc != byID.end() && *doc->second == it->second->document() &&
        it->second->facts() == VXMCloudRowFacts::of(sync, *doc->second, now)) {
      ++it;
      continue;
    }
    // Old rows go after this turn: a row's own button may be what asked for the redraw.
    it->second->hide();
    it->second->deleteLater();
    it = live_.erase(it);
  }
  // Heights of documents that left the list are dropped. Those of replaced rows stay as estimates,
  // which avoids a jump in the list while the new rows are made.
  for (auto it = measured_.begin(); it != measured_.end();)
    it = byID.count(it->first) ? std::next(it) : measured_.erase(it);
  layoutRows();
}

void VXMCloudRowsView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Another width wraps error lines otherwise: the rows are measured again.
  if (event->oldSize().width() != event->size().width()) {
    measured_.clear();
    // Waits for the next turn so that the view does not change its own size inside its resize
    // event. Height changes, which layoutRows() causes itself, do not come this far.
    QTimer::singleShot(0, this, [this] { layoutRows(); });
  }
}

// Places all documents by known or estimated heights, makes the missing rows near the visible
// range, removes those outside it, and places again if a measurement differed. The scroll bar
// therefore covers the whole list although few widgets exist.
void VXMCloudRowsView::layoutRows() {
  // setFixedHeight() below can move the scroll bar, whose signal calls this method again; the flag
  // stops that nested run.
  if (laying_) return;
  laying_ = true;
  const int width = std::max(scroll_->viewport()->width(), 1);
  auto place = [&]() {
    // tops_ has one entry more than docs_, the end of the list. Two rows of height 50 give 1, 54
    // and 107.
    tops_.resize(docs_.size() + 1);
    int y = 1;
    for (std::size_t i = 0; i < docs_.size(); ++i) {
      tops_[i] = y;
      y += heightOf(i) + 3;
    }
    tops_[docs_.size()] = y;
    return y;
  };
  int total = place();
  // Set before the scroll position is read, because a shorter list can pull the scroll bar's value
  // back.
  setFixedHeight(std::max(total, 1));
  // What the scroll area shows, and a screen more above and below. (Before
  // the window is first shown, its size stands for the viewport's.)
  const int view = std::max(scroll_->viewport()->height(), window()->height());
  const int top = scroll_->verticalScrollBar()->value() - view;
  const int bottom = scroll_->verticalScrollBar()->value() + 2 * view;
  // Finds the first row that starts below top; the row before it may still reach into the range,
  // so the loop starts there. With tops 1 and 54 and top at 60, first is 2 and from is 1. A
  // negative top or an empty list gives 0.
  const auto first = std::size_t(std::upper_bound(tops_.begin(), tops_.end() - 1, top) - tops_.begin());
  std::size_t from = first > 0 ? first - 1 : 0;
  std::set<vsync::UUID> wanted;
  int made = 0;
  rowsToMake_ = false;
  bool remeasured = false;
  for (std::size_t i = from; i < docs_.size() && tops_[i] < bottom; ++i) {
    const vsync::QuendrixDocument& doc = docs_[i];
    wanted.insert(doc.id);
    if (live_.count(doc.id)) continue;
    if (made == kRowsPerTurn) {
      // Goes on instead of stopping: the later documents must still enter wanted, or their
      // existing rows would be removed below.
      rowsToMake_ = true;
      continue;
    }
    auto* row = new VXMCloudDocumentRow(doc, onOpen_, side_, this);
    ++made;
    live_[doc.id] = row;
    // A row with a wrapping error line has a height that depends on the width, so the plain size
    // hint would not do. The result also becomes the estimate for unmeasured rows of the same
    // kind.
    const int h = row->hasHeightForWidth() ? row->heightForWidth(width) : row->sizeHint().height();
    const bool error = row->facts().errorText.has_value();
    (error ? errorHeight_ : plainHeight_) = h;
    // For a document not measured before, the map supplies {false, 0}, so its first real height
    // also asks for a second placing.
    if (measured_[doc.id] != std::pair(error, h)) remeasured = true;
    measured_[doc.id] = {error, h};
  }
  // Rows far from the visible range go (their documents keep their places).
  for (auto it = live_.begin(); it != live_.end();) {
    if (wanted.count(it->first)) {
      ++it;
      continue;
    }
    // Hidden at once but deleted later, as the call may have come from one of the row's own
    // signals.
    it->second->hide();
    it->second->deleteLater();
    it = live_.erase(it);
  }
  // The new heights shift the rows below them, so the tops must be computed again before any
  // geometry is set.
  if (remeasured) total = place();
  setFixedHeight(std::max(total, 1));
  std::map<vsync::UUID, std::size_t> at;
  for (std::size_t i = from; i < docs_.size() && i < tops_.size() - 1; ++i)
    if (live_.count(docs_[i].id)) at[docs_[i].id] = i;
  for (auto& [id, row] : live_) {
    // After the removal above, every live row belongs to a wanted document at or after from, so
    // the lookup finds its index and does not insert a zero.
    const std::size_t i = at[id];
    row->setGeometry(0, tops_[i], width, heightOf(i));
    // A child made after its parent was shown stays hidden until it is shown itself.
    row->show();
  }
  laying_ = false;
  // The rest follows on later turns, so input and painting get their chance between batches. It
  // ends with the first turn that stays within the limit.
  if (rowsToMake_)
    QTimer::singleShot(0, this, [this] { layoutRows(); });
}

// Goes through docs_ and not live_ to give list order; the map is ordered by id. Documents without
// a row at the moment are left out.
std::vector<VXMCloudDocumentRow*> VXMCloudRowsView::rows() const {
  std::vector<VXMCloudDocumentRow*> out;
  for (const vsync::QuendrixDocument& d : docs_)
    if (auto it = live_.find(d.id); it != live_.end()) out.push_back(it->second);
  return out;
}

// Null does not mean the document is missing from the list: it may be too far from the visible
// range to have a row.
VXMCloudDocumentRow* VXMCloudRowsView::row(const vsync::UUID& id) const {
  const auto it = live_.find(id);
  return it == live_.end() ? nullptr : it->second;
}

// ---- the window -----------------------------------------------------------------------------------

VXMCloudDocumentsWindow& VXMCloudDocumentsWindow::shared() {
  // Never deleted, so slots that capture the window stay valid for the whole run. As a widget, it
  // needs the application object before the first call.
  static auto* window = new VXMCloudDocumentsWindow;
  return *window;
}

VXMCloudDocumentsWindow::VXMCloudDocumentsWindow() : QWidget(nullptr, Qt::Window) {
  setObjectName(QStringLiteral("vxm_cloud_documents"));
  setWindowTitle(tr("Cloud Documents"));
  setMinimumSize(360, 280);
  resize(460, 520);
  // Covers quitting with the window open; hideEvent() saves the frame in the other cases.
  connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
    if (built_ && isVisible()) vxmSaveWindowFrame(this, kAutosaveName);
  });
}

// Returns a reference, so a caller can put another function in its place. With an empty one the
// Settings button does nothing.
std::function<void()>& VXMCloudDocumentsWindow::settingsShower() {
  static std::function<void()> show = [] {
    // The Settings window runs modal: it is shown after this click returns.
    QTimer::singleShot(0, [] { VXMSettingsWindowController::shared().show(std::string("General")); });
  };
  return show;
}

void VXMCloudDocumentsWindow::build() {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(14, 14, 14, 14);
  column->setSpacing(8);

  auto* statusLine = new QHBoxLayout;
  statusLine->setSpacing(6);
  auto* cloudIcon = new QLabel(this);
  cloudIcon->setPixmap(vxm::icons::icon("icloud", palette().color(QPalette::PlaceholderText)).pixmap(16, 16));
  status_ = cloudWindowCaption(QString(), this);
  status_->setObjectName(QStringLiteral("status"));
  status_->setWordWrap(true);
  status_->setForegroundRole(QPalette::PlaceholderText);
  statusLine->addWidget(cloudIcon, 0, Qt::AlignTop);
  statusLine->addWidget(status_, 1);
  column->addLayout(statusLine);

  auto* list = new QVBoxLayout;
  list->setSpacing(4);
  banners_ = new VXMCloudBanners(false, this);
  list->addWidget(banners_);
  empty_ = new QLabel(this);
  empty_->setObjectName(QStringLiteral("empty"));
  empty_->setWordWrap(true);
  empty_->setForegroundRole(QPalette::PlaceholderText);
  empty_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  list->addWidget(empty_);
  scroll_ = new QScrollArea(this);
  // The scroll area gives the rows view its width, while layoutRows() fixes the height.
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  rowsView_ = new VXMCloudRowsView(scroll_, 44);
  scroll_->setWidget(rowsView_);
  list->addWidget(scroll_, 1);
  list->addStretch(0);
  column->addLayout(list, 1);

  auto* divider = new QFrame(this);
  divider->setFrameShape(QFrame::HLine);
  divider->setFrameShadow(QFrame::Sunken);
  column->addWidget(divider);

  auto* footer = new QHBoxLayout;
  folder_ = new QPushButton(tr("Show Folder in File Manager"), this);
  folder_->setIcon(vxm::icons::icon("folder"));
  settings_ = new QPushButton(tr("Settings…"), this);
  settings_->setIcon(vxm::icons::icon("gearshape"));
  for (QPushButton* b : {folder_, settings_}) cloudWindowSmall(b);
  connect(folder_, &QPushButton::clicked, this, [] { VXMQuendrixSync::shared().revealSyncedFolder(); });
  connect(settings_, &QPushButton::clicked, this, [] {
    if (settingsShower()) settingsShower()();
  });
  footer->addWidget(folder_);
  footer->addStretch(1);
  footer->addWidget(settings_);
  column->addLayout(footer);
}

// Keeps connections to one sync object at a time. Calling it again with the same object costs
// nothing, so show() and reload() both do.
void VXMCloudDocumentsWindow::follow(VXMQuendrixSync& sync) {
  if (followed_ == &sync) return;
  for (const QMetaObject::Connection& c : connections_) disconnect(c);
  connections_.clear();
  followed_ = &sync;
  // The loop needs these signals to share one member pointer type; a signal with other parameters
  // would have to be connected on its own.
  for (auto signal : {&VXMQuendrixSync::isReadyChanged, &VXMQuendrixSync::documentsChanged,
                      &VXMQuendrixSync::activityChanged, &VXMQuendrixSync::heldDeletionsChanged,
                      &VXMQuendrixSync::quotaExceededChanged, &VXMQuendrixSync::errorsChanged,
                      &VXMQuendrixSync::generalErrorChanged, &VXMQuendrixSync::openingChanged,
                      &VXMQuendrixSync::downloadFractionsChanged, &VXMQuendrixSync::uploadFractionsChanged,
                      &VXMQuendrixSync::removingChanged})
    connections_.push_back(connect(&sync, signal, this, [this] { scheduleReload(); }));
  // Replaced (Connect restarts the sync with a new shared instance): the
  // successor is the shared one only once the old one has gone, so the open
  // window takes it up on the next turn.
  connections_.push_back(connect(&sync, &QObject::destroyed, this, [this] { scheduleReload(); }, Qt::QueuedConnection));
}

// Both the coming document count and the rows now alive must be small for an immediate redraw,
// since many old rows also cost time to discard.
void VXMCloudDocumentsWindow::scheduleReload() {
  if (!built_) return;
  // A short list redraws at once; a long one once per turn, however many
  // changes the turn brought.
  if (isVisible() && int(VXMQuendrixSync::shared().documents().size()) <= kRowsPerTurn &&
      int(rows().size()) <= kRowsPerTurn)
    return reload();
  if (reloadScheduled_) return;
  reloadScheduled_ = true;
  QTimer::singleShot(0, this, [this] {
    // Cleared before the redraw, so a change reported during it can schedule another one.
    reloadScheduled_ = false;
    // A hidden window redraws when it is shown again.
    if (isVisible()) reload();
  });
}

QWidget* VXMCloudDocumentsWindow::show() {
  VXMQuendrixSync& sync = VXMQuendrixSync::shared();
  follow(sync);
  if (!built_) {
    built_ = true;
    build();
    // The frame of an earlier run, else the middle of the screen; later shows keep where the user left it.
    if (platform::UserDefaults::standard().data(kAutosaveName)) {
      vxmRestoreWindowFrame(this, kAutosaveName);
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
      move(screen->availableGeometry().center() - rect().center());
    }
  }
  // The list is filled while the window is still hidden, so it does not appear empty first.
  reload();
  if (sync.sync()) sync.syncNow();
  QWidget::show();
  raise();
  activateWindow();
  return this;
}

void VXMCloudDocumentsWindow::hideEvent(QHideEvent* event) {
  if (built_) vxmSaveWindowFrame(this, kAutosaveName);
  QWidget::hideEvent(event);
}

void VXMCloudDocumentsWindow::reload() {
  if (!built_) return;
  VXMQuendrixSync& sync = VXMQuendrixSync::shared();
  // The shared object may have been replaced since the last redraw.
  follow(sync);
  status_->setText(QString::fromStdString(sync.statusText()));
  banners_->reload();
  const VXMCloudOpenHandler onOpen = [](const vsync::QuendrixDocument& doc) {
    // Looks up the shared object when clicked, so rows kept from earlier redraws still reach the
    // current one.
    VXMQuendrixSync::shared().openCloudDocument(doc.id, true, {});
  };
  const bool empty = sync.documents().empty();
  empty_->setText(empty ? QString::fromStdString(cloudEmptyListText(sync)) : QString());
  empty_->setVisible(empty);
  scroll_->setVisible(!empty);
  // Called for an empty list too, as this is what removes the old rows.
  rowsView_->setDocuments(sync.documents(), sync, onOpen);
}

std::vector<VXMCloudDocumentRow*> VXMCloudDocumentsWindow::rows() const {
  // The rows view does not exist before the first show(); the answer is then an empty list.
  return rowsView_ ? rowsView_->rows() : std::vector<VXMCloudDocumentRow*>{};
}

VXMCloudDocumentRow* VXMCloudDocumentsWindow::row(const vsync::UUID& id) const {
  return rowsView_ ? rowsView_->row(id) : nullptr;
}
