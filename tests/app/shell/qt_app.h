// One QApplication on the offscreen platform for the shell's widget tests.
#pragma once

#include <QApplication>
#include <cstdlib>

inline QApplication& vxmShellTestApp() {
  static int argc = 1;
  static char name[] = "app_shell_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return new QApplication(argc, argv);
  }();
  return *app;
}
