// The drawing engine's settings port over the application's settings holder:
// the engine reads and writes the drawing defaults of KDSettings through it,
// and a changed value is stored (and so saved) at once. Main thread only.
#pragma once

#include "engines/core/settings_port.h"

namespace vxm {

class KDPrefUIObj;

class VXMPrefSettingsPort final : public VXMSettingsPort {
 public:
  // The holder must outlive the port.
  explicit VXMPrefSettingsPort(KDPrefUIObj& pref) : pref_(pref) {}

  VXMDrawingDefaults drawingDefaults() const override;
  void setDrawingDefaults(const VXMDrawingDefaults& defaults) override;
  std::string encodedSettings() const override;

 private:
  KDPrefUIObj& pref_;
};

}  // namespace vxm
