/*
 * Turns the JSON arguments of a tool call into typed values, checks page indexes and builds reply
 * texts. The readers look their key up through one lookup helper and then test the type, so a
 * missing key and a mistyped value end the same way, and the throwing checks are built on top of
 * them. The lower half lets a synchronous tool wait for asynchronous model work: the completion
 * callback stores its answer and signals, while the waiting thread blocks or, on the main thread,
 * keeps draining the main queue. The state both sides touch after the signal is held by
 * shared_ptr.
 */
#include "services/mcp/args.h"

#include <locale.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "models/pdf/pdf_model.h"
#include "platform/core/main_queue.h"
#include "services/mcp/server.h"

namespace mcp {

using nlohmann::json;

namespace {

// The pointer refers into `arguments`, so it is valid only while that object lives unchanged. A
// key present with a JSON null still gives a non-null pointer, which is why callers test the type
// as well.
const json* member(const json& arguments, std::string_view key) {
  if (!arguments.is_object()) return nullptr;
  const auto it = arguments.find(key);
  return it == arguments.end() ? nullptr : &*it;
}

std::optional<std::int64_t> numberAsInt(const json& v) {
  // The library does not count a Boolean as a number, so without this branch true would fall to
  // the end and read as absent.
  if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
  // is_number_integer is also true for unsigned values. They are left to the next branch, because
  // 9223372036854775808 read as signed would turn negative.
  if (v.is_number_integer() && !v.is_number_unsigned()) return v.get<std::int64_t>();
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (v.is_number_float()) {
    // The fraction goes before the range test, so 2.9 gives 2 and -0.5 gives 0. NaN fails both
    // comparisons, and the negated condition then rejects it.
    const double d = std::trunc(v.get<double>());
    // [-2^63, 2^63): the range a cast to 64 bits is defined for.
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) return std::nullopt;
    return static_cast<std::int64_t>(d);
  }
  return std::nullopt;
}

std::string outOfRange(std::int64_t index, std::int64_t count) {
  return "page " + std::to_string(index) + " is out of range (document has " + std::to_string(count) + " page(s)).";
}

// Made once on first use and kept for the life of the process. Number texts are read with it so
// that "1.5" has a point as its decimal sign whatever locale the process has set.
locale_t cLocale() {
  static const locale_t c = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return c;
}

}  // namespace

std::optional<std::string> stringArg(const json& arguments, std::string_view key) {
  const json* v = member(arguments, key);
  if (!v || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

std::string nonEmptyStringArg(const json& arguments, std::string_view key, const char* refusal) {
  std::optional<std::string> s = stringArg(arguments, key);
  if (!s || s->empty()) throw ToolError(refusal);
  return std::move(*s);
}

std::optional<std::int64_t> parseIntText(std::string_view text) {
  if (text.empty()) return std::nullopt;
  bool negative = false;
  if (text[0] == '+' || text[0] == '-') {
    negative = text[0] == '-';
    text.remove_prefix(1);
    // A lone sign has no digits and is not a number.
    if (text.empty()) return std::nullopt;
  }
  std::int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const int d = c - '0';
    if (__builtin_mul_overflow(value, 10, &value)) return std::nullopt;
    // Digits are gathered in the direction of the sign: "-12" goes 0, -1, -10, -12. Building the
    // positive value and negating it at the end would refuse -9223372036854775808, whose magnitude
    // does not fit.
    if (negative ? __builtin_sub_overflow(value, d, &value) : __builtin_add_overflow(value, d, &value))
      return std::nullopt;
  }
  return value;
}

std::optional<std::int64_t> intArg(const json& arguments, std::string_view key) {
  const json* v = member(arguments, key);
  if (!v) return std::nullopt;
  if (v->is_string()) return parseIntText(v->get_ref<const std::string&>());
  return numberAsInt(*v);
}

std::optional<double> doubleArg(const json& arguments, std::string_view key) {
  const json* v = member(arguments, key);
  if (!v) return std::nullopt;
  double d;
  if (v->is_number() || v->is_boolean()) {
    d = v->is_boolean() ? (v->get<bool>() ? 1.0 : 0.0) : v->get<double>();
  } else if (v->is_string()) {
    const std::string& s = v->get_ref<const std::string&>();
    // With an empty text strtod converts nothing and leaves `end` at the start, which is also the
    // end of the text, so the whole-text test below would pass it as 0.
    if (s.empty() || s.find('\0') != std::string::npos) return std::nullopt;
    // strtod skips leading white space by itself, so " 5" has to be refused here. Trailing space
    // is caught by the test on `end`.
    if (const char c = s[0]; c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r')
      return std::nullopt;
    char* end = nullptr;
    d = ::strtod_l(s.c_str(), &end, cLocale());
    if (end != s.c_str() + s.size()) return std::nullopt;
  } else {
    return std::nullopt;
  }
  // strtod also reads "inf" and "nan", and turns "1e999" into infinity. They all end here.
  if (!std::isfinite(d)) return std::nullopt;
  return d;
}

std::optional<bool> boolArg(const json& arguments, std::string_view key) {
  const json* v = member(arguments, key);
  if (!v) return std::nullopt;
  if (v->is_boolean()) return v->get<bool>();
  if (v->is_number()) return v->get<double>() != 0.0;
  if (v->is_string()) {
    const std::string s = asciiLowered(v->get<std::string>());
    // Text outside this list is false rather than absent: "off" and "maybe" both override a
    // default the caller gives through value_or.
    return s == "true" || s == "yes" || s == "1" || s == "on";
  }
  return std::nullopt;
}

Color colorArg(const json& arguments, std::string_view key, Color fallback) {
  const json* v = member(arguments, key);
  // Items after the third are ignored, so an array of four still gives a colour.
  if (!v || !v->is_array() || v->size() < 3) return fallback;
  double c[3];
  for (int i = 0; i < 3; ++i) {
    const json& item = (*v)[static_cast<std::size_t>(i)];
    if (!item.is_number()) return fallback;
    const double x = item.get<double>();
    // NaN is tested first because std::clamp compares with it, finds nothing out of order and
    // would return it unchanged.
    c[i] = std::isnan(x) ? 0.0 : std::clamp(x, 0.0, 1.0);
  }
  return {c[0], c[1], c[2]};
}

// The type of "rect" picks the form. An object with a member missing ends in absence, but an array
// of another length, or a text, falls through to the top-level members.
std::optional<Rect> rectArgument(const json& arguments) {
  const auto number = [](const json& holder, std::string_view key) {
    return doubleArg(holder, key);
  };
  if (const json* rect = member(arguments, "rect")) {
    if (rect->is_object()) {
      const auto x = number(*rect, "x"), y = number(*rect, "y");
      auto w = number(*rect, "width"), h = number(*rect, "height");
      // The short names count only inside the object form, and only when the long name gives no
      // usable number.
      if (!w) w = number(*rect, "w");
      if (!h) h = number(*rect, "h");
      if (!x || !y || !w || !h) return std::nullopt;
      return Rect{*x, *y, *w, *h};
    }
    if (rect->is_array() && rect->size() == 4) {
      double v[4];
      for (std::size_t i = 0; i < 4; ++i) {
        const json& item = (*rect)[i];
        if (!item.is_number()) return std::nullopt;
        v[i] = item.get<double>();
      }
      return Rect{v[0], v[1], v[2], v[3]};
    }
  }
  const auto x = number(arguments, "x"), y = number(arguments, "y"), w = number(arguments, "width"),
             h = number(arguments, "height");
  if (!x || !y || !w || !h) return std::nullopt;
  return Rect{*x, *y, *w, *h};
}

// Follows the rules of colorArg, but lets the caller tell a missing colour from a given one.
std::optional<Color> optionalColorArgument(const json& arguments, std::string_view key) {
  const json* v = member(arguments, key);
  if (!v || !v->is_array() || v->size() < 3) return std::nullopt;
  double c[3];
  for (std::size_t i = 0; i < 3; ++i) {
    const json& item = (*v)[i];
    if (!item.is_number()) return std::nullopt;
    const double x = item.get<double>();
    c[i] = std::isnan(x) ? 0.0 : std::clamp(x, 0.0, 1.0);
  }
  return Color{c[0], c[1], c[2]};
}

std::string formatDouble(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";
  char buf[64];
  // The shortest scientific form is made first because it shows the decimal exponent: 12 gives
  // "1.2e+01", so the exponent is 1 and the fixed form below yields "12", then "12.0". 0.00001
  // gives "1e-05", which is returned as it is.
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  const std::string scientific(buf, r.ptr);
  const int exponent = std::atoi(scientific.c_str() + scientific.find('e') + 1);
  if (exponent < -4 || exponent > 15) return scientific;
  // Only exponents from -4 to 15 come here, which keeps the text well inside the buffer. A value
  // such as 1e300 would need 301 digits.
  r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  std::string fixed(buf, r.ptr);
  if (fixed.find('.') == std::string::npos) fixed += ".0";
  return fixed;
}

std::optional<std::pair<double, double>> pageOrigin(VXMPdfModel& model, std::int64_t pageIndex) {
  const auto chrome = model.pageChromeList();
  // The negative test must come before the cast to size_t, which would turn -1 into a huge index.
  if (!chrome || pageIndex < 0 || pageIndex >= static_cast<std::int64_t>(chrome->size())) return std::nullopt;
  const VXMPdfPageChromeEntry& entry = (*chrome)[static_cast<std::size_t>(pageIndex)];
  return std::make_pair(entry.x, entry.y);
}

// Bytes outside A to Z stay as they are, so UTF-8 text passes through intact and the process
// locale plays no part.
std::string asciiLowered(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

std::int64_t requiredPageArg(const json& arguments, VXMPdfModel& model, const char* refusal) {
  const auto page = intArg(arguments, "page");
  // `refusal` also covers a page that cannot be read as an integer. A readable one outside the
  // document gets the range message instead.
  if (!page) throw ToolError(refusal);
  requirePage(*page, model.pageCount());
  return *page;
}

void requirePage(std::int64_t index, std::int64_t pageCount) {
  if (index < 0 || index >= pageCount) throw ToolError(outOfRange(index, pageCount));
}

std::vector<std::int64_t> pageIndexesArg(const json& arguments, std::string_view key, std::int64_t pageCount) {
  const json* v = member(arguments, key);
  if (!v || !v->is_array() || v->empty())
    throw ToolError(std::string(key) + " must be a non-empty array of 0-based page indexes.");
  std::vector<std::int64_t> out;
  for (const json& item : *v) {
    const auto index = item.is_string() ? parseIntText(item.get_ref<const std::string&>()) : numberAsInt(item);
    if (!index) throw ToolError(std::string(key) + " must contain integers.");
    out.push_back(*index);
  }
  // Ranges are checked only after every item has been read, so in [99, "x"] the non-integer is
  // reported before page 99.
  for (std::int64_t index : out) requirePage(index, pageCount);
  return out;
}

std::string stampOutcomeText(const json& outcome, std::string_view label) {
  const json* ok = member(outcome, "ok");
  // A missing "ok", a null or a text counts as refused. Only true or a non-zero number counts as
  // applied.
  const bool applied = ok && (ok->is_boolean() ? ok->get<bool>() : ok->is_number() && ok->get<double>() != 0.0);
  if (applied) {
    const json* pages = member(outcome, "pages");
    const std::int64_t count = pages ? numberAsInt(*pages).value_or(0) : 0;
    std::string text = std::string(label) + " applied to " + std::to_string(count) + " page(s) — one labelled step.";
    const json* warning = member(outcome, "warning");
    if (warning && warning->is_string() && !warning->get_ref<const std::string&>().empty())
      text += " " + warning->get<std::string>();
    return text;
  }
  const json* error = member(outcome, "error");
  const std::string reason = error && error->is_string() ? error->get<std::string>() : "the model refused the operation";
  throw ToolError(std::string(label) + " was refused: " + reason + ". The document is unchanged.");
}

std::string brokenSignaturesNote(const std::string& brokenJson, std::string_view lead) {
  // With exceptions switched off, malformed text gives a discarded value, which is not an array,
  // so the note is left out and the reply still goes through.
  const json rows = json::parse(brokenJson, nullptr, false);
  if (!rows.is_array()) return "";
  std::vector<std::string> names;
  for (const json& row : rows) {
    const json* field = member(row, "field");
    // Rows without a text "field" are skipped before counting, so the number in brackets matches
    // the names listed.
    if (!field || !field->is_string()) continue;
    std::string name = "“" + field->get<std::string>() + "”";
    const json* signer = member(row, "signer");
    if (signer && signer->is_string() && !signer->get_ref<const std::string&>().empty())
      name += " (signed by “" + signer->get<std::string>() + "”)";
    if (const json* gone = member(row, "widgetRedacted"); gone && gone->is_boolean() && gone->get<bool>())
      name += ", whose widget the redaction removes";
    names.push_back(std::move(name));
  }
  if (names.empty()) return "";
  std::string list;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // The last name is joined with "and", the others with commas: three names read "A, B and C".
    if (i > 0) list += i + 1 == names.size() ? " and " : ", ";
    list += names[i];
  }
  return " " + std::string(lead) + " (" + std::to_string(names.size()) + "): " + list + ".";
}

// A failed tool call is still an ordinary RPC result, and the flag inside it tells the client of
// the failure. json::array keeps the single item wrapped in an array.
json toolTextResult(const json& id, const std::string& text, bool isError) {
  return rpcResult(id, json{{"content", json::array({json{{"type", "text"}, {"text", text}}})}, {"isError", isError}});
}

// Names are matched exactly in lower case, so "Underline" gets the last colour unless the caller
// lowers it first.
Color defaultMarkupColor(std::string_view kind) {
  if (kind == "underline") return {0, 0, 1};
  if (kind == "strikeout" || kind == "strikethrough" || kind == "circle" || kind == "box" || kind == "square")
    return {1, 0, 0};
  return {1, 0.9, 0.1};
}

// `done` is guarded by `m` and never goes back to false, so a signal that comes before the wait is
// not lost.
struct Completion::State {
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
};

Completion::Completion() : state_(new State) {}
Completion::~Completion() { delete state_; }

void Completion::signal() {
  std::lock_guard lock(state_->m);
  state_->done = true;
  // Notifying under the lock keeps a waiter from leaving waitFor while notify_all is still using
  // the condition variable.
  state_->cv.notify_all();
}

bool Completion::waitFor(double seconds) {
  std::unique_lock lock(state_->m);
  // The predicate handles spurious wake-ups and a signal that has already come. On a timeout the
  // result is the state of `done` at that moment.
  return state_->cv.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return state_->done; });
}

void waitPumpingRunLoop(Completion& done) {
  // Off the main thread a plain wait is enough, since the main thread serves its own queue. The
  // hour is only the length of one round: there is no overall limit.
  if (!platform::MainQueue::is_main_thread()) {
    while (!done.waitFor(3600)) {
    }
    return;
  }
  while (!done.waitFor(0.01)) platform::MainQueue::shared().drain();
}

}  // namespace mcp

namespace mcp {

void runOnMainQueue(const std::function<void()>& work) {
  // Waiting here for a posted task would be a needless detour, as this thread is the one that
  // drains the queue.
  if (platform::MainQueue::is_main_thread()) {
    work();
    return;
  }
  auto done = std::make_shared<Completion>();
  std::exception_ptr failure;
  // `work` and `failure` can be captured by reference because this function does not return before
  // the signal, and the task does not touch them after it. `done` is shared so that it outlives
  // signal() even if the waiter returns first.
  platform::MainQueue::shared().post([&work, &failure, done] {
    try {
      work();
    } catch (...) {
      // Catching here makes sure the signal is reached, as otherwise the waiter would never wake.
      // The exception is thrown again on the calling thread, so a ToolError arrives as it does on
      // the direct path.
      failure = std::current_exception();
    }
    done->signal();
  });
  waitPumpingRunLoop(*done);
  if (failure) std::rethrow_exception(failure);
}

std::optional<json> waitForCompletion(const std::function<void(std::function<void(const json&)>)>& start) {
  struct Box {
    std::mutex lock;
    std::optional<json> result;
    Completion done;
  };
  // The callback holds its own reference, so the box stays alive until the callback has finished
  // with it.
  auto box = std::make_shared<Box>();
  start([box](const json& result) {
    {
      std::lock_guard guard(box->lock);
      // The answer is copied before the signal, so the waiter finds it in place and the model may
      // drop its own.
      box->result = result;
    }
    box->done.signal();
  });
  waitPumpingRunLoop(box->done);
  std::lock_guard guard(box->lock);
  if (!box->result || !box->result->is_object()) return std::nullopt;
  return box->result;
}

std::pair<std::uint32_t, std::uint32_t> pngPixelSize(std::string_view png) {
  // 24 bytes cover the signature (8), the chunk length (4), the chunk type (4), the width (4) and
  // the height (4).
  if (png.size() < 24 || png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || png.compare(12, 4, "IHDR") != 0) return {0, 0};
  const auto be32 = [&](std::size_t at) {
    // Each byte goes through uint8_t because a signed char of 0x80 or more would spread its sign
    // over the higher bits. The bytes 00 00 02 58 give 2 * 256 + 88 = 600.
    return std::uint32_t(std::uint8_t(png[at])) << 24 | std::uint32_t(std::uint8_t(png[at + 1])) << 16 |
           std::uint32_t(std::uint8_t(png[at + 2])) << 8 | std::uint32_t(std::uint8_t(png[at + 3]));
  };
  return {be32(16), be32(20)};
}

std::string mediumDateNow(bool withTime) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[80];
  // strftime returns 0 when the text does not fit and leaves the buffer undefined, so the buffer
  // is not read in that case.
  return std::strftime(text, sizeof text, withTime ? "%b %-d, %Y at %H:%M" : "%b %-d, %Y", &local) ? std::string(text)
                                                                                                  : std::string();
}

std::int64_t resultCount(const json& result, const char* key) {
  // find on a value that is not an object gives end(), so such a result counts as 0.
  const auto it = result.find(key);
  if (it == result.end() || !it->is_number()) return 0;
  const double d = it->get<double>();
  // The limits lie just inside the signed 64-bit range, so the cast is defined. NaN fails both
  // comparisons and gives 0.
  return d >= -9.2e18 && d <= 9.2e18 ? static_cast<std::int64_t>(d) : 0;
}

std::string resultText(const json& result, const char* key) {
  const auto it = result.find(key);
  return it != result.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace mcp
