// Where the application keeps its files, under the XDG base folders, each in
// its own "vxm" folder:
//   settings       $XDG_CONFIG_HOME/vxm            (default ~/.config/vxm)
//   logs           $XDG_STATE_HOME/vxm/logs        (default ~/.local/state/vxm/logs)
//   support_logs   $XDG_STATE_HOME/vxm/supportLogs
//   app_support    $XDG_DATA_HOME/vxm              (default ~/.local/share/vxm)
// A base variable that is unset, empty or relative falls back to its default
// under $HOME; when HOME is unset, empty or relative too, that folder is absent.
// Nothing here reads settings or touches the disk except where a call says so.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

namespace platform {

inline constexpr std::string_view kAppFolderName = "vxm";

struct AppFolders {
  std::optional<std::filesystem::path> settings;
  std::optional<std::filesystem::path> logs;
  std::optional<std::filesystem::path> support_logs;
  std::optional<std::filesystem::path> app_support;
};

// Computed from the environment at each call (tests move HOME and the XDG
// variables); creates nothing.
AppFolders app_folders();

// Creates folder and its missing parents; folders it creates get mode 0700.
// An existing folder is left as it is. Fails when a component is not a
// folder or cannot be created.
std::error_code create_folders(const std::filesystem::path& folder);

// This user's runtime folder (sockets and other files of the session):
// $XDG_RUNTIME_DIR when set to an absolute path; otherwise, as the runtime
// folder rules ask, a replacement private to the user, "runtime-<user>" under
// $TMPDIR when that is an absolute path, else /tmp, made with mode 0700 when
// missing and given that mode back when it is this user's. None when the
// replacement is not a real folder of this user (a link, another user's, a
// file) or cannot be made. Only the replacement is made or changed.
std::optional<std::filesystem::path> runtime_folder();

// The system's temporary folder: $TMPDIR when that is an absolute path, else
// /tmp.
std::filesystem::path temp_folder();

// Every temporary folder the program makes carries its owner in its name,
// "vxm-tmp-<pid>-<start>-<tag>-XXXXXX" (<start> the process's start time in
// clock ticks since boot, so that a later process given the same pid is not
// taken for the owner), so that what a killed process left can be told from
// what a running one uses. Made with mode 0700 under a fresh name in parent,
// and held open and flocked by the process while the folder exists (the
// kernel lets the lock go however the process ends), so that its owner is
// tested, not inferred from a pid another pid namespace may give another
// meaning. Answers nothing with ec set on failure.
std::optional<std::filesystem::path> make_owned_folder(const std::filesystem::path& parent, std::string_view tag,
                                                       std::error_code& ec);

// A new private folder of this process (make_owned_folder) in temp_folder():
// the scratch room of an export, an import or a signing, and the stand-in for
// a folder that cannot be had when there is no home.
std::optional<std::filesystem::path> make_private_temp_folder(std::string_view tag, std::error_code& ec);

// Removes from parent (temp_folder() when empty) what processes that no
// longer run left under the naming of make_owned_folder: only entries owned
// by this user, never a folder whose lock someone holds (its owner lives,
// whatever pid namespace it runs in) nor one whose owner (pid and start time)
// still runs here. A link is removed as a link and a folder's contents
// without following any link inside it. Answers how many entries went. The
// program calls it at start-up.
int remove_dead_owners_folders(const std::filesystem::path& parent = {});

}  // namespace platform
