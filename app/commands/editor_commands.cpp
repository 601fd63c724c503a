// Editor command dispatch: the short command strings the editor's controls
// send ("cut", "move_up", "opacity_40") carried out natively, through the
// menu actions or the document's engine. A command without a native road is
// reported every time, because the control that sent it must be greyed.
#include <charconv>

#include "app/controller/doc_manager.h"
#include "engines/core/editor_engine.h"
#include "engines/core/reporting.h"
#include "engines/native/skia_engine.h"
#include "models/pdf/pdf_controller_calls.h"
#include "platform/core/main_queue.h"
#include "platform/tolvendi/logger.h"

namespace {

// The native engine when it drives the document (a drawing), else null.
std::shared_ptr<VXMSkiaEngine> drivingNativeEngine(VXMDocManager& c) {
  // Either PDF object alone is enough to answer null, so this also covers a PDF whose engine
  // exists without a model, or the reverse. Cut, delete and clone then change nothing, though the
  // command still counts as handled.
  if (c.current_pdf_engine || c.pdf_model) return nullptr;
  return c.nativeEngineIfSkia();
}

}  // namespace

// True means the command was recognised, not that something changed: queued commands return before
// they run, and a missing engine is passed over silently. Only false leads execEditorCommand to
// report.
bool VXMDocManager::handleEditorCommand(const std::string& commandIn) {
  std::string command = commandIn;
  // The prefix goes first, so "tool_cut" equals "cut" and "tool_opacity_40" still reaches the
  // opacity branch as "opacity_40".
  if (command.rfind("tool_", 0) == 0) command.erase(0, 5);
  if (command.rfind("opacity_", 0) == 0) {
    const std::string digits = command.substr(8);
    int64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The whole rest must be one number that fits: "opacity_40" gives 40, while "opacity_" and
    // "opacity_4x" fall through, match no name below and end as false.
    if (!digits.empty() && error == std::errc() && end == digits.data() + digits.size()) {
      std::shared_ptr<VXMEditorEngine> engine = activeEngine();
      if (auto* panel = dynamic_cast<VXMSkiaEngine*>(engine.get()))
        panel->svg_change_attribute("opacity", double(value), true);
      return true;
    }
  }

  const std::weak_ptr<VXMDocManager> weak = weakSelf();
  // A body is a plain function pointer, so its lambda cannot capture and gets the controller as
  // its argument. The weak pointer is locked only when the turn comes; a document closed by then
  // drops the command.
  auto task = [weak](void (*body)(VXMDocManager&)) {
    platform::MainQueue::shared().post([weak, body] {
      if (std::shared_ptr<VXMDocManager> self = weak.lock()) body(*self);
    });
    return true;
  };
  if (command == "cut")
    return task([](VXMDocManager& c) {
      if (std::shared_ptr<VXMSkiaEngine> e = drivingNativeEngine(c)) e->cutSelection({});
    });
  if (command == "copy")
    return task([](VXMDocManager& c) { c.copySelection(drivingNativeEngine(c)); });
  if (command == "paste") return task([](VXMDocManager& c) { c.pasteIntoDrawing(); });
  if (command == "delete")
    return task([](VXMDocManager& c) {
      if (std::shared_ptr<VXMSkiaEngine> e = drivingNativeEngine(c)) e->deleteSelected({});
    });
  if (command == "clone")
    return task([](VXMDocManager& c) {
      if (std::shared_ptr<VXMSkiaEngine> e = drivingNativeEngine(c)) e->duplicateSelected({});
    });
  if (command == "undo" || command == "redo") {
    // Undo and redo run in this call, not in a queued turn, so the resync below already sees the
    // engine's new state.
    if (std::shared_ptr<VXMEditorEngine> engine = activeEngine())
      command == "undo" ? engine->js_menu_undo_now() : engine->js_menu_redo_now();
    if (pdf_model) resyncAfterModelChange(true);
    return true;
  }
  // Several names may share one action: "move_front" and "move_top" both bring to front. These
  // actions are called directly, without the queue used above.
  static const std::pair<const char*, void (VXMDocManager::*)()> sent[] = {
      {"paste_in_place", &VXMDocManager::x_paste_in_front}, {"move_front", &VXMDocManager::x_bring_to_front},
      {"move_top", &VXMDocManager::x_bring_to_front},       {"move_up", &VXMDocManager::x_bring_forward},
      {"move_down", &VXMDocManager::x_send_backward},       {"move_back", &VXMDocManager::x_send_to_back},
      {"move_bottom", &VXMDocManager::x_send_to_back},      {"group", &VXMDocManager::x_group},
      {"ungroup", &VXMDocManager::x_ungroup},               {"topath", &VXMDocManager::x_convert_to_path},
      {"rulers", &VXMDocManager::x_view_rulers},            {"wireframe", &VXMDocManager::x_toggle_outline},
  };
  for (const auto& [name, action] : sent) {
    if (command == name) {
      (this->*action)();
      return true;
    }
  }
  return false;
}

void VXMDocManager::execEditorCommand(const std::string& command) {
  if (handleEditorCommand(command)) return;
  // The report carries the string as it was sent, "tool_" included, because the handler strips
  // only its own copy.
  reportDeadPath("skia:exec_command", command);
  tolvendi::ALog.generic_log("exec_command('" + command +
                                 "'): no native backend webview-free — the invoking control must be greyed (GAP-SEL-01)",
                             tolvendi::tlog_level::warning);
}
