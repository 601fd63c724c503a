// Filter functions: the short forms of common filters that the "filter"
// property takes besides references (blur(), brightness(), contrast(),
// drop-shadow(), grayscale(), hue-rotate(), invert(), opacity(), saturate(),
// sepia()), applied one after the other in sRGB.
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "scene/render/context.h"
#include "scene/render/filter.h"

namespace svgscene {

namespace {

// Most functions in one list; longer lists are not read.
constexpr size_t kMaxFilterFunctions = 64;

// One call from the list. The name is in lower case, while the arguments keep the case they were
// written in. A url() holds its whole text as a single argument.
struct Function {
  std::string name;
  std::vector<std::string> args;
};

// "name(args) name(args) ..." into functions; false on anything else.
bool split_functions(std::string_view v, std::vector<Function>& out) {
  // i sits at the start of a function, or in the blanks before it, on each round. A failure part
  // way returns false with the functions read so far still in out, so out counts only when the
  // answer is true.
  size_t i = 0;
  while (i < v.size()) {
    while (i < v.size() && (v[i] == ' ' || v[i] == '\t' || v[i] == '\n' || v[i] == '\r' || v[i] == '\f')) ++i;
    if (i >= v.size()) break;
    size_t open = v.find('(', i), close = v.find(')', i);
    // Both brackets are searched from i, so text with no call left in it, such as "none", fails
    // here, and so does a ")" that comes before its "(".
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) return false;
    Function f;
    // A function is its name and "(" together: a blank between them (or
    // no name at all) is no function.
    std::string_view name = v.substr(i, open - i);
    if (name.empty() || name.find_first_of(" \t\n\r\f") != std::string_view::npos) return false;
    f.name = lower_ascii(name);
    std::string_view inner = v.substr(open + 1, close - open - 1);
    if (f.name == "url") {
      // The reference stays whole, as in "url(#a)", because parse_paint reads it in that form
      // later.
      f.args.push_back(std::string(v.substr(i, close + 1 - i)));
    } else {
      // Arguments separated by blanks; a colour function stays whole. A
      // comma between arguments makes the list unreadable.
      size_t j = 0;
      while (j < inner.size()) {
        char c = inner[j];
        if (c == ',') return false;
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
          ++j;
          continue;
        }
        size_t b = j;
        // Blanks and commas end an argument only at depth 0, so those inside a nested bracket stay
        // part of it.
        int depth = 0;
        while (j < inner.size()) {
          char d = inner[j];
          if (d == '(') ++depth;
          if (d == ')' && depth > 0) --depth;
          if (depth == 0 && (d == ' ' || d == ',' || d == '\t' || d == '\n' || d == '\r')) break;
          ++j;
        }
        f.args.emplace_back(inner.substr(b, j - b));
      }
    }
    // A colour function inside drop-shadow() ends at its own ")".
    if (f.name == "drop-shadow" && inner.find('(') != std::string_view::npos) {
      // The first ")" found was the colour's. In "drop-shadow(2px 2px rgb(0, 0, 0))" the text up
      // to it ends at "rgb(0, 0, 0", so the search goes on to the next ")" and the arguments, the
      // last of them cut short, are split again from the longer text.
      close = v.find(')', close + 1);
      if (close == std::string_view::npos) return false;
      f.args.clear();
      std::string_view whole = v.substr(open + 1, close - open - 1);
      size_t j = 0;
      while (j < whole.size()) {
        char c = whole[j];
        if (c == ',') return false;
        if (c == ' ') {
          ++j;
          continue;
        }
        size_t b = j;
        int depth = 0;
        while (j < whole.size() && !(depth == 0 && (whole[j] == ' ' || whole[j] == ','))) {
          if (whole[j] == '(') ++depth;
          if (whole[j] == ')') --depth;
          ++j;
        }
        f.args.emplace_back(whole.substr(b, j - b));
      }
    }
    out.push_back(std::move(f));
    if (out.size() > kMaxFilterFunctions) return false;
    // Reading resumes right after the ")", so functions need no blank between them.
    i = close + 1;
  }
  // An empty or blank value holds no function and counts as unreadable.
  return !out.empty();
}

// A number or a percentage (divided by 100); negative values are invalid.
bool amount(const Function& f, double def, double& out) {
  if (f.args.empty()) {
    out = def;
    return true;
  }
  if (f.args.size() != 1) return false;
  std::string t = trim(f.args[0]);
  bool percent = !t.empty() && t.back() == '%';
  if (percent) t.pop_back();
  char* end = nullptr;
  double v = std::strtod(t.c_str(), &end);
  // The number must use up the whole text, so "1px" fails, as does a lone "%", which is empty once
  // its sign is taken off. "50%" gives 0.5.
  if (t.empty() || end != t.c_str() + t.size() || !std::isfinite(v) || v < 0) return false;
  out = percent ? v / 100 : v;
  return true;
}

// Percentages are refused even where read_length accepts them. Callers use out only when the
// answer is true.
bool length_arg(const std::string& text, const LengthBasis& basis, double& out) {
  return read_length(text, LengthAxis::X, basis, out) && trim(text).find('%') == std::string::npos;
}

gfx::ImageFilterRef matrix(const std::array<float, 20>& m, gfx::ImageFilterRef in) {
  return gfx::ImageFilter::MakeColorFilter(gfx::ColorFilter::MakeMatrix(m.data()), std::move(in));
}

// r, g, b scaled by slope plus intercept; alpha scaled by alphaSlope.
std::array<float, 20> linear(double slope, double intercept, double alphaSlope = 1) {
  float s = static_cast<float>(slope), i = static_cast<float>(intercept);
  // Four rows of five, for r, g, b and alpha. The fifth number of a row is what is added, so the
  // intercept stands there in the colour rows and alpha is only scaled.
  return {s, 0, 0, 0, i, 0, s, 0, 0, i, 0, 0, s, 0, i, 0, 0, 0, static_cast<float>(alphaSlope), 0};
}

}  // namespace

bool is_single_reference(std::string_view value) {
  std::string t = trim(value);
  if (lower_ascii(t).rfind("url(", 0) != 0) return false;
  size_t close = t.find(')');
  // Only blanks may follow the first ")", so "url(#a) blur(2px)" is not a single reference.
  return close != std::string::npos && trim(std::string_view(t).substr(close + 1)).empty();
}

// Null has two meanings, told apart by valid: with valid false the list as a whole is rejected,
// even if earlier functions were fine; with valid true the element is drawn unchanged.
gfx::ImageFilterRef build_filter_functions(Ctx& ctx, const Node& el, std::string_view value, const Rect& bbox,
                                           bool& unsupported, bool& valid) {
  std::vector<Function> fns;
  valid = split_functions(value, fns);
  if (!valid) return nullptr;
  // em in the functions' lengths is of the element's own font size.
  const LengthBasis basis = length_basis(ctx, element_font_size(ctx, el));
  // Each step takes the chain so far as its input and replaces it, which makes the first function
  // in the list the first applied.
  gfx::ImageFilterRef chain;  // null: the element itself
  for (const Function& f : fns) {
    double a = 0;
    if (f.name == "url") {
      const Node* target = lookup_id(ctx, parse_paint(f.args[0]).ref);
      if (!target || target->tag != kTagFilter) {
        // A reference that does not resolve is left out of the list.
        ctx.result->add_unsupported("filter-unresolved");
        continue;
      }
      // filter_with_references may answer this very node, so it has to live until the build below
      // is done.
      Node merged;
      gfx::ImageFilterRef r = build_filter_over(filter_with_references(ctx, *target, merged), bbox, ctx.viewportWidth,
                                                ctx.viewportHeight, unsupported, chain,
                                                filter_basis(ctx, *target));
      // A null result stands for the filter's input unchanged, so the chain built so far is kept.
      if (r) chain = std::move(r);
    } else if (f.name == "blur") {
      double sigma = 0;
      if (f.args.size() > 1 || (f.args.size() == 1 && !length_arg(f.args[0], basis, sigma)) || sigma < 0) {
        valid = false;
        return nullptr;
      }
      chain = gfx::ImageFilter::MakeBlur(sigma, sigma, gfx::TileMode::Decal, chain);
    } else if (f.name == "drop-shadow") {
      // The shadow takes the element's own "color", or opaque black without one. An argument of
      // currentcolor leaves this value in place.
      uint32_t color = 0xFF000000u;
      if (auto c = style_property(el, "color")) parse_color(*c, color);
      std::vector<double> lengths;
      bool colorSeen = false;
      for (size_t k = 0; k < f.args.size(); ++k) {
        const std::string& arg = f.args[k];
        double v;
        if (length_arg(arg, basis, v)) {
          lengths.push_back(v);
          continue;
        }
        // The colour comes before the lengths or after them, never between.
        uint32_t c;
        // With "2px red 3px" the colour is at k = 1 of 3 and the list is rejected; "2px 3px red"
        // passes.
        const bool atAnEnd = k == 0 || k + 1 == f.args.size();
        if (colorSeen || !atAnEnd || !(lower_ascii(trim(arg)) == "currentcolor" || parse_color(arg, c))) {
          valid = false;
          return nullptr;
        }
        if (lower_ascii(trim(arg)) != "currentcolor") color = c;
        colorSeen = true;
      }
      // Two offsets, then an optional blur. Offsets may be negative, the blur may not.
      if (lengths.size() < 2 || lengths.size() > 3 || (lengths.size() == 3 && lengths[2] < 0)) {
        valid = false;
        return nullptr;
      }
      double sigma = lengths.size() == 3 ? lengths[2] : 0;
      chain = gfx::ImageFilter::MakeDropShadow(lengths[0], lengths[1], sigma, sigma, color, chain);
    } else if (f.name == "hue-rotate") {
      double deg = 0;
      if (f.args.size() > 1) {
        valid = false;
        return nullptr;
      }
      if (f.args.size() == 1) {
        std::string t = lower_ascii(trim(f.args[0]));
        char* end = nullptr;
        double v = std::strtod(t.c_str(), &end);
        // What strtod left over is the unit: "0.25turn" gives 0.25 and "turn", so 90 degrees.
        std::string unit(end ? end : "");
        if (end == t.c_str() || !std::isfinite(v)) {
          valid = false;
          return nullptr;
        }
        if ((unit.empty() && v == 0) || unit == "deg") deg = v;  // only 0 goes without a unit
        else if (unit == "rad") deg = v * 180 / M_PI;
        else if (unit == "grad") deg = v * 0.9;
        else if (unit == "turn") deg = v * 360;
        else {
          valid = false;
          return nullptr;
        }
      }
      chain = matrix(color_matrix("hueRotate", {deg}), chain);
    } else if (!amount(f, 1, a)) {
      // The names below share one optional amount, read ahead of them; left out, it is 1, so
      // grayscale() is full grey.
      valid = false;
      return nullptr;
    } else if (f.name == "brightness") {
      chain = matrix(linear(a, 0), chain);
    } else if (f.name == "contrast") {
      // The intercept keeps mid grey fixed: an amount of 2 gives slope 2 and intercept -0.5, and
      // 0.5 maps to 0.5 again.
      chain = matrix(linear(a, 0.5 - 0.5 * a), chain);
    } else if (f.name == "saturate") {
      chain = matrix(color_matrix("saturate", {a}), chain);
    } else if (f.name == "invert") {
      a = std::min(a, 1.0);
      // An amount of 1 gives 1 - x, and 0.5 gives slope 0 and flat 0.5. Beyond 1 the amount is
      // cut, as it is for opacity, grayscale and sepia.
      chain = matrix(linear(1 - 2 * a, a), chain);
    } else if (f.name == "opacity") {
      chain = matrix(linear(1, 0, std::min(a, 1.0)), chain);
    } else if (f.name == "grayscale" || f.name == "sepia") {
      // k is the share of the original colour that stays: 0 gives the full effect, 1 the identity
      // matrix.
      float k = static_cast<float>(1 - std::min(a, 1.0));
      std::array<float, 20> m{};
      const float g[9] = {0.2126f, 0.7152f, 0.0722f, 0.2126f, 0.7152f, 0.0722f, 0.2126f, 0.7152f, 0.0722f};
      const float sp[9] = {0.393f, 0.769f, 0.189f, 0.349f, 0.686f, 0.168f, 0.272f, 0.534f, 0.131f};
      const float* base = f.name == "grayscale" ? g : sp;
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
          float v = base[r * 3 + c];
          // Blends the effect's matrix towards identity. For grayscale(0.5) the first entry is
          // 0.2126 + (1 - 0.2126) * 0.5 = 0.6063.
          m[size_t(r * 5 + c)] = v + ((r == c ? 1 : 0) - v) * k;
        }
      // Row 3, column 3 passes alpha through. The loops fill only the colour rows, and a zero left
      // here would make the result transparent.
      m[18] = 1;
      chain = matrix(m, chain);
    } else {
      // A name matching no branch rejects the whole list, not just that function.
      valid = false;
      return nullptr;
    }
  }
  return chain;
}

}  // namespace svgscene
