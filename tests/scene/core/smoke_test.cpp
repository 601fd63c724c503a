/*
 * Parses a small SVG and expects serializing to reproduce it exactly, single quotes included.
 */
#include <gtest/gtest.h>

#include "scene/core/reader.h"
#include "scene/core/writer.h"

TEST(Smoke, RoundTrip) {
  std::string s = "<svg a='1'><g/></svg>";
  EXPECT_EQ(svgscene::serialize(svgscene::parse_svg(s).root), s);
}
