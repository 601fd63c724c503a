// The scripting windows in the application: registers the "Scripts"
// palette's body, gives the shared scripts model the Script Parameters
// dialog, and lets the library open new scripts in their consoles and tell
// a console that its file was renamed. Called once by vxm's main(), after
// the scripts model's engine hook is installed.
#pragma once

namespace vxm::scripting {

void registerScriptingViews();

}  // namespace vxm::scripting
