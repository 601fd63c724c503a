// The AI views' test programs' application: offscreen, made after the PDF
// UI's web engine settings (which must come before the application object),
// once, and never destroyed (Qt's input devices are statics).
#pragma once

#include <QApplication>
#include <cstdlib>

#include "pdfui/pdfui.h"

inline QApplication& aiUiTestApp() {
  if (auto* existing = qobject_cast<QApplication*>(QApplication::instance())) return *existing;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  vxm::pdfui::preparePdfUi();
  static int argc = 1;
  static char name[] = "services_ai_ui_tests";
  static char* argv[] = {name, nullptr};
  return *new QApplication(argc, argv);
}
