/*
 * Asks before a document's window closes, keeps its title and edited mark in step with the
 * document, and places it on the screen. The window holds its document weakly and the document
 * decides when the window is deleted, so the methods that use the document lock the pointer first
 * and have an answer for one that is gone. While the document is open a close request is refused
 * at first; on approval the document is closed, and that hides the window.
 */
#include "app/shell/doc_window_controller.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QMenuBar>
#include <QScreen>
#include <algorithm>

#include "app/menus/main_menu.h"
#include "app/palettes/keep_clear.h"
#include "app/shell/document.h"

QRect vxmCascadedWindowFrame(const QRect& visible, int others) {
  QRect frame = visible;
  if (others > 0 && visible.height() > 400) {
    // With 1 other window the step is 28, with 8 it is 224, and with 9 it is 28 again. The bottom
    // edge stays, so the window gets shorter; on a frame 500 high the top moves 100 at most, which
    // leaves 400.
    const int step = ((others - 1) % 8) * 28 + 28;
    frame.setTop(visible.top() + std::min(visible.height() - 400, step));
  }
  return frame;
}

VXMDocWindowController::VXMDocWindowController(std::weak_ptr<Document> document) : document_(std::move(document)) {
  setObjectName("VXMDocumentWindow");
  setAttribute(Qt::WA_DeleteOnClose, false);
  // Set before menuBar() is called below: with no bar set, that call creates an empty one, which
  // would be marked instead.
  if (VXMMainMenu* menu = VXMMainMenu::shared()) setMenuBar(menu->makeMenuBar(this));
  // Palettes never open over the window's menu bar.
  vxm::palettes::markKeepClear(menuBar());
  VXMResponderChain::setCanBecomeMain(this);
  resize(1000, 700);
}

VXMDocWindowController::~VXMDocWindowController() = default;

void VXMDocWindowController::cascadeOnScreen() {
  QScreen* screen = this->screen();
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  int others = 0;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w == this || !w->isVisible() || w->isMinimized()) continue;
    if (qobject_cast<VXMDocWindowController*>(w)) ++others;
  }
  // The visible frame is the window's outer frame; Qt places the client area.
  setGeometry(vxmCascadedWindowFrame(screen->availableGeometry(), others));
}

std::string VXMDocWindowController::windowTitleForDocumentDisplayName(const std::string& displayName) const {
  std::shared_ptr<Document> doc = document_.lock();
  return doc ? doc->windowTitle(displayName) : displayName;
}

void VXMDocWindowController::synchronizeWindowTitleWithDocumentName() {
  std::shared_ptr<Document> doc = document_.lock();
  if (!doc) return;
  // Qt shows its modified mark at [*], so setWindowModified, which Document also calls alone,
  // needs it in the title.
  setWindowTitle(QString::fromStdString(windowTitleForDocumentDisplayName(doc->displayName())) + "[*]");
  setWindowModified(doc->isDocumentEdited());
}

void VXMDocWindowController::closeEvent(QCloseEvent* event) {
  std::shared_ptr<Document> doc = document_.lock();
  if (!doc || doc->isClosed() || closeApproved_) {
    event->accept();
    return;
  }
  event->ignore();
  // The question may run its own event loop, where a second close request would otherwise ask
  // again.
  if (asking_) return;
  asking_ = true;
  std::weak_ptr<Document> weak = doc;
  doc->canCloseDocument([this, weak](bool shouldClose) {
    asking_ = false;
    std::shared_ptr<Document> d = weak.lock();
    if (!shouldClose || !d) return;
    closeApproved_ = true;
    d->close();
  });
}

bool VXMDocWindowController::respondsToAction(std::string_view action) const {
  return action == "performClose:" || action == "performMiniaturize:" || action == "performZoom:" ||
         action == "toggleFullScreen:";
}

void VXMDocWindowController::performAction(std::string_view action, QObject*) {
  if (action == "performClose:") {
    close();
  } else if (action == "performMiniaturize:") {
    showMinimized();
  } else if (action == "performZoom:") {
    isMaximized() ? showNormal() : showMaximized();
  } else if (action == "toggleFullScreen:") {
    isFullScreen() ? showNormal() : showFullScreen();
  }
}

bool VXMDocWindowController::validateMenuItem(QAction* item) {
  if (item->objectName() == QLatin1String("toggleFullScreen:"))
    item->setText(isFullScreen() ? "Exit Full Screen" : "Enter Full Screen");
  return true;
}

// Null ends the chain once the document is gone; the pointer returned does not keep the document
// alive.
VXMResponder* VXMDocWindowController::nextResponder() const {
  std::shared_ptr<Document> doc = document_.lock();
  return doc.get();
}
