// What the application knows about itself: its bundle information (built in as
// constants), the operating system, the machine, and the address of the
// online feedback form.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tolvendi {

// Bundle information: keys such as "CFBundleName", "CFBundleShortVersionString"
// and "CFBundleVersion", with text values.
using TLInfoDictionary = std::map<std::string, std::string, std::less<>>;

class TLBundle {
 public:
  explicit TLBundle(std::optional<TLInfoDictionary> info) : info_(std::move(info)) {}

  // The application's own bundle: name "vxm", its version and build number.
  static const TLBundle& main();

  const std::optional<TLInfoDictionary>& infoDictionary() const { return info_; }
  std::optional<std::string> value(std::string_view key) const;

  // The main bundle's "CFBundleName", whichever bundle is asked; empty when missing.
  std::string app_name() const;
  // This bundle's "CFBundleShortVersionString" and "CFBundleVersion".
  std::optional<std::string> releaseVersionNumber() const { return value("CFBundleShortVersionString"); }
  std::optional<std::string> buildVersionNumber() const { return value("CFBundleVersion"); }

 private:
  std::optional<TLInfoDictionary> info_;
};

class TLMacAppInfo {
 public:
  explicit TLMacAppInfo(std::optional<TLInfoDictionary> info) : infoPlistDictionary(std::move(info)) {}
  // Made from the main bundle on first use.
  static const TLMacAppInfo& shared();

  const std::optional<TLInfoDictionary> infoPlistDictionary;

  // Each answers its key's text, or its fallback in parentheses.
  std::string appName() const;  // "CFBundleDisplayName", else "CFBundleName"
  std::string version() const;
  std::string build() const;
  std::string minimumOSVersion() const;
  std::string copyrightNotice() const;
  std::string bundleIdentifier() const;
  std::string developer() const { return "Developer Name"; }
  // "Linux: " and the os-release PRETTY_NAME (uname's system and release
  // when there is none).
  std::string osVersion() const;
};

// The PRETTY_NAME of an os-release text (quotes and escapes removed), if any.
std::optional<std::string> os_release_pretty_name(std::string_view os_release);

// Where the feedback form lives: https://<host>/<form id>.
struct TLFeedbackForm {
  std::string host;
  std::string form_id;
  // The form configured at build time (no form id: no address).
  static TLFeedbackForm configured();
};

struct TLJotForm {
  // https://<host>/<form id>?appName=<descriptor>, the descriptor being
  // "<app name> - <model> - V: <version> (B: <build>)" with empty parts where
  // a value is missing, percent-encoded. None when the form has no host or id.
  static std::optional<std::string> feedback_url(const TLBundle& bundle = TLBundle::main(),
                                                 const TLFeedbackForm& form = TLFeedbackForm::configured());
  // The machine's product name (DMI); none when the system does not tell.
  static std::optional<std::string> getMacModel();
  // The machine architecture uname reports, e.g. "x86_64".
  static std::string getiOSDeviceModel();
};

}  // namespace tolvendi
