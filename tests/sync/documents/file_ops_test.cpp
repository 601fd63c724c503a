/*
 * Checks the file helpers of document sync on real files in temporary folders: content hashes and
 * fingerprints, the document id kept in an extended attribute, free and conflict names, moves,
 * installs and the trash. Most tests write small files, call one helper and read the results back,
 * so both the returned path and the bytes are checked. A common thread is that a move, unlike an
 * install, must not overwrite a file that is already there. Tests that depend on the time zone or
 * the trash location set the environment variable for their own duration.
 */
#include <gtest/gtest.h>
#include <sys/xattr.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "sync/documents/file_ops.h"
#include "tests/platform/platform_test_util.h"

namespace {

namespace fs = std::filesystem;
using vsync::QuendrixFileOps;

// The SHA-256 of no bytes at all, used both as a file hash and as the hash part of an empty file's
// fingerprint.
const char* kEmptySha = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

// The temporary stream is closed at the end of the statement, so the bytes can be read straight
// afterwards. An existing file is emptied first.
void opsWrite(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

// A file that cannot be opened reads as an empty string, so a comparison with expected non-empty
// text also proves that the file exists.
std::string opsRead(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(QuendrixFileHash, HashesAndFingerprints) {
  test::TempFolder tmp;
  opsWrite(tmp.path() / "empty", "");
  EXPECT_EQ(vsync::QuendrixFileHash::sha256Hex(tmp.path() / "empty"), kEmptySha);
  // A fingerprint is the file's size, a dash and the hash of its first bytes.
  EXPECT_EQ(vsync::QuendrixFingerprint::fingerprint(tmp.path() / "empty"), std::string("0-") + kEmptySha);
  opsWrite(tmp.path() / "abc", "abc");
  EXPECT_EQ(vsync::QuendrixFileHash::sha256Hex(tmp.path() / "abc"),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

  // One file is exactly as long as the hashed head and the other has one byte more. Their hash
  // parts match because the extra byte lies past the head, so only the size in front tells them
  // apart.
  const std::string head(vsync::QuendrixFingerprint::headLength, 'h');
  opsWrite(tmp.path() / "exact", head);
  opsWrite(tmp.path() / "longer", head + "x");
  const auto a = vsync::QuendrixFingerprint::fingerprint(tmp.path() / "exact");
  const auto b = vsync::QuendrixFingerprint::fingerprint(tmp.path() / "longer");
  EXPECT_NE(a, b);
  EXPECT_EQ(a.substr(a.find('-')), b.substr(b.find('-')));
  // The overload taking a size and a head must agree with the one that reads the file, which also
  // fixes the head length at 131072 bytes.
  EXPECT_EQ(a, vsync::QuendrixFingerprint::fingerprint(131072, head));
  EXPECT_THROW(vsync::QuendrixFileHash::sha256Hex(tmp.path() / "missing"), vsync::FileOpError);
  EXPECT_THROW(vsync::QuendrixFingerprint::fingerprint(tmp.path() / "missing"), vsync::FileOpError);
}

TEST(QuendrixDocumentTag, TheTagFollowsTheFileThroughRenames) {
  test::TempFolder tmp;
  const auto file = tmp.path() / "Report.pdf";
  opsWrite(file, "pdf");
  // Probes with an unrelated attribute first, because some file systems refuse user attributes and
  // the tag could not work there.
  if (::setxattr(file.c_str(), "user.vxm.probe", "1", 1, 0) != 0)
    GTEST_SKIP() << "the filesystem of " << tmp.path() << " refuses user extended attributes (errno " << errno << ")";
  EXPECT_FALSE(vsync::QuendrixDocumentTag::read(file));
  const auto id = vsync::UUID::random();
  vsync::QuendrixDocumentTag::write(id, file);
  // The attribute belongs to the file and not to its name, so it survives the rename. The folder
  // "sub" does not exist and has to be made by the move.
  QuendrixFileOps::coordinatedMove(file, tmp.path() / "sub" / "Renamed.pdf");
  EXPECT_EQ(vsync::QuendrixDocumentTag::read(tmp.path() / "sub" / "Renamed.pdf"), id);

  const auto other = tmp.path() / "other";
  opsWrite(other, "x");
  // Written directly, as write would choose its own form: a tag in lower case must still read as
  // the same id.
  std::string lower = id.uuidString();
  for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  ::setxattr(other.c_str(), vsync::QuendrixDocumentTag::attributeName, lower.data(), lower.size(), 0);
  EXPECT_EQ(vsync::QuendrixDocumentTag::read(other), id);
  // A value that is no UUID, or is longer than one, reads as no tag and raises no error.
  for (const std::string& bad : {std::string("not a uuid"), std::string(65, 'A')}) {
    ::setxattr(other.c_str(), vsync::QuendrixDocumentTag::attributeName, bad.data(), bad.size(), 0);
    EXPECT_FALSE(vsync::QuendrixDocumentTag::read(other)) << bad;
  }
  vsync::QuendrixDocumentTag::remove(other);
  EXPECT_FALSE(vsync::QuendrixDocumentTag::read(other));
}

TEST(QuendrixFileOps, FreeNames) {
  test::TempFolder tmp;
  const auto& d = tmp.path();
  // A free name is returned unchanged. The counter appears once the name is taken, and it starts
  // at 2.
  EXPECT_EQ(QuendrixFileOps::uniqueURL(d / "Report.pdf"), d / "Report.pdf");
  for (const char* name : {"Report.pdf", "Report 2.pdf", "Makefile", "archive.tar.gz"}) opsWrite(d / name, "");
  EXPECT_EQ(QuendrixFileOps::uniqueURL(d / "Report.pdf"), d / "Report 3.pdf");
  EXPECT_EQ(QuendrixFileOps::uniqueURL(d / "Makefile"), d / "Makefile 2");
  // Only the last extension is split off, so the counter goes before ".gz" and not before
  // ".tar.gz".
  EXPECT_EQ(QuendrixFileOps::uniqueURL(d / "archive.tar.gz"), d / "archive.tar 2.gz");
}

TEST(QuendrixFileOps, ConflictCopyNamesAreCleanAndFit) {
  // The name contains the local time, so the zone is fixed to UTC and tzset makes the C library
  // take it up.
  test::ScopedEnv tz("TZ", "UTC");
  ::tzset();
  test::TempFolder tmp;
  const auto file = tmp.path() / "Report.pdf";
  const cloud::Date date{1714572180};  // 2024-05-01 14:03 UTC
  // In a device name slashes and colons become dashes, outer spaces and control characters go, and
  // a name with nothing left becomes "device".
  struct Case {
    std::string device, want;
  } cases[] = {
      {"Studio PC", "Report (conflict Studio PC 2024-05-01 14.03).pdf"},
      {" a/b:c ", "Report (conflict a-b-c 2024-05-01 14.03).pdf"},
      {"   ", "Report (conflict device 2024-05-01 14.03).pdf"},
      {"Evil\n\x01Name\x7f", "Report (conflict EvilName 2024-05-01 14.03).pdf"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(QuendrixFileOps::conflictCopyURL(file, c.device, date).filename().string(), c.want) << c.device;

  // Once the conflict name itself is taken, the counter goes after the closing bracket and before
  // the extension.
  opsWrite(tmp.path() / cases[0].want, "");
  EXPECT_EQ(QuendrixFileOps::conflictCopyURL(file, "Studio PC", date).filename().string(),
            "Report (conflict Studio PC 2024-05-01 14.03) 2.pdf");

  // A device name of 300 bytes of two-byte letters still gives a name that can be made.
  std::string longName;
  for (int i = 0; i < 150; ++i) longName += "\xc3\xa9";
  const auto copy = QuendrixFileOps::conflictCopyURL(file, longName, date);
  const std::string made = copy.filename().string();
  // 255 bytes is the usual limit for one file name on Linux. The device name is what gets
  // shortened, so the date and extension must still be whole.
  EXPECT_LE(made.size(), 255u);
  EXPECT_TRUE(made.ends_with(" 2024-05-01 14.03).pdf")) << made;
  // Half a letter would leave the byte c3 directly before the space that precedes the date.
  EXPECT_EQ(made.find("\xc3 "), std::string::npos);  // cut at a character boundary
  opsWrite(copy, "made");
  EXPECT_EQ(opsRead(copy), "made");
}

TEST(QuendrixFileOps, ScanFacts) {
  test::TempFolder tmp;
  opsWrite(tmp.path() / "f", "12345");
  auto info = QuendrixFileOps::fileInfo(tmp.path() / "f");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->size, 5);
  EXPECT_NEAR(info->modifiedAt.since1970, static_cast<double>(std::time(nullptr)), 60);
  // A folder, a missing path and a symbolic link all give no info, even though the link points to
  // a regular file.
  EXPECT_FALSE(QuendrixFileOps::fileInfo(tmp.path()));
  EXPECT_FALSE(QuendrixFileOps::fileInfo(tmp.path() / "missing"));
  fs::create_symlink(tmp.path() / "f", tmp.path() / "link");
  EXPECT_FALSE(QuendrixFileOps::fileInfo(tmp.path() / "link"));
}

TEST(QuendrixFileOps, MovesNeverReplace) {
  test::TempFolder tmp;
  const auto a = tmp.path() / "a.pdf", b = tmp.path() / "b.pdf";
  opsWrite(a, "A");
  opsWrite(b, "B");
  EXPECT_THROW(QuendrixFileOps::coordinatedMove(a, b), vsync::FileOpError);
  EXPECT_EQ(opsRead(b), "B");
  EXPECT_EQ(opsRead(a), "A");

  const auto into = QuendrixFileOps::coordinatedMoveToFolder(a, tmp.path() / "new" / "folder");
  EXPECT_EQ(into, tmp.path() / "new" / "folder" / "a.pdf");
  // The first move took the file away, so it is written again to meet its own name in the folder.
  // The second move has to settle for "a 2.pdf" and leave the first file as it was.
  opsWrite(a, "A2");
  EXPECT_EQ(QuendrixFileOps::coordinatedMoveToFolder(a, tmp.path() / "new" / "folder"),
            tmp.path() / "new" / "folder" / "a 2.pdf");
  EXPECT_EQ(opsRead(into), "A");

  const auto src = tmp.path() / "download";
  opsWrite(src, "fetched");
  // Unlike a move, an install replaces what stands at the destination, and it leaves the source in
  // place.
  QuendrixFileOps::coordinatedInstall(src, b);
  EXPECT_EQ(opsRead(b), "fetched");
  EXPECT_EQ(opsRead(src), "fetched");
}

TEST(QuendrixFileOps, AMoveIntoAFolderGivesUpWhileTheFileStaysHeld) {
  test::TempFolder tmp;
  const auto file = tmp.path() / "held.pdf";
  opsWrite(file, "x");
  // The time limit is shared by all callers in the process, so the old value is kept and put back
  // after the test.
  const auto bound = QuendrixFileOps::moveWatchdog();
  QuendrixFileOps::setMoveWatchdog(std::chrono::milliseconds(200));
  {
    // The hold is on the path the file would get, though nothing exists there yet. The move has to
    // wait for it and give up after 200 milliseconds.
    QuendrixFileOps::Hold hold(tmp.path() / "dest" / "held.pdf");
    try {
      QuendrixFileOps::coordinatedMoveToFolder(file, tmp.path() / "dest");
      FAIL() << "the move went on while the destination was held";
    } catch (const vsync::FileOpError& e) {
      EXPECT_EQ(e.code(), std::errc::operation_canceled);
    }
  }
  QuendrixFileOps::setMoveWatchdog(bound);
  // Giving up must leave the file where it was, with nothing at the destination.
  EXPECT_TRUE(fs::exists(file));
  EXPECT_FALSE(fs::exists(tmp.path() / "dest" / "held.pdf"));
}

TEST(QuendrixFileOps, TrashWritesItsInfoFirstAndNeverOverwrites) {
  test::TempFolder tmp;
  // Points the trash into the temporary folder, so the user's own trash is not touched.
  test::ScopedEnv data("XDG_DATA_HOME", (tmp.path() / "data").string());
  const auto trash = tmp.path() / "data" / "Trash";
  fs::create_directories(trash / "files");
  fs::create_directories(trash / "info");
  // "Doc.pdf" is already in the trash, so the new arrival must become "Doc 2.pdf" in both the
  // files and the info folder.
  opsWrite(trash / "files" / "Doc.pdf", "older trashed");
  opsWrite(trash / "info" / "Doc.pdf.trashinfo", "[Trash Info]\n");
  const auto file = tmp.path() / "My Doc" / "Doc.pdf";
  fs::create_directories(file.parent_path());
  opsWrite(file, "deleted elsewhere");
  const auto went = QuendrixFileOps::moveToTrash(file, tmp.path() / "fallback");
  EXPECT_EQ(went, trash / "files" / "Doc 2.pdf");
  EXPECT_EQ(opsRead(went), "deleted elsewhere");
  EXPECT_EQ(opsRead(trash / "files" / "Doc.pdf"), "older trashed");
  const std::string info = opsRead(trash / "info" / "Doc 2.pdf.trashinfo");
  EXPECT_EQ(info.rfind("[Trash Info]\nPath=", 0), 0u) << info;
  // The info file records where the file came from, not its name in the trash. The space is
  // percent-encoded and the slashes are kept.
  EXPECT_NE(info.find("/My%20Doc/Doc.pdf\n"), std::string::npos) << info;
  EXPECT_NE(info.find("DeletionDate="), std::string::npos);
}

TEST(QuendrixFileOps, ALongNameFitsTheTrashWithItsInfo) {
  test::TempFolder tmp;
  test::ScopedEnv data("XDG_DATA_HOME", (tmp.path() / "data").string());
  const auto trash = tmp.path() / "data" / "Trash";
  // 251 bytes and ".pdf": the info file's name would pass 255 bytes.
  std::string stem;
  while (stem.size() < 249) stem += "\u00E9";  // two bytes each
  // The loop stops at 250 bytes, so this makes 251, and ".pdf" brings the name to exactly 255.
  // That is a legal file name, but ".trashinfo" would add ten more.
  stem += "x";
  // The second round trashes the same name again, so the shortened name must also leave room for "
  // 2": the ending is then six bytes long and not four.
  for (int round = 1; round <= 2; ++round) {
    const auto file = tmp.path() / (stem + ".pdf");
    opsWrite(file, "round " + std::to_string(round));
    const auto went = QuendrixFileOps::moveToTrash(file, tmp.path() / "fallback");
    EXPECT_EQ(went.parent_path(), trash / "files") << round;
    EXPECT_EQ(opsRead(went), "round " + std::to_string(round));
    const std::string name = went.filename().string();
    EXPECT_LE(name.size() + std::string(".trashinfo").size(), 255u);
    EXPECT_EQ(name.substr(name.size() - 4), ".pdf");
    // Cut at a character boundary: the name is the original's start, then the counter.
    const std::string kept = name.substr(0, name.size() - (round == 1 ? 4 : 6));
    EXPECT_EQ(stem.compare(0, kept.size(), kept), 0) << round;
    // In UTF-8 a byte of the form 10xxxxxx continues a letter. If the first byte cut off had that
    // form, the cut would have split a letter.
    EXPECT_NE(static_cast<unsigned char>(stem[kept.size()]) & 0xC0, 0x80u) << round;
    const std::string info = opsRead(trash / "info" / (name + ".trashinfo"));
    // The recorded path keeps the full original name, so it still ends in ".pdf" right before the
    // date line.
    EXPECT_NE(info.find(".pdf\nDeletionDate="), std::string::npos) << info;
  }
  EXPECT_FALSE(fs::exists(tmp.path() / "fallback"));
}

TEST(QuendrixFileOps, WithoutATrashTheFileGoesToTheFallbackFolder) {
  test::TempFolder tmp;
  // A trash folder that cannot be made: a file stands where it would be.
  opsWrite(tmp.path() / "data", "not a folder");
  test::ScopedEnv data("XDG_DATA_HOME", (tmp.path() / "data").string());
  const auto file = tmp.path() / "Doc.pdf";
  opsWrite(file, "bytes");
  opsWrite(tmp.path() / "fallback-taken", "");
  // With no usable trash the file is moved to the fallback folder, which has to be made first, and
  // it keeps its name.
  const auto went = QuendrixFileOps::moveToTrash(file, tmp.path() / "fallback");
  EXPECT_EQ(went, tmp.path() / "fallback" / "Doc.pdf");
  EXPECT_EQ(opsRead(went), "bytes");
  EXPECT_FALSE(fs::exists(file));
}

}  // namespace
