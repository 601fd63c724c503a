/*
 * Converts the engine's text wrap JSON to a state and back, maps modes and sides to their IDML
 * texts, computes the mode button's picture and reads the answer to an edit. Parsing is lenient: a
 * member that is missing or of the wrong type takes a default. The enumerations index the private
 * tables directly, and the reverse lookups scan the same tables, so both directions stay in step.
 */
#include "palettes/styles/text_wrap_state.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

namespace vxm::palettes {
namespace {

struct TextWrapModeInfo {
  std::string_view raw, title, help;
};
// Indexed by the numeric value of the mode, so rows must follow the order of the enumeration and a
// new mode needs its row at the matching place.
constexpr std::array<TextWrapModeInfo, 5> kTextWrapModeInfo{{
    {"None", "No text wrap", "No text wrap \u2014 the object does not push any text."},
    {"BoundingBoxTextWrap", "Wrap around bounding box",
     "Wrap around bounding box \u2014 the text flows around the object's box, inflated by the four offsets."},
    {"ContourTextWrap", "Wrap around object shape",
     "Wrap around object shape \u2014 stored as a contour wrap and re-opened as one by layout programs. This canvas draws it "
     "as the bounding box: it computes no silhouette."},
    {"JumpObjectTextWrap", "Jump object",
     "Jump object \u2014 the text jumps below the object instead of running beside it."},
    {"NextColumnTextWrap", "Jump to next column",
     "Jump to next column \u2014 the text stops at the object's top edge and continues in the next column or frame."},
}};

struct TextWrapSideInfo {
  std::string_view raw, title;
};
// Same rule as the mode table: one row per side, in enumeration order.
constexpr std::array<TextWrapSideInfo, 6> kTextWrapSideInfo{{
    {"BothSides", "Both Right & Left Sides"},
    {"LeftSide", "Left Side"},
    {"RightSide", "Right Side"},
    {"LargestArea", "Largest Area"},
    {"TowardsSpine", "Side Towards Spine"},
    {"AwayFromSpine", "Side Away from Spine"},
}};

// A number, or a flag as 1 and 0.
std::optional<double> textWrapNumber(const nlohmann::json& o, const char* key) {
  auto it = o.find(key);
  if (it == o.end()) return std::nullopt;
  if (it->is_boolean()) return it->get<bool>() ? 1.0 : 0.0;
  if (it->is_number()) return it->get<double>();
  return std::nullopt;
}

bool textWrapFlag(const nlohmann::json& o, const char* key, bool fallback) {
  std::optional<double> v = textWrapNumber(o, key);
  // Any non-zero number counts as true. A string such as "true" is neither number nor flag and
  // gives the fallback.
  return v ? *v != 0 : fallback;
}

}  // namespace

std::string_view textWrapModeRaw(VXMTextWrapMode mode) { return kTextWrapModeInfo[size_t(mode)].raw; }
std::string_view textWrapModeTitle(VXMTextWrapMode mode) { return kTextWrapModeInfo[size_t(mode)].title; }
std::string_view textWrapModeHelp(VXMTextWrapMode mode) { return kTextWrapModeInfo[size_t(mode)].help; }
bool textWrapModeIsBoxWrap(VXMTextWrapMode mode) {
  return mode == VXMTextWrapMode::boundingBox || mode == VXMTextWrapMode::contour;
}
std::optional<VXMTextWrapMode> textWrapModeFromRaw(std::string_view raw) {
  for (VXMTextWrapMode m : kTextWrapModes)
    if (textWrapModeRaw(m) == raw) return m;
  return std::nullopt;
}

std::string_view textWrapSideRaw(VXMTextWrapSide side) { return kTextWrapSideInfo[size_t(side)].raw; }
std::string_view textWrapSideTitle(VXMTextWrapSide side) { return kTextWrapSideInfo[size_t(side)].title; }
std::optional<VXMTextWrapSide> textWrapSideFromRaw(std::string_view raw) {
  for (VXMTextWrapSide s : kTextWrapSides)
    if (textWrapSideRaw(s) == raw) return s;
  return std::nullopt;
}

VXMTextWrapState VXMTextWrapState::fromJSON(std::string_view text) {
  const nlohmann::json o = nlohmann::json::parse(text, nullptr, false);
  if (!o.is_object()) return {};
  const std::optional<double> count = textWrapNumber(o, "count");
  // The count is truncated first, so 0.5 is treated like 0. Nothing selected gives the default
  // state, whatever other members the text holds.
  if (!count || int64_t(*count) == 0) return {};
  VXMTextWrapState s;
  s.count = int64_t(*count);
  auto text_of = [&](const char* key) {
    auto it = o.find(key);
    return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  s.mode = text_of("mode");
  s.side = text_of("side");
  s.modeMixed = textWrapFlag(o, "modeMixed", false);
  s.inverse = textWrapFlag(o, "inverse", false);
  s.inverseMixed = textWrapFlag(o, "inverseMixed", false);
  s.sideMixed = textWrapFlag(o, "sideMixed", false);
  s.offsetsMixed = textWrapFlag(o, "offsetsMixed", false);
  // The one flag that defaults to true: offsets count as uniform unless the engine says otherwise.
  s.uniform = textWrapFlag(o, "uniform", true);
  s.top = textWrapNumber(o, "top").value_or(0);
  s.left = textWrapNumber(o, "left").value_or(0);
  s.bottom = textWrapNumber(o, "bottom").value_or(0);
  s.right = textWrapNumber(o, "right").value_or(0);
  return s;
}

nlohmann::json VXMTextWrapState::parameters() const {
  // Each inner pair starts with a string, so nlohmann::json builds an object and not an array. The
  // count and the mixed flags describe a reading and are not sent.
  nlohmann::json p{{"mode", mode}, {"inverse", inverse}, {"top", top}, {"left", left}, {"bottom", bottom},
                   {"right", right}};
  // With differing sides there is no single value to send, so the member is omitted rather than
  // imposing one on every object.
  if (!side.empty() && !sideMixed) p["side"] = side;
  return p;
}

VXMTextWrapIconShape textWrapModeIcon(VXMTextWrapMode mode, double w, double /*h*/) {
  VXMTextWrapIconShape shape;
  shape.outline = mode != VXMTextWrapMode::none;
  shape.ellipse = mode == VXMTextWrapMode::contour;
  const double top = 3.5, bottom = 12.5;
  for (double y : {1.5, 5.0, 8.5, 12.0}) {
    const double m = y + 0.8;
    const bool meets = top <= m && m <= bottom;
    const VXMTextWrapIconRect full{1, y, w - 2, 1.6};
    switch (mode) {
      case VXMTextWrapMode::none: shape.lines.push_back(full); break;
      case VXMTextWrapMode::jumpObject:
        if (!meets) shape.lines.push_back(full);
        break;
      case VXMTextWrapMode::nextColumn:
        if (m < top) shape.lines.push_back(full);
        break;
      case VXMTextWrapMode::boundingBox:
      case VXMTextWrapMode::contour: {
        if (!meets) {
          shape.lines.push_back(full);
          break;
        }
        double a = 8, b = 15;
        if (mode == VXMTextWrapMode::contour) {
          // Half the width of an ellipse centred at (11.5, 8) with radii 3.5 and 4.5, at this
          // line's height. For m = 5.8, t is about -0.49 and s about 3.05, so the gap runs from
          // about 8.45 to 14.55. The max keeps rounding at the rim from giving sqrt a negative
          // number.
          const double t = (m - 8) / 4.5;
          const double s = 3.5 * std::sqrt(std::max(0.0, 1 - t * t));
          a = 11.5 - s;
          b = 11.5 + s;
        }
        // Leaves 1 point of air on either side of the object and 1 at the picture's edges. For the
        // box at width 22 the pieces run from 1 to 7 and from 16 to 21. A width of 17 or less
        // leaves no room on the right, and that piece is dropped.
        if (a - 1 > 1) shape.lines.push_back({1, y, a - 2, 1.6});
        if (b + 1 < w - 1) shape.lines.push_back({b + 1, y, w - 2 - b, 1.6});
        break;
      }
    }
  }
  return shape;
}

std::optional<std::string> textWrapAnswerFailure(const std::optional<nlohmann::json>& answer) {
  // No answer at all is treated as a refusal with a general message, so the checks below handle
  // one form.
  const nlohmann::json a =
      answer ? *answer : nlohmann::json{{"ok", false}, {"error", "The text wrap could not be applied."}};
  auto flag = [&](const char* key) {
    auto it = a.is_object() ? a.find(key) : a.end();
    // Accepts a JSON true and nothing else; a number 1 does not count here, unlike in
    // textWrapFlag.
    return a.is_object() && it != a.end() && it->is_boolean() && it->get<bool>();
  };
  // An absent result means success, and an edit that changed nothing counts as success too.
  if (flag("ok") || flag("noop")) return std::nullopt;
  if (a.is_object()) {
    auto it = a.find("error");
    if (it != a.end() && it->is_string()) return it->get<std::string>();
  }
  return std::string("The text wrap could not be applied.");
}

}  // namespace vxm::palettes
