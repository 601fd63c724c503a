// The least of the services the controller's menu commands call whose own
// areas come later: the keyboard-shortcuts window, the signature library with its spot request and
// guided walk, and the PDF placing commands. Each is one application-wide
// object; where the real service does not exist yet its hook logs what was
// asked and answers no (tests install recorders). Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gfx/geometry.h"

class VXMDocManager;
namespace platform {
class UserDefaults;
}

namespace vxm_menu_services {

// Shows the keyboard-shortcuts list.
std::function<void()>& showShortcutsWindow();
// PDF placing: a graphic file on the current page (VXMDocManager::pdfPlaceFile);
// a signature image at a point of the canvas view; a signature into a spot
// (answers whether placed).
std::function<void(VXMDocManager& doc, const std::string& path)>& placeGraphicOnCurrentPage();
std::function<void(VXMDocManager& doc, const std::string& path, gfx::Point viewPoint)>& placeSignatureFile();
std::function<bool(VXMDocManager& doc, const std::string& path, int64_t page, std::optional<gfx::Rect> dateRect,
                   gfx::Rect pageRect)>&
placeSignatureInSpot();

}  // namespace vxm_menu_services

// One signature of the library: its image file in the library folder, the
// name shown, and the widths it is placed at (points): its default, and the
// width it last took in a signing spot, which a placement at a point prefers.
struct VXMSignatureItem {
  std::string fileName;
  double addedAt = 0;  // seconds since the epoch
  bool initials = false;
  std::string id;      // the item's identity (its file's stem when not given)
  std::string name;
  double defaultWidth = 160;
  std::optional<double> lastFittedWidth;
  // The identity: `id`, else the stem of the file's name.
  std::string identity() const;
};

// The signature library: its items and folder, and watchers of the item list
// (a change calls every watcher in a later main-queue turn).
class VXMSignatureStore {
 public:
  static VXMSignatureStore& shared();
  const std::vector<VXMSignatureItem>& items() const { return items_; }
  void setItems(std::vector<VXMSignatureItem> items);
  // The library folder; none when it cannot be had.
  std::optional<std::string> folder;
  // The item whose stored file is the path, or none.
  std::optional<VXMSignatureItem> item(const std::string& fileURL) const;
  // Remembered as the last used of its kind.
  void markLastUsed(const VXMSignatureItem& item);
  // The bytes to place for an item: its stored file (PNG, JPEG or PDF); none
  // when it cannot be read.
  std::optional<std::string> renderedImageData(const VXMSignatureItem& item) const;
  // The width the item last took in a signing spot, by its identity: widths
  // of 1 or less are ignored, others held to 24…600.
  void setLastFittedWidth(double width, const std::string& id);
  std::optional<VXMSignatureItem> lastUsed(bool initials) const;
  // Watches later item lists; the watch ends when the token is released.
  std::shared_ptr<void> watch(std::function<void(const std::vector<VXMSignatureItem>&)> onItems);

 private:
  std::vector<VXMSignatureItem> items_;
  std::optional<VXMSignatureItem> last_signature_, last_initials_;
  std::vector<std::weak_ptr<std::function<void(const std::vector<VXMSignatureItem>&)>>> watchers_;
};

// The spot the Signatures palette is asked to fill (shared by all documents).
struct VXMSignSpotRequest {
  static VXMSignSpotRequest& shared();
  int64_t pageIndex = -1;
  bool wantsInitials = false;
  std::weak_ptr<VXMDocManager> doc;
  void clear() {
    pageIndex = -1;
    wantsInitials = false;
    doc.reset();
  }
};

// The guided walk through a document's signing spots; until the signatures
// area brings it, it records what it hears.
struct VXMSignWalk {
  static VXMSignWalk& shared();
  std::vector<std::string> heard;  // "start", "resolved 1", "resolved 0", "cancelled"
  void start(const std::shared_ptr<VXMDocManager>& doc);
  void choiceResolved(bool placed);
  void choiceCancelled();
};
