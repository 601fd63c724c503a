// The launch probe of the area-text paragraph engine: the application calls
// it once at start-up; it installs the engine when it is available and logs
// which layout the boxes marked for it get ("[VXM-1314]").
#pragma once

#include <string>

// Runs its body at most once per process; true for the call that ran it.
bool vxm_probe_paragraph_engine();
// The line the probe logs for an engine that is or is not available.
std::string vxm_paragraph_probe_line(bool available);
