// A recent-files store over a fresh folder, with a host that records what the
// store asked of the application, and pictures made to order.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/recents/recent_files.h"
#include "gfx/image.h"
#include "platform/core/main_queue.h"
#include "platform/core/serial_queue.h"
#include "tests/platform/platform_test_util.h"

namespace recentstest {

struct HostLog {
  std::vector<std::string> platformList;
  int clears = 0;
  std::vector<std::filesystem::path> opened;
  std::optional<vsync::VXMRecentOpenError> openAnswer;  // none: the open succeeds
  std::vector<std::string> presented;
  std::vector<std::pair<std::string, std::string>> alerts;
};

inline vsync::VXMRecentFilesHost hostFor(const std::shared_ptr<HostLog>& log) {
  vsync::VXMRecentFilesHost h;
  h.recentDocumentURLs = [log] { return log->platformList; };
  h.clearRecentDocuments = [log] {
    ++log->clears;
    log->platformList.clear();
  };
  h.openDocument = [log](const std::filesystem::path& p, std::function<void(const vsync::VXMRecentOpenError*)> done) {
    log->opened.push_back(p);
    done(log->openAnswer ? &*log->openAnswer : nullptr);
  };
  h.presentError = [log](const vsync::VXMRecentOpenError& e) { log->presented.push_back(e.description); };
  h.showAlert = [log](const std::string& m, const std::string& i) { log->alerts.emplace_back(m, i); };
  return h;
}

// A plain picture of w × h pixels.
inline gfx::ImageRef picture(int w, int h, std::uint32_t argb = 0xFF336699) {
  return gfx::Image::MakeRaster(w, h, std::vector<std::uint32_t>(std::size_t(w) * h, argb));
}

// Turns the main queue, moving its clock, until pred holds or 20 s passed.
template <class Pred>
bool pump(Pred pred, double advanceEach = 0.1) {
  auto& q = platform::MainQueue::shared();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < until) {
    q.advance(advanceEach);
    q.drain();
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return pred();
}

// A store in folder/store, home folder/home, files made under the home.
struct Fixture {
  test::TempFolder root;
  std::shared_ptr<HostLog> log = std::make_shared<HostLog>();
  std::filesystem::path home = root.path() / "home";
  std::filesystem::path storeFolder = root.path() / "store";
  vsync::VXMRecentFiles::PictureMaker pictures = [](const std::filesystem::path&, int, std::string*) {
    return picture(40, 30);
  };

  // The queue the store writes its list on (none: at once).
  std::shared_ptr<platform::SerialQueue> writer;

  Fixture() { std::filesystem::create_directories(home); }

  std::unique_ptr<vsync::VXMRecentFiles> make() {
    vsync::VXMRecentFiles::Options o;
    o.storeFolder = storeFolder;
    o.host = hostFor(log);
    o.pictures = [this](const std::filesystem::path& p, int side, std::string* e) { return pictures(p, side, e); };
    o.homeFolder = home.string();
    o.writer = writer;
    return std::make_unique<vsync::VXMRecentFiles>(std::move(o));
  }

  std::filesystem::path file(const std::string& rel, const std::string& bytes = "x") {
    const auto p = home / rel;
    std::filesystem::create_directories(p.parent_path());
    test::spit(p, bytes);
    return p;
  }

  std::filesystem::path json() const { return storeFolder / "recents.json"; }
  std::filesystem::path thumbs() const { return storeFolder / "Thumbnails"; }
};

// Paths of the items, in order.
inline std::vector<std::string> ids(const vsync::VXMRecentFiles& store) {
  std::vector<std::string> out;
  for (const auto& i : store.items()) out.push_back(i.id);
  return out;
}

// Waits until the store's picture requests have all come back.
inline bool settle(vsync::VXMRecentFiles& store) {
  return pump([&] { return store.picturesInFlight() == 0; });
}

}  // namespace recentstest
