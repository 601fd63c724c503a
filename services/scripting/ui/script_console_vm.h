// The model of one script console: the script file being edited, the
// editor's text beside the text last read or written, the edited mark, the
// console's status text, a run on the active document, and the AI rewrite
// (a request in words to the chosen provider, whose new source replaces the
// editor's text as one undoable edit; a user script is then saved at once).
// Everything runs on the main thread; runs and requests answer there. The
// key store is never asked here: a request reads its key on its worker (the
// prompt is taken once the key was found), and needs_key is read on the
// console's own queue (VXMAIKeyWatch), false until the first answer.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "services/ai/ai_backend.h"
#include "services/ai/key_watch.h"
#include "services/scripting/script_library.h"
#include "services/scripting/script_params.h"

class VXMDocManager;
class VXMEditorEngine;
class VXMScriptsVM;

namespace platform {
class KeyStore;
class UserDefaults;
}  // namespace platform

namespace vxm::scripting {

// The part of a source sent whole with a rewrite request.
inline constexpr std::size_t kConsoleSourceLimit = 60000;

class VXMScriptConsoleVM {
 public:
  using Line = VXMAIConsoleLine;

  VXMScriptConsoleVM(VXMScript script, std::string source, VXMScriptsVM& library, platform::UserDefaults& defaults,
                     platform::KeyStore& keys);
  ~VXMScriptConsoleVM();
  VXMScriptConsoleVM(const VXMScriptConsoleVM&) = delete;
  VXMScriptConsoleVM& operator=(const VXMScriptConsoleVM&) = delete;

  VXMScript script;
  std::string source, saved_source;
  long long editor_version = 0;
  bool editor_undoable = false;
  bool dirty = false;
  std::string output;
  bool busy = false;
  std::vector<Line> lines;
  std::string prompt;
  bool ai_busy = false;
  bool needs_key = false;

  // After `dirty` or `script` changed (the window's title and edited mark).
  std::function<void()> on_state_change;
  // The console now edits another file (after saving a copy): old, new.
  std::function<void(const std::filesystem::path&, const std::filesystem::path&)> on_rebind;
  // After any observed field changed (the view re-renders).
  std::function<void()> onChanged;
  // Asks before a saved copy replaces the user script file ("Replace" answers
  // true); without one the answer is Cancel.
  std::function<bool(const std::string& file)> confirmReplace;

  void set_source(const std::string& text);
  void revert();
  bool save();
  bool save_copy();
  void move_to(const std::filesystem::path& url);
  // The Run button on the document (may be none).
  void run(VXMDocManager* doc);
  void run_with(std::shared_ptr<VXMEditorEngine> engine, const std::vector<VXMScriptParam>& params,
                const std::vector<std::string>& values);
  // Asks the key store again whether the chosen provider has a key (the
  // settings' notices do it on their own); needs_key follows the answer.
  void refresh_needs_key();
  // "Add your <provider> API key in Settings ▸ AI to send".
  std::string key_hint() const;

  void send_prompt();
  std::string console_request_text(const std::string& request) const;
  void handle_reply(const std::string& text);
  void apply_version(const std::string& new_source);

 private:
  void append(Line::Role role, std::string text);
  void changed();
  void stateChanged();

  VXMScriptsVM& library_;
  platform::UserDefaults& defaults_;
  platform::KeyStore& keys_;
  std::unique_ptr<VXMAIKeyWatch> key_watch_;
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

}  // namespace vxm::scripting
