// Files opened through the real open road (the shared controller's
// openDocumentWithContentsOfURL, and its hand-over of several files) becoming
// new untitled PDF documents, the drawing a TIFF's source gives, and the
// refusals; saved copies read by qpdf and pdftotext.
#include <gtest/gtest.h>

#include <QApplication>
#include <algorithm>
#include <set>

#include "../pdfui_test_util.h"
#include "export/layered/psd.h"
#include "export/layered/tiff_layers.h"
#include "gfx/codec.h"
#include "pdf/core/doc.h"
#include "pdfui/imports/image_svg.h"
#include "pdfui/imports/office_import.h"
#include "pdfui/imports/open_route.h"
#include "zip_builder.h"

namespace {

using pdfuitest::Alerts;
namespace fs = std::filesystem;

// Fills every pixel with the one argb value. With ppi left at 0 the tests below expect one point
// per pixel: a 100 × 50 picture has to come out as a 100 × 50 page.
std::string pngOf(int w, int h, uint32_t argb, double ppi = 0) {
  std::vector<uint32_t> pixels(size_t(w) * size_t(h), argb);
  std::vector<uint8_t> out;
  gfx::PngEncodeOptions o;
  o.pixelsPerInch = ppi;
  gfx::encodePNG(gfx::PixmapView{pixels.data(), w, h, size_t(w) * 4}, &out, o);
  return {out.begin(), out.end()};
}

// Opaque RGBA, four bytes a pixel, row after row, so rgba always ends up w × h × 4 bytes long.
VXMLayerPicture pictureOf(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
  VXMLayerPicture p{w, h, {}};
  for (int i = 0; i < w * h; ++i) p.rgba.insert(p.rgba.end(), {r, g, b, 255});
  return p;
}

// The page sizes of a document's model (points).
std::vector<std::pair<double, double>> pagesOf(const std::shared_ptr<Document>& doc) {
  std::vector<std::pair<double, double>> out;
  // A document without a PDF model gives an empty list, so a size comparison fails with a readable
  // difference instead of dereferencing null.
  if (!doc->doc_gui->pdf_model) return out;
  for (const auto& page : doc->doc_gui->pdf_model->pageChromeList()) out.push_back({page.at("w"), page.at("h")});
  return out;
}

// Opens through the road and answers the documents it made (closed when the
// scope ends); the alerts are recorded.
struct Road {
  Alerts alerts;
  // Members are destroyed in reverse order and after the destructor's body, so the documents are
  // closed while their files still exist, and the folder goes before the alert recorder does.
  docwin::TempDir dir;
  std::vector<std::shared_ptr<Document>> made;
  Road() {
    docwin::menu();
    vxm::pdfui::registerPdfUi();
  }
  ~Road() {
    for (const auto& d : made) d->close();
    docwin::settle();
  }
  // The name matters beyond the folder: the tests expect an import's display name to be its stem
  // ("report.docx" gives "report"), and the extension says what kind of file it is.
  fs::path file(const std::string& name, const std::string& bytes) const {
    docwin::spit(dir.path / name, bytes);
    return dir.path / name;
  }
  // Finds new documents by comparing the controller's list before and after, by pointer. This is
  // needed because an import's completion hands back no document. One that was already open is
  // never counted, so merely showing its window gives an empty result.
  std::vector<std::shared_ptr<Document>> track(const std::function<void()>& open) {
    const std::vector<std::shared_ptr<Document>> before = VXMNewDocumentController::shared().documents();
    open();
    // Settles before the list is read again, so that documents which only appear once pending
    // events have run are counted too.
    docwin::settle();
    std::vector<std::shared_ptr<Document>> fresh;
    for (const auto& d : VXMNewDocumentController::shared().documents())
      if (std::find(before.begin(), before.end(), d) == before.end()) fresh.push_back(d);
    // Kept across calls, because one test may open several files and the destructor has to close
    // all that came of them.
    made.insert(made.end(), fresh.begin(), fresh.end());
    return fresh;
  }
  // For files that get imported. The completion must report no document, not already open and no
  // error, and that holds for refused files as well: a refusal shows only as an empty result plus
  // a recorded alert. A file whose window is already open needs its own callback, since the
  // expectations here would fail.
  std::vector<std::shared_ptr<Document>> open(const fs::path& path) {
    return track([&] {
      bool completed = false;
      VXMNewDocumentController::shared().openDocumentWithContentsOfURL(
          path.string(), true, [&](std::shared_ptr<Document> d, bool already, std::exception_ptr e) {
            completed = true;
            EXPECT_FALSE(d);
            EXPECT_FALSE(already);
            EXPECT_FALSE(e);
          });
      // Checked before track settles, so the completion has to run before
      // openDocumentWithContentsOfURL returns.
      EXPECT_TRUE(completed);
    });
  }
  // Passes file: URLs, whereas the SVG tests below give openFiles a bare path.
  std::vector<std::shared_ptr<Document>> handOver(const std::vector<fs::path>& paths) {
    std::vector<std::string> uris;
    for (const fs::path& p : paths) uris.push_back(QUrl::fromLocalFile(QString::fromStdString(p.string())).toString().toStdString());
    return track([&] { VXMNewDocumentController::shared().openFiles(uris); });
  }
};

TEST(OpenRoute, WordDocumentOpensAsAnUntitledPDFWithItsTextInOrder) {
  Road road;
  // The flag is shared by the whole process. Without the reset, an Office import in an earlier
  // test could have used up the notice that is expected further down.
  vxm::pdfui::officeNoticeShownThisRun() = false;
  // Works on a copy, so the fixture itself is never opened and the later comparison with the bytes
  // on disk concerns the copy alone.
  const fs::path source = road.file("report.docx", docwin::slurp(fs::path(VXM_FIXTURES_DIR) / "pdfui/imports/report.docx"));
  const std::string before = docwin::slurp(source);
  const auto docs = road.open(source);
  ASSERT_EQ(docs.size(), 1u);
  const std::shared_ptr<Document>& doc = docs[0];
  EXPECT_TRUE(doc->is_pdf_document());
  // No file URL although it came from report.docx: the document is untitled and not tied to the
  // Word file.
  EXPECT_FALSE(doc->fileURL());
  EXPECT_EQ(doc->displayName(), "report");
  EXPECT_TRUE(road.alerts.seen.empty());
  ASSERT_TRUE(doc->doc_gui->pdf_model) << "the PDF booted";

  // Saved, the file is sound and holds the document's text in order, markers
  // included (the table's cells follow; in what order pdftotext reads a
  // table's columns depends on who laid it out).
  const fs::path saved = road.dir.path / "saved.pdf";
  bool done = false;
  doc->saveToURL(saved.string(), "com.adobe.pdf", VXMSaveOperation::saveAs, [&](std::exception_ptr e) {
    EXPECT_FALSE(e);
    done = true;
  });
  // The save may finish after saveToURL returns, so the saved file is not read until the callback
  // has set done.
  ASSERT_TRUE(pdfuitest::waitFor([&] { return done; }));
  EXPECT_TRUE(pdfuitest::peerOK({"qpdf", "--check", saved.string()}));
  const std::string text = pdfuitest::peer({"pdftotext", saved.string(), "-"});
  // Each search starts where the last match ended, which is what proves the order. If "Quarterly
  // Report" stands at 0, the next search starts at 16.
  size_t at = 0;
  for (const char* piece : {"Quarterly Report", "The figures below are final.", "1.", "Revenue grew", "2.",
                            "Costs fell", "3.", "Staff stayed"}) {
    const size_t found = text.find(piece, at);
    // Has to stop the test: npos plus the length of a piece wraps round to a small number, and the
    // following searches would start near the top again.
    ASSERT_NE(found, std::string::npos) << piece << " after " << at << " in:\n" << text;
    at = found + std::string(piece).size();
  }
  // Here at stays put, so these pieces must all come after "Staff stayed" but may stand in any
  // order among themselves.
  for (const char* piece : {"Region", "Total", "North", "1200", "End of report."})
    EXPECT_NE(text.find(piece, at), std::string::npos) << piece << " after " << at << " in:\n" << text;
  EXPECT_EQ(docwin::slurp(source), before) << "the file on disk is untouched";

  // The notice comes once a run.
  QWidget* notice = vxm::pdfui::officeNoticePanel();
  ASSERT_TRUE(notice);
  EXPECT_TRUE(notice->isVisible());
  // Closed first, so that a visible panel after the second import could only be a newly shown one.
  notice->close();
  docwin::settle();
  EXPECT_EQ(road.open(road.file("again.docx", before)).size(), 1u);
  // The panel is asked for again rather than reusing the old pointer; no panel and a hidden panel
  // both pass.
  EXPECT_FALSE(vxm::pdfui::officeNoticePanel() && vxm::pdfui::officeNoticePanel()->isVisible());
}

TEST(OpenRoute, ConverterRoadsAndTheirRefusals) {
  Road road;
  // Skips the whole test, including the part that uses a stub in place of the converter.
  if (!pdfuitest::havePeer("soffice")) GTEST_SKIP() << "LibreOffice's converter is not installed";
  // A two-page RTF through the converter.
  const auto rtf = road.open(road.file("letter.rtf", "{\\rtf1\\ansi{\\fonttbl{\\f0 Times New Roman;}}\\f0\\fs24 "
                                                     "Dear reader.\\par\\page Yours truly.\\par}"));
  ASSERT_EQ(rtf.size(), 1u);
  EXPECT_EQ(pagesOf(rtf[0]).size(), 2u);

  // A package our own reader refuses (its main part under another name) still imports.
  const std::string body = "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
                           "<w:body><w:p><w:r><w:t>Still imported</w:t></w:r></w:p></w:body></w:document>";
  // The relationship and the content type agree on word/main.xml, so a reader that follows them
  // finds the body; only the customary name word/document.xml is absent.
  const std::string package =
      ziptest::build({{"[Content_Types].xml",
                       "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                       "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                       "<Override PartName=\"/word/main.xml\" ContentType=\"application/"
                       "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>"},
                      {"_rels/.rels",
                       "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                       "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                       "relationships/officeDocument\" Target=\"word/main.xml\"/></Relationships>"},
                      {"word/main.xml", body}})
          .bytes;
  const auto damaged = road.open(road.file("damaged.docx", package));
  ASSERT_EQ(damaged.size(), 1u);
  EXPECT_TRUE(road.alerts.seen.empty());

  // A converter past its time limit is stopped and the file refused once.
  const fs::path stub = road.file("stuck-converter", "#!/bin/sh\nsleep 60\n");
  // The stub is started as a program, so it needs the execute bit.
  fs::permissions(stub, fs::perms::owner_all);
  // converter() returns a reference to settings shared by the process. The copy is put back
  // straight after the one open that needs the stub, before any assertion that could leave the
  // test early.
  const VXMOfficeImport::Converter saved = VXMOfficeImport::converter();
  VXMOfficeImport::converter().program = stub.string();
  // Far below the stub's 60 seconds of sleep, so the limit must strike first. In the alert text
  // the half second reads as "0 seconds".
  VXMOfficeImport::converter().timeLimit = std::chrono::milliseconds(500);
  const fs::path stuck = road.file("stuck.rtf", "{\\rtf1 stuck\\par}");
  EXPECT_TRUE(road.open(stuck).empty());
  VXMOfficeImport::converter() = saved;
  // The list was checked to be empty before this import, so the single entry belongs to stuck.rtf.
  ASSERT_EQ(road.alerts.seen.size(), 1u);
  EXPECT_EQ(road.alerts.seen[0].message, "Could not open this file");
  EXPECT_EQ(road.alerts.seen[0].informative,
            "\u201Cstuck.rtf\u201D The system Office reader could not read this document. The document converter took "
            "longer than 0 seconds and was stopped. The file on disk was left untouched.");
  EXPECT_EQ(docwin::slurp(stuck), "{\\rtf1 stuck\\par}");
}

TEST(OpenRoute, ImagesBecomePagesOfTheirSize) {
  Road road;
  // 1000 × 500 pixels at 144 per inch: a 500 × 250 point page.
  const auto png = road.open(road.file("wide.png", pngOf(1000, 500, 0xFF2060A0u, 144)));
  ASSERT_EQ(png.size(), 1u);
  EXPECT_EQ(png[0]->displayName(), "wide");
  // Compared as exact doubles: 1000 × 72 / 144 has to arrive as precisely 500.
  EXPECT_EQ(pagesOf(png[0]), (std::vector<std::pair<double, double>>{{500, 250}}));

  // Three TIFF pages; one unreadable page refuses the whole file.
  const std::vector<VXMLayerPicture> pages = {pictureOf(72, 36, 255, 0, 0), pictureOf(72, 72, 0, 255, 0),
                                              pictureOf(36, 72, 0, 0, 255)};
  // At 72 per inch a pixel is a point. The three sizes differ, so the comparison below also
  // catches pages in the wrong order.
  const std::vector<uint8_t> tiff = *multiImageTIFFData(pages, 72);
  const auto three = road.open(road.file("scan.tif", std::string(tiff.begin(), tiff.end())));
  ASSERT_EQ(three.size(), 1u);
  EXPECT_EQ(pagesOf(three[0]),
            (std::vector<std::pair<double, double>>{{72, 36}, {72, 72}, {36, 72}}));

  // Two images handed over together: one document of two pages named after the first.
  const auto both = road.handOver({road.file("first.png", pngOf(100, 50, 0xFF000000u)),
                                   road.file("second.png", pngOf(60, 60, 0xFFFF0000u))});
  ASSERT_EQ(both.size(), 1u);
  EXPECT_EQ(both[0]->displayName(), "first");
  EXPECT_EQ(pagesOf(both[0]), (std::vector<std::pair<double, double>>{{100, 50}, {60, 60}}));
  EXPECT_TRUE(road.alerts.seen.empty());

  // A picture that does not decode is refused with the Part's text.
  EXPECT_TRUE(road.open(road.file("broken.png", "\x89PNG\r\n\x1a\nbroken")).empty());
  // The bytes begin with the real PNG signature but no valid chunk follows, so the file looks like
  // a PNG and fails only in decoding.
  ASSERT_EQ(road.alerts.seen.size(), 1u);
  EXPECT_EQ(road.alerts.seen[0].informative,
            "\u201Cbroken.png\u201D It could not be converted to a PDF document. The file on disk was left untouched.");
}

TEST(OpenRoute, LayeredFilesKeepTheirVisibleLayers) {
  Road road;
  const int w = 40, h = 20;
  // Each layer covers the whole canvas with opaque pixels; any transparency comes from the layer's
  // opacity alone.
  auto layer = [&](const char* name, bool visible, double opacity, uint8_t red) {
    VXMPSDLayerBitmap l;
    l.name = name;
    l.visible = visible;
    l.opacity = opacity;
    for (int i = 0; i < w * h; ++i) l.rgba.insert(l.rgba.end(), {red, 0, 0, 255});
    return l;
  };
  // A flat grey RGB picture, 40 × 20 × 3 = 2400 bytes, unlike any of the layers.
  std::vector<uint8_t> composite(size_t(w) * h * 3, 128);
  // Glass's 0.5 would be 127.5 of 255 and is stored as 128, so it reads back as 0.502.
  const std::optional<std::vector<uint8_t>> psd =
      psdFileData(w, h, {layer("Base", true, 1, 10), layer("Hidden", false, 1, 20), layer("Glass", true, 0.5, 30)},
                  composite);
  ASSERT_TRUE(psd);
  const std::string bytes(psd->begin(), psd->end());
  const std::optional<VXMImageSVG> svg = vxmImageSVGOfFile(bytes, "psd", 0);
  ASSERT_TRUE(svg);
  // Base accounts for one line and Glass for three (group opened, image, group closed). Hidden
  // must add none.
  EXPECT_EQ(std::count(svg->elements.begin(), svg->elements.end(), '\n'), 4) << svg->elements.substr(0, 300);
  // PSD keeps opacity as a byte: 128 of 255.
  EXPECT_NE(svg->elements.find(" <g opacity=\"0.502\">\n <image x=\"0\""), std::string::npos)
      << svg->elements.substr(0, 300);
  const auto docs = road.open(road.file("art.psd", bytes));
  ASSERT_EQ(docs.size(), 1u);
  EXPECT_EQ(pagesOf(docs[0]), (std::vector<std::pair<double, double>>{{40, 20}}));
}

TEST(OpenRoute, TIFFWithItsSourceReopensAsAnEditedDrawing) {
  Road road;
  // The raster is plain black, so the circle looked for at the end can only come from the embedded
  // SVG.
  const std::vector<uint8_t> tiff = *multiImageTIFFData({pictureOf(10, 10, 0, 0, 0)}, 72);
  const std::vector<uint8_t> withSource = embedSourceSVG(docwin::kDrawing, tiff);
  const auto docs = road.open(road.file("export.tiff", std::string(withSource.begin(), withSource.end())));
  ASSERT_EQ(docs.size(), 1u);
  EXPECT_FALSE(docs[0]->is_pdf_document());
  EXPECT_FALSE(docs[0]->fileURL());
  // Edited from the start, as the drawing has no file of its own yet.
  EXPECT_TRUE(docs[0]->isDocumentEdited());
  EXPECT_NE(docs[0]->svg_string().find("<circle id=\"b\""), std::string::npos);
}

TEST(OpenRoute, SVGByTheRoadIsAPDFAndByTheCommandLineADrawing) {
  Road road;
  const fs::path svg = road.file("plan.svg", docwin::kDrawing);
  const auto routed = road.open(svg);
  ASSERT_EQ(routed.size(), 1u);
  EXPECT_TRUE(routed[0]->is_pdf_document());
  EXPECT_EQ(pagesOf(routed[0]), (std::vector<std::pair<double, double>>{{400, 300}}));
  const auto plain = road.track([&] { VXMNewDocumentController::shared().openFiles({svg.string()}); });
  ASSERT_EQ(plain.size(), 1u);
  EXPECT_FALSE(plain[0]->is_pdf_document());
  // Compared with the canonical path, since the temporary folder may be reached through a symbolic
  // link.
  EXPECT_EQ(plain[0]->fileURL(), fs::weakly_canonical(svg).string());
}

TEST(OpenRoute, AnSVGAlreadyOpenAsADrawingShowsItsWindowInsteadOfAnImport) {
  Road road;
  const fs::path svg = road.file("open.svg", docwin::kDrawing);
  const auto plain = road.track([&] { VXMNewDocumentController::shared().openFiles({svg.string()}); });
  ASSERT_EQ(plain.size(), 1u);
  std::shared_ptr<Document> shown;
  bool already = false;
  // Uses track with its own callback, because here a document and already being true are the right
  // answer, which open would report as failures.
  const auto again = road.track([&] {
    VXMNewDocumentController::shared().openDocumentWithContentsOfURL(
        svg.string(), true, [&](std::shared_ptr<Document> d, bool was, std::exception_ptr) {
          shown = d;
          already = was;
        });
  });
  EXPECT_TRUE(again.empty()) << "no second document, no PDF import";
  // The same object, not merely a document with the same content.
  EXPECT_EQ(shown, plain[0]);
  EXPECT_TRUE(already);
}

}  // namespace
