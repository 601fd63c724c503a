// The rendering-test ticket's parts that need no network: the rows it
// reports, its file name and Italian report text, the screenshots PDF and
// its shrink steps, the reply's reference and errors, and the refusal to
// send without an endpoint.
#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include "platform/core/zip.h"
#include "services/compare/raster.h"
#include "services/compare/ticket.h"

namespace {

// FRAC32 is derived from the MAD so that the expected texts are easy to check: 30.5 gives 0.3050.
// A row with neither a MAD nor a failure stands for a page not yet measured.
VXMRenderTestRow ticketRow(int64_t page, std::optional<double> mad, std::optional<std::string> failure = {}) {
  VXMRenderTestRow r;
  r.pageIndex = page;
  r.mad = mad;
  if (mad) r.frac32 = *mad / 100;
  r.failure = std::move(failure);
  return r;
}

VXMTicketSettings ticketSettings() {
  VXMTicketSettings s;
  s.version = "0.1";
  s.buildVersion = "7";
  s.gitSHA = "abc123";
  s.os = "Debian GNU/Linux 12 (bookworm)";
  return s;
}

// A PNG of w x h pixels: white, or noise that no encoder can shrink much.
std::string ticketPng(int32_t w, int32_t h, bool noise) {
  Raster r = Raster::white(w, h);
  // The fixed seed makes the noise the same in each run, which the size comparisons further down
  // depend on. This xorshift generator needs a seed other than zero, since from zero it would
  // produce only zeros.
  uint32_t x = 2463534242u;
  // Each fourth byte is skipped, so alpha stays at 255 and the picture stays opaque.
  if (noise)
    for (size_t i = 0; i < r.pixels.size(); ++i)
      if (i % 4 != 3) x ^= x << 13, x ^= x >> 17, x ^= x << 5, r.pixels[i] = uint8_t(x);
  return encode_raster_png(r);
}

std::vector<std::pair<double, double>> ticketPageSizes(const std::string& pdf) {
  QPDF q;
  // The reader works on the caller's buffer, so pdf has to outlive q, as it does within this
  // function.
  q.processMemoryFile("shots", pdf.data(), pdf.size());
  std::vector<std::pair<double, double>> sizes;
  for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(q).getAllPages()) {
    const QPDFObjectHandle::Rectangle box = page.getMediaBox().getArrayAsRectangle();
    // The sizes are differences of the corners, so a box that does not start at zero is measured
    // correctly too.
    sizes.emplace_back(box.urx - box.llx, box.ury - box.lly);
  }
  return sizes;
}

}  // namespace

TEST(RenderTestTicket, FlaggedRowsAndReportText) {
  // Exactly 12 is flagged and 11.999 is not; rows without a MAD are left out, whether failed or
  // still waiting. The result starts with the worst page, and the two rows at 12.0 keep page
  // order, index 0 before 2.
  const std::vector<VXMRenderTestRow> rows = {ticketRow(0, 12.0), ticketRow(1, 30.5), ticketRow(2, 12.0),
                                              ticketRow(3, 11.999), ticketRow(4, std::nullopt, "No such page."),
                                              ticketRow(5, std::nullopt)};
  const std::vector<VXMRenderTestRow> flagged = VXMRenderTestTicket::flaggedRows(rows);
  ASSERT_EQ(flagged.size(), 3u);
  EXPECT_EQ(flagged[0].pageIndex, 1);
  EXPECT_EQ(flagged[1].pageIndex, 0);
  EXPECT_EQ(flagged[2].pageIndex, 2);

  // The numbers are 3 red pages, 5 measured and 6 in all. The first flag says that the sweep is
  // still running, which selects the last line of the text; the second would add the line about
  // the automatic scan.
  const std::string text = VXMRenderTestTicket::reportText("Report", flagged, 3, 5, 6, true, false, 2, ticketSettings());
  // Page indexes are printed from one, so index 1 is p2. The heading takes its worst page from the
  // first row, which is why the rows must come in already sorted.
  EXPECT_EQ(text,
            "[rendering-test] Report: 3 pagine con MAD alto (peggiore p2 MAD 30.500)\n\n"
            "pagina | MAD | FRAC32\n"
            "p2 | 30.500 | 0.3050\n"
            "p1 | 12.000 | 0.1200\n"
            "p3 | 12.000 | 0.1200\n"
            "\nsoglia: MAD \u2265 12 (banda rossa) \u2014 scala 2 device px per punto\n"
            "metrica: render OURS con DOPPIO INCHIOSTRO del testo (ogni glifo composito 2\u00D7, testo vivo e curve dei "
            "font sostituiti; immagini/shading/vettori disegnati una volta sola) \u2014 neutralizza il peso-glifi "
            "pi\u00F9 fino del nostro rasterizzatore rispetto a poppler, differenza accettata in CO-808\n"
            "build 0.1 (7) \u2014 git abc123 \u2014 Debian GNU/Linux 12 (bookworm)\n"
            "sweep ANCORA IN CORSO: misurate 5 su 6 pagine, le pagine non ancora misurate possono contenerne altre.\n");

  std::vector<VXMRenderTestRow> ten;
  for (int i = 0; i < 10; ++i) ten.push_back(ticketRow(i, 20 + i));
  // Walking backwards gives the eight worst of ten, worst first: MAD 29 down to 22, that is p10 to
  // p3. The total of ten is passed separately, and the difference between the two produces the
  // note about the rows left out.
  const std::vector<VXMRenderTestRow> listed(ten.rbegin(), ten.rbegin() + 8);
  // Only the system name is set, so the build line has to fall back to "unknown (?)" and drop the
  // git part altogether.
  VXMTicketSettings bare;
  bare.os = "Linux";
  const std::string automatic = VXMRenderTestTicket::reportText("Scan", listed, 10, 10, 10, false, true, 1.5, bare);
  EXPECT_NE(automatic.find("(peggiore p10 MAD 29.000)\nscan AUTOMATICO all'apertura (flag Automatic Rendering Test "
                           "attivo)\n\npagina"),
            std::string::npos);
  EXPECT_NE(automatic.find("p3 | 22.000 | 0.2200\n(elencate le 8 peggiori di 10 pagine rosse)\n\nsoglia"),
            std::string::npos);
  EXPECT_NE(automatic.find("scala 1.5 device px"), std::string::npos);
  EXPECT_NE(automatic.find("\nbuild unknown (?) \u2014 Linux\nsweep completo: 10 su 10 pagine misurate.\n"),
            std::string::npos);
  // Without rows there is no worst page to read, and the heading must still be formed without
  // touching an empty list. The 58 characters end just before the MAD value, which the test leaves
  // open.
  EXPECT_EQ(VXMRenderTestTicket::reportText("X", {}, 0, 0, 0, false, false, 2, bare).substr(0, 58),
            "[rendering-test] X: 0 pagine con MAD alto (peggiore p1 MAD");
}

TEST(RenderTestTicket, AttachmentFileNames) {
  // White space around the name is trimmed, and a name with nothing left becomes "document". An
  // extension in either case is kept rather than doubled, but "pdf" alone has no dot and is
  // treated as a plain name.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {" report ", "report.pdf"}, {"", "document.pdf"}, {" \n", "document.pdf"}, {"Scan.PDF", "Scan.PDF"},
      {"a.pdf", "a.pdf"},         {"pdf", "pdf.pdf"},   {"Untitled", "Untitled.pdf"}};
  for (const auto& [name, file] : cases) EXPECT_EQ(VXMRenderTestTicket::attachmentFileName(name), file) << name;
}

TEST(RenderTestTicket, RepliesAndReferences) {
  using nlohmann::json;
  // The code comes first, then the ticket, then the id cut to eight characters; an empty code
  // counts as absent. Numbers and strings of digits get the CO- prefix, while a string that
  // already has it in either case is kept as it is. Fractions are cut off, so 12.9 becomes 12.
  const std::vector<std::pair<json, std::optional<std::string>>> refs = {
      {json{{"code", 1234}}, "CO-1234"},       {json{{"code", "co-77"}}, "co-77"},
      {json{{"code", "77"}}, "CO-77"},         {json{{"id", "abcdef123456"}}, "abcdef12"},
      {json{{"ticket", "T-9"}, {"id", "x"}}, "T-9"}, {json::object(), std::nullopt},
      {json{{"code", ""}, {"id", "abc"}}, "abc"},     {json{{"code", 12.9}}, "CO-12"},
      // Codes no 64-bit integer holds keep their integer value.
      {json{{"code", 18446744073709551615u}}, "CO-18446744073709551615"},
      {json{{"code", -1e19}}, "CO--10000000000000000000"},
      {json{{"code", 1e19}}, "CO-10000000000000000000"},
  };
  // The large codes guard the conversion to an integer: 1e19 does not fit a signed 64-bit value,
  // and casting a double that is out of range is undefined behaviour in C++.
  for (const auto& [reply, ref] : refs) EXPECT_EQ(VXMRenderTestTicket::ticketReference(reply), ref) << reply.dump();

  // The result is a pair, the ticket's reference first and the error text second. gotHTTP
  // separates a server that answered with an error status from one that was not reached.
  auto reply = [](long status, std::optional<std::string> body) {
    VXMTicketResponse r;
    r.gotHTTP = true;
    r.status = status;
    r.body = std::move(body);
    return VXMRenderTestTicket::readReply(r);
  };
  EXPECT_EQ(reply(413, R"({"error":"too large"})").second, "HTTP 413 \u2014 too large");
  EXPECT_EQ(reply(500, std::nullopt).second, "HTTP 500");
  // A body that is not JSON, such as a proxy's HTML page, must not break the error text; the
  // status alone is reported.
  EXPECT_EQ(reply(502, "<html>bad gateway</html>").second, "HTTP 502");
  EXPECT_EQ(reply(200, R"({"code":5})"), (std::pair<std::optional<std::string>, std::optional<std::string>>{"CO-5", {}}));
  // A success status with no usable reference is still a success: the pair then holds neither a
  // reference nor an error.
  EXPECT_EQ(reply(201, "[1,2]").first, std::nullopt);
  EXPECT_EQ(reply(201, "[1,2]").second, std::nullopt);
  VXMTicketResponse none;
  // With no HTTP answer the transport's own message is used if there is one, otherwise a general
  // sentence.
  EXPECT_EQ(VXMRenderTestTicket::readReply(none).second, "no response from the server");
  none.transportError = "Couldn't connect to server";
  EXPECT_EQ(VXMRenderTestTicket::readReply(none).second, "Couldn't connect to server");

  // Without an endpoint (or with a bad one) nothing is sent.
  int sent = 0;
  VXMTicketSettings s;
  // The transport only counts its calls, so the check at the end shows that each refusal happened
  // before anything was handed over for sending.
  s.transport = [&](const VXMTicketRequest&) {
    ++sent;
    return VXMTicketResponse{};
  };
  // In turn: empty, blank, a scheme other than HTTP, no host, a space within the host, and no
  // scheme.
  for (const char* endpoint : {"", "   ", "ftp://host", "http://", "http://exa mple.com", "example.com"}) {
    s.endpoint = endpoint;
    EXPECT_EQ(VXMRenderTestTicket::postReport(json{{"a", 1}}, s).second, "the feedback endpoint is not configured")
        << endpoint;
  }
  s.endpoint = "http://127.0.0.1:9";
  // The endpoint is well formed this time, but the report is not valid UTF-8, and nlohmann's dump
  // throws on that by default. The call has to answer with an error pair instead of letting the
  // exception out.
  EXPECT_EQ(VXMRenderTestTicket::postReport(json{{"bad", std::string("\xFF\xFE")}}, s).second,
            "the feedback endpoint is not configured");
  EXPECT_EQ(sent, 0);
}

TEST(RenderTestTicket, ScreenshotsPdfAndShrinkSteps) {
  // The units are decimal: 5242880 bytes are 5.24 million, shown as 5.2 MB, though the same number
  // is 5 MB in binary units. Kilobytes are shown without decimals.
  EXPECT_EQ(vxmFileStyleByteCount(5242880), "5.2 MB");
  EXPECT_EQ(vxmFileStyleByteCount(999), "999 bytes");
  EXPECT_EQ(vxmFileStyleByteCount(12345), "12 KB");

  // 1224 x 1584 at panel side 1100: panels of 850 x 1100, a page of 2618 x 1184.
  VXMRenderTestShot big{4, 30.5, 0.25, ticketPng(1224, 1584, false), ticketPng(1224, 1584, false),
                        ticketPng(1224, 1584, false)};
  VXMRenderTestShot broken = big;
  // One unreadable picture out of three is enough to leave out the whole shot, so the next PDF has
  // two pages for three shots.
  broken.diff = "not a png";
  std::optional<std::string> pdf = VXMRenderTestTicket::screenshotsPDF({big, broken, big}, 1100);
  ASSERT_TRUE(pdf);
  EXPECT_EQ(ticketPageSizes(*pdf), (std::vector<std::pair<double, double>>{{2618, 1184}, {2618, 1184}}));
  EXPECT_NE(pdf->find("/DCTDecode"), std::string::npos);  // the panels are the JPEGs themselves
  // With no usable shot left there is no PDF at all, rather than one without pages.
  EXPECT_FALSE(VXMRenderTestTicket::screenshotsPDF({broken}, 1100));

  // Three shots that fit at the first step: no note.
  auto fitted = VXMRenderTestTicket::fitScreenshots({big, big, big}, 5242880);
  ASSERT_TRUE(fitted);
  EXPECT_TRUE(fitted->note.empty());
  // The two letters start a ZIP file's signature, so the attachment is the archive and not the
  // bare PDF.
  EXPECT_EQ(fitted->archive.substr(0, 2), "PK");

  // Eight noisy shots whose panels shrink from 900 px: the limit set to the
  // size of a step's archive takes that step.
  const std::string noise = ticketPng(100, 900, true);
  const std::vector<VXMRenderTestShot> eight(8, VXMRenderTestShot{0, 20, 0.5, noise, noise, noise});
  // This builds the archive the way a step is expected to, with the same entry name and the first
  // shots of the list. The comparison holds only if equal input gives an archive of equal length
  // each time.
  auto sizeAt = [&](size_t shots, double side) {
    const std::vector<VXMRenderTestShot> subset(eight.begin(), eight.begin() + long(shots));
    return makeSingleFileZip("rendering-test-screenshots.pdf", *VXMRenderTestTicket::screenshotsPDF(subset, side))
        ->size();
  };
  const uint64_t step2 = sizeAt(8, 800), step4 = sizeAt(5, 600);
  const std::string lead = "nota: per rientrare nel limite di ";
  // The limit equals the archive's size, so a step that fits exactly must be accepted. The note
  // names 800px, which shows that the steps before it were too large.
  fitted = VXMRenderTestTicket::fitScreenshots(eight, step2);
  ASSERT_TRUE(fitted);
  EXPECT_EQ(fitted->archive.size(), step2);
  EXPECT_EQ(fitted->note, lead + vxmFileStyleByteCount(step2) +
                              " per allegato le triplette sono state ricampionate a 800px per pannello e ricompresse JPEG.");
  // From this step on shots are dropped as well. The first five of the list are kept and the note
  // calls them the worst, so the caller has to pass the shots worst first.
  fitted = VXMRenderTestTicket::fitScreenshots(eight, step4);
  ASSERT_TRUE(fitted);
  EXPECT_EQ(fitted->archive.size(), step4);
  EXPECT_EQ(fitted->note, lead + vxmFileStyleByteCount(step4) +
                              " per allegato le triplette sono state ricampionate a 600px per pannello e ricompresse "
                              "JPEG, e il PDF contiene le 5 pagine peggiori di 8.");
  fitted = VXMRenderTestTicket::fitScreenshots(eight, step4 - 1);  // one byte short: the next step
  ASSERT_TRUE(fitted);
  EXPECT_LT(fitted->archive.size(), step4);
  EXPECT_NE(fitted->note.find("a 450px per pannello"), std::string::npos);
  // No step can get down to 100 bytes, and the result is then empty instead of an archive above
  // the limit.
  EXPECT_FALSE(VXMRenderTestTicket::fitScreenshots(eight, 100));
}
