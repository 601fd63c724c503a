#include "app/shell/standins.h"

#include "app/settings/debug_pane.h"

#include <QMenuBar>

#include "app/menus/responder.h"

#include <unistd.h>

#include <QCloseEvent>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <cerrno>
#include <cstdlib>

#include "app/shell/splash_recent_row.h"
#include "app/signing/digital_ids.h"
#include "platform/core/main_queue.h"
#include "platform/tolvendi/app_info.h"
#include "platform/tolvendi/logger.h"
#include "platform/qt/user_defaults.h"
#include "services/account/account_model.h"
#include "services/mcp/args.h"
#include "sync/recents/recent_files.h"
#include "services/mcp/catalogue.h"
#include "services/mcp/http_transport.h"
#include "services/mcp/server.h"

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
  recentTiles_ = new QWidget(this);
  recentTiles_->setObjectName("recentTiles");
  auto* tiles = new QVBoxLayout(recentTiles_);
  tiles->setContentsMargins(0, 8, 0, 0);
  tiles->setSpacing(2);
  layout->addWidget(recentTiles_);
  layout->addStretch();
  resize(520, 420);
}

void VXMSplashWindow::rebuildRecentTiles() {
  auto* tiles = static_cast<QVBoxLayout*>(recentTiles_->layout());
  while (QLayoutItem* old = tiles->takeAt(0)) {
    if (QWidget* w = old->widget()) {
      w->hide();
      w->deleteLater();  // a tile may be the one whose click got here
    }
    delete old;
  }
  vsync::VXMRecentFiles& store = vsync::VXMRecentFiles::shared();
  for (const auto& item : store.items()) {
    tiles->addWidget(new VXMSplashRecentRow(item, 34, [](const vsync::VXMRecentFiles::Item& chosen) {
      QApplication::setActiveWindow(&VXMSplashWindow::shared());
      vsync::VXMRecentFiles::shared().open(chosen);
    }, recentTiles_));
  }
  if (!store.items().empty()) {
    auto* clear = new QPushButton(tr("Clear"), recentTiles_);
    clear->setObjectName("clearRecents");
    clear->setFlat(true);
    QObject::connect(clear, &QPushButton::clicked, [] { vsync::VXMRecentFiles::shared().clear(); });
    tiles->addWidget(clear, 0, Qt::AlignRight);
  }
}

void VXMSplashWindow::setMenuBar(QMenuBar* bar) {
  if (layout()) layout()->setMenuBar(bar);
  VXMResponderChain::setCanBecomeMain(this);
}

void VXMSplashWindow::present(bool) {
  vsync::VXMRecentFiles& store = vsync::VXMRecentFiles::shared();
  if (!observingRecents_) {
    observingRecents_ = true;
    store.observeItems([this] { rebuildRecentTiles(); });
  }
  store.refresh();
  rebuildRecentTiles();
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

namespace {

// The user default "vxm_render_compare_tools" (the Settings' Debug switch),
// read once per process, at its first use (the first tools/list: opening the
// settings store makes its folder, which the headless modes otherwise leave
// alone).
bool renderCompareToolsEnabled() { return vxmRenderCompareToolsAtLaunch(); }

// The shared server with the application's version and its tool list's
// page-comparison rule, set on first use.
mcp::VXMMCPServer& configuredMCPServer() {
  static mcp::VXMMCPServer& server = []() -> mcp::VXMMCPServer& {
    auto& s = mcp::VXMMCPServer::shared();
    s.setServerVersion(tolvendi::TLBundle::main().releaseVersionNumber().value_or("1.0"));
    s.setCatalogue([] { return mcp::toolCatalogue(renderCompareToolsEnabled()); });
    s.renderCompareToolsEnabled = renderCompareToolsEnabled;
    s.digitalIdStore = []() -> pdfsig::IdStore& { return vxmDigitalIdStore(); };
    s.accountFacts = [](bool refresh) {
      mcp::AccountFacts facts;
      mcp::runOnMainQueue([&] {
        vxm::account::VXMTelvarinAccount& account = vxm::account::VXMTelvarinAccount::shared();
        if (refresh) account.loadProfile();
        facts.signedIn = account.isSignedIn();
        facts.needsSignInAgain = account.needsSignInAgain();
        facts.sessionEnded = account.sessionEnded();
        facts.hasManageLink = account.hasManageLink();
        facts.profileLoading = account.isLoadingProfile();
        if (const auto& current = account.current()) {
          facts.current = mcp::AccountFacts::Record{std::string(vxm::account::providerText(current->provider)),
                                                    current->method, current->displayName, current->email,
                                                    current->accountID.has_value(), current->signedInAt};
        }
        if (const auto& profile = account.profile()) {
          mcp::AccountFacts::Profile p;
          if (profile->account) p.methods = profile->account->methods;
          p.emailGeneral = profile->emailGeneral;
          p.devices = static_cast<std::int64_t>(profile->devices.size());
          facts.profile = std::move(p);
        }
      });
      return facts;
    };
    return s;
  }();
  return server;
}

}  // namespace

void VXMMCPServer::runStdio() { configuredMCPServer().runStdio(); }

std::vector<std::string> VXMMCPServer::allTools() {
  const mcp::VXMMCPServer& server = configuredMCPServer();
  std::vector<std::string> names;
  for (const auto& entry : mcp::toolCatalogue(true))
    if (const std::string name = entry.value("name", std::string()); server.claims(name)) names.push_back(name);
  return names;
}

std::string VXMMCPHTTPServer::start(std::uint16_t port) {
  configuredMCPServer();
  try {
    mcp::VXMMCPHTTPServer::shared().start(port);
    return {};
  } catch (const mcp::VXMMCPHTTPServer::StartError& e) {
    return e.message();
  }
}

void VXMMCPHTTPServer::stop() { mcp::VXMMCPHTTPServer::shared().stop(); }

std::optional<std::uint16_t> VXMMCPHTTPServer::runningPort() {
  return mcp::VXMMCPHTTPServer::shared().runningPort();
}
