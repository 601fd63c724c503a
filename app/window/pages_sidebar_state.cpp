/*
 * Keeps the sidebar's flag in the user defaults and its width in memory, and announces both
 * through one signal.
 */
#include "app/window/pages_sidebar_state.h"

#include <QPointer>
#include <cmath>

#include "platform/core/main_queue.h"
#include "platform/qt/user_defaults.h"

namespace {
constexpr std::string_view kVisibleKey = "vxm_pages_sidebar_visible";
}

VXMPagesSidebarState::VXMPagesSidebarState(platform::UserDefaults& defaults, QObject* parent)
    : QObject(parent), defaults_(defaults), visible_(defaults.boolean(kVisibleKey).value_or(true)) {}

VXMPagesSidebarState& VXMPagesSidebarState::shared() {
  // Made at the first call and never deleted, so it stays valid while other statics are destroyed
  // at exit.
  static VXMPagesSidebarState* state = new VXMPagesSidebarState(platform::UserDefaults::standard());
  return *state;
}

void VXMPagesSidebarState::setVisible(bool visible) {
  visible_ = visible;
  defaults_.set_boolean(kVisibleKey, visible);
  Q_EMIT changed();
}

void VXMPagesSidebarState::reportWidth(double width) {
  // The negated test also refuses NaN. From 260, a width of 260.4 is ignored and 260.6 is taken.
  if (!(width > 0) || std::fabs(width - width_) <= 0.5) return;
  const QPointer<VXMPagesSidebarState> self(this);
  platform::MainQueue::shared().post([self, width] {
    // Several reports may be queued before the first one runs, so the width is compared again; the
    // state may also be gone by then.
    if (!self || self->width_ == width) return;
    self->width_ = width;
    Q_EMIT self->changed();
  });
}
