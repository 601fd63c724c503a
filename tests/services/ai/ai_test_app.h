// The test program's one Qt core application (the script runner's engine
// needs one), made on first use.
#pragma once

#include <QCoreApplication>

inline QCoreApplication* aiTestApp() {
  static QCoreApplication* app = [] {
    static int argc = 1;
    static char name[] = "services_ai_tests";
    static char* argv[] = {name, nullptr};
    return QCoreApplication::instance() ? QCoreApplication::instance() : new QCoreApplication(argc, argv);
  }();
  return app;
}
