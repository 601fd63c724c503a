// The element pasteboard: copied drawing elements travel as SVG text under
// three types, so another drawing, SVG-aware applications and plain-text
// editors can all take them. The engine reaches the system pasteboard through
// the VXMPasteboard port the controller installs (platform/core/pasteboard.h).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/pasteboard.h"

// The pasteboard types, in the order they are declared.
inline constexpr std::string_view kVXMElementsPasteboardType = "com.vexmira.svg-elements";
inline constexpr std::string_view kVXMSVGImagePasteboardType = "public.svg-image";

// Writes the SVG text under the elements and SVG image types, and the plain
// text (the SVG text when none) under the plain string type.
void writeSVGToPasteboard(VXMPasteboard& pasteboard, const std::string& svg,
                          const std::optional<std::string>& plainText);

// The SVG text to paste, first match wins: the elements type when not empty;
// the SVG image type, then the plain string, when it contains "<svg"; else none.
std::optional<std::string> pasteboardSVGText(const VXMPasteboard& pasteboard);
