// The strict reader of the PDF model's snapshots on its own: required and
// optional members, null as missing, whole numbers, element readers.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/controller/strict_json.h"

namespace {

using json = nlohmann::json;

// Two halves share one document: a reader that meets only acceptable members must stay ok, and
// each kind of bad read must fail a reader of its own.
TEST(StrictJSON, MembersAreRequiredOrOptionalAndNullIsMissing) {
  // Each member has a role: 12.0 is written as a fraction but is whole, 12.5 is not, and u is 2^64
  // - 1, which fits an unsigned 64-bit integer but not int64.
  const json o = json::parse(R"({"n":12.0,"f":12.5,"t":"a","b":true,"z":null,"u":18446744073709551615})");
  {
    VXMStrictJSON r(o);
    EXPECT_EQ(r.integer("n"), 12);
    EXPECT_EQ(r.number("f"), 12.5);
    EXPECT_EQ(r.text("t"), "a");
    EXPECT_TRUE(r.boolean("b"));
    // An optional read of a null or absent member gives nullopt and leaves the reader ok, so the
    // ok() check below still holds.
    EXPECT_EQ(r.optionalText("z"), std::nullopt);
    EXPECT_EQ(r.optionalInteger("gone"), std::nullopt);
    EXPECT_TRUE(r.ok());
  }
  struct Case {
    const char* what;
    // Returns true if the read produced a value, so false is the expected answer in every case.
    bool (*read)(VXMStrictJSON&);
  };
  const Case failing[] = {
      {"a fraction as an integer", [](VXMStrictJSON& r) { return r.optionalInteger("f").has_value(); }},
      {"an integer past int64", [](VXMStrictJSON& r) { return r.optionalInteger("u").has_value(); }},
      {"a null required member", [](VXMStrictJSON& r) { return !r.text("z").empty(); }},
      {"a missing required member", [](VXMStrictJSON& r) { return r.boolean("gone"); }},
      {"text as a Boolean", [](VXMStrictJSON& r) { return r.optionalBoolean("t").has_value(); }},
      {"a Boolean as a number", [](VXMStrictJSON& r) { return r.optionalNumber("b").has_value(); }},
  };
  for (const Case& c : failing) {
    // Failure sticks to a reader, so each case needs a new one; a shared reader would already have
    // failed when the second case began.
    VXMStrictJSON r(o);
    EXPECT_FALSE(c.read(r)) << c.what;
    EXPECT_FALSE(r.ok()) << c.what;
    // Once failed, the reader answers empty values.
    EXPECT_EQ(r.optionalText("t"), std::nullopt) << c.what;
  }
  // The root must be an object: an array fails the reader before any member is read.
  VXMStrictJSON notAnObject(json::array());
  EXPECT_FALSE(notAnObject.ok());
}

TEST(StrictJSON, ArraysReadEveryElementOrFail) {
  const json o = json::parse(R"({"xs":[1,2.5,-3],"ns":[1,2.0],"ts":["a","b"],"mixed":[1,"2"],"z":null})");
  VXMStrictJSON r(o);
  EXPECT_EQ(r.array("xs", vxm_strict_number), (std::vector<double>{1, 2.5, -3}));
  EXPECT_EQ(r.array("ns", vxm_strict_integer), (std::vector<int64_t>{1, 2}));
  EXPECT_EQ(r.array("ts", vxm_strict_text), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(r.optionalArray("z", vxm_strict_number), std::nullopt);
  EXPECT_TRUE(r.ok());

  // The element readers also work without a VXMStrictJSON and report a mismatch as nullopt; the
  // string "1" is not converted to a number.
  EXPECT_EQ(vxm_strict_number(json("1")), std::nullopt);
  EXPECT_EQ(vxm_strict_number(json(true)), std::nullopt);
  EXPECT_EQ(vxm_strict_number(json(7)), 7.0);

  VXMStrictJSON numbers(o);
  EXPECT_TRUE(numbers.array("mixed", vxm_strict_number).empty());
  EXPECT_FALSE(numbers.ok());
  VXMStrictJSON fractions(o);
  // Here 2.5 is the element that fails, while 2.0 in "ns" above was accepted as 2.
  fractions.array("xs", vxm_strict_integer);
  EXPECT_FALSE(fractions.ok());
  VXMStrictJSON text(o);
  // This object has "ts" but no "t", so the failure comes from a missing required array, not from
  // a bad element.
  text.array("t", vxm_strict_text);
  EXPECT_FALSE(text.ok());
}

}  // namespace
