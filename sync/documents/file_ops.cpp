/*
 * Hashes and fingerprints files, tags them with a document id and moves them, while a table of
 * held paths shared by the process keeps coordinated operations apart. A coordinated call turns
 * its paths into keys, waits until none is in the table, enters them together and takes them out
 * when its scope ends. A free name found by looking can be taken a moment later, so the moves end
 * in a rename that refuses an existing target. Holds are not recursive: code holding a path must
 * not start a coordinated operation on that path.
 */
#include "sync/documents/file_ops.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <set>
#include <string_view>

#include "platform/cloud/sha256.h"
#include "platform/core/files.h"
#include "sync/core/text_cut.h"

namespace vsync {

namespace {

// Call it straight after the failing call: a later one, even close, may overwrite errno.
std::error_code fileOpsErrno() { return std::error_code(errno, std::generic_category()); }

[[noreturn]] void fileOpsThrow(std::error_code ec, const std::string& what) {
  throw FileOpError(ec, what + ": " + ec.message());
}

// The paths held by coordinated operations of this process.
struct FileOpsCoordination {
  // Guards held; watchdogMs is atomic and is read and set without it.
  std::mutex mu;
  std::condition_variable released;
  // Takers enter a key only after seeing its count at zero, so a key is present at most once.
  std::multiset<std::string> held;
  std::atomic<long long> watchdogMs{30000};
};

FileOpsCoordination& fileOpsCoordination() {
  static FileOpsCoordination c;
  return c;
}

// The key is the absolute path with "." and ".." folded by text alone: "/d/x/../a" and "/d/a"
// share a key. Links are not resolved, so two paths that meet only through a symbolic link get
// different keys.
std::string fileOpsKey(const std::filesystem::path& p) {
  std::error_code ec;
  auto abs = std::filesystem::absolute(p, ec);
  return (ec ? p : abs).lexically_normal().string();
}

// Holds every path at once for the scope; waits for them, at most bound
// when one is given (then throws ECANCELED).
class FileOpsAccess {
 public:
  // Takes all keys or none. Waiting while already holding one of them could deadlock two moves
  // running in opposite directions between the same paths.
  FileOpsAccess(std::vector<std::filesystem::path> paths, std::optional<std::chrono::milliseconds> bound) {
    for (const auto& p : paths) keys_.push_back(fileOpsKey(p));
    // Sorting puts equal keys side by side for unique, so a move whose two paths are the same
    // enters one key.
    std::sort(keys_.begin(), keys_.end());
    keys_.erase(std::unique(keys_.begin(), keys_.end()), keys_.end());
    auto& c = fileOpsCoordination();
    std::unique_lock lock(c.mu);
    auto free = [&] {
      return std::none_of(keys_.begin(), keys_.end(), [&](const std::string& k) { return c.held.count(k) > 0; });
    };
    if (bound) {
      // The wait answers the condition's last value, so paths freed right at the deadline still
      // count as obtained. On a throw no key has been entered yet, and the destructor of a
      // half-built object does not run, so nothing needs undoing.
      if (!c.released.wait_for(lock, *bound, free))
        throw FileOpError(std::make_error_code(std::errc::operation_canceled),
                          "file coordination was cancelled: the file stayed in use");
    } else {
      c.released.wait(lock, free);
    }
    // The mutex has been held since the condition was found true, so no other taker can slip in
    // between.
    for (const auto& k : keys_) c.held.insert(k);
  }
  ~FileOpsAccess() {
    auto& c = fileOpsCoordination();
    {
      std::lock_guard lock(c.mu);
      for (const auto& k : keys_) c.held.erase(c.held.find(k));
    }
    // Waiters want different paths; waking just one could pick a waiter whose paths are still held
    // and leave the right one asleep.
    c.released.notify_all();
  }
  FileOpsAccess(const FileOpsAccess&) = delete;
  FileOpsAccess& operator=(const FileOpsAccess&) = delete;

 private:
  std::vector<std::string> keys_;
};

// Looks at the entry itself, so a dangling symbolic link counts as existing. Any lstat failure
// reads as absent, which makes this a hint and leaves the decision to the rename.
bool fileOpsExists(const std::filesystem::path& p) {
  struct stat st{};
  return ::lstat(p.c_str(), &st) == 0;
}

// The name split as a path extension is: "archive.tar.gz" is "archive.tar"
// and "gz"; "Makefile" and ".profile" have none.
void fileOpsSplit(const std::filesystem::path& file, std::string& stem, std::string& ext) {
  const std::filesystem::path name = file.filename();
  stem = name.stem().string();
  ext = name.extension().string();
  // extension() includes its dot, which fileOpsWithExt puts back.
  if (!ext.empty()) ext.erase(0, 1);
}

std::string fileOpsWithExt(const std::string& stem, const std::string& ext) {
  return ext.empty() ? stem : stem + "." + ext;
}

// The device part of a conflict-copy name: slashes and colons become hyphens,
// control characters (C0, DEL, C1) go, white space is trimmed at both ends.
std::string fileOpsCleanDevice(const std::string& device) {
  std::string out;
  for (std::size_t i = 0; i < device.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(device[i]);
    // C1 controls are two bytes in UTF-8, C2 followed by 80 to 9F, so both are skipped together.
    // C2 A0, a no-break space, falls through and is kept. "Ann/s:Mac" becomes "Ann-s-Mac".
    if (c == '/' || c == ':') out.push_back('-');
    else if (c < 0x20 || c == 0x7F) continue;
    else if (c == 0xC2 && i + 1 < device.size() && static_cast<unsigned char>(device[i + 1]) >= 0x80 &&
             static_cast<unsigned char>(device[i + 1]) <= 0x9F)
      ++i;
    else out.push_back(static_cast<char>(c));
  }
  auto isSpace = [](unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  std::size_t b = 0, e = out.size();
  while (b < e && isSpace(static_cast<unsigned char>(out[b]))) ++b;
  while (e > b && isSpace(static_cast<unsigned char>(out[e - 1]))) --e;
  out = out.substr(b, e - b);
  return out.empty() ? "device" : out;
}

// Cuts text to at most n bytes (cutText).
std::string fileOpsCut(const std::string& text, std::size_t n) { return cutText(text, n); }

std::string fileOpsTrashDate() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
  return buf;
}

// Works on bytes and leaves slashes as separators: a space becomes %20 and a line break %0A, so a
// strange file name cannot split the Path line of the info file.
std::string fileOpsPercentEncode(const std::string& path) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : path) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' || c == '-' ||
        c == '_' || c == '.' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

// A relative or unset XDG_DATA_HOME is passed over for HOME. An empty answer means that neither
// gives an absolute path; fileOpsTrash then throws and moveToTrash uses its fallback folder.
std::filesystem::path fileOpsHomeTrash() {
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data && *data == '/') return std::filesystem::path(data) / "Trash";
  const char* home = std::getenv("HOME");
  if (!home || *home != '/') return {};
  return std::filesystem::path(home) / ".local/share/Trash";
}

// Moves into the freedesktop trash; throws when it cannot.
std::filesystem::path fileOpsTrash(const std::filesystem::path& file) {
  const std::filesystem::path trash = fileOpsHomeTrash();
  if (trash.empty()) throw FileOpError(std::make_error_code(std::errc::no_such_file_or_directory), "no trash folder");
  std::error_code ec;
  std::filesystem::create_directories(trash / "files", ec);
  if (!ec) std::filesystem::create_directories(trash / "info", ec);
  if (ec) fileOpsThrow(ec, "cannot make the trash folder");
  const auto absolute = std::filesystem::absolute(file, ec);
  std::string stem, ext;
  fileOpsSplit(file, stem, ext);
  // The name in the trash leaves room for ".trashinfo" after it within the
  // 255 bytes a folder takes (the info file keeps the whole original path).
  constexpr std::size_t kTrashNameMax = 255 - std::string_view(".trashinfo").size();
  for (int n = 1; n <= platform::kMaxFreshNameTries; ++n) {
    const std::string counter = n == 1 ? std::string() : " " + std::to_string(n);
    // (An extension too long to keep beside a counter goes.)
    const std::string kept = ext.size() + 1 + 12 < kTrashNameMax ? ext : std::string();
    // Bytes left for the stem. For "pdf" and the counter " 2" this is 245 - 2 - 4 = 239, and the
    // finished name is again 245 bytes.
    const std::size_t room = kTrashNameMax - counter.size() - (kept.empty() ? 0 : kept.size() + 1);
    const std::string whole = file.filename().string();
    // A first try that fits keeps the name untouched; a longer one is cut even without a counter.
    const std::string name = n == 1 && whole.size() <= kTrashNameMax
                                 ? whole
                                 : fileOpsWithExt(fileOpsCut(stem, room) + counter, kept);
    const auto info = trash / "info" / (name + ".trashinfo");
    // The info file is made exclusively first: it claims the name.
    const int fd = ::open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      // Another trashed file has claimed this name, so the next counter is tried.
      if (errno == EEXIST) continue;
      fileOpsThrow(fileOpsErrno(), "cannot write the trash information");
    }
    const std::string text = "[Trash Info]\nPath=" + fileOpsPercentEncode(absolute.string()) +
                             "\nDeletionDate=" + fileOpsTrashDate() + "\n";
    const auto werr = platform::write_all(fd, text);
    ::close(fd);
    if (werr) {
      // Gives the claimed name back, so that no info file stays behind without its trashed file.
      std::filesystem::remove(info, ec);
      fileOpsThrow(werr, "cannot write the trash information");
    }
    const auto target = trash / "files" / name;
    if (auto rerr = platform::rename_noreplace(file, target)) {
      std::filesystem::remove(info, ec);
      // Something lies in "files" without an info file of its own; the claim was dropped above and
      // the next counter is tried.
      if (rerr == std::errc::file_exists) continue;
      fileOpsThrow(rerr, "cannot move " + file.filename().string() + " to the trash");
    }
    return target;
  }
  throw FileOpError(std::make_error_code(std::errc::file_exists), "no free name in the trash");
}

}  // namespace

std::string QuendrixFileHash::sha256Hex(const std::filesystem::path& file) {
  std::error_code ec;
  std::string hex = cloud::sha256HexOfFile(file, ec);
  if (ec) fileOpsThrow(ec, "cannot read " + file.filename().string());
  return hex;
}

// Hashes exactly the head it is given. To match the overload that reads a file, the caller must
// pass the first headLength bytes, or all of a shorter file.
std::string QuendrixFingerprint::fingerprint(std::int64_t size, std::string_view head) {
  return std::to_string(size) + "-" + cloud::sha256Hex(head);
}

// Files of equal size that differ only after the first 128 KiB get the same fingerprint, so
// equality here does not prove equal content; sha256Hex reads it all.
std::string QuendrixFingerprint::fingerprint(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) fileOpsThrow(fileOpsErrno(), "cannot open " + file.filename().string());
  struct stat st{};
  // Size and head come from one descriptor, so both describe the same file even if the path is
  // renamed or replaced meanwhile.
  if (::fstat(fd, &st) != 0) {
    // Saved before close, which may change errno.
    const auto ec = fileOpsErrno();
    ::close(fd);
    fileOpsThrow(ec, "cannot read the attributes of " + file.filename().string());
  }
  std::string head(headLength, '\0');
  std::size_t got = 0;
  // read may return less than asked, so it repeats until the head is full or the file ends; an
  // interrupted read is simply tried again.
  while (got < head.size()) {
    const ssize_t n = ::read(fd, head.data() + got, head.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const auto ec = fileOpsErrno();
      ::close(fd);
      fileOpsThrow(ec, "cannot read " + file.filename().string());
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  // Drops the unused zero bytes: a 10-byte file is hashed over 10 bytes, not 131072.
  head.resize(got);
  return fingerprint(static_cast<std::int64_t>(st.st_size), head);
}

std::optional<UUID> QuendrixDocumentTag::read(const std::filesystem::path& file) {
  char buf[64];
  const ssize_t n = ::getxattr(file.c_str(), attributeName, buf, sizeof buf);
  // A missing attribute, a filesystem without them, a value longer than the buffer and an empty
  // value all read as no id. The value has no terminating zero, hence the explicit length below.
  if (n <= 0) return std::nullopt;
  return UUID::parse(std::string_view(buf, static_cast<std::size_t>(n)));
}

void QuendrixDocumentTag::write(const UUID& id, const std::filesystem::path& file) {
  const std::string text = id.uuidString();
  (void)::setxattr(file.c_str(), attributeName, text.data(), text.size(), 0);
}

void QuendrixDocumentTag::remove(const std::filesystem::path& file) {
  (void)::removexattr(file.c_str(), attributeName);
}

// Counts from 2 before the last extension: "a.txt" gives "a 2.txt", and "a 2.txt" when taken gives
// "a 2 2.txt". The name is not reserved, so a caller must still move in a way that refuses an
// existing target.
std::filesystem::path QuendrixFileOps::uniqueURL(const std::filesystem::path& file) {
  if (!fileOpsExists(file)) return file;
  std::string stem, ext;
  fileOpsSplit(file, stem, ext);
  for (long long n = 2;; ++n) {
    const auto candidate = file.parent_path() / fileOpsWithExt(stem + " " + std::to_string(n), ext);
    if (!fileOpsExists(candidate)) return candidate;
  }
}

std::filesystem::path QuendrixFileOps::conflictCopyURL(const std::filesystem::path& file,
                                                       const std::string& deviceName, const cloud::Date& date) {
  std::string stem, ext;
  fileOpsSplit(file, stem, ext);
  std::string device = fileOpsCleanDevice(deviceName);
  // floor, as a plain cast would round times before 1970 upwards: -0.5 must become -1.
  const std::time_t t = static_cast<std::time_t>(std::floor(date.since1970));
  std::tm tm{};
  localtime_r(&t, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H.%M", &tm);
  // Room for the rest of the name and for a " <n>" that a taken name gets.
  constexpr std::size_t kNameMax = 255, kCounterRoom = 8;
  // The two spaces inside the literal are those on either side of the device. For "report.pdf"
  // this is 6 + 13 + 16 + 4 + 8 = 47, which leaves the device 208 bytes.
  const std::size_t fixed = stem.size() + std::string(" (conflict  )").size() + std::strlen(stamp) +
                            (ext.empty() ? 0 : ext.size() + 1) + kCounterRoom;
  if (fixed + device.size() > kNameMax) {
    device = fileOpsCut(device, fixed < kNameMax ? kNameMax - fixed : 1);
    if (device.empty()) device = "device";
  }
  const std::string name = fileOpsWithExt(stem + " (conflict " + device + " " + stamp + ")", ext);
  return uniqueURL(file.parent_path() / name);
}

std::optional<QuendrixFileOps::FileInfo> QuendrixFileOps::fileInfo(const std::filesystem::path& file) {
  struct stat st{};
  // lstat does not follow links, so a symbolic link to a regular file answers none as well.
  if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  FileInfo info;
  info.size = static_cast<std::int64_t>(st.st_size);
  info.modifiedAt = cloud::Date{static_cast<double>(st.st_mtim.tv_sec) + st.st_mtim.tv_nsec / 1e9};
  return info;
}

void QuendrixFileOps::coordinatedInstall(const std::filesystem::path& from, const std::filesystem::path& to) {
  // Only the destination is held, and the wait has no bound.
  FileOpsAccess access({to}, std::nullopt);
  AtomicInstall::install(from, to);
}

// Takes no hold, so it can run while the caller holds the destination itself, where
// coordinatedInstall would wait forever.
void QuendrixFileOps::install(const std::filesystem::path& from, const std::filesystem::path& to) {
  AtomicInstall::install(from, to);
}

void QuendrixFileOps::coordinatedMove(const std::filesystem::path& from, const std::filesystem::path& to) {
  FileOpsAccess access({from, to}, std::nullopt);
  std::error_code ec;
  // A bare file name has no parent, and there is no folder to make.
  if (to.has_parent_path()) {
    std::filesystem::create_directories(to.parent_path(), ec);
    if (ec) fileOpsThrow(ec, "cannot create the folder " + to.parent_path().string());
  }
  if (auto err = platform::rename_noreplace(from, to))
    fileOpsThrow(err, "cannot move " + from.filename().string() + " to " + to.filename().string());
}

std::filesystem::path QuendrixFileOps::coordinatedMoveToFolder(const std::filesystem::path& file,
                                                               const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) fileOpsThrow(ec, "cannot create the folder " + folder.string());
  // A name has to be picked before waiting, because the hold needs a path to enter.
  const auto destination = uniqueURL(folder / file.filename());
  FileOpsAccess access({file, destination}, moveWatchdog());
  // Another writer may have taken the name while this one waited; and a name
  // taken between the check and the rename is never replaced.
  auto target = uniqueURL(destination);
  for (int tries = 0;; ++tries) {
    auto err = platform::rename_noreplace(file, target);
    if (!err) return target;
    // Only a taken name is worth another try. Tries 0 to 100 pick a new name, and the 102nd
    // failure is thrown.
    if (err != std::errc::file_exists || tries > 100)
      fileOpsThrow(err, "cannot move " + file.filename().string() + " into " + folder.string());
    target = uniqueURL(target);
  }
}

std::filesystem::path QuendrixFileOps::moveToTrash(const std::filesystem::path& file,
                                                   const std::filesystem::path& fallbackFolder) {
  // The hold lives inside the try block and is released before the fallback runs. Otherwise
  // coordinatedMoveToFolder would wait for this same path until its bound ran out. Errors of other
  // types pass through to the caller.
  try {
    FileOpsAccess access({file}, std::nullopt);
    return fileOpsTrash(file);
  } catch (const FileOpError&) {
  }
  return coordinatedMoveToFolder(file, fallbackFolder);
}

std::chrono::milliseconds QuendrixFileOps::moveWatchdog() {
  return std::chrono::milliseconds(fileOpsCoordination().watchdogMs.load());
}

// Read when a move begins to wait, so a new bound leaves moves already waiting unchanged.
void QuendrixFileOps::setMoveWatchdog(std::chrono::milliseconds bound) {
  fileOpsCoordination().watchdogMs.store(bound.count());
}

// Waits without a bound; a second Hold on the same path in one thread would block forever.
QuendrixFileOps::Hold::Hold(std::filesystem::path path) : path_(std::move(path)) {
  auto& c = fileOpsCoordination();
  std::unique_lock lock(c.mu);
  const auto key = fileOpsKey(path_);
  c.released.wait(lock, [&] { return c.held.count(key) == 0; });
  c.held.insert(key);
}

QuendrixFileOps::Hold::~Hold() {
  auto& c = fileOpsCoordination();
  {
    std::lock_guard lock(c.mu);
    c.held.erase(c.held.find(fileOpsKey(path_)));
  }
  c.released.notify_all();
}

}  // namespace vsync
