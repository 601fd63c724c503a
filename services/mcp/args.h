// Readers of loosely typed tool arguments, page checks and the fixed
// wording of tool replies. Readers never throw: a wrong type is absent;
// the checks throw ToolError with the text the client reads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace mcp {

struct Color {
  double r = 0, g = 0, b = 0;
  bool operator==(const Color&) const = default;
};

// An optional sign then decimal digits, the whole text, fitting 64 bits.
std::optional<std::int64_t> parseIntText(std::string_view text);

// A number (a fraction truncated toward zero; absent outside signed 64
// bits) or an integer text; true and false read as 1 and 0.
std::optional<std::int64_t> intArg(const nlohmann::json& arguments, std::string_view key);
// A number or a text that strtod reads wholly (no leading white space);
// absent for a value that is not finite.
std::optional<double> doubleArg(const nlohmann::json& arguments, std::string_view key);
// A boolean, a number (non-zero is true) or any text ("true", "yes", "1",
// "on" in any case are true).
std::optional<bool> boolArg(const nlohmann::json& arguments, std::string_view key);
// An array whose first three items are numbers, each clamped into 0..1
// (NaN 0); anything else gives fallback.
Color colorArg(const nlohmann::json& arguments, std::string_view key, Color fallback);

// Throws "page <i> is out of range (document has <n> page(s))." unless
// 0 <= index < pageCount.
void requirePage(std::int64_t index, std::int64_t pageCount);
// A non-empty array of page indexes, in the given order, repeats kept.
std::vector<std::int64_t> pageIndexesArg(const nlohmann::json& arguments, std::string_view key,
                                         std::int64_t pageCount);

// The reply of a page-stamping operation's outcome ("ok", "pages",
// "warning", "error"); throws the refusal text when it was not applied.
std::string stampOutcomeText(const nlohmann::json& outcome, std::string_view label);

// The result object of a tools/call: one text item and "isError".
nlohmann::json toolTextResult(const nlohmann::json& id, const std::string& text, bool isError);

// The colour a markup kind gets when the call names none.
Color defaultMarkupColor(std::string_view kind);

// A one-shot signal a tool waits on while a model operation completes.
class Completion {
 public:
  Completion();
  ~Completion();
  Completion(const Completion&) = delete;
  Completion& operator=(const Completion&) = delete;
  void signal();
  // True once signalled, waiting at most `seconds`.
  bool waitFor(double seconds);

 private:
  struct State;
  State* state_;
};

// Returns once `done` is signalled. On the main thread it drains the main
// queue in 10 ms slices meanwhile, so work the operation posts there runs.
void waitPumpingRunLoop(Completion& done);

}  // namespace mcp
