// The window's side of the tool catalogue (engines/core/tool.h holds the 47
// tools and their raw identifiers): each tool's display name (toolbox
// tooltips, the status bar, help text), the name of its image among the
// application's assets, and the symbol name shown where the image is not.
// Several tools share a display name ("Line", "Eraser") or a symbol; a tool is
// always known by its case or raw identifier, never by these names.
#pragma once

#include <string_view>

#include "engines/core/tool.h"

// "Free Hand", "Selection", "Highlight Text", ...
std::string_view vxm_tool_display_name(vxm_tool tool);
// "ai_tool_fhpath", ...
std::string_view vxm_tool_asset_image(vxm_tool tool);
// "pencil.and.scribble", "cursorarrow", ...
std::string_view vxm_tool_symbol(vxm_tool tool);

// The symbol of the tool with this raw identifier, "" for any other text
// (callers that hold tools by raw identifier, such as the PDF tools bar).
std::string_view vxm_tool_symbol_for_raw(std::string_view raw);
