/*
 * Exercises the file operations of TLFSUtility on real files in temporary folders: numbered names,
 * duplicates, renames and deletes. The tests look at the folder afterwards as well as at the
 * result, because a refused or interrupted operation must leave the existing items as they were.
 * Symbolic links get special care: they count as taken names, are copied as links, and are not
 * followed on delete.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/platform_test_util.h"
#include "platform/tolvendi/error.h"
#include "platform/tolvendi/fs_utility.h"
#include "platform/tolvendi/text.h"

namespace tolvendi {
namespace {

namespace fs = std::filesystem;
using test::slurp;
using test::spit;

TEST(FSUtility, UniqueNamesCountUpBesideTheOriginal) {
  test::TempFolder tmp;
  const fs::path d = tmp.path();
  // The first free number is used, and it goes before the last extension only: archive.tar.gz
  // becomes archive.tar_1.gz, and a name without an extension gets it at the end.
  struct Case {
    std::vector<std::string> existing;
    const char* asked;
    const char* want;
  } cases[] = {
      {{}, "report.pdf", "report.pdf"},
      {{"report.pdf", "report_1.pdf"}, "report.pdf", "report_2.pdf"},
      {{"notes"}, "notes", "notes_1"},
      {{"archive.tar.gz"}, "archive.tar.gz", "archive.tar_1.gz"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked);
    // The cases share one folder, so it is emptied first and holds exactly the names in existing.
    for (const auto& f : fs::directory_iterator(d)) fs::remove(f.path());
    for (const auto& name : c.existing) spit(d / name, "x");
    EXPECT_EQ(TLFSUtility::tl_unique_file_url(d / c.asked), d / c.want);
  }
}

TEST(FSUtility, DuplicateCopiesBesideWithoutOverwriting) {
  test::TempFolder tmp;
  const fs::path d = tmp.path();
  spit(d / "a.txt", "original");
  // A dangling link holds the first numbered name: it is taken, not replaced.
  fs::create_symlink(d / "nowhere", d / "a_1.txt");
  // fs::exists follows links and answers false for a dangling one, so a check by it alone would
  // take a_1.txt for free. The expected name is a_2.txt.
  const fs::path copy = TLFSUtility::tl_duplicate(d / "a.txt");
  EXPECT_EQ(copy, d / "a_2.txt");
  EXPECT_EQ(slurp(copy), "original");
  EXPECT_TRUE(fs::is_symlink(d / "a_1.txt"));
  // Writing through the dangling link would have created this file.
  EXPECT_FALSE(fs::exists(d / "nowhere"));

  fs::create_directories(d / "folder" / "inner");
  spit(d / "folder" / "inner" / "f", "deep");
  // The target is relative and must read back unchanged, which shows that the copy holds a link
  // and not the contents of inner/f.
  fs::create_symlink("inner/f", d / "folder" / "link");
  const fs::path folder_copy = TLFSUtility::tl_duplicate(d / "folder");
  EXPECT_EQ(folder_copy, d / "folder_1");
  EXPECT_EQ(slurp(folder_copy / "inner" / "f"), "deep");
  EXPECT_EQ(fs::read_symlink(folder_copy / "link"), "inner/f");
}

// A duplicate killed half-way (its first write past 64 KiB ends it by
// SIGXFSZ) leaves nothing beside the original: no half copy under the copy's
// name, no temporary file; the next duplicate takes the name.
TEST(FSUtility, ADuplicateKilledHalfWayLeavesNoHalfCopy) {
  test::TempFolder tmp;
  const fs::path d = tmp.path();
  // 1 MiB is sixteen times the child's limit, so the copy cannot finish before the signal.
  spit(d / "big.pdf", std::string(1 << 20, 'b'));
  // The limit and the signal action are set in a child process, so the parent survives and can
  // still write the full file later.
  const pid_t child = ::fork();
  if (child == 0) {
    rlimit lim{1 << 16, 1 << 16};
    ::setrlimit(RLIMIT_FSIZE, &lim);
    ::signal(SIGXFSZ, SIG_DFL);
    // No exception may carry the child back into the test runner. Whether the copy throws or
    // succeeds, the child then leaves by _exit(3), which runs no destructors, so its copy of tmp
    // does not clean up the folder the parent still needs.
    try {
      TLFSUtility::tl_duplicate(d / "big.pdf");
    } catch (...) {
    }
    ::_exit(3);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "the copy was not killed: " << status;
  // The iterator also lists names that start with a dot, so a hidden temporary file would show up
  // here.
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(d)) left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"big.pdf"}) << "the killed duplicate left something";
  EXPECT_EQ(TLFSUtility::tl_duplicate(d / "big.pdf"), d / "big_1.pdf");
  EXPECT_EQ(slurp(d / "big_1.pdf").size(), std::size_t(1) << 20);
}

TEST(FSUtility, DuplicateFailures) {
  test::TempFolder tmp;
  try {
    // No path at all is reported as a TLGenericError, while a path that leads to nothing gives the
    // file system's own error below.
    TLFSUtility::tl_duplicate(std::nullopt);
    ADD_FAILURE() << "no error";
  } catch (const TLGenericError& e) {
    EXPECT_EQ(e.errorDescription(), "missing url");
  }
  try {
    TLFSUtility::tl_duplicate(tmp.path() / "missing.txt");
    ADD_FAILURE() << "no error";
  } catch (const fs::filesystem_error& e) {
    EXPECT_EQ(e.code(), std::errc::no_such_file_or_directory);
  }
  EXPECT_TRUE(fs::is_empty(tmp.path()));
}

TEST(FSUtility, RenameRefusesPathsAndNeverReplaces) {
  test::TempFolder tmp;
  const fs::path d = tmp.path();
  spit(d / "a.txt", "A");
  spit(d / "b.txt", "B");
  // The name with a zero byte is built with its length of 3; from a plain C string it would end
  // after "x" and be a valid name.
  struct Case {
    std::string name;
    std::errc error;
  } cases[] = {
      {"../escape.txt", std::errc::invalid_argument}, {"sub/b.txt", std::errc::invalid_argument},
      {".", std::errc::invalid_argument},             {"..", std::errc::invalid_argument},
      {"", std::errc::invalid_argument},              {std::string("x\0y", 3), std::errc::invalid_argument},
      {"b.txt", std::errc::file_exists},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      TLFSUtility::tl_rename_file_url(d / "a.txt", c.name);
      ADD_FAILURE() << "renamed";
    } catch (const fs::filesystem_error& e) {
      EXPECT_EQ(e.code(), c.error);
    }
    // Both files must be untouched after a refusal, which also gives the next case the same start.
    EXPECT_EQ(slurp(d / "a.txt"), "A");
    EXPECT_EQ(slurp(d / "b.txt"), "B");
  }
  // A file's own name is accepted and changes nothing, although it exists; only the name of
  // another item is refused.
  TLFSUtility::tl_rename_file_url(d / "a.txt", "a.txt");
  TLFSUtility::tl_rename_file_url(d / "a.txt", "c.txt");
  EXPECT_EQ(slurp(d / "c.txt"), "A");
  EXPECT_FALSE(fs::exists(d / "a.txt"));
}

TEST(FSUtility, DeleteRemovesItemsButNotLinkTargets) {
  test::TempFolder tmp;
  const fs::path d = tmp.path();
  spit(d / "target", "kept");
  fs::create_directories(d / "dir" / "sub");
  fs::create_symlink(d / "target", d / "dir" / "link");
  TLFSUtility::tl_delete_file_url(d / "dir");
  EXPECT_FALSE(fs::exists(d / "dir"));
  EXPECT_EQ(slurp(d / "target"), "kept");
  TLFSUtility::tl_delete_file_url(d / "dir");  // nothing there: fine
  EXPECT_TRUE(tolvendi::is_directory(d));
  EXPECT_FALSE(tolvendi::is_directory(d / "target"));
  // The link lies beside the temporary folder, not in it, so the test removes it itself at the
  // end.
  fs::create_symlink(d, d.parent_path() / (d.filename().string() + "-link"));
  EXPECT_FALSE(tolvendi::is_directory(d.parent_path() / (d.filename().string() + "-link"))) << "a link is not a folder";
  fs::remove(d.parent_path() / (d.filename().string() + "-link"));
}

}  // namespace
}  // namespace tolvendi
