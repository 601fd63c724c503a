#include "app/controller/palette_manager.h"

#include <QRect>

#include "engines/core/text_edit_state.h"

namespace {

// Lives for the run, never destroyed by the static destructors: a process
// ended by exit() from its event loop (Qt's display connection does so when
// the display goes away) would tear the palette windows down there, after
// Qt's own statics that a window's destruction needs. A normal quit lets the
// windows go first (installSharedPaletteManager).
std::shared_ptr<VXMPaletteManager>& installed() {
  static auto* manager = new std::shared_ptr<VXMPaletteManager>(std::make_shared<VXMPaletteManager>());
  return *manager;
}

}  // namespace

VXMPaletteManager& VXMPaletteManager::shared() { return *installed(); }

void VXMPaletteManager::setShared(std::shared_ptr<VXMPaletteManager> manager) {
  installed() = manager ? std::move(manager) : std::make_shared<VXMPaletteManager>();
}

bool VXMPaletteManager::isActiveDoc(const VXMDocManager* doc) const {
  std::shared_ptr<VXMDocManager> active = active_doc_.lock();
  return active && active.get() == doc;
}

void VXMPaletteManager::setActiveDoc(const std::shared_ptr<VXMDocManager>& doc) {
  std::shared_ptr<VXMDocManager> previous = active_doc_.lock();
  active_doc_ = doc;
  if (previous && previous != doc) {
    VXMTextEditState& state = VXMTextEditState::shared();
    state.set_is_text_editing(false);
    state.reset();
  }
}

void VXMPaletteManager::x_show_ai_script_console(QWidget* window) {
  setActiveDoc(active_doc());
  setPaletteVisible("AI Script Console", window, QRect());
  takeKeyboardForTyping("AI Script Console");
}

void VXMPaletteManager::x_toggle_ai_script_console(QWidget* window) {
  setActiveDoc(active_doc());
  if (isPaletteVisible("AI Script Console")) {
    hidePalette("AI Script Console");
  } else {
    setPaletteVisible("AI Script Console", window, QRect());
    takeKeyboardForTyping("AI Script Console");
  }
}
