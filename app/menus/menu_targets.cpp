/*
 * Decides which open document, or which other responder, a menu item with a shared target acts on.
 * Each target looks the document up afresh whenever it is asked or told to act, through the
 * document source and the palette manager, so no choice is kept between validating an item and
 * performing it. The palette and view targets handle only actions recorded in `owned`, which
 * adopt() or a constructor must fill first; the share target knows one fixed action. They differ
 * in their search order and in what makes an item enabled.
 */
#include "app/menus/menu_targets.h"

#include <QAction>
#include <QThread>
#include <QCoreApplication>

#include "app/controller/doc_manager.h"
#include "app/controller/palette_manager.h"
#include "app/menus/menu_item.h"

namespace {

// Without an application object there is no main thread to compare with, and the answer is true.
bool on_main_thread() {
  QCoreApplication* app = QCoreApplication::instance();
  return !app || QThread::currentThread() == app->thread();
}

// Calling an unset std::function would throw, so an unset member becomes an empty list.
std::vector<VXMMenuDocument> list_of(const std::function<std::vector<VXMMenuDocument>()>& f) {
  return f ? f() : std::vector<VXMMenuDocument>{};
}

// The palettes' document counts only if find() sees it among the open ones; a controller missing
// from `all` gives nothing, and the callers go on to their next choice.
std::optional<VXMMenuDocument> active_document() {
  std::shared_ptr<VXMDocManager> active = VXMPaletteManager::shared().active_doc();
  if (!active) return std::nullopt;
  return VXMMenuDocumentSource::shared().find(active);
}

bool responds(const std::optional<VXMMenuDocument>& doc, std::string_view action) {
  return doc && doc->responder && doc->responder->respondsToAction(action);
}

}  // namespace

VXMMenuDocumentSource& VXMMenuDocumentSource::shared() {
  static VXMMenuDocumentSource source;
  return source;
}

std::optional<VXMMenuDocument> VXMMenuDocumentSource::find(const std::shared_ptr<VXMDocManager>& controller) const {
  // Without this check a null controller would match an entry whose own controller is null.
  if (!controller) return std::nullopt;
  for (const VXMMenuDocument& d : list_of(all))
    if (d.controller == controller) return d;
  return std::nullopt;
}

QAction* VXMAdoptingMenuTarget::adopt(QAction* item) {
  // An item left alone here does not get its action recorded either, so the action stays unowned
  // unless another item brings it in.
  if (!item || vxmItemTarget(item) || vxmItemAction(item).empty()) return item;
  owned.insert(vxmItemAction(item));
  vxmSetItemTarget(item, this);
  return item;
}

// ---- palette target ----------------------------------------------------------------------

VXMPaletteMenuTarget& VXMPaletteMenuTarget::shared() {
  static auto* target = new VXMPaletteMenuTarget;  // lives for the run
  return *target;
}

// Entries without a controller are passed over. The search stops at the first document found, even
// if that document does not implement the action about to be sent.
std::optional<VXMMenuDocument> VXMPaletteMenuTarget::documentController() const {
  const VXMMenuDocumentSource& src = VXMMenuDocumentSource::shared();
  if (std::optional<VXMMenuDocument> d = active_document()) return d;
  for (const VXMMenuDocument& d : list_of(src.inWindowOrder))
    if (d.controller) return d;
  if (src.current)
    if (std::optional<VXMMenuDocument> d = src.current(); d && d->controller) return d;
  for (const VXMMenuDocument& d : list_of(src.all))
    if (d.controller) return d;
  return std::nullopt;
}

bool VXMPaletteMenuTarget::respondsToAction(std::string_view action) const {
  if (!owns(action) || !on_main_thread()) return false;
  return responds(documentController(), action);
}

void VXMPaletteMenuTarget::performAction(std::string_view action, QObject* sender) {
  if (!owns(action) || !on_main_thread()) return;
  // The local copy shares ownership of the controller, which keeps it alive until the action has
  // returned.
  std::optional<VXMMenuDocument> doc = documentController();
  if (responds(doc, action)) doc->responder->performAction(action, sender);
}

bool VXMPaletteMenuTarget::validateMenuItem(QAction* item) {
  const std::string action = vxmItemAction(item);
  // An action that was never adopted is not this target's to refuse, so the item stays enabled.
  if (action.empty() || !owns(action)) return true;
  if (!on_main_thread()) return false;
  // Implementing the action is enough here; unlike the view target, this one does not ask the
  // responder to validate the item.
  return responds(documentController(), action);
}

// ---- view target -------------------------------------------------------------------------

VXMViewMenuTarget::VXMViewMenuTarget() {
  for (const char* a : {"x_view_pages_sidebar", "x_view_rulers", "x_prev_page", "x_next_page", "x_first_page",
                        "x_last_page"})
    owned.insert(a);
}

VXMViewMenuTarget& VXMViewMenuTarget::shared() {
  static auto* target = new VXMViewMenuTarget;  // lives for the run
  return *target;
}

// Unlike the palette target's search, this one passes over a document that does not implement the
// action and tries the next. The result is a plain pointer and the entries it came from are gone
// on return, so use it at once and do not store it.
VXMResponder* VXMViewMenuTarget::responderFor(std::string_view action) const {
  // This target may itself stand in the chain. Asking it would call responderFor again without
  // end, so it is skipped.
  for (VXMResponder* r : VXMResponderChain::windowChain(VXMResponderChain::keyWindow()))
    if (r != this && r->respondsToAction(action)) return r;
  const VXMMenuDocumentSource& src = VXMMenuDocumentSource::shared();
  if (std::optional<VXMMenuDocument> d = active_document(); responds(d, action)) return d->responder;
  for (const VXMMenuDocument& d : list_of(src.inWindowOrder))
    if (responds(d, action)) return d.responder;
  if (src.current)
    if (std::optional<VXMMenuDocument> d = src.current(); responds(d, action)) return d->responder;
  for (const VXMMenuDocument& d : list_of(src.all))
    if (responds(d, action)) return d.responder;
  return nullptr;
}

bool VXMViewMenuTarget::respondsToAction(std::string_view action) const {
  if (!owns(action) || !on_main_thread()) return false;
  return responderFor(action) != nullptr;
}

void VXMViewMenuTarget::performAction(std::string_view action, QObject* sender) {
  if (!owns(action) || !on_main_thread()) return;
  if (VXMResponder* r = responderFor(action)) r->performAction(action, sender);
}

bool VXMViewMenuTarget::validateMenuItem(QAction* item) {
  const std::string action = vxmItemAction(item);
  if (action.empty() || !owns(action)) return true;
  if (!on_main_thread()) return false;
  VXMResponder* r = responderFor(action);
  // Finding a responder is only half the answer; that responder may still disable the item.
  return r && r->validateMenuItem(item);
}

bool VXMViewMenuTarget::sendAction(const std::string& action, QObject* sender) {
  return VXMResponderChain::sendAction(action, sender, this);
}

// ---- share target ------------------------------------------------------------------------

VXMShareMenuTarget& VXMShareMenuTarget::shared() {
  static auto* target = new VXMShareMenuTarget;  // lives for the run
  return *target;
}

// The order is the reverse of the palette target's: the current document comes first and the
// palettes' active one is the last resort.
std::optional<VXMMenuDocument> VXMShareMenuTarget::documentController() const {
  const VXMMenuDocumentSource& src = VXMMenuDocumentSource::shared();
  if (src.current)
    if (std::optional<VXMMenuDocument> d = src.current(); d && d->controller) return d;
  for (const VXMMenuDocument& d : list_of(src.inWindowOrder))
    if (d.controller) return d;
  return active_document();
}

// Depends on the name alone; whether there is a document to share is settled in validateMenuItem
// and performAction.
bool VXMShareMenuTarget::respondsToAction(std::string_view action) const { return action == "x_share_document:"; }

void VXMShareMenuTarget::performAction(std::string_view action, QObject* sender) {
  if (action != "x_share_document:" || !on_main_thread()) return;
  std::optional<VXMMenuDocument> doc = documentController();
  if (responds(doc, action)) doc->responder->performAction(action, sender);
}

bool VXMShareMenuTarget::validateMenuItem(QAction*) {
  if (!on_main_thread()) return false;
  std::optional<VXMMenuDocument> doc = documentController();
  return doc && doc->controller && doc->controller->pdf_model != nullptr;
}
