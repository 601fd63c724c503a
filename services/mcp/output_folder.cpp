/*
 * Holds an output folder open as a descriptor and reads, checks and replaces its entries by plain
 * name relative to it, so a later rename of the folder's path does not redirect the work. The
 * folder is reached from the root one component at a time, refusing links. A write fills a
 * temporary file in the same folder, flushes it and renames it over the target, so that other
 * processes see either the old content or the new. The Entry returned by the replaceability check
 * can be passed to the write, which then refuses if the target has changed since. A separate type
 * owns a temporary folder for the length of its own life.
 */
#include "services/mcp/output_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "pdf/core/qpdf.h"
#include "platform/core/files.h"
#include "platform/core/folders.h"
#include "services/mcp/server.h"

namespace mcp {

namespace fs = std::filesystem;

namespace {

// Must be called before anything else can change errno, a close included.
std::error_code lastError() { return {errno, std::generic_category()}; }

// The largest existing file read to tell whether it is a PDF before it is
// replaced (the largest open_pdf reads).
constexpr std::uint64_t kMaxCheckedBytes = std::uint64_t(2) << 30;

// A name that is one entry of a folder.
bool isPlainName(std::string_view name) {
  // A slash would lead out of the folder, and a NUL would cut the name short at c_str(), so that
  // another file than the one checked would be opened.
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

// Must stay equal to the start of the names tempName builds, because the sweep in write finds
// leftovers by this prefix.
constexpr std::string_view kTempPrefix = ".vxm-write-";

// The process id separates processes, the counter separates calls within one, and 32 random bits
// cover a reused process id. A name looks like .vxm-write-1234-0-00c0ffee.tmp and fits the buffer
// even with the longest numbers.
std::string tempName() {
  static std::atomic<unsigned> counter{0};
  thread_local std::mt19937_64 rng{std::random_device{}()};
  char text[64];
  std::snprintf(text, sizeof text, ".vxm-write-%d-%u-%08llx.tmp", static_cast<int>(::getpid()), counter.fetch_add(1),
                static_cast<unsigned long long>(rng() & 0xffffffffULL));
  return text;
}

// The first and last bytes of an open regular file (up to 64 KiB each).
void readEnds(int fd, std::int64_t size, std::string& head, std::string& tail) {
  constexpr std::int64_t kPart = 64 * 1024;
  head.resize(static_cast<std::size_t>(std::min(size, kPart)));
  const ssize_t n = ::pread(fd, head.data(), head.size(), 0);
  head.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  if (size > kPart) {
    // The tail never overlaps the head: of 100 KiB it is the last 36 KiB, of 200 KiB the last 64
    // KiB. A file of up to 64 KiB lies wholly in the head and leaves the tail empty.
    const std::int64_t from = size > 2 * kPart ? size - kPart : kPart;
    tail.resize(static_cast<std::size_t>(size - from));
    const ssize_t m = ::pread(fd, tail.data(), tail.size(), from);
    tail.resize(m > 0 ? static_cast<std::size_t>(m) : 0);
  }
}

}  // namespace

const char* fileKindName(FileKind kind) {
  switch (kind) {
    case FileKind::pdf: return "PDF";
    case FileKind::png: return "PNG";
    case FileKind::jpeg: return "JPEG";
    case FileKind::tiff: return "TIFF";
    case FileKind::docx: return "Word (.docx)";
  }
  // Reached only by a value outside the enumeration; without a default case the compiler can warn
  // when a new kind is not handled.
  return "?";
}

// Has qpdf open the bytes and asks for a document catalogue, so a file that merely starts like a
// PDF does not pass. The bytes are not copied by qpdf and must outlive the QPDF object, as they do
// here.
bool isPdfByStructure(const std::string& bytes) {
  if (bytes.empty()) return false;
  try {
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processMemoryFile("the existing file", bytes.data(), bytes.size());
    return pdf.getRoot().isDictionary();
  } catch (const QPDFExc& e) {
    // Encrypted with a password this check does not know: a PDF all the same.
    return e.getErrorCode() == qpdf_e_password;
  } catch (const std::exception&) {
    return false;
  }
}

// At each step fd is the folder reached so far; it is closed once the next one is open, and the
// last is handed to the OutputFolder. Folders created on the way remain if a later component
// fails.
std::shared_ptr<OutputFolder> OutputFolder::open(const fs::path& folder, bool create) {
  if (!folder.is_absolute()) throw std::system_error(std::make_error_code(std::errc::invalid_argument));
  // O_PATH needs no read permission on the folders passed through. Such a descriptor serves as a
  // base for the *at calls but cannot itself be read or synced.
  int fd = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) throw std::system_error(lastError());
  for (const fs::path& part : folder.relative_path()) {
    const std::string name = part.string();
    if (name.empty() || name == ".") continue;
    // Refused because a step upwards would leave the chain of folders already checked.
    if (name == "..") {
      ::close(fd);
      throw std::system_error(std::make_error_code(std::errc::invalid_argument));
    }
    int next = ::openat(fd, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0 && errno == ENOENT && create) {
      // EEXIST means that someone else created the folder in between, which is just as good: the
      // open below decides whether it is usable.
      if (::mkdirat(fd, name.c_str(), 0777) != 0 && errno != EEXIST) {
        const std::error_code ec = lastError();
        ::close(fd);
        throw std::system_error(ec);
      }
      next = ::openat(fd, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    // Saved before the close, which may overwrite errno.
    const std::error_code ec = next < 0 ? lastError() : std::error_code();
    ::close(fd);
    if (next < 0) throw std::system_error(ec);
    // O_PATH with O_NOFOLLOW would open a link itself: only a folder passes.
    struct stat st {};
    if (::fstat(next, &st) != 0 || !S_ISDIR(st.st_mode)) {
      ::close(next);
      throw std::system_error(std::make_error_code(std::errc::too_many_symbolic_link_levels));
    }
    fd = next;
  }
  return std::shared_ptr<OutputFolder>(new OutputFolder(folder, fd));
}

OutputFolder::~OutputFolder() {
  if (fd_ >= 0) ::close(fd_);
}

// Describes the entry itself and not what a link points to. An unusable name and a failed stat
// both give the default Entry.
OutputFolder::Entry OutputFolder::entry(std::string_view name) const {
  Entry e;
  struct stat st {};
  if (!isPlainName(name) || ::fstatat(fd_, std::string(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return e;
  e.exists = true;
  e.regular = S_ISREG(st.st_mode);
  e.directory = S_ISDIR(st.st_mode);
  e.link = S_ISLNK(st.st_mode);
  e.device = st.st_dev;
  e.inode = st.st_ino;
  e.size = st.st_size;
  // Nanoseconds in one number, so that two changes within the same second still differ: 5 s and 7
  // ns give 5000000007.
  e.modified = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return e;
}

// Returns the entry as it was found if a file of this kind may be written there, and throws
// ToolError otherwise. A name not yet taken is accepted.
OutputFolder::Entry OutputFolder::requireReplaceable(std::string_view name, FileKind kind,
                                                     const std::string* sameAs) const {
  const std::string shown = (path_ / std::string(name)).string();
  if (!isPlainName(name)) throw ToolError(shown + " names no file; nothing is written.");
  const Entry e = entry(name);
  if (!e.exists) return e;
  if (e.link) throw ToolError(shown + " is a symbolic link that points nowhere; nothing is written through it.");
  if (e.directory)
    throw ToolError(shown + " is a folder; a " + fileKindName(kind) + " file is not written over it.");
  if (!e.regular) throw ToolError(shown + " is not a regular file; nothing is written over it.");
  // An empty file has no kind to recognise and no content to lose, so it may be replaced by any
  // kind.
  if (e.size == 0) return e;
  const auto unreadable = [&] {
    return ToolError(shown + " exists and cannot be read, so it is not known to be a " + fileKindName(kind) +
                     " file; it is not replaced.");
  };
  const auto otherKind = [&] {
    return ToolError(shown + " exists and is not a " + fileKindName(kind) +
                     " file; a write never replaces a file of another kind. Choose another name, or remove the file "
                     "first.");
  };
  if (kind == FileKind::pdf) {
    if (static_cast<std::uint64_t>(e.size) > kMaxCheckedBytes) throw unreadable();
    std::error_code ec;
    const std::optional<std::string> bytes = read(name, kMaxCheckedBytes, ec);
    if (!bytes) throw unreadable();
    // Content equal to `sameAs` is accepted without parsing; the structure check runs only when
    // the bytes differ or none were given.
    if (!(sameAs && *bytes == *sameAs) && !isPdfByStructure(*bytes)) throw otherKind();
    return e;
  }
  // The entry may have been exchanged since it was examined: a link is then refused, and a FIFO
  // does not block the open.
  const int fd = ::openat(fd_, std::string(name).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw unreadable();
  std::string head, tail;
  readEnds(fd, e.size, head, tail);
  ::close(fd);
  if (sniffedFileKind(head, tail) != kind) throw otherKind();
  return e;
}

std::error_code OutputFolder::write(std::string_view name, std::string_view bytes, const Entry* checked) const {
  return write(name, {bytes}, checked);
}

// Nothing touches the target until the rename. From the moment the temporary file exists, errors
// are gathered in ec, so that one place below removes it.
std::error_code OutputFolder::write(std::string_view name, std::initializer_list<std::string_view> pieces,
                                    const Entry* checked) const {
  if (!isPlainName(name)) return std::make_error_code(std::errc::invalid_argument);
  const std::string target(name);
  // Once per OutputFolder, before its first temporary file, files left by writers that are gone
  // are cleared away.
  std::call_once(swept_, [this] { platform::remove_dead_writers_files(fd_, kTempPrefix); });
  std::string temp;
  int fd = -1;
  // Only a name collision is tried again, up to 16 times; O_EXCL ensures that the file opened is
  // newly made by this call.
  for (int tries = 0; fd < 0 && tries < 16; ++tries) {
    temp = tempName();
    fd = ::openat(fd_, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return lastError();
  }
  if (fd < 0) return std::make_error_code(std::errc::file_exists);
  std::error_code ec;
  // A replaced file keeps its permissions; a new one gets what the umask
  // leaves of 0666.
  struct stat old {};
  // The mask drops the file type and keeps the permission bits: mode 0100640 becomes 0640.
  if (::fstatat(fd_, target.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode) &&
      ::fchmod(fd, old.st_mode & 07777) != 0)
    ec = lastError();
  for (std::string_view piece : pieces)
    if (!ec) ec = platform::write_all(fd, piece);
  // The data must reach the disk before the rename, or a crash could leave the target's name on an
  // incomplete file.
  if (!ec && ::fdatasync(fd) != 0) ec = lastError();
  // Some file systems report a failed write only at close, so its result counts, but an earlier
  // error is kept.
  if (::close(fd) != 0 && !ec) ec = lastError();
  // Compared as late as possible, right before the rename: a target that was changed, replaced or
  // newly created since the check makes the write fail with file_exists.
  if (!ec && checked && entry(name) != *checked) ec = std::make_error_code(std::errc::file_exists);
  if (!ec && ::renameat(fd_, temp.c_str(), fd_, target.c_str()) != 0) ec = lastError();
  if (ec) {
    ::unlinkat(fd_, temp.c_str(), 0);
    return ec;
  }
  // Syncing the folder makes the rename itself last through a crash. It needs a readable
  // descriptor, hence the new open of "."; a failure is ignored, as the file is already in place.
  const int sync = ::openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (sync >= 0) {
    ::fsync(sync);
    ::close(sync);
  }
  return {};
}

std::optional<std::string> OutputFolder::read(std::string_view name, std::uint64_t maxBytes,
                                              std::error_code& ec) const {
  if (!isPlainName(name)) {
    ec = std::make_error_code(std::errc::invalid_argument);
    return std::nullopt;
  }
  // Non-blocking, so that a FIFO put in the file's place is not waited on.
  const int fd = ::openat(fd_, std::string(name).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    ec = lastError();
    return std::nullopt;
  }
  struct stat st {};
  // Asked of the open descriptor and not of the name, so the file examined is the one that is
  // read.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ec = std::make_error_code(std::errc::invalid_argument);
    ::close(fd);
    return std::nullopt;
  }
  // Checked before the buffer is allocated, so an oversized file costs no memory.
  if (static_cast<std::uint64_t>(st.st_size) > maxBytes) {
    ec = std::make_error_code(std::errc::file_too_large);
    ::close(fd);
    return std::nullopt;
  }
  std::string bytes;
  try {
    bytes.resize(static_cast<std::size_t>(st.st_size));
  } catch (const std::bad_alloc&) {
    ec = std::make_error_code(std::errc::not_enough_memory);
    ::close(fd);
    return std::nullopt;
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    // A read may return less than asked, so the loop goes on from the bytes already received; a
    // signal only repeats the call.
    const ssize_t n = ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  bytes.resize(done);  // a file that shrank meanwhile: what was there
  ec.clear();
  return bytes;
}

// If no folder can be made the constructor throws, so the destructor only ever runs with a path
// that was set.
PrivateFolder::PrivateFolder() {
  std::error_code ec;
  const std::optional<fs::path> made = platform::make_private_temp_folder("mcp", ec);
  if (!made) throw ToolError("No private temporary folder could be made for the export.");
  path_ = *made;
}

// The error_code form keeps a failed removal from throwing out of the destructor.
PrivateFolder::~PrivateFolder() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

}  // namespace mcp
