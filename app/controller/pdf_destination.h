// Destinations inside a PDF document: a page and, by its view mode, a point to
// show at the view's top-left corner, a magnification, or a part of the page
// to fit into the view. Bookmarks and the links clicked on the canvas are
// visited through one road (vxmGoToDestination: the engine's page move, then
// a zoom and a pan of the canvas), and a new bookmark takes the view on
// screen as its destination (vxmCurrentPageView).
//
// Coordinates are page units from the top-left corner of the page as
// displayed (after its rotation), y growing downwards; a zoom and a canvas's
// points per unit use 1 for 100 %. The page's frame is its entry of the PDF
// model's pageChromeList ("x", "y", "w", "h" in document units), the view's
// geometry the controller's navigatorGeometry.
//
// The geometry is plain functions (tested without a window); the three
// operations over a controller run on the main thread. Every failure is a
// warning in the application log and leaves the view where it is.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "gfx/geometry.h"

class VXMDocManager;

struct VXMBookmarkDest {
  int64_t page = 0;    // zero-based, never negative
  std::string mode;    // "XYZ", "Fit", "FitH", "FitV", "FitR", "FitB", "FitBH", "FitBV"; "" for none
  std::optional<double> x, y;  // the point for the view's top-left corner; none: left open
  std::optional<double> zoom;  // magnification (1 = 100 %); none: left open
  std::optional<std::array<double, 4>> rect;  // "FitR": x, y, width, height
  bool operator==(const VXMBookmarkDest&) const = default;
};

// The view on screen as a destination.
struct VXMCapturedView {
  int64_t page = 0;
  double x = 0, y = 0;
  double zoom = 1;  // the canvas's points per unit
  bool operator==(const VXMCapturedView&) const = default;
};

// A page's rectangle in document units (the page chrome's entry).
struct VXMDestPageFrame {
  double x = 0, y = 0, w = 0, h = 0;
};

// ---- The geometry (plain functions) --------------------------------------------------------

// The points per unit the destination asks for on a view of `visible`
// (document units) at `s` points per unit: by its mode, the whole page, its
// width or height, the rectangle, or the stated zoom; none when the mode
// changes no zoom (an unknown or empty mode, "XYZ" without a positive zoom,
// "FitR" without a usable rectangle).
std::optional<double> vxmDestinationTargetScale(const VXMBookmarkDest& dest, const VXMDestPageFrame& page,
                                                const gfx::Rect& visible, double s);
// The zoom percentage to send for a target (100 × t, clamped to 1…6400, in
// single precision); none without a finite positive target, or when it lies
// within 0.01 percentage points of the current 100 × s.
std::optional<float> vxmDestinationZoomPercent(std::optional<double> target, double s);
// The pan in view points that brings the destination's point to the view's
// top-left corner along each axis it names ("FitR": the rectangle's centre to
// the view's centre); none when there is nothing to send (not finite, or
// under half a point on both axes).
std::optional<gfx::Point> vxmDestinationPan(const VXMBookmarkDest& dest, const VXMDestPageFrame& page,
                                            const gfx::Rect& visible, double s);
// The page point at the view's top-left corner, clamped into the page, with
// the zoom s; none when it is not finite.
std::optional<VXMCapturedView> vxmCapturedView(int64_t page, const VXMDestPageFrame& frame, const gfx::Rect& visible,
                                               double s);

// ---- Over a document controller (main thread) ----------------------------------------------

// The frame of a page in the controller's PDF model; none without a model,
// for an index outside it, or for a page without width or height.
std::optional<VXMDestPageFrame> vxmDestinationPageFrame(VXMDocManager& doc, int64_t page);
// Starts the engine's move to the page and returns at once: in a later
// main-queue turn the PDF engine goes there (a document without one has only
// its drawing engine, which moves no page); `moved` runs once the engine is
// on that page, and otherwise `prefix` + "the engine did not handle goto
// page " + the index is logged.
void vxmGoToPageThen(VXMDocManager& doc, int64_t page, const std::string& prefix, std::function<void()> moved);
// Starts the visit and returns at once: in a later main-queue turn the
// engine goes to the page (the PDF engine; a document without one has only
// its drawing engine, which moves no page), then the view is applied. A page
// the engine did not go to logs `prefix` + "the engine did not handle goto
// page " + the index.
void vxmGoToDestination(VXMDocManager& doc, const VXMBookmarkDest& dest, const std::string& prefix);
// The zoom (setZoomPercent on the canvas, setCurrentZoom on the controller)
// and the pan for the destination on the page now shown. Nothing without a
// model, a page frame, a canvas or a usable view geometry.
void vxmApplyDestinationView(VXMDocManager& doc, const VXMBookmarkDest& dest);
// The page shown (the pages model's current page) and the view on screen.
std::optional<VXMCapturedView> vxmCurrentPageView(VXMDocManager& doc);
