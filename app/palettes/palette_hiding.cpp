/*
 * Keeps two separate records of hidden palettes: one for nested begin and end levels, one for the
 * Tab key. The first begin takes the visible palettes off screen and the last end brings them
 * back; the file-panel watch holds at most one such level, marked by dialog_hide_active_. Tab
 * hides while something is visible, and otherwise shows its own snapshot first, falling back to
 * the remembered palettes or to ending an open level.
 */
#include "app/palettes/palette_hiding.h"

#include <algorithm>
#include <set>

namespace vxm::palettes {

void PaletteHiding::beginOpenHide() {
  if (depth_ == 0) {
    open_hide_snapshot_ = host_.visibleManagedPalettes();
    for (const auto& name : open_hide_snapshot_) host_.orderOutPalette(name);
  }
  ++depth_;
}

void PaletteHiding::endOpenHide(QWidget* anchor) {
  if (depth_ <= 0) return;
  if (--depth_ > 0) return;
  // The snapshot is emptied before the host is called, so a call coming back from the host does
  // not find the old names.
  std::vector<std::string> names;
  names.swap(open_hide_snapshot_);
  if (names.empty()) {
    host_.restoreVisiblePalettes(anchor);
    return;
  }
  for (const auto& name : names) host_.showPalette(name, anchor);
}

void PaletteHiding::filePanelBecameKey() {
  // If a level is already open, the watch takes none and therefore has none to end later.
  if (dialog_hide_active_ || depth_ != 0) return;
  dialog_hide_active_ = true;
  beginOpenHide();
}

void PaletteHiding::otherWindowBecameKey() {
  if (dialog_hide_active_) scheduleDialogCheck();
}

void PaletteHiding::filePanelWillClose() {
  if (!dialog_hide_active_) return;
  dialog_hide_active_ = false;
  endOpenHide(host_.mainWindow());
}

void PaletteHiding::filePanelResignedKey() {
  if (dialog_hide_active_) scheduleDialogCheck();
}

void PaletteHiding::scheduleDialogCheck() {
  // The state is tested again when the task runs, because the panel may have closed meanwhile and
  // ended the level. The task captures this object, which must still exist then.
  host_.post([this] {
    if (!dialog_hide_active_ || host_.anyFilePanelVisible()) return;
    dialog_hide_active_ = false;
    endOpenHide(host_.mainWindow());
  });
}

// Merges the names being hidden with those Tab hid earlier, in list order and without duplicates.
// With {Layers} stored, Tools being hidden and a list of Tools, Layers, the result is {Tools,
// Layers}; a name no longer listed drops out.
void PaletteHiding::rememberTabSnapshot(const std::vector<PaletteRef>& list,
                                        const std::vector<const PaletteRef*>& hiding) {
  std::set<std::string> keep(tab_snapshot_.begin(), tab_snapshot_.end());
  for (const auto* ref : hiding) keep.insert(ref->name);
  std::vector<std::string> snapshot;
  for (const auto& ref : list)
    if (keep.count(ref.name) && std::find(snapshot.begin(), snapshot.end(), ref.name) == snapshot.end())
      snapshot.push_back(ref.name);
  tab_snapshot_ = std::move(snapshot);
}

void PaletteHiding::showByName(const std::vector<PaletteRef>& list, const std::string& name) {
  // A name listed twice resolves to the later entry.
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    if (it->name == name) {
      if (it->show) it->show();
      return;
    }
  }
}

void PaletteHiding::toggleAllPalettes() {
  const auto list = host_.paletteRefs();
  std::vector<const PaletteRef*> visible;
  for (const auto& ref : list)
    if (ref.visible) visible.push_back(&ref);
  if (!visible.empty()) {
    rememberTabSnapshot(list, visible);
    for (const auto* ref : visible)
      if (ref->hide) ref->hide();
    return;
  }
  if (!tab_snapshot_.empty()) {
    std::vector<std::string> names;
    names.swap(tab_snapshot_);
    for (const auto& name : names) showByName(list, name);
    return;
  }
  if (depth_ < 1) {
    host_.restoreVisiblePalettes(host_.mainWindow());
    return;
  }
  // Hidden for a panel that never ended its level: end the hiding now.
  depth_ = 1;
  dialog_hide_active_ = false;
  // With depth_ set to 1 this one call is the last end, even from depth 3; ends that arrive later
  // find depth 0 and do nothing.
  endOpenHide(host_.mainWindow());
}

void PaletteHiding::toggleAllPalettesExceptTools() {
  const auto list = host_.paletteRefs();
  std::vector<const PaletteRef*> visible;
  for (const auto& ref : list)
    if (ref.visible && ref.name != "Tools") visible.push_back(&ref);
  if (!visible.empty()) {
    rememberTabSnapshot(list, visible);
    for (const auto* ref : visible)
      if (ref->hide) ref->hide();
    return;
  }
  std::vector<std::string> names;
  bool had_tools = false;
  for (const auto& name : tab_snapshot_) {
    if (name == "Tools")
      had_tools = true;
    else
      names.push_back(name);
  }
  // A snapshot holding just Tools is left as it is, for plain Tab to bring back.
  if (names.empty()) return;
  for (const auto& name : names) showByName(list, name);
  const auto tools = std::find_if(list.begin(), list.end(), [](const PaletteRef& r) { return r.name == "Tools"; });
  // Tools stays remembered only while it is still hidden or not listed.
  const bool tools_hidden = tools == list.end() || !tools->visible;
  tab_snapshot_.clear();
  if (had_tools && tools_hidden) tab_snapshot_.push_back("Tools");
}

void PaletteHiding::forgetInTabSnapshot(const std::string& name) {
  tab_snapshot_.erase(std::remove(tab_snapshot_.begin(), tab_snapshot_.end(), name), tab_snapshot_.end());
}

bool tabKeyToggles(const TabKeyContext& c) {
  return c.tab_key && !c.ctrl_alt_or_meta && c.document_window_is_key && !c.focus_in_text &&
         !c.canvas_text_editing && !c.pdf_form_session && !c.focus_in_web_view;
}

}  // namespace vxm::palettes
