// The gradient presets every Gradient palette shares: the list in display
// order, kept in the user defaults under "vxm.gradient.presets" (a UTF-8
// JSON array), the five built-in presets it starts with, naming ("Gradient
// <n>" unless a name is given, a number added while the name is taken),
// deleting, and the chip that draws a preset.
//
// A stored value that does not read gives the built-in presets and is copied
// aside ("vxm.gradient.presets.unreadable-<stamp>.json" beside the store)
// before a save replaces it; if that copy cannot be made, nothing is saved
// in this run. Main thread.
#pragma once

#include <QBrush>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/stores/observer_list.h"
#include "engines/values/gradient_payload.h"

namespace platform {
class UserDefaults;
}

namespace vxm::palettes {

struct VXMGradientPreset {
  std::string id;  // a new upper-case UUID for new presets
  std::string name;
  VXMGradientPayload payload;
  std::optional<std::string> spread;  // "pad", "reflect" or "repeat"
  bool operator==(const VXMGradientPreset&) const = default;
};

class VXMGradientPresetStore {
 public:
  // Loads the presets stored in the defaults.
  explicit VXMGradientPresetStore(platform::UserDefaults& defaults);
  // The one store of the application (the standard user defaults).
  static VXMGradientPresetStore& shared();

  const std::vector<VXMGradientPreset>& presets() const { return presets_; }
  // Appends a preset named after the list (or the given name), then saves.
  VXMGradientPreset add(VXMGradientPayload payload, std::optional<std::string> spread,
                        std::optional<std::string> name = std::nullopt);
  // Removes every preset with the id, then saves (also when none had it).
  void remove(const std::string& id);
  void save();
  static std::vector<VXMGradientPreset> builtInPresets();
  // Where an unreadable stored value was copied ("" when none was).
  const std::string& keptUnreadableCopy() const { return kept_; }

  // The JSON array text of a list (compact; absent fields left out); none
  // when a number cannot be written. The reader needs every preset's "id",
  // "name" and "payload".
  static std::optional<std::string> encode(const std::vector<VXMGradientPreset>& presets);
  static std::optional<std::vector<VXMGradientPreset>> decode(std::string_view text);

  int observe(std::function<void()> observer);
  void unobserve(int handle);

 private:
  void publish();

  platform::UserDefaults& defaults_;
  std::vector<VXMGradientPreset> presets_;
  std::string kept_;
  bool protect_stored_ = false;
  VXMObserverList observers_;
};

// The chip's fill for a payload in a w x h chip: conical a radial gradient
// around the centre from innerRadius x l to max(radius x l, 1), radial and
// radialGradient from 0 to l (l = max(w, h) / 2), sweep an angular gradient
// turning clockwise from its angle (counter-clockwise on screen from the
// right), anything else linear across the chip at its angle (0: left to
// right, 90: bottom to top).
QBrush gradientPresetFill(const VXMGradientPayload& payload, double w, double h);

class VXMGradientPresetChip : public QWidget {
  Q_OBJECT
 public:
  VXMGradientPresetChip(VXMGradientPreset preset, QSize size, QWidget* parent = nullptr);
  const VXMGradientPreset& preset() const { return preset_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  VXMGradientPreset preset_;
};

}  // namespace vxm::palettes
