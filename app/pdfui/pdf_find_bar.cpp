/*
 * Searches a PDF's text from a small bar and steps through the hits. The field passes typed text
 * to the model, which scans the pages on a serial queue and takes the result back on the main
 * thread; there it picks the current hit, sends out highlights and emits changed, on which the bar
 * redraws itself. A token shared with the worker is raised by each new search or reset, so that an
 * older scan stops and its result is ignored. The model tells apart the text typed, the text being
 * scanned and the text its hits belong to.
 */
#include "app/pdfui/pdf_find_bar.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>
#include <QToolButton>

#include "app/controller/palette_manager.h"
#include "app/palettes/palette_window_manager.h"
#include "app/icons/icon_lookup.h"
#include "app/window/symbol_icons.h"
#include "models/pdf/pdf_controller_calls.h"
#include "platform/core/main_queue.h"
#include "platform/core/serial_queue.h"

// ---- the model --------------------------------------------------------------------------

struct VXMPdfFindVM::ScanResult {
  std::vector<VXMPdfFindHit> hits;
  // Runs parallel to hits, but only for the first kBandLimit of them: bands[i] holds the
  // rectangles of hits[i].
  std::vector<std::vector<gfx::Rect>> bands;
};

VXMPdfFindVM::VXMPdfFindVM() = default;

VXMPdfFindVM::~VXMPdfFindVM() {
  // A scan under way stops at its next page; the queue's thread then ends.
  live_token_->set(-1);
  if (live_work_) live_work_->cancel();
  scan_queue_.reset();
}

// An edit drops the old text's hits and any running scan at once, while the bar stays open; the
// new search waits for the typing to pause.
void VXMPdfFindVM::setQuery(const std::string& query) {
  if (query == query_) return;
  query_ = query;
  if (!searched_query || *searched_query != query_) resetSearch(true);
  scheduleLiveSearch();
  Q_EMIT changed();
}

// Each call cancels the one before, so a burst of key strokes leads to a single search,
// kLiveSearchDelay after the last.
void VXMPdfFindVM::scheduleLiveSearch() {
  if (live_work_) live_work_->cancel();
  live_work_.reset();
  if (!visible || query_.empty() || searched_query == query_) return;
  const QPointer<VXMPdfFindVM> self(this);
  live_work_ = platform::MainQueue::shared().post_after(kLiveSearchDelay, [self, q = query_](bool cancelled) {
    if (!cancelled && self) self->fireLiveSearch(q);
  });
}

void VXMPdfFindVM::fireLiveSearch(const std::string& query) {
  live_work_.reset();
  // Return may already have started or finished a scan of this text during the delay; starting
  // again would throw that work away.
  if (query_ != query || searched_query == query || inflight_query == query) return;
  // Without reveal, searching while typing marks the hits but does not move the page under the
  // user.
  startSearch(+1, false);
}

// Direction and reveal only travel through the scan to finishScan, where they choose the current
// hit and whether to scroll to it.
void VXMPdfFindVM::startSearch(int direction, bool reveal) {
  std::shared_ptr<VXMPdfControllerCalls> searched = model ? model() : nullptr;
  if (!searched || query_.empty()) return resetSearch(true);
  const int64_t token = ++scan_token;
  // scan_token stays on the main thread and the box is its copy for the worker; setting both here
  // makes any earlier scan out of date.
  live_token_->set(token);
  inflight_query = query_;
  state = State::searching;
  total = 0;
  current = 0;
  current_unvisited = false;
  // Read now, so the hit is chosen from the page where the search began even if the user scrolls
  // during the scan.
  const int64_t anchor = anchorPage ? anchorPage() : 0;
  const QPointer<VXMPdfFindVM> self(this);
  if (!scan_queue_) scan_queue_ = std::make_unique<platform::SerialQueue>("pdf.find");  // its thread, on first use
  // The job holds its own references to the token box and the searched document, so it can outlive
  // this model; self is used only back on the main thread.
  scan_queue_->async([box = live_token_, token, searched, query = query_, self, direction, anchor, reveal]() mutable {
    // The scan, stopped early once a newer request or a reset raised the token.
    auto scan = [&]() -> std::optional<ScanResult> {
      ScanResult result;
      if (box->get() != token) return std::nullopt;
      for (int64_t page = 0; page < searched->pageCount(); ++page) {
        // Tested before each page, so a superseded scan holds up the next one on the serial queue
        // for one page at most.
        if (box->get() != token) return std::nullopt;
        std::vector<VXMPdfFindHit> found = searched->findHits(query, page, false);
        result.hits.insert(result.hits.end(), std::make_move_iterator(found.begin()),
                           std::make_move_iterator(found.end()));
      }
      // Rectangles are worked out ahead for a limited number of hits. Those beyond it are counted
      // and can be stepped to, and rectsForHit asks for theirs when needed.
      const size_t banded = std::min(result.hits.size(), kBandLimit);
      result.bands.reserve(banded);
      for (size_t i = 0; i < banded; ++i) {
        if (i % 64 == 0 && box->get() != token) return std::nullopt;
        const VXMPdfFindHit& hit = result.hits[i];
        result.bands.push_back(searched->highlightRectsForPageIndex(hit.page, hit.location, hit.length));
      }
      return result;
    };
    std::optional<ScanResult> result = scan();
    // The model goes back to the main thread with the result (or alone), so
    // that a document closed meanwhile is released there.
    platform::MainQueue::shared().post([self, token, searched = std::move(searched), query = std::move(query),
                                        result = std::move(result), direction, anchor, reveal]() mutable {
      // A scan that was stopped has no result and changes nothing: whatever raised the token has
      // already set the state.
      if (self && result) self->finishScan(token, searched, query, std::move(*result), direction, anchor, reveal);
    });
  });
  Q_EMIT changed();
}

void VXMPdfFindVM::finishScan(int64_t token, const std::shared_ptr<VXMPdfControllerCalls>& searched,
                              const std::string& query, ScanResult result, int direction, int64_t anchor,
                              bool reveal) {
  // The worker's own checks are not enough: a new search can start after the scan ended but before
  // this call came up in the main queue.
  if (token != scan_token) return;
  inflight_query.reset();
  // The document's model was replaced while the scan ran: its hits mean nothing here.
  std::shared_ptr<VXMPdfControllerCalls> now = model ? model() : nullptr;
  if (!now || now.get() != searched.get()) return resetSearch(true);
  hits = std::move(result.hits);
  bands = std::move(result.bands);
  searched_query = query;
  total = int64_t(hits.size());
  if (hits.empty()) {
    state = State::notFound;
    current = 0;
    applyCurrent();
    Q_EMIT changed();
    return;
  }
  state = State::found;
  const int64_t n = int64_t(hits.size());
  if (direction >= 0) {
    // Forward takes the first hit at or after the anchor page, and the first of all if there is
    // none. With hits on pages 2, 5 and 9, anchor 5 gives current 2 and anchor 10 gives 1. current
    // counts from one; zero means no hit.
    current = 1;
    for (int64_t i = 0; i < n; ++i)
      if (hits[size_t(i)].page >= anchor) {
        current = i + 1;
        break;
      }
  } else {
    // Backward mirrors this: with the same pages, anchor 5 gives current 2, and anchor 1 finds
    // none before it and stays at 3, the last hit.
    current = n;
    for (int64_t i = n - 1; i >= 0; --i)
      if (hits[size_t(i)].page <= anchor) {
        current = i + 1;
        break;
      }
  }
  applyCurrent();
  if (reveal)
    revealCurrent();
  else
    current_unvisited = true;
  Q_EMIT changed();
}

void VXMPdfFindVM::step(int delta) {
  if (query_.empty()) {
    state = State::idle;
    Q_EMIT changed();
    return;
  }
  // This text is known to have no hits, so repeated presses do not scan again.
  if (searched_query == query_ && state == State::notFound) return;
  if (searched_query && *searched_query != query_) return startSearch(delta, true);
  if (searched_query == query_ && !hits.empty()) {
    if (total < 1) return;
    // The first step after a live search only reveals the hit already chosen, whichever way it
    // goes.
    if (current_unvisited) {
      current_unvisited = false;
    } else {
      // Stepping wraps at both ends: with three hits, 3 goes on to 1, and 1 goes back to 3.
      current += delta < 0 ? -1 : 1;
      if (current > total) current = 1;
      if (current < 1) current = total;
      applyCurrent();
    }
    revealCurrent();
    Q_EMIT changed();
    return;
  }
  // Also reached while a live scan of the same text is running: it is replaced by one that keeps
  // this direction and scrolls to its hit.
  startSearch(delta, true);
}

// Clears everything that came from a search but leaves the typed text. The token is raised first,
// so a scan still running can't bring hits back, and changed comes last, when listeners see a
// consistent state.
void VXMPdfFindVM::resetSearch(bool keepVisible) {
  live_token_->set(++scan_token);
  if (live_work_) live_work_->cancel();
  live_work_.reset();
  inflight_query.reset();
  current_unvisited = false;
  hits.clear();
  bands.clear();
  searched_query.reset();
  total = 0;
  current = 0;
  state = State::idle;
  if (!keepVisible) visible = false;
  if (std::shared_ptr<VXMPdfControllerCalls> m = model ? model() : nullptr) m->clearTextSelection();
  if (onHighlights) onHighlights({}, {}, false);
  Q_EMIT changed();
}

void VXMPdfFindVM::closeBar() {
  visible = false;
  resetSearch(false);
}

void VXMPdfFindVM::applyCurrent() {
  if (!onHighlights) return;
  const bool hasCurrent = current >= 1 && current <= int64_t(hits.size());
  const std::vector<gfx::Rect> currentRects = hasCurrent ? rectsForHit(current - 1) : std::vector<gfx::Rect>();
  std::vector<gfx::Rect> all;
  // The current hit's rectangles are left out of this list, since they are passed separately and
  // would otherwise be marked twice.
  for (size_t i = 0; i < bands.size(); ++i)
    if (int64_t(i) != current - 1) all.insert(all.end(), bands[i].begin(), bands[i].end());
  if (std::shared_ptr<VXMPdfControllerCalls> m = model ? model() : nullptr) {
    if (hasCurrent) {
      const VXMPdfFindHit& hit = hits[size_t(current - 1)];
      // The current hit is also made the document's text selection, replacing any earlier one.
      m->setTextSelectionPageIndex(hit.page, hit.location, hit.length);
    } else {
      m->clearTextSelection();
    }
  }
  onHighlights(all, currentRects, !hits.empty());
}

// The index counts from zero, unlike current, so callers pass current - 1. An index out of range,
// or no document for a hit without stored rectangles, gives an empty list.
std::vector<gfx::Rect> VXMPdfFindVM::rectsForHit(int64_t index) {
  if (index < 0) return {};
  if (index < int64_t(bands.size())) return bands[size_t(index)];
  if (index >= int64_t(hits.size())) return {};
  std::shared_ptr<VXMPdfControllerCalls> m = model ? model() : nullptr;
  if (!m) return {};
  const VXMPdfFindHit& hit = hits[size_t(index)];
  return m->highlightRectsForPageIndex(hit.page, hit.location, hit.length);
}

void VXMPdfFindVM::revealCurrent() {
  if (current < 1 || current > int64_t(hits.size()) || !onReveal) return;
  onReveal(hits[size_t(current - 1)].page, rectsForHit(current - 1));
}

std::string VXMPdfFindVM::statusText() const {
  switch (state) {
    case State::idle:
      return {};
    case State::searching:
      return "Searching\u2026";
    case State::found:
      return std::to_string(current) + " of " + std::to_string(total);
    case State::notFound:
      return "Not found";
  }
  return {};
}

// Waits for the worker only. Results it has posted are applied when the main queue runs next.
void VXMPdfFindVM::waitForScans() {
  if (scan_queue_) scan_queue_->wait_idle();
}

// ---- the search field -------------------------------------------------------------------

VXMPdfFindField::VXMPdfFindField(VXMPdfFindVM& vm, QWidget* parent) : QLineEdit(parent), vm_(&vm) {
  setObjectName("vxmPdfFindField");
  // The document controller hands the focus back to the canvas from a search field.
  setProperty("vxmSearchField", true);
  setFrame(false);
  setFixedSize(160, 20);
  QFont font = QApplication::font();
  font.setPointSizeF(12);
  font.setWeight(QFont::DemiBold);
  setFont(font);
  setPlaceholderText(QStringLiteral("Find in document"));
  setStyleSheet("QLineEdit { background: transparent; border: none; color: white; }");
  QPalette p = palette();
  p.setColor(QPalette::PlaceholderText, QColor(255, 255, 255, 178));
  p.setColor(QPalette::Text, Qt::white);
  setPalette(p);
  // textEdited fires for the user's edits and not for setText, so the bar can write the model's
  // text into the field without starting a search.
  connect(this, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (vm_) vm_->setQuery(text.toStdString());
  });
}

void VXMPdfFindField::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if (vm_ && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
    const bool back = event->modifiers() & Qt::ShiftModifier;
    // setQuery emits changed, and a listener might delete the model, so the pointer is tested
    // again before stepping.
    QPointer<VXMPdfFindVM> vm = vm_;
    // Passes on exactly the text shown, so the step searches at once instead of waiting for the
    // typing delay.
    vm->setQuery(text().toStdString());
    if (vm) vm->step(back ? -1 : +1);
    event->accept();
    return;
  }
  if (vm_ && key == Qt::Key_Escape) {
    // Accepted first, because closeBar makes the bar take this field apart while the key press is
    // still being handled.
    event->accept();
    vm_->closeBar();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

// ---- the bar ----------------------------------------------------------------------------

VXMPdfFindBar::VXMPdfFindBar(QWidget* parent) : QWidget(parent) {
  setObjectName("VXMPdfFindBar");
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  find_button_ = vxmRoundHeaderButton(vxm::icons::icon("magnifyingglass", Qt::white), "Find\u2026", 30, this);
  row->addWidget(find_button_);
  connect(find_button_, &QToolButton::clicked, this, [this] {
    if (sendAction) sendAction("x_find_text");
  });
  refresh();
}

VXMPdfFindBar::~VXMPdfFindBar() {
  auto* palettes = dynamic_cast<vxm::palettes::PaletteWindowManager*>(&VXMPaletteManager::shared());
  // Takes back only a zone this bar has reported, so closing an unused bar leaves the palettes
  // alone.
  if (zone_reported_ && palettes) palettes->setFindBarZone(std::nullopt);
}

void VXMPdfFindBar::setVM(VXMPdfFindVM* vm) {
  if (vm == vm_) return;
  disconnect(watch_);
  // The expanded parts are tied to the old model, so they go before the pointer changes; refresh
  // then builds new ones if the new model is visible.
  collapse();
  vm_ = vm;
  if (vm) watch_ = connect(vm, &VXMPdfFindVM::changed, this, &VXMPdfFindBar::refresh);
  refresh();
}

void VXMPdfFindBar::expand() {
  if (expanded_ || !vm_) return;
  // Forgets which focus request was served, so the newly built field takes the focus if the model
  // has made one.
  served_focus_ = 0;
  expanded_ = new QWidget(this);
  expanded_->setObjectName("vxmPdfFindExpanded");
  auto* row = new QHBoxLayout(expanded_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  auto* capsule = new QFrame(expanded_);
  capsule->setObjectName("vxmPdfFindCapsule");
  capsule->setStyleSheet("#vxmPdfFindCapsule { background: rgba(255,255,255,77); border-radius: 16px; }");
  auto* inside = new QHBoxLayout(capsule);
  inside->setContentsMargins(10, 6, 10, 6);
  inside->setSpacing(6);
  auto* glass = new QLabel(capsule);
  glass->setPixmap(vxm::icons::icon("magnifyingglass", Qt::white).pixmap(QSize(14, 14), capsule->devicePixelRatioF()));
  inside->addWidget(glass);
  field_ = new VXMPdfFindField(*vm_, capsule);
  inside->addWidget(field_);
  status_ = new QLabel(capsule);
  status_->setObjectName("vxmPdfFindStatus");
  status_->setFixedWidth(72);
  status_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  inside->addWidget(status_);
  row->addWidget(capsule);
  previous_ = vxmRoundHeaderButton(vxm::icons::icon("chevron.up", Qt::white), "Find Previous (Shift+Ctrl+G)", 26, expanded_);
  next_ = vxmRoundHeaderButton(vxm::icons::icon("chevron.down", Qt::white), "Find Next (Ctrl+G)", 26, expanded_);
  close_ = vxmRoundHeaderButton(vxm::icons::icon("xmark", Qt::white), "Close Find", 26, expanded_);
  row->addWidget(previous_);
  row->addWidget(next_);
  row->addWidget(close_);
  // The buttons hold the model by guarded pointer, not through the bar, and do nothing once it is
  // gone.
  const QPointer<VXMPdfFindVM> vm = vm_;
  connect(previous_, &QToolButton::clicked, this, [vm] {
    if (vm) vm->step(-1);
  });
  connect(next_, &QToolButton::clicked, this, [vm] {
    if (vm) vm->step(+1);
  });
  connect(close_, &QToolButton::clicked, this, [vm] {
    if (vm) vm->closeBar();
  });
  expanded_->installEventFilter(this);
  // Moving the window moves the bar on the screen without any event for the bar's own parts, so
  // both are watched.
  window()->installEventFilter(this);
  layout()->addWidget(expanded_);
  expanded_->show();  // a child made after its parent was shown stays hidden until told
}

void VXMPdfFindBar::collapse() {
  if (!expanded_) return;
  QWidget* going = expanded_;
  // The pointers are cleared before anything else happens, so code that runs during the hiding
  // finds the bar collapsed and doesn't touch parts on their way out.
  expanded_ = nullptr;
  field_ = nullptr;
  status_ = nullptr;
  previous_ = next_ = close_ = nullptr;
  going->removeEventFilter(this);
  window()->removeEventFilter(this);
  going->hide();
  // Collapsing may come from a key press inside the field: the parts go once it returns.
  going->deleteLater();
  // With expanded_ now null this takes back the zone reported earlier.
  reportZone();
}

// Brings the widgets in line with the model and can be called at any time: expand and collapse do
// nothing when already in the wanted state.
void VXMPdfFindBar::refresh() {
  const bool open = vm_ && vm_->visible;
  if (open)
    expand();
  else
    collapse();
  find_button_->setVisible(!open);
  if (!open) return;
  const QString query = QString::fromStdString(vm_->query());
  // Writing the same text again would move the cursor to the end while the user edits in the
  // middle.
  if (field_->text() != query) field_->setText(query);
  const bool notFound = vm_->state == VXMPdfFindVM::State::notFound;
  status_->setText(QString::fromStdString(vm_->statusText()));
  status_->setStyleSheet(notFound ? "color: rgb(255,204,0);" : "color: rgba(255,255,255,217);");
  previous_->setEnabled(!vm_->query().empty());
  next_->setEnabled(!vm_->query().empty());
  // Each new value of focus_seq is one request for the focus, served once; other changes must not
  // select the text while the user types.
  if (served_focus_ != vm_->focus_seq) {
    served_focus_ = vm_->focus_seq;
    const QPointer<VXMPdfFindBar> self(this);
    // Put off to the next turn of the event loop, since a field built just now may not be visible
    // yet.
    QTimer::singleShot(0, this, [self] {
      if (self) self->focusField(8);
    });
  }
}

void VXMPdfFindBar::focusField(int triesLeft) {
  if (!field_) return;
  if (field_->isVisible() && field_->window()) {
    field_->setFocus(Qt::OtherFocusReason);
    field_->selectAll();
    return;
  }
  if (triesLeft <= 0) return;
  const QPointer<VXMPdfFindBar> self(this);
  // Tries again on a later turn, with the count going down to zero so that a field that never
  // appears does not keep the timer going.
  QTimer::singleShot(0, this, [self, triesLeft] {
    if (self) self->focusField(triesLeft - 1);
  });
}

bool VXMPdfFindBar::eventFilter(QObject* watched, QEvent* event) {
  if (expanded_ && (watched == expanded_ || watched == window())) {
    switch (event->type()) {
      case QEvent::Move:
      case QEvent::Resize:
      case QEvent::Show:
      case QEvent::Hide:
        reportZone();
        break;
      default:
        break;
    }
  }
  // The events are only observed; passing them on lets the window and the parts handle them as
  // usual.
  return QWidget::eventFilter(watched, event);
}

void VXMPdfFindBar::reportZone() {
  auto* palettes = dynamic_cast<vxm::palettes::PaletteWindowManager*>(&VXMPaletteManager::shared());
  if (!palettes) return;
  std::optional<QRectF> zone;
  // Parts that are hidden or have no real size yet take up no room, and zone stays empty.
  if (expanded_ && expanded_->isVisible() && expanded_->window()->isVisible() && expanded_->width() > 1 &&
      expanded_->height() > 1)
    zone = QRectF(QRect(expanded_->mapToGlobal(QPoint(0, 0)), expanded_->size()));
  // An empty zone is sent once, to withdraw an earlier one; a real zone is sent every time, as its
  // place on the screen may have changed.
  if (!zone && !zone_reported_) return;
  zone_reported_ = zone.has_value();
  palettes->setFindBarZone(zone);
}
