/*
 * Drives one shared walk over a sorted list of stops, with an index marking the current one.
 * Starting fills the list, shows the panel, installs an application-wide key filter and arms the
 * first stop; placing, skipping or a choice reported back then advances to the next stop or
 * finishes. A stop with no usable picture is handed to the document as a waiting spot, and the
 * walk pauses until the choice is made or cancelled. The document is held weakly, so steps that
 * need it lock it first, and a page whose identity changed stops the walk.
 */
#include "pdfui/signatures/sign_walk.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRectF>
#include <QScreen>
#include <QTextEdit>
#include <QVariantMap>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "app/controller/doc_manager.h"
#include "app/controller/pdf_model_calls.h"
#include "app/controller/menu_services.h"
#include "canvas/view/skia_view.h"
#include "models/pdf/pdf_canvas_calls.h"
#include "models/pdf/pdf_controller_calls.h"
#include "models/pdf/pdf_model.h"
#include "pdfui/commands/command_ui.h"
#include "pdfui/imports/signature_placing.h"
#include "pdfui/signatures/signature_store.h"
#include "platform/tolvendi/logger.h"

namespace {

gfx::Rect walkRect(const pdfp::LayoutRect& r) { return gfx::Rect::XYWH(r.x, r.y, r.width, r.height); }
QRectF walkQRect(const gfx::Rect& r) { return QRectF(r.left, r.top, r.width(), r.height()); }

// One entry, for the document asked about last. The raw pointer is only compared; the weak pointer
// shows that the cached document still lives, since a new document could be allocated at a dead
// one's address.
struct WalkCache {
  const VXMDocManager* doc = nullptr;
  std::weak_ptr<VXMDocManager> alive;
  int64_t revision = 0;
  std::vector<VXMSignWalk::Stop> stops;
};

WalkCache& walkCache() {
  static WalkCache cache;
  return cache;
}

void walkAlert(const std::string& message, const std::string& informative) {
  vxm::pdfui::CommandAlert alert;
  alert.message = message;
  alert.informative = informative;
  vxm::pdfui::runCommandAlert(alert);
}

// The document's model behind the controller's calls.
VXMPdfModel* walkModel(VXMDocManager& doc) {
  // The cast gives null when the document's calls are of another type, and callers then treat it
  // as having no PDF model.
  auto* calls = dynamic_cast<VXMPdfModelCalls*>(doc.pdf_model.get());
  return calls ? calls->model().get() : nullptr;
}

std::optional<std::string> walkPageSelf(VXMDocManager& doc, int64_t page) {
  VXMPdfModel* model = walkModel(doc);
  return model ? model->pageSelfAtIndex(page) : std::nullopt;
}

std::string walkTrimmed(const std::string& s) { return signatureTrimmed(s); }

}  // namespace

VXMSignWalk& VXMSignWalk::shared() {
  static VXMSignWalk* walk = new VXMSignWalk;  // lives as long as the application
  return *walk;
}

// Spots with a negative page are dropped. The pageSelf of each stop stays unset here, because
// spots carry no page identity; start() fills it in.
std::vector<VXMSignWalk::Stop> VXMSignWalk::stopsFromSpots(const std::vector<VXMPdfSignatureSpot>& spots) {
  std::vector<Stop> stops;
  for (const VXMPdfSignatureSpot& s : spots) {
    if (s.page < 0) continue;
    Stop stop;
    stop.page = s.page;
    stop.pageRect = walkRect(s.pageRect);
    stop.worldRect = walkRect(s.rect);
    if (s.hasDate && s.datePageRect) stop.dateBox = walkRect(*s.datePageRect);
    stop.label = s.label;
    stop.wantsInitials = s.initials;
    stop.digital = s.digital;
    stops.push_back(std::move(stop));
  }
  // Tops within 2 points count as one row: on the same page, tops of 100 and 101.5 are ordered by
  // their left edges, while 100 and 103 are ordered by top.
  std::stable_sort(stops.begin(), stops.end(), [](const Stop& a, const Stop& b) {
    if (a.page != b.page) return a.page < b.page;
    if (std::fabs(a.worldRect.top - b.worldRect.top) > 2) return a.worldRect.top < b.worldRect.top;
    return a.worldRect.left < b.worldRect.left;
  });
  return stops;
}

std::vector<VXMSignWalk::Stop> VXMSignWalk::stopsForDocument(VXMDocManager* doc) {
  if (!doc || !doc->pdf_model) return {};
  VXMPdfModel* canvas = walkModel(*doc);
  if (!canvas) return {};
  const int64_t revision = doc->pdf_model->contentRevision();
  WalkCache& cache = walkCache();
  // Document, lifetime and revision must all match. The stops are returned as a copy, so start()
  // can write page identities into its own list without touching the cache.
  if (cache.doc == doc && !cache.alive.expired() && cache.revision == revision) return cache.stops;
  // The rectangle runs from -1e9 to +1e9 on both axes, which makes the query cover the whole
  // document and not just the visible part.
  std::vector<Stop> stops = stopsFromSpots(canvas->signatureSpotsInWorldRect(
      pdfp::LayoutRect{-1'000'000'000.0, -1'000'000'000.0, 2'000'000'000.0, 2'000'000'000.0}));
  cache.doc = doc;
  cache.alive = doc->weak_from_this();
  cache.revision = revision;
  cache.stops = stops;
  return stops;
}

// The caller owns the watcher through the returned handle. Only a weak pointer is kept here, so
// dropping the handle ends the notifications.
std::shared_ptr<void> VXMSignWalk::watch(std::function<void()> onChange) {
  auto w = std::make_shared<std::function<void()>>(std::move(onChange));
  watchers_.push_back(w);
  return w;
}

void VXMSignWalk::changed() {
  std::erase_if(watchers_, [](const auto& w) { return w.expired(); });
  // Iterates over a copy because a callback may call watch(), which grows watchers_ and would
  // invalidate the loop. Locking each entry keeps its function alive during the call.
  const auto watchers = watchers_;
  for (const auto& weak : watchers)
    if (auto w = weak.lock()) (*w)();
}

// The pointer leads into stops_ and dangles once end() clears the list. Null means there is no
// current stop.
const VXMSignWalk::Stop* VXMSignWalk::currentStop() const {
  return index_ >= 0 && index_ < int64_t(stops_.size()) ? &stops_[size_t(index_)] : nullptr;
}

void VXMSignWalk::start(const std::shared_ptr<VXMDocManager>& doc) {
  // An earlier walk ends before the new document is searched, so it is over even when no spots are
  // found and the alert is shown.
  stopWalk();
  std::vector<Stop> stops = stopsForDocument(doc.get());
  if (stops.empty()) {
    walkAlert("No signing spots were found in this document",
              "vxm looks for signature form fields and for signing captions the page itself carries (\u201CYour "
              "signature\u201D, \u201CSign here\u201D, \u201CX ____\u201D) with a rule or a cell to write in. This "
              "document has none it can point at \u2014 a scanned page carries no text to read, so nothing is found "
              "there. Drag a signature onto the page to place one by hand.");
    return;
  }
  // Records which page each index means now; pagesUnchanged() compares against this later.
  for (Stop& s : stops) s.pageSelf = walkPageSelf(*doc, s.page);
  tolvendi::ALog.generic_log("Signatures: the walk starts over " + std::to_string(stops.size()) + " signing spot(s).",
                             tolvendi::tlog_level::base);
  doc_ = doc;
  stops_ = std::move(stops);
  index_ = 0;
  placed_ = 0;
  skipped_ = 0;
  running_ = true;
  awaitingChoice_ = false;
  // Needs doc_ to be set already, because the panel is positioned by the document's window. The
  // texts are filled in afterwards by armCurrent().
  showHUD();
  if (!filtering_ && qApp) {
    qApp->installEventFilter(this);
    filtering_ = true;
  }
  changed();
  armCurrent();
}

// Looks up the identity now found at the stop's page index. If a page is inserted before it, the
// index yields another identity and the walk stops. A stop with no recorded identity counts as
// unchanged. On false the stops are gone, so a caller must return at once and not use its Stop
// pointer.
bool VXMSignWalk::pagesUnchanged() {
  std::shared_ptr<VXMDocManager> doc = doc_.lock();
  const Stop* stop = currentStop();
  if (!doc || !stop || !stop->pageSelf) return true;
  if (walkPageSelf(*doc, stop->page) == stop->pageSelf) return true;
  stopWalk();
  walkAlert("The document's pages changed during the walk, so it stopped.", "Everything already placed stays.");
  return false;
}

void VXMSignWalk::armCurrent() {
  std::shared_ptr<VXMDocManager> doc = doc_.lock();
  const Stop* stop = currentStop();
  if (!doc || !stop) return;
  if (!pagesUnchanged()) return;
  doc->centerWorldRect(stop->worldRect);
  if (VXMSkiaView* canvas = doc->main_skia_view.data()) canvas->armPdfSigSpotAtWorldRect(stop->worldRect);
  if (hud_) {
    refreshHUD();
    hud_->show();
    hud_->raise();
    hud_->activateWindow();
    // With the focus on the panel itself and not in a text field, the next Return or arrow key is
    // taken by eventFilter().
    hud_->setFocus();
  }
}

// The index counts from zero: index 0 of three stops reads "Signature 1 of 3".
std::string VXMSignWalk::headlineText() const {
  const Stop* stop = currentStop();
  if (!stop) return {};
  return std::string(stop->wantsInitials ? "Initials" : "Signature") + " " + std::to_string(index_ + 1) + " of " +
         std::to_string(stops_.size());
}

std::string VXMSignWalk::detailText() const {
  // The waiting text takes the place of the spot's description, so requestChoice() sets the flag
  // before it asks for this text.
  if (awaitingChoice_) return "Choose a signature in the Signatures palette\u2026";
  const Stop* stop = currentStop();
  if (!stop) return {};
  std::string text = "Page " + std::to_string(stop->page + 1);
  if (const std::string label = walkTrimmed(stop->label); !label.empty()) text += " \u2014 \u201C" + label + "\u201D";
  if (stop->digital) text += " \u00B7 form field: a picture, not a digital signature";
  return text;
}

std::string VXMSignWalk::assetText() const {
  const Stop* stop = currentStop();
  if (!stop) return {};
  const std::optional<VXMSignatureItem> item = VXMSignatureStore::shared().preferredItem(
      stop->wantsInitials ? VXMSignatureAssetKind::initials : VXMSignatureAssetKind::signature);
  if (!item)
    return stop->wantsInitials ? "No initials in the library yet \u2014 Place will ask."
                               : "No signatures in the library yet \u2014 Place will ask.";
  std::string text = "Placing: \u201C" + item->name + "\u201D";
  std::shared_ptr<VXMDocManager> doc = doc_.lock();
  // The date is announced only when the stop has a date box, the document is still open and its
  // automatic date setting is on.
  if (stop->dateBox && doc && vxm::pdfui::vxmSignatureAutoDateEnabled(doc->userDefaults()))
    text += " + today's date";
  return text;
}

// Uses the same lookup by kind as place(), which also asks for a choice when the item yields no
// file path.
std::string VXMSignWalk::placeTitle() const {
  const Stop* stop = currentStop();
  if (!stop) return "Place";
  return VXMSignatureStore::shared().preferredItem(stop->wantsInitials ? VXMSignatureAssetKind::initials
                                                                       : VXMSignatureAssetKind::signature)
             ? "Place"
             : "Choose\u2026";
}

void VXMSignWalk::refreshHUD() {
  // The labels and the Place button are children of the panel, so a live hud_ means they exist and
  // need no test of their own.
  if (!hud_ || !currentStop()) return;
  headline_->setText(QString::fromStdString(headlineText()));
  detail_->setText(QString::fromStdString(detailText()));
  asset_->setText(QString::fromStdString(assetText()));
  placeButton_->setText(QString::fromStdString(placeTitle()));
  setButtonsEnabled(true);
}

// Stop is left out on purpose of this list: it stays usable while a choice is awaited and the
// other buttons are off.
void VXMSignWalk::setButtonsEnabled(bool on) {
  for (QPushButton* b : {placeButton_.data(), skipButton_.data(), changeButton_.data()})
    if (b) b->setEnabled(on);
}

void VXMSignWalk::showHUD() {
  closeHUD();
  auto* panel = new QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint |
                                         Qt::WindowTitleHint);
  panel->setAttribute(Qt::WA_DeleteOnClose);
  panel->setWindowTitle(QStringLiteral("Sign Every Spot"));
  panel->setObjectName(QStringLiteral("signWalkHUD"));
  panel->setFixedSize(300, 132);
  panel->setFocusPolicy(Qt::StrongFocus);
  // Frames from the top-left: the panel is 132 high.
  const auto label = [&](int y, int h, bool bold, const char* name) {
    auto* l = new QLabel(panel);
    l->setObjectName(QString::fromLatin1(name));
    // The y values count from the panel's bottom edge and are turned over here: the headline's 96
    // and 18 give a top of 132 - 96 - 18 = 18.
    l->setGeometry(16, 132 - y - h, 268, h);
    QFont f = l->font();
    f.setPointSizeF(bold ? 13 : 11);
    f.setBold(bold);
    l->setFont(f);
    if (!bold) l->setStyleSheet(QStringLiteral("color: palette(mid);"));
    return l;
  };
  headline_ = label(96, 18, true, "headline");
  detail_ = label(78, 16, false, "detail");
  asset_ = label(58, 16, false, "asset");
  const auto button = [&](const char* title, int x, int w, const char* name, const char* tip) {
    auto* b = new QPushButton(QString::fromUtf8(title), panel);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(x, 132 - 14 - 30, w, 30);
    b->setAutoDefault(false);
    if (tip) b->setToolTip(QString::fromUtf8(tip));
    return b;
  };
  placeButton_ = button("Place", 16, 78, "place", nullptr);
  skipButton_ = button("Skip", 100, 64, "skip", "Leave this spot empty and go to the next one (\u2192)");
  changeButton_ =
      button("Change\u2026", 170, 78, "change", "Choose a different signature for THIS spot in the Signatures palette");
  QPushButton* stop = button("Stop", 250, 40, "stop", "End the walk (\u238B). Everything already placed stays placed.");
  QObject::connect(placeButton_, &QPushButton::clicked, this, [this] { place(); });
  QObject::connect(skipButton_, &QPushButton::clicked, this, [this] { skip(); });
  QObject::connect(changeButton_, &QPushButton::clicked, this, [this] { requestChoice(); });
  QObject::connect(stop, &QPushButton::clicked, this, [this] { stopWalk(); });
  hud_ = panel;
  std::shared_ptr<VXMDocManager> doc = doc_.lock();
  QWidget* window = doc ? vxm::pdfui::documentWindow(*doc) : nullptr;
  if (window) {
    const QRect frame = window->frameGeometry();
    // QRect::right() is the last pixel inside, hence the + 1. For a frame at x 0 that is 1000
    // wide, the panel starts at 999 + 1 - 300 - 24 = 676 and ends 24 short of the right edge.
    panel->move(frame.right() + 1 - 300 - 24, frame.top() + 64);
  } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
    // Half of the panel's 300 x 132, which centres it on the screen.
    panel->move(screen->availableGeometry().center() - QPoint(150, 66));
  }
  panel->show();
  panel->raise();
  panel->activateWindow();
}

// May run inside a click on the panel's own Stop button, so the panel is hidden now and deleted
// later from the event loop; deleting it here would destroy the button that is still sending.
// Clearing hud_ at once keeps the other methods off the dying panel.
void VXMSignWalk::closeHUD() {
  if (hud_) {
    hud_->hide();
    hud_->deleteLater();
  }
  hud_ = nullptr;
}

void VXMSignWalk::place() {
  std::shared_ptr<VXMDocManager> doc = doc_.lock();
  const Stop* stop = currentStop();
  if (!running_ || !doc || !stop) return;
  if (!pagesUnchanged()) return;
  VXMSignatureStore& store = VXMSignatureStore::shared();
  const std::optional<VXMSignatureItem> item =
      store.preferredItem(stop->wantsInitials ? VXMSignatureAssetKind::initials : VXMSignatureAssetKind::signature);
  const std::optional<std::filesystem::path> file = item ? store.fileURL(*item) : std::nullopt;
  if (!item || !file) return requestChoice();
  store.markLastUsed(*item);
  // A copy, because the pointer would dangle if the walk ended during the placement call.
  const Stop taken = *stop;
  // A placement that returns false raises neither counter, and the walk still moves on.
  if (vxm_menu_services::placeSignatureInSpot()(*doc, file->string(), taken.page, taken.dateBox, taken.pageRect))
    ++placed_;
  advance();
}

void VXMSignWalk::requestChoice() {
  std::shared_ptr<VXMDocManager> doc = doc_.lock();
  const Stop* stop = currentStop();
  if (!running_ || !doc || !stop) return;
  if (!pagesUnchanged()) return;
  // Set before the document is armed. From here eventFilter() lets keys through, and only
  // choiceMade() or choiceCancelled() resumes the walk, unless it is stopped.
  awaitingChoice_ = true;
  setButtonsEnabled(false);
  if (detail_) detail_->setText(QString::fromStdString(detailText()));
  const Stop taken = *stop;
  // The rectangle under "datePageRect" is empty when there is no date box, so "hasDate" is the
  // entry that tells the two cases apart.
  doc->armSignSpot(QVariantMap{{"page", qlonglong(taken.page)},
                               {"pageRect", walkQRect(taken.pageRect)},
                               {"rect", walkQRect(taken.worldRect)},
                               {"initials", taken.wantsInitials},
                               {"hasDate", taken.dateBox.has_value()},
                               {"datePageRect", taken.dateBox ? walkQRect(*taken.dateBox) : QRectF()}});
  changed();
}

void VXMSignWalk::choiceMade(bool placed) {
  // Reports that arrive while no choice is awaited are ignored, so they can't advance the walk.
  if (!running_ || !awaitingChoice_) return;
  awaitingChoice_ = false;
  setButtonsEnabled(true);
  if (placed) ++placed_;
  advance();
}

// The index stays where it is, so the same spot can be placed, skipped or given another choice.
void VXMSignWalk::choiceCancelled() {
  if (!running_ || !awaitingChoice_) return;
  awaitingChoice_ = false;
  setButtonsEnabled(true);
  if (hud_) {
    hud_->raise();
    hud_->activateWindow();
  }
  changed();
}

void VXMSignWalk::skip() {
  if (!running_) return;
  ++skipped_;
  advance();
}

void VXMSignWalk::back() {
  // Does nothing on the first stop. Only the index moves: what was placed stays, and neither
  // counter is lowered.
  if (!running_ || index_ < 1) return;
  --index_;
  changed();
  armCurrent();
}

void VXMSignWalk::advance() {
  if (!running_) return;
  // With three stops, index 2 is the last: 2 + 1 reaches the size and the walk finishes.
  if (index_ + 1 >= int64_t(stops_.size())) return finish();
  ++index_;
  changed();
  armCurrent();
}

void VXMSignWalk::end(bool cancelSpot) {
  if (filtering_ && qApp) qApp->removeEventFilter(this);
  filtering_ = false;
  // Both flags fall before the spot is cancelled below, so a choiceCancelled() call made in
  // response returns at its first test.
  running_ = false;
  awaitingChoice_ = false;
  if (std::shared_ptr<VXMDocManager> doc = doc_.lock()) {
    if (cancelSpot) doc->cancelSignSpot(true);
    if (VXMSkiaView* canvas = doc->main_skia_view.data()) canvas->clearPdfSigSpotArm();
  }
  closeHUD();
  // The counters are not reset here, because finish() still reports them; start() sets them back
  // to zero. Watchers are told last and see the walk already cleared.
  doc_.reset();
  stops_.clear();
  index_ = 0;
  changed();
}

void VXMSignWalk::finish() {
  // Read before end() empties the list. The alert follows end(), so the key filter is gone and
  // Return or Escape reaches the alert instead of the walk.
  const size_t n = stops_.size();
  end(false);
  walkAlert("Finished walking " + std::to_string(n) + " signing spot" + (n == 1 ? "" : "s"),
            std::to_string(placed_) + " signed, " + std::to_string(skipped_) +
                " skipped. Each one is its own undo step.");
}

void VXMSignWalk::stopWalk() {
  // When there is neither a walk nor a panel, watchers are not notified.
  if (!running_ && !hud_) return;
  end(true);
}

// Sees key presses for the whole application while a walk runs. Returning true consumes the key;
// false lets it go on to its receiver.
bool VXMSignWalk::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress || !running_ || awaitingChoice_) return QObject::eventFilter(watched, event);
  // A key reaches several objects on its way (window, widget): act once, on the focused one.
  QWidget* focus = QApplication::focusWidget();
  // The active window stands in when no widget has the focus. Without this test, one press offered
  // to both window and widget could place or skip twice.
  QObject* target = focus ? static_cast<QObject*>(focus) : static_cast<QObject*>(QApplication::activeWindow());
  if (target && watched != target) return QObject::eventFilter(watched, event);
  // While text is being edited, Return, Escape and the arrows belong to the field.
  if (qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus) || qobject_cast<QPlainTextEdit*>(focus) ||
      qobject_cast<QAbstractSpinBox*>(focus))
    return false;
  auto* key = static_cast<QKeyEvent*>(event);
  // The keypad flag is tolerated because keypad Enter carries it, as do arrow keys on macOS. With
  // another modifier, such as Shift+Right, the key is left alone.
  if (key->modifiers() & ~Qt::KeypadModifier) return false;
  switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: place(); return true;
    case Qt::Key_Escape: stopWalk(); return true;
    case Qt::Key_Left: back(); return true;
    case Qt::Key_Right: skip(); return true;
    default: return false;
  }
}
