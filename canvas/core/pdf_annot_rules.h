// The rules of the PDF annotation tools on the canvas that need no widget:
// the pen's style and smoothing, the eraser's reach, the viewport key of
// the signature spots, link tooltips, the annotation tool's corners and
// resized rectangle, and the Tab order hop of form filling.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gfx/geometry.h"

// One pass of corner cutting that keeps both ends: for each pair (P, Q)
// 0.75 P + 0.25 Q and 0.25 P + 0.75 Q. Fewer than 3 points come back as they are.
std::vector<gfx::Point> smooth_ink_points(const std::vector<gfx::Point>& points);

// The pen's colour and width from the "VXMPdfPenColor" and "VXMPdfPenWidth"
// settings: the colour only as exactly "#RRGGBB" (else RGB 0.10, 0.24,
// 0.82), the width only strictly between 0.05 and 100 (else 1.5; an absent
// key reads as 0).
struct VXMPenMarkupStyle {
  double red = 0.10, green = 0.24, blue = 0.82;
  double width = 1.5;
};
VXMPenMarkupStyle pen_markup_style(const std::optional<std::string>& colour, double width);
// The fixed style of the pencil, line, square and circle tools.
constexpr double kVXMPdfMarkupRed = 0.85, kVXMPdfMarkupGreen = 0.10, kVXMPdfMarkupBlue = 0.10;
constexpr double kVXMPdfMarkupWidth = 2;

// The eraser's hit tolerance in world units: the world distance spanned by
// `viewSpan` = |x(6, 0) - x(0, 0)|; 6 when that is not finite or not above 1e-9.
double vxmPdfEraserTolerance(double viewSpan);

// The key the signature spots of a viewport are fetched for: the visible
// rectangle's floored x, y, width and height and the content revision.
std::string vxmPdfSigSpotKey(const gfx::Rect& visible, int64_t revision);

// A link's tooltip: a web link's address ("" gives none), "Go to page N"
// for a link into the document (destPage counted from 0), none otherwise.
std::optional<std::string> vxmPdfLinkTooltip(std::string_view action, const std::optional<std::string>& uri,
                                             const std::optional<int64_t>& destPage);
// Only "goto" and "web" links are followed.
bool vxmPdfLinkFollowable(std::string_view action);
// A web address the canvas opens: http, https or mailto (any letter case).
bool vxmPdfLinkSchemeSafe(std::string_view uri);

// The corner of an annotation's rectangle within `tolerance` of a point on
// both axes, tried top-left, top-right, bottom-left, bottom-right (0 ... 3);
// -1 for none.
int vxmPdfAnnotCornerAt(const gfx::Rect& r, gfx::Point p, double tolerance);
// The rectangle spanned by the corner opposite `corner` and the pointer
// (flipping past it); the rectangle itself for corner -1.
gfx::Rect vxmPdfAnnotResizedRect(const gfx::Rect& r, int corner, gfx::Point pointer);

// The field a Tab hop lands on: the next (delta +1) or previous (-1) in the
// page's order, wrapping; the first when the current one is not listed;
// none for an empty order.
std::optional<std::string> vxmPdfFormHopTarget(const std::vector<std::string>& order, const std::string& current,
                                               int delta);
