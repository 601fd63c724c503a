// The Links palette's pure rules: the two stores, the temporary-location
// test, the image payload (with the full copy kept and non-images refused)
// and the extract naming.
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/controller/links/link_payload.h"
#include "app/controller/links/link_stores.h"
#include "app/controller/links/links_model.h"
#include "platform/qt/user_defaults.h"
#include "tests/app/controller/links/links_test_util.h"

namespace {

namespace fs = std::filesystem;
using linkstest::imageBytes;
using linkstest::PlainDir;
using linkstest::spit;
using linkstest::tiffBytes;
using linkstest::uriImageSize;

// Saving and looking up use the path text as given: "/a/b/../c.png" is found under that text,
// while its shorter equal "/a/c.png" is not. A caller must therefore look up with the very string
// it saved.
TEST(LinkStores, BookmarksAnswerOnlyTheExactPathAndSnapshotsNeedTwoNumbers) {
  platform::UserDefaults d("");
  saveLinkBookmark(d, "/a/b/../c.png");
  EXPECT_EQ(resolveLinkBookmark(d, "/a/b/../c.png"), "/a/b/../c.png");
  EXPECT_EQ(resolveLinkBookmark(d, "/a/c.png"), std::nullopt) << "no standardising on lookup";

  writeLinkSnapshot(d, "/x.png", {12.5, 300});
  EXPECT_EQ(readLinkSnapshot(d, "/x.png"), (VXMFileSnapshot{12.5, 300}));
  // The entry for /x.png is well formed here, yet its read gives nothing, because the bad value
  // for /y.png makes the whole store unreadable.
  d.set_data(kVXMLinkSnapshotsKey, R"({"/x.png":[1,2],"/y.png":"bad"})");
  EXPECT_EQ(readLinkSnapshot(d, "/x.png"), std::nullopt) << "one mistyped value spoils the store";
  // Writing into the unreadable store drops what was there, so /z.png ends up as the single entry
  // and /x.png is gone.
  writeLinkSnapshot(d, "/z.png", {1, 2});
  EXPECT_EQ(nlohmann::json::parse(*d.data(kVXMLinkSnapshotsKey)).size(), 1u) << "the next write starts afresh";
  d.set_data(kVXMLinkSnapshotsKey, R"({"/x.png":[1,2,3]})");
  EXPECT_EQ(readLinkSnapshot(d, "/x.png"), std::nullopt);
}

TEST(LinkStores, SnapshotOfARealFileAndNoneForAMissingOne) {
  platform::UserDefaults d("");
  PlainDir dir;
  const fs::path file = dir.path / "a.png";
  spit(file, "12345");
  // The size is the five bytes written above. The time counts in seconds since 1970, which passed
  // 1e9 in September 2001, so a file made now must lie above it.
  const std::optional<VXMFileSnapshot> s = currentFileSnapshot(d, file.string());
  ASSERT_TRUE(s);
  EXPECT_EQ(s->size, 5);
  EXPECT_GT(s->modified, 1e9);
  EXPECT_EQ(currentFileSnapshot(d, (dir.path / "gone.png").string()), std::nullopt);
  // The file is not touched between the two snapshots, so the stored pair must come back exactly
  // equal to the direct one, fraction of a second included.
  recordLinkSnapshot(d, file.string());
  EXPECT_EQ(readLinkSnapshot(d, file.string()), s);
}

TEST(LinkStores, TemporaryLocations) {
  const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "/root";
  // Both variables must be set before the table is checked, since the /scratch/me and /cachehome
  // rows are temporary only through them.
  setenv("TMPDIR", "/scratch/me", 1);
  setenv("XDG_CACHE_HOME", "/cachehome", 1);
  const struct {
    std::string path;
    // Two rows guard the matching itself. /scratch/mex shares its first letters with /scratch/me
    // but is another folder, so a match has to end at a path separator. In /home/u/../../tmp/a.png
    // the two steps up reach the root, which leaves /tmp/a.png, so dots are resolved first, unlike
    // in the bookmark lookup.
    bool temporary;
  } cases[] = {
      {"", false},
      {"/tmp/shot.png", true},
      {"/var/tmp/a.png", true},
      {"/private/var/folders/xy/T/a.png", true},
      {home + "/Library/Containers/app/Data/a.png", true},
      {"/scratch/me/a.png", true},
      {"/scratch/mex/a.png", false},
      {"/cachehome/thumbs/a.png", true},
      {"/home/u/Pictures/a.png", false},
      {"/home/u/../../tmp/a.png", true},
  };
  for (const auto& c : cases) EXPECT_EQ(isTemporaryLocation(c.path), c.temporary) << c.path;
  unsetenv("XDG_CACHE_HOME");
  EXPECT_TRUE(isTemporaryLocation(home + "/.cache/a.png")) << "the cache folder's default";
  unsetenv("TMPDIR");
}

TEST(LinkPayload, SizesFormatsAndTheFullCopy) {
  // 256 and 257 lie on either side of the "fast" limit, but both stay under the 512 of "high",
  // which is the quality used for them below.
  const std::string png256 = imageBytes(256, 100), png257 = imageBytes(257, 100), png600 = imageBytes(600, 300);
  const std::string tiff = tiffBytes(40, 30);

  // Up to the preview limit the file's own bytes are both copies.
  for (const std::string* bytes : {&png256, &png257}) {
    const std::optional<VXMLinkPayload> p = makeLinkPayload(*bytes, "png", "high");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->orig, vxmBase64DataURI("image/png", *bytes)) << "the full copy stays the file's bytes";
    EXPECT_EQ(p->href, p->orig);
    EXPECT_FALSE(p->preview);
  }
  // A small TIFF is re-encoded at its own size.
  const std::optional<VXMLinkPayload> t = makeLinkPayload(tiff, "tiff", "high");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->orig.rfind("data:image/jpeg;base64,", 0), 0u) << "opaque: JPEG";
  EXPECT_EQ(uriImageSize(t->orig), QSize(40, 30));
  EXPECT_FALSE(t->preview);

  // Larger than the limit: a preview for href, the whole image in orig.
  const struct {
    // The source is 600 pixels wide, above both limits, so the preview's width must equal the
    // limit: 512 or 256. The full copy stays the same for both.
    const char* quality;
    int limit;
  } qualities[] = {{"high", 512}, {"fast", 256}};
  for (const auto& q : qualities) {
    const std::optional<VXMLinkPayload> p = makeLinkPayload(png600, "png", q.quality);
    ASSERT_TRUE(p) << q.quality;
    EXPECT_TRUE(p->preview) << q.quality;
    EXPECT_EQ(p->orig, vxmBase64DataURI("image/png", png600)) << q.quality;
    EXPECT_EQ(uriImageSize(p->href).width(), q.limit) << q.quality;
  }
  // With "best" the same 600 pixel picture gets no preview.
  const std::optional<VXMLinkPayload> other = makeLinkPayload(png600, "png", "best");
  ASSERT_TRUE(other);
  EXPECT_FALSE(other->preview);

  // An alpha picture beyond the limit previews as PNG.
  const std::optional<VXMLinkPayload> alpha = makeLinkPayload(imageBytes(700, 10, "PNG", true), "png", "high");
  ASSERT_TRUE(alpha);
  EXPECT_EQ(alpha->href.rfind("data:image/png;base64,", 0), 0u);

  // Bytes that are no image never become a payload, whatever the extension.
  EXPECT_EQ(makeLinkPayload("GIF89a not really", "gif", "high"), std::nullopt);
  EXPECT_EQ(makeLinkPayload("#!/bin/sh\necho hi\n", "png", "high"), std::nullopt);
  EXPECT_EQ(makeLinkPayload("", "png", "high"), std::nullopt);
}

TEST(LinkPayload, ImageDataURIOfFiles) {
  PlainDir dir;
  const std::string png = imageBytes(20, 10), jpeg = imageBytes(20, 10, "JPEG");
  spit(dir.path / "a.png", png);
  spit(dir.path / "b.JPG", jpeg);
  spit(dir.path / "c.tiff", tiffBytes(20, 10));
  spit(dir.path / "d.png", "not an image");
  EXPECT_EQ(imageDataURI((dir.path / "a.png").string()), vxmBase64DataURI("image/png", png));
  EXPECT_EQ(imageDataURI((dir.path / "b.JPG").string()), vxmBase64DataURI("image/jpeg", jpeg));
  // An opaque TIFF turns into PNG here, whereas makeLinkPayload turns one into JPEG, so the two
  // functions are not interchangeable.
  const std::optional<std::string> tiff = imageDataURI((dir.path / "c.tiff").string());
  ASSERT_TRUE(tiff);
  EXPECT_EQ(tiff->rfind("data:image/png;base64,", 0), 0u) << "other formats become PNG";
  EXPECT_EQ(uriImageSize(*tiff), QSize(20, 10));
  EXPECT_EQ(imageDataURI((dir.path / "d.png").string()), std::nullopt);
  EXPECT_EQ(imageDataURI((dir.path / "none.png").string()), std::nullopt);
  EXPECT_EQ(imageDataURI(dir.path.string()), std::nullopt) << "a folder";
}

TEST(LinkNaming, SuggestedNamesStayInTheChosenFolder) {
  const struct {
    // The name is cut to its last component, with backslashes counting as separators too; leading
    // dots and control characters go, and the given extension replaces the old one. If nothing is
    // left, the id serves, then "image". So "dir/" has an empty last component and no id, which
    // gives image.png.
    std::string name, id, ext, expected;
  } cases[] = {
      {"shot.tiff", "", "jpg", "shot.jpg"},
      {"image.png", "", "png", "image.png"},
      {"../../x.png", "", "png", "x.png"},
      {"..\\..\\evil.png", "", "png", "evil.png"},
      {".hidden", "", "png", "hidden.png"},
      {"...", "", "png", "image.png"},
      {"a\nb\x01.gif", "", "gif", "ab.gif"},
      {"", "img7", "png", "img7.png"},
      {"", "", "png", "image.png"},
      {"dir/", "", "png", "image.png"},
  };
  for (const auto& c : cases) {
    VXMLinkItem item;
    item.name = c.name;
    item.id = c.id;
    EXPECT_EQ(VXMLinksVM::suggestedFileName(item, c.ext), c.expected) << c.name;
  }
}

TEST(LinkNaming, UniqueDestinationCountsUpAndDataURIExtensions) {
  PlainDir dir;
  spit(dir.path / "image.png", "1");
  spit(dir.path / "image 2.png", "2");
  // The number goes before the extension and starts at 2: image.png and image 2.png are taken, so
  // the result is image 3.png.
  EXPECT_EQ(VXMLinksVM::uniqueDestination(dir.path.string(), "image.png"), (dir.path / "image 3.png").string());
  EXPECT_EQ(VXMLinksVM::uniqueDestination(dir.path.string(), "other.png"), (dir.path / "other.png").string());
  const struct {
    const char* uri;
    const char* ext;
  } cases[] = {{"data:image/png;base64,AA", "png"},  {"data:IMAGE/JPEG;base64,AA", "jpg"},
               {"data:image/jpg,AA", "jpg"},         {"data:image/gif;base64,", "gif"},
               {"data:image/tiff;base64,AA", "tiff"}, {"data:image/webp;base64,AA", "webp"},
               {"data:image/bmp", "bmp"},            {"data:text/plain;base64,AA", "png"},
               {"file:///a.jpg", "png"}};
  for (const auto& c : cases) EXPECT_EQ(VXMLinksVM::extensionForDataURI(c.uri), c.ext) << c.uri;
}

TEST(LinkItem, StatusLines) {
  VXMLinkItem item;
  item.w = 640;
  item.h = 480;
  EXPECT_EQ(item.statusLine(), "Embedded \u00B7 640\u00D7480");
  item.linked = true;
  EXPECT_EQ(item.statusLine(), "Linked \u00B7 640\u00D7480");
  // The item is still linked and still has its size, but missing outranks both and replaces the
  // whole line.
  item.missing = true;
  EXPECT_EQ(item.statusLine(), "Missing");
}

}  // namespace
