// The menu target of the brush and symbol stores' commands: Edit ▸ Define
// Brush and Apply Brush to Selection, Object ▸ New Symbol (enabled only with
// a selection in the active document), and New Brush. Main thread.
#pragma once

#include <string_view>

#include "app/menus/responder.h"

class VXMStoreMenuTarget : public VXMResponder {
 public:
  static VXMStoreMenuTarget& shared();
  bool respondsToAction(std::string_view action) const override;
  void performAction(std::string_view action, QObject* sender) override;
  bool validateMenuItem(QAction* item) override;
};
