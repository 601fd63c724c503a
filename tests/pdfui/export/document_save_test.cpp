// A drawing saved as TIFF, Illustrator-compatible PDF and Photoshop file
// through the document's own save path: the outside readers accept each file,
// the TIFF is 225 dpi with its layers and its text, the Illustrator file's
// block decodes to the save text and repeats the PDF's startxref, and the TIFF
// and PSD reopen as drawings of their layers.
#include <atomic>

#include "../pdfui_test_util.h"
#include "app/controller/save_cancellation.h"
#include "app/window/base_vc.h"
#include "export/commands/document_saves.h"
#include "export/commands/guides.h"
#include "export/layered/psd.h"
#include "export/layered/tiff_layers.h"
#include "gfx/codec.h"
#include "gfx/data.h"
#include "pdfui/vector_import/vector_importer.h"
#include "scene/core/base64.h"

namespace {

using namespace pdfuitest;

const char* const kSaveTestDrawing =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" height=\"100\" viewBox=\"0 0 200 100\">\n"
    "  <title>Caf\xC3\xA9</title>\n"
    "  <rect id=\"a\" x=\"10\" y=\"10\" width=\"80\" height=\"80\" fill=\"#d02020\"/>\n"
    "  <circle id=\"b\" cx=\"150\" cy=\"50\" r=\"40\" fill=\"#2040c0\"/>\n"
    "  <g id=\"vxm_guides_layer\"><line x1=\"0\" y1=\"50\" x2=\"200\" y2=\"50\" stroke=\"#00ff00\"/></g>\n"
    "</svg>\n";

// Saves the window's document to the path as the type; the error, if any.
std::exception_ptr document_save_test_save(docwin::OpenWindow& w, const path& file, const char* type,
                                           VXMSaveOperation operation = VXMSaveOperation::saveTo) {
  std::exception_ptr error;
  bool done = false;
  w.doc->saveToURL(file.string(), type, operation, [&](std::exception_ptr e) {
    error = e;
    done = true;
  });
  EXPECT_TRUE(waitFor([&] { return done; }, 60));
  return error;
}

struct SaveWindow : docwin::OpenWindow {
  explicit SaveWindow(const std::string& name) : OpenWindow((vxm::pdfui::registerPdfUi(), name), kSaveTestDrawing) {
    if (doc) PdfWindow::settleFor(1.0);
  }
};

TEST(DocumentSaves, IllustratorFileCarriesTheSaveText) {
  if (!havePeer("qpdf") || !havePeer("pdfinfo")) GTEST_SKIP() << "no qpdf or pdfinfo";
  SaveWindow w("Cafe.svg");
  ASSERT_TRUE(w.doc);
  const path ai = w.dir.path / "Cafe.ai";
  const std::exception_ptr error = document_save_test_save(w, ai, "com.adobe.illustrator.ai-image");
  ASSERT_FALSE(error) << ctltest::describe(error);
  const std::string file = docwin::slurp(ai);
  EXPECT_TRUE(peerOK({"qpdf", "--check", ai.string()}));
  EXPECT_NE(peer({"pdfinfo", ai.string()}).find("200 x 100 pts"), std::string::npos);
  ASSERT_GE(file.size(), 6u);
  EXPECT_EQ(file.substr(file.size() - 6), "%%EOF\n");
  const size_t begin = file.find("\n%VEXMIRA-SOURCE-SVG-BEGIN\n"), end = file.find("\n%VEXMIRA-SOURCE-SVG-END\n");
  ASSERT_NE(begin, std::string::npos);
  ASSERT_NE(end, std::string::npos);
  const std::string line = file.substr(begin + 27, end - begin - 27);
  EXPECT_EQ(line.find('\n'), std::string::npos);
  bool ok = false;
  const std::string decoded = svgscene::base64_decode(line, ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(decoded, kSaveTestDrawing) << "the save text of the unedited drawing, guides and all";
  EXPECT_NE(decoded.find("vxm_guides_layer"), std::string::npos);
  EXPECT_EQ(vxm_export::findStartxref(file), vxm_export::findStartxref(std::string_view(file).substr(0, begin)));
  EXPECT_EQ(*w.doc->fileURL(), std::filesystem::canonical(w.file).string()) << "Save To keeps the file";
}

TEST(DocumentSaves, ABigDrawingGivesOneBase64Line) {
  std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"><desc>";
  svg.append(3u << 20, 'x');
  svg += "</desc><rect width=\"5\" height=\"5\"/></svg>";
  const vxm_export::SaveBytes made = vxm_export::illustratorSaveData(svg, false);
  ASSERT_TRUE(made.bytes);
  const std::string file(made.bytes->begin(), made.bytes->end());
  const size_t begin = file.find("%VEXMIRA-SOURCE-SVG-BEGIN\n") + 26;
  EXPECT_EQ(file.find('\n', begin), file.find("\n%VEXMIRA-SOURCE-SVG-END"));
  EXPECT_EQ(vxm_export::illustratorSaveData("", false).refusal, "There is no artwork to export.");
}

TEST(DocumentSaves, StartxrefReadsAsTheWriterLeftIt) {
  const struct {
    const char* pdf;
    std::optional<int64_t> offset;
  } cases[] = {
      {"%PDF\nstartxref\n1234\n%%EOF\n", 1234},
      {"startxref 1\nstartxref\r\n\t56", 56},
      {"startxref\n   \n", std::nullopt},
      {"startxref\n%%EOF", std::nullopt},
      {"no keyword", std::nullopt},
      {"startxref\n99999999999999999999999", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pdf);
    EXPECT_EQ(vxm_export::findStartxref(c.pdf), c.offset);
  }
  const std::string blank = "%PDF\nstartxref\n \n";
  EXPECT_EQ(vxm_export::embedSourceSVGInPDF("<svg/>", {blank.begin(), blank.end()}).size(), blank.size())
      << "no offset, no block";
}

TEST(DocumentSaves, TiffAt225DpiReopensAsTheDrawing) {
  if (!havePeer("tiffinfo")) GTEST_SKIP() << "no tiffinfo";
  const path tiff = [&] {
    SaveWindow w("Cafe.svg");
    EXPECT_TRUE(w.doc);
    const path out = w.dir.path / "../Cafe-saved.tiff";
    const std::exception_ptr error = document_save_test_save(w, out, "public.tiff");
    EXPECT_FALSE(error) << ctltest::describe(error);
    return std::filesystem::weakly_canonical(out);
  }();
  const std::string info = peer({"tiffinfo", tiff.string()});
  EXPECT_NE(info.find("Resolution: 225, 225 pixels/inch"), std::string::npos) << info.substr(0, 600);
  EXPECT_NE(info.find("Adobe Photoshop Document Data Block"), std::string::npos) << "one layer per object";
  const std::string bytes = docwin::slurp(tiff);
  EXPECT_EQ(embeddedSourceSVG({bytes.begin(), bytes.end()}), std::string(kSaveTestDrawing));
  docwin::OpenWindow again("Again.tiff", bytes);
  ASSERT_TRUE(again.doc);
  EXPECT_FALSE(again.doc->is_pdf_document());
  EXPECT_NE(again.doc->svg_string().find("<circle"), std::string::npos) << "the drawing's own text";
  std::filesystem::remove(tiff);
}

TEST(DocumentSaves, PsdReopensAsItsLayers) {
  SaveWindow w("Cafe.svg");
  ASSERT_TRUE(w.doc);
  auto saved = Document::psdLayersAsker();
  int asked = 0;
  Document::psdLayersAsker() = [&](Document&) { return ++asked == 1 ? 1 : -1; };
  const path psd = w.dir.path / "Cafe.psd";
  std::exception_ptr error = document_save_test_save(w, psd, "com.adobe.photoshop-image");
  ASSERT_FALSE(error) << ctltest::describe(error);
  error = document_save_test_save(w, w.dir.path / "Cancelled.psd", "com.adobe.photoshop-image");
  Document::psdLayersAsker() = saved;
  EXPECT_TRUE(vxm_is_save_cancellation(error)) << "Cancel ends the save as cancelled";
  EXPECT_FALSE(std::filesystem::exists(w.dir.path / "Cancelled.psd"));
  const std::string bytes = docwin::slurp(psd);
  EXPECT_EQ(bytes.rfind("8BPS", 0), 0u);
  if (havePeer("identify")) {
    const std::string frames = peer({"identify", "-format", "%w %h\\n", psd.string()});
    EXPECT_EQ(std::count(frames.begin(), frames.end(), '\n'), 3) << "the composite and one layer per object: "
                                                                  << frames;
  }
  docwin::OpenWindow again("Again.psd", bytes);
  ASSERT_TRUE(again.doc);
  EXPECT_FALSE(again.doc->is_pdf_document());
  const std::string text = again.doc->svg_string();
  EXPECT_GE(std::count(text.begin(), text.end(), '<') , 4) << text.substr(0, 400);
  EXPECT_NE(text.find("<image"), std::string::npos) << "the layers' pictures";
}

// Save As of a TIFF-born drawing through the real menu item: the layers
// alert decides; Flatten makes the new file the document's, a layered choice
// writes it (225 dpi, its layers and the text) and the document keeps its own
// file; Cancel writes nothing and says nothing.
TEST(DocumentSaves, SaveAsTiffAsksHowTheLayersAreWritten) {
  if (!havePeer("tiffinfo")) GTEST_SKIP() << "no tiffinfo";
  const vxm_export::SaveBytes born = vxm_export::tiffSaveData(kSaveTestDrawing);
  ASSERT_TRUE(born.bytes);
  const struct {
    int answer;
    bool written, adopted;
    const char* layerSign;  // what tiffinfo shows of the layers
  } cases[] = {
      {-1, false, false, nullptr},
      {0, true, true, "Adobe Photoshop Document Data Block"},
      {1, true, false, "Adobe Photoshop Document Data Block"},
      {2, true, false, "Adobe Photoshop Document Data Block"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    docwin::OpenWindow w((vxm::pdfui::registerPdfUi(), "Art.tiff"), std::string(born.bytes->begin(), born.bytes->end()));
    ASSERT_TRUE(w.doc);
    const std::string own = *w.doc->fileURL();
    const path target = w.dir.path / "Copy.tiff";
    std::vector<std::string> offered;
    int asked = 0;
    std::vector<std::string> errors;
    auto savedPanel = Document::savePanelRunner();
    auto savedAsker = Document::tiffLayersAsker();
    auto savedErrors = VXMBaseVC::errorPresenter();
    Document::savePanelRunner() = [&](Document&, VXMSaveOperation, const std::vector<std::string>& types) {
      offered = types;
      return std::optional<std::string>(target.string());
    };
    Document::tiffLayersAsker() = [&](Document&) { return ++asked, c.answer; };
    VXMBaseVC::errorPresenter() = [&](const std::string& text, QWidget*) { errors.push_back(text); };
    w.choose({"File", "Save As\u2026"});
    // The document learns of the written file in a later turn: wait for the
    // adoption, or long enough for a wrong one to show.
    const std::string expected = c.adopted ? std::filesystem::weakly_canonical(target).string() : own;
    if (c.written) {
      EXPECT_TRUE(waitFor([&] { return std::filesystem::exists(target) && *w.doc->fileURL() == expected; }, 60));
    }
    PdfWindow::settleFor(0.5);
    Document::savePanelRunner() = savedPanel;
    Document::tiffLayersAsker() = savedAsker;
    VXMBaseVC::errorPresenter() = savedErrors;
    EXPECT_NE(std::find(offered.begin(), offered.end(), "public.tiff"), offered.end()) << "a TIFF saves as TIFF";
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(errors.empty()) << errors.front();
    EXPECT_EQ(std::filesystem::exists(target), c.written);
    EXPECT_EQ(*w.doc->fileURL(), expected);
    if (!c.written) continue;
    const std::string info = peer({"tiffinfo", target.string()});
    EXPECT_NE(info.find("Resolution: 225, 225 pixels/inch"), std::string::npos) << info.substr(0, 600);
    EXPECT_NE(info.find(c.layerSign), std::string::npos) << info.substr(0, 600);
    const std::string bytes = docwin::slurp(target);
    EXPECT_EQ(embeddedSourceSVG({bytes.begin(), bytes.end()}), std::string(kSaveTestDrawing)) << "the text, guides and all";
  }
}

// An engine other than the native one, answering the drawing's save text.
class DocumentSaveOtherEngine : public VXMEngineDefaults {
 public:
  void js_get_svg_string_now(const VXMSaveTextCompletion& completion) override {
    completion(std::string(kSaveTestDrawing), nullptr);
  }
};

// With another engine active, a TIFF save is drawn by the web rasteriser:
// one flat page at 225 dpi (no layers, no guides), the text kept after it.
TEST(DocumentSaves, AnotherEngineSavesAFlatTiffThroughTheWebPage) {
  if (!havePeer("tiffinfo")) GTEST_SKIP() << "no tiffinfo";
  VXMPDFVectorImporter::prepareWebEngine();
  SaveWindow w("Cafe.svg");
  ASSERT_TRUE(w.doc);
  w.doc->doc_gui->current_pdf_engine = std::make_shared<DocumentSaveOtherEngine>();
  const path tiff = w.dir.path / "Flat.tiff";
  const std::exception_ptr error = document_save_test_save(w, tiff, "public.tiff");
  w.doc->doc_gui->current_pdf_engine.reset();
  ASSERT_FALSE(error) << ctltest::describe(error);
  const std::string info = peer({"tiffinfo", tiff.string()});
  EXPECT_NE(info.find("Resolution: 225, 225 pixels/inch"), std::string::npos) << info.substr(0, 600);
  EXPECT_NE(info.find("Image Width: 625 Image Length: 313"), std::string::npos) << "200 x 100 pt at 225 dpi";
  EXPECT_EQ(info.find("Photoshop"), std::string::npos) << "flat";
  EXPECT_NE(info.find("LZW"), std::string::npos);
  const std::string bytes = docwin::slurp(tiff);
  EXPECT_EQ(embeddedSourceSVG({bytes.begin(), bytes.end()}), std::string(kSaveTestDrawing));
  std::unique_ptr<gfx::Codec> page = gfx::Codec::MakeFromData(gfx::Data::MakeWithCopy(bytes.data(), bytes.size()));
  ASSERT_TRUE(page);
  std::vector<uint32_t> px(size_t(page->width()) * size_t(page->height()));
  ASSERT_NE(page->decode(px.data(), size_t(page->width()) * 4, gfx::AlphaType::Unpremultiplied), gfx::DecodeResult::Error);
  const auto at = [&](int x, int y) { return px[size_t(y) * size_t(page->width()) + size_t(x)]; };
  EXPECT_EQ(at(156, 156), 0xffd02020u) << "the rectangle";
  EXPECT_EQ(at(469, 156), 0xff2040c0u) << "the circle";
  EXPECT_EQ(at(3, 156) >> 24, 0u) << "no guide, transparent";
}

// With another engine active, a layered TIFF save draws the whole drawing and
// each of its objects through the web page too (guides cut out first): the
// layers are the web page's pictures.
TEST(DocumentSaves, AnotherEngineSavesALayeredTiffThroughTheWebPage) {
  if (!havePeer("tiffinfo")) GTEST_SKIP() << "no tiffinfo";
  VXMPDFVectorImporter::prepareWebEngine();
  SaveWindow w("Cafe.svg");
  ASSERT_TRUE(w.doc);
  w.doc->doc_gui->current_pdf_engine = std::make_shared<DocumentSaveOtherEngine>();
  const LayerRasteriser web = Document::webLayerRasteriser();
  ASSERT_TRUE(web) << "installed with the export commands";
  const auto savedAsker = Document::tiffLayersAsker();
  std::atomic<int> drawn{0}, guides{0};
  Document::webLayerRasteriser() = [&](const std::string& svg, double dpi) {
    ++drawn;
    if (svg.find("vxm_guides_layer") != std::string::npos || dpi != 225) ++guides;
    return web(svg, dpi);
  };
  Document::tiffLayersAsker() = [](Document&) { return 1; };  // one layer per object
  const path tiff = w.dir.path / "Layers.tiff";
  const std::exception_ptr error = document_save_test_save(w, tiff, "public.tiff", VXMSaveOperation::saveAs);
  Document::webLayerRasteriser() = web;
  Document::tiffLayersAsker() = savedAsker;
  w.doc->doc_gui->current_pdf_engine.reset();
  ASSERT_FALSE(error) << ctltest::describe(error);
  EXPECT_EQ(drawn.load(), 3) << "the whole drawing, the rectangle, the circle";
  EXPECT_EQ(guides.load(), 0) << "at 225 dpi, without the guides";
  const std::string info = peer({"tiffinfo", tiff.string()});
  EXPECT_NE(info.find("Resolution: 225, 225 pixels/inch"), std::string::npos) << info.substr(0, 600);
  EXPECT_NE(info.find("Image Width: 625 Image Length: 313"), std::string::npos) << "200 x 100 pt at 225 dpi";
  EXPECT_NE(info.find("Adobe Photoshop Document Data Block"), std::string::npos) << info.substr(0, 600);
  const std::string bytes = docwin::slurp(tiff);
  const std::vector<uint8_t> file(bytes.begin(), bytes.end());
  EXPECT_EQ(embeddedSourceSVG(file), std::string(kSaveTestDrawing));
  const std::optional<VXMLayeredImage> read = VXMLayeredImageParser::parseLayeredImage(file, "tiff");
  ASSERT_TRUE(read);
  ASSERT_EQ(read->layers.size(), 2u);
  // Straight RGBA as the page drew it: each layer holds its own object only.
  const auto alpha = [](const VXMImportedLayer& layer, int x, int y) {
    return layer.image->rgba[(size_t(y) * size_t(layer.image->width) + size_t(x)) * 4 + 3];
  };
  for (const VXMImportedLayer& layer : read->layers) {
    ASSERT_TRUE(layer.image) << layer.name;
    ASSERT_EQ(layer.image->width, 625);
    ASSERT_EQ(layer.image->height, 313);
  }
  EXPECT_EQ(alpha(read->layers[0], 156, 156), 255) << "the rectangle";
  EXPECT_EQ(alpha(read->layers[0], 469, 156), 0);
  EXPECT_EQ(alpha(read->layers[1], 156, 156), 0);
  EXPECT_EQ(alpha(read->layers[1], 469, 156), 255) << "the circle";
}

// The pages a layered TIFF falls back to: one per piece rendered, the whole
// artwork when there is no piece, each at the resolution.
TEST(DocumentSaves, LayeredTiffPagesCountWhatWasRendered) {
  if (!havePeer("tiffinfo")) GTEST_SKIP() << "no tiffinfo";
  const std::string svg = vxm_export::strip_guides_layer(kSaveTestDrawing);
  const std::vector<std::string> objects = vxm_export::objectSVGs(svg).value_or(std::vector<std::string>());
  ASSERT_EQ(objects.size(), 2u) << "the rectangle and the circle";
  docwin::TempDir dir;
  for (const auto& [pieces, pages] : {std::pair{objects, 2}, std::pair{std::vector<std::string>(), 1}}) {
    const vxm_export::SaveBytes made = vxm_export::multiPageTiffData(svg, pieces, 150);
    ASSERT_TRUE(made.bytes) << made.refusal;
    EXPECT_EQ(made.form, "layered TIFF (" + std::to_string(pages) + " pages)");
    const path file = dir.path / "pages.tiff";
    docwin::spit(file, std::string(made.bytes->begin(), made.bytes->end()));
    const std::string info = peer({"tiffinfo", file.string()});
    size_t directories = 0;
    for (size_t at = info.find("TIFF Directory"); at != std::string::npos; at = info.find("TIFF Directory", at + 1))
      ++directories;
    EXPECT_EQ(directories, size_t(pages)) << info.substr(0, 800);
    EXPECT_NE(info.find("Image Width: 417 Image Length: 208"), std::string::npos) << "200 x 100 pt at 150 dpi";
  }
  EXPECT_EQ(vxm_export::multiPageTiffData(svg, {"not svg"}, 150).refusal, "Native TIFF rendering failed.");
}

}  // namespace
