// The sizes of the spray and eraser tools: their user-defaults keys and the
// sizes the toolbox shows while none was chosen. The drawing engine, the
// document controller's tool setup and the toolbox use this one pair.
#pragma once

#include <string_view>

// The user-defaults keys of the two sizes (doubles; absent when none was chosen).
inline constexpr std::string_view kVXMSpraySizeKey = "VXMSpraySize";
inline constexpr std::string_view kVXMEraserSizeKey = "VXMEraserSize";

// The sizes the toolbox shows while none was chosen: the tools use the same
// when their key is absent, and so does the controller's tool setup.
inline constexpr double kVXMDefaultSpraySize = 15;
inline constexpr double kVXMDefaultEraserSize = 10;
