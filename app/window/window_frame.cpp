/*
 * Moves QWidget's opaque geometry bytes to and from the user defaults; saving and restoring must
 * use the same name.
 */
#include "app/window/window_frame.h"

#include <QByteArray>
#include <QWidget>
#include <optional>
#include <string>

#include "platform/qt/user_defaults.h"

// With nothing stored under the name, the window keeps its current geometry.
void vxmRestoreWindowFrame(QWidget* window, const char* autosaveName) {
  if (const std::optional<std::string> frame = platform::UserDefaults::standard().data(autosaveName))
    window->restoreGeometry(QByteArray::fromStdString(*frame));
}

void vxmSaveWindowFrame(const QWidget* window, const char* autosaveName) {
  platform::UserDefaults::standard().set_data(autosaveName, window->saveGeometry().toStdString());
}
