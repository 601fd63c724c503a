// The offscreen application the dialog tests share, made on first use.
#pragma once

#include <QApplication>
#include <cstdlib>

inline void dialogsTestApp() {
  if (qApp) return;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static int argc = 1;
  static char name[] = "app_dialogs_tests";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);
}
