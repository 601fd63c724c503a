// VXMViewMenuTarget: the one target of the View menu's actions that the
// canvas sends by itself (pages sidebar, rulers, page navigation). It
// forwards each to the key document's controller; an action it does not own,
// or that the controller does not answer, fails, and the sender goes on with
// its own handling. Main thread only.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "app/menus/responder.h"

class QObject;

class VXMViewMenuTarget : public VXMResponder {
 public:
  static VXMViewMenuTarget& shared();

  // The actions it owns.
  static bool owns(std::string_view action);
  // The key document's controller as a responder (null without one); the
  // document controller sets it.
  std::function<VXMResponder*()> keyDocumentController;

  // sendAction:to:from: aimed at this target: true when it was performed.
  bool sendAction(const std::string& action, QObject* sender);

  bool respondsToAction(std::string_view action) const override;
  void performAction(std::string_view action, QObject* sender) override;
};
