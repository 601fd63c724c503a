// The AI console's model: one per document (its transcript kept in the
// document's transcript file), plus a shared one without a document. It
// holds the transcript, the typed prompt, the images for the next request,
// the busy state and the provider status, and takes a typed request down its
// road: "/prompt" (what a request would send, nothing sent), the agent loop
// (an own-key provider, agent mode on, a drawing: tool turns through the
// editor engine, at most 12, stoppable), or one one-shot request to the
// maker's backend or the provider, whose JSON answer inserts or replaces
// artwork on a drawing or is shown as advice on a PDF document.
//
// Main thread only. Network requests, and a request's reads of the key
// store (the provider's key for a send, the backend's ingest key), run on a
// global queue and answer on the main queue; engine calls answer on the main
// thread. Whether the chosen provider has a key (needs_key and the status
// line) is read from the key store on the console's own queue when it is
// made and whenever the settings change (VXMAIKeyWatch): needs_key stays
// false, and the status line waits, until the first answer. Every change of
// a field raises changed(); every change of the lines saves the transcript.
#pragma once

#include <QObject>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/local_time.h"
#include "services/ai/ai_backend.h"
#include "services/ai/ai_types.h"
#include "services/ai/console_rules.h"
#include "services/ai/key_watch.h"

class VXMEditorEngine;
namespace platform {
class KeyStore;
class UserDefaults;
}  // namespace platform

// The document a send works on: its engine (the PDF engine of a PDF
// document, else the drawing engine) and its kind.
struct VXMAIConsoleTarget {
  std::shared_ptr<VXMEditorEngine> engine;
  bool pdf = false;
};

// What the maker's backend reports of itself ("/ai/config").
struct VXMAIServerConfig {
  std::string model;
  std::optional<std::string> system_prompt_version;
};
// One GET of "/ai/config" (75 s, no retry), kept for the process once it
// succeeded; none for any failure, and none without a request while no
// backend address is set. Blocks.
std::optional<VXMAIServerConfig> aiFetchServerConfig(const VXMAIBackend& backend);
// The configuration a reply's body holds: an object with a non-empty "model"
// text (and "system_prompt_version" when it is a text); none otherwise.
std::optional<VXMAIServerConfig> aiReadServerConfig(std::string_view body);
void aiForgetServerConfigForTesting();

// The busy line while an own-key provider's key is read from the key store.
inline constexpr const char* kVXMAIConsoleReadingKey = "Reading the key from the key store";
inline constexpr const char* kVXMAIConsoleGreeting = "AI Console \u2014 describe a shape to create or an edit to make.";

class VXMAIConsoleVM : public QObject {
  Q_OBJECT

 public:
  using Line = VXMAIConsoleLine;
  using Role = VXMAIConsoleLine::Role;
  using URLProvider = std::function<std::optional<std::string>()>;

  // Loads the transcript of urlProvider's path and watches the settings.
  VXMAIConsoleVM(URLProvider urlProvider, platform::UserDefaults& defaults, platform::KeyStore& keys,
                 QObject* parent = nullptr);
  ~VXMAIConsoleVM() override;
  // The console without a document (standard settings, the AI key store).
  static VXMAIConsoleVM& shared();

  const std::vector<Line>& lines() const { return lines_; }
  // Every change of the lines saves the transcript.
  void setLines(std::vector<Line> lines);
  void appendLine(Role role, std::string text);
  void insertLine(std::size_t index, Role role, std::string text);

  std::string prompt;
  std::vector<VXMAIAttachment> pending;
  bool needs_key = false;
  bool busy = false;
  std::optional<platform::TimePoint> busy_started;
  std::vector<std::string> busy_phrases;
  std::optional<std::string> server_model;
  bool announced_config = false;
  std::optional<std::string> announced_tag;
  bool agent_running = false;
  bool stop_requested = false;
  std::optional<std::string> busy_status;

  // Sends what is typed to the target's document (none: no active document).
  void send_prompt(const std::optional<VXMAIConsoleTarget>& target);
  // Shows the provider's status line once (when the key store answered).
  void announce_config();
  // Asks the key store again whether the chosen provider has a key (the
  // settings' notices do it on their own); a changed answer after the
  // announcement adds a status line.
  void refresh_provider_status();
  void finish_request();
  void show_prompt_debug(bool pdf);
  // Asks a running agent loop to stop before its next tool call or request.
  void request_stop();

  // Attachments: at most four; what cannot be converted is dropped silently.
  bool attach(std::optional<VXMAIAttachment> attachment);
  bool attach_file(const std::string& path);
  void remove_attachment(long long index);
  // The name of the next pasted or dropped image: "<prefix>-<count + 1>.jpg".
  std::string next_attachment_name(const std::string& prefix) const;

  // Applies a one-shot answer (or an agent's JSON fallback) to the target's
  // document and appends one assistant line; done gets the failure, or null.
  void applyReply(const std::string& reply, const VXMAIConsoleTarget& target,
                  std::function<void(std::exception_ptr)> done);

  // Raises changed().
  void notifyChanged();
  platform::UserDefaults& defaults() const { return defaults_; }

 Q_SIGNALS:
  void changed();

 private:
  struct AgentRun;
  void runOneShot(VXMAIPrefs::Provider provider, const VXMAIConsoleTarget& target, const std::string& key,
                  const std::string& request, const std::vector<VXMAIAttachment>& attachments);
  void oneShotWithDocument(VXMAIPrefs::Provider provider, const VXMAIConsoleTarget& target, const std::string& key,
                           const std::string& request, const std::vector<VXMAIAttachment>& attachments,
                           const std::string& document);
  void startAgent(VXMAIPrefs::Provider provider, const VXMAIConsoleTarget& target, const std::string& key,
                  const std::string& request, const std::vector<VXMAIAttachment>& attachments);
  void agentTurn(const std::shared_ptr<AgentRun>& run);
  void agentToolStep(const std::shared_ptr<AgentRun>& run, std::size_t index);
  void applyFinalMessage(const std::shared_ptr<AgentRun>& run, const std::string& text);
  void appendFinalText(const std::string& text);
  void reportFailure(std::exception_ptr error);
  void keyStateAnswered(const VXMAIKeyWatch::State& state);
  void announceStatus(const VXMAIKeyWatch::State& state);
  void save() const;

  URLProvider url_provider_;
  platform::UserDefaults& defaults_;
  platform::KeyStore& keys_;
  std::vector<Line> lines_;
  std::unique_ptr<VXMAIKeyWatch> key_watch_;
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
};
