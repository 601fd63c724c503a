// File operations that never lose what is already on disk: writes that
// replace a file only once the new bytes are safely stored, renames that
// never replace, and names that are always fresh.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace platform {

// How many numbered names claim_fresh_name tries before giving up.
inline constexpr int kMaxFreshNameTries = 1000;

// Writes bytes to a new temporary file in path's folder, synchronises it to
// storage and renames it over path, so that a reader sees either the old file
// whole or the new one whole. Where the file system makes unnamed files
// (O_TMPFILE) the temporary file has no name until it is whole and synced,
// so a writer killed before then leaves nothing beside path; elsewhere it
// has its temporary name from the start. The file keeps the old file's permission bits;
// a new file gets 0666 less the umask. On failure path is untouched, the
// temporary file is removed and the error answered. Temporary files of this
// name left by a writer that died are removed first.
std::error_code write_file_atomic(const std::filesystem::path& path, std::string_view bytes);
// The same for a file made of pieces, written in order (never joined first).
std::error_code write_file_atomic(const std::filesystem::path& path, std::initializer_list<std::string_view> pieces);

// Removes what writers that died mid-write left in the folder open at
// dir_fd: regular files owned by this user named prefix + "<pid>-…" whose
// process no longer runs (a process of this one's pid namespace) and that
// were last written over a minute ago. write_file_atomic and the other
// writers call it for their own temporary names before they write, so a
// crash at any moment leaves nothing behind once the file is saved again.
// Answers how many files went.
int remove_dead_writers_files(int dir_fd, std::string_view prefix);

// A name for a temporary file that is to become name, of the form the
// writers here use and clear: "." + name + ".tmp-<pid>-<n>-<random>", name
// cut at a character's edge so that the whole fits a folder's 255 bytes.
// Writers of their own (a download staged beside its target) take theirs
// here and call remove_dead_writers_files_for(target) first.
std::string temp_name_for(std::string_view name);

// remove_dead_writers_files for the temporary names temp_name_for gives
// path's file name, in path's folder.
int remove_dead_writers_files_for(const std::filesystem::path& path);

// Copies the regular file at from to the new file to (EEXIST when something
// is there; never replaces): the copy is written and synchronised under a
// temporary name beside to, of the form write_file_atomic uses and clears,
// and takes the name to only once whole, keeping from's permission bits. On
// failure nothing is left at to or beside it. What is not a regular file
// fails at once (ENODEV, EISDIR for a folder).
std::error_code copy_file_atomic(const std::filesystem::path& from, const std::filesystem::path& to);

// Renames from to to unless something exists at to (EEXIST then); never
// replaces. Symbolic links are renamed, not followed.
std::error_code rename_noreplace(const std::filesystem::path& from, const std::filesystem::path& to);

// Tries folder/(stem + ext), then folder/(stem + "-2" + ext), "-3", ...
// calling attempt with each candidate until it answers anything but EEXIST.
// attempt must create exclusively (O_EXCL, rename_noreplace, ...) so that a
// name is never taken twice. Answers the name attempt succeeded with, or
// nothing with ec set (its error, or EEXIST after kMaxFreshNameTries names).
std::optional<std::filesystem::path> claim_fresh_name(
    const std::filesystem::path& folder, std::string_view stem, std::string_view ext,
    const std::function<std::error_code(const std::filesystem::path&)>& attempt, std::error_code& ec);

// Moves path aside to "<name>.unreadable-<stamp>" in its folder (with "-2",
// "-3", ... when taken), never replacing anything. Answers the new path, or
// nothing with ec set.
std::optional<std::filesystem::path> move_aside(const std::filesystem::path& path, std::string_view stamp,
                                                std::error_code& ec);

// Creates folder/(stem + ext) (or a numbered fresh name, as claim_fresh_name)
// with mode 0600 holding bytes: they are written and synchronised under a
// temporary name beside (".fresh.tmp-<pid>-…", cleared by the folder's next
// fresh write as remove_dead_writers_files says), which then takes the fresh name without
// replacing anything, so the name never holds part of the bytes, even when
// the writer is killed. On failure nothing is left. Answers the file's path,
// or nothing with ec set.
std::optional<std::filesystem::path> write_fresh_file(const std::filesystem::path& folder, std::string_view stem,
                                                      std::string_view ext, std::string_view bytes,
                                                      std::error_code& ec);

// The whole content of the file at path; nothing with ec set when it cannot
// be opened or read (a folder gives EISDIR).
std::optional<std::string> read_file(const std::filesystem::path& path, std::error_code& ec);

// The whole content of the regular file at path, never blocking on what is
// not one: the file is opened without blocking and checked with fstat, so a
// FIFO, device or socket fails at once (ENODEV), a folder with EISDIR, and a
// file over max_bytes with EFBIG. Nothing with ec set on failure.
std::optional<std::string> read_regular_file(const std::filesystem::path& path, std::uint64_t max_bytes,
                                             std::error_code& ec);

// Reads fd to its end, handing each chunk to sink; stops at the first error
// of the read or of sink.
std::error_code read_all(int fd, const std::function<std::error_code(std::string_view)>& sink);

// Writes all of bytes to fd, retrying after interruptions and short writes.
std::error_code write_all(int fd, std::string_view bytes);

}  // namespace platform
