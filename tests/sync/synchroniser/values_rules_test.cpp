// The synchroniser's values, path rules, construction, settings and
// observing, without a server.
#include <gtest/gtest.h>
#include <unistd.h>

#include <random>

#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "sync/core/atomic_install.h"
#include "sync/core/text_cut.h"
#include "sync/documents/file_ops.h"
#include "sync/synchroniser/path_rules.h"
#include "tests/sync/synchroniser/sync_test_util.h"

namespace {

using vsync::QuendrixDocumentBytesState;
using vsync::QuendrixDocumentStore;
using vsync::QuendrixDocumentSyncError;
using vsync::QuendrixPathRules;
using vsync::UUID;
using Row = QuendrixDocumentStore::DocumentRow;

// Rows get a fresh random id, so several can sit in one store without colliding, and a fixed
// modification time. The name and path are stored as given and not derived from each other; fields
// not set here keep the defaults of the row type, so a test spells out only what it is about.
Row valuesRow(const std::string& name, const std::string& path) {
  Row r;
  r.docID = UUID::random();
  r.name = name;
  r.relativePath = path;
  r.modifiedAt = cloud::Date{1000};
  return r;
}

// Each case edits a fresh row, then compares what makeDocument derives from it: the state of the
// bytes, the presence of a local URL and the origin device. The table also fixes the order of
// precedence, for instance that a running download hides the cloud only state.
TEST(SynchroniserValues, DerivationFromTheRow) {
  test::TempFolder tmp;
  synctest::Device d(tmp.path());
  const std::string me = d.sync->deviceID();
  struct Case {
    const char* what;
    std::function<void(Row&)> edit;
    // Fractions of running downloads by document id, handed to makeDocument beside the row because
    // the row itself does not carry them.
    std::map<UUID, double> downloads;
    QuendrixDocumentBytesState state;
    bool hasLocalURL;
    std::string origin;
  };
  // The downloads map is built together with the table, before any row exists, so the case needs
  // an id known in advance; its edit puts this id over the random one from valuesRow. With
  // different ids the row would read as cloud only.
  const UUID fixed = UUID::random();
  const Case cases[] = {
      {"local", [](Row&) {}, {}, QuendrixDocumentBytesState::local(), true, me},
      {"cloud only", [](Row& r) { r.bytesState = QuendrixDocumentStore::BytesState::cloudOnly; }, {},
       QuendrixDocumentBytesState::cloudOnly(), false, me},
      {"downloading over cloud only",
       [&](Row& r) {
         r.docID = fixed;
         r.bytesState = QuendrixDocumentStore::BytesState::cloudOnly;
       },
       {{fixed, 0.5}}, QuendrixDocumentBytesState::downloading(0.5), false, me},
      {"a newer version waits",
       [](Row& r) {
         // The local bytes are still those last synced ("a" and "a") while the remote hash has
         // moved on to "b": that is a newer version waiting. The old bytes stay usable, so a local
         // URL is still expected.
         r.contentHash = "a";
         r.syncedHash = "a";
         r.remoteHash = "b";
       },
       {}, QuendrixDocumentBytesState::remoteChangeWaiting(), true, me},
      {"the same bytes arrived",
       [](Row& r) {
         // The synced hash lags behind at "a", but content and remote agree on "b", so there is
         // nothing left to fetch and the state is plain local.
         r.contentHash = "b";
         r.syncedHash = "a";
         r.remoteHash = "b";
       },
       {}, QuendrixDocumentBytesState::local(), true, me},
      {"out of the sync never waits",
       [](Row& r) {
         // Content and remote hashes differ here too, yet a row that is not enrolled reports
         // local.
         r.enrolled = false;
         r.contentHash = "a";
         r.remoteHash = "b";
       },
       {}, QuendrixDocumentBytesState::local(), true, me},
      {"origin from the remote device", [](Row& r) { r.remoteDeviceID = "R"; }, {},
       QuendrixDocumentBytesState::local(), true, "R"},
      {"origin of its own",
       [](Row& r) {
         // With both ids set, the row's own origin wins over the remote device; the case before
         // shows that the remote device is used when no origin is set.
         r.remoteDeviceID = "R";
         r.originDeviceID = "O";
       },
       {}, QuendrixDocumentBytesState::local(), true, "O"},
  };
  for (const auto& c : cases) {
    Row r = valuesRow("Plan", "Plan.pdf");
    c.edit(r);
    const auto doc = d.sync->makeDocument(r, c.downloads, {});
    // The case's label goes into the failure text, since the line number is the same for the whole
    // table.
    EXPECT_EQ(doc.bytesState, c.state) << c.what;
    EXPECT_EQ(doc.localURL.has_value(), c.hasLocalURL) << c.what;
    EXPECT_EQ(doc.originDeviceID, c.origin) << c.what;
    EXPECT_EQ(doc.createdOnThisDevice, c.origin == me) << c.what;
  }
  Row r = valuesRow("Plan", "Plan.pdf");
  // The platform is matched by exact spelling: "macOS" gives no platform, while "macos" further
  // down gives one. An unknown platform or a companion id that does not parse leaves its field
  // unset instead of failing the whole document.
  r.remotePlatform = "macOS";
  r.companionOf = "not a uuid";
  r.referencedPath = "";
  // The third argument holds the upload fractions by id. Passing it empty in the later call makes
  // uploadFraction unset again, so the value comes from the argument and not from the row.
  auto doc = d.sync->makeDocument(r, {}, {{r.docID, 0.25}});
  EXPECT_FALSE(doc.lastModifiedOnPlatform);
  EXPECT_FALSE(doc.companionOf);
  EXPECT_TRUE(doc.isReferenced);
  EXPECT_EQ(doc.uploadFraction, 0.25);
  r.remotePlatform = "macos";
  r.companionOf = UUID::random().uuidString();
  doc = d.sync->makeDocument(r, {}, {});
  EXPECT_EQ(doc.lastModifiedOnPlatform, vsync::QuendrixPlatform::macOS);
  EXPECT_EQ(doc.companionOf, UUID::parse(*r.companionOf));
  EXPECT_FALSE(doc.uploadFraction);
}

// Equality of byte states takes in the fraction, so two downloads at 0.5 and 0.25 differ. The
// error texts are compared word for word, which means that rewording one breaks this test.
TEST(SynchroniserValues, EqualityDescriptionsAndProgress) {
  EXPECT_EQ(QuendrixDocumentBytesState::downloading(0.5), QuendrixDocumentBytesState::downloading(0.5));
  EXPECT_NE(QuendrixDocumentBytesState::downloading(0.5), QuendrixDocumentBytesState::downloading(0.25));
  EXPECT_NE(QuendrixDocumentBytesState::downloading(0.5), QuendrixDocumentBytesState::local());
  // A written-out id lets the expected texts be literals; its letters are upper case because that
  // is how the descriptions print an id.
  const UUID id = *UUID::parse("0A1B2C3D-0000-4000-8000-00000000ABCD");
  const std::pair<QuendrixDocumentSyncError, std::string> errors[] = {
      {QuendrixDocumentSyncError::unknownDocument(id), "unknown document 0A1B2C3D-0000-4000-8000-00000000ABCD"},
      {QuendrixDocumentSyncError::outsideDocumentsDirectory("/tmp/x.pdf"),
       "/tmp/x.pdf is outside the documents directory"},
      {QuendrixDocumentSyncError::notARegularFile("/tmp/d"), "/tmp/d is not a regular file"},
      {QuendrixDocumentSyncError::bytesNotFound(id), "no bytes in the cloud for 0A1B2C3D-0000-4000-8000-00000000ABCD"},
      {QuendrixDocumentSyncError::hashMismatch(id),
       "downloaded bytes of 0A1B2C3D-0000-4000-8000-00000000ABCD do not match their hash"},
      {QuendrixDocumentSyncError::syncUnavailable(), "cloud sync is not available"},
  };
  for (const auto& [e, text] : errors) EXPECT_EQ(e.description(), text);
  vsync::QuendrixDocumentChange progress;
  progress.kind = vsync::QuendrixDocumentChange::Kind::downloadProgress;
  // A change event counts as progress according to the kind of the change inside it:
  // downloadProgress does, listChanged does not. An upload progress event counts by its own kind.
  EXPECT_TRUE(vsync::QuendrixDocumentEvent::of(progress).isProgress());
  EXPECT_TRUE(vsync::QuendrixDocumentEvent::uploadProgress(id, 0.5).isProgress());
  EXPECT_FALSE(vsync::QuendrixDocumentEvent::of(vsync::QuendrixDocumentChange::listChanged()).isProgress());
  EXPECT_FALSE(vsync::QuendrixDocumentEvent::quotaExceeded().isProgress());
}

TEST(SynchroniserPathRules, SanitizedRelativePaths) {
  // Together with ".pdf" this makes 304 bytes. The limit is 255 for each piece and the extension
  // is kept, so 251 letters of the stem remain.
  const std::string longStem(300, 'a');
  // 100 three-byte characters: 300 bytes, cut on a character boundary.
  std::string wide;
  // The extension takes 4 of the 255 bytes and leaves 251, which would end two bytes into the 84th
  // character; the stem therefore goes back to 83 characters, 249 bytes.
  for (int i = 0; i < 100; ++i) wide += "\u20AC";
  // Unusable pieces are dropped, not resolved: in the first case ".." does not take "2024" away
  // with it. The fallback stands in for an unusable last piece, and a slash inside it becomes "-",
  // so it cannot add a folder. When neither gives a name, "Document" is used.
  const struct {
    std::string path, fallback, expected;
  } cases[] = {
      {"/Reports//2024/./../.hidden/plan.pdf", "whatever", "Reports/2024/plan.pdf"},
      {"../..", "Q3/Q4 plan", "Q3-Q4 plan"},
      {"../..", "", "Document"},
      {"..", "..", "Document"},
      // Control characters (C0, DEL, C1) and bidirectional controls go; the rest of the piece stays.
      {std::string("Work/a\0b.pdf/x.pdf", 18), "", "Work/ab.pdf/x.pdf"},
      {"Work/tab\there.pdf", "", "Work/tabhere.pdf"},
      {"", std::string("ctl\x01name", 8), "ctlname"},
      {"Inv\u202Egpj.pdf", "", "Invgpj.pdf"},
      {"a\u2066b\u2069c\u200Ed\u200Fe\u061Cf\u202Ag\u202Dh\x7F\u0085.pdf", "", "abcdefgh.pdf"},
      {"Caf\u00E9 \u20AC \u05D0.pdf", "", "Caf\u00E9 \u20AC \u05D0.pdf"},
      // The last piece is the file: unusable, it gives way to the fallback with its extension.
      {"Work/.hidden.pdf", "Plan", "Work/Plan.pdf"},
      {"Work/\x01.pdf", "Plan", "Work/Plan.pdf"},
      {"\u202E.pdf", "\u202EPlan", "Plan.pdf"},
      {"Work/..", "Plan.pdf", "Work/Plan.pdf"},
      {"Work/" + longStem + ".pdf", "", "Work/" + std::string(251, 'a') + ".pdf"},
      {wide + ".pdf", "", wide.substr(0, 249) + ".pdf"},
      {"\u202E" + wide + ".pdf", "", wide.substr(0, 249) + ".pdf"},
  };
  for (const auto& c : cases) {
    const auto got = QuendrixPathRules::sanitizedRelativePath(c.path, c.fallback);
    EXPECT_EQ(got, c.expected) << c.path;
    std::size_t start = 0;
    // The last piece has no slash after it, so its end is set to the length of the text; start
    // then becomes one more than that length and the loop ends.
    while (start <= got.size()) {
      auto slash = got.find('/', start);
      if (slash == std::string::npos) slash = got.size();
      EXPECT_LE(slash - start, 255u) << c.path;
      start = slash + 1;
    }
  }
}

// Whatever bytes another device sends, the path rules answer a relative path
// inside the folder: pieces that are neither empty, hidden, "." nor "..", of
// at most 255 bytes, without control characters; and a text is cut on the
// bytes it measured, valid UTF-8 or not.
TEST(SynchroniserPathRules, AnyBytesGiveARelativePathInsideTheFolder) {
  // These bytes are all continuation bytes, so there is no character start to go back to. The cut
  // must then fall at exactly 255 instead of going back to nothing, both for a folder piece and
  // for the fallback name.
  const std::string invalid(300, '\x80');
  EXPECT_EQ(QuendrixPathRules::sanitizedRelativePath(invalid + "/a.pdf", ""), std::string(255, '\x80') + "/a.pdf");
  EXPECT_EQ(QuendrixPathRules::sanitizedRelativePath("", invalid), std::string(255, '\x80'));
  // The NUL is appended on its own because a string built from a literal stops at the first NUL.
  const std::string alphabet = std::string("/./..\x80\xBF\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xFF\x01\x1F\x7F"
                                           "\xC2\x85\xE2\x80\xAE aZ.pdf") + std::string(1, '\0');
  // The fixed seed makes runs of the same build repeat the same inputs, so a failing round can be
  // reproduced. Adding or moving a call to random changes the inputs of the rounds after it.
  std::mt19937 random(172);
  // The length is 0 to most bytes. About one byte in four is drawn from all 256 values and the
  // rest from the alphabet, so that slashes, dots and broken characters meet often enough to
  // matter.
  auto bytes = [&](std::size_t most) {
    std::string out(random() % (most + 1), '\0');
    for (char& c : out) c = random() % 4 == 0 ? static_cast<char>(random() % 256) : alphabet[random() % alphabet.size()];
    return out;
  };
  // Nothing is created under this root; the check below works on the text of the path alone.
  const std::filesystem::path root = "/synced/Quirnel";
  for (int round = 0; round < 20000; ++round) {
    // Now and then a piece past 255 bytes of one byte repeated.
    std::string path = bytes(40);
    // The run is 250 to 549 bytes long, so it falls on both sides of the 255 limit, and the random
    // bytes around it may join it into a longer piece or split it.
    if (random() % 8 == 0) path += std::string(250 + random() % 300, alphabet[random() % alphabet.size()]) + bytes(8);
    const std::string fallback = random() % 8 == 0 ? std::string(256 + random() % 200, '\x80') : bytes(20);
    const std::string got = QuendrixPathRules::sanitizedRelativePath(path, fallback);
    // Both inputs are printed escaped with any failure of the round, since raw control bytes would
    // be unreadable in the output.
    SCOPED_TRACE(::testing::PrintToString(path) + " / " + ::testing::PrintToString(fallback));
    // This must stop the test rather than only record a failure: front and back below are
    // undefined on an empty string.
    ASSERT_FALSE(got.empty());
    ASSERT_NE(got.front(), '/');
    ASSERT_NE(got.back(), '/');
    ASSERT_EQ(got.find('\0'), std::string::npos);
    // Removing controls a second time changes nothing, which shows that none are left in the
    // result.
    EXPECT_EQ(QuendrixPathRules::withoutControls(got), got);
    for (std::size_t start = 0; start <= got.size();) {
      std::size_t slash = got.find('/', start);
      if (slash == std::string::npos) slash = got.size();
      const std::string piece = got.substr(start, slash - start);
      ASSERT_FALSE(piece.empty());
      // A piece that does not start with a dot is neither ".", ".." nor hidden, so one check
      // covers all three.
      ASSERT_NE(piece.front(), '.');
      ASSERT_LE(piece.size(), 255u);
      start = slash + 1;
    }
    const std::filesystem::path placed = (root / got).lexically_normal();
    ASSERT_TRUE(std::filesystem::path(got).is_relative());
    // Searching backwards from position 0 is a test for a prefix. The slash after the root
    // matters: without it a neighbour such as "/synced/Quirnel Old" would pass as inside.
    ASSERT_EQ(placed.string().rfind(root.string() + "/", 0), 0u) << placed;
  }
}

TEST(SynchroniserPathRules, CutsAreMeasuredOnBytesValidOrNot) {
  const std::string euro = "\u20AC";  // three bytes
  // A cut inside a character goes back to where that character starts: 4 bytes of "ab" plus a
  // three-byte sign give the 2 bytes "ab". It goes back only to a real lead byte, so stray
  // continuation bytes and those after \xFF are cut at the limit itself. An incomplete character
  // before the cut is left as it was.
  const struct {
    std::string text;
    std::size_t limit;
    std::string want;
  } cases[] = {
      {"abc", 5, "abc"},
      {"abcdef", 3, "abc"},
      {"ab" + euro, 4, "ab"},           // the cut would split the euro sign
      {"ab" + euro, 5, "ab" + euro},
      {"a" + euro + "b", 2, "a"},
      {std::string(10, '\x80'), 4, std::string(4, '\x80')},   // no character to spare: cut where measured
      {std::string("\xE2\x82\xE2\x82\xAC", 5), 3, std::string("\xE2\x82", 2)},
      {std::string("ab\xF0\x9F\x98\x80", 6), 5, "ab"},
      {std::string("ab\xFF\x80\x80", 5), 4, std::string("ab\xFF\x80", 4)},
      {"", 0, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(vsync::cutText(c.text, c.limit), c.want) << ::testing::PrintToString(c.text);
}

// Names that read alike compare equal once composed; a log shows the
// controls a name had; and a path whose name reads as another document's
// (a row only in the cloud, a file in the folder) is not free.
TEST(SynchroniserPathRules, NamesThatReadAsAnotherAreTaken) {
  using vsync::QuendrixPathRules;
  // The composed form folds an accent written separately into one letter and the Kelvin sign into
  // "K". Text that is not valid UTF-8 comes back unchanged.
  const struct {
    std::string text, composed;
  } forms[] = {
      {"Cafe\u0301", "Caf\u00E9"},  {"Caf\u00E9", "Caf\u00E9"},        {"\u212Aey", "Key"},
      {"plain", "plain"},           {"\xFF\xFE bad", "\xFF\xFE bad"},  {"", ""},
  };
  for (const auto& f : forms)
    EXPECT_EQ(QuendrixPathRules::composed(f.text), f.composed) << ::testing::PrintToString(f.text);
  // The other forms a name may be written in: what a free name is checked against.
  using Forms = std::optional<std::vector<std::string>>;
  // The name asked about is not in its own list of other forms. The second argument is the largest
  // number of forms the caller accepts.
  EXPECT_EQ(QuendrixPathRules::otherFormsOf("Key.pdf", 8), Forms(std::vector<std::string>{"\u212Aey.pdf"}));
  // An empty list means that there is no other way to write the name. It differs from no list at
  // all, which the later cases expect when the forms are too many or the text is not valid UTF-8.
  EXPECT_EQ(QuendrixPathRules::otherFormsOf("Plan 2.pdf", 8), Forms(std::vector<std::string>{}));
  const auto cafeForms = QuendrixPathRules::otherFormsOf("Caf\u00E9", 8);
  ASSERT_TRUE(cafeForms);
  EXPECT_NE(std::find(cafeForms->begin(), cafeForms->end(), "Cafe\u0301"), cafeForms->end());
  // Each "K" can be written in two ways, so three of them give 2 x 2 x 2 = 8 spellings, 7 besides
  // the name itself. A limit of 7 is just enough, and 6 gives no list instead of a shortened one.
  EXPECT_EQ(QuendrixPathRules::otherFormsOf("KKK", 7)->size(), 7u);
  EXPECT_EQ(QuendrixPathRules::otherFormsOf("KKK", 6), Forms()) << "seven other forms, six allowed";
  EXPECT_EQ(QuendrixPathRules::otherFormsOf("\xFF\xFE bad", 8), Forms());
  // Unlike the path rules, which remove controls from a name, this keeps them visible as code
  // points, so that a log shows what was sent.
  EXPECT_EQ(QuendrixPathRules::withControlsShown("Re\x01po\x1b\x7frt\xC2\x85 \u202Efdp.pdf"),
            "Re<U+0001>po<U+001B><U+007F>rt<U+0085> <U+202E>fdp.pdf");
  EXPECT_EQ(QuendrixPathRules::withControlsShown("Caf\u00E9.pdf"), "Caf\u00E9.pdf");

  test::TempFolder tmp;
  synctest::Device d(tmp.path());
  Row cafe = valuesRow("Caf\u00E9", "Plans/Caf\u00E9.pdf");
  // No file is written for this row, so a refusal below can come only from the row in the store.
  cafe.bytesState = vsync::QuendrixDocumentStore::BytesState::cloudOnly;
  d.sync->store().upsert(cafe);
  const UUID other = UUID::random();
  EXPECT_FALSE(d.sync->isRelativePathFree("Plans/Cafe\u0301.pdf", other));
  // A document's own row does not stand in its way, so it may take a different spelling of its own
  // name.
  EXPECT_TRUE(d.sync->isRelativePathFree("Plans/Cafe\u0301.pdf", cafe.docID));
  EXPECT_TRUE(d.sync->isRelativePathFree("Cafe\u0301.pdf", other)) << "another folder";
  // The number goes between stem and extension, and the accent stays written as the caller wrote
  // it: composing serves the comparison, not the result.
  EXPECT_EQ(d.sync->freeRelativePath("Plans/Cafe\u0301.pdf", other), "Plans/Cafe\u0301 2.pdf");
  // A file of the folder, written with a Kelvin sign, reads as a plain name.
  synctest::writeFile(d.docs() / "\u212Aey.pdf", "x");
  EXPECT_FALSE(d.sync->isRelativePathFree("Key.pdf", other));
  // Once the file carries the asking document's id, the same path counts as free for that
  // document.
  vsync::QuendrixDocumentTag::write(other, d.docs() / "\u212Aey.pdf");
  EXPECT_TRUE(d.sync->isRelativePathFree("Key.pdf", other)) << "its own file";
}

TEST(SynchroniserPathRules, ReceivedContentMustBeOfTheKindItsNameSays) {
  // The name chooses the rule and the first bytes must satisfy it. The PDF mark has to stand at
  // the very start, so a script with the mark on a later line is refused. SVG text may have a byte
  // order mark and white space before its "<". Names of other kinds, or without an extension, take
  // any content.
  const struct {
    const char* name;
    // A string rather than a C string, because the TIFF head contains a NUL and is built with its
    // length.
    std::string head;
    bool taken;
  } cases[] = {
      {"Report.pdf", "%PDF-1.7\n", true},
      {"Report.PDF", "%PDF-2.0", true},
      {"Report.pdf", "#!/bin/sh\nrm -rf ~\n%PDF-1.4\n", false},
      {"Report.pdf", "", false},
      {"Report.pdf", " %PDF-1.4", false},
      {"Logo.png", "\x89PNG\r\n\x1a\nIHDR", true},
      {"Logo.png", "GIF89a", false},
      {"Photo.jpg", "\xFF\xD8\xFF\xE0", true},
      {"Scan.tiff", std::string("II*\0", 4), true},
      {"Scan.tif", "MZ", false},
      {"Drawing.svg", "\xEF\xBB\xBF\n  <svg", true},
      {"Drawing.svg", "<?xml version=\"1.0\"?>", true},
      {"Drawing.svg", "{\"svg\": 1}", false},
      {"Drawing.svgz", "\x1F\x8B\x08", true},
      {"Drawing.svgz", "<svg", false},
      {"Art.ai", "%!PS-Adobe-3.0", true},
      {"Layers.psd", "8BPS", true},
      {"Notes.txt", "anything", true},
      {"README", "#!/bin/sh", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(QuendrixPathRules::contentMatchesName(c.name, c.head), c.taken) << c.name << " " << c.head;
}

TEST(SynchroniserPathRules, NamesMadeFromLongNamesStayWithinAFolderEntry) {
  std::string wide;
  for (int i = 0; i < 90; ++i) wide += "\u20AC";  // 270 bytes
  // A free name's number and extension are kept; the stem is cut on a character boundary.
  const std::string numbered = QuendrixPathRules::numberedName(wide, 12, "pdf");
  // " 12.pdf" takes 7 bytes and leaves 248 for the stem; whole three-byte characters fit up to
  // 246.
  EXPECT_EQ(numbered, wide.substr(0, 246) + " 12.pdf");
  EXPECT_EQ(QuendrixPathRules::numberedName("Plan", 2, ""), "Plan 2");
  // A long number and a 240-byte extension take 249 bytes with the space and the dot, leaving 6
  // for the stem; the limit must hold here as well.
  EXPECT_LE(QuendrixPathRules::numberedName(std::string(300, 'x'), 1234567, std::string(240, 'e')).size(), 255u);
  // The hidden name a file is staged under beside its place.
  for (const std::string& name : {std::string("Plan.pdf"), std::string(218, 'n') + ".pdf", wide, std::string(255, 'z')}) {
    const std::string staged = vsync::AtomicInstall::temporaryName(name);
    EXPECT_LE(staged.size(), 255u) << name.size();
    EXPECT_EQ(staged[0], '.');
    EXPECT_NE(staged.find(".tmp-" + std::to_string(::getpid()) + "-"), std::string::npos) << "the writer's pid";
    // Staged twice (a copy of a staged copy) it still fits.
    EXPECT_LE(vsync::AtomicInstall::temporaryName(staged).size(), 255u);
    // Never cut inside a character: what is kept of the name is valid UTF-8 up to the tail.
    const std::string kept = staged.substr(1, staged.rfind(".tmp-") - 1);
    EXPECT_EQ(name.compare(0, kept.size(), kept), 0);
    // Only a shortened name has a first dropped byte to look at. If that byte is a continuation
    // byte (top bits 10), the cut went through a character.
    if (!kept.empty() && kept.size() < name.size()) {
      EXPECT_NE(static_cast<unsigned char>(name[kept.size()]) & 0xC0, 0x80u) << name.size();
    }
  }
  EXPECT_EQ(vsync::AtomicInstall::temporaryName("Plan.pdf").rfind(".Plan.pdf.tmp-", 0), 0u);
}

// Only the last extension counts, whatever its case, so "drawing.svg.gz" is not taken for an SVG.
TEST(SynchroniserPathRules, ContentTypesByExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"Scan.PDF", "com.adobe.pdf"}, {"logo.svgz", "public.svg-image"}, {"Logo.Svg", "public.svg-image"},
      {"notes.txt", ""},             {"README", ""},                    {"drawing.svg.gz", ""},
      {"photo.JPEG", "public.jpeg"}, {"layout.idml", "com.adobe.indesign-idml-package"},
  };
  for (const auto& [name, type] : cases) EXPECT_EQ(QuendrixPathRules::defaultContentType(name), type) << name;
}

TEST(SynchroniserPathRules, CloudPathFollowsMoves) {
  using P = QuendrixDocumentStore::Pending;
  // Sent once, then moved A to B and back before the first move went.
  Row r = valuesRow("A", "A.pdf");
  // A synced hash marks the row as one the cloud already has, so its old path there has to be
  // remembered.
  r.syncedHash = "h";
  r.relativePath = "B.pdf";
  // The row must carry the new path before this call; the old one is passed beside it, because the
  // row no longer knows it.
  QuendrixPathRules::notePathChange(r, "A.pdf");
  EXPECT_EQ(r.cloudPath, "A.pdf");
  EXPECT_EQ(r.pendingMask, P::metadata | P::rename);
  r.relativePath = "A.pdf";
  QuendrixPathRules::notePathChange(r, "B.pdf");
  // The cloud path stays at the first place, not the latest one left ("B.pdf"), since neither move
  // was sent. The file is back where the cloud has it, so the rename bit goes.
  EXPECT_EQ(r.cloudPath, "A.pdf");
  EXPECT_EQ(r.pendingMask & P::rename, 0);
  // Never sent: bits 1 and 8, no cloud path.
  Row fresh = valuesRow("N", "N.pdf");
  fresh.relativePath = "M.pdf";
  QuendrixPathRules::notePathChange(fresh, "N.pdf");
  EXPECT_EQ(fresh.pendingMask, P::metadata | P::rename);
  EXPECT_FALSE(fresh.cloudPath);
  // Out of the sync: no bits, but the old path is remembered.
  Row out = valuesRow("O", "O.pdf");
  out.enrolled = false;
  // A remote hash alone is enough for the cloud to know the document, even though this row has no
  // synced hash and is not enrolled.
  out.remoteHash = "h";
  out.relativePath = "P.pdf";
  QuendrixPathRules::notePathChange(out, "O.pdf");
  EXPECT_EQ(out.pendingMask, 0);
  EXPECT_EQ(out.cloudPath, "O.pdf");
}

TEST(SynchroniserPathRules, FreePathsAndRelativePaths) {
  test::TempFolder tmp;
  synctest::Device d(tmp.path());
  auto& store = d.sync->store();
  Row a = valuesRow("Report", "Plans/Report.pdf"), b = valuesRow("Report 2", "Plans/Report 2.pdf"),
      n = valuesRow("Notes", "Notes");
  store.upsert(a);
  store.upsert(b);
  store.upsert(n);
  const UUID other = UUID::random();
  // No file exists yet, so the rows alone take the names: "Report.pdf" belongs to one row and
  // "Report 2.pdf" to another, and 3 is the first free number.
  EXPECT_EQ(d.sync->freeRelativePath("Plans/Report.pdf", other), "Plans/Report 3.pdf");
  EXPECT_EQ(d.sync->freeRelativePath("Notes", other), "Notes 2");
  // The document that holds the path gets it back without a number.
  EXPECT_EQ(d.sync->freeRelativePath("Plans/Report.pdf", a.docID), "Plans/Report.pdf");
  // A file without the attribute takes its path; one with D's attribute and D's row is D's only.
  synctest::writeFile(d.docs() / "Loose.pdf", "x");
  EXPECT_FALSE(d.sync->isRelativePathFree("Loose.pdf", other));
  synctest::writeFile(d.docs() / "Plans/Report.pdf", "x");
  // The tag ties the file to its document: the path stays free for that id and is taken for the
  // others.
  vsync::QuendrixDocumentTag::write(a.docID, d.docs() / "Plans/Report.pdf");
  EXPECT_TRUE(d.sync->isRelativePathFree("Plans/Report.pdf", a.docID));
  EXPECT_FALSE(d.sync->isRelativePathFree("Plans/Report.pdf", b.docID));

  std::filesystem::create_directories(tmp.path() / "Quirnel Old");
  std::filesystem::create_symlink(d.docs(), tmp.path() / "link");
  // The documents folder itself has no relative path, nor has a place outside it. A path through a
  // symbolic link is resolved first, so it gives the same answer as the direct one.
  EXPECT_FALSE(d.sync->relativePath(d.docs()));
  EXPECT_FALSE(d.sync->relativePath(tmp.path() / "Quirnel Old" / "x.pdf"));
  EXPECT_EQ(d.sync->relativePath(tmp.path() / "link" / "Plans" / "Report.pdf"), "Plans/Report.pdf");
}

TEST(SynchroniserObject, Construction) {
  test::TempFolder tmp;
  std::string deviceID;
  // Left in the incoming folder before the synchroniser exists, to show that construction empties
  // that folder.
  synctest::writeFile(tmp.path() / "VXMData" / "QuendrixSync" / "QuendrixSync-pdf" / "incoming" / "left.part", "x");
  {
    // The inner scope ends the first device before the second one opens the same folder.
    synctest::Device d(tmp.path());
    deviceID = d.sync->deviceID();
    // Parsing and printing the id again gives the same text, so the device id is kept in the usual
    // written form of a UUID.
    EXPECT_EQ(UUID::parse(deviceID)->uuidString(), deviceID);
    EXPECT_TRUE(std::filesystem::is_empty(d.sync->incomingDirectory()));
    EXPECT_TRUE(std::filesystem::is_directory(d.sync->outboxDirectory()));
    EXPECT_TRUE(std::filesystem::is_directory(d.sync->thumbsDirectory()));
    EXPECT_EQ(d.sync->fallbackTrashDirectory(), d.docs() / ".Trash");
    EXPECT_EQ(d.sync->metadataZoneID().name, "QuendrixDocs-pdf");
    EXPECT_EQ(d.sync->bytesZoneID().name, "QuendrixDocs-pdf-bytes");
    EXPECT_EQ(d.sync->periodicFetchInterval(), 60);
    const auto& c = d.sync->engine().configuration();
    // The engine leaves out the bytes zone of another app key but not that key's metadata zone.
    EXPECT_TRUE(c.excludesZoneNamed("QuendrixDocs-other-bytes"));
    EXPECT_FALSE(c.excludesZoneNamed("QuendrixDocs-other"));
    d.sync->logLine("x");
    EXPECT_EQ(d.lines().back(), "\u2601\uFE0F QuendrixSync[pdf]: x");
  }
  synctest::Device again(tmp.path());
  // The device id is stored in the folder and read back, not made anew with each construction.
  EXPECT_EQ(again.sync->deviceID(), deviceID);
}

TEST(SynchroniserObjectDeathTest, BadAppKeysAreRefused) {
  // The threadsafe style runs the test program again for the child instead of only forking, which
  // matters when threads may already be running.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const std::string key : {"", "a/b"}) {
    EXPECT_DEATH(
        {
          test::TempFolder tmp;
          synctest::Device d(tmp.path(), std::nullopt, key);
        },
        "app key");
  }
}

TEST(SynchroniserObject, UploadFractionsAndStreams) {
  test::TempFolder tmp;
  synctest::Device d(tmp.path());
  const UUID id = UUID::random();
  {
    // updateUploadFraction is called here with the state lock already held. Its answer tells
    // whether there is a new fraction to report: true for a new 0.5, false for the same value
    // again, and false for clearing it, although the fraction is gone afterwards.
    std::lock_guard lock(d.sync->stateLock);
    EXPECT_TRUE(d.sync->updateUploadFraction(0.5, id));
    EXPECT_FALSE(d.sync->updateUploadFraction(0.5, id));
    EXPECT_FALSE(d.sync->updateUploadFraction(std::nullopt, id));
    EXPECT_FALSE(d.sync->updateUploadFraction(std::nullopt, id));
  }
  EXPECT_FALSE(d.sync->uploadFraction(id));
  d.sync->setUploadFraction(0.3, id);
  d.sync->setUploadFraction(0.3, id);
  d.sync->waitUntilIdle();
  // Setting 0.3 twice gives one event. The updates made under the lock above add none, so it is
  // setUploadFraction that emits.
  EXPECT_EQ(d.eventCount(vsync::QuendrixDocumentEvent::Kind::uploadProgress), 1);

  // A change reaches the callbacks and the streams; a stream made later does
  // not see it; an ended stream is dropped.
  d.sync->emitChange(vsync::QuendrixDocumentChange::listChanged());
  // The first change must be delivered before the streams are made, otherwise they might still
  // receive it.
  d.sync->waitUntilIdle();
  auto changes = d.sync->changes();
  auto events = d.sync->events();
  d.sync->emitChange(vsync::QuendrixDocumentChange::uploadFailed(id, "m"));
  d.sync->waitUntilIdle();
  auto c = changes->tryNext();
  ASSERT_TRUE(c);
  EXPECT_EQ(c->kind, vsync::QuendrixDocumentChange::Kind::uploadFailed);
  // An empty answer shows that the stream held one change, without the earlier listChanged.
  EXPECT_FALSE(changes->tryNext());
  auto e = events->tryNext();
  ASSERT_TRUE(e);
  EXPECT_EQ(e->kind, vsync::QuendrixDocumentEvent::Kind::change);
  EXPECT_EQ(e->change.message, "m");
  changes.reset();
  d.sync->emitChange(vsync::QuendrixDocumentChange::listChanged());
  d.sync->waitUntilIdle();
  EXPECT_TRUE(events->tryNext());
  // The callbacks saw both list changes, the one before the streams existed and the one after a
  // stream had ended.
  EXPECT_EQ(d.changeCount(vsync::QuendrixDocumentChange::Kind::listChanged), 2);
  // Ending a stream after the synchroniser went does nothing.
  d.sync->stop();
  d.sync->waitUntilIdle();
  // The synchroniser goes first on purpose, while the event stream is still held, so that the
  // stream ends with nothing behind it.
  d.sync.reset();
  events.reset();
}

TEST(SynchroniserObserving, ListsAndLookups) {
  test::TempFolder tmp;
  synctest::Device d(tmp.path());
  auto& store = d.sync->store();
  Row beta = valuesRow("beta", "beta.pdf"), alpha = valuesRow("Alpha", "Alpha.pdf");
  store.upsert(beta);
  store.upsert(alpha);
  const auto list = d.sync->documents();
  ASSERT_EQ(list.size(), 2u);
  // "Alpha" was stored second but comes first, so the list does not follow the order of insertion.
  EXPECT_EQ(list[0].name, "Alpha");
  // No file: still a local URL in the list, none from the lookup.
  EXPECT_TRUE(list[0].localURL);
  // The list derives its URL from the row, while this lookup also wants the file on disk. A URL
  // from the list is therefore no proof that the file exists.
  EXPECT_FALSE(d.sync->localURL(alpha.docID));
  synctest::writeFile(d.docs() / "Alpha.pdf", "a");
  EXPECT_EQ(d.sync->localURL(alpha.docID), d.docs() / "Alpha.pdf");
  EXPECT_FALSE(d.sync->localURL(UUID::random()));
  EXPECT_FALSE(d.sync->document(UUID::random()));
  // A thumbnail shows once the list is built again.
  synctest::writeFile(d.sync->thumbsDirectory() / (alpha.docID.uuidString() + ".png"), "png");
  // The list is a copy made earlier, so it does not pick up the new thumbnail; asking for the
  // document again does.
  EXPECT_FALSE(list[0].thumbnailURL);
  EXPECT_TRUE(d.sync->document(alpha.docID)->thumbnailURL);

  // By path, by the resolved referenced path, by the attribute.
  EXPECT_EQ(d.sync->documentID(d.docs() / "Alpha.pdf"), alpha.docID);
  const auto away = tmp.path() / "elsewhere" / "Away.pdf";
  synctest::writeFile(away, "w");
  Row ref = valuesRow("Away", "Away.pdf");
  ref.referencedPath = away.string();
  store.upsert(ref);
  std::filesystem::create_directory_symlink(tmp.path() / "elsewhere", tmp.path() / "via");
  // The lookup goes through a linked folder although the row holds the direct path, so both must
  // be resolved before they are compared.
  EXPECT_EQ(d.sync->documentID(tmp.path() / "via" / "Away.pdf"), ref.docID);
  synctest::writeFile(d.docs() / "Stray.pdf", "s");
  vsync::QuendrixDocumentTag::write(beta.docID, d.docs() / "Stray.pdf");
  // The tag alone identifies the file here: the row of this document names "beta.pdf", not
  // "Stray.pdf".
  EXPECT_EQ(d.sync->documentID(d.docs() / "Stray.pdf"), beta.docID);
  synctest::writeFile(d.docs() / "None.pdf", "n");
  EXPECT_FALSE(d.sync->documentID(d.docs() / "None.pdf"));
}

TEST(SynchroniserSettings, SyncAllFilterAndThreshold) {
  test::TempFolder tmp;
  synctest::Device d(tmp.path());
  EXPECT_FALSE(d.sync->syncAll());
  d.sync->store().setMetaString(std::string("true"), "syncAll");
  // The stored text "true" does not switch the setting on; the setter writes "1" and "0", as
  // checked below.
  EXPECT_FALSE(d.sync->syncAll());
  synctest::writeFile(d.docs() / "a.pdf", "a");
  synctest::writeFile(d.docs() / "b.txt", "b");
  d.sync->setFileFilter([](const std::filesystem::path& p) { return p.extension() == ".pdf"; });
  // Switching this on takes in files that are already in the folder, so the filter has to be set
  // before it: with the filter only "a.pdf" becomes a document.
  d.sync->setSyncAll(true);
  d.sync->waitUntilIdle();
  EXPECT_EQ(d.sync->store().metaString("syncAll"), "1");
  EXPECT_EQ(d.sync->documents().size(), 1u);
  d.sync->setFileFilter(nullptr);
  // Setting true again while it is already on still goes through the folder, which is how "b.txt"
  // comes in once the filter is gone.
  d.sync->setSyncAll(true);
  d.sync->waitUntilIdle();
  EXPECT_EQ(d.sync->documents().size(), 2u);
  d.sync->setSyncAll(false);
  EXPECT_EQ(d.sync->store().metaString("syncAll"), "0");
  EXPECT_EQ(d.sync->autoDownloadThreshold(), 20000000);
  // A negative interval is stored as 0 instead of being refused.
  d.sync->setPeriodicFetchInterval(-3);
  EXPECT_EQ(d.sync->periodicFetchInterval(), 0);
}

}  // namespace
