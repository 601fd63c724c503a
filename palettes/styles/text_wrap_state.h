// The values of the Text Wrap palette: the five wrap modes and six sides with
// the texts the palette shows, the wrap of the selected objects as the
// engine reports it (read leniently from JSON text; unknown mode and side
// texts kept as they are), the parameters an edit sends back, and the
// evaluation of the engine's answer. Plain C++, any thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace vxm::palettes {

enum class VXMTextWrapMode { none, boundingBox, contour, jumpObject, nextColumn };
enum class VXMTextWrapSide { bothSides, leftSide, rightSide, largestArea, towardsSpine, awayFromSpine };

inline constexpr std::array<VXMTextWrapMode, 5> kTextWrapModes{
    VXMTextWrapMode::none, VXMTextWrapMode::boundingBox, VXMTextWrapMode::contour, VXMTextWrapMode::jumpObject,
    VXMTextWrapMode::nextColumn};
inline constexpr std::array<VXMTextWrapSide, 6> kTextWrapSides{
    VXMTextWrapSide::bothSides,   VXMTextWrapSide::leftSide,     VXMTextWrapSide::rightSide,
    VXMTextWrapSide::largestArea, VXMTextWrapSide::towardsSpine, VXMTextWrapSide::awayFromSpine};

std::string_view textWrapModeRaw(VXMTextWrapMode mode);
std::string_view textWrapModeTitle(VXMTextWrapMode mode);
std::string_view textWrapModeHelp(VXMTextWrapMode mode);
// Bounding box and contour: invert, the side offsets and the side apply.
bool textWrapModeIsBoxWrap(VXMTextWrapMode mode);
// Exactly one of the raw values, else none.
std::optional<VXMTextWrapMode> textWrapModeFromRaw(std::string_view raw);

std::string_view textWrapSideRaw(VXMTextWrapSide side);
std::string_view textWrapSideTitle(VXMTextWrapSide side);
std::optional<VXMTextWrapSide> textWrapSideFromRaw(std::string_view raw);

struct VXMTextWrapState {
  int64_t count = 0;
  std::string mode = "None";
  bool modeMixed = false;
  bool inverse = false;
  bool inverseMixed = false;
  std::string side = "BothSides";
  bool sideMixed = false;
  double top = 0, left = 0, bottom = 0, right = 0;
  bool offsetsMixed = false;
  bool uniform = true;
  bool operator==(const VXMTextWrapState&) const = default;

  // The empty state for text that is not a JSON object, or whose "count" is
  // absent, not a number or 0; otherwise each member on its own, its default
  // when absent or of the wrong type (no range applied).
  static VXMTextWrapState fromJSON(std::string_view text);
  // "mode", "inverse", the four offsets, and "side" only when it is set and not mixed.
  nlohmann::json parameters() const;
};

// The picture of a mode on a w by h frame (points, y down): the text lines'
// rectangles, and the object's outline (none for the mode none; an ellipse
// for contour, else the rectangle 8, 3.5, 7 by 9).
struct VXMTextWrapIconRect {
  double x, y, w, h;
  bool operator==(const VXMTextWrapIconRect&) const = default;
};
struct VXMTextWrapIconShape {
  std::vector<VXMTextWrapIconRect> lines;
  bool outline = false;
  bool ellipse = false;
  VXMTextWrapIconRect object{8, 3.5, 7, 9};
};
VXMTextWrapIconShape textWrapModeIcon(VXMTextWrapMode mode, double w, double h);

// The answer of a wrap edit: none for success ("ok", else "noop", true),
// else the message ("error" when it is text, else "The text wrap could not be
// applied."). A failed call is that message too.
std::optional<std::string> textWrapAnswerFailure(const std::optional<nlohmann::json>& answer);

}  // namespace vxm::palettes
