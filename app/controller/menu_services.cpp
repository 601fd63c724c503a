/*
 * Keeps the process-wide hooks as function-local statics returned by reference, so assigning to
 * the result replaces the behaviour for every later caller. Default hooks log that nothing was
 * done, do nothing, or call the document controller. The spot request is one shared state whose
 * set and clear both end in changed(), which runs the watchers still alive.
 */
#include "app/controller/menu_services.h"

#include <algorithm>
#include <filesystem>

#include "app/controller/doc_manager.h"
#include "models/pdf/pdf_controller_calls.h"
#include "platform/qt/user_defaults.h"
#include "platform/tolvendi/logger.h"

namespace {
void notYet(const std::string& what) {
  tolvendi::ALog.generic_log(what + ": not available in this build yet — nothing done", tolvendi::tlog_level::base);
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

SignatureLibrary& signatureLibrary() {
  static SignatureLibrary library;
  return library;
}

SignWalk& signWalk() {
  // The lambdas must stay in the struct's field order. In the last one a negative spot count
  // becomes 0 before the cast, since -1 as size_t would be a huge number.
  static SignWalk walk{
      [](const std::shared_ptr<VXMDocManager>&) { notYet("the guided walk through signing spots"); },
      [](bool) {},
      [] {},
      [](VXMDocManager& doc) { return doc.pdf_model ? size_t(std::max<int64_t>(doc.pdf_model->signingSpotCount(), 0)) : 0; },
  };
  return walk;
}

}  // namespace vxm_menu_services

VXMSignSpotRequest& VXMSignSpotRequest::shared() {
  static VXMSignSpotRequest request;
  return request;
}

// Watchers are told even when the values are the same as before. The document is held weakly, so
// its closing ends waiting() without any call to them.
void VXMSignSpotRequest::set(const std::weak_ptr<VXMDocManager>& owner, int64_t page, bool initials) {
  doc = owner;
  pageIndex = page;
  wantsInitials = initials;
  changed();
}

void VXMSignSpotRequest::clear() {
  // Both conditions are needed: a request whose document has died still has its page index, so it
  // is reset and announced.
  if (doc.expired() && pageIndex < 0) return;
  doc.reset();
  pageIndex = -1;
  wantsInitials = false;
  changed();
}

// The returned token is the callback's only owner, so a caller that discards it is never called.
std::shared_ptr<void> VXMSignSpotRequest::watch(std::function<void()> onChange) {
  auto w = std::make_shared<std::function<void()>>(std::move(onChange));
  watchers_.push_back(w);
  return w;
}

void VXMSignSpotRequest::changed() {
  std::erase_if(watchers_, [](const auto& w) { return w.expired(); });
  // Callbacks may call watch() or set() and so alter watchers_, hence the copy. A watcher released
  // earlier in the same pass is skipped because its lock fails.
  const auto watchers = watchers_;
  for (const auto& weak : watchers)
    if (auto w = weak.lock()) (*w)();
}
