// What a write-back peer's mirror is checked against: attribute signatures
// (numbers at three decimals, other text lower-cased) and the verification's
// counts of identical, diverged and missing nodes.
#include "canvas/core/write_back.h"

#include <gtest/gtest.h>

#include "canvas/core/transform_text.h"
#include "scene/core/reader.h"

namespace {

TEST(WriteBack, AttributeSignatures) {
  const svgscene::Document doc = svgscene::parse_svg(
      R"(<svg xmlns="http://www.w3.org/2000/svg"><rect opacity="0.5" fill="#FF0000" stroke-width="2px" )"
      R"(stroke="" font-size="1e1"/></svg>)");
  const svgscene::Node& rect = doc.root.children.front().children.front();
  struct Case {
    std::vector<std::string> names;
    const char* want;
  } cases[] = {
      {{"opacity"}, "opacity=0.500|"},
      {{"fill"}, "fill=#ff0000|"},
      {{"stroke-width"}, "stroke-width=2px|"},  // not wholly a number
      {{"font-size"}, "font-size=10.000|"},
      {{"stroke", "x"}, ""},                    // empty or absent values leave nothing
      {{"fill", "opacity"}, "fill=#ff0000|opacity=0.500|"},
  };
  for (const Case& c : cases) EXPECT_EQ(vxm_attr_signature(rect, c.names), c.want) << c.want;
}

TEST(WriteBack, VerificationCountsIdenticalDivergedAndMissing) {
  const svgscene::Document mirror = svgscene::parse_svg(
      R"(<svg xmlns="http://www.w3.org/2000/svg"><g><rect data-vxm-nid="5" opacity="0.500"/></g>)"
      R"(<rect data-vxm-nid="6" opacity=".5"/><rect data-vxm-nid="7" opacity="0.6"/>)"
      R"(<rect data-vxm-nid="7" opacity="0.5"/><rect data-vxm-nid="8" x="1" width="2"/></svg>)");
  // "7" is checked against its first element only.
  VXMChecksumResult r = vxmVerifySignatures(
      mirror.root, {{"5", "opacity=0.500|"}, {"6", "opacity=0.500|"}, {"7", "opacity=0.500|"}, {"9", "opacity=0.500|"}},
      {"opacity"});
  EXPECT_EQ(r.identical, 2);
  EXPECT_EQ(r.diverged, 2);
  ASSERT_EQ(r.log.size(), 3u);
  EXPECT_NE(r.log[0].find("DIVERGENCE nid=7"), std::string::npos);
  EXPECT_NE(r.log[1].find("nid=9 MISSING"), std::string::npos);
  EXPECT_NE(r.log[2].find("2 node(s) DIVERGED / 2 ok"), std::string::npos);
  // Without attribute names the geometry signatures are compared.
  const svgscene::Document native =
      svgscene::parse_svg(R"(<svg xmlns="http://www.w3.org/2000/svg"><rect x="1.0" width="2.0001"/></svg>)");
  const std::string sig = vxm_geometry_signature(native.root.children.front().children.front());
  ASSERT_FALSE(sig.empty());
  r = vxmVerifySignatures(mirror.root, {{"8", sig}}, {});
  EXPECT_EQ(r.identical, 1);
  EXPECT_EQ(r.log.back(), "[ZiveDudid][CHECKSUM] OK — 1 node(s) value-identical native vs JS (geom)");
}

}  // namespace
