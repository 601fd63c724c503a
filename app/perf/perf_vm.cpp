/*
 * Turns a stream of trace events into totals per name and a bounded list of recent events. poll()
 * does the work: it asks the source for events since last_seq_, adds them to agg_, rebuilds the
 * sorted rows_, puts the new lines in front of lines_ and signals what changed. start() and stop()
 * run the timer that calls it. last_seq_ links one poll to the next, and clear() resets it
 * together with the gathered data.
 */
#include "app/perf/perf_vm.h"

#include <QTimer>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "platform/core/perf_trace.h"

namespace {

// strnlen stops at the end of the array, so a field filled to its last byte without a closing zero
// is still read within bounds.
std::string text_of(const char* field, std::size_t size) { return std::string(field, strnlen(field, size)); }

// Blanks up to 40 characters (UTF-8 code points); longer texts stay whole.
std::string pad(const std::string& text) {
  std::size_t chars = 0;
  // UTF-8 continuation bytes have the top bits 10 and are not counted: "é" is two bytes but one
  // character.
  for (unsigned char c : text) chars += (c & 0xC0) != 0x80;
  return chars < 40 ? text + std::string(40 - chars, ' ') : text;
}

std::string printf_text(const char* format, auto... values) {
  char buf[256];
  const int n = std::snprintf(buf, sizeof buf, format, values...);
  // snprintf returns the length the full text would have had, so a longer result is cut to the 255
  // bytes that buf really holds.
  return n < 0 ? std::string() : std::string(buf, std::min<std::size_t>(std::size_t(n), sizeof buf - 1));
}

}  // namespace

VXMPerfSource VXMPerfSource::process() {
  return {vxm_perf_copy_since, vxm_perf_clear, vxm_perf_set_enabled, vxm_perf_enabled};
}

bool vxmPerfEmphasised(std::string_view name) {
  if (name.starts_with("USER:")) return true;
  if (name.empty() || !std::isupper(static_cast<unsigned char>(name[0]))) return false;
  // "PDF open" has the head "PDF " without a small letter and is emphasised; "Page draw" has
  // "Page" and is not.
  const std::string_view head = name.substr(0, 4);
  // Only ASCII letters change here; other bytes stay as they are.
  return std::none_of(head.begin(), head.end(), [](char c) { return std::islower(static_cast<unsigned char>(c)); });
}

// 99.94 gives "99.9" and 123.4 gives "123".
std::string vxmPerfNumber(double ms) { return printf_text(ms >= 100 ? "%.0f" : "%.1f", ms); }

VXMPerfVM::VXMPerfVM(VXMPerfSource source, QObject* parent)
    : QObject(parent), source_(std::move(source)), buffer_(tapeCap) {
  enabled_ = source_.isEnabled ? source_.isEnabled() : false;
}

VXMPerfVM::~VXMPerfVM() { stop(); }

void VXMPerfVM::setEnabled(bool on) {
  if (source_.setEnabled) source_.setEnabled(on);
  enabled_ = on;
  Q_EMIT stateChanged();
}

void VXMPerfVM::setPaused(bool on) {
  paused_ = on;
  Q_EMIT stateChanged();
}

void VXMPerfVM::setTapeFloorMs(double ms) {
  floor_ = ms;
  Q_EMIT stateChanged();
}

void VXMPerfVM::start() {
  if (timer_) return;
  timer_ = new QTimer(this);
  timer_->setInterval(250);
  connect(timer_, &QTimer::timeout, this, &VXMPerfVM::poll);
  timer_->start();
  poll();
}

void VXMPerfVM::stop() {
  if (!timer_) return;
  timer_->stop();
  // deleteLater allows stop() to be called from a slot of this timer's own timeout; the null
  // pointer lets start() make a new timer.
  timer_->deleteLater();
  timer_ = nullptr;
}

void VXMPerfVM::poll() {
  // last_seq_ stands still during a pause, so the first poll afterwards asks from the same place.
  if (paused_ || !source_.copySince) return;
  std::fill(buffer_.begin(), buffer_.end(), VXMPerfEvent{});
  const std::size_t n = std::min(source_.copySince(buffer_.data(), buffer_.size(), last_seq_), buffer_.size());
  if (n == 0) return;
  std::vector<Line> fresh;
  for (std::size_t i = 0; i < n; ++i) {
    const VXMPerfEvent& e = buffer_[i];
    const std::string name = text_of(e.name, sizeof e.name);
    Row& row = agg_[name];
    row.id = name;
    row.count += 1;
    row.total += e.ms;
    row.maxMs = std::max(row.maxMs, e.ms);
    row.last = e.ms;
    last_seq_ = std::max(last_seq_, e.seq);
    // The totals above take in every event read; the floor holds for the tape alone. With the
    // default 3.0, an event of 2.9 ms counts in its row but gets no line.
    if (e.ms >= floor_)
      fresh.push_back({e.seq, e.t_end, name, e.ms, e.main_thread, text_of(e.detail, sizeof e.detail)});
  }
  rows_.clear();
  rows_.reserve(agg_.size());
  for (const auto& [name, row] : agg_) rows_.push_back(row);
  // agg_ is ordered by name and the sort is stable, so operations with equal totals stay in name
  // order.
  std::stable_sort(rows_.begin(), rows_.end(), [](const Row& a, const Row& b) { return a.total > b.total; });
  Q_EMIT rowsChanged();
  if (fresh.empty()) return;
  std::reverse(fresh.begin(), fresh.end());
  if (fresh.size() < tapeCap) {
    // Old lines fill the room that is left: with 100 fresh and 4096 held, 3996 are kept and the
    // last 100 drop out.
    const std::size_t keep = std::min(lines_.size(), tapeCap - fresh.size());
    fresh.insert(fresh.end(), std::make_move_iterator(lines_.begin()), std::make_move_iterator(lines_.begin() + keep));
  } else {
    fresh.resize(tapeCap);
  }
  lines_ = std::move(fresh);
  Q_EMIT linesChanged();
}

void VXMPerfVM::clear() {
  if (source_.clear) source_.clear();
  last_seq_ = 0;
  agg_.clear();
  rows_.clear();
  lines_.clear();
  Q_EMIT rowsChanged();
  Q_EMIT linesChanged();
}

std::string VXMPerfVM::reportText() const {
  std::string out = "vxm \u2014 Performance\n\n";
  out += pad("operation") + "   count   total ms       avg       max      last\n";
  for (const Row& r : rows_) {
    const double avg = r.count < 1 ? 0 : r.total / double(r.count);
    out += pad(r.id) + printf_text(" %7lld %10.1f %9.2f %9.1f %9.1f\n", (long long)r.count, r.total, avg, r.maxMs, r.last);
  }
  out += "\nrecent (newest first, " + std::to_string(lines_.size()) + " events held):\n";
  for (const Line& l : lines_) {
    out += printf_text("%9.3fs ", l.t) + (l.main ? "\u25CF " : "\u25CB ") + pad(l.name) +
           printf_text(" %8.1f ms  ", l.ms) + l.detail + "\n";
  }
  return out;
}
