/*
 * Shows the welcome window, takes it away when the user turns to something else, and brings it
 * back when no other window is left. present shows it and installs the monitor, an event filter on
 * the application plus signal connections, whose findings end in dismiss. dismiss removes the
 * monitor and then either reports a close by the user or starts a timer. That timer runs
 * checkLastWindow, which may call present again. isPresented_ ties these together: it makes a
 * second dismiss do nothing and keeps late callbacks from acting on a hidden window.
 */
#include "app/shell/splash_window.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainterPath>
#include <QPointer>
#include <QPlainTextEdit>
#include <QRegion>
#include <QScreen>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QWindow>

#include "app/menus/main_menu.h"
#include "app/menus/menu_item.h"
#include "app/recents/recent_files.h"
#include "app/shell/doc_window_controller.h"
#include "app/shell/document.h"
#include "app/shell/new_document_controller.h"
#include "app/shell/splash_recent_tiles.h"
#include "app/window/widget_parts.h"
#include "platform/core/main_queue.h"
#include "platform/tolvendi/logger.h"

namespace {

// More than a log text: dismiss compares its reason with this one to tell the user's own close
// from the other dismissals.
constexpr const char* kSplashCloseBadge = "close badge";

bool splashIsTextField(const QWidget* w) {
  return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
         qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w);
}

// A modifier pressed alone is only the start of a shortcut, so the event filter does not dismiss
// for it.
bool splashIsModifierKey(int key) {
  switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
      return true;
    default:
      return false;
  }
}

// The document window of a top-level widget, or null.
bool splashIsDocumentWindow(const QWidget* w) {
  if (!w) return false;
  for (const auto& doc : VXMNewDocumentController::shared().documents())
    if (doc->windowController() == w) return true;
  return false;
}

}  // namespace

VXMSplashWindow& VXMSplashWindow::shared() {
  // Allocated and not deleted, so no widget destructor runs during static destruction, when the
  // application object may be gone.
  static auto* window = new VXMSplashWindow;
  return *window;
}

// Returned by reference so that the application can set it. buildContent reads it once, so it has
// to be set before the content is built.
std::function<QWidget*(VXMSplashWindow&)>& VXMSplashWindow::contentFactory() {
  static std::function<QWidget*(VXMSplashWindow&)> factory;
  return factory;
}

VXMSplashWindow::AccountCard& VXMSplashWindow::accountCard() {
  static AccountCard card;
  return card;
}

VXMSplashWindow::VXMSplashWindow() : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint) {
  setWindowTitle(kTitle);
  setObjectName("VXMSplashWindow");
  vxmFlushColumn(this);
  lastWindowWatch_.setInterval(250);
  connect(&lastWindowWatch_, &QTimer::timeout, this, [this] { checkLastWindow(); });
}

// Call this before present: the window's fixed height is worked out there from the bar's size hint
// and is not changed here.
void VXMSplashWindow::setMenuBar(QMenuBar* bar) {
  menuBar_ = bar;
  layout()->setMenuBar(bar);
  VXMResponderChain::setCanBecomeMain(this);
}

void VXMSplashWindow::buildContent() {
  // Set before the factory runs, so a present called from inside it would not build the content a
  // second time.
  ui_built = true;
  if (const auto& factory = contentFactory()) content_ = factory(*this);
  if (!content_) {
    // Without the content of the application: the recent files alone.
    content_ = new QWidget(this);
    auto* column = new QVBoxLayout(content_);
    column->addWidget(new VXMSplashRecentTiles(
        [](const VXMSplashRecentTiles::Item& item) { vsync::VXMRecentFiles::shared().open(item); }, content_));
  }
  content_->setParent(this);
  content_->setFixedSize(kContentWidth, kContentHeight);
  layout()->addWidget(content_);
  layout()->activate();
  setFixedSize(kContentWidth, kContentHeight + (menuBar_ ? menuBar_->sizeHint().height() : 0));
}

void VXMSplashWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Rounded corners of 12 points on a frameless window.
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()), 12, 12);
  setMask(QRegion(path.toFillPolygon().toPolygon()));
}

void VXMSplashWindow::present(bool revealAccountCard) {
  if (!ui_built && content_waits_a_turn) {
    // The window's size without its content; the content comes a turn later.
    setFixedSize(kContentWidth, kContentHeight + (menuBar_ ? menuBar_->sizeHint().height() : 0));
    const QPointer<VXMSplashWindow> self(this);
    platform::MainQueue::shared().post([self, revealAccountCard] {
      // By now the window may have been dismissed, or another present may have built the content.
      // If it was dismissed, the next present builds the content at once, as content_waits_a_turn
      // is already false.
      if (!self || !self->isPresented_ || self->ui_built) return;
      self->buildContent();
      // The content learns of this showing as it would have before it.
      Q_EMIT self->willShow(revealAccountCard);
    });
  } else if (!ui_built) {
    buildContent();
  }
  content_waits_a_turn = false;
  isPresented_ = true;
  // The window is up again, so there is no last window to wait for.
  lastWindowWatch_.stop();
  if (accountCard().prepareForShowing) accountCard().prepareForShowing(revealAccountCard);
  // When the content waits a turn this reaches only the listeners already connected; the posted
  // block emits it again for the content.
  Q_EMIT willShow(revealAccountCard);
  // The recent files whose files are gone leave the list.
  vsync::VXMRecentFiles::shared().refresh();
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    // width() and height() are already final here, because the fixed size was set above or by an
    // earlier present.
    move(area.center() - QPoint(width() / 2, height() / 2));
  }
  show();
  raise();
  activateWindow();
  installMonitor();
}

void VXMSplashWindow::dismiss(const std::string& reason) {
  // Several watchers can report the same user action; the first one dismisses and the rest end
  // here, so the callback and the log entry come once.
  if (!isPresented_) return;
  isPresented_ = false;
  auto_dismiss_on_document = false;
  removeMonitor();
  closing_ = true;
  hide();
  closing_ = false;
  tolvendi::ALog.generic_log("welcome: dismissed — " + reason, tolvendi::tlog_level::debug);
  // After a close by the user the timer is not started, so the window does not come back by
  // itself; what follows is up to onUserClosed. With any other reason the watch for the last
  // window begins.
  if (reason == kSplashCloseBadge) {
    if (onUserClosed) onUserClosed();
  } else {
    watchForLastWindow();
  }
}

// The action runs a turn later, after the window is hidden and the calling click handler has
// returned. It runs even if the window was not presented, since dismiss then merely returns.
void VXMSplashWindow::dismissThenPerform(const std::string& reason, std::function<void()> action) {
  dismiss(reason);
  QPointer<VXMSplashWindow> self(this);
  platform::MainQueue::shared().post([self, action = std::move(action)] {
    if (self && action) action();
  });
}

void VXMSplashWindow::showFromMenu() {
  // A window the user asked for does not go away just because a document opens; the monitor's
  // other rules still apply.
  auto_dismiss_on_document = false;
  present(false);
}

void VXMSplashWindow::showAccountCard() {
  auto_dismiss_on_document = false;
  present(true);
}

void VXMSplashWindow::documentDidOpen() {
  if (auto_dismiss_on_document) dismiss("a document window opened");
}

QWidget* VXMSplashWindow::recentTiles() const {
  // Null until buildContent has run, and also when the content holds no such list.
  return content_ ? content_->findChild<VXMSplashRecentTiles*>() : nullptr;
}

bool VXMSplashWindow::noDocumentWindowVisible() { return !VXMNewDocumentController::shared().documentWindowShown(); }

void VXMSplashWindow::retargetAboutItem(QWidget* mainMenuRoot) {
  if (!mainMenuRoot || mainMenuRoot->actions().isEmpty()) return;
  QMenu* appMenu = mainMenuRoot->actions().first()->menu();
  if (!appMenu) return;
  for (QAction* item : appMenu->actions()) {
    if (vxmItemAction(item) != "orderFrontStandardAboutPanel:") continue;
    // This is the string respondsToAction and performAction compare with, so the three must be
    // spelled alike.
    item->setObjectName("showFromMenu:");
    vxmSetItemTarget(item, &shared());
    return;
  }
}

bool VXMSplashWindow::respondsToAction(std::string_view action) const {
  return action == "showFromMenu:" || action == "showAccountCard:";
}

void VXMSplashWindow::performAction(std::string_view action, QObject*) {
  if (action == "showFromMenu:") showFromMenu();
  if (action == "showAccountCard:") showAccountCard();
}

// ---- the monitor and the observers -------------------------------------------------------------

bool VXMSplashWindow::isOwnWidget(const QObject* object) const {
  const auto* w = qobject_cast<const QWidget*>(object);
  return w && w->window() == this;
}

void VXMSplashWindow::installMonitor() {
  // present can be called while the window is already up; without this the signals would be
  // connected twice.
  removeMonitor();
  qApp->installEventFilter(this);
  monitorInstalled_ = true;
  QPointer<VXMSplashWindow> self(this);
  // A menu command: an item of the main menu sends its action.
  if (VXMMainMenu* menu = VXMMainMenu::shared()) {
    for (QMenu* top : menu->menus())
      observers_.push_back(connect(top, &QMenu::triggered, this, [self](QAction* item) {
        if (!self) return;
        const std::string action = vxmItemAction(item);
        // These two commands ask for this very window, so they must not dismiss it.
        if (action == "showFromMenu:" || action == "showAccountCard:") return;
        self->dismiss("menu command");
      }));
  }
  // A document window becoming the focus window.
  observers_.push_back(connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [self](QWindow* window) {
    // Applies only to a window that came back by itself; one opened from the menu has the flag
    // cleared.
    if (!self || !window || !self->auto_dismiss_on_document) return;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w != self && w->windowHandle() == window && splashIsDocumentWindow(w))
        return self->dismiss("a document window opened");
  }));
}

void VXMSplashWindow::removeMonitor() {
  if (monitorInstalled_) qApp->removeEventFilter(this);
  monitorInstalled_ = false;
  for (const QMetaObject::Connection& c : observers_) disconnect(c);
  observers_.clear();
}

// Watches and never consumes: each path returns false, so the key or click that dismisses the
// window still reaches its receiver.
bool VXMSplashWindow::eventFilter(QObject* watched, QEvent* event) {
  if (!isPresented_ || !watched->isWidgetType()) return false;
  const QEvent::Type type = event->type();
  if (type != QEvent::KeyPress && type != QEvent::MouseButtonPress && type != QEvent::Show) return false;
  auto* widget = static_cast<QWidget*>(watched);
  if (type == QEvent::Show) {
    // A menu of another window's bar (or a context menu there) opening; this window's own menus belong to it.
    if (qobject_cast<QMenu*>(widget) && QApplication::activeWindow() != this) dismiss("menu opened");
    return false;
  }
  // Only the event's first receiver decides (parents see it again as it propagates).
  // The account card's sign-in page is up in a window of its own.
  if (accountCard().webSessionRunning && accountCard().webSessionRunning()) return false;
  QWidget* window = widget->window();
  // The bits of Qt::Popup (9) are also contained in Qt::Tool (11) and Qt::ToolTip (13), so input
  // in tool windows and tooltips is passed over here as well. A plain window (1) does not match.
  if (window && (window->windowFlags() & Qt::Popup) == Qt::Popup) return false;  // menus have their own rules
  if (type == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (splashIsModifierKey(key->key())) return false;
    // Typing into a field of this window, such as one in the content, is use of the window and not
    // a turn away from it.
    if (window == this && splashIsTextField(QApplication::focusWidget())) return false;
    dismiss("key");
    return false;
  }
  if (window != this) dismiss("click in another window");
  return false;
}

// While a text field has the focus the filter lets keys pass, so an Escape the field leaves
// unhandled arrives here and still dismisses.
void VXMSplashWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    dismiss("Esc / cancel");
    return;
  }
  QWidget::keyPressEvent(event);
}

void VXMSplashWindow::mousePressEvent(QMouseEvent* event) { event->accept(); }

void VXMSplashWindow::closeEvent(QCloseEvent* event) {
  // closing_ is set only while dismiss hides the window; a close event in that time takes the
  // normal way instead of starting another dismissal.
  if (closing_) return QWidget::closeEvent(event);
  // The window manager's close: as the close badge.
  event->ignore();
  dismiss(kSplashCloseBadge);
}

// ---- the last window ---------------------------------------------------------------------------

void VXMSplashWindow::watchForLastWindow() { lastWindowWatch_.start(); }

void VXMSplashWindow::checkLastWindow() {
  VXMNewDocumentController& documents = VXMNewDocumentController::shared();
  // The watch ends for good in these cases; a later dismiss starts it again.
  if (isPresented_ || !documents.documents().empty() || documents.app_terminating) return lastWindowWatch_.stop();
  // Here the timer keeps running: the question is put again 250 ms later, when the dialog or menu
  // may be closed.
  if (QApplication::activeModalWidget() || QApplication::activePopupWidget()) return;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w == this || !w->isVisible()) continue;
    const Qt::WindowType kind = w->windowType();
    // Helper windows do not count as a window still up, so a lone tool palette does not hold the
    // welcome window back.
    if (kind == Qt::Tool || kind == Qt::ToolTip || kind == Qt::Popup || kind == Qt::SplashScreen) continue;
    return;  // a window is still up
  }
  lastWindowWatch_.stop();
  present(false);
  // Marks this showing as automatic, so the next document window takes it away. dismiss,
  // showFromMenu and showAccountCard clear the mark.
  auto_dismiss_on_document = true;
}
