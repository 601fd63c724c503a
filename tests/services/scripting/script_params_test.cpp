// Script parameter declarations, value conversion and the arguments line.
#include "services/scripting/script_params.h"

#include <gtest/gtest.h>

namespace {

using K = VXMScriptParamKind;

TEST(ScriptParams, Declarations) {
  // The fields are key, label, kind, default, then range or options. Four kinds of line are passed
  // over: a key starting with a digit, a longer word such as @params, a key already declared, and
  // a comment that follows code.
  std::vector<VXMScriptParam> ps = parseScriptParams(
      "// @param size\n"
      "// @param count | Copies | integer | 3 | 1..20\n"
      "/* @param w | Width | number | | 0.5 */\n"
      " * @param mode | Mode | choice | Fast | slow, fast , exact\r\n"
      "\t/// @param flip | Flip | checkbox | yes\n"
      "// @param 2nd | Second\n"
      "// @params nope\n// @parameter nope2\n"
      "/** @param hi | Hi | number | 1 | ..50 */\n"
      "// @param count | Again | string\n"
      "// @param ab | AB | real | | a..b\n"
      "var x = 1; // @param late\n"
      "// @param c | C | popup | zz\n"
      "// @param last | | bool | maybe");
  ASSERT_EQ(ps.size(), 9u);
  // With only a key given, the label repeats the key and the kind is string.
  EXPECT_EQ(ps[0], (VXMScriptParam{0, "size", "", "size", K::string, {}, {}, {}}));
  EXPECT_EQ(ps[1], (VXMScriptParam{1, "Copies", "3", "count", K::integer, 1.0, 20.0, {}}));
  // A single number in the range field sets the minimum alone. The empty default becomes "0" and
  // is not raised to that minimum here.
  EXPECT_EQ(ps[2], (VXMScriptParam{2, "Width", "0", "w", K::number, 0.5, {}, {}}));
  // The default keeps its own spelling, although the matching option is written "fast".
  EXPECT_EQ(ps[3], (VXMScriptParam{3, "Mode", "Fast", "mode", K::choice, {}, {}, {"slow", "fast", "exact"}}));
  EXPECT_EQ(ps[4], (VXMScriptParam{4, "Flip", "true", "flip", K::boolean, {}, {}, {}}));
  // The index counts accepted declarations only, so the rejected lines before this one leave no
  // gap.
  EXPECT_EQ(ps[5], (VXMScriptParam{5, "Hi", "1", "hi", K::number, {}, 50.0, {}}));
  EXPECT_EQ(ps[6], (VXMScriptParam{6, "AB", "0", "ab", K::number, {}, {}, {}}));
  EXPECT_EQ(ps[7], (VXMScriptParam{7, "C", "zz", "c", K::choice, {}, {}, {}}));  // no options: default kept
  EXPECT_EQ(ps[8], (VXMScriptParam{8, "last", "false", "last", K::boolean, {}, {}, {}}));
  EXPECT_TRUE(parseScriptParams("var a = 1;\n// nothing here").empty());

  std::string many;
  // Every good line is followed by a bad one. The limit of 20 counts good ones only, so the last
  // key is p19; if bad lines counted too, it would end at p9.
  for (int i = 0; i < 25; ++i) many += "// @param p" + std::to_string(i) + "\n// @param 9bad\n";
  std::vector<VXMScriptParam> first20 = parseScriptParams(many);
  ASSERT_EQ(first20.size(), 20u);
  EXPECT_EQ(first20.back().key, "p19");
}

TEST(ScriptParams, KindsAndBooleans) {
  struct {
    const char* word;
    K kind;
  } kinds[] = {{"Number", K::number}, {" float\t", K::number}, {"int", K::integer}, {"FLAG", K::boolean},
               {"menu", K::choice}, {"text", K::string}, {"", K::string}, {"whatever", K::string}};
  for (auto c : kinds) EXPECT_EQ(paramKind(c.word), c.kind) << c.word;
  EXPECT_EQ(parseBoolText(" Y "), true);
  EXPECT_EQ(parseBoolText("on"), true);
  // Empty text is a plain false, while an unknown word gives no value, which lets the coercion
  // below fall back to the default.
  EXPECT_EQ(parseBoolText(""), false);
  EXPECT_EQ(parseBoolText("OFF"), false);
  EXPECT_EQ(parseBoolText("sometimes"), std::nullopt);
}

TEST(ScriptParams, Coercions) {
  VXMScriptParam num{0, "n", "0", "n", K::number, {}, {}, {}};
  VXMScriptParam numDef{0, "n", "2.5", "n", K::number, {}, {}, {}};
  VXMScriptParam integer{0, "i", "3", "i", K::integer, 1.0, 20.0, {}};
  VXMScriptParam open{0, "i", "7", "i", K::integer, {}, {}, {}};
  VXMScriptParam boolean{0, "b", "true", "b", K::boolean, {}, {}, {}};
  VXMScriptParam choice{0, "c", "slow", "c", K::choice, {}, {}, {"slow", "fast"}};
  VXMScriptParam bare{0, "c", "", "c", K::choice, {}, {}, {}};
  // Integers round halves away from zero, then are held to the range: 7.5 gives 8, -2.5 gives -3,
  // and 25 gives 20. With no range, 1e300 can't fit an int64_t and the default 7 is used; with
  // 1..20 it becomes 20. In that range "nan" gives the minimum 1, not the default 3. A choice
  // takes the option's spelling, and with no options the trimmed text.
  struct Case {
    const VXMScriptParam* p;
    const char* in;
    VXMParamValue want;
  } cases[] = {
      {&num, "3,5", 3.5},       {&num, "abc", 0.0},           {&numDef, "abc", 2.5},    {&num, " 4e1 ", 40.0},
      {&integer, "0", int64_t(1)}, {&integer, "25", int64_t(20)}, {&integer, "-0.5", int64_t(1)},
      {&integer, "7.5", int64_t(8)}, {&open, "-2.5", int64_t(-3)}, {&open, "1e300", int64_t(7)},
      {&open, "inf", int64_t(7)}, {&integer, "1e300", int64_t(20)}, {&integer, "nan", int64_t(1)},
      {&boolean, "Y", true},     {&boolean, "", false},        {&boolean, "sometimes", true},
      {&choice, "FAST", std::string("fast")}, {&choice, "nope", std::string("slow")},
      {&bare, " typed ", std::string("typed")},
  };
  for (const Case& c : cases) EXPECT_EQ(coerceParamValue(c.in, *c.p), c.want) << c.in;
}

TEST(ScriptParams, ArgumentsLine) {
  std::vector<VXMScriptParam> ps = parseScriptParams("// @param count | Copies | integer | 3 | 1..20");
  EXPECT_EQ(applyArguments("run()", ps, {"7.5"}), "run()\n//__VXM_JSX_ARGS__:{\"count\":8}\n");
  // The source comes back unchanged when there are no parameters or no values.
  EXPECT_EQ(applyArguments("run()", {}, {"1"}), "run()");
  EXPECT_EQ(applyArguments("run()", ps, {}), "run()");
  std::vector<VXMScriptParam> two = parseScriptParams("// @param a\n// @param b | B | int | 4");
  std::string line = applyArguments("x\n", two, {"l1\nl2\r"});  // b takes its default
  // The inner line break is escaped, because the arguments must stay within one comment line; the
  // trailing one is trimmed. A newline is added before the line even if the source already ends in
  // one.
  EXPECT_EQ(line, "x\n\n//__VXM_JSX_ARGS__:{\"a\":\"l1\\nl2\",\"b\":4}\n");
  std::vector<VXMScriptParam> inf = parseScriptParams("// @param f | F | number");
  // JSON has no way to write infinity, so no arguments line is added at all.
  EXPECT_EQ(applyArguments("s", inf, {"inf"}), "s");
}

}  // namespace
