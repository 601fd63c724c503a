/*
 * Builds the two read-only text windows, help and credits, and ties them to the menus.
 * installHelpWindows puts closures on two shared objects; when one runs, showHelp or showCredits
 * fetches its window, replaces the text and then calls bringForward, which insets that text, shows
 * the window and scrolls up. Each window is made on first use and reused, so its frame is restored
 * once and saved at each later hide.
 */
#include "services/help/help_window.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QHideEvent>
#include <QScrollBar>
#include <QShortcut>
#include <QTextBrowser>
#include <QTextFrame>
#include <QUrl>
#include <QVBoxLayout>

#include "app/menus/menu_builder.h"
#include "app/menus/menu_service_targets.h"
#include "app/window/window_frame.h"
#include "services/help/help_page.h"

VXMReadOnlyPageWindow::VXMReadOnlyPageWindow(const QString& title, const char* autosaveName, QSize size,
                                             QSize minimum)
    : QWidget(nullptr, Qt::Window), autosaveName_(autosaveName) {
  setObjectName(autosaveName);
  setWindowTitle(title);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  text_view = new QTextBrowser(this);
  text_view->setObjectName(QString(autosaveName) + ".text");
  text_view->setReadOnly(true);
  text_view->setOpenLinks(false);
  text_view->setFrameShape(QFrame::NoFrame);
  text_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  text_view->setLineWrapMode(QTextEdit::WidgetWidth);
  layout->addWidget(text_view);
  // A page to read: Escape and Ctrl+W close it, as a dialog's Escape does.
  for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(QKeySequence::Close)}) {
    // Window context lets the keys work while the text view inside has the focus.
    auto* shortcut = new QShortcut(keys, this);
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, &QWidget::close);
  }
  setMinimumSize(minimum);
  resize(size);
}

void VXMReadOnlyPageWindow::bringForward() {
  // The saved frame is applied on the first showing only; later showings keep the place and size
  // the window already has.
  if (!frameRestored_) {
    frameRestored_ = true;
    vxmRestoreWindowFrame(this, autosaveName_);
  }
  // The text inset: 18 points at the sides, 16 above and below.
  QTextFrame* root = text_view->document()->rootFrame();
  QTextFrameFormat inset = root->frameFormat();
  inset.setLeftMargin(18);
  inset.setRightMargin(18);
  inset.setTopMargin(16);
  inset.setBottomMargin(16);
  root->setFrameFormat(inset);
  show();
  raise();
  activateWindow();
  text_view->verticalScrollBar()->setValue(0);
  text_view->horizontalScrollBar()->setValue(0);
}

void VXMReadOnlyPageWindow::hideEvent(QHideEvent* event) {
  // Until bringForward has restored the frame, a hide would save the constructor's default size
  // over the kept one.
  if (frameRestored_) vxmSaveWindowFrame(this, autosaveName_);
  QWidget::hideEvent(event);
}

namespace vxm::help {

VXMReadOnlyPageWindow& helpWindow() {
  // Never deleted: close() merely hides a widget without WA_DeleteOnClose, so the reference stays
  // valid, and no destructor runs after QApplication is gone.
  static auto* window = new VXMReadOnlyPageWindow("vxm Help", "VXMHelpWindow", {680, 620}, {460, 320});
  return *window;
}

void showHelp(const QWidget* mainMenuRoot, const tolvendi::TLBundle& bundle) {
  VXMReadOnlyPageWindow& window = helpWindow();
  vxmFillHelpDocument(*window.textView()->document(), vxmBuildHelpPage(mainMenuRoot, bundle));
  window.bringForward();
}

VXMReadOnlyPageWindow& creditsWindow() {
  static auto* window = new VXMReadOnlyPageWindow("Credits", "VXMCreditsWindow", {680, 620}, {460, 320});
  return *window;
}

void showCredits(const std::string& path) {
  VXMReadOnlyPageWindow& window = creditsWindow();
  QFile file(QString::fromStdString(path));
  QString text;
  if (file.open(QIODevice::ReadOnly)) {
    text = QString::fromUtf8(file.readAll());
  } else {
    // The reason takes the text's place, so the window opens either way.
    text = "The credits could not be read: " + file.errorString();
  }
  QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  window.textView()->document()->setDefaultFont(mono);
  window.textView()->setPlainText(text);
  window.bringForward();
}

void installHelpWindows() {
  VXMMenuBuilder& menus = VXMMenuBuilder::shared();
  // mainMenu is asked at each showing, not at installation, so the page follows the menus as they
  // then stand.
  VXMHelpWindow::shared().show = [&menus] {
    showHelp(menus.mainMenu ? menus.mainMenu() : nullptr, tolvendi::TLBundle::main());
  };
  // The builder hands only the credits file to this opener.
  menus.openUrl = [](const QUrl& url) {
    showCredits(url.toLocalFile().toStdString());
    return true;
  };
}

}  // namespace vxm::help
