/*
 * Puts a copy of a file in place so that readers of the target name see the old file or the whole
 * new one, not a part. install copies into a temporary file beside the target, flushes it, renames
 * it over the target and then flushes the folder. The order matters: a rename ahead of the flush
 * could leave the name on incomplete data after a power loss.
 */
#include "sync/core/atomic_install.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/core/files.h"

namespace vsync {

namespace {

std::error_code installErrno() { return std::error_code(errno, std::generic_category()); }

// Copies from into a new file at tmp (made exclusively, the source's mode),
// synchronised to storage before it is closed.
std::error_code installCopy(const std::filesystem::path& from, const std::filesystem::path& tmp) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return installErrno();
  struct stat st{};
  if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    const auto ec = S_ISDIR(st.st_mode) ? std::make_error_code(std::errc::is_a_directory) : installErrno();
    ::close(in);
    return ec ? ec : std::make_error_code(std::errc::invalid_argument);
  }
  // O_EXCL makes the open fail if the name already exists, so the copy cannot write into another
  // writer's file.
  const int out = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777);
  if (out < 0) {
    const auto ec = installErrno();
    ::close(in);
    return ec;
  }
  std::error_code ec = platform::read_all(in, [&](std::string_view chunk) { return platform::write_all(out, chunk); });
  if (!ec && ::fsync(out) != 0) ec = installErrno();
  // close can report a late write error, so it counts as a failure unless an earlier one is
  // already held.
  if (::close(out) != 0 && !ec) ec = installErrno();
  ::close(in);
  return ec;
}

// Makes the rename itself last through a power loss. Failures are ignored, as the new file is in
// place by then.
void installSyncFolder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

std::string AtomicInstall::temporaryName(const std::string& name) {
  // The atomic writer's form, which carries the writer's pid, so that what a
  // killed install left goes with the next install of the same name.
  return platform::temp_name_for(name);
}

void AtomicInstall::install(const std::filesystem::path& from, const std::filesystem::path& to) {
  const std::filesystem::path folder = to.parent_path().empty() ? std::filesystem::path(".") : to.parent_path();
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) throw FileOpError(ec, "cannot create the folder " + folder.string() + ": " + ec.message());
  const std::string name = to.filename().string();
  platform::remove_dead_writers_files_for(to);
  // In the target's own folder, because rename cannot move a file between file systems.
  const std::filesystem::path tmp = folder / temporaryName(name);
  if (auto copyError = installCopy(from, tmp)) {
    std::filesystem::remove(tmp, ec);
    throw FileOpError(copyError, "cannot copy " + from.filename().string() + ": " + copyError.message());
  }
  if (::rename(tmp.c_str(), to.c_str()) != 0) {
    // Saved first, since the removal below may change errno.
    const int err = errno;
    std::filesystem::remove(tmp, ec);
    throw FileOpError(std::error_code(err, std::generic_category()),
                      "rename of " + name + " failed (errno " + std::to_string(err) + ")");
  }
  installSyncFolder(folder);
}

}  // namespace vsync
