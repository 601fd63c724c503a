// The page organiser's state on the canvas (skia_view_previews.cpp): the
// pages the controller marks selected, the focused page and the drop gap it
// shows, and the mouse gesture with its click counter. Whether organize mode
// is on is the view's page mode (every frame reads it). Main thread only.
#pragma once

#include <algorithm>
#include <utility>
#include <vector>

#include "canvas/core/organize.h"

class VXMOrganizerState {
 public:
  const std::vector<int>& selection() const { return sel_; }
  int focus() const { return focus_; }
  int dropGap() const { return dropGap_; }
  // The controller's marks: pages sorted, each once. False when they were
  // these already (nothing to draw again).
  bool setMarks(std::vector<int> pages, int focus, int dropGap) {
    std::sort(pages.begin(), pages.end());
    pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
    if (pages == sel_ && focus == focus_ && dropGap == dropGap_) return false;
    sel_ = std::move(pages);
    focus_ = focus;
    dropGap_ = dropGap;
    return true;
  }
  // Organize mode ended: no marks and no gesture.
  void clear() {
    sel_.clear();
    focus_ = dropGap_ = -1;
    mouse_.reset();
  }

  VXMOrganizeMouse& mouse() { return mouse_; }
  const VXMOrganizeMouse& mouse() const { return mouse_; }
  VXMClickCounter& clicks() { return clicks_; }

 private:
  std::vector<int> sel_;
  int focus_ = -1, dropGap_ = -1;
  VXMOrganizeMouse mouse_;
  VXMClickCounter clicks_;
};
