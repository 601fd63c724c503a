/*
 * Converts rectangles between the page as shown, y down from the top, and PDF user space, y up.
 * Placing shifts a fixed-size box until it fits the page; clipping cuts a rectangle at the page's
 * edges. Both have a plain form that only flips y and a form that inverts the display matrix,
 * falling back to the plain one. The other functions read a colour setting, format dates and look
 * up the login's name.
 */
#include "models/pdf/pdf_annot_rules.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace vxm_pdfannot {

std::array<double, 4> place_at(double x, double y, double pageW, double pageH, double w, double h) {
  if (x < 0) x = 0;
  // The size is kept: on a 612 x 792 page a 20 x 20 box at (605, 10) moves to x = 592 and gives
  // {592, 762, 612, 782}.
  if (x > pageW - w) x = std::max(pageW - w, 0.0);
  if (y < 0) y = 0;
  if (y > pageH - h) y = std::max(pageH - h, 0.0);
  return {x, pageH - y - h, x + w, pageH - y};
}

namespace {

// The user-space point of a shown point under the display matrix m (its
// determinant det, not 0).
std::array<double, 2> shown_to_user_point(double dx, double dy, const std::array<double, 6>& m, double det) {
  dx -= m[4], dy -= m[5];
  return {(m[3] * dx - m[2] * dy) / det, (m[0] * dy - m[1] * dx) / det};
}

}  // namespace

std::array<double, 4> place_at_in_user_space(double x, double y, double pageW, double pageH, double w, double h,
                                             const std::array<double, 6>& m) {
  const double det = m[0] * m[3] - m[2] * m[1];
  // Written as a negated >= so that a NaN determinant also takes the fallback instead of reaching
  // the division.
  if (!(std::fabs(det) >= 1e-12)) return place_at(x, y, pageW, pageH, w, h);
  // Pulled inside the shown page as `place_at` does.
  const std::array<double, 4> shown = place_at(x, y, pageW, pageH, w, h);
  const double left = shown[0], top = pageH - shown[3];
  // Two opposite corners go back, and a turn can swap their order. With m = [0 1 1 0 0 0], a 150 x
  // 38 box at (10, 30) gives (68, 10) and (30, 160), ordered to {30, 10, 68, 160}.
  const std::array<double, 2> a = shown_to_user_point(left, top + h, m, det);
  const std::array<double, 2> b = shown_to_user_point(left + w, top, m, det);
  return {std::min(a[0], b[0]), std::min(a[1], b[1]), std::max(a[0], b[0]), std::max(a[1], b[1])};
}

std::array<double, 4> page_local_rect(double x, double y, double w, double h, double pageW, double pageH) {
  const auto clip = [](double v, double far) { return std::max(std::min(v, far), 0.0); };
  return {clip(x, pageW), pageH - clip(y + h, pageH), clip(x + w, pageW), pageH - clip(y, pageH)};
}

std::array<double, 4> shown_page_local_rect(const std::array<double, 4>& user, const std::array<double, 6>& m) {
  const auto shown = [&](double x, double y) {
    return std::array<double, 2>{m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]};
  };
  // No clipping here, so a rectangle reaching past the page keeps its full size.
  const std::array<double, 2> a = shown(user[0], user[1]), b = shown(user[2], user[3]);
  const double x = std::min(a[0], b[0]), y = std::min(a[1], b[1]);
  return {x, y, std::max(a[0], b[0]) - x, std::max(a[1], b[1]) - y};
}

std::array<double, 4> page_local_rect_in_user_space(double x, double y, double w, double h, double pageW,
                                                    double pageH, const std::array<double, 6>& m) {
  const double det = m[0] * m[3] - m[2] * m[1];
  if (!(std::fabs(det) >= 1e-12)) return page_local_rect(x, y, w, h, pageW, pageH);
  const auto clip = [](double v, double far) { return std::max(std::min(v, far), 0.0); };
  const std::array<double, 2> a = shown_to_user_point(clip(x, pageW), clip(y + h, pageH), m, det);
  const std::array<double, 2> b = shown_to_user_point(clip(x + w, pageW), clip(y, pageH), m, det);
  return {std::min(a[0], b[0]), std::min(a[1], b[1]), std::max(a[0], b[0]), std::max(a[1], b[1])};
}

std::array<double, 3> note_colour(const std::optional<std::string>& setting) {
  constexpr std::array<double, 3> yellow{1, 1, 0};
  if (!setting || setting->size() != 7 || (*setting)[0] != '#') return yellow;
  // One hexadecimal number after the hash: leading blanks and a 0x prefix
  // allowed, nothing after it.
  std::string digits = setting->substr(1);
  digits.erase(0, digits.find_first_not_of(" \t\n\r\f\v"));
  // "#0x12AB" passes the length test and reads as 0x12AB, giving (0, 18/255, 171/255). A bare "0x"
  // keeps its x and fails the digit test below.
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) digits.erase(0, 2);
  if (digits.empty() ||
      !std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isxdigit(c) != 0; }))
    return yellow;
  // At most six hex digits are left, so the value fits in 24 bits.
  const unsigned long v = std::strtoul(digits.c_str(), nullptr, 16);
  return {double((v >> 16) & 255) / 255, double((v >> 8) & 255) / 255, double(v & 255) / 255};
}

std::string pdf_date(const std::tm& t, long offsetSeconds) {
  // The sign is taken apart from the magnitude, or an offset of -1800 would lose it in the zero
  // hours. -12600 gives -03'30'; spare seconds are dropped.
  const char sign = offsetSeconds >= 0 ? '+' : '-';
  const long m = offsetSeconds >= 0 ? offsetSeconds : -offsetSeconds;
  const long hours = m / 3600, minutes = (m - hours * 3600) / 60;
  char buf[128];
  std::snprintf(buf, sizeof buf, "D:%04ld%02ld%02ld%02ld%02ld%02ld%c%02ld'%02ld'", long(t.tm_year) + 1900,
                long(t.tm_mon) + 1, long(t.tm_mday), long(t.tm_hour), long(t.tm_min), long(t.tm_sec), sign, hours,
                minutes);
  return buf;
}

std::string pdf_date_now() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return pdf_date(local, local.tm_gmtoff);
}

std::string full_user_name() {
  std::vector<char> buf(16384);
  passwd pw{};
  passwd* found = nullptr;
  // A lookup without a match returns 0 with found null, so both are tested. The entry's strings
  // live in buf and are copied before it goes.
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) != 0 || !found || !found->pw_gecos) return {};
  std::string gecos = found->pw_gecos;
  return gecos.substr(0, gecos.find(','));
}

}  // namespace vxm_pdfannot
