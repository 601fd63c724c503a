// The status row's signature and font badges: the verdict table, the
// popover's lines, the font rows and labels, the missing-font report (off by
// default; on, once per set of pairs, the seen list bounded), and corpus
// PDFs opened in a real window showing their badges.
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QToolButton>
#include <fstream>
#include <functional>

#include <nlohmann/json.hpp>

#include "app/controller/controller_test_util.h"
#include "app/document/document_window_util.h"
#include "app/feedback/feedback_backend.h"
#include "app/feedback/feedback_queue.h"
#include "app/window/font_badge.h"
#include "app/window/main_layout.h"
#include "app/window/signature_badge.h"
#include "app/window/status_bar.h"
#include "app/window/view_controller.h"
#include "platform/platform_test_util.h"
#include "platform/qt/key_store.h"
#include "tests/app/feedback/feedback_server.h"

namespace ctltest {
namespace {

using json = nlohmann::json;

// Builds the verdict from a JSON record rather than setting fields, so fields not named here get
// fromRecord()'s defaults.
VXMPdfSignatureVerdict badgeVerdict(const char* verdict, const char* summary, const char* signer = "") {
  return VXMPdfSignatureVerdict::fromRecord({{"verdict", verdict}, {"summary", summary}, {"signerName", signer}});
}

// count stands apart from fields: a test can claim three signatures and give no details. With an
// empty list, fields is left as the struct makes it.
VXMPdfSignatureInfo badgeInfo(int64_t count, std::vector<VXMPdfSignature> fields = {}, bool documentLevel = true) {
  VXMPdfSignatureInfo info;
  info.count = count;
  info.documentLevel = documentLevel;
  if (!fields.empty()) info.fields = fields;
  return info;
}

TEST(SignatureBadge, VerdictTable) {
  struct Case {
    int64_t count;
    std::vector<VXMPdfSignatureVerdict> verdicts;
    bool checking;
    std::string symbol, tint, label, tooltip;
  };
  const std::string plain = "This document carries a digital signature.";
  // With no verdict yet the label is Checking signature… or plain Signed. Otherwise the most
  // serious verdict sets colour, label and tooltip: valid with modified turns red with the tooltip
  // Changed. The number is the document's signature count, so Changed since signing (2) does not
  // mean two changed. A verdict that is not a string, here 3, counts as not checked.
  const std::vector<Case> cases = {
      {1, {}, true, "signature", "secondary", "Checking signature…", "Checking this document’s digital signature…"},
      {1, {}, false, "signature", "secondary", "Signed", plain},
      {2, {}, false, "signature", "secondary", "Signed (2)", plain},
      {1, {badgeVerdict("unknown-signer", "Sound, unknown.")}, false, "signature", "secondary",
       "Signed · unknown signer", "Sound, unknown."},
      {2, {badgeVerdict("valid", "Fine."), badgeVerdict("modified", "Changed.")}, false,
       "exclamationmark.triangle.fill", "red", "Changed since signing (2)", "Changed."},
      {3, {badgeVerdict("valid", "First."), badgeVerdict("valid", "Second."), badgeVerdict("valid", "")}, false,
       "checkmark.seal.fill", "green", "Signed (3)", "First."},
      {1, {VXMPdfSignatureVerdict::fromRecord({{"verdict", 3}})}, false, "signature", "secondary",
       "Signed · not checked", plain},
  };
  for (const Case& c : cases) {
    VXMSignatureBadgeVM vm;
    vm.info = badgeInfo(c.count);
    vm.verdicts = c.verdicts;
    vm.checking = c.checking;
    const auto p = vm.presentation();
    ASSERT_TRUE(p) << c.label;
    EXPECT_EQ(p->symbol, c.symbol) << c.label;
    EXPECT_EQ(p->tint, c.tint) << c.label;
    EXPECT_EQ(p->label, c.label);
    EXPECT_EQ(p->tooltip, c.tooltip) << c.label;
  }
  VXMSignatureBadgeVM unsignedFields;
  unsignedFields.info = badgeInfo(0);
  unsignedFields.info->emptyFields = 2;
  EXPECT_FALSE(unsignedFields.presentation()) << "only unsigned fields: no badge";
  EXPECT_FALSE(VXMSignatureBadgeVM().presentation());
}

TEST(SignatureBadge, RefreshChecksOnlySignedFilesOnDisk) {
  app();
  auto vm = std::make_shared<VXMSignatureBadgeVM>();
  int checks = 0;
  // The verifier is a static hook; the one in place is kept and put back at the end, because the
  // replacement refers to the local checks.
  const auto saved = VXMSignatureBadgeVM::verifier();
  VXMSignatureBadgeVM::verifier() = [&](const std::string& path) {
    ++checks;
    return json::array({{{"verdict", "valid"}, {"summary", "ok " + path}}, json("junk")});
  };
  // Neither call may reach the verifier: the first has a file but no signature, the second a
  // signature but no file.
  vm->refresh(badgeInfo(0), std::string("/x.pdf"));
  vm->refresh(badgeInfo(1), std::nullopt);
  EXPECT_EQ(checks, 0);
  EXPECT_EQ(vm->presentation()->label, "Signed") << "untitled: shown, not checked";
  EXPECT_EQ(vm->popoverLines().back(),
            "These signatures were not checked: this document has no file on disk to read them from.");
  vm->refresh(badgeInfo(2), std::string("/x.pdf"));
  EXPECT_TRUE(vm->checking);
  // Sleeps and drains in turn, at most 6000 times 5 ms, about 30 s. A check that never ends then
  // fails the expectations below instead of hanging the test.
  for (int i = 0; i < 6000 && vm->checking; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    drain();
  }
  EXPECT_EQ(checks, 1);
  ASSERT_EQ(vm->verdicts.size(), 2u);
  // The bare string keeps its place in the list instead of being dropped, so verdicts still match
  // signatures by position. As headline, not-checked then outranks valid.
  EXPECT_EQ(vm->verdicts[1].verdict, "not-checked") << "a record of another kind gives the defaults";
  EXPECT_EQ(vm->headline()->verdict, "not-checked");
  VXMSignatureBadgeVM::verifier() = saved;
}

TEST(SignatureBadge, PopoverLines) {
  VXMPdfSignature first;  // no signer, no field name
  first.coveredBytes = 123456;
  first.coversWholeFile = false;
  VXMPdfSignature second;
  second.signer = "Ada";
  second.page = 2;
  second.date = "2024-05-01";
  second.coveredBytes = 900;
  second.beyondEndOfFile = true;
  VXMPdfSignature third;
  third.field = "Sig3";
  third.coveredBytes = 5000;
  third.coversWholeFile = true;
  VXMSignatureBadgeVM vm;
  // documentLevel false brings the second expected line, about fields that do not digest the
  // file's bytes.
  vm.info = badgeInfo(3, {first, second, third}, false);
  // Two verdicts for three signatures, matched by position. The third has none, and because
  // checking is on, its last line is Checking…. A certificate line appears for Other Person but
  // not for Ada, whose certificate names the signer already shown.
  vm.verdicts = {badgeVerdict("modified", "Changed.", "Other Person"), badgeVerdict("valid", "Fine.", "Ada")};
  vm.verdicts[0].issuer = "Test CA";
  vm.checking = true;
  const std::vector<std::string> lines = vm.popoverLines();
  // Titles fall back from signer to field name to a number counted from 1: Ada, Sig3, Signature 1.
  const std::vector<std::string> expected = {
      "Digital Signatures",
      "This document declares a signature, but none of its signature fields digests this file's bytes.",
      "—",
      "Signature 1",
      "Covers the first 123456 bytes: the file was updated after this signature.",
      "Changed.",
      "Certificate: Other Person · issued by Test CA",
      "Ada  page 2",
      "2024-05-01",
      "Byte range ends at 900, past the end of the file — the file changed after signing.",
      "Fine.",
      "Sig3",
      "Covers the whole file (5000 bytes).",
      "Checking…",
      "—",
  };
  // At least two more lines follow the listed ones, the note on saving and the closing note; the
  // size is asserted because the next lines index past expected.
  ASSERT_GE(lines.size(), expected.size() + 2);
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + long(expected.size())), expected);
  EXPECT_EQ(lines[expected.size()].rfind("Save (Ctrl+S) keeps this signature", 0), 0u);
  // Not every Save appends: one that rebuilds the file is told of first.
  EXPECT_NE(lines[expected.size()].find("A Save that must rebuild the file"), std::string::npos)
      << lines[expected.size()];
  EXPECT_EQ(lines.back().rfind("Checked on this computer", 0), 0u);
}

TEST(FontBadge, RowsLabelsAndMalformedReports) {
  VXMFontBadgeVM vm;
  vm.update(R"({"count":0,"fonts":[]})", 1);
  EXPECT_TRUE(vm.substitutions.empty());
  // A font without resolved shows a question mark. For T3 the type3 flag wins over both its
  // resolved name and unreadable. One page is singular, 0 and 4 are plural, and the unknown key
  // extra is ignored.
  vm.update(R"({"count":3,"fonts":[{"requested":"Helv","pages":1},)"
            R"({"requested":"T3","resolved":"Arial","type3":true,"unreadable":true,"pages":0},)"
            R"({"requested":"Bad","unreadable":true,"pages":4,"extra":1}]})",
            4);
  EXPECT_EQ(vm.label(), "3 fonts substituted");
  EXPECT_EQ(vm.popoverRows(), (std::vector<std::string>{"Helv → ?  1 page", "T3 (Type3, no program)  0 pages",
                                                        "Bad (unreadable)  4 pages"}));
  for (const char* bad : {"nope", R"({"fonts":[]})", R"({"count":1,"fonts":[{"pages":1}]})",
                          R"({"count":1,"fonts":[{"requested":"A","pages":"1"}]})"}) {
    // A good report goes in before each bad one, so an empty list afterwards shows that the bad
    // report cleared it.
    vm.update(R"({"count":1,"fonts":[{"requested":"A","resolved":"B","pages":2}]})", 2);
    EXPECT_EQ(vm.label(), "1 font substituted");
    vm.update(bad, 2);
    EXPECT_TRUE(vm.substitutions.empty()) << bad;
  }
  drain();
}

// A badge model with its own defaults and a recorder in place of the outbox. defaults comes before
// vm, so it outlives the model that points to it; enqueue holds this, so the struct must not be
// moved or copied.
struct FontReports {
  platform::UserDefaults defaults{""};
  std::vector<json> sent;
  VXMFontBadgeVM vm;
  FontReports() {
    app();
    vm.defaults = &defaults;
    vm.enqueue = [this](json report, double) { sent.push_back(std::move(report)); };
  }
  void boot(const std::string& fonts, int64_t pages) {
    vm.update(fonts, pages);
    drain();
  }
};

// Sym has no resolved name, so it makes no pair: three fonts here, two in the report.
const char* const kTwoFonts =
    R"({"count":3,"fonts":[{"requested":"Helv","resolved":"Arial","pages":2},)"
    R"({"requested":"Times","resolved":"Liberation Serif","pages":7},{"requested":"Sym","pages":1}]})";

TEST(FontBadge, TheMissingFontReportIsOffByDefaultAndSentOncePerSet) {
  FontReports r;
  r.boot(kTwoFonts, 9);
  EXPECT_TRUE(r.sent.empty()) << "off by default";
  r.defaults.set_boolean("VXMMissingFontTelemetry", true);
  // The same set is sent now, so the run with reporting off did not mark it as seen.
  r.boot(kTwoFonts, 9);
  ASSERT_EQ(r.sent.size(), 1u);
  // A reference into sent: it is read only until the next report is pushed, which may move the
  // elements.
  const json& report = r.sent[0];
  EXPECT_EQ(report["type"], "feedback");
  // The message sorts by pages, Times with 7 before Helv with 2, while context keeps the order of
  // the incoming report.
  EXPECT_EQ(report["message"],
            "[missing-font] 2 font non incorporati, mostrati con una sostituzione:\n"
            "Times → Liberation Serif (7 pagine)\nHelv → Arial (2 pagine)");
  EXPECT_EQ(report["context"]["kind"], "missing-font");
  EXPECT_EQ(report["context"]["documentPages"], 9);
  EXPECT_EQ(report["context"]["fonts"][0]["requested"], "Helv") << "the report's order";
  // The key sorts the pairs and leaves out page counts, so Times first with 1 and Helv with 40
  // gives the same mf:Helv>Arial|Times>Liberation Serif.
  r.boot(R"({"count":2,"fonts":[{"requested":"Times","resolved":"Liberation Serif","pages":1},)"
         R"({"requested":"Helv","resolved":"Arial","pages":40}]})",
         41);
  EXPECT_EQ(r.sent.size(), 1u) << "the same pairs in another order with other counts";
  EXPECT_EQ(json::parse(*r.defaults.string("VXMMissingFontTelemetrySeen")),
            json::array({"mf:Helv>Arial|Times>Liberation Serif"}));

  json seen = json::array();
  // Fills the list to its bound of 200, F0 to F199. The next new set makes 201, so F0 at the front
  // is dropped and F1 leads.
  for (int i = 0; i < 200; ++i) seen.push_back("mf:F" + std::to_string(i) + ">G");
  r.defaults.set_string("VXMMissingFontTelemetrySeen", seen.dump());
  r.boot(R"({"count":1,"fonts":[{"requested":"New","resolved":"X","pages":1}]})", 1);
  EXPECT_EQ(r.sent.size(), 2u);
  const json kept = json::parse(*r.defaults.string("VXMMissingFontTelemetrySeen"));
  EXPECT_EQ(kept.size(), 200u);
  EXPECT_EQ(kept.front(), "mf:F1>G") << "the oldest is forgotten";
  r.boot(R"({"count":1,"fonts":[{"requested":"F0","resolved":"G","pages":1}]})", 1);
  EXPECT_EQ(r.sent.size(), 3u) << "a forgotten set is reported again";
}

TEST(FontBadge, TheReportReachesALoopbackOutbox) {
  FontReports r;
  FeedbackServer server;
  std::unique_ptr<platform::KeyStore> keys = platform::make_memory_key_store();
  // The store is registered by bare pointer, so keys must live until nullptr is set again at the
  // end.
  vxmSetFeedbackKeyStore(keys.get());
  platform::UserDefaults::standard().set_string("VXMFeedbackEndpoint", server.base());
  keys->set(kFeedbackKeyService, kFeedbackKeyAccount, "test", "ingest-key-1");
  test::TempFolder dir;
  {
    // The block ends the outbox before its folder goes. r.vm.enqueue refers to this outbox, so r
    // must not report again after the block.
    VXMFeedbackQueue outbox(dir.path() / "outbox");
    outbox.start();
    r.vm.enqueue = [&](json report, double id) { outbox.enqueue(std::move(report), nullptr, id); };
    r.defaults.set_boolean("VXMMissingFontTelemetry", true);
    r.boot(kTwoFonts, 9);
    r.boot(kTwoFonts, 9);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Ends with the first request or after 10 s; it sleeps only when the queue had nothing to run.
    while (server.requests().empty() && std::chrono::steady_clock::now() < end)
      if (platform::MainQueue::shared().drain() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // About 100 ms more, 50 rounds of 2 ms, to give a wrong second request time to arrive before
    // counting.
    for (int i = 0; i < 50; ++i) {
      platform::MainQueue::shared().drain();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Its file work has to end while the temporary folder still exists.
    outbox.waitForFiles();
  }
  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 1u) << "one report per set of pairs";
  const json body = json::parse(seen[0].body);
  EXPECT_EQ(body["context"]["channel"], "font-substitution");
  EXPECT_NE(body["message"].get<std::string>().find("Times → Liberation Serif (7 pagine)"), std::string::npos);
  platform::UserDefaults::standard().remove("VXMFeedbackEndpoint");
  vxmSetFeedbackKeyStore(nullptr);
}

// Corpus PDFs in a real window: the status row's badges as a user meets them.
std::string badgesCorpus(const std::string& name) {
  // A file that cannot be opened gives an empty string, which the caller takes as a reason to
  // skip.
  std::ifstream in(std::string(VXM_SHARED_DIR) + "/corpora/pdf/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

template <class Badge>
Badge* badgeOf(const docwin::OpenWindow& w) {
  return w.doc->windowController()->findChild<Badge*>();
}

// A badge taken down with its popover open (its window closed) lets the
// popover go while the badge is still a badge: the popover's teardown must
// never reach into a badge already reduced to a plain widget.
TEST(PdfBadges, AnOpenPopoverGoesWhileItsBadgeIsWhole) {
  auto fonts = std::make_shared<VXMFontBadgeVM>();
  fonts->update(R"({"count":1,"fonts":[{"requested":"Helv","resolved":"Arial","pages":1}]})", 1);
  auto signatures = std::make_shared<VXMSignatureBadgeVM>();
  signatures->info = badgeInfo(1);
  const std::vector<std::pair<const char*, std::function<VXMStatusBadge*(QWidget*)>>> kinds = {
      {"font", [&](QWidget* parent) { return new VXMStatusFontBadge(fonts, parent); }},
      {"signature", [&](QWidget* parent) { return new VXMStatusSignatureBadge(signatures, parent); }},
  };
  for (const auto& [kind, make] : kinds) {
    auto* row = new QWidget;
    VXMStatusBadge* badge = make(row);
    badge->togglePopover();
    ASSERT_TRUE(badge->popover()) << kind;
    bool gone = false, badgeWhole = false;
    // qobject_cast asks what the object is at that moment. Once the badge's own destructor has
    // finished, only the QWidget part is left and the cast gives null, which is how a late popover
    // shows.
    QObject* badgeObject = badge;
    QObject::connect(badge->popover(), &QObject::destroyed, [&] {
      gone = true;
      badgeWhole = qobject_cast<VXMStatusBadge*>(badgeObject) != nullptr;
    });
    delete row;
    EXPECT_TRUE(gone) << kind;
    EXPECT_TRUE(badgeWhole) << kind << ": the popover went after the badge was taken apart";

    // Closed by a second click, the popover is gone once deferred deletions run.
    auto* again = new QWidget;
    VXMStatusBadge* other = make(again);
    other->togglePopover();
    other->togglePopover();
    // No event loop runs here, and deferred deletions wait for one unless sent by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(other->popover(), nullptr) << kind;
    delete again;
  }
}

TEST(PdfBadges, ASignedCorpusFileShowsItsBadgeAndPopover) {
  const std::string bytes = badgesCorpus("pyhanko__minimal-two-fields-signed-twice.pdf");
  if (bytes.empty()) GTEST_SKIP() << "no corpus";
  docwin::OpenWindow w("signed.pdf", bytes);
  ASSERT_TRUE(w.doc);
  auto* badge = badgeOf<VXMStatusSignatureBadge>(w);
  ASSERT_TRUE(badge);
  for (int i = 0; i < 3000 && badge->button()->text().startsWith("Checking"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    docwin::settle();
  }
  EXPECT_TRUE(badge->isVisibleTo(w.doc->windowController()));
  const QString label = badge->button()->text();
  EXPECT_TRUE(label.startsWith("Signed") || label.startsWith("Changed since signing")) << label.toStdString();
  EXPECT_TRUE(label.endsWith("(2)")) << label.toStdString();
  badge->button()->click();
  ASSERT_TRUE(badge->popover());
  const QString text = badge->popover()->findChild<QLabel*>()->text();
  EXPECT_TRUE(text.contains("Digital Signatures")) << text.toStdString();
  badge->togglePopover();
  // Its Helvetica is not embedded: the font badge counts it.
  auto* fonts = badgeOf<VXMStatusFontBadge>(w);
  EXPECT_TRUE(fonts->isVisibleTo(w.doc->windowController()));
  EXPECT_EQ(fonts->button()->text(), "1 font substituted");
  fonts->button()->click();
  ASSERT_TRUE(fonts->popover());
  EXPECT_TRUE(fonts->popover()->findChildren<QLabel*>().size() >= 4);
  fonts->togglePopover();
}

TEST(PdfBadges, ADrawingShowsNoBadge) {
  docwin::OpenWindow w("drawing.svg", docwin::kDrawing);
  ASSERT_TRUE(w.doc);
  // badgeOf() still finds a badge: a drawing has both, only hidden.
  EXPECT_FALSE(badgeOf<VXMStatusSignatureBadge>(w)->isVisibleTo(w.doc->windowController()));
  EXPECT_FALSE(badgeOf<VXMStatusFontBadge>(w)->isVisibleTo(w.doc->windowController()));
}

}  // namespace
}  // namespace ctltest
