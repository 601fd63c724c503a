// The guides' state on the canvas: whether they are locked, and a guide
// dragged with a selection tool (skia_view_select.cpp arms it,
// skia_view_mouse_drag.cpp and skia_view_mouse_up.cpp move and commit it):
// while the drag lasts the guide is drawn at its new coordinate in place of
// its own (skia_view_chrome.cpp). Main thread only.
#pragma once

#include <cmath>
#include <string>
#include <utility>

#include "canvas/core/camera.h"
#include "gfx/geometry.h"

class VXMGuideDrag {
 public:
  bool locked() const { return locked_; }
  void setLocked(bool locked) { locked_ = locked; }

  // A press on the guide id ("v" vertical, else horizontal) at coord.
  void begin(std::string id, std::string kind, double coord, VXMViewPoint view) {
    dragging_ = overrides_ = true;
    id_ = std::move(id);
    kind_ = std::move(kind);
    origCoord_ = coord_ = coord;
    downView_ = view;
  }
  // No drag and no guide drawn moved (a double click on a guide).
  void cancel() { dragging_ = overrides_ = false; }
  // The pointer went to world: the guide follows it in whole units.
  void moveTo(gfx::Point world) { coord_ = kind_ == "v" ? std::round(world.x) : std::round(world.y); }
  // The drag ends; the guide stays drawn moved until endOverride.
  void stopDragging() { dragging_ = false; }
  void endOverride() { overrides_ = false; }

  bool dragging() const { return dragging_; }
  // Whether the guide id is drawn at coord() in place of its own.
  bool overrides() const { return overrides_; }
  const std::string& id() const { return id_; }
  const std::string& kind() const { return kind_; }
  double coord() const { return coord_; }
  // The drag moved the guide to another whole unit.
  bool moved() const { return std::round(coord_) != std::round(origCoord_); }

 private:
  bool locked_ = false;
  bool dragging_ = false, overrides_ = false;
  std::string id_, kind_;
  double origCoord_ = 0, coord_ = 0;
  VXMViewPoint downView_;
};
