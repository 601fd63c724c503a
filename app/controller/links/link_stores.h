// What the Links palette remembers of linked files, application-wide in the
// user defaults, keyed by the path exactly as it was passed in:
// "VXMLinkBookmarks" (path → the path granted; this desktop grants every
// path its user can read, so the bookmark is the path itself and access needs
// no starting or stopping) and "VXMLinkSnapshots" (path → [modification
// time in seconds since 1970, size in bytes]: the file as the document last
// took its pixels). Both are JSON objects; one whose values are not all of
// the expected type reads as absent and the next write replaces it. Both only
// grow. Plain C++; main thread.
#pragma once

#include <optional>
#include <string>

namespace platform {
class UserDefaults;
}

struct VXMFileSnapshot {
  double modified = 0;  // seconds since 1970; 0 when the file gives none
  double size = 0;      // bytes
  bool operator==(const VXMFileSnapshot&) const = default;
};

inline constexpr const char* kVXMLinkBookmarksKey = "VXMLinkBookmarks";
inline constexpr const char* kVXMLinkSnapshotsKey = "VXMLinkSnapshots";

// A path with a leading "~" expanded and "." and ".." steps resolved as text
// (links are not followed); "" stays "".
std::string vxmStandardizePath(const std::string& path);

void saveLinkBookmark(platform::UserDefaults& defaults, const std::string& path);
// The path the bookmark stored under exactly this string grants; none without one.
std::optional<std::string> resolveLinkBookmark(const platform::UserDefaults& defaults, const std::string& path);
// The path a reader of the linked file uses: the bookmark's, else the path itself.
std::string linkReadPath(const platform::UserDefaults& defaults, const std::string& path);

// The file's snapshot now (through its bookmark); none when it cannot be read.
std::optional<VXMFileSnapshot> currentFileSnapshot(const platform::UserDefaults& defaults, const std::string& path);
// Stores the snapshot of a file the application just wrote (nothing when it cannot be read).
void recordLinkSnapshot(platform::UserDefaults& defaults, const std::string& path);
// The stored snapshot: only an entry of exactly two numbers reads.
std::optional<VXMFileSnapshot> readLinkSnapshot(const platform::UserDefaults& defaults, const std::string& path);
void writeLinkSnapshot(platform::UserDefaults& defaults, const std::string& path, const VXMFileSnapshot& snapshot);

// Whether the path lies in a temporary or cache folder: "/tmp/", "/var/tmp/"
// (and their "/private" forms), "/var/folders/", a ".../Library/Containers/"
// or ".../Library/Caches/" folder, $TMPDIR, or $XDG_CACHE_HOME (default
// "~/.cache/"). Tested on the standardised path.
bool isTemporaryLocation(const std::string& path);
