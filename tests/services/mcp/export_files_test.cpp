// The export tools: page images into a folder or one file (ranges, modes,
// resolutions), read back by libtiff's tools, and a PDF copy through the
// full writer. Neither changes the document, its path or its history.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "export/commands/page_export.h"
#include "gfx/codec.h"
#include "services/mcp/tool_fixture.h"

namespace mcp {
namespace {

using nlohmann::json;

class ExportFiles : public mcptest::ToolFixture {
 protected:
  // Runs before each test, so every export starts from a freshly opened document. The override
  // hides the base version, which therefore has to be called by name, and before open().
  void SetUp() override {
    ToolFixture::SetUp();
    open();
  }
  // Only builds a path under the test's folder; nothing is created, so tests can also use it for
  // paths that must stay absent.
  std::string out(const std::string& name) const { return (dir / name).string(); }
  // The files and pages of an export that must succeed.
  json exported(const json& args) { return json::parse(ok("export_image", args)); }
};

TEST_F(ExportFiles, FolderModeNamesOneFilePerPage) {
  // A string of pages is 1-based, and a range written backwards is turned round, so "3-1" gives 1,
  // 2, 3. Neither folder exists yet; the tool has to create both. The dot in the parent's name
  // does not make the path an image file, since the last part has no extension.
  const json reply = exported({{"path", out("out.tiffs/deeper")}, {"pages", "3-1"}, {"dpi", 72}});
  EXPECT_EQ(reply["format"], "tiff");
  EXPECT_EQ(reply["pages"], json::parse("[1,2,3]"));
  EXPECT_EQ(reply["files"], json::array({out("out.tiffs/deeper/doc-p1.tiff"), out("out.tiffs/deeper/doc-p2.tiff"),
                                         out("out.tiffs/deeper/doc-p3.tiff")}));
  // At 72 dpi one point is one pixel, so a page of 612 by 792 points gives these numbers directly.
  EXPECT_EQ(reply["firstPagePixels"], json::parse("[612,792]"));
  EXPECT_EQ(reply["note"], "One file per page; page numbers in the names are 1-based like the menu. The document is "
                           "unchanged.");
  std::uintmax_t total = 0;
  for (const json& f : reply["files"]) total += std::filesystem::file_size(f.get<std::string>());
  EXPECT_EQ(reply["bytes"], total);
  // Repeats are written again and counted again.
  const json twice = exported({{"path", out("twice")}, {"pages", {0, 0}}, {"format", "PNG"}});
  // An array of pages is 0-based, unlike the string form, so {0, 0} is page 1 twice and its name
  // ends in p1. The format is matched without regard to case, and the file name gets it in lower
  // case.
  EXPECT_EQ(twice["files"], json::array({out("twice/doc-p1.png"), out("twice/doc-p1.png")}));
  EXPECT_EQ(twice["bytes"], 2 * std::filesystem::file_size(out("twice/doc-p1.png")));
  // An export must not count as an edit: nothing to save, nothing to undo, and the server still
  // points at the file it opened.
  EXPECT_FALSE(server.model()->isDirty());
  EXPECT_EQ(refusal("undo"), "Nothing to undo.");
  EXPECT_EQ(server.currentPath(), path());
}

TEST_F(ExportFiles, OneFileForOnePage) {
  // Whatever the name says, the format decides the bytes.
  const json reply = exported({{"path", out("one.png")}, {"pages", "2"}, {"format", "jpeg"}, {"quality", 5}});
  // The name is used exactly as given, with no extension added or replaced. A quality of 5 does
  // not make the call fail.
  EXPECT_EQ(reply["files"], json::array({out("one.png")}));
  EXPECT_EQ(reply["format"], "jpg");
  // JPEG data starts with the bytes FF D8, so this looks at the contents and not at the name.
  EXPECT_EQ(pdftest::read_file(out("one.png")).substr(0, 2), "\xFF\xD8");
  const std::string folders = "3 pages need a FOLDER as `path` (one file per page), not out.png.";
  // Without `pages` all three are exported, and one file cannot hold them. The message gives only
  // the last part of the path.
  EXPECT_EQ(refusal("export_image", {{"path", out("out.png")}}), folders);
  std::filesystem::create_directory(out("taken.png"));
  // The image extension decides that this is a file name, even though a folder of that name
  // exists, so a single page is refused as well.
  EXPECT_EQ(refusal("export_image", {{"path", out("taken.png")}, {"pages", {0}}}),
            "1 pages need a FOLDER as `path` (one file per page), not taken.png.");
  // File mode makes no folder; a plain file is neither a folder nor an image file.
  const std::string noParent = out("missing/one.png");
  // Only the start is compared, because the reason after the colon comes from the system.
  EXPECT_TRUE(refusal("export_image", {{"path", noParent}, {"pages", {0}}})
                  .starts_with("Could not write " + noParent + ": "));
  write(out("plain"), "x");
  EXPECT_EQ(refusal("export_image", {{"path", out("plain")}, {"pages", {0}}}),
            "`path` " + out("plain") + " is neither a folder nor an image file name (.tiff, .jpg, .png).");
}

TEST_F(ExportFiles, RangesFormatsAndResolutions) {
  const std::string range = "\" is not a valid range. Use numbers between 1 and 3, like \"1-3, 5\".";
  // Each row breaks one argument and expects the exact message. The two dpi rows sit just outside
  // the limits, at 17.9 and 1200.5; the limits themselves, 18 and 1200, are used in the calls that
  // succeed further down. "1 - 3" shows that spaces inside a range are not accepted, though they
  // may follow a comma.
  const std::pair<json, std::string> cases[] = {
      {{}, "export_image requires `path` (an output folder, or a file for one page)."},
      {{{"path", out("x")}, {"format", "gif"}}, "`format` must be one of tiff, jpeg, png, not \"gif\"."},
      {{{"path", out("x")}, {"dpi", 17.9}}, "export_image `dpi` must be between 18 and 1200."},
      {{{"path", out("x")}, {"dpi", 1200.5}}, "export_image `dpi` must be between 18 and 1200."},
      {{{"path", out("x")}, {"pages", "0"}}, "`pages` \"0" + range},
      {{{"path", out("x")}, {"pages", "1 - 3"}}, "`pages` \"1 - 3" + range},
      {{{"path", out("x")}, {"pages", json::array()}}, "pages must be a non-empty array of 0-based page indexes."},
      {{{"path", out("x")}, {"pages", {5}}}, "page 5 is out of range (document has 3 page(s))."},
  };
  for (const auto& [args, message] : cases) EXPECT_EQ(refusal("export_image", args), message) << args;
  // Arguments are checked before the output folder is made, so a refused call leaves nothing
  // behind.
  EXPECT_FALSE(std::filesystem::exists(out("x")));
  // The range 5-3 is turned round to 3-5 and cut to the last page, giving 3; then comes 1, and the
  // second 3 is dropped. The order written is otherwise kept, so the result is 3, 1 and not
  // sorted.
  EXPECT_EQ(exported({{"path", out("r")}, {"pages", "5-3, 1, 3"}, {"dpi", 18}})["pages"], json::parse("[3,1]"));
  // Repeats in the string form are dropped, while the array form in the first test keeps them.
  EXPECT_EQ(exported({{"path", out("r")}, {"pages", "2, 2, 1"}, {"dpi", 18}, {"format", "png"}})["pages"],
            json::parse("[2,1]"));
  // The top of the range on a page cropped small, so the render stays cheap.
  ok("page_crop", {{"pages", {0}}, {"right", 592}, {"bottom", 772}});
  // Cropping 592 off a width of 612 and 772 off a height of 792 leaves 20 by 20 points. At 1200
  // dpi that is 20 / 72 * 1200 = 333.3, so 333 pixels each way, where the full page would be 10200
  // by 13200.
  EXPECT_EQ(exported({{"path", out("r")}, {"pages", "1"}, {"dpi", 1200}})["firstPagePixels"],
            json::parse("[333,333]"));
}

// Several pages at once, written in order: each file is byte for byte what
// encoding the page's PNG gave (TIFF and JPEG now encode the renderer's
// pixels; PNG is the model's own).
TEST_F(ExportFiles, PageFilesAreThoseOfThePagePng) {
  for (const char* format : {"tiff", "jpeg", "png"}) {
    SCOPED_TRACE(format);
    const std::string folder = out(std::string("pages-") + format);
    const json reply = exported({{"path", folder}, {"pages", "3, 1-2"}, {"format", format}, {"dpi", 100},
                                 {"quality", 0.6}});
    // The pages are asked for out of order on purpose: the files must follow the request, and the
    // loop below pairs each file with the page at the same position.
    ASSERT_EQ(reply["pages"], json::parse("[3,1,2]"));
    std::set<std::string> distinct;
    for (size_t i = 0; i < reply["files"].size(); ++i) {
      // The reply counts pages from 1 and the model from 0.
      const int64_t page = reply["pages"][i].get<int64_t>() - 1;
      const std::string file = pdftest::read_file(reply["files"][i].get<std::string>());
      // A PNG file is compared with the model's own export as it stands. For the other formats
      // this is only the source, which is encoded below with the same 100 dpi and 0.6 quality as
      // the tool call, since any difference there would change the bytes.
      const std::optional<std::string> png = std::string(format) == "png"
                                                 ? server.model()->pageExportPNG(page, 100)
                                                 : server.model()->vxm_pageExportPNG(page, 100, 256, 1, false);
      ASSERT_TRUE(png);
      std::optional<std::vector<uint8_t>> expected;
      if (std::string(format) == "png") expected = std::vector<uint8_t>(png->begin(), png->end());
      else if (std::string(format) == "tiff") expected = vxm_export::tiffDataFromPNG(*png, 100);
      else expected = vxm_export::jpegDataFromPNG(*png, 100, 0.6);
      ASSERT_TRUE(expected);
      // Compares inside EXPECT_TRUE so that a mismatch reports the page number and does not print
      // two binary files.
      EXPECT_TRUE(file == std::string(expected->begin(), expected->end())) << "page " << page + 1;
      distinct.insert(file);
    }
    // If two pages rendered alike, files written in the wrong order could still match their
    // references.
    EXPECT_EQ(distinct.size(), 3u) << "the pages differ, so the order shows";
  }
}

// libtiff's own reader sees LZW and the resolution asked for.
TEST_F(ExportFiles, TiffCarriesLzwAndTheDpi) {
  if (!pdftest::have_tool("tiffinfo")) GTEST_SKIP() << "tiffinfo is not installed";
  // With no format given the result is TIFF, and .tif is accepted as an image name like .tiff.
  const json reply = exported({{"path", out("page.tif")}, {"pages", {1}}, {"dpi", 96}});
  const std::string info = out("info.txt");
  // The tool's output is collected in a file, which is read back on the next line.
  ASSERT_EQ(pdftest::run({"tiffinfo", out("page.tif")}, info), 0);
  const std::string text = pdftest::read_file(info);
  EXPECT_NE(text.find("Compression Scheme: LZW"), std::string::npos) << text;
  EXPECT_NE(text.find("Resolution: 96, 96 pixels/inch"), std::string::npos) << text;
  // A page of 612 by 792 points at 96 dpi: 612 / 72 * 96 = 816 and 792 / 72 * 96 = 1056.
  EXPECT_NE(text.find("Image Width: 816 Image Length: 1056"), std::string::npos) << text;
}

TEST_F(ExportFiles, PdfCopyWithUnsavedEditsThroughTheWriter) {
  // Leaves an edit that is not saved, so the number found in the copy can only come from the model
  // in memory and not from the file on disk.
  ok("apply_bates", {{"prefix", "EXP-"}});
  const std::string copy = out("copy.pdf");
  // The options are matched exactly: "Preserve" with a capital is refused, although export_image
  // takes its format in either case.
  EXPECT_EQ(refusal("export_pdf", {{"path", copy}, {"options", {{"streams", "Preserve"}}}}),
            "options.streams is preserve | recompress | uncompress.");
  EXPECT_EQ(refusal("export_pdf", {{"path", copy}, {"options", {{"objectStreams", "pack"}}}}),
            "`options.objectStreams` must be one of preserve, disable, generate, not \"pack\".");
  EXPECT_EQ(refusal("export_pdf", {{"path", copy}, {"options", {{"streams", 7}}}}),
            "`options.streams` must be a string, not 7.");
  EXPECT_EQ(refusal("export_pdf"), "export_pdf requires `path` (an output .pdf path).");
  const std::string reply =
      ok("export_pdf", {{"path", copy}, {"options", {{"objectStreams", "generate"}, {"recompressImages", false},
                                                     {"imageDPI", 150}}}});
  const std::string bytes = pdftest::read_file(copy);
  // Only the beginning is fixed; the reply may go on after it.
  EXPECT_TRUE(reply.starts_with("Exported a PDF copy → " + copy + " (" + std::to_string(bytes.size()) +
                                " bytes). The open document is unchanged (same path, same undo history)."))
      << reply;
  EXPECT_EQ(pdftest::qpdf_check(bytes), 0);
  // The type of an object stream stands in its dictionary, which is not compressed, so the raw
  // bytes show that "generate" reached the writer.
  EXPECT_NE(bytes.find("/ObjStm"), std::string::npos);
  EXPECT_NE(pdftest::pdftotext(bytes).find("EXP-000003"), std::string::npos);
  // The copy must not pass for a save: the edit is still unsaved, its step is still on top of the
  // history, and the opened file holds the bytes it started with.
  EXPECT_TRUE(server.model()->isDirty());
  EXPECT_EQ(server.model()->undoLabel(), "Bates Numbering");
  EXPECT_EQ(server.currentPath(), path());
  EXPECT_EQ(pdftest::read_file(path()), original);
}

}  // namespace
}  // namespace mcp
