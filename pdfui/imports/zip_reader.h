// VXMZipReader: a few named entries of a ZIP archive, for the Word reader,
// which needs three parts of a package and nothing else. A small, strict
// reader of the classic layout: the end-of-central-directory record (found
// backwards within the largest comment), the central directory, and for each
// wanted entry its local header and data, stored or raw DEFLATE. It writes
// nothing, checks no CRC-32, reads no ZIP64 record and knows no encryption.
//
// Sizes stated by the archive are not trusted: a wanted entry whose stated
// size (or whose inflated data) passes kMaxEntryBytes is refused as corrupt
// before anything of that size is allocated. Plain C++; any thread.
#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace VXMZipReader {

enum class Failure { notAZip, corrupt };

// What readEntries throws for an archive it cannot read (a file that cannot
// be read throws the std::filesystem::filesystem_error of the read instead).
class Error : public std::exception {
 public:
  explicit Error(Failure f) : failure(f) {}
  const char* what() const noexcept override { return failure == Failure::notAZip ? "notAZip" : "corrupt"; }
  Failure failure;
};

// The largest entry a read decodes (stated or inflated).
inline constexpr uint64_t kMaxEntryBytes = uint64_t(64) << 20;

// The wanted entries that were found and decoded, by name (exact, UTF-8 with
// invalid sequences read as U+FFFD). An entry that does not inflate, or
// inflates to nothing, or uses a method other than stored (0) and DEFLATE
// (8), is left out; a later entry of one name replaces an earlier one.
std::map<std::string, std::string> readEntries(const std::filesystem::path& url, const std::set<std::string>& names);
// The same over the archive's bytes.
std::map<std::string, std::string> readEntries(std::string_view archive, const std::set<std::string>& names);

// Raw DEFLATE (RFC 1951, no wrapper) into max(expectedSize, 64) bytes; output
// past that is cut off. None when nothing decodes, or when the output would
// pass kMaxEntryBytes.
std::optional<std::string> inflate(std::string_view raw, uint64_t expectedSize);

}  // namespace VXMZipReader
