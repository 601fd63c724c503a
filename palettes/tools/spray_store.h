// The spray tool's settings, one store for the whole application, every
// value kept in the user defaults: the disc size under "VXMSpraySize" (shared
// with the toolbox's size popover and the canvas) and the rest under
// "VXMSpray." + name. The native engine asks strokeParams(width) for every
// spray stroke; the Spray palette and its preview edit and show the values.
// Plain C++, main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/stores/observer_list.h"

namespace platform {
class UserDefaults;
}

namespace vxm::palettes {

using VXMSprayOptions = std::vector<std::pair<std::string, std::string>>;  // (value, label) in menu order

struct VXMSpraySettings {
  double size = 15;
  double density = 20;
  double dot_size = 1;
  double dot_variance = 1;
  double opacity = 1;
  double opacity_var = 0;
  double edge_fade = 0;
  double spread = 90;
  std::string shape = "circle";
  std::string origin = "even";
  std::string direction = "all";
  std::string rotate = "off";
  int64_t seed = 1;
};

// Degrees from +x with y down ("down" 90); -1 for "all" and unknown values.
double sprayDirectionAngle(std::string_view direction);

class VXMSprayStore {
 public:
  static const VXMSprayOptions& shapes();
  static const VXMSprayOptions& rotations();
  static const VXMSprayOptions& origins();
  static const VXMSprayOptions& directions();

  // Hands a new disc width (a whole number, at least 1) to the active
  // document's engine; none keeps the size in the defaults only.
  using WidthSink = std::function<void(int64_t width)>;

  // Loads every setting from the defaults (defaults of the table for values
  // of the wrong kind; a size not above 0 gives 15; a seed not above 0 a new
  // one, not written back).
  VXMSprayStore(platform::UserDefaults& defaults, WidthSink sink);
  // The application's store over its defaults.
  static VXMSprayStore& shared();
  // Where the shared store hands its widths (the palettes install it).
  static void setSharedWidthSink(WidthSink sink);

  const VXMSpraySettings& settings() const { return s_; }

  // Each setter stores the value at once, unclamped (the size as at least
  // 1, and then hands its rounded width to the engine).
  void setSize(double v);
  void setDensity(double v);
  void setDotSize(double v);
  void setDotVariance(double v);
  void setOpacity(double v);
  void setOpacityVar(double v);
  void setEdgeFade(double v);
  void setSpread(double v);
  void setShape(const std::string& v);
  void setOrigin(const std::string& v);
  void setDirection(const std::string& v);
  void setRotate(const std::string& v);
  void setSeed(int64_t v);

  // The 13 entries of a spray stroke's parameters, clamped for the model.
  nlohmann::json strokeParams(double width) const;
  // The plain look again; size and seed stay.
  void resetToPlain();
  // The look differs from the plain spray (shape, origin, direction,
  // rotation, fade, opacity and its variation; not density, dot size,
  // variance, spread, size or seed).
  bool hasCustomLook() const;
  // A new seed in 1 … 999999 from the system's secure random source, stored.
  void reseed();
  // Takes over the size stored under "VXMSpraySize" when it is above 0 and
  // differs by more than 0.001 (the toolbox or the engine wrote it).
  void adoptStoredSize();

  // Called after every change of a setting.
  int addListener(std::function<void()> changed);
  void removeListener(int token);

 private:
  void changed();
  // Sets a setting, stores it under its key and tells the listeners.
  template <class T>
  void keep(T VXMSpraySettings::*field, const char* key, const T& value);

  platform::UserDefaults& defaults_;
  WidthSink sink_;
  VXMSpraySettings s_;
  VXMObserverList listeners_;
};

// A new seed in 1 … 999999, uniform, from the system's secure random source.
int64_t vxmNewSpraySeed();

}  // namespace vxm::palettes
