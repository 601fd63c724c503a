/*
 * These tests run vsync::AtomicInstall::install on real files in a temporary folder and check that
 * the destination holds either its whole old bytes or its whole new bytes. Small helpers write
 * files, read them back and look for names containing ".tmp-", the mark of a copy left behind. The
 * cases go from plain replacement through refused installs to a reader racing the writer and a
 * child process killed in mid copy. That last case uses fork, resource limits and signals, so it
 * needs a POSIX system.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "sync/core/atomic_install.h"
#include "tests/platform/platform_test_util.h"

namespace {

namespace fs = std::filesystem;

// The stream is a temporary that closes at the end of the statement, so the bytes are in the file
// before the next install reads it.
void installWrite(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

// A file that cannot be opened reads as an empty string, so a missing destination fails any
// comparison with real content.
std::string installRead(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

bool installLeftovers(const fs::path& folder) {
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().filename().string().find(".tmp-") != std::string::npos) return true;
  return false;
}

TEST(AtomicInstall, CreatesTheFolderChainAndReplacesWholeFiles) {
  test::TempFolder tmp;
  const auto src = tmp.path() / "src.pdf";
  installWrite(src, "new bytes");
  const auto dest = tmp.path() / "a" / "b" / "Report.pdf";
  vsync::AtomicInstall::install(src, dest);
  EXPECT_EQ(installRead(dest), "new bytes");
  installWrite(src, "newer");
  vsync::AtomicInstall::install(src, dest);
  EXPECT_EQ(installRead(dest), "newer");
  EXPECT_EQ(installRead(src), "newer");
  EXPECT_FALSE(installLeftovers(dest.parent_path()));
}

TEST(AtomicInstall, FailuresLeaveTheDestinationAndNoTemporaryCopy) {
  test::TempFolder tmp;
  const auto dest = tmp.path() / "Report.pdf";
  installWrite(dest, "old");
  EXPECT_THROW(vsync::AtomicInstall::install(tmp.path() / "missing", dest), vsync::FileOpError);
  EXPECT_EQ(installRead(dest), "old");
  EXPECT_FALSE(installLeftovers(tmp.path()));

  // A rename over a folder that is not empty is refused by the system.
  const auto src = tmp.path() / "src";
  installWrite(src, "bytes");
  const auto folder = tmp.path() / "Taken";
  fs::create_directories(folder / "inside");
  try {
    vsync::AtomicInstall::install(src, folder);
    FAIL() << "the rename over a folder succeeded";
  } catch (const vsync::FileOpError& e) {
    // Which of the three codes comes back depends on the system. The expected message is therefore
    // built from the code received, and it names the last path component, "Taken", without its
    // folder.
    const int err = e.code().value();
    EXPECT_TRUE(err == EISDIR || err == ENOTEMPTY || err == EEXIST) << err;
    EXPECT_EQ(std::string(e.what()), "rename of Taken failed (errno " + std::to_string(err) + ")");
  }
  EXPECT_TRUE(fs::is_directory(folder / "inside"));
  EXPECT_FALSE(installLeftovers(tmp.path()));
  EXPECT_EQ(installRead(src), "bytes");
}

TEST(AtomicInstall, AReaderSeesOnlyWholeOldOrNewBytes) {
  test::TempFolder tmp;
  // The two contents differ in letter and in length, so a mixture, a cut-off file or an empty read
  // equals neither string and counts as torn.
  const std::string a(64 * 1024, 'a'), b(96 * 1024, 'b');
  const auto srcA = tmp.path() / "A", srcB = tmp.path() / "B", dest = tmp.path() / "doc.pdf";
  installWrite(srcA, a);
  installWrite(srcB, b);
  vsync::AtomicInstall::install(srcA, dest);
  std::atomic<bool> done{false};
  std::atomic<int> torn{0}, reads{0};
  std::thread reader([&] {
    while (!done.load()) {
      const std::string got = installRead(dest);
      if (got != a && got != b) ++torn;
      ++reads;
    }
  });
  // The destination starts as A and round 0 installs B, so every round really changes the content
  // under the reader.
  for (int i = 0; i < 1000; ++i) vsync::AtomicInstall::install(i % 2 ? srcA : srcB, dest);
  // The reader loops until this flag is set; joining before the store would wait forever.
  done.store(true);
  reader.join();
  EXPECT_EQ(torn.load(), 0);
  // Without at least one read, zero torn reads would prove nothing.
  EXPECT_GT(reads.load(), 0);
}

TEST(AtomicInstall, AKillMidCopyLeavesTheOldFileWhole) {
  test::TempFolder tmp;
  const auto src = tmp.path() / "big", dest = tmp.path() / "doc.pdf";
  installWrite(src, std::string(8 << 20, 'n'));
  installWrite(dest, "old whole file");
  const pid_t child = ::fork();
  if (child == 0) {
    // The copy dies on its first write past 1 MiB (SIGXFSZ).
    rlimit lim{1 << 20, 1 << 20};
    ::setrlimit(RLIMIT_FSIZE, &lim);
    ::signal(SIGXFSZ, SIG_DFL);
    // The child leaves through _exit so that it does not run the parent's test teardown. Both exit
    // codes, 3 and 0, fail the WIFSIGNALED check below.
    try {
      vsync::AtomicInstall::install(src, dest);
    } catch (...) {
      ::_exit(3);
    }
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the copy was not killed";
  EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
  EXPECT_EQ(installRead(dest), "old whole file");

  // The half copy carries the killed writer's pid; once it is older than a
  // minute (a writer's file may be that slow), the next install of the name clears it.
  std::vector<fs::path> left;
  for (const auto& e : fs::directory_iterator(tmp.path()))
    if (e.path().filename().string().rfind(".doc.pdf.tmp-" + std::to_string(child) + "-", 0) == 0) left.push_back(e.path());
  ASSERT_EQ(left.size(), 1u) << "the killed copy's file, named for its writer";
  // Access and modification times go back 120 seconds, past the one-minute age, so the test need
  // not wait.
  const timespec old[2] = {{::time(nullptr) - 120, 0}, {::time(nullptr) - 120, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, left[0].c_str(), old, 0), 0);
  installWrite(src, "new");
  vsync::AtomicInstall::install(src, dest);
  EXPECT_EQ(installRead(dest), "new");
  EXPECT_FALSE(installLeftovers(tmp.path()));
}

}  // namespace
