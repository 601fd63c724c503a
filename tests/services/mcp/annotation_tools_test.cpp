// The annotation tools: shapes and ink at page-local points, stamps, files
// placed as page content (measured from their headers, only regular files
// read), the annotation list and deletions, the font report.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "gfx/codec.h"
#include "pdf/raster/page_image.h"
#include "services/mcp/tool_fixture.h"

namespace mcp {
namespace {

using nlohmann::json;

class AnnotationTools : public mcptest::ToolFixture {
 protected:
  // The base SetUp has to run before open(); ToolFixture does not open the document by itself, and
  // the tests below use server.model() straight away.
  void SetUp() override {
    ToolFixture::SetUp();
    open();
  }
  // Searches the model's current list afresh on each call, so it sees the effect of the tool call
  // just made. An unknown number gives a null JSON value, which the deletion test relies on to
  // tell that an annotation is gone.
  json annotation(int objNum) {
    for (const json& a : json::parse(server.model()->annotationsJSON()))
      if (a["objNum"] == objNum) return a;
    return nullptr;
  }
  // The number in a reply of the form "<before>#<number><after>".
  static int numberIn(const std::string& reply) {
    // atoi stops at the first character that is not a digit, so "Drew ellipse #12 on page 1."
    // gives 12. A reply without '#' gives -1.
    const auto hash = reply.find('#');
    return hash == std::string::npos ? -1 : std::atoi(reply.c_str() + hash + 1);
  }
  // A picture file of that many pixels, written at `pixelsPerInch`.
  std::string picture(const std::string& name, int w, int h, double pixelsPerInch, bool jpeg) {
    std::vector<uint32_t> px(size_t(w) * size_t(h), 0xFF3366CCu);
    // The view only points at px and counts its row stride in bytes, 4 per pixel: a picture 300
    // wide has rows of 1200 bytes. px must stay alive until the encoder has returned.
    const gfx::PixmapView view{px.data(), w, h, size_t(w) * 4};
    std::vector<uint8_t> out;
    if (jpeg) {
      gfx::JpegEncodeOptions o;
      o.pixelsPerInch = pixelsPerInch;
      // EXPECT rather than ASSERT, because ASSERT_TRUE returns without a value and does not
      // compile in a function that returns a string.
      EXPECT_TRUE(gfx::encodeJPEG(view, &out, o));
    } else {
      gfx::PngEncodeOptions o;
      o.pixelsPerInch = pixelsPerInch;
      EXPECT_TRUE(gfx::encodePNG(view, &out, o));
    }
    const std::string p = (dir / name).string();
    // Built from the iterator range, the string keeps the zero bytes of the encoded picture; built
    // from a C string it would end at the first one.
    write(p, std::string(out.begin(), out.end()));
    return p;
  }
};

TEST_F(AnnotationTools, ShapesAndInkAtPageLocalPoints) {
  EXPECT_EQ(refusal("draw_shape", {{"x0", 1}}), "draw_shape requires a 0-based `page`.");
  // Only x1 is left out here. The four coordinates are needed together, so one missing value
  // refuses the call instead of being taken as 0.
  EXPECT_EQ(refusal("draw_shape", {{"page", 1}, {"x0", 10}, {"y0", 10}, {"y1", 20}}),
            "draw_shape requires page-local `x0,y0,x1,y1` in points (top-left origin, y down).");
  // The kind is matched without regard to case, "Ellipse" counts as a circle, and a coordinate may
  // be a number text such as "240". The reply uses the lower-case word the client gave, while the
  // annotation's subtype is /Circle.
  const std::string ellipse =
      ok("draw_shape", {{"page", 1}, {"kind", "Ellipse"}, {"x0", 100}, {"y0", 200}, {"x1", 160}, {"y1", "240"}});
  EXPECT_EQ(ellipse, "Drew ellipse #" + std::to_string(numberIn(ellipse)) + " on page 1.");
  const json e = annotation(numberIn(ellipse));
  EXPECT_EQ(e["subtype"], "/Circle");
  // No color was passed, so this is the shape tool's default, red. Ink below defaults to blue.
  EXPECT_EQ(e["color"], json::parse("[1, 0, 0]"));
  EXPECT_NEAR(e["rect"]["x"].get<double>(), 100, 2);
  EXPECT_NEAR(e["rect"]["y"].get<double>(), 200, 2);
  // A kind the tool does not draw is refused, not drawn as a square.
  EXPECT_EQ(refusal("draw_shape", {{"page", 2}, {"kind", "arrow"}, {"x0", 10}, {"y0", 10}, {"x1", 50}, {"y1", 50}}),
            "`kind` must be one of square, circle, line, not \"arrow\".");
  const std::string square = ok("draw_shape", {{"page", 2}, {"kind", "Square"}, {"x0", 10}, {"y0", 10}, {"x1", 50},
                                               {"y1", 50}, {"color", {0, 1, 0}}, {"width", 4}});
  EXPECT_TRUE(square.starts_with("Drew square #")) << square;
  EXPECT_EQ(annotation(numberIn(square))["subtype"], "/Square");
  const std::string line = ok("draw_shape", {{"page", 2}, {"kind", "line"}, {"x0", 10}, {"y0", 10}, {"x1", 50},
                                             {"y1", 80}});
  EXPECT_EQ(annotation(numberIn(line))["subtype"], "/Line");
  // Both corners are (10, 10), so the shape has no extent. No kind is given either, and the
  // refusal is about the geometry, which shows that a missing kind is allowed where an unknown one
  // is not.
  EXPECT_EQ(refusal("draw_shape", {{"page", 2}, {"x0", 10}, {"y0", 10}, {"x1", 10}, {"y1", 10}}),
            "draw_shape was refused (degenerate geometry, or a session-added page).");

  EXPECT_EQ(refusal("draw_ink", {{"page", 0}}),
            "draw_ink requires `points`: an array of at least two [x,y] page-local points.");
  EXPECT_EQ(refusal("draw_ink", {{"page", 0}, {"points", {{10, 10}}}}), "`points` must hold at least 2 item(s), not 1.");
  // The path in the message counts from 0: points[1][1] is the y of the second point. The bad
  // value is named exactly, so the client can tell which point to mend.
  EXPECT_EQ(refusal("draw_ink", {{"page", 0}, {"points", json::parse(R"([[10, 10], [20, "x"]])")}}),
            "`points[1][1]` must be a number, not \"x\".");
  EXPECT_EQ(refusal("draw_ink", {{"page", 0}, {"points", json::parse(R"([[10, 10], [20]])")}}),
            "`points[1]` must hold at least 2 item(s), not 1.");
  // A point needs at least two numbers but may hold more: [10, 10, 5] is accepted. The count in
  // the reply is of points, not of numbers, hence 3.
  const std::string ink = ok("draw_ink", {{"page", 0}, {"points", json::parse("[[10, 10, 5], [20, 30], [40, 20]]")}});
  EXPECT_EQ(ink, "Drew freehand ink #" + std::to_string(numberIn(ink)) + " on page 0 (3 points).");
  const json i = annotation(numberIn(ink));
  EXPECT_EQ(i["subtype"], "/Ink");
  EXPECT_EQ(i["color"], json::parse("[0, 0, 1]"));
  // The smallest y of the three points is 10, and with y running down that is the top edge of the
  // rectangle. The tolerance of 3 allows the rectangle to reach a little past the points.
  EXPECT_NEAR(i["rect"]["y"].get<double>(), 10, 3);
}

// An explicit text wins over the name, and a name the tool does not know gives APPROVED. Names are
// case-sensitive, unlike the kinds of draw_shape: "/Draft" gives DRAFT, but "/draft" falls back to
// APPROVED.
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
  // The stamps pile up on page 0, since nothing is undone between cases. Each is looked up by the
  // number in its own reply, so the earlier ones do not disturb the check.
  for (const Case& c : cases) {
    const std::string reply = ok("add_stamp", c.args);
    EXPECT_EQ(reply, "Added stamp #" + std::to_string(numberIn(reply)) + " on page 0.");
    const json stamp = annotation(numberIn(reply));
    EXPECT_EQ(stamp["subtype"], "/Stamp");
    EXPECT_EQ(stamp["contents"], c.text) << stamp;
    // None of the cases passes a position or a size: 36 and 150 are what the tool uses by itself,
    // whatever the length of the text.
    EXPECT_EQ(stamp["rect"]["x"], 36);
    EXPECT_EQ(stamp["rect"]["w"], 150);
  }
  // Pages count from 0, so a document of three pages ends at page 2.
  EXPECT_EQ(refusal("add_stamp", {{"page", 3}}), "page 3 is out of range (document has 3 page(s)).");
}

TEST_F(AnnotationTools, PlacedFilesAreMeasuredFromTheirHeaders) {
  const std::string png = picture("wide.png", 300, 150, 144, false);
  // 300 x 150 pixels at 144 per inch (stored as 5,669 per metre, 143.99 per
  // inch): 150.007 x 75.004 points, centred on 612 x 792 at (230.996, 358.498).
  EXPECT_EQ(ok("place_image", {{"page", 0}, {"path", png}}),
            "Placed wide.png on page 0 at [231, 358, 150×75] pt — one labelled step.");
  // The undo label tells which kind of placement was recorded: "Place Image" for PNG and JPEG,
  // "Place Graphic" for a PDF. The refusals further down use the same label to show that no step
  // was added.
  EXPECT_EQ(server.model()->undoLabel(), "Place Image");
  // With only a width given, the height follows the picture's proportions: 100 * 150 / 300 = 50.
  // The reply rounds halves away from zero, so 10.5 reads 11 and -10.5 reads -11; a negative
  // position is accepted.
  EXPECT_EQ(ok("place_image", {{"page", 0}, {"path", png}, {"width", 100}, {"x", 10.5}, {"y", -10.5}}),
            "Placed wide.png on page 0 at [11, -11, 100×50] pt — one labelled step.");
  // A width of -1 counts as not given, so the height decides: 30 * 300 / 150 = 60.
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
  // A PDF is measured by its first page, here 200 x 100 points. A width of 400 doubles it, which
  // makes the height 200.
  EXPECT_EQ(ok("place_image", {{"page", 2}, {"path", pdf}, {"width", 400}, {"x", 100}, {"y", 100}}),
            "Placed graphic.pdf on page 2 at [100, 100, 400×200] pt — one labelled step.");
  EXPECT_EQ(server.model()->undoLabel(), "Place Graphic");

  // Refusals, in the order the tool checks.
  const std::string gif = (dir / "anim.gif").string(), empty = (dir / "empty.png").string(),
                    fifo = (dir / "pipe.png").string(), junk = (dir / "junk.pdf").string(),
                    fake = (dir / "fake.png").string(), flat = (dir / "flat.pdf").string();
  // The kind of a file is taken from its extension: fake.png and junk.pdf hold plain text, yet
  // they get past the kind check and fail only when they are measured. anim.gif is turned away
  // before that.
  write(gif, "GIF89a....");
  write(empty, "");
  write(junk, "not a pdf at all");
  write(fake, "not a png");
  pdftest::Options zero;
  // A page of width 0 can be read but has no area, so it gets a refusal of its own, apart from the
  // one for a file whose page size cannot be read.
  zero.width = 0;
  write(flat, pdftest::make_pdf(zero));
  // Opening a pipe for reading normally blocks until someone opens it for writing, and nobody does
  // here. The tool has to find out that it is no regular file before it reads, or this test would
  // hang. ASSERT, because a pipe that was not created would be refused with the same words as a
  // missing file.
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
  // At this point the label is "Place Graphic", from the last placement. If a refused call had
  // still recorded an image placement, the label would have changed.
  const std::string before = server.model()->undoLabel();
  for (const auto& [args, text] : refusals) EXPECT_EQ(refusal("place_image", args), text) << args;
  EXPECT_EQ(server.model()->undoLabel(), before);
  // A PDF while the page renderer cannot be opened: the loader's message.
  vxmSetPdfPageRendererModuleForTests("libvxm_no_such_page_renderer.so");
  const std::string unavailable = refusal("place_image", {{"page", 2}, {"path", pdf}});
  vxmSetPdfPageRendererModuleForTests("");
  // rfind with start position 0 can match only at the very beginning, so this is a prefix test.
  // What follows the prefix is the system loader's wording, which differs between platforms; hence
  // only the module's name is looked for in it.
  EXPECT_EQ(unavailable.rfind("PDF pages cannot be read: the PDF page renderer is not available: ", 0), 0u)
      << unavailable;
  EXPECT_NE(unavailable.find("libvxm_no_such_page_renderer.so"), std::string::npos) << unavailable;
  EXPECT_EQ(server.model()->undoLabel(), before);
  // A page added this session cannot take a placement.
  ok("page_add");
  // Page 3 exists only since page_add, so the call passes the range check and is refused later,
  // when the placement is to be written.
  EXPECT_EQ(refusal("place_image", {{"page", 3}, {"path", png}}),
            "place_image was refused — the write-back could not express it (unsupported image flavour, encrypted "
            "placed PDF, …). The document is unchanged.");

  // The placements are in the saved file.
  const auto saved = saveAndReopen();
  // ASSERT, since the next line dereferences the reopened document. Its four pages are the three
  // of the fixture and the added one.
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->pageCount(), 4);
}

TEST_F(AnnotationTools, ListAndDeleteAnnotations) {
  EXPECT_EQ(ok("list_annotations"), server.model()->annotationsJSON());
  // The substitution report, with every font of the document beside it.
  const json fonts = json::parse(ok("list_fonts"));
  const json report = json::parse(server.model()->substitutedFontsJSON());
  // The count and the fonts entries repeat the model's substitution report unchanged.
  // documentFonts and fontsNotEmbedded describe the fonts of the document itself, here a single
  // Helvetica without an embedded font program.
  EXPECT_EQ(fonts["count"], report["count"]);
  EXPECT_EQ(fonts["fonts"], report["fonts"]);
  ASSERT_EQ(fonts["documentFonts"].size(), 1u) << fonts;
  EXPECT_EQ(fonts["documentFonts"][0]["name"], "Helvetica");
  EXPECT_EQ(fonts["documentFonts"][0]["embedded"], false);
  EXPECT_EQ(fonts["fontsNotEmbedded"], 1);
  EXPECT_EQ(refusal("delete_annotation", {{"page", 0}}),
            "delete_annotation requires a 0-based `page` and the `objNum` (see list_annotations).");
  // One wording serves several causes: below it answers a page that does not exist, an annotation
  // that sits on another page, and one that is already deleted.
  const std::string refused =
      "delete_annotation was refused (unknown/off-page annotation, or one created this session — undo instead).";
  EXPECT_EQ(refusal("delete_annotation", {{"page", -1}, {"objNum", 13}}), refused);
  EXPECT_EQ(refusal("delete_annotation", {{"page", 1}, {"objNum", 13}}), refused);
  // Object 13 is an annotation on page 0 of the fixture. The number may also come as a text, and
  // the reply shows it as a number.
  EXPECT_EQ(ok("delete_annotation", {{"page", 0}, {"objNum", "13"}}), "Deleted annotation #13 on page 0.");
  EXPECT_TRUE(annotation(13).is_null());
  EXPECT_EQ(refusal("delete_annotation", {{"page", 0}, {"objNum", 13}}), refused);
  ok("undo");
  // Undo brings the annotation back under the same object number, so a number the client has kept
  // from list_annotations works again.
  EXPECT_FALSE(annotation(13).is_null());
}


// Four pages, each shown otherwise than its user space: upright with its
// media box away from the origin, turned 90 with an offset crop box, turned
// 180 with a crop box inside its media box, turned 270 with a media box
// around the origin. Shown sizes: 612 x 792, 550 x 400, 360 x 260, 792 x 612.
class TurnedPageTools : public mcptest::ToolFixture {
 protected:
  // The objects are numbered from 1 in the order listed, as the references 2 0 R to 6 0 R require;
  // inserting one means renumbering them. The shown size is the crop box, or else the media box,
  // with its sides swapped at 90 and 270: the second page is 400 x 550 in user space and is shown
  // as 550 x 400.
  std::string fixtureBytes() override {
    return pdftest::raw_pdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R] /Count 4 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 100 612 892] >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [50 100 662 892] /CropBox [100 150 500 700] /Rotate 90 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 300] /CropBox [20 20 380 280] /Rotate 180 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [-200 -300 412 492] /Rotate 270 >>",
    });
  }
  void SetUp() override {
    ToolFixture::SetUp();
    open();
  }
};

// A note, a stamp and a link given at page-local points land there on the
// page as shown: under the pointer (through the page's display matrix, as the
// canvas finds them) each covers the rectangle the client meant, on every turn,
// and the listing tools give that rectangle back.
TEST_F(TurnedPageTools, NotesStampsAndLinksLandWhereTheClientMeant) {
  struct Case {
    const char* tool;
    int page;
    json args;
    pdfp::LayoutRect shown;  // page-local, where the page is shown
  };
  const auto at = [](int page, double x, double y) { return json{{"page", page}, {"x", x}, {"y", y}}; };
  // Only a link brings its own size. Notes and stamps get theirs from the tools, 20 x 20 and 150 x
  // 38, which the expected rectangles below state.
  const auto link = [](int page, double x, double y, double w, double h) {
    return json{{"page", page}, {"x", x}, {"y", y}, {"width", w}, {"height", h}, {"uri", "https://a.example/"}};
  };
  std::vector<Case> cases;
  const double shownW[] = {612, 550, 360, 792}, shownH[] = {792, 400, 260, 612};
  for (int page = 0; page < 4; ++page) {
    json note = at(page, 72, 60);
    note["text"] = "Here";
    cases.push_back({"add_note", page, note, {72, 60, 20, 20}});
    cases.push_back({"add_stamp", page, at(page, 72, 100), {72, 100, 150, 38}});
    cases.push_back({"add_link", page, link(page, 40, 150, 200, 50), {40, 150, 200, 50}});
    // Past the shown page's right edge and above its top: pulled inside it.
    cases.push_back({"add_stamp", page, at(page, 5000, -10), {shownW[page] - 150, 0, 150, 38}});
    // The position is limited so that the whole note stays on the page as shown. On page 1, shown
    // as 550 x 400, the corner (5000, 5000) becomes (530, 380). Limiting by the unturned size
    // would miss this on the pages turned by 90 and 270.
    cases.push_back({"add_note", page, json{{"page", page}, {"text", "Corner"}, {"x", 5000}, {"y", 5000}},
                     {shownW[page] - 20, shownH[page] - 20, 20, 20}});
  }
  VXMPdfModel& m = *server.model();
  const auto chrome = m.pageChromeList();
  ASSERT_TRUE(chrome && chrome->size() == 4u);
  for (int page = 0; page < 4; ++page) {
    // Checks the sizes typed in above against the model's layout first, because the expected
    // rectangles at the page edges are derived from them.
    EXPECT_NEAR((*chrome)[size_t(page)].w, shownW[page], 1e-9);
    EXPECT_NEAR((*chrome)[size_t(page)].h, shownH[page], 1e-9);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.tool << " " << c.args.dump());
    const std::string reply = ok(c.tool, c.args);
    const auto hash = reply.find('#');
    ASSERT_NE(hash, std::string::npos) << reply;
    const int number = std::atoi(reply.c_str() + hash + 1);
    const VXMPdfPageChromeEntry& p = (*chrome)[size_t(c.page)];
    // The hit tests work in the canvas's world coordinates, so the page's origin there is added to
    // the page-local middle. The note at (72, 60) with sides of 20 is probed at (p.x + 82, p.y +
    // 70).
    const double cx = p.x + c.shown.x + c.shown.width / 2, cy = p.y + c.shown.y + c.shown.height / 2;
    pdfp::LayoutRect found;
    // The tool name is wrapped in a std::string because == on two const char pointers compares
    // addresses, not letters. Links have a hit test of their own, apart from the one for other
    // annotations.
    if (std::string(c.tool) == "add_link") {
      const std::optional<VXMPdfPointerLink> hit = m.linkAtWorldX(cx, cy);
      ASSERT_TRUE(hit) << "no link under the middle of the meant rectangle";
      EXPECT_EQ(hit->objNum, number);
      EXPECT_EQ(hit->pageIndex, c.page);
      found = hit->rect;
    } else {
      const std::optional<VXMPdfPointerAnnotation> hit = m.annotationAtWorldX(cx, cy);
      ASSERT_TRUE(hit) << "nothing under the middle of the meant rectangle";
      EXPECT_EQ(hit->objNum, number);
      EXPECT_EQ(hit->pageIndex, c.page);
      found = hit->rect;
    }
    EXPECT_NEAR(found.x, p.x + c.shown.x, 1e-6);
    EXPECT_NEAR(found.y, p.y + c.shown.y, 1e-6);
    EXPECT_NEAR(found.width, c.shown.width, 1e-6);
    EXPECT_NEAR(found.height, c.shown.height, 1e-6);

    // The listings answer the rectangle in the page-local space it was given
    // in (top-left origin, y down), not turned or flipped into user space.
    std::vector<json> listed;
    // list_annotations covers the whole document, so its rows are also filtered by page; links and
    // list_notes are already asked for one page.
    const auto listedFrom = [&](const json& rows, bool onPage) {
      for (const json& row : rows)
        if (row["objNum"] == number && (!onPage || row["pageIndex"] == c.page)) listed.push_back(row["rect"]);
    };
    if (std::string(c.tool) == "add_link") {
      listedFrom(json::parse(ok("links", {{"page", c.page}})), false);
    } else {
      listedFrom(json::parse(ok("list_annotations")), true);
      if (std::string(c.tool) == "add_note") listedFrom(json::parse(ok("list_notes", {{"page", c.page}})), false);
    }
    // A note is reported by both list_annotations and list_notes, the others by one tool. The
    // exact count also catches a row that is missing or listed twice.
    ASSERT_EQ(listed.size(), std::string(c.tool) == "add_note" ? 2u : 1u);
    for (const json& r : listed) {
      EXPECT_NEAR(r["x"].get<double>(), c.shown.x, 1e-6) << r;
      EXPECT_NEAR(r["y"].get<double>(), c.shown.y, 1e-6) << r;
      EXPECT_NEAR(r["w"].get<double>(), c.shown.width, 1e-6) << r;
      EXPECT_NEAR(r["h"].get<double>(), c.shown.height, 1e-6) << r;
    }
    // Takes the item away again, so the next case starts from the bare pages and its hit test can
    // meet nothing but its own item.
    ok("undo");
  }
}

}  // namespace
}  // namespace mcp
