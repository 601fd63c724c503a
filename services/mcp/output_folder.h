// Folders the tools read and write in, each opened once and then used only
// through its descriptor. A folder is opened from the root one component at
// a time without following a symbolic link, so the descriptor names the very
// folder the path check allowed; every later check and write is made through
// it (openat and fstatat with O_NOFOLLOW, a file written beside its name and
// renamed over it). A folder moved away or swapped for a link after the
// check cannot redirect a write: the writes stay in the folder that was
// checked, wherever it now is.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace mcp {

// The kinds of file the tools write; a write never replaces a file of
// another kind.
enum class FileKind { pdf, png, jpeg, tiff, docx };
// "PDF", "PNG", ..., as refusals name them.
const char* fileKindName(FileKind kind);

// Whether bytes are a PDF by their structure: qpdf opens them (repairing a
// damaged cross-reference table as it does) and finds a document catalog, or
// they need a password to be read. A "%PDF-" marker alone is not enough.
bool isPdfByStructure(const std::string& bytes);

class OutputFolder {
 public:
  // Opens `folder` (absolute, resolved), making the folders that are
  // missing when `create` is set. Throws std::system_error (ELOOP or
  // ENOTDIR for a component that is a link or no folder).
  static std::shared_ptr<OutputFolder> open(const std::filesystem::path& folder, bool create = false);
  ~OutputFolder();
  OutputFolder(const OutputFolder&) = delete;
  OutputFolder& operator=(const OutputFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  int fd() const { return fd_; }

  // What a name in the folder is, without following a link: nothing, a
  // regular file (its identity), or something else.
  struct Entry {
    bool exists = false;
    bool regular = false, directory = false, link = false;
    dev_t device = 0;
    ino_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modified = 0;  // nanoseconds
    bool operator==(const Entry&) const = default;
  };
  Entry entry(std::string_view name) const;

  // Refuses (ToolError) to write `name` as `kind`: over a link, a folder or
  // anything but a regular file, or over a non-empty file that is not of
  // that kind (a PDF by its structure; the other kinds by their first
  // bytes). `sameAs` are bytes known to be of the kind (the document open),
  // which a file holding exactly them is taken for without a closer look.
  // Answers what was found, for write() to see that it is still there.
  Entry requireReplaceable(std::string_view name, FileKind kind, const std::string* sameAs = nullptr) const;

  // Writes the bytes beside `name` (a fresh owner-only file), flushes them
  // and renames them over it. With `checked` given, nothing is replaced
  // unless what is at the name is still what the check found (EEXIST
  // otherwise).
  std::error_code write(std::string_view name, std::string_view bytes, const Entry* checked = nullptr) const;
  // The same for bytes in pieces, written in order (never joined first).
  std::error_code write(std::string_view name, std::initializer_list<std::string_view> pieces,
                        const Entry* checked = nullptr) const;

  // The whole file `name` (a regular file reached without a link), at most
  // `maxBytes`; none with ec set otherwise.
  std::optional<std::string> read(std::string_view name, std::uint64_t maxBytes, std::error_code& ec) const;

 private:
  OutputFolder(std::filesystem::path path, int fd) : path_(std::move(path)), fd_(fd) {}
  std::filesystem::path path_;
  int fd_ = -1;
  // What writers killed in this folder left is removed before the first
  // write only (an export of many pages reads the folder once).
  mutable std::once_flag swept_;
};

// One file a tool writes: the folder it was checked in and its name there.
// A folder that does not exist leaves no folder and the error its write
// then answers.
struct WriteTarget {
  std::shared_ptr<const OutputFolder> folder;
  std::string name;
  OutputFolder::Entry checked;  // what requireReplaceable found
  std::filesystem::path where;  // the file's path
  std::error_code unusable;     // without a folder
  const std::filesystem::path& path() const { return where; }
};

// A private folder of the process's own (owner-only, made fresh in the
// temporary folder), removed with what it holds when this goes: where a
// writer that takes a path (the Word export, signing) writes, before the
// bytes are written where the client asked. Throws ToolError when it cannot
// be made.
class PrivateFolder {
 public:
  PrivateFolder();
  ~PrivateFolder();
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace mcp
