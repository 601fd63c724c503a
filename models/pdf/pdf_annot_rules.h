// The small rules of placing annotations: where a fixed-size annotation
// lands for a page-local point, the colour of new notes, PDF dates and the
// author's name.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

namespace vxm_pdfannot {

inline constexpr double kNoteSide = 20;    // notes and sounds: 20 x 20
inline constexpr double kStampWidth = 150;  // stamps: 150 x 38
inline constexpr double kStampHeight = 38;

// The user-space rectangle (x0, y0, x1, y1) of a w x h annotation whose
// top-left corner goes to the page-local point (x right, y down from the
// displayed page's top-left), pulled inside a W x H page (to 0 when the page
// is smaller than the annotation).
std::array<double, 4> place_at(double x, double y, double pageW, double pageH, double w, double h);

// The same placement on the page as shown, taken back into the page's user
// space through its display matrix m (see `page_local_rect_in_user_space`),
// its corners ordered: the w x h box is w wide and h high where the page is
// shown, turned or not, its top-left corner at the point. On an upright page
// whose shown box starts at the origin this is `place_at`; a matrix that
// cannot be inverted gives `place_at`.
std::array<double, 4> place_at_in_user_space(double x, double y, double pageW, double pageH, double w, double h,
                                             const std::array<double, 6>& m);

// The user-space rectangle (x1, y1, x2, y2) of a page-local rectangle (x, y
// its top-left corner, y down) clipped to a W x H page: each edge is
// lowered to the page's far side and raised to 0, so a rectangle wholly off
// one side collapses onto the page's edge (text boxes and links).
std::array<double, 4> page_local_rect(double x, double y, double w, double h, double pageW, double pageH);

// The page-local rectangle {x, y, w, h} (top-left origin, y down, as the page
// is shown) of a user-space rectangle {x0, y0, x1, y1}, through the page's
// display matrix m (user to shown): the bounds of its corners there, the
// inverse of `page_local_rect_in_user_space`. On an upright page whose shown
// box starts at the origin this is {x0, H - y1, x1 - x0, y1 - y0}.
std::array<double, 4> shown_page_local_rect(const std::array<double, 4>& user, const std::array<double, 6>& m);

// The same clipped rectangle taken back into the page's user space through
// its display matrix m ([a b c d e f], user space to the displayed page:
// origin at the top left of the shown box, y down, the page's turn applied),
// its corners ordered. On an upright page whose shown box starts at the
// origin this is `page_local_rect`; on a turned page, or one whose box starts
// elsewhere, the rectangle still covers what was drawn on the page. A matrix
// that cannot be inverted gives `page_local_rect`.
std::array<double, 4> page_local_rect_in_user_space(double x, double y, double w, double h, double pageW,
                                                    double pageH, const std::array<double, 6>& m);

// The colour of new notes from the "VXMPdfNoteColor" value: "#RRGGBB"
// (hexadecimal), else yellow.
std::array<double, 3> note_colour(const std::optional<std::string>& setting);

// "D:YYYYMMDDHHmmSS+HH'mm'" of a local time with its offset from GMT in seconds.
std::string pdf_date(const std::tm& local, long offsetSeconds);
// The current local time as a PDF date.
std::string pdf_date_now();

// The login's full name (the first field of its GECOS entry); "" when none.
std::string full_user_name();

}  // namespace vxm_pdfannot
