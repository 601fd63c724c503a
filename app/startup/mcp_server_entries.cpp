#include "app/startup/mcp_server_entries.h"

#include <string>
#include <utility>
#include <vector>

#include "app/log/log_file.h"
#include "app/settings/debug_pane.h"
#include "app/shell/standins.h"
#include "app/signing/digital_ids.h"
#include "platform/tolvendi/app_info.h"
#include "platform/tolvendi/logger.h"
#include "platform/qt/user_defaults.h"
#include "services/account/account_model.h"
#include "services/mcp/args.h"
#include "services/mcp/catalogue.h"
#include "services/mcp/http_transport.h"
#include "services/mcp/server.h"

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
    // Unsaved changes the server had to let go (a stdio client's input ended,
    // room made for another document) are written to the application's log.
    s.logLine = [](const std::string& line) {
      vxm::VXMLogFile::shared().write("WARN", line);
      vxm::VXMLogFile::shared().flush();
    };
    // Read at each file check, so a folder added in Settings counts at once.
    s.allowedFolderSetting = [] {
      std::vector<std::string> folders;
      mcp::runOnMainQueue([&] { folders = VXMMCPServer::allowedFolders(platform::UserDefaults::standard()); });
      return folders;
    };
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

void vxmInstallMCPServerEntries() {
  VXMMCPServerEntries entries;
  entries.runStdio = [] { configuredMCPServer().runStdio(); };
  entries.allTools = [] {
    const mcp::VXMMCPServer& server = configuredMCPServer();
    std::vector<std::string> names;
    for (const auto& entry : mcp::toolCatalogue(true))
      if (const std::string name = entry.value("name", std::string()); server.claims(name)) names.push_back(name);
    return names;
  };
  entries.start = [](std::uint16_t port) -> std::string {
    configuredMCPServer();
    try {
      mcp::VXMMCPHTTPServer::shared().start(port);
      return {};
    } catch (const mcp::VXMMCPHTTPServer::StartError& e) {
      return e.message();
    }
  };
  entries.stop = [] { mcp::VXMMCPHTTPServer::shared().stop(); };
  entries.runningPort = [] { return mcp::VXMMCPHTTPServer::shared().runningPort(); };
  entries.recentClients = [](double seconds) {
    std::vector<VXMMCPClientSeen> seen;
    for (const auto& c : mcp::VXMMCPHTTPServer::shared().recentClients(seconds))
      seen.push_back({c.name, c.version, c.lastSeen});
    return seen;
  };
  vxmSetMCPServerEntries(std::move(entries));
}
