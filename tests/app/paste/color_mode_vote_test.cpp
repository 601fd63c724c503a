// The colour-mode vote of PDF pages over pages made in code (operators,
// colour-space resources, forms, inline images, the page's own entries only)
// and the colour mode of drawings' SVG text (attribute, then swatches).
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "app/paste/color_mode_vote.h"
#include "pdf/pdf_test_util.h"
#include "platform/tolvendi/text.h"

namespace {

// One page with the content and resources (objects 5 on are `more`).
std::string votePage(const std::string& content, const std::string& resources = "",
                     const std::vector<std::string>& more = {}, int pages = 1) {
  // An object's number is its place in this vector plus one: catalog 1, page tree 2, page 3,
  // content stream 4. The references written below rely on that order.
  std::vector<std::string> objs = {"<< /Type /Catalog /Pages 2 0 R >>", "", "<< /Resources << " + resources + " >> >>",
                                   pdftest::stream_obj("", content)};
  std::string kids;
  // Each kid is object 3 again, so all pages of a longer document share one content stream and one
  // resource dictionary and give the same vote.
  for (int i = 0; i < pages; ++i) kids += "3 0 R ";
  objs[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
  objs[2] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R /Resources << " + resources + " >> >>";
  // Appended after the four fixed objects, so the first extra one is object 5, which is how the
  // resource strings below refer to it.
  objs.insert(objs.end(), more.begin(), more.end());
  return pdftest::raw_pdf(objs);
}

TEST(ColorModeVote, OperatorsResourcesAndForms) {
  using M = std::optional<VXMColorMode>;
  // The vote has three outcomes. The empty optional means the page names neither RGB nor CMYK, as
  // with gray or an empty page, and callers must tell it apart from rgb.
  const M cmyk = VXMColorMode::cmyk, rgb = VXMColorMode::rgb, none = std::nullopt;
  struct Case {
    const char* what;
    std::string pdf;
    M want;
  };
  // The stream's bytes are the word "profile", not a real ICC profile, so the cmyk expected for it
  // has to come from /N 4, the number of components.
  const std::string icc4 = pdftest::stream_obj("/N 4", "profile");
  // An operator counts only with its full run of numbers directly before it: "0 0 (x) 0 1 k" has
  // four numbers, but the string leaves just two next to the k. A colour space listed in the
  // resources votes even when the content is empty, and Separation and Indexed spaces vote by the
  // space they are built on. An image's own colour space has no vote, and the bytes between ID and
  // EI are pixel data, so a "k" there is no operator.
  const std::vector<Case> cases = {
      {"k after four numbers wins over rg", votePage("0 0 0 1 k 1 0 0 rg"), cmyk},
      {"rg after three numbers", votePage("1 0 0 rg"), rgb},
      {"k after three numbers", votePage("1 0 0 k"), none},
      {"gray", votePage("0.5 g 0 0 10 10 re f"), none},
      {"numbers cut by a string", votePage("0 0 (x) 0 1 k"), none},
      {"the device name before cs", votePage("/DeviceCMYK cs"), cmyk},
      {"a resource name before cs", votePage("/CS0 cs"), none},
      {"an ICC space of four components", votePage("/CS0 cs", "/ColorSpace << /CS0 [/ICCBased 5 0 R] >>", {icc4}), cmyk},
      {"a separation over CMYK", votePage("", "/ColorSpace << /S [/Separation /Spot /DeviceCMYK 5 0 R] >>",
                                          {"<< /FunctionType 2 /Domain [0 1] /N 1 >>"}),
       cmyk},
      {"an indexed space over RGB", votePage("", "/ColorSpace << /I [/Indexed /DeviceRGB 1 <000000FFFFFF>] >>"), rgb},
      {"an image in CMYK", votePage("/Im0 Do", "/XObject << /Im0 5 0 R >>",
                                    {pdftest::stream_obj("/Type /XObject /Subtype /Image /Width 1 /Height 1 "
                                                         "/ColorSpace /DeviceCMYK /BitsPerComponent 8",
                                                         "abcd")}),
       none},
      {"k inside inline image data", votePage("BI /W 1 /H 1 /CS /G /BPC 8 ID 0 0 0 1 k EI Q"), none},
      {"a form's content", votePage("/F0 Do", "/XObject << /F0 5 0 R >>",
                                    {pdftest::stream_obj("/Type /XObject /Subtype /Form /BBox [0 0 1 1]", "1 0 0 RG")}),
       rgb},
  };
  for (const Case& c : cases) EXPECT_EQ(detectPDFPageColorMode(c.pdf, 1), c.want) << c.what;
  // Resources the page inherits are not read.
  const std::string inherited = pdftest::raw_pdf(
      {"<< /Type /Catalog /Pages 2 0 R >>",
       "<< /Type /Pages /Kids [3 0 R] /Count 1 /Resources << /ColorSpace << /C /DeviceCMYK >> >> >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R >>", pdftest::stream_obj("", "")});
  // The content stream is empty and the sole CMYK name sits in the /Pages node, so a vote that
  // followed PDF's resource inheritance would give cmyk here.
  EXPECT_EQ(detectPDFPageColorMode(inherited, 1), std::nullopt);
  // Out-of-range pages vote page 1; bytes that do not open vote nothing.
  const std::string two = votePage("1 0 0 rg", "", {}, 2);
  // The document has two pages, so 0 lies below the range and 9 above it; neither may end in an
  // empty vote.
  EXPECT_EQ(detectPDFPageColorMode(two, 0), VXMColorMode::rgb);
  EXPECT_EQ(detectPDFPageColorMode(two, 9), VXMColorMode::rgb);
  EXPECT_EQ(detectPDFPageColorMode("not a pdf", 1), std::nullopt);
}

// Following each name would reach the deepest form along 1000 × 1000 × 1000 paths, a billion
// visits. The vote has to remember which forms it has already read, by object and not by resource
// name, because the thousand names on a level differ while their target is the same.
TEST(ColorModeVote, AFormNamedAThousandTimesOnEachLevelIsVotedOnce) {
  // Four levels of forms, each naming the next a thousand times; the deepest
  // sets a CMYK colour.
  std::vector<std::string> forms;
  // Level n becomes object 5 + n and names object 6 + n: object 5 names 6, 6 names 7, 7 names 8.
  // Object 8 is the last, so it gets an empty /XObject dictionary and holds the one colour
  // operator.
  for (int level = 0; level < 4; ++level) {
    std::string names;
    if (level < 3)
      for (int i = 0; i < 1000; ++i) names += "/X" + std::to_string(i) + " " + std::to_string(6 + level) + " 0 R ";
    forms.push_back(pdftest::stream_obj("/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << " +
                                            names + ">> >>",
                                        level == 3 ? "0 0 0 1 k" : "/X0 Do"));
  }
  const std::string pdf = votePage("/F Do", "/XObject << /F 5 0 R >>", forms);
  // Taken after the PDF is built, so the time limit below covers the vote and not the making of
  // the test data.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(detectPDFPageColorMode(pdf, 1), VXMColorMode::cmyk);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(ColorModeVote, DrawingsByAttributeThenUsedSwatches) {
  const std::string swatches = R"([{"id":"s1","hex":"#FF0000","c":0,"m":1,"y":1,"k":0}])";
  // The same swatch with its "k" left out. Three ink values do not make a CMYK swatch, so a
  // drawing that uses it stays rgb.
  const std::string noK = R"([{"id":"s1","hex":"#FF0000","c":0,"m":1,"y":1}])";
  // Raw JSON quotes would end the se:swatches attribute early. Replacing the quotes alone is
  // enough, since the JSON used here contains no ampersand or angle bracket.
  auto escaped = [](std::string s) {
    std::string out;
    for (char c : s) out += c == '"' ? std::string("&quot;") : std::string(1, c);
    return out;
  };
  struct Case {
    const char* what;
    std::string svg;
    VXMColorMode want;
  };
  // The mode attribute is compared without regard to case, and a value other than the two modes is
  // treated as if it were absent. Then a swatch with all four inks makes the drawing cmyk if its
  // hex colour, again in either case, or its id is used. With damaged JSON or no library the
  // answer is rgb, not an error.
  const std::vector<Case> cases = {
      {"RGB in capitals", R"(<svg data-vxm-color-mode="RGB"/>)", VXMColorMode::rgb},
      {"cmyk", R"(<svg data-vxm-color-mode="cmyk"/>)", VXMColorMode::cmyk},
      {"lab falls back to the swatches", R"(<svg data-vxm-color-mode="lab"/>)", VXMColorMode::rgb},
      {"a used CMYK swatch by its colour",
       "<svg se:swatches=\"" + escaped(swatches) + "\"><rect fill=\"#ff0000\"/></svg>", VXMColorMode::cmyk},
      {"by its id", "<svg se:swatches=\"" + escaped(R"([{"id":"s1","hex":"#00FF00","c":1,"m":0,"y":1,"k":0}])") +
                        "\"><rect se:fill-swatch=\"s1\"/></svg>",
       VXMColorMode::cmyk},
      {"a swatch without k", "<svg se:swatches=\"" + escaped(noK) + "\"><rect fill=\"#ff0000\"/></svg>",
       VXMColorMode::rgb},
      // The colour is looked for in the whole text, so only a library kept in
      // base64 hides it.
      {"an unused swatch", "<svg se:swatches=\"" + tolvendi::to_base64(swatches) + "\"><rect fill=\"#00ff00\"/></svg>",
       VXMColorMode::rgb},
      {"base64 of the JSON",
       "<svg se:swatches=\"" + tolvendi::to_base64(swatches) + "\"><rect fill=\"#ff0000\"/></svg>", VXMColorMode::cmyk},
      {"damaged JSON", "<svg se:swatches=\"[{\"><rect fill=\"#ff0000\"/></svg>", VXMColorMode::rgb},
      {"nothing", "<svg/>", VXMColorMode::rgb},
      {"the colour ends the text", "<svg se:swatches=\"" + escaped(swatches) + "\"/>#Ff0000", VXMColorMode::cmyk},
  };
  for (const Case& c : cases) EXPECT_EQ(svgDocumentColorMode(c.svg), c.want) << c.what;
  // Thousands of swatches in a large drawing: each is one look-up, not a
  // search of the whole text.
  std::string many = "[";
  // The swatches have ids of their own, n0 to n19999, but share one hex colour, and the comma goes
  // before each entry except the first so that the array stays valid JSON.
  for (int i = 0; i < 20000; ++i)
    many += std::string(i ? "," : "") + R"({"id":"n)" + std::to_string(i) + R"(","hex":"#0000AA","c":1,"m":1,"y":0,"k":0})";
  many += "]";
  // The padding is 1 MiB of spaces. Searching the text once for each of the 20,000 swatches would
  // read about 21 billion characters.
  EXPECT_EQ(svgDocumentColorMode("<svg se:swatches=\"" + escaped(many) + "\">" + std::string(1 << 20, ' ') + "</svg>"),
            VXMColorMode::cmyk)
      << "the swatches' own hex is in the text";
  // The base64 alphabet has no "#", so the encoded library cannot contain a hex colour. No swatch
  // counts as used, and the whole list is gone through before rgb is returned.
  EXPECT_EQ(svgDocumentColorMode("<svg se:swatches=\"" + tolvendi::to_base64(many) + "\">" + std::string(1 << 20, ' ') +
                                 "</svg>"),
            VXMColorMode::rgb);
}

}  // namespace
