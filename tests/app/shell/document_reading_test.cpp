// Reading a document: the byte probes, the routes, the refused reads, and
// PostScript through Ghostscript.
#include "app/shell/document_reading.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "export/layered/psd.h"
#include "export/layered/tiff_layers.h"
#include "models/pdf/pdf_model.h"
#include "pdf/pdf_test_util.h"
#include "platform/platform_test_util.h"

namespace {

namespace fs = std::filesystem;

// Each row gives the bytes and the five answers expected together, since one input can set
// several: the Photoshop and TIFF headers have a NUL near the start, so they are layered and
// binary at once. A NUL makes the head binary only within the first 4096 bytes and only when no
// svg root starts before it. The ELF row has its NUL at index 7 and its <svg> at 8, so it is
// binary; in the row after it the root comes first, so it is not.
TEST(ByteProbes, PdfPostScriptAndLayeredHeaders) {
  // Builds a filler of x with the five-byte marker at the offset. At 4091 the marker fills bytes
  // 4091 to 4095, the last that fit in the first 4096; at 4092 its dash falls at 4096 and the
  // marker is no longer found.
  const auto at = [](std::size_t offset, std::size_t size) {
    std::string b(size, 'x');
    b.replace(offset, 5, "%PDF-");
    return b;
  };
  struct Case {
    const char* name;
    // Rows holding a NUL pass their length to std::string, because a plain literal would be cut at
    // the first NUL.
    std::string bytes;
    // The prefix needs only the four bytes %PDF, the marker needs the dash too: the row of four
    // bytes has the first and not the second.
    bool prefix, ps, marker;
    // An empty string means no layered format.
    const char* layered;
    bool binary = false;
  } const cases[] = {
      {"marker ending at 4096", at(4091, 5000), false, false, true, ""},
      {"marker one byte later", at(4092, 5000), false, false, false, ""},
      {"marker at the start", at(0, 100), true, false, true, ""},
      {"four bytes", "%PDF", true, false, false, ""},
      {"PostScript", "%!PS-Adobe-3.0 EPSF-3.0\n", false, true, false, ""},
      {"Photoshop", std::string("8BPS\0\1", 6), false, false, false, "psd", true},
      {"TIFF little-endian", std::string("II*\0abcd", 8), false, false, false, "tif", true},
      {"TIFF big-endian", std::string("MM\0*abcd", 8), false, false, false, "tif", true},
      {"TIFF-like text", "II*x", false, false, false, ""},
      {"empty", "", false, false, false, ""},
      {"NUL in the head", std::string("\x7f" "ELF\2\1\1\0<svg>", 12), false, false, false, "", true},
      {"NUL after an svg root's start", std::string("<svg>\0</svg>", 12), false, false, false, ""},
      {"NUL past the head", std::string(4096, ' ') + std::string(1, '\0'), false, false, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const VXMByteProbes p = vxmProbeBytes(c.bytes);
    EXPECT_EQ(p.pdfPrefix, c.prefix);
    EXPECT_EQ(p.postScriptPrefix, c.ps);
    EXPECT_EQ(p.pdfMarker, c.marker);
    EXPECT_EQ(p.layeredKind, c.layered);
    EXPECT_EQ(p.binaryHead, c.binary);
  }
}

// Services that record what the read asked.
struct Fakes {
  // The calls in the order they were made; comparing the whole list also proves that no other
  // service was asked.
  std::vector<std::string> calls;
  std::optional<long> prepareError;  // none: prepared
  std::optional<std::string> converted;
  std::optional<VXMLayeredDrawing> layers;
  std::vector<std::string> lines;

  // The functions capture this, so the Fakes object must outlive the services it hands out and
  // must not be moved while they are in use.
  VXMReadServices services() {
    VXMReadServices s = vxmDefaultReadServices();  // the real drawing refusal
    s.preparePDF = [this](std::string bytes) {
      calls.push_back("prepare");
      VXMPdfPrepareResult r;
      if (prepareError) {
        VXMPdfModelError e;
        e.code = *prepareError;
        e.description = "refused";
        // The read's log puts this text in brackets after the description, which the row with the
        // refused PDF checks.
        e.debugDescription = "pdfm open (validate): why";
        r.error = e;
        // Only the password error hands the bytes back. The read then counts the file as an opened
        // PDF that still has to be unlocked; with any other error it fails.
        if (*prepareError == kVXMPdfErrorNeedsPassword) r.lockedBytes = std::move(bytes);
      } else {
        // An empty document is enough, since the routes are checked only for whether one is
        // present.
        r.prepared = std::make_shared<VXMPdfPreparedDocument>();
      }
      return r;
    };
    // The input is ignored; an unset result stands for a conversion that failed.
    s.convertPostScript = [this](std::string_view) {
      calls.push_back("convert");
      return converted;
    };
    s.readLayers = [this](std::string_view, const std::string& kind) {
      // The kind is part of the recorded call, so a row also checks that the probe's answer
      // reached the reader.
      calls.push_back("layers " + kind);
      return layers;
    };
    s.log = [this](const std::string& line, bool) { lines.push_back(line); };
    return s;
  }
};

const char* kSvg = "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\"><rect width=\"1\"/></svg>\n";

TEST(ReadDocument, RoutesByTypeExtensionAndProbe) {
  struct Case {
    const char* name;
    std::string bytes, type, url;
    std::optional<long> prepareError;
    std::optional<std::string> converted;
    bool layered;
    // expected
    std::vector<std::string> calls;
    // In order: the read gives content, the content is a PDF, it carries a prepared document, it
    // carries raw bytes. Converted PostScript has bytes but no prepared document, and its calls
    // show that the read does not prepare it.
    bool ok, pdf, prepared, pdfData;
    // Compared with the start of the last line logged; an empty text leaves the log unchecked.
    std::string logStart;
  } const cases[] = {
      {"PDF by type", "%PDF-1.4 ...", "com.adobe.pdf", "/a/x.bin", {}, {}, false, {"prepare"}, true, true, true, false,
       "read(): native PDF, 12 bytes — model boots"},
      {"PDF type, not PDF bytes: no fallback to text", kSvg, "com.adobe.pdf", "", kVXMPdfErrorUnreadable, {}, false,
       {"prepare"}, false, false, false, false, "read(): PDF validation refused the bytes — refused [pdfm open"},
      {"extension PDF in capitals", "garbage", "public.data", "/a/X.PDF", {}, {}, false, {"prepare"}, true, true, true,
       false, "read(): native PDF"},
      {".ai carrying PDF", "%PDF-1.6 ai", "com.adobe.illustrator.ai-image", "/a/x.ai", {}, {}, false, {"prepare"},
       true, true, true, false, "read(): PDF-based .ai/.pdf, 11 bytes — native PDF document"},
      {"password-protected PDF keeps its bytes", "%PDF-1.7 locked", "", "/a/x.pdf", kVXMPdfErrorNeedsPassword, {},
       false, {"prepare"}, true, true, false, true, "read(): native PDF"},
      {"PostScript converted", "%!PS\n", "", "/a/x.eps", {}, std::string("%PDF-1.4 converted"), false, {"convert"},
       true, true, false, true, "read(): PostScript → PDF, 18 bytes — native PDF document"},
      {"PostScript not converted", "%!PS\n", "", "/a/x.ps", {}, {}, false, {"convert"}, false, false, false, false, ""},
      {"layers read", std::string("8BPS\0\1rest", 10), "", "/a/x.psd", {}, {}, true, {"layers psd"}, true, false,
       false, false, "read(): layered psd — 2 layer(s), 30x20"},
      {"TIFF without layers is text, refused", std::string("II*\0\x08\0\0\0", 8), "", "/a/x.tif", {}, {}, false,
       {"layers tif"}, false, false, false, false, "read(): not a drawing"},
      {"a drawing", kSvg, "public.svg-image", "/a/x.svg", {}, {}, false, {}, true, false, false, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fakes f;
    f.prepareError = c.prepareError;
    f.converted = c.converted;
    if (c.layered) f.layers = VXMLayeredDrawing{30, 20, 2, "<svg xmlns=\"http://www.w3.org/2000/svg\"/>"};
    // An empty url in the table stands for no url at all, which is not the same as an empty path.
    const VXMReadResult r = vxmReadDocumentData(c.bytes, c.type, c.url.empty() ? std::nullopt : std::optional<fs::path>(c.url),
                                                f.services());
    EXPECT_EQ(f.calls, c.calls);
    // This has to stop the test on a mismatch, because std::get below throws when the result holds
    // the other type.
    ASSERT_EQ(std::holds_alternative<VXMDocumentContent>(r), c.ok);
    if (c.ok) {
      const auto& content = std::get<VXMDocumentContent>(r);
      EXPECT_EQ(content.isPdfDocument, c.pdf);
      EXPECT_EQ(content.preparedPdf != nullptr, c.prepared);
      EXPECT_EQ(content.pdfData.has_value(), c.pdfData);
      if (c.pdf) {
        EXPECT_TRUE(content.svgString.empty());
      }
    }
    if (!c.logStart.empty()) {
      ASSERT_FALSE(f.lines.empty());
      EXPECT_EQ(f.lines.back().rfind(c.logStart, 0), 0u) << f.lines.back();
    }
  }
}

// The application's own preparation: a file that needs a password keeps its
// bytes, exactly, for the prompt's open; any other file keeps none.
TEST(ReadDocument, ALockedPdfKeepsItsBytesForItsPassword) {
  pdftest::Options o;
  o.encrypted = true;
  // The user password must not be empty: a PDF encrypted with an empty one opens without asking,
  // and the locked row would then come back prepared.
  o.encryption.user = "secret";
  o.encryption.owner = "owner";
  const std::string locked = pdftest::make_pdf(o);
  const std::string plain = pdftest::make_pdf(pdftest::Options{});
  struct Case {
    const char* name;
    const std::string& bytes;
    bool prepared;
  } const cases[] = {{"locked", locked, false}, {"plain", plain, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const VXMReadResult r = vxmReadDocumentData(c.bytes, "com.adobe.pdf", std::nullopt, vxmDefaultReadServices());
    ASSERT_TRUE(std::holds_alternative<VXMDocumentContent>(r));
    const auto& content = std::get<VXMDocumentContent>(r);
    EXPECT_TRUE(content.isPdfDocument);
    EXPECT_EQ(content.preparedPdf != nullptr, c.prepared);
    // A PDF read this way carries either a prepared document or its bytes, never both and never
    // neither.
    ASSERT_EQ(content.pdfData.has_value(), !c.prepared);
    if (content.pdfData) {
      EXPECT_EQ(*content.pdfData, c.bytes);
    }
  }
}

// The fake has no converted result set, so the conversion fails; the four bytes %!PS are enough to
// choose that route without a type or a url.
TEST(ReadDocument, PostScriptFailureNamesTheConversion) {
  Fakes f;
  const VXMReadResult r = vxmReadDocumentData("%!PS", "", std::nullopt, f.services());
  ASSERT_TRUE(std::holds_alternative<VXMReadError>(r));
  EXPECT_EQ(std::get<VXMReadError>(r).description, "Could not convert this PostScript/EPS file to PDF for editing.");
  EXPECT_EQ(std::get<VXMReadError>(r).domain, "TLGenericError");
}

TEST(ReadDocument, NoFileBecomesAnEmptyDrawing) {
  // The byte order mark FF FE and seven characters of two bytes each, 16 bytes in all. Its NULs
  // belong to the encoding, so it is refused for having no svg root.
  const std::string utf16 = std::string("\xff\xfe<\0h\0t\0m\0l\0/\0>\0", 16);
  struct Case {
    const char* name;
    std::string bytes;
    const char* reason;
  } const cases[] = {
      {"empty", "", "empty file"},
      {"text in UTF-16 without svg", utf16, "not an SVG drawing: no svg root element"},
      {"binary", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "not an SVG drawing: no svg root element"},
      {"text without svg", "<html><body/></html>", "not an SVG drawing: no svg root element"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fakes f;
    VXMReadServices s = f.services();
    bool scanned = false;
    // The wrapper notes whether the text was scanned, then asks the real check. The capture copies
    // the old function before the assignment replaces it, so the wrapper does not call itself.
    s.drawingRefusal = [&scanned, real = s.drawingRefusal](const std::string& text) {
      scanned = true;
      return real(text);
    };
    const VXMReadResult r = vxmReadDocumentData(c.bytes, "public.svg-image", fs::path("/a/x.svg"), s);
    ASSERT_TRUE(std::holds_alternative<VXMReadError>(r));
    EXPECT_EQ(std::get<VXMReadError>(r).debugDescription, c.reason);
    // Binary data (a program, an image) is refused from its
    // head: a file of gigabytes is not scanned whole for an svg root.
    if (!std::string_view(c.name).starts_with("text") && c.bytes.size() > 0) { EXPECT_FALSE(scanned); }
  }
  // A drawing in UTF-16 (with or without its byte order mark) opens, read
  // into UTF-8; a file that merely begins with the mark is refused unread.
  for (const std::string& bytes : {std::string("\xff\xfe<\0s\0v\0g\0/\0>\0", 14),
                                   std::string("\0<\0s\0v\0g\0/\0>", 12)}) {
    Fakes f;
    const VXMReadResult r = vxmReadDocumentData(bytes, "public.svg-image", std::nullopt, f.services());
    ASSERT_TRUE(std::holds_alternative<VXMDocumentContent>(r));
    // The first input is little-endian with its mark, 2 + 6 × 2 = 14 bytes, the second big-endian
    // without one, 12 bytes. Both give the same six characters, and the mark is not kept.
    EXPECT_EQ(std::get<VXMDocumentContent>(r).svgString, "<svg/>");
  }
  {
    Fakes f;
    // After the mark and U+0001 come the bytes of <svg/> in single-byte text. Taken in pairs as
    // UTF-16 they are other characters (3C 73 is U+733C), so no root is found although the raw
    // bytes spell one.
    const VXMReadResult r =
        vxmReadDocumentData(std::string("\xff\xfe\x01\0<svg/>", 10), "public.svg-image", std::nullopt, f.services());
    ASSERT_TRUE(std::holds_alternative<VXMReadError>(r));
  }
  // A drawing keeps its bytes exactly, invalid UTF-8 in a comment included.
  Fakes f;
  // Here FF FE stands inside the comment, not at the start, so it is no byte order mark and the
  // text must not be converted.
  const std::string odd = std::string("<svg xmlns=\"http://www.w3.org/2000/svg\"><!-- \xff\xfe --></svg>");
  const VXMReadResult r = vxmReadDocumentData(odd, "public.svg-image", std::nullopt, f.services());
  ASSERT_TRUE(std::holds_alternative<VXMDocumentContent>(r));
  EXPECT_EQ(std::get<VXMDocumentContent>(r).svgString, odd);
}

// Layered images open through the export engine's reader: a PSD's layers
// become the drawing's layers; a TIFF of one plain page has no layers to
// split and is no drawing either.
TEST(ReadDocument, LayeredImagesOpenAsDrawingsOfTheirLayers) {
  const int w = 4, h = 3;
  std::vector<uint8_t> red(size_t(w * h * 4)), blue(size_t(w * h * 4));
  for (size_t i = 0; i < red.size(); i += 4) {
    red[i] = 255, red[i + 3] = 255;
    // The red layer is opaque everywhere. The blue one is opaque for the first 24 of its 48 bytes,
    // which is 6 pixels: the first row and half of the second. The rest is transparent.
    blue[i + 2] = 255, blue[i + 3] = i < red.size() / 2 ? 255 : 0;
  }
  // The flattened picture has three bytes per pixel and no alpha, 36 bytes here against 48 for a
  // layer.
  const std::vector<uint8_t> composite(size_t(w * h * 3), 128);
  std::optional<std::vector<uint8_t>> psd =
      psdFileData(w, h, {{"Paper", true, 1, red}, {"Ink", true, 1, blue}}, composite);
  ASSERT_TRUE(psd);
  const VXMReadServices s = vxmDefaultReadServices();
  const VXMReadResult r =
      vxmReadDocumentData(std::string(psd->begin(), psd->end()), "com.adobe.photoshop-image", std::nullopt, s);
  ASSERT_TRUE(std::holds_alternative<VXMDocumentContent>(r));
  const std::string& svg = std::get<VXMDocumentContent>(r).svgString;
  EXPECT_NE(svg.find("Paper"), std::string::npos) << svg.substr(0, 400);
  EXPECT_NE(svg.find("Ink"), std::string::npos);
  // The layers' pixels travel inside the drawing as PNG data, so it needs no other file.
  EXPECT_NE(svg.find("data:image/png;base64,"), std::string::npos);

  std::vector<uint8_t> tiff;
  {
    std::vector<VXMLayerPicture> pages(1);
    pages[0].width = w, pages[0].height = h, pages[0].rgba = red;
    std::optional<std::vector<uint8_t>> one = multiImageTIFFData(pages, 72);
    ASSERT_TRUE(one);
    tiff = *one;
  }
  const VXMReadResult plain = vxmReadDocumentData(std::string(tiff.begin(), tiff.end()), "public.tiff", std::nullopt, s);
  ASSERT_TRUE(std::holds_alternative<VXMReadError>(plain));
  EXPECT_EQ(std::get<VXMReadError>(plain).debugDescription, "not an SVG drawing: no svg root element");
}

TEST(ReadDocument, OnlyRegularFilesAreRead) {
  test::TempFolder dir;
  const fs::path fifo = dir.path() / "pipe.svg";
  // Opening a pipe for reading normally blocks until something opens it for writing, and nothing
  // here does. The read therefore has to find out the file's kind before it waits on it.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto start = std::chrono::steady_clock::now();
  const auto r = vxmReadDocumentFile(fifo);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30)) << "a read of the pipe waits for a writer";
  ASSERT_TRUE(std::holds_alternative<VXMReadError>(r));
  EXPECT_EQ(std::get<VXMReadError>(r).description, "The file “pipe.svg” could not be read: it is not a regular file.");
  test::spit(dir.path() / "a.svg", kSvg);
  const auto ok = vxmReadDocumentFile(dir.path() / "a.svg");
  // Reading a file gives its raw bytes as a string; the choice of a route belongs to
  // vxmReadDocumentData.
  ASSERT_TRUE(std::holds_alternative<std::string>(ok));
  EXPECT_EQ(std::get<std::string>(ok), kSvg);
}

// The shell's exit status is 0 only when it finds gs on the path. The tests that run the real
// converter skip themselves otherwise.
bool have_ghostscript() { return std::system("command -v gs >/dev/null 2>&1") == 0; }

TEST(PostScript, EpsBecomesAPdfThatOpens) {
  if (!have_ghostscript()) GTEST_SKIP() << "no Ghostscript";
  const std::string eps =
      "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 200 100\n1 0 0 setrgbcolor 10 10 180 80 rectfill showpage\n";
  const std::optional<std::string> pdf = vxmConvertPostScriptToPDF(eps);
  ASSERT_TRUE(pdf);
  EXPECT_EQ(pdf->compare(0, 5, "%PDF-"), 0);
  // The converter's output has to pass the same preparation as a PDF opened directly; the %PDF-
  // header alone would not show that it can be opened.
  const VXMPdfPrepareResult r = vxmDefaultReadServices().preparePDF(*pdf);
  EXPECT_TRUE(r.prepared);
}

TEST(PostScript, HostileInputMeetsItsLimits) {
  if (!have_ghostscript()) GTEST_SKIP() << "no Ghostscript";
  test::TempFolder dir;
  const fs::path victim = dir.path() / "written-by-postscript";
  VXMPostScriptLimits limits;
  // Short, so that the endless programs end soon. The 10 s allowed below leave room for starting
  // and stopping Ghostscript on a slow machine.
  limits.time = std::chrono::milliseconds(1500);
  struct Case {
    const char* name;
    std::string ps;
  } const cases[] = {
      {"endless loop", "%!PS\n{ } loop\n"},
      {"output flood", "%!PS\n{ (flood flood flood flood) print } loop\n"},
      {"writes a file (-dSAFER)", "%!PS\n(" + victim.string() + ") (w) file (x) writestring showpage\n"},
      {"not PostScript at all", "%!PS\nthis is not a program\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(vxmConvertPostScriptToPDF(c.ps, limits));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  }
  // A conversion without a result does not prove that the program had no effect, so the file
  // itself is looked for once all the programs have run.
  EXPECT_FALSE(fs::exists(victim));
  // The read reports the PostScript message for them.
  VXMReadServices s = vxmDefaultReadServices();
  // The same short limits are used through the read, so the loop ends after about 1.5 s and not at
  // the default limit.
  s.convertPostScript = [&](std::string_view b) { return vxmConvertPostScriptToPDF(b, limits); };
  const VXMReadResult r = vxmReadDocumentData("%!PS\n{ } loop\n", "", std::nullopt, s);
  ASSERT_TRUE(std::holds_alternative<VXMReadError>(r));
  EXPECT_EQ(std::get<VXMReadError>(r).description, std::string(kVXMPostScriptFailure));
}

}  // namespace
