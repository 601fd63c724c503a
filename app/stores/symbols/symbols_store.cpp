/*
 * Holds the symbols palette's state and turns its commands into calls of the active document's
 * engine. A command takes the engine at once, queues the call for a later main-queue turn, and the
 * engine's answer leads to a reload. The reloaded list passes through applyList(), which replaces
 * the symbols, drops pictures and a selection that no longer belong to one, and tells the
 * observers. Queued work and answers hold a weak reference to alive_, so those that arrive after
 * the store's end do nothing. The library part needs no engine, and its chosen section is kept in
 * user defaults.
 */
#include "app/stores/symbols/symbols_store.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <utility>

#include "app/stores/symbols/shape_path.h"
#include "engines/core/editor_engine.h"
#include "models/vector/skia_model.h"
#include "platform/core/main_queue.h"
#include "platform/qt/user_defaults.h"
#include "platform/tolvendi/logger.h"

namespace {

void symbols_store_warn(const std::string& text) { tolvendi::ALog.log_warn("VXMSymbols: " + text); }

// An exception pointer can be read only by throwing it again. A null pointer or an exception not
// derived from std::exception gives the fallback text.
std::string symbols_store_error_text(const std::exception_ptr& e) {
  try {
    if (e) std::rethrow_exception(e);
  } catch (const std::exception& x) {
    return x.what();
  } catch (...) {
  }
  return "unknown error";
}

}  // namespace

VXMSymbolsStore::VXMSymbolsStore(platform::UserDefaults& defaults, const std::string& libraryFolder,
                                 VXMSymbolsHost host)
    : defaults_(defaults), host_(std::move(host)) {
  // The stored section must be read before the library loads, because loadLibrary() checks it
  // against the sections found.
  if (std::optional<std::string> stored = defaults_.string(kSectionKey)) section_id_ = *stored;
  loadLibrary(libraryFolder);
}

VXMSymbolsStore& VXMSymbolsStore::shared() {
  // Made with new and not deleted, so the store is not torn down with the static objects at exit.
  static VXMSymbolsStore* store = [] {
    const std::string resources = vxm_resource_folder();
    const std::string folder =
        resources.empty() ? std::string() : (std::filesystem::path(resources) / "plimbard" / "shapelib").string();
    return new VXMSymbolsStore(platform::UserDefaults::standard(), folder);
  }();
  return *store;
}

// Runs f in a later turn of the main queue, not inside the caller. The store may be gone by then;
// f, which usually uses this, is then skipped.
template <typename F>
void VXMSymbolsStore::later(F&& f) {
  std::weak_ptr<bool> alive = alive_;
  platform::MainQueue::shared().post([alive, f = std::forward<F>(f)]() mutable {
    if (!alive.expired()) f();
  });
}

void VXMSymbolsStore::loadLibrary(const std::string& folder) {
  // Without a folder nothing is loaded, and the stored section stays as it is.
  if (folder.empty()) return;
  sections_ = vxmLoadShapeLibrary(folder);
  // The stored choice may name a section that did not load, which would leave the palette empty;
  // it falls back to all sections, and the fallback is stored too.
  if (section_id_ != "__all__" &&
      std::none_of(sections_.begin(), sections_.end(), [&](const VXMLibrarySection& s) { return s.id == section_id_; })) {
    section_id_ = "__all__";
    defaults_.set_string(kSectionKey, section_id_);
  }
  changed();
}

void VXMSymbolsStore::setSelectedId(std::optional<std::string> id) {
  // An unchanged value is not announced, so an observer that sets the same id again does not start
  // an endless round of notifications.
  if (selected_id_ == id) return;
  selected_id_ = std::move(id);
  changed();
}

// Gives a copy. None is also the answer while the selected id is not in the list yet, as right
// after duplicateSymbol().
std::optional<VXMSymbolDef> VXMSymbolsStore::selectedSymbol() const {
  if (!selected_id_) return std::nullopt;
  for (const VXMSymbolDef& s : symbols_)
    if (s.id == *selected_id_) return s;
  return std::nullopt;
}

void VXMSymbolsStore::setCanBreakLink(bool value) {
  if (value == can_break_link_) return;
  can_break_link_ = value;
  changed();
}

void VXMSymbolsStore::setTab(VXMSymbolsTab tab) {
  if (tab == tab_) return;
  tab_ = tab;
  changed();
}

// Stores and announces even an unchanged id, unlike the setters around it. The id is not checked
// here: one that matches no section makes visibleSections() empty.
void VXMSymbolsStore::setSectionId(const std::string& id) {
  section_id_ = id;
  defaults_.set_string(kSectionKey, id);
  changed();
}

void VXMSymbolsStore::setFilter(const std::string& text) {
  if (text == filter_) return;
  filter_ = text;
  changed();
}

std::vector<VXMLibrarySection> VXMSymbolsStore::visibleSections() const {
  return vxmVisibleSections(sections_, section_id_, filter_);
}

// Counts the loaded shapes whatever section and filter are chosen.
size_t VXMSymbolsStore::libraryCount() const {
  size_t n = 0;
  for (const VXMLibrarySection& s : sections_) n += s.items.size();
  return n;
}

VXMThumbRef VXMSymbolsStore::libraryThumbnail(const VXMLibrarySymbol& item) {
  if (auto it = lib_thumb_cache_.find(item.id); it != lib_thumb_cache_.end()) return it->second;
  // The markup has no size of its own: it is drawn over the path's measured
  // box (a little room for curves' bulges), so any coordinates fill the cell.
  const std::optional<VXMShapePath::Rect> box = VXMShapePath::unionOf(VXMShapePath::subpaths(item.d));
  // A straight line has one side of zero and can still be drawn; a single point has no extent to
  // scale by.
  if (!box || !(box->width > 0 || box->height > 0)) return nullptr;
  const double side = std::max(box->width, box->height);
  const double pad = side * 0.08;
  const std::string markup = vxmLibraryShapeMarkup(item);
  std::string sized = markup;
  const std::string root = R"(<svg xmlns="http://www.w3.org/2000/svg")";
  char view[160];
  // The view box is a square centred on the measured box: for a box of 100 x 50 at 0,0 the side is
  // 100 and the pad 8, which gives "-8 -33 116 116".
  std::snprintf(view, sizeof view, R"( viewBox="%g %g %g %g" width="%d" height="%d")",
                box->x + (box->width - side) / 2 - pad, box->y + (box->height - side) / 2 - pad, side + 2 * pad,
                side + 2 * pad, kThumbnailSide, kThumbnailSide);
  sized.insert(root.size(), view);
  VXMThumbRef image = vxmRenderSVGThumbnail(sized, kThumbnailSide);
  // A blank picture counts as none and is not cached, so the next request tries again.
  if (!image || !image->anyInk()) return nullptr;
  lib_thumb_cache_[item.id] = image;
  return image;
}

VXMThumbRef VXMSymbolsStore::documentThumbnail(const VXMSymbolDef& symbol) {
  if (auto it = thumb_cache_.find(symbol.id); it != thumb_cache_.end()) return it->second;
  // Nothing is cached for a symbol without a preview, so a later list that brings one can still
  // give it a picture.
  if (symbol.previewSvg.empty()) return nullptr;
  VXMThumbRef image = vxmRenderSVGThumbnail(symbol.previewSvg, kThumbnailSide);
  if (!image) return nullptr;
  thumb_cache_[symbol.id] = image;
  return image;
}

void VXMSymbolsStore::applyList(std::vector<VXMSymbolDef> list) {
  // The cache is pruned against the new list before that list is moved from below.
  std::erase_if(thumb_cache_, [&](const auto& entry) {
    return std::none_of(list.begin(), list.end(), [&](const VXMSymbolDef& s) { return s.id == entry.first; });
  });
  symbols_ = std::move(list);
  // The selection is dropped when its symbol has gone, for instance after an undo or a change of
  // document.
  if (selected_id_ &&
      std::none_of(symbols_.begin(), symbols_.end(), [&](const VXMSymbolDef& s) { return s.id == *selected_id_; }))
    selected_id_.reset();
  changed();
}

void VXMSymbolsStore::reload() {
  std::shared_ptr<VXMEditorEngine> e = engine();
  // Without an engine the list is emptied at once, so the symbols of a document no longer active
  // do not stay on show.
  if (!e) {
    symbols_.clear();
    thumb_cache_.clear();
    selected_id_.reset();
    changed();
    return;
  }
  ++reloads_;
  // The lambda's copy of e keeps the engine alive until the call has started, even if its document
  // closes first.
  later([this, e] {
    e->js_list_symbols_a([this, alive = std::weak_ptr<bool>(alive_)](VXMResult<std::vector<VXMSymbolDef>> r) {
      // later() guards only the start of the call; the answer can come after the store's end and
      // needs its own test.
      if (alive.expired()) return;
      // A failed request counts as an empty list, which also clears the selection and the cached
      // pictures.
      applyList(r.ok() ? std::move(r).value() : std::vector<VXMSymbolDef>());
    });
  });
}

void VXMSymbolsStore::newSymbolFromSelection() {
  std::shared_ptr<VXMEditorEngine> e = engine();
  if (!e) return;
  later([this, e] {
    // The result is not looked at: the reload shows what the document holds, whether or not a
    // symbol was made.
    e->js_create_symbol_from_selection_a([this, alive = std::weak_ptr<bool>(alive_)](VXMResult<void>) {
      if (!alive.expired()) reload();
    });
  });
  // The panel opens in this turn, before the queued creation runs; the reload in the answer then
  // brings in the new symbol.
  showPanel();
}

void VXMSymbolsStore::placeSymbol(const std::string& id) {
  std::shared_ptr<VXMEditorEngine> e = engine();
  // A missing engine is logged here, while the other editing commands return silently.
  if (!e) return symbols_store_warn("place " + id + " \u2014 no active document engine");
  later([this, e, id] {
    e->js_place_symbol_a(id, [this, id, alive = std::weak_ptr<bool>(alive_)](VXMResult<void> r) {
      if (alive.expired()) return;
      if (!r.ok()) symbols_store_warn("place " + id + " failed \u2014 " + symbols_store_error_text(r.error()));
      // Reloads after a failure too, so the palette shows the document's real state.
      reload();
    });
  });
}

void VXMSymbolsStore::placeLibraryShape(const VXMLibrarySymbol& item) {
  std::shared_ptr<VXMEditorEngine> e = engine();
  if (!e) return;
  // The item is captured by value, because the caller's reference may not last until the queued
  // call.
  later([this, e, item] {
    e->js_place_library_symbol_a(item.d, item.name, item.id, 150,
                                 [this, alive = std::weak_ptr<bool>(alive_)](VXMResult<void>) {
                                   if (!alive.expired()) reload();
                                 });
  });
}

// Finds a free name for a copy: "Star" gives "Star copy", and if that is taken "Star copy 2". A
// name that already ends as a copy is counted on, so "Star copy 2" gives "Star copy 3" and not
// "Star copy 2 copy".
std::string VXMSymbolsStore::copyName(const std::string& name, const std::vector<VXMSymbolDef>& taken) {
  // Where " <digits>" ends the name, else npos.
  const auto numberAt = [](const std::string& text) {
    // The digits must follow a blank and some text: "Star2" and "42" have no number in this sense.
    size_t i = text.size();
    while (i > 0 && text[i - 1] >= '0' && text[i - 1] <= '9') --i;
    return i == text.size() || i == 0 || text[i - 1] != ' ' ? std::string::npos : i - 1;
  };
  // The end is a parameter so that the same test serves the whole name and the part before its
  // number. The blank in " copy" keeps "Photocopy" from counting as a copy.
  const auto endsInCopy = [](const std::string& text, size_t end) {
    return end >= 5 && text.compare(end - 5, 5, " copy") == 0;
  };
  std::string candidate = name.empty() ? "Symbol" : name;
  const size_t number = numberAt(candidate);
  const bool isCopy = endsInCopy(candidate, candidate.size()) || (number != std::string::npos && endsInCopy(candidate, number));
  if (!isCopy) candidate += " copy";
  auto used = [&](const std::string& n) {
    return std::any_of(taken.begin(), taken.end(), [&](const VXMSymbolDef& s) { return s.name == n; });
  };
  if (!used(candidate)) return candidate;
  for (int n = 2;; ++n) {
    // The number of the last try is removed first; otherwise the names would grow to "Star copy 2
    // 3". The list is finite, so a free number is reached.
    if (const size_t at = numberAt(candidate); at != std::string::npos) candidate.resize(at);
    candidate += " " + std::to_string(n);
    if (!used(candidate)) return candidate;
  }
}

std::string VXMSymbolsStore::copyName(const std::string& name) const { return copyName(name, symbols_); }

void VXMSymbolsStore::duplicateSymbol(const std::string& id) {
  std::shared_ptr<VXMEditorEngine> e = engine();
  if (!e) return;
  // The id serves as the name when the symbol is not in the list.
  std::string name = id;
  for (const VXMSymbolDef& s : symbols_)
    if (s.id == id) {
      name = s.name;
      break;
    }
  later([this, e, id, name] {
    // The name is chosen when the queued call runs, against the symbols known at that moment.
    e->js_symbol_duplicate_a(id, copyName(name), [this, id, alive = std::weak_ptr<bool>(alive_)](VXMResult<std::string> r) {
      if (alive.expired()) return;
      reload();
      if (r.ok() && !r.value().empty()) {
        // The reload above only queues its request while there is an engine, so the new id is
        // selected before its symbol is listed; applyList() keeps the selection if the new list
        // holds it.
        selected_id_ = r.value();
        changed();
      } else {
        symbols_store_warn("duplicate " + id + " refused by the engine");
      }
    });
  });
}

void VXMSymbolsStore::renameSymbol(const std::string& id, const std::string& name) {
  const size_t a = name.find_first_not_of(" \t\r\n");
  // A name of nothing but blanks is ignored and the old one stays. Otherwise the ends are trimmed:
  // " Star " gives a = 1, last = 4 and "Star".
  if (a == std::string::npos) return;
  const std::string trimmed = name.substr(a, name.find_last_not_of(" \t\r\n") - a + 1);
  std::shared_ptr<VXMEditorEngine> e = engine();
  if (!e) return;
  later([this, e, id, trimmed] {
    e->js_symbol_rename_a(id, trimmed, [this, alive = std::weak_ptr<bool>(alive_)](VXMResult<bool>) {
      if (!alive.expired()) reload();
    });
  });
}

void VXMSymbolsStore::confirmDelete(const std::string& id) {
  auto it = std::find_if(symbols_.begin(), symbols_.end(), [&](const VXMSymbolDef& s) { return s.id == id; });
  if (it == symbols_.end()) return;
  // A symbol without instances is deleted without a question, since no artwork goes with it.
  if (it->uses < 1) return deleteSymbol(id);
  const std::string message = "Delete the symbol \u201C" + it->name + "\u201D?";
  const std::string tail = " will be deleted with it. You can undo this with Edit \u25B8 Undo.";
  const std::string informative =
      it->uses == 1 ? "One instance of this symbol is used in the document and" + tail
                    : std::to_string(it->uses) + " instances of this symbol are used in the document and" + tail;
  // A host without the question counts as a refusal, so nothing in use is deleted unasked.
  if (host_.confirmDelete && host_.confirmDelete(message, informative)) deleteSymbol(id);
}

void VXMSymbolsStore::deleteSymbol(const std::string& id) {
  std::shared_ptr<VXMEditorEngine> e = engine();
  if (!e) return;
  later([this, e, id] {
    e->js_delete_symbol_a(id, [this, id, alive = std::weak_ptr<bool>(alive_)](VXMResult<void>) {
      if (alive.expired()) return;
      // Cleared here because the reloaded list, which would also drop the selection, arrives only
      // in a later turn.
      if (selected_id_ == id) {
        selected_id_.reset();
        changed();
      }
      reload();
    });
  });
}

void VXMSymbolsStore::breakLink() {
  std::shared_ptr<VXMEditorEngine> e = engine();
  if (!e) return;
  later([this, e] {
    e->js_break_link_to_symbol_a([this, alive = std::weak_ptr<bool>(alive_)](VXMResult<int64_t> r) {
      if (alive.expired()) return;
      // Only a positive count leads to a reload; otherwise the alert tells the user what to
      // select.
      if (r.ok() && r.value() > 0) return reload();
      if (host_.alert)
        host_.alert("No symbol instance is selected",
                    "Select one or more symbol instances on the canvas, then choose Break Link to Symbol. The artwork "
                    "of the instance replaces it; the symbol stays in the palette.");
    });
  });
}

void VXMSymbolsStore::showPanel() {
  if (host_.showPanel) host_.showPanel();
  reload();
  // The panel may have been closed while the selection changed, so the state of the break-link
  // command is asked for afresh. A host without the question counts as no selection.
  setCanBreakLink(host_.hasSelection && host_.hasSelection());
}

void VXMSymbolsStore::hidePanel() {
  if (host_.hidePanel) host_.hidePanel();
}

bool VXMSymbolsStore::panelVisible() const { return host_.panelVisible && host_.panelVisible(); }

// The result tells the caller whether the action belonged to this store, so that it can offer
// others elsewhere.
bool VXMSymbolsStore::performAction(const std::string& action) {
  if (action == "x_toggle_symbols_palette") {
    panelVisible() ? hidePanel() : showPanel();
    return true;
  }
  if (action == "x_new_symbol") {
    newSymbolFromSelection();
    return true;
  }
  return false;
}

bool VXMSymbolsStore::validateAction(const std::string& action) const {
  // Only the new-symbol action has conditions; other names, unknown ones included, count as
  // enabled.
  if (action != "x_new_symbol") return true;
  return engine() && host_.newSymbolEnabled && host_.newSymbolEnabled();
}

int VXMSymbolsStore::observe(std::function<void()> f) { return observers_.add(std::move(f)); }

void VXMSymbolsStore::unobserve(int token) { observers_.remove(token); }

void VXMSymbolsStore::changed() { observers_.notify(); }

// The host is asked anew for each command, so a change of the active document is followed. A call
// already queued keeps the engine it was given.
std::shared_ptr<VXMEditorEngine> VXMSymbolsStore::engine() const { return host_.engine ? host_.engine() : nullptr; }
