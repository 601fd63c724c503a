// One QApplication on the offscreen platform for the whole test program.
#pragma once

#include <QApplication>
#include <cstdlib>
#include <memory>

inline QApplication& vxmTestApp() {
  static int argc = 1;
  static char name[] = "canvas_view_tests";
  static char* argv[] = {name, nullptr};
  static std::unique_ptr<QApplication> app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return std::make_unique<QApplication>(argc, argv);
  }();
  return *app;
}
