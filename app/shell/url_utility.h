// The application's standard folders and a collision-free file name.
//
//   Documents, Downloads     the XDG user folders (user-dirs.dirs, else ~/Documents, ~/Downloads)
//   "VXMData"                the application data folder, $XDG_DATA_HOME/vxm
//   "EditorPref"             inside it
//   sample folder            "resourcex/sample" in the resource folder, copied once to Documents/sample
//   "plimbard"               a fresh working copy of the resource folder's "plimbard" inside the data folder
//
// The resource folder is share/vxm beside the installed executable, or the
// source tree's resources/ in a build tree (vxmFindResourceFolder), and is
// what vxm_resource_folder() answers once the application has set it.
//
// Plain C++; failures of the file system are thrown as
// std::filesystem::filesystem_error, unchanged; nothing is rolled back.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

struct VXMURLUtility {
  // The user's Documents and Downloads folders; none without a home.
  static std::optional<std::filesystem::path> documentsURL();
  static std::optional<std::filesystem::path> downloadsURL();
  // "VXMData" is the application data folder ($XDG_DATA_HOME/vxm); any other
  // name is that name in $XDG_DATA_HOME. None without a data folder, and for
  // names that are empty, ".", ".." or hold a "/". Creates nothing.
  static std::optional<std::filesystem::path> folderURL(const std::string& name);

  // Start-up: creates the data folder and "EditorPref" in it, and copies the
  // sample folder into Documents unless something of its name is there
  // (never replaced; Documents is created when missing). Stops quietly
  // without Documents or a data folder. Remembers the data folder.
  static void create_urls();

  // The working copy of the resource folder's "plimbard": the first call of
  // a launch replaces it with a fresh copy (only an existing working copy is
  // removed first); later calls answer the remembered path. None before
  // create_urls has remembered the data folder.
  static std::optional<std::filesystem::path> plimbardURL();

  // The data folder create_urls remembered (tests reset it with forget()).
  static std::optional<std::filesystem::path> applicationDataFolder();
  static void forget();
};

struct HexFSUtility {
  // url itself when nothing exists there, else the first free
  // "<base>_<n>.<ext>" beside it (n from 1; a name without an extension gets
  // none). A trailing "_<n>" of the given name is not parsed.
  static std::filesystem::path resolveURL(const std::filesystem::path& url);
};

// The resource folder for an executable: <exe dir>/../share/vxm when it
// exists, else the source tree's resources/ (compiled in) when it exists;
// "" when neither does.
std::string vxmFindResourceFolder(const std::filesystem::path& executable);

// The folder a user-dirs.dirs line names for key (e.g. "XDG_DOCUMENTS_DIR"):
// "$HOME/..." relative to home, or an absolute path; none otherwise.
std::optional<std::filesystem::path> vxmUserDirFromConfig(const std::string& configText, const std::string& key,
                                                           const std::filesystem::path& home);
