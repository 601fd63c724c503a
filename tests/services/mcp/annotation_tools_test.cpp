// The annotation tools: shapes and ink at page-local points, stamps, files
// placed as page content (measured from their headers, only regular files
// read), the annotation list and deletions, the font report.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "gfx/codec.h"
#include "services/mcp/tool_fixture.h"

namespace mcp {
namespace {

using nlohmann::json;

class AnnotationTools : public mcptest::ToolFixture {
 protected:
  void SetUp() override {
    ToolFixture::SetUp();
    open();
  }
  json annotation(int objNum) {
    for (const json& a : json::parse(server.model->annotationsJSON()))
      if (a["objNum"] == objNum) return a;
    return nullptr;
  }
  // The number in a reply of the form "<before>#<number><after>".
  static int numberIn(const std::string& reply) {
    const auto hash = reply.find('#');
    return hash == std::string::npos ? -1 : std::atoi(reply.c_str() + hash + 1);
  }
  // A picture file of that many pixels, written at `pixelsPerInch`.
  std::string picture(const std::string& name, int w, int h, double pixelsPerInch, bool jpeg) {
    std::vector<uint32_t> px(size_t(w) * size_t(h), 0xFF3366CCu);
    const gfx::PixmapView view{px.data(), w, h, size_t(w) * 4};
    std::vector<uint8_t> out;
    if (jpeg) {
      gfx::JpegEncodeOptions o;
      o.pixelsPerInch = pixelsPerInch;
      EXPECT_TRUE(gfx::encodeJPEG(view, &out, o));
    } else {
      gfx::PngEncodeOptions o;
      o.pixelsPerInch = pixelsPerInch;
      EXPECT_TRUE(gfx::encodePNG(view, &out, o));
    }
    const std::string p = (dir / name).string();
    write(p, std::string(out.begin(), out.end()));
    return p;
  }
};

TEST_F(AnnotationTools, ShapesAndInkAtPageLocalPoints) {
  EXPECT_EQ(refusal("draw_shape", {{"x0", 1}}), "draw_shape requires a 0-based `page`.");
  EXPECT_EQ(refusal("draw_shape", {{"page", 1}, {"x0", 10}, {"y0", 10}, {"y1", 20}}),
            "draw_shape requires page-local `x0,y0,x1,y1` in points (top-left origin, y down).");
  const std::string ellipse =
      ok("draw_shape", {{"page", 1}, {"kind", "Ellipse"}, {"x0", 100}, {"y0", 200}, {"x1", 160}, {"y1", "240"}});
  EXPECT_EQ(ellipse, "Drew ellipse #" + std::to_string(numberIn(ellipse)) + " on page 1.");
  const json e = annotation(numberIn(ellipse));
  EXPECT_EQ(e["subtype"], "/Circle");
  EXPECT_EQ(e["color"], json::parse("[1, 0, 0]"));
  EXPECT_NEAR(e["rect"]["x"].get<double>(), 100, 2);
  EXPECT_NEAR(e["rect"]["y"].get<double>(), 200, 2);
  const std::string arrow = ok("draw_shape", {{"page", 2}, {"kind", "arrow"}, {"x0", 10}, {"y0", 10}, {"x1", 50},
                                              {"y1", 50}, {"color", {0, 1, 0}}, {"width", 4}});
  EXPECT_TRUE(arrow.starts_with("Drew arrow #")) << arrow;
  EXPECT_EQ(annotation(numberIn(arrow))["subtype"], "/Square");
  const std::string line = ok("draw_shape", {{"page", 2}, {"kind", "line"}, {"x0", 10}, {"y0", 10}, {"x1", 50},
                                             {"y1", 80}});
  EXPECT_EQ(annotation(numberIn(line))["subtype"], "/Line");
  EXPECT_EQ(refusal("draw_shape", {{"page", 2}, {"x0", 10}, {"y0", 10}, {"x1", 10}, {"y1", 10}}),
            "draw_shape was refused (degenerate geometry, or a session-added page).");

  EXPECT_EQ(refusal("draw_ink", {{"page", 0}, {"points", {{10, 10}}}}),
            "draw_ink requires `points`: an array of at least two [x,y] page-local points.");
  EXPECT_EQ(refusal("draw_ink", {{"page", 0}, {"points", json::parse(R"([[10, 10], [20, "x"]])")}}),
            "draw_ink `points` must each be [x,y] numbers.");
  const std::string ink = ok("draw_ink", {{"page", 0}, {"points", json::parse("[[10, 10, 5], [20, 30], [40, 20]]")}});
  EXPECT_EQ(ink, "Drew freehand ink #" + std::to_string(numberIn(ink)) + " on page 0 (3 points).");
  const json i = annotation(numberIn(ink));
  EXPECT_EQ(i["subtype"], "/Ink");
  EXPECT_EQ(i["color"], json::parse("[0, 0, 1]"));
  EXPECT_NEAR(i["rect"]["y"].get<double>(), 10, 3);
}

TEST_F(AnnotationTools, StampsTakeTheirTextFromTheirName) {
  struct Case {
    json args;
    const char* text;
  };
  const Case cases[] = {
      {{{"page", 0}}, "APPROVED"},
      {{{"page", 0}, {"name", "/Draft"}}, "DRAFT"},
      {{{"page", 0}, {"name", "/Confidential"}}, "CONFIDENTIAL"},
      {{{"page", 0}, {"name", "/draft"}}, "APPROVED"},
      {{{"page", 0}, {"name", "/Draft"}, {"text", "Checked"}}, "Checked"},
  };
  for (const Case& c : cases) {
    const std::string reply = ok("add_stamp", c.args);
    EXPECT_EQ(reply, "Added stamp #" + std::to_string(numberIn(reply)) + " on page 0.");
    const json stamp = annotation(numberIn(reply));
    EXPECT_EQ(stamp["subtype"], "/Stamp");
    EXPECT_EQ(stamp["contents"], c.text) << stamp;
    EXPECT_EQ(stamp["rect"]["x"], 36);
    EXPECT_EQ(stamp["rect"]["w"], 150);
  }
  EXPECT_EQ(refusal("add_stamp", {{"page", 3}}), "page 3 is out of range (document has 3 page(s)).");
}

TEST_F(AnnotationTools, PlacedFilesAreMeasuredFromTheirHeaders) {
  const std::string png = picture("wide.png", 300, 150, 144, false);
  // 300 x 150 pixels at 144 per inch (stored as 5,669 per metre, 143.99 per
  // inch): 150.007 x 75.004 points, centred on 612 x 792 at (230.996, 358.498).
  EXPECT_EQ(ok("place_image", {{"page", 0}, {"path", png}}),
            "Placed wide.png on page 0 at [231, 358, 150×75] pt — one labelled step.");
  EXPECT_EQ(server.model->undoLabel(), "Place Image");
  EXPECT_EQ(ok("place_image", {{"page", 0}, {"path", png}, {"width", 100}, {"x", 10.5}, {"y", -10.5}}),
            "Placed wide.png on page 0 at [11, -11, 100×50] pt — one labelled step.");
  EXPECT_EQ(ok("place_image", {{"page", 1}, {"path", png}, {"height", 30}, {"width", -1}, {"x", 0}, {"y", 0}}),
            "Placed wide.png on page 1 at [0, 0, 60×30] pt — one labelled step.");
  // No density: 72 per inch; the extension in capitals.
  const std::string jpeg = picture("photo.JPG", 40, 20, 0, true);
  EXPECT_EQ(ok("place_image", {{"page", 2}, {"path", jpeg}, {"x", 0}, {"y", 0}}),
            "Placed photo.JPG on page 2 at [0, 0, 40×20] pt — one labelled step.");
  pdftest::Options small;
  small.width = 200;
  small.height = 100;
  const std::string pdf = (dir / "graphic.pdf").string();
  write(pdf, pdftest::make_pdf(small));
  EXPECT_EQ(ok("place_image", {{"page", 2}, {"path", pdf}, {"width", 400}, {"x", 100}, {"y", 100}}),
            "Placed graphic.pdf on page 2 at [100, 100, 400×200] pt — one labelled step.");
  EXPECT_EQ(server.model->undoLabel(), "Place Graphic");

  // Refusals, in the order the tool checks.
  const std::string gif = (dir / "anim.gif").string(), empty = (dir / "empty.png").string(),
                    fifo = (dir / "pipe.png").string(), junk = (dir / "junk.pdf").string(),
                    fake = (dir / "fake.png").string(), flat = (dir / "flat.pdf").string();
  write(gif, "GIF89a....");
  write(empty, "");
  write(junk, "not a pdf at all");
  write(fake, "not a png");
  pdftest::Options zero;
  zero.width = 0;
  write(flat, pdftest::make_pdf(zero));
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::pair<json, std::string> refusals[] = {
      {{{"path", png}}, "place_image requires a 0-based `page`."},
      {{{"page", 0}}, "place_image requires the `path` of a PNG, JPEG or PDF file."},
      {{{"page", 0}, {"path", (dir / "missing.png").string()}}, "Could not read " + (dir / "missing.png").string() + "."},
      {{{"page", 0}, {"path", empty}}, "Could not read " + empty + "."},
      {{{"page", 0}, {"path", fifo}}, "Could not read " + fifo + "."},
      {{{"page", 0}, {"path", dir.string()}}, "Could not read " + dir.string() + "."},
      {{{"page", 0}, {"path", gif}},
       "place_image takes a PNG, JPEG or PDF (the write-back's own encodings); anim.gif is none of those."},
      {{{"page", 0}, {"path", fake}}, "The pixel size of fake.png could not be read."},
      {{{"page", 0}, {"path", junk}}, "The page size of junk.pdf could not be read."},
      {{{"page", 0}, {"path", flat}}, "flat.pdf has an empty first page."},
  };
  const std::string before = server.model->undoLabel();
  for (const auto& [args, text] : refusals) EXPECT_EQ(refusal("place_image", args), text) << args;
  EXPECT_EQ(server.model->undoLabel(), before);
  // A page added this session cannot take a placement.
  ok("page_add");
  EXPECT_EQ(refusal("place_image", {{"page", 3}, {"path", png}}),
            "place_image was refused — the write-back could not express it (unsupported image flavour, encrypted "
            "placed PDF, …). The document is unchanged.");

  // The placements are in the saved file.
  const auto saved = saveAndReopen();
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->pageCount(), 4);
}

TEST_F(AnnotationTools, ListAndDeleteAnnotations) {
  EXPECT_EQ(ok("list_annotations"), server.model->annotationsJSON());
  EXPECT_EQ(ok("list_fonts"), server.model->substitutedFontsJSON());
  EXPECT_EQ(refusal("delete_annotation", {{"page", 0}}),
            "delete_annotation requires a 0-based `page` and the `objNum` (see list_annotations).");
  const std::string refused =
      "delete_annotation was refused (unknown/off-page annotation, or one created this session — undo instead).";
  EXPECT_EQ(refusal("delete_annotation", {{"page", -1}, {"objNum", 13}}), refused);
  EXPECT_EQ(refusal("delete_annotation", {{"page", 1}, {"objNum", 13}}), refused);
  EXPECT_EQ(ok("delete_annotation", {{"page", 0}, {"objNum", "13"}}), "Deleted annotation #13 on page 0.");
  EXPECT_TRUE(annotation(13).is_null());
  EXPECT_EQ(refusal("delete_annotation", {{"page", 0}, {"objNum", 13}}), refused);
  ok("undo");
  EXPECT_FALSE(annotation(13).is_null());
}

}  // namespace
}  // namespace mcp
