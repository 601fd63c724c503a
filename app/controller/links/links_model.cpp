/*
 * Holds the palette's list of images and keeps it in step with the document and the disk. The
 * engine is asked for its list, applyList turns the entries into items, and the refresh methods
 * compare the linked files with the disk; observers are told when something changed. When the
 * application becomes active, modified files are read again and sent to the engine one by one.
 * Work that finishes later checks the shared alive_ flag before it touches the model, because the
 * model may be gone by then.
 */
#include "app/controller/links/links_model.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <set>

#include "app/controller/links/link_payload.h"
#include "app/controller/links/link_stores.h"
#include "app/controller/links_original.h"
#include "engines/core/editor_engine.h"
#include "platform/core/main_queue.h"
#include "platform/qt/user_defaults.h"
#include "platform/tolvendi/logger.h"
#include "scene/core/base64.h"

namespace {

// The live models, for the application's activation.
std::set<VXMLinksVM*>& links_model_live() {
  // A function-local static is built on first use, so a model created during static initialisation
  // still finds a valid set.
  static std::set<VXMLinksVM*> live;
  return live;
}

std::string links_model_lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return text;
}


// A key that is absent or of another type gives the fallback, so a malformed entry from the engine
// cannot throw here.
std::string links_model_string(const nlohmann::json& entry, const char* key, const std::string& fallback) {
  auto it = entry.find(key);
  return it != entry.end() && it->is_string() ? it->get<std::string>() : fallback;
}

bool links_model_bool(const nlohmann::json& entry, const char* key) {
  auto it = entry.find(key);
  return it != entry.end() && it->is_boolean() && it->get<bool>();
}

int64_t links_model_int(const nlohmann::json& entry, const char* key) {
  auto it = entry.find(key);
  if (it == entry.end()) return 0;
  if (it->is_number_integer()) return it->get<int64_t>();
  if (it->is_number_float()) {
    const double v = it->get<double>();
    // Outside the 64-bit range (or not finite) reads as 0.
    if (!(v > -9.2e18 && v < 9.2e18)) return 0;
    return int64_t(v);
  }
  return 0;
}


void links_model_drop(VXMResult<void>) {}

}  // namespace

bool vxmLinkIsWeb(const std::string& link) {
  const std::string lower = links_model_lower(link.substr(0, 8));
  return lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0;
}

std::string vxmLinkExtension(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  if (!ext.empty()) ext.erase(0, 1);
  return links_model_lower(ext);
}

std::string VXMLinkItem::statusLine() const {
  if (missing) return "Missing";
  return std::string(linked ? "Linked" : "Embedded") + " \u00B7 " + std::to_string(w) + "\u00D7" + std::to_string(h);
}

VXMLinkPanels& vxmLinkPanels() {
  static VXMLinkPanels panels;
  return panels;
}

VXMLinksVM::VXMLinksVM() { links_model_live().insert(this); }

// Leaves the live set first, then marks the shared flag false. Blocks still queued hold that flag
// and not the model, so they see it and stop. The delayed refresh is cancelled too.
VXMLinksVM::~VXMLinksVM() {
  links_model_live().erase(this);
  *alive_ = false;
  if (doc_changed_task_) doc_changed_task_->cancel();
}

void VXMLinksVM::setDefaults(platform::UserDefaults* defaults) { defaults_ = defaults; }

platform::UserDefaults& VXMLinksVM::defaults() const {
  // Without injected defaults the application's standard ones are used, so setDefaults must come
  // before the first lookup if the two are not to be mixed.
  return defaults_ ? *defaults_ : platform::UserDefaults::standard();
}

int64_t VXMLinksVM::missingCount() const {
  return std::count_if(links_.begin(), links_.end(), [](const VXMLinkItem& i) { return i.missing; });
}

int64_t VXMLinksVM::unreadableCount() const {
  return std::count_if(links_.begin(), links_.end(), [](const VXMLinkItem& i) { return i.unreadable; });
}

// The pointer leads into links_ and is valid until the next applyList that replaces the list; copy
// the item to keep it longer.
const VXMLinkItem* VXMLinksVM::item(const std::string& id) const {
  for (const VXMLinkItem& i : links_)
    if (i.id == id) return &i;
  return nullptr;
}

int VXMLinksVM::observe(std::function<void()> onChange) { return observers_.add(std::move(onChange)); }

void VXMLinksVM::unobserve(int token) { observers_.remove(token); }

void VXMLinksVM::publish() { observers_.notify(); }

// ---- the list -----------------------------------------------------------------------

void VXMLinksVM::requestList(const std::shared_ptr<VXMEditorEngine>& engine) {
  // Counts the request and drops the engine's direct result; the items themselves are set by
  // applyList.
  if (!engine) return;
  ++list_requests_;
  engine->js_list_images_a(links_model_drop);
}

// Gathers a burst of changes into one request by restarting a 0.2 s wait each time: changes at 0,
// 0.1 and 0.15 s lead to one list at about 0.35 s.
void VXMLinksVM::scheduleRefresh() {
  if (doc_changed_task_) doc_changed_task_->cancel();
  std::weak_ptr<bool> alive = alive_;
  doc_changed_task_ = platform::MainQueue::shared().post_after(0.2, [this, alive](bool cancelled) {
    // Tested before anything else, because a cancelled run may come from the destructor and must
    // not use `this`.
    if (cancelled) return;
    std::shared_ptr<bool> held = alive.lock();
    if (!held || !*held) return;
    doc_changed_task_.reset();
    if (std::shared_ptr<VXMEditorEngine> engine = js()) requestList(engine);
  });
}

// Gives the path that snapshots and reads are keyed by. With the document in "/a/doc",
// "../img/x.png" is joined to "/a/doc/../img/x.png" and becomes "/a/img/x.png"; absolute and "~"
// links ignore the folder.
std::string VXMLinksVM::resolvedPath(const std::string& link) const {
  if (link.empty()) return {};
  std::string path = link;
  if (path.rfind("file://", 0) == 0) path = path.substr(7);
  if (path[0] != '/' && path[0] != '~' && !document_folder_.empty()) path = document_folder_ + "/" + path;
  return vxmStandardizePath(path);
}

// A web link counts as present without any request, so it is not shown as missing. A file counts
// if it is at its resolved place or where a bookmark for the link points.
bool VXMLinksVM::fileExists(const std::string& link) const {
  if (link.empty()) return false;
  if (vxmLinkIsWeb(link)) return true;
  std::error_code ec;
  if (std::filesystem::exists(resolvedPath(link), ec)) return true;
  std::optional<std::string> granted = resolveLinkBookmark(defaults(), link);
  return granted && std::filesystem::exists(vxmStandardizePath(*granted), ec);
}

// Builds the new list aside and swaps it in only if it differs, so an unchanged document does not
// notify the observers. An entry that is no object still takes a place, as a nameless "image",
// which keeps the positions in step with the engine's list.
void VXMLinksVM::applyList(const nlohmann::json& entries) {
  std::vector<VXMLinkItem> next;
  if (entries.is_array())
    for (const nlohmann::json& e : entries) {
      if (!e.is_object()) {
        VXMLinkItem fallback;
        fallback.name = "image";
        next.push_back(std::move(fallback));
        continue;
      }
      VXMLinkItem i;
      i.id = links_model_string(e, "id", "");
      i.name = links_model_string(e, "name", "image");
      i.linked = links_model_bool(e, "linked");
      i.link = links_model_string(e, "link", "");
      i.href = links_model_string(e, "href", "");
      // Without an `orig` the shown image is itself the full copy.
      i.orig = links_model_string(e, "orig", i.href);
      i.w = links_model_int(e, "w");
      i.h = links_model_int(e, "h");
      i.preview = links_model_bool(e, "preview");
      next.push_back(std::move(i));
    }
  std::map<std::string, bool> modified;
  for (const VXMLinkItem& i : links_) modified.emplace(i.id, i.modified);  // the first occurrence wins
  for (VXMLinkItem& i : next) {
    // The engine knows nothing of `modified`, so the mark is carried over by id; otherwise each
    // list would clear it until the next disk check.
    auto it = modified.find(i.id);
    i.modified = it != modified.end() && it->second;
    i.missing = i.linked && !fileExists(i.link);
    // Unreadable means present but closed to this user, so it is not set together with `missing`.
    i.unreadable = i.linked && !i.missing && !vxmLinkIsWeb(i.link) &&
                   ::access(linkReadPath(defaults(), resolvedPath(i.link)).c_str(), R_OK) != 0;
  }
  // A strong copy of the flag: an observer called by publish() may destroy this model, and the
  // flag must outlive it to be read on the way out.
  const std::shared_ptr<bool> alive = alive_;
  if (next != links_) {
    links_ = std::move(next);
    publish();
    if (!*alive) return;
  }
  refreshModified();
}

bool VXMLinksVM::refreshMissing() {
  bool changed = false;
  for (VXMLinkItem& i : links_) {
    const bool missing = i.linked && !fileExists(i.link);
    const bool unreadable = i.linked && !missing && !vxmLinkIsWeb(i.link) &&
                            ::access(linkReadPath(defaults(), resolvedPath(i.link)).c_str(), R_OK) != 0;
    if (missing != i.missing || unreadable != i.unreadable) {
      i.missing = missing;
      i.unreadable = unreadable;
      changed = true;
    }
  }
  if (changed) publish();
  return changed;
}

// Compares each linked file with its stored snapshot. A file without one is taken as current and
// becomes the baseline, so a newly seen link does not start out modified. A file that cannot be
// examined keeps the mark it had.
void VXMLinksVM::refreshModified() {
  bool changed = false;
  for (VXMLinkItem& i : links_) {
    if (!i.linked || i.link.empty() || i.missing || vxmLinkIsWeb(i.link)) {
      if (i.modified) i.modified = false, changed = true;
      continue;
    }
    const std::string path = resolvedPath(i.link);
    const std::optional<VXMFileSnapshot> now = currentFileSnapshot(defaults(), path);
    if (!now) continue;
    const std::optional<VXMFileSnapshot> stored = readLinkSnapshot(defaults(), path);
    if (!stored) {
      writeLinkSnapshot(defaults(), path, *now);
      if (i.modified) i.modified = false, changed = true;
      continue;
    }
    // Half a second of tolerance absorbs rounding of times: with equal sizes, 100.0 against 100.4
    // is unchanged and 100.6 is modified.
    const bool modified = now->size != stored->size || std::abs(now->modified - stored->modified) > 0.5;
    if (modified != i.modified) i.modified = modified, changed = true;
  }
  if (changed) publish();
}

std::optional<std::string> VXMLinksVM::readFile(const std::string& path) const {
  const std::string read = linkReadPath(defaults(), path);
  std::error_code ec;
  // Folders, pipes and devices are refused before opening; reading a pipe could block the main
  // thread.
  if (!std::filesystem::is_regular_file(read, ec)) return std::nullopt;
  std::ifstream in(read, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

// Sends the new pixels of files marked modified to the engine in a chain. With two records, step 0
// updates the first, its answer starts step 1, that answer starts step 2, and step 2 finds no
// record left and requests the list. A failed update does not stop the chain.
void VXMLinksVM::autoUpdateChanged() {
  std::shared_ptr<VXMEditorEngine> engine = js();
  // One pass at a time: coming back to the application during a pass does not start a second one.
  if (auto_updating_ || !engine) return;
  struct Record {
    std::string id;
    VXMLinkPayload payload;
    std::string link, name;
  };
  std::vector<Record> records;
  for (const VXMLinkItem& i : links_) {
    if (!i.modified || !i.linked || i.link.empty() || i.missing || vxmLinkIsWeb(i.link)) continue;
    const std::string path = resolvedPath(i.link);
    // Taken before the bytes are read: if the file changes in between, the stored snapshot is the
    // older one and the next check marks the file modified again.
    const std::optional<VXMFileSnapshot> snapshot = currentFileSnapshot(defaults(), path);
    const std::optional<std::string> bytes = readFile(path);
    if (!bytes) continue;
    std::optional<VXMLinkPayload> payload = makeLinkPayload(*bytes, vxmLinkExtension(path), "high");
    if (!payload) continue;
    // Reached only with a usable payload, so a file caught half written keeps its mark and is
    // tried again later.
    if (snapshot) writeLinkSnapshot(defaults(), path, *snapshot);
    records.push_back({i.id, std::move(*payload), i.link, i.name});
  }
  if (records.empty()) return;
  std::set<std::string> ids;
  for (const Record& r : records) ids.insert(r.id);
  for (VXMLinkItem& i : links_)
    if (ids.count(i.id)) i.modified = false;
  // Set before publish(), so an observer that calls back in here finds the pass already running.
  auto_updating_ = true;
  publish();
  // One update after another, then one list request; the pass ends when that answered.
  auto remaining = std::make_shared<std::vector<Record>>(std::move(records));
  std::weak_ptr<bool> alive = alive_;
  std::weak_ptr<VXMEditorEngine> weakEngine = engine;
  // The function holds a pointer to itself so that it survives between answers; it has to be
  // cleared at the end of the pass, or it would keep itself and the records alive.
  auto step = std::make_shared<std::function<void(size_t)>>();
  *step = [this, alive, weakEngine, remaining, step](size_t at) {
    std::shared_ptr<bool> held = alive.lock();
    std::shared_ptr<VXMEditorEngine> e = weakEngine.lock();
    if (!held || !*held) return;
    if (!e) {
      auto_updating_ = false;
      *step = nullptr;
      return;
    }
    if (at < remaining->size()) {
      const Record& r = (*remaining)[at];
      e->js_update_image_a(r.id, r.payload.href, r.link, r.name, false, false, r.payload.orig, r.payload.preview,
                           [step, at](VXMResult<void>) {
                             // The function may have been cleared by now, and calling an empty
                             // std::function throws.
                             if (*step) (*step)(at + 1);
                           });
      return;
    }
    ++list_requests_;
    e->js_list_images_a([this, alive, step](VXMResult<void>) {
      std::shared_ptr<bool> held = alive.lock();
      if (held && *held) auto_updating_ = false;
      *step = nullptr;
    });
  };
  // The first step is posted, so the caller returns before any engine call is made.
  platform::MainQueue::shared().post([step] {
    if (*step) (*step)(0);
  });
}

void VXMLinksVM::applicationBecameActive() {
  // The order matters: refreshModified skips missing files, and the automatic update takes just
  // those marked modified.
  refreshMissing();
  refreshModified();
  autoUpdateChanged();
}

void VXMLinksVM::notifyApplicationActive() {
  for (VXMLinksVM* vm : links_model_live()) {
    std::weak_ptr<bool> alive = vm->alive_;
    // Posted rather than called here, because a refresh can notify observers that create or
    // destroy models, which would change the set during the loop.
    platform::MainQueue::shared().post([vm, alive] {
      std::shared_ptr<bool> held = alive.lock();
      if (held && *held) vm->applicationBecameActive();
    });
  }
}

void VXMLinksVM::selectImage(const std::string& id, const std::shared_ptr<VXMEditorEngine>& engine) {
  if (engine) engine->js_select_image_a(id, links_model_drop);
}

// Has the engine embed the image, then asks for the list again so that the item's changed state
// reaches the palette. The engine and the model are checked again when the answer arrives.
void VXMLinksVM::embedImage(const std::string& id, const std::shared_ptr<VXMEditorEngine>& engine) {
  if (!engine) return;
  std::weak_ptr<VXMEditorEngine> weak = engine;
  std::weak_ptr<bool> alive = alive_;
  engine->js_embed_image_a(id, [this, weak, alive](VXMResult<void>) {
    std::shared_ptr<bool> held = alive.lock();
    if (!held || !*held) return;
    if (std::shared_ptr<VXMEditorEngine> e = weak.lock()) requestList(e);
  });
}
