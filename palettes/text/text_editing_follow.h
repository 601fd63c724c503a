// How the Character and Paragraph palettes follow the canvas's text editing:
// the caret's text read again after each selection tick, the palette redrawn
// when text editing starts or ends. Main thread.
#pragma once

#include <memory>

#include "engines/core/text_edit_state.h"
#include "platform/core/main_queue.h"

namespace vxm::palettes {

// Subscribes to the shared text-editing state for the palette `self` points
// at (nothing once it is gone) and answers the subscription's token. The
// state is announced before its value is stored: each change is acted on in
// the next turn, `reread` after a selection tick, `redraw` when editing
// starts or ends.
template <class View, class Reread, class Redraw>
int textPaletteFollowEditing(const std::shared_ptr<View*>& self, Reread reread, Redraw redraw) {
  std::weak_ptr<View*> weak = self;
  return VXMTextEditState::shared().subscribe([weak, reread, redraw](VXMTextEditState::Property property) {
    platform::MainQueue::shared().post([weak, property, reread, redraw] {
      std::shared_ptr<View*> view = weak.lock();
      if (!view) return;
      if (property == VXMTextEditState::Property::text_sel_tick) reread(**view);
      if (property == VXMTextEditState::Property::is_text_editing) redraw(**view);
    });
  });
}

}  // namespace vxm::palettes
