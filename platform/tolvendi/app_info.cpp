/*
 * Answers questions about the application and its machine from three sources: a dictionary of
 * build-time constants, system files, and uname. TLBundle::main() holds that dictionary, and
 * TLMacAppInfo::shared() takes its own copy, so both give the same values. Lookups that find
 * nothing yield none, an empty text or a parenthesised fallback, and do not throw for it. The
 * feedback address joins bundle values and the machine model to the configured form.
 */
#include "platform/tolvendi/app_info.h"

#include <sys/utsname.h>

#include <cstring>
#include <system_error>

#include "platform/core/files.h"
#include "platform/tolvendi/text.h"
#include "platform/tolvendi/utf8.h"

#ifndef VXM_APP_VERSION
// Each default applies only when the build does not define the macro; a definition must be a
// string literal, since it initialises a std::string.
#define VXM_APP_VERSION "0"
#endif
#ifndef VXM_APP_BUILD
#define VXM_APP_BUILD "0"
#endif
#ifndef VXM_FEEDBACK_FORM_HOST
#define VXM_FEEDBACK_FORM_HOST ""
#endif
#ifndef VXM_FEEDBACK_FORM_ID
#define VXM_FEEDBACK_FORM_ID ""
#endif

namespace tolvendi {

namespace {

// A missing dictionary and a missing key both give the fallback; a key present with an empty value
// gives that empty text.
std::string text_or(const std::optional<TLInfoDictionary>& info, std::string_view key, std::string_view fallback) {
  if (info) {
    if (auto it = info->find(key); it != info->end()) return it->second;
  }
  return std::string(fallback);
}

}  // namespace

const TLBundle& TLBundle::main() {
  // Built on the first call, with thread-safe initialisation, so the returned reference stays
  // usable until the statics are destroyed at exit.
  static const TLBundle bundle(TLInfoDictionary{
      {"CFBundleName", "vxm"},
      {"CFBundleDisplayName", "vxm"},
      {"CFBundleIdentifier", "com.vexmira.vxm"},
      {"CFBundleShortVersionString", VXM_APP_VERSION},
      {"CFBundleVersion", VXM_APP_BUILD},
  });
  return bundle;
}

std::optional<std::string> TLBundle::value(std::string_view key) const {
  if (!info_) return std::nullopt;
  auto it = info_->find(key);
  if (it == info_->end()) return std::nullopt;
  return it->second;
}

std::string TLBundle::app_name() const { return main().value("CFBundleName").value_or(""); }

const TLMacAppInfo& TLMacAppInfo::shared() {
  static const TLMacAppInfo info(TLBundle::main().infoDictionary());
  return info;
}

std::string TLMacAppInfo::appName() const {
  // Presence decides, not content: an empty display name still wins over CFBundleName.
  if (infoPlistDictionary && infoPlistDictionary->contains("CFBundleDisplayName"))
    return text_or(infoPlistDictionary, "CFBundleDisplayName", "");
  return text_or(infoPlistDictionary, "CFBundleName", "(unknown app name)");
}
std::string TLMacAppInfo::version() const {
  return text_or(infoPlistDictionary, "CFBundleShortVersionString", "(unknown app version)");
}
std::string TLMacAppInfo::build() const {
  return text_or(infoPlistDictionary, "CFBundleVersion", "(unknown build number)");
}
std::string TLMacAppInfo::minimumOSVersion() const {
  return text_or(infoPlistDictionary, "MinimumOSVersion", "(unknown minimum OSVersion)");
}
std::string TLMacAppInfo::copyrightNotice() const {
  return text_or(infoPlistDictionary, "NSHumanReadableCopyright", "(unknown copyright notice)");
}
std::string TLMacAppInfo::bundleIdentifier() const {
  return text_or(infoPlistDictionary, "CFBundleIdentifier", "(unknown bundle identifier)");
}

std::optional<std::string> os_release_pretty_name(std::string_view text) {
  while (!text.empty()) {
    const std::size_t eol = text.find('\n');
    std::string_view line = text.substr(0, eol);
    // The rest is cut off before the line is tested, so the continue below still advances; a last
    // line without a line feed leaves text empty and ends the loop.
    text = eol == std::string_view::npos ? std::string_view{} : text.substr(eol + 1);
    if (!line.starts_with("PRETTY_NAME=")) continue;
    // 12 is the length of "PRETTY_NAME=".
    line.remove_prefix(12);
    std::string out;
    char quote = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
      const char c = line[i];
      if (quote == 0 && (c == '"' || c == '\'')) {
        quote = c;
      } else if (quote != 0 && c == quote) {
        quote = 0;
      } else if (c == '\\' && quote != '\'' && i + 1 < line.size()) {
        // A backslash gives way to the character after it, except inside single quotes or at the
        // line's end, where it is kept. For example, "A \"B\" 1" in double quotes reads as A "B"
        // 1.
        out += line[++i];
      } else {
        out += c;
      }
    }
    return out;
  }
  return std::nullopt;
}

std::string TLMacAppInfo::osVersion() const {
  // Worked out once per process; later calls return copies of the stored text.
  static const std::string version = [] {
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
      std::error_code ec;
      if (auto text = platform::read_file(path, ec)) {
        // A missing or empty name moves on to the next path, and after both to uname.
        if (auto name = os_release_pretty_name(*text); name && !name->empty()) return "Linux: " + *name;
      }
    }
    utsname u{};
    if (::uname(&u) == 0) return std::string("Linux: ") + u.sysname + " " + u.release;
    return std::string("Linux: ");
  }();
  return version;
}

TLFeedbackForm TLFeedbackForm::configured() { return {VXM_FEEDBACK_FORM_HOST, VXM_FEEDBACK_FORM_ID}; }

std::optional<std::string> TLJotForm::feedback_url(const TLBundle& bundle, const TLFeedbackForm& form) {
  if (form.host.empty() || form.form_id.empty()) return std::nullopt;
  const std::string descriptor = bundle.app_name() + " - " + getMacModel().value_or("") + " - V: " +
                                 bundle.releaseVersionNumber().value_or("") + " (B: " +
                                 bundle.buildVersionNumber().value_or("") + ")";
  // The three parts are encoded separately, so the separators between them stay literal.
  return "https://" + utf8::percent_encoded(form.host) + "/" + utf8::percent_encoded(form.form_id) +
         "?appName=" + utf8::percent_encoded(descriptor);
}

std::optional<std::string> TLJotForm::getMacModel() {
  std::error_code ec;
  std::optional<std::string> name = platform::read_file("/sys/class/dmi/id/product_name", ec);
  if (!name) return std::nullopt;
  // The kernel ends the value with a line feed.
  return utf8::repaired(trim(*name));
}

std::string TLJotForm::getiOSDeviceModel() {
  utsname u{};
  if (::uname(&u) != 0) return {};
  // Each byte is one character; bytes above 127 are read as Latin-1.
  std::string out;
  for (std::size_t i = 0; i < sizeof u.machine && u.machine[i] != 0; ++i) {
    const auto c = static_cast<unsigned char>(u.machine[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      // Two bytes hold the values 80 to FF: E9 becomes C3 (C0 | 3) and A9 (80 | 29).
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace tolvendi
