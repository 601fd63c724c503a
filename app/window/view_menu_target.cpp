/*
 * Relays a fixed set of View actions to the key document's controller, which is looked up anew for
 * each request, so a change of key document needs no update here.
 */
#include "app/window/view_menu_target.h"

VXMViewMenuTarget& VXMViewMenuTarget::shared() {
  static VXMViewMenuTarget target;
  return target;
}

bool VXMViewMenuTarget::owns(std::string_view action) {
  for (std::string_view a : {"x_view_pages_sidebar", "x_view_rulers", "x_prev_page", "x_next_page", "x_first_page",
                             "x_last_page"})
    if (a == action) return true;
  return false;
}

bool VXMViewMenuTarget::respondsToAction(std::string_view action) const {
  if (!owns(action) || !keyDocumentController) return false;
  VXMResponder* controller = keyDocumentController();
  return controller && controller->respondsToAction(action);
}

void VXMViewMenuTarget::performAction(std::string_view action, QObject* sender) {
  // Repeating the check guarantees that the lookup is set and the controller non-null before the
  // next line dereferences it.
  if (!respondsToAction(action)) return;
  keyDocumentController()->performAction(action, sender);
}

bool VXMViewMenuTarget::sendAction(const std::string& action, QObject* sender) {
  return VXMResponderChain::sendAction(action, sender, this);
}
