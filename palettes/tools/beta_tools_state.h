// The experimental features and their switches: a fixed table of rows, each
// switch a Boolean in the user defaults under the row's key, mirrored here
// for the Beta Tools and Hatch palettes. Plain C++, main thread.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/stores/observer_list.h"

namespace platform {
class UserDefaults;
}

namespace vxm::palettes {

enum class VXMBetaToolPanel { hatch_fill };

struct VXMBetaTool {
  std::string key;    // the defaults key; the row's identity
  std::string title;
  std::string blurb;
  bool needs_relaunch = false;
  std::optional<VXMBetaToolPanel> panel;  // controls shown while the switch is on
  bool toggle = true;  // false: an informational row without a checkbox

  static const std::vector<VXMBetaTool>& all();
};

inline constexpr const char* kVXMBetaHatchFillKey = "VXMBetaHatchFill";

class VXMBetaToolsState {
 public:
  explicit VXMBetaToolsState(platform::UserDefaults& defaults, std::vector<VXMBetaTool> table = VXMBetaTool::all());
  static VXMBetaToolsState& shared();

  // Every row's switch from the defaults (absent: off).
  void load();
  bool isOn(const std::string& key) const;
  // Writes the defaults first, then the mirror (and tells the listeners).
  void set(const std::string& key, bool on);
  // A relaunch row changed since the snapshot (before one: is on).
  bool needsRelaunch() const;
  void snapshotAtOpen();
  const std::map<std::string, bool>& values() const { return values_; }
  const std::vector<VXMBetaTool>& table() const { return table_; }

  int addListener(std::function<void()> changed);
  void removeListener(int token);

 private:
  void notify();

  platform::UserDefaults& defaults_;
  std::vector<VXMBetaTool> table_;
  std::map<std::string, bool> values_;
  std::map<std::string, bool> at_open_;
  VXMObserverList listeners_;
};

}  // namespace vxm::palettes
