// The one pages-sidebar state every window shares: whether the sidebar pane
// shows ("vxm_pages_sidebar_visible" in the user defaults, shown when the key
// is absent) and its width (260 points at launch, then as the pane reports
// it; not stored). Main thread only.
#pragma once

#include <QObject>

namespace platform {
class UserDefaults;
}

class VXMPagesSidebarState : public QObject {
  Q_OBJECT

 public:
  explicit VXMPagesSidebarState(platform::UserDefaults& defaults, QObject* parent = nullptr);
  static VXMPagesSidebarState& shared();

  bool visible() const { return visible_; }
  // Sets the flag and stores it.
  void setVisible(bool visible);
  double width() const { return width_; }
  // The pane's measured width: taken in a later main-queue turn (never
  // during the layout that measured it) when it is positive and differs by
  // more than 0.5 points.
  void reportWidth(double width);

 Q_SIGNALS:
  void changed();

 private:
  platform::UserDefaults& defaults_;
  bool visible_ = true;
  double width_ = 260;
};
