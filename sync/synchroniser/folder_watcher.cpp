/*
 * Turns the inotify events of a folder tree into one delayed callback per burst of changes. The
 * constructor opens the descriptors and places the first watches on the caller's thread, then
 * hands the State to a thread running run(), which alone touches the watch map from then on. run()
 * sleeps in poll until an event, a stop signal or the next deadline, and reports a burst once it
 * is due. The State is shared by object and thread, so the descriptors close when the last of the
 * two lets go.
 */
#include "sync/synchroniser/folder_watcher.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <map>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

namespace vsync {

namespace {

// IN_ONLYDIR and IN_DONT_FOLLOW make the add fail when the path became a file or a symbolic link
// after watchTree's lstat.
constexpr std::uint32_t kFolderWatcherMask = IN_CLOSE_WRITE | IN_MODIFY | IN_CREATE | IN_DELETE | IN_MOVED_FROM |
                                             IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR |
                                             IN_DONT_FOLLOW | IN_EXCL_UNLINK;

bool folderWatcherHidden(const char* name) { return name && name[0] == '.'; }

}  // namespace

struct QuendrixFolderWatcher::State {
  std::filesystem::path root;
  std::function<void()> onChange;
  Timing timing;
  int fd = -1;
  int wake = -1;  // an eventfd the watcher's end writes to stop the thread
  std::map<int, std::filesystem::path> folders;  // watch descriptor -> folder (the thread's)
  // A copy of folders.size(), so that watchedFolders() can answer on another thread without
  // touching the map.
  std::atomic<std::size_t> watchedCount{0};

  ~State() {
    if (fd >= 0) ::close(fd);
    if (wake >= 0) ::close(wake);
  }
  // Adding a folder that is already watched gives back the same descriptor, so the entry is
  // overwritten with the current path and not doubled. A failed add leaves the map as it was.
  void watchFolder(const std::filesystem::path& folder) {
    const int wd = ::inotify_add_watch(fd, folder.c_str(), kFolderWatcherMask);
    if (wd < 0) return;
    folders[wd] = folder;
    watchedCount = folders.size();
  }
  void watchTree(const std::filesystem::path& folder) {
    struct stat st{};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
    // Watched before it is listed: a subfolder made in between shows up in the listing, as an
    // event, or as both, and a second find only overwrites its entry.
    watchFolder(folder);
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (folderWatcherHidden(name.c_str())) continue;
      std::error_code sec;
      if (it->is_symlink(sec) || !it->is_directory(sec)) continue;
      watchTree(it->path());
    }
  }
  void run();
};

QuendrixFolderWatcher::QuendrixFolderWatcher(std::filesystem::path root, std::function<void()> onChange)
    : QuendrixFolderWatcher(std::move(root), std::move(onChange), Timing{}) {}

QuendrixFolderWatcher::QuendrixFolderWatcher(std::filesystem::path root, std::function<void()> onChange,
                                             Timing timing)
    : state_(std::make_shared<State>()) {
  state_->root = std::move(root);
  state_->onChange = std::move(onChange);
  state_->timing = timing;
  // Non-blocking, because run() reads until nothing is left; a blocking read would hang there and
  // miss the stop signal.
  state_->fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (state_->fd < 0) return;
  state_->wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (state_->wake < 0) {
    ::close(state_->fd);
    state_->fd = -1;
    return;
  }
  // The tree is watched before the constructor returns: a change made right
  // after it is never missed.
  state_->watchTree(state_->root);
  thread_ = std::thread([s = state_] { s->run(); });
}

QuendrixFolderWatcher::~QuendrixFolderWatcher() {
  if (state_->wake >= 0) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(state_->wake, &one, sizeof one);
  }
  if (!thread_.joinable()) return;
  // Let go from its own callback: the thread holds the state and ends by
  // itself once the callback returns.
  if (thread_.get_id() == std::this_thread::get_id()) thread_.detach();
  else thread_.join();
}

bool QuendrixFolderWatcher::watching() const { return state_->fd >= 0; }
std::size_t QuendrixFolderWatcher::watchedFolders() const { return state_->watchedCount.load(); }

void QuendrixFolderWatcher::State::run() {
  using Clock = std::chrono::steady_clock;
  // The first and the last change of a burst not yet reported.
  std::optional<std::pair<Clock::time_point, Clock::time_point>> burst;
  // Set only while no folder is watched: when to look for the root next.
  std::optional<Clock::time_point> lookForRoot;
  if (folders.empty()) lookForRoot = Clock::now() + std::chrono::seconds(1);
  alignas(inotify_event) char buffer[64 * 1024];
  for (;;) {
    int timeout = -1;
    const auto now = Clock::now();
    if (burst) {
      // With quiet 500 and longest 3000, a burst begun at 0 ms and last fed at 2800 ms is due at
      // min(3300, 3000) = 3000 ms. Waits are rounded up, so poll does not wake just short of the
      // deadline and spin.
      const auto due = std::min(burst->second + timing.quiet, burst->first + timing.longest);
      timeout = due <= now ? 0 : int(std::chrono::ceil<std::chrono::milliseconds>(due - now).count());
    }
    if (lookForRoot) {
      const int rootTimeout =
          *lookForRoot <= now ? 0 : int(std::chrono::ceil<std::chrono::milliseconds>(*lookForRoot - now).count());
      timeout = timeout < 0 ? rootTimeout : std::min(timeout, rootTimeout);
    }
    pollfd fds[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
    const int n = ::poll(fds, 2, timeout);
    if (n < 0 && errno != EINTR) return;
    // A stop comes before any event, and a burst not yet reported is dropped.
    if (fds[1].revents) return;
    if (n > 0 && (fds[0].revents & POLLIN)) {
      bool changed = false;
      for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0) break;
        for (ssize_t at = 0; at < got;) {
          const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
          // Records vary in length with the name, so the step to the next one is taken before any
          // continue.
          at += ssize_t(sizeof(inotify_event) + e->len);
          if (e->mask & IN_Q_OVERFLOW) {
            changed = true;
            continue;
          }
          const auto folder = folders.find(e->wd);
          // The kernel has dropped this watch, as it does after a folder is deleted. When the last
          // one goes, the search for the root begins again.
          if (e->mask & IN_IGNORED) {
            if (folder != folders.end()) folders.erase(folder);
            watchedCount = folders.size();
            if (folders.empty()) lookForRoot = Clock::now() + std::chrono::seconds(1);
            continue;
          }
          if (e->mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
            changed = true;
            continue;
          }
          if (e->len > 0 && folderWatcherHidden(e->name)) continue;
          changed = true;
          // A folder made or moved in may already hold subfolders whose own events were never
          // seen, so its whole tree is walked.
          if ((e->mask & IN_ISDIR) && (e->mask & (IN_CREATE | IN_MOVED_TO)) && folder != folders.end())
            watchTree(folder->second / e->name);
        }
      }
      if (changed) {
        const auto at = Clock::now();
        if (burst) burst->second = at;
        else burst.emplace(at, at);
      }
    }
    const auto at = Clock::now();
    if (lookForRoot && at >= *lookForRoot) {
      lookForRoot.reset();
      watchTree(root);
      if (folders.empty()) {
        lookForRoot = at + std::chrono::seconds(1);
      } else {
        // The folder came (back): what it holds is news.
        if (burst) burst->second = at;
        else burst.emplace(at, at);
      }
    }
    if (burst && (at >= burst->second + timing.quiet || at >= burst->first + timing.longest)) {
      // Cleared before the call: changes made while onChange runs wait in the inotify queue and
      // begin a burst of their own.
      burst.reset();
      if (onChange) onChange();
    }
  }
}

}  // namespace vsync
