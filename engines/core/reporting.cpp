/*
 * Collects diagnostics from the engines and passes them on: to an in-memory log, to a log-file
 * writer, and to senders installed at run time. Dead-path reports funnel into the error reporter,
 * which first logs the message and then applies the sender's switch and the rate limit before
 * handing the report over. Shared state sits in heap singletons that are never deleted. Installed
 * callbacks guarded by a mutex are copied under it and called after it is released, so a callback
 * may come back into these functions without deadlock.
 */
#include "engines/core/reporting.h"

#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <set>
#include <tuple>
#include <utility>

#include "platform/core/main_actor.h"
#include "platform/core/main_queue.h"
#include "platform/tolvendi/logger.h"
#include "platform/tolvendi/text.h"

namespace {


struct Reporter {
  std::mutex mu;  // every field
  std::function<void(const VXMErrorReport&)> sender;
  std::function<bool()> enabled;
  std::function<double()> clock;
  VXMReportRateLimit limit;
  std::set<std::string> deadPaths;
};

Reporter& reporter() {
  static Reporter* r = new Reporter();
  return *r;
}

// Steady time, so a change of the wall clock cannot stretch or shorten the rate limit's windows.
double reporterSteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// An empty clock is replaced here, which lets log() call clock_ without a test.
VXMDebugLogCore::VXMDebugLogCore(Clock clock) : clock_(std::move(clock)) {
  if (!clock_)
    clock_ = [] { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); };
}

VXMDebugLogCore& VXMDebugLogCore::shared() {
  static VXMDebugLogCore* log = new VXMDebugLogCore();  // never destroyed: reporters may run during exit
  return *log;
}

void VXMDebugLogCore::log(std::string_view tag, std::string_view message) {
  std::string key;
  key.reserve(tag.size() + message.size() + 1);
  // The separator keeps tag "ab" with message "c" apart from tag "a" with message "bc".
  key.append(tag).push_back('\x01');
  key.append(message);
  const double now = clock_();
  double start = now;
  {
    std::lock_guard<std::mutex> lock(mu_);
    const bool duplicate = last_time_ && key == last_key_ && now - *last_time_ < 1.0;
    // Stored before the duplicate test returns, so the 1 s window slides with each repeat: the
    // same line at 0, 0.6 and 1.2 s is kept only at 0.
    last_key_ = std::move(key);
    last_time_ = now;
    if (duplicate) return;
    // Only a kept line sets the start, and clear() leaves it alone, so the shown seconds go on
    // counting after the list is emptied.
    if (!start_time_) start_time_ = now;
    start = *start_time_;
  }
  VXMDebugLogLine line{std::chrono::system_clock::now(), std::string(tag), std::string(message), {}};
  char seconds[48];
  // With a start of 10 and a call at 12.3456 this gives "2.35".
  std::snprintf(seconds, sizeof seconds, "%.2f", now - start);
  line.text.reserve(std::strlen(seconds) + tag.size() + message.size() + 3);
  line.text.append(seconds).append("  ").append(tag);
  if (!message.empty()) line.text.append(" ").append(message);
  // lines_ has no mutex; staying on the main thread is what protects it.
  if (platform::MainQueue::is_main_thread()) {
    platform::mainActorAssumeIsolated([&] { append(std::move(line)); });
    return;
  }
  bool post = false;
  {
    std::lock_guard<std::mutex> lock(pending_mu_);
    pending_.push_back(std::move(line));
    // Only the newest lines of a burst can survive the append.
    if (pending_.size() > kVXMDebugLogCapacity) pending_.pop_front();
    // Only the line that finds no task waiting posts one; later lines of the burst ride along with
    // it.
    post = !pending_posted_;
    pending_posted_ = true;
  }
  // Posted after pending_mu_ is released. The task holds a bare this, so the log must outlive it,
  // as the shared one does.
  if (post) platform::startMainActorTaskNamed(std::nullopt, std::nullopt, [this] { appendPending(); });
}

void VXMDebugLogCore::appendPending() {
  std::deque<VXMDebugLogLine> lines;
  {
    std::lock_guard<std::mutex> lock(pending_mu_);
    lines.swap(pending_);
    // Cleared under the same lock as the swap: a line logged afterwards sees false and posts a new
    // task instead of being left in pending_.
    pending_posted_ = false;
  }
  if (lines.empty()) return;
  for (VXMDebugLogLine& l : lines) lines_.push_back(std::move(l));
  while (lines_.size() > kVXMDebugLogCapacity) lines_.pop_front();
  // Observers are told once for the whole batch, not once per line.
  changed();
}

void VXMDebugLogCore::append(VXMDebugLogLine line) {
  lines_.push_back(std::move(line));
  while (lines_.size() > kVXMDebugLogCapacity) lines_.pop_front();
  changed();
}

void VXMDebugLogCore::clear() {
  if (lines_.empty()) return;
  lines_.clear();
  changed();
}

// Tokens count up from 1 and are not reused after unobserve().
int VXMDebugLogCore::observe(std::function<void()> observer) {
  observers_.emplace_back(++next_observer_, std::move(observer));
  return next_observer_;
}

void VXMDebugLogCore::unobserve(int token) {
  std::erase_if(observers_, [token](const auto& o) { return o.first == token; });
}

void VXMDebugLogCore::changed() {
  // A copy: an observer may remove itself.
  const std::vector<std::pair<int, std::function<void()>>> observers = observers_;
  for (const auto& [token, observer] : observers)
    if (observer) observer();
}

void vxmDebugLog(std::string_view tag, std::string_view message) { VXMDebugLogCore::shared().log(tag, message); }

// Returns a copy, which later appends do not alter.
std::vector<VXMDebugLogLine> vxm_debug_log_lines() {
  const std::deque<VXMDebugLogLine>& lines = VXMDebugLogCore::shared().lines();
  return {lines.begin(), lines.end()};
}

namespace {

struct LogFileWriter {
  std::mutex mu;
  std::function<void(std::string_view, std::string_view)> write;
};

LogFileWriter& log_file_writer() {
  static LogFileWriter* w = new LogFileWriter();
  return *w;
}

}  // namespace

// The writer also receives quick repeats that the debug log drops.
void vxmLogFileWrite(std::string_view tag, std::string_view message) {
  vxmDebugLog(tag, message);
  LogFileWriter& w = log_file_writer();
  std::function<void(std::string_view, std::string_view)> write;
  {
    std::lock_guard<std::mutex> lock(w.mu);
    write = w.write;
  }
  if (write) write(tag, message);
}

void vxm_set_log_file_writer(std::function<void(std::string_view tag, std::string_view message)> writer) {
  LogFileWriter& w = log_file_writer();
  std::lock_guard<std::mutex> lock(w.mu);
  w.write = std::move(writer);
}

std::string vxmFirstCharacters(std::string_view text, std::size_t n) {
  std::size_t count = 0;
  std::size_t i = 0;
  for (; i < text.size(); ++i) {
    // Bytes of the form 10xxxxxx continue a code point; any other byte starts one. Stopping at the
    // start after the nth keeps the nth whole: for the bytes 61 C3 A9, n = 1 gives one byte and n
    // = 2 gives all three.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      if (count == n) break;
      ++count;
    }
  }
  return std::string(text.substr(0, i));
}

std::string vxmLastCharacters(std::string_view text, std::size_t n) {
  std::size_t count = 0;
  std::size_t i = text.size();
  while (i > 0 && count < n) {
    --i;
    // Walking backwards, a character counts only once its first byte is reached, so the cut never
    // falls inside valid UTF-8: 61 C3 A9 with n = 1 gives C3 A9.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++count;
  }
  return std::string(text.substr(i));
}

bool VXMReportRateLimit::shouldSend(const std::string& key, double now) {
  // A refusal here leaves the stored time alone: a key sent at 0 is refused at 59 and may go at
  // 60.
  if (auto it = last_sent_.find(key); it != last_sent_.end() && now - it->second < 60) return false;
  last_sent_[key] = now;
  // The key just stamped has age 0 and survives. The map can exceed 200 while its keys are all
  // younger than 60 s.
  if (last_sent_.size() > 200) std::erase_if(last_sent_, [now](const auto& e) { return now - e.second >= 60; });
  while (!recent_.empty() && now - recent_.front() > 60) recent_.pop_front();
  // Only reports that were let through are counted. One exactly 60 s old still counts, so after
  // twelve at 0 a thirteenth is refused at 60 but passes at 60.5.
  if (recent_.size() >= 12) return false;
  recent_.push_back(now);
  return true;
}

void reportErrorRemotely(std::string_view message, const std::optional<std::string>& stack,
                         const std::optional<std::string>& location, std::optional<int64_t> line,
                         std::string_view source) {
  const std::string trimmed = tolvendi::trim(message);
  if (trimmed.empty()) return;
  std::string logged;
  logged.append("[").append(source).append("] ").append(trimmed);
  // Logged before the sender is looked up, so the line appears even when nothing is sent.
  vxmDebugLog("ERROR", logged);

  Reporter& r = reporter();
  std::function<void(const VXMErrorReport&)> sender;
  std::function<bool()> enabled;
  std::function<double()> clock;
  {
    std::lock_guard<std::mutex> lock(r.mu);
    if (!r.sender) return;
    sender = r.sender;
    enabled = r.enabled;
    clock = r.clock;
  }
  // The switch is read outside the lock: it may read settings.
  if (enabled && !enabled()) return;
  const double now = clock ? clock() : reporterSteadySeconds();
  std::string key = trimmed;
  // A missing line counts as 0 and a missing location as empty text, so those reports share a key
  // with ones that give these values.
  key.append("|").append(location.value_or("")).append("|").append(std::to_string(line.value_or(0)));
  key.append("|").append(source);
  {
    std::lock_guard<std::mutex> lock(r.mu);
    if (!r.limit.shouldSend(key, now)) return;
  }
  VXMErrorReport report{trimmed, std::nullopt, location, line, std::string(source), trimmed};
  if (location && !location->empty()) {
    report.text.append(" @").append(*location);
    // The line number is shown only after a location: "save failed", "Doc.save" and 12 give "save
    // failed @Doc.save:12".
    if (line) report.text.append(":").append(std::to_string(*line));
  }
  // The cut comes after the location is appended, so a message of 2000 characters pushes it out;
  // report.message itself stays uncut.
  report.text = vxmFirstCharacters(report.text, kVXMErrorReportTextLimit);
  if (stack && !stack->empty()) report.stack = vxmFirstCharacters(*stack, kVXMErrorReportStackLimit);
  sender(report);
}

// The clock and the reported dead paths survive a change of sender. A report that has already
// copied the previous sender may still call it afterwards.
void vxm_set_error_report_sender(std::function<void(const VXMErrorReport&)> sender, std::function<bool()> enabled) {
  Reporter& r = reporter();
  std::lock_guard<std::mutex> lock(r.mu);
  r.sender = std::move(sender);
  r.enabled = std::move(enabled);
  r.limit = VXMReportRateLimit();
}

namespace {
// Main thread only, as its callers are.
std::function<void(const std::string&, const std::string&)>& script_error_sender() {
  static auto* sender = new std::function<void(const std::string&, const std::string&)>;
  return *sender;
}
}  // namespace

void reportScriptErrorRemotely(const std::string& text, const std::string& host) {
  // Calls the stored function itself rather than a copy, so the sender must not be replaced while
  // it runs.
  if (const auto& send = script_error_sender()) send(text, host);
}

void vxm_set_script_error_sender(std::function<void(const std::string&, const std::string&)> sender) {
  script_error_sender() = std::move(sender);
}

void vxm_set_error_report_clock(std::function<double()> clock) {
  Reporter& r = reporter();
  std::lock_guard<std::mutex> lock(r.mu);
  r.clock = std::move(clock);
}

double vxm_error_report_now() {
  std::function<double()> clock;
  {
    Reporter& r = reporter();
    std::lock_guard<std::mutex> lock(r.mu);
    clock = r.clock;
  }
  return clock ? clock() : reporterSteadySeconds();
}

void reportDeadPath(std::string_view key, const std::optional<std::string>& detail,
                    const std::optional<std::string>& tool) {
  std::string trimmed = tolvendi::trim(key);
  if (trimmed.empty()) return;
  if (detail) {
    const std::string d = tolvendi::trim(*detail);
    // Key "a" with detail "b" becomes "a «b»", so one key can be reported once for each different
    // detail.
    if (!d.empty()) trimmed += " \u00AB" + d + "\u00BB";
  }
  if (trimmed == "skia:js_update_preferences_a()" || trimmed == "skia:js_set_display_perf_a(_:)") return;
  {
    Reporter& r = reporter();
    std::lock_guard<std::mutex> lock(r.mu);
    // The key is recorded before anything is sent, so it stays silent later even if no sender took
    // the report. The lock ends with this block because reportErrorRemotely() takes the same
    // non-recursive mutex.
    if (!r.deadPaths.insert(trimmed).second) return;
  }
  std::string text = "dead-path: " + trimmed;
  if (tool && !tool->empty()) text.append(" [tool:").append(*tool).append("]");
  tolvendi::ALog.generic_log(text, tolvendi::tlog_level::warning);
  reportErrorRemotely(text + " (gputest)", std::nullopt, std::nullopt, std::nullopt, "dead-path");
}

bool vxm_dead_path_reported(std::string_view key) {
  const std::string trimmed = tolvendi::trim(key);
  const std::string withDetail = trimmed + " \u00AB";
  Reporter& r = reporter();
  std::lock_guard<std::mutex> lock(r.mu);
  if (r.deadPaths.count(trimmed) != 0) return true;
  // Entries starting with the prefix sort together from this position, so testing one is enough:
  // for "k", the prefix "k «" lands on "k «x»".
  const auto next = r.deadPaths.lower_bound(withDetail);
  return next != r.deadPaths.end() && next->starts_with(withDetail);
}
