// One QApplication on the offscreen platform for the whole test program.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "platform/core/serial_queue.h"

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

// The program makes its application before its first test, so a test run
// alone may build widgets (a fixture's members) before it calls vxmTestApp().
struct VXMTestAppEnvironment : ::testing::Environment {
  void SetUp() override { vxmTestApp(); }
  // Background renders still running end before the program's statics do.
  void TearDown() override { platform::finish_before_exit(); }
};
inline ::testing::Environment* const vxmTestAppEnvironment =
    ::testing::AddGlobalTestEnvironment(new VXMTestAppEnvironment);
