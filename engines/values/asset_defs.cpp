/*
 * Converts brush and hatch definitions to and from JSON. The fromJSON readers are strict: one
 * field that fails to read rejects the whole definition, and the text variants parse first and
 * then take the same path. fromDictionary is the forgiving way in for hatches, insisting only on a
 * markup and filling other gaps with defaults. toJSON writes the full definition, while
 * engineDictionary gives a brush without its name, box, preset and defs. Keys are spelled out in
 * each method, so a new field has to be added to every one that should carry it.
 */
#include "engines/values/asset_defs.h"

#include <cmath>

#include "engines/values/json_fields.h"

using nlohmann::json;
using nlohmann::ordered_json;
using namespace vxm_json_fields;

// True as soon as one listed option differs from its neutral value, such as 50 for the rotation
// centre or 1 for the fades. count, adjust_fit, rot_step, rot_jitter and seed are not looked at,
// so changing only those still gives false.
bool VXMBrushDef::hasScatterOptions() const {
  return space_type != "fixed" || cycle != "all" || rot_style != "off" || fade_start != 1 || fade_end != 1 ||
         offset_jitter != 0 || scale_jitter != 0 || opacity_jitter != 0 || size_velocity != 0 ||
         opacity_velocity != 0 || spacing_velocity != 0 || rot_center_x != 50 || rot_center_y != 50;
}

ordered_json VXMBrushDef::engineDictionary() const {
  ordered_json j = ordered_json::object();
  j["id"] = id;
  j["markup"] = markup;
  j["spacing"] = spacing;
  j["scale"] = scale;
  j["follow"] = follow;
  // The key is left out when there are no extra markups, whereas toJSON writes it even when empty.
  if (!markups.empty()) j["markups"] = markups;
  j["space_type"] = space_type;
  j["count"] = count;
  j["adjust_fit"] = adjust_fit;
  j["cycle"] = cycle;
  j["fade_start"] = fade_start;
  j["fade_end"] = fade_end;
  j["rot_style"] = rot_style;
  j["rot_step"] = rot_step;
  j["rot_jitter"] = rot_jitter;
  j["rot_center_x"] = rot_center_x;
  j["rot_center_y"] = rot_center_y;
  j["offset_jitter"] = offset_jitter;
  j["scale_jitter"] = scale_jitter;
  j["opacity_jitter"] = opacity_jitter;
  j["size_velocity"] = size_velocity;
  j["opacity_velocity"] = opacity_velocity;
  j["spacing_velocity"] = spacing_velocity;
  j["seed"] = seed;
  return j;
}

std::optional<VXMBrushDef> VXMBrushDef::fromJSON(const json& j) {
  VXMBrushDef b;
  if (!j.is_object()) return std::nullopt;
  // The && chain stops at the first field that fails. b may be partly filled by then, which does
  // no harm because it is returned only when all fields passed. Fields read through required come
  // first, those read through defaulted after them.
  const bool ok = required(j, "id", b.id) && required(j, "name", b.name) && required(j, "markup", b.markup) &&
                  required(j, "x", b.x) && required(j, "y", b.y) && required(j, "w", b.w) && required(j, "h", b.h) &&
                  required(j, "spacing", b.spacing) && required(j, "scale", b.scale) &&
                  required(j, "follow", b.follow) && required(j, "preset", b.preset) &&
                  defaulted(j, "markups", b.markups) && defaulted(j, "defs", b.defs) &&
                  defaulted(j, "space_type", b.space_type) && defaulted(j, "count", b.count) &&
                  defaulted(j, "adjust_fit", b.adjust_fit) && defaulted(j, "cycle", b.cycle) &&
                  defaulted(j, "fade_start", b.fade_start) && defaulted(j, "fade_end", b.fade_end) &&
                  defaulted(j, "rot_style", b.rot_style) && defaulted(j, "rot_step", b.rot_step) &&
                  defaulted(j, "rot_jitter", b.rot_jitter) && defaulted(j, "rot_center_x", b.rot_center_x) &&
                  defaulted(j, "rot_center_y", b.rot_center_y) && defaulted(j, "offset_jitter", b.offset_jitter) &&
                  defaulted(j, "scale_jitter", b.scale_jitter) && defaulted(j, "opacity_jitter", b.opacity_jitter) &&
                  defaulted(j, "size_velocity", b.size_velocity) &&
                  defaulted(j, "opacity_velocity", b.opacity_velocity) &&
                  defaulted(j, "spacing_velocity", b.spacing_velocity) && defaulted(j, "seed", b.seed);
  if (!ok) return std::nullopt;
  return b;
}

std::optional<VXMBrushDef> VXMBrushDef::fromJSONText(std::string_view text) {
  const std::optional<json> j = parse(text);
  // Text that doesn't parse and JSON that doesn't fit give the same nullopt, so the caller can't
  // tell them apart.
  return j ? fromJSON(*j) : std::nullopt;
}

ordered_json VXMBrushDef::toJSON() const {
  // ordered_json keeps keys in the order they are added, so moving a line here changes the written
  // text, though not what fromJSON reads back.
  ordered_json j = ordered_json::object();
  j["id"] = id;
  j["name"] = name;
  j["markup"] = markup;
  j["x"] = x;
  j["y"] = y;
  j["w"] = w;
  j["h"] = h;
  j["spacing"] = spacing;
  j["scale"] = scale;
  j["follow"] = follow;
  j["preset"] = preset;
  j["markups"] = markups;
  j["defs"] = defs;
  j["space_type"] = space_type;
  j["count"] = count;
  j["adjust_fit"] = adjust_fit;
  j["cycle"] = cycle;
  j["fade_start"] = fade_start;
  j["fade_end"] = fade_end;
  j["rot_style"] = rot_style;
  j["rot_step"] = rot_step;
  j["rot_jitter"] = rot_jitter;
  j["rot_center_x"] = rot_center_x;
  j["rot_center_y"] = rot_center_y;
  j["offset_jitter"] = offset_jitter;
  j["scale_jitter"] = scale_jitter;
  j["opacity_jitter"] = opacity_jitter;
  j["seed"] = seed;
  j["size_velocity"] = size_velocity;
  j["opacity_velocity"] = opacity_velocity;
  j["spacing_velocity"] = spacing_velocity;
  return j;
}

std::optional<VXMHatchDef> VXMHatchDef::fromJSON(const json& j) {
  VXMHatchDef h;
  if (!j.is_object()) return std::nullopt;
  // Unlike in the brush reader, every field goes through required, markups included. toJSON below
  // writes the same twelve keys, so leaving one out there would make the output unreadable here.
  const bool ok = required(j, "id", h.id) && required(j, "markup", h.markup) && required(j, "markups", h.markups) &&
                  required(j, "x", h.x) && required(j, "y", h.y) && required(j, "w", h.w) && required(j, "h", h.h) &&
                  required(j, "count", h.count) && required(j, "preset", h.preset) &&
                  required(j, "spacing", h.spacing) && required(j, "scale", h.scale) && required(j, "angle", h.angle);
  if (!ok) return std::nullopt;
  return h;
}

std::optional<VXMHatchDef> VXMHatchDef::fromJSONText(std::string_view text) {
  const std::optional<json> j = parse(text);
  return j ? fromJSON(*j) : std::nullopt;
}

ordered_json VXMHatchDef::toJSON() const {
  ordered_json j = ordered_json::object();
  j["id"] = id;
  j["markup"] = markup;
  j["markups"] = markups;
  j["x"] = x;
  j["y"] = y;
  j["w"] = w;
  j["h"] = h;
  j["count"] = count;
  j["preset"] = preset;
  j["spacing"] = spacing;
  j["scale"] = scale;
  j["angle"] = angle;
  return j;
}

namespace {

// A number (a Boolean as 1 or 0) under the key; none otherwise, also for a
// number that is not finite (unreadable, like any other wrong value).
std::optional<double> lenientNumber(const json& d, const char* key) {
  auto it = d.find(key);
  if (it == d.end()) return std::nullopt;
  // The JSON library doesn't count a Boolean as a number, so it needs its own branch. A numeric
  // string such as "12" passes neither test and gives none.
  if (it->is_boolean()) return it->get<bool>() ? 1.0 : 0.0;
  if (it->is_number() && std::isfinite(it->get<double>())) return it->get<double>();
  return std::nullopt;
}

// A missing key, a value of another type and an empty string all come back as the empty string.
std::string lenientString(const json& d, const char* key) {
  auto it = d.find(key);
  return it != d.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

std::optional<VXMHatchDef> VXMHatchDef::fromDictionary(const json& d) {
  if (!d.is_object()) return std::nullopt;
  const std::string markup = lenientString(d, "markup");
  // The markup is the one field that can't be defaulted; id and preset may stay empty.
  if (markup.empty()) return std::nullopt;
  VXMHatchDef h;
  h.markup = markup;
  h.id = lenientString(d, "id");
  if (auto it = d.find("markups"); it != d.end() && it->is_array()) {
    // One entry that isn't a string discards the whole list, while empty strings are merely
    // skipped: ["a", "", "b"] gives a and b, ["a", 3] gives nothing. The check runs first because
    // get<std::string> throws on other types.
    bool allStrings = true;
    for (const json& e : *it) allStrings = allStrings && e.is_string();
    if (allStrings)
      for (const json& e : *it)
        if (!e.get<std::string>().empty()) h.markups.push_back(e.get<std::string>());
  }
  h.x = lenientNumber(d, "x").value_or(0);
  h.y = lenientNumber(d, "y").value_or(0);
  h.w = lenientNumber(d, "w").value_or(0);
  h.h = lenientNumber(d, "h").value_or(0);
  const std::optional<double> count = lenientNumber(d, "count");
  // The fraction is cut towards zero, so 2.9 becomes 2 and -2.9 becomes -2. The limit lies just
  // under the int64_t maximum of about 9.22e18, since converting a larger double is undefined. A
  // missing, unreadable or too large count becomes 1.
  h.count = count && std::isfinite(*count) && std::fabs(*count) < 9.2e18 ? static_cast<int64_t>(std::trunc(*count)) : 1;
  h.preset = lenientString(d, "preset");
  h.spacing = lenientNumber(d, "spacing").value_or(0);
  // Scale falls back to 1, not 0 like the numbers around it, so a hatch without the key keeps its
  // size. A scale of 0 that is present is kept.
  h.scale = lenientNumber(d, "scale").value_or(1);
  h.angle = lenientNumber(d, "angle").value_or(0);
  return h;
}
