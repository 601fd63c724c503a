// The AI assistant's windows in the application: registers the "AI Script
// Console" and "AI Console" palette bodies, the Settings window's AI pane and
// the log file's sink. Called once by vxm's main(),
// before a palette is shown; the console's hooks (the replace question, the
// pasteboard, showing the Scripts palette) are installed when the palette's
// body is first made.
#pragma once

#include <string>

void vxmRegisterAIViews();
// The modal question before a saved script replaces file ("Replace" first).
bool vxmConfirmReplaceScript(const std::string& file);
