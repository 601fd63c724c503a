/*
 * Holds the state of one script's console: the source being edited, the last saved text, the
 * output line and the conversation with the AI. Edits, saves, runs and AI replies all change this
 * state and then call changed, or stateChanged when the dirty flag or the script itself may
 * differ. Text that the console puts in place itself raises editor_version, which tells an editor
 * to reload. Runs and AI requests finish later, so their callbacks depend on life_ to tell whether
 * the console still exists.
 */
#include "services/scripting/ui/script_console_vm.h"

#include "engines/core/editor_engine.h"
#include "engines/core/reporting.h"
#include "platform/core/files.h"
#include "platform/core/main_queue.h"
#include "platform/qt/user_defaults.h"
#include "platform/tolvendi/error.h"
#include "platform/tolvendi/text.h"
#include "services/ai/ai_log.h"
#include "services/ai/ai_prefs.h"
#include "services/ai/ai_text.h"
#include "services/ai/script_console.h"
#include "services/scripting/scripts_vm.h"

namespace vxm::scripting {

namespace {

std::string consoleTrim(const std::string& text) { return tolvendi::trim(text); }

}  // namespace

VXMScriptConsoleVM::VXMScriptConsoleVM(VXMScript s, std::string text, VXMScriptsVM& library,
                                       platform::UserDefaults& defaults, platform::KeyStore& keys)
    : script(std::move(s)), source(text), saved_source(std::move(text)), library_(library), defaults_(defaults),
      keys_(keys) {
  append(Line::Role::info, "AI Script Console \u2014 " + script.displayName() +
                               ". Edit the script here, Run it, or ask for a change below.");
  key_watch_ = VXMAIKeyWatch::keepingNeedsKey(defaults_, keys_, needs_key, [this] { changed(); });
}

// The parameter dialog's answer and the posted run hold weak copies of life_, which expire with
// this object; that is how they know to do nothing.
VXMScriptConsoleVM::~VXMScriptConsoleVM() = default;

void VXMScriptConsoleVM::append(Line::Role role, std::string text) { lines.push_back(Line::make(role, std::move(text))); }

void VXMScriptConsoleVM::changed() {
  if (onChanged) onChanged();
}

// Calls on_state_change before the general notification; changes to the output or the conversation
// alone go through changed.
void VXMScriptConsoleVM::stateChanged() {
  if (on_state_change) on_state_change();
  changed();
}

void VXMScriptConsoleVM::refresh_needs_key() { key_watch_->refresh(); }

std::string VXMScriptConsoleVM::key_hint() const { return aiKeyHint(defaults_); }

// Notifies just when the dirty flag flips: the first typed character reports, the second does not,
// and going back to the saved text reports again. editor_version stays as it is, so an editor that
// compares versions, as VXMJSCodeEditor::synchronise does, keeps its text and caret while the user
// types.
void VXMScriptConsoleVM::set_source(const std::string& text) {
  source = text;
  const bool now = source != saved_source;
  if (now == dirty) return;
  dirty = now;
  stateChanged();
}

void VXMScriptConsoleVM::revert() {
  const std::optional<std::string> text = readScriptText(script.url);
  // When the file can't be read, the edited source, the saved text and the dirty flag stay as they
  // were.
  if (!text) {
    output = "Could not read " + script.url.filename().string() + ".";
    return changed();
  }
  source = saved_source = *text;
  // With this flag off, synchronise replaces the text without an undo step. The version has to
  // rise as well, since an unchanged one is ignored.
  editor_undoable = false;
  ++editor_version;
  dirty = false;
  stateChanged();
}

// Writes the script's own file, or hands over to save_copy for a built-in script. The result tells
// apply_version which message to show.
bool VXMScriptConsoleVM::save() {
  if (script.builtin) return save_copy();
  const std::string name = script.url.filename().string();
  // An error code that converts to true is a failure. saved_source and dirty are not touched then,
  // so the text still counts as unsaved.
  if (const std::error_code ec = platform::write_file_atomic(script.url, source)) {
    output = "\u274c Could not save " + name + ": " + ec.message();
    changed();
    return false;
  }
  saved_source = source;
  dirty = false;
  output = "Saved " + name + ".";
  library_.reload();
  if (library_.onChanged) library_.onChanged();
  stateChanged();
  return true;
}

// Tries first without permission to overwrite, so that an existing script of the same name shows
// up as the exists error. Just that error leads to the question; any other one is reported and
// ends the save.
bool VXMScriptConsoleVM::save_copy() {
  const std::string name = script.url.stem().string();
  std::filesystem::path saved;
  try {
    saved = library_.saveScript(name, source, false);
  } catch (const VXMScriptLibraryError& e) {
    if (e.kind() != VXMScriptLibraryError::exists) {
      output = std::string("\u274c ") + e.what();
      changed();
      return false;
    }
    const std::string file = validatedScriptName(name).value_or(name) + ".jsx";
    // Without a handler to ask, or when the user declines, nothing is written and the output stays
    // unchanged.
    if (!confirmReplace || !confirmReplace(file)) return false;
    try {
      saved = library_.saveScript(name, source, true);
    } catch (const VXMScriptLibraryError& again) {
      output = std::string("\u274c ") + again.what();
      changed();
      return false;
    }
  }
  // Taken before script is replaced, because on_rebind needs both paths. Both are normalised, so
  // spellings such as "a/./b" and "a/b" compare equal.
  const std::filesystem::path old = script.url.lexically_normal();
  // From here on the script no longer counts as built in, so the next save writes this file
  // directly and makes no further copy.
  script = VXMScript{saved, false};
  saved_source = source;
  dirty = false;
  output = "Saved a copy as " + saved.filename().string() + " in the Scripts folder \u2014 this console now edits the copy.";
  if (on_rebind) on_rebind(old, saved.lexically_normal());
  if (library_.onChanged) library_.onChanged();
  stateChanged();
  return true;
}

// Follows a rename that has already happened: the path and the message change, while the source,
// the saved text and the dirty flag stay.
void VXMScriptConsoleVM::move_to(const std::filesystem::path& url) {
  const std::string oldName = script.url.filename().string();
  script = VXMScript{url, false};
  output = "\u201c" + oldName + "\u201d was renamed to " + url.filename().string() +
           " \u2014 this console now edits the renamed file.";
  stateChanged();
}

// Runs at once when the source declares no parameters, otherwise after the dialog has delivered
// their values. A call during a run is ignored.
void VXMScriptConsoleVM::run(VXMDocManager* doc) {
  if (busy) return;
  VXMScriptsVM& library = library_;
  const auto engineOf = [&library](VXMDocManager* d) -> std::shared_ptr<VXMEditorEngine> {
    return d && library.engineOfDocument ? library.engineOfDocument(d) : nullptr;
  };
  std::shared_ptr<VXMEditorEngine> engine = engineOf(doc);
  if (!engine) {
    output = "No active document.";
    return changed();
  }
  const std::vector<VXMScriptParam> params = parseScriptParams(source);
  if (params.empty()) return run_with(engine, {}, {});
  std::weak_ptr<int> alive = life_;
  library_.presentParamsDialog(script.displayName(), params, doc,
                               [this, alive, doc, params, engineOf](std::vector<std::string> values) {
                                 if (alive.expired()) return;
                                 // The document may have been closed while the dialog was open, so
                                 // its engine is looked up afresh and not kept from before.
                                 std::shared_ptr<VXMEditorEngine> again = engineOf(doc);
                                 if (!again) return;
                                 run_with(again, params, values);
                               });
}

void VXMScriptConsoleVM::run_with(std::shared_ptr<VXMEditorEngine> engine, const std::vector<VXMScriptParam>& params,
                                  const std::vector<std::string>& values) {
  // Checked again because another run may have started while the parameter dialog was open.
  if (busy || !engine) return;
  busy = true;
  output = "Running " + script.displayName() + "\u2026";
  vxmDebugLog("script", "run \"" + script.displayName() + "\" (script console)");
  changed();
  std::weak_ptr<int> alive = life_;
  // Posting lets this call return first, so the "Running" line can be shown before the script
  // takes over the queue. The source is copied now, so later typing does not alter this run, and
  // the captured engine pointer keeps the engine alive until then.
  platform::MainQueue::shared().post([this, alive, engine, text = source, params, values] {
    if (alive.expired()) return;
    VXMScriptsVM::runScriptSource(text, params, values, *engine, [this, alive](VXMResult<VXMScriptResult> r) {
      // The result can come after the console has closed, so life_ is tested a second time before
      // any member is touched.
      if (alive.expired()) return;
      // The palette's report: a failure that says nothing is not shown as done.
      output = r.ok() ? VXMScriptsVM::report(r.value()) : "\u274c " + tolvendi::describe(r.error());
      busy = false;
      changed();
    });
  });
}

// ---- The AI rewrite ---------------------------------------------------------------------------------------------

std::string VXMScriptConsoleVM::console_request_text(const std::string& request) const {
  std::string text = "You are editing an existing script of this app, \"" + script.displayName() + "\" (" +
                     script.url.filename().string() + "). Answer with the COMPLETE new source in \"source\".\n\n";
  // A source of exactly the limit still goes in whole; above it a note takes its place. The
  // request itself is added in both cases.
  if (vxmAICharCount(source) > kConsoleSourceLimit)
    text += "(The current source is too large to include in full.)\n\n";
  else
    text += "Current source:\n" + source + "\n\n";
  return text + "Request: " + request;
}

void VXMScriptConsoleVM::send_prompt() {
  const std::string request = consoleTrim(prompt);
  if (request.empty() || ai_busy) return;
  const VXMAIPrefs::Provider provider = VXMAIPrefs::provider(defaults_);
  ai_busy = true;
  // Built before the request goes out, so it carries the source as it stands now; edits made while
  // waiting are not part of it.
  const std::string user = console_request_text(request);
  // The prompt is taken once the request goes with a key (the key is read on
  // the request's worker); without one it stays, under the error line.
  const auto started = [this, provider, request] {
    prompt.clear();
    append(Line::Role::user, request);
    vxmAILogFile("AIScript", "\u25b8 " + std::string(VXMAIPrefs::rawValue(provider)) + " \u00b7 console " +
                                 script.displayName());
    changed();
  };
  changed();
  // Both callbacks use this directly, so they must not run once life_ is gone; it is passed along
  // for that reason.
  sendAIScriptRequest(defaults_, keys_, provider, aiScriptSystemPrompt(), user, life_, started,
                      [this](const std::optional<std::string>& reply, const std::string& error) {
                        if (reply) {
                          handle_reply(*reply);
                        } else {
                          vxmAILog(tolvendi::tlog_level::error, "AIScript \u2717 error: " + error);
                          append(Line::Role::error, error);
                        }
                        // Cleared after the reply has been handled, so notifications sent from
                        // handle_reply still show the console as busy and the last one shows it
                        // idle.
                        ai_busy = false;
                        changed();
                      });
}

// A reply that can't be decoded is shown as plain text. A decoded one adds its message first, and
// its source, if there is one, must pass the check before it replaces the editor's text.
void VXMScriptConsoleVM::handle_reply(const std::string& text) {
  const std::optional<VXMAIScriptReply> reply = decodeAIScriptReply(text);
  if (!reply) {
    append(Line::Role::assistant, consoleTrim(text));
    return changed();
  }
  const std::string message = consoleTrim(reply->message.value_or(""));
  if (!message.empty()) append(Line::Role::assistant, message);
  const std::string candidate = consoleTrim(reply->source.value_or(""));
  if (candidate.empty()) {
    // With neither a source nor a message, the raw reply is shown so that the user sees some
    // answer.
    if (!reply->message) append(Line::Role::assistant, text);
    return changed();
  }
  // The check's text has two meanings: the reason when the source is refused, and the source to
  // use when it is accepted. That is why check.text, not candidate, is applied below.
  const VXMAIScriptCheck check = validateAIScriptSource(candidate);
  if (!check.accepted) {
    append(Line::Role::error, check.text);
    return changed();
  }
  append(Line::Role::info,
         "A new version is ready \u2014 " + std::to_string(vxmAICharCount(check.text)) + " characters.");
  apply_version(check.text);
}

// The source, the flag and the version are set before save is called, because save notifies and an
// editor may reload at that moment. The undoable flag lets Ctrl+Z bring back the text from before
// the reply.
void VXMScriptConsoleVM::apply_version(const std::string& new_source) {
  source = new_source;
  editor_undoable = true;
  ++editor_version;
  dirty = source != saved_source;
  const std::string n = std::to_string(vxmAICharCount(new_source));
  // A built-in script is not saved here, since that would create a copy in the user's library
  // without being asked; the text stays in the editor until Save.
  if (script.builtin) {
    append(Line::Role::info, "Applied the new version (" + n +
                                 " characters) to the editor \u2014 press Save (Ctrl+S) to keep it as a copy. "
                                 "Ctrl+Z undoes it.");
  } else if (save()) {
    append(Line::Role::info,
           "Applied and saved the new version (" + n + " characters). Press Ctrl+Z to undo, then Save.");
  } else {
    append(Line::Role::info, "Applied the new version (" + n +
                                 " characters) to the editor \u2014 press Save (Ctrl+S) to write it. Ctrl+Z undoes it.");
  }
  // save has already notified, but before the closing line was appended; this call makes that line
  // show.
  stateChanged();
}

}  // namespace vxm::scripting
