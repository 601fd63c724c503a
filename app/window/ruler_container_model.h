// What the canvas ruler container decides, without widgets: where its parts
// go, what the rulers are handed from the canvas's camera, and how a press,
// drag and release in the ruler bands become a new guide, a guide-position
// question or a new ruler origin. VXMGPURulerContainerView
// (ruler_container.h) holds one and forwards its events.
//
// The ruler band is kVXMRulerBand points wide. A drag moves only beyond 3
// points on either axis; Escape during a drag cancels it (the release then
// creates nothing); a double click on the corner resets the origin at once.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "canvas/core/page_chrome.h"
#include "canvas/core/rulers.h"
#include "gfx/geometry.h"

inline constexpr double kVXMRulerBand = 16;

struct VXMRulerContainerLayout {
  gfx::Rect corner, hRuler, vRuler, topBackdrop, leftBackdrop, canvas, ghost;
};
// The parts of a W x H container (negative sizes become 0).
VXMRulerContainerLayout vxmRulerContainerLayout(double width, double height, bool rulersVisible);

// What the rulers get from the canvas's ruler camera.
struct VXMRulerFeed {
  double hBase = 0, vBase = 0, zoom = 1;
  std::vector<VXMRulerRunInput> vRuns;  // empty: plain numbering
};
// answered: the canvas reported a camera; zoom and origin: its scale and the
// view position of content zero; runs: its spreads (content y), each moved
// by the ruler origin's y. Without an answer or a positive zoom: base 0 at
// zoom 1 and no runs.
VXMRulerFeed vxmRulerFeed(bool answered, double zoom, double originX, double originY, gfx::Point rulerOrigin,
                          const std::vector<VXMSpreadRun>& runs);

class VXMRulerContainerModel {
 public:
  // What the container does on the model's behalf (all optional).
  struct Views {
    std::function<void(gfx::Point at, gfx::Rect span)> showCross;
    std::function<void(const std::string& kind, gfx::Point at, gfx::Rect span)> showGuide;
    std::function<void()> hideGhost;
    // A container point in the canvas's content coordinates.
    std::function<gfx::Point(gfx::Point containerPoint)> contentPoint;
    // The escape monitor of a drag.
    std::function<void()> installEscapeMonitor, removeEscapeMonitor;
  };
  Views views;

  // Callbacks the document controller installs.
  std::function<void(const std::string& kind, double position)> onGuideCreateContent;
  std::function<void(const std::string& label, double position)> onGuideDialog;
  std::function<void(double x, double y)> onRulerOriginSet;

  double width = 900, height = 640;
  bool rulersVisible = true;

  VXMRulerContainerLayout layout() const { return vxmRulerContainerLayout(width, height, rulersVisible); }

  // False: the event is not the rulers' (the inherited handling runs).
  bool mouseDown(gfx::Point p, int clickCount);
  void mouseDragged(gfx::Point p);
  void mouseUp(gfx::Point p);
  // Escape during a drag: cancels it, hides the preview; true when swallowed.
  bool escapePressed();

  const std::optional<std::string>& dragKind() const { return dragKind_; }
  bool draggedOut() const { return draggedOut_; }
  bool dragCancelled() const { return dragCancelled_; }

 private:
  void endDrag();
  void hideGhost() {
    if (views.hideGhost) views.hideGhost();
  }
  gfx::Point content(gfx::Point p) const { return views.contentPoint ? views.contentPoint(p) : p; }

  std::optional<std::string> dragKind_;
  gfx::Point dragStart_;
  bool draggedOut_ = false, dragCancelled_ = false;
};

// Whether a release at p after a press at start counts as a move.
bool vxmRulerDragMoved(gfx::Point start, gfx::Point p);
// The suggested position of a guide-position question: rounded, at least 0.
double vxmGuideSuggestion(double value);
