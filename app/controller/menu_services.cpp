#include "app/controller/menu_services.h"

#include <algorithm>
#include <filesystem>

#include "app/controller/doc_manager.h"
#include "platform/core/files.h"
#include "platform/core/main_queue.h"
#include "platform/qt/user_defaults.h"
#include "platform/tolvendi/logger.h"

namespace {
void notYet(const std::string& what) {
  tolvendi::ALog.generic_log(what + ": not available in this build yet — nothing done", tolvendi::tlog_level::info);
}
}  // namespace

namespace vxm_menu_services {

std::function<void()>& showShortcutsWindow() {
  static std::function<void()> hook = [] { notYet("Keyboard Shortcuts window"); };
  return hook;
}

std::function<void(VXMDocManager&, const std::string&)>& placeGraphicOnCurrentPage() {
  static std::function<void(VXMDocManager&, const std::string&)> hook = [](VXMDocManager& doc,
                                                                            const std::string& path) {
    doc.pdfPlaceFile(path);
  };
  return hook;
}

std::function<void(VXMDocManager&, const std::string&, gfx::Point)>& placeSignatureFile() {
  static std::function<void(VXMDocManager&, const std::string&, gfx::Point)> hook =
      [](VXMDocManager&, const std::string&, gfx::Point) { notYet("placing a signature on a PDF page"); };
  return hook;
}

std::function<bool(VXMDocManager&, const std::string&, int64_t, std::optional<gfx::Rect>, gfx::Rect)>&
placeSignatureInSpot() {
  static std::function<bool(VXMDocManager&, const std::string&, int64_t, std::optional<gfx::Rect>, gfx::Rect)> hook =
      [](VXMDocManager&, const std::string&, int64_t, std::optional<gfx::Rect>, gfx::Rect) {
        notYet("placing a signature in a signing spot");
        return false;
      };
  return hook;
}

}  // namespace vxm_menu_services

// ---- signatures --------------------------------------------------------------------------------

VXMSignatureStore& VXMSignatureStore::shared() {
  static VXMSignatureStore store;
  return store;
}

void VXMSignatureStore::setItems(std::vector<VXMSignatureItem> items) {
  items_ = std::move(items);
  // Watchers hear the list on the main run loop, never inside the change.
  std::erase_if(watchers_, [](const auto& w) { return w.expired(); });
  for (const auto& weak : watchers_) {
    platform::MainQueue::shared().post([weak, list = items_] {
      if (auto watcher = weak.lock()) (*watcher)(list);
    });
  }
}

std::optional<VXMSignatureItem> VXMSignatureStore::item(const std::string& fileURL) const {
  if (!folder) return std::nullopt;
  namespace fs = std::filesystem;
  const fs::path wanted = fs::path(fileURL).lexically_normal();
  for (const VXMSignatureItem& it : items_)
    if ((fs::path(*folder) / it.fileName).lexically_normal() == wanted) return it;
  return std::nullopt;
}

std::string VXMSignatureItem::identity() const {
  return id.empty() ? std::filesystem::path(fileName).stem().string() : id;
}

void VXMSignatureStore::markLastUsed(const VXMSignatureItem& item) {
  (item.initials ? last_initials_ : last_signature_) = item;
}

std::optional<std::string> VXMSignatureStore::renderedImageData(const VXMSignatureItem& item) const {
  if (!folder) return std::nullopt;
  std::error_code ec;
  std::optional<std::string> bytes =
      platform::read_regular_file(std::filesystem::path(*folder) / item.fileName, uint64_t(256) << 20, ec);
  if (!bytes || bytes->empty()) return std::nullopt;
  return bytes;
}

void VXMSignatureStore::setLastFittedWidth(double width, const std::string& id) {
  if (!(width > 1)) return;
  const double clamped = std::clamp(width, 24.0, 600.0);
  for (VXMSignatureItem& it : items_)
    if (it.identity() == id) {
      if (it.lastFittedWidth && *it.lastFittedWidth == clamped) return;
      it.lastFittedWidth = clamped;
      return;
    }
}

std::optional<VXMSignatureItem> VXMSignatureStore::lastUsed(bool initials) const {
  return initials ? last_initials_ : last_signature_;
}

std::shared_ptr<void> VXMSignatureStore::watch(std::function<void(const std::vector<VXMSignatureItem>&)> onItems) {
  auto watcher = std::make_shared<std::function<void(const std::vector<VXMSignatureItem>&)>>(std::move(onItems));
  watchers_.push_back(watcher);
  return watcher;
}

VXMSignSpotRequest& VXMSignSpotRequest::shared() {
  static VXMSignSpotRequest request;
  return request;
}

VXMSignWalk& VXMSignWalk::shared() {
  static VXMSignWalk walk;
  return walk;
}

void VXMSignWalk::start(const std::shared_ptr<VXMDocManager>&) {
  heard.push_back("start");
  notYet("the guided walk through signing spots");
}

void VXMSignWalk::choiceResolved(bool placed) { heard.push_back(placed ? "resolved 1" : "resolved 0"); }

void VXMSignWalk::choiceCancelled() { heard.push_back("cancelled"); }
