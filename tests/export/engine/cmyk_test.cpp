// CMYK rewrite of exported PDF files: the swatch library, the operator
// rewrites of content streams, the rebuilt cross-reference table, files left
// alone, and the real writer's output read by mutool in CMYK.
#include <gtest/gtest.h>
#include <fstream>

#include "export/engine/cmyk.h"
#include "export/engine/svg_export.h"
#include "export/export_test_util.h"
#include "scene/core/base64.h"

using svg_export::SwatchCmykMap;

namespace {

// A swatch of (51, 102, 153) = c 80 m 40 y 0 k 40, and one of (128, 128, 128).
const SwatchCmykMap kMap = {{0x336699, {0.8, 0.4, 0, 0.4}}, {0x808080, {0, 0, 0, 0.5}}};

std::string convert(const std::string& in, int* count = nullptr) {
  std::string out = "(unchanged)";
  int n = 0;
  if (!svg_export::convert_content_stream(in, kMap, out, n)) return "(unchanged)";
  if (count) *count = n;
  return out;
}

std::string library_json() {
  return "[{\"name\":\"Blue\",\"hex\":\"#336699\",\"id\":\"sw1\",\"c\":80,\"m\":40,\"y\":0,\"k\":40},"
         "{\"name\":\"Orange\",\"hex\":\"#FF8000\",\"id\":\"sw2\",\"c\":0,\"m\":50,\"y\":100,\"k\":0},"
         "{\"name\":\"Unused\",\"hex\":\"#00ff00\",\"id\":\"sw3\",\"c\":100,\"m\":0,\"y\":100,\"k\":0}]";
}

std::string escape_quotes(const std::string& s) {
  std::string out;
  for (char c : s) out += c == '"' ? std::string("&quot;") : std::string(1, c);
  return out;
}

// Three swatches: one used by id (on a path whose colour is its own), one by
// colour, one unused.
std::string swatch_drawing(const std::string& library) {
  return "<svg xmlns='http://www.w3.org/2000/svg' xmlns:se='urn:x' width='90' height='30' se:swatches=\"" + library +
         "\"><rect x='0' y='0' width='30' height='30' fill='#336699' se:fill-swatch=\"sw1\"/>"
         "<rect x='30' y='0' width='30' height='30' fill='#ff8000'/>"
         "<rect x='60' y='0' width='30' height='30' fill='#00fe00' stroke='#336699' stroke-width='2'/></svg>";
}

// A file of the writer's simple layout built by hand: object offsets found as written.
std::string simple_pdf(const std::vector<std::string>& bodies) {
  std::string out = "%PDF-1.5\n%\xb5\xed\xae\xfb\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < bodies.size(); ++i) {
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
  }
  const size_t xref = out.size();
  out += "xref\n0 " + std::to_string(bodies.size() + 1) + "\n0000000000 65535 f \n";
  char e[32];
  for (size_t o : offsets) {
    std::snprintf(e, sizeof e, "%010zu 00000 n \n", o);
    out += e;
  }
  out += "trailer\n<< /Size " + std::to_string(bodies.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return out;
}

std::string stream_object(const std::string& data, const std::string& extra = "") {
  return "<< /Length " + std::to_string(data.size()) + extra + " >>\nstream\n" + data + "\nendstream";
}

std::string page_pdf(const std::vector<std::string>& contents) {
  std::vector<std::string> bodies = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
  std::string kids;
  for (size_t i = 0; i < contents.size(); ++i) {
    const size_t page = 3 + 2 * i;
    kids += std::to_string(page) + " 0 R ";
    bodies.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents " + std::to_string(page + 1) +
                     " 0 R >>");
    bodies.push_back(contents[i]);
  }
  bodies[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(contents.size()) + " >>";
  return simple_pdf(bodies);
}

std::vector<uint8_t> bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// The decoded content of every stream of a file that names a content filter or none.
std::string all_streams_decoded(const std::string& pdf) {
  std::string out;
  for (size_t p = pdf.find("stream\n"); p != std::string::npos; p = pdf.find("stream\n", p + 1)) {
    if (p >= 3 && pdf.compare(p - 3, 3, "end") == 0) continue;
    const size_t e = pdf.find("endstream", p);
    std::string data = pdf.substr(p + 7, e - p - 7), inflated;
    out += svg_export::inflate_stream(data, inflated) ? inflated : data;
    out += "\n";
  }
  return out;
}

}  // namespace

TEST(CmykContent, OperatorRewrites) {
  struct Row {
    const char* in;
    const char* out;
    int count;
  };
  const Row rows[] = {
      {"0.2 0.4 0.6 rg 0 0 5 5 re f", "0.8 0.4 0 0.4 k 0 0 5 5 re f", 1},
      {"0.2 0.4 0.6 RG S", "0.8 0.4 0 0.4 K S", 1},
      {"0.5 g", "0 0 0 0.5 k", 1},
      {"0.498 G 0.4999 g", "(unchanged)", 0},
      {"/CS0 cs 0.2 0.4 0.6 scn f 0.1 0.1 0.1 scn f 0.3 0.3 0.3 scn",
       "/CS0 cs /DeviceCMYK cs 0.8 0.4 0 0.4 scn f /CS0 cs 0.1 0.1 0.1 scn f 0.3 0.3 0.3 scn", 1},
      {"/CS1 CS 0.5 SC", "/CS1 CS /DeviceCMYK CS 0 0 0 0.5 SCN", 1},
      {"0.8 0.4 0 0.4 k 1 0 0 0 K /Pattern cs /P0 scn", "(unchanged)", 0},
      {"0.2 0.4 0.6 rg BI /W 1 /H 1 ID x EI", "(unchanged)", 0},
      {"(a) Tj 0.2 0.4 0.6 rg % 0.5 g\n<00ff> [1 (x)] TJ", "(a) Tj 0.8 0.4 0 0.4 k % 0.5 g\n<00ff> [1 (x)] TJ", 1},
      {"q 0.2 0.4 0.6 rg Q 0.2 0.4 0.6 rg", "q 0.8 0.4 0 0.4 k Q 0.8 0.4 0 0.4 k", 2},
      {"1 0.2 0.4 0.6 rg", "(unchanged)", 0},
      {"0.2 0.4 0.6 0.1 sc", "(unchanged)", 0},
      {"1.2 1 1 rg", "(unchanged)", 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.in);
    int count = 0;
    EXPECT_EQ(convert(r.in, &count), r.out);
    EXPECT_EQ(count, r.count);
  }
}

TEST(CmykContent, RestoredColourSpaceFollowsSaveAndRestore) {
  // After q…Q the fill slot is back to its state before q: not switched.
  EXPECT_EQ(convert("/CS0 cs q 0.2 0.4 0.6 scn Q 0.1 0.1 0.1 scn"),
            "/CS0 cs q /DeviceCMYK cs 0.8 0.4 0 0.4 scn Q 0.1 0.1 0.1 scn");
}

TEST(CmykContent, NumbersAndOperands) {
  EXPECT_EQ(svg_export::format_cmyk(0.5, 0.123456, 0.00001, 1), "0.5 0.1235 0 1");
  EXPECT_EQ(svg_export::format_cmyk(0, 0.25, 0.10000, 0.99999), "0 0.25 0.1 1");
  const std::vector<std::string_view> tokens = {"1", "2", "3", "4", "5", "6", "sc"};
  EXPECT_EQ(svg_export::collect_operands(tokens, 6, 4), (std::vector<double>{2, 3, 4, 5, 6}));
  const std::vector<std::string_view> named = {"/P0", "0.5", "-.5", "scn"};
  EXPECT_EQ(svg_export::collect_operands(named, 3, 4), (std::vector<double>{0.5, -0.5}));
  const std::vector<std::string_view> odd = {"1e3", "2", "g"};
  EXPECT_EQ(svg_export::collect_operands(odd, 2, 1), (std::vector<double>{2}));
}

TEST(CmykSwatches, LibraryReading) {
  const std::string json = library_json();
  struct Row {
    std::string svg;
    std::vector<uint32_t> keys;
  };
  const std::string base64 = svgscene::base64_encode(json);
  const std::string noId = "[{\"name\":\"A\",\"hex\":\"#336699\",\"c\":1,\"m\":1,\"y\":1,\"k\":1}]";
  const std::vector<Row> rows = {
      // Stored as plain JSON the library's own text names every colour.
      {swatch_drawing(escape_quotes(json)), {0x00FF00, 0x336699, 0xFF8000}},
      {swatch_drawing(base64), {0x336699, 0xFF8000}},
      {"<svg se:swatches=\"" + escape_quotes(noId) + "\" fill='#336699'/>", {}},
      {"<svg se:swatches=\"[]\"/>", {}},
      {"<svg se:swatches=\"not base64!\"/>", {}},
      {"<svg fill='#336699'/>", {}},
      {"<svg se:swatches=\"" + escape_quotes(json) + "\"/>", {0x00FF00, 0x336699, 0xFF8000}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.svg);
    std::vector<uint32_t> keys;
    for (const auto& [k, v] : svg_export::read_swatch_cmyk_map(r.svg)) keys.push_back(k);
    EXPECT_EQ(keys, r.keys);
  }
  const SwatchCmykMap map = svg_export::read_swatch_cmyk_map(swatch_drawing(base64));
  EXPECT_EQ(map.at(0xFF8000), (std::array<double, 4>{0, 0.5, 1, 0}));
}

TEST(CmykFile, RewritesStreamsAndRebuildsTheTable) {
  std::string plain = "0.2 0.4 0.6 rg 0 0 5 5 re f";
  std::string compressed;
  ASSERT_TRUE(svg_export::deflate_stream("0.2 0.4 0.6 RG 0 0 5 5 re S", compressed));
  const std::string in = page_pdf({stream_object(plain), stream_object(compressed, " /Filter /FlateDecode"),
                                   stream_object("0.2 0.4 0.6 rg BI /W 1 /H 1 /BPC 8 /CS /G ID \x80 EI")});
  const svg_export::CmykResult r =
      svg_export::convert_pdf_to_cmyk(bytes(in), swatch_drawing(escape_quotes(library_json())));
  ASSERT_EQ(r.replaced, 2);
  const std::string out = exporttest::as_string(r.bytes);
  EXPECT_NE(out.find("0.8 0.4 0 0.4 k 0 0 5 5 re f"), std::string::npos);
  EXPECT_NE(out.find("0.2 0.4 0.6 rg BI /W 1"), std::string::npos) << "a stream with an inline image stays";
  EXPECT_NE(all_streams_decoded(out).find("0.8 0.4 0 0.4 K 0 0 5 5 re S"), std::string::npos);
  // The compressed stream stays compressed, its length its new size.
  const size_t obj = out.find("6 0 obj\n");
  ASSERT_NE(obj, std::string::npos);
  const size_t data = out.find("stream\n", obj) + 7;
  EXPECT_EQ(out.substr(data, 2), "\x78\x5E");
  const size_t length = std::stoul(out.substr(out.find("/Length ", obj) + 8));
  EXPECT_EQ(out.compare(data + length, 11, "\nendstream\n"), 0);
  // The cross-reference table: one entry more than objects, 20 bytes each,
  // each pointing at its object's number; startxref at "xref".
  const size_t xref = out.rfind("xref\n0 ");
  const size_t startxref = std::stoul(out.substr(out.rfind("startxref\n") + 10));
  EXPECT_EQ(startxref, xref);
  EXPECT_EQ(out.substr(xref, 9), "xref\n0 9\n");
  size_t entry = xref + 9 + 20;
  for (int n = 1; n <= 8; ++n, entry += 20) {
    const std::string e = out.substr(entry, 20);
    ASSERT_EQ(e.substr(10), " 00000 n \n");
    const std::string head = std::to_string(n) + " 0 obj";
    EXPECT_EQ(out.compare(std::stoul(e.substr(0, 10)), head.size(), head), 0) << n;
  }
  EXPECT_EQ(out.compare(entry, 8, "trailer\n"), 0);
  EXPECT_EQ(pdftest::qpdf_check(out), 0);
}

TEST(CmykFile, LeftAloneByteForByte) {
  const std::string svg = swatch_drawing(escape_quotes(library_json()));
  const std::string page = stream_object("0.2 0.4 0.6 rg");
  struct Row {
    const char* why;
    std::string pdf, svg;
  };
  const std::vector<Row> rows = {
      {"no swatch library", page_pdf({page}), "<svg fill='#336699'/>"},
      {"a swatch without id", page_pdf({page}),
       "<svg se:swatches=\"" + escape_quotes("[{\"name\":\"A\",\"hex\":\"#336699\",\"c\":1,\"m\":1,\"y\":1,\"k\":1}]") +
           "\"/>"},
      {"encrypted", page_pdf({page, "<< /Encrypt 1 0 R >>"}), svg},
      {"object streams", page_pdf({page, "<< /Type /ObjStm >>"}), svg},
      {"not a PDF", "%PS-Adobe " + page_pdf({page}), svg},
      {"a gap in the numbers", simple_pdf({"<< /Contents 3 0 R >>", page}), svg},
      {"no swatch colour", page_pdf({stream_object("0.1 0.1 0.1 rg")}), svg},
      {"a length past the end", page_pdf({"<< /Length 99999 >>\nstream\n0.2 0.4 0.6 rg\nendstream"}), svg},
      {"an unsupported filter", page_pdf({stream_object("0.2 0.4 0.6 rg", " /Filter /ASCIIHexDecode")}), svg},
      {"an object header run together", page_pdf({page}), svg},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    std::string pdf = r.pdf;
    if (std::string(r.why) == "a gap in the numbers") {
      const size_t p = pdf.find("2 0 obj");
      pdf.replace(p, 1, "3");
    }
    if (std::string(r.why) == "an object header run together") pdf.replace(pdf.find("2 0 obj"), 7, "2 0obj");
    const svg_export::CmykResult result = svg_export::convert_pdf_to_cmyk(bytes(pdf), r.svg);
    EXPECT_EQ(result.replaced, 0);
    EXPECT_EQ(exporttest::as_string(result.bytes), pdf);
  }
}

TEST(CmykFile, IndirectLengths) {
  std::string in = simple_pdf({"<< /Type /Page /Contents 2 0 R >>", "<< /Length 3 0 R >>\nstream\n0.5 g\nendstream",
                               "5"});
  EXPECT_EQ(svg_export::resolve_indirect_length(in, 3), 5);
  EXPECT_EQ(svg_export::resolve_indirect_length(in, 13), -1);
  const svg_export::CmykResult r =
      svg_export::convert_pdf_to_cmyk(bytes(in), "<svg se:swatches=\"" +
                                                     escape_quotes("[{\"name\":\"G\",\"hex\":\"#808080\",\"id\":\"g\","
                                                                   "\"c\":0,\"m\":0,\"y\":0,\"k\":50}]") +
                                                     "\" fill='#808080'/>");
  ASSERT_EQ(r.replaced, 1);
  const std::string out = exporttest::as_string(r.bytes);
  EXPECT_NE(out.find("<< /Length 11 >>\nstream\n0 0 0 0.5 k\nendstream"), std::string::npos) << out;
  EXPECT_NE(out.find("3 0 obj\n5\nendobj"), std::string::npos) << "the unused length object stays";
}

TEST(CmykExport, TheWritersOutputInCmyk) {
  const std::string svg = swatch_drawing(escape_quotes(library_json()));
  std::vector<uint8_t> plain, cmyk;
  ASSERT_TRUE(svg_export::render_pdf(svg, ".", false, true, plain));
  ASSERT_TRUE(svg_export::render_pdf(svg, ".", true, true, cmyk));
  ASSERT_NE(cmyk, plain) << "the writer's layout is converted";
  const std::string content = all_streams_decoded(exporttest::as_string(cmyk));
  EXPECT_NE(content.find("0.8 0.4 0 0.4 k"), std::string::npos) << content;
  EXPECT_NE(content.find("0 0.5 1 0 k"), std::string::npos) << content;
  EXPECT_NE(content.find("0.8 0.4 0 0.4 K"), std::string::npos) << content;
  EXPECT_EQ(content.find(" 0 1 0 k"), std::string::npos) << "the unused swatch's colour is not in the drawing";
  EXPECT_EQ(pdftest::qpdf_check(exporttest::as_string(cmyk)), 0);

  // Without the flag, or without a library, the bytes are the plain export's.
  std::vector<uint8_t> noLibrary, noLibraryCmyk;
  const std::string bare = swatch_drawing("");
  ASSERT_TRUE(svg_export::render_pdf(bare, ".", false, true, noLibrary));
  ASSERT_TRUE(svg_export::render_pdf(bare, ".", true, true, noLibraryCmyk));
  EXPECT_EQ(noLibrary, noLibraryCmyk);

  // mutool in CMYK: each swatch area holds its swatch's values (× 255, ± 1).
  pdftest::TempFile in(exporttest::as_string(cmyk));
  pdftest::TempFile out("", ".pam");
  if (pdftest::run({"mutool", "draw", "-q", "-r", "72", "-c", "cmyk", "-o", out.path(), in.path(), "1"}) != 0)
    GTEST_SKIP() << "mutool is not installed";
  const std::string pam = pdftest::read_file(out.path());
  const size_t header = pam.find("ENDHDR\n");
  ASSERT_NE(header, std::string::npos);
  const unsigned char* px = reinterpret_cast<const unsigned char*>(pam.data() + header + 7);
  auto cmyk_at = [&](int x, int y) {
    const unsigned char* p = px + (size_t(y) * 90 + x) * 4;
    return std::array<int, 4>{p[0], p[1], p[2], p[3]};
  };
  auto near = [](std::array<int, 4> a, std::array<int, 4> b) {
    for (int i = 0; i < 4; ++i)
      if (std::abs(a[i] - b[i]) > 1) return false;
    return true;
  };
  EXPECT_TRUE(near(cmyk_at(15, 15), {204, 102, 0, 102}));
  EXPECT_TRUE(near(cmyk_at(45, 15), {0, 128, 255, 0}));
}
TEST(CmykExport, DISABLED_Dump) {
  std::vector<uint8_t> plain;
  svg_export::render_pdf(swatch_drawing(escape_quotes(library_json())), ".", false, true, plain);
  std::ofstream("/tmp/x54/out.pdf", std::ios::binary).write((const char*)plain.data(), plain.size());
  const std::string in = page_pdf({stream_object("0.2 0.4 0.6 rg 0 0 5 5 re f")});
  std::ofstream("/tmp/x54/hand.pdf", std::ios::binary) << in;
  svg_export::CmykResult r = svg_export::convert_pdf_to_cmyk(bytes(in), swatch_drawing(library_json()));
  std::ofstream("/tmp/x54/hand-out.pdf", std::ios::binary).write((const char*)r.bytes.data(), r.bytes.size());
  r = svg_export::convert_pdf_to_cmyk(plain, swatch_drawing(escape_quotes(library_json())));
  std::ofstream("/tmp/x54/out-cmyk.pdf", std::ios::binary).write((const char*)r.bytes.data(), r.bytes.size());
  printf("replaced %d\n", r.replaced);
}
