// Paragraph overrides of area text: the stored format, its reading of odd
// JSON, removing alignments, and applying one key.
#include <gtest/gtest.h>

#include <cmath>

#include "scene/core/base64.h"
#include "scene/text/area_para.h"

using namespace svgscene;

namespace {

std::vector<AreaParaOverride> read(const std::string& json) { return parse_para_overrides(base64_encode(json)); }

std::string json_of(const std::vector<AreaParaOverride>& v) {
  bool ok = false;
  std::string out = base64_decode(serialize_para_overrides(v), ok);
  return ok ? out : "<bad>";
}

}  // namespace

TEST(AreaPara, ReadsAndWritesTheStoredForm) {
  std::vector<AreaParaOverride> v = read(R"( [ null , {"align":"c", "sb":6} ] )");
  ASSERT_EQ(v.size(), 2u);
  EXPECT_TRUE(para_override_empty(v[0]));
  EXPECT_EQ(v[1].align, "c");
  EXPECT_EQ(v[1].spaceBefore, 6.0);
  EXPECT_EQ(json_of(v), R"([null,{"align":"c","sb":6}])");

  AreaParaOverride all;
  all.align = "a\"b";
  all.indentLeft = 1.5;
  all.indentRight = -2;
  all.indentFirst = 0.1234567;
  all.spaceBefore = 0;
  all.spaceAfter = 3;
  all.hyphenate = 7;
  all.leading = 20;
  EXPECT_EQ(json_of({all}), R"([{"align":"a\"b","il":1.5,"ir":-2,"ifi":0.123457,"sb":0,"sa":3,"hy":1,"lead":20}])");
  all.leadingAuto = true;  // auto wins over a number
  EXPECT_EQ(json_of({all}).substr(json_of({all}).find("lead")), R"(lead":"auto"}])");
}

TEST(AreaPara, ValueForms) {
  struct Case {
    const char* json;
    bool hySet;
    int hy;
  };
  for (const Case& c : {Case{R"([{"hy":true}])", true, 1}, Case{R"([{"hy":"0"}])", true, 0},
                        Case{R"([{"hy":false}])", true, 0}, Case{R"([{"hy":2.5e0}])", true, 1}}) {
    std::vector<AreaParaOverride> v = read(c.json);
    ASSERT_EQ(v.size(), 1u) << c.json;
    EXPECT_EQ(v[0].hyphenate.has_value(), c.hySet) << c.json;
    EXPECT_EQ(v[0].hyphenate.value_or(-1), c.hy) << c.json;
  }
  // null leaves a key unset; an all-empty array reads as nothing.
  EXPECT_TRUE(read(R"([{"hy":null},null,{}])").empty());
  // Escapes, unknown keys, automatic leading.
  std::vector<AreaParaOverride> v = read(R"([{"x":"y","align":"\t\q","lead":"auto","il":"abc"}])");
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(v[0].align, "\tq");
  EXPECT_EQ(v[0].leadingAuto, true);
  EXPECT_FALSE(v[0].leading);
  EXPECT_EQ(v[0].indentLeft, 0.0);  // text without a number reads as 0
  // Numbers that are not finite count as not set, so layout never sees them.
  v = read(R"([{"il":1e999,"lead":"nan","sb":4}])");
  ASSERT_EQ(v.size(), 1u);
  EXPECT_FALSE(v[0].indentLeft);
  EXPECT_FALSE(v[0].leading);
  EXPECT_EQ(v[0].spaceBefore, 4.0);
}

TEST(AreaPara, MalformedValuesReadAsNothing) {
  for (const char* json : {"", "{}", "[", "[null", "[nul]", R"([{"a":}])", R"([{"a" 1}])", R"([{"a":1,}])",
                           R"([{"align":"c"} {"align":"c"}])", R"([{"align":"c)", "[1]"}) {
    EXPECT_TRUE(read(json).empty()) << json;
  }
  EXPECT_TRUE(parse_para_overrides("!!notbase64").empty());
  EXPECT_TRUE(parse_para_overrides("").empty());
  EXPECT_EQ(serialize_para_overrides({AreaParaOverride{}, AreaParaOverride{}}), "");
}

TEST(AreaPara, StripsAlignments) {
  std::string out = "untouched";
  EXPECT_FALSE(strip_para_align_overrides(base64_encode(R"([{"sb":2}])"), out));
  EXPECT_EQ(out, "untouched");
  ASSERT_TRUE(strip_para_align_overrides(base64_encode(R"([{"align":"c","sb":2},{"align":"r"}])"), out));
  EXPECT_EQ(out, base64_encode(R"([{"sb":2}])"));
  ASSERT_TRUE(strip_para_align_overrides(base64_encode(R"([null,{"align":"r"}])"), out));
  EXPECT_EQ(out, "");  // nothing left: the caller removes the attribute
}

TEST(AreaPara, AppliesOneKey) {
  AreaParaOverride o;
  apply_para_key(o, "lead", "12");
  EXPECT_EQ(o.leading, 12.0);
  apply_para_key(o, "lead", "auto");
  EXPECT_FALSE(o.leading);
  EXPECT_EQ(o.leadingAuto, true);
  apply_para_key(o, "lead", "");
  EXPECT_TRUE(para_override_empty(o));
  apply_para_key(o, "align", "jc");
  apply_para_key(o, "hy", "0");
  apply_para_key(o, "sa", "2.5");
  apply_para_key(o, "zz", "1");
  EXPECT_EQ(o.align, "jc");
  EXPECT_EQ(o.hyphenate, 0);
  EXPECT_EQ(o.spaceAfter, 2.5);
  for (const char* k : {"align", "hy", "sa"}) apply_para_key(o, k, "");
  EXPECT_TRUE(para_override_empty(o));
  // Applying "align" to the third paragraph of a text without overrides.
  std::vector<AreaParaOverride> v(3);
  apply_para_key(v[2], "align", "c");
  EXPECT_EQ(json_of(v), R"([null,null,{"align":"c"}])");
}
