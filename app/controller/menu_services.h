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

// The signature library as the controller reaches it: whether a file is the
// picture of a library item, the bytes to place for one (its ink applied),
// marking it last used, the newest item's file, the item count, and a watch
// of later changes. The signatures area fills it at launch; until then the
// library is empty.
struct SignatureLibrary {
  std::function<bool(const std::string& path)> isLibraryFile = [](const std::string&) { return false; };
  std::function<std::optional<std::string>(const std::string& path)> renderedBytes = [](const std::string&) {
    return std::optional<std::string>();
  };
  std::function<void(const std::string& path)> markLastUsed = [](const std::string&) {};
  std::function<std::optional<std::string>()> newestFile = [] { return std::optional<std::string>(); };
  std::function<size_t()> count = [] { return size_t(0); };
  // The watch ends when the token is released.
  std::function<std::shared_ptr<void>(std::function<void()> onChange)> watch = [](std::function<void()>) {
    return std::shared_ptr<void>();
  };
};
SignatureLibrary& signatureLibrary();

// The guided walk through a document's signing spots: started by the menu
// command, told how the spot request it opened was answered, and asked how
// many stops a document has (the menu item's validation).
struct SignWalk {
  std::function<void(const std::shared_ptr<VXMDocManager>& doc)> start;
  std::function<void(bool placed)> choiceMade = [](bool) {};
  std::function<void()> choiceCancelled = [] {};
  std::function<size_t(VXMDocManager& doc)> stopCount;
};
SignWalk& signWalk();

}  // namespace vxm_menu_services

// The signing spot that waits for a picture (shared by all documents): its
// page (-1 when none), whether it asks for initials, and the controller
// whose spot it is. Watchers hear every change that is not a no-op.
struct VXMSignSpotRequest {
  static VXMSignSpotRequest& shared();
  int64_t pageIndex = -1;
  bool wantsInitials = false;
  std::weak_ptr<VXMDocManager> doc;
  void set(const std::weak_ptr<VXMDocManager>& owner, int64_t page, bool initials);
  // Back to idle; an idle request tells nobody.
  void clear();
  bool waiting() const { return pageIndex >= 0 && !doc.expired(); }
  std::shared_ptr<void> watch(std::function<void()> onChange);

 private:
  void changed();
  std::vector<std::weak_ptr<std::function<void()>>> watchers_;
};
