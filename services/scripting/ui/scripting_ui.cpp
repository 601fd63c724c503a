#include "services/scripting/ui/scripting_ui.h"

#include <memory>

#include "app/palettes/palette_window_manager.h"
#include "services/scripting/scripts_vm.h"
#include "services/scripting/ui/script_console_window.h"
#include "services/scripting/ui/script_params_dialog.h"
#include "services/scripting/ui/scripts_palette_view.h"

namespace vxm::scripting {

void registerScriptingViews() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  // The model and the consoles are made when the palette is first shown or a
  // console first opened, so start-up reads no script folder.
  palettes::PaletteWindowManager::registerBody("Scripts", [](palettes::PaletteWindowManager& manager) -> QWidget* {
    VXMScriptsVM& vm = VXMScriptsVM::shared();
    if (!vm.paramsPresenter) vm.paramsPresenter = std::make_shared<VXMScriptParamsWindowPresenter>();
    VXMScriptConsoleManager& consoles = VXMScriptConsoleManager::shared();
    vm.openConsole = [&consoles](const VXMScript& script) { consoles.open_console(script); };
    vm.fileRenamed = [&consoles](const std::filesystem::path& from, const std::filesystem::path& to) {
      consoles.rekey_console(from, to);
    };
    return new VXMScriptsPaletteRoot(manager, vm, consoles);
  });
}

}  // namespace vxm::scripting
