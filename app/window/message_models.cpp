/*
 * Turns the web editor's JSON messages into plain structs and back. The fromJSON functions are
 * strict and throw through mismatch, while the fromDictionary functions take what fits and use
 * defaults for the rest, though a menu without a usable list is refused. The strict ones fetch
 * members through the req_ and opt_ helpers, which treat a null member as absent. The description
 * functions print what toJSON returns.
 */
#include "app/window/message_models.h"

#include <cmath>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "platform/tolvendi/error.h"
#include "platform/tolvendi/utf8.h"

using nlohmann::json;

namespace {

// Never returns, so callers can use the value right after their check without a return of their
// own.
[[noreturn]] void mismatch(std::string_view key) {
  throw std::invalid_argument("message: \"" + std::string(key) + "\" is missing or has the wrong type");
}

const json& object_of(const json& value, std::string_view what) {
  if (!value.is_object()) mismatch(what);
  return value;
}

// A present, non-null member, or null.
const json* member(const json& object, const char* key) {
  auto it = object.find(key);
  return it == object.end() || it->is_null() ? nullptr : &*it;
}

// Whole numbers only; a float with a fraction or out of range is the wrong type.
std::optional<int64_t> as_integer(const json& v) {
  if (v.is_number_integer()) return v.get<int64_t>();
  if (v.is_number_unsigned() && v.get<uint64_t>() <= uint64_t(INT64_MAX)) return int64_t(v.get<uint64_t>());
  if (v.is_number_float()) {
    const double d = v.get<double>();
    // 3.0 passes as 3 and 2.5 is refused. The limit of 9.2e18 lies just under the int64_t maximum
    // of about 9.223e18, since casting a double beyond that range is undefined.
    if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.2e18) return int64_t(d);
  }
  return std::nullopt;
}

std::string req_string(const json& object, const char* key) {
  const json* v = member(object, key);
  if (!v || !v->is_string()) mismatch(key);
  return v->get<std::string>();
}

int64_t req_integer(const json& object, const char* key) {
  const json* v = member(object, key);
  if (!v) mismatch(key);
  auto n = as_integer(*v);
  if (!n) mismatch(key);
  return *n;
}

std::optional<std::string> opt_string(const json& object, const char* key) {
  const json* v = member(object, key);
  // Only an absent or null member gives an empty result; a value of the wrong type still throws.
  if (!v) return std::nullopt;
  if (!v->is_string()) mismatch(key);
  return v->get<std::string>();
}

std::optional<int64_t> opt_integer(const json& object, const char* key) {
  const json* v = member(object, key);
  if (!v) return std::nullopt;
  auto n = as_integer(*v);
  if (!n) mismatch(key);
  return n;
}

// The part of text before the first mark, when the mark occurs.
void cut_at(std::string& text, std::string_view mark) {
  const auto at = text.find(mark);
  if (at != std::string::npos) text.erase(at);
}

}  // namespace

std::string vxm_json_description(const json& value) {
  try {
    return value.dump(2);
  } catch (const json::exception&) {
    return "not convertible";
  }
}

// ---- paint assignment ------------------------------------------------------------------

SVGSinglePaintBoxAssignModel SVGSinglePaintBoxAssignModel::fromJSON(const json& value) {
  const json& o = object_of(value, "paint assignment");
  // Filled by position, so the order must match the struct's fields; both are strings, and a swap
  // would still compile.
  return {req_string(o, "type"), req_string(o, "newColor")};
}

json SVGSinglePaintBoxAssignModel::toJSON() const { return {{"type", type}, {"newColor", newColor}}; }

std::string SVGSinglePaintBoxAssignModel::description() const { return vxm_json_description(toJSON()); }

// ---- menu ------------------------------------------------------------------------------

VXMSingleMenuModel VXMSingleMenuModel::fromDictionary(const json& dictionary) {
  VXMSingleMenuModel item;
  if (!dictionary.is_object()) return item;
  if (auto it = dictionary.find("text"); it != dictionary.end() && it->is_string()) item.text = it->get<std::string>();
  if (auto it = dictionary.find("id"); it != dictionary.end() && it->is_string()) item.id = it->get<std::string>();
  // A value that is no whole number, such as true or "1", counts as 0 here, while fromJSON throws
  // for it.
  if (auto it = dictionary.find("disabled"); it != dictionary.end()) item.disabled = as_integer(*it).value_or(0);
  return item;
}

VXMSingleMenuModel VXMSingleMenuModel::fromJSON(const json& value) {
  const json& o = object_of(value, "menu item");
  return {req_string(o, "text"), req_string(o, "id"), req_integer(o, "disabled")};
}

json VXMSingleMenuModel::toJSON() const { return {{"text", text}, {"id", id}, {"disabled", disabled}}; }

std::string VXMSingleMenuModel::description() const { return vxm_json_description(toJSON()); }

std::string VXMSingleMenuModel::title() const {
  std::string t = text;
  // Each mark is cut from what the one before it left. "Copy Ctrl+C" becomes "Copy Ctrl" at the
  // plus sign and then "Copy " at Ctrl, with the trailing space kept.
  for (std::string_view mark : {"\u2318", "\u232B", "+", "Ctrl"}) cut_at(t, mark);
  return t;
}

std::optional<VXMMenuModel> VXMMenuModel::fromDictionary(const json& dictionary) {
  if (!dictionary.is_object()) return std::nullopt;
  VXMMenuModel model;
  // A missing "rulers" becomes 0 here, not the 1 that a default-constructed model has.
  auto integer_or_zero = [&](const char* key) -> int64_t {
    auto it = dictionary.find(key);
    return it == dictionary.end() ? 0 : as_integer(*it).value_or(0);
  };
  model.wireframe = integer_or_zero("wireframe");
  model.rulers = integer_or_zero("rulers");
  auto menu = dictionary.find("menu");
  if (menu == dictionary.end() || !menu->is_array()) return std::nullopt;
  // One entry that is not an object refuses the whole menu; an empty array passes and gives a menu
  // with no items.
  for (const json& entry : *menu)
    if (!entry.is_object()) return std::nullopt;
  for (const json& entry : *menu) {
    auto item = std::make_shared<VXMSingleMenuModel>(VXMSingleMenuModel::fromDictionary(entry));
    model.menu_items.push_back(item);
    // List and dictionary share the same object, so a change made through one shows in the other.
    model.menu_items_dict[item->id] = item;
  }
  return model;
}

VXMMenuModel VXMMenuModel::fromJSON(const json& value) {
  const json& o = object_of(value, "menu");
  VXMMenuModel model;
  const json* items = member(o, "menu_items");
  if (!items || !items->is_array()) mismatch("menu_items");
  for (const json& entry : *items)
    model.menu_items.push_back(std::make_shared<VXMSingleMenuModel>(VXMSingleMenuModel::fromJSON(entry)));
  const json* dict = member(o, "menu_items_dict");
  if (!dict || !dict->is_object()) mismatch("menu_items_dict");
  // These items are decoded on their own and are separate objects from those in the list, unlike
  // after fromDictionary. Keys are not compared with the items' ids.
  for (auto it = dict->begin(); it != dict->end(); ++it)
    model.menu_items_dict[it.key()] = std::make_shared<VXMSingleMenuModel>(VXMSingleMenuModel::fromJSON(*it));
  model.wireframe = req_integer(o, "wireframe");
  model.rulers = req_integer(o, "rulers");
  return model;
}

VXMMenuModel VXMMenuModel::fromJSONString(std::string_view text) {
  // Checked before parsing, so text that is not UTF-8 raises this error type. Callers can also
  // meet a parse error for malformed JSON and std::invalid_argument from fromJSON.
  if (!tolvendi::utf8::valid(text)) throw tolvendi::TLGenericError::errorWithMessage("missing data");
  return fromJSON(json::parse(text));
}

json VXMMenuModel::toJSON() const {
  json items = json::array();
  // A null pointer is written as a default item, so the list keeps its length and fromJSON can
  // read the result.
  for (const auto& item : menu_items) items.push_back(item ? item->toJSON() : VXMSingleMenuModel().toJSON());
  json dict = json::object();
  for (const auto& [key, item] : menu_items_dict) dict[key] = item ? item->toJSON() : VXMSingleMenuModel().toJSON();
  return {{"menu_items", std::move(items)}, {"menu_items_dict", std::move(dict)}, {"wireframe", wireframe},
          {"rulers", rulers}};
}

std::string VXMMenuModel::description() const { return vxm_json_description(toJSON()); }

// ---- undo and redo ---------------------------------------------------------------------

VXMUndoRedoModel VXMUndoRedoModel::fromJSON(const json& value) {
  const json& o = object_of(value, "undo and redo");
  return {req_integer(o, "redo"), req_integer(o, "undo")};
}

json VXMUndoRedoModel::toJSON() const { return {{"redo", redo}, {"undo", undo}}; }

std::string VXMUndoRedoModel::description() const { return vxm_json_description(toJSON()); }

// ---- colour picks ----------------------------------------------------------------------

VXMColorPickModel VXMColorPickModel::fromJSON(const json& value) {
  const json& o = object_of(value, "colour pick");
  VXMColorPickModel pick;
  pick.solidColor = opt_string(o, "solidColor");
  pick.type = opt_string(o, "type");
  // Assigns even when the key is absent, which clears the default of 100, so a pick without
  // "alpha" stays without it when written back.
  pick.alpha = opt_integer(o, "alpha");
  return pick;
}

json VXMColorPickModel::toJSON() const {
  // Starts as an explicit empty object: a default json value is null, which fromJSON would refuse
  // if no field were set.
  json o = json::object();
  if (solidColor) o["solidColor"] = *solidColor;
  if (type) o["type"] = *type;
  if (alpha) o["alpha"] = *alpha;
  return o;
}

std::string VXMColorPickModel::description() const { return vxm_json_description(toJSON()); }

VXMColorPickContainerModel VXMColorPickContainerModel::fromJSON(const json& value) {
  const json& o = object_of(value, "colour pick message");
  VXMColorPickContainerModel message;
  message.newColor = opt_string(o, "newColor");
  // A null paint is left out, but a paint that is not an object throws from the nested decode and
  // fails the whole message.
  if (const json* p = member(o, "paint")) message.paint = VXMColorPickModel::fromJSON(*p);
  message.type = opt_string(o, "type");
  return message;
}

json VXMColorPickContainerModel::toJSON() const {
  json o = json::object();
  if (newColor) o["newColor"] = *newColor;
  if (paint) o["paint"] = paint->toJSON();
  if (type) o["type"] = *type;
  return o;
}

std::string VXMColorPickContainerModel::description() const { return vxm_json_description(toJSON()); }
