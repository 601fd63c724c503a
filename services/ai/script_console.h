// The AI Script Console's model: a request in words goes to the maker's
// backend ("/ai/script", falling back to "/ai") or to the user's own
// Anthropic, OpenAI or Gemini key, and the model's JSON reply comes back as
// transcript lines and, when its source passes the script check, a draft
// that can be saved into the Scripts library or copied. It never touches the
// open document. One instance per process (shared()); main thread only. The
// request itself, with its read of the key from the key store, runs on a
// background queue and answers on the main queue (busy meanwhile; the prompt
// is taken once the key was found). needs_key is read from the key store on
// the console's own queue (VXMAIKeyWatch): false until the first answer.
//
// The stateless pieces (system prompt, user message, backend request with its
// fallback, reply decoder, script check) serve the script console windows'
// AI rewrite too.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/local_time.h"
#include "services/ai/ai_backend.h"
#include "services/ai/ai_prefs.h"
#include "services/ai/key_watch.h"

class VXMPasteboard;
class VXMScriptLibrary;
namespace platform {
class KeyStore;
class UserDefaults;
}  // namespace platform

// The reply the model is told to give; each field absent or a string.
struct VXMAIScriptReply {
  std::optional<std::string> name, source, message;
};

// The backend lacks "/ai/script" (404, 405 or 501); only the fallback sees it.
class VXMAIScriptRouteMissing : public std::exception {
 public:
  const char* what() const noexcept override { return "the /ai/script route is missing"; }
};

// The accepted source, or the refusal sentence.
struct VXMAIScriptCheck {
  bool accepted = false;
  std::string text;
};

const std::string& aiScriptSystemPrompt();
// The library list and the selected script (up to 20000 characters), then "Script request: " + request.
std::string aiScriptUserMessage(const std::string& request, VXMScriptLibrary& library);
// "/ai/script", then "/ai" when the route is missing. Blocks.
std::string requestAIScript(const std::string& model, const std::string& system, const std::string& user,
                            const VXMAIBackend& backend, VXMAICancel* cancel = nullptr);
std::string postAIScriptBackend(const std::string& path, const std::string& model, const std::string& system,
                                const std::string& user, const VXMAIBackend& backend, VXMAICancel* cancel = nullptr);
std::optional<VXMAIScriptReply> decodeAIScriptReply(const std::string& text);
std::optional<std::string> aiScriptFencedBlock(const std::string& text);
VXMAIScriptCheck validateAIScriptSource(const std::string& source);
std::string aiScriptDraftName(const std::optional<std::string>& name);
// The script writer's request: for native to the backend's script route
// (model "auto"), else to the provider with its key, its model resolved as a
// one-shot request resolves it. The settings it needs are read here, on the
// main thread; the key (the provider's from keys, or the backend's ingest
// key) is read on the request's background worker, as the keyring may take
// long to answer. started runs once the request goes with a key: at once for
// native, else on the main queue when the key was read. Without a stored key
// nothing is sent, started never runs and done gets aiScriptMissingKeyLine.
// done gets the reply, or none and the error's description, on the main
// queue. Neither runs once alive has expired; keys must outlive the worker.
void sendAIScriptRequest(platform::UserDefaults& defaults, platform::KeyStore& keys, VXMAIPrefs::Provider provider,
                         const std::string& system, const std::string& user, std::weak_ptr<int> alive,
                         std::function<void()> started,
                         std::function<void(const std::optional<std::string>& reply, const std::string& error)> done);
// The key a script request to provider carries: empty for native; none when
// an own-key provider has no key stored (the console then shows
// aiScriptMissingKeyLine and sends nothing). Asks the key store: a call for
// a worker.
std::optional<std::string> aiScriptRequestKey(platform::KeyStore& keys, VXMAIPrefs::Provider provider);
// "No API key for <label> — add it in Settings ▸ AI."
std::string aiScriptMissingKeyLine(VXMAIPrefs::Provider provider);
// More than 800 characters or more than 12 line feeds.
bool aiScriptIsLongLine(const std::string& text);

inline constexpr const char* kVXMAIScriptWelcome =
    "AI Script Console \u2014 describe a script for this app. The answer is a .jsx you can save into the Scripts "
    "palette; nothing is drawn on the canvas.";

class VXMAIScriptConsoleVM {
 public:
  struct Draft {
    std::string name, source;
    bool operator==(const Draft&) const = default;
  };
  using Line = VXMAIConsoleLine;

  // The application's console over the standard settings, key store and Scripts library.
  static VXMAIScriptConsoleVM& shared();
  VXMAIScriptConsoleVM(platform::UserDefaults& defaults, platform::KeyStore& keys, VXMScriptLibrary& library);
  ~VXMAIScriptConsoleVM();
  VXMAIScriptConsoleVM(const VXMAIScriptConsoleVM&) = delete;
  VXMAIScriptConsoleVM& operator=(const VXMAIScriptConsoleVM&) = delete;

  std::vector<Line> lines;
  std::string prompt;
  bool busy = false;
  std::optional<platform::TimePoint> busy_started;
  std::optional<Draft> draft;
  bool needs_key = false;

  // Called after any field above changed (the view re-renders).
  std::function<void()> onChanged;
  // Asks before replacing file (true for Replace); the view installs the
  // modal alert. Without one the answer is Cancel.
  std::function<bool(const std::string& file)> confirmReplaceScript;
  // Shows the Scripts palette after a save (installed by the application).
  std::function<void()> showScriptsPalette;
  // The pasteboard Copy writes to (none: Copy does nothing but its line).
  VXMPasteboard* pasteboard = nullptr;

  void send();
  void saveDraft();
  void copyDraft();
  void clear();
  void handleReply(const std::string& reply);
  void didSave(const std::filesystem::path& file);

 private:
  void append(Line::Role role, std::string text);
  void changed();
  void answered(const std::optional<std::string>& reply, const std::string& error);

  platform::UserDefaults& defaults_;
  platform::KeyStore& keys_;
  VXMScriptLibrary& library_;
  std::unique_ptr<VXMAIKeyWatch> key_watch_;
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
};
