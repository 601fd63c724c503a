/*
 * Exercises the file functions on real folders: whole-file writes, copies that refuse an existing
 * target, fresh numbered names, moving a file aside and reading. Each test works in a TempFolder
 * of its own, then checks both the bytes of the files and the folder's full listing, so a
 * forgotten temporary file fails a test as surely as wrong content. Interrupted writes are
 * produced for real, either by a size limit that makes the write fail or by a child process killed
 * at a chosen byte. Leftovers of dead writers are imitated with names carrying the pid of a reaped
 * child and with files made to look old.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <random>
#include <set>

#include "platform/core/files.h"
#include "platform/platform_test_util.h"

namespace platform {
namespace {

using test::slurp;
using test::spit;
using test::age;
using test::TempFolder;

// Counts dot files too, since directory_iterator skips only "." and "..", so a hidden temporary
// name raises the result. Subfolders count as one entry and are not entered.
std::size_t entries_in(const std::filesystem::path& folder) {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder)) ++n;
  return n;
}

TEST(Files, AtomicWriteReplacesWholeAndKeepsPermissions) {
  TempFolder tmp;
  const auto file = tmp.path() / "doc.json";
  ASSERT_FALSE(write_file_atomic(file, "first"));
  EXPECT_EQ(slurp(file), "first");
  ::chmod(file.c_str(), 0640);
  ASSERT_FALSE(write_file_atomic(file, "second, longer"));
  EXPECT_EQ(slurp(file), "second, longer");
  struct stat st {};
  ::stat(file.c_str(), &st);
  // The mask drops the file type bits that st_mode also holds. The mode was changed between the
  // two writes, so it has to be carried over to the new content.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(entries_in(tmp.path()), 1u) << "no temporary file is left";
  // A file in pieces is written in their order.
  ASSERT_FALSE(write_file_atomic(file, {"third", "", ", in pieces"}));
  // The empty middle piece adds nothing and does not end the write early.
  EXPECT_EQ(slurp(file), "third, in pieces");
  EXPECT_EQ(entries_in(tmp.path()), 1u);
}

TEST(Files, InterruptedAtomicWriteKeepsTheOldFile) {
  TempFolder tmp;
  const auto file = tmp.path() / "doc.json";
  spit(file, "old content");
  std::error_code ec;
  {
    // Only 1024 of the 4096 bytes fit, so the write fails partway and has to come back as an
    // error, with the target untouched. The inner block lifts the limit before the checks.
    test::FileSizeLimit limit(1024);
    ec = write_file_atomic(file, std::string(4096, 'x'));
  }
  EXPECT_EQ(ec, std::errc::file_too_large);
  EXPECT_EQ(slurp(file), "old content");
  EXPECT_EQ(entries_in(tmp.path()), 1u);
}

// A pid no process has: a child that has ended and been reaped.
pid_t ended_pid() {
  const pid_t child = ::fork();
  // _exit skips the exit handlers and stream flushing the child inherited from the test program.
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

// A set, because directory_iterator gives entries in no fixed order.
std::set<std::string> names_in(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

TEST(Files, AWriteRemovesWhatDeadWritersOfItsNameLeft) {
  TempFolder tmp;
  const auto file = tmp.path() / "doc.pdf";
  spit(file, "saved before the crash");
  const std::string dead = std::to_string(ended_pid());
  const std::string own = std::to_string(::getpid());
  const std::string parent = std::to_string(::getppid());
  struct Case {
    std::string name;
    int age_seconds;
    bool link;
    bool removed;
  };
  const std::vector<Case> cases = {
      {".doc.pdf.tmp-" + dead + "-0-0badf00d", 600, false, true},     // a writer killed mid-write
      {".doc.pdf.tmp-" + dead + "-1-0badf00e", 5, false, false},      // written just now: left alone
      {".doc.pdf.tmp-" + own + "-7-0badf00f", 600, false, false},     // this process's own
      {".doc.pdf.tmp-" + parent + "-0-0badf010", 600, false, false},  // its writer still runs
      {".other.pdf.tmp-" + dead + "-0-0badf011", 600, false, false},  // another file's
      {".doc.pdf.tmp-" + dead + "-2-0badf012", 600, true, false},     // a link is never ours
      {".doc.pdf.tmp-" + dead + "x-3", 600, false, false},             // not our form
      {".doc.pdf.tmp--3-4", 600, false, false},
  };
  for (const Case& c : cases) {
    const auto p = tmp.path() / c.name;
    if (c.link)
      std::filesystem::create_symlink(file, p);
    else
      spit(p, "half a file");
    // Comes after the file is created, as writing it would make its modification time current
    // again.
    age(p, c.age_seconds);
  }
  // This one write triggers the clean-up: of the eight names only the first, with a dead pid, the
  // right form and enough age, may go.
  ASSERT_FALSE(write_file_atomic(file, "saved after it"));
  EXPECT_EQ(slurp(file), "saved after it");
  const std::set<std::string> left = names_in(tmp.path());
  for (const Case& c : cases) EXPECT_EQ(left.count(c.name), c.removed ? 0u : 1u) << c.name;
}

// kill -9 at any byte, as the size limit stands in for it: the replaced file
// keeps its old bytes, and nothing is left beside it (a file system without
// unnamed files leaves a temporary name, never one readers look at, which
// goes once the same file is written again).
TEST(Files, AWriterKilledAtAnyByteLeavesOnlyWholeFiles) {
  // Numbered lines differ from one another, so a lost or misplaced stretch would show. The loop
  // stops at the first line reaching 200000 bytes, which gives 200002.
  const std::string bytes = [] {
    std::string b;
    for (int i = 0; b.size() < 200000; ++i) b += "line " + std::to_string(i) + "\n";
    return b;
  }();
  // The source sits outside the folder under test, so it never appears in the listings below.
  TempFolder elsewhere;
  const auto source = elsewhere.path() / "source.json";
  spit(source, bytes);
  struct Road {
    const char* name;
    std::function<std::error_code(const std::filesystem::path& folder)> write;
    const char* target;  // the file there before, kept byte for byte
    // "replace" overwrites report.json and leaves 1 file; "fresh" finds that name taken and must
    // pick another, and "copy" adds copy.json, so both leave 2.
    std::size_t files_after;  // in the folder once written whole
  };
  const std::vector<Road> roads = {
      {"replace", [&](const std::filesystem::path& f) { return write_file_atomic(f / "report.json", bytes); },
       "report.json", 1},
      {"fresh",
       [&](const std::filesystem::path& f) {
         std::error_code ec;
         write_fresh_file(f, "report", ".json", bytes, ec);
         return ec;
       },
       "report.json", 2},
      {"copy", [&](const std::filesystem::path& f) { return copy_file_atomic(source, f / "copy.json"); },
       "report.json", 2},
  };
  // A fixed seed repeats the same kill points on each run with the same standard library.
  std::mt19937 rng(20270104);
  for (const Road& road : roads) {
    for (int k = 0; k < 6; ++k) {
      // Draws one point from each sixth of the file: with 200002 bytes, k = 0 gives 0 to 33332 and
      // k = 5 gives 166668 to 200001. The mark stays below the full size, so the write can never
      // finish first.
      const rlim_t mark = std::uniform_int_distribution<rlim_t>(bytes.size() * k / 6, bytes.size() * (k + 1) / 6 - 1)(rng);
      SCOPED_TRACE(std::string(road.name) + ", killed at byte " + std::to_string(mark));
      TempFolder tmp;
      spit(tmp.path() / road.target, "the earlier report");
      const int status = test::killed_writing_at(mark, [&] { (void)road.write(tmp.path()); });
      ASSERT_TRUE(test::killed_by_size_limit(status)) << status;
      EXPECT_EQ(slurp(tmp.path() / road.target), "the earlier report");
      EXPECT_EQ(names_in(tmp.path()), std::set<std::string>{road.target}) << "the killed writer left something";
      for (const std::string& name : names_in(tmp.path())) {
        if (name == road.target) continue;
        EXPECT_EQ(name[0], '.') << name << " holds part of a file under a name readers look at";
        // A leftover just written would be spared by the next write, so it is made old enough to
        // be removed.
        age(tmp.path() / name, 600);
      }
      ASSERT_FALSE(road.write(tmp.path()));
      EXPECT_EQ(names_in(tmp.path()).size(), road.files_after) << "what the killed writer left is gone";
    }
  }
}

TEST(Files, RenameNeverReplaces) {
  TempFolder tmp;
  spit(tmp.path() / "a", "A");
  spit(tmp.path() / "b", "B");
  EXPECT_EQ(rename_noreplace(tmp.path() / "a", tmp.path() / "b"), std::errc::file_exists);
  EXPECT_EQ(slurp(tmp.path() / "b"), "B");
  EXPECT_FALSE(rename_noreplace(tmp.path() / "a", tmp.path() / "c"));
  EXPECT_EQ(slurp(tmp.path() / "c"), "A");
  // A copy neither: it lands whole beside, or not at all.
  EXPECT_EQ(copy_file_atomic(tmp.path() / "c", tmp.path() / "b"), std::errc::file_exists);
  EXPECT_EQ(slurp(tmp.path() / "b"), "B");
  // The failed copy must not create "d" either, or the next copy would be refused with
  // file_exists.
  EXPECT_EQ(copy_file_atomic(tmp.path(), tmp.path() / "d"), std::errc::is_a_directory);
  EXPECT_FALSE(copy_file_atomic(tmp.path() / "c", tmp.path() / "d"));
  EXPECT_EQ(slurp(tmp.path() / "d"), "A");
  EXPECT_EQ(names_in(tmp.path()), (std::set<std::string>{"b", "c", "d"}));
}

TEST(Files, FreshNamesAreNumberedAndNeverReused) {
  TempFolder tmp;
  std::error_code ec;
  std::vector<std::string> names;
  for (int i = 0; i < 3; ++i) {
    // The same stem and extension each time force a clash. The number goes before the extension
    // and starts at 2: the first file has none, the next ends in -2.json.
    auto p = write_fresh_file(tmp.path(), "settings.unreadable-20240102-030405", ".json", "v" + std::to_string(i), ec);
    ASSERT_TRUE(p) << ec.message();
    names.push_back(p->filename().string());
    EXPECT_EQ(slurp(*p), "v" + std::to_string(i));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"settings.unreadable-20240102-030405.json",
                                             "settings.unreadable-20240102-030405-2.json",
                                             "settings.unreadable-20240102-030405-3.json"}));
}

TEST(Files, MoveAsideKeepsEveryEarlierCopy) {
  TempFolder tmp;
  const auto store = tmp.path() / "defaults.ini";
  std::error_code ec;
  for (const char* content : {"one", "two"}) {
    // The previous round moved the store away, so it is made anew; the repeated stamp then makes
    // the second copy take the suffix -2.
    spit(store, content);
    ASSERT_TRUE(move_aside(store, "20240102-030405", ec)) << ec.message();
  }
  EXPECT_EQ(slurp(tmp.path() / "defaults.ini.unreadable-20240102-030405"), "one");
  EXPECT_EQ(slurp(tmp.path() / "defaults.ini.unreadable-20240102-030405-2"), "two");
  EXPECT_FALSE(std::filesystem::exists(store));
  EXPECT_FALSE(move_aside(store, "20240102-030405", ec)) << "nothing to move";
  EXPECT_EQ(ec, std::errc::no_such_file_or_directory);
}

TEST(Files, ReadFileReportsFolders) {
  TempFolder tmp;
  std::error_code ec;
  EXPECT_FALSE(read_file(tmp.path(), ec));
  EXPECT_EQ(ec, std::errc::is_a_directory);
  // The length is given because a plain literal would end at the zero byte and leave just "a".
  spit(tmp.path() / "f", std::string("a\0b", 3));
  EXPECT_EQ(read_file(tmp.path() / "f", ec), std::string("a\0b", 3));
}

}  // namespace
}  // namespace platform
