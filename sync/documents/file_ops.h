// File operations on the synced documents folder: whole-file hashes,
// fingerprints, the document id a file carries in an extended attribute,
// free and conflict-copy names, scan facts, and the moves, installs and
// trashing, each under an in-process lock on the paths it touches (other
// writers of this process wait; a move into a folder waits at most a bound).
// Errors of the system are thrown as FileOpError; nothing here retries or logs.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cloud/cloud_types.h"
#include "sync/core/atomic_install.h"
#include "sync/core/uuid.h"

namespace vsync {

struct QuendrixFileHash {
  // SHA-256 of the whole file as 64 lower-case hexadecimal digits.
  static std::string sha256Hex(const std::filesystem::path& file);
};

struct QuendrixFingerprint {
  static constexpr std::size_t headLength = 131072;
  // "<size>-<sha256 of the first headLength bytes>".
  static std::string fingerprint(const std::filesystem::path& file);
  static std::string fingerprint(std::int64_t size, std::string_view head);
};

struct QuendrixDocumentTag {
  // The user-namespace extended attribute that carries a file's document id.
  static constexpr const char* attributeName = "user.com.quendrixsync.docid";
  static std::optional<UUID> read(const std::filesystem::path& file);
  // Failures are silent (a filesystem without user attributes keeps none).
  static void write(const UUID& id, const std::filesystem::path& file);
  static void remove(const std::filesystem::path& file);
};

struct QuendrixFileOps {
  struct FileInfo {
    std::int64_t size = 0;
    cloud::Date modifiedAt;
  };

  static std::filesystem::path uniqueURL(const std::filesystem::path& file);
  // A free sibling named "<stem> (conflict <device> <yyyy-MM-dd HH.mm>).<ext>"
  // in local time; the device part loses slashes, colons and control
  // characters and is shortened so that the name fits the filesystem.
  static std::filesystem::path conflictCopyURL(const std::filesystem::path& file, const std::string& deviceName,
                                               const cloud::Date& date);
  // Size and modification time of a regular file; none for anything else.
  static std::optional<FileInfo> fileInfo(const std::filesystem::path& file);

  static void coordinatedInstall(const std::filesystem::path& from, const std::filesystem::path& to);
  static void install(const std::filesystem::path& from, const std::filesystem::path& to);
  // Moves the file, making the destination's folder first; fails (EEXIST)
  // when something exists at the destination, never replaces it.
  static void coordinatedMove(const std::filesystem::path& from, const std::filesystem::path& to);
  // Moves the file into the folder under a free name and answers where it
  // went. Fails with ECANCELED when the paths stay held past the watchdog
  // bound (the file then stays where it was).
  static std::filesystem::path coordinatedMoveToFolder(const std::filesystem::path& file,
                                                       const std::filesystem::path& folder);
  // Moves the file into the user's trash (the freedesktop trash of
  // $XDG_DATA_HOME, its info file made first, a taken name getting a fresh
  // one), or into the fallback folder when that fails; answers where it went.
  static std::filesystem::path moveToTrash(const std::filesystem::path& file,
                                           const std::filesystem::path& fallbackFolder);

  // How long a move into a folder waits for its paths (30 s).
  static std::chrono::milliseconds moveWatchdog();
  static void setMoveWatchdog(std::chrono::milliseconds bound);

  // Holds a path for writing as the coordinated operations do, until the
  // answer is released; others touching the path wait.
  class Hold {
   public:
    explicit Hold(std::filesystem::path path);
    ~Hold();
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

   private:
    std::filesystem::path path_;
  };
};

}  // namespace vsync
