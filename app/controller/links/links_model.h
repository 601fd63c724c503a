// The Links palette's model, one per document (the controller's
// svg_links_vm): the drawing's placed images as the engine lists them, each
// with its link state (missing, unreadable, changed on disk), the debounced
// list request after an edit, the changed files brought back in when the
// application becomes active, and the file commands (update all, relink,
// edit original, extract, extract all) that change the document only through
// the engine's image operations. Panels, alerts and the desktop's opener are
// the VXMLinkPanels seam the palette installs. Plain C++, main thread; timers
// are main-queue posts, so tests run it on the queue's test clock.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/stores/observer_list.h"

class VXMEditorEngine;

namespace platform {
class DelayedPost;
class UserDefaults;
}

// Whether a link is a web address ("http://" or "https://", any case).
bool vxmLinkIsWeb(const std::string& link);
// A path's extension in lower case, without its dot ("" for none).
std::string vxmLinkExtension(const std::string& path);

struct VXMLinkItem {
  std::string id;
  std::string name;
  bool linked = false;
  std::string link;
  std::string href;
  std::string orig;
  int64_t w = 0;
  int64_t h = 0;
  bool preview = false;
  bool modified = false;
  bool missing = false;
  bool unreadable = false;
  bool operator==(const VXMLinkItem&) const = default;
  // "Missing", or "Linked · 640×480" / "Embedded · 640×480".
  std::string statusLine() const;
};

// What the file commands ask of the desktop. `window` is the palette's
// window (a QWidget*, or null), handed through unchanged.
struct VXMLinkPanels {
  // An image file to relink to; none when cancelled.
  std::function<std::optional<std::string>(void* window, const std::string& message)> chooseImage;
  // Where to save; none when cancelled.
  std::function<std::optional<std::string>(void* window, const std::string& message, const std::string& suggestedName,
                                           const std::string& extension)>
      chooseSaveFile;
  // A folder; none when cancelled.
  std::function<std::optional<std::string>(void* window, const std::string& message, const std::string& prompt)>
      chooseFolder;
  std::function<void(void* window, const std::string& title, const std::string& message)> alert;
};
VXMLinkPanels& vxmLinkPanels();

class VXMLinksVM {
 public:
  VXMLinksVM();
  ~VXMLinksVM();
  VXMLinksVM(const VXMLinksVM&) = delete;
  VXMLinksVM& operator=(const VXMLinksVM&) = delete;

  // The stores' user defaults (the application's until set; tests give their own).
  void setDefaults(platform::UserDefaults* defaults);
  platform::UserDefaults& defaults() const;
  // The saved document's folder: relative links resolve against it.
  void setDocumentFolder(std::string folder) { document_folder_ = std::move(folder); }
  const std::string& documentFolder() const { return document_folder_; }

  const std::vector<VXMLinkItem>& links() const { return links_; }
  std::shared_ptr<VXMEditorEngine> js() const { return js_.lock(); }
  void setJs(const std::shared_ptr<VXMEditorEngine>& engine) { js_ = engine; }
  bool auto_updating() const { return auto_updating_; }
  int64_t missingCount() const;
  int64_t unreadableCount() const;
  const VXMLinkItem* item(const std::string& id) const;

  // Asks the engine for its list (which comes back through applyList).
  void requestList(const std::shared_ptr<VXMEditorEngine>& engine);
  // One list request 0.2 s after the last of a burst of calls.
  void scheduleRefresh();
  // The engine's entries replace the list (unchanged entries publish nothing).
  void applyList(const nlohmann::json& entries);
  // How many list requests went to an engine.
  int64_t listRequests() const { return list_requests_; }

  // A linked file is present: a web link always; a file (or folder) at the
  // standardised path, relative paths against the document's folder.
  bool fileExists(const std::string& link) const;
  // The path a relative link names (against the document's folder), standardised.
  std::string resolvedPath(const std::string& link) const;
  bool refreshMissing();
  void refreshModified();
  void autoUpdateChanged();
  // What returning to the application does: missing, changed, automatic update.
  void applicationBecameActive();
  // Every live model's activation pass, each in its own main-queue task.
  static void notifyApplicationActive();

  void selectImage(const std::string& id, const std::shared_ptr<VXMEditorEngine>& engine);
  void embedImage(const std::string& id, const std::shared_ptr<VXMEditorEngine>& engine);

  // ---- file commands ----
  void updateAllLinks();
  void relink(const VXMLinkItem& item, void* window);
  void relinkTo(const std::string& id, const std::string& path, const std::string& name);
  // Opens the file in its default application; a missing file alerts.
  void editOriginal(const std::string& link, void* window);
  void extractImage(const VXMLinkItem& item, void* window);
  void extractAllEmbedded(void* window);
  // Whether Extract… applies: embedded, or a present link in a temporary folder.
  bool canExtract(const VXMLinkItem& item) const;
  // The best copy of the pixels with its file extension.
  std::optional<std::pair<std::string, std::string>> pixelBytes(const VXMLinkItem& item) const;
  static std::string extensionForDataURI(const std::string& uri);
  // The item's name (else its id) as a plain file name in the chosen folder:
  // the last path component, no leading dots or control characters, its
  // extension replaced; "image" when nothing is left.
  static std::string suggestedFileName(const VXMLinkItem& item, const std::string& extension);
  // The folder's file of that name, else "name 2.ext", "name 3.ext", ...
  static std::string uniqueDestination(const std::string& folder, const std::string& fileName);

  // Observers of every published change; the token removes one.
  int observe(std::function<void()> onChange);
  void unobserve(int token);

 private:
  void publish();
  void updateThenList(const std::string& id, const std::string& href, const std::string& link,
                      const std::string& name, const std::optional<std::string>& orig, bool preview,
                      std::function<void()> then = {});
  void extractThenList(const VXMLinkItem& item, const std::string& path);
  void alert(void* window, const std::string& title, const std::string& message) const;
  std::optional<std::string> readFile(const std::string& path) const;

  std::vector<VXMLinkItem> links_;
  std::weak_ptr<VXMEditorEngine> js_;
  bool auto_updating_ = false;
  std::shared_ptr<platform::DelayedPost> doc_changed_task_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  platform::UserDefaults* defaults_ = nullptr;
  std::string document_folder_;
  int64_t list_requests_ = 0;
  VXMObserverList observers_;
};
