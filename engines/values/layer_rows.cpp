/*
 * Flattens a row's object tree into ids and reads layers from the model's JSON. Reading one layer
 * forgives bad fields, whereas reading the list is all or nothing about its entries being objects.
 */
#include "engines/values/layer_rows.h"

#include <nlohmann/json.hpp>

namespace {

// Appends to one shared list without removing repeats. A group "g" paired with "m" and holding "a"
// and "b" gives g, m, a, b.
void collect(const VXMLayerObject& object, std::vector<std::string>& out) {
  out.push_back(object.id);
  if (object.pair_id) out.push_back(*object.pair_id);
  for (const VXMLayerObject& child : object.children) collect(child, out);
}

}  // namespace

std::vector<std::string> VXMLayerObject::allIds() const {
  std::vector<std::string> ids;
  collect(*this, ids);
  return ids;
}

VXMLayer layerFromDictionary(const nlohmann::json& dictionary) {
  VXMLayer layer;
  // Set before any return, since the struct's own default colour is empty.
  layer.color = "#4F80FF";
  if (!dictionary.is_object()) return layer;
  const auto field = [&](const char* key) -> const nlohmann::json* {
    auto it = dictionary.find(key);
    return it == dictionary.end() ? nullptr : &*it;
  };
  if (const auto* v = field("name"); v && v->is_string()) layer.name = v->get<std::string>();
  if (const auto* v = field("visible"); v && v->is_boolean()) layer.visible = v->get<bool>();
  if (const auto* v = field("current"); v && v->is_boolean()) layer.current = v->get<bool>();
  if (const auto* v = field("color"); v && v->is_string()) layer.color = v->get<std::string>();
  if (const auto* v = field("locked"); v && v->is_boolean()) layer.locked = v->get<bool>();
  return layer;
}

std::vector<VXMLayer> decodeLayersJSON(const std::optional<std::string>& text) {
  if (!text) return {};
  const nlohmann::json parsed = nlohmann::json::parse(*text, nullptr, false);
  // Malformed text parses to a discarded value, which is no array either.
  if (!parsed.is_array()) return {};
  std::vector<VXMLayer> layers;
  layers.reserve(parsed.size());
  for (const nlohmann::json& entry : parsed) {
    // Drops the layers already read as well.
    if (!entry.is_object()) return {};
    layers.push_back(layerFromDictionary(entry));
  }
  return layers;
}
