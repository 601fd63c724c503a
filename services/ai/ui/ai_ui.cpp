/*
 * Connects the AI views to the application by handing out factories, so the palettes and the
 * settings pane are built when their owner asks for one. The script console's hooks go in on the
 * first call to aiUiConsole(), which runs as the script palette's body is made. The typing fields
 * are found by object name, which ties this code to the names the views give their prompt lines.
 */
#include "services/ai/ui/ai_ui.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include "app/controller/palette_manager.h"
#include "app/log/log_file.h"
#include "app/menus/responder.h"
#include "app/palettes/palette_window_manager.h"
#include "app/pasteboard/qt_pasteboard.h"
#include "app/settings/settings_window.h"
#include "platform/qt/user_defaults.h"
#include "services/ai/ai_log.h"
#include "services/ai/script_console.h"
#include "services/ai/ui/ai_console_view.h"
#include "services/ai/ui/ai_pane.h"
#include "services/ai/ui/script_console_view.h"

// Return picks Replace, the default button, while Escape counts as Cancel because that is the sole
// button with the reject role. The result is true only when Replace was the button clicked.
bool vxmConfirmReplaceScript(const std::string& file) {
  QMessageBox box(VXMResponderChain::dialogParent());
  box.setIcon(QMessageBox::Warning);
  box.setWindowTitle("AI Script Console");
  box.setText(QString::fromUtf8("A script named \u201c") + QString::fromStdString(file) +
              QString::fromUtf8("\u201d already exists"));
  box.setInformativeText("Replace it with the version written here?");
  QPushButton* replace = box.addButton("Replace", QMessageBox::AcceptRole);
  box.addButton("Cancel", QMessageBox::RejectRole);
  box.setDefaultButton(replace);
  box.exec();
  return box.clickedButton() == replace;
}

namespace {

// The shared console with the application's hooks, made when the palette is
// first shown (so start-up opens neither the key store nor the library).
VXMAIScriptConsoleVM& aiUiConsole() {
  static VXMAIScriptConsoleVM& vm = [] () -> VXMAIScriptConsoleVM& {
    VXMAIScriptConsoleVM& console = VXMAIScriptConsoleVM::shared();
    console.confirmReplaceScript = vxmConfirmReplaceScript;
    // Static because the console is given just its address, which has to stay valid after this
    // lambda returns.
    static VXMQtPasteboard pasteboard;
    console.pasteboard = &pasteboard;
    console.showScriptsPalette = [] {
      VXMPaletteManager& palettes = VXMPaletteManager::shared();
      QWidget* window = nullptr;
      if (auto* real = dynamic_cast<vxm::palettes::PaletteWindowManager*>(&palettes)) window = real->documentWindow();
      // Reached when the manager is of another type or has no document window.
      if (!window) window = QApplication::activeWindow();
      palettes.setPaletteVisible("Scripts", window, QRect());
    };
    return console;
  }();
  return vm;
}

}  // namespace

QWidget* vxmMakeAIScriptConsoleRoot() {
  auto* root = new VXMAIScriptConsoleView(aiUiConsole(), platform::UserDefaults::standard());
  root->setObjectName("vxm.aiscript.root");
  return root;
}

namespace {

// The consoles are for typing: shown on the user's request, the keyboard goes
// to their prompt line.
QWidget* aiUiTypingPalette(QWidget* root, const char* prompt) {
  // findChild searches below root, not root itself; with no match the palette is returned without
  // a typing field.
  if (QWidget* field = root->findChild<QWidget*>(prompt))
    field->setProperty(vxm::palettes::PaletteWindowManager::kTypingFieldProperty, true);
  return root;
}

}  // namespace

void vxmRegisterAIViews() {
  static bool registered = false;
  // A second call returns here, so nothing is registered twice.
  if (registered) return;
  registered = true;
  vxmSetAILogFileSink([](std::string_view category, std::string_view message) {
    vxm::VXMLogFile::shared().write(category, message);
  });
  vxm::palettes::PaletteWindowManager::registerBody(
      "AI Script Console", [](vxm::palettes::PaletteWindowManager&) {
        return aiUiTypingPalette(vxmMakeAIScriptConsoleRoot(), "vxm.aiscript.prompt");
      });
  vxm::palettes::PaletteWindowManager::registerBody("AI Console", [](vxm::palettes::PaletteWindowManager& manager) {
    QWidget* root = vxmMakeAIConsoleRoot(manager);
    root->setObjectName("vxm.aiconsole.root");
    return aiUiTypingPalette(root, "vxm.aiconsole.prompt");
  });
  vxmSetSettingsPaneMaker(VXMSettingsSection::ai, [] { return new VXMAIPane; });
}
