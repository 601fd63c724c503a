/*
 * Converts a paint box between JSON text and its model through an nlohmann DOM. Decoding goes from
 * the top object to each of the fill, stroke and canvas entries and then to their maps and paint,
 * with small typed getters that treat an absent key and a null alike and throw on a wrong type.
 * Encoding mirrors this and writes just the fields that are set, so a null in the input is gone
 * after a round trip.
 */
#include "engines/panel/paint_box.h"

#include <cmath>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "platform/tolvendi/error.h"
#include "platform/tolvendi/utf8.h"

using nlohmann::json;

namespace {

[[noreturn]] void mismatch(std::string_view key) {
  throw std::invalid_argument("paint box: \"" + std::string(key) + "\" has the wrong type");
}

const json* member(const json& object, const char* key) {
  auto it = object.find(key);
  return it == object.end() || it->is_null() ? nullptr : &*it;
}

std::optional<std::string> opt_string(const json& object, const char* key) {
  const json* v = member(object, key);
  if (!v) return std::nullopt;
  if (!v->is_string()) mismatch(key);
  return v->get<std::string>();
}

std::optional<int64_t> opt_integer(const json& object, const char* key) {
  const json* v = member(object, key);
  if (!v) return std::nullopt;
  if (v->is_number_integer()) return v->get<int64_t>();
  if (v->is_number_unsigned() && v->get<uint64_t>() <= uint64_t(INT64_MAX)) return int64_t(v->get<uint64_t>());
  if (v->is_number_float()) {
    const double d = v->get<double>();
    // A float is taken when it is a whole number: 255.0 gives 255, while 0.5 is a mismatch. The
    // bound lies just under 2^63, about 9.22e18, so the cast can't overflow.
    if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.2e18) return int64_t(d);
  }
  mismatch(key);
}

std::optional<std::map<std::string, std::string>> opt_string_map(const json& object, const char* key) {
  const json* v = member(object, key);
  if (!v) return std::nullopt;
  if (!v->is_object()) mismatch(key);
  std::map<std::string, std::string> out;
  for (auto it = v->begin(); it != v->end(); ++it) {
    // One value that isn't a string fails the whole map, and the error names the map's key, not
    // the entry's.
    if (!it->is_string()) mismatch(key);
    out[it.key()] = it->get<std::string>();
  }
  return out;
}

SVGSinglePaintBoxModel paint_from(const json& v) {
  if (!v.is_object()) mismatch("paint");
  return {opt_integer(v, "alpha"), opt_string(v, "type"), opt_string(v, "solidColor")};
}

std::optional<SVGSinglePaintBoxInfoModel> info_from(const json& object, const char* key) {
  const json* v = member(object, key);
  if (!v) return std::nullopt;
  if (!v->is_object()) mismatch(key);
  SVGSinglePaintBoxInfoModel info;
  info.rect = opt_string_map(*v, "rect");
  info.defs = opt_string_map(*v, "defs");
  info.grad = opt_string_map(*v, "grad");
  if (const json* p = member(*v, "paint")) info.paint = paint_from(*p);
  // Looked up directly rather than through member because type is required: absent, null and
  // non-string all end in the same mismatch.
  auto type = v->find("type");
  if (type == v->end() || !type->is_string()) mismatch("type");
  info.type = type->get<std::string>();
  return info;
}

json to_json(const SVGSinglePaintBoxInfoModel& info) {
  json o = json::object();
  if (info.rect) o["rect"] = *info.rect;
  if (info.defs) o["defs"] = *info.defs;
  if (info.grad) o["grad"] = *info.grad;
  if (info.paint) {
    json p = json::object();
    if (info.paint->alpha) p["alpha"] = *info.paint->alpha;
    if (info.paint->type) p["type"] = *info.paint->type;
    if (info.paint->solidColor) p["solidColor"] = *info.paint->solidColor;
    o["paint"] = std::move(p);
  }
  o["type"] = info.type;
  return o;
}

}  // namespace

VXMPaintBoxModel VXMPaintBoxModel::fromJSONString(std::string_view text) {
  // Checked before parsing so that bad UTF-8 gives this error rather than nlohmann's parse error.
  if (!tolvendi::utf8::valid(text)) throw tolvendi::TLGenericError::errorWithMessage("missing data");
  const json root = json::parse(text);
  if (!root.is_object()) throw std::invalid_argument("paint box: the top level is not an object");
  VXMPaintBoxModel box;
  box.fill = info_from(root, "fill");
  box.stroke = info_from(root, "stroke");
  box.canvas = info_from(root, "canvas");
  return box;
}

std::string VXMPaintBoxModel::toJSONString() const {
  json o = json::object();
  if (fill) o["fill"] = to_json(*fill);
  if (stroke) o["stroke"] = to_json(*stroke);
  if (canvas) o["canvas"] = to_json(*canvas);
  return o.dump();
}
