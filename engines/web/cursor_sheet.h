// The editor page's tool cursors: the style sheet (a header comment and one
// rule line per cursor slot, 95 lines) and the script that installs it in the
// page and keeps the work area's modifier classes ("vxm-shift", "vxm-option",
// "vxm-down", "vxm-precise") in step with the keyboard and mouse.
#pragma once

#include <string>

struct VXMCursorFactory {
  static std::string styleSheet();
};

// The sheet the document controller installs (VXMCursorFactory's).
std::string toolCursorStylesheet();

// The script that sets the sheet as the text of the style element
// "vxm-tool-cursors" (made once) and, only the first time it runs in a page
// (window.__vxm_cursor_state_installed), installs the modifier listeners.
// Any exception is swallowed.
std::string vxmCursorStateScript(const std::string& stylesheetBase64);
