// Points the application's own folders (settings, logs, data) into a fresh
// temporary folder, once per program, before anything opens the standard
// user defaults or the log file. Answers that folder. A program that
// includes this header does it before its first test (the standard store
// is opened once per process, so a later call would come too late).
#pragma once

#include <cstdlib>
#include <string>

#include "tests/support/scratch_folder.h"

inline const std::string& vxmIsolateAppFolders() {
  static const std::string home = [] {
    const std::string folder = vxmtest::scratchFolder("vxm-settings-home-");
    setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
    setenv("XDG_STATE_HOME", (folder + "/state").c_str(), 1);
    setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
    return folder;
  }();
  return home;
}

inline const bool vxmAppFoldersIsolatedAtStart = (vxmIsolateAppFolders(), true);
