// The reusable artwork assets of a drawing as the application layers see
// them: art brushes, hatch fills and symbols. Plain values with field-wise
// equality. Brushes and hatches have a stored JSON form (the brushes palette
// keeps its library as a JSON list of brushes in user defaults): every field
// under its own name. A brush's eleven fields up to `preset` are required,
// the others take their default when absent or null (a value of the wrong
// type fails the whole brush); every hatch key is required. Symbols have no
// JSON form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

struct VXMBrushDef {
  std::string id;
  std::string name;
  std::string markup;
  double x = 0;
  double y = 0;
  double w = 0;
  double h = 0;
  double spacing = 0;
  double scale = 1;
  bool follow = true;
  bool preset = false;
  std::vector<std::string> markups;
  std::string defs;
  std::string space_type = "fixed";
  int64_t count = 12;
  double adjust_fit = 0;
  std::string cycle = "all";
  double fade_start = 1;
  double fade_end = 1;
  std::string rot_style = "off";
  double rot_step = 0;
  double rot_jitter = 0;
  double rot_center_x = 50;
  double rot_center_y = 50;
  double offset_jitter = 0;
  double scale_jitter = 0;
  double opacity_jitter = 0;
  double size_velocity = 0;
  double opacity_velocity = 0;
  double spacing_velocity = 0;
  int64_t seed = 1;

  bool operator==(const VXMBrushDef&) const = default;

  // True when an option beyond the basic ones differs from its default
  // (spacing mode, cycle, rotation style, fades, jitters but the rotation's,
  // velocities, rotation centre); count, adjust_fit, rot_step, rot_jitter and
  // seed are not looked at.
  bool hasScatterOptions() const;
  // The brush as the drawing engine takes it: id, markup, spacing, scale,
  // follow, markups (only when not empty), then the spacing, cycle, fade,
  // rotation, jitter and velocity options and seed. No name, bounds, preset
  // or defs.
  nlohmann::ordered_json engineDictionary() const;

  static std::optional<VXMBrushDef> fromJSON(const nlohmann::json& value);
  static std::optional<VXMBrushDef> fromJSONText(std::string_view text);
  // All 31 keys: the declaration order, except that seed comes before the
  // three velocities.
  nlohmann::ordered_json toJSON() const;
};

struct VXMHatchDef {
  std::string id;
  std::string markup;
  std::vector<std::string> markups;
  double x = 0;
  double y = 0;
  double w = 0;
  double h = 0;
  int64_t count = 1;
  std::string preset;
  double spacing = 0;
  double scale = 1;
  double angle = 0;

  bool operator==(const VXMHatchDef&) const = default;

  static std::optional<VXMHatchDef> fromJSON(const nlohmann::json& value);
  static std::optional<VXMHatchDef> fromJSONText(std::string_view text);
  nlohmann::ordered_json toJSON() const;
  // The lenient reader of the drawing model's hatch answer (a parsed JSON
  // object): only a non-empty `markup` string is needed; every other key
  // takes its default when missing or of the wrong type (a JSON Boolean
  // counts as the number 1 or 0; `count` is truncated toward zero; empty
  // strings are dropped from `markups`). None without markup.
  static std::optional<VXMHatchDef> fromDictionary(const nlohmann::json& dictionary);
};

struct VXMSymbolDef {
  std::string id;
  std::string name;
  std::string previewSvg;
  int64_t uses = 0;

  bool operator==(const VXMSymbolDef&) const = default;
};
