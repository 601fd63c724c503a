// The application's own list of recent documents: at most 20 entries, newest
// first, each with a bookmark of its file and an optional page-1 picture.
// One shared store on the main thread; `record` may be called from any thread
// and reaches the list through the main queue.
//
// On disk, in <application data>/VXMData/RecentFiles/: recents.json (a JSON
// array, newest first, keys sorted: "bookmark" Base64, "date" and "thumbDate"
// as "2026-12-31T08:40:00Z", "path", "thumb") and Thumbnails/<32 hex>.png.
//
// The store never sees Qt: what it needs of the application (the landed list
// of recent documents, opening a file, an alert, the error sheet) comes in
// through VXMRecentFilesHost; the pictures are made by VXMFileThumbnail on a
// global queue (or by a picture maker a test supplies).
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <system_error>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "gfx/image.h"

namespace platform {
class SerialQueue;
}

namespace vsync {

struct VXMRecentOpenError {
  bool cancelled = false;  // the user cancelled: nothing is said
  std::string description;
  std::string suggestion;
};

struct VXMRecentFilesHost {
  // The landed list of recent documents, newest first (paths or file URLs).
  std::function<std::vector<std::string>()> recentDocumentURLs;
  std::function<void()> clearRecentDocuments;
  // Opens the file in a window; calls done with no error on success.
  std::function<void(const std::filesystem::path&, std::function<void(const VXMRecentOpenError*)> done)> openDocument;
  std::function<void(const VXMRecentOpenError&)> presentError;
  // A modal warning with one default button.
  std::function<void(const std::string& message, const std::string& informative)> showAlert;
};

class VXMRecentFiles {
 public:
  using Clock = std::chrono::system_clock;
  using Date = Clock::time_point;
  using Path = std::filesystem::path;

  struct Entry {
    std::string path;
    std::optional<std::string> bookmark;
    Date date{};
    std::optional<std::string> thumb;
    std::optional<Date> thumbDate;
    bool operator==(const Entry&) const = default;
  };

  struct Item {
    std::string id;
    Path url;
    std::string name;
    std::string place;
    std::string fullPath;
    Date date{};
    std::optional<Path> thumbURL;
    std::optional<Date> thumbDate;
    bool available = false;
    bool operator==(const Item&) const = default;
  };

  struct Resolution {
    std::optional<Path> url;
    bool available = false;
    bool gone = false;
    bool refreshed = false;
  };

  // Makes the picture of a file (at most maxSide pixels a side), or none with
  // a reason. Called on a global queue.
  using PictureMaker = std::function<gfx::ImageRef(const Path& file, int maxSide, std::string* error)>;

  struct Options {
    // The store folder; none: no list is kept on disk.
    std::optional<Path> storeFolder;
    VXMRecentFilesHost host;
    PictureMaker pictures;  // VXMFileThumbnail::make when empty
    // The home folder for "~" in places; the user's own when empty.
    std::optional<std::string> homeFolder;
    // The build counts as sandboxed (seeding keeps only bookmarked files).
    std::optional<bool> sandboxed;
    // The queue recents.json is written on, each write whole and in the order
    // asked (the shared store's, so that no write waits on the main thread);
    // none: at once, on the caller's thread.
    std::shared_ptr<platform::SerialQueue> writer;
  };

  static constexpr std::size_t kMaxEntries = 20;
  static constexpr int kThumbnailSide = 256;  // 128 points at scale 2
  static constexpr std::size_t kMaxCachedImages = 64;

  // The store of the application: made on first use (the store folder under
  // the application data folder, the host set by setSharedHost beforehand).
  static VXMRecentFiles& shared();
  // What the shared store asks of the application (also once it exists).
  static void setSharedHost(VXMRecentFilesHost host);

  explicit VXMRecentFiles(Options options);
  ~VXMRecentFiles();
  VXMRecentFiles(const VXMRecentFiles&) = delete;
  VXMRecentFiles& operator=(const VXMRecentFiles&) = delete;

  // From any thread: records the file (a path or a file URL) in the shared
  // store. reason is for the log; previous is the file's former location.
  static void record(const std::string& url, const std::string& reason,
                     const std::optional<std::string>& previous = std::nullopt, bool contentChanged = false);
  // The same into this store (tests; the shared store's record ends here).
  void recordHere(const std::string& url, const std::string& reason,
                  const std::optional<std::string>& previous = std::nullopt, bool contentChanged = false);

  const std::vector<Item>& items() const { return items_; }
  const std::vector<Entry>& entries() const { return entries_; }
  // Called after items changed (the views redraw); main thread.
  int observeItems(std::function<void()> observer);
  void removeObserver(int token);

  void refresh();
  void open(const Item& item);
  void remove(const std::string& path);
  void clear();

  // Thumbnails.
  gfx::ImageRef thumbnailImage(const Item& item);
  // The item's picture only if it is already decoded in memory (never reads
  // the disk), for views that must draw at once.
  gfx::ImageRef cachedThumbnailImage(const Item& item) const;
  // Decodes the item's stored picture on a global queue and calls done on the
  // main thread with it, once it is in the memory cache; done gets nothing
  // when the picture cannot be read or the item's picture changed meanwhile
  // (a newer one was stored), so a stale picture never reaches a view.
  void loadThumbnailImage(const Item& item, std::function<void(gfx::ImageRef)> done);
  void adoptThumbnail(const gfx::ImageRef& image, const std::string& path);
  void requestThumbnail(const std::string& path, bool contentChanged);
  // While a hold is taken, the pictures asked for wait (an opening document
  // lets its first frame go first): until its release, or seconds at most.
  // The token is for releasePictures; main thread.
  int holdPictures(double seconds);
  void releasePictures(int token);
  void storeThumbnail(const gfx::ImageRef& image, const std::string& path);
  static std::string thumbnailFileName(const std::string& path);
  std::size_t cachedImageCount() const { return imageCache_.size(); }
  // Picture requests made and not yet finished (benchmarks and tests wait on it).
  int picturesInFlight() const { return *inFlight_; }

  std::optional<Path> storeFolder() const;
  std::optional<Path> thumbnailsFolder() const;
  Path storeFile() const;
  // Blocks until every write of recents.json asked for so far is done (the
  // shared store's run before the process exits); main thread.
  void waitForWrites();

  // Rules of the places files live in (public for tests).
  static bool isInTrash(const Path& path);
  static bool isOnMissingVolume(const std::string& path);
  static std::string placeText(const std::string& folder, const std::string& home);
  static std::string dateText(Date date);
  static std::optional<Date> parseDate(const std::string& text);

  // The list as written to recents.json, and read back (none: unreadable).
  static std::string encodeEntries(const std::vector<Entry>& entries);
  static std::optional<std::vector<Entry>> decodeEntries(const std::string& text);

 private:
  struct Prepared {
    std::string path;
    std::optional<std::string> bookmark;
    std::optional<std::string> previousPath;
    bool contentChanged = false;
  };
  static std::optional<Prepared> prepare(const std::string& url, const std::string& reason,
                                         const std::optional<std::string>& previous, bool contentChanged);
  void apply(const Prepared& prepared);
  // The entry's picture is now the file name in the thumbnails folder; the
  // list is written and published at once, or (batched) on the next turn.
  void thumbnailStored(Entry& entry, const std::string& name, const gfx::ImageRef& image, bool batched = false);

  std::vector<Entry> loadEntries();
  std::vector<Entry> seed();
  void save();
  // Writes bytes as recents.json on the writer queue (or at once); then gets
  // the outcome where the write ran.
  void writeStore(std::string bytes, std::function<void(std::error_code)> then);
  void upsertEntry(const std::string& path, const std::optional<std::string>& bookmark,
                   const std::optional<std::string>& previousPath);
  void trimToLimit();
  void removeThumbnailFile(const Entry& entry);
  Resolution resolve(Entry& entry);
  const std::string& homeFolderPath();
  void publish();
  bool sandboxed() const;

  Options options_;
  std::vector<Item> items_;
  std::vector<Entry> entries_;
  std::set<std::string> accessed_;
  std::map<std::string, gfx::ImageRef> imageCache_;
  // Per path, the number of the latest picture request started: an older
  // request that finishes later stores nothing.
  std::map<std::string, std::uint64_t> latestRequest_;
  std::uint64_t requestSerial_ = 0;
  bool publishPending_ = false;  // a batched write and publish is on the main queue
  std::optional<std::string> home_;
  std::map<int, std::function<void()>> observers_;
  int nextObserver_ = 1;
  std::set<int> pictureHolds_;
  int nextPictureHold_ = 1;
  std::vector<std::function<void()>> heldPictures_;  // in the order asked
  // Shared with the picture tasks, which may outlive a test's store.
  std::shared_ptr<bool> alive_;
  std::shared_ptr<int> inFlight_;
};

}  // namespace vsync
