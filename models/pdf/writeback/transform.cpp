/*
 * Turns SVG transform text into matrices, and matrices into changes in PDF user space.
 * parse_transform_list splits the text into items, item_matrix builds one matrix per item, and the
 * products accumulate from left to right. pdf_space_delta runs that parser on the old and the new
 * text, inverts the old matrix and wraps the quotient in the page matrix. Failures come back as
 * false or as a reason text, and no state is kept between calls.
 */
#include "models/pdf/writeback/transform.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "scene/core/node.h"

namespace pdfp {

namespace {

constexpr double kPi = 3.141592653589793;

bool is_sep(char c) { return svgscene::is_xml_space(c) || c == ','; }

void skip_seps(std::string_view s, size_t& i) {
  while (i < s.size() && is_sep(s[i])) ++i;
}

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Reads one number at s[i] as strtod would (leading white space skipped).
bool read_number(std::string_view s, size_t& i, double& out) {
  if (i >= s.size()) return false;
  // strtod needs a terminated buffer; numbers are short.
  size_t end = i;
  while (end < s.size() && !is_sep(s[end]) && s[end] != ')' && s[end] != '(') ++end;
  std::string piece(s.substr(i, end - i));
  // The caller has already skipped separators and handled ")", so an empty piece here means a
  // stray "(".
  if (piece.empty()) return false;
  char* stop = nullptr;
  const double v = svgscene::c_strtod(piece.c_str(), &stop);
  if (stop == piece.c_str()) return false;
  // Advances only past what was read, so "10-5" yields 10 and then, on the next call, -5. In "5px"
  // the 5 is read and the next call fails at "px".
  i += size_t(stop - piece.c_str());
  out = v;
  return true;
}

bool item_matrix(std::string_view name, const std::vector<double>& n, Affine& m) {
  const size_t k = n.size();
  if (name == "matrix") {
    if (k != 6) return false;
    m = {n[0], n[1], n[2], n[3], n[4], n[5]};
  } else if (name == "translate") {
    if (k != 1 && k != 2) return false;
    m = {1, 0, 0, 1, n[0], k == 2 ? n[1] : 0};
  } else if (name == "scale") {
    if (k != 1 && k != 2) return false;
    // One factor serves both axes: scale(2) gives {2, 0, 0, 2, 0, 0}, whereas translate(5) leaves
    // y at 0.
    m = {n[0], 0, 0, k == 2 ? n[1] : n[0], 0, 0};
  } else if (name == "rotate") {
    if (k != 1 && k != 3) return false;
    const double t = n[0] * kPi / 180.0;
    const Affine r{std::cos(t), std::sin(t), -std::sin(t), std::cos(t), 0, 0};
    if (k == 1) {
      m = r;
    } else {
      // Moves the centre to the origin, rotates, then moves back. With rotate(90, 10, 0) the point
      // (11, 0) goes to (1, 0), (0, 1) and finally (10, 1).
      m = affine_multiply(affine_multiply(Affine{1, 0, 0, 1, n[1], n[2]}, r), Affine{1, 0, 0, 1, -n[1], -n[2]});
    }
  } else if (name == "skewX") {
    if (k != 1) return false;
    m = {1, 0, std::tan(n[0] * kPi / 180.0), 1, 0, 0};
  } else if (name == "skewY") {
    if (k != 1) return false;
    m = {1, std::tan(n[0] * kPi / 180.0), 0, 1, 0, 0};
  } else {
    return false;
  }
  return true;
}

}  // namespace

bool is_identity(const Affine& m) {
  return std::fabs(m[0] - 1) < 1e-9 && std::fabs(m[1]) < 1e-9 && std::fabs(m[2]) < 1e-9 &&
         std::fabs(m[3] - 1) < 1e-9 && std::fabs(m[4]) < 1e-9 && std::fabs(m[5]) < 1e-9;
}

bool affine_invert(const Affine& m, Affine& out) {
  const double det = m[0] * m[3] - m[1] * m[2];
  // The limit is absolute, so a very small but regular scale is refused too: scale(1e-7) has a
  // determinant of about 1e-14.
  if (!std::isfinite(det) || std::fabs(det) < 1e-12) return false;
  // For {2, 0, 0, 2, 10, 20} the determinant is 4 and the inverse {0.5, 0, 0, 0.5, -5, -10}.
  const Affine inv{m[3] / det,
                   -m[1] / det,
                   -m[2] / det,
                   m[0] / det,
                   (m[2] * m[5] - m[4] * m[3]) / det,
                   (m[1] * m[4] - m[5] * m[0]) / det};
  for (double v : inv)
    if (!std::isfinite(v)) return false;
  out = inv;
  return true;
}

void affine_map(const Affine& m, double x, double y, double& ox, double& oy) {
  ox = m[0] * x + m[2] * y + m[4];
  oy = m[1] * x + m[3] * y + m[5];
}

bool parse_transform_list(std::string_view s, Affine& out) {
  Affine result = kAffineIdentity;
  size_t i = 0;
  skip_seps(s, i);
  while (i < s.size()) {
    const size_t start = i;
    while (i < s.size() && is_letter(s[i])) ++i;
    if (i == start) return false;
    const std::string_view name = s.substr(start, i - start);
    skip_seps(s, i);
    if (i >= s.size() || s[i] != '(') return false;
    ++i;
    std::vector<double> numbers;
    for (;;) {
      skip_seps(s, i);
      if (i >= s.size()) return false;
      if (s[i] == ')') {
        ++i;
        break;
      }
      // Six is the largest count an item takes, so a seventh number fails before it is read.
      if (numbers.size() == 6) return false;
      double v = 0;
      if (!read_number(s, i, v)) return false;
      numbers.push_back(v);
    }
    Affine m;
    if (!item_matrix(name, numbers, m)) return false;
    // Multiplying on the right makes later items apply first: "translate(10) scale(2)" takes x = 3
    // to 6 and then to 16.
    result = affine_multiply(result, m);
    skip_seps(s, i);
  }
  out = result;
  return true;
}

SpaceResult to_pdf_space(const PageMatrices& pages, int32_t page, const Affine& m) {
  SpaceResult r;
  auto it = pages.find(page);
  if (it == pages.end()) {
    r.reason = "page p" + std::to_string(page) + " published no pageM";
    return r;
  }
  Affine inv;
  if (!affine_invert(it->second, inv)) {
    r.reason = "pageM of p" + std::to_string(page) + " is singular";
    return r;
  }
  r.ok = true;
  r.matrix = affine_multiply(inv, m);
  return r;
}

SpaceResult pdf_space_delta(const PageMatrices& pages, int32_t page, std::string_view old_text,
                            std::string_view new_text, const std::string& id, DeltaUse use) {
  SpaceResult r;
  Affine oldm, newm, oldinv;
  if (!parse_transform_list(old_text, oldm) || !parse_transform_list(new_text, newm)) {
    r.reason = use == DeltaUse::moved ? "unparseable transform on '" + id + "'"
                                      : "unparseable transform on duplicate of '" + id + "'";
    return r;
  }
  if (!affine_invert(oldm, oldinv)) {
    r.reason = use == DeltaUse::moved ? "old transform on '" + id + "' is singular \u2014 cannot derive the delta"
                                      : "source transform of '" + id + "' is singular";
    return r;
  }
  const Affine delta = affine_multiply(newm, oldinv);
  auto it = pages.find(page);
  if (it == pages.end()) {
    r.reason = "page p" + std::to_string(page) + " published no pageM";
    return r;
  }
  Affine pinv;
  if (!affine_invert(it->second, pinv)) {
    r.reason = "pageM of p" + std::to_string(page) + " is singular";
    return r;
  }
  r.ok = true;
  // With P = {1, 0, 0, -1, 0, 800} and a delta that adds 10 to y, y becomes 800 - y, then 810 - y,
  // then y - 10: down on the page group is a decrease in PDF space.
  r.matrix = affine_multiply(pinv, affine_multiply(delta, it->second));
  return r;
}

}  // namespace pdfp
