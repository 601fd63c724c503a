/*
 * Checks how loosely typed JSON arguments become integers, numbers, Booleans, colours, page lists
 * and rectangles, and how replies are worded. The plain converters answer an unusable value with
 * nothing or with a given fallback, while the page checks and the stamp outcome throw ToolError,
 * which a small helper turns into text for comparison. Values are written as JSON text in tables,
 * so a number and the same number in quotes are separate cases. The last test is of another kind:
 * it covers waiting for an operation without blocking the main queue.
 */
#include "services/mcp/args.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <thread>

#include "platform/core/main_queue.h"
#include "services/mcp/server.h"

namespace mcp {
namespace {

using nlohmann::json;

// The text is parsed as JSON, so "3" becomes a number and "\"3\"" a string; the parsers under test
// treat the two differently.
json arg(const char* valueJson) { return json{{"k", json::parse(valueJson)}}; }

// Catches ToolError only: any other exception goes through and fails the test. "(accepted)" stands
// for a call that threw nothing.
std::string refusal(const std::function<void()>& f) {
  try {
    f();
  } catch (const ToolError& e) {
    return e.message();
  }
  return "(accepted)";
}

// A JSON number is cut toward zero (3.9 gives 3, -3.9 gives -3), but a text must be a whole
// integer with nothing around it, so "3.0" and " 3" give nothing. Values beyond 64 signed bits are
// turned down, not wrapped: 9.3e18 is above the limit of about 9.22e18. checkArguments is stricter
// and refuses 3.9 outright.
TEST(McpArgs, IntArg) {
  const std::pair<const char*, std::optional<std::int64_t>> table[] = {
      {"3", 3},       {"3.9", 3},       {"-3.9", -3},       {"\"3\"", 3},        {"\"+3\"", 3},
      {"\"-3\"", -3}, {"\" 3\"", {}},   {"\"3 \"", {}},     {"\"3.0\"", {}},     {"\"\"", {}},
      {"true", 1},    {"false", 0},     {"\"+\"", {}},      {"\"-0\"", 0},       {"\"07\"", 7},
      {"\"1e3\"", {}}, {"\"0x10\"", {}}, {"null", {}},       {"[1]", {}},         {"{}", {}},
      {"\"9223372036854775807\"", INT64_MAX},               {"\"-9223372036854775808\"", INT64_MIN},
      {"\"9223372036854775808\"", {}},  {"18446744073709551615", {}},              {"1e300", {}},
      {"-9223372036854775808", INT64_MIN},                  {"9.3e18", {}},
  };
  for (auto [value, want] : table) EXPECT_EQ(intArg(arg(value), "k"), want) << value;
  EXPECT_EQ(intArg(json::object(), "k"), std::nullopt);
  // Arguments that are not an object at all give nothing as well, instead of throwing.
  EXPECT_EQ(intArg(json::array(), "k"), std::nullopt);
}

// The whole text must be a finite number: "1e999" overflows and gives nothing, as do "nan",
// surrounding blanks and a decimal comma.
TEST(McpArgs, DoubleArg) {
  const std::pair<const char*, std::optional<double>> table[] = {
      {"\"2.5\"", 2.5}, {"\"1e2\"", 100}, {"\" 2.5\"", {}}, {"\"2.5 \"", {}}, {"7", 7},      {"true", 1},
      {"\"\"", {}},     {"\"nan\"", {}},  {"\"inf\"", {}},  {"\"1e999\"", {}}, {"\"-0.5\"", -0.5}, {"null", {}},
      {"\"\\t1\"", {}}, {"\"1,5\"", {}},  {"[1]", {}},
  };
  for (auto [value, want] : table) EXPECT_EQ(doubleArg(arg(value), "k"), want) << value;
  // The explicit length keeps the zero byte in the string. A parser that stopped there, as C
  // functions do, would wrongly accept the value as 1.
  EXPECT_EQ(doubleArg(json{{"k", std::string("1\0", 2)}}, "k"), std::nullopt);
}

// A text that is no known yes-word is false, not absent: "maybe" gives false. Numbers are true
// unless zero, so 0.5 must not be cut to an integer first. Only null and containers give nothing
// here.
TEST(McpArgs, BoolArg) {
  const std::pair<const char*, std::optional<bool>> table[] = {
      {"\"YES\"", true}, {"\"On\"", true},  {"\"1\"", true},  {"\"0\"", false}, {"\"no\"", false},
      {"\"maybe\"", false}, {"0", false},   {"2", true},      {"0.5", true},    {"true", true},
      {"null", {}},      {"[true]", {}},
  };
  for (auto [value, want] : table) EXPECT_EQ(boolArg(arg(value), "k"), want) << value;
}

// The first three items are limited to 0 to 1 and further ones are ignored: [2, -1, 0.5, 0.2]
// gives (1, 0, 0.5). One item that is not a JSON number drops the whole colour for the fallback,
// never a single channel; number texts and Booleans do not count here.
TEST(McpArgs, ColorArg) {
  const Color fallback{0.1, 0.2, 0.3};
  const std::pair<const char*, Color> table[] = {
      {"[2, -1, 0.5, 0.2]", {1, 0, 0.5}}, {"[1, 0]", fallback},      {"[\"1\", 0, 0]", fallback},
      {"\"red\"", fallback},              {"[0, 0.5, true]", fallback}, {"[0.25, 0.5, 0.75]", {0.25, 0.5, 0.75}},
  };
  for (auto [value, want] : table) EXPECT_EQ(colorArg(arg(value), "k", fallback), want) << value;
  EXPECT_EQ(colorArg(json::object(), "k", fallback), fallback);
}

TEST(McpArgs, PageChecks) {
  EXPECT_EQ(refusal([] { requirePage(7, 3); }), "page 7 is out of range (document has 3 page(s)).");
  EXPECT_EQ(refusal([] { requirePage(-1, 3); }), "page -1 is out of range (document has 3 page(s)).");
  EXPECT_EQ(refusal([] { requirePage(2, 3); }), "(accepted)");

  const std::pair<const char*, const char*> refusals[] = {
      {"{}", "pages must be a non-empty array of 0-based page indexes."},
      {R"({"pages":[]})", "pages must be a non-empty array of 0-based page indexes."},
      {R"({"pages":"0"})", "pages must be a non-empty array of 0-based page indexes."},
      {R"({"pages":["a"]})", "pages must contain integers."},
      {R"({"pages":[null]})", "pages must contain integers."},
      {R"({"pages":[5, "x"]})", "pages must contain integers."},  // types before ranges
      {R"({"pages":[0, 5]})", "page 5 is out of range (document has 3 page(s))."},
  };
  for (auto [args, text] : refusals)
    EXPECT_EQ(refusal([&] { pageIndexesArg(json::parse(args), "pages", 3); }), text) << args;
  // The list keeps its order and its duplicates. Each item is converted as in intArg, so 1.7 and
  // true both become page 1.
  EXPECT_EQ(pageIndexesArg(json::parse(R"({"pages":[2, "0", 2, 1.7, true]})"), "pages", 3),
            (std::vector<std::int64_t>{2, 0, 2, 1, 1}));
}

// The number 1 counts as success, but the text "yes" does not, unlike in boolArg. A missing page
// count reads as 0, and an error that is not a text, such as 7, is replaced by the general reason.
TEST(McpArgs, StampOutcomeWording) {
  EXPECT_EQ(stampOutcomeText(json::parse(R"({"ok":true,"pages":4})"), "Watermark"),
            "Watermark applied to 4 page(s) — one labelled step.");
  EXPECT_EQ(stampOutcomeText(json::parse(R"({"ok":1,"warning":"Some pages were skipped."})"), "Bates Numbering"),
            "Bates Numbering applied to 0 page(s) — one labelled step. Some pages were skipped.");
  EXPECT_EQ(stampOutcomeText(json::parse(R"({"ok":true,"pages":2,"warning":""})"), "Watermark"),
            "Watermark applied to 2 page(s) — one labelled step.");
  const std::pair<const char*, const char*> refusals[] = {
      {R"({"ok":false})", "Watermark was refused: the model refused the operation. The document is unchanged."},
      {R"({"ok":false,"error":""})", "Watermark was refused: . The document is unchanged."},
      {R"({"pages":3,"error":"no pages"})", "Watermark was refused: no pages. The document is unchanged."},
      {R"({"ok":"yes","error":7})", "Watermark was refused: the model refused the operation. The document is unchanged."},
  };
  for (auto [outcome, text] : refusals)
    EXPECT_EQ(refusal([&] { stampOutcomeText(json::parse(outcome), "Watermark"); }), text) << outcome;
}

TEST(McpArgs, ReplyShapesAndMarkupColours) {
  EXPECT_EQ(toolTextResult(nullptr, "done", false),
            json::parse(R"({"jsonrpc":"2.0","id":null,"result":{"content":[{"type":"text","text":"done"}],"isError":false}})"));
  EXPECT_EQ(rpcError(nullptr, -32601, "Method not found: x")["id"], nullptr);
  EXPECT_EQ(defaultMarkupColor("underline"), (Color{0, 0, 1}));
  for (const char* red : {"strikeout", "strikethrough", "circle", "box", "square"})
    EXPECT_EQ(defaultMarkupColor(red), (Color{1, 0, 0})) << red;
  // Kind names are matched exactly: "Underline" with a capital is not "underline" and gets the
  // yellow used for anything unknown.
  for (const char* yellow : {"highlight", "Underline", ""}) EXPECT_EQ(defaultMarkupColor(yellow), (Color{1, 0.9, 0.1}));
}

// The extension tools' rectangle: an object (numbers or number texts, w/h
// for width/height) alone decides; an array counts only with exactly four
// JSON numbers; otherwise the top-level x, y, width, height.
TEST(McpArgs, RectArgument) {
  struct Case {
    const char* args;
    std::optional<std::array<double, 4>> want;
  };
  // In an object, width wins over w, so the second row gives 100, not 1, and a missing height is
  // not borrowed from the top level. An array of three items gives way to the top-level values,
  // but one of four items containing a text gives nothing even with those present. At the top
  // level, w and h are not read.
  const Case table[] = {
      {R"({"rect":{"x":10,"y":20,"w":100,"h":40}})", std::array<double, 4>{10, 20, 100, 40}},
      {R"({"rect":{"x":"10","y":20,"width":"1e2","height":40,"w":1}})", std::array<double, 4>{10, 20, 100, 40}},
      {R"({"rect":{"x":10,"y":20,"width":100},"height":40})", std::nullopt},
      {R"({"rect":[10,20,100],"x":1,"y":2,"width":3,"height":4})", std::array<double, 4>{1, 2, 3, 4}},
      {R"({"rect":[10,"20",100,40],"x":1,"y":2,"width":3,"height":4})", std::nullopt},
      {R"({"rect":[10,20,100,40]})", std::array<double, 4>{10, 20, 100, 40}},
      {R"({"x":1,"y":2,"w":3,"h":4})", std::nullopt},
      {R"({"x":-1,"y":2,"width":"0","height":4})", std::array<double, 4>{-1, 2, 0, 4}},
  };
  for (const Case& c : table) {
    const std::optional<Rect> r = rectArgument(json::parse(c.args));
    // ASSERT, so that the comparison below dereferences want only when both sides hold a
    // rectangle.
    ASSERT_EQ(r.has_value(), c.want.has_value()) << c.args;
    if (r) {
      EXPECT_EQ((std::array<double, 4>{r->x, r->y, r->width, r->height}), *c.want) << c.args;
    }
  }
  // Limits values as colorArg does, but reports an unusable colour as absent, so the caller can
  // tell it from a given one.
  EXPECT_EQ(optionalColorArgument(arg("[1.5, -2, 0.5, 9]"), "k"), (Color{1, 0, 0.5}));
  for (const char* none : {"[1, 0]", "[\"1\", 0, 0]", "\"red\"", "null"})
    EXPECT_EQ(optionalColorArgument(arg(none), "k"), std::nullopt) << none;
}

// Whole numbers keep a ".0", and the digits are the fewest that read back as the same double,
// hence the long form of 0.1 + 0.2. Exponents start at 1e16 and below 0.0001.
TEST(McpArgs, NumbersInReplies) {
  const std::pair<double, const char*> table[] = {
      {12, "12.0"},      {12.5, "12.5"},  {0.1, "0.1"},       {1e-05, "1e-05"},     {0.0001, "0.0001"},
      {-3, "-3.0"},      {0, "0.0"},      {1e16, "1e+16"},    {1234567890123456.0, "1234567890123456.0"},
      {1.5e300, "1.5e+300"}, {0.1 + 0.2, "0.30000000000000004"},
  };
  for (auto [value, text] : table) EXPECT_EQ(formatDouble(value), text) << text;
}

// On the main thread the wait runs what the operation posts to the main
// queue, here the very completion it waits for.
TEST(McpArgs, WaitPumpsTheMainQueue) {
  ASSERT_TRUE(platform::MainQueue::is_main_thread());
  Completion done;
  // The signal is posted to the main queue, which only this thread can run. A wait that merely
  // blocked would never return. The worker is joined before done goes out of scope.
  std::thread worker([&] { platform::MainQueue::shared().post([&] { done.signal(); }); });
  waitPumpingRunLoop(done);
  worker.join();
  Completion offMain;
  // Off the main thread there is no queue to run, and the signal may come before or after the wait
  // begins. The wait must return in both orders, so a signal given early has to be remembered.
  std::thread waiter([&] { waitPumpingRunLoop(offMain); });
  offMain.signal();
  waiter.join();
}

}  // namespace
}  // namespace mcp
