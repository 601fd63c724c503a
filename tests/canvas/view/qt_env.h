// One QApplication on the offscreen platform for the whole test program.
#pragma once

#include <QApplication>
#include <cstdlib>

inline QApplication& vxmTestApp() {
  static int argc = 1;
  static char name[] = "canvas_view_tests";
  static char* argv[] = {name, nullptr};
  // Never destroyed: input devices that synthetic events create are global
  // statics of Qt, and tearing the application down after them crashes at exit.
  static QApplication* app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return new QApplication(argc, argv);
  }();
  return *app;
}
