/*
 * Keeps the preset list in memory and in step with one JSON value in the user defaults, and turns
 * a payload into a brush for drawing. The constructor fills the list through decode() or from the
 * built-in presets. add() and remove() change the list, tell the observers and then save() it
 * through encode(). Reading and writing are both all or nothing: one preset that fails rejects the
 * whole list, so a partial list is neither loaded nor stored.
 */
#include "palettes/gradient/gradient_presets.h"

#include <QConicalGradient>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "app/toolbox/paint_colors.h"
#include "app/values/swatches/swatch.h"
#include "platform/core/files.h"
#include "platform/core/local_time.h"
#include "platform/qt/user_defaults.h"

namespace vxm::palettes {

namespace {

constexpr std::string_view kGradientPresetsKey = "vxm.gradient.presets";

// encode() asks this first because the JSON library writes NaN and infinity as null without an
// error, and the number would be lost silently.
bool gradientPresetsFinite(const VXMGradientPayload& p) {
  if (p.angle && !std::isfinite(*p.angle)) return false;
  for (const VXMSwatchGradientStop& s : p.stops)
    if (!std::isfinite(s.offset) || (s.opacity && !std::isfinite(*s.opacity))) return false;
  if (p.coords)
    for (const auto& [key, value] : *p.coords)
      if (!std::isfinite(value)) return false;
  return true;
}

VXMGradientPreset gradientPresetsBuiltIn(const char* name, const char* type, std::optional<double> angle,
                                         std::vector<VXMSwatchGradientStop> stops) {
  VXMGradientPreset p;
  // Each call makes new ids, so two results of builtInPresets() hold the same gradients but cannot
  // be matched by id.
  p.id = VXMSwatch::newId();
  p.name = name;
  p.payload.type = type;
  p.payload.stops = std::move(stops);
  p.payload.angle = angle;
  p.spread = "pad";
  return p;
}

}  // namespace

VXMGradientPresetStore::VXMGradientPresetStore(platform::UserDefaults& defaults) : defaults_(defaults) {
  const std::optional<std::string> stored = defaults_.data(kGradientPresetsKey);
  // An empty stored array decodes to an empty list, not to none, so a user who deleted every
  // preset does not get the built-in ones back.
  if (std::optional<std::vector<VXMGradientPreset>> read = stored ? decode(*stored) : std::nullopt) {
    presets_ = std::move(*read);
    return;
  }
  presets_ = builtInPresets();
  // With nothing stored the built-in presets stay in memory until the first save writes them.
  if (!stored) return;
  // The stored value stays as it was until the next save, which would lose
  // it: a copy goes aside first.
  std::error_code ec;
  std::optional<std::filesystem::path> kept;
  if (!defaults_.path().empty()) {
    const std::string stamp = platform::format_local_time(platform::Clock::now(), "%Y%m%d-%H%M%S");
    kept = platform::write_fresh_file(std::filesystem::path(defaults_.path()).parent_path(),
                                      std::string(kGradientPresetsKey) + ".unreadable-" + stamp, ".json", *stored, ec);
  }
  // Without a copy, which includes defaults that have no path, save() does nothing for the life of
  // this store; adding and removing still work in memory.
  if (kept)
    kept_ = kept->string();
  else
    protect_stored_ = true;
}

VXMGradientPresetStore& VXMGradientPresetStore::shared() {
  // Never deleted, so the store stays valid for code that still runs during static destruction.
  static VXMGradientPresetStore* store = new VXMGradientPresetStore(platform::UserDefaults::standard());
  return *store;
}

std::vector<VXMGradientPreset> VXMGradientPresetStore::builtInPresets() {
  return {
      gradientPresetsBuiltIn("White, Black", "linear", 0, {{0, "#FFFFFF", 1}, {1, "#000000", 1}}),
      gradientPresetsBuiltIn("Sky Blue", "linear", 0, {{0, "#FFFFFF", 1}, {1, "#0A6FD0", 1}}),
      gradientPresetsBuiltIn("Orchid", "linear", 0, {{0, "#FF6FC4", 1}, {1, "#FF6FC4", 0}}),
      gradientPresetsBuiltIn("Sunburst", "radial", std::nullopt, {{0, "#FFE9A8", 1}, {1, "#F57C00", 1}}),
      gradientPresetsBuiltIn("Silver", "linear", 0, {{0, "#F2F2F2", 1}, {0.5, "#9E9E9E", 1}, {1, "#F2F2F2", 1}}),
  };
}

VXMGradientPreset VXMGradientPresetStore::add(VXMGradientPayload payload, std::optional<std::string> spread,
                                              std::optional<std::string> name) {
  const size_t n = presets_.size();
  auto taken = [&](const std::string& candidate) {
    return std::any_of(presets_.begin(), presets_.end(), [&](const VXMGradientPreset& p) { return p.name == candidate; });
  };
  // Numbering starts one past the list's size, and the loop steps over names in use. With five
  // presets an unnamed one tries "Gradient 6", then "Gradient 7"; a given "Sky Blue" that is taken
  // becomes "Sky Blue 7", because the number goes up before its first use.
  size_t i = n + 1;
  std::string candidate = name ? *name : "Gradient " + std::to_string(i);
  while (taken(candidate)) {
    ++i;
    candidate = name ? *name + " " + std::to_string(i) : "Gradient " + std::to_string(i);
  }
  VXMGradientPreset preset{VXMSwatch::newId(), candidate, std::move(payload), std::move(spread)};
  // The list gets a copy, so the value returned stays intact whatever an observer does to the list
  // during publish().
  presets_.push_back(preset);
  publish();
  save();
  return preset;
}

void VXMGradientPresetStore::remove(const std::string& id) {
  const size_t before = presets_.size();
  std::erase_if(presets_, [&](const VXMGradientPreset& p) { return p.id == id; });
  if (presets_.size() != before) publish();
  save();
}

void VXMGradientPresetStore::save() {
  if (protect_stored_) return;
  // When encode() gives none, the value stored earlier stays in place.
  if (std::optional<std::string> text = encode(presets_)) defaults_.set_data(kGradientPresetsKey, *text);
}

std::optional<std::string> VXMGradientPresetStore::encode(const std::vector<VXMGradientPreset>& presets) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const VXMGradientPreset& p : presets) {
    if (!gradientPresetsFinite(p.payload)) return std::nullopt;
    nlohmann::ordered_json o = nlohmann::ordered_json::object();
    o["id"] = p.id;
    o["name"] = p.name;
    o["payload"] = p.payload.toJSON();
    if (p.spread) o["spread"] = *p.spread;
    list.push_back(std::move(o));
  }
  try {
    // dump() throws when a string, such as a name, is not valid UTF-8.
    return list.dump();
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

std::optional<std::vector<VXMGradientPreset>> VXMGradientPresetStore::decode(std::string_view text) {
  // With exceptions turned off, bad text comes back as a discarded value, which the next line
  // turns into none.
  const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_array()) return std::nullopt;
  std::vector<VXMGradientPreset> out;
  for (const nlohmann::json& o : j) {
    // A single bad entry fails the whole read. Skipping it instead would let the next save drop it
    // without the constructor having set a copy aside.
    if (!o.is_object()) return std::nullopt;
    auto id = o.find("id"), name = o.find("name"), payload = o.find("payload"), spread = o.find("spread");
    if (id == o.end() || !id->is_string() || name == o.end() || !name->is_string() || payload == o.end())
      return std::nullopt;
    std::optional<VXMGradientPayload> p = VXMGradientPayload::fromJSON(*payload);
    if (!p) return std::nullopt;
    VXMGradientPreset preset{id->get<std::string>(), name->get<std::string>(), std::move(*p), std::nullopt};
    // A null spread counts as an absent one; any other value that is not a string fails the read.
    if (spread != o.end() && !spread->is_null()) {
      if (!spread->is_string()) return std::nullopt;
      preset.spread = spread->get<std::string>();
    }
    out.push_back(std::move(preset));
  }
  return out;
}

int VXMGradientPresetStore::observe(std::function<void()> observer) { return observers_.add(std::move(observer)); }

void VXMGradientPresetStore::unobserve(int handle) { observers_.remove(handle); }

void VXMGradientPresetStore::publish() { observers_.notify(); }

// ---- the chip ------------------------------------------------------------------------------------------

QBrush gradientPresetFill(const VXMGradientPayload& payload, double w, double h) {
  const QGradientStops stops = toolbox::displayStops(payload);
  // Half the longer side is the unit for the radii: in a 40 x 20 chip it is 20, so a conical
  // payload with radius 0.5 and inner radius 0.25 runs from 5 to 10 points.
  const double l = std::max(w, h) * 0.5;
  const QPointF centre(w / 2, h / 2);
  // A missing or non-finite angle draws as 0, and the clamp bounds what reaches the trigonometry
  // below.
  const double a = payload.angle && std::isfinite(*payload.angle) ? std::clamp(*payload.angle, -3600.0, 3600.0) : 0;
  const std::string& type = payload.type;
  if (type == "conical") {
    QRadialGradient g(centre, std::max(payload.radius() * l, 1.0), centre, payload.innerRadius() * l);
    g.setStops(stops);
    return QBrush(g);
  }
  if (type == "radial" || type == "radialGradient") {
    // The floor keeps the radius above zero for an empty chip.
    QRadialGradient g(centre, std::max(l, 1e-6));
    g.setStops(stops);
    return QBrush(g);
  }
  if (type == "sweep") {
    // Qt's conical gradient turns counter-clockwise on screen from its angle;
    // the sweep turns clockwise, so its stops run backwards from the angle.
    QGradientStops backwards;
    // Walking from the last stop keeps the mirrored offsets ascending: 0, 0.3, 1 become 0, 0.7, 1.
    for (auto it = stops.rbegin(); it != stops.rend(); ++it) backwards.push_back({1 - it->first, it->second});
    QConicalGradient g(centre, a);
    g.setStops(backwards);
    return QBrush(g);
  }
  // The sine terms have opposite signs to the cosine terms because y grows downwards in Qt. Each
  // axis is scaled by its own side, so 45 degrees runs from about (0.15 w, 0.85 h) to (0.85 w,
  // 0.15 h).
  const double theta = a * M_PI / 180;
  QLinearGradient g(QPointF((0.5 - std::cos(theta) / 2) * w, (0.5 + std::sin(theta) / 2) * h),
                    QPointF((0.5 + std::cos(theta) / 2) * w, (0.5 - std::sin(theta) / 2) * h));
  g.setStops(stops);
  return QBrush(g);
}

VXMGradientPresetChip::VXMGradientPresetChip(VXMGradientPreset preset, QSize size, QWidget* parent)
    : QWidget(parent), preset_(std::move(preset)) {
  setFixedSize(size);
  // Clicks pass through to the widget that holds the chip.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void VXMGradientPresetChip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  // The inset is half the outline's width, which keeps the stroke inside the widget.
  shape.addRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), 3, 3);
  p.fillPath(shape, gradientPresetFill(preset_.payload, width(), height()));
  QColor outline = palette().color(QPalette::WindowText);
  outline.setAlphaF(0.35f);
  p.setPen(QPen(outline, 0.5));
  p.drawPath(shape);
}

}  // namespace vxm::palettes
