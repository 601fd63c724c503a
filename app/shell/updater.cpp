/*
 * Carries an update check from the menu action to the message box and the browser. The feed
 * address is read on the calling thread, the blocking fetch and the parsing run on a detached
 * thread, and the result is posted to the main queue, where the user is told. One VXMUpdateCheck
 * passes through these steps, and failures travel in it as a kind with a text. The same address
 * rule applies to the feed and to the page it offers.
 */
#include "app/shell/updater.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/menus/menu_item.h"
#include "app/menus/responder.h"
#include "platform/core/main_queue.h"
#include "platform/net/http_request.h"
#include "platform/qt/user_defaults.h"
#include "platform/tolvendi/app_info.h"
#include "platform/tolvendi/logger.h"

namespace {

// Gives the numbers of a version, or none when a part is empty, holds anything but digits or is
// longer than nine digits; that limit keeps std::stoll from throwing on overflow. "1.4.2" gives 1,
// 4, 2. For "1." the loop runs once more at the end of the text, finds an empty part and rejects
// the version.
std::optional<std::vector<long long>> updaterParts(const std::string& v) {
  std::vector<long long> parts;
  size_t at = 0;
  if (v.empty()) return std::nullopt;
  while (at <= v.size()) {
    const size_t dot = v.find('.', at);
    const std::string part = v.substr(at, dot == std::string::npos ? std::string::npos : dot - at);
    if (part.empty() || part.size() > 9) return std::nullopt;
    for (char c : part)
      if (c < '0' || c > '9') return std::nullopt;
    parts.push_back(std::stoll(part));
    if (dot == std::string::npos) break;
    at = dot + 1;
  }
  return parts;
}

// https, or http on the loopback host.
bool updaterAllowedURL(const std::string& url) {
  if (!vxmIsHTTPURL(url)) return false;
  const QUrl u(QString::fromStdString(url));
  if (u.scheme() == "https") return true;
  const QString host = u.host();
  return u.scheme() == "http" && (host == "127.0.0.1" || host == "localhost" || host == "::1");
}

VXMUpdateCheck updaterFailed(const std::string& why) {
  VXMUpdateCheck c;
  c.kind = VXMUpdateCheck::Kind::failed;
  c.text = "Could not check for updates: " + why;
  return c;
}

}  // namespace

std::optional<int> vxmCompareVersions(const std::string& a, const std::string& b) {
  const auto pa = updaterParts(a), pb = updaterParts(b);
  if (!pa || !pb) return std::nullopt;
  for (size_t i = 0; i < std::max(pa->size(), pb->size()); ++i) {
    const long long x = i < pa->size() ? (*pa)[i] : 0, y = i < pb->size() ? (*pb)[i] : 0;
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

VXMUpdateCheck vxmCheckUpdateFeed(const std::string& feedURL, const std::string& currentVersion, long timeoutSeconds) {
  if (feedURL.empty()) {
    VXMUpdateCheck c;
    c.text = kVXMUpdateNotSetUp;
    return c;
  }
  if (!updaterAllowedURL(feedURL)) return updaterFailed("the update address must be an https address.");
  VXMHTTPRequest request;
  request.url = feedURL;
  request.timeoutSeconds = timeoutSeconds;
  request.maxBodyBytes = 64 * 1024;
  request.headers = {{"Accept", "application/json"}};
  const VXMHTTPResponse response = vxmPerformHTTP(request);
  if (!response.reached) return updaterFailed(response.error.empty() ? "the update service did not answer." : response.error);
  if (response.status != 200)
    return updaterFailed("the update service answered with status " + std::to_string(response.status) + ".");
  return vxmReadUpdateFeed(response.body, currentVersion);
}

VXMUpdateCheck vxmReadUpdateFeed(const std::string& body, const std::string& currentVersion) {
  // With exceptions off, text that is not JSON becomes a discarded value, for which is_object is
  // false. The contains tests are needed too, since operator[] on a const object must not be given
  // a missing key.
  const nlohmann::json feed = nlohmann::json::parse(body, nullptr, false);
  if (!feed.is_object() || !feed.contains("version") || !feed["version"].is_string())
    return updaterFailed("the update service's answer is not readable.");
  const std::string offered = feed["version"].get<std::string>();
  const std::optional<int> order = vxmCompareVersions(offered, currentVersion);
  if (!order) return updaterFailed("the update service's answer is not readable.");
  VXMUpdateCheck c;
  c.offered = offered;
  if (*order > 0) {
    c.kind = VXMUpdateCheck::Kind::newer;
    // A page that is missing, not a string or not an allowed address is dropped while the newer
    // version is still reported; the message box then has no download button.
    if (feed.contains("page") && feed["page"].is_string() && updaterAllowedURL(feed["page"].get<std::string>()))
      c.page = feed["page"].get<std::string>();
    c.text = "vxm " + offered + " is available; this is version " + currentVersion + ".";
  } else {
    // An older offer lands here too: 1.3 against a running 1.4 compares as -1 and reads as up to
    // date.
    c.kind = VXMUpdateCheck::Kind::current;
    c.text = "vxm " + currentVersion + " is up to date.";
  }
  return c;
}

VXMUpdater& VXMUpdater::shared() {
  // Never deleted, so the responder chain and the detached check threads, which hold this pointer,
  // do not see it destroyed during exit.
  static VXMUpdater* updater = [] {
    auto* u = new VXMUpdater();
    VXMResponderChain::addApplicationResponder(u);
    return u;
  }();
  return *updater;
}

VXMUpdater::VXMUpdater() {
  currentVersion = tolvendi::TLBundle::main().releaseVersionNumber().value_or("0");
  present = [](const VXMUpdateCheck& c) {
    QMessageBox box(c.kind == VXMUpdateCheck::Kind::failed ? QMessageBox::Warning : QMessageBox::Information,
                    "Check for Updates", QString::fromStdString(c.text), QMessageBox::NoButton,
                    VXMResponderChain::dialogParent());
    QPushButton* open = nullptr;
    if (!c.page.empty()) open = box.addButton("Open Download Page", QMessageBox::AcceptRole);
    box.addButton(open ? "Later" : "OK", open ? QMessageBox::RejectRole : QMessageBox::AcceptRole);
    box.exec();
    return open && box.clickedButton() == open;
  };
  openPage = [](const std::string& url) { QDesktopServices::openUrl(QUrl(QString::fromStdString(url))); };
}

bool VXMUpdater::respondsToAction(std::string_view action) const { return action == "checkForUpdates:"; }

void VXMUpdater::performAction(std::string_view action, QObject* sender) {
  if (action == "checkForUpdates:") checkForUpdates(sender);
}

void VXMUpdater::checkForUpdates(QObject*) {
  platform::UserDefaults& store = defaults ? *defaults : platform::UserDefaults::standard();
  const std::string feed = store.string(kVXMUpdateFeedKey).value_or("");
  auto tell = [this](const VXMUpdateCheck& c) {
    if (c.kind == VXMUpdateCheck::Kind::failed) tolvendi::ALog.generic_log("updates: " + c.text, tolvendi::tlog_level::warning);
    if (present && present(c) && !c.page.empty() && openPage) openPage(c.page);
    if (checked) checked(c);
  };
  // Without an address nothing has to be fetched, so the outcome is told at once on the calling
  // thread.
  if (feed.empty()) return tell(vxmCheckUpdateFeed("", currentVersion));
  // Address, version and time limit are copied, so changing the fields later does not affect a
  // running check. tell runs in the posted block because the message box has to be shown on the
  // main thread.
  std::thread([this, feed, version = currentVersion, timeout = timeoutSeconds, tell] {
    VXMUpdateCheck c = vxmCheckUpdateFeed(feed, version, timeout);
    platform::MainQueue::shared().post([tell, c = std::move(c)] { tell(c); });
  }).detach();
}

void installCheckForUpdatesItem(QWidget* menuRoot) {
  if (!menuRoot || menuRoot->actions().isEmpty()) return;
  QMenu* appMenu = menuRoot->actions().first()->menu();
  if (!appMenu) return;
  int about = -1;
  const QList<QAction*> items = appMenu->actions();
  for (int i = 0; i < items.size(); ++i) {
    // The scan goes on after About is found, because an item added earlier sits below it and must
    // still prevent a second one.
    if (items[i]->objectName() == "checkForUpdates:") return;
    if (about < 0 && (items[i]->objectName() == "orderFrontStandardAboutPanel:" ||
                      vxmItemTitle(items[i]).startsWith("About")))
      about = i;
  }
  QAction* item = vxmMakeItem(QString::fromUtf8("Check for Updates…"), "checkForUpdates:", {}, 0, &VXMUpdater::shared());
  auto* separator = new QAction(appMenu);
  separator->setSeparator(true);
  // With About at index 0, the item goes to 1 and the separator to 2.
  const int at = about < 0 ? 0 : about + 1;
  vxmInsertItem(appMenu, at, item);
  vxmInsertItem(appMenu, at + 1, separator);
}
