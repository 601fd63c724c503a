// KDPrefUIObj: the one holder of the settings value. Every assignment
// publishes the change (settingsChanged) and stores the whole value at once
// under the user-defaults key "settings"; there is no per-field setter and
// nothing is written at quit. Main thread only.
#pragma once

#include <QObject>

#include "app/settings/kd_settings.h"

namespace platform {
class UserDefaults;
}

namespace vxm {

class KDPrefUIObj : public QObject {
  Q_OBJECT

 public:
  // A holder over defaults (which must outlive it), starting at the defaults.
  explicit KDPrefUIObj(platform::UserDefaults& defaults, QObject* parent = nullptr);

  // The application's holder, over the standard user defaults; made on first use.
  static KDPrefUIObj& shared();

  // A copy of the whole value.
  KDSettings settings() const { return settings_; }
  // Replaces the whole value, publishes the change, then saves.
  void setSettings(KDSettings value);

  // Reads "settings": with no stored value nothing changes and nothing is
  // written; an undecodable value is copied to a fresh
  // "settings.unreadable-<yyyyMMdd-HHmmss>.json" beside the store, the
  // defaults stay, and one "load_pref ..." error line names the copy; a
  // decodable value is assigned (and so stored again in the encoder's form).
  // When the copy cannot be made, the stored value is protected instead:
  // nothing replaces it in this run.
  void load_pref();

  // Stores the encoded value under "settings"; failures are logged
  // ("save_pref ..." at error) and leave the stored value as it was.
  void save_pref();

 Q_SIGNALS:
  void settingsChanged();

 private:
  platform::UserDefaults& defaults_;
  KDSettings settings_;
  bool stored_value_protected_ = false;
};

}  // namespace vxm
