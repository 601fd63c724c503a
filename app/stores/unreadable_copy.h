// A stored value that could not be read is kept where a person can find it
// before a save replaces it: a fresh file "<key>.unreadable-<local time>.json"
// beside the user defaults' file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/core/files.h"
#include "platform/core/local_time.h"
#include "platform/qt/user_defaults.h"

// The copy's path; none, with `ec` saying why, when the defaults have no
// file or the copy could not be written.
inline std::optional<std::filesystem::path> vxmKeepUnreadableCopy(const platform::UserDefaults& defaults,
                                                                 std::string_view key, std::string_view bytes,
                                                                 std::error_code& ec) {
  if (defaults.path().empty()) {
    ec = std::make_error_code(std::errc::no_such_file_or_directory);
    return std::nullopt;
  }
  const std::string stamp = platform::format_local_time(platform::Clock::now(), "%Y%m%d-%H%M%S");
  return platform::write_fresh_file(std::filesystem::path(defaults.path()).parent_path(),
                                    std::string(key) + ".unreadable-" + stamp, ".json", bytes, ec);
}
