// The comparison window behind the document's launchers: installed at
// start-up in place of the stand-in's comparison (the rendering-test calls
// stay with the windows installed before it). Main thread.
#pragma once

void vxmInstallCompareWindows();
