#include "engines/values/layout_snapshot.h"

#include "engines/values/json_fields.h"

using nlohmann::json;
using nlohmann::ordered_json;
using namespace vxm_json_fields;

std::string_view vxm_raw_value(VXMLayoutPageSide side) {
  switch (side) {
    case VXMLayoutPageSide::left:
      return "left";
    case VXMLayoutPageSide::right:
      return "right";
    case VXMLayoutPageSide::single:
      break;
  }
  return "single";
}

std::optional<VXMLayoutPageSide> vxm_layout_page_side_from_raw(std::string_view raw) {
  for (VXMLayoutPageSide side : {VXMLayoutPageSide::left, VXMLayoutPageSide::right, VXMLayoutPageSide::single})
    if (vxm_raw_value(side) == raw) return side;
  return std::nullopt;
}

namespace {

bool read(const json& j, VXMLayoutSpread& s);
bool read(const json& j, VXMLayoutMaster& m);

bool read(const json& j, VXMLayoutMargins& m) {
  return j.is_object() && required(j, "top", m.top) && required(j, "bottom", m.bottom) &&
         required(j, "inside", m.inside) && required(j, "outside", m.outside);
}

bool read(const json& j, VXMLayoutPage& p) {
  if (!j.is_object()) return false;
  std::string side;
  auto margins = j.find("margins");
  if (!(required(j, "id", p.id) && required(j, "index", p.index) && required(j, "name", p.name) &&
        required(j, "widthPt", p.widthPt) && required(j, "heightPt", p.heightPt) &&
        optional(j, "masterId", p.masterId) && required(j, "masterPrefix", p.masterPrefix) &&
        required(j, "side", side) && margins != j.end() && read(*margins, p.margins) &&
        required(j, "columns", p.columns) && required(j, "gutterPt", p.gutterPt) &&
        optional(j, "thumbnailRevision", p.thumbnailRevision)))
    return false;
  const std::optional<VXMLayoutPageSide> s = vxm_layout_page_side_from_raw(side);
  if (!s) return false;
  p.side = *s;
  return true;
}

template <typename T>
bool readList(const json& object, const char* key, std::vector<T>& out) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_array()) return false;
  std::vector<T> list;
  for (const json& e : *it) {
    T value;
    if (!read(e, value)) return false;
    list.push_back(std::move(value));
  }
  out = std::move(list);
  return true;
}

bool read(const json& j, VXMLayoutSpread& s) {
  return j.is_object() && required(j, "id", s.id) && readList(j, "pages", s.pages);
}

bool read(const json& j, VXMLayoutMaster& m) {
  return j.is_object() && required(j, "id", m.id) && required(j, "name", m.name) &&
         required(j, "prefix", m.prefix) && required(j, "pageCount", m.pageCount) &&
         optional(j, "basedOn", m.basedOn);
}

template <typename T>
void put(ordered_json& j, const char* key, const std::optional<T>& v) {
  if (v) j[key] = *v;
}

ordered_json write(const VXMLayoutPage& p) {
  ordered_json j = ordered_json::object();
  j["id"] = p.id;
  j["index"] = p.index;
  j["name"] = p.name;
  j["widthPt"] = p.widthPt;
  j["heightPt"] = p.heightPt;
  put(j, "masterId", p.masterId);
  j["masterPrefix"] = p.masterPrefix;
  j["side"] = std::string(vxm_raw_value(p.side));
  j["margins"] = ordered_json{{"top", p.margins.top},
                              {"bottom", p.margins.bottom},
                              {"inside", p.margins.inside},
                              {"outside", p.margins.outside}};
  j["columns"] = p.columns;
  j["gutterPt"] = p.gutterPt;
  put(j, "thumbnailRevision", p.thumbnailRevision);
  return j;
}

}  // namespace

std::optional<VXMLayoutSnapshot> VXMLayoutSnapshot::fromJSON(const json& j) {
  VXMLayoutSnapshot s;
  if (!j.is_object() || !readList(j, "masters", s.masters) || !readList(j, "spreads", s.spreads) ||
      !required(j, "currentPageIndex", s.currentPageIndex) || !optional(j, "editingMasterId", s.editingMasterId) ||
      !required(j, "facingPages", s.facingPages))
    return std::nullopt;
  return s;
}

std::optional<VXMLayoutSnapshot> VXMLayoutSnapshot::fromJSONText(std::string_view text) {
  const std::optional<json> j = parse(text);
  return j ? fromJSON(*j) : std::nullopt;
}

ordered_json VXMLayoutSnapshot::toJSON() const {
  ordered_json j = ordered_json::object();
  ordered_json ms = ordered_json::array();
  for (const VXMLayoutMaster& m : masters) {
    ordered_json o = ordered_json::object();
    o["id"] = m.id;
    o["name"] = m.name;
    o["prefix"] = m.prefix;
    o["pageCount"] = m.pageCount;
    put(o, "basedOn", m.basedOn);
    ms.push_back(std::move(o));
  }
  ordered_json ss = ordered_json::array();
  for (const VXMLayoutSpread& s : spreads) {
    ordered_json pages = ordered_json::array();
    for (const VXMLayoutPage& p : s.pages) pages.push_back(write(p));
    ss.push_back(ordered_json{{"id", s.id}, {"pages", std::move(pages)}});
  }
  j["masters"] = std::move(ms);
  j["spreads"] = std::move(ss);
  j["currentPageIndex"] = currentPageIndex;
  put(j, "editingMasterId", editingMasterId);
  j["facingPages"] = facingPages;
  return j;
}

std::string VXMLayoutSnapshot::toJSONText() const { return toJSON().dump(); }
