/*
 * Shows the page grid's header bar over the editor and routes the window's input to the grid's
 * model while the grid is open. The overlay's show puts the document into its grid layout, creates
 * the model and the bar, then hooks up the canvas callbacks and event filters; hide undoes this.
 * Clicks, drags and menu requests arrive through the canvas callbacks, keys through a filter on
 * the application, and resizes through the same filter function. The bar observes both models and
 * redraws its summary and button states from them. Closing runs through the model's on_close,
 * which posts hide to a later turn of the main queue.
 */
#include "pdfui/pages/organize_view.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>

#include "app/controller/doc_manager.h"
#include "app/icons/icon_lookup.h"
#include "app/palettes/keep_clear.h"
#include "canvas/view/skia_view.h"
#include "pdfui/common/view_parts.h"
#include "pdfui/pages/pages_model.h"
#include "platform/core/main_queue.h"
#include "platform/tolvendi/logger.h"

namespace {

constexpr int kOrganizeHeaderHeight = 88;
const QColor kOrganizeRed(255, 59, 48);

QToolButton* organize_view_button(const char* symbol, const QString& help, QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setObjectName(QString::fromLatin1(symbol));
  b->setAutoRaise(true);
  b->setFixedSize(24, 22);
  b->setToolTip(help);
  b->setAccessibleName(help);
  // White on the red band.
  b->setIcon(vxm::icons::icon(symbol, Qt::white));
  return b;
}

}  // namespace

// Translates a Qt key event into the model's own key codes; a key not listed keeps the code -1,
// which the model matches to nothing but can still read through its characters. Qt's
// ControlModifier becomes command and MetaModifier becomes control; on macOS Qt by default reports
// the Command key as ControlModifier, so the same mapping serves there.
VXMOrganizeKey vxmOrganizeKeyOf(const QKeyEvent& event) {
  VXMOrganizeKey key;
  switch (event.key()) {
    case Qt::Key_Escape:
      key.code = kVXMOrganizeKeyEscape;
      break;
    case Qt::Key_Return:
      key.code = kVXMOrganizeKeyReturn;
      break;
    case Qt::Key_Enter:
      key.code = kVXMOrganizeKeyEnter;
      break;
    case Qt::Key_Left:
      key.code = kVXMOrganizeKeyLeft;
      break;
    case Qt::Key_Right:
      key.code = kVXMOrganizeKeyRight;
      break;
    case Qt::Key_Up:
      key.code = kVXMOrganizeKeyUp;
      break;
    case Qt::Key_Down:
      key.code = kVXMOrganizeKeyDown;
      break;
    case Qt::Key_PageUp:
      key.code = kVXMOrganizeKeyPageUp;
      break;
    case Qt::Key_PageDown:
      key.code = kVXMOrganizeKeyPageDown;
      break;
    case Qt::Key_Home:
      key.code = kVXMOrganizeKeyHome;
      break;
    case Qt::Key_End:
      key.code = kVXMOrganizeKeyEnd;
      break;
    // Backspace is the model's plain delete key, while Qt's Key_Delete is its forward delete; the
    // model treats both alike.
    case Qt::Key_Backspace:
      key.code = kVXMOrganizeKeyDelete;
      break;
    case Qt::Key_Delete:
      key.code = kVXMOrganizeKeyForwardDelete;
      break;
    default:
      break;
  }
  const Qt::KeyboardModifiers mods = event.modifiers();
  key.shift = mods & Qt::ShiftModifier;
  key.command = mods & Qt::ControlModifier;
  key.control = mods & Qt::MetaModifier;
  key.option = mods & Qt::AltModifier;
  // Letters come from the key code because with Ctrl held the event's text is usually a control
  // character: Ctrl+A would give character 1, and the model's test for "a" would fail.
  if (event.key() >= Qt::Key_A && event.key() <= Qt::Key_Z)
    key.characters = std::string(1, char('a' + (event.key() - Qt::Key_A)));
  else
    key.characters = event.text().toStdString();
  return key;
}

// ---- The header bar -------------------------------------------------------------------------------

VXMOrganizePagesView::VXMOrganizePagesView(std::shared_ptr<VXMPagesVM> pages,
                                           std::shared_ptr<VXMOrganizePagesVM> organize, QWidget* parent)
    : QWidget(parent), pages_(std::move(pages)), organize_(std::move(organize)) {
  setObjectName("VXMOrganizePagesView");
  // Palettes step off the bar when it shows, so its buttons are never hidden.
  vxm::palettes::markKeepClear(this);
  // Set on the bar itself so that the labels and buttons created as its children inherit the white
  // text.
  QPalette white = palette();
  white.setColor(QPalette::WindowText, Qt::white);
  white.setColor(QPalette::ButtonText, Qt::white);
  setPalette(white);
  auto* row = vxmBoxLayout<QHBoxLayout>(this, {14, 9, 14, 9}, 10);
  auto* title = new QLabel(tr("Organize Pages"), this);
  QFont bold = title->font();
  bold.setPixelSize(13);
  bold.setWeight(QFont::DemiBold);
  title->setFont(bold);
  row->addWidget(title);
  summary_ = new QLabel(this);
  summary_->setObjectName("VXMOrganizeSummary");
  QFont small = summary_->font();
  small.setPixelSize(11);
  summary_->setFont(small);
  vxmSetPaletteColor(summary_, QPalette::WindowText, QColor(255, 255, 255, 191));
  row->addWidget(summary_);
  row->addSpacing(12);
  row->addStretch(1);
  rotate_left_ = organize_view_button("rotate.left", tr("Rotate Counterclockwise"), this);
  rotate_right_ = organize_view_button("rotate.right", tr("Rotate Clockwise"), this);
  duplicate_ = organize_view_button("plus.square.on.square", tr("Duplicate"), this);
  extract_ = organize_view_button("square.and.arrow.up.on.square", tr("Extract to a New PDF\u2026"), this);
  for (QToolButton* b : {rotate_left_, rotate_right_, duplicate_, extract_}) row->addWidget(b);
  auto* divider = new QFrame(this);
  divider->setFrameShape(QFrame::VLine);
  divider->setFixedHeight(18);
  row->addWidget(divider);
  insert_ = organize_view_button("square.and.arrow.down.on.square", tr("Insert Pages from File\u2026"), this);
  row->addWidget(insert_);
  done_ = new QPushButton(tr("Done"), this);
  done_->setObjectName("VXMOrganizeDone");
  // A standard button: its title in the button colours, not the bar's white.
  QPalette standard = done_->palette();
  for (QPalette::ColorRole role : {QPalette::ButtonText, QPalette::WindowText, QPalette::Button})
    standard.setColor(role, QApplication::palette().color(role));
  done_->setPalette(standard);
  done_->setAutoDefault(false);
  row->addWidget(done_);

  // The connections hold the model weakly. The helper reads the selection at the moment of the
  // click, so the buttons act on what is selected then, not on what was selected when the bar was
  // built.
  const std::weak_ptr<VXMOrganizePagesVM> weak = organize_;
  auto selection = [weak](auto act) {
    return [weak, act] {
      if (std::shared_ptr<VXMOrganizePagesVM> m = weak.lock()) act(*m, m->sortedSelection());
    };
  };
  connect(rotate_left_, &QToolButton::clicked, this,
          selection([](VXMOrganizePagesVM& m, const std::vector<int64_t>& t) { m.rotate(t, -90); }));
  connect(rotate_right_, &QToolButton::clicked, this,
          selection([](VXMOrganizePagesVM& m, const std::vector<int64_t>& t) { m.rotate(t, 90); }));
  connect(duplicate_, &QToolButton::clicked, this,
          selection([](VXMOrganizePagesVM& m, const std::vector<int64_t>& t) { m.duplicate(t); }));
  connect(extract_, &QToolButton::clicked, this,
          selection([](VXMOrganizePagesVM& m, const std::vector<int64_t>& t) { m.extract(t); }));
  connect(insert_, &QToolButton::clicked, this, [weak] {
    if (std::shared_ptr<VXMOrganizePagesVM> m = weak.lock()) m->insertFromFile();
  });
  connect(done_, &QPushButton::clicked, this, [weak] {
    std::shared_ptr<VXMOrganizePagesVM> m = weak.lock();
    if (m && m->on_close) m->on_close();
  });
  // The observers are stored in models that can outlive the bar, so they check a QPointer before
  // calling into it.
  const QPointer<VXMOrganizePagesView> self(this);
  pages_observer_ = pages_->addObserver([self] {
    if (self) self->refresh();
  });
  organize_observer_ = organize_->addObserver([self] {
    if (self) self->refresh();
  });
  // Nothing has notified the bar yet, so the summary and the button states are filled in once by
  // hand.
  refresh();
}

// The bar shares ownership of both models, so they are still alive here to take the observers
// back.
VXMOrganizePagesView::~VXMOrganizePagesView() {
  pages_->removeObserver(pages_observer_);
  organize_->removeObserver(organize_observer_);
}

// Only the buttons that act on selected pages follow the selection; Insert and Done work without
// one and stay enabled.
void VXMOrganizePagesView::refresh() {
  summary_->setText(QString::fromStdString(organize_->summaryText()));
  const bool any = !organize_->selected().empty();
  for (QToolButton* b : {rotate_left_, rotate_right_, duplicate_, extract_}) b->setEnabled(any);
}

void VXMOrganizePagesView::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), kOrganizeRed); }

// ---- The overlay ----------------------------------------------------------------------------------

VXMOrganizeOverlay::VXMOrganizeOverlay(QWidget* editor, std::weak_ptr<VXMDocManager> controller)
    : editor_(editor), controller_(std::move(controller)) {}

VXMOrganizeOverlay::~VXMOrganizeOverlay() {
  // Only what this object installed goes; the grid itself is left to the document.
  removeKeyMonitor();
  clearCanvasCallbacks();
}

// Does nothing when already shown or when the editor is gone. The document enters its grid layout
// first, because the column count it returns decides whether a grid is possible at all; a missing
// document takes the same way out as a refusal.
void VXMOrganizeOverlay::show() {
  if (shown() || !editor_) return;
  std::shared_ptr<VXMDocManager> d = controller_.lock();
  const std::optional<int64_t> columns = d ? d->enterOrganizeMode() : std::nullopt;
  if (!columns || *columns <= 0) {
    tolvendi::ALog.generic_log("Organize Pages: this document cannot be laid out as a grid \u2014 ignored",
                               tolvendi::tlog_level::debug);
    return;
  }
  pages_ = std::dynamic_pointer_cast<VXMPagesVM>(d->pages_vm());
  if (!pages_) {
    // The grid layout is already on at this point, so it has to be undone before giving up.
    d->leaveOrganizeMode();
    tolvendi::ALog.generic_log("Organize Pages: this document has no pages model \u2014 ignored",
                               tolvendi::tlog_level::debug);
    return;
  }
  organize_ = std::make_shared<VXMOrganizePagesVM>(pages_);
  const QPointer<VXMOrganizeOverlay> self(this);
  // In a later turn: the model that asks may still be at work.
  organize_->on_close = [self] {
    platform::MainQueue::shared().post([self] {
      if (self) self->hide();
    });
  };
  // The keyboard needs the real grid size: with the default of one column, Up and Down would move
  // by a single page.
  organize_->setColumns(*columns);
  organize_->setRowsPerScreen(d->organizeRowsPerScreen());
  header_ = new VXMOrganizePagesView(pages_, organize_, editor_);
  placeHeader();
  header_->show();
  header_->raise();
  // The filters on the editor and the canvas are there for their resizes; keys are caught by the
  // application filter installed further down.
  editor_->installEventFilter(this);
  canvas_ = d->main_skia_view.data();
  if (canvas_) canvas_->installEventFilter(this);
  // Needs canvas_ and organize_ to be set, since the callbacks take a weak copy of the model as it
  // is now.
  installCanvasCallbacks();
  pages_->openOrganizer();
  // The flag pairs the installation with removeKeyMonitor, and eventFilter ignores keys while it
  // is off.
  if (!key_monitor_) {
    qApp->installEventFilter(this);
    key_monitor_ = true;
  }
  // The model seeded its selection and focus without telling the canvas, so they are sent here for
  // the first time.
  organize_->syncCanvas();
}

// Input is cut off first, so no key or canvas callback can reach the grid while it is being taken
// down. The models are released last, after the document has left the grid layout and the pages
// model has been told.
void VXMOrganizeOverlay::hide() {
  if (!shown()) return;
  removeKeyMonitor();
  clearCanvasCallbacks();
  if (editor_) editor_->removeEventFilter(this);
  if (canvas_) canvas_->removeEventFilter(this);
  // Deleted at once, not through deleteLater. A click on Done only posts hide, so the button's
  // signal has returned by the time this runs.
  delete header_.data();
  header_ = nullptr;
  if (organize_) {
    if (std::shared_ptr<VXMDocManager> d = controller_.lock()) d->leaveOrganizeMode();
    if (pages_) pages_->closeOrganizer();
  }
  organize_.reset();
  pages_.reset();
  // canvas_ is kept after hiding so that keyboard focus can go back to the page view.
  if (canvas_ && canvas_->window() && QApplication::focusWidget() != canvas_) canvas_->setFocus(Qt::OtherFocusReason);
}

void VXMOrganizeOverlay::removeKeyMonitor() {
  if (!key_monitor_) return;
  qApp->removeEventFilter(this);
  key_monitor_ = false;
}

void VXMOrganizeOverlay::placeHeader() {
  if (header_ && editor_) header_->setGeometry(0, 0, editor_->width(), kOrganizeHeaderHeight);
}

// GCC 12 reads the QPointer copies these lambdas hold as used after their
// delete when the temporaries die (a false -Wuse-after-free).
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuse-after-free"
#endif
void VXMOrganizeOverlay::installCanvasCallbacks() {
  auto* canvas = qobject_cast<VXMSkiaView*>(canvas_.data());
  if (!canvas) return;
  const std::weak_ptr<VXMOrganizePagesVM> weak = organize_;
  const QPointer<VXMOrganizeOverlay> self(this);
  // The flags are read as Qt modifiers, with Control as command, as for keys. A second click in a
  // row opens the page instead of selecting it.
  canvas->onOrganizeClick = [weak](int page, uint64_t flags, int clicks) {
    std::shared_ptr<VXMOrganizePagesVM> m = weak.lock();
    if (!m) return;
    if (clicks < 2)
      m->click(page, flags & Qt::ShiftModifier, flags & Qt::ControlModifier);
    else
      m->activate(page);
  };
  // A negative gap means the drag is over no gap: it clears the model's gap and hides the
  // indicator.
  canvas->onOrganizeDragGap = [weak, self](int gap) {
    std::shared_ptr<VXMOrganizePagesVM> m = weak.lock();
    if (!m) return;
    m->setDropGap(gap < 0 ? std::nullopt : std::optional<int64_t>(gap));
    if (self) self->updateDropIndicator(gap);
  };
  // The gap and the indicator go before the pages move, as the gap refers to the old order.
  // Dragging a selected page takes the whole selection along: with 2 and 3 selected, dragging 3
  // moves both, while dragging 7 moves only 7.
  canvas->onOrganizeDrop = [weak, self](int page, int gap) {
    std::shared_ptr<VXMOrganizePagesVM> m = weak.lock();
    if (!m) return;
    m->setDropGap(std::nullopt);
    if (self && self->drop_indicator_) self->drop_indicator_->hide();
    const std::vector<int64_t> moving = m->selected().count(page) ? m->sortedSelection() : std::vector<int64_t>{page};
    m->drop(moving, gap);
  };
  canvas->onOrganizeMenu = [self](int page) -> QMenu* { return self ? self->contextMenu(page) : nullptr; };
}
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic pop
#endif

// Runs from both hide and the destructor. The pointers turn null when Qt deletes their widgets, so
// it also works after the canvas is gone and when called twice.
void VXMOrganizeOverlay::clearCanvasCallbacks() {
  delete drop_indicator_.data();
  drop_indicator_ = nullptr;
  if (auto* canvas = qobject_cast<VXMSkiaView*>(canvas_.data())) {
    canvas->onOrganizeClick = nullptr;
    canvas->onOrganizeDragGap = nullptr;
    canvas->onOrganizeDrop = nullptr;
    canvas->onOrganizeMenu = nullptr;
  }
}

// The menu deletes itself on closing. The caller gets it unopened, or null when the grid is
// already gone.
QMenu* VXMOrganizeOverlay::contextMenu(int64_t page) {
  if (!organize_) return nullptr;
  auto* menu = new QMenu(canvas_ ? canvas_.data() : editor_.data());
  menu->setObjectName("VXMOrganizeContextMenu");
  menu->setAttribute(Qt::WA_DeleteOnClose);
  for (VXMOrganizeMenuItem& item : organize_->contextMenu(page)) {
    // A separator is known by its empty run, so this test has to come before run is moved into the
    // connection below.
    if (item.separator()) {
      menu->addSeparator();
      continue;
    }
    QAction* a = menu->addAction(QString::fromStdString(item.title));
    connect(a, &QAction::triggered, menu, [run = std::move(item.run)] { run(); });
  }
  return menu;
}

// Places the bar that marks the drop gap, creating it on first use as a child of the canvas; the
// rectangle is therefore applied in canvas coordinates. It is hidden when there is no gap or the
// document gives no rectangle.
void VXMOrganizeOverlay::updateDropIndicator(int gap) {
  std::shared_ptr<VXMDocManager> d = controller_.lock();
  const std::optional<gfx::Rect> rect =
      gap >= 0 && d && canvas_ && organize_ ? d->organizeDropIndicatorRect(gap) : std::nullopt;
  if (!rect) {
    if (drop_indicator_) drop_indicator_->hide();
    return;
  }
  if (!drop_indicator_) {
    drop_indicator_ = new QWidget(canvas_);
    drop_indicator_->setObjectName("VXMOrganizeDropIndicator");
    // Without this the bar would take the mouse events under the pointer, and the canvas beneath
    // would miss them.
    drop_indicator_->setAttribute(Qt::WA_TransparentForMouseEvents);
    const QColor accent = canvas_->palette().color(QPalette::Highlight);
    drop_indicator_->setStyleSheet(QStringLiteral("background: %1; border-radius: 2px;").arg(accent.name()));
  }
  // toAlignedRect rounds outwards, so a thin bar does not shrink away: x from 10.4 to 13.6 becomes
  // 10 to 14.
  drop_indicator_->setGeometry(QRectF(rect->x(), rect->y(), rect->width(), rect->height()).toAlignedRect());
  drop_indicator_->show();
  drop_indicator_->raise();
}

void VXMOrganizeOverlay::relayout() {
  std::shared_ptr<VXMDocManager> d = controller_.lock();
  if (!d || !organize_) return;
  const std::optional<int64_t> columns = d->relayoutOrganizeGrid();
  // The setters notify even for an equal value, so only real changes are passed on. If no usable
  // column count comes back, the old one stays.
  if (columns && *columns > 0 && *columns != organize_->columns()) organize_->setColumns(*columns);
  const int64_t rows = d->organizeRowsPerScreen();
  if (rows != organize_->rows_per_screen()) organize_->setRowsPerScreen(rows);
}

// Serves the filters on the editor, the canvas and the application. Resizes are only observed and
// go on to their widget; a key the grid handles ends here.
bool VXMOrganizeOverlay::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type == QEvent::Resize) {
    if (watched == editor_.data()) placeHeader();
    if (watched == canvas_.data()) relayout();
    return false;
  }
  if (!key_monitor_ || !organize_ || (type != QEvent::KeyPress && type != QEvent::ShortcutOverride)) return false;
  // Only the window's own keys, seen once at the widget that takes them.
  auto* widget = qobject_cast<QWidget*>(watched);
  // The application filter sees keys of other windows and of objects that are not widgets too.
  // Both are let through, so a dialog opened over the editor keeps its keys.
  if (!widget || !editor_ || widget->window() != editor_->window()) return false;
  const VXMOrganizeKey key = vxmOrganizeKeyOf(*static_cast<QKeyEvent*>(event));
  if (type == QEvent::ShortcutOverride) {
    // Keys the grid takes are not shortcuts meanwhile.
    if (!VXMOrganizePagesVM::wantsKey(key)) return false;
    // Accepting a ShortcutOverride tells Qt to deliver the key as an ordinary key press instead of
    // a shortcut; that press then comes back through this filter and reaches handleKey.
    event->accept();
    return true;
  }
  // The model may close the grid (a later turn): it is held for the call.
  const std::shared_ptr<VXMOrganizePagesVM> model = organize_;
  return model->handleKey(key);
}
