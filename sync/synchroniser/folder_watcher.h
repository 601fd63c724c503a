// The synced folder watched through inotify: files written, created, moved in
// or out and deleted anywhere below it (hidden names aside) are noticed, and
// once the folder has been quiet for a moment (or changing for a while) the
// owner hears of it once. Subfolders made later are watched as they appear;
// symbolic links are never followed; an overflowed event queue counts as a
// change.
//
// Threads: a thread of its own reads the events and calls onChange; the
// destructor stops it and waits for it.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

namespace vsync {

class QuendrixFolderWatcher {
 public:
  struct Timing {
    // How long the folder must be quiet before onChange is called, and how
    // long a stream of changes may go on before it is called anyway.
    std::chrono::milliseconds quiet{500};
    std::chrono::milliseconds longest{3000};
  };

  // Starts watching root (made when missing is not this class's business: a
  // missing root is watched once it appears, looked for every second).
  QuendrixFolderWatcher(std::filesystem::path root, std::function<void()> onChange);
  QuendrixFolderWatcher(std::filesystem::path root, std::function<void()> onChange, Timing timing);
  ~QuendrixFolderWatcher();
  QuendrixFolderWatcher(const QuendrixFolderWatcher&) = delete;
  QuendrixFolderWatcher& operator=(const QuendrixFolderWatcher&) = delete;

  // False when inotify could not be set up (the owner then relies on its
  // other scans).
  bool watching() const;
  // How many folders are watched now (tests).
  std::size_t watchedFolders() const;

 private:
  // What the thread works on; it holds it too, so that a watcher let go from
  // its own callback (its owner's last reference gone there) ends cleanly.
  struct State;
  std::shared_ptr<State> state_;
  std::thread thread_;
};

}  // namespace vsync
