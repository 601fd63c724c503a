/*
 * Keeps two JSON objects in the user defaults, one of bookmarks and one of file snapshots, and
 * holds the path rules that go with them. Each write reads the whole object, changes one entry and
 * stores it again, so writers must not interleave. Readers go through linkReadPath, which follows
 * a bookmark if there is one, before they touch the disk. The path functions work on text alone,
 * apart from the environment variables they consult.
 */
#include "app/controller/links/link_stores.h"

#include <sys/stat.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <vector>

#include "platform/qt/user_defaults.h"

namespace {

// The stored object, when every value passes `valid`; else none.
template <class Valid>
std::optional<nlohmann::json> link_stores_read(const platform::UserDefaults& defaults, const char* key, Valid valid) {
  const std::optional<std::string> text = defaults.data(key);
  if (!text) return std::nullopt;
  // Parsing without exceptions gives a discarded value for broken text, which the object test
  // below then rejects.
  nlohmann::json object = nlohmann::json::parse(*text, nullptr, false);
  if (!object.is_object()) return std::nullopt;
  // One value of the wrong type makes the whole object count as absent, not just its own entry.
  for (const auto& [name, value] : object.items())
    if (!valid(value)) return std::nullopt;
  return object;
}

bool link_stores_is_bookmark(const nlohmann::json& value) { return value.is_string(); }

// The length is left to readLinkSnapshot, so an array of three numbers spoils its own entry and
// not the store.
bool link_stores_is_numbers(const nlohmann::json& value) {
  if (!value.is_array()) return false;
  for (const nlohmann::json& n : value)
    if (!n.is_number()) return false;
  return true;
}

void link_stores_write(platform::UserDefaults& defaults, const char* key, const nlohmann::json& object) {
  // File names need not be valid UTF-8, and dump would throw on such bytes by default; the replace
  // handler substitutes them.
  defaults.set_data(key, object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

std::optional<VXMFileSnapshot> link_stores_stat(const std::string& path) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return std::nullopt;
  VXMFileSnapshot s;
  // Whole seconds and nanoseconds joined in one double: 5 s and 500000000 ns give 5.5.
  s.modified = double(st.st_mtim.tv_sec) + double(st.st_mtim.tv_nsec) / 1e9;
  s.size = double(st.st_size);
  return s;
}

std::string link_stores_home() {
  const char* home = std::getenv("HOME");
  return home ? home : "";
}

// The folder with exactly one "/" at its end; "" for an empty name.
std::string link_stores_folder_prefix(const std::string& folder) {
  if (folder.empty()) return {};
  std::string s = vxmStandardizePath(folder);
  if (s.empty()) return {};
  // The closing slash keeps a prefix test at folder borders: "/tmp/" does not match
  // "/tmpfiles/a.png".
  if (s.back() != '/') s += '/';
  return s;
}

bool link_stores_begins(const std::string& text, const std::string& prefix) {
  // Text of any kind begins with an empty prefix, so an unset folder has to be excluded
  // explicitly.
  return !prefix.empty() && text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

// Splits at slashes and rebuilds the path from a stack of parts. "/a/./b//../c" pushes a and b,
// drops b at "..", pushes c and gives "/a/c". A relative path that cancels out, such as "a/..",
// becomes ".".
std::string vxmStandardizePath(const std::string& path) {
  if (path.empty()) return path;
  std::string p = path;
  // Just "~" and "~/..." are expanded; "~bob/x" stays as it is.
  if (p[0] == '~' && (p.size() == 1 || p[1] == '/')) p = link_stores_home() + p.substr(1);
  const bool absolute = !p.empty() && p[0] == '/';
  std::vector<std::string> parts;
  size_t at = 0;
  while (at <= p.size()) {
    size_t slash = p.find('/', at);
    if (slash == std::string::npos) slash = p.size();
    const std::string part = p.substr(at, slash - at);
    if (part == "..") {
      // A relative path keeps the ".." steps it cannot cancel, so "../x/../../y" gives "../../y".
      // An absolute one drops them at the root: "/../a" is "/a".
      if (!parts.empty() && parts.back() != "..")
        parts.pop_back();
      else if (!absolute)
        parts.push_back(part);
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    at = slash + 1;
  }
  std::string out = absolute ? "/" : "";
  for (size_t i = 0; i < parts.size(); ++i) out += (i ? "/" : "") + parts[i];
  if (out.empty()) out = ".";
  return out;
}

void saveLinkBookmark(platform::UserDefaults& defaults, const std::string& path) {
  if (path.empty()) return;
  nlohmann::json object =
      link_stores_read(defaults, kVXMLinkBookmarksKey, link_stores_is_bookmark).value_or(nlohmann::json::object());
  object[path] = path;
  link_stores_write(defaults, kVXMLinkBookmarksKey, object);
}

std::optional<std::string> resolveLinkBookmark(const platform::UserDefaults& defaults, const std::string& path) {
  const std::optional<nlohmann::json> object = link_stores_read(defaults, kVXMLinkBookmarksKey, link_stores_is_bookmark);
  if (!object) return std::nullopt;
  auto found = object->find(path);
  // An empty granted path counts as no bookmark, so linkReadPath falls back to the path itself.
  if (found == object->end() || found->get<std::string>().empty()) return std::nullopt;
  return found->get<std::string>();
}

std::string linkReadPath(const platform::UserDefaults& defaults, const std::string& path) {
  return resolveLinkBookmark(defaults, path).value_or(path);
}

std::optional<VXMFileSnapshot> currentFileSnapshot(const platform::UserDefaults& defaults, const std::string& path) {
  return link_stores_stat(linkReadPath(defaults, path));
}

void recordLinkSnapshot(platform::UserDefaults& defaults, const std::string& path) {
  // Looks at the path directly, not through a bookmark, because the caller has just written this
  // very file.
  if (std::optional<VXMFileSnapshot> s = link_stores_stat(path)) writeLinkSnapshot(defaults, path, *s);
}

std::optional<VXMFileSnapshot> readLinkSnapshot(const platform::UserDefaults& defaults, const std::string& path) {
  const std::optional<nlohmann::json> object = link_stores_read(defaults, kVXMLinkSnapshotsKey, link_stores_is_numbers);
  if (!object) return std::nullopt;
  auto found = object->find(path);
  if (found == object->end() || found->size() != 2) return std::nullopt;
  return VXMFileSnapshot{(*found)[0].get<double>(), (*found)[1].get<double>()};
}

void writeLinkSnapshot(platform::UserDefaults& defaults, const std::string& path, const VXMFileSnapshot& snapshot) {
  nlohmann::json object =
      link_stores_read(defaults, kVXMLinkSnapshotsKey, link_stores_is_numbers).value_or(nlohmann::json::object());
  object[path] = nlohmann::json::array({snapshot.modified, snapshot.size});
  link_stores_write(defaults, kVXMLinkSnapshotsKey, object);
}

bool isTemporaryLocation(const std::string& path) {
  if (path.empty()) return false;
  const std::string p = vxmStandardizePath(path);
  // Matched anywhere in the path, since these folders also lie inside a user's home; the next
  // group must stand at the start, so "/home/u/tmp/a.png" is not temporary.
  for (const char* part : {"/var/folders/", "/Library/Containers/", "/Library/Caches/"})
    if (p.find(part) != std::string::npos) return true;
  for (const char* prefix : {"/tmp/", "/private/tmp/", "/var/tmp/", "/private/var/tmp/"})
    if (link_stores_begins(p, prefix)) return true;
  const char* tmpdir = std::getenv("TMPDIR");
  if (tmpdir && link_stores_begins(p, link_stores_folder_prefix(tmpdir))) return true;
  const char* cache = std::getenv("XDG_CACHE_HOME");
  // An empty XDG_CACHE_HOME is treated like an unset one.
  const std::string cacheFolder = cache && *cache ? std::string(cache) : link_stores_home() + "/.cache";
  return link_stores_begins(p, link_stores_folder_prefix(cacheFolder));
}
