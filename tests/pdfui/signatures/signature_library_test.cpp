// The signature library over a private folder: the index's written and read
// forms, what loading keeps and sets aside, imports, widths, inks, last use,
// and the typed and profile pictures.
#include <gtest/gtest.h>

#include <QImage>
#include <sys/stat.h>

#include "pdfui/signatures/signature_text.h"
#include "platform/tolvendi/logger.h"
#include "signature_fixtures.h"

namespace {

using sigtest::argb;
using sigtest::Folder;
using sigtest::Picture;
namespace fs = std::filesystem;

// Both ids are in upper case, the form in which the index hands ids back, so they can be compared
// with what is read.
constexpr const char* kLibA = "0A1B2C3D-0000-4000-8000-00000000000A";
constexpr const char* kLibB = "0A1B2C3D-0000-4000-8000-00000000000B";

// One index entry as raw JSON text. Nothing is escaped, and `extra` lands just before the closing
// brace, so it has to bring its own leading comma, as in ",\"inkRaw\":null".
std::string library_entry(const std::string& id, const std::string& file, const std::string& extra = "",
                          const std::string& added = "2025-03-04T05:06:07Z") {
  return "{\"id\":\"" + id + "\",\"name\":\"N\",\"file\":\"" + file + "\",\"defaultWidth\":160,\"addedAt\":\"" + added +
         "\"" + extra + "}";
}

// The permission bits alone; the mask drops the file type so that the result compares with 0600.
// When stat fails, the zeroed struct makes this 0, which does not match 0600 either.
mode_t library_mode(const fs::path& p) {
  struct stat st{};
  stat(p.c_str(), &st);
  return st.st_mode & 0777;
}

// The comparison is byte for byte, so it pins the sorted keys, the two-space indent, the spaces
// round the colon, the escaped slash and the lack of a final newline. The unset inkRaw is left out
// altogether.
TEST(SignatureIndex, WrittenFormIsExact) {
  VXMSignatureItem a;
  a.id = kLibA;
  a.name = "Ada/Lovelace";
  a.file = std::string(kLibA) + ".png";
  a.defaultWidth = 160;
  a.addedAt = 1741064767;  // 2025-03-04T05:06:07Z
  a.sourceRaw = "typed";
  a.kindRaw = "profile";
  a.profile = VXMSignerProfile{"Ada", "Countess", "Analytical", true};
  // A fraction is kept as 99.5, while the whole width 160 is written without a decimal point.
  a.lastFittedWidth = 99.5;
  a.monochrome = true;
  const std::string expected = "[\n"
                               "  {\n"
                               "    \"addedAt\" : \"2025-03-04T05:06:07Z\",\n"
                               "    \"defaultWidth\" : 160,\n"
                               "    \"file\" : \"0A1B2C3D-0000-4000-8000-00000000000A.png\",\n"
                               "    \"id\" : \"0A1B2C3D-0000-4000-8000-00000000000A\",\n"
                               "    \"kindRaw\" : \"profile\",\n"
                               "    \"lastFittedWidth\" : 99.5,\n"
                               "    \"monochrome\" : true,\n"
                               "    \"name\" : \"Ada\\/Lovelace\",\n"
                               "    \"profile\" : {\n"
                               "      \"company\" : \"Analytical\",\n"
                               "      \"includeDate\" : true,\n"
                               "      \"name\" : \"Ada\",\n"
                               "      \"title\" : \"Countess\"\n"
                               "    },\n"
                               "    \"sourceRaw\" : \"typed\"\n"
                               "  }\n"
                               "]";
  EXPECT_EQ(encodeSignatureIndex({a}), expected);
  const std::optional<std::vector<VXMSignatureItem>> back = decodeSignatureIndex(expected);
  ASSERT_TRUE(back);
  ASSERT_EQ(back->size(), 1u);
  EXPECT_EQ((*back)[0], a) << "what is written reads back the same";
}

// decodeSignatureIndex answers with a list or with nothing: a bad date, a missing required key or
// a wrong type in an entry is not skipped but makes the index unreadable. Nulls in optional keys
// and unknown keys are accepted.
TEST(SignatureIndex, ReadForms) {
  struct Case {
    const char* what;
    std::string json;
    bool readable;
  } cases[] = {
      {"null optionals and unknown keys", "[" + library_entry(kLibA, "a.png", ",\"inkRaw\":null,\"colour\":3") + "]",
       true},
      {"lower-case id", "[" + library_entry("0a1b2c3d-0000-4000-8000-00000000000a", "a.png") + "]", true},
      {"fractional seconds", "[" + library_entry(kLibA, "a.png", "", "2025-03-04T05:06:07.5Z") + "]", false},
      {"a date with an offset", "[" + library_entry(kLibA, "a.png", "", "2025-03-04T05:06:07+01:00") + "]", false},
      {"a required key missing", "[{\"id\":\"" + std::string(kLibA) + "\",\"file\":\"a.png\"}]", false},
      {"a width as text", "[" + library_entry(kLibA, "a.png", ",\"lastFittedWidth\":\"9\"") + "]", false},
      {"a profile without includeDate",
       "[" + library_entry(kLibA, "a.png", ",\"profile\":{\"name\":\"\",\"title\":\"\",\"company\":\"\"}") + "]", false},
      {"not a list", "{}", false},
  };
  for (const Case& c : cases) EXPECT_EQ(decodeSignatureIndex(c.json).has_value(), c.readable) << c.what;
  // The rows are picked by position here and below, so the null row and the lower-case row have to
  // stay first and second in the table.
  const auto nulls = decodeSignatureIndex(cases[0].json);
  ASSERT_TRUE(nulls);
  EXPECT_FALSE((*nulls)[0].inkRaw);
  // The id was written in lower case and comes back in upper case, hence the match with kLibA.
  EXPECT_EQ((*decodeSignatureIndex(cases[1].json))[0].id, kLibA);
}

TEST(SignatureLibrary, LoadKeepsOnlyPicturesInsideTheFolder) {
  Folder f;
  sigtest::spit(f.library / "a.png", Picture(2, 2, argb(255, 0, 0, 0)).png());
  // This file really exists, so its entry can only be dropped for lying outside the library, not
  // for being missing. The ".." entry likewise names something that exists, but a folder.
  sigtest::spit(f.root / "outside.png", Picture(2, 2).png());
  const std::string index = "[" + library_entry(kLibA, "a.png") + "," + library_entry(kLibB, "gone.png") + "," +
                            library_entry("0A1B2C3D-0000-4000-8000-00000000000C", "../outside.png") + "," +
                            library_entry("0A1B2C3D-0000-4000-8000-00000000000D", "..") + "]";
  sigtest::spit(f.library / "signatures.json", index);
  auto store = f.store();
  ASSERT_EQ(store->items().size(), 1u);
  EXPECT_EQ(store->items()[0].file, "a.png");
  EXPECT_EQ(sigtest::slurp(f.library / "signatures.json"), index) << "loading writes nothing";
  // The entry that named a path outside can neither be found nor deleted there.
  EXPECT_FALSE(store->item((f.root / "outside.png").string()));
  EXPECT_FALSE(store->item((f.library / ".." / "outside.png").string()));
  // The same lookup by path does find a picture inside the folder, which shows that the two
  // refusals above come from the location.
  EXPECT_TRUE(store->item((f.library / "a.png").string()));
  // Renaming trims the name and saves the index; that save is what the checks below read back.
  store->rename(kLibA, "  Mine ");
  EXPECT_EQ(store->items()[0].name, "Mine");
  EXPECT_TRUE(fs::exists(f.root / "outside.png"));
  const auto saved = decodeSignatureIndex(sigtest::slurp(f.library / "signatures.json"));
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->size(), 1u) << "dropped entries leave at the next save";
  EXPECT_EQ(library_mode(f.library / "signatures.json"), 0600u);
}

TEST(SignatureLibrary, AnUnreadableIndexIsSetAsideAndNoPictureIsTouched) {
  Folder f;
  sigtest::spit(f.library / "a.png", Picture(2, 2, argb(255, 0, 0, 0)).png());
  // The fraction in the date is enough to make this index undecodable, though the entry and its
  // picture are otherwise in order.
  const std::string broken = "[" + library_entry(kLibA, "a.png", "", "2025-03-04T05:06:07.250Z") + "]";
  sigtest::spit(f.library / "signatures.json", broken);
  // The store is built by hand because Folder::store() loads at once, and the clock has to be set
  // before load() uses it to name the file set aside.
  auto store = std::make_unique<VXMSignatureStore>(f.library, f.defaults.get());
  store->clock = [] { return std::time_t(1700000000); };
  store->load();
  EXPECT_TRUE(store->items().empty());
  EXPECT_FALSE(fs::exists(f.library / "signatures.json"));
  EXPECT_EQ(sigtest::slurp(f.library / "signatures.unreadable-1700000000.json"), broken);
  // The import writes a new index under the usual name. It lists the new picture alone: a.png
  // stays on disk but is not taken back into the list.
  store->importFile(f.write("new.png", Picture(3, 3, argb(255, 0, 0, 0)).png()).string());
  EXPECT_TRUE(fs::exists(f.library / "a.png")) << "the old picture stays";
  EXPECT_EQ(decodeSignatureIndex(sigtest::slurp(f.library / "signatures.json"))->size(), 1u);
  EXPECT_EQ(sigtest::slurp(f.library / "signatures.unreadable-1700000000.json"), broken);
}

TEST(SignatureLibrary, AFailedIndexWriteIsLoggedAndAlertedOnce) {
  Folder f;
  auto store = f.store();
  // The folder is made after the store has loaded, so loading is not affected and the first save
  // is the first thing to meet it.
  fs::create_directory(f.library / "signatures.json");  // nothing can be renamed over a folder
  std::vector<std::string> alerts;
  // The handler is shared by the whole process and the replacement captures the local `alerts` by
  // reference, so it must be put back before this test ends.
  auto saved = signatureIndexWriteFailed();
  signatureIndexWriteFailed() = [&](const std::string& folder, const std::string&) { alerts.push_back(folder); };
  store->importFile(f.write("a.png", Picture(2, 2, argb(255, 0, 0, 0)).png()).string());
  store->importFile(f.write("b.png", Picture(2, 2, argb(255, 0, 0, 0)).png()).string());
  signatureIndexWriteFailed() = saved;
  EXPECT_EQ(alerts, std::vector<std::string>{f.library.string()}) << "one alert a run, naming the folder";
  EXPECT_EQ(store->items().size(), 2u) << "the list in memory keeps the change";
}

TEST(SignatureLibrary, Imports) {
  Folder f;
  auto store = f.store();
  const std::string png = Picture(4, 2, argb(255, 0, 0, 0)).png();
  std::vector<uint8_t> jpegBytes;
  Picture opaque(8, 8, argb(255, 10, 10, 10));
  // The last number is the row stride in bytes: 8 pixels of 4 bytes make 32.
  gfx::encodeJPEG(gfx::PixmapView{opaque.px.data(), 8, 8, 32}, &jpegBytes);
  const std::string jpeg(jpegBytes.begin(), jpegBytes.end());
  const std::string heic = sigtest::slurp(fs::path(VXM_FIXTURES_DIR) / "gfx/images/red-64x32.heic");
  // slurp() gives an empty string for a file it can't open, so a missing fixture stops the test
  // here and not as a refused import further on.
  ASSERT_FALSE(heic.empty());

  // The stored file is named by the item's id with the extension normalised, .JPEG to .jpg, while
  // the shown name comes from the imported file's stem.
  VXMSignatureItem j = store->importFile(f.write("SCAN.JPEG", jpeg).string());
  EXPECT_TRUE(j.file.ends_with(".jpg")) << j.file;
  EXPECT_EQ(j.file, j.id + ".jpg");
  EXPECT_EQ(j.name, "SCAN");
  EXPECT_EQ(sigtest::slurp(f.library / j.file), jpeg) << "an upright JPEG is kept as it is";
  VXMSignatureItem h = store->importFile(f.write("phone.heic", heic).string());
  EXPECT_TRUE(h.file.ends_with(".png"));
  // The extension alone would not prove a conversion, so the stored bytes are sniffed too; eight
  // bytes are the length of the PNG signature.
  EXPECT_EQ(gfx::Codec::SniffFormat(reinterpret_cast<const uint8_t*>(sigtest::slurp(f.library / h.file).data()), 8),
            gfx::EncodedFormat::PNG);
  // The stem is three spaces, which leaves nothing after trimming, so the name falls back to
  // "Signature".
  VXMSignatureItem blank = store->importFile(f.write("   .png", png).string());
  EXPECT_EQ(blank.name, "Signature");
  EXPECT_EQ(blank.defaultWidth, 160);
  EXPECT_EQ(blank.sourceRaw, "imported");
  EXPECT_FALSE(blank.kindRaw);
  // A PDF's contents are not examined on import: text that is no PDF goes in and is stored byte
  // for byte.
  VXMSignatureItem pdf = store->importFile(f.write("Mine.pdf", "%PDF-not-looked-at").string());
  EXPECT_EQ(sigtest::slurp(f.library / pdf.file), "%PDF-not-looked-at");
  EXPECT_EQ(library_mode(f.library / pdf.file), 0600u);

  // Each row fails for a different reason: an extension that is not accepted, a file without
  // bytes, and an accepted extension whose contents do not decode.
  struct Refused {
    const char* file;
    std::string bytes;
    VXMSignatureStore::ImportErrorKind kind;
  } refused[] = {
      {"drawing.svg", "<svg/>", VXMSignatureStore::ImportErrorKind::unsupported},
      {"empty.png", "", VXMSignatureStore::ImportErrorKind::unreadable},
      {"broken.gif", "GIF89a-nothing", VXMSignatureStore::ImportErrorKind::convert},
  };
  for (const Refused& r : refused) {
    try {
      store->importFile(f.write(r.file, r.bytes).string());
      ADD_FAILURE() << r.file << " was imported";
    } catch (const VXMSignatureStore::ImportError& e) {
      EXPECT_EQ(e.kind, r.kind) << r.file;
      EXPECT_EQ(e.name, r.file);
      // rfind with position 0 is a prefix test: the message has to begin with the file's name in
      // curly quotes.
      EXPECT_EQ(std::string(e.what()).rfind("\u201C" + std::string(r.file) + "\u201D", 0), 0u) << e.what();
    }
  }
  EXPECT_EQ(store->items().size(), 4u);
  // The sources are written to the root, one level above the library, so they are not in this
  // count.
  EXPECT_EQ(std::distance(fs::directory_iterator(f.library), fs::directory_iterator()), 5)
      << "four pictures and the index; a refused import leaves no file";
  // A new store reads what was saved.
  EXPECT_EQ(f.store()->items(), store->items());
}

TEST(SignatureLibrary, WidthsLastUseAndInitials) {
  Folder f;
  auto store = f.store();
  const std::string png = Picture(2, 2, argb(255, 0, 0, 0)).png();
  const VXMSignatureItem a = store->importFile(f.write("a.png", png).string());
  const std::string id = a.id;
  // A width of 0.5 is ignored and leaves the field unset, whereas 10 is taken and raised to the
  // minimum of 24.
  store->setLastFittedWidth(0.5, id);
  EXPECT_FALSE(store->itemWithID(id)->lastFittedWidth);
  store->setLastFittedWidth(10, id);
  EXPECT_EQ(store->itemWithID(id)->lastFittedWidth, 24);
  // Default widths are held between 24 and 600, so 1000 becomes 600 and, further down, 10 becomes
  // 24.
  store->setDefaultWidth(1000, id);
  EXPECT_EQ(store->itemWithID(id)->defaultWidth, 600);
  EXPECT_FALSE(store->itemWithID(id)->lastFittedWidth) << "a new default forgets the fitted width";
  store->setDefaultWidth(10, id);
  EXPECT_EQ(store->itemWithID(id)->defaultWidth, 24);

  // Newest first, the earliest of equal times; the last used wins while it exists.
  std::vector<VXMSignatureItem> list = store->items();
  // This second store is not loaded, so it holds just the three items appended below and not the
  // picture imported above.
  VXMSignatureStore times(f.library, f.defaults.get());
  for (auto [file, added] : std::vector<std::pair<std::string, std::time_t>>{{"o", 10}, {"n1", 30}, {"n2", 30}}) {
    VXMSignatureItem it;
    it.id = VXMSignatureStore::newItemID();
    it.file = file;
    it.name = file;
    it.addedAt = added;
    times.append(it);
  }
  // n1 and n2 share the time 30 and n1 was appended first, so it wins; "o" at 10 is older.
  EXPECT_EQ(times.preferredItem(VXMSignatureAssetKind::signature)->name, "n1");
  // The first item is "o", the oldest, so when it is preferred next that can only come from the
  // recorded last use and not from the dates.
  times.markLastUsed(times.items()[0]);
  EXPECT_EQ(f.defaults->string("VXMSignatureLastUsed.signature"), times.items()[0].id)
      << "an item without a kind counts as a signature";
  EXPECT_EQ(times.preferredItem(VXMSignatureAssetKind::signature)->name, "o");
  times.remove(times.items()[0].id);
  EXPECT_EQ(times.preferredItem(VXMSignatureAssetKind::signature)->name, "n1") << "the last used was deleted";
  // The two items left have no kind and count as signatures, so there is nothing to offer for
  // initials.
  EXPECT_FALSE(times.preferredItem(VXMSignatureAssetKind::initials));

  // A hyphen splits words as a space does, at most four initials are kept, and a word gives its
  // first letter even after digits: "1st" gives S, while "12" has no letter and gives nothing.
  // Upper-casing reaches beyond ASCII, as é to É shows.
  struct Case {
    const char* name;
    const char* initials;
  } cases[] = {{"ab-cd ef", "ACE"}, {"a b c d e", "ABCD"}, {"12 x", "X"}, {"1st x", "SX"}, {" - -", ""},
               {"\u00e9mile zola", "\u00c9Z"}};
  for (const Case& c : cases) EXPECT_EQ(VXMSignatureStore::initials(c.name), c.initials) << c.name;
  // A typed name of a megabyte of one character is read in one pass.
  EXPECT_EQ(VXMSignatureStore::initials(std::string(1 << 20, '-')), "");
  EXPECT_EQ(VXMSignatureStore::initials(std::string(1 << 20, 'a')), "A");
  EXPECT_EQ(VXMSignatureStore::initials(std::string(1 << 20, ' ') + "b"), "B");
}

TEST(SignatureLibrary, InksAreAppliedAtPlacementAndCached) {
  Folder f;
  auto store = f.store();
  Picture ink(4, 1, argb(255, 0, 0, 0));
  // One half-transparent pixel beside three opaque ones lets the checks below tell a scaled colour
  // from a full one.
  ink.at(0, 0) = argb(128, 0, 0, 0);
  const VXMSignatureItem mono = store->importFile(f.write("ink.png", ink.png()).string());
  Picture mixed(2, 1);
  mixed.at(0, 0) = argb(255, 220, 20, 20);
  mixed.at(1, 0) = argb(255, 20, 40, 200);
  const VXMSignatureItem multi = store->importFile(f.write("mixed.png", mixed.png()).string());
  const VXMSignatureItem pdf = store->importFile(f.write("vector.PDF", "%PDF-1.4").string());

  // setInk throws nothing when an ink can't be applied; the item simply keeps no ink. The
  // upper-case .PDF extension is recognised as well.
  store->setInk(VXMSignatureInk::blue, pdf.id);
  EXPECT_FALSE(store->itemWithID(pdf.id)->inkRaw) << "a vector PDF keeps its colours";
  store->setInk(VXMSignatureInk::darkRed, multi.id);
  EXPECT_FALSE(store->itemWithID(multi.id)->inkRaw);
  // An unset optional does not equal false, so this passes only if the verdict was recorded on the
  // item.
  EXPECT_EQ(store->itemWithID(multi.id)->monochrome, false) << "the answer is kept";

  store->setInk(VXMSignatureInk::blue, mono.id);
  ASSERT_EQ(store->itemWithID(mono.id)->inkRaw, "blue");
  const std::optional<std::string> blue = store->renderedImageData(*store->itemWithID(mono.id));
  ASSERT_TRUE(blue);
  // Byte 0 is the red of the half-transparent pixel, the same 11 that the repainting test finds
  // for blue ink at alpha 128.
  EXPECT_EQ(sigtest::rgba(*blue)->bytes[0], 11);
  EXPECT_EQ(store->renderedImageData(*store->itemWithID(mono.id)), blue) << "from the cache";
  EXPECT_EQ(sigtest::slurp(f.library / mono.file), ink.png()) << "the stored file is never recoloured";
  // Changing the ink must not bring back the blue picture rendered a moment ago, so this also
  // checks that a cached picture is not reused across inks.
  store->setInk(VXMSignatureInk::darkRed, mono.id);
  const std::optional<std::string> red = store->renderedImageData(*store->itemWithID(mono.id));
  ASSERT_TRUE(red);
  EXPECT_EQ(sigtest::rgba(*red)->bytes[0], 61) << "trunc(0.48 × 128)";
  const std::optional<QImage> thumb = store->thumbnail(*store->itemWithID(mono.id));
  ASSERT_TRUE(thumb);
  // Pixel 3 is opaque, so its red is 0.48 × 255 = 122.4, cut to 122.
  EXPECT_EQ(thumb->pixelColor(3, 0).red(), 122) << "the picture shown is in the new ink";
  // With the original ink the stored file's own bytes come back, not a picture encoded again.
  store->setInk(VXMSignatureInk::original, mono.id);
  EXPECT_EQ(store->renderedImageData(*store->itemWithID(mono.id)), ink.png());
}

TEST(SignatureLibrary, ProfilesAreDrawnWithThePlacingDay) {
  Folder f;
  auto store = f.store();
  try {
    // Blank and newline-only fields count as empty, and asking for the date does not make up for
    // them: includeDate is true here and the profile is still refused.
    store->addProfile(VXMSignerProfile{" ", "", "\n", true});
    ADD_FAILURE() << "an empty profile was added";
  } catch (const VXMSignatureStore::ImportError& e) {
    EXPECT_EQ(e.kind, VXMSignatureStore::ImportErrorKind::convert);
    EXPECT_EQ(e.name, "Signer Profile");
  }
  // The clock is set before the profile is added because the stored picture is drawn with that
  // day's date.
  store->clock = [] { return std::time_t(1000000000); };  // 2001
  const VXMSignatureItem p = store->addProfile(VXMSignerProfile{"", "", "Acme", true});
  // With no name given, the company becomes the item's name. The default width is 180 here,
  // against 160 for an imported picture.
  EXPECT_EQ(p.name, "Acme");
  EXPECT_EQ(p.defaultWidth, 180);
  EXPECT_EQ(p.kindRaw, "profile");
  // These bytes are kept as the reference for both directions: placing must leave the stored file
  // equal to them, and updating the profile must change it.
  const std::string stored = sigtest::slurp(f.library / p.file);
  store->clock = [] { return std::time_t(1700000000); };  // 2023
  const std::optional<std::string> placed = store->renderedImageData(p);
  ASSERT_TRUE(placed);
  EXPECT_NE(*placed, stored) << "placing draws the block again with that day's date";
  EXPECT_EQ(sigtest::slurp(f.library / p.file), stored);
  store->updateProfile(p.id, VXMSignerProfile{"Ada", "", "Acme", true});
  EXPECT_EQ(store->itemWithID(p.id)->name, "Ada");
  EXPECT_NE(sigtest::slurp(f.library / p.file), stored) << "new lines redraw the stored picture";
}

// A picture's rows and columns: whether the outermost ring is clear of ink
// and the ring inside it touches ink (a margin of exactly one pixel).
void library_expect_one_pixel_margin(const std::string& png, const char* what) {
  const std::optional<VXMSignatureRGBA> p = sigtest::rgba(png);
  // A fatal assertion leaves only this helper, not the test that called it, so the caller goes on
  // to its next check.
  ASSERT_TRUE(p) << what;
  const auto alpha = [&](int x, int y) { return p->bytes[(size_t(y) * size_t(p->width) + size_t(x)) * 4 + 3]; };
  int outer = 0;
  bool innerTop = false, innerLeft = false, innerBottom = false, innerRight = false;
  for (int x = 0; x < p->width; ++x) {
    // The int conversions give std::max a list of one type, as the alphas are bytes. Alpha below 6
    // counts as clear on the outer ring, and 6 or more counts as ink on the ring inside it.
    outer = std::max({outer, int(alpha(x, 0)), int(alpha(x, p->height - 1))});
    // One inked pixel anywhere along a side is enough, but each of the four sides needs its own,
    // so a picture trimmed tightly on three sides only would fail.
    innerTop |= alpha(x, 1) >= 6;
    innerBottom |= alpha(x, p->height - 2) >= 6;
  }
  for (int y = 0; y < p->height; ++y) {
    outer = std::max({outer, int(alpha(0, y)), int(alpha(p->width - 1, y))});
    innerLeft |= alpha(1, y) >= 6;
    innerRight |= alpha(p->width - 2, y) >= 6;
  }
  EXPECT_LT(outer, 6) << what;
  EXPECT_TRUE(innerTop && innerBottom && innerLeft && innerRight) << what;
}

TEST(SignatureText, TypedAndProfilePicturesAreTrimmedToTheirInk) {
  ctltest::app();
  if (VXMSignatureTypeFaces::installed().empty()) GTEST_SKIP() << "no packaged handwriting face installed";
  // Whichever face comes first is used, so the checks hold for any installed face and compare no
  // exact sizes.
  const std::string face = VXMSignatureTypeFaces::installed().front().postScript;
  const std::optional<std::string> typed = renderTypedSignature("  Ada Lovelace ", face, {0, 0, 0}, 96, 2);
  ASSERT_TRUE(typed);
  library_expect_one_pixel_margin(*typed, "typed");
  const std::optional<VXMSignatureRGBA> pixels = sigtest::rgba(*typed);
  EXPECT_LT(pixels->height, 2 * 96) << "the 96-point margins are trimmed away";
  EXPECT_FALSE(renderTypedSignature(" \n", face, {0, 0, 0}, 96, 2));
  // An unknown face gives no picture; the text is not drawn in a substitute font.
  EXPECT_FALSE(renderTypedSignature("Ada", "NoSuchFace-Regular", {0, 0, 0}, 96, 2));
  // At 400 letters, a width of just over 20 pixels each is enough to pass the limit of 8000.
  EXPECT_FALSE(renderTypedSignature(std::string(400, 'W'), face, {0, 0, 0}, 96, 2)) << "past 8000 pixels";

  const std::optional<std::string> block = renderSignerProfile({"Ada", "Countess", "", false}, 0, 2);
  ASSERT_TRUE(block);
  library_expect_one_pixel_margin(*block, "profile");
  // Such a profile counts as empty for isEmpty(), and addProfile refuses one like it, yet the
  // renderer itself still draws the date line. Without the date, as in the last check, there is
  // nothing to draw and no picture.
  const std::optional<std::string> dateOnly = renderSignerProfile({"", "", "", true}, 0, 2);
  ASSERT_TRUE(dateOnly) << "the date alone is one line";
  // One line of date must come out lower than the two filled lines, name and title, of the block
  // above.
  EXPECT_LT(sigtest::rgba(*dateOnly)->height, sigtest::rgba(*block)->height);
  EXPECT_FALSE(renderSignerProfile({"", " ", "", false}, 0, 2));
}

TEST(SignatureText, FacesAndProfiles) {
  ctltest::app();
  // Only the faces that resolve under their own name are offered, in table order.
  const std::vector<VXMSignatureTypeFaces::Face> two = VXMSignatureTypeFaces::installedAmong(
      VXMSignatureTypeFaces::candidates(),
      [](const std::string& ps) { return ps == "Rufscript" || ps == "DkgHandwriting"; });
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0].postScript, "DkgHandwriting");
  EXPECT_FALSE(VXMSignatureTypeFaces::isInstalled("DancingScript-Nonesuch")) << "a fallback match is not installed";
  EXPECT_EQ(VXMSignatureTypeFaces::candidates().size(), 8u);

  // The display name is trimmed and comes from the name, then the company, then a fixed text. In
  // the last row the date is on and the profile still counts as empty.
  struct Case {
    VXMSignerProfile p;
    const char* display;
    bool empty;
  } cases[] = {{{" Ada ", "", "Acme", false}, "Ada", false},
               {{"", "", " Acme", false}, "Acme", false},
               {{" ", "", "", true}, "Signer Profile", true}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.p.displayName(), c.display);
    EXPECT_EQ(c.p.isEmpty(), c.empty) << c.display;
  }
  // The missing includeDate is what makes this fail, as empty strings are valid values; the index
  // test above relies on the same rule.
  EXPECT_FALSE(signerProfileFromJSON(nlohmann::json{{"name", ""}, {"title", ""}, {"company", ""}}));
  // The first row's name is " Ada " with its spaces, so an equal result shows that JSON keeps the
  // fields as typed and that trimming belongs to display.
  EXPECT_EQ(signerProfileFromJSON(signerProfileJSON(cases[0].p)), cases[0].p);
}

}  // namespace
