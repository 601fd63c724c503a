// Script alerts, confirmations and prompts as modal message boxes: a message
// with a line break shows its first line as the text and the rest as the
// informative text; a prompt adds a 260 x 24 field holding the default text.
// The box belongs to the active window (the one that started the run), so
// it comes up in front of it. Called off the main thread, the box is shown on the main thread and the
// caller waits for the answer.
#pragma once

#include "services/scripting/jsx_runner.h"

svgscene::DialogResponse vxmRunScriptDialog(const svgscene::DialogRequest& request);

// Hands vxmRunScriptDialog to the scripting bridge, which registers it with
// the runner before the next run.
void vxmInstallScriptDialogs();
