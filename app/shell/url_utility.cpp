/*
 * Works out the user's folders from the environment and the XDG configuration, and prepares the
 * application's own folders at start-up. create_urls has to run before plimbardURL and
 * applicationDataFolder, which depend on the data folder it remembers in a file-level variable.
 * The remembered paths have no lock, so these calls need to stay on one thread. A folder that
 * cannot be determined is an empty optional, while a failed creation, removal or copy throws.
 */
#include "app/shell/url_utility.h"

#include <cstdlib>
#include <sstream>

#include "models/vector/skia_model.h"
#include "platform/core/files.h"
#include "platform/core/folders.h"
#include "platform/tolvendi/fs_utility.h"

namespace fs = std::filesystem;

namespace {

std::optional<fs::path> g_data_folder;
std::optional<fs::path> g_plimbard;

std::optional<fs::path> home() {
  // An empty or relative HOME counts as none, since paths built on it would depend on the working
  // directory.
  const char* h = std::getenv("HOME");
  if (!h || !*h || h[0] != '/') return std::nullopt;
  return fs::path(h);
}

std::optional<fs::path> user_dir(const char* key, const char* fallback) {
  const std::optional<fs::path> h = home();
  if (!h) return std::nullopt;
  fs::path config;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  config = xdg && xdg[0] == '/' ? fs::path(xdg) : *h / ".config";
  std::error_code ec;
  // An unreadable file, a key that is not in it and a value that is not accepted all lead to the
  // same fallback under the home folder.
  if (auto text = platform::read_regular_file(config / "user-dirs.dirs", 1 << 20, ec)) {
    if (auto dir = vxmUserDirFromConfig(*text, key, *h)) return dir;
  }
  return *h / fallback;
}

void throw_if(const std::error_code& ec, const char* what, const fs::path& p) {
  if (ec) throw fs::filesystem_error(what, p, ec);
}

}  // namespace

std::optional<fs::path> vxmUserDirFromConfig(const std::string& text, const std::string& key, const fs::path& home) {
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    const auto start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    // The "=" is part of the comparison, so a longer key that merely begins with this one does not
    // match. The first matching line decides: if its value is rejected, later lines are not read.
    if (line.compare(start, key.size() + 1, key + "=") != 0) continue;
    std::string value = line.substr(start + key.size() + 1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r')) value.pop_back();
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') return std::nullopt;
    value = value.substr(1, value.size() - 2);
    // Cuts the six characters of "$HOME/": with home /home/u, "$HOME/Docs" gives /home/u/Docs.
    // Other variables are not expanded.
    if (value.rfind("$HOME/", 0) == 0) return home / value.substr(6);
    if (value == "$HOME") return std::nullopt;  // the home itself is not a documents folder
    if (!value.empty() && value[0] == '/') return fs::path(value);
    return std::nullopt;
  }
  return std::nullopt;
}

std::optional<fs::path> VXMURLUtility::documentsURL() { return user_dir("XDG_DOCUMENTS_DIR", "Documents"); }
std::optional<fs::path> VXMURLUtility::downloadsURL() { return user_dir("XDG_DOWNLOAD_DIR", "Downloads"); }

std::optional<fs::path> VXMURLUtility::folderURL(const std::string& name) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return std::nullopt;
  const std::optional<fs::path> data = platform::app_folders().app_support;
  if (!data) return std::nullopt;
  if (name == "VXMData") return data;
  // With the data folder /d/vxm, the name "abc" gives /d/abc, beside the data folder and not
  // inside it.
  return data->parent_path() / name;
}

void VXMURLUtility::create_urls() {
  const std::optional<fs::path> documents = documentsURL();
  if (!documents) return;
  const std::optional<fs::path> data = folderURL("VXMData");
  if (!data) return;
  throw_if(platform::create_folders(*data), "create_urls: data folder", *data);
  // Remembered before the steps that may still throw, so plimbardURL can work even when EditorPref
  // or the sample copy fails.
  g_data_folder = data;
  throw_if(platform::create_folders(*data / "EditorPref"), "create_urls: EditorPref", *data / "EditorPref");

  const std::string& resources = vxm_resource_folder();
  if (resources.empty()) return;
  const fs::path sample = fs::path(resources) / "resourcex" / "sample";
  std::error_code ec;
  if (!fs::exists(sample, ec)) return;
  const fs::path target = *documents / sample.filename();
  // symlink_status does not follow links, so a dangling link also counts as taken.
  if (fs::exists(fs::symlink_status(target, ec))) return;  // never replaced, whatever it holds now
  fs::create_directories(*documents, ec);
  throw_if(ec, "create_urls: Documents", *documents);
  fs::copy(sample, target, fs::copy_options::recursive, ec);
  throw_if(ec, "create_urls: sample folder", target);
}

std::optional<fs::path> VXMURLUtility::plimbardURL() {
  if (g_plimbard) return g_plimbard;
  if (!g_data_folder) return std::nullopt;
  const fs::path target = *g_data_folder / "plimbard";
  std::error_code ec;
  if (fs::exists(fs::symlink_status(target, ec))) {
    fs::remove_all(target, ec);
    throw_if(ec, "plimbardURL: remove", target);
  }
  const std::string& resources = vxm_resource_folder();
  if (!resources.empty()) {
    const fs::path source = fs::path(resources) / "plimbard";
    if (fs::exists(source, ec)) {
      fs::copy(source, target, fs::copy_options::recursive, ec);
      throw_if(ec, "plimbardURL: copy", target);
    }
  }
  // Set last, so a throw above makes the next call start over. It is set even when the resource
  // folder has no plimbard, so the path alone does not prove that the folder exists.
  g_plimbard = target;
  return g_plimbard;
}

std::optional<fs::path> VXMURLUtility::applicationDataFolder() { return g_data_folder; }

void VXMURLUtility::forget() {
  g_data_folder.reset();
  g_plimbard.reset();
}

fs::path HexFSUtility::resolveURL(const fs::path& url) { return tolvendi::TLFSUtility::tl_unique_file_url(url); }

std::string vxmFindResourceFolder(const fs::path& executable) {
  std::error_code ec;
  // Two parent steps drop the file name and its folder: /opt/app/bin/vxm leads to
  // /opt/app/share/vxm.
  const fs::path installed = executable.parent_path().parent_path() / "share" / "vxm";
  if (fs::is_directory(installed, ec)) return installed.lexically_normal().string();
#ifdef VXM_SOURCE_RESOURCES
  if (fs::is_directory(VXM_SOURCE_RESOURCES, ec)) return VXM_SOURCE_RESOURCES;
#endif
  return {};
}
