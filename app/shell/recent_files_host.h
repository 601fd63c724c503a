// What the recent files (app/recents/) need of the application: the landed
// list of recent documents, opening a file in a window, the error sheet and
// the alert of a file that cannot be reached. Installed once at launch,
// before the list is first used.
#pragma once

void vxmInstallRecentFilesHost();
