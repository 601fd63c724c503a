/*
 * Keeps the settings value in memory and mirrors it to the user defaults as one encoded block.
 * Loading decodes that block and passes it through setSettings(), so a load also signals and
 * saves. A block that can be neither decoded nor copied aside sets a flag that turns later saves
 * into no-ops.
 */
#include "app/settings/pref_ui_obj.h"

#include <filesystem>

#include "app/stores/unreadable_copy.h"
#include "platform/core/files.h"
#include "platform/core/local_time.h"
#include "platform/qt/user_defaults.h"
#include "platform/tolvendi/logger.h"

namespace vxm {

using tolvendi::ALog;
using tolvendi::tlog_level;

namespace {
constexpr std::string_view kSettingsKey = "settings";
}

KDPrefUIObj::KDPrefUIObj(platform::UserDefaults& defaults, QObject* parent) : QObject(parent), defaults_(defaults) {}

// Allocated once and not deleted, so no destructor runs at exit.
KDPrefUIObj& KDPrefUIObj::shared() {
  static KDPrefUIObj* holder = new KDPrefUIObj(platform::UserDefaults::standard());
  return *holder;
}

// Assigns before signalling so slots read the new value. If a slot calls setSettings() again, the
// outer save_pref() writes that newer value, not its own argument.
void KDPrefUIObj::setSettings(KDSettings value) {
  settings_ = std::move(value);
  Q_EMIT settingsChanged();
  save_pref();
}

void KDPrefUIObj::load_pref() {
  const std::optional<std::string> stored = defaults_.data(kSettingsKey);
  if (!stored) return;
  // Decoded into a local, so a throw leaves settings_ untouched.
  KDSettings decoded;
  try {
    decoded = decode_settings(*stored);
  } catch (const std::exception& e) {
    // Keep the stored bytes where a person can find them before any save
    // replaces them.
    std::string line = std::string("load_pref ") + e.what();
    std::error_code ec;
    const std::optional<std::filesystem::path> kept = vxmKeepUnreadableCopy(defaults_, "settings", *stored, ec);
    if (kept) {
      line += "; the stored value was kept in " + kept->string();
    } else {
      // Nothing resets this flag; changes still apply in memory and are signalled.
      stored_value_protected_ = true;
      line += "; the stored value could not be kept aside (" + ec.message() +
              "), so settings are not saved in this run";
    }
    ALog.generic_log(line, tlog_level::error);
    return;
  }
  setSettings(std::move(decoded));
}

void KDPrefUIObj::save_pref() {
  ALog.generic_log("save_pref", tlog_level::debug);
  if (stored_value_protected_) return;
  std::string bytes;
  try {
    bytes = encode_settings(settings_);
  } catch (const std::exception& e) {
    ALog.generic_log(std::string("save_pref ") + e.what(), tlog_level::error);
    return;
  }
  if (!defaults_.set_data(kSettingsKey, bytes))
    ALog.generic_log("save_pref the settings could not be written to " + defaults_.path(), tlog_level::error);
}

}  // namespace vxm
