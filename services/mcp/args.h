// Readers of loosely typed tool arguments, page checks and the fixed
// wording of tool replies. Readers never throw: a wrong type is absent;
// the checks throw ToolError with the text the client reads.
#pragma once

#include <cstdint>
#include <climits>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

class VXMPdfModel;

namespace mcp {

// The fixed sentences that file messages end with, whatever the build.
inline constexpr const char* kSandboxPathsReachable =
    "In a sandboxed build only paths under /tmp and /private/tmp are reachable headless.";
inline constexpr const char* kSandboxPathsWritable =
    "In a sandboxed build only paths under /tmp and /private/tmp are writable headless.";
inline constexpr const char* kSandboxReachable = "In a sandboxed build only /tmp and /private/tmp are reachable headless.";
inline constexpr const char* kSandboxWritable = "In a sandboxed build only /tmp and /private/tmp are writable headless.";

struct Color {
  double r = 0, g = 0, b = 0;
  bool operator==(const Color&) const = default;
};

// A string argument: only a JSON string counts (no coercion).
std::optional<std::string> stringArg(const nlohmann::json& arguments, std::string_view key);
// The string, or `refusal` thrown when it is absent or empty.
std::string nonEmptyStringArg(const nlohmann::json& arguments, std::string_view key, const char* refusal);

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

// Refuses, with a ToolError naming the argument ("`page` must be an
// integer, not 1e+300."), an argument the tool's input schema declares but
// whose value is not of its kind: the wrong JSON type, an integer that is not
// a whole number within 64 bits (1.5, true), a Boolean that is not a JSON
// Boolean ("yes", 1), a number that is not finite (or a Boolean), a text
// outside the schema's enumeration (compared in any letter case, the tools'
// other spellings taken), an array's items or length, an object's declared
// members, and each branch of an anyOf. A number `tool` writes into the
// document must lie in the range a PDF holds for it ("`size` must lie
// between -14400 and 14400 points, not 1e+300."): coordinates within ±32767
// page-local points; lengths, sizes, widths and margins within ±14400 (the
// largest page side), a page side of page_add also 0 or below or at least 3;
// dash lengths 0 to 14400; turns within ±360 degrees; a zoom at most 64.
// Arguments the schema does not name are left to the tool.
void checkArguments(const nlohmann::json& schema, const nlohmann::json& arguments, std::string_view tool = {});
// The input schema of a catalogued tool; null for a name the catalogue lacks.
const nlohmann::json* toolInputSchema(const std::string& name);

// A rectangle in page-local points (top-left origin, y down).
struct Rect {
  double x = 0, y = 0, width = 0, height = 0;
};
// "rect" as an object (x, y, width or w, height or h; numbers or number
// texts), else "rect" as an array of exactly four JSON numbers, else the
// top-level x, y, width and height; absent when the form chosen is
// incomplete. Signs and sizes are the caller's to check.
std::optional<Rect> rectArgument(const nlohmann::json& arguments);
// An array whose first three items are JSON numbers, each clamped into 0..1;
// absent otherwise.
std::optional<Color> optionalColorArgument(const nlohmann::json& arguments, std::string_view key);

// Outline node ids are 32-bit: a larger number names no node (and must not
// be cut down to one that does).
inline bool isOutlineNodeId(std::int64_t id) { return id >= INT32_MIN && id <= INT32_MAX; }

// ASCII letters in lower case (tool and kind names, extensions, presets).
std::string asciiLowered(std::string text);

// Throws "page <i> is out of range (document has <n> page(s))." unless
// 0 <= index < pageCount.
void requirePage(std::int64_t index, std::int64_t pageCount);
// The `page` argument checked against the model's pages; `refusal` when it
// is absent.
std::int64_t requiredPageArg(const nlohmann::json& arguments, VXMPdfModel& model, const char* refusal);
// A non-empty array of page indexes, in the given order, repeats kept.
std::vector<std::int64_t> pageIndexesArg(const nlohmann::json& arguments, std::string_view key,
                                         std::int64_t pageCount);

// The reply of a page-stamping operation's outcome ("ok", "pages",
// "warning", "error"); throws the refusal text when it was not applied.
std::string stampOutcomeText(const nlohmann::json& outcome, std::string_view label);

// What a write adds to its reply for the earlier signatures it breaks, from
// the model's list of them (VXMPdfModel::signaturesBrokenBy...JSON):
// " <lead> (2): “A” (signed by “Ada”) and “B”."; "" for none, or for an
// answer that is no such list.
std::string brokenSignaturesNote(const std::string& brokenJson, std::string_view lead);

// The result object of a tools/call: one text item and "isError".
nlohmann::json toolTextResult(const nlohmann::json& id, const std::string& text, bool isError);

// A number as replies write it: the shortest text that reads back to the
// same value, with a fractional part (12.0), in exponent form below 1e-4 or
// from 1e16 on (1e-05, 1e+16).
std::string formatDouble(double value);

// The page's world origin (its entry's "x" and "y" in the model's page
// chrome, 0 for one it lacks); absent for an index outside the list.
std::optional<std::pair<double, double>> pageOrigin(VXMPdfModel& model, std::int64_t pageIndex);

// Now in the medium date style ("Dec 31, 2026"), with the short time
// ("Dec 31, 2026 at 09:05") when asked.
std::string mediumDateNow(bool withTime);

// The first page's media box size of a PDF (points); none when the bytes do
// not open as an unlocked PDF with a first page. Throws the tool's error when
// the PDF page renderer cannot be opened.
std::optional<std::pair<double, double>> pdfFirstPageSize(const std::string& bytes);

// The pixel size in a PNG's header; 0 x 0 when it has none.
std::pair<std::uint32_t, std::uint32_t> pngPixelSize(std::string_view png);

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

// Runs `work` on the main thread and returns once it ran: at once there,
// otherwise posted to the main queue and waited for.
void runOnMainQueue(const std::function<void()>& work);

// Starts a model operation that answers through a completion (at once on
// this thread, or later on the main queue) and waits for its answer with
// waitPumpingRunLoop; none when it answered something that is not an object.
std::optional<nlohmann::json> waitForCompletion(
    const std::function<void(std::function<void(const nlohmann::json&)>)>& start);

// A count in a model's result: a number cut to an integer, 0 when missing,
// of another type or outside 64 bits.
std::int64_t resultCount(const nlohmann::json& result, const char* key);
// A text in a model's result, "" when missing or of another type.
std::string resultText(const nlohmann::json& result, const char* key);

}  // namespace mcp
