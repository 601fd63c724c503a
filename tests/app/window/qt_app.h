// One QApplication on the offscreen platform for the window tests.
#pragma once

#include <QApplication>
#include <cstdlib>

#include "platform/core/main_queue.h"

inline QApplication& vxmWindowTestApp() {
  static int argc = 1;
  static char name[] = "app_window_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return new QApplication(argc, argv);
  }();
  return *app;
}

inline void vxmWindowDrain() {
  for (int i = 0; i < 4; ++i) platform::MainQueue::shared().drain();
}
