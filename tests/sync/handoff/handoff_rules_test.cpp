// Handoff's rules: what a document publishes, what a continued activity
// opens here, and both ends of the continuation stream, peer input bounded.
#include <gtest/gtest.h>

#include <climits>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "sync/handoff/handoff_rules.h"
#include "tests/platform/platform_test_util.h"

namespace {

using vsync::VXMHandoff;
using vsync::VXMHandoffActivity;
using vsync::VXMHandoffBytes;
using vsync::VXMHandoffPayload;
using vsync::VXMHandoffPublish;
using vsync::VXMHandoffReceiving;
using vsync::VXMHandoffRules;
using vsync::VXMHandoffStream;
using vsync::VXMHandoffStreamSource;
using vsync::VXMHandoffTarget;
using vsync::VXMHandoffUserInfo;

// A PDF-looking file of `total` bytes whose first `noise` bytes after the
// header are random (the rest zeros): its compressed size grows with noise.
std::string handoffTestBytes(std::size_t total, std::size_t noise) {
  std::string out = "%PDF-1.7\n";
  std::mt19937 rng(7);
  for (std::size_t i = 0; i < noise && out.size() < total; ++i) out.push_back(char(rng() & 0xFF));
  out.resize(total, '\0');
  return out;
}

// The file of `total` bytes whose compressed copy has exactly `packed` bytes.
std::string handoffTestPacked(std::size_t total, std::size_t packed) {
  for (std::size_t noise = 1; noise < 4000; ++noise) {
    std::string bytes = handoffTestBytes(total, noise);
    if (VXMHandoffRules::compressInline(bytes)->size() == packed) return bytes;
  }
  ADD_FAILURE() << "no noise gives " << packed << " bytes";
  return {};
}

std::vector<std::string> handoffTestLines(const std::string& needle) { return test::logged(needle); }

TEST(HandoffPublish, TheInlineCopyAndItsLimits) {
  test::TempFolder dir;
  struct Case {
    std::string what;
    std::string bytes;
    bool inlined;
  } cases[] = {
      {"0 bytes", "", false},
      {"131,072 bytes packed to 2,048", handoffTestPacked(131072, 2048), true},
      {"131,072 bytes packed to 2,049", handoffTestPacked(131072, 2049), false},
      {"131,073 bytes", handoffTestBytes(131073, 10), false},
      {"%PDF at 1,020", std::string(1020, ' ') + "%PDF-1.4", true},
      {"%PDF at 1,021", std::string(1021, ' ') + "%PDF-1.4", false},
  };
  for (const Case& c : cases) {
    const auto file = dir.path() / "a.pdf";
    test::spit(file, c.bytes);
    VXMHandoffActivity activity;
    VXMHandoff::publish(activity, VXMHandoffPublish{"a.pdf", file, false, 0, {}});
    EXPECT_EQ(activity.userInfo.count("vxm_pdfz"), c.inlined ? 1u : 0u) << c.what;
    EXPECT_EQ(activity.userInfo.count("vxm_len"), c.inlined ? 1u : 0u) << c.what;
    if (!c.inlined) continue;
    // The receiving side reads it back whole.
    const VXMHandoffPayload p = VXMHandoffPayload::read(activity);
    EXPECT_EQ(p.pdf, c.bytes) << c.what;
    EXPECT_EQ(std::get<std::int64_t>(activity.userInfo.at("vxm_len")), std::int64_t(c.bytes.size()));
  }
  // Edited: never an inline copy, whatever its size.
  VXMHandoffActivity edited;
  test::spit(dir.path() / "b.pdf", "%PDF-1.4 small");
  VXMHandoff::publish(edited, VXMHandoffPublish{"b.pdf", dir.path() / "b.pdf", true, std::nullopt, {}});
  EXPECT_EQ(edited.userInfo.count("vxm_pdfz"), 0u);
  EXPECT_EQ(std::get<bool>(edited.userInfo.at("vxm_dirty")), true);
}

TEST(HandoffPublish, KeysReasonsAndOneLinePerChangedState) {
  test::TempFolder dir;
  const auto file = dir.path() / "Report.pdf";
  test::spit(file, handoffTestPacked(20000, 1873));
  VXMHandoff handoff([] { return std::optional<std::string>(); }, [](VXMHandoffActivity&) {});
  VXMHandoffActivity& activity = handoff.makeActivity("Report.pdf");
  const auto published = [] { return handoffTestLines("handoff: published «Report.pdf»").size(); };
  const auto before = published();
  EXPECT_TRUE(VXMHandoff::publish(activity, VXMHandoffPublish{"Report.pdf", file, false, 2, {}}));
  EXPECT_EQ(VXMHandoffRules::describeUserInfo(activity.userInfo),
            "vxm_dirty, vxm_len, vxm_name, vxm_page=2, vxm_path, vxm_pdfz(1873B)");
  EXPECT_FALSE(handoffTestLines("handoff: published «Report.pdf» — keys [vxm_dirty, vxm_len, vxm_name, vxm_page=2, "
                                "vxm_path, vxm_pdfz(1873B)] — not in the synced folder: no system URL key, path under vxm_path")
                   .empty());
  // The same state again, then only the page: no line; an edit, then a save: one each.
  EXPECT_FALSE(VXMHandoff::publish(activity, VXMHandoffPublish{"Report.pdf", file, false, 2, {}}));
  EXPECT_FALSE(VXMHandoff::publish(activity, VXMHandoffPublish{"Report.pdf", file, false, 5, {}}));
  EXPECT_EQ(std::get<std::int64_t>(activity.userInfo.at("vxm_page")), 5);
  EXPECT_TRUE(VXMHandoff::publish(activity, VXMHandoffPublish{"Report.pdf", file, true, 5, {}}));
  EXPECT_TRUE(VXMHandoff::publish(activity, VXMHandoffPublish{"Report.pdf", file, false, 5, {}}));
  EXPECT_EQ(published(), before + 3);

  // Never saved; a page of -1 adds none.
  VXMHandoffActivity untitled;
  VXMHandoff::publish(untitled, VXMHandoffPublish{"Untitled", std::nullopt, true, -1, {}});
  EXPECT_EQ(VXMHandoffRules::describeUserInfo(untitled.userInfo), "vxm_dirty, vxm_name");
  EXPECT_FALSE(handoffTestLines("handoff: published «Untitled» — keys [vxm_dirty, vxm_name] — never saved (no file)").empty());

  // A synced document: its cloud link, neither the path nor an inline copy.
  VXMHandoffActivity synced;
  VXMHandoffPublish s{"Report.pdf", file, false, 0, [](const std::filesystem::path&) {
                        return std::optional<std::string>("vxm-cloud://document/0F0E");
                      }};
  VXMHandoff::publish(synced, s);
  EXPECT_EQ(VXMHandoffRules::describeUserInfo(synced.userInfo), "NSUserActivityDocumentURLKey, vxm_dirty, vxm_name, vxm_page=0");

  // setPage: the same page changes nothing but still asks for a save.
  EXPECT_TRUE(handoff.setPage(5));
  EXPECT_TRUE(handoff.setPage(7));
  EXPECT_EQ(std::get<std::int64_t>(handoff.activity()->userInfo.at("vxm_page")), 7);
  EXPECT_FALSE(handoff.setPage(-1));
  handoff.stop();
  EXPECT_FALSE(handoff.setPage(1));
}

TEST(HandoffPublish, UserInfoTravelsAsJson) {
  vsync::VXMHandoffUserInfo info{{"vxm_name", std::string("a")},
                                 {"vxm_dirty", true},
                                 {"vxm_page", std::int64_t(3)},
                                 {"vxm_pdfz", VXMHandoffBytes{std::string("\0\1\xff\xfe", 4)}},
                                 {vsync::kHandoffDocumentURLKey, vsync::VXMHandoffURL{"vxm-cloud://x"}}};
  const auto back = VXMHandoffRules::decodeUserInfo(VXMHandoffRules::encodeUserInfo(info));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, info);
  // As the database gives it back (its own order and spacing).
  const auto stored = VXMHandoffRules::decodeUserInfo(
      R"({"vxm_name": "Report.pdf", "vxm_page": 2, "vxm_path": "/home/a/Report.pdf", "vxm_pdfz": {"bytes": "AQL/"}, "vxm_dirty": true})");
  ASSERT_TRUE(stored);
  EXPECT_EQ(std::get<VXMHandoffBytes>(stored->at("vxm_pdfz")).data, std::string("\x01\x02\xff", 3));
  for (const char* junk : {"", "[1]", "{\"vxm_pdfz\": {\"bytes\": \"not base64!\"}}"})
    EXPECT_FALSE(VXMHandoffRules::decodeUserInfo(junk)) << junk;
}

TEST(HandoffReceive, PeerInputIsBounded) {
  // An inline copy inflating past the sender's limit does not decompress.
  const std::string big = handoffTestBytes(131073, 10), full = handoffTestBytes(131072, 10);
  EXPECT_FALSE(VXMHandoffRules::decompressInline(*VXMHandoffRules::compressInline(big)));
  EXPECT_EQ(VXMHandoffRules::decompressInline(*VXMHandoffRules::compressInline(full)), full);
  EXPECT_FALSE(VXMHandoffRules::decompressInline("junk that is no deflate stream"));
  VXMHandoffActivity a;
  a.userInfo["vxm_pdfz"] = VXMHandoffBytes{*VXMHandoffRules::compressInline(big)};
  EXPECT_FALSE(VXMHandoffPayload::read(a).pdf);
  a.userInfo["vxm_pdfz"] = VXMHandoffBytes{*VXMHandoffRules::compressInline("plain words")};
  EXPECT_FALSE(VXMHandoffPayload::read(a).pdf);
  EXPECT_FALSE(handoffTestLines("WARN handoff: inline content (11 bytes) is not a PDF — ignored").empty());

  // A page another device names: from 0 to kMaxHandoffPage, else none (the
  // page shown is its number plus one, which must not overflow).
  const struct {
    std::int64_t sent;
    bool kept;
  } pages[] = {{0, true}, {41, true}, {vsync::kMaxHandoffPage, true}, {vsync::kMaxHandoffPage + 1, false},
               {INT64_MAX, false}, {-1, false}, {INT64_MIN, false}};
  for (const auto& c : pages) {
    VXMHandoffActivity paged;
    paged.userInfo["vxm_page"] = std::int64_t{c.sent};
    const auto page = VXMHandoffPayload::read(paged).page;
    EXPECT_EQ(page.has_value(), c.kept) << c.sent;
    if (c.kept) { EXPECT_EQ(*page, c.sent); }
  }
  // A number past int64 in the user info is left out, not wrapped.
  const auto decoded = VXMHandoffRules::decodeUserInfo("{\"vxm_page\": 18446744073709551615, \"vxm_name\": \"x\"}");
  ASSERT_TRUE(decoded);
  EXPECT_FALSE(decoded->count("vxm_page"));
  EXPECT_TRUE(decoded->count("vxm_name"));

  // vxm_path reaches only a regular file that reads as a PDF.
  test::TempFolder dir;
  test::spit(dir.path() / "a.pdf", std::string(1020, ' ') + "%PDF");
  test::spit(dir.path() / "late.pdf", std::string(1021, ' ') + "%PDF");
  test::spit(dir.path() / "secret.txt", "password=hunter2");
  std::filesystem::create_directories(dir.path() / "folder.pdf");
  std::filesystem::create_symlink(dir.path() / "secret.txt", dir.path() / "link.pdf");
  struct Case {
    std::string url;
    bool reachable;
  } cases[] = {
      {VXMHandoffRules::fileURL(dir.path() / "a.pdf"), true},
      {(dir.path() / "a.pdf").string(), true},
      {VXMHandoffRules::fileURL(dir.path() / "late.pdf"), false},
      {VXMHandoffRules::fileURL(dir.path() / "secret.txt"), false},
      {VXMHandoffRules::fileURL(dir.path() / "link.pdf"), false},
      {VXMHandoffRules::fileURL(dir.path() / "folder.pdf"), false},
      {"file:///dev/zero", false},
      {VXMHandoffRules::fileURL(dir.path() / "missing.pdf"), false},
      {"https://example.com/a.pdf", false},
  };
  for (const Case& c : cases) EXPECT_EQ(VXMHandoffRules::isReachableHere(c.url), c.reachable) << c.url;
}

TEST(HandoffReceive, TargetsNamesAndMatching) {
  test::TempFolder dir;
  const auto file = dir.path() / "Report.pdf";
  test::spit(file, "%PDF-1.4 here");
  const std::string url = VXMHandoffRules::fileURL(file);
  const std::string gone = VXMHandoffRules::fileURL(dir.path() / "away/Report.pdf");
  using K = VXMHandoffTarget::Kind;
  struct Case {
    std::string what;
    VXMHandoffPayload p;
    bool stream;
    K kind;
  } cases[] = {
      {"clean, file here, inline copy: the file", {"Report.pdf", url, "%PDF inline", false, 2}, false, K::file},
      {"clean, no file here, inline copy: the copy", {"Report.pdf", gone, "%PDF inline", false, 2}, false, K::content},
      {"dirty, file here: the stream's bytes", {"Report.pdf", url, "%PDF live", true, 0}, false, K::content},
      {"dirty, file here, nothing yet: ask", {"Report.pdf", url, std::nullopt, true, 0}, true, K::file},
      {"no file, nothing: ask, then nothing", {"Report.pdf", gone, std::nullopt, false, 0}, true, K::nothing},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VXMHandoffReceiving::wantsStream(c.p, true), c.stream) << c.what;
    EXPECT_EQ(VXMHandoffReceiving::chooseTarget(c.p).kind, c.kind) << c.what;
  }

  struct Name {
    std::string in, key, title;
  } names[] = {
      {"Report.PDF ", "report", "Report"},
      {"a/b:c.pdf", "a/b:c", "a-b-c"},
      {" . . . ", ". . .", "Handoff"},
      {"", "", "Handoff"},
      {std::string(200, 'x'), std::string(200, 'x'), std::string(120, 'x')},
      {"Cafe\u0301.pdf", "caf\u00e9", "Cafe\u0301"},
  };
  for (const Name& n : names) {
    EXPECT_EQ(VXMHandoffRules::nameKey(n.in), n.key) << n.in;
    EXPECT_EQ(VXMHandoffRules::untitledTitle(n.in), n.title) << n.in;
  }

  // Matching open documents.
  const auto doc = [](std::string name, std::optional<std::string> fileURL, std::optional<std::string> live) {
    VXMHandoffReceiving::OpenDocument d;
    d.isPdf = true;
    d.displayName = std::move(name);
    d.fileURL = std::move(fileURL);
    d.handoffPDFData = [live] { return live; };
    d.hasPdfModel = true;
    d.assemble = [live](std::string*) { return live; };
    return d;
  };
  std::vector<VXMHandoffReceiving::OpenDocument> open = {doc("other", std::nullopt, "%PDF o"),
                                                        doc("report", std::nullopt, "%PDF r"),
                                                        doc("Report.pdf", url, "%PDF same")};
  // The same file, clean: raised.
  auto m = VXMHandoffReceiving::findOpenDocument({"Report.pdf", url, std::nullopt, false, 0}, open);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->index, 2u);
  EXPECT_EQ(m->reason, "same file Report.pdf");
  // The same file with equal live bytes: raised; with other edits: none, and nothing else is looked at.
  EXPECT_TRUE(VXMHandoffReceiving::findOpenDocument({"Report.pdf", url, "%PDF same", true, 0}, open));
  EXPECT_FALSE(VXMHandoffReceiving::findOpenDocument({"Report.pdf", url, "%PDF r", true, 0}, open));
  EXPECT_FALSE(handoffTestLines("handoff: «Report.pdf» is open here but the other device has unsaved edits").empty());
  // No file here: by name key, without content the first; with content, the one whose bytes match.
  m = VXMHandoffReceiving::findOpenDocument({"Report.PDF ", std::nullopt, std::nullopt, false, 0}, open);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->index, 1u);
  EXPECT_EQ(m->reason, "same name, same content");
  EXPECT_FALSE(VXMHandoffReceiving::findOpenDocument({"Report.PDF ", std::nullopt, "%PDF x", false, 0}, open));
  EXPECT_FALSE(VXMHandoffReceiving::findOpenDocument({"", std::nullopt, std::nullopt, false, 0}, open));
  EXPECT_EQ(VXMHandoffReceiving::notAvailableText(""),
            "The document could not be opened here: it is not in the Cloud folder, and it could not be sent "
            "directly from your other device.");
}

// A source that hands out queued polls, then waits for ever; every wait
// moves the test clock.
struct HandoffTestSource : VXMHandoffStreamSource {
  std::deque<Poll> polls;
  Poll next() override {
    if (polls.empty()) return Poll{};
    Poll p = std::move(polls.front());
    polls.pop_front();
    return p;
  }
};
struct HandoffTestSink : vsync::VXMHandoffStreamSink {
  std::vector<std::string> chunks;
  bool ended = false;
  int failAt = -1;
  bool append(std::int64_t sequence, std::string_view chunk) override {
    if (sequence == failAt) return false;
    chunks.emplace_back(chunk);
    return true;
  }
  bool finish() override { return ended = true; }
};

TEST(HandoffStream, ChunksEndDeadlineAndSize) {
  double now = 0;
  VXMHandoffStream::Clock clock{[&] { return now; }, [&](double s) { now += s; }};
  // Written in chunks of 1 MiB and the end mark; read back whole.
  const std::string pdf = "%PDF-1.7\n" + std::string((5u << 19) - 16, 'x') + "\n%%EOF\n";  // 2.5 MiB
  HandoffTestSink sink;
  EXPECT_EQ(VXMHandoffStream::write(pdf, sink), pdf.size());
  ASSERT_EQ(sink.chunks.size(), 3u);
  EXPECT_EQ(sink.chunks[0].size(), 1u << 20);
  EXPECT_TRUE(sink.ended);
  HandoffTestSource source;
  for (const auto& c : sink.chunks) source.polls.push_back({VXMHandoffStreamSource::Poll::Kind::chunk, c, ""});
  source.polls.push_back({VXMHandoffStreamSource::Poll::Kind::end, "", ""});
  EXPECT_EQ(VXMHandoffStream::read(source, clock), pdf);

  // A failed write stops with no end mark; the sent line counts what went.
  HandoffTestSink broken;
  broken.failAt = 1;
  EXPECT_EQ(VXMHandoffStream::write(pdf, broken), 1u << 20);
  EXPECT_FALSE(broken.ended);
  EXPECT_FALSE(handoffTestLines("handoff: continuation stream sent 1048576/2621440 bytes").empty());

  // An empty stream, junk and a failure.
  HandoffTestSource empty;
  empty.polls.push_back({VXMHandoffStreamSource::Poll::Kind::end, "", ""});
  EXPECT_FALSE(VXMHandoffStream::read(empty, clock));
  EXPECT_FALSE(handoffTestLines("handoff: continuation stream delivered 0 bytes that are not a PDF — ignored").empty());
  HandoffTestSource failed;
  failed.polls.push_back({VXMHandoffStreamSource::Poll::Kind::failed, "", "connection lost"});
  EXPECT_FALSE(VXMHandoffStream::read(failed, clock));
  EXPECT_FALSE(handoffTestLines("handoff: continuation stream failed — connection lost").empty());

  // Stalled: 60 s on the test clock, the bytes so far discarded.
  HandoffTestSource stalled;
  stalled.polls.push_back({VXMHandoffStreamSource::Poll::Kind::chunk, "%PDF-1.4 part", ""});
  const double start = now;
  EXPECT_FALSE(VXMHandoffStream::read(stalled, clock));
  EXPECT_NEAR(now - start, 60, 0.06);
  EXPECT_FALSE(handoffTestLines("handoff: continuation stream timed out after 13 bytes — discarded").empty());

  // Past the limit (512 MiB in use; 4 MiB here, to spare the machine): discarded at once.
  static_assert(VXMHandoffRules::kStreamMaxBytes == std::uint64_t(512) << 20);
  struct Endless : VXMHandoffStreamSource {
    std::string chunk = "%PDF" + std::string((1u << 20) - 4, 'x');
    int given = 0;
    Poll next() override {
      ++given;
      return {Poll::Kind::chunk, chunk, ""};
    }
  } endless;
  EXPECT_FALSE(VXMHandoffStream::read(endless, clock, std::uint64_t(4) << 20));
  EXPECT_EQ(endless.given, 5);
  EXPECT_FALSE(handoffTestLines("handoff: continuation stream over 4 MiB — discarded").empty());
}

// Another computer's activity whose names or sizes lie is refused whole,
// with what it lied about; a file it names opens only inside the user's
// folders; a stream whose document is cut short is discarded.
TEST(HandoffReceive, APeerWhoseNamesAndSizesLieIsRefused) {
  const std::string pdf = handoffTestBytes(4000, 50);
  const std::string packed = *VXMHandoffRules::compressInline(pdf);
  const std::string huge(10u << 20, 'T');
  const struct {
    const char* what;
    std::string title;
    VXMHandoffUserInfo info;
    std::string device;
    std::string refused;  // empty: taken
  } cases[] = {
      {"fair", "Report.pdf", {{"vxm_pdfz", VXMHandoffBytes{packed}}, {"vxm_len", std::int64_t(4000)}}, "PC", ""},
      {"names at the bound", std::string(8000, 'n'), {{"vxm_name", std::string(8000, 'n')}}, std::string(8000, 'd'), ""},
      {"title of 10 MB", huge, {}, "PC", "a title of 10485760 bytes (at most 8000)"},
      {"name of 10 MB", "Report.pdf", {{"vxm_name", huge}}, "PC", "a name of 10485760 bytes (at most 8000)"},
      {"device name past the bound", "Report.pdf", {}, std::string(8001, 'd'), "a device name of 8001 bytes (at most 8000)"},
      {"length that lies", "Report.pdf", {{"vxm_pdfz", VXMHandoffBytes{packed}}, {"vxm_len", std::int64_t(999)}}, "PC",
       "an inline copy of 4000 bytes that declares 999"},
      {"length past any copy", "Report.pdf", {{"vxm_pdfz", VXMHandoffBytes{packed}}, {"vxm_len", std::int64_t(INT64_MAX)}},
       "PC", "an inline copy of 4000 bytes that declares 9223372036854775807"},
  };
  for (const auto& c : cases) {
    VXMHandoffActivity a;
    a.title = c.title;
    a.userInfo = c.info;
    EXPECT_EQ(VXMHandoffRules::refusal(a, c.device).value_or(""), c.refused) << c.what;
  }

  test::TempFolder dir;
  const auto home = dir.path() / "ann", other = dir.path() / "anna";
  std::filesystem::create_directories(home / "docs");
  std::filesystem::create_directories(other);
  test::spit(other / "a.pdf", "%PDF-1.7");
  std::filesystem::create_symlink(other / "a.pdf", home / "docs" / "link.pdf");
  const struct {
    std::string url;
    bool inside;
  } paths[] = {
      {VXMHandoffRules::fileURL(home / "docs" / "a.pdf"), true},
      {(home / "a.pdf").string(), true},
      {VXMHandoffRules::fileURL(other / "a.pdf"), false},           // a longer name beside the folder
      {(home / ".." / "anna" / "a.pdf").string(), false},           // climbing out
      {VXMHandoffRules::fileURL(home / "docs" / "link.pdf"), false},  // a link inside to a file outside
      {VXMHandoffRules::fileURL(home), false},                      // the folder itself
      {"file:///etc/passwd", false},
      {"https://example.com/a.pdf", false},
  };
  for (const auto& p : paths) EXPECT_EQ(VXMHandoffRules::isInsideFolders(p.url, {home}), p.inside) << p.url;

  // A stream whose document is cut short, and the same one whole.
  double now = 0;
  VXMHandoffStream::Clock clock{[&] { return now; }, [&](double s) { now += s; }};
  const std::string whole = "%PDF-1.7\n" + std::string(5000, 'x') + "\n%%EOF\n";
  HandoffTestSource cut, full;
  cut.polls.push_back({VXMHandoffStreamSource::Poll::Kind::chunk, whole.substr(0, 3000), ""});
  cut.polls.push_back({VXMHandoffStreamSource::Poll::Kind::end, "", ""});
  EXPECT_FALSE(VXMHandoffStream::read(cut, clock));
  EXPECT_FALSE(
      handoffTestLines("handoff: continuation stream ended after 3000 bytes, before the end of its document — discarded")
          .empty());
  full.polls.push_back({VXMHandoffStreamSource::Poll::Kind::chunk, whole, ""});
  full.polls.push_back({VXMHandoffStreamSource::Poll::Kind::end, "", ""});
  EXPECT_EQ(VXMHandoffStream::read(full, clock), whole);
}

}  // namespace
