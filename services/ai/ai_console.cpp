/*
 * Runs the AI console: keeps the transcript and pending images, sends a prompt and applies the
 * answer to the open document. send_prompt fixes provider and target, gets the key on a worker and
 * starts runOneShot or, for key providers on non-PDF targets with the agent loop enabled,
 * startAgent. The agent path alternates agentTurn and agentToolStep until a reply has no tool
 * calls, then runs applyFinalMessage. Slow work goes through aiConsoleOffMain, whose completions
 * change the model back on the main queue. Asynchronous callbacks check that the model still
 * lives, and busy blocks further prompts until the request ends.
 */
#include "services/ai/ai_console.h"

#include <mutex>
#include <nlohmann/json.hpp>
#include <utility>

#include "engines/core/editor_engine.h"
#include "platform/core/global_queue.h"
#include "platform/core/main_queue.h"
#include "platform/net/http_request.h"
#include "platform/qt/key_store.h"
#include "platform/qt/user_defaults.h"
#include "platform/tolvendi/text.h"
#include "services/ai/agent_wire.h"
#include "services/ai/ai_client.h"
#include "services/ai/ai_dispatcher.h"
#include "services/ai/ai_log.h"
#include "services/ai/ai_text.h"
#include "services/ai/ai_tools.h"
#include "services/ai/attachments.h"
#include "services/ai/console_rules.h"
#include "services/ai/transcript_store.h"

namespace {

using nlohmann::json;
using Provider = VXMAIPrefs::Provider;
using tolvendi::tlog_level;

// aiFetchServerConfig runs on workers, so the cache below is touched only under this mutex.
std::mutex& aiConsoleConfigMutex() {
  static std::mutex m;
  return m;
}
std::optional<VXMAIServerConfig>& aiConsoleConfigCache() {
  static std::optional<VXMAIServerConfig> cache;
  return cache;
}

// Rethrowing is the way to reach the exception inside the pointer. The pointer must not be null,
// as std::rethrow_exception requires one that holds an exception.
std::string aiConsoleDescription(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "Unknown error.";
  }
}

// Runs work on a global queue and hands its answer, or its failure, to done
// on the main queue while the model lives.
template <class T>
void aiConsoleOffMain(std::weak_ptr<int> alive, std::function<T()> work,
                      std::function<void(std::optional<T>, std::exception_ptr)> done) {
  // done gets a value when work returned and an error when it threw, never both. If T is itself an
  // optional there are two levels: an empty outer one means work threw, an empty inner one means
  // it ran and found nothing.
  platform::GlobalQueue::shared(platform::QualityOfService::userInitiated)
      .async([alive, work = std::move(work), done = std::move(done)] {
        std::optional<T> value;
        std::exception_ptr error;
        try {
          value = work();
        } catch (...) {
          error = std::current_exception();
        }
        // The life test sits inside the posted task, right before done, because done holds a bare
        // this and the model can be destroyed while work runs or the task waits in the queue.
        platform::MainQueue::shared().post([alive, done, value = std::move(value), error] {
          if (!alive.expired()) done(value, error);
        });
      });
}

std::string aiConsoleLower(std::string text) {
  // tolower is undefined for negative values, which the bytes of non-ASCII UTF-8 text can have as
  // plain char.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

// ---- The backend's configuration ------------------------------------------------------------------------------

std::optional<VXMAIServerConfig> aiFetchServerConfig(const VXMAIBackend& backend) {
  {
    // The lock covers just the look at the cache, not the request, so a slow server does not block
    // other callers. Two that start together may both fetch, and the later store wins.
    std::lock_guard lock(aiConsoleConfigMutex());
    if (aiConsoleConfigCache()) return aiConsoleConfigCache();
  }
  if (backend.endpoint.empty()) return std::nullopt;  // nothing leaves the machine
  VXMHTTPRequest request;
  request.url = backend.endpoint + "/ai/config";
  if (!vxmIsHTTPURL(request.url)) return std::nullopt;
  request.timeoutSeconds = 75;
  if (!backend.ingestKey.empty()) request.headers.emplace_back("X-Api-Key", backend.ingestKey);
  request.maxBodyBytes = std::size_t(1) << 20;
  const VXMHTTPResponse response = vxmPerformHTTP(request);
  if (!response.reached || response.status != 200) return std::nullopt;
  const std::optional<VXMAIServerConfig> config = aiReadServerConfig(response.body);
  if (!config) return std::nullopt;
  // Only a readable configuration gets this far, so a failed fetch leaves the cache empty and the
  // next call tries again.
  std::lock_guard lock(aiConsoleConfigMutex());
  aiConsoleConfigCache() = config;
  return config;
}

std::optional<VXMAIServerConfig> aiReadServerConfig(std::string_view text) {
  const json body = json::parse(text, nullptr, false);
  if (!body.is_object()) return std::nullopt;
  // Without a non-empty string "model" the whole answer is refused; a missing or wrong-typed
  // version costs just the version.
  const auto model = body.find("model");
  if (model == body.end() || !model->is_string() || model->get<std::string>().empty()) return std::nullopt;
  VXMAIServerConfig config{model->get<std::string>(), std::nullopt};
  const auto version = body.find("system_prompt_version");
  if (version != body.end() && version->is_string()) config.system_prompt_version = version->get<std::string>();
  return config;
}

void aiForgetServerConfigForTesting() {
  std::lock_guard lock(aiConsoleConfigMutex());
  aiConsoleConfigCache().reset();
}

// ---- The model --------------------------------------------------------------------------------------------------

VXMAIConsoleVM& VXMAIConsoleVM::shared() {
  // Created on first use and never deleted, so its destructor does not run during process exit.
  static VXMAIConsoleVM* console =
      new VXMAIConsoleVM([] { return std::optional<std::string>(); }, platform::UserDefaults::standard(), vxmAIKeyStoreOnUse());
  return *console;
}

VXMAIConsoleVM::VXMAIConsoleVM(URLProvider urlProvider, platform::UserDefaults& defaults, platform::KeyStore& keys,
                               QObject* parent)
    : QObject(parent), url_provider_(std::move(urlProvider)), defaults_(defaults), keys_(keys) {
  // Put straight into lines_, because appendLine would save a transcript holding just the greeting
  // before the stored one has been read.
  lines_.push_back(Line::make(Role::info, kVXMAIConsoleGreeting));
  if (std::vector<Line> stored = aiLoadTranscript(url_provider_ ? url_provider_() : std::nullopt); !stored.empty()) {
    // The greeting keeps index 0 and the stored lines follow it; announceStatus counts on this
    // when it inserts at index 1.
    std::vector<Line> all = lines_;
    all.insert(all.end(), stored.begin(), stored.end());
    setLines(std::move(all));
  }
  // The watch belongs to the model, which its callback reaches through a bare this. defaults_ and
  // keys_ are references and must outlive both.
  key_watch_ = std::make_unique<VXMAIKeyWatch>(defaults_, keys_,
                                               [this](const VXMAIKeyWatch::State& state) { keyStateAnswered(state); });
  key_watch_->refresh();
}

VXMAIConsoleVM::~VXMAIConsoleVM() = default;

void VXMAIConsoleVM::notifyChanged() { Q_EMIT changed(); }

void VXMAIConsoleVM::save() const { aiSaveTranscript(url_provider_ ? url_provider_() : std::nullopt, lines_); }

// Like appendLine, it stores the transcript before it signals the change, so a listener that
// reacts finds the saved text up to date.
void VXMAIConsoleVM::setLines(std::vector<Line> lines) {
  lines_ = std::move(lines);
  save();
  notifyChanged();
}

void VXMAIConsoleVM::appendLine(Role role, std::string text) {
  lines_.push_back(Line::make(role, std::move(text)));
  save();
  notifyChanged();
}

// An index past the end is lowered to the end: 5 in a transcript of 3 lines appends. The edit is
// made on a copy, so setLines stays the one place that swaps the list, saves and signals.
void VXMAIConsoleVM::insertLine(std::size_t index, Role role, std::string text) {
  std::vector<Line> lines = lines_;
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(std::min(index, lines.size())),
               Line::make(role, std::move(text)));
  setLines(std::move(lines));
}

// ---- Provider status ------------------------------------------------------------------------------------------

void VXMAIConsoleVM::refresh_provider_status() { key_watch_->refresh(); }

// Takes each answer of the key watch and decides whether it becomes a transcript line. Either the
// announcement was waiting for it, or nothing worth a line changed, or the tag differs from the
// last announced one and a new line is appended.
void VXMAIConsoleVM::keyStateAnswered(const VXMAIKeyWatch::State& state) {
  // Compared before needs_key is overwritten, as afterwards the old value is gone.
  const bool changedKey = state.needs_key != needs_key;
  needs_key = state.needs_key;
  if (announced_config && !announced_tag) return announceStatus(state);  // the announcement waited for this
  const std::string tag = aiKeyStatusTag(state.provider, state.needs_key);
  // Before announce_config no line is written at all. With an unchanged tag the transcript already
  // says this, so listeners are told only if needs_key moved.
  if (!announced_config || tag == announced_tag) {
    if (changedKey) notifyChanged();
    return;
  }
  announced_tag = tag;
  std::string status;
  if (state.provider != Provider::native) {
    status = aiProviderStatusLine(defaults_, state.provider, state.needs_key);
  } else {
    std::string model = aiNormalizedServerModel(defaults_.string("VXMOpenAIModel"));
    // "auto" names no model, so the one the server reported takes its place, or the word "server"
    // while that is unknown.
    if (model == "auto") model = server_model.value_or("server");
    status = "AI: " + model + " \u00b7 native (server)";
  }
  appendLine(Role::info, status);
}

// Works once per object. If there is no current answer, announced_config is true while
// announced_tag is still empty, and by that pair keyStateAnswered knows it has to finish the
// announcement.
void VXMAIConsoleVM::announce_config() {
  if (announced_config) return;
  announced_config = true;
  if (const std::optional<VXMAIKeyWatch::State> state = key_watch_->current()) return announceStatus(*state);
  // The settings changed since the last answer: the status follows the next.
  if (!key_watch_->reading()) key_watch_->refresh();
}

void VXMAIConsoleVM::announceStatus(const VXMAIKeyWatch::State& state) {
  // Set before anything else, so a further answer with the same tag adds no second status line,
  // even while the configuration is still being fetched.
  announced_tag = aiKeyStatusTag(state.provider, state.needs_key);
  needs_key = state.needs_key;
  if (state.provider != Provider::native) {
    // Index 1 is right below the greeting and above restored lines; an empty transcript takes the
    // line at 0.
    insertLine(lines_.empty() ? 0 : 1, Role::info, aiProviderStatusLine(defaults_, state.provider, state.needs_key));
    return;
  }
  // needs_key may have changed, and the native status line comes only after the fetch, so
  // listeners are told now.
  notifyChanged();
  // The ingest key is read with the request, on its worker.
  const VXMAIBackend backend = vxmAIBackendSettings(defaults_, life_);
  aiConsoleOffMain<std::optional<VXMAIServerConfig>>(
      life_, [backend] { return aiFetchServerConfig(vxmAIBackendWithKey(backend)); },
      [this](std::optional<std::optional<VXMAIServerConfig>> config, std::exception_ptr) {
        // A worker that threw and a configuration that could not be had end alike: no status line,
        // and server_model stays as it was.
        if (!config || !*config) return;
        server_model = (*config)->model;
        // The setting is read when the answer arrives, so the line shows its value at that time.
        // With "auto", server model m1 and prompt version 7 the text is "AI: m1 · prompt 7".
        std::string shown = aiNormalizedServerModel(defaults_.string("VXMOpenAIModel"));
        if (shown == "auto") shown = (*config)->model;
        std::string text = "AI: " + shown;
        if ((*config)->system_prompt_version) text += " \u00b7 prompt " + *(*config)->system_prompt_version;
        insertLine(lines_.empty() ? 0 : 1, Role::info, text);
      });
}

// ---- Attachments ----------------------------------------------------------------------------------------------

bool VXMAIConsoleVM::attach(std::optional<VXMAIAttachment> attachment) {
  // A full list and a missing image are refused alike, without a change or a signal.
  if (pending.size() >= kVXMAIMaxAttachments || !attachment) return false;
  pending.push_back(std::move(*attachment));
  notifyChanged();
  return true;
}

bool VXMAIConsoleVM::attach_file(const std::string& path) {
  // Tested before aiAttachmentFromFile runs, so a full list costs no file work; attach repeats the
  // test for its other callers.
  if (pending.size() >= kVXMAIMaxAttachments) return false;
  return attach(aiAttachmentFromFile(path));
}

void VXMAIConsoleVM::remove_attachment(long long index) {
  // The index is signed, so -1 is caught here and does not wrap to a huge unsigned value. An index
  // out of range is ignored.
  if (index < 0 || index >= static_cast<long long>(pending.size())) return;
  pending.erase(pending.begin() + index);
  notifyChanged();
}

std::string VXMAIConsoleVM::next_attachment_name(const std::string& prefix) const {
  // With two images pending and the prefix "shot" the name is "shot-3.jpg". The number follows the
  // present count and is no running counter.
  return prefix + "-" + std::to_string(pending.size() + 1) + ".jpg";
}

// ---- Sending --------------------------------------------------------------------------------------------------

void VXMAIConsoleVM::send_prompt(const std::optional<VXMAIConsoleTarget>& target) {
  // Nothing is consumed until a request is accepted: a call while busy, an empty prompt without
  // images and a missing document leave prompt and pending as they were.
  const std::string typed = tolvendi::trim(prompt);
  if (busy || (typed.empty() && pending.empty())) return;
  // Handled before the document test, so it also works with nothing open. Pending images stay for
  // the next request.
  if (aiConsoleLower(typed) == "/prompt") {
    prompt.clear();
    appendLine(Role::user, typed);
    show_prompt_debug(target && target->engine && target->pdf);
    return;
  }
  if (!target || !target->engine) {
    appendLine(Role::error, "No active document.");
    return;
  }
  const bool pdf = target->pdf;
  // Taken before the asynchronous steps begin, so images attached from here on belong to the next
  // request.
  const std::vector<VXMAIAttachment> attachments = std::move(pending);
  pending.clear();
  prompt.clear();
  // typed is what the transcript shows and request is what the model gets; with images the two can
  // differ.
  std::string request = typed;
  if (!attachments.empty()) {
    if (pdf) {
      if (request.empty()) request = "Describe the attached image and how it relates to my PDF.";
    } else {
      if (request.empty()) request = "Create SVG vector artwork inspired by the attached image.";
      // Added whether or not the user typed something, so the drawing rules go out with each image
      // request on an SVG document. A PDF request gets no such addition.
      request += "\n\nAn image is attached. Create SVG vector artwork inspired by the attached image \u2014 reproduce "
                 "its subject, composition, shapes and colors as clean vector paths (do NOT embed the raster image; "
                 "redraw it as vectors).";
    }
  }
  std::string shown;
  // Two images and the text "logo" show as the paperclip, then "2 logo"; a single image without
  // text shows "1 (image attached)" after the paperclip.
  if (!attachments.empty()) shown = "\U0001F4CE" + std::to_string(attachments.size()) + " ";
  shown += typed.empty() ? "(image attached)" : typed;
  appendLine(Role::user, shown);
  // From here until the request ends, a second send_prompt returns at once.
  busy = true;
  busy_started = platform::Clock::now();
  busy_phrases = aiBusyPhrasesFor(typed);
  vxmAILog(tlog_level::debug,
           "AI \u25b8 prompt: " + typed + " [" + std::to_string(attachments.size()) + " image(s)]");
  // Provider and target are fixed here and captured, so a settings change while the key is being
  // read cannot pair one provider's key with another's request.
  const Provider provider = VXMAIPrefs::provider(defaults_);
  const VXMAIConsoleTarget document = *target;
  const auto start = [this, provider, document, request, attachments](const std::string& key) {
    if (provider != Provider::native && aiAgentLoopEnabled(defaults_) && !document.pdf)
      startAgent(provider, document, key, request, attachments);
    else
      runOneShot(provider, document, key, request, attachments);
  };
  if (provider == Provider::native) {
    notifyChanged();
    std::weak_ptr<int> alive = life_;
    // start runs in a later turn of the main queue, as it does on the key path, so send_prompt has
    // returned before the request work begins.
    platform::MainQueue::shared().post([alive, start] {
      if (!alive.expired()) start("");
    });
    return;
  }
  // The provider's key comes from the key store, which may wait on a locked
  // or stalled keyring: it is read on a worker while the busy line says so.
  busy_status = kVXMAIConsoleReadingKey;
  notifyChanged();
  // The worker holds a plain pointer to the key store and nothing of the model, so the store must
  // outlive the read even if the model does not. The item name is worked out here, on the calling
  // thread.
  aiConsoleOffMain<std::optional<std::string>>(
      life_,
      [keys = &keys_, item = std::string(VXMAIPrefs::keyItem(provider))] { return VXMAIPrefs::apiKey(*keys, item); },
      [this, provider, start](std::optional<std::optional<std::string>> stored, std::exception_ptr) {
        busy_status.reset();
        // A read that threw and a key that is not stored end alike. Clearing busy is enough,
        // because no agent has started yet and so no stop can have been requested.
        if (!stored || !*stored) {
          busy = false;
          appendLine(Role::error, "No API key for " + aiProviderLabel(provider) + " \u2014 add it in Settings \u25b8 AI.");
          return;
        }
        notifyChanged();
        start(**stored);
      });
}

// Common end of a started request, for success, failure and stop. A path that skipped it would
// leave busy set and block later prompts.
void VXMAIConsoleVM::finish_request() {
  busy = false;
  agent_running = false;
  stop_requested = false;
  busy_status.reset();
  notifyChanged();
}

// Records the failure but does not end the request; its callers go on to finish_request
// themselves.
void VXMAIConsoleVM::reportFailure(std::exception_ptr error) {
  const std::string description = aiConsoleDescription(error);
  vxmAILog(tlog_level::error, "AI \u2717 error: " + description);
  appendLine(Role::error, description);
}

namespace {

// The prompt echo of one request: three info lines (while prompt debugging
// is on) and the full texts in the logs.
void aiConsoleEcho(VXMAIConsoleVM& vm, const std::string& system, const std::string& user, const std::string& model,
                   const std::string& label) {
  // The transcript gets previews made with a limit of 600, so a long document does not flood it,
  // while the logs get the whole system text.
  if (!aiDebugPromptEnabled(vm.defaults())) return;
  const std::string summary = aiPromptSummary(system, user, model, label);
  vm.appendLine(VXMAIConsoleLine::Role::info, "\u2301 " + summary);
  vm.appendLine(VXMAIConsoleLine::Role::info, "\u2301 system \u25b8 " + aiPromptPreview(system, 600));
  vm.appendLine(VXMAIConsoleLine::Role::info, "\u2301 user \u25b8 " + aiPromptPreview(user, 600));
  const std::string payload = aiPromptLogPayload(user);
  vxmAILog(tlog_level::debug, "AI \u25b8 " + summary);
  vxmAILog(tlog_level::debug, "AI \u25b8 SYSTEM PROMPT:\n" + system);
  vxmAILog(tlog_level::debug, "AI \u25b8 USER PAYLOAD:\n" + payload);
  vxmAILogFile("AI", "\u25b8 " + summary);
  vxmAILogFile("AI", "SYSTEM PROMPT:\n" + system);
  vxmAILogFile("AI", "USER PAYLOAD:\n" + payload);
}

// The model an own-key request sends: the day-fresh cache, else the newest
// from the provider's list (stored back on the main queue), else the stale
// cache or the default.
struct AIConsoleModelPick {
  // Both are read from the defaults before the worker starts, which then works on these copies and
  // leaves the defaults alone.
  std::optional<std::string> fresh, stale;
};

// Runs on a worker. found is filled only by the lookup and tells the caller to store that model
// once it is back on the main queue.
std::string aiConsolePickModel(Provider provider, const std::string& key, const AIConsoleModelPick& pick,
                               std::optional<std::string>* found) {
  // A fresh entry ends the search without a lookup. Otherwise, if the lookup brings nothing, a
  // stale m1 is used, and without a stale entry the provider's default.
  if (pick.fresh) return *pick.fresh;
  if ((*found = VXMAIPrefs::fetchLatestModel(provider, key))) return **found;
  return pick.stale.value_or(VXMAIPrefs::defaultModel(provider));
}

}  // namespace

// ---- One-shot -------------------------------------------------------------------------------------------------

void VXMAIConsoleVM::runOneShot(Provider provider, const VXMAIConsoleTarget& target, const std::string& key,
                                const std::string& request, const std::vector<VXMAIAttachment>& attachments) {
  // The rest of the request, kept as a closure because it may first have to wait for the server
  // configuration. A PDF target passes an empty document; a failed SVG read does the same, so the
  // prompt still goes out.
  const auto withDocument = [this, provider, target, key, request, attachments] {
    if (target.pdf) return oneShotWithDocument(provider, target, key, request, attachments, "");
    std::weak_ptr<int> alive = life_;
    target.engine->js_get_svg_string_a([this, alive, provider, target, key, request, attachments](VXMResult<VXMOptString> r) {
      if (alive.expired()) return;
      oneShotWithDocument(provider, target, key, request, attachments, r.ok() ? r.value().value_or("") : "");
    });
  };
  const bool autoModel = aiNormalizedServerModel(defaults_.string("VXMOpenAIModel")) == "auto";
  // The fetch serves to learn server_model, which the status line and /prompt display; the request
  // itself still carries the setting "auto". A failure is therefore ignored and withDocument runs
  // either way.
  if (provider == Provider::native && autoModel && !server_model) {
    const VXMAIBackend backend = vxmAIBackendSettings(defaults_, life_);
    aiConsoleOffMain<std::optional<VXMAIServerConfig>>(
        life_, [backend] { return aiFetchServerConfig(vxmAIBackendWithKey(backend)); },
        [this, withDocument](std::optional<std::optional<VXMAIServerConfig>> config, std::exception_ptr) {
          if (config && *config) server_model = (*config)->model;
          withDocument();
        });
    return;
  }
  withDocument();
}

// Reads what it needs from the defaults here and hands the worker copies, so a settings change
// during the request has no effect on it.
void VXMAIConsoleVM::oneShotWithDocument(Provider provider, const VXMAIConsoleTarget& target, const std::string& key,
                                         const std::string& request, const std::vector<VXMAIAttachment>& attachments,
                                         const std::string& document) {
  const std::string user = target.pdf ? "User request: " + request
                                      : "Current SVG document:\n" + document + "\n\nUser request: " + request;
  const VXMAIOneShotSystem system = aiOneShotSystemPrompt(defaults_, target.pdf);
  const std::string modelSetting = aiNormalizedServerModel(defaults_.string("VXMOpenAIModel"));
  const std::string shownModel = provider == Provider::native ? modelSetting : aiShownModel(defaults_, provider);
  const std::string raw(VXMAIPrefs::rawValue(provider));
  vxmAILog(tlog_level::debug, "AI \u25b8 sent " + std::to_string(vxmAICharCount(user)) + " chars (provider " + raw +
                                  ", model " + shownModel + (modelSetting == "auto" ? " [auto]" : "") + ", doc svg " +
                                  std::to_string(target.pdf ? 0 : vxmAICharCount(document)) + " chars, " +
                                  std::to_string(attachments.size()) + " image(s))");
  aiConsoleEcho(*this, system.prompt, user, shownModel, "one-shot " + raw);

  // Set for native alone, so the worker tells the two routes apart by whether backend holds a
  // value.
  std::optional<VXMAIBackend> backend;
  AIConsoleModelPick pick;
  if (provider == Provider::native) {
    backend = vxmAIBackendSettings(defaults_, life_);  // its ingest key is read on the request's worker
  } else {
    pick = {VXMAIPrefs::freshCachedModel(defaults_, provider), VXMAIPrefs::cachedModel(defaults_, provider)};
  }
  // found travels with the reply because storing it means writing the defaults, which is left to
  // the completion on the main queue.
  struct Answer {
    std::string reply;
    std::optional<std::string> found;
  };
  aiConsoleOffMain<Answer>(
      life_,
      [provider, key, backend, pick, modelSetting, system, user, attachments] {
        Answer answer;
        if (backend) {
          answer.reply = vxmBackendComplete(modelSetting, system.prompt, user, attachments, std::nullopt,
                                            system.custom, vxmAIBackendWithKey(*backend));
        } else {
          const std::string model = aiConsolePickModel(provider, key, pick, &answer.found);
          answer.reply = VXMAIClient::completeWithModel(provider, key, model, system.prompt, user, attachments);
        }
        return answer;
      },
      [this, provider, target](std::optional<Answer> answer, std::exception_ptr error) {
        // A failed request has no answer at all, so a model found on its way is not stored either.
        if (answer && answer->found) VXMAIPrefs::storeResolvedModel(defaults_, provider, *answer->found);
        if (error) {
          reportFailure(error);
          return finish_request();
        }
        // Past the error test answer is sure to hold a value, as aiConsoleOffMain delivers one or
        // the other.
        const std::string length = std::to_string(vxmAICharCount(answer->reply));
        const std::string head = vxmAICharPrefix(answer->reply, 600);
        vxmAILog(tlog_level::debug, "AI \u25c2 response (" + length + " chars): " + head);
        vxmAILogFile("AI", "\u25c2 response (" + length + " chars): " + head);
        std::weak_ptr<int> alive = life_;
        // Editing the document is asynchronous, so busy stays set until the engine has answered
        // and no new prompt can start on a half-applied edit.
        applyReply(answer->reply, target, [this, alive](std::exception_ptr failed) {
          if (alive.expired()) return;
          if (failed) reportFailure(failed);
          finish_request();
        });
      });
}

// ---- Reply application ----------------------------------------------------------------------------------------

void VXMAIConsoleVM::applyReply(const std::string& reply, const VXMAIConsoleTarget& target,
                                std::function<void(std::exception_ptr)> done) {
  // done is called with null for success or with the failure, and not at all if the model dies
  // first. For a failed plan or a plain message this happens before applyReply returns, so callers
  // must have everything set up beforehand.
  std::weak_ptr<int> alive = life_;
  VXMAIReplyPlan plan = aiPlanReply(reply, target.pdf);
  // The assistant line once the engine answered.
  const auto afterEdit = [this, alive, done, line = plan.line](VXMResult<void> r) {
    if (alive.expired()) return;
    if (!r.ok()) return done(r.error());
    appendLine(Role::assistant, line);
    done(nullptr);
  };
  switch (plan.kind) {
    // A plan of this kind must carry its error. Nothing is written to the transcript here; the
    // caller decides whether the failure is shown or another reading is tried.
    case VXMAIReplyPlan::Kind::fail: return done(std::make_exception_ptr(*plan.error));
    case VXMAIReplyPlan::Kind::show:
      appendLine(Role::assistant, plan.line);
      return done(nullptr);
    case VXMAIReplyPlan::Kind::insert: return target.engine->js_import_svg_a(plan.svg, afterEdit);
    case VXMAIReplyPlan::Kind::replace:
      return target.engine->js_replace_svg_a(plan.size.first, plan.size.second, plan.svg, afterEdit);
  }
}

// ---- Prompt debug ---------------------------------------------------------------------------------------------

void VXMAIConsoleVM::show_prompt_debug(bool pdf) {
  // Shows the prompt material for the current settings without sending anything. It repeats
  // choices made in send_prompt and the two request paths, so a change there has to be made here
  // as well.
  const Provider provider = VXMAIPrefs::provider(defaults_);
  const std::string base = VXMAIPrefs::basePrompt(defaults_, "");
  const bool useSystem = VXMAIPrefs::useSystemPrompt(defaults_);
  // Whether the key is stored, as the key store last answered (none yet: no key).
  const std::optional<VXMAIKeyWatch::State> keyState = key_watch_->current();
  // The rule of start in send_prompt, plus a key known to be stored. Until the key watch has
  // answered, the one-shot form is shown.
  const bool agent = !pdf && provider != Provider::native && keyState && !keyState->needs_key &&
                     aiAgentLoopEnabled(defaults_);
  std::string system, mode, shape;
  if (pdf) {
    // With the system prompt switched on, an empty base is replaced by the built-in text and the
    // rules are added. Switched off, base is used bare, even when it is empty.
    system = useSystem ? VXMAIPrefs::withAdvisorRules(base.empty() ? aiPDFAdvisorPrompt() : base) : base;
    mode = "one-shot PDF advisor";
    shape = "\u2301 USER MESSAGE shape: \"User request: <your text>\"";
  } else if (agent) {
    system = aiAgentSystemPrompt(defaults_);
    mode = "agent loop, " + std::to_string(vxmAIToolTable().size()) + " tools";
    shape = "\u2301 USER MESSAGE shape: document embedded verbatim when \u2264 20000 chars (else a pointer to "
            "svg_get_document), then \"User request: <your text>\"";
  } else {
    system = useSystem ? aiWithOutputRules(base.empty() ? aiSVGOneShotPrompt() : base) : base;
    mode = "one-shot JSON";
    shape = "\u2301 USER MESSAGE shape: \"Current SVG document:\\n<full document SVG>\\n\\nUser request: <your text>\"";
  }
  // For native the model the server reported comes before the setting, so this can show a concrete
  // name where the request sends "auto".
  const std::string model = provider == Provider::native
                                ? server_model.value_or(aiNormalizedServerModel(defaults_.string("VXMOpenAIModel")))
                                : aiShownModel(defaults_, provider);
  const std::string head = std::string(VXMAIPrefs::rawValue(provider)) + " \u00b7 " + model + " \u00b7 " + mode;
  appendLine(Role::info, "\u2301 prompt debug \u2014 " + head);
  appendLine(Role::info,
             "\u2301 SYSTEM PROMPT (" + std::to_string(vxmAICharCount(system)) + " chars):\n" + system);
  appendLine(Role::info, shape);
  vxmAILog(tlog_level::debug, "AI \u25b8 /prompt \u2014 " + head + "\nSYSTEM PROMPT:\n" + system);
  vxmAILogFile("AI", "/prompt \u2014 " + head + "\nSYSTEM PROMPT:\n" + system);
}

// ---- The agent loop -------------------------------------------------------------------------------------------

struct VXMAIConsoleVM::AgentRun {
  // State of one agent request. The pending callbacks share it, so it lives as long as a step is
  // outstanding; workers get copies of what they send and not the run itself. Each round adds the
  // model's turn and then its tool results to conversation. turn counts the requests from 1, and
  // results holds the answers of the current round in call order.
  Provider provider;
  VXMAIConsoleTarget target;
  std::string key, system, model;
  json conversation = json::array();
  int turn = 1;
  VXMAIAgentReply reply;
  std::vector<std::pair<VXMAIAgentCall, std::string>> results;
};

void VXMAIConsoleVM::request_stop() {
  // Just leaves a mark; nothing under way is interrupted. agentToolStep tests it before each tool
  // and agentTurn before each request, so a running one still finishes. A one-shot request is not
  // affected, as agent_running is false then.
  if (!agent_running) return;
  stop_requested = true;
  busy_status = "stopping\u2026";
  notifyChanged();
}

void VXMAIConsoleVM::startAgent(Provider provider, const VXMAIConsoleTarget& target, const std::string& key,
                                const std::string& request, const std::vector<VXMAIAttachment>& attachments) {
  // Set before the document is read, so a stop requested during the read or the model lookup is
  // accepted and agentTurn acts on it before the first request.
  agent_running = true;
  notifyChanged();
  std::weak_ptr<int> alive = life_;
  target.engine->js_get_svg_string_a([this, alive, provider, target, key, request,
                                      attachments](VXMResult<VXMOptString> r) {
    if (alive.expired()) return;
    // Unlike on the one-shot path, a failed read stays an empty optional, so aiAgentFirstMessage
    // can tell it from an empty document.
    const std::optional<std::string> document = r.ok() ? r.value() : std::nullopt;
    auto run = std::make_shared<AgentRun>();
    run->provider = provider;
    run->target = target;
    run->key = key;
    run->system = aiAgentSystemPrompt(defaults_);
    const std::string first = aiAgentFirstMessage(document, request);
    const std::string display = aiShownModel(defaults_, provider);
    const std::string raw(VXMAIPrefs::rawValue(provider));
    const std::string tools = std::to_string(vxmAIToolTable().size());
    vxmAILog(tlog_level::debug, "AI \u25b8 agent loop (provider " + raw + ", model " + display + ", " + tools +
                                    " tools, doc svg " + std::to_string(document ? vxmAICharCount(*document) : 0) +
                                    " chars, " + std::to_string(attachments.size()) + " image(s))");
    aiConsoleEcho(*this, run->system, first, display, "agent " + raw + " \u00b7 " + tools + " tools");
    run->conversation = aiAgentConversation(provider, run->system, first, attachments);
    const AIConsoleModelPick pick{VXMAIPrefs::freshCachedModel(defaults_, provider),
                                  VXMAIPrefs::cachedModel(defaults_, provider)};
    using Picked = std::pair<std::string, std::optional<std::string>>;
    aiConsoleOffMain<Picked>(
        life_,
        [provider, key, pick] {
          std::optional<std::string> found;
          std::string model = aiConsolePickModel(provider, key, pick, &found);
          return Picked{std::move(model), std::move(found)};
        },
        [this, run](std::optional<Picked> picked, std::exception_ptr) {
          // A lookup that threw does not end the run, which goes on with the provider's default
          // model.
          run->model = picked ? picked->first : VXMAIPrefs::defaultModel(run->provider);
          if (picked && picked->second) VXMAIPrefs::storeResolvedModel(defaults_, run->provider, *picked->second);
          agentTurn(run);
        });
  });
}

// Sends one request and acts on its reply: tool calls go to agentToolStep, which comes back here
// for the next turn, while a reply without calls leads to the end of the run.
void VXMAIConsoleVM::agentTurn(const std::shared_ptr<AgentRun>& run) {
  if (stop_requested) {
    appendLine(Role::info, "Stopped by the user.");
    return finish_request();
  }
  busy_status = aiTurnStatus(run->turn);
  notifyChanged();
  // URL, headers and body are complete copies made before the worker starts, so it never reads the
  // run. The body holds the whole conversation so far, which therefore goes out again with each
  // turn.
  const std::string url = aiAgentURL(run->provider, run->model);
  const auto headers = aiAgentHeaders(run->provider, run->key);
  const json body = aiAgentBody(run->provider, run->model, run->system, run->conversation);
  aiConsoleOffMain<json>(
      life_, [url, headers, body] { return VXMAIClient::postJSON(url, headers, body); },
      [this, run](std::optional<json> reply, std::exception_ptr error) {
        try {
          // Rethrown inside the try, so a failed request and an unreadable reply share one
          // handler. When error is null, reply holds a value.
          if (error) std::rethrow_exception(error);
          run->reply = aiReadAgentReply(run->provider, *reply);
        } catch (...) {
          reportFailure(std::current_exception());
          return finish_request();
        }
        if (run->reply.calls.empty()) {
          // Without this test a cut-off answer would go on to applyFinalMessage as if it were
          // complete.
          if (run->provider == Provider::claude && run->reply.stopReason == "max_tokens") {
            reportFailure(std::make_exception_ptr(
                VXMAIError::api("Reply truncated: the model hit its output limit (max_tokens).")));
            return finish_request();
          }
          return applyFinalMessage(run, run->reply.text);
        }
        if (!tolvendi::trim(run->reply.text).empty()) appendLine(Role::assistant, run->reply.text);
        // The model's turn has to stand before its tool results in the conversation, so it is
        // added before the first tool runs. Clearing results drops the answers of the previous
        // round.
        run->conversation.push_back(run->reply.turn);
        run->results.clear();
        agentToolStep(run, 0);
      });
}

// Works through the calls one at a time: a tool's answer starts the next index, so a later tool
// meets the document as the earlier ones left it. With two calls the indexes run 0, 1, 2, and 2
// closes the round.
void VXMAIConsoleVM::agentToolStep(const std::shared_ptr<AgentRun>& run, std::size_t index) {
  if (index == run->reply.calls.size()) {
    aiAppendToolResults(run->provider, run->conversation, run->results);
    // Tested after the tools of this turn have run, so their edits stay; only the next request is
    // withheld.
    if (run->turn >= kVXMAIAgentTurnLimit) {
      appendLine(Role::info, "Stopped after 12 tool turns \u2014 ask again to continue.");
      return finish_request();
    }
    ++run->turn;
    return agentTurn(run);
  }
  // Copied, because the callback below needs the call after this function has returned.
  const VXMAIAgentCall call = run->reply.calls[index];
  const std::string summary = aiToolArgumentsSummary(call.input, 160);
  appendLine(Role::info, "\u2699 " + call.name + " " + summary);
  // After a stop the remaining calls are not run but get an error result each, so results still
  // matches the calls. The walk to the end then leads to agentTurn, which ends the run unless the
  // turn limit does so first.
  if (stop_requested) {
    run->results.emplace_back(call, aiToolErrorResult("stopped by the user"));
    return agentToolStep(run, index + 1);
  }
  busy_status = aiToolStepStatus(busy_status, call.name);
  notifyChanged();
  std::weak_ptr<int> alive = life_;
  // There is no separate error path: whatever text the tool hands back is recorded for the model,
  // and the run goes on.
  runAITool(call.name, call.input, *run->target.engine, [this, alive, run, index, call, summary](std::string result) {
    if (alive.expired()) return;
    const std::string shown = aiShownToolResult(result);
    appendLine(Role::info, aiToolResultMark(result) + shown);
    vxmAILog(tlog_level::debug, "AI \u2699 " + call.name + " \u2192 " + shown);
    vxmAILogFile("AI", "\u2699 " + call.name + " " + summary + " \u2192 " + shown);
    // The model gets the result itself, while transcript and logs got shown. The move comes last
    // because the lines above still read result.
    run->results.emplace_back(call, std::move(result));
    agentToolStep(run, index + 1);
  });
}

void VXMAIConsoleVM::applyFinalMessage(const std::shared_ptr<AgentRun>& run, const std::string& final) {
  // Tries up to three readings of the last text: a JSON action, SVG markup, then plain text. A
  // reading that fails is logged and leads to the next, so no error line appears in the
  // transcript.
  const std::string text = tolvendi::trim(final);
  std::weak_ptr<int> alive = life_;
  // A closure because it serves twice: directly when the text holds no JSON action, and as the
  // fallback when applying one failed.
  const auto markupStep = [this, alive, run, text] {
    const std::optional<std::string> markup = aiSVGMarkupSpan(text);
    if (!markup) {
      appendFinalText(text);
      return finish_request();
    }
    run->target.engine->js_import_svg_a(*markup, [this, alive, text, length = vxmAICharCount(*markup)](VXMResult<void> r) {
      if (alive.expired()) return;
      if (r.ok()) {
        appendLine(Role::assistant, "Inserted the generated artwork.");
        vxmAILogFile("AI", "\u25c2 final: <svg> fallback (" + std::to_string(length) + " chars) imported into the canvas");
      } else {
        const std::string why = aiConsoleDescription(r.error());
        vxmAILog(tlog_level::warning, "AI \u2717 final-message SVG import failed: " + why);
        vxmAILogFile("AI", "\u2717 final-message SVG import failed: " + why);
        // The user gets the raw text in place of the artwork, while the reason goes to the logs
        // only.
        appendFinalText(text);
      }
      finish_request();
    });
  };
  // A cheap search for the quoted key, so prose and bare markup skip the JSON attempt and its
  // failure entry in the log.
  if (text.find("\"action\"") == std::string::npos) return markupStep();
  applyReply(text, run->target, [this, alive, markupStep](std::exception_ptr failed) {
    if (alive.expired()) return;
    // On success applyReply has already appended the assistant line, so a log entry and the end of
    // the request are all that is left.
    if (!failed) {
      vxmAILogFile("AI", "\u25c2 final: JSON fallback applied");
      return finish_request();
    }
    const std::string why = aiConsoleDescription(failed);
    vxmAILog(tlog_level::warning, "AI \u2717 final-message JSON apply failed: " + why);
    vxmAILogFile("AI", "\u2717 final-message JSON apply failed: " + why);
    markupStep();
  });
}

void VXMAIConsoleVM::appendFinalText(const std::string& final) {
  std::string text = tolvendi::trim(final);
  // The last reply may hold no text at all; the transcript still gets a line that shows the run is
  // over.
  if (text.empty()) text = "Done.";
  appendLine(Role::assistant, text);
  // The log keeps the first 600 characters, while the transcript line above has the whole text.
  vxmAILogFile("AI", "\u25c2 final: " + vxmAICharPrefix(text, 600));
}
