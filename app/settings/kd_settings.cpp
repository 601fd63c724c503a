/*
 * Converts KDSettings to and from its stored JSON object. Both directions walk the same field list
 * in each_field, which pairs each key with a member pointer; the member's type then picks the
 * matching read overload. Wrong input ends in fail, which throws, so a caller gets a complete
 * value or an exception.
 */
#include "app/settings/kd_settings.h"

#include <nlohmann/json.hpp>

#include "platform/tolvendi/error.h"
#include "platform/tolvendi/jsonable.h"

namespace vxm {

using nlohmann::ordered_json;
using tolvendi::TLGenericError;

std::string_view raw_value(VXMRenderMaster m) { return m == VXMRenderMaster::skia ? "skia" : "webview"; }

std::optional<VXMRenderMaster> render_master_from_raw(std::string_view raw) {
  if (raw == "webview") return VXMRenderMaster::webview;
  if (raw == "skia") return VXMRenderMaster::skia;
  return std::nullopt;
}

namespace {

[[noreturn]] void fail(const char* key, const char* what) {
  throw TLGenericError::errorWithMessage(std::string("the stored settings are unreadable: \"") + key + "\" " + what);
}

void read(const ordered_json& j, const char* key, bool& out) {
  if (!j.is_boolean()) fail(key, "is not a Boolean");
  out = j.get<bool>();
}
// Whole numbers pass too, so a stored 2 becomes 2.0; true or "2" is refused.
void read(const ordered_json& j, const char* key, double& out) {
  if (!j.is_number()) fail(key, "is not a number");
  out = j.get<double>();
}
void read(const ordered_json& j, const char* key, std::string& out) {
  if (!j.is_string()) fail(key, "is not a text");
  out = j.get<std::string>();
}
void read(const ordered_json& j, const char* key, std::vector<std::string>& out) {
  if (!j.is_array()) fail(key, "is not a list of texts");
  out.clear();
  for (const ordered_json& e : j) {
    if (!e.is_string()) fail(key, "is not a list of texts");
    out.push_back(e.get<std::string>());
  }
}

template <class T>
void write(ordered_json& j, const char* key, const T& v) {
  j[key] = v;
}

// Visits every field in declaration order: required ones with f(key, member),
// optional ones with g(key, member).
template <class Required, class Optional>
void each_field(Required f, Optional g) {
  // A new member of KDSettings must be listed here, or it is neither saved nor restored although
  // comparison sees it. The strings are the stored keys: renaming one under f makes existing
  // settings fail as missing, and under g drops the old value. Listing a new field under f
  // likewise rejects settings stored before it existed.
  f("view_rulers", &KDSettings::view_rulers);
  f("view_wireframes", &KDSettings::view_wireframes);
  f("pixel_perfect", &KDSettings::pixel_perfect);
  f("units", &KDSettings::units);
  g("paint_fill_shape", &KDSettings::paint_fill_shape);
  g("paint_stroke_shape", &KDSettings::paint_stroke_shape);
  g("paint_fill_text", &KDSettings::paint_fill_text);
  g("paint_stroke_text", &KDSettings::paint_stroke_text);
  g("stroke_width_shape", &KDSettings::stroke_width_shape);
  g("font_family_text", &KDSettings::font_family_text);
  g("font_size_text", &KDSettings::font_size_text);
  g("native_rulers_debug", &KDSettings::native_rulers_debug);
  g("gpu_window_open", &KDSettings::gpu_window_open);
  g("render_engine_master", &KDSettings::render_engine_master);
  g("sample_document_opened", &KDSettings::sample_document_opened);
  g("recent_font_families", &KDSettings::recent_font_families);
  g("round_corners_radius", &KDSettings::round_corners_radius);
}

}  // namespace

std::string encode_settings(const KDSettings& s) {
  ordered_json j = ordered_json::object();
  each_field([&](const char* key, auto member) { write(j, key, s.*member); },
             [&](const char* key, auto member) {
               // Tests whether the optional holds a value, not the value itself: an optional
               // holding false is written as false, and an empty one is left out.
               if (const auto& v = s.*member) write(j, key, *v);
             });
  return tolvendi::json_detail::encode_compact(j);
}

KDSettings decode_settings(std::string_view bytes) {
  ordered_json j;
  try {
    j = ordered_json::parse(bytes);
  } catch (const nlohmann::json::parse_error& e) {
    throw TLGenericError::errorWithMessage(std::string("the stored settings are not valid JSON: ") + e.what());
  }
  if (!j.is_object()) throw TLGenericError::errorWithMessage("the stored settings are not a JSON object");
  KDSettings s;
  each_field(
      [&](const char* key, auto member) {
        auto it = j.find(key);
        // For example, an object with just "view_rulers" passes the first field and then throws
        // because "view_wireframes" is missing.
        if (it == j.end()) fail(key, "is missing");
        read(*it, key, s.*member);
      },
      [&](const char* key, auto member) {
        auto it = j.find(key);
        // Absent and null both leave the member empty, so null is never handed to read, which
        // would refuse it.
        if (it == j.end() || it->is_null()) return;
        // The overloads of read fill plain values, so the text, number or list is read into a
        // local of the optional's inner type and then moved in.
        typename std::remove_reference_t<decltype(s.*member)>::value_type v{};
        read(*it, key, v);
        s.*member = std::move(v);
      });
  return s;
}

}  // namespace vxm
