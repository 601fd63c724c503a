/*
 * Keeps the spray settings in memory and in the user defaults together. The constructor reads the
 * stored values; after that a setter changes the memory copy, writes the defaults and then
 * notifies the listeners, so a listener finds both up to date. The size takes a path of its own,
 * because other code shares its key and an engine may need the width. strokeParams clamps on the
 * way out, while the settings themselves may hold values outside the usual ranges.
 */
#include "palettes/tools/spray_store.h"

#include <openssl/rand.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <random>

#include "engines/core/tool_sizes.h"
#include "platform/qt/user_defaults.h"

namespace vxm::palettes {

namespace {

// The defaults read numbers and strings back from their text; a key holds a
// number only when its whole text reads as one.
std::optional<double> spray_store_number(const platform::UserDefaults& d, std::string_view key) {
  return d.real(key);
}

std::string spray_store_key(std::string_view name) { return "VXMSpray." + std::string(name); }

// A function-local static exists from its first use, so the sink can be installed before or after
// the shared store is built.
VXMSprayStore::WidthSink& spray_store_shared_sink() {
  static VXMSprayStore::WidthSink sink;
  return sink;
}

}  // namespace

double sprayDirectionAngle(std::string_view d) {
  static const std::pair<std::string_view, double> kAngles[] = {
      {"right", 0}, {"down-right", 45}, {"down", 90}, {"down-left", 135},
      {"left", 180}, {"up-left", 225}, {"up", 270}, {"up-right", 315},
  };
  for (const auto& [name, angle] : kAngles)
    if (name == d) return angle;
  // Lies outside the table's 0 to 315, so it cannot be mistaken for a real angle.
  return -1;
}

const VXMSprayOptions& VXMSprayStore::shapes() {
  static const VXMSprayOptions o = {{"circle", "Circle"},   {"square", "Square"}, {"triangle", "Triangle"},
                                    {"diamond", "Diamond"}, {"star", "Star"},     {"cross", "Cross"},
                                    {"hexagon", "Hexagon"}};
  return o;
}
const VXMSprayOptions& VXMSprayStore::rotations() {
  static const VXMSprayOptions o = {{"off", "Off"}, {"random", "Random"}};
  return o;
}
const VXMSprayOptions& VXMSprayStore::origins() {
  static const VXMSprayOptions o = {{"even", "Even"}, {"center", "From Centre"}, {"edges", "From Edges"}};
  return o;
}
const VXMSprayOptions& VXMSprayStore::directions() {
  static const VXMSprayOptions o = {{"all", "All Around"}, {"up", "Up"},        {"up-right", "Up Right"},
                                    {"right", "Right"},     {"down-right", "Down Right"}, {"down", "Down"},
                                    {"down-left", "Down Left"}, {"left", "Left"}, {"up-left", "Up Left"}};
  return o;
}

int64_t vxmNewSpraySeed() {
  // Rejection keeps the draw uniform below the bound.
  constexpr uint32_t kBound = 999999;
  // The largest multiple of the bound that fits: 4294967295 leaves 971589, so the limit is
  // 4293995706. Draws from there up are thrown away, because they would make the low seeds
  // slightly likelier.
  constexpr uint32_t kLimit = UINT32_MAX - (UINT32_MAX % kBound);
  for (;;) {
    uint32_t v = 0;
    if (RAND_bytes(reinterpret_cast<unsigned char*>(&v), sizeof v) != 1) {
      // No secure source: a seed is no secret, so the library's generator serves.
      std::random_device rd;
      v = rd();
    }
    if (v < kLimit) return 1 + int64_t(v % kBound);
  }
}

VXMSprayStore::VXMSprayStore(platform::UserDefaults& defaults, WidthSink sink)
    : defaults_(defaults), sink_(std::move(sink)) {
  const double size = spray_store_number(defaults_, kVXMSpraySizeKey).value_or(0);
  s_.size = size > 0 ? size : 15;
  // A missing or non-numeric entry leaves the struct's default in place; a number is taken as it
  // is, without a range check.
  const auto number = [&](const char* name, double& field) {
    if (std::optional<double> v = spray_store_number(defaults_, spray_store_key(name))) field = *v;
  };
  number("density", s_.density);
  number("dotSize", s_.dot_size);
  number("dotVar", s_.dot_variance);
  number("opacity", s_.opacity);
  number("opacityVar", s_.opacity_var);
  number("edgeFade", s_.edge_fade);
  number("spread", s_.spread);
  const auto text = [&](const char* name, std::string& field) {
    const std::string key = spray_store_key(name);
    // A string, not a number or a Boolean written there.
    if (std::optional<std::string> v = defaults_.string(key); v && !defaults_.real(key)) field = *v;
  };
  text("shape", s_.shape);
  text("origin", s_.origin);
  text("direction", s_.direction);
  text("rotate", s_.rotate);
  const int64_t seed = defaults_.integer(spray_store_key("seed")).value_or(0);
  // As the new seed stays in memory only, each later store picks another one until setSeed or
  // reseed writes one.
  s_.seed = seed > 0 ? seed : vxmNewSpraySeed();
}

VXMSprayStore& VXMSprayStore::shared() {
  // The sink is looked up at each call, not captured, so a later setSharedWidthSink takes effect
  // at once. The store is never deleted, which lets views remove their listeners however late they
  // are destroyed.
  static VXMSprayStore* store = new VXMSprayStore(platform::UserDefaults::standard(), [](int64_t width) {
    if (const VXMSprayStore::WidthSink& sink = spray_store_shared_sink()) sink(width);
  });
  return *store;
}

void VXMSprayStore::setSharedWidthSink(WidthSink sink) { spray_store_shared_sink() = std::move(sink); }

// Memory keeps the exact value, while the defaults and the engine get at least 1: setSize(0.4)
// leaves settings().size at 0.4 but stores 1 and sends 1. NaN and infinity are neither stored nor
// sent, yet the listeners still hear of the change.
void VXMSprayStore::setSize(double v) {
  s_.size = v;
  const double stored = std::max(v, 1.0);
  if (std::isfinite(stored)) {
    defaults_.set_real(kVXMSpraySizeKey, stored);
    if (sink_) sink_(int64_t(std::llround(stored)));
  }
  changed();
}

namespace {

// One overload per field type lets keep pick the right writer. They must stand before keep, since
// lookup from the template would not find them further down.
void spray_store_write(platform::UserDefaults& defaults, const std::string& key, double v) { defaults.set_real(key, v); }
void spray_store_write(platform::UserDefaults& defaults, const std::string& key, const std::string& v) {
  defaults.set_string(key, v);
}
void spray_store_write(platform::UserDefaults& defaults, const std::string& key, int64_t v) {
  defaults.set_integer(key, v);
}

}  // namespace

template <class T>
void VXMSprayStore::keep(T VXMSpraySettings::*field, const char* key, const T& value) {
  // There is no test for an equal value: setting the same one again writes and notifies again.
  s_.*field = value;
  spray_store_write(defaults_, spray_store_key(key), value);
  changed();
}

void VXMSprayStore::setDensity(double v) { keep(&VXMSpraySettings::density, "density", v); }
void VXMSprayStore::setDotSize(double v) { keep(&VXMSpraySettings::dot_size, "dotSize", v); }
void VXMSprayStore::setDotVariance(double v) { keep(&VXMSpraySettings::dot_variance, "dotVar", v); }
void VXMSprayStore::setOpacity(double v) { keep(&VXMSpraySettings::opacity, "opacity", v); }
void VXMSprayStore::setOpacityVar(double v) { keep(&VXMSpraySettings::opacity_var, "opacityVar", v); }
void VXMSprayStore::setEdgeFade(double v) { keep(&VXMSpraySettings::edge_fade, "edgeFade", v); }
void VXMSprayStore::setSpread(double v) { keep(&VXMSpraySettings::spread, "spread", v); }
void VXMSprayStore::setShape(const std::string& v) { keep(&VXMSpraySettings::shape, "shape", v); }
void VXMSprayStore::setOrigin(const std::string& v) { keep(&VXMSpraySettings::origin, "origin", v); }
void VXMSprayStore::setDirection(const std::string& v) { keep(&VXMSpraySettings::direction, "direction", v); }
void VXMSprayStore::setRotate(const std::string& v) { keep(&VXMSpraySettings::rotate, "rotate", v); }
void VXMSprayStore::setSeed(int64_t v) { keep(&VXMSpraySettings::seed, "seed", v); }

// The width comes from the caller, not from the stored size. Density becomes a whole number of at
// least 1, so 0.3 gives 1 and 20.4 gives 20. The direction goes out in degrees, with -1 for all
// around.
nlohmann::json VXMSprayStore::strokeParams(double width) const {
  const auto unit = [](double v) { return v >= 0 ? std::min(v, 1.0) : 0.0; };
  return {
      {"width", width},
      {"density", std::max(double(std::llround(s_.density)), 1.0)},
      {"dotWidth", std::max(s_.dot_size, 0.25)},
      {"dotVariance", s_.dot_variance >= 0 ? s_.dot_variance : 0.0},
      {"opacity", std::clamp(s_.opacity, 0.05, 1.0)},
      {"opacityVar", unit(s_.opacity_var)},
      {"edgeFade", unit(s_.edge_fade)},
      {"shape", s_.shape},
      {"origin", s_.origin},
      {"direction", sprayDirectionAngle(s_.direction)},
      {"spread", std::clamp(s_.spread, 1.0, 360.0)},
      {"rotate", s_.rotate},
      {"seed", s_.seed},
  };
}

// Repeats the defaults of VXMSpraySettings, so the two must change together. Every call stores and
// notifies by itself, which makes eleven notifications for one reset.
void VXMSprayStore::resetToPlain() {
  setDensity(20);
  setDotSize(1);
  setDotVariance(1);
  setOpacity(1);
  setOpacityVar(0);
  setEdgeFade(0);
  setSpread(90);
  setShape("circle");
  setOrigin("even");
  setDirection("all");
  setRotate("off");
}

// Compares exactly with the values resetToPlain writes; an opacity of 0.999 already counts as
// custom.
bool VXMSprayStore::hasCustomLook() const {
  return s_.shape != "circle" || s_.origin != "even" || s_.direction != "all" || s_.rotate != "off" ||
         s_.edge_fade != 0 || s_.opacity_var != 0 || s_.opacity != 1;
}

void VXMSprayStore::reseed() { setSeed(vxmNewSpraySeed()); }

void VXMSprayStore::adoptStoredSize() {
  const std::optional<double> stored = spray_store_number(defaults_, kVXMSpraySizeKey);
  // The tolerance keeps repeated calls quiet once both sizes agree. Going through setSize also
  // updates the engine and the listeners. A stored 0.5 settles in two calls: the first takes 0.5
  // and stores 1, the second takes 1.
  if (stored && *stored > 0 && std::abs(*stored - s_.size) > 0.001) setSize(*stored);
}

int VXMSprayStore::addListener(std::function<void()> changed) { return listeners_.add(std::move(changed)); }

void VXMSprayStore::removeListener(int token) { listeners_.remove(token); }

void VXMSprayStore::changed() { listeners_.notify(); }

}  // namespace vxm::palettes
