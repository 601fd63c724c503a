// The ZIP reader over archives made in code: the end record's search window,
// what is read of wanted and unwanted entries, ZIP64 markers and the cap on
// stated and inflated sizes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "pdfui/imports/zip_reader.h"
#include "zip_builder.h"

namespace {

using VXMZipReader::Failure;

// Turns the reader's own error into a value that a table of cases can compare, with nullopt for a
// read that succeeded. The entries read are dropped, and exceptions of other types pass through to
// fail the test.
std::optional<Failure> zipFailure(const std::string& bytes, const std::set<std::string>& names) {
  try {
    VXMZipReader::readEntries(std::string_view(bytes), names);
  } catch (const VXMZipReader::Error& e) {
    return e.failure;
  }
  return std::nullopt;
}

// One name differs from a wanted one only in case, and one wanted name is not in the archive.
// Neither may show up in the result, and the missing one is no error.
TEST(ZipReader, ReadsStoredAndDeflatedEntriesByExactName) {
  const ziptest::Archive a = ziptest::build({{"word/document.xml", std::string(5000, 'x') + "end", true},
                                             {"word/styles.xml", "<styles/>", false},
                                             {"Word/Document.xml", "other case", false}});
  const auto got = VXMZipReader::readEntries(std::string_view(a.bytes), {"word/document.xml", "word/styles.xml",
                                                                         "word/numbering.xml"});
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got.at("word/document.xml"), std::string(5000, 'x') + "end");
  EXPECT_EQ(got.at("word/styles.xml"), "<styles/>");
}

TEST(ZipReader, EndRecordIsSearchedWithinTheLargestComment) {
  struct Case {
    const char* what;
    size_t comment;
    size_t trailing;  // bytes after the comment, past what its length says
    std::optional<Failure> failure;
  };
  // The end record is 22 bytes and its comment length is a 16-bit field, so the record can start
  // at most 22 + 65535 = 65557 bytes before the end. One trailing byte pushes it to 65558, outside
  // the window.
  const Case cases[] = {
      {"a comment of 65535 bytes", 65535, 0, std::nullopt},
      {"the record starting 65558 bytes before the end", 65535, 1, Failure::notAZip},
  };
  for (const Case& c : cases) {
    ziptest::Archive a = ziptest::build({{"a", "alpha"}}, std::string(c.comment, 'c'));
    a.bytes += std::string(c.trailing, 't');
    EXPECT_EQ(zipFailure(a.bytes, {"a"}), c.failure) << c.what;
  }
  // The signature is there, but the input is only 14 bytes long, less than the 22 of an end
  // record.
  EXPECT_EQ(zipFailure("PK\x05\x06 too short", {"a"}), Failure::notAZip);
  EXPECT_EQ(zipFailure(std::string(100, 'z'), {"a"}), Failure::notAZip);
}

TEST(ZipReader, DamageAndMarkersByWhereTheyAre) {
  struct Case {
    const char* what;
    // Changes the finished archive in place, finding its fields through the offsets that build()
    // reports.
    std::function<void(ziptest::Archive&)> bend;
    std::set<std::string> wanted;
    std::optional<Failure> failure;
  };
  // In the end record, the total entry count is at 10 and the directory's offset at 16. In a
  // central header, the compressed size is at 20 and the stated size at 24. A bad signature in the
  // second central header fails the read even though only the first entry is wanted, while a local
  // header matters only for a wanted entry.
  const std::vector<Case> cases = {
      {"central directory offset holding the ZIP64 marker",
       [](ziptest::Archive& a) { ziptest::poke32(a.bytes, a.endRecord + 16, 0xFFFFFFFF); }, {"a"}, Failure::corrupt},
      {"wanted entry's compressed size holding the ZIP64 marker",
       [](ziptest::Archive& a) { ziptest::poke32(a.bytes, a.centralOffsets[0] + 20, 0xFFFFFFFF); }, {"a"},
       Failure::corrupt},
      {"wanted entry's stated size holding the ZIP64 marker",
       [](ziptest::Archive& a) { ziptest::poke32(a.bytes, a.centralOffsets[0] + 24, 0xFFFFFFFF); }, {"a"},
       Failure::corrupt},
      {"broken local header of an unwanted entry",
       [](ziptest::Archive& a) { a.bytes[a.localOffsets[0]] = 'X'; }, {"b"}, std::nullopt},
      {"broken local header of a wanted entry",
       [](ziptest::Archive& a) { a.bytes[a.localOffsets[0]] = 'X'; }, {"a"}, Failure::corrupt},
      {"bad central header signature",
       [](ziptest::Archive& a) { a.bytes[a.centralOffsets[1]] = 'X'; }, {"a"}, Failure::corrupt},
      {"entry count of 0", [](ziptest::Archive& a) { a.bytes[a.endRecord + 10] = 0; }, {"a"}, std::nullopt},
  };
  for (const Case& c : cases) {
    // A fresh archive for each case keeps one change from reaching the next, and two entries give
    // a wanted and an unwanted one.
    ziptest::Archive a = ziptest::build({{"a", "alpha"}, {"b", "beta"}});
    c.bend(a);
    EXPECT_EQ(zipFailure(a.bytes, c.wanted), c.failure) << c.what;
  }
}

TEST(ZipReader, StatedSizesAreNotTrusted) {
  // 4 GiB stated for a few bytes: refused before anything of that size is made.
  ziptest::Archive huge = ziptest::build({{"a", "alpha", true, int64_t(0xFFFFFFF0)}});
  // 0xFFFFFFF0 is just below the ZIP64 marker 0xFFFFFFFF, so this is refused for its size and not
  // as a marker.
  EXPECT_EQ(zipFailure(huge.bytes, {"a"}), Failure::corrupt);
  // Just past the cap, stated: refused; at the cap: read.
  EXPECT_EQ(zipFailure(ziptest::build({{"a", "alpha", true, int64_t(VXMZipReader::kMaxEntryBytes) + 1}}).bytes, {"a"}),
            Failure::corrupt);
  // Only five bytes come out of this entry, so a stated size larger than the real one is not a
  // failure in itself.
  EXPECT_EQ(zipFailure(ziptest::build({{"a", "alpha", true, int64_t(VXMZipReader::kMaxEntryBytes)}}).bytes, {"a"}),
            std::nullopt);
  // Stated at the cap, inflating past it: refused (a bomb of zeros).
  const std::string zeros(size_t(VXMZipReader::kMaxEntryBytes) + 4096, '\0');
  // The stated size passes the check on the header, so the refusal has to come from counting the
  // bytes while inflating. The data runs 4096 bytes past the cap.
  EXPECT_EQ(zipFailure(ziptest::build({{"a", zeros, true, int64_t(VXMZipReader::kMaxEntryBytes)}}).bytes, {"a"}),
            Failure::corrupt);
  // A size stated too small cuts the entry to max(size, 64).
  const std::string text(1000, 'q');
  // max(10, 64) = 64 of the 1000 characters are kept, and in the next check max(100, 64) = 100.
  // The cut is not reported as an error.
  EXPECT_EQ(VXMZipReader::readEntries(std::string_view(ziptest::build({{"a", text, true, 10}}).bytes), {"a"}).at("a"),
            std::string(64, 'q'));
  EXPECT_EQ(VXMZipReader::readEntries(std::string_view(ziptest::build({{"a", text, true, 100}}).bytes), {"a"}).at("a"),
            std::string(100, 'q'));
}

TEST(ZipReader, EntriesThatDoNotDecodeAreLeftOut) {
  // An empty deflated file, garbage as DEFLATE, an unknown method, and a later
  // same-named entry replacing (or dropping) an earlier one.
  ziptest::Archive a = ziptest::build({{"empty", "", true}, {"garbage", "\xFF\xFF\xFF\xFF", false}, {"m", "x", false}});
  // The method field is two bytes wide, so this also writes the two bytes of the time field after
  // it, which build() had already set to 0.
  ziptest::poke32(a.bytes, a.centralOffsets[1] + 10, 8);  // method 8 over bytes that are not DEFLATE
  a.bytes[a.centralOffsets[2] + 10] = 12;                 // bzip2
  // None of the three throws: an entry that cannot be decoded is missing from the result, unlike
  // the damaged headers above.
  EXPECT_TRUE(VXMZipReader::readEntries(std::string_view(a.bytes), {"empty", "garbage", "m"}).empty());

  ziptest::Archive twice = ziptest::build({{"a", "first"}, {"a", "second"}});
  EXPECT_EQ(VXMZipReader::readEntries(std::string_view(twice.bytes), {"a"}).at("a"), "second");
  ziptest::Archive laterBad = ziptest::build({{"a", "first"}, {"a", "\xFF\xFF", false}});
  // Only the central header changes; the local one still says stored. The entry failing to decode
  // shows that the central header's method is the one followed.
  laterBad.bytes[laterBad.centralOffsets[1] + 10] = 8;
  // The later entry takes the name even when it does not decode, so the good "first" is not kept
  // as a fallback.
  EXPECT_TRUE(VXMZipReader::readEntries(std::string_view(laterBad.bytes), {"a"}).empty());
}

TEST(ZipReader, NamesAreUTF8WithReplacementCharacters) {
  const ziptest::Archive a = ziptest::build({{std::string("n\xFFme"), "x", false}});
  // Names are decoded before they are compared. The byte 0xFF is not valid UTF-8 and becomes
  // U+FFFD, so asking for the raw bytes finds nothing.
  EXPECT_TRUE(VXMZipReader::readEntries(std::string_view(a.bytes), {std::string("n\xFFme")}).empty());
  EXPECT_EQ(VXMZipReader::readEntries(std::string_view(a.bytes), {"n\uFFFDme"}).size(), 1u);
}

TEST(ZipReader, FilesAreMappedAndReadErrorsPassThrough) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "vxm-zip-reader-test";
  std::filesystem::create_directories(dir);
  const ziptest::Archive a = ziptest::build({{"a", "alpha"}});
  // The stream is a temporary, destroyed at the end of this statement, so the file is flushed and
  // closed before the next line reads it.
  std::ofstream(dir / "a.zip", std::ios::binary) << a.bytes;
  EXPECT_EQ(VXMZipReader::readEntries(dir / "a.zip", {"a"}).at("a"), "alpha");
  EXPECT_THROW(VXMZipReader::readEntries(dir / "missing.zip", {"a"}), std::filesystem::filesystem_error);
  // The directory exists but cannot be read as a file. Like a missing file, it surfaces as a
  // filesystem_error and not as the reader's own Error.
  EXPECT_THROW(VXMZipReader::readEntries(dir, {"a"}), std::filesystem::filesystem_error);
  std::filesystem::remove_all(dir);
}

}  // namespace
