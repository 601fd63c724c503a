/*
 * Turns catalogue entries into JSON text and back, and builds them from metadata records. Both
 * writers go through catalogToJSON() and both readers through catalogFromJSON(), so a lone entry
 * and an array element share one format, and a key changed in one function needs its counterpart
 * in the other. Reading is all or nothing: a bad field yields no entry, and a bad entry yields no
 * array. Dates are held in seconds since 1970 but written in seconds since 2001.
 */
#include "sync/documents/catalog_entry.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

namespace vsync {

namespace {

// Seconds from 1970-01-01 to 2001-01-01, the reference of the JSON dates.
constexpr double kCatalogReferenceOffset = 978307200.0;

std::string catalogFileURL(const std::filesystem::path& p) {
  static const char* hex = "0123456789ABCDEF";
  std::string out = "file://";
  for (unsigned char c : p.string()) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' || c == '-' ||
        c == '_' || c == '.' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

std::optional<std::filesystem::path> catalogParseFileURL(const std::string& url) {
  if (url.rfind("file://", 0) != 0) return std::nullopt;
  const std::string rest = url.substr(7);
  if (rest.empty() || rest[0] != '/') return std::nullopt;
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    const char c = rest[i];
    if (c == '%') {
      // An escape needs two characters after it: in "/a%2" the sign is at 2, and 2 + 2 reaches the
      // size 4, so the URL fails.
      if (i + 2 >= rest.size()) return std::nullopt;
      const int hi = digit(rest[i + 1]), lo = digit(rest[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      out.push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
    } else if (static_cast<unsigned char>(c) <= ' ' || c == '"' || c == '<' || c == '>' || c == '\\') {
      return std::nullopt;  // not a valid URL
    } else {
      out.push_back(c);
    }
  }
  return std::filesystem::path(out);
}

nlohmann::json catalogToJSON(const QuendrixCatalogEntry& e) {
  nlohmann::json j = {{"id", e.id.uuidString()},
                      {"appKey", e.appKey},
                      {"name", e.name},
                      {"relativePath", e.relativePath},
                      {"contentType", e.contentType},
                      {"byteSize", e.byteSize},
                      {"contentHash", e.contentHash},
                      {"modifiedAt", e.modifiedAt.since1970 - kCatalogReferenceOffset},
                      {"deviceName", e.deviceName},
                      {"platform", e.platform},
                      {"appBuild", e.appBuild}};
  // Absent optional values leave their key out instead of writing null; the reader takes both as
  // absent.
  if (e.thumbnailURL) j["thumbnailURL"] = catalogFileURL(*e.thumbnailURL);
  if (e.companionOf) j["companionOf"] = e.companionOf->uuidString();
  if (e.originDeviceID) j["originDeviceID"] = *e.originDeviceID;
  if (e.deviceID) j["deviceID"] = *e.deviceID;
  return j;
}

std::optional<QuendrixCatalogEntry> catalogFromJSON(const nlohmann::json& j) {
  if (!j.is_object()) return std::nullopt;
  auto str = [&](const char* key) -> std::optional<std::string> {
    auto it = j.find(key);
    if (it == j.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  // An optional key: missing or null is absent; another kind fails.
  auto optStr = [&](const char* key, bool& bad) -> std::optional<std::string> {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return std::nullopt;
    if (!it->is_string()) {
      bad = true;
      return std::nullopt;
    }
    return it->get<std::string>();
  };
  QuendrixCatalogEntry e;
  auto id = str("id");
  if (!id) return std::nullopt;
  auto uuid = UUID::parse(*id);
  if (!uuid) return std::nullopt;
  e.id = *uuid;
  // The pairs point into e, so each text lands in its field; an empty string passes, while a
  // missing key or another kind fails the entry.
  for (auto [key, field] : {std::pair{"appKey", &e.appKey}, std::pair{"name", &e.name},
                            std::pair{"relativePath", &e.relativePath}, std::pair{"contentType", &e.contentType}}) {
    auto v = str(key);
    if (!v) return std::nullopt;
    *field = *v;
  }
  auto size = j.find("byteSize");
  if (size == j.end()) return std::nullopt;
  if (size->is_number_integer()) {
    e.byteSize = size->get<std::int64_t>();
    // is_number_integer() is also true for unsigned numbers, and one above INT64_MAX does not
    // survive the get above, so it is refused here.
    if (size->is_number_unsigned() && size->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
      return std::nullopt;
  } else if (size->is_number_float()) {
    const double d = size->get<double>();
    // Accepts 1024.0 but not 1024.5. The bound is 2^63, which a double holds exactly: -2^63 still
    // fits an int64 and 2^63 does not, hence < on one side and >= on the other. The cast below
    // would be undefined outside that range.
    if (d != std::floor(d) || d < -9.2233720368547758e18 || d >= 9.2233720368547758e18) return std::nullopt;
    e.byteSize = static_cast<std::int64_t>(d);
  } else {
    return std::nullopt;
  }
  auto hash = str("contentHash");
  if (!hash) return std::nullopt;
  e.contentHash = *hash;
  auto when = j.find("modifiedAt");
  if (when == j.end() || !when->is_number()) return std::nullopt;
  e.modifiedAt = cloud::Date{when->get<double>() + kCatalogReferenceOffset};
  for (auto [key, field] : {std::pair{"deviceName", &e.deviceName}, std::pair{"platform", &e.platform},
                            std::pair{"appBuild", &e.appBuild}}) {
    auto v = str(key);
    if (!v) return std::nullopt;
    *field = *v;
  }
  // optStr() returns none both for an absent key and for a wrong kind; bad keeps the two apart, is
  // shared by the four calls below and is tested after the last of them.
  bool bad = false;
  if (auto url = optStr("thumbnailURL", bad)) {
    e.thumbnailURL = catalogParseFileURL(*url);
    if (!e.thumbnailURL) return std::nullopt;
  }
  if (auto companion = optStr("companionOf", bad)) {
    e.companionOf = UUID::parse(*companion);
    if (!e.companionOf) return std::nullopt;
  }
  e.originDeviceID = optStr("originDeviceID", bad);
  e.deviceID = optStr("deviceID", bad);
  if (bad) return std::nullopt;
  return e;
}

}  // namespace

// The app key comes from the argument, not from the record's own field.
QuendrixCatalogEntry QuendrixCatalogEntry::fromRecord(const QDDocumentRecord& r, const std::string& appKey,
                                                      std::optional<std::filesystem::path> thumbnail) {
  QuendrixCatalogEntry e;
  e.id = r.id;
  e.appKey = appKey;
  e.name = r.name;
  e.relativePath = r.relativePath;
  e.contentType = r.contentType;
  e.byteSize = r.byteSize;
  e.contentHash = r.contentHash;
  e.modifiedAt = r.modifiedAt;
  e.deviceName = r.deviceName;
  e.platform = r.platform;
  e.appBuild = r.appBuild;
  e.thumbnailURL = std::move(thumbnail);
  // The record keeps the companion as free text; one that does not parse leaves the entry without
  // a companion.
  if (r.companionOf) e.companionOf = UUID::parse(*r.companionOf);
  e.originDeviceID = r.originDeviceID;
  // A record reads a missing device id as an empty string, which becomes absent here.
  if (!r.deviceID.empty()) e.deviceID = r.deviceID;
  return e;
}

std::string QuendrixCatalogEntry::jsonText() const { return catalogToJSON(*this).dump(); }

std::optional<QuendrixCatalogEntry> QuendrixCatalogEntry::fromJSON(const std::string& text) {
  auto j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded()) return std::nullopt;
  return catalogFromJSON(j);
}

std::string QuendrixCatalogEntry::jsonArray(const std::vector<QuendrixCatalogEntry>& entries) {
  nlohmann::json a = nlohmann::json::array();
  for (const auto& e : entries) a.push_back(catalogToJSON(e));
  return a.dump();
}

// An empty array gives an empty vector, not none. A repeated id keeps the first one's position
// with the last one's content: A, B, A2, with A2 sharing A's id, gives A2, B.
std::optional<std::vector<QuendrixCatalogEntry>> QuendrixCatalogEntry::fromJSONArray(const std::string& text) {
  auto j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_array()) return std::nullopt;
  std::vector<QuendrixCatalogEntry> out;
  for (const auto& item : j) {
    auto e = catalogFromJSON(item);
    if (!e) return std::nullopt;
    // A later element with the same id replaces an earlier one.
    auto same = std::find_if(out.begin(), out.end(), [&](const auto& o) { return o.id == e->id; });
    if (same != out.end()) *same = std::move(*e);
    else out.push_back(std::move(*e));
  }
  return out;
}

void QuendrixCatalogEntry::sortByDate(std::vector<QuendrixCatalogEntry>& entries) {
  std::stable_sort(entries.begin(), entries.end(),
                   [](const auto& a, const auto& b) { return a.modifiedAt.since1970 > b.modifiedAt.since1970; });
}

// A std::set iterates in ascending order, so a plain copy is already sorted.
std::vector<std::string> QuendrixCatalogEntry::sortedAppKeys(const std::set<std::string>& keys) {
  // UTF-8 byte order is code-point order.
  return {keys.begin(), keys.end()};
}

std::vector<cloud::ZoneID> QuendrixCatalogEntry::zoneIDs(const std::set<std::string>& appKeys) {
  std::vector<cloud::ZoneID> out;
  for (const auto& k : sortedAppKeys(appKeys)) out.push_back(QuendrixDocsSchema::zoneID(k));
  return out;
}

}  // namespace vsync
