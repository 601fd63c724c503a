// The web editor engine's spine: evaluation, parking until the page's bridge
// is ready, the ready gate with its watchdog and reload budget, the pushes
// after the document is ready, and the teardown.
#include "engines/web/web_editor_engine.h"

#include <utility>

#include "engines/core/reporting.h"
#include "engines/web/web_editor_messages.h"
#include "platform/core/main_queue.h"
#include "platform/core/whole_number.h"
#include "platform/tolvendi/code_point.h"
#include "platform/tolvendi/logger.h"
#include "platform/tolvendi/text.h"

namespace {

std::exception_ptr web_editor_engine_no_webview() { return std::make_exception_ptr(VXMNoWebViewError()); }

// Rethrowing is the only way to read a message out of an exception_ptr. A null pointer, or a
// thrown value not derived from std::exception, gives the fixed text, so log lines can be built
// without a further check.
std::string web_editor_engine_describe(const std::exception_ptr& error) {
  if (!error) return "unknown error";
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

// UTF-8 code point boundaries: the index after `count` code points (or size);
// a byte that starts no well-formed sequence counts as one.
size_t web_editor_engine_cut_index(std::string_view text, size_t count) {
  size_t i = 0, seen = 0;
  while (i < text.size() && seen < count) {
    // Advances by whole code points: for "aéb" and a count of 2, i goes 0, 1, 3, so the cut falls
    // after the two bytes of "é" and not inside them.
    i += tolvendi::next_utf8(text.substr(i)).length;
    ++seen;
  }
  return i;
}

}  // namespace

std::string vxmWebOneLine(std::string_view script, size_t cut) {
  // The first cut characters lie in the first 4 * cut bytes: a large script
  // is not copied whole.
  std::string line(script.substr(0, cut * 4 + 4));
  for (char& c : line)
    if (c == '\n') c = ' ';
  // The byte cut above may have split a code point at its end, but only past the part kept: with
  // cut 200 the copy has at most 804 bytes and 200 code points end by byte 800.
  const size_t end = web_editor_engine_cut_index(line, cut);
  if (end < line.size() || line.size() < script.size()) {
    line.resize(end);
    line += "…";
  }
  return line;
}

// Example: " main.js_set_segtype('4')" becomes "js_set_segtype". The prefix is dropped after the
// cut at the parenthesis, so the arguments never reach the label; a script that starts with "("
// gives an empty label.
std::string vxmWebScriptLabel(std::string_view script) {
  const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!script.empty() && isSpace(script.front())) script.remove_prefix(1);
  while (!script.empty() && isSpace(script.back())) script.remove_suffix(1);
  if (auto paren = script.find('('); paren != std::string_view::npos) script = script.substr(0, paren);
  if (script.starts_with("main.")) script.remove_prefix(5);
  return std::string(script.substr(0, web_editor_engine_cut_index(script, 80)));
}

void wk_run_editor_js(const std::weak_ptr<VXMWebViewPort>& view, const std::string& script,
                      VXMCompletion<VXMJSON> done) {
  std::shared_ptr<VXMWebViewPort> web = view.lock();
  if (!web) {
    tolvendi::ALog.generic_log("wk_run_editor_js_missing_webview", tolvendi::tlog_level::warning);
    return vxm_complete(done, VXMJSON());
  }
  // The callback owns the label and the completion, because the page answers after this function
  // has returned. The label is made now, so the whole script need not be kept for a possible error
  // line.
  web->evaluate(script, [label = vxmWebOneLine(script), done = std::move(done)](VXMJSON value, std::exception_ptr error) {
    if (error) {
      tolvendi::ALog.generic_log("run_editor_js " + label + " " + web_editor_engine_describe(error),
                                 tolvendi::tlog_level::error);
      return vxm_fail(done, error);
    }
    vxm_complete(done, std::move(value));
  });
}

VXMWebEditorEngine::VXMWebEditorEngine() = default;

// A view that is still alive is detached here, which also fails the parked calls; the second call
// then finds an empty queue. It matters when the view went away first and the detach is skipped.
VXMWebEditorEngine::~VXMWebEditorEngine() {
  if (!wk_view.expired()) detachWebView();
  // Whatever is still parked is answered: every completion runs once.
  failPendingMainEvals();
}

// ---- evaluation ---------------------------------------------------------------------------------

void VXMWebEditorEngine::evaluateNow(VXMWebViewPort& web, const std::string& script, VXMCompletion<VXMJSON> done,
                                     bool logErrors) {
  // The script is copied into the callback only when an error would be logged. With logErrors
  // false the copy stays empty, and an error reaches the completion alone.
  web.evaluate(script, [script = logErrors ? script : std::string(), logErrors, done = std::move(done)](
                           VXMJSON value, std::exception_ptr error) {
    if (error) {
      if (logErrors)
        vxmLogFileWrite("BRIDGE", "eval error: " + web_editor_engine_describe(error) + " | js: " + vxmWebOneLine(script));
      return vxm_fail(done, error);
    }
    vxm_complete(done, std::move(value));
  });
}

void VXMWebEditorEngine::run_editor_jsx(const std::string& script, VXMCompletion<VXMJSON> done) {
  auto web = wk_view.lock();
  if (!web) {
    tolvendi::ALog.generic_log("run_editor_js missing wk", tolvendi::tlog_level::warning);
    // The missing view is tested before parking, so such a call is answered with null at once and
    // does not wait in the queue for a page that is not there.
    reportDeadPath(vxmWebScriptLabel(script));
    return vxm_complete(done, VXMJSON());
  }
  // The completion is passed as a copy: when parking is declined, the original is still needed for
  // the evaluation below.
  if (parkMainEval(script, done)) return;
  wk_run_editor_js(web, script, [label = vxmWebOneLine(script), done = std::move(done)](VXMResult<VXMJSON> r) {
    if (!r.ok()) {
      vxmLogFileWrite("BRIDGE", "eval error: " + web_editor_engine_describe(r.error()) + " | js: " + label);
      return vxm_fail(done, r.error());
    }
    vxm_complete(done, std::move(r).value());
  });
}

void VXMWebEditorEngine::run_editor_jsxb(const std::string& script, VXMCompletion<VXMJSON> done) {
  if (wk_view.expired()) {
    tolvendi::ALog.generic_log("run_editor_jsxb missing wk", tolvendi::tlog_level::warning);
    reportDeadPath(vxmWebScriptLabel(script));
    return vxm_fail(done, web_editor_engine_no_webview());
  }
  std::weak_ptr<VXMEditorEngine> weakSelf = weak_from_this();
  auto keep = weakSelf.lock();
  // The posted work holds strong references to the engine (when a shared pointer owns it) and to
  // the view, so both outlive the wait for the later turn. Parking is decided inside that turn, by
  // the state of the bridge then and not at the time of the call.
  platform::MainQueue::shared().post([this, keep, web = wk_view.lock(), script, done = std::move(done)]() mutable {
    if (parkMainEval(script, done)) return;
    evaluateNow(*web, script, std::move(done), true);
  });
}

// Returns true when it has taken over the call, and the caller must then do nothing more with it.
// Scripts without "main." don't use the bridge and are let through even before it is ready.
bool VXMWebEditorEngine::parkMainEval(const std::string& script, VXMCompletion<VXMJSON> done) {
  if (bridge_ready_) return false;
  if (script.find("main.") == std::string::npos) return false;
  if (pending_main_evals_.size() >= kVXMWebParkingCapacity) {
    // The entry leaves the queue before its completion is failed, so that completion finds the
    // queue without it. With 256 calls waiting, the 257th pushes out the first one parked.
    PendingEval oldest = std::move(pending_main_evals_.front());
    pending_main_evals_.pop_front();
    vxmLogFileWrite("BRIDGE", "pending queue full (" + std::to_string(kVXMWebParkingCapacity) +
                                  ") → dropping the oldest parked eval: " + vxmWebOneLine(oldest.script));
    vxm_fail(oldest.done, web_editor_engine_no_webview());
  }
  pending_main_evals_.push_back(PendingEval{script, std::move(done)});
  return true;
}

void VXMWebEditorEngine::replayPendingMainEvals() {
  std::deque<PendingEval> parked;
  // Swapping empties the member before any completion runs; a call parked by one of them goes into
  // the member queue and cannot disturb the loop over the local one. Entries are handed to the
  // page in the order they were parked.
  parked.swap(pending_main_evals_);
  if (parked.empty()) return;
  auto web = wk_view.lock();
  if (web && !deallocated_jsc_) {
    vxmLogFileWrite("BRIDGE", "bridge ready → replaying " + std::to_string(parked.size()) + " parked eval(s)");
    for (auto& entry : parked) evaluateNow(*web, entry.script, std::move(entry.done), false);
    return;
  }
  for (auto& entry : parked) vxm_fail(entry.done, web_editor_engine_no_webview());
}

void VXMWebEditorEngine::failPendingMainEvals() {
  std::deque<PendingEval> parked;
  parked.swap(pending_main_evals_);
  if (parked.empty()) return;
  vxmLogFileWrite("BRIDGE", "bridge gave up → failing " + std::to_string(parked.size()) + " parked eval(s)");
  for (auto& entry : parked) vxm_fail(entry.done, web_editor_engine_no_webview());
}

// ---- ready gate ---------------------------------------------------------------------------------

void VXMWebEditorEngine::armReadyWatchdog() {
  // At most one watchdog is pending: an earlier one is cancelled before a new one is posted, and
  // none is posted once the document is ready or the view is detached.
  if (ready_watchdog_) ready_watchdog_->cancel();
  ready_watchdog_.reset();
  if (doc_ready_handled_ || deallocated_jsc_) return;
  std::weak_ptr<VXMEditorEngine> weak = weak_from_this();
  VXMWebEditorEngine* self = this;
  // The raw pointer is there because the weak pointer is of the base type; it is used only while
  // the lock holds the engine alive.
  ready_watchdog_ = platform::MainQueue::shared().post_after(kVXMWebWatchdogDelay, [weak, self](bool cancelled) {
    if (cancelled) return;
    if (auto keep = weak.lock()) self->probeBridgeReady();
  });
}

void VXMWebEditorEngine::probeBridgeReady() {
  ready_watchdog_.reset();
  if (doc_ready_handled_ || deallocated_jsc_) return;
  auto web = wk_view.lock();
  if (!web) return;
  std::weak_ptr<VXMEditorEngine> weak = weak_from_this();
  VXMWebEditorEngine* self = this;
  web->evaluate(std::string(kVXMWebReadinessScript), [weak, self, web](VXMJSON value, std::exception_ptr error) {
    auto keep = weak.lock();
    if (!keep) return;
    // A failed probe counts as a null answer, which is not a number and so is handled as a bridge
    // that is not ready.
    self->decideAfterProbe(error ? VXMJSON() : value);
  });
}

void VXMWebEditorEngine::decideAfterProbe(const VXMJSON& result) {
  // Checked again because the ready message or a detach may have come while the probe was waiting
  // for its answer.
  if (doc_ready_handled_ || deallocated_jsc_) return;
  if (result.is_number() && platform::truncatedNumber(result.get<double>(), 1, 1)) {
    vxmLogFileWrite("OPEN", "ready-watchdog: bridge alive but doc_ready lost → flushing editor_loaded");
    // The page answered that its bridge is loaded, so the ready message is taken as lost and its
    // work is done here, without spending a reload.
    handleDocReady();
    return;
  }
  // With a budget of 2, the first two failed probes reload the page and the third gives up,
  // failing the parked calls so that their callers get an answer. Navigation failures draw on the
  // same counter.
  if (reload_retry_count_ >= kVXMWebReloadBudget) {
    vxmLogFileWrite("OPEN", "ready-watchdog: bridge still not ready after " + std::to_string(kVXMWebReloadBudget) +
                                " reloads → giving up");
    failPendingMainEvals();
    return;
  }
  ++reload_retry_count_;
  vxmLogFileWrite("OPEN", "ready-watchdog: bridge not ready (attempt " + std::to_string(reload_retry_count_) + "/" +
                              std::to_string(kVXMWebReloadBudget) + ") → reloading editor");
  if (auto web = wk_view.lock()) reloadPage(*web);
}

void VXMWebEditorEngine::reloadPage(VXMWebViewPort& web) {
  const std::string url = web.url();
  if (url.starts_with("file://")) {
    std::string folder = url.substr(7);
    if (auto slash = folder.rfind('/'); slash != std::string::npos) folder.resize(slash + 1);
    web.loadFile(url, folder);
    return;
  }
  web.reload();
}

void VXMWebEditorEngine::handleNavigationFailure(const std::string& description) {
  auto web = wk_view.lock();
  // A failure reported after the document became ready is ignored, so a working page is not
  // reloaded. A caller that wants the reload must clear doc_ready_handled_ first.
  if (!web || deallocated_jsc_ || doc_ready_handled_) return;
  if (reload_retry_count_ >= kVXMWebReloadBudget) {
    vxmLogFileWrite("OPEN", "ready-watchdog: navigation failed and out of reload budget: " + description);
    return;
  }
  ++reload_retry_count_;
  vxmLogFileWrite("OPEN", "ready-watchdog: navigation failed (attempt " + std::to_string(reload_retry_count_) + "/" +
                              std::to_string(kVXMWebReloadBudget) + ") → reloading editor: " + description);
  reloadPage(*web);
}

// Runs once per page load, whether the page's message or the watchdog's probe gets here first; the
// flag turns the second one away.
void VXMWebEditorEngine::handleDocReady() {
  if (doc_ready_handled_ || deallocated_jsc_) return;
  doc_ready_handled_ = true;
  // A page that came up restores the full budget for later failures.
  reload_retry_count_ = 0;
  if (ready_watchdog_) ready_watchdog_->cancel();
  ready_watchdog_.reset();
  // Must be set before the replay and the pushes: until then parkMainEval would put their bridge
  // calls back in the queue. The replay comes first, so calls made earlier reach the page ahead of
  // the start-up work.
  bridge_ready_ = true;
  replayPendingMainEvals();
  runPostReadyTask();
  pushBrushState();
}

// Keeps the parked calls, which wait for the new page, and the reload count. If the count were
// cleared here, each reload that starts a navigation would renew the budget and the reloads could
// go on without end.
void VXMWebEditorEngine::resetReadyGateForNavigation() {
  doc_ready_handled_ = false;
  bridge_ready_ = false;
  if (ready_watchdog_) ready_watchdog_->cancel();
  ready_watchdog_.reset();
}

void VXMWebEditorEngine::handleContentProcessTermination() {
  vxmLogFileWrite("OPEN", "web content process terminated → resetting ready-gate and reloading editor");
  // Cleared before the call to handleNavigationFailure below, which returns at once while the
  // document counts as ready. The parked calls are failed here and not carried over to the
  // reloaded page.
  doc_ready_handled_ = false;
  bridge_ready_ = false;
  failPendingMainEvals();
  if (ready_watchdog_) ready_watchdog_->cancel();
  ready_watchdog_.reset();
  handleNavigationFailure("web content process terminated");
}

void VXMWebEditorEngine::detachWebView() {
  // Set before the parked calls are failed, so nothing their completions do can arm the watchdog,
  // start a reload or run the ready work again. Nothing in this file clears the flag.
  deallocated_jsc_ = true;
  failPendingMainEvals();
  if (ready_watchdog_) ready_watchdog_->cancel();
  ready_watchdog_.reset();
  if (auto web = wk_view.lock()) {
    if (web->isLoading()) web->stopLoading();
    web->detach();
  }
  wk_view.reset();
}

// ---- fire-and-forget work -----------------------------------------------------------------------

void VXMWebEditorEngine::reportError(std::exception_ptr error) {
  if (!error) return;
  if (auto delegate = error_delegatex.lock()) delegate->presentError(error);
}

void VXMWebEditorEngine::runReportingErrors(std::function<void(VXMDone)> operation) {
  auto keep = std::static_pointer_cast<VXMWebEditorEngine>(weak_from_this().lock());
  auto body = [keep, self = this, operation = std::move(operation)] {
    // The completion holds the strong reference too, so the engine lives until the operation
    // reports its end and not just until the posted turn is over.
    operation([keep, self](VXMResult<void> r) {
      if (!r.ok()) self->reportError(r.error());
    });
  };
  // An engine no shared pointer holds runs the work at once: nothing could
  // keep it alive until a later turn.
  if (!keep) return body();
  platform::MainQueue::shared().post(std::move(body));
}

void VXMWebEditorEngine::runPostReadyTask() {
  // The task's completion keeps the engine alive until the sequence ends.
  runReportingErrors([self = this](VXMDone done) {
    auto hostNow = self->host.lock();
    const VXMJSON paints = hostNow ? hostNow->paintMemory() : VXMJSON::object();
    // Base64 keeps the quotes and backslashes of the JSON out of the single-quoted script
    // argument; an empty object "{}" is sent as 'e30='.
    self->run_editor_jsx("main.js_set_paint_memory('" + tolvendi::to_base64(paints.dump()) + "')",
                         [self, done](VXMResult<VXMJSON>) {
                           // A failed paint memory does not stop the editor's sequence.
                           auto hostThen = self->host.lock();
                           // The host is locked anew, since it may have gone while the page was
                           // evaluating; without it or the GUI delegate the task ends quietly and
                           // editorDidLoad is not called.
                           if (!hostThen || self->gui_delegatex.expired()) return vxm_complete(done);
                           hostThen->editorDidLoad(done);
                         });
  });
}

void VXMWebEditorEngine::pushBrushState() {
  auto hostNow = host.lock();
  if (!hostNow) return;
  // Both values are read now and copied into the posted work, the library before the active brush.
  // Each push is a task of its own, so an error in one is reported without holding back the other.
  if (auto payload = hostNow->brushLibraryPayload())
    runReportingErrors([self = this, payload = *payload](VXMDone done) { self->pushBrushLibrary(payload, done); });
  if (auto brush = hostNow->activeBrush())
    runReportingErrors([self = this, brush = *brush](VXMDone done) { self->js_set_active_brush_a(brush, done); });
}
