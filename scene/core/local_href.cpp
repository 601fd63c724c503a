/*
 * Turns an href into the path of a local file, or refuses it with an empty optional. The query and
 * fragment are cut off first and the rest is percent-decoded; path_inside_folder then resolves the
 * result and the folder on disk and compares them part by part. The file is not opened and need
 * not exist.
 */
#include "scene/core/local_href.h"

#include <filesystem>
#include <system_error>

namespace svgscene {

namespace {

int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Folds only s, so the prefix must be given in lower case.
bool starts_with_ci(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// The cut comes before decoding, so an escaped "#" stays in the name: "a%23b.svg#x" gives
// "a#b.svg".
std::string url_path(std::string_view u) { return percent_decode(u.substr(0, u.find_first_of("?#"))); }

}  // namespace

std::string percent_decode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2])));
      // Steps past both digits, so text is decoded once: "%2541" gives "%41", not "A".
      i += 2;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

bool has_url_scheme(std::string_view s) {
  size_t colon = s.find(':');
  if (colon == std::string_view::npos || colon < 2) return false;
  for (size_t i = 0; i < colon; ++i) {
    char c = s[i];
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (i > 0 && ((c >= '0' && c <= '9') || c == '+' ||
                                                                              c == '-' || c == '.'));
    if (!ok) return false;
  }
  return true;
}

std::optional<std::string> file_url_path(std::string_view href) {
  if (!starts_with_ci(href, "file://")) return std::nullopt;
  std::string path = url_path(href.substr(7));
  // Nine characters go and the slash stays: "localhost/a.svg" becomes "/a.svg".
  if (starts_with_ci(path, "localhost/")) path.erase(0, 9);
  return path;
}

std::optional<std::string> path_inside_folder(std::string_view href, const std::string& folder) {
  namespace fs = std::filesystem;
  if (href.empty() || folder.empty() || href.find('\0') != std::string_view::npos) return std::nullopt;
  std::string path;
  if (std::optional<std::string> file = file_url_path(href)) {
    path = std::move(*file);
    if (path.empty() || path[0] != '/') return std::nullopt;
  } else {
    if (has_url_scheme(href) || href[0] == '/') return std::nullopt;
    const std::string rel = url_path(href);
    // Tested again after decoding, since "%2Fa" passes the check on the raw href but decodes to
    // "/a".
    if (rel.empty() || rel[0] == '/') return std::nullopt;
    path = folder + "/" + rel;
  }
  // A decoded "%00" shows up only here.
  if (path.find('\0') != std::string::npos) return std::nullopt;
  std::error_code ec;
  const fs::path root = fs::weakly_canonical(fs::path(folder), ec);
  if (ec) return std::nullopt;
  const fs::path full = fs::weakly_canonical(fs::path(path), ec);
  if (ec) return std::nullopt;
  // Inside: the folder's parts are the path's first parts.
  auto r = root.begin(), f = full.begin();
  // Whole parts are compared, so "/a/bc" is not inside "/a/b".
  for (; r != root.end(); ++r, ++f)
    if (f == full.end() || *r != *f) {
      if (r->empty() && std::next(r) == root.end()) break;  // a folder written with a final "/"
      return std::nullopt;
    }
  if (f == full.end()) return std::nullopt;  // the folder itself
  return full.string();
}

}  // namespace svgscene
