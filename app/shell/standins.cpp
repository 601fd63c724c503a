#include "app/shell/standins.h"

#include <QMenuBar>

#include "app/menus/responder.h"

#include <unistd.h>

#include <QCloseEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <cerrno>
#include <cstdlib>

#include "platform/core/main_queue.h"
#include "platform/tolvendi/logger.h"

VXMSplashWindow& VXMSplashWindow::shared() {
  static VXMSplashWindow* w = new VXMSplashWindow;
  return *w;
}

VXMSplashWindow::VXMSplashWindow() : QWidget(nullptr, Qt::Window) {
  setWindowTitle(kTitle);
  setObjectName("VXMSplashWindow");
  auto* layout = new QVBoxLayout(this);
  auto* title = new QLabel("vxm", this);
  QFont f = title->font();
  f.setPointSizeF(f.pointSizeF() * 2);
  f.setWeight(QFont::DemiBold);
  title->setFont(f);
  layout->addWidget(title);
  layout->addWidget(new QLabel("PDF documents and SVG drawings in one editor.", this));
  layout->addStretch();
  resize(520, 320);
}

void VXMSplashWindow::setMenuBar(QMenuBar* bar) {
  if (layout()) layout()->setMenuBar(bar);
  VXMResponderChain::setCanBecomeMain(this);
}

void VXMSplashWindow::present(bool) {
  show();
  raise();
  activateWindow();
}

void VXMSplashWindow::documentDidOpen() {
  if (!auto_dismiss_on_document || !isVisible()) return;
  closingForDocument_ = true;
  close();
  closingForDocument_ = false;
}

void VXMSplashWindow::closeEvent(QCloseEvent* e) {
  QWidget::closeEvent(e);
  if (!closingForDocument_ && onUserClosed) onUserClosed();
}

VXMErrorWindow& VXMErrorWindow::shared() {
  static VXMErrorWindow* w = new VXMErrorWindow;
  return *w;
}

VXMErrorWindow::VXMErrorWindow() : QWidget(nullptr, Qt::Window) {
  setWindowTitle("Errors");
  setObjectName("VXMErrorWindow");
  auto* layout = new QVBoxLayout(this);
  log_ = new QPlainTextEdit(this);
  log_->setReadOnly(true);
  layout->addWidget(log_);
  resize(640, 360);
}

void VXMErrorWindow::append(const std::string& text) {
  if (platform::MainQueue::is_main_thread()) {
    shared().appendNow(text);
  } else {
    platform::MainQueue::shared().post([text] { shared().appendNow(text); });
  }
}

void VXMErrorWindow::appendNow(const std::string& text) {
  log_->appendPlainText(QString::fromStdString(text));
  show();
  raise();
}

std::string VXMErrorWindow::text() const { return log_->toPlainText().toStdString(); }

void reportErrorRemotely(const std::string& message, const std::optional<std::string>&, const std::optional<std::string>&,
                         std::optional<int>, const std::string& category) {
  tolvendi::ALog.generic_log("[" + category + "] " + message, tolvendi::tlog_level::error);
}

void VXMMCPServer::runStdio() {
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(0, buf, sizeof buf);
    if (n > 0) continue;
    if (n < 0 && errno == EINTR) continue;
    break;
  }
  std::exit(0);
}

std::string VXMMCPHTTPServer::start(std::uint16_t port) {
  return "Could not create the listener on 127.0.0.1:" + std::to_string(port) +
         ": the MCP server is not part of this build yet.";
}
