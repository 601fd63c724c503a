// Check for Updates…: the application menu's item and the updater that
// answers "checkForUpdates:" (sent by the item and by the update link of the
// application's URL scheme, along the responder chain).
//
// The feed's address is the user default "VXMUpdateFeedURL" (empty by
// default: the check then says "Not available: no update service is set
// up." and sends nothing). Set, a check fetches the feed once (https with
// the TLS checks, no redirects; http only on the loopback host) and tells
// whether it offers a version newer than this build's; its page opens
// through the desktop on request. Nothing is downloaded or run.
//
// The feed is a JSON object: {"version": "1.4.2", "page": "https://..."}
// ("page" optional; versions are dot-separated numbers compared part by part).
#pragma once

#include <QObject>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/menus/responder.h"

class QWidget;

namespace platform {
class UserDefaults;
}

inline constexpr const char* kVXMUpdateFeedKey = "VXMUpdateFeedURL";
inline constexpr const char* kVXMUpdateNotSetUp = "Not available: no update service is set up.";

// What one check found.
struct VXMUpdateCheck {
  enum class Kind { notSetUp, newer, current, failed };
  Kind kind = Kind::notSetUp;
  std::string offered;  // the feed's version (newer, current)
  std::string page;     // the feed's page (newer; empty when none or not a web address)
  std::string text;     // what the user is told
};

// -1, 0 or 1 as a is older than, the same as or newer than b ("1.10" > "1.9";
// missing parts count as 0). None when either is not dot-separated numbers.
std::optional<int> vxmCompareVersions(const std::string& a, const std::string& b);

// One check, blocking (call it off the main thread): the feed address, this
// build's version, the request's time limit.
VXMUpdateCheck vxmCheckUpdateFeed(const std::string& feedURL, const std::string& currentVersion,
                                  long timeoutSeconds = 15);
// What the feed's answer (a status 200 body) says against this build's version.
VXMUpdateCheck vxmReadUpdateFeed(const std::string& body, const std::string& currentVersion);

class VXMUpdater : public QObject, public VXMResponder {
  Q_OBJECT

 public:
  // Made on first use; it joins the application's responders.
  static VXMUpdater& shared();

  // A user-initiated check: reads the feed address now, checks on a thread
  // of its own and tells the outcome on the main thread.
  void checkForUpdates(QObject* sender = nullptr);

  // The store of the feed address (the standard defaults when null).
  platform::UserDefaults* defaults = nullptr;
  // This build's version.
  std::string currentVersion;
  long timeoutSeconds = 15;
  // Tells the outcome; answers whether the user asked to open the page
  // (a message box by default; tests record).
  std::function<bool(const VXMUpdateCheck&)> present;
  // Opens the offered page (the desktop's browser by default).
  std::function<void(const std::string& url)> openPage;
  // Told after every check (tests wait for it).
  std::function<void(const VXMUpdateCheck&)> checked;

  bool respondsToAction(std::string_view action) const override;
  void performAction(std::string_view action, QObject* sender) override;

 private:
  VXMUpdater();
};

// Adds "Check for Updates…" (action "checkForUpdates:", the shared updater
// as its target) after the application menu's About item, then a separator;
// at the top without an About item; never twice. The application menu is the
// first top-level menu of menuRoot (the main menu's root).
void installCheckForUpdatesItem(QWidget* menuRoot);
