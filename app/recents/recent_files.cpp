/*
 * Keeps a list of recently used files, newest first, in recents.json, with one small PNG picture
 * per entry in a Thumbnails folder beside it. A recording is prepared from a path or file URL, put
 * at the front of entries_, saved, and then given a picture. refresh() turns the stored entries
 * into the items shown: it finds each file again, forgets the ones that are gone, and calls the
 * observers if the result differs. Lists and caches have no lock and belong to the main thread; a
 * serial writer stores the JSON and a global queue draws pictures, both working on captured
 * copies.
 */
#include "app/recents/recent_files.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <nlohmann/json.hpp>
#include <utility>

#include "app/recents/file_bookmark.h"
#include "app/recents/file_thumbnail.h"
#include "platform/cloud/sha256.h"
#include "platform/core/files.h"
#include "platform/core/folders.h"
#include "platform/core/global_queue.h"
#include "platform/core/local_time.h"
#include "platform/core/main_queue.h"
#include "platform/core/serial_queue.h"
#include "platform/tolvendi/logger.h"
#include "platform/tolvendi/text.h"

namespace vsync {
namespace {

using tolvendi::ALog;
using tolvendi::tlog_level;

void recentsLog(const std::string& text, tlog_level level) { ALog.generic_log("recents: " + text, level); }

// Seconds from 2001-01-01 to 1970-01-01 (the reference date of the cache keys).
constexpr double kRecentsReferenceOffset = 978307200.0;

// The date half of an image cache key, with microseconds, so that two pictures stored within the
// same second still get different keys. One second past the reference date gives "1.000000"; no
// date gives "0".
std::string recentsReferenceSeconds(const std::optional<VXMRecentFiles::Date>& date) {
  if (!date) return "0";
  const double s = std::chrono::duration<double>(date->time_since_epoch()).count() - kRecentsReferenceOffset;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.6f", s);
  return buf;
}

// A path or a file URL as a path; none for any other address.
std::optional<std::string> recentsFilePath(const std::string& url) {
  if (!url.empty() && url[0] == '/') return url;
  static constexpr std::string_view kScheme = "file://";
  if (url.size() > kScheme.size() && url.compare(0, kScheme.size(), kScheme) == 0) {
    std::string rest = url.substr(kScheme.size());
    if (rest.rfind("localhost/", 0) == 0) rest.erase(0, 9);
    if (rest.empty() || rest[0] != '/') return std::nullopt;
    std::string out;
    for (std::size_t i = 0; i < rest.size(); ++i) {
      // Both digits must lie inside the string and be hexadecimal, which also keeps stoi from
      // throwing. A percent sign that starts no such pair is copied as an ordinary character.
      if (rest[i] == '%' && i + 2 < rest.size() && std::isxdigit(static_cast<unsigned char>(rest[i + 1])) &&
          std::isxdigit(static_cast<unsigned char>(rest[i + 2]))) {
        out.push_back(char(std::stoi(rest.substr(i + 1, 2), nullptr, 16)));
        i += 2;
      } else {
        out.push_back(rest[i]);
      }
    }
    return out;
  }
  return std::nullopt;
}

std::string recentsLastComponent(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

bool recentsExists(const std::filesystem::path& p) {
  struct stat st{};
  return ::stat(p.c_str(), &st) == 0;
}

std::string recentsErrorText(int code) { return "NSPOSIXErrorDomain " + std::to_string(code); }

// The bookmark of a file, or none with the error's text.
std::optional<std::string> recentsMakeBookmark(const std::string& path, std::string* error) {
  if (auto made = QuendrixBookmark::make(path)) return made;
  // errno has to be read before any other call can change it. If it is zero, the failure is
  // reported as ENOENT.
  if (error) *error = recentsErrorText(errno ? errno : ENOENT);
  return std::nullopt;
}

// Guards the shared host, which can be set before the shared store exists. Being a function
// static, the mutex is made on first use and does not depend on the order in which globals are
// initialised.
std::mutex& recentsSharedMutex() {
  static std::mutex m;
  return m;
}
VXMRecentFilesHost& recentsSharedHost() {
  static VXMRecentFilesHost host;
  return host;
}

VXMRecentFiles*& recentsSharedStore();

}  // namespace

// ---- the shared store ---------------------------------------------------------

namespace {
// Null until shared() has finished building the store. setSharedHost reads it to tell whether
// there is a store to update or whether keeping the host for later is enough.
VXMRecentFiles*& recentsSharedStore() {
  static VXMRecentFiles* store = nullptr;
  return store;
}
}  // namespace

// Call it before the first shared() if the system's recent documents are to be brought over:
// seeding happens in the constructor and asks the host present at that moment. A later host is
// used for opening, alerts and clearing, but does not seed again.
void VXMRecentFiles::setSharedHost(VXMRecentFilesHost host) {
  std::lock_guard lock(recentsSharedMutex());
  recentsSharedHost() = host;
  // Made already (a recording came first): it answers through the new host from now on.
  if (VXMRecentFiles* store = recentsSharedStore()) store->options_.host = std::move(host);
}

VXMRecentFiles& VXMRecentFiles::shared() {
  // The initialiser runs once, even with several callers at the same time. The store is allocated
  // and not deleted, so references to it stay valid until the process ends.
  static VXMRecentFiles* store = recentsSharedStore() = [] {
    Options options;
    if (const auto support = platform::app_folders().app_support)
      options.storeFolder = *support / "VXMData" / "RecentFiles";
    {
      std::lock_guard lock(recentsSharedMutex());
      options.host = recentsSharedHost();
    }
    // The list is written off the main thread (its first write, the seed, is
    // made while the launch builds its menus); what is queued lands before exit.
    options.writer = std::make_shared<platform::SerialQueue>("com.vexmira.recents");
    // The hook holds its own reference to the writer, so it does not depend on the store when it
    // waits for the queue to empty.
    platform::register_finish_before_exit([writer = options.writer] { writer->wait_idle(); });
    return new VXMRecentFiles(std::move(options));
  }();
  return *store;
}

VXMRecentFiles::VXMRecentFiles(Options options)
    : options_(std::move(options)), alive_(std::make_shared<bool>(true)), inFlight_(std::make_shared<int>(0)) {
  // Tests and other owners can pass their own picture maker; without one, pictures come from the
  // file renderers.
  if (!options_.pictures) options_.pictures = &VXMFileThumbnail::make;
  // The list must be loaded before refresh(), which resolves what is in entries_ and builds the
  // first items_. No observer can be registered yet, so the first list has to be read rather than
  // waited for.
  entries_ = loadEntries();
  refresh();
}

// Queued closures hold their own reference to this flag, so they can still read it once the store
// is gone and then leave the members alone.
VXMRecentFiles::~VXMRecentFiles() { *alive_ = false; }

// Tokens count upwards and are not reused, so removing with an old token cannot hit a newer
// observer.
int VXMRecentFiles::observeItems(std::function<void()> observer) {
  const int token = nextObserver_++;
  observers_[token] = std::move(observer);
  return token;
}

void VXMRecentFiles::removeObserver(int token) { observers_.erase(token); }

void VXMRecentFiles::publish() {
  // Iterates over a copy because an observer may add or remove observers while it runs. One
  // removed during a round is still called in that round.
  auto copy = observers_;
  for (auto& [token, observer] : copy)
    if (observer) observer();
}

bool VXMRecentFiles::sandboxed() const {
  if (options_.sandboxed) return *options_.sandboxed;
  return std::getenv("APP_SANDBOX_CONTAINER_ID") != nullptr;
}

// ---- folders ------------------------------------------------------------------

std::optional<VXMRecentFiles::Path> VXMRecentFiles::storeFolder() const {
  // Without a folder the store works in memory: loading gives an empty list, save() returns early,
  // and pictures are not written. With one, the folder is created again on each call, so it comes
  // back if deleted while running.
  if (!options_.storeFolder) return std::nullopt;
  (void)platform::create_folders(*options_.storeFolder);
  return options_.storeFolder;
}

std::optional<VXMRecentFiles::Path> VXMRecentFiles::thumbnailsFolder() const {
  auto folder = storeFolder();
  if (!folder) return std::nullopt;
  Path thumbs = *folder / "Thumbnails";
  (void)platform::create_folders(thumbs);
  return thumbs;
}

// The path is empty without a store folder, so callers check storeFolder() before they read or
// write it.
VXMRecentFiles::Path VXMRecentFiles::storeFile() const {
  return options_.storeFolder ? *options_.storeFolder / "recents.json" : Path();
}

// ---- the stored form ----------------------------------------------------------

std::string VXMRecentFiles::dateText(Date date) {
  // floor rounds towards the past, also before 1970, where a plain cast would round the other way.
  // Fractions are dropped: 12:00:00.9 is stored as 12:00:00.
  const std::time_t t = Clock::to_time_t(std::chrono::floor<std::chrono::seconds>(date));
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

// The reverse of dateText. The shape is checked character by character first, so each stoi below
// sees digits alone and cannot throw; "2024-1-05T10:00:00Z" already fails on its length.
std::optional<VXMRecentFiles::Date> VXMRecentFiles::parseDate(const std::string& text) {
  // Exactly "YYYY-MM-DDTHH:MM:SSZ".
  static constexpr std::string_view kShape = "dddd-dd-ddTdd:dd:ddZ";
  if (text.size() != kShape.size()) return std::nullopt;
  for (std::size_t i = 0; i < kShape.size(); ++i) {
    const bool digit = std::isdigit(static_cast<unsigned char>(text[i])) != 0;
    if (kShape[i] == 'd' ? !digit : text[i] != kShape[i]) return std::nullopt;
  }
  std::tm tm{};
  // struct tm counts years from 1900 and months from 0, so "2024-03" becomes 124 and 2.
  tm.tm_year = std::stoi(text.substr(0, 4)) - 1900;
  tm.tm_mon = std::stoi(text.substr(5, 2)) - 1;
  tm.tm_mday = std::stoi(text.substr(8, 2));
  tm.tm_hour = std::stoi(text.substr(11, 2));
  tm.tm_min = std::stoi(text.substr(14, 2));
  tm.tm_sec = std::stoi(text.substr(17, 2));
  if (tm.tm_mon > 11 || tm.tm_mday < 1 || tm.tm_mday > 31 || tm.tm_hour > 23 || tm.tm_min > 59 || tm.tm_sec > 60)
    return std::nullopt;
  // Years past what a time point holds (after 2262) are no date.
  return platform::time_point_from_seconds(static_cast<int64_t>(timegm(&tm)));
}

// A bookmark is arbitrary bytes and JSON strings must be UTF-8, hence the base64. The picture's
// name and date are written as a pair or not at all, which is how decodeEntries expects them.
std::string VXMRecentFiles::encodeEntries(const std::vector<Entry>& entries) {
  nlohmann::json list = nlohmann::json::array();
  for (const Entry& e : entries) {
    nlohmann::json o = nlohmann::json::object();  // keys come out sorted
    if (e.bookmark) o["bookmark"] = tolvendi::to_base64(*e.bookmark);
    o["date"] = dateText(e.date);
    o["path"] = e.path;
    if (e.thumb && e.thumbDate) {
      o["thumb"] = *e.thumb;
      o["thumbDate"] = dateText(*e.thumbDate);
    }
    list.push_back(std::move(o));
  }
  return list.dump(2) + "\n";
}

// One malformed entry rejects the whole list: a missing path or date, a value of the wrong type,
// bad base64 or an impossible date all give none. Only a picture without its partner, or with a
// name that is not plain, is dropped on its own while its entry stays.
std::optional<std::vector<VXMRecentFiles::Entry>> VXMRecentFiles::decodeEntries(const std::string& text) {
  // The false turns exceptions off; broken text comes back as a discarded value, tested on the
  // next line.
  const nlohmann::json list = nlohmann::json::parse(text, nullptr, false);
  if (list.is_discarded() || !list.is_array()) return std::nullopt;
  std::vector<Entry> out;
  for (const auto& o : list) {
    if (!o.is_object()) return std::nullopt;
    const auto path = o.find("path");
    const auto date = o.find("date");
    if (path == o.end() || !path->is_string() || date == o.end() || !date->is_string()) return std::nullopt;
    Entry e;
    e.path = path->get<std::string>();
    const auto when = parseDate(date->get<std::string>());
    if (!when) return std::nullopt;
    e.date = *when;
    if (const auto b = o.find("bookmark"); b != o.end()) {
      if (!b->is_string()) return std::nullopt;
      auto bytes = tolvendi::from_base64(b->get<std::string>());
      if (!bytes) return std::nullopt;
      e.bookmark = std::move(*bytes);
    }
    const auto thumb = o.find("thumb");
    const auto thumbDate = o.find("thumbDate");
    if (thumb != o.end()) {
      if (!thumb->is_string()) return std::nullopt;
      e.thumb = thumb->get<std::string>();
    }
    if (thumbDate != o.end()) {
      if (!thumbDate->is_string()) return std::nullopt;
      e.thumbDate = parseDate(thumbDate->get<std::string>());
      if (!e.thumbDate) return std::nullopt;
    }
    // The two go together: one without the other names no picture. The
    // picture is a file of the thumbnails folder, which is removed when the
    // entry goes: a name that reaches out of it (a folder, "..", an absolute
    // path) names none.
    const auto plainName = [](const std::string& name) {
      return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
             name.find('\0') == std::string::npos;
    };
    if (!e.thumb || !e.thumbDate || !plainName(*e.thumb)) {
      e.thumb.reset();
      e.thumbDate.reset();
    }
    out.push_back(std::move(e));
  }
  return out;
}

// ---- loading, seeding, writing ------------------------------------------------

std::vector<VXMRecentFiles::Entry> VXMRecentFiles::loadEntries() {
  // Three outcomes follow: no text seeds a new list from the system, text that decodes is used,
  // and text that does not decode gives an empty list. In the last case the file stays on disk as
  // it is until the next save().
  if (!storeFolder()) return {};
  std::error_code ec;
  // The limit is 16 shifted left by 20 bits, which is 16 MiB, so an oversized file is not pulled
  // into memory.
  const std::optional<std::string> text = platform::read_regular_file(storeFile(), std::uint64_t(16) << 20, ec);
  if (!text) return seed();
  if (auto decoded = decodeEntries(*text)) return std::move(*decoded);
  recentsLog("recents.json unreadable — starting a new list", tlog_level::error);
  return {};
}

// Builds the first list from the host's recent documents, taken in the order given with the first
// as the newest. Addresses that are not files and repeated paths are passed over without being
// counted as skipped.
std::vector<VXMRecentFiles::Entry> VXMRecentFiles::seed() {
  std::vector<std::string> urls;
  if (options_.host.recentDocumentURLs) urls = options_.host.recentDocumentURLs();
  const Date now = Clock::now();
  std::set<std::string> seen;
  std::vector<Entry> kept;
  int skipped = 0;
  for (const std::string& url : urls) {
    const auto path = recentsFilePath(url);
    if (!path) continue;
    if (!seen.insert(*path).second) continue;
    std::string error;
    auto bookmark = recentsMakeBookmark(*path, &error);
    // A file without a bookmark is kept by its path if it exists and the app is not sandboxed. In
    // a sandbox the path alone is not accepted.
    if (!bookmark && (sandboxed() || !recentsExists(*path))) {
      recentsLog("seed skipped " + *path + " — no bookmark (" + (error.empty() ? "?" : error) + ")",
                 tlog_level::debug);
      ++skipped;
      continue;
    }
    Entry e;
    e.path = *path;
    e.bookmark = std::move(bookmark);
    // The system list brings no dates, so they are made up one second apart to keep the order: the
    // first entry gets now, the second now minus 1 s, the third now minus 2 s.
    e.date = now - std::chrono::seconds(kept.size());
    kept.push_back(std::move(e));
  }
  if (kept.size() > kMaxEntries) kept.resize(kMaxEntries);
  entries_ = kept;
  // Written even when nothing was brought over, so that the next launch finds a file and does not
  // seed again. The callback runs on the writer's queue if there is one, so it captures counts and
  // not the store.
  writeStore(encodeEntries(kept), [brought = kept.size(), skipped](std::error_code ec) {
    if (ec) {
      recentsLog("store not created — " + ec.message(), tlog_level::error);
    } else {
      recentsLog("store created — " + std::to_string(brought) +
                     " entr(ies) brought over from the system's recent documents, " + std::to_string(skipped) +
                     " skipped (no bookmark)",
                 tlog_level::base);
    }
  });
  return kept;
}

// The list is encoded here, on the calling thread, so the queued write carries a snapshot and
// later changes to entries_ cannot mix into it.
void VXMRecentFiles::save() {
  if (!storeFolder()) return;
  writeStore(encodeEntries(entries_), [](std::error_code ec) {
    if (ec) recentsLog("store not written — " + ec.message(), tlog_level::error);
  });
}

void VXMRecentFiles::writeStore(std::string bytes, std::function<void(std::error_code)> then) {
  // File, bytes and callback are captured by value because the write may run after this call has
  // returned. The serial queue keeps writes in order, so the last list saved is the one left on
  // disk.
  auto write = [file = storeFile(), bytes = std::move(bytes), then = std::move(then)] {
    then(platform::write_file_atomic(file, bytes));
  };
  if (options_.writer)
    options_.writer->async(std::move(write));
  else
    write();
}

// Without a writer there is nothing to wait for: each write has already finished inside
// writeStore.
void VXMRecentFiles::waitForWrites() {
  if (options_.writer) options_.writer->wait_idle();
}

// ---- recording ----------------------------------------------------------------

std::optional<VXMRecentFiles::Prepared> VXMRecentFiles::prepare(const std::string& url, const std::string& reason,
                                                                const std::optional<std::string>& previous,
                                                                bool contentChanged) {
  // Does the part of a recording that needs no store: path, Trash check, bookmark. That is why
  // record() can run it on any thread and pass the result on.
  const auto path = recentsFilePath(url);
  if (!path) {
    recentsLog("not recorded " + url + " (" + reason + ") — not a file URL", tlog_level::debug);
    return std::nullopt;
  }
  const std::string name = recentsLastComponent(*path);
  if (isInTrash(*path)) {
    recentsLog("not recorded «" + name + "» (" + reason + ") — it is in the Trash", tlog_level::debug);
    return std::nullopt;
  }
  Prepared p;
  // Entries are compared as strings, so spellings are unified first: "/a/./b/../c" becomes "/a/c".
  // This works on the text alone and does not follow symbolic links.
  p.path = std::filesystem::path(*path).lexically_normal().string();
  std::string error;
  p.bookmark = recentsMakeBookmark(p.path, &error);
  if (previous) {
    // A previous address that is no file URL is ignored, and the file is recorded as if it had
    // none.
    if (auto prev = recentsFilePath(*previous)) p.previousPath = std::filesystem::path(*prev).lexically_normal().string();
  }
  p.contentChanged = contentChanged;
  if (p.bookmark)
    recentsLog("recorded «" + name + "» (" + reason + ") — " + p.path + " — bookmark ok", tlog_level::base);
  else
    recentsLog("recorded «" + name + "» (" + reason + ") — " + p.path + " — bookmark NOT created (" +
                   (error.empty() ? "?" : error) + "), kept by path",
               tlog_level::base);
  return p;
}

// The bookmark is made on the calling thread, at the time of the event; only the change to the
// list moves to the main thread. On the main thread the list is already updated when this returns.
void VXMRecentFiles::record(const std::string& url, const std::string& reason,
                            const std::optional<std::string>& previous, bool contentChanged) {
  auto prepared = prepare(url, reason, previous, contentChanged);
  if (!prepared) return;
  if (platform::MainQueue::is_main_thread()) {
    shared().apply(*prepared);
    return;
  }
  platform::MainQueue::shared().post([p = std::move(*prepared)] { shared().apply(p); });
}

// Records into this store instead of the shared one and applies at once on the calling thread. The
// list has no lock, so that should be the main thread.
void VXMRecentFiles::recordHere(const std::string& url, const std::string& reason,
                                const std::optional<std::string>& previous, bool contentChanged) {
  if (auto prepared = prepare(url, reason, previous, contentChanged)) apply(*prepared);
}

void VXMRecentFiles::apply(const Prepared& prepared) {
  // The entry must exist first: requestThumbnail gives up on an unknown path, and it takes the
  // file's location from the items that upsertEntry has just refreshed.
  upsertEntry(prepared.path, prepared.bookmark, prepared.previousPath);
  requestThumbnail(prepared.path, prepared.contentChanged);
}

// Moves a file to the front, replacing both its own entry and that of its previous path. Saving
// a.pdf as b.pdf with a.pdf as the previous path leaves one entry, b.pdf, which shows a.pdf's
// picture until its own is made.
void VXMRecentFiles::upsertEntry(const std::string& path, const std::optional<std::string>& bookmark,
                                 const std::optional<std::string>& previousPath) {
  const Entry* old = nullptr;
  for (const Entry& e : entries_)
    if (e.path == path) {
      old = &e;
      break;
    }
  if (!old && previousPath)
    for (const Entry& e : entries_)
      if (e.path == *previousPath) {
        old = &e;
        break;
      }
  Entry fresh;
  fresh.path = path;
  // If no new bookmark could be made, the old one is kept, so the file can still be followed.
  fresh.bookmark = bookmark ? bookmark : (old ? old->bookmark : std::nullopt);
  fresh.date = Clock::now();
  if (old) {
    fresh.thumb = old->thumb;
    fresh.thumbDate = old->thumbDate;
  }
  // The old pointer is invalid from here on, since erasing moves the entries. All that is wanted
  // from it has been copied into fresh by now.
  std::erase_if(entries_, [&](const Entry& e) { return e.path == path || (previousPath && e.path == *previousPath); });
  entries_.insert(entries_.begin(), std::move(fresh));
  trimToLimit();
  save();
  refresh();
}

void VXMRecentFiles::trimToLimit() {
  if (entries_.size() <= kMaxEntries) return;
  // Picture files go before the entries do, as the entries hold the only record of their names.
  for (std::size_t i = kMaxEntries; i < entries_.size(); ++i) removeThumbnailFile(entries_[i]);
  entries_.resize(kMaxEntries);
}

void VXMRecentFiles::removeThumbnailFile(const Entry& entry) {
  if (!entry.thumb) return;
  const auto folder = thumbnailsFolder();
  if (!folder) return;
  std::error_code ec;
  // The error is ignored on purpose: a picture that is already missing is the result wanted.
  std::filesystem::remove(*folder / *entry.thumb, ec);
}

// ---- where files are ----------------------------------------------------------

bool VXMRecentFiles::isInTrash(const Path& path) {
  // Compares whole path components, so a folder called "my.Trash" does not count. On other volumes
  // the Trash is named after a user number: ".Trash-1000" matches, ".Trash-" and ".Trash-old" do
  // not.
  for (const auto& piece : path) {
    const std::string s = piece.string();
    if (s == ".Trash") return true;
    if (s.rfind(".Trash-", 0) == 0 && s.size() > 7 &&
        s.find_first_not_of("0123456789", 7) == std::string::npos)
      return true;
  }
  if (const auto support = platform::app_folders().app_support) {
    // app_support is <data home>/vxm: the Trash is its sibling.
    const std::string trash = (support->parent_path() / "Trash").string() + "/";
    // The trailing slash in the prefix keeps a sibling such as "Trash2" from matching.
    if (path.string().rfind(trash, 0) == 0) return true;
  }
  return false;
}

// Tells a file that was deleted from one whose drive is unplugged. "/media/user/usb/doc.pdf"
// splits into five parts and gives the mount folder "/media/user/usb"; if that folder is missing,
// so is the volume. The size limits require something below the mount folder, and paths elsewhere
// give false.
bool VXMRecentFiles::isOnMissingVolume(const std::string& path) {
  std::vector<std::string> parts;
  for (const auto& piece : Path(path).lexically_normal()) parts.push_back(piece.string());
  // parts[0] is "/".
  std::optional<Path> mount;
  if (parts.size() > 4 && parts[1] == "media") mount = Path("/media") / parts[2] / parts[3];
  else if (parts.size() > 5 && parts[1] == "run" && parts[2] == "media")
    mount = Path("/run/media") / parts[3] / parts[4];
  else if (parts.size() > 3 && parts[1] == "mnt") mount = Path("/mnt") / parts[2];
  return mount && !recentsExists(*mount);
}

// With home "/home/u", "/home/u/Docs" becomes "~/Docs". "/home/u2/Docs" stays whole because the
// character after the prefix is not a slash.
std::string VXMRecentFiles::placeText(const std::string& folder, const std::string& home) {
  if (!home.empty() && folder == home) return "~";
  if (!home.empty() && folder.size() > home.size() && folder.compare(0, home.size(), home) == 0 &&
      folder[home.size()] == '/')
    return "~" + folder.substr(home.size());
  return folder;
}

const std::string& VXMRecentFiles::homeFolderPath() {
  // Worked out once and then kept in home_, so a later change of HOME has no effect. Trailing
  // slashes are stripped below, because placeText expects a slash right after the home prefix.
  if (home_) return *home_;
  if (options_.homeFolder) {
    home_ = *options_.homeFolder;
  } else if (const char* env = std::getenv("HOME"); env && env[0] == '/') {
    // No sandbox here: the home the session runs with is the user's.
    home_ = std::string(env);
  } else if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) {
    home_ = std::string(pw->pw_dir);
  } else {
    home_ = std::string();
  }
  while (home_->size() > 1 && home_->back() == '/') home_->pop_back();
  return *home_;
}

// Finds where an entry's file is now and may update the entry's path and bookmark. The result is
// one of three: gone (forget it), available, or neither, which keeps the entry but shows it as
// unreachable. An entry without a bookmark is not reported as gone, since a missing path alone
// does not tell a move from a deletion.
VXMRecentFiles::Resolution VXMRecentFiles::resolve(Entry& entry) {
  Resolution r;
  if (entry.bookmark) {
    int error = 0;
    if (auto resolved = QuendrixBookmark::resolve(*entry.bookmark, &error)) {
      const Path url = resolved->url;
      accessed_.insert(url.string());  // access needs no starting here
      // A bookmark can lead to a file after it was moved to the Trash. This is tested before
      // anything is refreshed, so the entry does not take on a path inside the Trash.
      if (isInTrash(url)) {
        r.url = url;
        r.gone = true;
        return r;
      }
      if (resolved->stale) {
        if (auto fresh = QuendrixBookmark::make(url)) {
          entry.bookmark = std::move(fresh);
          r.refreshed = true;
        }
      }
      // The file was moved or renamed: the entry follows it, and refreshed makes refresh() save
      // the new path.
      if (url.string() != entry.path) {
        entry.path = url.string();
        r.refreshed = true;
      }
      r.url = url;
      r.available = true;
      return r;
    }
    // "No such file" is final only if the volume is there. With a drive unplugged, or after any
    // other error, the entry falls through and is judged by its stored path.
    if (error == ENOENT && !isOnMissingVolume(entry.path)) {
      r.gone = true;
      return r;
    }
    recentsLog("bookmark of " + entry.path + " not resolved now (" + recentsErrorText(error) + ") — kept",
               tlog_level::debug);
  }
  r.url = Path(entry.path);
  r.available = recentsExists(entry.path);
  return r;
}

// ---- refreshing ---------------------------------------------------------------

void VXMRecentFiles::refresh() {
  std::vector<Entry> fresh;
  std::vector<Item> items;
  bool changed = false;
  const auto thumbs = thumbnailsFolder();
  // Works on a copy, because resolve() may change the entry; entries_ is replaced in one step at
  // the end, if something changed.
  for (Entry entry : entries_) {
    std::optional<Path> thumbURL;
    if (entry.thumb) {
      if (thumbs && recentsExists(*thumbs / *entry.thumb)) {
        thumbURL = *thumbs / *entry.thumb;
      } else {
        // The picture file has vanished. Clearing the name lets requestThumbnail make a new one,
        // as it leaves entries that have a picture alone.
        entry.thumb.reset();
        entry.thumbDate.reset();
        changed = true;
      }
    }
    const Resolution r = resolve(entry);
    if (r.gone) {
      recentsLog("forgotten «" + recentsLastComponent(entry.path) + "» — the file is gone or in the Trash (" +
                     entry.path + ")",
                 tlog_level::base);
      removeThumbnailFile(entry);
      changed = true;
      continue;
    }
    // Two entries can meet at one path once bookmarks have been followed. The first wins, which is
    // the more recent one because recordings are inserted at the front.
    const auto same = std::find_if(fresh.begin(), fresh.end(), [&](const Entry& e) { return e.path == entry.path; });
    if (same != fresh.end()) {
      // If both entries name the same picture file, deleting it would take the survivor's picture
      // too.
      if (entry.thumb && entry.thumb != same->thumb) removeThumbnailFile(entry);
      changed = true;
      continue;
    }
    Item item;
    item.url = r.url ? *r.url : Path(entry.path);
    item.name = item.url.filename().string();
    item.fullPath = item.url.string();
    item.place = placeText(item.url.parent_path().string(), homeFolderPath());
    item.id = entry.path;
    item.date = entry.date;
    item.thumbDate = entry.thumbDate;
    item.thumbURL = thumbURL;
    item.available = r.available;
    items.push_back(std::move(item));
    fresh.push_back(std::move(entry));
    if (r.refreshed) changed = true;
  }
  if (changed || fresh.size() != entries_.size()) {
    entries_ = std::move(fresh);
    save();
  }
  // An unchanged list causes no redraw. items_ is set before the observers run, so they read the
  // new list, and one that calls refresh() again finds nothing different and does not loop.
  if (items != items_) {
    items_ = std::move(items);
    publish();
  }
}

// ---- removing, clearing, opening ------------------------------------------------

void VXMRecentFiles::remove(const std::string& path) {
  const auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.path == path; });
  if (it == entries_.end()) return;
  // The file name comes from the entry, so this has to precede the erase.
  removeThumbnailFile(*it);
  std::erase_if(entries_, [&](const Entry& e) { return e.path == path; });
  save();
  refresh();
}

// Empties this list and the system's, and deletes the pictures. A picture still being made finds
// no entry when it lands and is thrown away.
void VXMRecentFiles::clear() {
  for (const Entry& e : entries_) removeThumbnailFile(e);
  entries_.clear();
  save();
  if (options_.host.clearRecentDocuments) options_.host.clearRecentDocuments();
  refresh();
}

void VXMRecentFiles::open(const Item& item) {
  // Availability is checked against the disk now, as the item may come from a menu drawn some time
  // ago.
  refresh();
  const auto found = std::find_if(items_.begin(), items_.end(), [&](const Item& i) { return i.id == item.id; });
  if (found != items_.end() && found->available) {
    if (!options_.host.openDocument) return;
    const std::string name = found->url.filename().string();
    // The answer may arrive after the store is gone. The log line uses captured values alone, and
    // the flag is tested before options_ is touched.
    auto alive = alive_;
    options_.host.openDocument(found->url, [this, alive, name](const VXMRecentOpenError* error) {
      if (!error || error->cancelled) return;
      recentsLog("open of " + name + " failed — " + error->description + " " + error->suggestion, tlog_level::error);
      if (*alive && options_.host.presentError) options_.host.presentError(*error);
    });
    return;
  }
  recentsLog("«" + item.name + "» cannot be opened — not reachable (" + item.fullPath + ")", tlog_level::warning);
  const std::string message = "“" + item.name + "” can’t be opened.";
  // An item that has left the list is reported as trashed or deleted; one still listed but
  // unavailable may just be on a volume that is away.
  const std::string informative = found == items_.end()
                                      ? "The file is no longer there: it was moved to the Trash or deleted."
                                      : "The file was moved, deleted, or is on a volume that is not available right now.";
  if (options_.host.showAlert) options_.host.showAlert(message, informative);
}

// ---- thumbnails ---------------------------------------------------------------

namespace {

// The item must have a thumbURL. The file name stays the same when a picture is remade, so the
// date is what keeps an old image from being served for the new file.
std::string recentsThumbnailKey(const VXMRecentFiles::Item& item) {
  return item.thumbURL->string() + "@" + recentsReferenceSeconds(item.thumbDate);
}

}  // namespace

// The first 32 of 64 hexadecimal digits, 128 bits, plus ".png". One path always gives the same
// name, so a new picture replaces the old file, and the name has no slash, as decodeEntries
// requires.
std::string VXMRecentFiles::thumbnailFileName(const std::string& path) {
  return cloud::sha256Hex(path).substr(0, 32) + ".png";
}

// Starts a picture for an entry in three stages: start() on the main thread chooses the temporary
// name, a global queue draws and writes it, and the main thread renames it and updates the entry.
// An entry that has a picture is left alone unless its content changed.
void VXMRecentFiles::requestThumbnail(const std::string& path, bool contentChanged) {
  const auto entry = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.path == path; });
  if (entry == entries_.end()) return;
  if (!contentChanged && entry->thumb) return;
  Path file(path);
  for (const Item& i : items_)
    if (i.id == path) {
      file = i.url;
      break;
    }
  // Numbers the requests so that the latest for a path can be recognised when results come back
  // out of order.
  const std::uint64_t serial = ++requestSerial_;
  latestRequest_[path] = serial;
  // Counts requests from here, held ones included, until they end. Each way out below must lower
  // it exactly once, or whoever waits for zero waits forever.
  ++*inFlight_;
  auto alive = alive_;
  auto inFlight = inFlight_;
  PictureMaker pictures = options_.pictures;
  auto start = [this, alive, inFlight, pictures, file, path, serial] {
    if (!*alive) {
      --*inFlight;
      return;
    }
    // Made, encoded and written beside its final name off the main thread,
    // which only renames it into place (in the order of the requests). The
    // picture waiting for its rename carries the temporary name of the
    // atomic writers, so that one a killed process left is cleared by the
    // next write of that picture.
    const std::optional<Path> part =
        thumbnailsFolder()
            ? std::optional<Path>(*thumbnailsFolder() / platform::temp_name_for(thumbnailFileName(path)))
            : std::nullopt;
    // The worker uses captured values and constants and reads no list, since entries_ and items_
    // belong to the main thread.
    platform::GlobalQueue::shared(platform::QualityOfService::userInitiated)
        .async([this, alive, inFlight, pictures, file, path, serial, part] {
          std::string error;
          gfx::ImageRef image = pictures(file, kThumbnailSide, &error);
          if (!image)
            recentsLog("no QuickLook thumbnail for " + file.filename().string() +
                           (error.empty() ? std::string() : " — " + error),
                       tlog_level::debug);
          bool written = false;
          if (part) platform::remove_dead_writers_files_for(part->parent_path() / thumbnailFileName(path));
          if (image && part) {
            if (const auto png = VXMFileThumbnail::encodePNG(image)) {
              if (const std::error_code ec = platform::write_file_atomic(*part, *png); ec)
                recentsLog("thumbnail of " + path + " not written — " + ec.message(), tlog_level::warning);
              else
                written = true;
            }
          }
          platform::MainQueue::shared().post([this, alive, inFlight, image, path, serial, part, written] {
            --*inFlight;
            std::error_code ec;
            // A picture from before a later request (an earlier save) never
            // replaces what that request brings.
            const auto latest = *alive ? latestRequest_.find(path) : latestRequest_.end();
            // With two saves numbered 7 and 8, the result of 7 finds 8 as the latest, deletes its
            // temporary file and leaves the entry to 8.
            if (!*alive || !written || latest == latestRequest_.end() || latest->second != serial) {
              if (written) std::filesystem::remove(*part, ec);
              return;
            }
            latestRequest_.erase(latest);
            const auto entry =
                std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.path == path; });
            const std::string name = thumbnailFileName(path);
            // Temporary and final file share a folder, so the rename replaces the old picture in
            // one step and a reader sees one or the other whole. If the entry was removed
            // meanwhile, or the rename fails, the temporary file is deleted.
            if (entry != entries_.end()) std::filesystem::rename(*part, part->parent_path() / name, ec);
            if (entry == entries_.end() || ec) {
              std::filesystem::remove(*part, ec);
              return;
            }
            thumbnailStored(*entry, name, image, true);
          });
        });
  };
  // Changed content waits half a second and ignores holds. Further saves in that time each start
  // their own request, and the serial number decides which result stays. Other requests wait for
  // the holds, or start on the next turn.
  if (contentChanged) {
    platform::MainQueue::shared().post_after(0.5, [start](bool) { start(); });
  } else if (!pictureHolds_.empty()) {
    heldPictures_.push_back(std::move(start));
  } else {
    platform::MainQueue::shared().post(start);
  }
}

// Delays pictures not caused by a content change, for at most the given seconds. Holds may
// overlap, and the timer makes sure that a forgotten token does not block pictures for good.
int VXMRecentFiles::holdPictures(double seconds) {
  const int token = nextPictureHold_++;
  pictureHolds_.insert(token);
  platform::MainQueue::shared().post_after(seconds, [this, alive = alive_, token](bool) {
    if (*alive) releasePictures(token);
  });
  return token;
}

void VXMRecentFiles::releasePictures(int token) {
  // An unknown or already released token does nothing, so the timer may fire after an early
  // release. The pictures start when the last hold goes.
  if (!pictureHolds_.erase(token) || !pictureHolds_.empty()) return;
  std::vector<std::function<void()>> held = std::move(heldPictures_);
  heldPictures_.clear();
  for (std::function<void()>& start : held) platform::MainQueue::shared().post(std::move(start));
}

// Stores a ready image at once, on the calling thread, directly under its final name. No request
// number is involved.
void VXMRecentFiles::storeThumbnail(const gfx::ImageRef& image, const std::string& path) {
  const auto entry = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.path == path; });
  if (entry == entries_.end()) return;
  const auto folder = thumbnailsFolder();
  if (!folder) return;
  const auto png = VXMFileThumbnail::encodePNG(image);
  if (!png) return;
  const std::string name = thumbnailFileName(entry->path);
  if (const std::error_code ec = platform::write_file_atomic(*folder / name, *png); ec) {
    recentsLog("thumbnail of " + path + " not written — " + ec.message(), tlog_level::warning);
    return;
  }
  thumbnailStored(*entry, name, image);
}

void VXMRecentFiles::thumbnailStored(Entry& entry, const std::string& name, const gfx::ImageRef& image,
                                     bool batched) {
  const auto folder = thumbnailsFolder();
  if (!folder) return;
  // The old name differs when the entry came from another path, as after a rename or "save as".
  // Without this the old file would stay in the folder with no entry naming it.
  if (entry.thumb && *entry.thumb != name) {
    std::error_code ec;
    std::filesystem::remove(*folder / *entry.thumb, ec);
  }
  entry.thumb = name;
  entry.thumbDate = Clock::now();
  // The views that draw next have the new picture without reading it back.
  Item stored;
  stored.thumbURL = *folder / name;
  stored.thumbDate = entry.thumbDate;
  // The cache is emptied as a whole once it has passed the limit, so it can hold one image more
  // than kMaxCachedImages. Images in use elsewhere stay alive through their own references.
  if (imageCache_.size() > kMaxCachedImages) imageCache_.clear();
  imageCache_[recentsThumbnailKey(stored)] = image;
  if (!batched) {
    save();
    // refresh() may replace entries_, which leaves the entry reference dangling; it must not be
    // used after this.
    refresh();
    return;
  }
  // Pictures made in the background often land together (a first launch, a
  // welcome window of new files): one write of the list and one publish on
  // the next turn serve all that landed until then. Waiters on the pictures
  // in flight wait for it too.
  if (publishPending_) return;
  publishPending_ = true;
  ++*inFlight_;
  auto alive = alive_;
  auto inFlight = inFlight_;
  platform::MainQueue::shared().post([this, alive, inFlight] {
    --*inFlight;
    if (!*alive) return;
    // Lowered before saving, so that a picture landing after this turn schedules a write of its
    // own.
    publishPending_ = false;
    save();
    refresh();
  });
}

// Looks in memory only and reads no file, so it suits drawing code. Null means either no picture
// or one not loaded yet.
gfx::ImageRef VXMRecentFiles::cachedThumbnailImage(const Item& item) const {
  if (!item.thumbURL) return nullptr;
  const auto it = imageCache_.find(recentsThumbnailKey(item));
  return it == imageCache_.end() ? nullptr : it->second;
}

// Calls done at once, before returning, if there is no picture or it is cached; otherwise later on
// the main thread. If the store is gone by then, done is not called.
void VXMRecentFiles::loadThumbnailImage(const Item& item, std::function<void(gfx::ImageRef)> done) {
  if (!item.thumbURL) {
    if (done) done(nullptr);
    return;
  }
  if (gfx::ImageRef cached = cachedThumbnailImage(item)) {
    if (done) done(cached);
    return;
  }
  const std::string key = recentsThumbnailKey(item);
  const Path file = *item.thumbURL;
  const std::string path = item.id;
  auto alive = alive_;
  platform::GlobalQueue::shared(platform::QualityOfService::userInitiated)
      .async([this, alive, key, file, path, done = std::move(done)] {
        gfx::ImageRef image = VXMFileThumbnail::decodePNG(file);
        platform::MainQueue::shared().post([this, alive, key, path, image, done] {
          if (!*alive) return;
          // Only the picture the item still has: one stored since is newer.
          const auto now = std::find_if(items_.begin(), items_.end(), [&](const Item& i) { return i.id == path; });
          // Compares the whole key, date included: if the picture was replaced during the read,
          // the old pixels are neither cached nor handed out, and done gets null.
          const bool current = now != items_.end() && now->thumbURL && recentsThumbnailKey(*now) == key;
          if (image && current) {
            if (imageCache_.size() > kMaxCachedImages) imageCache_.clear();
            imageCache_[key] = image;
          }
          if (done) done(image && current ? image : nullptr);
        });
      });
}

// Reads and decodes on the calling thread when the cache has nothing, so it blocks for that time.
// A failed read is not remembered, and the next call tries again.
gfx::ImageRef VXMRecentFiles::thumbnailImage(const Item& item) {
  if (!item.thumbURL) return nullptr;
  const std::string key = recentsThumbnailKey(item);
  if (const auto it = imageCache_.find(key); it != imageCache_.end()) return it->second;
  gfx::ImageRef image = VXMFileThumbnail::decodePNG(*item.thumbURL);
  if (!image) return nullptr;
  if (imageCache_.size() > kMaxCachedImages) imageCache_.clear();
  imageCache_[key] = image;
  return image;
}

// Takes an image made elsewhere for an entry that has none; an existing picture is not replaced.
void VXMRecentFiles::adoptThumbnail(const gfx::ImageRef& image, const std::string& path) {
  const auto entry = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.path == path; });
  if (entry == entries_.end() || entry->thumb || !image) return;
  storeThumbnail(image, path);
}

}  // namespace vsync
