// The General pane of the Settings window: the switch for anonymous
// missing-font statistics ("VXMMissingFontTelemetry" in the user defaults,
// absent until the user first changes it) and the document-sync section
// (empty while this build has no document sync). Main thread only.
#pragma once

#include <QWidget>
#include <functional>

class QCheckBox;

namespace platform {
class UserDefaults;
}
namespace vxm {
class KDPrefUIObj;
}

// The maker of the pane's last row, the Sync section (vxm sets it at launch;
// without one the row stays empty).
std::function<QWidget*(QWidget* parent)>& vxmSyncSettingsSectionMaker();

class VXMGeneralPane : public QWidget {
  Q_OBJECT
 public:
  // defaults: where the switch reads and writes (the standard store when null).
  explicit VXMGeneralPane(vxm::KDPrefUIObj& pref, platform::UserDefaults* defaults = nullptr,
                          QWidget* parent = nullptr);
  QCheckBox* telemetrySwitch() const { return telemetry_; }

 private:
  QCheckBox* telemetry_ = nullptr;
};
