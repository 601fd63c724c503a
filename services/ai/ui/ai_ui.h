// The AI assistant's windows in the application: registers the "AI Script
// Console" palette body and installs the console's hooks (the replace
// question, the pasteboard, showing the Scripts palette, the log file).
// Called once by vxm's main(), before a palette is shown.
#pragma once

#include <string>

void vxmRegisterAIViews();
// The modal question before a saved script replaces file ("Replace" first).
bool vxmConfirmReplaceScript(const std::string& file);
