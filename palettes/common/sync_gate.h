// The "syncing" flag of a palette that copies the selection's values into its
// own state: set while the values are copied in and cleared on the next turn
// of the main queue, so that the change handlers those copies trigger (in the
// same turn) still find it set and send nothing back. Plain C++, main thread.
#pragma once

#include <memory>

#include "platform/core/main_queue.h"

namespace vxm::palettes {

class VXMSyncGate {
 public:
  VXMSyncGate() = default;
  VXMSyncGate(const VXMSyncGate&) = delete;
  VXMSyncGate& operator=(const VXMSyncGate&) = delete;

  bool active() const { return active_; }
  // Sets the flag and posts its clearing (dropped once the gate is gone).
  void begin() {
    active_ = true;
    std::weak_ptr<VXMSyncGate*> weak = self_;
    platform::MainQueue::shared().post([weak] {
      if (std::shared_ptr<VXMSyncGate*> gate = weak.lock()) (*gate)->active_ = false;
    });
  }

 private:
  bool active_ = false;
  std::shared_ptr<VXMSyncGate*> self_ = std::make_shared<VXMSyncGate*>(this);
};

}  // namespace vxm::palettes
