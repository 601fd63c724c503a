// The menus' shared targets. Most built items have no target: their action
// travels the key window's responder chain to the document controller. Three
// shared targets let an item reach a document's controller (or whatever
// implements the action) whatever window is key:
//   VXMPaletteMenuTarget  palette toggles; forwards to the active document's controller
//   VXMViewMenuTarget     View, Layout and Find items; forwards to the first object that
//                         implements the action (key window's chain, then the documents)
//   VXMShareMenuTarget    "Share…": enabled only for a PDF document
// A target answers the chain's questions (respondsToAction, validateMenuItem)
// for the object that does the work and forwards performAction to it. An
// item is given a target with adopt(), which records its action name in
// `owned` (every item with that action shares the decision). Off the main
// thread a target answers no and forwards nothing.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/menus/responder.h"

class QAction;
class QObject;
class VXMDocManager;

// An open document as the targets see it: its controller and the responder
// that answers the controller's actions.
struct VXMMenuDocument {
  std::shared_ptr<VXMDocManager> controller;
  VXMResponder* responder = nullptr;
};

// Where the targets find the open documents; the application fills it (tests
// give their own). Unset members count as no documents.
struct VXMMenuDocumentSource {
  // The documents of the application's windows, front to back.
  std::function<std::vector<VXMMenuDocument>()> inWindowOrder;
  // The document controller's current document.
  std::function<std::optional<VXMMenuDocument>()> current;
  // Every open document, in the document controller's order.
  std::function<std::vector<VXMMenuDocument>()> all;

  static VXMMenuDocumentSource& shared();
  // The entry of a controller among `all` (none when it is not open).
  std::optional<VXMMenuDocument> find(const std::shared_ptr<VXMDocManager>& controller) const;
};

// Adoption shared by the palette and the view target.
class VXMAdoptingMenuTarget : public VXMResponder {
 public:
  // Gives the item this target and records its action; an item that already
  // has a target, or has no action, is left alone. Answers the item.
  QAction* adopt(QAction* item);
  bool owns(std::string_view action) const { return owned.count(std::string(action)) > 0; }
  std::set<std::string, std::less<>> owned;
};

class VXMPaletteMenuTarget : public VXMAdoptingMenuTarget {
 public:
  static VXMPaletteMenuTarget& shared();
  // The palettes' active document, else the front window's, else the current
  // one, else the first open one.
  std::optional<VXMMenuDocument> documentController() const;

  bool respondsToAction(std::string_view action) const override;
  void performAction(std::string_view action, QObject* sender) override;
  bool validateMenuItem(QAction* item) override;
};

class VXMViewMenuTarget : public VXMAdoptingMenuTarget {
 public:
  // Owns from the start the actions the canvas sends it by itself (pages
  // sidebar, rulers, page navigation).
  VXMViewMenuTarget();
  static VXMViewMenuTarget& shared();
  // The first object that implements the action: along the key window's
  // chain, then the palettes' active document, the documents front to back,
  // the current document and every open document. Null when none does.
  VXMResponder* responderFor(std::string_view action) const;
  // sendAction:to:from: aimed at this target: true when it was performed.
  bool sendAction(const std::string& action, QObject* sender);

  bool respondsToAction(std::string_view action) const override;
  void performAction(std::string_view action, QObject* sender) override;
  bool validateMenuItem(QAction* item) override;
};

class VXMShareMenuTarget : public VXMResponder {
 public:
  static VXMShareMenuTarget& shared();
  // The current document, else the front window's, else the palettes' active one.
  std::optional<VXMMenuDocument> documentController() const;

  // Answers "x_share_document:" itself.
  bool respondsToAction(std::string_view action) const override;
  // Hands "x_share_document:" to the controller found, when any.
  void performAction(std::string_view action, QObject* sender) override;
  // Enabled exactly when the controller found holds a PDF model.
  bool validateMenuItem(QAction* item) override;
};
